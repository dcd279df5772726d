orlavinth_test(unit_platform LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/hardware_info_test.cpp)
