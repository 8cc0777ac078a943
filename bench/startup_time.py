#!/usr/bin/env python3
"""Times the program's start as a user sees it: from exec to the first change of the screen and to
the first screen image that shows the drawn launcher (text on the background: many colours), read
from the image Xvfb keeps of its screen (-fbdir), under a fresh X server for each run.

Usage: bench/startup_time.py [--runs N] [executable]
The executable defaults to build/src/main/PondPanicTarvoed; it starts in its own folder with a
fresh data folder and the dummy audio driver.
"""
import argparse
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import xvfb_screen

WIDTH, HEIGHT = 1280, 1024
TIMEOUT_S = 20.0


def colour_count(image):
    """Distinct colours on a sparse grid of an XWD screen image (24-bit depth, 32 bits a pixel)."""
    header = struct.unpack('>25I', image[:100])
    header_size, colours, bytes_per_line = header[0], header[19], header[12]
    base = header_size + colours * 12
    seen = set()
    for y in range(0, HEIGHT, 16):
        row = base + y * bytes_per_line
        for x in range(0, WIDTH, 4):
            seen.add(image[row + x * 4:row + x * 4 + 3])
    return len(seen)


def start_xvfb(folder):
    return xvfb_screen.start_xvfb(folder, WIDTH, HEIGHT, 'startup_time')


def one_start(executable):
    folder = tempfile.mkdtemp(prefix='tarvo-start.')
    xvfb, display = start_xvfb(folder)
    env = dict(os.environ, DISPLAY=':' + display, SDL_AUDIODRIVER='dummy',
               XDG_DATA_HOME=os.path.join(folder, 'data'))
    changed = drawn = None
    with open(os.path.join(folder, 'Xvfb_screen0'), 'rb') as screen:
        first = screen.read()
        start = time.monotonic()
        log = open(os.path.join(folder, 'program.log'), 'w+')
        program = subprocess.Popen([executable], env=env, cwd=os.path.dirname(executable), stdout=log, stderr=log)
        try:
            while drawn is None and time.monotonic() - start < TIMEOUT_S and program.poll() is None:
                screen.seek(0)
                image = screen.read()
                now = time.monotonic() - start
                if changed is None and image != first:
                    changed = now
                if colour_count(image) > 24:
                    drawn = now
                time.sleep(0.002)
        finally:
            exited = program.poll()
            program.terminate()
            program.wait()
            xvfb.terminate()
            xvfb.wait()
            log.seek(0)
            output = log.read()
            log.close()
    if drawn is None:
        how = f'the program ended with status {exited}' if exited is not None else 'the program was still running'
        sys.exit(f'startup_time: the launcher was not drawn within {TIMEOUT_S:.0f} s ({how}); its output:\n{output}')
    return changed, drawn


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('executable', nargs='?', default='build/src/main/PondPanicTarvoed')
    args = parser.parse_args()
    executable = os.path.abspath(args.executable)
    if not os.access(executable, os.X_OK):
        sys.exit(f'startup_time: {executable} is not an executable (build the program first)')
    drawn_times = []
    for run in range(args.runs):
        changed, drawn = one_start(executable)
        drawn_times.append(drawn)
        print(f'run {run}: screen first changed {changed:.3f} s, launcher drawn {drawn:.3f} s')
    print(f'launcher drawn: min {min(drawn_times):.3f} s, median {statistics.median(drawn_times):.3f} s, '
          f'max {max(drawn_times):.3f} s')


if __name__ == '__main__':
    main()
