// How the engines' worker threads wait between pieces of work.
#pragma once

namespace orlavinth::engines {

// llama.cpp and whisper.cpp run their threads on OpenMP, whose threads spin between parallel steps by default;
// on a busy machine the spinning takes the cores that the work itself needs (a summary of seconds took minutes).
// The runtime reads its policy once, while it loads, so the application starts itself again with passive waiting
// unless the user chose a policy. Call first in main.
void ensure_passive_engine_threads(char** argv);

}  // namespace orlavinth::engines
