"""For the scripts' tests that stop a runner: this process adopts what the runner leaves behind
(a child subreaper), so that it can see what still runs once the runner has ended and wait for
all of it to end."""
import ctypes
import os

PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise SystemExit(f"cannot become a subreaper: {os.strerror(ctypes.get_errno())}")


def processes():
    """(pid, state, parent, group, name) of every process there is."""
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/stat") as f:
                comm, rest = f.read().rsplit(")", 1)
        except (FileNotFoundError, ProcessLookupError):
            continue  # ended meanwhile
        fields = rest.split()
        yield int(name), fields[0], int(fields[1]), int(fields[2]), comm.split("(", 1)[1]


def reap_all():
    """Waits for every child, adopted ones included, to end."""
    while True:
        try:
            os.wait()
        except ChildProcessError:
            return
