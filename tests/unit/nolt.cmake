# nolt's own parts that need no model or server: the shutdown watcher's set-up, the VAD model check, and the HTTP
# server's limits (in process, on 127.0.0.1).
orlavinth_test(unit_nolt LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt/shutdown_watcher_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt/vad_model_check_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt/http_limits_test.cpp
  LIBS nolt_server orlavinth_fixture_whisper)
