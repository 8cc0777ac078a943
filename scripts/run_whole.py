#!/usr/bin/env python3
"""Runs every GoogleTest binary of a build whole: all of its tests in one process, with the command
and environment CTest runs each of them with, less the filter that picks one test. CTest runs each
test in a process of its own, so a test that reads what an earlier test of its binary left (the
environment, a global, a signal's disposition) passes there and fails for a developer who runs the
binary. A binary registered twice (the _x11 registration, with another environment) is run once
for each registration.

Binaries run side by side while their memory figures (the largest any of their tests declares)
fit in 70 % of the memory available; one whose tests run alone (RUN_SERIAL) runs with nothing
beside it. Each run's output goes to OUT/<registration>.log (OUT is BUILD_DIR/test-output/whole
unless --out names another); a failed run's last lines are printed. The status is 1 when a run
failed, 2 when the build's tests could not be listed.

Usage: run_whole.py BUILD_DIR [-R REGEX] [-j JOBS] [--timeout SECONDS] [--out FOLDER]
  -R REGEX   only the registrations whose name matches (re.search)
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ctest_list import ListError, list_tests  # noqa: E402


def prop(test, name, default=None):
    for p in test.get("properties", []):
        if p.get("name") == name:
            return p.get("value")
    return default


def memory_of(test):
    return sum(r.get("slots", 0) for group in prop(test, "RESOURCE_GROUPS", []) or []
               for r in group.get("requirements", []) if r.get(".type") == "memory")


def environment_for(test):
    """The environment CTest gives the test: ENVIRONMENT, then ENVIRONMENT_MODIFICATION."""
    env = dict(os.environ)
    for entry in prop(test, "ENVIRONMENT", []) or []:
        key, _, value = entry.partition("=")
        env[key] = value
    for entry in prop(test, "ENVIRONMENT_MODIFICATION", []) or []:
        key, _, rest = entry.partition("=")
        op, _, value = rest.partition(":")
        if op == "set":
            env[key] = value
        elif op == "unset":
            env.pop(key, None)
        elif op == "reset":
            if key in os.environ:
                env[key] = os.environ[key]
            else:
                env.pop(key, None)
        elif op == "string_append":
            env[key] = env.get(key, "") + value
        elif op == "string_prepend":
            env[key] = value + env.get(key, "")
        elif op in ("path_list_append", "cmake_list_append"):
            sep = ":" if op == "path_list_append" else ";"
            env[key] = env[key] + sep + value if env.get(key) else value
        elif op in ("path_list_prepend", "cmake_list_prepend"):
            sep = ":" if op == "path_list_prepend" else ";"
            env[key] = value + sep + env[key] if env.get(key) else value
        else:
            raise ListError(f"{test['name']}: an environment change CTest has but this script does not "
                            f"know: {entry}")
    return env


def registrations(listing):
    """One entry per binary and registration: name, command, environment, folder, memory, serial."""
    groups = {}
    for test in listing.get("tests", []):
        command = test.get("command") or []
        if not any(word.startswith("--gtest_filter=") for word in command):
            continue  # not one test of a GoogleTest binary: CTest runs it as it is
        if any(word.startswith("GTEST_TOTAL_SHARDS=") for word in command):
            continue  # a sanitizer shard already runs its share whole
        whole = tuple(w for w in command
                      if not w.startswith("--gtest_filter=") and w != "--gtest_also_run_disabled_tests")
        name = test["name"].split(".", 1)[0]
        env_changes = tuple(prop(test, "ENVIRONMENT", []) or []) + \
            tuple(prop(test, "ENVIRONMENT_MODIFICATION", []) or [])
        folder = prop(test, "WORKING_DIRECTORY")
        key = (whole, env_changes, folder)
        entry = groups.get(key)
        if entry is None:
            entry = groups[key] = {"name": name, "command": list(whole), "env": environment_for(test),
                                   "folder": folder, "memory": 0, "serial": False, "tests": 0}
        elif entry["name"] != name:
            raise ListError(f"one command is registered as {entry['name']} and as {name}")
        entry["memory"] = max(entry["memory"], memory_of(test))
        entry["serial"] = entry["serial"] or bool(prop(test, "RUN_SERIAL", False))
        entry["tests"] += 1
    return sorted(groups.values(), key=lambda e: e["name"])


def available_mib():
    total = avail = None
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            key, value = line.split(":", 1)
            if key == "MemTotal":
                total = int(value.split()[0])
            elif key == "MemAvailable":
                avail = int(value.split()[0])
    if avail is None or (total is not None and avail > total):
        avail = total
    return avail * 7 // 10240


class Scheduler:
    """Starts runs while their memory fits and the jobs allow; a serial run starts alone."""

    def __init__(self, jobs, memory):
        self.jobs, self.memory = jobs, memory
        self.running, self.used, self.serial = 0, 0, False
        self.cond = threading.Condition()

    def acquire(self, entry):
        need = min(entry["memory"], self.memory)
        with self.cond:
            while not self._fits(entry, need):
                self.cond.wait()
            self.running += 1
            self.used += need
            self.serial = entry["serial"]
        return need

    def _fits(self, entry, need):
        if self.running == 0:
            return True
        if self.serial or entry["serial"]:
            return False
        return self.running < self.jobs and self.used + need <= self.memory

    def release(self, need):
        with self.cond:
            self.running -= 1
            self.used -= need
            self.serial = False
            self.cond.notify_all()


class Stop:
    """The signal this script was stopped by, and the runs it passes it on to."""

    def __init__(self):
        self.signal = 0
        self.runs = set()
        self.lock = threading.Lock()

    def handle(self, number, frame):
        with self.lock:
            if not self.signal:
                self.signal = number
                print(f"run_whole.py: stopped by {signal.Signals(number).name}: stopping the runs", file=sys.stderr,
                      flush=True)
            for run in self.runs:
                run.send_signal(number)

    def start(self, *args, **kwargs):
        with self.lock:
            if self.signal:
                return None
            run = subprocess.Popen(*args, **kwargs)
            self.runs.add(run)
            return run

    def ended(self, run):
        with self.lock:
            self.runs.discard(run)


STOP = Stop()


def run_one(entry, out_dir, run_tmp, timeout):
    log_path = os.path.join(out_dir, entry["name"] + ".log")
    env = dict(entry["env"], TMPDIR=run_tmp)
    with open(log_path, "w") as log:
        log.write("command: " + " ".join(entry["command"]) + "\n\n")
        log.flush()
        run = STOP.start(entry["command"], cwd=entry["folder"], env=env, stdin=subprocess.DEVNULL,
                         stdout=log, stderr=subprocess.STDOUT)
        if run is None:
            return None  # stopped before it started
        try:
            status = run.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            run.terminate()
            run.wait()
            status = f"still running after {timeout} s (stopped)"
        finally:
            STOP.ended(run)
    if status == 0:
        return None
    with open(log_path, errors="replace") as log:
        tail = log.readlines()[-40:]
    how = f"signal {-status}" if isinstance(status, int) and status < 0 else status
    return f"{entry['name']} ({entry['tests']} tests) ended with {how}; its output is in {log_path}; " \
           f"its last lines:\n" + "".join("    " + line for line in tail)


def main():
    parser = argparse.ArgumentParser(description="Runs every test binary of a build whole.")
    parser.add_argument("build_dir")
    parser.add_argument("-R", dest="regex", default="")
    parser.add_argument("-j", dest="jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=int, default=1800)
    parser.add_argument("--out", default="")
    args = parser.parse_args()
    build_dir = os.path.realpath(args.build_dir)
    try:
        entries = [e for e in registrations(list_tests(build_dir)) if re.search(args.regex, e["name"])]
    except (ListError, re.error) as error:
        print(f"run_whole.py: {error}", file=sys.stderr)
        return 2
    if not entries:
        print(f"run_whole.py: no test binary of {build_dir} matches \"{args.regex}\"", file=sys.stderr)
        return 2
    out_dir = args.out or os.path.join(build_dir, "test-output", "whole")
    os.makedirs(out_dir, exist_ok=True)
    memory = max(available_mib(), max(e["memory"] for e in entries))
    print(f"run_whole.py: {len(entries)} binaries and registrations, {args.jobs} jobs, "
          f"{memory} MiB of memory for them", flush=True)
    scheduler = Scheduler(max(1, args.jobs), memory)
    failures, lock, threads = [], threading.Lock(), []
    # The runs' temporary folders (the test launcher makes each test's own inside) go at the end.
    run_tmp = tempfile.mkdtemp(prefix="tarvo-whole.")
    done = [0]

    def worker(entry, need):
        try:
            failure = run_one(entry, out_dir, run_tmp, args.timeout)
        finally:
            scheduler.release(need)
        with lock:
            done[0] += 1
            print(f"[{done[0]}/{len(entries)}] {entry['name']}: {'FAILED' if failure else 'passed'}", flush=True)
            if failure:
                failures.append(failure)

    # Stopped (Ctrl-C, kill), the runs get the signal (their launchers pass it on to the tests), and
    # once they have ended the runs' folder goes and this script ends by the signal.
    for number in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
        signal.signal(number, STOP.handle)
    try:
        # Largest first: they wait longest for room.
        for entry in sorted(entries, key=lambda e: (not e["serial"], -e["memory"])):
            if STOP.signal:
                break
            need = scheduler.acquire(entry)
            thread = threading.Thread(target=worker, args=(entry, need))
            thread.start()
            threads.append(thread)
        for thread in threads:
            thread.join()
    finally:
        shutil.rmtree(run_tmp, ignore_errors=False)
    if STOP.signal:
        signal.signal(STOP.signal, signal.SIG_DFL)
        os.kill(os.getpid(), STOP.signal)
        return 128 + STOP.signal
    if failures:
        print(f"run_whole.py: {len(failures)} of {len(entries)} failed run whole:", file=sys.stderr)
        for failure in failures:
            print(failure, file=sys.stderr)
        return 1
    print(f"run_whole.py: all {len(entries)} passed run whole")
    return 0


if __name__ == "__main__":
    sys.exit(main())
