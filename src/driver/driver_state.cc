/*
 * Holds the single driver_state record and the helpers that fill it. record_switch and add_input
 * append to tables that grow_table enlarges before each write; terminate_tables then writes one
 * blank entry past the end of each table without counting it. driver_state_reset frees what the
 * tables and text fields own and assigns fresh defaults.
 */
#include "driver/driver_state.h"

#include <cstdlib>
#include <cstring>

#include "driver/output_guard.h"
#include "support/alloc.h"

driver_state driver;

void driver_state_reset() {
  // Each switch owns only its args array, not the strings in it, so only the array is freed.
  for (int i = 0; i < driver.switches.count; i++)
    free(driver.switches.entries[i].args);
  free(driver.switches.entries);
  free(driver.inputs.entries);
  free_input_lookup(driver.inputs.lookup);
  free(driver.dump_dir);
  free(driver.dump_base);
  free(driver.dump_base_ext);
  free(driver.out_base);
  free(driver.offload_target_list);
  arg_vector_free(&driver.asm_options);
  arg_vector_free(&driver.cpp_options);
  arg_vector_free(&driver.link_options);
  arg_vector_free(&driver.user_spec_files);
  // Assigning defaults after freeing leaves no freed pointer behind in the record.
  driver = driver_state();
}

// Both tables start at 16 entries and double when full.
template <typename entry> static void grow_table(entry **entries, int count, int *capacity) {
  // Growth happens only when the slot at index count is taken: capacity goes 0 to 16, and at count
  // 16 to 32, with xrealloc keeping the existing entries.
  if (count < *capacity)
    return;
  *capacity = *capacity ? *capacity * 2 : 16;
  *entries = static_cast<entry *>(xrealloc(*entries, *capacity * sizeof(entry)));
}

void record_switch(const char *text, int arg_count, const char *const *args, bool accepted,
                   bool recognized) {
  switch_table *table = &driver.switches;
  grow_table(&table->entries, table->count, &table->capacity);
  driver_switch *sw = &table->entries[table->count++];
  *sw = driver_switch();
  // The name skips the leading '-' and points into the caller's text, which must outlive the
  // table.
  sw->name = text + 1;
  if (arg_count > 0) {
    // The args array gets a trailing null after the copied pointers; the strings themselves stay
    // shared.
    sw->args = static_cast<const char **>(xmalloc((arg_count + 1) * sizeof(const char *)));
    memcpy(sw->args, args, arg_count * sizeof(const char *));
    sw->args[arg_count] = nullptr;
  }
  sw->accepted = accepted;
  sw->recognized = recognized;
}

void add_input(const char *name, const char *language) {
  input_table *table = &driver.inputs;
  grow_table(&table->entries, table->count, &table->capacity);
  input_entry *input = &table->entries[table->count++];
  *input = input_entry();
  input->name = name;
  input->language = language;
}

void push_asm_option(const char *text, int length) {
  arg_vector_push_owned(&driver.asm_options, xstrndup(text, length));
}

void push_cpp_option(const char *text, int length) {
  arg_vector_push_owned(&driver.cpp_options, xstrndup(text, length));
}

void push_link_option(const char *text, int length) {
  arg_vector_push_owned(&driver.link_options, xstrndup(text, length));
}

static bool is_linker_word(const input_entry &input) {
  return input.language && input.language[0] == '*';
}

int single_input_index() {
  int found = -1;
  for (int i = 0; i < driver.inputs.count; i++) {
    const input_entry &input = driver.inputs.entries[i];
    if (is_linker_word(input))
      continue;
    if (driver.wpa_mode && input.language && strcmp(input.language, "lto") == 0)
      continue;
    // Returns -2 as soon as a second counted input appears, without scanning the rest.
    if (found != -1)
      return -2;
    found = i;
  }
  return found;
}

void terminate_tables() {
  // Growing first guarantees the slot at index count exists even in a full table; count stays
  // unchanged, so the terminator is never counted.
  grow_table(&driver.switches.entries, driver.switches.count, &driver.switches.capacity);
  driver.switches.entries[driver.switches.count] = driver_switch();
  grow_table(&driver.inputs.entries, driver.inputs.count, &driver.inputs.capacity);
  driver.inputs.entries[driver.inputs.count] = input_entry();
}

bool is_real_file_name(const char *name) {
  // Only the exact texts "-" and "/dev/null" are excluded; other paths to the same device are not.
  return strcmp(name, "-") != 0 && strcmp(name, "/dev/null") != 0;
}
