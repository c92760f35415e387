// The stand-in toolchain: one program that plays every sibling the driver runs,
// chosen by the name it was started as.
#pragma once

#include <string>
#include <vector>

// One run of the program: its name (last component of argv[0]) and its argv.
struct sim_run {
  const char *name;
  int argc;
  char **argv;
};

// "NAME: error: MESSAGE" on standard error.
void sim_error(const sim_run &run, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends the run's JSON line to the file named by QUARN_SIM_LOG, when set.
void append_log_line(const sim_run &run);

// Replaces every "@FILE" word naming a readable file by the words written in
// it, as the driver's response files write them; other "@" words stay. False
// after a message when the files nest without end.
bool expand_response_files(const sim_run &run, std::vector<char *> &words);

// ---- Files -------------------------------------------------------------------

// "<stdin>" for "-", else the path.
const char *display_name(const char *path);

// Whole-file input and output, "-" being standard input or output; failures
// report their own message.
bool read_input(const sim_run &run, const char *path, std::string &text);
bool write_output(const sim_run &run, const char *path, const std::string &text);

// `text` with `prefix` in front of every line and a newline after the last.
std::string prefixed_lines(const std::string &text, const char *prefix);

// ---- Headers -------------------------------------------------------------------

// Where #include looks, in order: the including file's directory (quoted
// names only), `quote` (-iquote), `user` (-I), then `system` (-isystem and
// -idirafter, then the target's standard directory).
struct sim_include_dirs {
  std::vector<std::string> quote, user, system;
};

// An object-like macro the stand-in preprocessor replaces.
struct sim_macro {
  std::string name, value;
};

struct sim_header {
  std::string path;  // as found: directory and name joined, not normalised
  bool system;       // found in a system directory, or included from such a header
};

// A source with the headers it includes inlined between line markers, each
// header once, and the headers in the order they were first entered.
struct sim_unit {
  std::string text;
  std::vector<sim_header> headers;
};

// Preprocesses `text`, the contents of `input`: headers are inlined and the
// `macros` replaced in every line that is not a directive; conditionals stay
// as they are. A header no directory holds is an error, unless
// `generated_headers` (-MG), which lists it by its name and keeps its #include
// line. False after a message when a header is missing or cannot be read.
bool preprocess_unit(const sim_run &run, const char *input, const std::string &text,
                     const sim_include_dirs &dirs, const std::vector<sim_macro> &macros,
                     bool generated_headers, sim_unit &unit);

// `name` written for make: "$" doubled, blanks and "#" escaped.
std::string make_quoted(const std::string &name);

// "TARGETS: PREREQUISITES", then an empty rule "NAME:" for each of
// `phony_names`, so make goes on when one of them is removed. The names are
// written as given: quote them first.
std::string dependency_rules(const std::vector<std::string> &targets,
                             const std::vector<std::string> &prerequisites,
                             const std::vector<std::string> &phony_names);

// ---- Symbols -------------------------------------------------------------------

// A name a translation unit defines, with its nm letter: 'T' a function, 'D'
// an initialised variable, 'B' another variable; lower case for static ones.
struct sim_symbol {
  char kind;
  std::string name;
};

// The definitions at file scope of preprocessed C or C++ text (see
// sim_symbols.cc for the rule).
std::vector<sim_symbol> defined_symbols(const std::string &text);

// The start of the line a compiler proper writes for a symbol, "// symbol ",
// followed by the letter, a blank and the name; nm reads it back from an
// object, an archive member or a linked file, at any indentation.
extern const char symbol_line_prefix[];

// True when `text` is a stand-in object or a file the stand-in linker wrote.
bool is_stand_in_binary(const std::string &text);

// ---- Archives ----------------------------------------------------------------------

// One member of an archive in the common "!<arch>" format.
struct sim_member {
  std::string name, data;
};

bool is_archive(const std::string &text);

// The members of `text` (the symbol index and the long-name table are not
// members); false when `text` is not a well-formed archive.
bool parse_archive(const std::string &text, std::vector<sim_member> &members);

std::string archive_text(const std::vector<sim_member> &members);

// The words after argv[0] without "--plugin PATH" or "--plugin=PATH", which
// the suite's wrappers put in front of the binary tools' own: the stand-ins
// have no plug-in to load.
std::vector<const char *> words_without_plugin(const sim_run &run);

// ---- Jobs ----------------------------------------------------------------------

// What each program does with its command line (response files expanded);
// every job returns the exit status.
int run_compiler(const sim_run &run);
int run_assembler(const sim_run &run);
int run_linker(const sim_run &run);
int run_objcopy(const sim_run &run);
int run_archiver(const sim_run &run);
int run_ranlib(const sim_run &run);
int run_name_lister(const sim_run &run);
int run_strip(const sim_run &run);
int run_recorder(const sim_run &run);

// The linkers' answers to --version, -v and -V, and to --help.
void print_linker_banner(const sim_run &run);
void print_linker_usage(const sim_run &run);
