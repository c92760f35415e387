// What the compilers proper do with #include lines: the headers inlined by -E,
// the make rules of -M, -MM, -MD and -MMD with -MF, -MT, -MQ, -MP and -MG, a
// header no directory holds, the target's standard directory, and the macros
// -E replaces.
#include <gtest/gtest.h>

#include <filesystem>

#include "quarn-config.h"
#include "sim/sim_runner.h"

// name is relative to the scratch directory and may hold subdirectories and spaces; text is
// written there as given.
struct tree_file {
  const char *name;
  const char *text;
};

// One tree for every case: a source whose header includes a header that
// includes the first one again under another spelling, system and user
// directories, a quote-only directory, names make must see quoted, headers
// that are nowhere, and a response file.
static const tree_file tree[] = {
    {"src/main.cc", "#include \"greet.h\"\nint main() { greet(); }\n"},
    {"src/greet.h", "#pragma once\n#include \"detail/fmt.h\"\nvoid greet();\n"},
    {"src/detail/fmt.h", "#include \"../greet.h\"\nint fmt;\n"},
    {"uses.c", "  #  include <sys.h>\n#include <user.h>\n"},
    {"sysdir/sys.h", "#include \"sysdep.h\"\n"},
    {"sysdir/sysdep.h", "int sysdep;\n"},
    {"userdir/user.h", "int user;\n"},
    {"q.c", "#include \"qq.h\"\n#include <qq2.h>\n"},
    {"qdir/qq.h", "int qq;\n"},
    {"qdir/qq2.h", "int qq2;\n"},
    {"my dir/a b.c", "#include \"h#1.h\"\n"},
    {"my dir/h#1.h", "int h;\n"},
    {"m.c", "#include \"self.h\"\n#include \"self.h\"\nint m;\n"},
    {"self.h", "#include \"self.h\"\nint s;\n"},
    {"a.h", "int a;"},
    {"gen.c", "#include \"gen.h\"\n#include \"a.h\"\n"},
    {"deep.c", "#include \"deep.h\"\n"},
    {"deep.h", "\n#include <none.h>\n"},
    {"opts", "-MD u.d\n-Iuserdir\n-isystem sysdir\n"},
};

static void make_tree(const scratch_dir &dir) {
  for (const tree_file &file : tree) {
    // Parent directories are made first, since names such as "src/detail/fmt.h" and "my dir/a b.c"
    // are nested.
    std::filesystem::create_directories(std::filesystem::path(dir.file(file.name)).parent_path());
    dir.write(file.name, file.text);
  }
  // A directory of a header's name is not that header.
  std::filesystem::create_directories(dir.file("userdir/sys.h"));
}

struct header_case {
  const char *title;
  const char *program;
  std::vector<std::string> args;
  const char *input;     // standard input
  // Null means the expected text is compared with standard output instead of a file.
  const char *file;      // the file to compare, or null for standard output
  const char *expected;
};

// The target is the source's base name with ".o". Prerequisites are the source, then each header
// in the order first entered. greet.h is listed once even though fmt.h includes it again as
// "../greet.h".
static const char main_rules[] = "main.o: src/main.cc src/greet.h src/detail/fmt.h\n";

static const header_case header_cases[] = {
    {"md_lists_headers_once_in_the_order_entered", "fell", {"-MD", "main.d", "src/main.cc", "-o", "main.s"}, "",
     "main.d", main_rules},
    {"mmd_mf_mt_mq_mp", "fell",
     {"-MMD", "ignored.d", "-MF", "deps", "-MT", "a b", "-MQ", "c d$", "-MP", "src/main.cc", "-o", "m.s"}, "",
     "deps", "a b c\\ d$$: src/main.cc src/greet.h src/detail/fmt.h\nsrc/greet.h:\nsrc/detail/fmt.h:\n"},
    {"joined_forms", "tarn", {"-MD", "x.d", "-MFjoined.d", "-MTt", "-MQ$q", "-Iuserdir", "-isystemsysdir", "uses.c"},
     "", "joined.d", "t $$q: uses.c sysdir/sys.h sysdir/sysdep.h userdir/user.h\n"},
    {"mg_lists_missing_headers_by_name", "fell", {"-MD", "g.d", "-MG", "gen.c", "-o", "g.s"}, "", "g.d",
     "gen.o: gen.c gen.h a.h\n"},
    {"mg_keeps_the_include_line_of_a_missing_header", "tarn", {"-E", "-MG", "gen.c"}, "", nullptr,
     "# 1 \"gen.c\"\n#include \"gen.h\"\n# 1 \"a.h\" 1\nint a;\n# 3 \"gen.c\" 2\n"},
    {"md_lists_system_headers", "tarn", {"-MD", "u.d", "-isystem", "sysdir", "-I", "userdir", "uses.c"}, "", "u.d",
     "uses.o: uses.c sysdir/sys.h sysdir/sysdep.h userdir/user.h\n"},
    {"mmd_leaves_system_headers_out", "tarn", {"-MMD", "u.d", "-idirafter", "sysdir", "-I", "userdir", "uses.c"},
     "", "u.d", "uses.o: uses.c userdir/user.h\n"},
    // qq2.h, named with <>, is not looked for in qdir: -MG lists it as missing.
    {"quote_directories_serve_quoted_names_only", "tarn", {"-MD", "q.d", "-MG", "-iquote", "qdir", "q.c"}, "", "q.d",
     "q.o: q.c qdir/qq.h qq2.h\n"},
    {"names_quoted_for_make", "tarn", {"-MD", "ab.d", "my dir/a b.c", "-o", "ab.s"}, "", "ab.d",
     "a\\ b.o: my\\ dir/a\\ b.c my\\ dir/h\\#1.h\n"},
    {"preprocessed_input_is_not_followed", "fell", {"-fpreprocessed", "gen.c", "-MD", "g.d", "-o", "g.s"}, "",
     "g.d", "gen.o: gen.c\n"},
    {"options_from_a_response_file", "tarn", {"@opts", "uses.c", "-o", "u.s"}, "", "u.d",
     "uses.o: uses.c sysdir/sys.h sysdir/sysdep.h userdir/user.h\n"},
    {"m_writes_rules_at_o_instead_of_output", "fell", {"-E", "-M", "src/main.cc", "-o", "out"}, "", "out",
     main_rules},
    {"mm_writes_rules_to_standard_output", "tarn", {"-E", "-MM", "-isystem", "sysdir", "-Iuserdir", "uses.c"}, "",
     nullptr, "uses.o: uses.c userdir/user.h\n"},
    {"m_with_mf", "tarn", {"-E", "-M", "-MF", "rules", "m.c", "-o", "m.i"}, "", "rules", "m.o: m.c self.h\n"},
    {"standard_input_is_not_a_prerequisite", "tarn", {"-E", "-M", "-MT", "s.o", "-"}, "#include \"a.h\"\n",
     nullptr, "s.o: a.h\n"},
    {"e_inlines_headers_between_markers", "fell", {"-E", "src/main.cc", "-o", "main.ii"}, "", "main.ii",
     "# 1 \"src/main.cc\"\n"
     "# 1 \"src/greet.h\" 1\n"
     "#pragma once\n"
     "# 1 \"src/detail/fmt.h\" 1\n"
     "\n"
     "int fmt;\n"
     "# 3 \"src/greet.h\" 2\n"
     "void greet();\n"
     "# 2 \"src/main.cc\" 2\n"
     "int main() { greet(); }\n"},
    {"e_enters_a_header_once", "tarn", {"-E", "m.c"}, "", nullptr,
     "# 1 \"m.c\"\n# 1 \"self.h\" 1\n\nint s;\n# 2 \"m.c\" 2\n\nint m;\n"},
    {"e_from_standard_input", "tarn", {"-E", "-"}, "#include \"a.h\"\nx\n", nullptr,
     "# 1 \"<stdin>\"\n# 1 \"a.h\" 1\nint a;\n# 2 \"<stdin>\" 2\nx\n"},
    {"e_with_md_writes_both", "fell", {"-E", "-MD", "m.d", "m.c", "-o", "m.i"}, "", "m.d", "m.o: m.c self.h\n"},
};

class sim_headers : public ::testing::TestWithParam<header_case> {};

TEST_P(sim_headers, writes_expected_text) {
  const header_case &c = GetParam();
  scratch_dir dir;
  make_tree(dir);
  // c.input is fed as standard input. Only the cases that name "-" read it.
  sim_result result = run_sim({c.program, c.args, base_env(dir.file("log")), c.input, "", nullptr}, dir.path);
  // ASSERT stops the case on failure, so there is no attempt to read a file that a failed run
  // never wrote.
  ASSERT_TRUE(exited_with(result, 0)) << describe(result);
  EXPECT_EQ(result.err, "");
  if (c.file) {
    EXPECT_EQ(dir.read(c.file), c.expected);
  } else {
    EXPECT_EQ(result.out, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(cases, sim_headers, ::testing::ValuesIn(header_cases),
                         [](const auto &info) { return std::string(info.param.title); });

TEST(sim_headers_output, rules_only_leave_no_compiled_output) {
  scratch_dir dir;
  make_tree(dir);
  // With -M and -MF, the rules go to r.d, and neither -o's file nor standard output receives
  // anything.
  sim_result result =
      run_sim({"fell", {"-E", "-M", "-MF", "r.d", "m.c", "-o", "m.i"}, base_env(dir.file("log")), "", "", nullptr},
              dir.path);
  ASSERT_TRUE(exited_with(result, 0)) << describe(result);
  EXPECT_FALSE(dir.exists("m.i"));
  EXPECT_EQ(result.out, "");
}

TEST(sim_headers_output, md_keeps_the_compiled_output) {
  scratch_dir dir;
  make_tree(dir);
  sim_result result =
      run_sim({"tarn", {"-MD", "m.d", "m.c", "-o", "m.s"}, base_env(dir.file("log")), "", "", nullptr}, dir.path);
  ASSERT_TRUE(exited_with(result, 0)) << describe(result);
  // rfind with position 0 is a prefix test, so m.s must start with the compiler's first line.
  EXPECT_EQ(dir.read("m.s").rfind("// tarn (quarn stand-in) compiled m.c\n", 0), 0u) << dir.read("m.s");
}

// A header no directory holds ends the run with status 1, as a compiler's
// does (configure tells a missing header and a working preprocessor apart
// that way), and nothing is written.
struct missing_case {
  const char *title;
  const char *program;
  std::vector<std::string> args;
  const char *error;
};

static const missing_case missing_cases[] = {
    {"compile", "fell", {"gen.c", "-o", "out"}, "fell: error: gen.c:1: gen.h: No such file or directory\n"},
    {"preprocess", "tarn", {"-E", "gen.c", "-o", "out"}, "tarn: error: gen.c:1: gen.h: No such file or directory\n"},
    {"rules", "tarn", {"-E", "-M", "gen.c", "-o", "out"}, "tarn: error: gen.c:1: gen.h: No such file or directory\n"},
    {"dependency_file_beside", "fell", {"-MD", "out", "gen.c", "-o", "g.s"},
     "fell: error: gen.c:1: gen.h: No such file or directory\n"},
    {"in_a_header", "tarn", {"-E", "deep.c", "-o", "out"},
     "tarn: error: deep.h:2: none.h: No such file or directory\n"},
    {"quote_directory_for_angled_name", "tarn", {"-iquote", "qdir", "q.c", "-o", "out"},
     "tarn: error: q.c:2: qq2.h: No such file or directory\n"},
    {"standard_input", "tarn", {"-E", "-", "-o", "out"},
     "tarn: error: <stdin>:2: ac_nonexistent.h: No such file or directory\n"},
};

class sim_missing_header : public ::testing::TestWithParam<missing_case> {};

TEST_P(sim_missing_header, fails_with_a_message) {
  const missing_case &c = GetParam();
  scratch_dir dir;
  make_tree(dir);
  // Every case gets this input, but only the standard_input case names "-" and reads it.
  sim_result result = run_sim({c.program, c.args, base_env(dir.file("log")), "x\n#include <ac_nonexistent.h>\n", "",
                               nullptr},
                              dir.path);
  EXPECT_TRUE(exited_with(result, 1)) << describe(result);
  EXPECT_EQ(result.err, c.error);
  EXPECT_EQ(result.out, "");
  // Both output names are checked for each case. In dependency_file_beside, "out" is the -MD rules
  // file, so no rules file may be left behind either.
  EXPECT_FALSE(dir.exists("out"));
  EXPECT_FALSE(dir.exists("g.s"));
}

INSTANTIATE_TEST_SUITE_P(cases, sim_missing_header, ::testing::ValuesIn(missing_cases),
                         [](const auto &info) { return std::string(info.param.title); });

// The target's standard headers: in the installation's target directory,
// found from the -iprefix the driver gives or from the program's own place;
// under -isysroot in the root's usr/include; none with -nostdinc.
TEST(sim_standard_headers, found_where_an_installed_compiler_looks) {
  scratch_dir dir;
  dir.write("std.c", "#include <stdio.h>\n");
  // The -iprefix directory exists, so going up four levels from it through ".." (v, t, quarn, lib)
  // lands in root, where the target's include directory holds stdio.h.
  std::filesystem::create_directories(dir.file("root/lib/quarn/t/v"));
  std::filesystem::create_directories(dir.file("root/" QUARN_TARGET "/include"));
  dir.write("root/" QUARN_TARGET "/include/stdio.h", "");
  std::filesystem::create_directories(dir.file("sysroot/usr/include"));
  dir.write("sysroot/usr/include/stdio.h", "");
  std::string own = staged_path("tarn");
  // Erasing after the last '/' keeps the directory of the staged tarn with its trailing slash. The
  // first case finds stdio.h four levels above that directory.
  own.erase(own.rfind('/') + 1);
  struct {
    std::vector<std::string> options;
    std::string header;
  } cases[] = {
      {{}, own + "../../../../" QUARN_TARGET "/include/stdio.h"},
      {{"-iprefix", "root/lib/quarn/t/v/"}, "root/lib/quarn/t/v/../../../../" QUARN_TARGET "/include/stdio.h"},
      {{"-iprefixroot/lib/quarn/t/v"}, "root/lib/quarn/t/v/../../../../" QUARN_TARGET "/include/stdio.h"},
      {{"-iprefix", "root/lib/quarn/t/v/", "-isysroot", "sysroot"}, "sysroot/usr/include/stdio.h"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.options;
    // The options come first, then -E -M on std.c, so the rules are printed to standard output.
    args.insert(args.end(), {"-E", "-M", "std.c"});
    sim_result result = run_sim({"tarn", args, base_env(dir.file("log")), "", "", nullptr}, dir.path);
    EXPECT_TRUE(exited_with(result, 0)) << describe(result);
    // The header path is printed as it was searched, with each ".." kept.
    EXPECT_EQ(result.out, "std.o: std.c " + c.header + "\n");
  }
  sim_result result = run_sim({"tarn", {"-nostdinc", "-E", "std.c"}, base_env(dir.file("log")), "", "", nullptr},
                              dir.path);
  // -nostdinc removes the standard directory, so the include fails with status 1.
  EXPECT_TRUE(exited_with(result, 1)) << describe(result);
  EXPECT_EQ(result.err, "tarn: error: std.c:1: stdio.h: No such file or directory\n");
}

// -E replaces the target's predefined macros and those of -D, less those of
// -U, outside directives, comments and literals; conditionals stay.
struct macro_case {
  const char *title;
  std::vector<std::string> options;
  const char *input;
  // Standard output minus the "# 1 \"<stdin>\"" marker that every run prints first.
  const char *expected;  // after the first line marker
};

// __linux__ stays because it is not defined here, and __FreeBSD__ becomes 13. Only whole
// identifiers are replaced; "0x__ELF__" is part of a number. An escaped quote does not end a
// string. Directive lines stay unreplaced. In command_line_macros, the later -DONE=uno wins over
// -DONE. -U removes TWO even after its -D, and also removes the predefined __unix__. The
// function-like F(3) is left unreplaced.
static const macro_case macro_cases[] = {
    {"predefined", {}, "__ELF__ __aarch64__ __LP64__ _LP64 __FreeBSD__ __unix__ __linux__\n",
     "1 1 1 1 13 1 __linux__\n"},
    {"whole_identifiers_only", {}, "my__ELF__ __ELF__x __ELF__+__ELF__ 0x__ELF__\n",
     "my__ELF__ __ELF__x 1+1 0x__ELF__\n"},
    {"literals_and_comments_kept", {},
     "\"__ELF__\" '_' __ELF__ // __ELF__\n/* __ELF__\n__ELF__ */ __ELF__ \"a\\\"__ELF__\"\n",
     "\"__ELF__\" '_' 1 // __ELF__\n/* __ELF__\n__ELF__ */ 1 \"a\\\"__ELF__\"\n"},
    {"directives_and_conditionals_kept", {}, "#ifdef __ELF__\n#define E __ELF__\nE __ELF__\n#endif\n",
     "#ifdef __ELF__\n#define E __ELF__\nE 1\n#endif\n"},
    {"command_line_macros", {"-DONE", "-D", "TWO=2", "-DF(x)=x", "-U__unix__", "-DONE=uno", "-U", "TWO"},
     "ONE TWO F(3) __unix__ __ELF__\n", "uno TWO F(3) __unix__ 1\n"},
};

class sim_macros : public ::testing::TestWithParam<macro_case> {};

TEST_P(sim_macros, replaced_by_e) {
  const macro_case &c = GetParam();
  scratch_dir dir;
  std::vector<std::string> args = c.options;
  // "-" makes tarn read c.input from standard input.
  args.insert(args.end(), {"-E", "-"});
  sim_result result = run_sim({"tarn", args, base_env(dir.file("log")), c.input, "", nullptr}, dir.path);
  ASSERT_TRUE(exited_with(result, 0)) << describe(result);
  EXPECT_EQ(result.out, std::string("# 1 \"<stdin>\"\n") + c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, sim_macros, ::testing::ValuesIn(macro_cases),
                         [](const auto &info) { return std::string(info.param.title); });
