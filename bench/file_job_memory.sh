#!/usr/bin/env bash
# Peak memory of a file job against the length of its audio: 10, 60 and 120 minutes of generated speech-like sound
# as a mono MP3, through transcribe_with_wenet_ctc (a tiny generated WeNet model; the job runs in a process of its
# own, which reports its own peak) and through `nolt serve` with the tiny generated Whisper model (a fresh sidecar
# per length; its peak read from /proc when the transcription has ended). The ratio is each length's peak against
# the 10-minute one of the same engine (target for the in-process engine: 120 minutes within 1.20). Then the time
# from `cancel_transcription` to the end of an in-process job on the 120-minute file.
#   bench/file_job_memory.sh BUILD_DIR [CANCEL_ROUNDS]
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/nolt_server.sh
. "$here/lib/nolt_server.sh"
build=$(cd "${1:?usage: file_job_memory.sh BUILD_DIR [CANCEL_ROUNDS]}" && pwd)
rounds=${2:-3}
bin="$build/bin"
make_work_dir

cmake --build "$build" --target bench_file_job_memory nolt make_tiny_whisper >/dev/null
folder="sherpa-onnx-wenetspeech-yue-u2pp-conformer-ctc-zh-en-cantonese-int8-2025-09-10"
/usr/bin/python3 "$here/../tests/fixtures/onnx/make_sherpa_models.py" "$work/models" "wenet_ctc=$folder"
"$bin/make_tiny_whisper" "$work/tiny.bin"

# Ten minutes of a warbling tone under noise with a pause every few seconds, as a 22.05 kHz mono MP3; the longer
# files are copies of it end to end (MP3 frames join without re-encoding).
ffmpeg -nostdin -v error -f lavfi \
  -i "sine=frequency=300:sample_rate=22050:duration=600,volume='0.5*gt(mod(t,4),0.6)':eval=frame" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=22050:amplitude=0.05:duration=600" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=mono" -c:a libmp3lame -b:a 64k "$work/m10.mp3"
for minutes in 60 120; do
  for _ in $(seq $((minutes / 10))); do echo "file '$work/m10.mp3'"; done >"$work/list$minutes.txt"
  ffmpeg -nostdin -v error -f concat -safe 0 -i "$work/list$minutes.txt" -c copy "$work/m$minutes.mp3"
done

mkdir -p "$work/tmp" "$work/config/com.orlavinth.app" "$work/data"
printf '{"models_folder": "%s"}' "$work/models" >"$work/config/com.orlavinth.app/app_config.json"
in_home() {
  HOME="$work" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$@"
}

declare -A sherpa nolt
for minutes in 10 60 120; do
  line=$(in_home "$build/bench/bench_file_job_memory" transcribe "$work/m$minutes.mp3")
  echo "in-process, $minutes min: $line"
  sherpa[$minutes]=$(sed -E 's/^peak ([0-9.]+) MB.*/\1/' <<<"$line")
done

for minutes in 10 60 120; do
  start_nolt_server "$bin" "$work/tmp" "$work/tiny.bin"
  start=$(date +%s%N)
  curl -sf "$url/v1/audio/transcriptions" -F "file=@$work/m$minutes.mp3" >/dev/null
  seconds=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
  nolt[$minutes]=$(awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status")
  echo "nolt, $minutes min: peak ${nolt[$minutes]} MB, $seconds s"
  stop_nolt_server
done

echo
echo "peak memory (MB)   10 min   60 min  120 min  120/10"
for engine in sherpa nolt; do
  declare -n peaks=$engine
  awk -v e="$engine" -v a="${peaks[10]}" -v b="${peaks[60]}" -v c="${peaks[120]}" \
    'BEGIN { printf "%-17s %7.1f  %7.1f  %7.1f  %6.3f\n", (e == "sherpa" ? "in-process" : "nolt"), a, b, c, c / a }'
done
# A peak is one figure a length: the baseline is the same job on a shorter file.
echo "${sherpa[60]} ${sherpa[10]}" | paired_result "in-process file job peak memory, 60 vs 10 min" MB "other work" 1.20
echo "${sherpa[120]} ${sherpa[10]}" | paired_result "in-process file job peak memory, 120 vs 10 min" MB "other work" 1.20
echo "${nolt[120]} ${nolt[10]}" | paired_result "nolt file job peak memory, 120 vs 10 min" MB "other work" -
echo
in_home "$build/bench/bench_file_job_memory" cancel "$work/m120.mp3" "$rounds"
