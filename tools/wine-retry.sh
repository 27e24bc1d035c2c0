# Sourced by the scripts that run Windows programs under Wine. Under heavy
# parallel load Wine now and then fails to create a process: its launcher
# falls back to ShellExecuteEx and prints "Application could not be started"
# (exit 1), and the program never ran. Now and then, too, the Unix launcher
# process itself dies of a segmentation fault (exit 139; a fault inside the
# Windows program is a Windows exception with its own exit code and
# backtrace, never this). Such a launch is tried again; every other outcome,
# failures included, is passed on unchanged. The program's standard output
# reaches the caller when it has ended.

# wine_started LAUNCHER ARGS...: LAUNCHER (wine, or the path of wine64) ARGS.
wine_started() {
  local launcher=$1 out rc try
  shift
  out=$(mktemp)
  for try in 1 2 3; do
    rc=0
    command "$launcher" "$@" >"$out" || rc=$?
    if [ "$rc" -eq 139 ]; then
      echo "note: Wine's launcher died of a segmentation fault running ${1:-the program} (try $try of 3)" >&2
    elif [ "$rc" -eq 0 ] || ! head -n 1 "$out" | grep -q '^Application could not be started'; then
      break
    else
      echo "note: Wine could not start ${1:-the program} (try $try of 3)" >&2
    fi
    sleep 1
  done
  cat "$out"
  rm -f "$out"
  return "$rc"
}

wine() { wine_started wine "$@"; }
