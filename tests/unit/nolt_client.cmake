# The sidecar client's pure parts: the ready line, event lines, the request form, centiseconds, the GPU list.
orlavinth_test(unit_nolt_client LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt_client/ready_signal_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt_client/nolt_events_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt_client/transcribe_form_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt_client/whisper_segment_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/nolt_client/gpu_devices_test.cpp)
