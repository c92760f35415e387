// Interpreting spec texts.
//
// A spec text is read one character at a time, straight from its string:
//   blank       ends the argument in progress (runs of blanks make no empty
//               arguments) and clears the per-argument flags;
//   newline     ends the command line: the command runs, unless it ends in a
//               lone "|" under -pipe, when the next line joins the pipeline;
//   |           starts a new argument that begins with '|' ("|" alone is the
//               pipe marker, "|bar" is not);
//   \c          c as an ordinary character;
//   %c          the directive c, from the table at the end of this file;
//   other       part of the argument in progress.
// Nested texts (named specs, group bodies, function results) continue the
// caller's argument, except inside spec-function arguments, where each ends
// its own pending argument.
//
// Every text is read in place, between its start and its end: a group body
// is the stretch of its enclosing text between its ':' and its ';' or '}', and the
// directives that read to the end of their text (%e, %n, %(NAME), a trailing
// '%' or '\\') stop at the body's end. A group hands each body it runs back to
// the loop in `interpret`, which keeps the groups waiting for their bodies
// on the heap, so groups nest as deep as the text goes without using the
// stack; named specs and spec-function calls recurse, each bounded.
#include "specs/spec_interpreter.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/diagnostic.h"
#include "diagnostics/intl.h"
#include "driver/driver_state.h"
#include "driver/output_guard.h"
#include "options/opts.h"
#include "specs/brace_groups.h"
#include "specs/compilers.h"
#include "specs/file_names.h"
#include "specs/spec_functions.h"
#include "specs/spec_state.h"
#include "specs/spec_store.h"
#include "support/alloc.h"
#include "support/execute.h"
#include "support/file_lookup.h"
#include "support/prefix_list.h"
#include "support/temp_files.h"

int (*spec_command_runner)(arg_vector *) = execute;
void (*spec_export_refresh)() = nullptr;

namespace {

struct running_group;

// One text being interpreted: the whole text [text, end) (for messages),
// where the scan stands, and the soft match of the body being interpreted.
struct scan_context {
  const char *text;
  const char *p;
  const char *end;
  const char *soft_match;
  // Non-zero stops the scan and is returned.
  int status = 0;
  // Where the groups inside a run body close; none for other texts.
  const brace_map *map = nullptr;
  // A group that wants its body run: the scan stops and hands it over.
  running_group *pending = nullptr;
};

// A group waiting for its body, with the text it lies in, which goes on
// after the group.
struct running_group {
  group_evaluation group;
  scan_context caller;
  // '{', or 'W' and '@' for %W{ and %@{, which act after the group.
  char kind;
  // %W{: the arguments before the group.
  size_t count_before;
  // %@{: the group's arguments go to a response file.
  bool diverted;
};

typedef void (*directive_handler)(scan_context *ctx, char letter);

struct directive_row {
  char letter;
  directive_handler handler;
};

void clear_arg_flags() {
  interpreter.arg_delete_mode = 0;
  interpreter.arg_is_output = false;
  interpreter.arg_is_library = false;
  interpreter.arg_is_linker_script = false;
}

void end_pending_arg() {
  if (interpreter.arg_open)
    finish_arg();
}

void reset_command() {
  arg_vector_truncate(&interpreter.command_args, 0);
  arg_vector_truncate(&interpreter.response_args, 0);
  interpreter.arg_open = false;
  interpreter.pipe_pending = false;
  clear_arg_flags();
}

bool last_arg_is_pipe() {
  arg_vector *args = &interpreter.command_args;
  return args->count > 0 && strcmp(args->items[args->count - 1], "|") == 0;
}

// The export refresh, then the command runner. A command line that ends
// while a spec function's arguments are being expanded is a newline inside
// them: the words so far are the function's, not a command.
int run_command() {
  if (spec_export_refresh)
    spec_export_refresh();
  if (interpreter.command_args.count == 0)
    return 0;
  if (interpreter.function_depth > 0)
    fatal_error(UNKNOWN_LOCATION, "malformed spec function arguments");
  bool saved = exec_state.in_spec_function;
  exec_state.in_spec_function = interpreter.function_depth > 0;
  // What the expansion learnt about directories may not outlive the command.
  bool memo = set_lookup_memo(false);
  refuse_outputs_onto_inputs(&interpreter.command_args);
  int status = spec_command_runner(&interpreter.command_args);
  set_lookup_memo(memo);
  exec_state.in_spec_function = saved;
  return status;
}

// Text of a named spec, with the nesting bound that keeps a spec reaching
// itself from exhausting the stack.
int interpret_named(const char *name, size_t length, const char *text) {
  if (!text)
    return 0;
  if (interpreter.nesting_depth >= MAX_SPEC_NESTING)
    fatal_error(UNKNOWN_LOCATION, "spec %qs nested too deeply", std::string(name, length).c_str());
  interpreter.nesting_depth++;
  int status = do_spec_1(text, 0, nullptr);
  interpreter.nesting_depth--;
  return status;
}

void interpret_named_text(scan_context *ctx, const char *name, const char *text) {
  ctx->status = interpret_named(name, strlen(name), text);
}

// One argument of its own, even inside a function's argument list.
void write_argument(const char *text) {
  do_spec_1(text, 1, nullptr);
  do_spec_1(" ", 0, nullptr);
}

// A multilib directory of "." is the base one, as if none were selected; a
// multiarch directory counts whenever selection gave one, whatever its text.
bool multilib_dir_is_set(const char *dir) { return dir && strcmp(dir, ".") != 0; }

bool valid_output_slot() {
  return driver.output_files && interpreter.cur_input_index >= 0 &&
         interpreter.cur_input_index < driver.output_file_count;
}

// The whole text at this level, for messages.
std::string whole_text(const scan_context *ctx) { return std::string(ctx->text, ctx->end); }

[[noreturn]] void invalid_text(const scan_context *ctx) {
  fatal_error(UNKNOWN_LOCATION, "spec %qs invalid", whole_text(ctx).c_str());
}

// The character after the directive letter, or the terminator.
char next_char(const scan_context *ctx) { return ctx->p < ctx->end ? *ctx->p : '\0'; }

[[noreturn]] void invalid_after(scan_context *ctx, const char *format) {
  fatal_error(UNKNOWN_LOCATION, format, whole_text(ctx).c_str(), next_char(ctx));
}

// Directives, in table order.

void percent_sign(scan_context *, char) { interpreter.arg_text += '%'; }

void empty_argument(scan_context *, char) {
  end_pending_arg();
  interpreter.arg_open = true;
  finish_arg();
}

void named_spec_reference(scan_context *ctx, char) {
  const char *name = ctx->p;
  const char *end = static_cast<const char *>(memchr(name, ')', ctx->end - name));
  size_t length = (end ? end : ctx->end) - name;
  ctx->p = end ? end + 1 : ctx->end;
  ctx->status = interpret_named(name, length, spec_text(name, length));
}

void single_letter_spec(scan_context *ctx, char letter) {
  static const struct {
    char letter;
    builtin_spec_id id;
  } rows[] = {
      {'1', BUILTIN_SPEC_tarn},    {'2', BUILTIN_SPEC_fell},   {'a', BUILTIN_SPEC_asm},
      {'A', BUILTIN_SPEC_asm_final}, {'E', BUILTIN_SPEC_endfile}, {'G', BUILTIN_SPEC_libquarn},
      {'L', BUILTIN_SPEC_lib},     {'l', BUILTIN_SPEC_link},   {'S', BUILTIN_SPEC_startfile},
  };
  for (const auto &row : rows)
    if (row.letter == letter) {
      interpret_named_text(ctx, builtin_spec_names[row.id], builtin_spec(row.id));
      return;
    }
  quarn_unreachable();
}

void preprocessor_spec(scan_context *ctx, char) {
  const compiler_entry *compiler = interpreter.cur_compiler;
  if (compiler && compiler->cpp_text)
    interpret_named_text(ctx, compiler->key, compiler->cpp_text);
  else
    interpret_named_text(ctx, "cpp", builtin_spec(BUILTIN_SPEC_cpp));
}

// Records of groups, kept for the next ones: a link command evaluates
// hundreds of groups and runs dozens of bodies.
std::vector<std::unique_ptr<running_group>> spare_groups;

std::unique_ptr<running_group> take_running_group() {
  if (spare_groups.empty())
    return std::make_unique<running_group>();
  std::unique_ptr<running_group> group = std::move(spare_groups.back());
  spare_groups.pop_back();
  return group;
}

void give_back(std::unique_ptr<running_group> group) { spare_groups.push_back(std::move(group)); }

// What the group of `kind` does once it has ended, and the text it lies in
// goes on after it (or fails with it).
void end_group(scan_context *ctx, group_step step, const char *after, char kind,
               size_t count_before, bool diverted) {
  if (step == GROUP_FAILED) {
    if (kind == '@')
      interpreter.response_file_open = false;
    ctx->status = -1;
    return;
  }
  ctx->p = after;
  if (kind == 'W') {
    // %W{...}: the last argument the group adds is removed if the run fails.
    end_pending_arg();
    arg_vector *args = &interpreter.command_args;
    if (args->count > count_before)
      note_temp_file(args->items[args->count - 1], false, true);
  } else if (kind == '@' && diverted) {
    flush_response_file();
  }
}

// Evaluates the group after its brace at `after_brace`. A group that runs no
// body ends here; one that does goes to the heap and stops the scan, and
// `interpret` runs its body and resumes it.
void begin_group(scan_context *ctx, const char *after_brace, char kind, size_t count_before,
                 bool diverted) {
  group_evaluation group;
  group_step step = start_group(&group, after_brace, ctx->end, ctx->map);
  if (step == GROUP_RUN_BODY) {
    std::unique_ptr<running_group> waiting = take_running_group();
    waiting->group = std::move(group);
    waiting->kind = kind;
    waiting->count_before = count_before;
    waiting->diverted = diverted;
    ctx->pending = waiting.release();
    return;
  }
  end_group(ctx, step, group.p, kind, count_before, diverted);
}

void brace_group(scan_context *ctx, char) { begin_group(ctx, ctx->p, '{', 0, false); }

void delete_on_failure_group(scan_context *ctx, char) {
  if (next_char(ctx) != '{')
    invalid_after(ctx, "spec %qs has invalid %<%%W%c%>");
  begin_group(ctx, ctx->p + 1, 'W', interpreter.command_args.count, false);
}

void response_file_group(scan_context *ctx, char) {
  if (next_char(ctx) != '{')
    invalid_after(ctx, "spec %qs has invalid %<%%@%c%>");
  bool diverted = response_files_in_use();
  if (diverted)
    open_response_file();
  begin_group(ctx, ctx->p + 1, '@', 0, diverted);
}

void function_call(scan_context *ctx, char) {
  ctx->p = call_spec_function(ctx->p, ctx->end, nullptr, ctx->soft_match);
  if (!ctx->p)
    ctx->status = -1;
}

void switch_removal(scan_context *ctx, char letter) {
  ctx->p = remove_switches(ctx->p, ctx->end, letter == '>');
}

void soft_match_substitution(scan_context *ctx, char) {
  substitute_soft_match(ctx->soft_match, ctx->p == ctx->end || *ctx->p == '}');
}

void suffix_override(scan_context *ctx, char) {
  ctx->p = set_suffix_override(ctx->p, ctx->end);
}

void add_linker_option(scan_context *ctx, char) {
  if (next_char(ctx) != '{')
    invalid_after(ctx, "spec %qs has invalid %<%%x%c%>");
  const char *option = ctx->p + 1;
  const char *end = static_cast<const char *>(memchr(option, '}', ctx->end - option));
  if (!end)
    invalid_text(ctx);
  size_t length = end - option;
  ctx->p = end + 1;
  const arg_vector *list = &driver.link_options;
  for (size_t i = 0; i < list->count; i++)
    if (strlen(list->items[i]) == length && strncmp(list->items[i], option, length) == 0)
      return;
  push_link_option(option, static_cast<int>(length));
}

void option_list(scan_context *, char letter) {
  if (letter == 'X')
    emit_option_list(&driver.link_options);
  else if (letter == 'Y')
    emit_option_list(&driver.asm_options);
  else
    emit_option_list(&driver.cpp_options);
}

void *library_dir_argument(char *candidate, void *) {
  if (is_usable_dir(candidate, true)) {
    std::string dir = candidate;
    if (dir.size() > 1 && dir.back() == '/')
      dir.pop_back();
    write_argument(("-L" + dir).c_str());
  }
  return nullptr;
}

void library_dirs(scan_context *, char) {
  walk_prefixes(&library_prefixes, true, 0, library_dir_argument, nullptr);
}

struct header_walk {
  const char *append;
};

void *header_dir_argument(char *candidate, void *data) {
  std::string dir = std::string(candidate) + static_cast<header_walk *>(data)->append;
  if (is_usable_dir(dir.c_str(), true)) {
    write_argument("-isystem");
    write_argument(dir.c_str());
  }
  return nullptr;
}

void header_dirs(scan_context *, char) {
  const multilib_dirs &multilib = selected_multilib;
  if (multilib_dir_is_set(multilib.multilib_subdir)) {
    write_argument("-imultilib");
    write_argument(multilib.multilib_subdir);
  }
  if (multilib.multiarch_subdir) {
    write_argument("-imultiarch");
    write_argument(multilib.multiarch_subdir);
  }
  if (driver.exec_root) {
    write_argument("-iprefix");
    write_argument(driver.exec_root);
  }
  if (target_root && (driver.target_root_changed || target_sysroot_hdrs_suffix)) {
    write_argument("-isysroot");
    std::string root = std::string(target_root) +
                       (target_sysroot_hdrs_suffix ? target_sysroot_hdrs_suffix : "");
    write_argument(root.c_str());
  }
  // Every include directory comes before every include-fixed one.
  header_walk include = {"include"};
  walk_prefixes(&header_prefixes, false, 0, header_dir_argument, &include);
  const char *hdrs_suffix_spec = builtin_spec(BUILTIN_SPEC_sysroot_hdrs_suffix_spec);
  std::string fixed = "include-fixed";
  // With a headers suffix the directory always ends in '/', and the multilib
  // subdirectory follows when there is one.
  if (hdrs_suffix_spec && *hdrs_suffix_spec)
    fixed = fixed + "/" + (multilib.multilib_subdir ? multilib.multilib_subdir : "");
  header_walk include_fixed = {fixed.c_str()};
  walk_prefixes(&header_prefixes, false, 0, header_dir_argument, &include_fixed);
}

void target_root_text(scan_context *, char) {
  if (!target_root)
    return;
  interpreter.arg_text += target_root;
  if (target_root_suffix)
    interpreter.arg_text += target_root_suffix;
}

void multilib_os_dir(scan_context *, char) {
  const char *dir = selected_multilib.multilib_os_subdir;
  interpreter.arg_text += dir ? dir : ".";
}

// %e and %n: the rest of the line, through the message catalogue.
std::string rest_of_line(scan_context *ctx) {
  const char *end = static_cast<const char *>(memchr(ctx->p, '\n', ctx->end - ctx->p));
  std::string message(ctx->p, end ? end : ctx->end);
  ctx->p = end ? end + 1 : ctx->end;
  return message;
}

void error_message(scan_context *ctx, char) {
  std::string message = rest_of_line(ctx);
  error_at(UNKNOWN_LOCATION, "%s", _(message.c_str()));
  ctx->status = -1;
}

void note_message(scan_context *ctx, char) {
  std::string message = rest_of_line(ctx);
  inform(UNKNOWN_LOCATION, "%s", _(message.c_str()));
}

void argument_flag(scan_context *, char letter) {
  switch (letter) {
  case 's': interpreter.arg_is_library = true; break;
  case 'T': interpreter.arg_is_linker_script = true; break;
  case 'd': interpreter.arg_delete_mode = 2; break;
  case 'w': interpreter.arg_is_output = true; break;
  }
}

void clear_output_file(scan_context *, char) {
  if (valid_output_slot())
    driver.output_files[interpreter.cur_input_index] = nullptr;
}

void input_name(scan_context *, char) { insert_input_name(); }
void base_name(scan_context *, char letter) { insert_base_name(letter == 'B'); }
void output_files(scan_context *, char) { insert_output_files(); }

void object_suffix(scan_context *, char) {
  interpreter.arg_text += ".o";
  interpreter.arg_open = true;
}

void temp_name(scan_context *ctx, char letter) {
  ctx->p = insert_temp_name(letter, ctx->p, ctx->end, ctx->text);
}

constexpr directive_row directive_table[] = {
    {'%', percent_sign},
    {'"', empty_argument},
    {'(', named_spec_reference},
    {'1', single_letter_spec},
    {'2', single_letter_spec},
    {'a', single_letter_spec},
    {'A', single_letter_spec},
    {'C', preprocessor_spec},
    {'E', single_letter_spec},
    {'G', single_letter_spec},
    {'L', single_letter_spec},
    {'l', single_letter_spec},
    {'S', single_letter_spec},
    {'{', brace_group},
    {'W', delete_on_failure_group},
    {'@', response_file_group},
    {':', function_call},
    {'<', switch_removal},
    {'>', switch_removal},
    {'*', soft_match_substitution},
    {'.', suffix_override},
    {'x', add_linker_option},
    {'X', option_list},
    {'Y', option_list},
    {'Z', option_list},
    {'D', library_dirs},
    {'I', header_dirs},
    {'R', target_root_text},
    {'M', multilib_os_dir},
    {'e', error_message},
    {'n', note_message},
    {'s', argument_flag},
    {'T', argument_flag},
    {'d', argument_flag},
    {'w', argument_flag},
    {'V', clear_output_file},
    {'i', input_name},
    {'b', base_name},
    {'B', base_name},
    {'o', output_files},
    {'O', object_suffix},
    {'g', temp_name},
    {'u', temp_name},
    {'U', temp_name},
    {'j', temp_name},
    {'m', temp_name},
    {'|', temp_name},
};

// The table by letter, made once at compile time: every '%' of every text
// looks its letter up.
struct directive_index {
  directive_handler handlers[128] = {};
  constexpr directive_index() {
    for (const directive_row &row : directive_table)
      handlers[static_cast<unsigned char>(row.letter)] = row.handler;
  }
};
constexpr directive_index directives_by_letter;

directive_handler find_directive(char letter) {
  unsigned char index = static_cast<unsigned char>(letter);
  return index < 128 ? directives_by_letter.handlers[index] : nullptr;
}

void directive(scan_context *ctx) {
  if (ctx->p == ctx->end)
    invalid_text(ctx);
  char letter = *ctx->p++;
  if (directive_handler handler = find_directive(letter))
    handler(ctx, letter);
  else
    error_at(UNKNOWN_LOCATION, "spec failure: unrecognized spec option %qc", letter);
}

// The end of a command line.
int end_of_line() {
  end_pending_arg();
  if (last_arg_is_pipe()) {
    if (global_options.use_pipes) {
      interpreter.pipe_pending = true;
      clear_arg_flags();
      return 0;
    }
    arg_vector_truncate(&interpreter.command_args, interpreter.command_args.count - 1);
  }
  int status = run_command();
  reset_command();
  return status;
}

// The characters scan_normal treats apart; every other one is plain text.
struct special_char_table {
  bool member[256] = {};
  constexpr special_char_table() {
    for (char c : {' ', '\t', '\n', '|', '\\', '%'})
      member[static_cast<unsigned char>(c)] = true;
  }
};
constexpr special_char_table special_chars;

// Reads the text until it ends, fails, or a group hands over a body to run.
void scan_normal(scan_context *ctx) {
  while (ctx->status == 0 && !ctx->pending && ctx->p < ctx->end) {
    char c = *ctx->p++;
    switch (c) {
    case ' ':
    case '\t':
      end_pending_arg();
      clear_arg_flags();
      break;
    case '\n':
      ctx->status = end_of_line();
      break;
    case '|':
      end_pending_arg();
      interpreter.arg_text += '|';
      interpreter.arg_open = true;
      break;
    case '\\':
      if (ctx->p == ctx->end)
        invalid_text(ctx);
      interpreter.arg_text += *ctx->p++;
      interpreter.arg_open = true;
      break;
    case '%':
      directive(ctx);
      break;
    default: {
      // The whole run of plain text in one append.
      const char *end = ctx->p;
      while (end < ctx->end && !special_chars.member[static_cast<unsigned char>(*end)])
        end++;
      interpreter.arg_text.append(ctx->p - 1, end);
      ctx->p = end;
      interpreter.arg_open = true;
      break;
    }
    }
  }
}

scan_context body_context(const group_evaluation &group) {
  return {group.body, group.body, group.body_text_end, group.soft_match, 0, group.body_map};
}

// Interprets the text of ctx and every body its groups run. The groups
// waiting for their bodies form a stack on the heap: when a body ends, the
// innermost one resumes, and when it ends, so does the text it lies in.
int interpret(scan_context ctx) {
  std::vector<std::unique_ptr<running_group>> waiting;
  for (;;) {
    scan_normal(&ctx);
    if (ctx.pending) {
      std::unique_ptr<running_group> group(ctx.pending);
      ctx.pending = nullptr;
      group->caller = ctx;
      ctx = body_context(group->group);
      if (waiting.empty())
        waiting.reserve(8);
      waiting.push_back(std::move(group));
      continue;
    }
    // Inside a function's arguments every text ends its own argument.
    if (ctx.status == 0 && interpreter.function_depth > 0)
      end_pending_arg();
    if (waiting.empty())
      return ctx.status;
    running_group &group = *waiting.back();
    group_step step = ctx.status == 0 ? resume_group(&group.group) : GROUP_FAILED;
    if (step == GROUP_RUN_BODY) {
      ctx = body_context(group.group);
      continue;
    }
    ctx = group.caller;
    end_group(&ctx, step, group.group.p, group.kind, group.count_before, group.diverted);
    give_back(std::move(waiting.back()));
    waiting.pop_back();
  }
}

} // namespace

int do_spec_1(const char *text, int literal, const char *soft_match) {
  // A lone blank, which ends the argument after every switch written, is
  // the most frequent text of all.
  if (!literal && text[0] == ' ' && text[1] == '\0') {
    end_pending_arg();
    clear_arg_flags();
    return 0;
  }
  if (!literal)
    return interpret({text, text, text + strlen(text), soft_match});
  interpreter.arg_text += text;
  interpreter.arg_open = true;
  if (interpreter.function_depth > 0)
    end_pending_arg();
  return 0;
}

int expand_spec_text(const char *text, const char *end, const char *soft_match) {
  reset_command();
  interpreter.arg_text.clear();
  interpreter.arg_suffix_override = nullptr;
  // The start files and library directories of a link are looked for along
  // the same prefixes, half of which may be missing.
  bool memo = set_lookup_memo(true);
  int status = interpret({text, text, end, soft_match});
  end_pending_arg();
  set_lookup_memo(memo);
  return status;
}

int expand_spec(const char *text, const char *soft_match) {
  return expand_spec_text(text, text + strlen(text), soft_match);
}

int run_spec(const char *text) {
  if (int status = expand_spec(text, nullptr))
    return status;
  if (last_arg_is_pipe())
    arg_vector_truncate(&interpreter.command_args, interpreter.command_args.count - 1);
  int status = run_command();
  reset_command();
  return status;
}

void finish_arg() {
  // The argument is finished in place; only a lookup that found a file
  // replaces it.
  std::string &text = interpreter.arg_text;
  interpreter.arg_open = false;
  const char *arg = text.c_str();
  char *found = nullptr;
  if (interpreter.arg_is_library) {
    found = find_in_prefixes(&library_prefixes, arg, LOOKUP_READ, true);
    if (found)
      arg = found;
  }
  if (interpreter.arg_is_linker_script) {
    char *script = find_in_prefixes(&library_prefixes, arg, LOOKUP_READ, true);
    if (!script) {
      error_at(UNKNOWN_LOCATION,
               "unable to locate default linker script %qs in the library search paths", arg);
      free(found);
      text.clear();
      return;
    }
    push_arg("--script", false, false);
    free(found);
    arg = found = script;
  }
  push_arg(arg, interpreter.arg_delete_mode != 0, interpreter.arg_is_output);
  if (interpreter.arg_is_output && valid_output_slot())
    driver.output_files[interpreter.cur_input_index] = xstrdup(arg);
  free(found);
  text.clear();
}

void push_arg(const char *text, bool delete_always, bool delete_on_failure) {
  arg_vector *target =
      interpreter.response_file_open ? &interpreter.response_args : &interpreter.command_args;
  arg_vector_push(target, text);
  if (!delete_always && !delete_on_failure)
    return;
  const char *file = text;
  if (text[0] == '-')
    if (const char *equals = strrchr(text, '='))
      file = equals + 1;
  note_temp_file(file, delete_always, delete_on_failure);
}

void emit_option_list(const arg_vector *list) {
  for (size_t i = 0; i < list->count; i++)
    write_argument(list->items[i]);
}
