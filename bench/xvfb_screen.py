"""A fresh Xvfb for the benchmark scripts, writing its screen image into a folder (-fbdir)."""

import os
import subprocess
import sys
import time


def start_xvfb(folder, width, height, who):
    """A fresh Xvfb that writes its screen into the folder, and its display number. A server that
    stops right after reporting (another one already listens on the display it took) is started
    again."""
    for _ in range(5):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', f'{width}x{height}x24',
                                 '-fbdir', folder, '-nolisten', 'tcp'], pass_fds=[write_end],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        display = os.read(read_end, 64).decode().strip()
        os.close(read_end)
        time.sleep(0.05)
        if display and xvfb.poll() is None and os.path.exists(f'/tmp/.X11-unix/X{display}'):
            return xvfb, display
        xvfb.kill()
        xvfb.wait()
    sys.exit(f'{who}: Xvfb did not come up')
