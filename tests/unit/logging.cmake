# Structured logging (filters, both outputs, spans, threads, log_error) and the start-up clean-up of old files.
orlavinth_test(unit_logging LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/logging_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/cleaner_test.cpp)
