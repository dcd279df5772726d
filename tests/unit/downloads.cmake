# Model catalogs, progress thinning, archive unpacking and yt-dlp's output. The archive builder is shared with
# the download integration tests.
add_library(downloads_test_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/downloads/archive_builder.cpp)
target_include_directories(downloads_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/downloads)
target_link_libraries(downloads_test_support PUBLIC orlavinth_core)
orlavinth_warnings(downloads_test_support)

orlavinth_test(unit_downloads LABEL unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/downloads/progress_thinning_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/downloads/catalog_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/downloads/tar_bz2_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/downloads/ytdlp_output_test.cpp
  LIBS downloads_test_support)
