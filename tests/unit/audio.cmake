# Audio: WAV files, device descriptions, the device list and the start of recordings against a scripted layer.
# The fake layer is a library of its own so that live capture tests can use it too.
add_library(orlavinth_fake_audio STATIC ${CMAKE_CURRENT_SOURCE_DIR}/audio/fake_audio_devices.cpp)
target_include_directories(orlavinth_fake_audio PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(orlavinth_fake_audio PUBLIC orlavinth_core)
orlavinth_warnings(orlavinth_fake_audio)

orlavinth_test(unit_audio LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/audio/wav_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/audio/endpoint_label_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/audio/audio_commands_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/audio/pulse_stuck_server_test.cpp
  LIBS orlavinth_fake_audio)
