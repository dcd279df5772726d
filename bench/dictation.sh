#!/usr/bin/env bash
# Dictation in the real application (bench/dictation.mjs), inside the test desktop: the second hot-key press to
# the last character typed, against the sidecar's own decode time of the same phrase.
#   bench/dictation.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: dictation.sh BUILD_DIR [ROUNDS]}" && pwd)
exec "$repo/tests/harness/desktop-session" env ORLAVINTH_BIN_DIR="$build/bin" ORLAVINTH_BENCH_ROUNDS="${2:-5}" \
  NODE_PATH="$repo/tests/e2e/node_modules" node "$here/dictation.mjs"
