#!/usr/bin/env bash
# The History screen over 1,000, 10,000 and 50,000 saved transcripts in the real main window
# (bench/history_screen.mjs), inside the test desktop: opening the screen to its first rows and one search
# keystroke to the updated list, each against a plain read of every record in the same page.
#   bench/history_screen.sh BUILD_DIR [ROUNDS] [SIZES]
# SIZES is a comma-separated list of record counts (default 1000,10000,50000).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: history_screen.sh BUILD_DIR [ROUNDS] [SIZES]}" && pwd)
exec "$repo/tests/harness/desktop-session" env ORLAVINTH_BIN_DIR="$build/bin" ORLAVINTH_BENCH_ROUNDS="${2:-11}" \
  ORLAVINTH_BENCH_HISTORY_SIZES="${3:-1000,10000,50000}" NODE_PATH="$repo/tests/e2e/node_modules" \
  node "$here/history_screen.mjs"
