# The framework plug-ins the front end calls (file system, HTTP, store, opener) through a fake application handle,
# and the asset protocol's logic and media relay. The HTTP tests talk to cpp-httplib fakes on 127.0.0.1.
if(NOT TARGET PkgConfig::CPP_HTTPLIB)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
orlavinth_test(unit_plugins_io LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_io/fs_plugin_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_io/store_plugin_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_io/http_plugin_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_io/opener_plugin_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_io/asset_protocol_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugins_io/media_relay_test.cpp
  LIBS PkgConfig::CPP_HTTPLIB OpenSSL::SSL)
