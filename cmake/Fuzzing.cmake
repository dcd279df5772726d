if(ORLAVINTH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORLAVINTH_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++.")
  endif()
  # Coverage for the fuzzer in every library; libFuzzer itself is linked into the fuzz targets alone.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # clang 14 cannot compile libstdc++ 12's <source_location>: tests/fuzz/include has one that fills it in.
  include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/tests/fuzz/include)
endif()
