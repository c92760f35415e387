// #include lines: the stand-in preprocessor inlines the headers it finds and
// lists them, so build tools can track them through dependency files, and
// refuses a header it cannot find, as configure scripts expect. Object-like
// macros are replaced outside directives, comments and literals; conditionals
// stay as they are.
#include "sim.h"

#include <sys/stat.h>

// The header named by an #include line, "name" or <name>; false for any
// other line.
static bool parse_include(const std::string &line, std::string &name, bool &angled) {
  // Skips blanks, then requires "#", optional blanks and "include", then an opening quote or "<".
  // For `  # include <stdio.h>` it sets name to "stdio.h" and angled to true. "#include_next"
  // fails because the character after "include" is "_". An empty name such as "" is refused.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
  angled = line[i] == '<';
  size_t end = line.find(angled ? '>' : '"', i + 1);
  if (end == std::string::npos || end == i + 1) return false;
  name = line.substr(i + 1, end - i - 1);
  return true;
}

// "src/" for "src/a.c", "" for "a.c".
static std::string directory_of(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Adds a slash only when the directory lacks one, so "inc" and "inc/" both give "inc/a.h". An
// empty directory gives the bare name, so it is looked up relative to the working directory.
static std::string joined(const std::string &dir, const std::string &name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Identifies a file by device and inode rather than by spelling, so "a.h" and "./a.h" count as the
// same header.
struct file_id {
  dev_t device;
  ino_t inode;
  bool operator==(const file_id &other) const { return device == other.device && inode == other.inode; }
};

struct found_header {
  std::string path;
  bool system;
  file_id id;
};

// Fills `id` only on success; missing files, directories and other non-regular files all fail.
static bool regular_file(const std::string &path, file_id &id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// Builds the search list and returns the first regular file found. An absolute name is tried once,
// as written. A quoted name tries the includer's directory first, then the -iquote directories;
// every name then tries the user and system directories. For "x.h" quoted from "src/a.c",
// "src/x.h" is tried first. Each place carries the system flag the found header will get.
static bool find_header(const std::string &name, bool angled, const std::string &includer_dir,
                        bool includer_system, const sim_include_dirs &dirs, found_header &found) {
  std::vector<std::pair<std::string, bool>> places;
  if (name[0] == '/') {
    places.push_back({"", includer_system});
  } else {
    if (!angled) {
      places.push_back({includer_dir, includer_system});
      for (const std::string &dir : dirs.quote) places.push_back({dir, false});
    }
    for (const std::string &dir : dirs.user) places.push_back({dir, false});
    for (const std::string &dir : dirs.system) places.push_back({dir, true});
  }
  for (const auto &[dir, system] : places) {
    std::string path = joined(dir, name);
    if (regular_file(path, found.id)) {
      found.path = path;
      found.system = system;
      return true;
    }
  }
  return false;
}

// Escapes `"` and `\` so the path can sit inside a line marker's quoted string.
static std::string marker_name(const std::string &name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

static bool identifier_start(char c) { return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static bool identifier_char(char c) { return identifier_start(c) || (c >= '0' && c <= '9'); }

// `line` with every identifier that names one of `macros` replaced by its
// value. Comments and string and character literals are copied as they are;
// `in_comment` carries a block comment over to the next line.
static std::string replace_macros(const std::string &line, const std::vector<sim_macro> &macros,
                                  bool &in_comment) {
  // Walks the line one token at a time. Identifiers are looked up whole, and a substituted value
  // is not scanned again for further macros.
  std::string out;
  size_t i = 0, n = line.size();
  while (i < n) {
    if (in_comment) {
      size_t end = line.find("*/", i);
      size_t stop = end == std::string::npos ? n : end + 2;
      out.append(line, i, stop - i);
      i = stop;
      in_comment = end == std::string::npos;
    } else if (line.compare(i, 2, "//") == 0) {
      out.append(line, i, n - i);
      i = n;
    } else if (line.compare(i, 2, "/*") == 0) {
      out += "/*";
      i += 2;
      in_comment = true;
    } else if (line[i] == '"' || line[i] == '\'') {
      size_t start = i++;
      while (i < n && line[i] != line[start]) i += line[i] == '\\' ? 2 : 1;
      i = i < n ? i + 1 : n;
      out.append(line, start, i - start);
    } else if (identifier_start(line[i])) {
      size_t start = i;
      while (i < n && identifier_char(line[i])) i++;
      std::string word = line.substr(start, i - start);
      const sim_macro *found = nullptr;
      for (const sim_macro &macro : macros)
        if (macro.name == word) found = &macro;
      out += found ? found->value : word;
    } else if (line[i] >= '0' && line[i] <= '9') {
      // A number's letters (0x1f, 1UL) are not identifiers.
      while (i < n && (identifier_char(line[i]) || line[i] == '.')) out += line[i++];
    } else {
      out += line[i++];
    }
  }
  return out;
}

static bool is_directive(const std::string &line) {
  size_t i = line.find_first_not_of(" \t");
  return i != std::string::npos && line[i] == '#';
}

// Shared by every level of the recursion: `entered` and `missing` stop repeats across the whole
// unit, and all output is appended to `unit`.
struct walk_state {
  const sim_run &run;
  const sim_include_dirs &dirs;
  const std::vector<sim_macro> &macros;
  bool generated_headers;
  std::vector<file_id> entered;  // by identity: other spellings of a path are the same file
  std::vector<std::string> missing;
  sim_unit &unit;
};

// Processes `text` line by line, counting lines for error messages and return markers. Non-include
// lines are copied, with macros replaced outside directives. An unfound header is either an error
// or, under -MG, listed once and its line kept. A header already entered becomes an empty line. A
// new header is wrapped in enter and return markers and walked recursively. A missing final
// newline still gets one.
static bool walk(walk_state &state, const std::string &shown, bool system, const std::string &text) {
  // Standard input has no directory, so quoted names fall back to the working directory.
  std::string dir = shown == "<stdin>" ? "" : directory_of(shown);
  size_t start = 0, number = 0;
  bool in_comment = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    number++;
    std::string name;
    bool angled;
    found_header found;
    if (!parse_include(line, name, angled)) {
      state.unit.text += (is_directive(line) ? line : replace_macros(line, state.macros, in_comment)) + "\n";
      continue;
    }
    if (!find_header(name, angled, dir, system, state.dirs, found)) {
      if (!state.generated_headers) {
        sim_error(state.run, "%s:%zu: %s: No such file or directory", shown.c_str(), number, name.c_str());
        return false;
      }
      bool listed = false;
      for (const std::string &seen : state.missing) listed = listed || seen == name;
      if (!listed) {
        state.missing.push_back(name);
        state.unit.headers.push_back({name, system});
      }
      state.unit.text += line + "\n";
      continue;
    }
    bool again = false;
    for (const file_id &id : state.entered) again = again || id == found.id;
    if (again) {
      // Every header counts as guarded; the empty line keeps the numbering.
      state.unit.text += "\n";
      continue;
    }
    // The header is recorded before it is walked, so a header that includes itself yields an empty
    // line instead of endless recursion.
    state.entered.push_back(found.id);
    state.unit.headers.push_back({found.path, found.system});
    std::string header_text;
    if (!read_input(state.run, found.path.c_str(), header_text)) return false;
    state.unit.text += "# 1 \"" + marker_name(found.path) + "\" 1\n";
    if (!walk(state, found.path, found.system, header_text)) return false;
    state.unit.text += "# " + std::to_string(number + 1) + " \"" + marker_name(shown) + "\" 2\n";
  }
  return true;
}

bool preprocess_unit(const sim_run &run, const char *input, const std::string &text,
                     const sim_include_dirs &dirs, const std::vector<sim_macro> &macros,
                     bool generated_headers, sim_unit &unit) {
  // Counts the source file itself as entered, so a header that includes it back gets an empty
  // line. Standard input has no identity to record. The top level is never a system file.
  walk_state state = {run, dirs, macros, generated_headers, {}, {}, unit};
  file_id self;
  if (std::string(input) != "-" && regular_file(input, self)) state.entered.push_back(self);
  std::string shown = display_name(input);
  unit.text += "# 1 \"" + marker_name(shown) + "\"\n";
  return walk(state, shown, false, text);
}

std::string make_quoted(const std::string &name) {
  std::string out;
  for (size_t i = 0; i < name.size(); i++) {
    char c = name[i];
    if (c == ' ' || c == '\t') {
      // Backslashes before a blank would escape it themselves: double them.
      for (size_t j = i; j > 0 && name[j - 1] == '\\'; j--) out += '\\';
      out += '\\';
    } else if (c == '$') {
      out += '$';
    } else if (c == '#') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

std::string dependency_rules(const std::vector<std::string> &targets,
                             const std::vector<std::string> &prerequisites,
                             const std::vector<std::string> &phony_names) {
  std::string out;
  for (const std::string &target : targets) out += (out.empty() ? "" : " ") + target;
  out += ":";
  for (const std::string &name : prerequisites) out += " " + name;
  out += "\n";
  for (const std::string &name : phony_names) out += name + ":\n";
  return out;
}
