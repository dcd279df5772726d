#!/usr/bin/env bash
# transcribe_with_wenet_ctc on a 60-second file (a tiny generated WeNet model under the folder name the command
# looks for) against the same decode, create, decode and destroy done directly, alternating runs in one process.
#   bench/sherpa_file_transcription.sh BUILD_DIR [RUNS]
# Prints each run and the ratio of the medians (target <= 1.05).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/common.sh
. "$here/lib/common.sh"
build=$(cd "${1:?usage: sherpa_file_transcription.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-7}
make_work_dir

cmake --build "$build" --target bench_sherpa_file_transcription >/dev/null
folder=sherpa-onnx-wenetspeech-yue-u2pp-conformer-ctc-zh-en-cantonese-int8-2025-09-10
/usr/bin/python3 "$here/../tests/fixtures/onnx/make_sherpa_models.py" "$work/models" "wenet_ctc=$folder"
# One minute of a tone under noise, as a stereo 44.1 kHz MP3: the decode is not a plain copy.
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=60" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.1:duration=60" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a libmp3lame -b:a 128k \
  "$work/one_minute.mp3"
mkdir -p "$work/tmp" "$work/config/com.orlavinth.app" "$work/data"
printf '{"models_folder": "%s"}' "$work/models" >"$work/config/com.orlavinth.app/app_config.json"
HOME="$work" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$build/bench/bench_sherpa_file_transcription" "$work/one_minute.mp3" "$work/models/$folder" "$runs"
