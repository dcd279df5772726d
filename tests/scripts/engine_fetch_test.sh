#!/usr/bin/env bash
# The engine step must refuse a tampered or missing package, name it, and leave nothing usable behind.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0 passes=0

# A stand-in npm: "pack" writes a tarball whose content depends on FAKE_NPM_MODE.
mkdir -p "$work/bin"
cat >"$work/bin/npm" <<'FAKE'
#!/usr/bin/env bash
[ "$1" = pack ] || exit 1
case "$FAKE_NPM_MODE" in
  missing) echo "npm error 404 Not Found - $3" >&2; exit 1 ;;
  tampered)
    name=$(echo "${!#}" | sed 's/@[^@]*$//; s/[@\/]/-/g')
    mkdir -p package && echo evil >package/x && tar -czf "$name.tgz" package && rm -rf package
    echo "$name.tgz" ;;
esac
FAKE
chmod +x "$work/bin/npm"

run_case() {  # name mode expected-text
  local name=$1 mode=$2 want=$3 out rc
  out=$(cd "$work" && FAKE_NPM_MODE=$mode PATH="$work/bin:$PATH" XDG_CACHE_HOME="$work/cache" bash -c '
    set -euo pipefail
    log() { :; }; die() { printf "[setup] error: %s\n" "$*" >&2; exit 1; }
    . "'"$repo"'/scripts/lib/engines.sh"
    ensure_engines' 2>&1)
  rc=$?
  local ok=1
  [ $rc -ne 0 ] || { echo "FAIL $name: setup succeeded"; ok=0; }
  grep -qF -- "$want" <<<"$out" || { echo "FAIL $name: message lacks '$want': $out"; ok=0; }
  # Nothing built, nothing half-built, and no link to it.
  if find "$work/cache" -name .complete 2>/dev/null | grep -q . || [ -e "$work/cache/orlavinth/engines/current" ] ||
     ls -d "$work/cache/orlavinth/engines/".building.* >/dev/null 2>&1; then
    echo "FAIL $name: a build was left behind"; ok=0
  fi
  if [ $ok = 1 ]; then passes=$((passes + 1)); echo "ok   $name"; else fails=$((fails + 1)); fi
  rm -rf "$work/cache"
}

run_case "tampered tarball" tampered "engine package node-llama-cpp@3.21.1 failed its integrity check"
run_case "missing tarball" missing "could not fetch engine package node-llama-cpp@3.21.1"

echo "$passes passed, $fails failed"
[ $fails -eq 0 ]
