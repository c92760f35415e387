# Writes a spec file whose "link" text gains -lfoo inside DEPTH nested
# conditional groups, each true when -c is not given.
import sys

depth = int(sys.argv[1])
sys.stdout.write("*link:\n+ " + "%{!c:" * depth + "-lfoo" + "}" * depth + "\n\n")
