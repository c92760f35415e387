// Conditional groups %{...} and switch selection: which switches are live,
// how a switch is written back, removal, starred substitution, and the scan
// that marks the switches specs mention as accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Where each '{' inside a run body closes, found by the one scan that measured
// the body, so that the groups its run meets find their own ends without
// scanning the same text again. A '{' closes where the braces counted from it
// come back to zero, whatever precedes it, so the answer holds for every
// group inside the body, however deep.
struct brace_map {
  // (open, close) offsets from base, ordered by open.
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  // The body the map describes.
  const char *base;
  size_t length;
};

// Where each switch name last occurs, made at the first liveness decision of
// one group, so that deciding every switch of a huge command line stays
// linear. The table does not change while a group is evaluated.
struct liveness_index {
  // Made on the first decision that needs it: most groups never do.
  std::unique_ptr<std::unordered_map<std::string_view, int>> last;
  int last_o = -1;
};

// What a group asks of the interpreter after a step.
enum group_step { GROUP_DONE, GROUP_FAILED, GROUP_RUN_BODY };

// One %{...} being evaluated. A group does not interpret its bodies itself:
// it hands each one to the interpreter (GROUP_RUN_BODY) and is resumed when
// the body is done, so that nesting costs one of these records on the heap
// instead of a column of stack frames.
struct group_evaluation {
  // The group's text after its brace, for messages; where the reading
  // stands; the end of the text the group lies in, which nothing is read
  // beyond; the map of that text, if it has one.
  const char *group_text = nullptr;
  const char *p = nullptr;
  const char *end = nullptr;
  const brace_map *map = nullptr;

  bool ordered = false;         // an '&' was seen
  bool choice = false;          // a '|', ':' or ';' was seen
  bool after_semicolon = false;
  bool otherwise_seen = false;
  bool earlier_matched = false;
  // The alternative being read.
  bool matched = false;
  bool all_starred = true;
  // The text of the atom that matched: a view of the group's text, or,
  // when the atom had escapes, a copy without them.
  std::string_view matching;
  std::unique_ptr<std::string> matching_unescaped;
  liveness_index index;

  // The body of the alternative being read: its text [body, body_text_end)
  // without trailing blanks, and its ';' or '}' at body_end.
  const char *body = nullptr;
  const char *body_text_end = nullptr;
  const char *body_end = nullptr;
  bool substituting = false;
  // The map the body's run uses: the enclosing text's, or one made for it.
  const brace_map *body_map = nullptr;
  std::unique_ptr<brace_map> own_map;
  // GROUP_RUN_BODY: the soft match for this run of the body and, for a
  // substituting body, the switch it runs for.
  const char *soft_match = nullptr;
  int body_switch = -1;
};

// Starts evaluating the group whose text starts just after its '{' and may
// not go past `end`; map describes the text the group lies in, if known.
// GROUP_DONE leaves g->p after the matching '}'. Every field of *g is set
// afresh, so one record serves group after group.
group_step start_group(group_evaluation *g, const char *after_brace, const char *end,
                       const brace_map *map);

// Goes on after the body the last step asked for ran successfully.
group_step resume_group(group_evaluation *g);

// Whether switch `index` is live; prefix_length is -1 for an atom that was not
// starred, else the atom's length. Records the decision on the switch.
bool switch_is_live(int index, int prefix_length);

// Writes switch `index` (its name unless omit_name, then its arguments) into
// the command being built, and marks it accepted.
void emit_switch(int index, bool omit_name);

// %<S and %>S, given the text after the '<' or '>' up to the end of the text
// it lies in; returns the position after S. kept_for_export is set for %>.
const char *remove_switches(const char *text, const char *end, bool kept_for_export);

// %* with the soft match of the enclosing body (none outside one);
// ends_argument when the directive is the last thing of its text or of its
// group.
void substitute_soft_match(const char *soft_match, bool ends_argument);

// %.SUFFIX, given the text after the '.' up to the end of the text it lies
// in; returns the position after SUFFIX.
const char *set_suffix_override(const char *text, const char *end);

// Marks as accepted the switches one member (or, when braced, the whole group)
// names; `text` is just after "%{", "%<", "%W{" or "%@{". user_spec accepts
// switches the option table does not know. Returns where the scan stopped.
const char *mark_spec_switches(const char *text, bool user_spec, bool braced);

// Runs mark_spec_switches at every "%{", "%<", "%W{" and "%@{" of a text.
void mark_switches_in_text(const char *text, bool user_spec);
