#!/usr/bin/env python3
"""interrupt.py [--driver-only] SIGNAL PROGRAM LOG COMMAND...: starts COMMAND in
a process group of its own, waits until the run log LOG shows that the
stand-in PROGRAM has started, and sends SIGNAL (a name such as INT) to the
whole group, as a terminal's interrupt key or a job-control kill does. Prints
how many files the temporary directory (TMPDIR) held at that moment, then how
COMMAND ended: "exit N" or "killed by SIGNAME".

With --driver-only the signal goes to COMMAND's process alone, as kill PID
sends it, and once COMMAND has ended the script also prints whether a process
of the group is left: "no process left" or "processes left" (after a few
seconds' grace for the system to reap what COMMAND's end orphaned; those left
are then killed)."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "python"))
from sim_runs import default_signals, started  # noqa: E402


def group_left(group):
    """Whether a process of the group still exists."""
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False


def wait_for_group_end(group):
    """Whether the group ended within a few seconds' grace for the system to
    reap what the driver's end orphaned; whatever is left is then killed."""
    deadline = time.monotonic() + 5
    while group_left(group) and time.monotonic() < deadline:
        time.sleep(0.02)
    if not group_left(group):
        return True
    os.killpg(group, signal.SIGKILL)
    return False


def main():
    driver_only = len(sys.argv) > 1 and sys.argv[1] == "--driver-only"
    args = sys.argv[2:] if driver_only else sys.argv[1:]
    if len(args) < 4:
        sys.exit(__doc__)
    signo = getattr(signal, "SIG" + args[0])
    program, log, command = args[1], args[2], args[3:]
    child = subprocess.Popen(command, start_new_session=True, preexec_fn=default_signals)
    deadline = time.monotonic() + 60
    while child.poll() is None and not started(log, program) and time.monotonic() < deadline:
        time.sleep(0.02)
    if child.poll() is not None:
        sys.exit("interrupt.py: the command ended before %s could be interrupted" % program)
    if not started(log, program):
        os.killpg(child.pid, signal.SIGKILL)
        child.wait()
        sys.exit("interrupt.py: %s never started" % program)
    print("temporary files while %s ran: %d" % (program, len(os.listdir(os.environ["TMPDIR"]))))
    if driver_only:
        os.kill(child.pid, signo)
    else:
        os.killpg(child.pid, signo)
    status = child.wait()
    print("exit %d" % status if status >= 0 else "killed by " + signal.Signals(-status).name)
    if driver_only:
        print("no process left" if wait_for_group_end(child.pid) else "processes left")


main()
