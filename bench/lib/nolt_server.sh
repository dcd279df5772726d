# shellcheck shell=bash
# Sourced by the benchmarks that serve through `nolt serve`, with lib/common.sh: starts a sidecar on a free port
# with TMPDIR in WORK, waits for its ready line and loads MODEL. Sets server_pid and url; stop_nolt_server ends
# it, and make_work_dir's exit does too.
#   start_nolt_server BIN_DIR WORK MODEL
# shellcheck source=common.sh
. "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_cleanup=stop_nolt_server

start_nolt_server() {
  local bin=$1 work=$2 model=$3 port
  rm -f "$work/ready"
  mkfifo "$work/ready"
  TMPDIR="$work" "$bin/nolt" serve --port 0 >"$work/ready" 2>"$work/stderr" &
  server_pid=$!
  port=$(head -n1 "$work/ready" | sed -E 's/.*"port":([0-9]+).*/\1/')
  url="http://127.0.0.1:$port"
  curl -sf "$url/v1/models/load" -H 'Content-Type: application/json' -d "{\"path\":\"$model\"}" >/dev/null
}

stop_nolt_server() {
  if [ -n "${server_pid:-}" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=
}
