// What nesting costs a user spec file: "*link:" gains "-lfoo" inside N
// nested groups ("%{!c:" N times, "-lfoo", "}" N times), and, for comparison,
// a flat text of about the same length (N/2 groups side by side, each
// "%{!c:-lfoo}"). Each file is given to `quarn++ -### -specs=FILE hello.cc -o
// hello`, started with fork, exec and wait4 in a scratch directory under
// $TMPDIR (default /tmp); the table gives the median wall time of RUNS starts
// and the child's peak resident set. Time and memory should grow with the
// length of the text, whatever the depth.
// Usage: bench_spec_nesting [RUNS]   (RUNS defaults to 11)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_child.h"

namespace {

bool write_file(const std::string &name, const std::string &text) {
  FILE *f = fopen(name.c_str(), "w");
  if (!f)
    return false;
  fwrite(text.data(), 1, text.size(), f);
  return fclose(f) == 0;
}

std::string repeated(const char *piece, int count) {
  std::string text;
  for (int i = 0; i < count; i++)
    text += piece;
  return text;
}

} // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 11;
  if (runs < 1) {
    fprintf(stderr, "usage: %s [RUNS]\n", argv[0]);
    return 2;
  }
  const char *tmpdir = getenv("TMPDIR");
  std::string scratch = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/bench-spec-nesting-XXXXXX";
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0 ||
      !write_file("hello.cc", "int main() { return 0; }\n")) {
    perror("bench_spec_nesting: scratch directory");
    return 1;
  }
  const std::string quarn = std::string(QUARN_BENCH_STAGE) + "/bin/quarn++";
  printf("%-8s %8s %12s %10s %14s %8s\n", "text", "N", "bytes", "median ms", "peak RSS KiB",
         "status");
  for (int n : {1000, 10000, 20000, 100000}) {
    for (bool nested : {true, false}) {
      std::string body = nested ? repeated("%{!c:", n) + "-lfoo" + std::string(n, '}')
                                : repeated("%{!c:-lfoo}", n / 2);
      std::string name = std::string(nested ? "nested" : "flat") + std::to_string(n) + ".specs";
      if (!write_file(name, "*link:\n+ " + body + "\n\n")) {
        perror("bench_spec_nesting: spec file");
        return 1;
      }
      std::vector<double> wall;
      child_run last;
      long peak = 0;
      for (int r = 0; r < runs; r++) {
        if (!run_child({quarn, "-###", "-specs=" + name, "hello.cc", "-o", "hello"},
                       {"LC_ALL=C", "PATH=/usr/bin:/bin", "TMPDIR=" + scratch}, nullptr, &last)) {
          perror("bench_spec_nesting: start");
          return 1;
        }
        wall.push_back(last.wall_ms);
        peak = std::max(peak, last.usage.ru_maxrss);
      }
      std::sort(wall.begin(), wall.end());
      printf("%-8s %8d %12zu %10.2f %14ld %8d\n", nested ? "nested" : "flat", n, body.size(),
             wall[wall.size() / 2], peak, last.status);
      unlink(name.c_str());
    }
  }
  unlink("hello.cc");
  if (chdir("/") == 0)
    rmdir(scratch.c_str());
  return 0;
}
