// The names a compiler proper of C or C++ records as defined, by the rule of
// sim/sim_symbols.cc, as "// symbol" lines after the options line; nm reads
// them back through the assembler's object.
#include <gtest/gtest.h>

#include "sim/sim_runner.h"

struct symbol_case {
  const char *title;
  const char *source;
  const char *symbols;  // the "// symbol" lines, without that prefix
};

static const symbol_case symbol_cases[] = {
    {"variables", "int a; int b = 2; int c[3]; int d[] = {1, 2}; int e{4}; const char *f = \"}\";\n",
     "B a\nD b\nB c\nD d\nD e\nD f\n"},
    {"declarators", "int g, *h = 0, i[2];\nstd::map<int, int> m, n;\n", "B g\nD h\nB i\nB m\nB n\n"},
    {"functions", "int main() { if (1) { return 0; } }\nvoid A::m() const {}\nint proto(int);\nint (*fp)(int);\n",
     "T main\nT A::m\n"},
    {"static_is_local", "static int k = 1;\nstatic void s(void) {}\nstatic int l;\n", "d k\nt s\nb l\n"},
    {"declarations_define_nothing",
     "extern int x;\ntypedef int t;\nusing u = int;\nstruct S;\nstruct T { int m; void f() {} };\n"
     "enum E { X, Y };\ntemplate <class V> V tf(V v) { return v; }\nnamespace n = std;\n"
     "static_assert(sizeof(int) == 4);\n",
     ""},
    {"linkage_blocks_and_namespaces_stay_at_file_scope",
     "extern \"C\" {\nchar ec;\nvoid ef(void) {}\n}\nnamespace ns { int in; namespace inner { int deep = 1; } }\n",
     "B ec\nT ef\nB in\nD deep\n"},
    {"comments_literals_and_directives_left_out",
     "#define X int bogus;\n#if 0 \\\nint continued;\n#endif\n// int c1;\n/* int c2;\nint c3; */ int real;\n"
     "const char *s = \"{ int fake; }\", c = '{';\n",
     "B real\nD s\nD c\n"},
    // libtool's probe of the name lister, as configure writes it.
    {"libtool_probe",
     "#ifdef __cplusplus\nextern \"C\" {\n#endif\nchar nm_test_var;\nvoid nm_test_func(void);\n"
     "void nm_test_func(void){}\n#ifdef __cplusplus\n}\n#endif\n"
     "int main(){nm_test_var='a';nm_test_func();return(0);}\n",
     "B nm_test_var\nT nm_test_func\nT main\n"},
};

static std::string symbol_lines(const std::string &text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start) + 1;
    if (text.compare(start, 10, "// symbol ") == 0) out += text.substr(start + 10, end - start - 10);
    start = end;
  }
  return out;
}

class sim_symbols : public ::testing::TestWithParam<symbol_case> {};

TEST_P(sim_symbols, recorded_after_the_options) {
  const symbol_case &c = GetParam();
  scratch_dir dir;
  dir.write("x.cc", c.source);
  sim_result result = run_sim({"fell", {"x.cc", "-o", "x.s"}, base_env(dir.file("log")), "", "", nullptr}, dir.path);
  ASSERT_TRUE(exited_with(result, 0)) << describe(result);
  std::string text = dir.read("x.s");
  EXPECT_EQ(symbol_lines(text), c.symbols) << text;
  // Between the options line and the source.
  size_t options = text.find("// options:");
  size_t source = text.find("// > ");
  if (*c.symbols) EXPECT_TRUE(options < text.find("// symbol ") && text.rfind("// symbol ") < source) << text;
}

INSTANTIATE_TEST_SUITE_P(cases, sim_symbols, ::testing::ValuesIn(symbol_cases),
                         [](const auto &info) { return std::string(info.param.title); });

// The rule sees the translation unit: definitions in included headers count,
// and preprocessed input gives what its source gave. Only the C-family
// compilers record symbols.
TEST(sim_symbols_unit, headers_preprocessed_input_and_other_compilers) {
  scratch_dir dir;
  dir.write("h.h", "int from_header;\n");
  dir.write("x.c", "#include \"h.h\"\nint x = 1;\n");
  auto run = [&dir](const char *program, std::vector<std::string> args) {
    sim_result result = run_sim({program, args, base_env(dir.file("log")), "", "", nullptr}, dir.path);
    EXPECT_TRUE(exited_with(result, 0)) << describe(result);
  };
  run("tarn", {"x.c", "-o", "direct.s"});
  EXPECT_EQ(symbol_lines(dir.read("direct.s")), "B from_header\nD x\n");
  run("tarn", {"-E", "x.c", "-o", "x.i"});
  run("tarn", {"-fpreprocessed", "x.i", "-o", "pre.s"});
  EXPECT_EQ(symbol_lines(dir.read("pre.s")), "B from_header\nD x\n");
  dir.write("u.adb", "int x;\n");
  run("pell1", {"u.adb", "-o", "u.s"});
  run("moraine", {"direct.s", "-o", "lto.s"});
  EXPECT_EQ(symbol_lines(dir.read("u.s")), "");
  EXPECT_EQ(symbol_lines(dir.read("lto.s")), "");
  // Through the assembler to nm.
  run("as", {"direct.s", "-o", "x.o"});
  sim_result listed = run_sim({"nm", {"x.o"}, base_env(dir.file("log")), "", "", nullptr}, dir.path);
  EXPECT_EQ(listed.out, "0000000000000000 B from_header\n0000000000000000 D x\n");
}
