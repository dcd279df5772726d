#!/usr/bin/env bash
# run_llm_inference and summarize on a random-weight model of the smallest catalogue model's size, against
# llama.cpp's own loop in the same process (bench_llm_generation writes the model, about 650 MB, into a temporary
# models folder).
#   bench/llm_generation.sh BUILD_DIR [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/common.sh
. "$here/lib/common.sh"
build=$(cd "${1:?usage: llm_generation.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-3}
make_work_dir

cmake --build "$build" --target bench_llm_generation >/dev/null
mkdir -p "$work/tmp" "$work/config/com.orlavinth.app" "$work/data" "$work/models"
printf '{"models_folder": "%s"}' "$work/models" >"$work/config/com.orlavinth.app/app_config.json"
HOME="$work" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$build/bench/bench_llm_generation" "$work/models" "$runs"
