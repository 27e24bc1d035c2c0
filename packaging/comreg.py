#!/usr/bin/env python3
"""The server's COM registration as data, for the installer and for
registration-free activation.

Reads the registry scripts (resources/*.rgs: the subset of the registrar's
syntax that they use) and the interface description (the type library's,
interfaces' and classes' ids), and writes either

  wxs       the WiX source of the MSI package for 64-bit Windows (both
            DLLs) or 32-bit Windows (the 32-bit DLL), with what
            self-registration would write for each, in its registry view,
            and the other files (--file, relative to the working folder,
            installed at the same place below the installation folder)
  manifest  the side-by-side assembly manifest of one DLL

so that a class added to the scripts and the description is installed and
activated without data of its own here.

  comreg.py wxs --rgs A.rgs [--rgs B.rgs ...] --idl X.idl --version 1.0.0
            [--platform x64|x86] --dll32 DLL --tlb32 TLB --manifest32 M
            [--dll64 DLL --tlb64 TLB --manifest64 M] [--file PATH ...]
            --out ComplexMath.wxs
  comreg.py manifest --rgs ... --idl X.idl --version 1.0.0 --arch x86|amd64
            --out ComplexMath.Server.manifest
"""

import argparse
import re
import sys
import uuid
from dataclasses import dataclass, field
from xml.sax.saxutils import escape, quoteattr

# The side-by-side assembly that carries the server.
ASSEMBLY_NAME = "ComplexMath.Server"
SERVER_FILE = "ComplexMath.dll"
# The Automation marshaler, for dual and oleautomation interfaces, and the
# dispatch-only one, for dispinterfaces.
AUTOMATION_PROXY = "{00020424-0000-0000-C000-000000000046}"
DISPATCH_PROXY = "{00020420-0000-0000-C000-000000000046}"
# RegisterTypeLib records a library loaded from a file with this flag
# (LIBFLAG_FHASDISKIMAGE) beside the description's own.
LIBFLAG_HASDISKIMAGE = 8
LIBFLAGS = {"restricted": 1, "control": 2, "hidden": 4}
# Fixed for good: Windows Installer tells versions of this product apart by it.
UPGRADE_CODE = "{6C0E7A52-3B8D-4F0B-9E51-2D4A8C1F7B36}"
# Component ids derive from this and the component's name, so that they stay
# the same from one version of the package to the next.
COMPONENT_NAMESPACE = uuid.UUID("0B8F2E4C-5D71-4A36-8C2B-91E7F3A6D405")


class ScriptError(Exception):
    pass


# ---------------------------------------------------------------------------
# Registry scripts


@dataclass
class Value:
    path: tuple  # key names below the root
    name: str  # "" for the key's default value
    kind: str  # "s" (text) or "d" (32-bit number)
    data: str


@dataclass
class Script:
    source: str
    values: list = field(default_factory=list)


def tokens(text, source):
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "=" or (c in "{}" and (i + 1 == n or text[i + 1].isspace())):
            # A brace opens or closes a block only standing alone: {GUID} is a name.
            yield c, False
            i += 1
        elif c == "'":
            out = []
            i += 1
            while True:
                if i >= n:
                    raise ScriptError(f"{source}: unterminated string")
                if text[i] == "'":
                    if i + 1 < n and text[i + 1] == "'":
                        out.append("'")
                        i += 2
                        continue
                    i += 1
                    break
                out.append(text[i])
                i += 1
            yield "".join(out), True
        else:
            j = i
            while j < n and not text[j].isspace() and text[j] not in "='":
                j += 1
            yield text[i:j], False
            i = j


def key_text(path):
    return "\\".join(path)


def parse_script(text, source):
    """The values a registry script writes, each with its full key path."""
    stream = list(tokens(text, source))
    pos = 0

    def peek():
        return stream[pos] if pos < len(stream) else (None, False)

    def take(expected=None):
        nonlocal pos
        if pos >= len(stream):
            raise ScriptError(f"{source}: unexpected end")
        tok = stream[pos]
        pos += 1
        if expected is not None and (tok[1] or tok[0] != expected):
            raise ScriptError(f"{source}: expected {expected!r}, found {tok[0]!r}")
        return tok

    def typed_value():
        kind, _ = take()
        if kind not in ("s", "d"):
            raise ScriptError(f"{source}: value type {kind!r} is not supported")
        data, quoted = take()
        if kind == "s" and not quoted:
            raise ScriptError(f"{source}: a text value must be quoted: {data!r}")
        return kind, data

    script = Script(source)

    def entries(path):
        while True:
            tok, quoted = peek()
            if tok is None:
                raise ScriptError(f"{source}: missing '}}'")
            if tok == "}" and not quoted:
                take()
                return
            name, quoted = take()
            if not quoted and name.lower() in ("noremove", "forceremove"):
                name, quoted = take()
            elif not quoted and name.lower() == "delete":
                raise ScriptError(f"{source}: 'Delete' is not supported")
            if not quoted and name.lower() == "val":
                value_name, _ = take()
                take("=")
                kind, data = typed_value()
                if not path:
                    raise ScriptError(f"{source}: a value outside any key")
                script.values.append(Value(path, value_name, kind, data))
                continue
            key = path + (name,)
            tok, quoted = peek()
            has_value = tok == "=" and not quoted
            if has_value:
                take()
                kind, data = typed_value()
                script.values.append(Value(key, "", kind, data))
            tok, quoted = peek()
            if tok == "{" and not quoted:
                take()
                before = len(script.values)
                entries(key)
                if len(script.values) == before and not has_value:
                    raise ScriptError(f"{source}: key {key_text(key)} holds no value")
            elif not has_value:
                raise ScriptError(f"{source}: key {key_text(key)} holds no value")

    while peek()[0] is not None:
        root, _ = take()
        if root.upper() not in ("HKCR", "HKEY_CLASSES_ROOT"):
            raise ScriptError(f"{source}: root {root} is not supported (only the classes root)")
        take("{")
        entries(())
    return script


def installer_text(data, replacements, source):
    """A script's text as Windows Installer's formatted columns: %NAME% becomes
    replacements[NAME] (formatted text already), the rest is taken literally."""
    if data.startswith("#"):
        raise ScriptError(f"{source}: a text value starting with '#' reads as a number: {data!r}")
    out, pos = [], 0
    for m in re.finditer(r"%([A-Za-z_]*)%", data):
        out.append(literal(data[pos : m.start()]))
        name = m.group(1)
        if name == "":
            out.append("%")
        elif name in replacements:
            out.append(replacements[name])
        else:
            raise ScriptError(f"{source}: unknown replacement %{name}%")
        pos = m.end()
    out.append(literal(data[pos:]))
    return "".join(out)


def literal(text):
    return re.sub(r"[\[\]]", lambda m: f"[\\{m.group(0)}]", text)


# ---------------------------------------------------------------------------
# Interface description


@dataclass
class Library:
    name: str
    guid: str
    major: int
    minor: int
    lcid: int
    flags: int
    help: str


@dataclass
class Interface:
    name: str
    guid: str
    proxy: str


def strip_comments(text):
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif text[i] == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i : j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


DECLARATION = re.compile(
    r'\[(?P<attrs>(?:[^\]"]|"(?:[^"\\]|\\.)*")*)\]\s*'
    r"(?P<kind>library|interface|dispinterface|coclass)\s+(?P<name>\w+)\s*(?P<next>[:{])"
)


def attribute(attrs, name):
    m = re.search(rf"\b{name}\s*\(\s*([^)]*?)\s*\)", attrs)
    return m.group(1) if m else None


def guid_text(text):
    return "{" + str(uuid.UUID(text)).upper() + "}"


def parse_idl(text):
    text = strip_comments(text)
    library, interfaces, classes = None, [], []
    for m in DECLARATION.finditer(text):
        attrs, kind, name = m.group("attrs"), m.group("kind"), m.group("name")
        guid = attribute(attrs, "uuid")
        if guid is None:
            continue
        words = set(re.findall(r"\b[a-z]+\b", re.sub(r'"(?:[^"\\]|\\.)*"', "", attrs)))
        if kind == "library":
            version = (attribute(attrs, "version") or "0.0").split(".")
            help_match = re.search(r'\bhelpstring\s*\(\s*"((?:[^"\\]|\\.)*)"\s*\)', attrs)
            lcid = attribute(attrs, "lcid")
            library = Library(
                name=name,
                guid=guid_text(guid),
                major=int(version[0]),
                minor=int(version[1]) if len(version) > 1 else 0,
                lcid=int(lcid, 0) if lcid else 0,
                flags=sum(v for k, v in LIBFLAGS.items() if k in words) | LIBFLAG_HASDISKIMAGE,
                help=re.sub(r"\\(.)", r"\1", help_match.group(1)) if help_match else name,
            )
        elif kind == "dispinterface":
            interfaces.append(Interface(name, guid_text(guid), DISPATCH_PROXY))
        elif kind == "interface":
            # RegisterTypeLib records the interfaces that Automation marshals.
            if "dual" in words or "oleautomation" in words:
                interfaces.append(Interface(name, guid_text(guid), AUTOMATION_PROXY))
        elif "noncreatable" not in words:
            classes.append((name, guid_text(guid)))
    if library is None:
        raise ScriptError("the interface description declares no library with a uuid")
    return library, interfaces, classes


# ---------------------------------------------------------------------------
# What registration writes, per module


def hex_text(n):
    return f"{n:x}"


def type_library_values(library, interfaces, platform, shared):
    """What RegisterTypeLib writes for the module %MODULE% with its help
    directory %HELPDIR%; the version key's own values, which both bitnesses
    share, only when shared is true."""
    lib = ("TypeLib", library.guid, f"{hex_text(library.major)}.{hex_text(library.minor)}")
    values = [Value(lib + (hex_text(library.lcid), platform), "", "s", "%MODULE%")]
    if shared:
        values += [
            Value(lib, "", "s", library.help.replace("%", "%%")),
            Value(lib + ("FLAGS",), "", "s", str(library.flags)),
            Value(lib + ("HELPDIR",), "", "s", "%HELPDIR%"),
        ]
    version = f"{library.major}.{library.minor}"
    for i in interfaces:
        key = ("Interface", i.guid)
        values += [
            Value(key, "", "s", i.name),
            Value(key + ("ProxyStubClsid",), "", "s", i.proxy),
            Value(key + ("ProxyStubClsid32",), "", "s", i.proxy),
            Value(key + ("TypeLib",), "", "s", library.guid),
            Value(key + ("TypeLib",), "Version", "s", version),
        ]
    return values


@dataclass
class ComClass:
    clsid: str
    description: str
    progid: str
    independent: str
    threading: str
    tlbid: str


def classes_of(scripts, library, declared):
    """The in-process classes the scripts register; the creatable classes of
    the description are looked for among them."""
    found = {}
    for script in scripts:
        keys = {}
        for v in script.values:
            keys.setdefault(tuple(p.upper() for p in v.path), {})[v.name.upper()] = v.data
        for path, values in keys.items():
            if len(path) == 3 and path[0] == "CLSID" and path[2] == "INPROCSERVER32":
                clsid = guid_text(path[1].strip("{}"))
                base = ("CLSID", path[1])
                get = lambda *sub: keys.get(base + tuple(s.upper() for s in sub), {}).get("")  # noqa: E731
                found[clsid] = ComClass(
                    clsid=clsid,
                    description=get() or "",
                    progid=get("ProgID") or "",
                    independent=get("VersionIndependentProgID") or "",
                    threading=values.get("THREADINGMODEL", "Apartment"),
                    tlbid=guid_text(get("TypeLib").strip("{}")) if get("TypeLib") else "",
                )
                if found[clsid].tlbid and found[clsid].tlbid != library.guid:
                    raise ScriptError(f"{script.source}: class {clsid} names another type library")
    # A creatable class that no script registers is left out, and said so.
    for name, clsid in declared:
        if clsid not in found:
            print(f"comreg.py: warning: class {name} {clsid} has no registry script: not registered", file=sys.stderr)
    return list(found.values())


# ---------------------------------------------------------------------------
# WiX


def registry_xml(values, indent):
    lines = []
    for v in values:
        key = "Software\\Classes\\" + "\\".join(v.path)
        name = f" Name={quoteattr(v.name)}" if v.name else ""
        kind = "integer" if v.kind == "d" else "string"
        if v.kind == "d":
            int(v.data, 0)  # refuses what is not a number
        lines.append(
            f"{indent}<RegistryValue Root=\"HKMU\" Key={quoteattr(key)}{name} Type=\"{kind}\" "
            f"Value={quoteattr(v.data)} />"
        )
    return "\n".join(lines)


def component_guid(name):
    return "{" + str(uuid.uuid5(COMPONENT_NAMESPACE, name)).upper() + "}"


def wix_id(prefix, path):
    """An identifier for a file or folder of the package, from its path."""
    text = prefix + re.sub(r"[^A-Za-z0-9_.]", "_", path)
    if len(text) > 72:
        text = text[:63] + "_" + uuid.uuid5(COMPONENT_NAMESPACE, path).hex[:8]
    return text


def file_tree_xml(files, platform, indent):
    """The package's other files (header, GUIDs, samples...), each installed
    at its relative path below the installation folder, one component each."""
    tree = {}
    for path in files:
        parts = path.replace("\\", "/").split("/")
        if any(p in ("", ".", "..") for p in parts):
            raise ScriptError(f"--file {path!r}: expected a relative path without . or ..")
        node = tree
        for part in parts[:-1]:
            node = node.setdefault(part + "/", {})
        node[parts[-1]] = path
    win64 = "yes" if platform == "x64" else "no"
    # Components of the x86 package have ids of their own: on 64-bit Windows
    # it installs into another folder than the x64 package.
    scope = "" if platform == "x64" else "x86/"
    components = []

    def walk(node, where, depth):
        lines = []
        pad = indent + "  " * depth
        for name in sorted(node):
            if name.endswith("/"):
                folder = where + name
                lines.append(f'{pad}<Directory Id="{wix_id("D_", folder)}" Name={quoteattr(name[:-1])}>')
                lines += walk(node[name], folder, depth + 1)
                lines.append(f"{pad}</Directory>")
            else:
                path = node[name]
                cid = wix_id("C_", path)
                components.append(cid)
                lines += [
                    f'{pad}<Component Id="{cid}" Guid="{component_guid(scope + path)}" Win64="{win64}">',
                    f'{pad}  <File Id="{wix_id("F_", path)}" Name={quoteattr(name)} Source={quoteattr(path)} '
                    'KeyPath="yes" />',
                    f"{pad}</Component>",
                ]
        return lines

    return "\n".join(walk(tree, "", 0)), components


def write_wxs(args, scripts, library, interfaces, classes):
    version = args.version
    if not re.fullmatch(r"\d+\.\d+\.\d+", version):
        raise ScriptError(f"version {version!r}: expected major.minor.build")
    platform = args.platform

    def server_component(bits, directory, dll, tlb, manifest, shared):
        file_id = f"Server{bits}"
        replacements = {"MODULE": f"[#{file_id}]", "HELPDIR": f"[{directory}]"}
        values = [(script.source, v) for script in scripts for v in script.values]
        values += [("type library", v) for v in type_library_values(library, interfaces, f"win{bits}", shared)]
        values = [
            Value(v.path, v.name, v.kind, installer_text(v.data, replacements, source) if v.kind == "s" else v.data)
            for source, v in values
        ]
        win64 = "yes" if bits == 64 else "no"
        guid_name = f"Server{bits}" if platform == "x64" else f"x86/Server{bits}"
        return f"""          <Directory Id="{directory}" Name="x{'64' if bits == 64 else '86'}">
            <Component Id="Server{bits}" Guid="{component_guid(guid_name)}" Win64="{win64}">
              <File Id="{file_id}" Name="{SERVER_FILE}" Source={quoteattr(dll)} KeyPath="yes" />
              <File Id="TypeLib{bits}" Name="ComplexMath.tlb" Source={quoteattr(tlb)} />
              <File Id="Manifest{bits}" Name="{ASSEMBLY_NAME}.manifest" Source={quoteattr(manifest)} />
{registry_xml(values, '              ')}
            </Component>
          </Directory>"""

    if platform == "x64":
        # The 64-bit server goes last: the type library's help directory,
        # which both bitnesses share, is its folder, as after registering it
        # last.
        servers = [
            server_component(64, "ServerDir64", args.dll64, args.tlb64, args.manifest64, shared=True),
            server_component(32, "ServerDir32", args.dll32, args.tlb32, args.manifest32, shared=False),
        ]
        server_ids = ["Server64", "Server32"]
        program_files, description = "ProgramFiles64Folder", "32- and 64-bit"
    else:
        servers = [server_component(32, "ServerDir32", args.dll32, args.tlb32, args.manifest32, shared=True)]
        server_ids = ["Server32"]
        program_files, description = "ProgramFilesFolder", "32-bit"
    others, other_ids = file_tree_xml(args.file or [], platform, "          ")
    refs = "\n".join(f'      <ComponentRef Id="{c}" />' for c in server_ids + other_ids)
    servers_xml = "\n".join(servers)
    text = f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Generated by packaging/comreg.py from the registry scripts and the interface description. -->
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="ComplexMath" Language="1033" Version="{version}" Manufacturer="ComplexMath"
           UpgradeCode="{UPGRADE_CODE}">
    <Package Description="ComplexMath: complex-number arithmetic for Automation clients ({description})"
             Manufacturer="ComplexMath" InstallerVersion="500" Compressed="yes" InstallScope="perUser" />
    <!-- One package for both contexts: the scope above only marks it as not
         needing elevation (wixl leaves ALLUSERS alone); ALLUSERS=2 makes the
         installation per machine unless MSIINSTALLPERUSER=1 asks for the
         current user. -->
    <Property Id="ALLUSERS" Value="2" />
    <MajorUpgrade DowngradeErrorMessage="A newer version of ComplexMath is already installed." />
    <Media Id="1" Cabinet="ComplexMath.cab" EmbedCab="yes" />
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{program_files}">
        <Directory Id="INSTALLDIR" Name="ComplexMath">
{servers_xml}
{others}
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Title="ComplexMath" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""
    return text


# ---------------------------------------------------------------------------
# Side-by-side manifest


def write_manifest(args, library, interfaces, classes):
    version = args.version + ".0" * (3 - args.version.count("."))
    lines = [
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>',
        "<!-- Generated by packaging/comreg.py from the registry scripts and the interface description. -->",
        '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">',
        f'  <assemblyIdentity type="win32" name="{ASSEMBLY_NAME}" version="{version}" '
        f'processorArchitecture="{args.arch}" />',
        f'  <file name="{SERVER_FILE}">',
    ]
    for c in classes:
        attrs = f"clsid={quoteattr(c.clsid)}"
        if c.progid:
            attrs += f" progid={quoteattr(c.progid)}"
        attrs += f" threadingModel={quoteattr(c.threading)}"
        if c.tlbid:
            attrs += f" tlbid={quoteattr(c.tlbid)}"
        if c.description:
            attrs += f" description={quoteattr(c.description)}"
        if c.independent and c.independent != c.progid:
            lines.append(f"    <comClass {attrs}>")
            lines.append(f"      <progid>{escape(c.independent)}</progid>")
            lines.append("    </comClass>")
        else:
            lines.append(f"    <comClass {attrs} />")
    flags = ",".join(k.upper() for k, v in LIBFLAGS.items() if library.flags & v)
    lines.append(
        f'    <typelib tlbid="{library.guid}" version="{library.major}.{library.minor}" helpdir=""'
        + (f' flags="{flags}"' if flags else "")
        + " />"
    )
    lines.append("  </file>")
    for i in interfaces:
        lines.append(
            f'  <comInterfaceExternalProxyStub name={quoteattr(i.name)} iid="{i.guid}" '
            f'proxyStubClsid32="{i.proxy}" tlbid="{library.guid}" />'
        )
    lines.append("</assembly>")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["wxs", "manifest"])
    parser.add_argument("--rgs", action="append", required=True)
    parser.add_argument("--idl", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--arch", choices=["x86", "amd64"])
    parser.add_argument("--platform", choices=["x64", "x86"], default="x64")
    parser.add_argument("--file", action="append")
    for name in ("dll32", "tlb32", "manifest32", "dll64", "tlb64", "manifest64"):
        parser.add_argument(f"--{name}")
    args = parser.parse_args()
    try:
        scripts = [parse_script(open(p, encoding="utf-8-sig").read(), p) for p in sorted(args.rgs)]
        library, interfaces, declared = parse_idl(open(args.idl, encoding="utf-8").read())
        classes = classes_of(scripts, library, declared)
        if args.what == "wxs":
            needed = ("dll32", "tlb32", "manifest32")
            if args.platform == "x64":
                needed += ("dll64", "tlb64", "manifest64")
            absent = [n for n in needed if getattr(args, n) is None]
            if absent:
                parser.error("wxs needs " + ", ".join("--" + n for n in absent))
            text = write_wxs(args, scripts, library, interfaces, classes)
        else:
            if args.arch is None:
                parser.error("manifest needs --arch")
            text = write_manifest(args, library, interfaces, classes)
    except (ScriptError, OSError, ValueError) as e:
        print(f"comreg.py: {e}", file=sys.stderr)
        return 1
    with open(args.out, "w", encoding="utf-8", newline="\r\n" if args.what == "manifest" else "\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
