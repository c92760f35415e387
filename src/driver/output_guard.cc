#include "driver/output_guard.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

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

struct file_identity {
  dev_t dev;
  ino_t ino;
  bool operator==(const file_identity &) const = default;
};

struct file_identity_hash {
  size_t operator()(const file_identity &id) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.ino) * 31u + id.dev);
  }
};

} // namespace

// Every command's outputs are compared with every input, so the comparison
// must not walk the input table: a run with thousands of inputs would grow
// with their square. Each index covers the inputs entered so far and takes in
// later ones on the next lookup; the first input of a name or identity wins.
struct input_lookup {
  std::unordered_map<std::string_view, int> by_name;
  int named = 0;
  std::unordered_map<file_identity, int, file_identity_hash> by_identity;
  int identified = 0;
};

namespace {

input_lookup &current_lookup() {
  input_table &inputs = driver.inputs;
  if (!inputs.lookup)
    inputs.lookup = new input_lookup;
  input_lookup &lookup = *inputs.lookup;
  for (; lookup.named < inputs.count; lookup.named++)
    if (is_file_input(inputs.entries[lookup.named]))
      lookup.by_name.emplace(inputs.entries[lookup.named].name, lookup.named);
  return lookup;
}

// Only when a file of the output's name exists: the inputs are each looked
// up once, the first time one is needed.
int input_with_identity(input_lookup &lookup, const file_identity &id) {
  input_table &inputs = driver.inputs;
  for (; lookup.identified < inputs.count; lookup.identified++) {
    input_entry &input = inputs.entries[lookup.identified];
    if (is_file_input(input) && has_identity(input))
      lookup.by_identity.emplace(file_identity{input.dev, input.ino}, lookup.identified);
  }
  auto found = lookup.by_identity.find(id);
  return found == lookup.by_identity.end() ? -1 : found->second;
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
  input_lookup &lookup = current_lookup();
  // All inputs of one name are one file: the first stands for them.
  auto named = lookup.by_name.find(name);
  if (named != lookup.by_name.end() &&
      (!existing_only || has_identity(driver.inputs.entries[named->second])))
    return named->second;
  // A new output costs one stat.
  file_identity id;
  if (!regular_file_identity(name, &id.dev, &id.ino))
    return -1;
  return input_with_identity(lookup, id);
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

void free_input_lookup(input_lookup *lookup) { delete lookup; }
