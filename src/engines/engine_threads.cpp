/*
 * Restarts the program with its own arguments so that OpenMP loads under passive waiting.
 */
#include "engines/engine_threads.hpp"

#include "platform/relaunch.hpp"

namespace orlavinth::engines {

void ensure_passive_engine_threads(char** argv) {
    platform::restart_with_variable("OMP_WAIT_POLICY", "passive", argv);
}

}  // namespace orlavinth::engines
