#!/usr/bin/env python3
"""Lists every test that was skipped, and why, from the JUnit file that
`ctest --output-junit` writes: one line a skip, "PART NAME: REASON".

Two kinds of skip are found:
- a ctest test that did not run (a GoogleTest GTEST_SKIP, matched by the
  SKIP_REGULAR_EXPRESSION gtest_discover_tests sets): its reason is the
  text GoogleTest prints after "Skipped", up to its trace or "[  SKIPPED ]";
- a case of a Python unittest script that skipped (skipTest), as its
  verbose output names it: "test_x (module.Class.test_x) ... skipped 'why'".

Usage: skipped_tests.py PART JUNIT_FILE
"""

import ast
import re
import sys
import xml.etree.ElementTree as ElementTree

UNITTEST_SKIP = re.compile(
    r"^\s*(?P<case>\w+) \([\w.]+\)(?: \((?P<sub>.*)\))? \.\.\. skipped (?P<why>(['\"]).*\4)$")


def gtest_reason(output):
    """The message of a GTEST_SKIP: the lines after "...: Skipped"."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.endswith(": Skipped") or line == "Skipped":
            reason = []
            for text in lines[number + 1:]:
                if text.startswith("[  SKIPPED ]") or text == "Google Test trace:":
                    break
                if text.strip():
                    reason.append(text.strip())
            return "; ".join(reason) or "(no reason given)"
    return None


def unittest_reason(quoted):
    try:
        return " ".join(str(ast.literal_eval(quoted)).split())
    except (ValueError, SyntaxError):
        return quoted


def skips_of(case):
    """(name, reason) of every skip inside one ctest test."""
    name = case.get("name")
    output = case.findtext("system-out") or ""
    if case.get("status") in ("notrun", "disabled"):
        skipped = case.find("skipped")
        message = skipped.get("message", "") if skipped is not None else ""
        reason = gtest_reason(output)
        if reason is None:
            reason = "not run: " + (message or case.get("status"))
        yield name, reason
        return
    for line in output.splitlines():
        match = UNITTEST_SKIP.match(line)
        if match:
            what = match.group("case") + (f" ({match.group('sub')})" if match.group("sub") else "")
            yield f"{name}: {what}", unittest_reason(match.group("why"))


def main():
    part, path = sys.argv[1], sys.argv[2]
    try:
        cases = ElementTree.parse(path).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"{part + ':':<11} the list of skipped tests could not be read: {error}")
        return
    for case in cases:
        for name, reason in skips_of(case):
            print(f"{part + ':':<11} {name}: {reason}")


if __name__ == "__main__":
    main()
