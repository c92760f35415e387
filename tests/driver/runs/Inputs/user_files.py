#!/usr/bin/env python3
"""user_files.py SCRATCH FAILING FILE... -- COMMAND...: runs COMMAND twice, each
time in a fresh working directory SCRATCH/work holding the user's FILEs (each
written with a text of its own; NEW=OLD makes NEW a hard link of OLD), with
SCRATCH/tmp as TMPDIR and the stand-in toolchain's run log SCRATCH/log. The
first run is as given, the second with the stand-in FAILING made to fail
(QUARN_SIM_FAIL=FAILING:1). For each run it prints the exit status, standard
error, the stand-ins that ran with their arguments (the temporary directory
shown as TMP), the FILEs that changed or went missing ("unchanged" when
none did), the other files left in the working directory and the number of files left in
TMPDIR. LINK->TARGET makes LINK a symbolic link to TARGET; it stays unchanged
while it is still that link (TARGET is reported as a FILE of its own)."""
import json
import os
import shutil
import subprocess
import sys


def content(name):
    return "%s, as the user wrote it\n" % name


def make_files(work, specs):
    names = []
    for spec in specs:
        if "->" in spec:
            link, target = spec.split("->", 1)
            os.symlink(target, os.path.join(work, link))
            names.append(link)
        elif "=" in spec:
            new, old = spec.split("=", 1)
            os.link(os.path.join(work, old), os.path.join(work, new))
            names.append(new)
        else:
            with open(os.path.join(work, spec), "w") as out:
                out.write(content(spec))
            names.append(spec)
    return names


def fate(work, name, originals, links):
    path = os.path.join(work, name)
    if not os.path.lexists(path):
        return "missing"
    if name in links:
        # The link itself; what it points to is reported as a file of its own.
        same = os.path.islink(path) and os.readlink(path) == links[name]
        return "unchanged" if same else "changed"
    with open(path) as source:
        return "unchanged" if source.read() == originals[name] else "changed"


def report_runs(log, tmp):
    if not os.path.exists(log):
        return
    with open(log, encoding="utf-8") as lines:
        for line in lines:
            run = json.loads(line)
            words = [word.replace(tmp + "/", "TMP/") for word in run["argv"][1:]]
            print("ran %s: %s" % (run["name"], " ".join(words)))


def run(scratch, specs, command, settings, title):
    shutil.rmtree(scratch, ignore_errors=True)
    work, tmp, log = (os.path.join(scratch, name) for name in ("work", "tmp", "log"))
    os.makedirs(work)
    os.makedirs(tmp)
    names = make_files(work, specs)
    originals = {}
    links = {name: os.readlink(os.path.join(work, name))
             for name in names if os.path.islink(os.path.join(work, name))}
    for name in names:
        if name not in links:
            with open(os.path.join(work, name)) as source:
                originals[name] = source.read()
    env = dict(os.environ, TMPDIR=tmp, QUARN_SIM_LOG=log, **settings)
    result = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    print("== " + title)
    print("exit %d" % result.returncode)
    for line in result.stderr.splitlines():
        print("stderr: " + line)
    report_runs(log, tmp)
    fates = ["%s %s" % (name, fate(work, name, originals, links)) for name in names]
    touched = [text for text in fates if not text.endswith(" unchanged")]
    print("user files: " + (", ".join(touched) if touched else "unchanged"))
    made = sorted(set(os.listdir(work)) - set(names))
    print("made: " + (" ".join(made) if made else "nothing"))
    print("left in TMPDIR: %d" % len(os.listdir(tmp)))


def main():
    if "--" not in sys.argv or sys.argv.index("--") < 3:
        sys.exit(__doc__)
    split = sys.argv.index("--")
    scratch, failing = sys.argv[1], sys.argv[2]
    specs, command = sys.argv[3:split], sys.argv[split + 1:]
    run(scratch, specs, command, {}, "as given")
    run(scratch, specs, command, {"QUARN_SIM_FAIL": failing + ":1"}, failing + " failing")


main()
