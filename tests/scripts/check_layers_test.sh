#!/usr/bin/env bash
# check-layers on small trees: each case writes FILE=INCLUDE lines into a fresh repository, then wants the
# script's exit status and, for a refusal, a line of its report.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0 passes=0

run_case() {  # name expected-status expected-text FILE=INCLUDE...
  local name=$1 want_rc=$2 want=$3 tree out rc spec file include
  shift 3
  tree=$(mktemp -d "$work/tree.XXXXXX")
  git -C "$tree" init -q .
  for spec in "$@"; do
    file=${spec%%=*} include=${spec#*=}
    mkdir -p "$tree/$(dirname "$file")"
    echo "#include $include" >>"$tree/$file"
  done
  out=$("$repo/scripts/check-layers" "$tree" 2>&1)
  rc=$?
  local ok=1
  [ $rc -eq "$want_rc" ] || { echo "FAIL $name: status $rc, wanted $want_rc: $out"; ok=0; }
  [ -z "$want" ] || grep -qF -- "$want" <<<"$out" || { echo "FAIL $name: report lacks '$want': $out"; ok=0; }
  if [ $ok = 1 ]; then passes=$((passes + 1)); echo "ok   $name"; else fails=$((fails + 1)); fi
}

run_case "includes running down" 0 "" \
  'src/platform/a.hpp="base/a.hpp"' 'src/base/a.hpp=<vector>' 'src/live/a.hpp="audio/a.hpp"' 'src/audio/a.hpp=<string>'
run_case "an include up a layer" 1 'src/base/a.hpp:1: includes "platform/a.hpp" from a layer above' \
  'src/base/a.hpp="platform/a.hpp"' 'src/platform/a.hpp=<vector>'
run_case "a cycle between domain folders" 1 "cycle between folders of src/: audio -> live -> audio" \
  'src/audio/a.hpp="live/a.hpp"' 'src/live/a.hpp="audio/a.hpp"'
# A folder the script does not know is refused whatever its files include: otherwise the includes of it would
# pass as a third-party header's.
run_case "a file of an unknown folder with system includes only" 1 "src/extra/a.hpp: not in a known layer" \
  'src/extra/a.hpp=<vector>' 'src/base/a.hpp="extra/a.hpp"'
run_case "a file of an unknown folder" 1 "src/extra/b.hpp: not in a known layer" \
  'src/extra/b.hpp="base/a.hpp"' 'src/base/a.hpp=<vector>'

echo "$passes passed, $fails failed"
[ $fails -eq 0 ]
