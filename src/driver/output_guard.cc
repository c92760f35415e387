#include "driver/output_guard.h"

#include <sys/stat.h>

#include <cstring>

#include "diagnostics/diagnostic.h"
#include "driver/driver_state.h"
#include "support/temp_files.h"

namespace {

// Linker words ("-lm", -Wl, pieces) and the standard streams are no files a
// command could overwrite.
bool is_file_input(const input_entry &input) {
  return !(input.language && input.language[0] == '*') && is_real_file_name(input.name);
}

bool regular_file_identity(const char *name, dev_t *dev, ino_t *ino) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

// Looked up once per input and run.
bool has_identity(input_entry &input) {
  if (input.identity == FILE_IDENTITY_UNKNOWN)
    input.identity = regular_file_identity(input.name, &input.dev, &input.ino) ? FILE_IDENTITY_KNOWN
                                                                               : FILE_IDENTITY_NONE;
  return input.identity == FILE_IDENTITY_KNOWN;
}

const char *output_word(const arg_vector *args, size_t i) {
  static const char pch_option[] = "--output-pch=";
  const char *arg = args->items[i];
  if (strcmp(arg, "-o") == 0)
    return i + 1 < args->count ? args->items[i + 1] : nullptr;
  if (strncmp(arg, pch_option, sizeof pch_option - 1) == 0)
    return arg + sizeof pch_option - 1;
  return nullptr;
}

} // namespace

int input_named_by(const char *name, bool existing_only) {
  if (!is_real_file_name(name))
    return -1;
  input_table &inputs = driver.inputs;
  for (int i = 0; i < inputs.count; i++) {
    input_entry &input = inputs.entries[i];
    if (is_file_input(input) && strcmp(input.name, name) == 0 &&
        (!existing_only || has_identity(input)))
      return i;
  }
  // Inputs are looked up only when a file of this name exists: a new output
  // costs one stat.
  dev_t dev;
  ino_t ino;
  if (!regular_file_identity(name, &dev, &ino))
    return -1;
  for (int i = 0; i < inputs.count; i++) {
    input_entry &input = inputs.entries[i];
    if (is_file_input(input) && has_identity(input) && input.dev == dev && input.ino == ino)
      return i;
  }
  return -1;
}

void refuse_outputs_onto_inputs(const arg_vector *command_args) {
  for (size_t i = 0; i < command_args->count; i++) {
    const char *output = output_word(command_args, i);
    if (!output)
      continue;
    int index = input_named_by(output, true);
    if (index < 0)
      continue;
    unrecord_file(output);
    fatal_error(UNKNOWN_LOCATION, "input file %qs is the same as output file",
                driver.inputs.entries[index].name);
  }
}
