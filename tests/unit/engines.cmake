# The in-process speech engines without the library doing any work: text clean-up, model folder rules, the
# records we fill, the small numeric rules and where a long file's windows end. The record tests share the ABI
# field list of the sherpa probes.
orlavinth_test(unit_engines LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/engines/text_cleanup_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engines/model_resolution_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engines/engine_records_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/engines/file_windows_test.cpp)
# Its file-wide case table would be shadowed by the other files' local ones.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/engines/text_cleanup_test.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(unit_engines PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../integration)
