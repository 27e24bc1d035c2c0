#!/usr/bin/env bash
# run-client.sh PROGRAM: registers the server in the tree's prefix, runs the
# client PROGRAM (which creates its object by ProgID) and unregisters again,
# also when the client fails. Passes when the client exits 0.
set -uo pipefail
program=$1
export WINEPREFIX=$CM_WINEPREFIX
source "$(dirname "$0")/../../../tools/wine-retry.sh"
dll=$CM_BIN/ComplexMath.dll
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
wine "$program" </dev/null >"$log" 2>&1
rc=$?
tr -d '\r' <"$log"
exit $rc
