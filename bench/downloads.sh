#!/usr/bin/env bash
# The download and unpacking benchmarks: a 200 MB loopback download through our client against libcurl with our
# buffer sizes and against `curl -o`, and unpacking a 200 MB .tar.bz2 against `tar -xjf`, the sides taking turns
# to go first in one process.
#   bench/downloads.sh BUILD_DIR [RUNS] [DOWNLOAD_RUNS]
# A loopback download takes well under a second, so it gets more runs (default 5 x RUNS) to steady its median.
# Prints each run and the ratios of the medians (targets <= 1.10).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/common.sh
. "$here/lib/common.sh"
build=$(cd "${1:?usage: downloads.sh BUILD_DIR [RUNS] [DOWNLOAD_RUNS]}" && pwd)
runs=${2:-3}
download_runs=${3:-$((runs * 5))}
make_work_dir

cmake --build "$build" --target bench_download bench_unpack >/dev/null
mkdir -p "$work/tmp" "$work/dl" "$work/unpack"
TMPDIR="$work/tmp" "$build/bench/bench_download" "$work/dl" "$download_runs" 200

# A model-like archive of about 200 MB: a folder of weights (noise does not compress) and a few small files.
mkdir -p "$work/src/model-x"
head -c 190000000 /dev/urandom >"$work/src/model-x/encoder.int8.onnx"
head -c 10000000 /dev/urandom >"$work/src/model-x/decoder.int8.onnx"
seq 1 200000 >"$work/src/model-x/tokens.txt"
tar -cjf "$work/model.tar.bz2" -C "$work/src" model-x
rm -rf "$work/src"
TMPDIR="$work/tmp" "$build/bench/bench_unpack" "$work/model.tar.bz2" "$work/unpack" "$runs"
