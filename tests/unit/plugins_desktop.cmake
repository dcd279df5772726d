# The front end's desktop plug-ins and core modules (windows, paths, window state, dialogs, shortcuts, ...)
# against fakes of the desktop.
orlavinth_test(unit_plugins_desktop LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_desktop/window_module_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_desktop/path_module_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_desktop/window_state_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_desktop/event_module_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_desktop/desktop_plugins_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_desktop/allowed_keys_test.cpp)
target_include_directories(unit_plugins_desktop PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
