// The reporting service: prefixes, counting, the endings of fatal and
// internal errors, re-entry, assertions.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "diag_test_support.h"
#include "diagnostics/diagnostic-color.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/pretty-print.h"
#include "quarn-config.h"

namespace {

// LOCUS and STOP surround text printed in the locus colour, such as the program name and %< %>
// quoted text. STOP also closes each coloured kind label in the expected strings below.
const std::string LOCUS = "\33[01m\33[K", STOP = "\33[m\33[K";
// SUBMIT_PLAIN ends an internal error when report_bug is off and points the user at -freport-bug.
// SUBMIT_REPORT_BUG takes its place when report_bug is on.
const std::string SUBMIT_PLAIN =
    "Please submit a full bug report, with preprocessed source (by using -freport-bug).\n";
const std::string SUBMIT_REPORT_BUG = "Please submit a full bug report, with preprocessed source.\n";
// This line appears only after a backtrace that printed at least one frame (see
// InternalErrorWithBacktrace).
const std::string INCLUDE_BACKTRACE = "Please include the complete backtrace with any bug report.\n";
// Built from the configured bug URL macro, so the expectations follow the build. Every
// internal-error ending checked below closes with this line.
const std::string SEE_URL = std::string("See ") + QUARN_BUGURL + " for instructions.\n";

// Resetting the global context before and after each test keeps counters, colour and URL modes and
// the printer from carrying over between tests.
class Diagnostics : public ::testing::Test {
protected:
  void SetUp() override { reset_global_context(); }
  void TearDown() override { reset_global_context(); }
};

// Without colours, a prefix is the locus (the program name), a colon, the kind's label and a
// space. %qs quotes with plain apostrophes.
TEST_F(Diagnostics, PrefixesWithoutColors) {
  struct {
    std::function<void()> report;
    std::string expected;
  } const cases[] = {
      {[] { error_current("bad %s", "thing"); }, "quarn++: error: bad thing\n"},
      {[] { error_at(UNKNOWN_LOCATION, "at %d", 3); }, "quarn++: error: at 3\n"},
      {[] { warning_current(0, "careful"); }, "quarn++: warning: careful\n"},
      {[] { warning_at(UNKNOWN_LOCATION, 0, "careful %u", 2U); }, "quarn++: warning: careful 2\n"},
      {[] { inform(UNKNOWN_LOCATION, "see %qs", "here"); }, "quarn++: note: see 'here'\n"},
      {[] { sorry_current("not yet"); }, "quarn++: sorry, unimplemented: not yet\n"},
  };
  // capture_stderr returns everything the callback wrote to standard error.
  for (const auto &c : cases)
    EXPECT_EQ(capture_stderr(c.report), c.expected);
}

// With no location, progname is printed as the locus. It is restored by hand afterwards, because
// an EXPECT failure does not stop the test.
TEST_F(Diagnostics, ProgramNameIsTheLocus) {
  const char *saved = progname;
  progname = "my-driver";
  EXPECT_EQ(capture_stderr([] { error_current("x"); }), "my-driver: error: x\n");
  progname = saved;
}

// Warnings and notes raise their own counters but leave errors_seen false. A sorry or an error
// makes it true.
TEST_F(Diagnostics, CountersAndErrorsSeen) {
  EXPECT_FALSE(errors_seen());
  std::string ignored = capture_stderr([] {
    EXPECT_TRUE(warning_current(0, "w"));
    EXPECT_TRUE(warning_at(UNKNOWN_LOCATION, 0, "w"));
    inform(UNKNOWN_LOCATION, "n");
  });
  // Two warnings (warning_current and warning_at) and one note (inform) were issued above.
  EXPECT_EQ(global_dc->kind_count[KIND_WARNING], 2);
  EXPECT_EQ(global_dc->kind_count[KIND_NOTE], 1);
  EXPECT_FALSE(errors_seen());
  // A sorry is checked only through errors_seen, not through a kind_count slot.
  ignored = capture_stderr([] { sorry_current("s"); });
  EXPECT_TRUE(errors_seen());
  // Resetting first means the error counter must be exactly 1 after the single error_current call.
  reset_global_context();
  ignored = capture_stderr([] { error_current("e"); });
  EXPECT_EQ(global_dc->kind_count[KIND_ERROR], 1);
  EXPECT_TRUE(errors_seen());
  // The driver raises the counter itself for failures reported otherwise.
  reset_global_context();
  // errors_seen depends on the error counter alone, so setting the counter with no printed error
  // is enough to make it true.
  global_dc->kind_count[KIND_ERROR] = 1;
  EXPECT_TRUE(errors_seen());
}

// diag_context_finish releases the printer but keeps the per-kind counts, so errors_seen still
// works at the end of a run.
TEST_F(Diagnostics, CountersSurviveFinish) {
  std::string ignored = capture_stderr([] { error_current("e"); });
  diag_context_finish(global_dc);
  EXPECT_EQ(global_dc->printer, nullptr);
  EXPECT_EQ(global_dc->kind_count[KIND_ERROR], 1);
  EXPECT_TRUE(errors_seen());
}

// Even after finish has removed the printer, a diagnostic still comes out in the plain prefixed
// format.
TEST_F(Diagnostics, DeliveryWithoutPrinterStillPrints) {
  diag_context_finish(global_dc);
  EXPECT_EQ(capture_stderr([] { error_current("late"); }), "quarn++: error: late\n");
}

// A newline that arrives through a %s argument is followed by a three-space indent. A literal
// newline in the format string is copied as it is.
TEST_F(Diagnostics, ContinuationLinesAreIndented) {
  EXPECT_EQ(capture_stderr([] { error_current("first\n%s", "second"); }),
            "quarn++: error: first\n   second\n");
  EXPECT_EQ(capture_stderr([] { error_current("first\nsecond"); }),
            "quarn++: error: first\nsecond\n");
}

// %m expands to strerror of the errno in force when the call is entered. ENOENT is set just
// before, so the expected text is strerror(ENOENT).
TEST_F(Diagnostics, ErrnoAtEntry) {
  EXPECT_EQ(capture_stderr([] {
              errno = ENOENT;
              error_current("cannot open %qs: %m", "f");
            }),
            std::string("quarn++: error: cannot open 'f': ") + strerror(ENOENT) + "\n");
}

// notice_to_stream formats straight to the given stream. It adds no prefix, prints %% as one
// percent sign, and leaves the note counter at 0.
TEST_F(Diagnostics, NoticeToStreamIsPlain) {
  EXPECT_EQ(capture_stderr([] { notice_to_stream(stderr, "note %d%%\n", 5); }), "note 5%\n");
  EXPECT_EQ(global_dc->kind_count[KIND_NOTE], 0);
}

// QUARN_COLORS is kept out of the environment so the default palette applies. COLOR_MODE_ALWAYS
// forces colour even though standard error is being captured.
TEST_F(Diagnostics, PrefixesWithColors) {
  scoped_env colors("QUARN_COLORS", nullptr);
  diagnostic_color_init(global_dc, COLOR_MODE_ALWAYS);
  struct {
    std::function<void()> report;
    std::string expected;
  } const cases[] = {
      {[] { error_current("m"); },
       LOCUS + "quarn++:" + STOP + " \33[01;31m\33[Kerror: " + STOP + "m\n"},
      {[] { warning_current(0, "m"); },
       LOCUS + "quarn++:" + STOP + " \33[01;35m\33[Kwarning: " + STOP + "m\n"},
      {[] { inform(UNKNOWN_LOCATION, "m %<q%>"); },
       LOCUS + "quarn++:" + STOP + " \33[01;36m\33[Knote: " + STOP + "m '" + LOCUS + "q" + STOP +
           "'\n"},
      {[] { sorry_current("m"); },
       LOCUS + "quarn++:" + STOP + " \33[01;31m\33[Ksorry, unimplemented: " + STOP + "m\n"},
  };
  // The locus and each label get their own colour code followed by STOP. The message itself is
  // uncoloured, and %< %> wraps its quote in the locus colour inside plain apostrophes.
  for (const auto &c : cases)
    EXPECT_EQ(capture_stderr(c.report), c.expected);
}

// Here diagnostic_build_prefix is called directly with a bare record. Pedwarn and the unspecified
// kind get no label colour, werror is labelled a plain error, and path uses the same code as note.
// The unspecified kind yields only the locus and a space.
TEST_F(Diagnostics, KindsWithoutColorName) {
  diagnostic_color_init(global_dc, COLOR_MODE_ALWAYS);
  struct {
    diag_kind kind;
    std::string expected;
  } const cases[] = {
      {KIND_PEDWARN, LOCUS + "quarn++:" + STOP + " pedwarn: "},
      {KIND_WERROR, LOCUS + "quarn++:" + STOP + " error: "},
      {KIND_PATH, LOCUS + "quarn++:" + STOP + " \33[01;36m\33[Kpath: " + STOP},
      {KIND_UNSPECIFIED, LOCUS + "quarn++:" + STOP + " "},
  };
  for (const auto &c : cases) {
    diag_record record{};
    record.kind = c.kind;
    // The caller owns the returned prefix, so it is freed after the comparison.
    char *prefix = diagnostic_build_prefix(global_dc, &record);
    EXPECT_EQ(prefix, c.expected) << "kind " << c.kind;
    free(prefix);
  }
}

// The test runs in a child so that setting QUARN_COLORS does not outlast it. The override
// error=01;33 recolours only the error label; the warning keeps its default code.
TEST_F(Diagnostics, ColorOverridesReachThePrefix) {
  child_result child = run_in_child([] {
    setenv("QUARN_COLORS", "error=01;33", 1);
    diagnostic_color_init(global_dc, COLOR_MODE_ALWAYS);
    error_current("m");
    warning_current(0, "m");
  });
  EXPECT_EQ(child.err, LOCUS + "quarn++:" + STOP + " \33[01;33m\33[Kerror: " + STOP + "m\n" +
                           LOCUS + "quarn++:" + STOP + " \33[01;35m\33[Kwarning: " + STOP + "m\n");
}

// The environment is set before the reset, so each case's init reads that case's values. A
// QUARN_COLORS that is set but empty wins over COLOR_MODE_ALWAYS, while TERM=dumb does not.
TEST_F(Diagnostics, ColorModesOfTheContext) {
  struct {
    const char *quarn_colors;
    const char *term;
    int mode;
    std::string expected;
  } const cases[] = {
      // Set and empty: no colors even when asked for always.
      {"", "xterm", COLOR_MODE_ALWAYS, "quarn++: error: m\n"},
      {nullptr, "dumb", COLOR_MODE_ALWAYS,
       LOCUS + "quarn++:" + STOP + " \33[01;31m\33[Kerror: " + STOP + "m\n"},
      // Standard error is a file here, so auto (and the start-up call) stays plain.
      {nullptr, "xterm", COLOR_MODE_AUTO, "quarn++: error: m\n"},
      {nullptr, "xterm", -1, "quarn++: error: m\n"},
      {nullptr, "xterm", COLOR_MODE_NEVER, "quarn++: error: m\n"},
  };
  for (const auto &c : cases) {
    // Both scoped_env values are restored when each loop iteration ends.
    scoped_env colors("QUARN_COLORS", c.quarn_colors);
    scoped_env term("TERM", c.term);
    reset_global_context();
    std::string err = capture_stderr([&] {
      diagnostic_color_init(global_dc, c.mode);
      error_current("m");
    });
    // The mode is streamed so a failure names its case.
    EXPECT_EQ(err, c.expected) << "mode " << c.mode;
  }
}

// QUARN_URLS=st selects the ST format only while links are enabled. Never, and auto with a
// non-terminal standard error, both leave the format at none.
TEST_F(Diagnostics, UrlModesOfTheContext) {
  scoped_env urls("QUARN_URLS", "st");
  diagnostic_urls_init(global_dc, URL_MODE_ALWAYS);
  EXPECT_EQ(global_dc->printer->url_format, URL_FORMAT_ST);
  diagnostic_urls_init(global_dc, URL_MODE_NEVER);
  EXPECT_EQ(global_dc->printer->url_format, URL_FORMAT_NONE);
  diagnostic_urls_init(global_dc, -1);  // auto; standard error is no terminal here
  EXPECT_EQ(global_dc->printer->url_format, URL_FORMAT_NONE);
}

// The automatic modes are settled when the first diagnostic is delivered, on
// a terminal here; a mode chosen later still overrides them. The child exits
// 0 with plain output, 1 with colours, 2 with colours and links.
TEST(DiagnosticModes, AutomaticModesAreSettledByTheFirstDiagnostic) {
  // first and then go to both the colour and the URL init. For example, {-1, NEVER} ends plain
  // with 0, but {NEVER, AUTO} lets the later auto win, and the terminal then gives 2.
  struct {
    int first, then, expected;
  } const cases[] = {
      {-1, -1, 2},
      {COLOR_MODE_AUTO, -1, 2},
      {-1, COLOR_MODE_NEVER, 0},
      {COLOR_MODE_NEVER, COLOR_MODE_AUTO, 2},
  };
  for (const auto &c : cases) {
    child_result child = run_in_child([&] {
      // The environment is made fixed: a colour-capable TERM, and none of the variables that could
      // override the automatic choice.
      setenv("TERM", "xterm-256color", 1);
      for (const char *name : {"QUARN_COLORS", "QUARN_URLS", "TERM_URLS", "COLORTERM"})
        unsetenv(name);
      // Exit status 3 marks a child that got no terminal, and it fails against every expected
      // value.
      if (!make_stderr_a_terminal())
        _exit(3);
      reset_global_context();
      diagnostic_color_init(global_dc, c.first);
      diagnostic_urls_init(global_dc, c.first);
      diagnostic_color_init(global_dc, c.then);
      diagnostic_urls_init(global_dc, c.then);
      // The first delivered diagnostic settles any mode still automatic, so printer state is read
      // only after it.
      error_current("m");
      text_printer *printer = global_dc->printer;
      _exit(!printer->show_color ? 0 : printer->url_format == URL_FORMAT_NONE ? 1 : 2);
    });
    EXPECT_EQ(child.status, c.expected) << c.first << " then " << c.then;
  }
}

// fatal_error prints its message and "compilation terminated." and then exits with status 1, so it
// must run in a child.
TEST(DiagnosticEndings, FatalError) {
  child_result child = run_in_child([] {
    reset_global_context();
    fatal_error(UNKNOWN_LOCATION, "no input files");
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "quarn++: fatal error: no input files\ncompilation terminated.\n");
}

// Registered with atexit to show that an error can still be reported while the process is exiting
// after a fatal or internal error.
void report_from_exit_handler() { error_current("cannot remove %qs", "t.o"); }

TEST(DiagnosticEndings, ExitHandlersMayStillReport) {
  struct {
    std::function<void()> end;
    int status;
    std::string ending;
  } const cases[] = {
      {[] { fatal_error(UNKNOWN_LOCATION, "gone"); }, 1,
       "quarn++: fatal error: gone\ncompilation terminated.\n"},
      {[] { internal_error_no_backtrace("ice"); }, 4,
       "quarn++: internal compiler error: ice\n" + SUBMIT_PLAIN + SEE_URL},
  };
  // The ending text comes first and the handler's error after it, and the exit status stays that
  // of the ending.
  for (const auto &c : cases) {
    child_result child = run_in_child([&] {
      reset_global_context();
      atexit(report_from_exit_handler);
      c.end();
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, c.status);
    EXPECT_EQ(child.err, c.ending + "quarn++: error: cannot remove 't.o'\n");
  }
}

// report_bug only chooses which submit line is printed. The no-backtrace form adds nothing between
// the message and that line, and it exits with 4.
TEST(DiagnosticEndings, InternalErrorWithoutBacktrace) {
  struct {
    bool report_bug;
    std::string submit;
  } const cases[] = {{false, SUBMIT_PLAIN}, {true, SUBMIT_REPORT_BUG}};
  for (const auto &c : cases) {
    child_result child = run_in_child([&] {
      reset_global_context();
      global_dc->report_bug = c.report_bug;
      internal_error_no_backtrace("broken %d", 7);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 4);
    EXPECT_EQ(child.err, "quarn++: internal compiler error: broken 7\n" + c.submit + SEE_URL);
  }
}

// Counts frame lines, meaning lines that start with "0x" right after a newline. The first frame is
// counted only if the newline before it is part of the text.
size_t count_frame_lines(const std::string &text) {
  size_t frames = 0;
  for (size_t at = text.find("\n0x"); at != std::string::npos; at = text.find("\n0x", at + 1))
    ++frames;
  return frames;
}

TEST(DiagnosticEndings, InternalErrorWithBacktrace) {
  child_result child = run_in_child([] {
    reset_global_context();
    global_dc->report_bug = true;
    internal_error("broken");
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 4);
  const std::string first = "quarn++: internal compiler error: broken\n";
  ASSERT_EQ(child.err.rfind(first, 0), 0U) << child.err;
  size_t submit = child.err.find(SUBMIT_REPORT_BUG);
  ASSERT_NE(submit, std::string::npos) << child.err;
  // The slice starts one byte early to include the newline that ends the first line, so the first
  // frame is counted. It stops just before the submit text.
  std::string backtrace = child.err.substr(first.size() - 1, submit - first.size() + 1);
  size_t frames = count_frame_lines(backtrace);
  // The printed backtrace must not be longer than 20 frames.
  EXPECT_LE(frames, 20U);
  std::string tail = child.err.substr(submit);
  // The backtrace may have no frames. Both endings are accepted, but the include-backtrace line
  // appears only when there are frames.
  if (frames > 0) {
    EXPECT_EQ(tail, SUBMIT_REPORT_BUG + INCLUDE_BACKTRACE + SEE_URL);
    // The reporting machinery's own frames are left out; the caller's are shown.
    EXPECT_EQ(backtrace.find("internal_error"), std::string::npos) << backtrace;
    EXPECT_EQ(backtrace.find("deliver_diagnostic"), std::string::npos) << backtrace;
    EXPECT_EQ(backtrace.find("diagnostic.cc"), std::string::npos) << backtrace;
    EXPECT_NE(backtrace.find("run_in_child("), std::string::npos) << backtrace;
  } else {
    EXPECT_EQ(tail, SUBMIT_REPORT_BUG + SEE_URL);
  }
}

// After an error, a sorry, or an error count set by hand, an internal error prints only the ":0:
// confused" line instead of its own message. It still exits with 4, with and without a backtrace.
TEST(DiagnosticEndings, InternalErrorAfterErrorsIsConfused) {
  struct {
    std::function<void()> earlier;
    std::string earlier_text;
  } const cases[] = {
      {[] { error_current("first"); }, "quarn++: error: first\n"},
      {[] { sorry_current("first"); }, "quarn++: sorry, unimplemented: first\n"},
      {[] { global_dc->kind_count[KIND_ERROR] = 1; }, ""},
  };
  for (const auto &c : cases) {
    for (bool with_backtrace : {true, false}) {
      child_result child = run_in_child([&] {
        reset_global_context();
        c.earlier();
        // internal_error ends the child, so the call below it runs only in the no-backtrace case.
        if (with_backtrace)
          internal_error("second");
        internal_error_no_backtrace("second");
      });
      EXPECT_TRUE(child.exited);
      EXPECT_EQ(child.status, 4);
      EXPECT_EQ(child.err, c.earlier_text + "quarn++:0: confused by earlier errors, bailing out\n");
    }
  }
}

// Warnings do not cause the confused ending: the internal error is reported in full.
TEST(DiagnosticEndings, WarningsDoNotConfuse) {
  child_result child = run_in_child([] {
    reset_global_context();
    warning_current(0, "w");
    internal_error_no_backtrace("ice");
  });
  EXPECT_EQ(child.status, 4);
  EXPECT_EQ(child.err,
            "quarn++: warning: w\nquarn++: internal compiler error: ice\n" + SUBMIT_PLAIN + SEE_URL);
}

// lock is the reporting depth. Lock 1 with a plain error, or lock 2 with an internal error, counts
// as re-entry and prints an unprefixed message. An internal error at lock 1 is allowed and prints
// normally. Every case exits with 4 and the plain submit text.
TEST(DiagnosticEndings, ReentryIsAnInternalError) {
  struct {
    int lock;
    bool internal;
    std::string expected;
  } const cases[] = {
      {1, false, "internal compiler error: error reporting routines re-entered.\n"},
      {2, true, "internal compiler error: error reporting routines re-entered.\n"},
      // One internal error may interrupt one diagnostic in progress.
      {1, true, "quarn++: internal compiler error: x\n"},
  };
  for (const auto &c : cases) {
    child_result child = run_in_child([&] {
      reset_global_context();
      global_dc->lock = c.lock;
      if (c.internal)
        internal_error_no_backtrace("x");
      error_current("x");
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 4);
    // rfind with position 0 checks that the output starts with the expected text.
    EXPECT_EQ(child.err.rfind(c.expected, 0), 0U) << child.err;
    EXPECT_NE(child.err.find(SUBMIT_PLAIN), std::string::npos) << child.err;
    EXPECT_EQ(child.err.substr(child.err.size() - SEE_URL.size()), SEE_URL);
  }
}

// Source names as __FILE__ gives them: relative to the source tree, or to the
// build directory when a compiler cache rewrote the path.
TEST(TrimFilename, Table) {
  // Files directly under src/diagnostics lose their directory. Other src/ paths keep the part
  // below src/, and a leading ../../src/ is stripped the same way. Paths outside src/ are left
  // unchanged.
  const std::string src = "src/";
  struct {
    std::string path;
    const char *expected;
  } const cases[] = {
      {src + "diagnostics/pretty-print.cc", "pretty-print.cc"},
      {src + "diagnostics/diagnostic.cc", "diagnostic.cc"},
      {src + "driver/compiler_driver.cc", "driver/compiler_driver.cc"},
      {src + "driver/cp/lang_driver.cc", "driver/cp/lang_driver.cc"},
      {"tests/unit/x.cc", "tests/unit/x.cc"},
      {"../../src/driver/x.cc", "driver/x.cc"},
      {"plain.cc", "plain.cc"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(trim_filename(c.path.c_str()), c.expected) << c.path;
}

// quarn_assert fails on this false condition. failing_check_line counts back two lines to the
// assertion, so the expected text stays right only while that spacing is kept.
void failing_check() {
  quarn_assert(1 + 1 == 3);
}
const int failing_check_line = __LINE__ - 2;

// A failed assertion is reported through the printer as an internal error naming the function and
// its file:line, and then exits with 4.
TEST(Assertions, ReportThroughThePrinter) {
  child_result child = run_in_child([] {
    reset_global_context();
    failing_check();
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 4);
  std::string expected = "quarn++: internal compiler error: in failing_check, at "
                         "tests/unit/diagnostics/diagnostic_test.cc:" +
                         std::to_string(failing_check_line) + "\n";
  EXPECT_EQ(child.err.rfind(expected, 0), 0U) << child.err;
  EXPECT_EQ(child.err.substr(child.err.size() - SEE_URL.size()), SEE_URL);
}

// Once the context is finished, a failed assertion writes an unprefixed message with no submit
// text and ends the child with SIGABRT instead of exiting.
TEST(Assertions, BeforeTheContextExists) {
  child_result child = run_in_child([] {
    diag_context_finish(global_dc);
    failing_check();
  });
  EXPECT_FALSE(child.exited);
  EXPECT_EQ(child.status, SIGABRT);
  std::string expected = "internal compiler error: in failing_check, at "
                         "tests/unit/diagnostics/diagnostic_test.cc:" +
                         std::to_string(failing_check_line) + "\n";
  EXPECT_EQ(child.err.rfind(expected, 0), 0U) << child.err;
  EXPECT_EQ(child.err.find("Please submit"), std::string::npos);
}

} // namespace
