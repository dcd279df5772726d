# Application folders, derived paths, the private temporary folder and the settings store.
orlavinth_test(unit_paths LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/folders_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/derived_paths_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/private_temp_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/store_test.cpp)
# The path commands through the command table, with the XDG folders pointed at a temporary folder.
orlavinth_test(unit_path_commands LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/path_commands_test.cpp)
# Profile files read back value by value: the settings store, the validation stamps and the reading helper itself.
orlavinth_test(unit_saved_files LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/saved_files_test.cpp)
