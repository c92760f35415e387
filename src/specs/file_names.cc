// File-name and temporary-name directives: the current input and the names
// derived from it, the output slots, temporary-name bindings, save-temps names
// and response files.
#include "specs/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/diagnostic.h"
#include "driver/driver_state.h"
#include "driver/output_guard.h"
#include "options/opts.h"
#include "specs/spec_interpreter.h"
#include "specs/spec_state.h"
#include "support/alloc.h"
#include "support/execute.h"
#include "support/response_files.h"
#include "support/temp_files.h"

// Splits name into a base after the last '/' and a suffix after the base's last dot. For
// "/src/foo.tar.c" the base is "foo.tar.c", cur_base_full_len is 9, cur_base_len is 7 and
// cur_suffix is "c". The loop stops before index 0, so ".profile" keeps cur_base_len 8 and an
// empty suffix.
void select_input(const char *name) {
  spec_state &s = interpreter;
  s.cur_input_name = name;
  s.cur_input_name_len = static_cast<int>(strlen(name));
  const char *slash = strrchr(name, '/');
  s.cur_base = slash ? slash + 1 : name;
  s.cur_base_full_len = static_cast<int>(strlen(s.cur_base));
  s.cur_base_len = s.cur_base_full_len;
  s.cur_suffix = "";
  // A leading dot (.profile) starts the name, not a suffix.
  for (int i = s.cur_base_full_len - 1; i > 0; i--)
    if (s.cur_base[i] == '.') {
      s.cur_base_len = i;
      s.cur_suffix = s.cur_base + i + 1;
      break;
    }
  // The new input's device and inode are looked up again on the first save-temps comparison, not
  // taken from the previous input.
  s.cur_input_identity = IDENTITY_UNKNOWN;
  exec_state.input_name = name;
}

void clear_input_base() {
  interpreter.cur_base_len = 0;
  interpreter.cur_base_full_len = 0;
}

// Without compile_together, appends the current input name to the argument being built and leaves
// it open. With compile_together, each input handled by the current compiler becomes its own
// argument and is marked compiled; inputs whose language starts with '*' are skipped.
void insert_input_name() {
  if (!driver.compile_together) {
    interpreter.arg_text += interpreter.cur_input_name ? interpreter.cur_input_name : "";
    interpreter.arg_open = true;
    return;
  }
  // When the user's line used @FILE, the names are gathered into a response file and replaced by
  // one "@name" argument.
  bool diverted = response_files_in_use();
  if (diverted)
    open_response_file();
  for (int i = 0; i < driver.inputs.count; i++) {
    input_entry &input = driver.inputs.entries[i];
    if ((input.language && input.language[0] == '*') || input.compiler != interpreter.cur_compiler)
      continue;
    push_arg(input.name, false, false);
    input.compiled = true;
  }
  if (diverted)
    flush_response_file();
}

namespace {

// out_base, or the input's base without its suffix, as the name's stem.
void append_stem(std::string *text, bool use_out_base) {
  // Only a non-empty out_base wins; otherwise the input base without its suffix is used, and
  // nothing is appended when there is no current input.
  if (use_out_base && driver.out_base_length > 0)
    text->append(driver.out_base, driver.out_base_length);
  else if (interpreter.cur_base)
    text->append(interpreter.cur_base, interpreter.cur_base_len);
}

} // namespace

// Fails an assertion once clear_input_base has zeroed the lengths, so %b and %B have no base after
// the link step begins. Non-output arguments get dump_dir and the out_base stem; output arguments
// keep the input's stem. For "foo.c" with with_suffix, the tail from cur_base_len to
// cur_base_full_len appends ".c", dot included.
void insert_base_name(bool with_suffix) {
  if (interpreter.cur_base_full_len == 0)
    assertion_failed(__FILE__, __LINE__, "do_spec_1");
  std::string &text = interpreter.arg_text;
  bool output = interpreter.arg_is_output;
  if (driver.dump_dir_length > 0 && !output)
    text.append(driver.dump_dir, driver.dump_dir_length);
  append_stem(&text, !output);
  // A negative compare_debug_mode marks the second compare-debug run, whose names carry ".gk" so
  // they differ from the first run's.
  if (driver.compare_debug_mode < 0)
    text += ".gk";
  if (with_suffix)
    text.append(interpreter.cur_base + interpreter.cur_base_len,
                interpreter.cur_base_full_len - interpreter.cur_base_len);
  interpreter.arg_open = true;
}

void insert_output_files() {
  bool diverted = response_files_in_use();
  if (diverted)
    open_response_file();
  // Slots that are null or empty are skipped, so slots cleared by %:remove-outfile produce no
  // argument.
  for (int i = 0; i < driver.output_file_count; i++) {
    const char *file = driver.output_files ? driver.output_files[i] : nullptr;
    if (file && *file)
      push_arg(file, false, false);
  }
  if (diverted)
    flush_response_file();
}

namespace {

bool is_suffix_char(char c) { return c == '.' || isalnum(static_cast<unsigned char>(c)); }

// /dev/null is used only if it exists, is not a directory and can be written.
bool null_device_usable() {
  struct stat st;
  return stat("/dev/null", &st) == 0 && !S_ISDIR(st.st_mode) && access("/dev/null", W_OK) == 0;
}

// delete_mode is 1 for temporary names and 0 for kept or special names; each call replaces the
// mode of the argument being built.
void add_name(const char *name, int delete_mode) {
  interpreter.arg_text += name;
  interpreter.arg_delete_mode = delete_mode;
  interpreter.arg_open = true;
}

// Whether the save-temps name is the input itself (by name, or by device and
// inode, the input's looked up once).
bool is_current_input(const std::string &name) {
  // When stat fails for the input, IDENTITY_UNAVAILABLE is cached, and later calls only compare
  // names.
  spec_state &s = interpreter;
  if (!s.cur_input_name)
    return false;
  if (name == s.cur_input_name)
    return true;
  if (s.cur_input_identity == IDENTITY_UNKNOWN) {
    struct stat st;
    if (stat(s.cur_input_name, &st) == 0) {
      s.cur_input_identity = IDENTITY_KNOWN;
      s.cur_input_dev = st.st_dev;
      s.cur_input_ino = st.st_ino;
    } else {
      s.cur_input_identity = IDENTITY_UNAVAILABLE;
    }
  }
  if (s.cur_input_identity != IDENTITY_KNOWN)
    return false;
  struct stat st;
  return stat(name.c_str(), &st) == 0 && st.st_dev == s.cur_input_dev &&
         st.st_ino == s.cur_input_ino;
}

// Builds dump_dir, then the stem, then the suffix. With no stem and no dash added to dump_dir, the
// suffix's first character is dropped, so dump_dir "out/" with suffix ".s" gives "out/s".
std::string save_temps_name(const std::string &suffix) {
  std::string name(driver.dump_dir ? driver.dump_dir : "", driver.dump_dir ? driver.dump_dir_length : 0);
  append_stem(&name, true);
  bool no_stem = driver.out_base_length == 0 && interpreter.cur_base_len == 0;
  if (!suffix.empty() && no_stem && !driver.dump_dir_dash_added)
    name += suffix.substr(1);
  else
    name += suffix;
  return name;
}

temp_binding *find_binding(const std::string &suffix, bool unique) {
  // A binding matches only on both suffix and uniqueness, so "%g.s" and "%u.s" never share a name.
  for (temp_binding *b = interpreter.temp_bindings; b; b = b->next)
    if (b->suffix_len == suffix.size() && memcmp(b->suffix, suffix.data(), suffix.size()) == 0 &&
        b->unique == unique)
      return b;
  return nullptr;
}

} // namespace

const char *insert_temp_name(char directive, const char *text, const char *end,
                             const char *spec_text) {
  const char *p = text;
  // Without save-temps, %j writes to /dev/null and reads no suffix.
  if (directive == 'j' && driver.save_temps_mode == SAVE_TEMPS_NONE && null_device_usable()) {
    add_name("/dev/null", 0);
    return p;
  }
  const char *suffix_start = p;
  while (p < end && is_suffix_char(*p))
    p++;
  std::string suffix(suffix_start, p);
  bool object_suffix = end - p >= 2 && p[0] == '%' && p[1] == 'O';
  // With pipes, %| stands for "-" and %m adds nothing; a following %O is still consumed.
  if ((directive == '|' || directive == 'm') && global_options.use_pipes) {
    if (object_suffix)
      p += 2;
    if (directive == '|')
      add_name("-", 0);
    return p;
  }
  // %O appends ".o" to the suffix read so far, so "%g%O" uses ".o". Any further suffix character,
  // as in "%g%Ox", is fatal.
  if (object_suffix) {
    p += 2;
    suffix += ".o";
    if (p < end && is_suffix_char(*p))
      fatal_error(UNKNOWN_LOCATION, "spec %qs has invalid %<%%0%c%>",
                  std::string(spec_text, end).c_str(), *p);
  }
  if (driver.compare_debug_mode < 0)
    suffix = ".gk" + suffix;

  if (driver.save_temps_mode != SAVE_TEMPS_NONE) {
    // A kept file never takes the place of an input: the one being compiled,
    // or any other of the run (-save-temps -c foo.cc foo.s).
    std::string name = save_temps_name(suffix);
    // The save-temps name is kept only if it names no input. Otherwise the code falls through to a
    // temporary name.
    if (!is_current_input(name) && input_named_by(name.c_str(), false) < 0) {
      add_name(name.c_str(), 0);
      return p;
    }
  }

  // %u and %j make a fresh name on every use. %U reuses the name of the last %u with the same
  // suffix, and %g reuses its own binding. So "%g.s" twice yields one file, while "%u.s" twice
  // yields two.
  bool unique = directive == 'u' || directive == 'U' || directive == 'j';
  temp_binding *binding = find_binding(suffix, unique);
  bool fresh = directive == 'u' || directive == 'j';
  if (!binding || fresh) {
    if (!binding) {
      // xcalloc leaves file_name null, so the free below has nothing to release for a new binding.
      binding = static_cast<temp_binding *>(xcalloc(1, sizeof(temp_binding)));
      binding->next = interpreter.temp_bindings;
      interpreter.temp_bindings = binding;
      binding->suffix = xstrndup(suffix.data(), suffix.size());
      binding->suffix_len = suffix.size();
      binding->unique = unique;
    }
    // The previous file of a reused binding stays on the deletion lists.
    free(const_cast<char *>(binding->file_name));
    binding->file_name = make_temp_name(suffix.c_str());
  }
  // Marks the argument with delete mode 1.
  add_name(binding->file_name, 1);
  return p;
}

bool response_files_in_use() { return at_file_supplied; }

void open_response_file() {
  // Only one response file may collect arguments at a time; a nested open is fatal.
  if (interpreter.response_file_open)
    fatal_error(UNKNOWN_LOCATION, "cannot open nested response file");
  interpreter.response_file_open = true;
}

namespace {

std::string response_file_name() {
  // Without save-temps the file gets a temporary name. Otherwise its base is dump_base, else
  // dump_dir, else "a", followed by ".args." and a counter that rises on each file.
  if (driver.save_temps_mode == SAVE_TEMPS_NONE) {
    char *made = make_temp_name("");
    std::string name = made;
    free(made);
    return name;
  }
  std::string base = "a";
  bool dump_dir_base = false;
  if (driver.dump_base && *driver.dump_base) {
    base = driver.dump_base;
  } else if (driver.dump_dir && *driver.dump_dir) {
    base = driver.dump_dir;
    dump_dir_base = true;
  }
  std::string ending = ".args." + std::to_string(interpreter.response_file_count++);
  // A dump_dir that already ends in the added dash takes no dot, so "out-" gives "out-args.0".
  if (dump_dir_base && driver.dump_dir_dash_added)
    ending.erase(0, 1);
  return base + ending;
}

} // namespace

void flush_response_file() {
  if (!interpreter.response_file_open)
    fatal_error(UNKNOWN_LOCATION, "cannot close nonexistent response file");
  interpreter.response_file_open = false;
  arg_vector *args = &interpreter.response_args;
  // When nothing was collected, no file is written and no argument is added, though the open state
  // is still cleared.
  if (args->count == 0)
    return;
  std::string name = response_file_name();
  FILE *file = fopen(name.c_str(), "w");
  if (!file)
    fatal_error(UNKNOWN_LOCATION, "could not open temporary response file %s", name.c_str());
  int written = write_response_file(args->items, file);
  // The collected arguments are discarded before the write status is checked, so the list is empty
  // for the next response file.
  arg_vector_truncate(args, 0);
  if (written != 0)
    fatal_error(UNKNOWN_LOCATION, "could not write to temporary response file %s", name.c_str());
  if (fclose(file) != 0)
    fatal_error(UNKNOWN_LOCATION, "could not close temporary response file %s", name.c_str());
  push_arg(("@" + name).c_str(), false, false);
  // Under save-temps the response file is kept; otherwise it is noted as temporary.
  bool temporary = driver.save_temps_mode == SAVE_TEMPS_NONE;
  note_temp_file(name.c_str(), temporary, temporary);
}
