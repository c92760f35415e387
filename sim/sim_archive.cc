// Archives in the common "!<arch>" format, which make, CMake and libtool build
// with ar, index with ranlib and hand to the linker. Members are stored with
// no time, owner or group (as ar's D modifier does), so an archive depends on
// its members' contents only; the stand-in writes no symbol index.
#include "sim.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

static const char archive_magic[] = "!<arch>\n";
static const size_t magic_length = sizeof archive_magic - 1;
static const size_t header_length = 60;

bool is_archive(const std::string &text) { return text.compare(0, magic_length, archive_magic) == 0; }

// A header field's text without its padding.
static std::string field(const std::string &text, size_t at, size_t width) {
  std::string value = text.substr(at, width);
  size_t end = value.find_last_not_of(' ');
  return end == std::string::npos ? "" : value.substr(0, end + 1);
}

static bool decimal(const std::string &text, size_t &value) {
  if (text.empty() || text.size() > 10) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

// "name/" for a short name; "/OFFSET" into the long-name table, whose entries
// end in "/\n".
static bool member_name(const std::string &raw, const std::string &long_names, std::string &name) {
  if (raw.size() > 1 && raw[0] == '/') {
    size_t offset;
    if (!decimal(raw.substr(1), offset) || offset >= long_names.size()) return false;
    size_t end = long_names.find("/\n", offset);
    if (end == std::string::npos) return false;
    name = long_names.substr(offset, end - offset);
  } else {
    if (raw.size() < 2 || raw.back() != '/') return false;
    name = raw.substr(0, raw.size() - 1);
  }
  return !name.empty() && name.find('/') == std::string::npos;
}

bool parse_archive(const std::string &text, std::vector<sim_member> &members) {
  if (!is_archive(text)) return false;
  std::string long_names;
  size_t at = magic_length;
  while (at < text.size()) {
    if (text.size() - at < header_length || text.compare(at + 58, 2, "`\n") != 0) return false;
    std::string raw = field(text, at, 16);
    size_t size;
    if (!decimal(field(text, at + 48, 10), size) || text.size() - at - header_length < size) return false;
    std::string data = text.substr(at + header_length, size);
    at += header_length + size + size % 2;
    if (raw == "//") {
      long_names = data;
    } else if (raw != "/" && raw != "/SYM64/") {
      sim_member member;
      if (!member_name(raw, long_names, member.name)) return false;
      member.data = data;
      members.push_back(member);
    }
  }
  return at == text.size() || at == text.size() + 1;
}

// A member's header; the long-name table's has only a name and a size.
static void append_member(std::string &out, const std::string &name, const std::string &data) {
  bool table = name == "//";
  char line[header_length + 1];
  snprintf(line, sizeof line, "%-16s%-12s%-6s%-6s%-8s%-10zu`\n", name.c_str(), table ? "" : "0", table ? "" : "0",
           table ? "" : "0", table ? "" : "644", data.size());
  out += line + data;
  if (data.size() % 2) out += '\n';
}

std::string archive_text(const std::vector<sim_member> &members) {
  std::string long_names;
  std::vector<std::string> names;
  for (const sim_member &member : members) {
    if (member.name.size() < 16) {
      names.push_back(member.name + "/");
    } else {
      names.push_back("/" + std::to_string(long_names.size()));
      long_names += member.name + "/\n";
    }
  }
  std::string out = archive_magic;
  if (!long_names.empty()) append_member(out, "//", long_names);
  for (size_t i = 0; i < members.size(); i++) append_member(out, names[i], members[i].data);
  return out;
}

// Reads the archive at `path`; false after a message when it cannot be read
// or is not one.
static bool read_archive(const sim_run &run, const char *path, std::vector<sim_member> &members) {
  std::string text;
  if (!read_input(run, path, text)) return false;
  if (parse_archive(text, members)) return true;
  sim_error(run, "%s: file format not recognized", path);
  return false;
}

std::vector<const char *> words_without_plugin(const sim_run &run) {
  std::vector<const char *> words;
  for (int i = 1; i < run.argc; i++) {
    if (strcmp(run.argv[i], "--plugin") == 0 && i + 1 < run.argc)
      i++;
    else if (strncmp(run.argv[i], "--plugin=", 9) != 0)
      words.push_back(run.argv[i]);
  }
  return words;
}

static const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

static sim_member *find_member(std::vector<sim_member> &members, const std::string &name) {
  for (sim_member &member : members)
    if (member.name == name) return &member;
  return nullptr;
}

// ---- ar --------------------------------------------------------------------------

struct ar_request {
  char operation = 0;      // r, q, t, x, d, or s alone
  bool create_quietly = false, verbose = false;
  const char *archive = nullptr;
  std::vector<const char *> names;
};

// "[-]KEYS ARCHIVE [FILE...]": one operation letter and the modifiers
// c (no message when the archive is made), u (replace only newer files:
// every file is, members having no time), s (an index: accepted, as the
// stand-in needs none), v (name each member handled), D and U.
static bool parse_ar_request(const sim_run &run, const std::vector<const char *> &words, ar_request &request) {
  if (words.empty()) {
    sim_error(run, "no operation given");
    return false;
  }
  const char *keys = words[0][0] == '-' ? words[0] + 1 : words[0];
  bool index = false;
  for (const char *key = keys; *key; key++) {
    if (strchr("rqtxd", *key)) {
      if (request.operation) {
        sim_error(run, "two different operation options given");
        return false;
      }
      request.operation = *key;
    } else if (*key == 'c') {
      request.create_quietly = true;
    } else if (*key == 'v') {
      request.verbose = true;
    } else if (*key == 's') {
      index = true;
    } else if (!strchr("uDU", *key)) {
      sim_error(run, "invalid option -- '%c'", *key);
      return false;
    }
  }
  if (!request.operation && index) request.operation = 's';
  if (!request.operation) {
    sim_error(run, "no operation given");
    return false;
  }
  if (words.size() < 2) {
    sim_error(run, "no archive named");
    return false;
  }
  request.archive = words[1];
  request.names.assign(words.begin() + 2, words.end());
  return true;
}

// r and q: each file becomes the member of its base name, r replacing one of
// that name in place; nothing is written when a file cannot be read.
static int add_members(const sim_run &run, const ar_request &request) {
  std::vector<sim_member> members;
  struct stat st;
  if (stat(request.archive, &st) == 0) {
    if (!read_archive(run, request.archive, members)) return 1;
  } else if (!request.create_quietly) {
    fprintf(stderr, "%s: creating %s\n", run.name, request.archive);
  }
  for (const char *path : request.names) {
    sim_member added = {base_name(path), ""};
    if (!read_input(run, path, added.data)) return 1;
    sim_member *old = request.operation == 'r' ? find_member(members, added.name) : nullptr;
    if (request.verbose) printf("%c - %s\n", old ? 'r' : 'a', path);
    if (old)
      *old = added;
    else
      members.push_back(added);
  }
  return write_output(run, request.archive, archive_text(members)) ? 0 : 1;
}

// The members named, or all of them when none is; false after a message for
// a name the archive does not hold.
static bool chosen_members(const sim_run &run, const ar_request &request, std::vector<sim_member> &members,
                           std::vector<sim_member *> &chosen) {
  if (request.names.empty()) {
    for (sim_member &member : members) chosen.push_back(&member);
    return true;
  }
  for (const char *name : request.names) {
    sim_member *member = find_member(members, name);
    if (!member) {
      sim_error(run, "%s: no member named %s", request.archive, name);
      return false;
    }
    chosen.push_back(member);
  }
  return true;
}

int run_archiver(const sim_run &run) {
  ar_request request;
  if (!parse_ar_request(run, words_without_plugin(run), request)) return 1;
  if (request.operation == 'r' || request.operation == 'q') return add_members(run, request);
  std::vector<sim_member> members;
  std::vector<sim_member *> chosen;
  if (!read_archive(run, request.archive, members)) return 1;
  // s alone only checks the archive, and d without names deletes nothing.
  if (request.operation == 's' || (request.operation == 'd' && request.names.empty())) return 0;
  if (!chosen_members(run, request, members, chosen)) return 1;
  if (request.operation == 't') {
    for (const sim_member *member : chosen) printf("%s\n", member->name.c_str());
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (request.operation == 'x') {
    for (const sim_member *member : chosen) {
      if (request.verbose) printf("x - %s\n", member->name.c_str());
      if (!write_output(run, member->name.c_str(), member->data)) return 1;
    }
    return 0;
  }
  std::vector<sim_member> kept;
  for (sim_member &member : members) {
    bool deleted = false;
    for (const sim_member *gone : chosen) deleted = deleted || gone == &member;
    if (!deleted)
      kept.push_back(member);
    else if (request.verbose)
      printf("d - %s\n", member.name.c_str());
  }
  return write_output(run, request.archive, archive_text(kept)) ? 0 : 1;
}

// ---- ranlib ------------------------------------------------------------------------

// Accepts every archive named and refuses anything else; options are
// accepted, there being no index to write.
int run_ranlib(const sim_run &run) {
  int status = 0;
  size_t archives = 0;
  for (const char *word : words_without_plugin(run)) {
    if (word[0] == '-' && word[1]) continue;
    archives++;
    std::vector<sim_member> members;
    if (!read_archive(run, word, members)) status = 1;
  }
  if (!archives) {
    sim_error(run, "no archive named");
    return 1;
  }
  return status;
}
