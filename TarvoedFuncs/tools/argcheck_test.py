#!/usr/bin/env python3
"""Runs the argument check over argcheck_cases/ and compares its findings with the
"expect:" notes of the cases, line by line."""
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
CASES = HERE / "argcheck_cases"


def main():
    include = sys.argv[1:]  # -I flags for the kit
    expected = {}
    src = CASES / "funcs_00.cpp"
    for n, line in enumerate(src.read_text().splitlines(), 1):
        m = re.search(r"// expect: (.*)$", line)
        if m:
            expected[n] = m.group(1).strip()
    run = subprocess.run([sys.executable, str(HERE / "argcheck.py"), "--src", str(CASES), "--manifest",
                          str(CASES / "functions.tsv"), "--callees", str(CASES / "callees.tsv")] + include,
                         capture_output=True, text=True)
    if run.returncode not in (0, 1):
        print(run.stdout, run.stderr)
        return 1
    found = {}
    for line in run.stdout.splitlines():
        m = re.match(r"(.*funcs_00\.cpp):(\d+): (.*)$", line)
        if m:
            found.setdefault(int(m.group(2)), []).append(m.group(3))
    bad = 0
    for n, want in sorted(expected.items()):
        texts = found.pop(n, [])
        if not any(want in t for t in texts):
            print(f"line {n}: expected a finding with '{want}', got {texts or 'none'}")
            bad += 1
    for n, texts in sorted(found.items()):
        print(f"line {n}: unexpected finding(s): {texts}")
        bad += 1
    print(f"argcheck cases: {len(expected)} expected findings, {bad} mismatch(es)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
