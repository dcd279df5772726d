# nolt's own parts that need no model or server: the shutdown watcher's set-up.
orlavinth_test(unit_nolt LABEL unit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/nolt/shutdown_watcher_test.cpp
  LIBS nolt_server)
