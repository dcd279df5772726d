#!/usr/bin/env bash
# Decoding a 10-minute file for the recognisers (load_audio_for_asr: ffmpeg to a temporary WAV, read back)
# against ffmpeg decoding it to the same 16-bit mono 16 kHz samples straight into a buffer, the two taking turns
# to go first in one process; the samples of both sides must be identical.
#   bench/audio_decode.sh BUILD_DIR [RUNS]
# Prints each run and the ratio of the medians (target <= 1.15).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/common.sh
. "$here/lib/common.sh"
build=$(cd "${1:?usage: audio_decode.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
make_work_dir

cmake --build "$build" --target bench_audio_decode >/dev/null
# Ten minutes of a tone under noise, as a stereo 44.1 kHz MP3: the decode is not a plain copy.
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=600" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.1:duration=600" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a libmp3lame -b:a 128k \
  "$work/ten_minutes.mp3"
mkdir -p "$work/tmp"
TMPDIR="$work/tmp" "$build/bench/bench_audio_decode" "$work/ten_minutes.mp3" "$runs"
