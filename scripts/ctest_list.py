#!/usr/bin/env python3
"""Lists the tests CTest knows in a build folder (ctest --show-only=json-v1) without touching the
build's Testing folder: any ctest run there, a listing too, starts Testing/Temporary/LastTest.log
anew, and that log is where a run's failed output is kept. The listing is made in a copy of the
folder's test files (CTestTestfile.cmake, whose subfolders are named relative to it); what they
include is named by full path and read where it is.

Usage: ctest_list.py BUILD_DIR [ctest arguments, e.g. -R regex]   (prints CTest's JSON)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


class ListError(Exception):
    pass


def list_tests(build_dir, ctest_args=()):
    """CTest's JSON listing of the tests of build_dir (and its subfolders) as a dict."""
    build_dir = os.path.realpath(build_dir)
    if not os.path.isfile(os.path.join(build_dir, "CTestTestfile.cmake")):
        raise ListError(f"{build_dir} has no CTestTestfile.cmake: not a build folder with tests")
    with tempfile.TemporaryDirectory(prefix="tarvo-ctest-list.") as shadow:
        for folder, subfolders, files in os.walk(build_dir):
            # A build's own Testing folder and what tests write are not test files.
            subfolders[:] = [s for s in subfolders if s not in ("Testing", "test-output")]
            if "CTestTestfile.cmake" in files:
                target = os.path.join(shadow, os.path.relpath(folder, build_dir))
                os.makedirs(target, exist_ok=True)
                shutil.copyfile(os.path.join(folder, "CTestTestfile.cmake"),
                                os.path.join(target, "CTestTestfile.cmake"))
        run = subprocess.run(["ctest", "--show-only=json-v1", *ctest_args], cwd=shadow,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            raise ListError(f"ctest could not list the tests of {build_dir} (status {run.returncode}): "
                            f"{run.stderr.strip()}")
        # What CTest reports of the copy's folders (a test's default working folder) is the build's.
        text = run.stdout.replace(os.path.realpath(shadow), build_dir)
    try:
        return json.loads(text)
    except json.JSONDecodeError as error:
        raise ListError(f"ctest's listing of {build_dir} is not JSON: {error}") from error


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        listing = list_tests(sys.argv[1], sys.argv[2:])
    except ListError as error:
        print(f"ctest_list.py: {error}", file=sys.stderr)
        return 2
    json.dump(listing, sys.stdout)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
