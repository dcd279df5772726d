# Crash reporting (the e-mail, the handler's own text, the marker files) and links reaching the running instance
# (deep links, second starts, the URL scheme's desktop entry).
orlavinth_test(unit_crash LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/crash/crash_report_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/crash/signal_safe_text_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/crash/crash_marker_test.cpp)
orlavinth_test(unit_links LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/links/deep_links_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/links/desktop_entry_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/links/single_instance_test.cpp)
