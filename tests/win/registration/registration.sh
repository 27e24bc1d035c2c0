#!/usr/bin/env bash
# registration.sh CASE: one self-registration case, through the real regsvr32
# and separate client processes (reg_probe.exe), in this tree's scratch
# prefix. prefix-start makes a fresh prefix, prefix-stop stops its server.
#
# From CMake: REG_SCRATCH (the scratch folder), REG_BIN (the tree's bin),
# REG_BITNESS, and in the 64-bit tree REG_SIBLING_BIN (the 32-bit tree's bin).
#
# Each case leaves the prefix as it found it; the registry is compared before
# and after (reg_probe dump: the keys registration writes, whole, and the
# names of every key around them) in the registry view of the DLL's bitness.
set -euo pipefail
case_name=$1
here=$(cd "$(dirname "$0")" && pwd)
tools=$(cd "$here/../../../tools" && pwd)
source "$tools/wine-retry.sh"
prefix=$REG_SCRATCH/wineprefix
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# Wine reads Unix file names in the locale's character set, and this script
# writes some in UTF-8 ("Ωmega"): without a UTF-8 locale (a bare environment
# has none) Wine would see other names than the ones compared.
export LC_ALL=C.UTF-8
work=$REG_SCRATCH/work/$case_name

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The Windows name of a file here: the prefix maps Z: to /.
winpath() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

bits=$REG_BITNESS
other=$((96 - bits))
probe_exe=$REG_BIN/reg_probe.exe
probe() { wine "$probe_exe" "$@" </dev/null | tr -d '\r'; }
regsvr() { wine regsvr32 /s "$@" </dev/null >/dev/null 2>&1; }
# The HRESULT of an export, called in a process of its own.
export_hr() { probe call "$@"; }

snapshot() { # NAME
  probe dump | LC_ALL=C sort -u >"$work/$1.txt"
}
added() { LC_ALL=C comm -13 "$work/$1.txt" "$work/$2.txt"; }
removed() { LC_ALL=C comm -23 "$work/$1.txt" "$work/$2.txt"; }

expect_same() { # BEFORE AFTER WHAT
  if ! cmp -s "$work/$1.txt" "$work/$2.txt"; then
    diff "$work/$1.txt" "$work/$2.txt" | head -40 >&2 || true
    fail "$3"
  fi
}

expect_hr() { # EXPECTED ACTUAL WHAT
  [ "$1" = "$2" ] || fail "$3: $2, expected $1"
}

expect_failure_hr() { # ACTUAL WHAT
  [[ $1 =~ ^0x[89A-F] ]] || fail "$2: $1, expected a failure"
}

# The ids and library attributes that registration writes, from the build's
# type library.
load_ids() {
  local ids
  mapfile -t ids < <(probe ids "$(winpath "$REG_BIN/ComplexMath.tlb")")
  [ ${#ids[@]} -eq 9 ] || fail "reg_probe ids: ${ids[*]}"
  clsid=${ids[0]} iid=${ids[1]} libid=${ids[2]} version=${ids[3]} flags=${ids[4]} help=${ids[5]}
  calculator_clsid=${ids[6]} calculator_iid=${ids[7]} number_iid=${ids[8]}
}

# What a complete registration of MODULE writes into TREE (machine or user),
# with the type library loaded from TLB and HELPDIR as its help directory.
expected_entries() { # TREE MODULE TLB HELPDIR PLATFORM
  local tree=$1 module=$2 tlb=$3 helpdir=$4 platform=$5
  key() {
    # shellcheck disable=SC2141  # the parts of a key join with backslashes
    local IFS='\'
    printf '%s K %s\n' "$tree" "$*"
  }
  val() { # NAME DATA KEY...
    local name=$1 data=$2
    shift 2
    # shellcheck disable=SC2141  # the parts of a key join with backslashes
    local IFS='\'
    printf '%s V %s\\[%s] = sz:%s\n' "$tree" "$*" "$name" "$data"
  }
  class_entries() { # PROGID NAME CLSID
    local progid=$1 name=$2 class=CLSID\\$3
    key $progid
    val '' "$name" $progid
    key $progid CLSID
    val '' "$3" $progid CLSID
    key $progid CurVer
    val '' $progid.1 $progid CurVer
    key $progid.1
    val '' "$name" $progid.1
    key $progid.1 CLSID
    val '' "$3" $progid.1 CLSID
    key "$class"
    val '' "$name" "$class"
    key "$class" InprocServer32
    val '' "$module" "$class" InprocServer32
    val ThreadingModel Both "$class" InprocServer32
    key "$class" ProgID
    val '' $progid.1 "$class" ProgID
    key "$class" VersionIndependentProgID
    val '' $progid "$class" VersionIndependentProgID
    key "$class" TypeLib
    val '' "$libid" "$class" TypeLib
    key "$class" Version
    val '' "$version" "$class" Version
  }
  interface_entries() { # IID NAME
    local iid=$1
    key Interface "$iid"
    val '' "$2" Interface "$iid"
    for stub in ProxyStubClsid ProxyStubClsid32; do
      key Interface "$iid" $stub
      val '' '{00020424-0000-0000-C000-000000000046}' Interface "$iid" $stub  # the Automation marshaler
    done
    key Interface "$iid" TypeLib
    val '' "$libid" Interface "$iid" TypeLib
    val Version "$version" Interface "$iid" TypeLib
  }
  local lib=TypeLib\\$libid\\$version
  class_entries ComplexMath.ComplexMath ComplexMath "$clsid"
  class_entries ComplexMath.Calculator 'ComplexMath Calculator' "$calculator_clsid"
  interface_entries "$iid" IComplexMath
  interface_entries "$calculator_iid" ICalculator
  interface_entries "$number_iid" IComplexNumber
  key TypeLib "$libid"
  key "$lib"
  val '' "$help" "$lib"
  key "$lib" 0
  key "$lib" 0 "$platform"
  val '' "$tlb" "$lib" 0 "$platform"
  key "$lib" FLAGS
  val '' "$flags" "$lib" FLAGS
  key "$lib" HELPDIR
  val '' "$helpdir" "$lib" HELPDIR
}

platform=win$bits

# Registration from BEFORE to AFTER wrote exactly the entries for MODULE into
# TREE, nothing else, and nothing into the other bitness's view of the class.
expect_registered() { # BEFORE AFTER TREE MODULE [TLB [HELPDIR]]
  local tree=$3 module=$4
  local tlb=${5:-$module}
  local helpdir=${6:-${module%\\*}\\}
  local gone
  gone=$(removed "$1" "$2")
  [ -z "$gone" ] || fail "registration removed entries: $gone"
  # The user's classes may gain the containers the platform keeps permanently
  # in the machine's.
  if ! diff <(expected_entries "$tree" "$module" "$tlb" "$helpdir" $platform | LC_ALL=C sort -u) \
    <(added "$1" "$2" | grep -Eiv '^user K (CLSID|Interface|TypeLib)$') >"$work/entries.diff"; then
    cat "$work/entries.diff" >&2
    fail "the registry does not hold exactly the registration's entries (< expected, > found)"
  fi
  # Wine 8 keeps a single view of the user's classes, so only the machine's
  # are checked for the other bitness.
  if [ "$tree" = machine ] &&
    wine reg query "HKLM\\Software\\Classes\\CLSID\\$clsid" /reg:$other </dev/null >/dev/null 2>&1; then
    fail "the class turned up in the $other-bit view"
  fi
}

# Unregistration from REGISTERED to AFTER returned the registry to BEFORE.
expect_unregistered() { # BEFORE AFTER
  local left
  left=$(added "$1" "$2" | grep -Eiv '^user K (CLSID|Interface|TypeLib)$' || true)
  [ -z "$left" ] || fail "unregistration left: $left"
  local gone
  gone=$(removed "$1" "$2")
  [ -z "$gone" ] || fail "unregistration removed what it had not written: $gone"
}

# Every module a case may register is unregistered again when the case fails,
# however it fails: the cases share the prefix. (A case that passes has
# shown the registry back as it was.)
touched=()
track() { touched+=("$1"); }
copy_in() { # SOURCE DIR NAME: copies a server to DIR/NAME; its Windows path in $copied
  mkdir -p "$2"
  cp "$1" "$2/$3"
  copied=$(winpath "$2/$3")
  track "$copied"
}
cleanup() {
  local m
  for m in "${touched[@]}"; do
    regsvr /u "$m" || true
    regsvr /u /n /i:user "$m" || true
  done
}

expect_created() { # clsid|progid MODULE
  local out
  out=$(probe create "$1" "$2") || fail "creating by $1 from $2: $out"
}

expect_not_created() { # clsid|progid
  local out
  if out=$(probe create "$1"); then fail "still created by $1: $out"; fi
}

bin_module=$(winpath "$REG_BIN/ComplexMath.dll")

# Runs COMMAND with the class key of CLSID removed from this bitness's view
# of the machine's classes, and puts the key back however COMMAND ends.
without_class() { # CLSID COMMAND...
  local key="HKLM\\Software\\Classes\\CLSID\\$1"
  shift
  local saved
  saved=$(winpath "$work/saved-class.reg")
  wine reg export "$key" "$saved" /y /reg:$bits </dev/null >/dev/null 2>&1 || fail "cannot save $key"
  wine reg delete "$key" /f /reg:$bits </dev/null >/dev/null 2>&1 || fail "cannot remove $key"
  local status=0
  ("$@") || status=$?
  wine reg import "$saved" /reg:$bits </dev/null >/dev/null 2>&1 || fail "cannot restore $key"
  return $status
}

case_machine() {
  local module=$bin_module
  track "$module"
  snapshot before
  regsvr "$module" || fail "regsvr32 failed"
  snapshot registered
  # The module's own type library comes first, though the .tlb is beside it.
  expect_registered before registered machine "$module"
  expect_created clsid "$module"
  expect_created progid "$module"

  regsvr "$module" || fail "registering again failed"
  snapshot again
  expect_same registered again "registering again changed the registry"

  regsvr /u "$module" || fail "regsvr32 /u failed"
  snapshot after
  expect_unregistered before after
  expect_not_created clsid
  expect_not_created progid
}

case_never-registered() {
  snapshot before
  regsvr /u "$bin_module" || fail "regsvr32 /u of a server never registered failed"
  expect_hr 0x00000000 "$(export_hr "$bin_module" unregister)" "DllUnregisterServer"
  snapshot after
  expect_same before after "unregistering a server never registered changed the registry"
}

# A copy of the DLL (with its .tlb) in a folder whose name has apostrophes.
case_apostrophe() {
  local dir="$work/it's O'Neil's"
  copy_in "$REG_BIN/ComplexMath.dll" "$dir" ComplexMath.dll
  local module=$copied
  cp "$REG_BIN/ComplexMath.tlb" "$dir/"
  snapshot before
  regsvr "$module" || fail "regsvr32 failed"
  snapshot registered
  expect_registered before registered machine "$module"
  expect_created progid "$module"
  expect_created clsid "$module"
  regsvr /u "$module" || fail "regsvr32 /u failed"
  snapshot after
  expect_unregistered before after
}

# The longest module path the buffers hold: 259 characters (Wine loads no
# DLL from a longer one). A server with a short extension there has no room
# for its fallback file's name.
case_longest-path() {
  local base
  base=$(winpath "$work")
  local room=$((259 - ${#base} - 1 - 1 - 15)) # \dir\ComplexMath.dll
  [ $room -gt 0 ] || fail "the scratch folder's path is too long for this case"
  local dir
  dir="$work/$(printf 'd%.0s' $(seq $room))"
  copy_in "$REG_BIN/ComplexMath.dll" "$dir" ComplexMath.dll
  local module=$copied
  [ ${#module} -eq 259 ] || fail "made a path of ${#module} characters"
  snapshot before
  regsvr "$module" || fail "regsvr32 failed for a path of 259 characters"
  snapshot registered
  expect_registered before registered machine "$module"
  expect_created clsid "$module"
  regsvr /u "$module" || fail "regsvr32 /u failed"
  snapshot after
  expect_unregistered before after

  # ComplexMath.dll becomes ComplexMath.tlb in as many characters, but a
  # server named ComplexMathxx.d would need 261 for its fallback file.
  copy_in "$REG_BIN/reg_NoTypeLib.dll" "$dir" ComplexMathxx.d
  local short=$copied
  [ ${#short} -eq 259 ] || fail "made a path of ${#short} characters"
  ! regsvr "$short" || fail "regsvr32 succeeded without room for the fallback name"
  expect_hr 0x800700CE "$(export_hr "$short" register)" "DllRegisterServer without room for the fallback name"
  snapshot failed
  if added before failed | grep -qi "TypeLib\\\\$libid"; then fail "a type library was registered"; fi
  expect_hr 0x00000000 "$(export_hr "$short" unregister)" "DllUnregisterServer"
  snapshot after-short
  expect_unregistered before after-short
}

# A folder name with a character outside the system's ANSI code page (Wine's
# is 1252 here): the ANSI module name would carry a '?' for it. The server
# registers its exact path or nothing at all.
case_outside-code-page() {
  copy_in "$REG_BIN/ComplexMath.dll" "$work/Ωmega" ComplexMath.dll
  local module=$copied
  snapshot before
  local hr
  hr=$(export_hr "$module" register)
  snapshot after-register
  if [ "$hr" = 0x00000000 ]; then
    echo "the code page holds the name: registered"
    expect_registered before after-register machine "$module"
    expect_created clsid "$module"
  else
    expect_hr 0x80070459 "$hr" "DllRegisterServer from a folder outside the code page"
    expect_same before after-register "a refused registration changed the registry"
    ! regsvr "$module" || fail "regsvr32 succeeded"
  fi
  expect_hr 0x00000000 "$(export_hr "$module" unregister)" "DllUnregisterServer"
  snapshot after
  expect_unregistered before after
}

# Without the platform's registrar the script cannot run: registration fails
# with the registrar's own creation failure and registers no type library;
# unregistration still succeeds. Two ways to lose it: its DLL disabled, and
# its class registration gone.
case_no-registrar() {
  local module=$bin_module
  track "$module"
  local disabled="mscoree,mshtml,atl="
  snapshot before
  local creation
  creation=$(WINEDLLOVERRIDES=$disabled probe registrar)
  expect_failure_hr "$creation" "creating the registrar with its DLL disabled"
  expect_hr "$creation" "$(WINEDLLOVERRIDES=$disabled export_hr "$module" register)" \
    "DllRegisterServer without the registrar's DLL"
  ! WINEDLLOVERRIDES=$disabled regsvr "$module" || fail "regsvr32 succeeded without the registrar"
  expect_hr 0x00000000 "$(WINEDLLOVERRIDES=$disabled export_hr "$module" unregister)" \
    "DllUnregisterServer without the registrar's DLL"
  WINEDLLOVERRIDES=$disabled regsvr /u "$module" || fail "regsvr32 /u failed without the registrar"
  snapshot after-disabled
  expect_same before after-disabled "the registry changed without the registrar's DLL"

  without_class '{44EC053A-400F-11D0-9DCD-00A0C90391D3}' registrar_unregistered
  expect_hr 0x00000000 "$(probe registrar)" "the registrar after restoring its key"
}

registrar_unregistered() {
  snapshot without-registrar
  local creation
  creation=$(probe registrar)
  expect_hr 0x80040154 "$creation" "creating the registrar without its class key"
  expect_hr "$creation" "$(export_hr "$bin_module" register)" "DllRegisterServer with the registrar unregistered"
  expect_hr 0x00000000 "$(export_hr "$bin_module" unregister)" "DllUnregisterServer with the registrar unregistered"
  snapshot after-unregistered
  expect_same without-registrar after-unregistered "the registry changed with the registrar unregistered"
}

# Without the platform's component-category manager a class is registered
# without its categories, and registration goes on. This server's class has
# none, so the walk over the test's own class table shows it.
case_no-category-manager() {
  without_class '{0002E005-0000-0000-C000-000000000046}' run_walk \
    --gtest_also_run_disabled_tests --gtest_filter='*WithoutTheCategoryManager*'
}

run_walk() {
  local log=$work/walk.log
  wine "$REG_BIN/registration_walk.exe" "$@" </dev/null >"$log" 2>&1 || { cat "$log"; fail "registration_walk"; }
  grep -q '^\[  PASSED  \] 1 test' "$log" || { cat "$log"; fail "registration_walk ran no test"; }
}

# A server whose script is missing or refused registers nothing, its type
# library included, and unregisters without complaint.
case_failing-script() {
  local variant
  for variant in NoScript BadScript; do
    copy_in "$REG_BIN/reg_$variant.dll" "$work/$variant" ComplexMath.dll
    local module=$copied
    cp "$REG_BIN/ComplexMath.tlb" "$work/$variant/"
    snapshot before
    ! regsvr "$module" || fail "regsvr32 succeeded ($variant)"
    local hr
    hr=$(export_hr "$module" register)
    expect_failure_hr "$hr" "DllRegisterServer ($variant)"
    snapshot failed
    expect_same before failed "a failing script ($variant, $hr) changed the registry"
    regsvr /u "$module" || fail "regsvr32 /u failed ($variant)"
    expect_hr 0x00000000 "$(export_hr "$module" unregister)" "DllUnregisterServer ($variant)"
    snapshot after
    expect_same before after "unregistering ($variant) changed the registry"
    echo "$variant: DllRegisterServer $hr"
  done
}

# A server without its own type library falls back to the .tlb beside it, or
# fails with the load failure when there is none.
case_typelib-fallback() {
  copy_in "$REG_BIN/reg_NoTypeLib.dll" "$work/with" ComplexMath.dll
  local with=$copied
  cp "$REG_BIN/ComplexMath.tlb" "$work/with/"
  copy_in "$REG_BIN/reg_NoTypeLib.dll" "$work/without" ComplexMath.dll
  local without=$copied

  snapshot before
  regsvr "$with" || fail "regsvr32 failed with the fallback file beside the DLL"
  snapshot registered
  expect_registered before registered machine "$with" "${with%.dll}.tlb"
  expect_created progid "$with"
  regsvr /u "$with" || fail "regsvr32 /u failed"
  snapshot after
  expect_unregistered before after

  ! regsvr "$without" || fail "regsvr32 succeeded without any type library"
  local hr
  hr=$(export_hr "$without" register)
  expect_failure_hr "$hr" "DllRegisterServer without any type library"
  snapshot failed
  if added before failed | grep -qi "TypeLib\\\\$libid"; then fail "a type library was registered from nowhere"; fi
  # The script ran first; its entries stay until unregistration.
  added before failed | grep -qF "CLSID\\$clsid\\InprocServer32\\[] = sz:$without" ||
    fail "the class was not registered ($hr)"
  expect_hr 0x00000000 "$(export_hr "$without" unregister)" "DllUnregisterServer without any type library"
  snapshot after-without
  expect_unregistered before after-without
  echo "without any type library: DllRegisterServer $hr"
}

# Per-user registration, into HKEY_CURRENT_USER\Software\Classes only.
case_per-user() {
  local module=$bin_module
  track "$module"
  snapshot before
  ! regsvr /n /i:nobody "$module" || fail "regsvr32 /n /i:nobody succeeded"
  expect_hr 0x80070057 "$(export_hr "$module" install nobody)" "DllInstall with an unknown command line"
  snapshot refused
  expect_same before refused "a refused DllInstall changed the registry"

  regsvr /n /i:user "$module" || fail "regsvr32 /n /i:user failed"
  snapshot registered
  if added before registered | grep -q '^machine '; then
    fail "per-user registration wrote the machine's classes: $(added before registered | grep '^machine ')"
  fi
  expect_registered before registered user "$module"

  # Creation needs the platform to look the class up in the user's classes,
  # which Wine 8 does not do. Ask it with a ProgID of its own before holding
  # a failure against the registration.
  local out
  if ! out=$(probe create progid "$module"); then
    local canary='HKCU\Software\Classes\ComplexMath.RegistrationCanary'
    wine reg add "$canary\\CLSID" /ve /d "$clsid" /f </dev/null >/dev/null 2>&1
    local lookup
    lookup=$(probe clsid-of ComplexMath.RegistrationCanary || true)
    wine reg delete "$canary" /f </dev/null >/dev/null 2>&1
    [ "$lookup" != 0x00000000 ] || fail "creation by ProgID after per-user registration: $out"
    echo "note: the platform does not look in the user's classes (a per-user ProgID gives $lookup):" \
      "creation after per-user registration not checked"
  fi

  regsvr /u /n /i:user "$module" || fail "regsvr32 /u /n /i:user failed"
  snapshot after
  expect_unregistered before after
}

# Both bitnesses side by side in one prefix, each in its own view, each
# created by ProgID from a client of its bitness.
case_side-by-side() {
  local dll32=${REG_SIBLING_BIN:-}/ComplexMath.dll
  if [ -z "${REG_SIBLING_BIN:-}" ] || [ ! -f "$dll32" ] || [ ! -f "$REG_SIBLING_BIN/reg_probe.exe" ]; then
    echo "no 32-bit tree built beside this one: skipped"
    exit 77
  fi
  local m32 m64=$bin_module
  m32=$(winpath "$dll32")
  track "$m32"
  track "$m64"
  local probe32=$REG_SIBLING_BIN/reg_probe.exe
  snap32() { wine "$probe32" dump </dev/null | tr -d '\r' | LC_ALL=C sort -u >"$work/$1.txt"; }
  create32() { wine "$probe32" create "$@" </dev/null | tr -d '\r'; }

  snapshot before64
  snap32 before32
  regsvr "$m64" || fail "regsvr32 of the 64-bit DLL failed"
  regsvr "$m32" || fail "regsvr32 of the 32-bit DLL failed"
  snapshot both64
  snap32 both32
  expect_created progid "$m64"
  create32 progid "$m32" >/dev/null || fail "the 32-bit client did not get the 32-bit server by ProgID"
  # Each view names its own DLL; the type library's key names both.
  grep -qxF "machine V CLSID\\$clsid\\InprocServer32\\[] = sz:$m64" "$work/both64.txt" ||
    fail "the 64-bit view does not name the 64-bit DLL"
  grep -qxF "machine V CLSID\\$clsid\\InprocServer32\\[] = sz:$m32" "$work/both32.txt" ||
    fail "the 32-bit view does not name the 32-bit DLL"
  local view p m
  for view in 32 64; do
    for p in 32 64; do
      m=m$p
      grep -qxF "machine V TypeLib\\$libid\\$version\\0\\win$p\\[] = sz:${!m}" "$work/both$view.txt" ||
        fail "the $view-bit view lacks the win$p type library"
    done
  done

  # Unregistering one bitness leaves the other's class key; registering that
  # one again changes nothing.
  regsvr /u "$m32" || fail "regsvr32 /u of the 32-bit DLL failed"
  expect_created clsid "$m64"
  regsvr "$m64" || fail "registering the 64-bit DLL again failed"
  snapshot again64
  expect_registered before64 again64 machine "$m64"
  expect_created progid "$m64"
  regsvr /u "$m64" || fail "regsvr32 /u of the 64-bit DLL failed"
  snapshot after64
  snap32 after32
  expect_same before64 after64 "the 64-bit view kept entries"
  expect_same before32 after32 "the 32-bit view kept entries"
}

# Unregistering one bitness while the other stays registered takes only its
# own class key and its type library's entry: the registry is then, in both
# views, what the other's registration alone writes, and the other is
# created by ProgID. Both ways round, for the machine and for the user.
case_keep-other() {
  local dll32=${REG_SIBLING_BIN:-}/ComplexMath.dll
  if [ -z "${REG_SIBLING_BIN:-}" ] || [ ! -f "$dll32" ] || [ ! -f "$REG_SIBLING_BIN/reg_probe.exe" ]; then
    echo "no 32-bit tree built beside this one: skipped"
    exit 77
  fi
  local m32 m64=$bin_module
  m32=$(winpath "$dll32")
  track "$m32"
  track "$m64"
  local probe32=$REG_SIBLING_BIN/reg_probe.exe probe64=$probe_exe
  snap_both() {
    probe dump | LC_ALL=C sort -u >"$work/$1.64.txt"
    wine "$probe32" dump </dev/null | tr -d '\r' | LC_ALL=C sort -u >"$work/$1.32.txt"
  }
  same_both() { # BEFORE AFTER WHAT
    expect_same "$1.64" "$2.64" "$3 (64-bit view)"
    expect_same "$1.32" "$2.32" "$3 (32-bit view)"
  }
  # Wine's type-library registration per user also writes the interfaces'
  # keys into the machine's view of the other bitness. Unregistering that
  # bitness completely removes it again; while the other registration stays,
  # it stays as one of the interface keys the two share.
  strip_stray() {
    local f
    for f in "$@"; do
      for f in "$work/$f".{32,64}.txt; do
        grep -v -e "^machine [KV] Interface\\\\$iid" -e "^machine [KV] Interface\\\\$calculator_iid" \
          -e "^machine [KV] Interface\\\\$number_iid" "$f" >"$f.stripped" || true
        mv "$f.stripped" "$f"
      done
    done
  }
  local scope keep drop flags view
  for scope in machine user; do
    flags=()
    [ $scope = user ] && flags=(/n /i:user)
    for keep in 64 32; do
      drop=$((96 - keep))
      local mk=m$keep md=m$drop pk=probe$keep pd=probe$drop what="$scope, $drop-bit unregistered"
      snap_both before
      regsvr "${flags[@]}" "${!mk}" || fail "$what: registering the $keep-bit DLL alone"
      snap_both alone
      regsvr /u "${flags[@]}" "${!mk}" || fail "$what: regsvr32 /u"
      # The user's classes have one view in Wine: there, the bitness that
      # registers last owns the class key, so the one that stays goes last.
      # The machine's way round makes the help directory follow the change.
      if [ $scope = user ]; then
        regsvr "${flags[@]}" "${!md}" && regsvr "${flags[@]}" "${!mk}" || fail "$what: registering both"
      else
        regsvr "${flags[@]}" "${!mk}" && regsvr "${flags[@]}" "${!md}" || fail "$what: registering both"
      fi
      regsvr /u "${flags[@]}" "${!md}" || fail "$what: regsvr32 /u of the $drop-bit DLL"
      snap_both kept
      [ $scope = user ] && strip_stray alone kept
      same_both alone kept "$what: the registry is not the $keep-bit registration alone"
      if [ $scope = machine ]; then
        local out
        out=$(wine "${!pk}" create progid "${!mk}" </dev/null | tr -d '\r') ||
          fail "$what: the $keep-bit client by ProgID: $out"
        if out=$(wine "${!pd}" create clsid </dev/null | tr -d '\r'); then
          fail "$what: the $drop-bit client still created the class: $out"
        fi
      fi
      regsvr /u "${flags[@]}" "${!mk}" || fail "$what: regsvr32 /u of the $keep-bit DLL"
      snap_both after
      if [ $scope = user ]; then
        strip_stray before after
        for view in 32 64; do
          for stray in "$iid" "$calculator_iid" "$number_iid"; do
            wine reg delete "HKLM\\Software\\Classes\\Interface\\$stray" /f /reg:$view </dev/null >/dev/null 2>&1 || true
          done
        done
        sed -i -E '/^user K (CLSID|Interface|TypeLib)$/Id' "$work"/{before,after}.{32,64}.txt
      fi
      same_both before after "$what: unregistering both left entries"
      echo "ok: $what"
    done
  done

  # A registration in the other view whose server file is gone does not
  # count: unregistering this bitness then removes what the two share.
  copy_in "$REG_BIN/ComplexMath.dll" "$work/gone" ComplexMath.dll
  local gone=$copied
  snap_both before
  regsvr "$gone" && regsvr "$m32" || fail "registering both"
  mv "$work/gone/ComplexMath.dll" "$work/gone/moved.dll"
  regsvr /u "$m32" || fail "regsvr32 /u of the 32-bit DLL beside a stale 64-bit registration"
  snap_both stale
  mv "$work/gone/moved.dll" "$work/gone/ComplexMath.dll"
  # What the stale registration wrote for itself is left: its class keys in
  # the 64-bit view and its type library's entry (the platform's type-library
  # unregistration keeps another system kind's). The rest is gone.
  same_both_but_class() {
    local v
    for v in 32 64; do
      grep -vF -e "CLSID\\$clsid" -e "CLSID\\$calculator_clsid" -e "TypeLib\\$libid" "$work/stale.$v.txt" \
        >"$work/stale.$v.rest" || true
      grep -vF -e "CLSID\\$clsid" -e "CLSID\\$calculator_clsid" -e "TypeLib\\$libid" "$work/before.$v.txt" \
        >"$work/before.$v.rest" || true
      cmp -s "$work/before.$v.rest" "$work/stale.$v.rest" ||
        { diff "$work/before.$v.rest" "$work/stale.$v.rest" | head -20 >&2; fail "a stale registration kept entries ($v-bit view)"; }
    done
  }
  same_both_but_class
  grep -qxF "machine V CLSID\\$clsid\\InprocServer32\\[] = sz:$gone" "$work/stale.64.txt" ||
    fail "the stale 64-bit class key went too"
  if grep -qF "TypeLib\\$libid\\$version\\0\\win32" "$work/stale.64.txt"; then
    fail "the 32-bit type library stayed registered"
  fi
  regsvr /u "$gone" || fail "regsvr32 /u of the restored 64-bit DLL"
  snap_both after
  same_both before after "unregistering after a stale registration left entries"
  echo "ok: a stale registration in the other view is not kept alive"
}

# Registration-free: the sample client, whose application manifest names
# the DLL's side-by-side assembly, copied beside the DLL and its manifest,
# creates the object by class id and by ProgID and calls it early- and
# late-bound with nothing registered, and writes nothing. Without the
# assembly's manifest it gets nothing.
case_registration-free() {
  local app=$work/app
  mkdir -p "$app"
  cp "$REG_BIN/RegFreeClient.exe" "$REG_BIN/ComplexMath.dll" "$REG_BIN/ComplexMath.Server.manifest" "$app/"
  if probe clsid-of ComplexMath.ComplexMath >/dev/null; then fail "the ProgID is registered before the case"; fi
  expect_not_created clsid
  snapshot before
  local log=$work/client.log
  wine "$app/RegFreeClient.exe" </dev/null >"$log" 2>&1 || { tr -d '\r' <"$log" >&2; fail "RegFreeClient"; }
  tr -d '\r' <"$log" | grep -qx 'all ok' || { tr -d '\r' <"$log" >&2; fail "RegFreeClient did not finish"; }
  tr -d '\r' <"$log" | grep 'note:' | sort -u || true
  snapshot after
  expect_same before after "registration-free use changed the registry"

  rm "$app/ComplexMath.Server.manifest"
  if wine "$app/RegFreeClient.exe" </dev/null >"$log" 2>&1; then
    tr -d '\r' <"$log" >&2
    fail "RegFreeClient succeeded without the assembly's manifest"
  fi
}

case "$case_name" in
  prefix-start)
    "$tools/wine-prefix" stop "$prefix" || true # a run cut short may have left it running
    rm -rf "$REG_SCRATCH"
    "$tools/wine-prefix" start "$prefix"
    ;;
  prefix-stop)
    "$tools/wine-prefix" stop "$prefix"
    rm -rf "$REG_SCRATCH" # some 1.3 GB
    ;;
  *)
    declare -F "case_$case_name" >/dev/null || fail "no case $case_name"
    rm -rf "$work"
    mkdir -p "$work"
    trap cleanup EXIT
    load_ids
    "case_$case_name"
    touched=()
    echo "ok: $case_name ($bits-bit)"
    ;;
esac
