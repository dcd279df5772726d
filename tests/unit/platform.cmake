orlavinth_test(unit_platform LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_test.cpp)
