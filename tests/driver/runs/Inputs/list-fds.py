#!/usr/bin/env python3
"""list-fds.py OUT PROGRAM [ARG...]: appends one line "N -> TARGET" for each
descriptor this process was started with to OUT, then becomes PROGRAM."""
import os
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    lines = []
    for name in sorted(os.listdir("/proc/self/fd"), key=int):
        try:
            lines.append("%s -> %s\n" % (name, os.readlink("/proc/self/fd/" + name)))
        except OSError:
            pass  # the descriptor of the listing itself, closed by now
    with open(sys.argv[1], "a") as out:
        out.writelines(lines)
    os.execv(sys.argv[2], sys.argv[2:])


main()
