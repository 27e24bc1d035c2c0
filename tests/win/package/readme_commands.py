#!/usr/bin/env python3
"""readme_commands.py README OUTDIR PLATFORM: the command lines of the
README's user part (everything before "## Building from source"), as the
package test runs them under Wine for the package of PLATFORM (x64, x86).

Writes the example files the README shows (a code block whose first line is
a comment naming a file, such as "' First.vbs: ...") into OUTDIR, and prints one
line per command: "run<TAB>BASH-COMMAND<TAB>EXPECTED-OUTPUT-FILE-OR-EMPTY",
"skip<TAB>COMMAND<TAB>WHY". A ```bat line is a Windows command, run with the
Wine program standing in for it; a ```sh line runs in bash as written. A
```text block right after a command block is what its last command prints.
A line of a kind this script does not know is an error: every command line
the README shows is accounted for."""

import re
import shlex
import sys

PACKAGES = {"x64": "ComplexMath.msi", "x86": "ComplexMath-x86.msi"}
WINE64 = "/usr/lib/wine/wine64"
NOT_BUILT = set()  # programs of compile lines skipped for this package


def windows_args(line):
    """The arguments a Windows program gets from a command line (quotes
    group and are removed, as the C runtime's parser does)."""
    args, cur, quoted, any_ = [], [], False, False
    for ch in line:
        if ch == '"':
            quoted, any_ = not quoted, True
        elif ch.isspace() and not quoted:
            if cur or any_:
                args.append("".join(cur))
            cur, any_ = [], False
        else:
            cur.append(ch)
    if cur or any_:
        args.append("".join(cur))
    return args


def bash(words):
    return " ".join(shlex.quote(w) for w in words)


def windows_command(line, platform):
    """(kind, command, why) for a Windows command line."""
    args = windows_args(line)
    program, rest = args[0].lower(), args[1:]
    if program == "msiexec":
        # The README names the 64-bit package and says to name the other
        # one alike: so it is tested.
        rest = [PACKAGES[platform] if a == PACKAGES["x64"] else a for a in rest]
        return "run", "wine " + bash(["msiexec"] + rest), ""
    if program == "cscript":
        return "run", "wine " + bash(["cscript"] + rest), ""
    if program == r"%systemroot%\system32\cscript.exe":
        if platform != "x64":
            return "skip", line, "the 64-bit script host, on 64-bit Windows"
        return "run", "wine_started " + bash([WINE64, r"C:\windows\system32\cscript.exe"] + rest), ""
    if program == r"%systemroot%\syswow64\cscript.exe":
        if platform != "x64":
            return "skip", line, "the 32-bit script host of 64-bit Windows"
        return "run", "wine " + bash([r"C:\windows\syswow64\cscript.exe"] + rest), ""
    if program == "g++":
        # mingw-w64 on Windows: here its cross compiler of the package's
        # bitness, with the installation's folder where Windows has it.
        compiler = "x86_64-w64-mingw32-g++" if platform == "x64" else "i686-w64-mingw32-g++"
        words = [a.replace("%ProgramFiles%", "$PROGRAM_FILES").replace("\\", "/") if "%ProgramFiles%" in a else a
                 for a in rest]
        return "run", compiler + " " + " ".join(f'"{w}"' if "$" in w else shlex.quote(w) for w in words), ""
    if program.endswith(".exe") and "\\" not in program:
        return "run", "wine " + bash(["./" + args[0]] + rest), ""
    if program == "cl":
        return "skip", line, "MSVC's compiler: not on this machine"
    if program == "powershell":
        return "skip", line, "PowerShell: not under Wine"
    raise SystemExit(f"readme_commands.py: a Windows command of unknown kind: {line}")


def sh_command(line, platform):
    words = line.split()
    first = words[0]
    if re.fullmatch(r"[A-Za-z_]+=.*", first):
        return "run", line, ""  # a variable the next lines use
    if first == "x86_64-w64-mingw32-g++" and platform != "x64":
        if "-o" in words:
            NOT_BUILT.add(words[words.index("-o") + 1])
        return "skip", line, "a 64-bit client: no 64-bit DLL on 32-bit Windows"
    if first in ("x86_64-w64-mingw32-g++", "i686-w64-mingw32-g++"):
        return "run", line, ""
    if first in ("wine", WINE64):
        words = [PACKAGES[platform] if w == PACKAGES["x64"] else w for w in words]
        if len(words) > 1 and words[1] in NOT_BUILT:
            return "skip", line, "a program not built for this package"
        if first == WINE64 and platform != "x64":
            return "skip", line, "the 64-bit Wine loader: not in a 32-bit prefix"
        return "run", " ".join(words) if first == WINE64 else "wine " + " ".join(words[1:]), ""
    raise SystemExit(f"readme_commands.py: a shell command of unknown kind: {line}")


def main():
    readme, outdir, platform = sys.argv[1:4]
    text = open(readme, encoding="utf-8").read()
    user = text.split("\n## Building from source", 1)[0]
    blocks = re.findall(r"^```(\w*)\n(.*?)^```", user, re.S | re.M)
    commands = []  # [kind, command, extra]
    last_block_commands = None
    for lang, body in blocks:
        lines = [line.strip() for line in body.splitlines()]
        named = re.match(r"^(?:'|//|#)\s*(\w+\.(?:vbs|js|cpp)|CMakeLists\.txt):", lines[0]) if lines else None
        if named:
            with open(f"{outdir}/{named.group(1)}", "w", encoding="utf-8", newline="\r\n") as f:
                f.write(body)
            last_block_commands = None
            continue
        if lang == "text" and last_block_commands:
            runs = [c for c in last_block_commands if c[0] == "run"]
            if runs:
                n = len([c for c in commands if c[2]])
                path = f"{outdir}/expected.{n}.txt"
                with open(path, "w", encoding="utf-8") as f:
                    f.write(body)
                runs[-1][2] = path
            last_block_commands = None
            continue
        if lang not in ("bat", "sh"):
            last_block_commands = None
            continue
        last_block_commands = []
        for line in lines:
            if not line or line.startswith(("rem ", "::", "#")) or line == "rem":
                continue
            kind, command, extra = (windows_command if lang == "bat" else sh_command)(line, platform)
            entry = [kind, command, extra]
            commands.append(entry)
            last_block_commands.append(entry)
    for kind, command, extra in commands:
        print(f"{kind}\t{command}\t{extra}")


if __name__ == "__main__":
    main()
