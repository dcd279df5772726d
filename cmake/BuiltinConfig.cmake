# The configuration document is compiled in: nothing of it is read from disk at run time.
set(ORLAVINTH_CONFIG_JSON ${CMAKE_SOURCE_DIR}/config/orlavinth.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLAVINTH_CONFIG_JSON})
file(READ ${ORLAVINTH_CONFIG_JSON} ORLAVINTH_CONFIG_TEXT)
# Its version fields say @PROJECT_VERSION@: the project version is set in one place.
string(CONFIGURE "${ORLAVINTH_CONFIG_TEXT}" ORLAVINTH_CONFIG_TEXT @ONLY)

# The front end's package carries the same version; npm needs it written out, so it is checked here.
set(_ui_package_json ${CMAKE_SOURCE_DIR}/ui/package.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ui_package_json})
file(READ ${_ui_package_json} _ui_package)
string(JSON _ui_version GET "${_ui_package}" version)
if(NOT _ui_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "ui/package.json has version ${_ui_version}, the project ${PROJECT_VERSION}: make them equal.")
endif()
# Which windows may call which plug-in commands, compiled in the same way.
set(ORLAVINTH_CAPABILITY_JSON ${CMAKE_SOURCE_DIR}/config/capability.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLAVINTH_CAPABILITY_JSON})
file(READ ${ORLAVINTH_CAPABILITY_JSON} ORLAVINTH_CAPABILITY_TEXT)

set(ORLAVINTH_CONFIG_CPP ${CMAKE_BINARY_DIR}/generated/builtin_config.cpp)
configure_file(${CMAKE_SOURCE_DIR}/cmake/builtin_config.cpp.in ${ORLAVINTH_CONFIG_CPP} @ONLY)
