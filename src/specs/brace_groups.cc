// Conditional groups and switch selection.
//
// A group is %{ ITEM ... }, read once from left to right:
//   ATOM    [!] ( %:NAME(ARGS) | [.|,] TEXT [*] )   blanks around it, and after
//           '!'; TEXT is letters, digits and _ - + = , . @, with \c taking c
//           as it is; '.' tests the input suffix, ',' its language, '*' makes
//           TEXT a prefix of switch names;
//   group   ATOM & ATOM & ... }                     ordered selection: writes
//           the switches named, in command-line order;
//   or      ALT ; ALT ; ... }                       a choice, where ALT is
//           ATOM | ATOM | ... : BODY, and the last ALT may be ";:BODY";
//           the first ALT that matches runs its BODY.
// A body runs to its ';' or '}' at its own level (braces counted, nothing
// escaped) and is interpreted in place as a text of its own: it ends where
// the body ends, and nothing inside it reads past that end.
#include "specs/brace_groups.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostic.h"
#include "driver/driver_state.h"
#include "specs/compilers.h"
#include "specs/spec_functions.h"
#include "specs/spec_interpreter.h"
#include "specs/spec_state.h"
#include "support/alloc.h"

namespace {

enum atom_kind { ATOM_SWITCH, ATOM_SUFFIX, ATOM_LANGUAGE, ATOM_FUNCTION };

struct atom {
  atom_kind kind = ATOM_SWITCH;
  bool negated = false;
  bool starred = false;
  // A view of the text being interpreted, or, when the atom has escapes, of the text
  // without them (valid until the next atom is read).
  std::string_view text;
  bool escaped = false;
  // For function atoms: whether the call returned a text.
  bool returned = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Every text ends in a terminator and every stretch of one ends before a
// blank, ';', '}' or ')': the runs below may look past `end` (never past the
// terminator), and are cut back to it.
const char *skip_blanks(const char *p, const char *end) {
  while (is_blank(*p))
    p++;
  return p < end ? p : end;
}

// The character at p, or the terminator at the end of the text.
char char_at(const char *p, const char *end) { return p < end ? *p : '\0'; }

// Letters, digits and _ - + = , . @: one table lookup per character, since
// every atom of every spec text goes through here.
struct atom_char_table {
  bool member[256] = {};
  constexpr atom_char_table() {
    for (int c = '0'; c <= '9'; c++)
      member[c] = true;
    for (int c = 'a'; c <= 'z'; c++)
      member[c] = member[c - 'a' + 'A'] = true;
    for (char c : {'_', '-', '+', '=', ',', '.', '@'})
      member[static_cast<unsigned char>(c)] = true;
  }
};
constexpr atom_char_table atom_chars;

bool is_atom_char(char c) { return atom_chars.member[static_cast<unsigned char>(c)]; }

bool ends_atom(const char *p, const char *end) { return p == end || *p != '\\' || p + 1 == end; }

// The rest of an atom from its first backslash at p, which starts at start:
// the text without its escapes goes to a copy that the next such atom
// replaces.
__attribute__((noinline)) const char *read_escaped_atom_text(const char *start, const char *p,
                                                             const char *end,
                                                             std::string_view *text) {
  static std::string unescaped;
  unescaped.assign(start, p);
  do {
    unescaped += p[1];
    p += 2;
    const char *run = p;
    while (p < end && is_atom_char(*p))
      p++;
    unescaped.append(run, p);
  } while (!ends_atom(p, end));
  *text = unescaped;
  return p;
}

// Reads atom text at p (a backslash takes the next character as it is);
// returns the position after it, which is a backslash when one ends the text.
// The text is a view of the interpreted text unless it has escapes: then it views a
// copy without them that the next atom with escapes replaces. *escaped says
// which.
inline const char *read_atom_text(const char *p, const char *end, std::string_view *text,
                                  bool *escaped) {
  const char *start = p;
  while (is_atom_char(*p))
    p++;
  if (p > end)
    p = end;
  *escaped = !ends_atom(p, end);
  if (*escaped)
    return read_escaped_atom_text(start, p, end, text);
  *text = std::string_view(start, p - start);
  return p;
}

// The group's text, up to the end of the text it lies in.
std::string group_text(const group_evaluation *g) { return std::string(g->group_text, g->end); }

[[noreturn]] void invalid_at(const group_evaluation *g, char c) {
  fatal_error(UNKNOWN_LOCATION, "braced spec %qs is invalid at %qc", group_text(g).c_str(), c);
}

[[noreturn]] void invalid_body(const char *body, const char *end) {
  fatal_error(UNKNOWN_LOCATION, "braced spec body %qs is invalid", std::string(body, end).c_str());
}

// Past a %:NAME(ARGS) call without running it: the name, then parentheses
// counted to the matching one (or the end of the text).
const char *skip_function_call(const char *p, const char *end) {
  while (p < end && *p != '(')
    p++;
  int depth = 0;
  for (; p < end; p++) {
    if (*p == '(')
      depth++;
    else if (*p == ')' && --depth == 0)
      return p + 1;
  }
  return p;
}

driver_switch &switch_at(int index) { return driver.switches.entries[index]; }

void build_index(liveness_index *ix) {
  ix->last = std::make_unique<std::unordered_map<std::string_view, int>>();
  for (int j = 0; j < driver.switches.count; j++) {
    const char *name = switch_at(j).name;
    (*ix->last)[name] = j;
    if (name[0] == 'O')
      ix->last_o = j;
  }
}

// Whether a switch after `index` has exactly `name`; with no index, by a scan.
bool later_switch_named(int index, std::string_view name, liveness_index *ix) {
  if (!ix) {
    for (int j = index + 1; j < driver.switches.count; j++)
      if (name == switch_at(j).name)
        return true;
    return false;
  }
  if (!ix->last)
    build_index(ix);
  auto found = ix->last->find(name);
  return found != ix->last->end() && found->second > index;
}

// Whether a switch after `index` is an -O level.
bool later_optimization_switch(int index, liveness_index *ix) {
  if (!ix) {
    for (int j = index + 1; j < driver.switches.count; j++)
      if (switch_at(j).name[0] == 'O')
        return true;
    return false;
  }
  if (!ix->last)
    build_index(ix);
  return ix->last_o > index;
}

bool decide_liveness(int index, int prefix_length, liveness_index *ix);

bool name_matches(const char *name, std::string_view text, bool starred) {
  // Most names differ at once: spare those the call.
  if (!text.empty() && name[0] != text[0])
    return false;
  return strncmp(name, text.data(), text.size()) == 0 && (starred || name[text.size()] == '\0');
}

bool switch_atom_matches(const atom &a, liveness_index *ix) {
  int n = static_cast<int>(a.text.size());
  for (int i = 0; i < driver.switches.count; i++)
    if (name_matches(switch_at(i).name, a.text, a.starred) &&
        decide_liveness(i, a.starred ? n : -1, ix))
      return true;
  // -DFOO and -D FOO are one macro to %{DFOO}.
  if (a.text.empty() || (a.text[0] != 'D' && a.text[0] != 'U'))
    return false;
  const char *rest = a.text.data() + 1;
  size_t rest_len = a.text.size() - 1;
  for (int i = 0; i < driver.switches.count; i++) {
    const driver_switch &sw = switch_at(i);
    if ((sw.name[0] != 'D' && sw.name[0] != 'U') || !sw.args || sw.name[0] != a.text[0])
      continue;
    const char *arg = sw.args[0];
    if (strncmp(arg, rest, rest_len) != 0)
      continue;
    if (a.starred ? decide_liveness(i, 1, ix)
                  : sw.name[1] == '\0' && arg[rest_len] == '\0' && decide_liveness(i, -1, ix))
      return true;
  }
  return false;
}

bool atom_matches(const atom &a, liveness_index *ix) {
  switch (a.kind) {
  case ATOM_SWITCH:
    return switch_atom_matches(a, ix);
  case ATOM_SUFFIX:
    return a.text == (interpreter.cur_suffix ? interpreter.cur_suffix : "");
  case ATOM_LANGUAGE: {
    const compiler_entry *compiler = interpreter.cur_compiler;
    return compiler && compiler->key && compiler->key[0] && a.text == compiler->key + 1;
  }
  case ATOM_FUNCTION:
    return a.returned;
  }
  return false;
}

// Reads one atom at g->p; a function atom is called only when `evaluate`.
// Returns false when the call's returned text failed.
bool read_atom(group_evaluation *g, bool evaluate, atom *a) {
  const char *end = g->end;
  const char *p = skip_blanks(g->p, end);
  if (p < end && *p == '!') {
    a->negated = true;
    p = skip_blanks(p + 1, end);
  }
  if (end - p >= 2 && p[0] == '%' && p[1] == ':') {
    a->kind = ATOM_FUNCTION;
    if (evaluate) {
      p = call_spec_function(p + 2, end, &a->returned, nullptr);
      if (!p)
        return false;
    } else {
      p = skip_function_call(p + 2, end);
    }
    g->p = skip_blanks(p, end);
    return true;
  }
  if (p < end && (*p == '.' || *p == ',')) {
    a->kind = *p == '.' ? ATOM_SUFFIX : ATOM_LANGUAGE;
    p++;
  }
  p = read_atom_text(p, end, &a->text, &a->escaped);
  if (p < end && *p == '\\')
    fatal_error(UNKNOWN_LOCATION, "braced spec %qs ends in escape", group_text(g).c_str());
  if (p < end && *p == '*') {
    if (a->kind == ATOM_SUFFIX || a->kind == ATOM_LANGUAGE)
      invalid_at(g, '*');
    a->starred = true;
    p++;
  }
  g->p = skip_blanks(p, end);
  return true;
}

// Ordered selection: every live switch the atom names gets its mark.
void mark_selected(const atom &a, liveness_index *ix) {
  int n = static_cast<int>(a.text.size());
  for (int i = 0; i < driver.switches.count; i++)
    if (name_matches(switch_at(i).name, a.text, a.starred) &&
        decide_liveness(i, a.starred ? n : -1, ix))
      switch_at(i).marked = true;
}

void write_marked() {
  for (int i = 0; i < driver.switches.count; i++)
    if (switch_at(i).marked) {
      switch_at(i).marked = false;
      emit_switch(i, false);
    }
}

// Whether "%*" occurs in [from, to), a stretch of the body at level 1.
bool has_soft_match_mark(const char *from, const char *to) {
  for (const char *q = from; q < to; q++) {
    q = static_cast<const char *>(memchr(q, '*', to - q));
    if (!q)
      return false;
    if (q > from && q[-1] == '%')
      return true;
  }
  return false;
}

// The '}' that closes the '{' at q, or none when the map does not know it.
const char *mapped_close(const brace_map *map, const char *q) {
  uint32_t open = static_cast<uint32_t>(q - map->base);
  auto found = std::lower_bound(map->pairs.begin(), map->pairs.end(),
                                std::make_pair(open, uint32_t{0}));
  if (found == map->pairs.end() || found->first != open)
    return nullptr;
  return map->base + found->second;
}

bool maps(const brace_map *map, const char *start) {
  return map && start >= map->base && start < map->base + map->length;
}

// The next of "{};" in [p, end), or none. Every text ends in a terminator,
// so the library's vectorised search stops, at the latest, there.
const char *next_brace(const char *p, const char *end) {
  p = strpbrk(p, "{};");
  return p && p < end ? p : nullptr;
}

// Measures the body after ':' (g->p), up to its ';' or '}' at level 1.
// Most bodies are skipped, and a long one (the link command's) holds
// thousands of characters between the few braces that count: jump from one
// to the next, look for "%*" only in the stretches at level 1, and copy
// nothing. Inside a mapped body each inner group is passed over in one step;
// otherwise a body about to run (`record`) has its inner groups recorded for
// the groups its run will meet.
void read_body(group_evaluation *g, bool record) {
  const char *start = g->p;
  const char *end = g->end;
  g->body = start;
  g->substituting = false;
  g->own_map.reset();
  const brace_map *within = maps(g->map, start) ? g->map : nullptr;
  if (within)
    record = false;
  // The braces still open while recording; kept from one body to the next,
  // since nothing the scan calls measures another body meanwhile.
  static std::vector<uint32_t> opens;
  opens.clear();
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  int level = 1;
  const char *stretch = start; // where the current stretch at level 1 began
  const char *p = start;
  for (;; p++) {
    p = next_brace(p, end);
    if (!p)
      invalid_body(start, end);
    if (level == 1 && !g->substituting)
      g->substituting = has_soft_match_mark(stretch, p);
    if (*p == '{') {
      if (level == 1 && within) {
        if (const char *close = mapped_close(within, p)) {
          p = close;
          stretch = p + 1;
          continue;
        }
      }
      if (record) {
        // Entered in the order of the '{', closed when its '}' comes.
        if (pairs.empty())
          pairs.reserve(16);
        opens.push_back(static_cast<uint32_t>(pairs.size()));
        pairs.emplace_back(static_cast<uint32_t>(p - start), 0);
      }
      level++;
    } else if (*p == '}') {
      if (--level == 0)
        break;
      if (record) {
        pairs[opens.back()].second = static_cast<uint32_t>(p - start);
        opens.pop_back();
      }
      if (level == 1)
        stretch = p + 1;
    } else if (level == 1) {
      break;
    }
  }
  g->body_end = p;
  while (p > start && is_blank(p[-1]))
    p--;
  g->body_text_end = p;
  g->body_map = within;
  if (!pairs.empty()) {
    g->own_map.reset(new brace_map{std::move(pairs), start, size_t(p - start)});
    g->body_map = g->own_map.get();
  }
}

// Kept apart from the view, which a move of the record would leave behind.
std::string_view matching_text(const group_evaluation *g) {
  return g->matching_unescaped ? std::string_view(*g->matching_unescaped) : g->matching;
}

// The next live switch, from `from` on, that the substituting body runs for.
bool next_body_switch(group_evaluation *g, int from) {
  std::string_view matching = matching_text(g);
  int n = static_cast<int>(matching.size());
  for (int i = from; i < driver.switches.count; i++) {
    const char *name = switch_at(i).name;
    if (strncmp(name, matching.data(), n) == 0 && decide_liveness(i, n, &g->index)) {
      g->body_switch = i;
      g->soft_match = name + n;
      return true;
    }
  }
  return false;
}

// Past the body just read (and run, if it matched); true when it ended the
// group.
bool leave_body(group_evaluation *g) {
  g->p = g->body_end + 1;
  g->own_map.reset();
  if (*g->body_end == '}')
    return true;
  g->earlier_matched = g->earlier_matched || g->matched;
  g->matched = false;
  g->all_starred = true;
  g->matching = {};
  g->matching_unescaped.reset();
  g->after_semicolon = true;
  return false;
}

// Reads on from g->p until the group ends or a body must run.
group_step read_group(group_evaluation *g) {
  for (;;) {
    const char *atom_start = skip_blanks(g->p, g->end);
    if (g->otherwise_seen)
      invalid_at(g, char_at(atom_start, g->end));
    atom a;
    bool evaluate = !g->matched && !g->earlier_matched;
    if (!read_atom(g, evaluate, &a))
      return GROUP_FAILED;
    char op = char_at(g->p, g->end);
    bool empty = a.kind != ATOM_FUNCTION && a.text.empty();
    bool test = a.kind != ATOM_SWITCH;

    if (op == '&' || op == '}') {
      if (a.negated || test || empty || g->choice)
        invalid_at(g, op);
      g->ordered = true;
      mark_selected(a, &g->index);
      g->p++;
      if (op == '}') {
        write_marked();
        return GROUP_DONE;
      }
      continue;
    }
    if (op != '|' && op != ':')
      invalid_at(g, op);
    if (g->ordered)
      invalid_at(g, op);
    g->choice = true;
    if (empty) {
      if (!g->after_semicolon || op == '|' || a.negated || test || a.starred || g->matched)
        invalid_at(g, op);
      g->otherwise_seen = true;
      if (!g->earlier_matched) {
        g->matched = true;
        g->matching = {};
        g->matching_unescaped.reset();
      }
    } else if (evaluate && atom_matches(a, &g->index) != a.negated) {
      g->matched = true;
      // An atom's text without its escapes lasts only until the next atom.
      g->matching = a.text;
      if (a.escaped) {
        g->matching_unescaped = std::make_unique<std::string>(a.text);
        g->matching = {};
      }
    }
    g->all_starred = g->all_starred && a.starred;
    g->p++;
    if (op == '|')
      continue;

    bool runs = g->matched && !g->earlier_matched;
    read_body(g, runs);
    if (g->substituting && !g->all_starred)
      invalid_body(g->body, g->end);
    if (runs) {
      // Once, or once per live switch the starred atom names.
      if (!g->substituting) {
        g->soft_match = nullptr;
        g->body_switch = -1;
        return GROUP_RUN_BODY;
      }
      if (next_body_switch(g, 0))
        return GROUP_RUN_BODY;
    }
    if (leave_body(g))
      return GROUP_DONE;
  }
}

bool removed_for_good_or_overridden(uint32_t liveness) {
  return liveness & (SWITCH_OVERRIDDEN | SWITCH_REMOVED_FOR_GOOD);
}

} // namespace

group_step start_group(group_evaluation *g, const char *after_brace, const char *end,
                       const brace_map *map) {
  // The record may have served another group: every field starts afresh.
  g->group_text = g->p = after_brace;
  g->end = end;
  g->map = map;
  g->ordered = g->choice = g->after_semicolon = g->otherwise_seen = false;
  g->earlier_matched = g->matched = false;
  g->all_starred = true;
  g->matching = {};
  g->matching_unescaped.reset();
  g->index.last.reset();
  g->index.last_o = -1;
  g->body = g->body_text_end = g->body_end = nullptr;
  g->substituting = false;
  g->body_map = nullptr;
  g->own_map.reset();
  g->soft_match = nullptr;
  g->body_switch = -1;
  return read_group(g);
}

group_step resume_group(group_evaluation *g) {
  if (g->substituting) {
    // The switch's own arguments follow each run of the body.
    emit_switch(g->body_switch, true);
    interpreter.arg_suffix_override = nullptr;
    if (next_body_switch(g, g->body_switch + 1))
      return GROUP_RUN_BODY;
  }
  if (leave_body(g))
    return GROUP_DONE;
  return read_group(g);
}

namespace {

bool decide_liveness(int index, int prefix_length, liveness_index *ix) {
  driver_switch &sw = switch_at(index);
  if (sw.liveness != 0)
    return (sw.liveness & SWITCH_ALIVE) && !removed_for_good_or_overridden(sw.liveness);
  if (prefix_length == 0 || prefix_length == 1)
    return true;
  const char *name = sw.name;
  if (name[0] == 'O') {
    if (later_optimization_switch(index, ix)) {
      sw.liveness |= SWITCH_OVERRIDDEN;
      sw.accepted = true;
      return false;
    }
  } else if (name[0] && strchr("Wfmg", name[0])) {
    // -Xno-YYY and -XYYY override each other.
    std::string opposite(1, name[0]);
    if (strncmp(name + 1, "no-", 3) == 0)
      opposite += name + 4;
    else
      opposite = opposite + "no-" + (name + 1);
    if (later_switch_named(index, opposite, ix)) {
      sw.liveness |= SWITCH_OVERRIDDEN;
      if (sw.recognized)
        sw.accepted = true;
      return false;
    }
  }
  sw.liveness |= SWITCH_ALIVE;
  return true;
}

} // namespace

bool switch_is_live(int index, int prefix_length) {
  return decide_liveness(index, prefix_length, nullptr);
}

void emit_switch(int index, bool omit_name) {
  driver_switch &sw = switch_at(index);
  if (sw.liveness & SWITCH_REMOVED)
    return;
  // Name and dash in one insertion, so they stay one argument also where
  // every insertion ends its own argument.
  if (!omit_name)
    do_spec_1((std::string("-") + sw.name).c_str(), 1, nullptr);
  for (const char *const *arg = sw.args; arg && *arg; arg++) {
    do_spec_1(" ", 0, nullptr);
    const char *override_suffix = interpreter.arg_suffix_override;
    if (!override_suffix) {
      do_spec_1(*arg, 1, nullptr);
      continue;
    }
    // The argument's own suffix: its last '.' after its last '/'.
    const char *base = strrchr(*arg, '/');
    const char *dot = strrchr(base ? base : *arg, '.');
    std::string value(*arg, dot ? dot : *arg + strlen(*arg));
    value += override_suffix;
    do_spec_1(value.c_str(), 1, nullptr);
  }
  do_spec_1(" ", 0, nullptr);
  sw.accepted = true;
}

const char *remove_switches(const char *text, const char *end, bool kept_for_export) {
  const char *stop = text;
  while (stop < end && !is_blank(*stop))
    stop++;
  bool prefix = stop > text && stop[-1] == '*';
  std::string_view pattern(text, (prefix ? stop - 1 : stop) - text);
  for (int i = 0; i < driver.switches.count; i++) {
    driver_switch &sw = switch_at(i);
    if (!name_matches(sw.name, pattern, prefix))
      continue;
    sw.liveness |= SWITCH_REMOVED | (kept_for_export ? SWITCH_KEPT_FOR_EXPORT : 0);
    if (sw.recognized)
      sw.accepted = true;
  }
  return stop;
}

void substitute_soft_match(const char *soft_match, bool ends_argument) {
  if (!soft_match) {
    error_at(UNKNOWN_LOCATION, "spec failure: %<%%*%> has not been initialized by pattern match");
    return;
  }
  if (*soft_match)
    do_spec_1(soft_match, 1, nullptr);
  if (ends_argument)
    do_spec_1(" ", 0, nullptr);
}

const char *set_suffix_override(const char *text, const char *end) {
  const char *stop = text;
  while (stop < end && *stop != ' ' && *stop != '%')
    stop++;
  interpreter.arg_suffix_override = concat(".", std::string(text, stop).c_str());
  return stop;
}

namespace {

// The member at p of the accepted-switch scan; returns the position after it.
const char *mark_member(const char *p, const char *end, bool user_spec) {
  p = skip_blanks(p, end);
  if (p < end && *p == '!')
    p = skip_blanks(p + 1, end);
  // A function decides at run time; it names no switch.
  if (end - p >= 2 && p[0] == '%' && p[1] == ':')
    return skip_blanks(skip_function_call(p + 2, end), end);
  bool test = p < end && (*p == '.' || *p == ',');
  if (test)
    p++;
  std::string_view text;
  bool escaped;
  p = read_atom_text(p, end, &text, &escaped);
  bool starred = p < end && *p == '*';
  if (starred)
    p++;
  if (!test)
    for (int i = 0; i < driver.switches.count; i++) {
      driver_switch &sw = switch_at(i);
      if (name_matches(sw.name, text, starred) && (sw.recognized || user_spec))
        sw.accepted = true;
    }
  return skip_blanks(p, end);
}

// Where a nested scan starts at p ("%{", "%<", "%W{", "%@{"), with its length
// and whether it is braced; 0 when none starts there.
int nested_scan_start(const char *p, bool *braced) {
  if (p[0] != '%')
    return 0;
  *braced = true;
  if (p[1] == '{')
    return 2;
  if ((p[1] == 'W' || p[1] == '@') && p[2] == '{')
    return 3;
  if (p[1] == '<') {
    *braced = false;
    return 2;
  }
  return 0;
}

// The scan of one member or group at p in the text that ends at end (its
// terminator). Groups nest without limit in a spec file, so the scan keeps
// a count of the groups still open instead of recursing: whenever an inner
// group closes, the one around it is inside a body, so the count is all the
// state there is.
const char *mark_group(const char *p, const char *end, bool user_spec, bool braced) {
  p = mark_member(p, end, user_spec);
  if (!braced)
    return p;
  size_t open = 1;
  bool in_body = false;
  for (;;) {
    if (!in_body) {
      if (*p == '|' || *p == '&') {
        p = mark_member(p + 1, end, user_spec);
        continue;
      }
      if (*p == ':') {
        p++;
        in_body = true;
        continue;
      }
      // '}' closes the group; any other character stops its scan there.
      if (*p == '}')
        p++;
      if (--open == 0)
        return p;
      in_body = true;
      continue;
    }
    // In a body only a '%' can start a group.
    p += strcspn(p, "%;}");
    if (*p == '%') {
      bool nested_braced;
      int length = nested_scan_start(p, &nested_braced);
      if (length == 0) {
        p++;
        continue;
      }
      p = mark_member(p + length, end, user_spec);
      if (nested_braced) {
        open++;
        in_body = false;
      }
      continue;
    }
    if (*p == '\0')
      return p;
    if (*p == '}') {
      p++;
      if (--open == 0)
        return p;
      continue;
    }
    p = mark_member(p + 1, end, user_spec);
    in_body = false;
  }
}

} // namespace

const char *mark_spec_switches(const char *text, bool user_spec, bool braced) {
  return mark_group(text, text + strlen(text), user_spec, braced);
}

void mark_switches_in_text(const char *text, bool user_spec) {
  if (!text)
    return;
  const char *end = text + strlen(text);
  const char *p = text;
  while ((p = strchr(p, '%'))) {
    bool braced;
    if (int length = nested_scan_start(p, &braced)) {
      p = mark_group(p + length, end, user_spec, braced);
    } else if (p[0] == '%' && p[1]) {
      p += 2;
    } else {
      p++;
    }
  }
}
