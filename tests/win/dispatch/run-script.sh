#!/usr/bin/env bash
# run-script.sh SCRIPT: registers the server in the tree's prefix, runs SCRIPT
# in the script host of the tree's bitness and unregisters again, also when
# the script fails. Passes when the script quits with 0 after its closing line:
# the host also exits 0 when a script error stops it early.
set -uo pipefail
script=$1
export WINEPREFIX=$CM_WINEPREFIX
source "$(dirname "$0")/../../../tools/wine-retry.sh"
dll=$CM_BIN/ComplexMath.dll
if [ "$CM_BITNESS" = 64 ]; then host=/usr/lib/wine/wine64; else host=wine; fi
log=$(mktemp)

unregister() {
  wine regsvr32 /u /s "$dll" </dev/null >/dev/null 2>&1
  rm -f "$log"
}
trap unregister EXIT

# Output goes to a file: a helper process that Wine starts must not hold a pipe open.
if ! wine regsvr32 /s "$dll" </dev/null >"$log" 2>&1; then
  cat "$log"
  echo "regsvr32 $dll failed"
  exit 1
fi
wine_started "$host" cscript //nologo "Z:${script//\//\\}" </dev/null >"$log" 2>&1
rc=$?
cat "$log"
if [ $rc -ne 0 ]; then
  echo "script host exit code $rc"
  exit 1
fi
if ! grep -q '^all [0-9]* checks passed' "$log"; then
  echo "the script stopped before its closing line"
  exit 1
fi
