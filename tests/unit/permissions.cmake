orlavinth_test(unit_permissions LABEL unit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/permissions_test.cpp)
