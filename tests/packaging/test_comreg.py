#!/usr/bin/env python3
"""The registration generator over the project's own scripts and over a
server with a second class, and its refusals of what it cannot express."""

import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "packaging"))
import comreg  # noqa: E402

ASM = "{urn:schemas-microsoft-com:asm.v1}"
WIX = "{http://schemas.microsoft.com/wix/2006/wi}"

SECOND_RGS = """HKCR
{
\tComplexMath.Second.1 = s 'Second'
\t{
\t\tCLSID = s '{0F0E0D0C-0B0A-4909-8807-060504030201}'
\t}
\tNoRemove CLSID
\t{
\t\tForceRemove {0F0E0D0C-0B0A-4909-8807-060504030201} = s 'Second'
\t\t{
\t\t\tProgID = s 'ComplexMath.Second.1'
\t\t\tInprocServer32 = s '%MODULE%'
\t\t\t{
\t\t\t\tval ThreadingModel = s 'Free'
\t\t\t}
\t\t\tTypeLib = s '{7254F696-C08C-480A-BA03-72E71A48F002}'
\t\t}
\t}
}
"""

SECOND_IDL_PART = """
    [object, uuid(A1B2C3D4-0000-4000-8000-000000000001), dual, oleautomation]
    interface ISecond : IDispatch { HRESULT Clear(); };
    [object, uuid(A1B2C3D4-0000-4000-8000-000000000002)]
    interface IPrivate : IUnknown { HRESULT Secret(); };
    [uuid(0F0E0D0C-0B0A-4909-8807-060504030201), helpstring("a [bracketed] % class")]
    coclass Second { [default] interface ISecond; };
"""


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Generator(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.rgs = sorted(os.path.join(ROOT, "resources", name)
                          for name in os.listdir(os.path.join(ROOT, "resources")) if name.endswith(".rgs"))
        self.idl = os.path.join(ROOT, "resources", "ComplexMath.idl")

    def tearDown(self):
        self.dir.cleanup()

    def with_second_class(self):
        rgs = os.path.join(self.dir.name, "Second.rgs")
        with open(rgs, "w", encoding="utf-8") as f:
            f.write(SECOND_RGS)
        text = read(self.idl)
        cut = text.rindex("};")  # the library's end
        idl = os.path.join(self.dir.name, "Second.idl")
        with open(idl, "w", encoding="utf-8") as f:
            f.write(text[:cut] + SECOND_IDL_PART + text[cut:])
        self.rgs.append(rgs)
        self.idl = idl

    def run_tool(self, *args):
        out = os.path.join(self.dir.name, "out")
        rgs = [a for p in self.rgs for a in ("--rgs", p)]
        done = subprocess.run(
            [sys.executable, os.path.join(ROOT, "packaging", "comreg.py"), *args, *rgs, "--idl", self.idl,
             "--version", "1.2.3", "--out", out],
            capture_output=True, text=True)
        return done, out

    def manifest(self, arch):
        done, out = self.run_tool("manifest", "--arch", arch)
        self.assertEqual(done.returncode, 0, done.stderr)
        return ET.parse(out).getroot()

    def wxs(self, platform="x64", files=("include/ComplexMath_h.h", "README.md")):
        names = ("dll32", "tlb32", "manifest32") + (("dll64", "tlb64", "manifest64") if platform == "x64" else ())
        args = [a for n in names for a in (f"--{n}", n)] + [a for f in files for a in ("--file", f)]
        done, out = self.run_tool("wxs", "--platform", platform, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return ET.parse(out).getroot()

    def wxs_values(self, platform="x64"):
        root = self.wxs(platform)
        values = {}
        for component in root.iter(WIX + "Component"):
            values[component.get("Id")] = {
                (v.get("Key"), v.get("Name") or ""): v.get("Value") for v in component.iter(WIX + "RegistryValue")}
        return values

    def test_manifest_of_the_server(self):
        for arch in ("x86", "amd64"):
            root = self.manifest(arch)
            identity = root.find(ASM + "assemblyIdentity")
            self.assertEqual((identity.get("name"), identity.get("version"), identity.get("processorArchitecture")),
                             ("ComplexMath.Server", "1.2.3.0", arch))
            (file,) = root.findall(ASM + "file")
            self.assertEqual(file.get("name"), "ComplexMath.dll")
            classes = {c.get("clsid"): c for c in file.findall(ASM + "comClass")}
            self.assertEqual(len(classes), 2)
            for clsid, progid in (("{7DBF4789-CE0F-4667-9227-13B0E64DAF70}", "ComplexMath.ComplexMath"),
                                  ("{3DD6CE4C-EB00-4CCC-B329-9DCC93351269}", "ComplexMath.Calculator")):
                cls = classes[clsid]
                self.assertEqual((cls.get("progid"), cls.get("threadingModel"), cls.get("tlbid")),
                                 (progid + ".1", "Both", "{7254F696-C08C-480A-BA03-72E71A48F002}"))
                self.assertEqual([p.text for p in cls.findall(ASM + "progid")], [progid])
            (lib,) = file.findall(ASM + "typelib")
            self.assertEqual((lib.get("tlbid"), lib.get("version")), ("{7254F696-C08C-480A-BA03-72E71A48F002}", "1.0"))
            stubs = root.findall(ASM + "comInterfaceExternalProxyStub")
            self.assertEqual([(s.get("name"), s.get("iid")) for s in stubs],
                             [("IComplexMath", "{112504FB-5505-4E55-9284-83516C653483}"),
                              ("IComplexNumber", "{AF02C27E-8FBD-4C48-A77E-A26D979F0463}"),
                              ("ICalculator", "{F38867AD-F38E-4E87-9C90-833C12A20919}")])

    def test_second_class_needs_no_data_of_its_own(self):
        self.with_second_class()
        file = self.manifest("x86").find(ASM + "file")
        classes = {c.get("clsid"): c for c in file.findall(ASM + "comClass")}
        second = classes["{0F0E0D0C-0B0A-4909-8807-060504030201}"]
        self.assertEqual((second.get("progid"), second.get("threadingModel")), ("ComplexMath.Second.1", "Free"))
        self.assertEqual(second.findall(ASM + "progid"), [])  # no version-independent ProgID in its script
        self.assertEqual(len(classes), 3)

        values = self.wxs_values()
        for bits in ("32", "64"):
            mine = values[f"Server{bits}"]
            key = "Software\\Classes\\CLSID\\{0F0E0D0C-0B0A-4909-8807-060504030201}\\InprocServer32"
            self.assertEqual(mine[(key, "")], f"[#Server{bits}]")
            self.assertEqual(mine[(key, "ThreadingModel")], "Free")
            # Automation interfaces only, as RegisterTypeLib records them.
            iface = "Software\\Classes\\Interface\\{A1B2C3D4-0000-4000-8000-000000000001}"
            self.assertEqual(mine[(iface, "")], "ISecond")
            self.assertEqual(mine[(iface + "\\ProxyStubClsid32", "")], "{00020424-0000-0000-C000-000000000046}")
            self.assertFalse(any("A1B2C3D4-0000-4000-8000-000000000002" in k for k, _ in mine))

    def test_type_library_entries(self):
        values = self.wxs_values()
        lib = "Software\\Classes\\TypeLib\\{7254F696-C08C-480A-BA03-72E71A48F002}\\1.0"
        self.assertEqual(values["Server32"][(lib + "\\0\\win32", "")], "[#Server32]")
        self.assertEqual(values["Server64"][(lib + "\\0\\win64", "")], "[#Server64]")
        # The keys that both bitnesses share come with the 64-bit server only.
        self.assertEqual(values["Server64"][(lib + "\\HELPDIR", "")], "[ServerDir64]")
        self.assertEqual(values["Server64"][(lib + "\\FLAGS", "")], "8")
        self.assertNotIn((lib + "\\HELPDIR", ""), values["Server32"])

    def test_package_for_32_bit_windows(self):
        values = self.wxs_values("x86")
        self.assertEqual([c for c in values if c.startswith("Server")], ["Server32"])
        lib = "Software\\Classes\\TypeLib\\{7254F696-C08C-480A-BA03-72E71A48F002}\\1.0"
        # The only server carries the keys the bitnesses would share.
        self.assertEqual(values["Server32"][(lib + "\\0\\win32", "")], "[#Server32]")
        self.assertEqual(values["Server32"][(lib + "\\HELPDIR", "")], "[ServerDir32]")
        root = self.wxs("x86")
        self.assertEqual([d.get("Id") for d in root.iter(WIX + "Directory") if "Program" in d.get("Id")],
                         ["ProgramFilesFolder"])
        self.assertEqual({c.get("Win64") for c in root.iter(WIX + "Component")}, {"no"})
        # Its components are not the x64 package's, which lives elsewhere.
        x64 = {c.get("Id"): c.get("Guid") for c in self.wxs("x64").iter(WIX + "Component")}
        for c in root.iter(WIX + "Component"):
            self.assertNotEqual(c.get("Guid"), x64[c.get("Id")], c.get("Id"))

    def test_other_files_keep_their_places(self):
        root = self.wxs(files=("README.md", "include/ComplexMath_h.h", "include/ComplexMath_i.c",
                               "samples/scripts/First.vbs"))
        found = {}

        def walk(node, where):
            for child in node:
                if child.tag == WIX + "Directory":
                    walk(child, where + [child.get("Name")])
                elif child.tag == WIX + "Component":
                    for f in child.iter(WIX + "File"):
                        found["/".join(where[3:] + [f.get("Name")])] = f.get("Source")
                    walk(child, where)

        walk(root.find(WIX + "Product"), [])
        others = {k: v for k, v in found.items() if not k.startswith(("x86/", "x64/"))}
        self.assertEqual(others, {p: p for p in ("README.md", "include/ComplexMath_h.h", "include/ComplexMath_i.c",
                                                 "samples/scripts/First.vbs")})
        refs = {r.get("Id") for r in root.iter(WIX + "ComponentRef")}
        self.assertEqual(refs, {c.get("Id") for c in root.iter(WIX + "Component")})
        done, _ = self.run_tool("wxs", "--dll32", "d", "--tlb32", "t", "--manifest32", "m", "--platform", "x86",
                                "--file", "../escape.txt")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("relative path", done.stderr)

    def test_installer_text_is_literal(self):
        cases = [
            ("plain", "plain"),
            ("%MODULE%", "[#M]"),
            ("a[b]c", "a[\\[]b[\\]]c"),
            ("100%% sure %MODULE%", "100% sure [#M]"),
        ]
        for text, expected in cases:
            self.assertEqual(comreg.installer_text(text, {"MODULE": "[#M]"}, "t"), expected, text)

    def test_refusals(self):
        bad = [
            ("HKLM { Software = s 'x' }", "root"),
            ("HKCR { Delete Foo = s 'x' }", "Delete"),
            ("HKCR { Foo = b '00' }", "value type"),
            ("HKCR { Foo }", "holds no value"),
            ("HKCR { Foo = s 'x'", "missing"),
            ("HKCR { Foo = s 'it''s", "unterminated"),
        ]
        for text, message in bad:
            with self.assertRaises(comreg.ScriptError, msg=text) as caught:
                comreg.parse_script(text, "t.rgs")
            self.assertIn(message, str(caught.exception), text)
        for text, message in [("%OTHER%", "unknown replacement"), ("#1", "reads as a number")]:
            with self.assertRaises(comreg.ScriptError) as caught:
                comreg.installer_text(text, {"MODULE": "m"}, "t")
            self.assertIn(message, str(caught.exception))

    def test_class_without_script_is_named(self):
        self.with_second_class()
        self.rgs.pop()
        done, _ = self.run_tool("manifest", "--arch", "x86")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Second {0F0E0D0C-0B0A-4909-8807-060504030201} has no registry script", done.stderr)
        # A class that clients cannot create needs none.
        with open(self.idl, encoding="utf-8") as f:
            text = f.read()
        with open(self.idl, "w", encoding="utf-8") as f:
            f.write(text.replace('helpstring("a [bracketed] % class")', 'noncreatable'))
        done, _ = self.run_tool("manifest", "--arch", "x86")
        self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_script_values_with_apostrophes(self):
        script = comreg.parse_script("HKCR { 'O''Neil' = s 'it''s' { val N = d '5' } }", "t.rgs")
        self.assertEqual([(v.path, v.name, v.kind, v.data) for v in script.values],
                         [(("O'Neil",), "", "s", "it's"), (("O'Neil",), "N", "d", "5")])


if __name__ == "__main__":
    unittest.main()
