#!/usr/bin/env bash
# package.sh CASE: one case of the MSI package, through the real msiexec and
# separate client processes of both bitnesses, in this area's scratch prefix.
# prefix-start makes a fresh prefix, prefix-stop stops its server.
#
# From CMake: PKG_PLATFORM (x64: the package for 64-bit Windows, tested in a
# 64-bit prefix with both bitnesses; x86: the one for 32-bit Windows, in a
# 32-bit prefix), PKG_SCRATCH (the scratch folder), PKG_MSI (the package),
# PKG_BIN64 and PKG_BIN32 (the two trees' bin folders; PKG_BIN64 unused for
# x86), PKG_OTHER_MSI (x64: the package for 32-bit Windows, if built), PKG_GENERATED (the tree's generated header), PKG_SOURCE (the
# repository's top), PKG_VERSION (the package's version).
#
# Every case starts and ends with nothing of ComplexMath installed; what the
# package changes is compared with snapshots taken before: the registry in
# both views (reg_probe dump, the installer's own keys) and the files.
set -euo pipefail
case_name=$1
prefix=$PKG_SCRATCH/wineprefix
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
work=$PKG_SCRATCH/work/$case_name
tools=$PKG_SOURCE/tools
source "$tools/wine-retry.sh"
platform=${PKG_PLATFORM:-x64}
if [ "$platform" = x64 ]; then
  bitnesses=(32 64) arch=win64
else
  bitnesses=(32) arch=win32
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

winpath() {
  local p
  p=$(realpath -m "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# Output goes through a file: a helper process that Wine starts must not
# inherit a pipe and hold it open.
quiet() { "$@" </dev/null >"$work/quiet.log" 2>&1; }
msiexec() { # ARGS...: the exit code of msiexec
  local rc=0
  wine msiexec "$@" /qn </dev/null >"$work/msiexec.log" 2>&1 || rc=$?
  return $rc
}
probe() { # BITS ARGS...
  local bits=$1
  shift
  local bin=PKG_BIN$bits
  wine "${!bin}/reg_probe.exe" "$@" </dev/null | tr -d '\r'
}

drive=$prefix/drive_c
machine_dir="C:\\Program Files\\ComplexMath"
machine_unix="$drive/Program Files/ComplexMath"

# The registry as the two views show it, the installer's own records, and
# the files of the prefix's drive (what Wine itself churns left out).
snapshot() { # NAME
  local name=$1 key
  if [ "$platform" = x64 ]; then probe 64 dump | LC_ALL=C sort -u >"$work/$name.reg64"; else : >"$work/$name.reg64"; fi
  probe 32 dump | LC_ALL=C sort -u >"$work/$name.reg32"
  # The installer keeps the containers of its records (in a 32-bit prefix
  # also those of its per-user data), and the folder of its cached
  # packages, once it has made them.
  sed -i -E '/^(machine|user) K Installer$/d' "$work/$name.reg64" "$work/$name.reg32"
  for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Installer' 'HKLM\Software\Classes\Installer' \
    'HKCU\Software\Microsoft\Installer'; do
    wine reg query "$key" /s </dev/null 2>/dev/null | tr -d '\r' || true
  done | grep -Ev '^$|^reg: |^HKEY_(LOCAL_MACHINE|CURRENT_USER)\\Software\\(Classes|Microsoft)\\Installer(\\(Features|Products|UpgradeCodes))?$' |
    grep -Ev '^HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Installer\\(UpgradeCodes|UserData(\\S-[0-9-]+(\\(Components|Products))?)?)$' \
    >"$work/$name.installer" || true
  (cd "$drive" && find . -path ./windows/temp -prune -o -path './users/*/Temp' -prune -o \
    -path ./windows/logs -prune -o -print | LC_ALL=C sort | grep -vx './windows/Installer') >"$work/$name.files"
}

expect_same() { # BEFORE AFTER WHAT
  local part
  for part in reg64 reg32 installer files; do
    if ! cmp -s "$work/$1.$part" "$work/$2.$part"; then
      diff "$work/$1.$part" "$work/$2.$part" | head -40 >&2 || true
      fail "$3 ($part)"
    fi
  done
}

expect_same_registry() { # BEFORE AFTER WHAT
  local part
  for part in reg64 reg32; do
    if ! cmp -s "$work/$1.$part" "$work/$2.$part"; then
      diff "$work/$1.$part" "$work/$2.$part" | head -40 >&2 || true
      fail "$3 ($part)"
    fi
  done
}

# The versions of ComplexMath that the installer has published (per machine),
# one per line.
installed_versions() {
  wine reg query 'HKLM\Software\Classes\Installer\Products' /s </dev/null 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ { if (name == "ComplexMath" && version != "") print version; name = ""; version = "" }
         $1 == "ProductName" { name = $3 }
         $1 == "Version" && $2 == "REG_DWORD" { version = $3 }
         END { if (name == "ComplexMath" && version != "") print version }' |
    while read -r v; do # 0xMMmmBBBB
      printf '%d.%d.%d\n' $((v >> 24)) $(((v >> 16) & 255)) $((v & 65535))
    done | LC_ALL=C sort
}

expect_versions() { # EXPECTED WHAT
  local found
  found=$(installed_versions | tr '\n' ' ')
  [ "$found" = "$1" ] || fail "$2: installed versions '$found', expected '$1'"
}

# The object by ProgID from each bitness, from the installed DLL of that
# bitness, with a few calls through the C++ sample client and late-bound
# through the script host.
expect_working() { # DIR (Windows path of the installation)
  local bits arch host
  for bits in "${bitnesses[@]}"; do
    if [ $bits = 64 ]; then arch=x64 host=/usr/lib/wine/wine64; else arch=x86 host=wine; fi
    local out
    out=$(probe $bits create progid "$1\\$arch\\ComplexMath.dll") || fail "the $bits-bit client by ProgID: $out"
    local bin=PKG_BIN$bits
    wine "${!bin}/ComplexMathClient.exe" /progid </dev/null >"$work/client.log" 2>&1 ||
      { tr -d '\r' <"$work/client.log" >&2; fail "the $bits-bit sample client"; }
    wine_started "$host" cscript //nologo "$(winpath "$PKG_SOURCE/samples/scripts/ComplexMath.vbs")" </dev/null \
      >"$work/script.log" 2>&1 || { tr -d '\r' <"$work/script.log" >&2; fail "the $bits-bit script host"; }
  done
}

# What self-registration writes for DLLs at the package's places, 32-bit
# first so that the type library's help directory is the 64-bit folder.
registered_reference() { # NAME
  local bits a
  for bits in "${bitnesses[@]}"; do
    a=$(arch_of $bits) && local bin=PKG_BIN$bits
    mkdir -p "$machine_unix/$a"
    cp "${!bin}/ComplexMath.dll" "${!bin}/ComplexMath.tlb" "$machine_unix/$a/"
    quiet wine regsvr32 /s "$machine_dir\\$a\\ComplexMath.dll" || fail "regsvr32 of the $bits-bit DLL"
  done
  snapshot "$1"
  for bits in "${bitnesses[@]}"; do
    quiet wine regsvr32 /s /u "$machine_dir\\$(arch_of $bits)\\ComplexMath.dll" || true
  done
  rm -rf "$machine_unix"
}

arch_of() { if [ "$1" = 64 ]; then echo x64; else echo x86; fi; }

package_of_version() { # VERSION NAME: builds the package at VERSION into work/NAME.msi
  "$PKG_SOURCE/packaging/build-package" "$platform" "$work/$2.msi" "$1" "$PKG_BIN32" "${PKG_BIN64:--}" \
    "$PKG_GENERATED" "$PKG_SOURCE" >"$work/build-$2.log" 2>&1 || { cat "$work/build-$2.log" >&2; fail "building the $1 package"; }
}

# The installed files are the built ones, the SDK's included.
expect_files() { # UNIX-DIR WHAT
  local bits a f bin
  for bits in "${bitnesses[@]}"; do
    a=$(arch_of $bits) bin=PKG_BIN$bits
    for f in ComplexMath.dll ComplexMath.tlb ComplexMath.Server.manifest; do
      cmp -s "$1/$a/$f" "${!bin}/$f" || fail "$2: $a/$f is not the built one: $(ls -R "$1" 2>&1 | head -30)"
    done
  done
  [ "$platform" = x64 ] || [ ! -e "$1/x64" ] || fail "$2: the package for 32-bit Windows installed x64/"
  for f in ComplexMath_h.h ComplexMath_i.c ComplexMath.tlb; do
    cmp -s "$1/include/$f" "$PKG_GENERATED/$f" || fail "$2: include/$f is not the generated one"
  done
  cmp -s "$1/README.md" "$PKG_SOURCE/README.md" || fail "$2: README.md"
  cmp -s "$1/cmake/ComplexMathConfig.cmake" "$PKG_SOURCE/packaging/ComplexMathConfig.cmake" &&
    [ -f "$1/cmake/ComplexMathConfigVersion.cmake" ] || fail "$2: the CMake package files"
  for f in "$PKG_SOURCE"/samples/scripts/*.{vbs,js} "$PKG_SOURCE"/samples/client/*.cpp; do
    cmp -s "$1/samples/${f#"$PKG_SOURCE"/samples/}" "$f" || fail "$2: the sample ${f#"$PKG_SOURCE"/} is missing"
  done
}

msi=$(winpath "$PKG_MSI")

cleanup() {
  msiexec /x "$msi" >/dev/null 2>&1 || true
  msiexec /x "$msi" ALLUSERS="" >/dev/null 2>&1 || true
  local m
  for m in "$work"/*.msi; do
    [ -f "$m" ] || continue
    msiexec /x "$(winpath "$m")" >/dev/null 2>&1 || true
  done
}

# Per machine: installs into Program Files and writes, in both views, just
# what self-registration of the two installed DLLs writes; both bitnesses
# work by ProgID; uninstalling leaves registry and files as they were, and
# the package installs again.
case_machine() {
  snapshot before
  registered_reference registered
  snapshot unregistered
  expect_same before unregistered "self-registration for the reference did not clean up"

  local round
  for round in first again; do
    msiexec /i "$msi" || fail "msiexec /i ($round): $?"
    expect_files "$machine_unix" "($round)"
    snapshot installed
    expect_same_registry registered installed "the package's registry entries differ from self-registration's"
    expect_versions "$PKG_VERSION " "installed ($round)"
    expect_working "$machine_dir"
    msiexec /x "$msi" || fail "msiexec /x ($round): $?"
    snapshot after
    expect_same before after "uninstalling ($round) left the prefix changed"
  done
}

# A newer package replaces an older one; a rebuilt package of the same
# version replaces the installed one; an older one does not install over a
# newer one. The last uninstall leaves nothing of any of them.
case_upgrade() {
  package_of_version 0.9.0 old
  package_of_version "$PKG_VERSION" rebuilt
  local old rebuilt
  old=$(winpath "$work/old.msi")
  rebuilt=$(winpath "$work/rebuilt.msi")
  snapshot before
  msiexec /i "$old" || fail "installing the 0.9.0 package: $?"
  expect_versions "0.9.0 " "the old package"
  msiexec /i "$msi" || fail "upgrading: $?"
  expect_versions "$PKG_VERSION " "after the upgrade"
  expect_working "$machine_dir"
  msiexec /i "$rebuilt" || fail "installing a rebuilt package of the same version: $?"
  expect_versions "$PKG_VERSION " "after the rebuilt package"
  snapshot upgraded
  local rc=0
  msiexec /i "$old" || rc=$?
  [ $rc -ne 0 ] || fail "the older package installed over the newer one"
  snapshot refused
  expect_same upgraded refused "the refused downgrade changed the prefix"
  msiexec /x "$rebuilt" || fail "uninstalling: $?"
  snapshot after
  expect_same before after "uninstalling after the upgrades left the prefix changed"
  echo "downgrade refused with $rc"
}

# Per user: the files in the user's profile, the entries in the user's
# classes only; uninstalling (with the same property) removes them again.
# Asked for by ALLUSERS="", and by MSIINSTALLPERUSER=1 where the installer
# knows it (Wine's ignores it and installs per machine, which is noted).
per_user() { # PROPERTY=VALUE
  snapshot before
  msiexec /i "$msi" "$1" || fail "msiexec /i $1: $?"
  snapshot installed
  if [ "$1" = MSIINSTALLPERUSER=1 ] && [ -e "$machine_unix" ]; then
    echo "note: the installer ignores MSIINSTALLPERUSER=1 and installs per machine"
    msiexec /x "$msi" || fail "msiexec /x: $?"
    snapshot after
    expect_same before after "uninstalling left the prefix changed"
    return
  fi
  local user_unix
  user_unix=$(find "$drive/users" -maxdepth 6 -path '*/AppData/Local/Programs/ComplexMath' -type d | head -1)
  [ -n "$user_unix" ] ||
    fail "$1: not installed into the user's profile: $(diff "$work/before.files" "$work/installed.files" | head)"
  expect_files "$user_unix" "$1"
  [ ! -e "$machine_unix" ] || fail "$1: a per-user installation wrote Program Files"
  local part
  for part in reg64 reg32; do
    if LC_ALL=C comm -13 "$work/before.$part" "$work/installed.$part" | grep -q '^machine '; then
      fail "$1: a per-user installation wrote the machine's classes: $(LC_ALL=C comm -13 "$work/before.$part" \
        "$work/installed.$part" | grep '^machine ' | head -5)"
    fi
  done
  local view=reg64
  [ "$platform" = x64 ] || view=reg32
  grep -qF "user V ComplexMath.ComplexMath\\CurVer\\[] = " "$work/installed.$view" &&
    grep -qiF "user V TypeLib\\" "$work/installed.$view" &&
    grep -qiF 'InprocServer32\[] = sz:C:\users\' "$work/installed.$view" ||
    fail "$1: the user's classes lack the registration"
  # The package finds a per-user installation's context itself: an
  # uninstall that names no context removes it (Wine's installer would
  # otherwise take the context from the command line alone) ...
  msiexec /x "$msi" || fail "msiexec /x: $?"
  snapshot after
  expect_per_user_gone "$1" "msiexec /x"
  # ... and one that repeats the property does too.
  msiexec /i "$msi" "$1" || fail "msiexec /i $1 (again): $?"
  msiexec /x "$msi" "$1" || fail "msiexec /x $1: $?"
  snapshot after
  expect_per_user_gone "$1" "msiexec /x $1"
  echo "ok: per user with $1"
}

expect_per_user_gone() { # PROPERTY=VALUE HOW
  # Windows Installer keeps the user's classes key it created,
  sed -i -E '/^user K (CLSID|Interface|TypeLib)$/Id' "$work"/{before,after}.reg{32,64}
  # and the folder of per-user programs, which every such installation shares.
  sed -i -E '\|^\./users/[^/]+/AppData/Local/Programs$|d' "$work"/{before,after}.files
  expect_same before after "$1: uninstalling per user with $2 left the prefix changed"
}

case_per-user() {
  per_user ALLUSERS=
  per_user MSIINSTALLPERUSER=1
}

# On 64-bit Windows the package for 32-bit Windows installs into Program
# Files (x86) and serves 32-bit hosts; the two packages replace each other
# (one upgrade code), so the 32-bit view's class key has one owner. The
# last uninstall leaves nothing of either.
case_other-package() {
  [ -f "${PKG_OTHER_MSI:-}" ] || { echo "no package for 32-bit Windows at ${PKG_OTHER_MSI:-}: skipped"; exit 77; }
  local other x86_unix="$drive/Program Files (x86)/ComplexMath"
  other=$(winpath "$PKG_OTHER_MSI")
  snapshot before
  msiexec /i "$other" || fail "installing the package for 32-bit Windows: $?"
  [ -f "$x86_unix/x86/ComplexMath.dll" ] && [ ! -e "$machine_unix" ] ||
    fail "the package for 32-bit Windows is not in Program Files (x86)"
  probe 32 create progid "C:\\Program Files (x86)\\ComplexMath\\x86\\ComplexMath.dll" >/dev/null ||
    fail "the 32-bit client by ProgID, from Program Files (x86)"
  msiexec /i "$msi" || fail "the package for 64-bit Windows over it: $?"
  [ ! -e "$x86_unix" ] || fail "the package for 64-bit Windows left the other one's files"
  expect_versions "$PKG_VERSION " "after replacing the package for 32-bit Windows"
  expect_working "$machine_dir"
  msiexec /i "$other" || fail "the package for 32-bit Windows over the other: $?"
  [ ! -e "$machine_unix" ] && [ -f "$x86_unix/x86/ComplexMath.dll" ] ||
    fail "the package for 32-bit Windows did not replace the other one"
  expect_versions "$PKG_VERSION " "after replacing the package for 64-bit Windows"
  msiexec /x "$other" || fail "uninstalling: $?"
  snapshot after
  expect_same before after "uninstalling after the two packages left the prefix changed"
}

# The package as an SDK, with nothing but what it installed: the installed
# README's C++ examples and the C++ samples build against the installed
# include folder and run, in every bitness the package serves; the installed script samples run in every script host.
case_sdk() {
  snapshot before
  msiexec /i "$msi" || fail "msiexec /i: $?"
  mkdir -p "$work/sdk"
  python3 "$PKG_SOURCE/tests/win/package/readme_commands.py" "$machine_unix/README.md" "$work/sdk" "$platform" \
    >/dev/null || fail "reading the installed README"
  [ -f "$work/sdk/First.cpp" ] || fail "the installed README shows no First.cpp"
  local bits compiler exe src host out
  for bits in "${bitnesses[@]}"; do
    if [ $bits = 64 ]; then compiler=x86_64-w64-mingw32-g++ host=/usr/lib/wine/wine64; else compiler=i686-w64-mingw32-g++ host=wine; fi
    for src in "$work"/sdk/*.cpp "$machine_unix"/samples/client/*.cpp; do
      exe=$work/sdk/$(basename "$src" .cpp)$bits.exe
      # The compiler's own paths know nothing of this project: the include
      # folder given is the installed one alone.
      "$compiler" -Wall -Wextra -Werror -I "$machine_unix/include" "$src" "$machine_unix/include/ComplexMath_i.c" \
        -o "$exe" -lole32 -loleaut32 -luuid -static >"$work/compile.log" 2>&1 ||
        { cat "$work/compile.log" >&2; fail "$compiler: $(basename "$src") against the installed include folder"; }
      out=$(wine "$exe" /progid </dev/null 2>&1 | tr -d '\r') || fail "the $bits-bit $(basename "$exe"): $out"
      echo "$bits-bit $(basename "$exe"): $(echo "$out" | head -1)"
    done
    # The README's CMake project: find_package(ComplexMath) from the
    # installation's folder.
    if [ -f "$work/sdk/CMakeLists.txt" ]; then
      local toolchain=mingw-i686.cmake
      [ $bits = 64 ] && toolchain=mingw-x86_64.cmake
      rm -rf "$work/cmake$bits"
      cmake -S "$work/sdk" -B "$work/cmake$bits" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PKG_SOURCE/cmake/$toolchain" \
        -DCMAKE_PREFIX_PATH="$machine_unix" -DCMAKE_EXE_LINKER_FLAGS=-static >"$work/compile.log" 2>&1 &&
        cmake --build "$work/cmake$bits" >>"$work/compile.log" 2>&1 ||
        { cat "$work/compile.log" >&2; fail "the $bits-bit CMake project of the README"; }
      out=$(wine "$work/cmake$bits/First.exe" </dev/null 2>&1 | tr -d '\r') || fail "the CMake-built First.exe: $out"
      echo "$bits-bit First.exe built with find_package(ComplexMath): $out"
    fi
    for src in "$machine_unix"/samples/scripts/*; do
      out=$(wine_started "$host" cscript //nologo "$(winpath "$src")" </dev/null 2>&1 | tr -d '\r') ||
        fail "the $bits-bit script host, $(basename "$src"): $out"
      echo "$bits-bit script host, $(basename "$src"): $(echo "$out" | tail -1)"
    done
  done
  msiexec /x "$msi" || fail "msiexec /x: $?"
  snapshot after
  expect_same before after "uninstalling left the prefix changed"
}

# Every command line of the README's user part, in its order, as Wine runs
# it; where the README shows what a command prints, it prints that. The
# prefix is as before at the end.
case_readme() {
  local dir=$work/readme
  mkdir -p "$dir"
  python3 "$PKG_SOURCE/tests/win/package/readme_commands.py" "$PKG_SOURCE/README.md" "$dir" "$platform" \
    >"$dir/commands.tsv" || fail "reading the README's commands"
  local name
  name=$(basename "$PKG_MSI")
  cp "$PKG_MSI" "$dir/$name"
  snapshot before
  local kind command expected out rc ran=0
  export PROGRAM_FILES="$drive/Program Files"
  cd "$dir"
  while IFS=$'\t' read -r kind command expected; do
    if [ "$kind" = skip ]; then
      echo "shown, not run here ($expected): $command"
      continue
    fi
    rc=0
    # In this shell: a variable that one line sets, the next ones use.
    eval "$command" </dev/null >"$dir/out.log" 2>&1 || rc=$?
    out=$(tr -d '\r' <"$dir/out.log")
    [ $rc -eq 0 ] || fail "README: '$command' exited with $rc: $out"
    if [ -n "$expected" ] && [ "$out" != "$(cat "$expected")" ]; then
      diff <(echo "$out") "$expected" >&2 || true
      fail "README: '$command' printed other than the README shows"
    fi
    ran=$((ran + 1))
    echo "ran: $command"
  done <"$dir/commands.tsv"
  [ $ran -gt 0 ] || fail "no command of the README ran"
  cd "$work"
  rm -f "$dir/$name"
  snapshot after
  # The per-user installation's shared folder and the user's classes keys,
  # which Windows Installer keeps.
  sed -i -E '/^user K (CLSID|Interface|TypeLib)$/Id' "$work"/{before,after}.reg{32,64}
  sed -i -E '\|^\./users/[^/]+/AppData/Local/Programs$|d' "$work"/{before,after}.files
  expect_same before after "the README's commands left the prefix changed"
}

case "$case_name" in
  prefix-start)
    "$tools/wine-prefix" stop "$prefix" || true # a run cut short may have left it running
    rm -rf "$PKG_SCRATCH"
    "$tools/wine-prefix" start "$prefix" $arch
    # The script hosts register their own libraries when first run: before
    # any case's snapshot.
    mkdir -p "$PKG_SCRATCH/work"
    echo 'WScript.Quit 0' >"$PKG_SCRATCH/work/warm.vbs"
    hosts=(wine)
    [ "$platform" = x64 ] && hosts+=(/usr/lib/wine/wine64)
    for host in "${hosts[@]}"; do
      wine_started "$host" cscript //nologo "$(winpath "$PKG_SCRATCH/work/warm.vbs")" </dev/null >/dev/null 2>&1
    done
    ;;
  prefix-stop)
    "$tools/wine-prefix" stop "$prefix"
    rm -rf "$PKG_SCRATCH" # some 1.3 GB
    ;;
  *)
    declare -F "case_$case_name" >/dev/null || fail "no case $case_name"
    if [ ! -f "$PKG_BIN32/ComplexMath.dll" ]; then
      echo "no 32-bit tree built at $PKG_BIN32, so no package: skipped"
      exit 77
    fi
    [ -f "$PKG_MSI" ] || fail "no package at $PKG_MSI"
    rm -rf "$work"
    mkdir -p "$work"
    trap cleanup EXIT
    "case_$case_name"
    trap - EXIT
    echo "ok: $case_name"
    ;;
esac
