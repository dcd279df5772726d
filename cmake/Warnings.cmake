# Warnings for our own targets only; engine and system headers come in as SYSTEM includes.
function(orlavinth_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough)
  # GCC's flow analysis sees through the sanitizers' instrumentation poorly and reports reads of moved-from,
  # disengaged std::optional members as maybe uninitialized; the plain build keeps the check.
  if(ORLAVINTH_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  if(ORLAVINTH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(ORLAVINTH_WERROR "Treat warnings in our own code as errors" OFF)
