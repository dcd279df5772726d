# The process spawner (and the tests' own way to run a program) and the HTTP client. The HTTP tests talk to cpp-httplib fakes on 127.0.0.1; Debian's
# cpp-httplib is a compiled library whose header must see the same feature macros, which pkg-config supplies.
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
orlavinth_test(unit_utilities LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/process_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/child_process_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/http_client_test.cpp
  LIBS PkgConfig::CPP_HTTPLIB OpenSSL::SSL)
