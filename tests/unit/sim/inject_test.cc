// Failure injection through QUARN_SIM_FAIL, QUARN_SIM_SIGNAL and QUARN_SIM_SLEEP,
// and the one-line answers to --help, --version and --target-help.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "quarn-config.h"
#include "sim/sim_runner.h"

// Compiles a.c with `env` added; the log line must exist whatever happens.
static sim_result compile_with(const scratch_dir &dir, const std::vector<std::string> &env,
                               std::function<void()> in_child = nullptr) {
  // The source is a single declaration, so a.s is small and predictable whenever the run is
  // allowed to finish.
  dir.write("a.c", "int a;\n");
  // The caller's variables are appended after base_env, so they come after the log setting in the
  // environment list; in_child is handed on unchanged inside the call.
  sim_call call = {"tarn", {"a.c", "-o", "a.s"}, base_env(dir.file("log")), "", "", in_child};
  call.env.insert(call.env.end(), env.begin(), env.end());
  sim_result result = run_sim(call, dir.path);
  // rfind with a start position of 0 can only match at offset 0, so this is a starts-with test:
  // the log must open with tarn's JSON record, not merely contain one somewhere.
  EXPECT_EQ(dir.read("log").rfind("{\"name\":\"tarn\",", 0), 0u) << "no log line";
  return result;
}

// One QUARN_SIM_FAIL value paired with the exit status it must produce.
struct fail_case {
  const char *value;
  int status;
};

// Entries for other programs are skipped wherever they stand, so "as:2,tarn:7" gives 7 and
// "tarn:4,as:2" gives 4. "tarn:0" still counts as a failure: it exits 0, yet the test still
// expects the message and no a.s.
static const fail_case fail_cases[] = {
    {"tarn:3", 3}, {"as:2,tarn:7", 7}, {"tarn:4,as:2", 4}, {"tarn:0", 0}, {"tarn:255", 255},
    {"tarn:1,tarn:9", 1},  // the first entry for a name decides
};

class sim_fail : public ::testing::TestWithParam<fail_case> {};

// Whatever the status, standard error must hold exactly the one message and a.s must be absent, so
// the failure strikes before the job writes its output.
TEST_P(sim_fail, exits_with_status_after_message) {
  scratch_dir dir;
  sim_result result = compile_with(dir, {std::string("QUARN_SIM_FAIL=") + GetParam().value});
  EXPECT_TRUE(exited_with(result, GetParam().status)) << describe(result);
  EXPECT_EQ(result.err, "tarn: error: simulated failure\n");
  EXPECT_FALSE(dir.exists("a.s"));
}

INSTANTIATE_TEST_SUITE_P(cases, sim_fail, ::testing::ValuesIn(fail_cases));

// Builds a "name:value" entry, e.g. entry("tarn", 15) gives "tarn:15".
static std::string entry(const char *name, int value) { return std::string(name) + ":" + std::to_string(value); }

// Values that name another program or cannot be read: the run goes on normally.
static std::vector<std::string> ignored_values(const char *variable) {
  // The shared values are malformed (empty, missing or non-digit number, signs, spaces, trailing
  // text, an extra field, digits too long for any int) or name another program. Matching is exact
  // and case-sensitive, so "tar", "tarnx", "xtarn", "TARN" and "/path/tarn" do not select tarn.
  std::vector<std::string> values = {
      "",          "as:3",     "tarn",       "tarn:",      "tarn:x",      "tarn:-1",
      ":3",        ",,,",      "tarn:3x",    "tarn: 3",    "tarn:+3",     "tar:3",
      "tarnx:3",   "xtarn:3",  "TARN:3",     "tarn:99999999999999999999",
      "tarn:3:4",  "/path/tarn:3",
  };
  // 256 is one past the largest exit status, and it must be ignored rather than taken modulo 256
  // to become 0.
  if (std::string(variable) == "QUARN_SIM_FAIL") values.push_back("tarn:256");
  // For signals, 0 and NSIG (one more than the highest signal number) fall outside the usable
  // range.
  if (std::string(variable) == "QUARN_SIM_SIGNAL") {
    values.push_back("tarn:0");
    values.push_back(entry("tarn", NSIG));
    // Stopping would leave the driver waiting for ever.
    for (int signo : {SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU}) values.push_back(entry("tarn", signo));
    // Signals ignored by default end nothing.
    for (int signo : {SIGCHLD, SIGURG, SIGWINCH}) values.push_back(entry("tarn", signo));
  }
  // A zero sleep is ignored for QUARN_SIM_SLEEP, whereas "tarn:0" for QUARN_SIM_FAIL is still a
  // failure.
  if (std::string(variable) == "QUARN_SIM_SLEEP") values.push_back("tarn:0");
  return values;
}

class sim_ignored_injection : public ::testing::TestWithParam<const char *> {};

TEST_P(sim_ignored_injection, run_goes_on) {
  // A fresh scratch_dir for each value keeps one value's a.s or log from satisfying the next
  // value's checks.
  for (const std::string &value : ignored_values(GetParam())) {
    scratch_dir dir;
    sim_result result = compile_with(dir, {std::string(GetParam()) + "=" + value});
    EXPECT_TRUE(exited_with(result, 0)) << value << ": " << describe(result);
    EXPECT_EQ(result.err, "") << value;
    // a.s must begin with the compiler's header for a.c, so the job really ran rather than only
    // exiting 0.
    EXPECT_EQ(dir.read("a.s").rfind("// tarn (quarn stand-in) compiled a.c\n", 0), 0u) << value;
  }
}

// Each variable name gets the shared malformed list plus its own extras from ignored_values.
INSTANTIATE_TEST_SUITE_P(variables, sim_ignored_injection,
                         ::testing::Values("QUARN_SIM_FAIL", "QUARN_SIM_SIGNAL", "QUARN_SIM_SLEEP"));

class sim_signal : public ::testing::TestWithParam<int> {};

TEST_P(sim_signal, ends_program_by_signal) {
  scratch_dir dir;
  sim_result result = compile_with(dir, {"QUARN_SIM_SIGNAL=" + entry("tarn", GetParam())});
  // The absence of a.s shows the signal arrives before the output file is created.
  EXPECT_TRUE(killed_by(result, GetParam())) << describe(result);
  EXPECT_FALSE(dir.exists("a.s"));
}

// Mixes signals whose default action is to terminate (SIGTERM, SIGPIPE, SIGINT, SIGUSR1), ones
// that dump core by default (SIGSEGV, SIGABRT), and SIGKILL, which cannot be caught or ignored.
INSTANTIATE_TEST_SUITE_P(signals, sim_signal,
                         ::testing::Values(SIGTERM, SIGKILL, SIGSEGV, SIGABRT, SIGPIPE, SIGINT, SIGUSR1));

TEST(sim_signal_edge, inherited_ignore_and_block_do_not_save_it) {
  scratch_dir dir;
  // Leaves SIGTERM both ignored and blocked. The test still requires death by SIGTERM, so the
  // injection must get past both the disposition and the mask it is given.
  auto ignore_and_block = [] {
    signal(SIGTERM, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
  };
  sim_result result = compile_with(dir, {"QUARN_SIM_SIGNAL=" + entry("tarn", SIGTERM)}, ignore_and_block);
  EXPECT_TRUE(killed_by(result, SIGTERM)) << describe(result);
}

// SIGSEGV normally produces a core dump, which is why the whole directory is listed here.
TEST(sim_signal_edge, crash_leaves_no_core_file) {
  scratch_dir dir;
  sim_result result = compile_with(dir, {"QUARN_SIM_SIGNAL=" + entry("tarn", SIGSEGV)});
  EXPECT_TRUE(killed_by(result, SIGSEGV)) << describe(result);
  std::vector<std::string> left;
  // directory_iterator yields entries in unspecified order, hence the sort before the comparison.
  for (const auto &file : std::filesystem::directory_iterator(dir.path))
    left.push_back(file.path().filename().string());
  std::sort(left.begin(), left.end());
  // Only the input and the log may remain: no a.s and no core file of any name.
  EXPECT_EQ(left, (std::vector<std::string>{"a.c", "log"}));
}

TEST(sim_signal_edge, wins_over_failure) {
  scratch_dir dir;
  // Both variables target tarn, and the signal takes precedence, so status 3 is never reported.
  sim_result result = compile_with(dir, {"QUARN_SIM_FAIL=tarn:3", "QUARN_SIM_SIGNAL=" + entry("tarn", SIGTERM)});
  EXPECT_TRUE(killed_by(result, SIGTERM)) << describe(result);
}

TEST(sim_sleep, sleeps_then_does_its_job) {
  scratch_dir dir;
  // The as:5 entry names another program and is skipped; only tarn's entry delays this run.
  sim_result result = compile_with(dir, {"QUARN_SIM_SLEEP=as:5,tarn:1"});
  EXPECT_TRUE(exited_with(result, 0)) << describe(result);
  EXPECT_EQ(dir.read("a.s").rfind("// tarn (quarn stand-in) compiled a.c\n", 0), 0u);
}

TEST(sim_sleep, sleeps_then_fails) {
  scratch_dir dir;
  // The sleep does not cancel the failure: exit 5 with the usual message still follows.
  sim_result result = compile_with(dir, {"QUARN_SIM_SLEEP=tarn:1", "QUARN_SIM_FAIL=tarn:5"});
  EXPECT_TRUE(exited_with(result, 5)) << describe(result);
  EXPECT_EQ(result.err, "tarn: error: simulated failure\n");
}

// Every program but the linkers, whose answers follow.
static const char *const one_line_programs[] = {"tarn", "fell",    "pell1", "moraine", "as",     "cairn",
                                                "objcopy", "ar", "nm",    "ranlib",  "strip"};

class sim_help : public ::testing::TestWithParam<const char *> {};

TEST_P(sim_help, each_request_prints_one_line_naming_the_program) {
  std::string name = GetParam();
  // "--help=optimizers" shows that a request carrying a value is still answered, echoed verbatim
  // with its value.
  for (const char *request : {"--help", "--version", "--target-help", "--help=optimizers"}) {
    scratch_dir dir;
    // The driver hands the request over with its dummy input, which does not exist.
    sim_result result = run_sim({GetParam(), {request, "help-dummy", "-o", "out"}, base_env(dir.file("log")), "",
                                 "", nullptr},
                                dir.path);
    EXPECT_TRUE(exited_with(result, 0)) << request << ": " << describe(result);
    // The answer is exactly one line: the program name, the fixed marker, and the request word as
    // given.
    EXPECT_EQ(result.out, name + " (quarn stand-in) " + request + "\n");
    EXPECT_EQ(result.err, "");
    // No out file may appear, so answering a request ends the run before any job starts.
    EXPECT_FALSE(dir.exists("out"));
  }
}

INSTANTIATE_TEST_SUITE_P(programs, sim_help, ::testing::ValuesIn(one_line_programs));

// The linkers answer as the platform's linker does: a banner that says it is
// compatible with GNU linkers (libtool looks for "GNU" in it), and a usage
// text that lists the supported target (libtool looks for ": supported
// targets:.* elf"). -v and -V print the banner and go on to link, when there
// is anything to link.
static std::string banner(const std::string &name) {
  // QUARN_VERSION from quarn-config.h is joined to the neighbouring literals by string-literal
  // concatenation.
  return name + " (quarn stand-in) " QUARN_VERSION " (compatible with GNU linkers)\n";
}

static std::string usage(const std::string &name) {
  return "Usage: " + name + " [options] file...\n"
         "Options:\n"
         "  -o FILE                     Set output file name\n"
         "  -l LIBNAME, -l NAME         Search for library LIBNAME\n"
         "  -shared, -Bshareable        Create a shared library\n"
         "  -soname NAME, -h NAME       Set the internal name of a shared library\n"
         "  -v, -V, --version           Print version information\n" +
         name + ": supported targets: elf64-littleaarch64\n";
}

// One linker command line with its expected standard output and whether a link happens.
struct linker_answer_case {
  std::vector<std::string> args;
  const char *expected;  // "B" banner, "U" usage, "T" --target-help line, in order
  bool links;            // writes "out"
};

// "-v" and "-V" link only when a real input such as x.o is present; with just help-dummy nothing
// is written. The last case shows "-V" works after the input too.
static const linker_answer_case linker_answer_cases[] = {
    {{"--version"}, "B", false},
    {{"-v"}, "B", false},
    {{"-V"}, "B", false},
    {{"--help"}, "U", false},
    // Requests in command-line order; the dummy input is not linked.
    {{"--help", "--target-help", "--version", "help-dummy", "-o", "out"}, "UTB", false},
    {{"-v", "x.o", "-o", "out"}, "B", true},
    {{"x.o", "-V", "-o", "out"}, "B", true},
};

TEST(sim_linker_answers, banner_and_usage) {
  // Every linker name must give the same answers, including the target-prefixed name built from
  // QUARN_TARGET by literal concatenation.
  for (const char *name : {"tether", "ld", QUARN_TARGET "-ld"}) {
    for (const linker_answer_case &c : linker_answer_cases) {
      scratch_dir dir;
      // x.o exists in every case, so cases that do not name it in their arguments show that a file
      // merely being present in the directory does not cause a link.
      dir.write("x.o", "X\n");
      sim_result result = run_sim({name, c.args, base_env(dir.file("log")), "", "", nullptr}, dir.path);
      std::string expected;
      // Expands the letter code in order, e.g. "UTB" gives the usage text, then the --target-help
      // line, then the banner.
      for (const char *answer = c.expected; *answer; answer++)
        expected += *answer == 'B'   ? banner(name)
                    : *answer == 'U' ? usage(name)
                                     : std::string(name) + " (quarn stand-in) --target-help\n";
      // Failure messages name only the first argument, which is enough to tell the cases apart.
      EXPECT_TRUE(exited_with(result, 0)) << name << " " << c.args[0] << ": " << describe(result);
      EXPECT_EQ(result.out, expected) << name << " " << c.args[0];
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(dir.exists("out"), c.links) << name << " " << c.args[0];
    }
  }
}

TEST(sim_help_edge, several_requests_answer_in_order) {
  scratch_dir dir;
  // For as, "-v" is not a version request: only --version and --target-help are answered, each
  // once, in command-line order.
  sim_result result = run_sim({"as", {"--version", "-v", "--target-help"}, base_env(dir.file("log")), "", "", nullptr},
                              dir.path);
  EXPECT_TRUE(exited_with(result, 0)) << describe(result);
  EXPECT_EQ(result.out, "as (quarn stand-in) --version\nas (quarn stand-in) --target-help\n");
}
