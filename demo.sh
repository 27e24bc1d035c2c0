#!/usr/bin/env bash
# Builds both DLLs and the MSI packages (build/win64/bin/ComplexMath.msi for
# 64-bit Windows, with both DLLs; build/win32/bin/ComplexMath-x86.msi for
# 32-bit Windows), registers the DLLs side by side with the real regsvr32 in
# the project's private Wine prefix (build/wineprefix), and uses them from
# separate client processes of each bitness, which create the object by its
# ProgID, and from the VBScript and JScript samples in both script hosts.
# Installs what it needs first. The DLLs stay registered in that
# prefix afterwards; its wineserver is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
tools/install-deps.sh
jobs=$(nproc)

tools/configure-tree win32
tools/configure-tree win64
# The 32-bit tree first: the 64-bit package takes its DLL too.
for tree in win32 win64; do
  echo "== building build/$tree"
  cmake --build "build/$tree" -j "$jobs" --target ComplexMath cm_client cm_calculator_client cm_manifest \
    cm_regfree_client cm_package
done
for msi in build/win64/bin/ComplexMath.msi build/win32/bin/ComplexMath-x86.msi; do
  [ -f $msi ] || { echo "the MSI package $msi was not built"; exit 1; }
  echo "== package: $msi (msiexec /i $(basename $msi) /qn)"
done

prefix=$root/build/wineprefix
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
log=$(mktemp)
stop() {
  tools/wine-prefix stop "$prefix"
  rm -f "$log"
}
trap stop EXIT

# Output goes through a file: a helper process that Wine starts must not
# inherit a pipe and hold it open.
run() {
  local rc=0
  "$@" </dev/null >"$log" 2>&1 || rc=$?
  tr -d '\r' <"$log"
  return $rc
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

echo "== starting the Wine prefix $prefix"
tools/wine-prefix start "$prefix"

for bits in 32 64; do
  dll=$(winpath "$root/build/win$bits/bin/ComplexMath.dll")
  echo "== regsvr32 $dll"
  run wine regsvr32 /s "$dll" || { echo "regsvr32 failed for the $bits-bit DLL"; exit 1; }
  run wine reg query 'HKCR\CLSID\{7DBF4789-CE0F-4667-9227-13B0E64DAF70}\InprocServer32' /ve /reg:$bits | grep REG_SZ
done

status=0
for bits in 32 64; do
  echo "== $bits-bit client"
  run wine "build/win$bits/bin/ComplexMathClient.exe" /progid || status=1
  echo "== $bits-bit Calculator client"
  run wine "build/win$bits/bin/CalculatorClient.exe" || status=1
done

# The script samples, in each bitness's script host (the host exits 0 when a
# script error stops it: each sample quits with its own code).
for bits in 32 64; do
  if [ "$bits" = 64 ]; then host=/usr/lib/wine/wine64; else host=wine; fi
  for sample in ComplexMath.vbs ComplexMath.js Calculator.vbs Calculator.js Impedances.vbs Filters.js; do
    echo "== $bits-bit script host: samples/scripts/$sample"
    run "$host" cscript //nologo "$(winpath "$root/samples/scripts/$sample")" || status=1
  done
done

exit $status
