#!/usr/bin/env python3
"""deep_tmpdir.py ROOT ROOM COMMAND...: makes a directory under ROOT whose path
is so long that a file name of ROOM characters just fits in it (the whole path
is one character short of the system's PATH_MAX), and runs COMMAND with that
directory as TMPDIR. Prints how COMMAND ended ("exit N" or "killed by
SIGNAME"), its standard error with the directory shown as DEEP, and how many
files are left in the directory."""
import os
import signal
import subprocess
import sys


def deep_directory(root, room):
    os.makedirs(root, exist_ok=True)
    root = os.path.abspath(root)
    path_max = os.pathconf(root, "PC_PATH_MAX")
    # The directory, a '/', then ROOM characters: PATH_MAX - 1 in all, the
    # terminating byte being the last one PATH_MAX counts.
    length = path_max - 1 - 1 - room
    path = root
    while len(path) < length:
        step = min(200, length - len(path) - 1)
        if step < 1:
            # One character left over: lengthen the last component instead.
            path += "d"
            break
        path = os.path.join(path, "d" * step)
    os.makedirs(path)
    assert len(path) == length, (len(path), length)
    return path


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    root, room, command = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    deep = deep_directory(root, room)
    env = dict(os.environ, TMPDIR=deep)
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    status = result.returncode
    print("exit %d" % status if status >= 0 else "killed by " + signal.Signals(-status).name)
    sys.stdout.write(result.stderr.replace(deep, "DEEP"))
    print("left in TMPDIR: %d" % len(os.listdir(deep)))


main()
