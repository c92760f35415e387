// The binary tools build systems run on objects: ar writes and reads archives
// in the common "!<arch>" format, ranlib accepts nothing else, nm lists the
// symbols objects and archives carry, strip takes them out, and the linkers
// read archive members; each also under the target-prefixed name.
#include <gtest/gtest.h>

#include <filesystem>

#include "quarn-config.h"
#include "sim/sim_runner.h"

// Stand-in objects as the assembler writes them from the compiler's text.
static const char object_a[] =
    "as (quarn stand-in) object from a.s\n// fell (quarn stand-in) compiled a.cc\n// options:\n"
    "// symbol T alpha\n// symbol d hidden\n// > void alpha() {}\n";
// b.o carries one symbol, beta with letter B, and no source lines, so nm prints a single line for
// it and strip leaves only its first line.
static const char object_b[] = "as (quarn stand-in) object from b.s\n// symbol B beta\n";

// One run in `dir`; the status must be `status`.
static sim_result run_in(const scratch_dir &dir, const std::string &program, const std::vector<std::string> &args,
                         int status = 0) {
  sim_result result = run_sim({program, args, base_env(dir.file("log")), "", "", nullptr}, dir.path);
  // EXPECT rather than ASSERT, so a wrong status is reported but the result is still returned and
  // the caller's later checks still run. The message names the program and only its first
  // argument, such as "ar cr: ...", followed by describe's account of the run.
  EXPECT_TRUE(exited_with(result, status)) << program << " " << (args.empty() ? "" : args[0]) << ": "
                                           << describe(result);
  return result;
}

// odd.txt is neither an object nor an archive. It is the file the tools refuse as an unrecognized
// format, and its 3 bytes make it the odd-sized member that needs a padding '\n' inside an
// archive.
static void write_objects(const scratch_dir &dir) {
  dir.write("a.o", object_a);
  dir.write("b.o", object_b);
  dir.write("odd.txt", "odd");
}

// The bytes, member by member: a 60-byte header (name ending in '/', time,
// owner and group 0, mode 644, size, "`\n"), the data, a '\n' after odd data;
// names of 16 characters and more stand in a "//" table, whose header has
// only a size, and are named "/OFFSET".
TEST(sim_archive, format_of_short_odd_and_long_members) {
  scratch_dir dir;
  dir.write("x.o", "A\n");
  dir.write("odd.txt", "odd");
  dir.write("a_rather_long_member_name.o", "L\n");
  // Members are stored in the order they are named on the command line.
  run_in(dir, "ar", {"cr", "lib.a", "x.o", "odd.txt", "a_rather_long_member_name.o"});
  // Worked sizes: "a_rather_long_member_name.o" is 27 characters, plus "/\n" gives the 29 in the
  // table header. That is odd, so one '\n' pads it. The table header is "//" plus 46 spaces, which
  // fills the 48 bytes of the name, time, owner, group and mode fields, then the 10-byte size
  // field and "`\n", 60 bytes in all. The long member then appears as "/0", offset 0 in that
  // table. "odd" is 3 bytes and is padded, while x.o's 2 bytes are not.
  EXPECT_EQ(dir.read("lib.a"),
            "!<arch>\n"
            "//" + std::string(46, ' ') + "29        `\n"
            "a_rather_long_member_name.o/\n\n"
            "x.o/            0           0     0     644     2         `\n"
            "A\n"
            "odd.txt/        0           0     0     644     3         `\n"
            "odd\n"
            "/0              0           0     0     644     2         `\n"
            "L\n");
}

// A sequence of ar runs, then what `ar t` lists and what the last run printed.
struct ar_case {
  const char *title;
  // Each inner vector is the arguments of one ar run, made in order in the same directory. Only
  // the last run's output is compared.
  std::vector<std::vector<std::string>> runs;
  const char *members;  // ar t lib.a
  const char *out;      // the last run's standard output
  const char *err;      // the last run's standard error
};

// Rules these cases pin down. Without 'c', creating an archive prints a notice on standard error.
// Options may come before the key, which may carry a leading '-'. A member takes the base name of
// its path. 'r' replaces a member in its place and appends new ones after it. 'q' appends even a
// duplicate name. 'v' prints "r - " for a replaced member, "a - " for an added one and "d - " for
// a deleted one. 'd' with no names changes nothing. 't' with names lists only those names. 's'
// alone succeeds.
static const ar_case ar_cases[] = {
    {"create", {{"cr", "lib.a", "a.o", "b.o"}}, "a.o\nb.o\n", "", ""},
    {"create_says_so_without_c", {{"r", "lib.a", "a.o"}}, "a.o\n", "", "ar: creating lib.a\n"},
    {"wrapper_form", {{"--plugin", "/p/libsluice.so", "-cru", "lib.a", "a.o"}}, "a.o\n", "", ""},
    {"rcs", {{"rcs", "lib.a", "b.o"}}, "b.o\n", "", ""},
    {"base_name_of_a_path", {{"cr", "lib.a", "sub/c.o"}}, "c.o\n", "", ""},
    {"replace_in_place", {{"cr", "lib.a", "a.o", "b.o"}, {"cr", "lib.a", "a.o", "odd.txt"}},
     "a.o\nb.o\nodd.txt\n", "", ""},
    {"quick_append_keeps_both", {{"cr", "lib.a", "a.o"}, {"qc", "lib.a", "a.o"}}, "a.o\na.o\n", "", ""},
    {"delete", {{"cr", "lib.a", "a.o", "b.o", "odd.txt"}, {"d", "lib.a", "a.o", "odd.txt"}}, "b.o\n", "", ""},
    {"delete_nothing_named", {{"cr", "lib.a", "a.o"}, {"d", "lib.a"}}, "a.o\n", "", ""},
    {"verbose", {{"cr", "lib.a", "a.o"}, {"rv", "lib.a", "a.o", "b.o"}}, "a.o\nb.o\n", "r - a.o\na - b.o\n", ""},
    {"verbose_delete", {{"cr", "lib.a", "a.o", "b.o"}, {"dv", "lib.a", "b.o"}}, "a.o\n", "d - b.o\n", ""},
    {"list_named", {{"cr", "lib.a", "a.o", "b.o"}, {"t", "lib.a", "b.o"}}, "a.o\nb.o\n", "b.o\n", ""},
    {"index_alone_checks", {{"cr", "lib.a", "a.o"}, {"s", "lib.a"}}, "a.o\n", "", ""},
};

// Empty fixture; it only lets the cases above be run as parameters.
class sim_ar : public ::testing::TestWithParam<ar_case> {};

TEST_P(sim_ar, runs_then_lists) {
  const ar_case &c = GetParam();
  scratch_dir dir;
  write_objects(dir);
  // sub/c.o is needed only by the base_name_of_a_path case, but it is made for every case so all
  // cases share one setup.
  std::filesystem::create_directory(dir.file("sub"));
  dir.write("sub/c.o", "C\n");
  sim_result last{};
  // Each run must exit 0. Only the final result is kept, so the output of earlier runs is
  // overwritten.
  for (const auto &args : c.runs) last = run_in(dir, "ar", args);
  EXPECT_EQ(last.out, c.out);
  EXPECT_EQ(last.err, c.err);
  // The listing is taken by a separate run after all runs of the case, so it reflects their
  // combined effect.
  EXPECT_EQ(run_in(dir, "ar", {"t", "lib.a"}).out, c.members);
}

// Each case's title becomes its test name, so titles must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, sim_ar, ::testing::ValuesIn(ar_cases),
                         [](const auto &info) { return std::string(info.param.title); });

TEST(sim_ar, replaced_member_has_the_new_contents_and_extracts) {
  scratch_dir dir;
  write_objects(dir);
  run_in(dir, "ar", {"cr", "lib.a", "a.o", "b.o"});
  // a.o is changed on disk before "cru", so the archive's copy must come from this second write.
  dir.write("a.o", "new\n");
  run_in(dir, "ar", {"cru", "lib.a", "a.o"});
  // Both files are overwritten with other bytes, so any extraction that follows is visible in
  // their contents.
  dir.write("a.o", "gone\n");
  dir.write("b.o", "gone\n");
  // 'x' with a name extracts only that member and, with 'v', prints "x - NAME". b.o must stay
  // "gone" afterwards.
  EXPECT_EQ(run_in(dir, "ar", {"xv", "lib.a", "a.o"}).out, "x - a.o\n");
  EXPECT_EQ(dir.read("a.o"), "new\n");
  EXPECT_EQ(dir.read("b.o"), "gone\n");
  // 'x' with no names extracts every member, which brings back b.o's first contents.
  run_in(dir, "ar", {"x", "lib.a"});
  EXPECT_EQ(dir.read("b.o"), object_b);
}

struct ar_failure_case {
  const char *title;
  std::vector<std::string> args;
  const char *err;
};

// lib.a holds a.o; every failure leaves it as it was.
static const ar_failure_case ar_failure_cases[] = {
    {"member_file_missing", {"cr", "lib.a", "b.o", "missing.o"},
     "ar: error: cannot open missing.o: No such file or directory\n"},
    {"new_archive_member_missing", {"cr", "new.a", "missing.o"},
     "ar: error: cannot open missing.o: No such file or directory\n"},
    {"not_an_archive", {"t", "odd.txt"}, "ar: error: odd.txt: file format not recognized\n"},
    {"add_to_not_an_archive", {"r", "odd.txt", "a.o"}, "ar: error: odd.txt: file format not recognized\n"},
    {"archive_missing", {"t", "none.a"}, "ar: error: cannot open none.a: No such file or directory\n"},
    {"extract_absent_member", {"x", "lib.a", "zz.o"}, "ar: error: lib.a: no member named zz.o\n"},
    {"delete_absent_member", {"d", "lib.a", "a.o", "zz.o"}, "ar: error: lib.a: no member named zz.o\n"},
    {"no_words", {}, "ar: error: no operation given\n"},
    {"no_operation", {"cu", "lib.a"}, "ar: error: no operation given\n"},
    {"two_operations", {"rt", "lib.a"}, "ar: error: two different operation options given\n"},
    {"unknown_key", {"rz", "lib.a"}, "ar: error: invalid option -- 'z'\n"},
    {"no_archive", {"rc"}, "ar: error: no archive named\n"},
};

class sim_ar_failure : public ::testing::TestWithParam<ar_failure_case> {};

TEST_P(sim_ar_failure, reports_and_changes_nothing) {
  const ar_failure_case &c = GetParam();
  scratch_dir dir;
  write_objects(dir);
  // Every failure case starts from an archive that holds only a.o, and its bytes are saved for the
  // comparison at the end.
  run_in(dir, "ar", {"cr", "lib.a", "a.o"});
  std::string before = dir.read("lib.a");
  sim_result result = run_in(dir, "ar", c.args, 1);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.read("lib.a"), before);
  // These checks catch add_to_not_an_archive turning odd.txt into an archive, and
  // new_archive_member_missing leaving a new.a behind.
  EXPECT_EQ(dir.read("odd.txt"), "odd");
  EXPECT_FALSE(dir.exists("new.a"));
}

INSTANTIATE_TEST_SUITE_P(cases, sim_ar_failure, ::testing::ValuesIn(ar_failure_cases),
                         [](const auto &info) { return std::string(info.param.title); });

TEST(sim_ranlib, accepts_archives_and_refuses_anything_else) {
  scratch_dir dir;
  write_objects(dir);
  run_in(dir, "ar", {"cr", "lib.a", "a.o"});
  std::string before = dir.read("lib.a");
  // ranlib accepts the same wrapper-style options as ar. On a valid archive it prints nothing and
  // leaves the bytes unchanged.
  sim_result result = run_in(dir, "ranlib", {"--plugin", "/p/libsluice.so", "-D", "lib.a"});
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(dir.read("lib.a"), before);
  // Cutting off the last five bytes leaves the last member's data shorter than its header's size,
  // so the file no longer parses as an archive.
  dir.write("cut.a", before.substr(0, before.size() - 5));
  struct {
    std::vector<std::string> args;
    const char *err;
  } refusals[] = {
      {{"a.o"}, "ranlib: error: a.o: file format not recognized\n"},
      {{"cut.a"}, "ranlib: error: cut.a: file format not recognized\n"},
      {{"lib.a", "none.a"}, "ranlib: error: cannot open none.a: No such file or directory\n"},
      {{"--plugin", "/p/libsluice.so"}, "ranlib: error: no archive named\n"},
  };
  // Each refusal must exit 1. With "lib.a none.a", only the missing file is reported. Options with
  // no file name give "no archive named".
  for (const auto &refusal : refusals) EXPECT_EQ(run_in(dir, "ranlib", refusal.args, 1).err, refusal.err);
}

// The linker takes every member of an archive, the stand-in objects with
// their lines.
TEST(sim_archive, linker_reads_members) {
  scratch_dir dir;
  write_objects(dir);
  // lib.a holds an object member and a non-object one, so both ways of reading a member are
  // exercised.
  run_in(dir, "ar", {"cr", "lib.a", "b.o", "odd.txt"});
  run_in(dir, "ld", {"-o", "prog", "a.o", "lib.a"});
  // Linker output: "input NAME" for each input in command-line order. An object's lines follow,
  // indented two spaces. For an archive, "member NAME" is indented two spaces and the member's
  // lines four. odd.txt is listed with no lines under it.
  EXPECT_EQ(dir.read("prog"), std::string("ld (quarn stand-in) linked\ninput a.o\n") +
                                  "  as (quarn stand-in) object from a.s\n  // fell (quarn stand-in) compiled a.cc\n"
                                  "  // options:\n  // symbol T alpha\n  // symbol d hidden\n  // > void alpha() {}\n"
                                  "input lib.a\n  member b.o\n    as (quarn stand-in) object from b.s\n"
                                  "    // symbol B beta\n  member odd.txt\n");
  // The magic is followed by fewer bytes than one 60-byte member header.
  dir.write("bad.a", "!<arch>\nshort");
  sim_result result = run_in(dir, "ld", {"-o", "prog2", "bad.a"}, 1);
  EXPECT_EQ(result.err, "ld: error: bad.a: malformed archive\n");
  // A failed link writes no output file.
  EXPECT_FALSE(dir.exists("prog2"));
}

// nm: BSD lines "VALUE LETTER NAME" from objects, archive members (each after
// "\nMEMBER:\n") and linked files (the symbols of every object in them).
struct nm_case {
  const char *title;
  std::vector<std::string> args;
  const char *out;
};

// a.o's two symbols, each with value zero, in the order of its "// symbol" lines.
static const char lines_a[] = "0000000000000000 T alpha\n0000000000000000 d hidden\n";

// Several files, or an archive's members, each get a "\nNAME:\n" header; a single object gets
// none. -g keeps only the external symbol T. Symbols are not sorted by name: -p on prog follows
// link order, b.o before a.o. With no file named, nm reads a.out, whose lines follow lib.a's
// member order.
static const nm_case nm_cases[] = {
    {"object", {"a.o"}, lines_a},
    {"wrapper_form", {"--plugin", "/p/libsluice.so", "-B", "a.o"}, lines_a},
    {"external_only", {"-g", "a.o"}, "0000000000000000 T alpha\n"},
    {"two_files_named", {"a.o", "b.o"}, "\na.o:\n0000000000000000 T alpha\n0000000000000000 d hidden\n\nb.o:\n"
                                         "0000000000000000 B beta\n"},
    {"archive", {"lib.a"}, "\na.o:\n0000000000000000 T alpha\n0000000000000000 d hidden\n\nb.o:\n"
                           "0000000000000000 B beta\n"},
    {"linked_file", {"-p", "prog"}, "0000000000000000 B beta\n0000000000000000 T alpha\n0000000000000000 d hidden\n"},
    {"default_a_out", {}, "0000000000000000 T alpha\n0000000000000000 d hidden\n0000000000000000 B beta\n"},
};

class sim_nm : public ::testing::TestWithParam<nm_case> {};

TEST_P(sim_nm, lists_symbols) {
  const nm_case &c = GetParam();
  scratch_dir dir;
  write_objects(dir);
  run_in(dir, "ar", {"cr", "lib.a", "a.o", "b.o"});
  // prog links b.o before a.o, which is the order the linked_file case expects.
  run_in(dir, "ld", {"-o", "prog", "b.o", "a.o"});
  // With no -o the linker writes a.out, the file the default_a_out case reads.
  run_in(dir, "ld", {"lib.a"});
  sim_result result = run_in(dir, "nm", c.args);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(cases, sim_nm, ::testing::ValuesIn(nm_cases),
                         [](const auto &info) { return std::string(info.param.title); });

TEST(sim_nm, refuses_what_is_not_an_object_and_goes_on) {
  scratch_dir dir;
  write_objects(dir);
  // nm reports each bad file, still lists the good one and exits 1. Because three files are named,
  // b.o gets its header.
  sim_result result = run_in(dir, "nm", {"odd.txt", "none.o", "b.o"}, 1);
  EXPECT_EQ(result.err, "nm: error: odd.txt: file format not recognized\n"
                        "nm: error: cannot open none.o: No such file or directory\n");
  EXPECT_EQ(result.out, "\nb.o:\n0000000000000000 B beta\n");
  // An unknown option is refused as a whole, with its text quoted.
  EXPECT_EQ(run_in(dir, "nm", {"-Z", "b.o"}, 1).err, "nm: error: unrecognized option '-Z'\n");
}

TEST(sim_strip, takes_the_symbols_out) {
  scratch_dir dir;
  write_objects(dir);
  run_in(dir, "ar", {"cr", "lib.a", "a.o", "b.o"});
  run_in(dir, "ld", {"-o", "prog", "b.o"});
  std::string kept = dir.read("a.o");
  // --strip-debug leaves the object byte-for-byte the same.
  run_in(dir, "strip", {"--strip-debug", "a.o"});
  EXPECT_EQ(dir.read("a.o"), kept);
  // -g behaves like --strip-debug, and with -o the result goes to copy.o.
  run_in(dir, "strip", {"-o", "copy.o", "-g", "a.o"});
  EXPECT_EQ(dir.read("copy.o"), kept);
  // -o may follow the input. The input stays as it was and only the output loses the "// symbol"
  // lines.
  run_in(dir, "strip", {"a.o", "-o", "bare.o"});
  EXPECT_EQ(dir.read("a.o"), kept);
  EXPECT_EQ(dir.read("bare.o"),
            "as (quarn stand-in) object from a.s\n// fell (quarn stand-in) compiled a.cc\n// options:\n"
            "// > void alpha() {}\n");
  // With several inputs and no -o, each file is stripped in place, whether it is an object, an
  // archive or a linked file.
  run_in(dir, "strip", {"a.o", "lib.a", "prog"});
  EXPECT_EQ(dir.read("a.o"),
            "as (quarn stand-in) object from a.s\n// fell (quarn stand-in) compiled a.cc\n// options:\n"
            "// > void alpha() {}\n");
  // In the linked file only b.o's first line survives under its input line.
  EXPECT_EQ(dir.read("prog"), "ld (quarn stand-in) linked\ninput b.o\n  as (quarn stand-in) object from b.s\n");
  // Each archive member loses its symbols; the member headers remain and the member list is
  // unchanged.
  EXPECT_EQ(run_in(dir, "nm", {"lib.a"}).out, "\na.o:\n\nb.o:\n");
  EXPECT_EQ(run_in(dir, "ar", {"t", "lib.a"}).out, "a.o\nb.o\n");
  // A refused file is left untouched.
  EXPECT_EQ(run_in(dir, "strip", {"odd.txt"}, 1).err, "strip: error: odd.txt: file format not recognized\n");
  EXPECT_EQ(dir.read("odd.txt"), "odd");
  EXPECT_EQ(run_in(dir, "strip", {"-s"}, 1).err, "strip: error: no input files\n");
  // -o with two inputs is refused.
  EXPECT_EQ(run_in(dir, "strip", {"-o", "x", "a.o", "prog"}, 1).err, "strip: error: -o takes one input file\n");
}

// An installed cross toolchain's names for the binary tools: the same jobs,
// the names as given in messages and in the log.
TEST(sim_prefixed_tools, play_the_tool_they_name) {
  scratch_dir dir;
  write_objects(dir);
  // QUARN_TARGET comes from quarn-config.h as a string literal, so it joins the "-" at compile
  // time.
  const std::string prefix = QUARN_TARGET "-";
  run_in(dir, prefix + "ar", {"cr", "lib.a", "b.o"});
  EXPECT_EQ(run_in(dir, prefix + "nm", {"lib.a"}).out, "\nb.o:\n0000000000000000 B beta\n");
  run_in(dir, prefix + "ranlib", {"lib.a"});
  run_in(dir, prefix + "as", {"odd.txt", "-o", "odd.o"});
  // The prefixed assembler names itself with the prefix, then copies the input's text after its
  // first line.
  EXPECT_EQ(dir.read("odd.o"), prefix + "as (quarn stand-in) object from odd.txt\nodd\n");
  run_in(dir, prefix + "ld", {"-o", "prog", "lib.a"});
  run_in(dir, prefix + "strip", {"prog"});
  EXPECT_EQ(dir.read("prog"), prefix + "ld (quarn stand-in) linked\ninput lib.a\n  member b.o\n"
                                       "    as (quarn stand-in) object from b.s\n");
  // Only a zero exit status is checked for objcopy here.
  run_in(dir, prefix + "objcopy", {"--strip-dwo", "odd.o"});
  // Errors name the program as it was invoked, prefix included.
  EXPECT_EQ(run_in(dir, prefix + "ranlib", {"odd.txt"}, 1).err,
            prefix + "ranlib: error: odd.txt: file format not recognized\n");
  // The log holds a record whose name field is the invoked name, which proves the prefixed name is
  // logged rather than a bare "ar".
  EXPECT_NE(dir.read("log").find("{\"name\":\"" + prefix + "ar\","), std::string::npos);
}
