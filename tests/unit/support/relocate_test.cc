// Relocation of configured directories from where the program really runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "path_fixtures.h"
#include "support/relocate.h"

namespace {

// Each configured directory ends in a slash. These three serve as the installed layout that a
// program's real location is compared against.
const char *const bin_dir = "/usr/local/pell12/bin/";
const char *const lib_dir = "/usr/local/pell12/lib/quarn/";
const char *const libexec_dir = "/usr/local/pell12/libexec/quarn/";

// relocate_prefix returns a heap string or null; null shows as "(none)".
std::string relocated(const std::string &name, const char *from, const char *to, bool resolve) {
  char *result = relocate_prefix(name.c_str(), from, to, resolve);
  std::string out = result ? result : "(none)";
  free(result);
  return out;
}

// PATH points nowhere, so no bare name can be found. For example, "/opt/x/bin/quarn++" with
// bin_dir to lib_dir: the two directories share "/usr/local/pell12/", bin_dir has one more part
// ("bin"), so one ".." plus "lib/quarn/" follows the program's directory. A program already in the
// configured directory gives none.
TEST(relocate, absolute_names) {
  scoped_env path("PATH", "/nonexistent-quarn-dir");
  struct row {
    const char *name;
    const char *from;
    const char *to;
    const char *want;
  };
  const row rows[] = {
      {"/opt/x/bin/quarn++", bin_dir, lib_dir, "/opt/x/bin/../lib/quarn/"},
      {"/usr/local/pell12/bin/quarn++", bin_dir, lib_dir, "(none)"},
      {"/opt/x/bin/quarn++", bin_dir, libexec_dir, "/opt/x/bin/../libexec/quarn/"},
      {"/opt/q/lib/quarn/quarn", lib_dir, libexec_dir, "/opt/q/lib/quarn/../../libexec/quarn/"},
      {"/usr/local/pell12/lib/quarn/quarn", lib_dir, libexec_dir, "(none)"},
      // A doubled slash stays where it was.
      {"/opt//x/bin/quarn++", bin_dir, lib_dir, "/opt//x/bin/../lib/quarn/"},
      // Same depth as the configured directory but elsewhere.
      {"/a/b/c/d/quarn++", bin_dir, lib_dir, "/a/b/c/d/../lib/quarn/"},
      // Only the root in common; then nothing in common at all.
      {"/opt/x/bin/quarn++", bin_dir, "/srv/lib/", "/opt/x/bin/../../../../srv/lib/"},
      {"/opt/x/bin/quarn++", bin_dir, "srv/lib/", "(none)"},
      {"", bin_dir, lib_dir, "(none)"},
      {"/opt/x/bin/quarn++", "", lib_dir, "(none)"},
      {"/opt/x/bin/quarn++", bin_dir, "", "(none)"},
  };
  // Every row gives the same answer with and without resolve.
  for (const row &r : rows)
    for (bool resolve : {false, true})
      EXPECT_EQ(relocated(r.name, r.from, r.to, resolve), r.want) << r.name << " " << resolve;
  // A null in any of the three arguments gives null.
  EXPECT_EQ(relocate_prefix(nullptr, bin_dir, lib_dir, false), nullptr);
  EXPECT_EQ(relocate_prefix("/opt/x/bin/quarn++", nullptr, lib_dir, false), nullptr);
  EXPECT_EQ(relocate_prefix("/opt/x/bin/quarn++", bin_dir, nullptr, false), nullptr);
}

// The PATH search skips a missing directory, a directory with the program's name and a file
// without execute bits. The trailing slash on the last PATH entry does not show up doubled in the
// result.
TEST(relocate, bare_name_found_along_path) {
  scratch_dir dir;
  std::string bin = dir.make_dir("elsewhere/bin");
  dir.make_dir("decoy/quarn++");             // a directory of that name is no program
  dir.make_file("plain/quarn++", "x", 0644); // nor is a file without execute bits
  dir.make_file("elsewhere/bin/quarn++", "#!/bin/sh\n", 0755);
  std::string path =
      dir.path("nothing") + ":" + dir.path("decoy") + ":" + dir.path("plain") + ":" + bin + "/";
  scoped_env env("PATH", path.c_str());
  EXPECT_EQ(relocated("quarn++", bin_dir, lib_dir, false), bin + "/../lib/quarn/");
  EXPECT_EQ(relocated("quarn++", bin_dir, lib_dir, true), bin + "/../lib/quarn/");
}

// A bare name that no PATH directory holds gives none, also when the working
// directory holds a program of that name: the installation is never taken to
// be relative to wherever the program was started from.
TEST(relocate, bare_name_not_found_is_not_relocated) {
  scratch_dir dir;
  dir.make_file("work/quarn++", "#!/bin/sh\n", 0755);
  // getcwd(nullptr, 0) allocates the name, which is freed after changing back.
  char *old_cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path("work").c_str()), 0);
  {
    scoped_env env("PATH", dir.path("empty").c_str());
    for (bool resolve : {false, true}) {
      EXPECT_EQ(relocated("quarn-not-here", bin_dir, lib_dir, resolve), "(none)") << resolve;
      EXPECT_EQ(relocated("quarn++", bin_dir, lib_dir, resolve), "(none)") << resolve;
      EXPECT_EQ(relocated("quarn++", bin_dir, libexec_dir, resolve), "(none)") << resolve;
    }
    scoped_env no_path("PATH", nullptr);
    for (bool resolve : {false, true})
      EXPECT_EQ(relocated("quarn++", bin_dir, lib_dir, resolve), "(none)") << resolve;
  }
  EXPECT_EQ(chdir(old_cwd), 0);
  free(old_cwd);
}

TEST(relocate, empty_path_piece_means_the_current_directory) {
  scratch_dir dir;
  dir.make_file("quarn++", "#!/bin/sh\n", 0755);
  char *old_cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.root().c_str()), 0);
  {
    // The empty piece between the two colons stands for the current directory. Unresolved it gives
    // "./", and resolved it gives the directory's absolute name.
    scoped_env env("PATH", (dir.path("none") + "::/nonexistent-quarn-dir").c_str());
    EXPECT_EQ(relocated("quarn++", bin_dir, lib_dir, false), "./../lib/quarn/");
    EXPECT_EQ(relocated("quarn++", bin_dir, lib_dir, true), dir.root() + "/../lib/quarn/");
  }
  EXPECT_EQ(chdir(old_cwd), 0);
  free(old_cwd);
}

TEST(relocate, symbolic_link_resolved_or_kept) {
  scratch_dir dir;
  std::string real = dir.make_file("opt/q/bin/quarn++", "#!/bin/sh\n", 0755);
  std::string link = dir.make_dir("usr/bin") + "/quarn++";
  // The link lives in usr/bin but points at the file in opt/q/bin. Resolving relocates from the
  // target's directory; not resolving relocates from the link's.
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(relocated(link, bin_dir, lib_dir, true), dir.path("opt/q/bin/../lib/quarn/"));
  EXPECT_EQ(relocated(link, bin_dir, lib_dir, false), dir.path("usr/bin/../lib/quarn/"));
  // Resolving also removes a doubled slash; the unresolved name keeps it.
  std::string doubled = dir.path("opt//q/bin/quarn++");
  EXPECT_EQ(relocated(doubled, bin_dir, lib_dir, true), dir.path("opt/q/bin/../lib/quarn/"));
  EXPECT_EQ(relocated(doubled, bin_dir, lib_dir, false), dir.path("opt//q/bin/../lib/quarn/"));
}

} // namespace

namespace {

// Gives the full program name that resolve_program_name finds, or "(none)".
std::string resolved_once(const char *name, bool resolve) {
  char *program = resolve_program_name(name, resolve);
  std::string out = program ? program : "(none)";
  free(program);
  return out;
}

// The driver resolves its name once and relocates both directories from that.
TEST(relocate, resolving_once_gives_the_same_directories) {
  scratch_dir dir;
  std::string real = dir.make_file("opt/q/bin/quarn++", "#!/bin/sh\n", 0755);
  std::string link = dir.make_dir("usr/bin") + "/quarn++";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  scoped_env env("PATH", (dir.path("none") + ":" + dir.path("usr/bin")).c_str());
  struct row {
    std::string name;
    bool resolve;
    std::string want_path;
  };
  // A bare name without resolve becomes its PATH directory joined with the name; with resolve it
  // becomes the link's target.
  const row rows[] = {
      {link, true, real},
      {link, false, link},
      {"quarn++", true, real},
      {"quarn++", false, dir.path("usr/bin/quarn++")},
      {"quarn-not-here", false, "(none)"},
      {"quarn-not-here", true, "(none)"},
  };
  for (const row &r : rows) {
    std::string once = resolved_once(r.name.c_str(), r.resolve);
    EXPECT_EQ(once, r.want_path) << r.name;
    for (const char *to : {lib_dir, libexec_dir}) {
      // "(none)" goes back to nullptr so that relocate_prefix returns null, matching relocated's
      // "(none)". Relocating the once-resolved name without resolve must equal relocating the raw
      // name with it.
      char *from_once = relocate_prefix(once == "(none)" ? nullptr : once.c_str(), bin_dir, to, false);
      EXPECT_EQ(from_once ? from_once : "(none)", relocated(r.name, bin_dir, to, r.resolve))
          << r.name << " " << to;
      free(from_once);
    }
  }
  EXPECT_EQ(resolve_program_name(nullptr, true), nullptr);
}

} // namespace
