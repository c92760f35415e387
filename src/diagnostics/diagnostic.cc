/*
 * Formats every driver diagnostic as one line prefixed with the program name and kind, counts it,
 * and ends the run after fatal and internal errors. Each reporting function saves errno, fills a
 * diag_record and hands it to deliver_diagnostic. That function readies the printer, settles
 * deferred colour and link modes, and guards against re-entry with the lock counter. It then calls
 * the starter hook to set the prefix, prints the formatted text and calls the finalizer to end the
 * line. diagnostic_action_after_output then decides whether the process goes on.
 */
#include "diagnostics/diagnostic.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "quarn-config.h"
#include "diagnostics/backtrace.h"
#include "diagnostics/diagnostic-color.h"
#include "diagnostics/intl.h"
#include "diagnostics/pretty-print.h"
#include "support/alloc.h"

// Frames of this file are left out at the top of an internal error's backtrace.
#ifdef __clang__
#pragma clang section text = "quarn_diagnostics_text"
#endif

// Zero-initialized, so if a diagnostic arrives before diag_context_init, ready_printer fills in
// the null printer and hooks.
static diag_context the_context;
diag_context *global_dc = &the_context;
const char *progname = "quarn++";
location_id input_location = UNKNOWN_LOCATION;

struct diag_kind_row {
  const char *text;
  const char *color;  // none: never colored
};

// Indexed by diag_kind, so its rows must follow the enum's order; a null colour leaves the kind
// text uncoloured even with colour on, while the program-name part is still coloured as the locus.
static const diag_kind_row diag_kind_table[KIND_LAST] = {
    {"", nullptr},                                // KIND_UNSPECIFIED
    {"", nullptr},                                // KIND_IGNORED
    {N_("fatal error: "), "error"},               // KIND_FATAL
    {N_("internal compiler error: "), "error"},   // KIND_ICE
    {N_("error: "), "error"},                     // KIND_ERROR
    {N_("sorry, unimplemented: "), "error"},      // KIND_SORRY
    {N_("warning: "), "warning"},                 // KIND_WARNING
    {N_("anachronism: "), "warning"},             // KIND_ANACHRONISM
    {N_("note: "), "note"},                       // KIND_NOTE
    {N_("debug: "), "note"},                      // KIND_DEBUG
    {N_("path: "), "path"},                       // KIND_PATH
    {N_("pedwarn: "), nullptr},                   // KIND_PEDWARN
    {N_("permerror: "), nullptr},                 // KIND_PERMERROR
    {N_("error: "), nullptr},                     // KIND_WERROR
    {N_("internal compiler error: "), "error"},   // KIND_ICE_NOBT
};

// The driver has no line maps: every location it uses is unknown.
struct expanded_location {
  const char *file;
  int line;
};

// Every location expands to no file and line zero, so every prefix falls back to progname.
static expanded_location expand_location(location_id) { return {nullptr, 0}; }

static void default_starter(diag_context *context, diag_record *record) {
  pp_set_prefix(context->printer, diagnostic_build_prefix(context, record));
}

// The prefix is taken from the printer before the newline and set back afterwards, then the buffer
// is flushed, so each diagnostic is written out as soon as its line ends.
static void default_finalizer(diag_context *context, diag_record *) {
  text_printer *printer = context->printer;
  char *prefix = pp_take_prefix(printer);
  pp_newline(printer);
  pp_set_prefix(printer, prefix);
  pp_flush(printer);
}

// Value-initializing the whole context resets counters, lock and pending modes before the printer
// on standard error is created.
void diag_context_init(diag_context *context) {
  *context = diag_context{};
  context->printer = pp_create(stderr);
  context->starter = default_starter;
  context->finalizer = default_finalizer;
}

// The counters are left alone; a later diagnostic gets a fresh printer through ready_printer.
void diag_context_finish(diag_context *context) {
  pp_destroy(context->printer);
  context->printer = nullptr;
}

// A diagnostic delivered before diag_context_init or after diag_context_finish
// still gets printed rather than crashing on a missing printer.
static text_printer *ready_printer(diag_context *context) {
  if (!context->printer)
    context->printer = pp_create(stderr);
  if (!context->starter)
    context->starter = default_starter;
  if (!context->finalizer)
    context->finalizer = default_finalizer;
  return context->printer;
}

void diagnostic_color_init(diag_context *context, int mode) {
  text_printer *printer = ready_printer(context);
  // A negative or automatic mode defers the terminal check: colour stays off until
  // settle_pending_modes runs for the first delivered diagnostic; links follow the same deferral
  // below.
  context->color_mode_pending = mode < 0 || mode == COLOR_MODE_AUTO;
  printer->show_color = !context->color_mode_pending && colorize_init(mode);
}

void diagnostic_urls_init(diag_context *context, int mode) {
  text_printer *printer = ready_printer(context);
  context->url_mode_pending = mode < 0 || mode == URL_MODE_AUTO;
  printer->url_format = context->url_mode_pending ? URL_FORMAT_NONE : determine_url_format(mode);
}

// Runs on every delivery but does work only once, since both flags are cleared here and set again
// only by the init functions.
static void settle_pending_modes(diag_context *context, text_printer *printer) {
  if (context->color_mode_pending)
    printer->show_color = colorize_init(COLOR_MODE_AUTO);
  if (context->url_mode_pending)
    printer->url_format = determine_url_format(URL_MODE_AUTO);
  context->color_mode_pending = context->url_mode_pending = false;
}

// With the location always unknown, an error with progname "quarn++" gives "quarn++: error: "; the
// locus part and the kind part each get their own colour start and stop when colour is on.
char *diagnostic_build_prefix(diag_context *context, const diag_record *record) {
  quarn_assert(record->kind >= 0 && record->kind < KIND_LAST);
  bool show_color = context->printer && context->printer->show_color;
  const diag_kind_row &row = diag_kind_table[record->kind];

  expanded_location where = expand_location(record->location);
  std::string line_text;
  if (where.file && where.line != 0)
    line_text = ":" + std::to_string(where.line);

  std::string prefix = colorize_start(show_color, "locus");
  prefix += where.file ? where.file : progname;
  prefix += line_text;
  prefix += ':';
  prefix += colorize_stop(show_color);
  prefix += ' ';
  if (row.color)
    prefix += colorize_start(show_color, row.color);
  prefix += _(row.text);
  if (row.color)
    prefix += colorize_stop(show_color);
  return xstrdup(prefix.c_str());
}

// Ends the run from inside a delivery. The guard is dropped first: the exit
// handlers (temporary-file removal) may still report, and a re-entry failure
// there would call exit again from an exit handler.
[[noreturn]] static void end_run(diag_context *context, int status) {
  context->lock = 0;
  exit(status);
}

static bool is_internal_error(diag_kind kind) { return kind == KIND_ICE || kind == KIND_ICE_NOBT; }

// A line half-written by the interrupted diagnostic is ended and written out.
static void end_pending_line(text_printer *printer) {
  if (printer->buffer.line_length > 0)
    pp_newline(printer);
  pp_flush(printer);
}

// Below three nested deliveries the half-written line is finished first; the notice goes straight
// to standard error and the internal-error handling exits with status 4, so abort only backs up
// the noreturn promise.
[[noreturn]] static void error_recursion(diag_context *context) {
  if (context->lock < 3)
    end_pending_line(context->printer);
  notice_to_stream(stderr, "internal compiler error: error reporting routines re-entered.\n");
  diagnostic_action_after_output(context, KIND_ICE);
  abort();
}

bool deliver_diagnostic(diag_context *context, diag_record *record) {
  text_printer *printer = ready_printer(context);
  settle_pending_modes(context, printer);
  // A nonzero lock means this call came from inside another delivery's formatting or hooks; only
  // an internal error exactly one level deep is let through, after the interrupted line is ended,
  // and anything else goes to error_recursion.
  if (context->lock > 0) {
    // An internal error while formatting a diagnostic gets through once.
    if (is_internal_error(record->kind) && context->lock == 1)
      end_pending_line(printer);
    else
      error_recursion(context);
  }
  context->lock++;
  // An internal error raised while arguments were being converted finds the
  // prefix switched off; its own message needs it.
  if (is_internal_error(record->kind))
    printer->rule = PREFIX_ONCE;

  // Once an error or sorry has been counted, an internal error prints only this single line, with
  // no kind prefix and no backtrace, and exits with status 4.
  if (is_internal_error(record->kind) &&
      (context->kind_count[KIND_ERROR] != 0 || context->kind_count[KIND_SORRY] != 0)) {
    expanded_location where = expand_location(record->location);
    notice_to_stream(stderr, "%s:%d: confused by earlier errors, bailing out\n",
                     where.file ? where.file : progname, where.line);
    end_run(context, 4);
  }

  // Counted before formatting, so the kind is recorded even if formatting leads to a nested
  // internal error.
  context->kind_count[record->kind]++;
  pp_format(printer, &record->message);
  context->starter(context, record);
  pp_output_formatted_text(printer);
  context->finalizer(context, record);
  // For fatal and internal errors this does not return, so the lock is decremented, and true
  // returned, only for kinds that go on.
  diagnostic_action_after_output(context, record->kind);
  context->lock--;
  return true;
}

void diagnostic_action_after_output(diag_context *context, diag_kind kind) {
  switch (kind) {
  case KIND_WARNING:
  case KIND_ANACHRONISM:
  case KIND_NOTE:
  case KIND_DEBUG:
  case KIND_ERROR:
  case KIND_SORRY:
    return;
  case KIND_FATAL:
    // The printer is destroyed before exit; if an exit handler reports again, ready_printer
    // creates a new one.
    diag_context_finish(context);
    notice_to_stream(stderr, "compilation terminated.\n");
    end_run(context, 1);
  case KIND_ICE:
  case KIND_ICE_NOBT: {
    // Only KIND_ICE prints a backtrace; the number of frames it printed decides whether to ask for
    // the backtrace in the report.
    int frames = kind == KIND_ICE ? print_backtrace() : 0;
    if (context->report_bug)
      notice_to_stream(stderr, "Please submit a full bug report, with preprocessed source.\n");
    else
      notice_to_stream(stderr, "Please submit a full bug report, with preprocessed source "
                               "(by using -freport-bug).\n");
    if (frames > 0)
      notice_to_stream(stderr, "Please include the complete backtrace with any bug report.\n");
    notice_to_stream(stderr, "See %s for instructions.\n", QUARN_BUGURL);
    end_run(context, 4);
  }
  default:
    quarn_unreachable();
  }
}

// ERR_NO is the errno the caller saw on entry, before translation could change it.
static bool report(location_id location, diag_kind kind, int option, int err_no,
                   const char *format, va_list *args) {
  // Only a pointer to the caller's va_list is stored, so the record must be delivered before the
  // caller's va_end, which happens inside this call.
  diag_record record;
  record.message.format = _(format);
  record.message.args = args;
  record.message.err_no = err_no;
  record.location = location;
  record.kind = kind;
  record.option = option;
  return deliver_diagnostic(global_dc, &record);
}

// Errno is saved as the very first step here and in each wrapper below, and input_location stands
// in for a location the caller does not give.
void error_current(const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(input_location, KIND_ERROR, 0, err_no, format, &ap);
  va_end(ap);
}

void error_at(location_id location, const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(location, KIND_ERROR, 0, err_no, format, &ap);
  va_end(ap);
}

bool warning_current(int option, const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  // deliver_diagnostic returns true on every path that comes back, so this is true whenever it
  // returns.
  bool printed = report(input_location, KIND_WARNING, option, err_no, format, &ap);
  va_end(ap);
  return printed;
}

bool warning_at(location_id location, int option, const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  bool printed = report(location, KIND_WARNING, option, err_no, format, &ap);
  va_end(ap);
  return printed;
}

void inform(location_id location, const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(location, KIND_NOTE, 0, err_no, format, &ap);
  va_end(ap);
}

void sorry_current(const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(input_location, KIND_SORRY, 0, err_no, format, &ap);
  va_end(ap);
}

void fatal_error(location_id location, const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(location, KIND_FATAL, 0, err_no, format, &ap);
  va_end(ap);
  // report never returns for KIND_FATAL, KIND_ICE or KIND_ICE_NOBT because delivery ends the run;
  // the abort calls here only keep the noreturn promise.
  abort();
}

void internal_error(const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(input_location, KIND_ICE, 0, err_no, format, &ap);
  va_end(ap);
  abort();
}

void internal_error_no_backtrace(const char *format, ...) {
  int err_no = errno;
  va_list ap;
  va_start(ap, format);
  report(input_location, KIND_ICE_NOBT, 0, err_no, format, &ap);
  va_end(ap);
  abort();
}

// Bypasses the printer, the lock and the counters, so it works during a delivery and after the
// printer is destroyed.
void notice_to_stream(FILE *stream, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stream, _(format), ap);
  va_end(ap);
}

// Reads the counters directly, which diag_context_finish leaves intact.
bool errors_seen() {
  return global_dc->kind_count[KIND_ERROR] != 0 || global_dc->kind_count[KIND_SORRY] != 0;
}

// Drops leading "../" parts, skips the prefix shared with the configured source path, then backs
// up to the start of that path component; were that path "src/diagnostics/diagnostic.cc",
// "../src/driver/x.cc" would match "src/d" and give "driver/x.cc".
const char *trim_filename(const char *name) {
  static const char own_path[] = QUARN_DIAGNOSTIC_SOURCE;
  const char *p = name;
  const char *q = own_path;
  while (p[0] == '.' && p[1] == '.' && p[2] == '/')
    p += 3;
  while (*p && *p == *q)
    ++p, ++q;
  while (p > name && p[-1] != '/')
    --p;
  return p;
}

void assertion_failed(const char *file, int line, const char *function) {
  // internal_error does not return, so the direct printing below runs only when no printer exists
  // yet.
  if (global_dc->printer)
    internal_error("in %s, at %s:%d", function, trim_filename(file), line);
  // Before the context exists there is no printer to report through.
  notice_to_stream(stderr, "internal compiler error: ");
  notice_to_stream(stderr, "in %s, at %s:%d", function, trim_filename(file), line);
  fputc('\n', stderr);
  print_backtrace();
  abort();
}
