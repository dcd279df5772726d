# The shell's commands and command-line mode against fakes of the desktop: files and folders, the internet probe,
# task-bar progress, dialogs, and nolt run with the application's arguments.
orlavinth_test(unit_shell LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/cli_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/file_commands_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/online_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/progress_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/shell/dialog_commands_test.cpp)
# Each keeps a file reader of the same name as cli_test's.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/shell/file_commands_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell/dialog_commands_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
