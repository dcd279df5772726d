#!/usr/bin/env bash
# Live session latencies against their recognisers alone (bench/live_latency.cpp), inside the test desktop.
#   bench/live_latency.sh BUILD_DIR [ROUNDS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/.." && pwd)
build=$(cd "${1:?usage: live_latency.sh BUILD_DIR [ROUNDS]}" && pwd)
exec "$repo/tests/harness/desktop-session" env \
  ORLAVINTH_BIN_DIR="$build/bin" ORLAVINTH_FIXTURES_DIR="$repo/tests/fixtures" ORLAVINTH_PYTHON=/usr/bin/python3 \
  ORLAVINTH_BENCH_ROUNDS="${2:-5}" "$build/bench/bench_live_latency" --gtest_brief=1
