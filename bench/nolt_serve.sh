#!/usr/bin/env bash
# What serving costs: one minute of 44.1 kHz stereo speech-like noise transcribed with a base-sized generated
# model, through `nolt serve` (upload, temporary file, WAV reader, NDJSON events over HTTP; the model loaded once
# beforehand) against the baseline `nolt transcribe` on the same file; and the same audio as FLAC (decoded by
# ffmpeg) against the WAV read by the built-in reader. `nolt transcribe` loads the model on every run, so each
# round also times a run that loads the model and stops at a missing audio file, and the baseline figures are
# per-round differences: transcription without the load, like the served side. The sides of a round take turns
# to go first, so that warm caches and machine load favour none.
#   bench/nolt_serve.sh BUILD_DIR [RUNS]
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/nolt_server.sh
. "$here/lib/nolt_server.sh"
build=$(cd "${1:?usage: nolt_serve.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-4}
bin="$build/bin"
make_work_dir

"$bin/make_tiny_whisper" "$work/base.bin" --shape base
ffmpeg -nostdin -loglevel error -f lavfi -i "anoisesrc=d=60:r=44100:a=0.1" -ac 2 -c:a pcm_s16le "$work/audio.wav"
ffmpeg -nostdin -loglevel error -i "$work/audio.wav" "$work/audio.flac"

start_nolt_server "$bin" "$work" "$work/base.bin"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Prints the milliseconds a command takes; its output is dropped.
time_ms() {
  local start
  start=$(now_ms)
  "$@" >/dev/null
  echo $(($(now_ms) - start))
}

# Start, model load and the failure to open the audio: what a `nolt transcribe` run costs besides transcribing.
load_only() {
  if "$bin/nolt" transcribe --model "$work/base.bin" "$work/missing.wav" 2>"$work/load.err"; then
    echo "nolt transcribe of a missing file succeeded" >&2
    exit 1
  fi
  grep -q "cannot open" "$work/load.err" || { cat "$work/load.err" >&2; exit 1; }
}

sides=(wav load served flac)
load=() direct=() served=() flac=()
for round in $(seq 0 $((runs - 1))); do
  for i in 0 1 2 3; do
    case ${sides[$(((round + i) % 4))]} in
      wav) t=$(time_ms "$bin/nolt" transcribe --model "$work/base.bin" "$work/audio.wav"); direct+=("$t") ;;
      load) t_load=$(time_ms load_only); load+=("$t_load") ;;
      served) t=$(time_ms curl -sf -N "$url/v1/audio/transcriptions" -F "file=@$work/audio.wav" -F stream=true)
      served+=("$t") ;;
      flac) t=$(time_ms "$bin/nolt" transcribe --model "$work/base.bin" "$work/audio.flac"); flac+=("$t") ;;
    esac
  done
  r=$((round + 1))
  echo "round $r (${sides[$((round % 4))]} first): load $t_load ms, WAV ${direct[round]} ms," \
    "served ${served[round]} ms, FLAC ${flac[round]} ms"
done

less_load() {  # NAME: that side's rounds less the load of the same round
  local -n times=$1
  for r in $(seq 0 $((runs - 1))); do echo $((times[r] - load[r])); done
}
l=$(printf '%s\n' "${load[@]}" | median)
d=$(less_load direct | median)
s=$(printf '%s\n' "${served[@]}" | median)
f=$(less_load flac | median)
echo "nolt transcribe start and model load (timed apart): ${l} ms"
echo "nolt transcribe, WAV (baseline, without the load): ${d} ms"
echo "nolt serve, WAV upload (model loaded):             ${s} ms  ratio $(awk -v a="$s" -v b="$d" 'BEGIN { printf "%.2f", a / b }')"
echo "nolt transcribe, FLAC (ffmpeg, without the load):  ${f} ms  ratio $(awk -v a="$f" -v b="$d" 'BEGIN { printf "%.2f", a / b }')"
# Both baselines are a run less the load timed beside it: computed, not one run of the same work.
for r in $(seq 0 $((runs - 1))); do echo "${served[r]} $((direct[r] - load[r]))"; done |
  paired_result "nolt serve WAV upload vs nolt transcribe" ms computed -
for r in $(seq 0 $((runs - 1))); do echo "$((flac[r] - load[r])) $((direct[r] - load[r]))"; done |
  paired_result "nolt transcribe FLAC vs WAV" ms computed -
