// The programs behind the command line. Each returns the exit code: 0 success or clean shutdown, 1 runtime
// failure.
#pragma once

#include "cli.hpp"

namespace nolt {

int run_serve(const ServeArgs& args);
int run_devices();
int run_transcribe(const TranscribeArgs& args);

}  // namespace nolt
