if(ORLAVINTH_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Threaded suites (live sessions, the pools, the sidecar client) run in this build; see tests/tsan.supp.
if(ORLAVINTH_TSAN)
  if(ORLAVINTH_SANITIZE)
    message(FATAL_ERROR "ORLAVINTH_TSAN and ORLAVINTH_SANITIZE cannot be combined")
  endif()
  # -O1: instrumented code optimised further gains the suites little and costs the build a good third.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=thread)
endif()
