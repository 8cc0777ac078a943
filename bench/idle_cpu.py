#!/usr/bin/env python3
"""What the launcher at rest costs: the program's CPU time (user + system, from /proc/<pid>/stat)
over a window of seconds in each idle state, side by side with the floor of this design, a
minimal SDL program that sleeps 1 ms and pumps events as the program's main loop does
(bench/idle_floor), measured in the same run under the same kind of X server.

States: "rest" (the launcher drawn, the pointer off its entries); "focus" (Down pressed, the
pointer off the entries: the focused entry's colour pulses, so the UI draws every frame);
"hover+focus" (the pointer resting on an entry that also has keyboard focus: hovered, then Down
pressed); "2x/ds2x/147"
(Original 2x resolution, 2x downsampling and a manual rate of 147 stored and applied, at rest).

Usage: bench/idle_cpu.py [--seconds S] [--build build] [--show-settling]
Each state gets a fresh Xvfb (1280x720) and a fresh data folder; the figures are printed as
percent of one core and as a ratio to the floor. A state is measured once it has settled (three
two-second readings in a row agree, however long start-up takes on a busy machine) and is seen on
the screen before and after the window (no entry raised at rest, one with focus); a window whose
halves disagree, or a state not on the screen, is refused rather than printed.
"""
import argparse
import ctypes
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

import xvfb_screen

WIDTH, HEIGHT = 1280, 720
TICKS = os.sysconf('SC_CLK_TCK')
SHOW_SETTLING = False
SLICE = 2.0  # seconds of one reading while a state settles


def start_xvfb(folder):
    return xvfb_screen.start_xvfb(folder, WIDTH, HEIGHT, 'idle_cpu')


def screen_pixels(folder):
    """The screen as rows of (r, g, b), from the XWD image Xvfb keeps (24-bit depth, 32 bits a pixel)."""
    with open(os.path.join(folder, 'Xvfb_screen0'), 'rb') as f:
        image = f.read()
    header = struct.unpack('>25I', image[:100])
    header_size, colours, bytes_per_line = header[0], header[19], header[12]
    base = header_size + colours * 12
    return image, base, bytes_per_line


def light(image, base, stride, x, y):
    p = base + y * stride + x * 4
    b, g, r = image[p], image[p + 1], image[p + 2]
    return r > 160 and g > 160 and b > 160


def launcher_entries(folder):
    """The rows (top, bottom) of the launcher's five entries: light text in the middle of the screen."""
    image, base, stride = screen_pixels(folder)
    bands, top = [], -1
    for y in range(HEIGHT):
        any_light = any(light(image, base, stride, x, y) for x in range(WIDTH // 2 - 60, WIDTH // 2 + 60, 2))
        if any_light and top < 0:
            top = y
        if not any_light and top >= 0:
            bands.append((top, y))
            top = -1
    return bands


PAGE = (2, 7, 18)  # the launcher's background (the theme's Background1)


def raised_entries(folder, entries):
    """The launcher's entries drawn raised (hovered or focused: a tinted box behind the caption),
    by their index: rows of the entry whose pixels are mostly neither the page nor its text."""
    image, base, stride = screen_pixels(folder)
    raised = []
    for i, (top, bottom) in enumerate(entries):
        tinted = 0
        for y in range(top, bottom):
            for x in range(WIDTH // 4, 3 * WIDTH // 4, 4):
                p = base + y * stride + x * 4
                b, g, r = image[p], image[p + 1], image[p + 2]
                page = abs(r - PAGE[0]) <= 3 and abs(g - PAGE[1]) <= 3 and abs(b - PAGE[2]) <= 3
                tinted += not page and not (r > 160 and g > 160 and b > 160)
        if tinted > (bottom - top) * (WIDTH // 8) // 2:
            raised.append(i)
    return raised


class Pointer:
    """Pointer and keys through the XTEST extension."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL('libX11.so.6')
        self.xtst = ctypes.CDLL('libXtst.so.6')
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for f in (self.x11.XFlush, self.x11.XCloseDisplay):
            f.argtypes = [ctypes.c_void_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay((':' + display).encode())
        if not self.display:
            sys.exit('idle_cpu: cannot open the X display')

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x11.XFlush(self.display)

    def key(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.05)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_rate(pid, seconds):
    """Percent of one core the process used over the next `seconds`."""
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def close(a, b, seconds, share=0.35):
    """Two readings over `seconds` each of one steady state: within `share` of the larger (a busy
    machine's noise), or within two clock ticks (the resolution of /proc/<pid>/stat)."""
    return abs(a - b) <= max(share * max(a, b), 100.0 * 2 / TICKS / seconds)


def settle(pid, who, limit=120.0):
    """Waits until what the state's switch (and the program's start-up) set in motion is over:
    until three readings of SLICE seconds in a row agree. On a loaded machine start-up work that takes
    a second alone can take many (the program gets a fraction of a core), and a fixed wait then
    leaves it inside the window: the window measured start-up, not rest."""
    start = time.monotonic()
    last = [cpu_rate(pid, SLICE) for _ in range(3)]
    seen = list(last)
    while not (close(last[0], last[1], SLICE) and close(last[1], last[2], SLICE) and close(last[0], last[2], SLICE)):
        if time.monotonic() - start > limit:
            sys.exit(f'idle_cpu: {who} did not settle within {limit:.0f} s (last readings {last})')
        last = last[1:] + [cpu_rate(pid, SLICE)]
        seen.append(last[-1])
    if SHOW_SETTLING:
        print(f'  {who}: readings ({SLICE:.0f} s each) until settled: ' + ' '.join(f'{r:.1f}' for r in seen), flush=True)
    return time.monotonic() - start


def measure(pid, seconds, who, before=None):
    """The process's own CPU (user + system of all its threads, not of its children) over the
    window, once settled; the window's two halves must agree, or the figure is refused."""
    settled = settle(pid, who)
    if before is not None:
        before()
    first, second = cpu_rate(pid, seconds / 2), cpu_rate(pid, seconds / 2)
    if not close(first, second, seconds / 2, share=0.5):
        sys.exit(f'idle_cpu: {who} changed inside the window ({first:.1f} % then {second:.1f} %)')
    return (first + second) / 2, settled


def run_program(executable, state, seconds):
    folder = tempfile.mkdtemp(prefix='tarvo-idle.')
    xvfb, display = start_xvfb(folder)
    data = os.path.join(folder, 'data')
    if state == '2x/ds2x/147':
        os.makedirs(os.path.join(data, 'PondPanicTarvoed'))
        with open(os.path.join(data, 'PondPanicTarvoed', 'graphics.json'), 'w') as f:
            json.dump({'res_option': 'Original2x', 'ds_option': 2, 'rr_option': 'Manual', 'rr_manual_value': 147}, f)
    env = dict(os.environ, DISPLAY=':' + display, SDL_AUDIODRIVER='dummy', XDG_DATA_HOME=data,
               HOME=folder)
    log = open(os.path.join(folder, 'program.log'), 'w')
    program = subprocess.Popen([executable], env=env, cwd=os.path.dirname(executable), stdout=log, stderr=log)
    pointer = Pointer(display)
    try:
        deadline = time.monotonic() + 120
        entries = []
        while len(entries) != 5:
            if time.monotonic() > deadline or program.poll() is not None:
                sys.exit(f'idle_cpu: the launcher was not drawn ({state}); see {folder}/program.log')
            time.sleep(0.2)
            entries = launcher_entries(folder)
        # Off the entries but inside the window, so that the program sees the pointer move and
        # takes mouse mode (a pointer that only leaves the window moves nothing the program sees).
        pointer.move(WIDTH // 2, min(HEIGHT - 5, entries[-1][1] + 30))
        if state == 'focus':
            pointer.key('Down')
        if state == 'hover+focus':
            top, bottom = entries[1]
            pointer.move(WIDTH // 2 - 300, (top + bottom) // 2)
            time.sleep(0.3)
            pointer.move(WIDTH // 2, (top + bottom) // 2)
            time.sleep(0.5)
            pointer.key('Down')
        # What is measured is the state named: at rest no entry is raised (a focus that arrived
        # after the pointer's move would pulse, and the UI would draw every frame), with focus
        # one is; seen on the screen before and after the window.
        wanted = 1 if 'focus' in state else 0
        def check(when):
            raised = raised_entries(folder, entries)
            if len(raised) != wanted:
                sys.exit(f'idle_cpu: {state} is not on the screen {when} the window: raised entries {raised}')
        result = measure(program.pid, seconds, f'the program ({state})', before=lambda: check('before'))
        check('after')
        return result
    finally:
        pointer.close()
        program.terminate()
        program.wait()
        log.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


def run_floor(floor, seconds):
    folder = tempfile.mkdtemp(prefix='tarvo-idle-floor.')
    xvfb, display = start_xvfb(folder)
    process = subprocess.Popen([floor], env=dict(os.environ, DISPLAY=':' + display))
    try:
        return measure(process.pid, seconds, 'the floor')
    finally:
        process.terminate()
        process.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--seconds', type=float, default=10.0)
    parser.add_argument('--build', default='build')
    parser.add_argument('--show-settling', action='store_true', help='print the readings taken until each state settled')
    args = parser.parse_args()
    global SHOW_SETTLING
    SHOW_SETTLING = args.show_settling
    executable = os.path.abspath(os.path.join(args.build, 'src/main/PondPanicTarvoed'))
    floor = os.path.abspath(os.path.join(args.build, 'bench/idle_floor'))
    for path in (executable, floor):
        if not os.access(path, os.X_OK):
            sys.exit(f'idle_cpu: {path} is missing (cmake --build {args.build} --target PondPanicTarvoed idle_floor)')
    rows = []
    for state in ('rest', 'focus', 'hover+focus', '2x/ds2x/147'):
        floor_cpu, _ = run_floor(floor, args.seconds)
        cpu, settled = run_program(executable, state, args.seconds)
        rows.append((state, cpu, floor_cpu))
        print(f'{state:12s} program {cpu:6.1f} %   floor {floor_cpu:5.1f} %   ratio {cpu / max(floor_cpu, 0.01):5.1f}x'
              f'   (settled after {settled:.0f} s)', flush=True)
    with open('/proc/loadavg') as f:
        print('load average:', f.read().split()[0])


if __name__ == '__main__':
    main()
