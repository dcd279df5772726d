# The engines are built by scripts/setup into a cache prefix outside the work tree.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_engine_cache "$ENV{XDG_CACHE_HOME}")
else()
  set(_engine_cache "$ENV{HOME}/.cache")
endif()
set(ORLAVINTH_ENGINES_DIR "${_engine_cache}/orlavinth/engines/current" CACHE PATH
  "Engine prefix written by scripts/setup")
get_filename_component(ORLAVINTH_ENGINES_DIR "${ORLAVINTH_ENGINES_DIR}" REALPATH)

if(NOT EXISTS "${ORLAVINTH_ENGINES_DIR}/.complete")
  message(FATAL_ERROR "No engines at ${ORLAVINTH_ENGINES_DIR}: run scripts/setup first.")
endif()

list(PREPEND CMAKE_PREFIX_PATH "${ORLAVINTH_ENGINES_DIR}/prefix")
find_package(Threads REQUIRED)
find_package(llama REQUIRED)
find_package(whisper REQUIRED)

# sherpa-onnx ships no header: our declarations live in src/engines/. Both .so files stay in one
# folder (the C API finds onnxruntime through $ORIGIN); our executables carry a RUNPATH to it.
set(ORLAVINTH_SHERPA_DIR "${ORLAVINTH_ENGINES_DIR}/sherpa")
add_library(sherpa_onnx SHARED IMPORTED GLOBAL)
set_target_properties(sherpa_onnx PROPERTIES
  IMPORTED_LOCATION "${ORLAVINTH_SHERPA_DIR}/libsherpa-onnx-c-api.so"
  IMPORTED_NO_SONAME FALSE)
set(CMAKE_BUILD_RPATH "${ORLAVINTH_SHERPA_DIR}")
set(ORLAVINTH_SAMPLES_DIR "${ORLAVINTH_ENGINES_DIR}/samples")
