#!/usr/bin/env bash
# autoconf, automake and libtool, configured in cross mode for the suite's
# target with CXX and CC set to quarn++ and the archive tools to its wrappers:
# libtool learns the toolchain by probing it, then builds, links and installs
# a shared and a static library and a program, and rebuilds exactly the
# objects whose headers changed. The build machine's compilers and binary
# tools are out of reach: only the staged tree and a PATH of the machine's
# other programs, with a tripwire in place of each of those tools.
#   autotools.sh STAGE SCRATCH
set -euo pipefail
stage=$1 scratch=$2
source "$(dirname "$0")/lib.sh"
for program in autoreconf autoconf automake libtoolize make perl m4; do need_program "$program"; done
new_scratch autotools
target=aarch64-rivet-freebsd13.4
prefix=/opt/greet

# The machine's programs without its compilers, preprocessors and binary
# tools; those that configure would pick up are tripwires that log and fail.
hostbin=$scratch/hostbin tripwires=$scratch/tripwires.log
mkdir -p "$hostbin"
cp -sn /usr/bin/* /bin/* "$hostbin/" 2>/dev/null || true
find "$hostbin" -maxdepth 1 \( -name cc -o -name 'c++*' -o -name 'c89*' -o -name 'c99*' -o -name 'cpp*' \
  -o -name 'gcc*' -o -name 'g++*' -o -name 'clang*' -o -name '*-linux-gnu*' -o -name 'llvm-*' -o -name 'lld*' \
  -o -name ld -o -name 'ld.*' -o -name as -o -name ar -o -name nm -o -name ranlib -o -name strip \
  -o -name objcopy -o -name objdump -o -name readelf -o -name ccache -o -name 'distcc*' \) -delete
for tool in cc c++ cpp gcc g++ clang clang++ ar as ld nm ranlib strip objcopy objdump; do
  printf '#!/bin/sh\necho "$0 $*" >> "%s"\nexit 1\n' "$tripwires" > "$hostbin/$tool"
  chmod +x "$hostbin/$tool"
done
export PATH=$stage/bin:$hostbin

cd "$scratch/project"
autoreconf -fi > ../autoreconf.log 2>&1 || { cat ../autoreconf.log; fail "autoreconf failed"; }

# Configure: every probe answered by the staged tree.
clear_log
./configure --host=$target --prefix=$prefix CXX="$quarn" CC="$quarn" AR="$stage/bin/quarn-ar" \
  NM="$stage/bin/quarn-nm" RANLIB="$stage/bin/quarn-ranlib" > ../configure.log 2>&1 ||
  { cat ../configure.log; fail "configure failed (config.log in $scratch/project)"; }
grep -qx "CXXCPP = $quarn -E" Makefile || fail "the C++ preprocessor is not the driver: $(grep '^CXXCPP' Makefile)"
# Each question gets this answer every time it is asked (once per language).
while read -r line; do
  question=${line%%... *}...
  expect_equal "configure's answers" "$line" "$(grep -F -- "$question " ../configure.log | sort -u)"
done <<CONFIGURE
checking if the linker ($stage/$target/bin/ld) is GNU ld... yes
checking command to parse $stage/bin/quarn-nm output from $quarn object... ok
checking how to hardcode library paths into programs... immediate
checking whether to build shared libraries... yes
checking whether to build static libraries... yes
CONFIGURE
expect_equal "strip found" "STRIP=\"$target-strip\"" "$(./libtool --config | grep -m1 '^STRIP=')"

# The words of the link that wrote OUTPUT, one per line, then "driver" and the
# driver that ran it (TETHER_QUARN).
link_words() {
  python3 - "$QUARN_SIM_LOG" "$1" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    run = json.loads(line)
    argv = run["argv"]
    if run["name"] == "tether" and sys.argv[2] in [argv[i + 1] for i in range(len(argv) - 1) if argv[i] == "-o"]:
        print("\n".join(argv[1:]))
        print("driver\n" + run["env"].get("TETHER_QUARN", "none"))
PY
}
# True when the lines of WORDS hold the WORDs in a row. The callers list them
# separated by '|'.
#   has_words WORDS WORD...
has_words() {
  python3 -c 'import sys
lines, want = sys.argv[1].split("\n"), sys.argv[2:]
sys.exit(not any(lines[i:i + len(want)] == want for i in range(len(lines))))' "$@"
}

# A full build: each source compiled once for the program, the library's
# twice (shared and static objects); the shared library linked by quarn++
# with the C++ runtime and its soname, the program with its run path.
clear_log
make > ../make.log 2>&1 || { cat ../make.log; fail "make failed"; }
expect_equal "full build compiles" "greet.cc greet.cc main.cc" "$(compiled_sources)"
library=$(link_words .libs/libgreet.so.0.0.0)
for words in "-Bshareable" "-lstdc++" "-soname|libgreet.so.0" "driver|$quarn"; do
  IFS='|' read -ra words <<<"$words"
  has_words "$library" "${words[@]}" || fail "the shared link lacks [${words[*]}]: $library"
done
expect_equal "shared library" "tether (quarn stand-in) linked shared object|soname libgreet.so.0" \
  "$(head -2 .libs/libgreet.so.0.0.0 | paste -sd'|')"
program=$(link_words .libs/app)
for words in "./.libs/libgreet.so" "-rpath|$prefix/lib" "-lstdc++" "driver|$quarn"; do
  IFS='|' read -ra words <<<"$words"
  has_words "$program" "${words[@]}" || fail "the program's link lacks [${words[*]}]: $program"
done
expect_equal "archive members" "greet.o" "$("$stage/bin/quarn-ar" t .libs/libgreet.a)"
"$stage/bin/quarn-nm" .libs/libgreet.a | grep -qx "0000000000000000 T greet" ||
  fail "the archive's object does not define greet: $("$stage/bin/quarn-nm" .libs/libgreet.a)"

# Nothing changed: nothing runs.
clear_log
make > ../make.log 2>&1 || { cat ../make.log; fail "make failed"; }
[ ! -s "$QUARN_SIM_LOG" ] || fail "a no-op rebuild ran: $(log_runs)"

# Installed under DESTDIR: the library with its links, the archive (indexed
# again by ranlib), the libtool file, the program and the header.
dest=$scratch/dest
clear_log
make install DESTDIR="$dest" > ../install.log 2>&1 || { cat ../install.log; fail "make install failed"; }
grep -F '"name":"ranlib"' "$QUARN_SIM_LOG" | grep -qF "\"$dest$prefix/lib/libgreet.a\"]" ||
  fail "ranlib did not index the installed archive: $(log_runs)"
cd "$dest$prefix"
expect_equal "installed library" "tether (quarn stand-in) linked shared object" "$(head -1 lib/libgreet.so.0.0.0)"
expect_equal "library links" "libgreet.so.0.0.0 libgreet.so.0.0.0" \
  "$(readlink lib/libgreet.so.0) $(readlink lib/libgreet.so)"
expect_equal "installed archive" "greet.o" "$("$stage/bin/quarn-ar" t lib/libgreet.a)"
grep -qx "dlname='libgreet.so.0'" lib/libgreet.la || fail "libgreet.la: $(cat lib/libgreet.la)"
grep -qx "libdir='$prefix/lib'" lib/libgreet.la || fail "libgreet.la: $(cat lib/libgreet.la)"
expect_equal "installed program" "tether (quarn stand-in) linked" "$(head -1 bin/app)"
cmp include/greet.h "$scratch/project/greet.h" || fail "greet.h is not installed"
cd "$scratch/project"

# A header changed: exactly the objects that include it, then the links.
expect_header_rebuilds "" app make --no-print-directory -s <<'HEADERS'
banner.h 1 main.cc
greet.h 2 greet.cc greet.cc main.cc
HEADERS

[ ! -e "$tripwires" ] || fail "the build machine's tools ran: $(cat "$tripwires")"
echo "autotools client: pass"
