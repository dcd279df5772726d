# The front end's typed command table is printed from the application's own. It is committed
# (ui/src/backend/generated/commands.ts), so the front end builds and type-checks without the core;
# `update_command_contract` writes it again, and a unit test fails while it differs from the table.
set(ORLAVINTH_COMMAND_CONTRACT ${CMAKE_SOURCE_DIR}/ui/src/backend/generated/commands.ts)
add_executable(command_contract ${CMAKE_SOURCE_DIR}/cmake/command_contract.cpp)
set_target_properties(command_contract PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
target_link_libraries(command_contract PRIVATE orlavinth_core)
orlavinth_warnings(command_contract)
add_custom_target(update_command_contract
  COMMAND command_contract ${ORLAVINTH_COMMAND_CONTRACT}
  COMMENT "Writing the front end's command table"
  VERBATIM)
