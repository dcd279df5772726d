# Live sessions: option rules and sample arithmetic as pure functions, the agreement pass against a scripted
# sidecar, and whole sessions over the scripted device layer with a ticked clock.
orlavinth_test(unit_live LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/live/live_rules_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/live/agreement_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/live/live_session_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/live/live_test_support.cpp
  LIBS orlavinth_fake_audio)
