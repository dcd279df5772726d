#!/usr/bin/env bash
# What serving costs: one minute of 44.1 kHz stereo speech-like noise transcribed with a base-sized generated
# model, through `nolt serve` (upload, temporary file, WAV reader, NDJSON events over HTTP) against the baseline
# `nolt transcribe` on the same file in the same process run; and the same audio as FLAC (decoded by ffmpeg)
# against the WAV read by the built-in reader. Rounds alternate so that machine load affects both alike.
#   bench/nolt_serve.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: nolt_serve.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
bin="$build/bin"
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/make_tiny_whisper" "$work/base.bin" --shape base
ffmpeg -nostdin -loglevel error -f lavfi -i "anoisesrc=d=60:r=44100:a=0.1" -ac 2 -c:a pcm_s16le "$work/audio.wav"
ffmpeg -nostdin -loglevel error -i "$work/audio.wav" "$work/audio.flac"

mkfifo "$work/ready"
TMPDIR="$work" "$bin/nolt" serve --port 0 >"$work/ready" 2>"$work/stderr" &
server_pid=$!
port=$(head -n1 "$work/ready" | sed -E 's/.*"port":([0-9]+).*/\1/')
url="http://127.0.0.1:$port"
curl -sf "$url/v1/models/load" -H 'Content-Type: application/json' -d "{\"path\":\"$work/base.bin\"}" >/dev/null

now_ms() { echo $(($(date +%s%N) / 1000000)); }
time_ms() {
  local start
  start=$(now_ms)
  "$@" >/dev/null
  echo $(($(now_ms) - start))
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

direct=() served=() flac=()
for _ in $(seq "$runs"); do
  direct+=("$(time_ms "$bin/nolt" transcribe --model "$work/base.bin" "$work/audio.wav")")
  served+=("$(time_ms curl -sf -N "$url/v1/audio/transcriptions" -F "file=@$work/audio.wav" -F stream=true)")
  flac+=("$(time_ms "$bin/nolt" transcribe --model "$work/base.bin" "$work/audio.flac")")
done

d=$(printf '%s\n' "${direct[@]}" | median)
s=$(printf '%s\n' "${served[@]}" | median)
f=$(printf '%s\n' "${flac[@]}" | median)
echo "nolt transcribe, WAV (baseline): ${d} ms (includes the model load)"
echo "nolt serve, WAV upload:          ${s} ms  ratio $(awk -v a="$s" -v b="$d" 'BEGIN { printf "%.2f", a / b }')"
echo "nolt transcribe, FLAC (ffmpeg):  ${f} ms  ratio $(awk -v a="$f" -v b="$d" 'BEGIN { printf "%.2f", a / b }')"
