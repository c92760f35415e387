// Temporary files: the directory choice, unique names, the two deletion lists,
// the exit cleanup and the signal handler.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "path_fixtures.h"
#include "diagnostics/diagnostic.h"
#include "support/execute.h"
#include "support/pipeline.h"
#include "support/temp_files.h"

namespace {

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone;
// the removal test relies on this to see that the link itself survives.
bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Walks the list from its head along next, so names come back in list order; the expectations
// below show that order is newest first.
std::vector<std::string> list_names(temp_file_entry *list) {
  std::vector<std::string> names;
  for (temp_file_entry *entry = list; entry; entry = entry->next)
    names.push_back(entry->name);
  return names;
}

// The lists are process-wide: every test starts and ends with them empty.
class temp_files_test : public ::testing::Test {
protected:
  void SetUp() override { empty_lists(); }
  // exec_state is reset too, so a verbose flag set by one test does not carry into the next.
  void TearDown() override {
    empty_lists();
    exec_state = execute_state{};
  }
  static void empty_lists() {
    // Storing null just drops the heads, so nothing noted by one test is seen or deleted by
    // another.
    always_delete_list.store(nullptr);
    failure_delete_list.store(nullptr);
  }
  scratch_dir dir;
};

// temp_dir is fixed for the life of a process, so each choice is made in a
// child process; the chosen directory comes back through a pipe.
std::string temp_dir_in_child(const char *tmpdir, const char *tmp, const char *temp) {
  // The pipe is made before fork so that both processes share it: the child writes and the parent
  // reads.
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t child = fork();
  // Each variable is either set or explicitly unset, so a value from the test runner's own
  // environment cannot leak into a case.
  if (child == 0) {
    close(fds[0]);
    const char *values[] = {tmpdir, tmp, temp};
    const char *names[] = {"TMPDIR", "TMP", "TEMP"};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    // make_temp_name creates the file as well as naming it, so the child removes it before
    // reporting the directory and the name, separated by a newline.
    char *name = make_temp_name(".s");
    std::string text = std::string(temp_dir()) + "\n" + name;
    unlink(name);
    ssize_t written = write(fds[1], text.data(), text.size());
    // _exit skips atexit handlers and test teardown in the child; a short write gives exit status
    // 1, which the parent checks.
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // The parent must close its copy of the write end, or the read loop below would never see end of
  // file.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  // Reads until end of file, which comes when the child exits and its write end closes.
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, got);
  close(fds[0]);
  int status;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return text;
}

TEST_F(temp_files_test, directory_choice_falls_back_in_order) {
  std::string d1 = dir.make_dir("one"), d2 = dir.make_dir("two");
  std::string missing = dir.path("missing");
  std::string file = dir.make_file("plain");
  std::string d1_slash = d1 + "/";
  struct {
    const char *tmpdir, *tmp, *temp;
    std::string expected;
  } cases[] = {
      {d1.c_str(), d2.c_str(), nullptr, d1 + "/"},
      {missing.c_str(), nullptr, d2.c_str(), d2 + "/"},
      {missing.c_str(), d1.c_str(), d2.c_str(), d1 + "/"},
      {file.c_str(), nullptr, d2.c_str(), d2 + "/"},
      {"", nullptr, d1.c_str(), d1 + "/"},
      // A trailing '/' is doubled rather than checked for.
      {d1_slash.c_str(), nullptr, nullptr, d1 + "//"},
      {nullptr, nullptr, nullptr, "/tmp//"},
      {missing.c_str(), missing.c_str(), missing.c_str(), "/tmp//"},
  };
  // Each case gets a fresh child, because the first call to temp_dir fixes the choice. A missing
  // path, a plain file and an empty string are all skipped in favour of the next variable; with
  // none usable the result is "/tmp//".
  for (const auto &c : cases) {
    std::string text = temp_dir_in_child(c.tmpdir, c.tmp, c.temp);
    size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(text.substr(0, newline), c.expected);
    // The name: the directory, "cc", six unique characters and the suffix.
    std::string name = text.substr(newline + 1);
    // rfind with position 0 is a starts-with check: the name must begin with the directory
    // followed by "cc".
    EXPECT_EQ(name.rfind(c.expected + "cc", 0), 0u) << name;
    // For a directory string of length L the name is L + 10 long: 2 for "cc", 6 unique characters
    // and 2 for ".s".
    EXPECT_EQ(name.size(), c.expected.size() + 2 + 6 + 2) << name;
    EXPECT_EQ(name.substr(name.size() - 2), ".s");
  }
}

TEST_F(temp_files_test, made_names_are_new_empty_files) {
  // With the umask cleared, a 0600 mode shows that make_temp_name restricts the permissions itself
  // rather than relying on the umask.
  mode_t saved_umask = umask(0);
  char *first = make_temp_name(".o");
  char *second = make_temp_name(".o");
  umask(saved_umask);
  EXPECT_STRNE(first, second);
  for (char *name : {first, second}) {
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Readable and writable by the user alone, whatever the umask allows.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    EXPECT_EQ(st.st_size, 0);
    unlink(name);
    // The returned name is released with free, so the caller owns heap memory.
    free(name);
  }
}

TEST_F(temp_files_test, prefix_replaces_cc) {
  char *name = make_temp_name_with_prefix("xy", ".i");
  std::string text = name;
  unlink(name);
  free(name);
  // Stripping the directory leaves "xy", six characters and ".i": 2 + 6 + 2 = 10.
  std::string base = text.substr(strlen(temp_dir()));
  EXPECT_EQ(base.substr(0, 2), "xy");
  EXPECT_EQ(base.size(), 2u + 6 + 2);
}

// The second argument puts a name on the always list and the third on the failure list. A repeat
// on the same list is ignored, while one name may sit on both lists.
TEST_F(temp_files_test, a_name_is_recorded_once_per_list) {
  note_temp_file("a.o", true, false);
  note_temp_file("a.o", true, false);
  note_temp_file("b.o", true, true);
  note_temp_file("b.o", false, true);
  note_temp_file("c.o", false, true);
  EXPECT_EQ(list_names(always_delete_list.load()), (std::vector<std::string>{"b.o", "a.o"}));
  EXPECT_EQ(list_names(failure_delete_list.load()), (std::vector<std::string>{"c.o", "b.o"}));
}

TEST_F(temp_files_test, recorded_names_are_copies) {
  char name[] = "copy.o";
  note_temp_file(name, true, true);
  // Changing the caller's buffer after noting must not change the recorded name.
  name[0] = 'X';
  EXPECT_EQ(list_names(always_delete_list.load()), std::vector<std::string>{"copy.o"});
  EXPECT_EQ(list_names(failure_delete_list.load()), std::vector<std::string>{"copy.o"});
}

TEST_F(temp_files_test, removal_deletes_plain_files_only) {
  std::string plain = dir.make_file("plain.o", "x");
  std::string now_dir = dir.make_dir("now-a-dir.o");
  std::string missing = dir.path("missing.o");
  std::string failure_only = dir.make_file("failure.o", "x");
  // A name that became a symbolic link: neither it nor what it points to goes.
  std::string target = dir.make_file("target.o", "x");
  std::string link = dir.path("now-a-link.o");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // Each of these goes on the always list only; failure_only is on the failure list alone and must
  // be left untouched.
  for (const std::string &name : {plain, now_dir, missing, link})
    note_temp_file(name.c_str(), true, false);
  note_temp_file(failure_only.c_str(), false, true);
  // /dev/null is a device, not a regular file, so it must survive.
  note_temp_file("/dev/null", true, false);

  exec_state.verbose = true;
  // The error count is read first, so the check is relative to whatever earlier tests left behind.
  int errors = global_dc->kind_count[KIND_ERROR];
  testing::internal::CaptureStderr();
  remove_temp_files();
  // Even with verbose on, skipping a directory, a missing file, a link or a device prints nothing
  // and adds no error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(global_dc->kind_count[KIND_ERROR], errors);

  EXPECT_FALSE(exists(plain));
  EXPECT_TRUE(exists(now_dir));
  EXPECT_TRUE(exists("/dev/null"));
  EXPECT_TRUE(exists(link));
  EXPECT_TRUE(exists(target));
  EXPECT_TRUE(exists(failure_only));
  // After removal the always list is emptied.
  EXPECT_EQ(always_delete_list.load(), nullptr);
}

TEST_F(temp_files_test, failure_files_removed_and_list_kept_until_forgotten) {
  std::string object = dir.make_file("x.o", "x");
  note_temp_file(object.c_str(), false, true);
  // remove_failure_files deletes the files but keeps the list; only forget_failure_files empties
  // it, without deleting anything.
  remove_failure_files();
  EXPECT_FALSE(exists(object));
  EXPECT_EQ(list_names(failure_delete_list.load()), std::vector<std::string>{object});
  forget_failure_files();
  EXPECT_EQ(failure_delete_list.load(), nullptr);

  // A successful compilation's output is forgotten, so it survives a later failure.
  std::string kept = dir.make_file("kept.o", "x");
  note_temp_file(kept.c_str(), false, true);
  forget_failure_files();
  remove_failure_files();
  EXPECT_TRUE(exists(kept));
}

// procfs refuses to unlink its files, even for root.
const char *const undeletable = "/proc/self/status";

TEST_F(temp_files_test, deletion_failure_reported_only_under_verbose) {
  struct stat st;
  ASSERT_EQ(stat(undeletable, &st), 0);
  ASSERT_TRUE(S_ISREG(st.st_mode));
  // The same undeletable name is noted on each pass because remove_temp_files empties the list.
  // Only under verbose is the failure printed as "path: " followed by the reason, and counted as
  // an error.
  for (bool verbose : {false, true}) {
    exec_state.verbose = verbose;
    note_temp_file(undeletable, true, false);
    int errors = global_dc->kind_count[KIND_ERROR];
    testing::internal::CaptureStderr();
    remove_temp_files();
    std::string err = testing::internal::GetCapturedStderr();
    if (verbose) {
      EXPECT_NE(err.find(std::string(undeletable) + ": "), std::string::npos) << err;
      EXPECT_EQ(global_dc->kind_count[KIND_ERROR], errors + 1);
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(global_dc->kind_count[KIND_ERROR], errors);
    }
  }
}

// The exit cleanup is registered first thing, as the driver does. These run
// in a freshly started copy of the test program, so that no registration made
// by an earlier test interferes; it finds the parent's scratch directory in
// the environment.
class temp_files_exit_test : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Only the instance that created the scratch directory unsets the variable; a re-executed copy
  // inherits it and never creates one.
  void TearDown() override {
    if (scratch)
      unsetenv(variable);
  }
  // The first call in the parent makes the scratch directory and publishes it through the
  // environment; the death-test child reads the same variable and so builds paths into the
  // parent's directory.
  std::string path(const char *name) {
    if (!getenv(variable)) {
      scratch = std::make_unique<scratch_dir>();
      setenv(variable, scratch->root().c_str(), 1);
    }
    return std::string(getenv(variable)) + "/" + name;
  }
  static std::string make_file(const std::string &path) {
    FILE *file = fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    // The file gets content so that a partial output is being removed, not an empty placeholder.
    fputs("half", file);
    fclose(file);
    return path;
  }
  static constexpr const char *variable = "QUARN_TEST_EXIT_DIR";
  std::unique_ptr<scratch_dir> scratch;
};

TEST_F(temp_files_exit_test, exit_cleanup_is_silent) {
  std::string object = make_file(path("a.o"));
  // The "^$" pattern requires empty stderr: at exit the undeletable file is skipped without a word
  // even under verbose, while the real object is still removed.
  EXPECT_EXIT(
      {
        atexit(remove_temp_files);
        exec_state.verbose = true;
        note_temp_file(undeletable, true, false);
        note_temp_file(object.c_str(), true, false);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_FALSE(exists(object));
}

TEST_F(temp_files_exit_test, failure_files_removed_at_exit_only_after_fatal_error) {
  for (bool fatal : {false, true}) {
    std::string temp = make_file(path("t.s"));
    std::string output = make_file(path(fatal ? "fatal.o" : "plain.o"));
    // A plain exit(1) removes only the always list's temp file and keeps the output; after
    // fatal_error the output goes too. The empty pattern leaves the fatal message unchecked.
    EXPECT_EXIT(
        {
          atexit(remove_temp_files);
          note_temp_file(temp.c_str(), true, false);
          note_temp_file(output.c_str(), false, true);
          if (fatal)
            fatal_error(UNKNOWN_LOCATION, "something broke");
          exit(1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(exists(temp));
    EXPECT_EQ(exists(output), !fatal);
  }
}

// As a fatal error ends it: the message, then the temporary files and the
// failure files made so far go too.
TEST_F(temp_files_exit_test, creation_failure_ends_the_run_with_the_message) {
  std::string gone = path("gone");
  mkdir(gone.c_str(), 0755);
  std::string temp = make_file(path("t.s"));
  std::string output = make_file(path("out.o"));
  // temp_dir is called while the directory exists, so it is chosen and fixed; removing it
  // afterwards makes the file creation fail with ENOENT.
  EXPECT_EXIT(
      {
        atexit(remove_temp_files);
        note_temp_file(temp.c_str(), true, false);
        note_temp_file(output.c_str(), false, true);
        setenv("TMPDIR", gone.c_str(), 1);
        temp_dir();
        rmdir(gone.c_str());
        make_temp_name(".o");
      },
      ::testing::ExitedWithCode(1),
      "^Cannot create temporary file in " + gone + "/: No such file or directory\n$");
  EXPECT_FALSE(exists(temp));
  EXPECT_FALSE(exists(output));
}

TEST_F(temp_files_test, signal_handler_cleans_up_and_dies_of_the_signal) {
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
    std::string temp = dir.make_file("t.s", "x");
    std::string output = dir.make_file("out.o", "half");
    pid_t child = fork();
    if (child == 0) {
      note_temp_file(temp.c_str(), true, false);
      note_temp_file(output.c_str(), false, true);
      signal(signo, cleanup_signal_handler);
      raise(signo);
      // Reached only if the handler returns; dying of the same signal shows that it ends the
      // process with that signal instead.
      _exit(99);
    }
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << signo;
    EXPECT_EQ(WTERMSIG(status), signo);
    EXPECT_FALSE(exists(temp)) << signo;
    // Both the always list and the failure list are cleaned by the handler.
    EXPECT_FALSE(exists(output)) << signo;
  }
}

// The handler ends the children still running before it removes their files:
// they get the signal, and one that ignores it is killed after the grace
// period. Every child is reaped by the time the driver dies.
TEST_F(temp_files_test, signal_handler_ends_the_children_first) {
  std::string temp = dir.make_file("t.s", "x");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t driver = fork();
  if (driver == 0) {
    close(fds[0]);
    note_temp_file(temp.c_str(), true, false);
    process_pipeline *pipeline = pipeline_create(PEX_PIPES, "test", nullptr);
    char *sleeper[] = {const_cast<char *>("sleep"), const_cast<char *>("30"), nullptr};
    char *deaf[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                    const_cast<char *>("trap '' TERM; exec sleep 30"), nullptr};
    int err;
    // Two children are started, the second marked as final; any start failure ends the driver with
    // 98 so the parent's checks fail.
    if (pipeline_run(pipeline, PEX_PATH_SEARCH, "sleep", sleeper, nullptr, nullptr, &err) ||
        pipeline_run(pipeline, PEX_FINAL | PEX_PATH_SEARCH, "sh", deaf, nullptr, nullptr, &err))
      _exit(98);
    // The first two pids in the pipeline's children array are sent raw to the parent, which could
    // not otherwise learn them.
    if (write(fds[1], pipeline->children, 2 * sizeof(pid_t)) != 2 * sizeof(pid_t))
      _exit(97);
    // Time for the shell to ignore the signal and become the sleeper.
    usleep(200000);
    signal(SIGTERM, cleanup_signal_handler);
    raise(SIGTERM);
    _exit(99);
  }
  close(fds[1]);
  pid_t children[2] = {0, 0};
  // Blocks until the driver has started both children and written their pids.
  ASSERT_EQ(read(fds[0], children, sizeof children), static_cast<ssize_t>(sizeof children));
  close(fds[0]);
  int status;
  ASSERT_EQ(waitpid(driver, &status, 0), driver);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  for (pid_t child : children) {
    // An unreaped zombie still answers kill with signal 0, so ESRCH shows each child is fully
    // gone.
    EXPECT_EQ(kill(child, 0), -1) << child << " still exists";
    EXPECT_EQ(errno, ESRCH);
  }
  EXPECT_FALSE(exists(temp));
}

} // namespace
