#!/usr/bin/env python3
"""Prints one 'N passed, N failed' line for the JUnit files of several ctest runs."""
import sys
import xml.etree.ElementTree as ET

passed = failed = 0
for path in sys.argv[1:]:
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError) as error:
        print(f"{path}: {error}", file=sys.stderr)
        failed += 1
        continue
    for case in cases:
        status = case.get("status", "run")
        if case.find("failure") is not None or case.find("error") is not None or status == "fail":
            failed += 1
        elif case.find("skipped") is None and status != "notrun":
            passed += 1
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
