// Symbols: the names a C or C++ translation unit defines, found by a rule
// small enough to state here, and nm and strip over the files that carry them.
//
// The compilers proper apply the rule to the preprocessed text, with comments,
// literals and directive lines left out, at file scope (the braces of
// `extern "C" {` and `namespace NAME {` do not leave it):
// - a declaration followed by a body, `... NAME(...) {`, defines the function
//   NAME ('T'), unless it starts with `template`;
// - a declaration ended by ';' with no '(' before its first '=' defines each of
//   its comma-separated declarators; the name is the last identifier before
//   the declarator's '=' or '[': 'D' with an initialiser, else 'B';
// - declarations starting with typedef, using, template, extern, friend,
//   static_assert or namespace, those with a class, struct, union or enum body
//   and `struct NAME;` define nothing;
// - `static` makes the letter lower case.
// Each definition becomes a line "// symbol K NAME" of the assembler text,
// which the assembler and the linkers carry along.
#include "sim.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

const char symbol_line_prefix[] = "// symbol ";

static bool identifier_start(char c) { return c == '_' || isalpha(static_cast<unsigned char>(c)); }
static bool identifier_char(char c) { return c == '_' || isalnum(static_cast<unsigned char>(c)); }
static bool is_identifier(const std::string &token) { return !token.empty() && identifier_start(token[0]); }

// The tokens of `text` that matter to the rule: identifiers, "::", single
// punctuation characters, and "\"\"" or "''" for a literal, numbers as "0".
static std::vector<std::string> tokens_of(const std::string &text) {
  std::vector<std::string> tokens;
  size_t i = 0, n = text.size();
  bool line_start = true;
  while (i < n) {
    char c = text[i];
    if (c == '\n' || isspace(static_cast<unsigned char>(c))) {
      line_start = line_start || c == '\n';
      i++;
    } else if (line_start && c == '#') {
      // A directive runs to the end of its line and of the lines it continues.
      while (i < n && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
    } else if (text.compare(i, 2, "//") == 0) {
      while (i < n && text[i] != '\n') i++;
    } else if (text.compare(i, 2, "/*") == 0) {
      size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? n : end + 2;
    } else if (c == '"' || c == '\'') {
      for (i++; i < n && text[i] != c && text[i] != '\n'; i += text[i] == '\\' ? 2 : 1) {}
      i++;
      tokens.push_back(c == '"' ? "\"\"" : "''");
      line_start = false;
    } else if (identifier_start(c)) {
      size_t start = i;
      while (i < n && identifier_char(text[i])) i++;
      tokens.push_back(text.substr(start, i - start));
      line_start = false;
    } else if (isdigit(static_cast<unsigned char>(c))) {
      while (i < n && (identifier_char(text[i]) || text[i] == '.')) i++;
      tokens.push_back("0");
      line_start = false;
    } else {
      bool scope = text.compare(i, 2, "::") == 0;
      tokens.push_back(scope ? "::" : std::string(1, c));
      i += scope ? 2 : 1;
      line_start = false;
    }
  }
  return tokens;
}

static bool contains(const std::vector<std::string> &tokens, const char *token) {
  for (const std::string &one : tokens)
    if (one == token) return true;
  return false;
}

// Index of the first `token` in `tokens`, or their count.
static size_t first_of(const std::vector<std::string> &tokens, const char *token) {
  size_t i = 0;
  while (i < tokens.size() && tokens[i] != token) i++;
  return i;
}

// Index of the '}' closing the '{' at `open`, or the last index.
static size_t matching_brace(const std::vector<std::string> &tokens, size_t open) {
  int depth = 0;
  for (size_t i = open; i < tokens.size(); i++) {
    if (tokens[i] == "{") depth++;
    if (tokens[i] == "}" && --depth == 0) return i;
  }
  return tokens.size() - 1;
}

static char letter(char kind, const std::vector<std::string> &statement) {
  return contains(statement, "static") ? static_cast<char>(tolower(kind)) : kind;
}

// `extern "C" {` and `namespace NAME {`: their contents stay at file scope.
static bool opens_scope(const std::vector<std::string> &statement) {
  size_t first = !statement.empty() && statement[0] == "inline" ? 1 : 0;
  if (statement.size() > first && statement[first] == "namespace") return !contains(statement, "=");
  return statement.size() == 2 && statement[0] == "extern" && statement[1] == "\"\"";
}

// The function a statement followed by a body defines, or "".
static std::string function_name(const std::vector<std::string> &statement) {
  size_t paren = first_of(statement, "(");
  if (paren == statement.size() || paren == 0 || first_of(statement, "=") < paren) return "";
  if (statement[0] == "template" || !is_identifier(statement[paren - 1])) return "";
  std::string name = statement[paren - 1];
  for (size_t i = paren - 1; i >= 2 && statement[i - 1] == "::" && is_identifier(statement[i - 2]); i -= 2)
    name = statement[i - 2] + "::" + name;
  return name;
}

static const char *const no_definition_words[] = {
    "typedef", "using", "template", "extern", "friend", "static_assert", "namespace", nullptr,
};

static bool is_type_keyword(const std::string &token) {
  return token == "class" || token == "struct" || token == "union" || token == "enum";
}

// The variables a statement ended by ';' defines.
static void add_variables(const std::vector<std::string> &statement, std::vector<sim_symbol> &symbols) {
  if (statement.empty()) return;
  for (const char *const *word = no_definition_words; *word; word++)
    if (statement[0] == *word) return;
  bool forward = true;  // struct NAME;
  for (size_t i = 0; i + 1 < statement.size(); i++) forward = forward && is_type_keyword(statement[i]);
  if (forward || first_of(statement, "(") < first_of(statement, "=")) return;
  std::vector<std::string> declarator;
  int depth = 0;
  for (size_t i = 0; i <= statement.size(); i++) {
    const std::string *token = i < statement.size() ? &statement[i] : nullptr;
    if (token && (*token == "(" || *token == "[" || *token == "<")) depth++;
    if (token && (*token == ")" || *token == "]" || (*token == ">" && depth > 0))) depth--;
    if (token && !(*token == "," && depth == 0)) {
      declarator.push_back(*token);
      continue;
    }
    size_t end = std::min(first_of(declarator, "="), first_of(declarator, "["));
    end = std::min(end, first_of(declarator, "{}"));
    std::string name;
    for (size_t j = 0; j < end; j++)
      if (is_identifier(declarator[j])) name = declarator[j];
    bool initialised = contains(declarator, "=") || contains(declarator, "{}");
    if (!name.empty()) symbols.push_back({letter(initialised ? 'D' : 'B', statement), name});
    declarator.clear();
  }
}

std::vector<sim_symbol> defined_symbols(const std::string &text) {
  std::vector<std::string> tokens = tokens_of(text);
  std::vector<sim_symbol> symbols;
  std::vector<std::string> statement;
  bool type_body = false;
  for (size_t i = 0; i < tokens.size(); i++) {
    const std::string &token = tokens[i];
    if (token == "{") {
      if (opens_scope(statement)) {
        statement.clear();
        continue;
      }
      size_t close = matching_brace(tokens, i);
      std::string function = function_name(statement);
      if (!function.empty() || (!statement.empty() && statement[0] == "template")) {
        if (!function.empty()) symbols.push_back({letter('T', statement), function});
        statement.clear();
      } else {
        // A type's body or an initialiser: the declaration goes on after it.
        bool names_type = false;
        for (const std::string &word : statement) names_type = names_type || is_type_keyword(word);
        type_body = type_body || (names_type && !contains(statement, "="));
        statement.push_back("{}");
      }
      i = close;
    } else if (token == "}") {
      // The end of an `extern "C"` or namespace block.
      statement.clear();
      type_body = false;
    } else if (token == ";") {
      if (!type_body) add_variables(statement, symbols);
      statement.clear();
      type_body = false;
    } else {
      statement.push_back(token);
    }
  }
  return symbols;
}

// ---- nm --------------------------------------------------------------------------

// The BSD-format lines of the symbols `text` carries, at any indentation.
static std::string symbol_lines(const std::string &text, bool external_only) {
  std::string out;
  size_t start = 0, length = strlen(symbol_line_prefix);
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t first = text.find_first_not_of(' ', start);
    if (first < end && text.compare(first, length, symbol_line_prefix) == 0 && end - first > length + 2) {
      char kind = text[first + length];
      std::string name = text.substr(first + length + 2, end - first - length - 2);
      if (!external_only || isupper(static_cast<unsigned char>(kind)))
        out += std::string("0000000000000000 ") + kind + " " + name + "\n";
    }
    start = end + 1;
  }
  return out;
}

// nm [-B] [-g] [-p] [-D] [FILE...]: BSD format (the only one), -g only
// external symbols; -p and -D change nothing, the symbols being listed in
// the order they were defined. No file: a.out.
int run_name_lister(const sim_run &run) {
  bool external_only = false;
  std::vector<const char *> files;
  for (const char *word : words_without_plugin(run)) {
    if (word[0] != '-' || !word[1]) {
      files.push_back(word);
    } else if (strcmp(word, "-g") == 0 || strcmp(word, "--extern-only") == 0) {
      external_only = true;
    } else if (strcmp(word, "-B") != 0 && strcmp(word, "-p") != 0 && strcmp(word, "-D") != 0) {
      sim_error(run, "unrecognized option '%s'", word);
      return 1;
    }
  }
  if (files.empty()) files.push_back("a.out");
  int status = 0;
  std::string out;
  for (const char *file : files) {
    std::string text;
    std::vector<sim_member> members;
    if (!read_input(run, file, text)) {
      status = 1;
    } else if (parse_archive(text, members)) {
      for (const sim_member &member : members)
        if (is_stand_in_binary(member.data))
          out += "\n" + member.name + ":\n" + symbol_lines(member.data, external_only);
    } else if (is_stand_in_binary(text)) {
      out += (files.size() > 1 ? std::string("\n") + file + ":\n" : "") + symbol_lines(text, external_only);
    } else {
      sim_error(run, "%s: file format not recognized", file);
      status = 1;
    }
  }
  fputs(out.c_str(), stdout);
  return fflush(stdout) == 0 ? status : 1;
}

// ---- strip -------------------------------------------------------------------------

// `text` without its symbol lines.
static std::string stripped(const std::string &text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    size_t first = text.find_first_not_of(' ', start);
    if (first >= end || text.compare(first, strlen(symbol_line_prefix), symbol_line_prefix) != 0)
      out.append(text, start, end - start);
    start = end;
  }
  return out;
}

// strip [-o OUTPUT] [OPTION...] FILE...: takes the symbols out of stand-in
// objects, linked files and the members of archives, in place or into OUTPUT
// (one FILE only). -g, -S, -d and --strip-debug keep them (the stand-in has no
// debug information to take); other options are accepted.
int run_strip(const sim_run &run) {
  bool debug_only = false;
  const char *output = nullptr;
  std::vector<const char *> words = words_without_plugin(run), files;
  for (size_t i = 0; i < words.size(); i++) {
    const char *word = words[i];
    if (word[0] != '-' || !word[1])
      files.push_back(word);
    else if (strcmp(word, "-o") == 0 && i + 1 < words.size())
      output = words[++i];
    else if (strcmp(word, "-g") == 0 || strcmp(word, "-S") == 0 || strcmp(word, "-d") == 0 ||
             strcmp(word, "--strip-debug") == 0)
      debug_only = true;
  }
  if (files.empty() || (output && files.size() > 1)) {
    sim_error(run, files.empty() ? "no input files" : "-o takes one input file");
    return 1;
  }
  int status = 0;
  for (const char *file : files) {
    std::string text;
    std::vector<sim_member> members;
    if (!read_input(run, file, text)) {
      status = 1;
      continue;
    }
    bool archive = parse_archive(text, members);
    if (!archive && !is_stand_in_binary(text)) {
      sim_error(run, "%s: file format not recognized", file);
      status = 1;
      continue;
    }
    if (!debug_only) {
      for (sim_member &member : members) member.data = stripped(member.data);
      text = archive ? archive_text(members) : stripped(text);
    }
    if ((output || !debug_only) && !write_output(run, output ? output : file, text)) status = 1;
  }
  return status;
}
