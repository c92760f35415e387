// Output names compared with the inputs of the run: by name, and by device and
// inode when a file of the output's name exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/child_process.h"
#include "driver/driver_state.h"
#include "driver/output_guard.h"
#include "support/arg_vector.h"
#include "support/path_fixtures.h"
#include "support/temp_files.h"

namespace {

// Inputs: a.c, a missing m.c, "-", a linker word naming an existing file, and
// a directory. Beside them a hard link and a symbolic link to a.c.
class output_guard_test : public testing::Test {
protected:
  void SetUp() override {
    driver_state_reset();
    source = dir.make_file("a.c", "int a;\n");
    EXPECT_EQ(link(source.c_str(), dir.path("hard.c").c_str()), 0);
    EXPECT_EQ(symlink("a.c", dir.path("sym.c").c_str()), 0);
    dir.make_file("other.c");
    linker_word = dir.make_file("L.o");
    directory = dir.make_dir("d");
    missing = dir.path("m.c");
    add_input(source.c_str(), nullptr);
    add_input(missing.c_str(), nullptr);
    add_input("-", "c");
    add_input(linker_word.c_str(), "*");
    add_input(directory.c_str(), nullptr);
    terminate_tables();
  }
  void TearDown() override { driver_state_reset(); }
  // The tables share these names, as they share the command line's words.
  scratch_dir dir;
  std::string source, missing, linker_word, directory;
};

TEST_F(output_guard_test, an_output_names_an_input_by_name_or_as_the_same_file) {
  struct {
    std::string name;
    bool existing_only;
    int want;
  } cases[] = {
      {dir.path("a.c"), true, 0},
      {dir.path("hard.c"), true, 0},   // a hard link
      {dir.path("sym.c"), true, 0},    // written through, the link reaches the input
      {dir.path("./a.c"), true, 0},    // another spelling
      {dir.path("other.c"), true, -1}, // a file of its own
      {dir.path("new.o"), true, -1},   // nothing there yet
      // A missing input counts by its name only where missing ones count.
      {dir.path("m.c"), false, 1},
      {dir.path("m.c"), true, -1},
      // The standard streams, the null device, linker words and directories
      // are no input files.
      {"-", false, -1},
      {"/dev/null", false, -1},
      {dir.path("L.o"), false, -1},
      {dir.path("d"), true, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(input_named_by(c.name.c_str(), c.existing_only), c.want)
        << c.name << (c.existing_only ? " (existing only)" : "");
}

// The index behind the lookups takes in inputs added after it was made, by
// name and by identity; of two inputs of one file the first answers.
TEST_F(output_guard_test, inputs_added_after_a_lookup_are_found_too) {
  std::string other = dir.path("other.c");
  EXPECT_EQ(input_named_by(other.c_str(), true), -1);
  add_input(other.c_str(), nullptr);
  add_input(source.c_str(), nullptr);
  EXPECT_EQ(input_named_by(other.c_str(), true), 5);
  EXPECT_EQ(input_named_by(dir.path("./other.c").c_str(), true), 5);
  EXPECT_EQ(input_named_by(source.c_str(), true), 0);
  EXPECT_EQ(input_named_by(dir.path("hard.c").c_str(), true), 0);
}

// The fatal error ends the run before the command; the exit cleanup still
// removes the failure files, but not the user's file the command named.
TEST_F(output_guard_test, a_command_writing_an_input_ends_the_run_and_spares_it) {
  std::string hard = dir.path("hard.c");
  std::string stale = dir.make_file("stale.o", "half");
  struct {
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {{"as", "-o", hard, "x.s"}, hard},
      {{"tarn", "x.h", "--output-pch=" + source}, source},
  };
  for (const auto &c : cases) {
    child_result child = run_in_child([&] {
      atexit(remove_temp_files);
      note_temp_file(c.output.c_str(), false, true);
      note_temp_file(stale.c_str(), false, true);
      arg_vector args;
      arg_vector_init(&args, c.args.size());
      for (const std::string &arg : c.args)
        arg_vector_push(&args, arg.c_str());
      refuse_outputs_onto_inputs(&args);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1) << c.args[0];
    EXPECT_EQ(child.err,
              fatal_error_output("input file '" + source + "' is the same as output file"));
    EXPECT_EQ(read_file(source), "int a;\n");
    EXPECT_EQ(read_file(c.output), "int a;\n");
    EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the failure files still go";
    stale = dir.make_file("stale.o", "half");
  }
}

TEST_F(output_guard_test, outputs_of_their_own_pass) {
  // Another file, standard output, a new header, and an "-o" with nothing after it.
  std::vector<std::string> words = {"as", "-o", dir.path("other.c"), source, "-o", "-",
                                    "--output-pch=" + dir.path("new.gch"), "-o"};
  child_result child = run_in_child([&] {
    arg_vector args;
    arg_vector_init(&args, words.size());
    for (const std::string &word : words)
      arg_vector_push(&args, word.c_str());
    refuse_outputs_onto_inputs(&args);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.err, "");
}

} // namespace
