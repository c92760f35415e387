/*
 * Runs the driver's command-line processing in a forked child, so that each run starts from fresh
 * process-wide driver state, and turns what that processing leaves behind into text. run_in_child
 * points the child's standard output and standard error at temporary files, clears the driver's
 * environment variables and applies the caller's, decodes argv and hands the decoded options to a
 * body. The body prints rows such as "switches -o x.o" or "values name=value". The parent waits
 * for the child, reads both files, and files each output line under the section named by its first
 * word. command_result::value then searches the "values" rows by name.
 */
#include "command_runner.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "diagnostics/diagnostic.h"
#include "driver/driver_state.h"
#include "driver/dump_names.h"
#include "driver/lang_driver.h"
#include "driver/process_command.h"
#include "options/opts.h"
#include "support/execute.h"
#include "support/prefix_list.h"

namespace {

// Each of these is unset in the child before the caller's env list is applied, so the environment
// of the test process cannot change a result; a variable the driver should see must be passed
// explicitly.
const char *const driver_variables[] = {
    "QUARN_EXEC_PREFIX", "COMPILER_PATH", "LIBRARY_PATH", "LPATH", "QUARN_COMPARE_DEBUG",
    "QUARN_ROOT",        "SHALE_ROOT",    "SOURCE_DATE_EPOCH", "QUARN_COLORS", "QUARN_URLS"};

// A null pointer prints as "(unset)", which is also what command_result::value returns for a
// missing row, so a test cannot tell an unset field from one that was never printed.
std::string or_unset(const char *text) { return text ? text : "(unset)"; }

// Prints one row per saved switch: its name, then each argument from the null-terminated args
// array, then the markers. A switch "o" with the single argument "x.o" prints "switches -o x.o",
// which reaches the test as the row "-o x.o". A null args pointer prints no arguments.
void print_switches(FILE *out) {
  for (int i = 0; i < driver.switches.count; i++) {
    const driver_switch &sw = driver.switches.entries[i];
    fprintf(out, "switches -%s", sw.name);
    for (const char *const *arg = sw.args; arg && *arg; arg++)
      fprintf(out, " %s", *arg);
    if (sw.accepted)
      fprintf(out, " (accepted)");
    if (!sw.recognized)
      fprintf(out, " (unrecognized)");
    fprintf(out, "\n");
  }
}

// The language is printed in brackets only when one is set, giving rows such as "a.cc" or "-lz
// [*]".
void print_inputs(FILE *out) {
  for (int i = 0; i < driver.inputs.count; i++) {
    const input_entry &input = driver.inputs.entries[i];
    fprintf(out, "inputs %s", input.name);
    if (input.language)
      fprintf(out, " [%s]", input.language);
    fprintf(out, "\n");
  }
}

// Writes one row per item of the list, in list order, under the given section name.
void print_list(FILE *out, const char *section, const arg_vector &list) {
  for (size_t i = 0; i < list.count; i++)
    fprintf(out, "%s %s\n", section, list.items[i]);
}

// Walks the linked list from first_entry in the order it is stored. Each entry prints as "prefix
// p<priority> s<suffix_mode> o<use_os_dir>", for example "x/ p1 s0 o0".
void print_prefixes(FILE *out, const char *section, const search_path_list &list) {
  for (const search_path_entry *e = list.first_entry; e; e = e->next)
    fprintf(out, "%s %s p%d s%d o%d\n", section, e->prefix, e->priority, e->suffix_mode,
            e->use_os_dir);
}

// This must run after process_command because it reports the state that processing leaves. It
// prints the tables first and the scalar values next. It ends with the dump names as the link step
// sees them, because finish_dump_names_for_link changes dump_dir and dump_dir_length after the
// values array has already captured the earlier text.
void print_state(FILE *out) {
  print_switches(out);
  print_inputs(out);
  print_list(out, "asm", driver.asm_options);
  print_list(out, "cpp", driver.cpp_options);
  print_list(out, "link", driver.link_options);
  print_list(out, "specs", driver.user_spec_files);
  print_prefixes(out, "program", program_prefixes);
  print_prefixes(out, "library", library_prefixes);
  print_prefixes(out, "header", header_prefixes);
  // Numeric and flag fields are printed with std::to_string, so a set flag reads "1". time_file
  // reports only whether a file is open. The two terminator rows read the slot at index count, one
  // past the last entry, and print "yes" only when the table exists and that slot's name is null.
  // The two getenv rows read the child's environment after process_command, so they show what the
  // driver exported.
  const std::pair<const char *, std::string> values[] = {
      {"exec_root", or_unset(driver.exec_root)},
      {"libexec_root", or_unset(driver.libexec_root)},
      {"install_root", or_unset(install_root)},
      {"compiler_version", or_unset(driver.compiler_version)},
      {"output_name", or_unset(driver.output_name)},
      {"dump_dir", or_unset(driver.dump_dir)},
      {"dump_dir_length", std::to_string(driver.dump_dir_length)},
      {"dump_base", or_unset(driver.dump_base)},
      {"dump_base_ext", or_unset(driver.dump_base_ext)},
      {"out_base", or_unset(driver.out_base)},
      {"out_base_length", std::to_string(driver.out_base_length)},
      {"save_temps_mode", std::to_string(driver.save_temps_mode)},
      {"stop_before_link", std::to_string(driver.stop_before_link)},
      {"current_language", or_unset(driver.current_language)},
      {"driver_added_inputs", std::to_string(driver.driver_added_inputs)},
      {"compare_debug_mode", std::to_string(driver.compare_debug_mode)},
      {"compare_debug_option", or_unset(driver.compare_debug_option)},
      {"undefined_variables_allowed", std::to_string(driver.undefined_variables_allowed)},
      {"offload_targets", or_unset(driver.offload_target_list)},
      {"linker_suffix", or_unset(driver.linker_suffix)},
      {"target_root", or_unset(target_root)},
      {"completion", or_unset(driver.completion)},
      {"subprocess_help", std::to_string(driver.subprocess_help)},
      {"verbose", std::to_string(exec_state.verbose)},
      {"echo_only", std::to_string(exec_state.echo_only)},
      {"wrapper", or_unset(exec_state.wrapper)},
      {"report_times", std::to_string(exec_state.report_times)},
      {"report_bug", std::to_string(exec_state.report_bug)},
      {"exec_print_help", std::to_string(exec_state.print_help)},
      {"pass_exit_codes", std::to_string(driver.pass_exit_codes)},
      {"preprocess_only", std::to_string(driver.preprocess_only)},
      {"wpa_mode", or_unset(driver.wpa_mode)},
      {"compare_debug_second", std::to_string(driver.compare_debug_second)},
      {"time_file", exec_state.time_file ? "open" : "(unset)"},
      {"use_pipes", std::to_string(global_options.use_pipes)},
      {"debug_level", std::to_string(global_options.debug_level)},
      {"print_file_name", or_unset(global_options.print_file_name)},
      {"switch_terminator", driver.switches.entries &&
                                    !driver.switches.entries[driver.switches.count].name
                                ? "yes"
                                : "no"},
      {"input_terminator",
       driver.inputs.entries && !driver.inputs.entries[driver.inputs.count].name ? "yes" : "no"},
      {"source_date_epoch", or_unset(getenv("SOURCE_DATE_EPOCH"))},
      {"exported_exec_prefix", or_unset(getenv("QUARN_EXEC_PREFIX"))},
  };
  // Rows are written in array order; value() returns the first match, so each name must appear
  // only once here.
  for (const auto &[name, value] : values)
    fprintf(out, "values %s=%s\n", name, value.c_str());
  // What the link step will see of the dump names.
  finish_dump_names_for_link();
  fprintf(out, "values link_dump_dir=%s\n", or_unset(driver.dump_dir).c_str());
  fprintf(out, "values link_dump_dir_length=%d\n", driver.dump_dir_length);
}

// The loop starts at index 1, so the first decoded entry is never printed. Each other option
// becomes one row of its canonical words joined by spaces.
void print_options(FILE *out, const decoded_option *options, unsigned count) {
  for (unsigned i = 1; i < count; i++) {
    fprintf(out, "options");
    for (size_t w = 0; w < options[i].canonical_word_count; w++)
      fprintf(out, " %s", options[i].canonical_words[w]);
    fprintf(out, "\n");
  }
}

// The child wrote through descriptors that share a file offset with this FILE, which leaves the
// offset at the end; rewind moves it back to the start before reading. The file is closed here, so
// each file can be read only once.
std::string read_all(FILE *file) {
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, n);
  fclose(file);
  return text;
}

template <typename body_fn>
command_result run_in_child(std::vector<std::string> args, const env_list &env,
                            const std::string &cwd, body_fn body) {
  // An empty argument vector gets the configured driver path as argv[0], the same default that
  // process_command_test's driver_path uses.
  if (args.empty())
    args.push_back("/usr/local/pell12/bin/quarn++");
  // Both files are created before fork, so the child's descriptors 1 and 2 and the parent's FILE
  // handles refer to the same open files.
  FILE *out = tmpfile(), *err = tmpfile();
  // Any output still buffered in the parent would be copied into the child and flushed into the
  // captured files, so the buffers are emptied before fork.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    // Unsetting happens first, so the caller's env list can set any of these variables again.
    for (const char *name : driver_variables)
      unsetenv(name);
    for (const auto &[name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    // Keeps diagnostics in the C locale, so tests can compare their exact text, including the
    // plain quotes.
    setenv("LC_ALL", "C", 1);
    // A working directory that cannot be entered ends the child with status 99 before any driver
    // code runs.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
      _exit(99);
    // The pointers come from args, which stays alive until _exit, and the vector ends with the
    // null that argv conventionally needs.
    std::vector<const char *> argv;
    for (const std::string &arg : args)
      argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // Diagnostics begin with this name, as the expected "quarn++: error:" texts in the tests show.
    progname = "quarn++";
    diag_context_init(global_dc);
    init_options_storage();
    decoded_option *decoded = nullptr;
    unsigned count = 0;
    decode_argv_options(args.size(), argv.data(), CL_DRIVER, &decoded, &count);
    // The body receives pointers to the array and the count so that it can replace or extend the
    // decoded options.
    body(&decoded, &count);
    // _exit does not flush stdio buffers, so without these two calls the printed rows would be
    // lost.
    fflush(stdout);
    fflush(stderr);
    // Status 0 therefore means the body returned. A fatal error inside the body ends the child
    // with its own status instead, and no test-framework cleanup copied from the parent ever runs.
    _exit(0);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  command_result result;
  // A signal gives 128 plus its number; for example signal 11 gives 139.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  std::string text = read_all(out);
  result.err = read_all(err);
  std::istringstream lines(text);
  std::string line;
  // Each line is split at its first space: "values exec_root=/x" is added to sections["values"] as
  // "exec_root=/x". A line with no space, such as a bare version answer like "12.3.0", is appended
  // to out instead.
  while (std::getline(lines, line)) {
    size_t space = line.find(' ');
    if (space == std::string::npos)
      result.out += line + "\n";
    else
      result.sections[line.substr(0, space)].push_back(line.substr(space + 1));
  }
  return result;
}

} // namespace

// Matches on the name followed by "=", so looking up "dump_dir" does not return the
// "dump_dir_length=" row. Only the "values" section is searched, and the first matching row wins.
std::string command_result::value(const std::string &name) const {
  auto found = sections.find("values");
  if (found != sections.end())
    for (const std::string &entry : found->second)
      if (entry.compare(0, name.size() + 1, name + "=") == 0)
        return entry.substr(name.size() + 1);
  return "(unset)";
}

command_result run_command(std::vector<std::string> args, const env_list &env,
                           const std::string &cwd) {
  return run_in_child(args, env, cwd, [](decoded_option **decoded, unsigned *count) {
    // In the driver's order: the catalogue directory is known first.
    const char *catalogue_dir = catalogue_directory(*decoded, *count);
    // process_command takes the count pointer before the array, the reverse of the body's
    // parameter order.
    process_command(count, decoded);
    print_state(stdout);
    // Printed after print_state, as one more "values" row. It is the directory that was computed
    // before process_command touched the state.
    printf("values catalogue_dir=%s\n", catalogue_dir);
  });
}

// There is no environment list and no working directory, so every driver variable is unset and the
// child stays in the test's own directory.
command_result run_lang_driver(std::vector<std::string> args) {
  return run_in_child(args, {}, "", [](decoded_option **decoded, unsigned *count) {
    int added = 0;
    // added receives the number of inputs the language driver appended; it is printed as its own
    // value row because print_state is not called here.
    lang_specific_driver(decoded, count, &added);
    print_options(stdout, *decoded, *count);
    printf("values driver_added_inputs=%d\n", added);
  });
}
