# The configuration document is compiled in: nothing of it is read from disk at run time.
set(ORLAVINTH_CONFIG_JSON ${CMAKE_SOURCE_DIR}/config/orlavinth.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLAVINTH_CONFIG_JSON})
file(READ ${ORLAVINTH_CONFIG_JSON} ORLAVINTH_CONFIG_TEXT)
# Its version fields say @PROJECT_VERSION@: the project version is set in one place. The update feed and the key
# that signs releases belong to whoever publishes them: empty by default, so that a build checks no feed at all.
set(ORLAVINTH_UPDATE_FEED_URL "" CACHE STRING "Update feed URL (release manifest JSON); empty: no update checks")
set(ORLAVINTH_UPDATE_PUBLIC_KEY "" CACHE STRING "minisign public key that signs release archives; empty: no updates")
foreach(_setting ORLAVINTH_UPDATE_FEED_URL ORLAVINTH_UPDATE_PUBLIC_KEY)
  string(FIND "${${_setting}}" "\"" _quote)
  string(FIND "${${_setting}}" "\\" _backslash)
  string(FIND "${${_setting}}" "\n" _newline)
  if(NOT _quote EQUAL -1 OR NOT _backslash EQUAL -1 OR NOT _newline EQUAL -1)
    message(FATAL_ERROR "${_setting} may not contain quotes, backslashes or line breaks")
  endif()
endforeach()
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
