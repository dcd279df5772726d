# Hot-key text and slots, keyboard actions and key batches, against fakes of the desktop.
orlavinth_test(unit_hotkeys LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/keyboard/hotkeys_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/keyboard/typing_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/keyboard/key_batches_test.cpp)
