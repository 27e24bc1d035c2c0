#!/usr/bin/env bash
# Builds the three trees (native, win32, win64) and runs every test.
# Installs what it needs first; each Windows tree tests in its own Wine prefix.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)
status=0

tools/configure-tree native
tools/configure-tree win32
tools/configure-tree win64
for tree in native win32 win64; do
  cmake --build "build/$tree" -j "$jobs"
done

rm -f build/*.junit.xml
# The Windows trees run side by side: each has its own prefix and wineserver.
ctest --test-dir build/win32 -j "$jobs" --output-on-failure --output-junit ../win32.junit.xml >build/win32.test.log 2>&1 &
win32=$!
ctest --test-dir build/win64 -j "$jobs" --output-on-failure --output-junit ../win64.junit.xml >build/win64.test.log 2>&1 &
win64=$!
ctest --test-dir build/native -j "$jobs" --output-on-failure --output-junit ../native.junit.xml || status=1
wait "$win32" || status=1
wait "$win64" || status=1
for tree in win32 win64; do
  echo "== $tree"
  cat "build/$tree.test.log"
done

# One closing line for the whole run.
python3 tools/summarize-tests.py build/native.junit.xml build/win32.junit.xml build/win64.junit.xml || status=1
exit "$status"
