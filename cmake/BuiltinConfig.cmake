# The configuration document is compiled in: nothing of it is read from disk at run time.
set(ORLAVINTH_CONFIG_JSON ${CMAKE_SOURCE_DIR}/config/orlavinth.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORLAVINTH_CONFIG_JSON})
file(READ ${ORLAVINTH_CONFIG_JSON} ORLAVINTH_CONFIG_TEXT)
set(ORLAVINTH_CONFIG_CPP ${CMAKE_BINARY_DIR}/generated/builtin_config.cpp)
configure_file(${CMAKE_SOURCE_DIR}/cmake/builtin_config.cpp.in ${ORLAVINTH_CONFIG_CPP} @ONLY)
