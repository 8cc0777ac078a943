#!/usr/bin/env python3
"""Checks that the set-up installs what the tests use from outside the tree.

Reads scripts/test-needs.txt (<kind> <name> <package> a line) and fails, naming the thing and its
package, when
  - the packages scripts/setup.sh installs (as `setup.sh --print-packages` lists them), with what
    apt installs with them on an empty machine (Depends and Pre-Depends, no Recommends), do not
    include its package: the next machine set up from scratch would lack it;
  - on this machine the thing is missing or comes from another package: the list would be wrong.

It resolves against apt's package lists; where the system has none (a container image removes
them), against those in the folder --lists names (scripts/setup.sh fetches them into
BUILD/apt-lists there, or notes there why it could not). With neither, it cannot know: it says why
and ends with status 77 (CTest's SKIP_RETURN_CODE), not failing. Lists that are there but do not
resolve the set-up's packages are a failure (status 1), not a skip.

Usage: check_test_needs.py [--needs FILE] [--setup SCRIPT] [--lists DIR]
"""

import argparse
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
KINDS = ("program", "file", "python")
SYSTEM_PYTHON = "/usr/bin/python3"
SKIP = 77
# The options every apt-get and apt-cache call gets: those naming the lists folder when it is not
# the system's.
APT_OPTIONS = []


class NeedsError(Exception):
    pass


def read_needs(path):
    needs = []
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = line.split()
        if len(fields) != 3 or fields[0] not in KINDS:
            raise NeedsError(f"{path}:{number}: not \"<{'|'.join(KINDS)}> <name> <package>\": {line!r}")
        kind, name, package = fields
        if kind == "file" and not name.startswith("/"):
            raise NeedsError(f"{path}:{number}: a file is named by its absolute path, not {name!r}")
        needs.append((kind, name, package))
    if not needs:
        raise NeedsError(f"{path} names nothing")
    return needs


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, env=dict(os.environ, LC_ALL="C"), **kwargs)


def setup_packages(setup):
    # As test.sh runs it: without the program's own extras.
    env = {k: v for k, v in os.environ.items() if k != "TARVO_SETUP_RUNTIME"}
    r = subprocess.run(["bash", str(setup), "--print-packages"], capture_output=True, text=True, env=env)
    if r.returncode != 0:
        raise NeedsError(f"{setup} --print-packages ended with status {r.returncode}:\n{r.stderr}")
    packages = r.stdout.split()
    if not packages:
        raise NeedsError(f"{setup} --print-packages printed no packages")
    return packages


def installed_on_empty_machine(packages):
    """What apt installs for `packages` on a machine with no package installed (apt's own resolver,
    simulated against an empty package database)."""
    r = run(["apt-get", *APT_OPTIONS, "-s", "-o", "Dir::State::status=/dev/null", "-o", "Debug::NoLocking=1",
             "install", "--no-install-recommends", *packages])
    if r.returncode != 0:
        raise NeedsError("apt-get cannot resolve the set-up's packages (are the package lists there? "
                         f"apt-get update fetches them):\n{r.stdout[-2000:]}{r.stderr[-2000:]}")
    closure = set()
    for line in r.stdout.splitlines():
        m = re.match(r"Inst (\S+) ", line)
        if m:
            closure.add(m.group(1).split(":")[0])
    missing = [p for p in packages if p not in closure]
    if missing:
        raise NeedsError(f"apt-get would not install the set-up's {' '.join(missing)}:\n{r.stdout[-2000:]}")
    return closure


def has_lists(folder):
    """Whether the folder holds apt's package lists: a Packages file, plain or compressed (apt keeps
    them compressed, ..._Packages.lz4 or .gz, where Acquire::GzipIndexes is set)."""
    return any(glob.glob(os.path.join(glob.escape(str(folder)), pattern)) for pattern in ("*_Packages", "*_Packages.*"))


def apt_lists(own):
    """The apt options that make apt use the lists there are (the system's, else those in `own`),
    or None with why there are none."""
    if shutil.which("apt-get") is None:
        return None, "there is no apt-get on this machine"
    r = run(["apt-config", "shell", "lists", "Dir::State::Lists/d"])
    words = shlex.split(r.stdout) if r.returncode == 0 else []
    if len(words) != 1 or not words[0].startswith("lists="):
        raise NeedsError(f"apt-config does not name apt's lists folder (status {r.returncode}):\n{r.stdout}{r.stderr}")
    system = words[0][len("lists="):]
    if has_lists(system):
        return [], None
    if own is not None and has_lists(own):
        # No cache files written: those of the system's apt are built from the system's lists.
        return ["-o", f"Dir::State::Lists={own}", "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache="], None
    if own is None:
        return None, (f"apt has no package lists to resolve the set-up's packages with (not in {system}; "
                      f"scripts/setup.sh fetches them into BUILD/apt-lists, which --lists names)")
    # The set-up notes there why it could not fetch them.
    try:
        why = (Path(own) / "not-fetched").read_text().strip()
    except (FileNotFoundError, NotADirectoryError):
        why = ""
    if why:
        return None, (f"apt has no package lists to resolve the set-up's packages with (neither in {system} nor in "
                      f"{own}, where scripts/setup.sh could not fetch them: {why})")
    return None, (f"apt has no package lists to resolve the set-up's packages with (neither in {system} nor in "
                  f"{own}, where scripts/setup.sh fetches them when the system has none: run it again)")


def on_every_system(package):
    """Essential and required packages are on every Debian system (the minimal base has them), so
    nothing depends on them by name."""
    r = run(["apt-cache", *APT_OPTIONS, "show", "--no-all-versions", package])
    if r.returncode != 0:
        return False
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", r.stdout, re.M))
    return fields.get("Essential") == "yes" or fields.get("Priority") == "required"


def owners(path):
    """The packages dpkg says installed `path` (empty when none did)."""
    r = run(["dpkg-query", "-S", path])
    if r.returncode != 0:
        return set()
    found = set()
    for line in r.stdout.splitlines():
        names, _, owned = line.rpartition(": ")
        if owned != path or names.startswith("diversion by"):
            continue
        found.update(n.strip().split(":")[0] for n in names.split(","))
    return found


def where(kind, name):
    """The file the thing is on this machine, or None with what is wrong."""
    if kind == "program":
        found = shutil.which(name)
        return (found, None) if found else (None, f"not found in PATH")
    if kind == "file":
        return (name, None) if os.path.exists(name) else (None, "no such file")
    r = run([SYSTEM_PYTHON, "-c", "import importlib.util, sys; print(importlib.util.find_spec(sys.argv[1]).origin)", name])
    if r.returncode != 0:
        return None, f"{SYSTEM_PYTHON} cannot import it"
    return r.stdout.strip(), None


def provided_here(kind, name, package):
    """None when the thing is on this machine and comes from `package`, else what is wrong."""
    path, problem = where(kind, name)
    if path is None:
        return problem + f" (is {package} installed? scripts/setup.sh installs it)"
    candidates = [path, os.path.realpath(path)]
    # A merged /usr: dpkg knows the path a package ships, either side of the link.
    for p in list(candidates):
        for a, b in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/"), ("/usr/lib/", "/lib/")):
            if p.startswith(a):
                candidates.append(b + p[len(a):])
            elif p.startswith(b):
                candidates.append(a + p[len(b):])
    found = set()
    for p in candidates:
        found |= owners(p)
    if package in found:
        return None
    if found:
        return f"{path} comes from {', '.join(sorted(found))}, not {package}"
    return f"{path} comes from no package (dpkg knows no owner of it)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--needs", default=ROOT / "scripts" / "test-needs.txt")
    parser.add_argument("--setup", default=ROOT / "scripts" / "setup.sh")
    parser.add_argument("--lists", help="apt's package lists to use where the system has none "
                        "(scripts/setup.sh fetches them into BUILD/apt-lists)")
    args = parser.parse_args()
    try:
        needs = read_needs(args.needs)
        options, why_not = apt_lists(args.lists)
        if options is None:
            print(f"check_test_needs: skipped: {why_not}")
            return SKIP
        APT_OPTIONS[:] = options
        packages = setup_packages(args.setup)
        closure = installed_on_empty_machine(packages)
    except NeedsError as e:
        print(f"check_test_needs: {e}", file=sys.stderr)
        return 1
    failures = []
    for kind, name, package in needs:
        if package not in closure and not on_every_system(package):
            failures.append(f"{kind} {name}: its package {package} is neither in what scripts/setup.sh installs "
                            f"nor among their dependencies (add it to scripts/packages.d/tests.txt)")
        problem = provided_here(kind, name, package)
        if problem:
            failures.append(f"{kind} {name}: on this machine {problem}")
    for f in failures:
        print(f"check_test_needs: {f}", file=sys.stderr)
    if failures:
        print(f"check_test_needs: {len(failures)} of the {len(needs)} needs in {args.needs} failed", file=sys.stderr)
        return 1
    print(f"check_test_needs: the set-up's {len(packages)} packages ({len(closure)} with their dependencies) "
          f"bring all {len(needs)} needs of {args.needs}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
