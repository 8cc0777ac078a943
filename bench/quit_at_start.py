#!/usr/bin/env python3
"""Times the end of a program asked to quit right after its start, as a session that logs out
does it: the program is started under a fresh Xvfb, and SIGTERM is sent as soon as its renderer
is set up (its "QX64 Workload" thread exists), plus a delay drawn from [0, --spread] ms. Reports
per run the time from the signal to the end of the process, whether the shutdown deadline fired
(its message on standard error) and the exit status; then the slowest end and how often the
deadline fired.

Usage: bench/quit_at_start.py [--runs N] [--spread MS] [--load-per-core K] [executable]
The executable defaults to build/src/main/PondPanicTarvoed; it starts in its own folder with a
fresh data folder for each run and the dummy audio driver. --load-per-core K keeps K spinning
processes per core busy beside it for the whole measurement (scripts/load.sh).
"""
import argparse
import os
import random
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import xvfb_screen

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts')
START_TIMEOUT_S = 60.0
END_TIMEOUT_S = 120.0
DEADLINE_MESSAGE = 'did not finish shutting down within'


def thread_names(pid):
    names = []
    try:
        for tid in os.listdir(f'/proc/{pid}/task'):
            try:
                with open(f'/proc/{pid}/task/{tid}/comm') as comm:
                    names.append(comm.read().strip())
            except OSError:
                pass
    except OSError:
        pass
    return names


def one_run(executable, display, spread_ms, rng):
    folder = tempfile.mkdtemp(prefix='tarvo-quit.')
    env = dict(os.environ, DISPLAY=':' + display, SDL_AUDIODRIVER='dummy', XDG_DATA_HOME=os.path.join(folder, 'data'))
    log_path = os.path.join(folder, 'program.log')
    with open(log_path, 'w+') as log:
        program = subprocess.Popen([executable], env=env, cwd=os.path.dirname(executable), stdout=log, stderr=log)
        start = time.monotonic()
        try:
            while 'QX64 Workload' not in thread_names(program.pid):
                if program.poll() is not None or time.monotonic() - start > START_TIMEOUT_S:
                    log.seek(0)
                    sys.exit(f'quit_at_start: the renderer did not start (status {program.poll()}):\n{log.read()}')
                time.sleep(0.001)
            time.sleep(rng.uniform(0, spread_ms) / 1000.0)
            asked = time.monotonic()
            program.send_signal(signal.SIGTERM)
            try:
                status = program.wait(timeout=END_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
                sys.exit(f'quit_at_start: the program did not end within {END_TIMEOUT_S:.0f} s')
            ended = time.monotonic() - asked
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
        log.seek(0)
        output = log.read()
    subprocess.run(['rm', '-rf', folder], check=False)
    return ended, DEADLINE_MESSAGE in output, status


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--runs', type=int, default=100)
    parser.add_argument('--spread', type=float, default=300.0, help='largest extra delay before the signal, ms')
    parser.add_argument('--load-per-core', type=int, default=0)
    parser.add_argument('--seed', type=int, default=1)
    parser.add_argument('executable', nargs='?', default='build/src/main/PondPanicTarvoed')
    args = parser.parse_args()
    executable = os.path.abspath(args.executable)
    if not os.access(executable, os.X_OK):
        sys.exit(f'quit_at_start: {executable} is not an executable (build the program first)')
    rng = random.Random(args.seed)
    screen_folder = tempfile.mkdtemp(prefix='tarvo-quit-screen.')
    xvfb, display = xvfb_screen.start_xvfb(screen_folder, 1280, 1024, 'quit_at_start')
    load_env = dict(os.environ, TARVO_LOAD_PIDFILE=os.path.join(screen_folder, 'load.pids'))
    if args.load_per_core > 0:
        subprocess.run(['bash', os.path.join(SCRIPTS, 'load.sh'), 'start', str(args.load_per_core * os.cpu_count())],
                       env=load_env, check=True, stdout=subprocess.DEVNULL)
    ends, fired, failed = [], 0, 0
    try:
        for run in range(args.runs):
            ended, deadline, status = one_run(executable, display, args.spread, rng)
            ends.append(ended)
            fired += deadline
            failed += status != 0
            print(f'run {run}: ended {ended:.3f} s after the signal, status {status}'
                  f'{", the deadline fired" if deadline else ""}', flush=True)
    finally:
        if args.load_per_core > 0:
            subprocess.run(['bash', os.path.join(SCRIPTS, 'load.sh'), 'stop'], env=load_env, check=False,
                           stdout=subprocess.DEVNULL)
        xvfb.terminate()
        xvfb.wait()
        subprocess.run(['rm', '-rf', screen_folder], check=False)
    print(f'{len(ends)} runs: end after the signal median {statistics.median(ends):.3f} s, '
          f'slowest {max(ends):.3f} s; the deadline fired in {fired}, a non-zero status in {failed}')


if __name__ == '__main__':
    main()
