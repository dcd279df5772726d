# Front end: npm builds ui/dist; asset_pack compresses every file with Brotli into a generated
# table (path -> compressed bytes, MIME type) that is linked into orlavinth.
set(ORLAVINTH_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(ORLAVINTH_UI_DIST ${ORLAVINTH_UI_DIR}/dist)
set(_ui_stamp ${CMAKE_BINARY_DIR}/ui-dist.stamp)

if(ORLAVINTH_BUILD_UI)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  if(NOT EXISTS ${ORLAVINTH_UI_DIR}/node_modules)
    message(FATAL_ERROR "ui/node_modules is missing: run scripts/setup first.")
  endif()
  file(GLOB_RECURSE _ui_inputs CONFIGURE_DEPENDS
    ${ORLAVINTH_UI_DIR}/src/* ${ORLAVINTH_UI_DIR}/public/*)
  list(APPEND _ui_inputs ${ORLAVINTH_UI_DIR}/index.html ${ORLAVINTH_UI_DIR}/package.json
    ${ORLAVINTH_UI_DIR}/package-lock.json ${ORLAVINTH_UI_DIR}/vite.config.ts ${ORLAVINTH_UI_DIR}/tsconfig.json)
  add_custom_command(OUTPUT ${_ui_stamp}
    COMMAND ${NPM_EXECUTABLE} run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${_ui_stamp}
    WORKING_DIRECTORY ${ORLAVINTH_UI_DIR}
    DEPENDS ${_ui_inputs}
    COMMENT "Building the front end"
    VERBATIM)
else()
  add_custom_command(OUTPUT ${_ui_stamp} COMMAND ${CMAKE_COMMAND} -E touch ${_ui_stamp} VERBATIM)
endif()

add_executable(asset_pack ${CMAKE_SOURCE_DIR}/cmake/asset_pack.cpp)
set_target_properties(asset_pack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(asset_pack PRIVATE PkgConfig::BROTLI)
orlavinth_warnings(asset_pack)

set(ORLAVINTH_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(OUTPUT ${ORLAVINTH_ASSETS_CPP}
  COMMAND asset_pack ${ORLAVINTH_UI_DIST} ${ORLAVINTH_ASSETS_CPP}
  DEPENDS asset_pack ${_ui_stamp}
  COMMENT "Compressing front-end assets"
  VERBATIM)
# The rule lives in this directory; the target lets src/ depend on it.
add_custom_target(orlavinth_assets_gen DEPENDS ${ORLAVINTH_ASSETS_CPP})
