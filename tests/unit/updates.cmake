# Updates: versions, the feed, minisign signatures and the install beside the running copy, against a loopback
# feed and a key pair made by the test.
add_library(updates_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/updates/minisign_signer.cpp)
target_include_directories(updates_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/updates)
target_link_libraries(updates_test_support PUBLIC orlavinth_core)
orlavinth_warnings(updates_test_support)

orlavinth_test(unit_updates LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/updates/updates_test.cpp
  LIBS updates_test_support downloads_test_support PkgConfig::CPP_HTTPLIB)
