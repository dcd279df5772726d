orlavinth_test(unit_dispatcher LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/dispatcher_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/plugin_commands_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/call_queue_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/args_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/emitters_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/runtime_test.cpp)
