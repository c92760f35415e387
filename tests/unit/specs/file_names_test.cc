// File-name and temporary-name directives: the current input and its base,
// the output slots, temporary-name bindings, save-temps names and response
// files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/child_process.h"
#include "driver/driver_state.h"
#include "interp_test_support.h"
#include "options/opts.h"
#include "specs/compilers.h"
#include "specs/file_names.h"
#include "specs/spec_interpreter.h"
#include "specs/spec_state.h"
#include "support/alloc.h"
#include "support/response_files.h"
#include "support/temp_files.h"

using testing::HasSubstr;
using testing::StartsWith;

namespace {

class file_names : public in_fresh_world<testing::Test> {};

struct input_case {
  const char *name;
  int base_full_len;
  int base_len;
  const char *suffix;
};

class input_parts : public testing::TestWithParam<input_case> {};

// Resets the world itself, because this fixture derives from plain TestWithParam and not from the
// fresh-world fixture. Each row's name is selected, and the base must point into that name just
// after its last '/', or at the name itself when there is none.
TEST_P(input_parts, split_base_and_suffix) {
  reset_interpreter_world();
  const input_case &c = GetParam();
  select_input(c.name);
  const char *slash = strrchr(c.name, '/');
  EXPECT_EQ(interpreter.cur_base, slash ? slash + 1 : c.name);
  EXPECT_EQ(interpreter.cur_input_name_len, int(strlen(c.name)));
  EXPECT_EQ(interpreter.cur_base_full_len, c.base_full_len);
  EXPECT_EQ(interpreter.cur_base_len, c.base_len);
  EXPECT_STREQ(interpreter.cur_suffix, c.suffix);
  EXPECT_EQ(interpreter.cur_input_identity, IDENTITY_UNKNOWN);
}

// Worked rows: "/abs/.a.cc" has base ".a.cc" (5). Its leading dot is not a suffix dot, so the stem
// is ".a" (2) and the suffix is "cc". In "d.ir/x" the dot sits before the last slash and is
// ignored, and "dir/x." ends in a dot, so its suffix is empty and its stem is "x" (1).
INSTANTIATE_TEST_SUITE_P(names, input_parts,
                         testing::Values(input_case{"dir/foo.c", 5, 3, "c"},
                                         input_case{"dir/.hidden", 7, 7, ""},
                                         input_case{"a.b.c", 5, 3, "c"},
                                         input_case{"noext", 5, 5, ""},
                                         input_case{"dir/x.", 2, 1, ""},
                                         input_case{"d.ir/x", 1, 1, ""},
                                         input_case{"/abs/.a.cc", 5, 2, "cc"}));

TEST_F(file_names, base_names_and_input_name) {
  select_input("dir/foo.c");
  // %b is the base without its suffix, %B is the base with it, and %i is the whole input name, so
  // "%b.o" gives "foo.o".
  EXPECT_EQ(expand("%b %B %i %b.o"), (words{"foo", "foo.c", "dir/foo.c", "foo.o"}));
  select_input("dir/.hidden");
  // ".hidden" has no suffix, so %b and %B both give the whole base. The '|' after a word opens a
  // new word, as the interpreter's scanning rows also show.
  EXPECT_EQ(expand("%b|%B"), (words{".hidden", "|.hidden"}));
}

TEST_F(file_names, out_base_and_dump_dir_except_for_the_output_argument) {
  select_input("dir/foo.c");
  driver.out_base = xstrdup("ob");
  driver.out_base_length = 2;
  driver.dump_dir = xstrdup("dd/");
  driver.dump_dir_length = 3;
  // Trace: %b becomes the dump dir plus the out base, "dd/ob", and %B adds the input's ".c" to
  // that. After %w marks the argument as the output, %b goes back to the plain base "foo".
  EXPECT_EQ(expand("%b %w%b.o %B"), (words{"dd/ob", "foo.o", "dd/ob.c"}));
  // A kept name without its length is not put in front.
  driver.out_base_length = 0;
  driver.dump_dir_length = 0;
  EXPECT_EQ(expand("%b"), (words{"foo"}));
}

TEST_F(file_names, second_compare_debug_run_marks_the_base) {
  select_input("foo.c");
  driver.compare_debug_mode = -1;
  // A compare_debug_mode of -1 inserts ".gk" after the base, before any suffix.
  EXPECT_EQ(expand("%b %B"), (words{"foo.gk", "foo.gk.c"}));
}

// Each text runs in a child because it ends the process, with status 4 and an internal-error
// message, when no input has been selected.
TEST(file_names_fatal, base_name_without_input_is_an_internal_error) {
  for (const char *text : {"%b", "%B"}) {
    child_result child = run_in_child([&] {
      reset_interpreter_world();
      expand_spec(text, nullptr);
    });
    EXPECT_EQ(child.status, 4) << text;
    EXPECT_THAT(child.err, HasSubstr("quarn++: internal compiler error: in do_spec_1, at ")) << text;
  }
}

// Under compile_together, %i lists every input whose compiler row is the current one and that was
// not added with the "*" mark. e.c has the same row but carries the mark, so it is left out.
TEST_F(file_names, combined_inputs_of_the_same_compiler) {
  static const compiler_entry c_row = {"@c", "", nullptr, true, true};
  static const compiler_entry f_row = {"@f", "", nullptr, true, false};
  add_input("a.c", nullptr);
  add_input("b.c", nullptr);
  add_input("-lm", "*");
  add_input("d.f", nullptr);
  add_input("e.c", "*");
  driver.inputs.entries[0].compiler = &c_row;
  driver.inputs.entries[1].compiler = &c_row;
  driver.inputs.entries[3].compiler = &f_row;
  driver.inputs.entries[4].compiler = &c_row;
  driver.compile_together = true;
  interpreter.cur_compiler = &c_row;
  // The argument in progress is not finished first.
  EXPECT_EQ(expand("pre x%i"), (words{"pre", "a.c", "b.c", "x"}));
  // Only a.c and b.c are marked compiled. -lm and e.c carry "*", and d.f belongs to another row.
  bool compiled[] = {true, true, false, false, false};
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(driver.inputs.entries[i].compiled, compiled[i]) << i;
}

TEST_F(file_names, output_files_in_slot_order) {
  make_output_slots(4);
  driver.output_files[0] = "a.o";
  driver.output_files[2] = "";
  driver.output_files[3] = "lib.so";
  // Slots are listed in index order. Slot 1 was never set and slot 2 is empty text, so neither
  // gives a word.
  EXPECT_EQ(expand("ld %o -lc"), (words{"ld", "a.o", "lib.so", "-lc"}));
}

TEST_F(file_names, output_slot_set_by_w_and_cleared_by_V) {
  make_output_slots(2);
  select_input("foo.c");
  interpreter.cur_input_index = 1;
  // %w stores the argument it marks, "foo.o", into the output slot at cur_input_index (1).
  EXPECT_EQ(expand("-o %w%b.o"), (words{"-o", "foo.o"}));
  EXPECT_STREQ(driver.output_files[1], "foo.o");
  // %V sets that same slot back to null.
  expand("%V");
  EXPECT_EQ(driver.output_files[1], nullptr);
}

TEST_F(file_names, output_slot_rules_past_the_last_slot) {
  make_output_slots(2);
  driver.output_files[0] = "kept.o";
  select_input("foo.c");
  // The link step: one past the last slot.
  interpreter.cur_input_index = 2;
  // Index 2 equals the slot count, so %w stores nothing and %V clears nothing. %V itself gives no
  // word.
  EXPECT_EQ(expand("%wlinked %V"), (words{"linked"}));
  EXPECT_STREQ(driver.output_files[0], "kept.o");
  EXPECT_EQ(driver.output_files[1], nullptr);
  // The terminator past the slots is untouched too.
  EXPECT_EQ(driver.output_files[2], nullptr);
}

// Temporary names, in a child that removes its files at the end.
std::string in_child(const std::function<std::string()> &body) {
  // The body runs in a freshly reset child. Its result goes to stderr, so the parent reads it back
  // as child.err. Temp files are removed before the child exits.
  child_result child = run_in_child([&] {
    reset_interpreter_world();
    std::string out = body();
    remove_temp_files();
    fprintf(stderr, "%s", out.c_str());
  });
  // A nonzero status fails the test and shows whatever the child wrote.
  EXPECT_EQ(child.status, 0) << child.err;
  return child.err;
}

// A temp name is the temp dir, then "cc", then six more characters, then the suffix. With dir
// "/tmp/", "/tmp/ccAb12Cd.s" has length 5 + 8 + 2 = 15.
bool is_temp_with_suffix(const std::string &name, const std::string &suffix) {
  std::string dir = temp_dir();
  return name.rfind(dir + "cc", 0) == 0 && name.size() == dir.size() + 8 + suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(temp_names, bindings_by_suffix_and_uniqueness) {
  std::string out = in_child([] {
    select_input("a.c");
    // Words 0-1 are %g.s twice and 2-3 are %u.o twice. Word 4 is %U.o, 5-6 are the pipe forms %|
    // and %m, and 7-8 add the object suffix through %O, the last making a ".s.o" suffix.
    words w = expand("%g.s %g.s %u.o %u.o %U.o %|.s %m.s %g%O %g.s%O");
    std::string r;
    r += is_temp_with_suffix(w[0], ".s") ? "g " : "bad-g ";
    r += w[0] == w[1] ? "same " : "differ ";
    r += w[2] != w[3] ? "u-fresh " : "u-same ";
    // %U reuses the name the last %u gave for the same suffix.
    r += w[4] == w[3] ? "U-last " : "U-other ";
    r += w[2] != w[0] && is_temp_with_suffix(w[2], ".o") ? "u-own " : "u-shared ";
    r += w[5] == w[0] && w[6] == w[0] ? "pipe-names-share " : "pipe-names-own ";
    // %g%O binds the ".o" suffix through %g, so it differs from the %u.o names.
    r += is_temp_with_suffix(w[7], ".o") && w[7] != w[3] ? "O " : "bad-O ";
    r += is_temp_with_suffix(w[8], ".s.o") ? "sO " : "bad-sO ";
    // The next input's compile step gets the same file for the same suffix.
    select_input("b.c");
    r += expand("%g.s")[0] == w[0] ? "across-inputs" : "per-input";
    return r;
  });
  EXPECT_EQ(out, "g same u-fresh U-last u-own pipe-names-share O sO across-inputs");
}

TEST(temp_names, recorded_for_deletion_and_made) {
  std::string out = in_child([] {
    forget_temp_lists();
    select_input("a.c");
    words w = expand("%g.s");
    // %g makes the file on disk when it names it, so access finds it right away.
    std::string r = access(w[0].c_str(), F_OK) == 0 ? "exists " : "missing ";
    temp_file_entry *e = always_delete_list.load();
    // The lists were emptied first, so the head can only be the name %g just made.
    r += e && w[0] == e->name ? "always" : "not-recorded";
    return r;
  });
  EXPECT_EQ(out, "exists always");
}

TEST(temp_names, pipe_mode_and_null_device) {
  std::string out = in_child([] {
    select_input("a.c");
    global_options.use_pipes = 1;
    // In pipe mode "%|.s%O" becomes "-", "%m.s" adds nothing to "a", and %j gives the null device.
    words w = expand("-o %|.s%O a%m.s b %j");
    std::string r;
    for (const std::string &word : w)
      r += "[" + word + "]";
    return r;
  });
  EXPECT_EQ(out, "[-o][-][a][b][/dev/null]");
}

TEST(temp_names, null_device_takes_no_suffix) {
  std::string out = in_child([] {
    select_input("a.c");
    // The ".o" after %j is not taken as a suffix binding. It stays as text and joins the same
    // word.
    words w = expand("%j.o");
    return w[0];
  });
  EXPECT_EQ(out, "/dev/null.o");
}

TEST(temp_names, second_compare_debug_run_marks_the_suffix) {
  std::string out = in_child([] {
    select_input("a.c");
    std::string first = expand("%g.s")[0];
    driver.compare_debug_mode = -1;
    std::string second = expand("%g.s")[0];
    // The second compare-debug run binds ".gk.s", which is a different suffix, so it gets a name
    // of its own.
    return std::string(is_temp_with_suffix(second, ".gk.s") ? "gk " : "bad ") +
           (second != first ? "own-binding" : "shared");
  });
  EXPECT_EQ(out, "gk own-binding");
}

TEST(temp_names, suffix_after_object_suffix_is_fatal) {
  child_result child = expand_in_child("%g%Ox", [] { select_input("a.c"); });
  EXPECT_EQ(child.status, 1);
  // A suffix character after %O ends the run with status 1 and this message.
  EXPECT_EQ(child.err, fatal_error_output("spec '%g%Ox' has invalid '%0x'"));
}

// Save-temps names, in a scratch working directory.
class save_temps : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarn-save-XXXXXX";
    // Each test gets a fresh scratch directory, and TearDown removes it with everything that was
    // made in it.
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The body runs in the child with the scratch directory as cwd and save-temps set to cwd mode,
  // so save-temps names are plain relative names there. A failed chdir returns text that no
  // expectation matches.
  std::string run(const std::function<std::string()> &body) {
    return in_child([&] {
      if (chdir(dir_.c_str()) != 0)
        return std::string("no chdir");
      driver.save_temps_mode = SAVE_TEMPS_CWD;
      return body();
    });
  }
  std::string dir_;
};

TEST_F(save_temps, names_from_the_base_dump_dir_and_out_base) {
  std::string out = run([] {
    select_input("src/foo.c");
    // Only the first word of the three-directive text is kept, and %u.s and %j.o are then expanded
    // on their own. All of them give the base "foo" and drop the input's "src/".
    std::string r = expand("%g.i %u.s %j.o")[0] + " " + expand("%u.s")[0] + " " + expand("%j.o")[0];
    driver.dump_dir = xstrdup("dd/");
    driver.dump_dir_length = 3;
    r += " " + expand("%g.i")[0];
    driver.out_base = xstrdup("ob");
    driver.out_base_length = 2;
    r += " " + expand("%g.i")[0];
    driver.compare_debug_mode = -1;
    // Trace: the dump dir gives "dd/foo.i", then the out base replaces the base ("dd/ob.i"), then
    // compare-debug adds ".gk".
    r += " " + expand("%g.i")[0];
    return r;
  });
  EXPECT_EQ(out, "foo.i foo.s foo.o dd/foo.i dd/ob.i dd/ob.gk.i");
}

TEST_F(save_temps, no_base_drops_the_suffix_dot) {
  std::string out = run([] {
    select_input("foo.c");
    clear_input_base();
    std::string r = expand("%g.i")[0];
    driver.dump_dir = xstrdup("dd-");
    driver.dump_dir_length = 3;
    driver.dump_dir_dash_added = true;
    return r + " " + expand("%g.i")[0];
  });
  // With no base and no dump dir, the suffix loses its dot ("i"). With the dash-added dump dir
  // "dd-", the dot stays ("dd-.i").
  EXPECT_EQ(out, "i dd-.i");
}

TEST_F(save_temps, the_input_itself_is_never_the_save_temps_name) {
  // The real file lets the code find the input under another spelling of its path.
  fclose(fopen((dir_ + "/foo.i").c_str(), "w"));
  std::string out = run([] {
    std::string r;
    // Same name.
    select_input("foo.i");
    std::string same = expand("%g.i")[0];
    r += is_temp_with_suffix(same, ".i") ? "temp " : "save:" + same + " ";
    // Same file under another name.
    select_input("./foo.i");
    std::string other = expand("%u.i")[0];
    r += is_temp_with_suffix(other, ".i") ? "temp " : "save:" + other + " ";
    // A different input keeps the save-temps name.
    select_input("bar.c");
    r += expand("%g.i")[0];
    return r;
  });
  EXPECT_EQ(out, "temp temp bar.i");
}

TEST_F(save_temps, no_input_of_the_run_is_ever_the_save_temps_name) {
  fclose(fopen((dir_ + "/foo.s").c_str(), "w"));
  fclose(fopen((dir_ + "/kept.o").c_str(), "w"));
  // foo.o is a hard link to the input kept.o, so "%u.o" would reuse that file under another name.
  ASSERT_EQ(link((dir_ + "/kept.o").c_str(), (dir_ + "/foo.o").c_str()), 0);
  std::string out = run([] {
    add_input("foo.cc", nullptr);
    add_input("foo.s", nullptr);
    add_input("kept.o", nullptr);
    add_input("foo.ii", nullptr); // not there: its name alone counts
    add_input("foo.i", "*");      // a linker word, no input file
    select_input("foo.cc");
    std::string r;
    for (const char *spec : {"%g.s", "%u.o", "%g.ii"}) {
      std::string name = expand(spec)[0];
      // spec + 2 skips "%g" or "%u", leaving the suffix ".s", ".o" or ".ii". Each must have fallen
      // back to a temp name.
      r += is_temp_with_suffix(name, spec + 2) ? "temp " : "save:" + name + " ";
    }
    // foo.i was only added as a "*" linker word, so it does not block the save-temps name.
    return r + expand("%g.i")[0];
  });
  EXPECT_EQ(out, "temp temp temp foo.i");
}

// Response files, in a scratch working directory so that save-temps names
// land there.
class response_files : public save_temps {};

TEST_F(response_files, output_files_go_through_one_file) {
  // This uses in_child, not run, so no save-temps mode is set and the response file gets a temp
  // name.
  std::string out = in_child([] {
    at_file_supplied = true;
    make_output_slots(2);
    driver.output_files[0] = "a.o";
    driver.output_files[1] = "b c.o";
    words w = expand("ld %o -lc");
    if (w.size() != 3 || w[1][0] != '@')
      return std::string("unexpected words");
    std::string name = w[1].substr(1);
    // The file holds one argument per line. The blank in "b c.o" is escaped with a backslash.
    std::string r = (is_temp_with_suffix(name, "") ? "temp " : "named ") + read_file(name);
    temp_file_entry *a = always_delete_list.load(), *f = failure_delete_list.load();
    // Each list has only one candidate at its head, so both must be this response file.
    r += a && f && name == a->name && name == f->name ? "noted" : "not-noted";
    return w[0] + " " + w[2] + " " + r;
  });
  EXPECT_EQ(out, "ld -lc temp a.o\nb\\ c.o\nnoted");
}

TEST_F(response_files, group_arguments_and_empty_groups) {
  std::string out = run([] {
    at_file_supplied = true;
    add_switch("-o", {"x"});
    std::string r;
    for (const std::string &word : expand("%@{o*} %@{q*} %@{o*}"))
      r += "[" + word + "]";
    // Trace: the first group writes a.args.0. "%@{q*}" matches no switch, so it makes no word and
    // no file and uses no number. The third group therefore writes a.args.1.
    return r + read_file("a.args.0") + read_file("a.args.1");
  });
  EXPECT_EQ(out, "[@a.args.0][@a.args.1]-o\nx\n-o\nx\n");
}

TEST_F(response_files, names_under_save_temps) {
  std::string out = run([] {
    at_file_supplied = true;
    add_switch("-v");
    std::string r = expand("%@{v}")[0];
    driver.dump_dir = xstrdup("dd-");
    driver.dump_dir_dash_added = true;
    r += " " + expand("%@{v}")[0];
    driver.dump_base = xstrdup("db");
    r += " " + expand("%@{v}")[0];
    return r;
  });
  // The file number keeps counting across expansions (0, 1, 2). The default name starts with "a.",
  // a dash-added dump dir replaces that start ("dd-"), and dump_base replaces it again ("db.").
  EXPECT_EQ(out, "@a.args.0 @dd-args.1 @db.args.2");
}

TEST_F(file_names, groups_without_response_files_write_in_place) {
  add_switch("-o", {"x"});
  // Without at_file_supplied the matched switch's words are put in place as ordinary arguments.
  EXPECT_EQ(expand("%@{o*}"), (words{"-o", "x"}));
}

TEST(response_files_fatal, nested_and_unopened_files) {
  child_result nested = run_in_child([] {
    reset_interpreter_world();
    at_file_supplied = true;
    add_switch("-o", {"x"});
    // The inner %@ group opens while the outer one is still open, which ends the run.
    expand_spec("%@{o*:%@{o*}}", nullptr);
  });
  EXPECT_EQ(nested.status, 1);
  EXPECT_EQ(nested.err,
            "quarn++: fatal error: cannot open nested response file\ncompilation terminated.\n");
  child_result unopened = run_in_child([] {
    reset_interpreter_world();
    // Flushing without an open response file is fatal too.
    flush_response_file();
  });
  EXPECT_EQ(unopened.status, 1);
  EXPECT_EQ(unopened.err, "quarn++: fatal error: cannot close nonexistent response file\n"
                          "compilation terminated.\n");
}

TEST_F(response_files, unwritable_file_is_fatal) {
  child_result child = run_in_child([&] {
    reset_interpreter_world();
    driver.save_temps_mode = SAVE_TEMPS_CWD;
    at_file_supplied = true;
    // The name lands in a directory that does not exist.
    driver.dump_base = xstrdup((dir_ + "/missing/db").c_str());
    add_switch("-v");
    expand_spec("%@{v}", nullptr);
  });
  EXPECT_EQ(child.status, 1);
  EXPECT_EQ(child.err, "quarn++: fatal error: could not open temporary response file " + dir_ +
                           "/missing/db.args.0\ncompilation terminated.\n");
}

} // namespace
