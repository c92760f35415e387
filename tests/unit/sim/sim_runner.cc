/*
 * Runs a staged program in a forked child with a chosen argv, environment, working directory and
 * standard input, and hands back its wait status and captured output, alongside a scratch
 * directory and helpers for judging and describing results. run_sim builds argv and envp from a
 * sim_call and points descriptors 0, 1 and 2 at three temporary files. The child changes
 * directory, runs the optional in_child hook and execs staged_path; the parent waits, then reads
 * both output files back. Tests usually pass a scratch_dir path as cwd and a base_env whose log
 * variable points into that directory.
 */
#include "sim/sim_runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "quarn-config.h"

static const char *const tool_names[] = {"as", "ld", "objcopy", "ar", "nm", "ranlib", "strip"};

// Three layouts are told apart: a bare tool name such as "as" maps to STAGE/TARGET/bin/as, a name
// that starts with the target and a dash maps to STAGE/bin, and any other name is appended to the
// libexec directory.
std::string staged_path(const std::string &program) {
  for (const char *tool : tool_names)
    if (program == tool) return std::string(QUARN_TEST_STAGE "/" QUARN_TARGET "/bin/") + program;
  if (program.rfind(QUARN_TARGET "-", 0) == 0) return std::string(QUARN_TEST_STAGE "/bin/") + program;
  return std::string(QUARN_TEST_STAGE "/libexec/quarn/" TARGET_VERSION_DIR) + program;
}

// The text is flushed and the file rewound because the child reads the descriptor directly, not
// this FILE's buffer, and must start at offset 0.
static FILE *temporary_with(const std::string &text) {
  FILE *file = tmpfile();
  if (!file) throw std::runtime_error("tmpfile failed");
  fwrite(text.data(), 1, text.size(), file);
  fflush(file);
  rewind(file);
  return file;
}

// The child's writes leave the shared offset at the end, so rewinding is required before reading.
// The FILE is closed here, so each captured file can be read only once.
static std::string contents_of(FILE *file) {
  std::string text;
  rewind(file);
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  fclose(file);
  return text;
}

sim_result run_sim(const sim_call &call, const std::string &cwd) {
  std::string path = staged_path(call.program);
  std::vector<std::string> words = {call.argv0.empty() ? path : call.argv0};
  words.insert(words.end(), call.args.begin(), call.args.end());
  std::vector<char *> argv, envp;
  // These pointers point into words and call.env, which are left unchanged until execve, so they
  // stay valid.
  for (const std::string &word : words) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  for (const std::string &entry : call.env) envp.push_back(const_cast<char *>(entry.c_str()));
  envp.push_back(nullptr);

  FILE *in = temporary_with(call.input), *out = temporary_with(""), *err = temporary_with("");
  // Flushing every stdio buffer before fork keeps pending parent output from being written a
  // second time by the child.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(in), 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    // Exit 126 means chdir failed and 127 means execve failed, so a test sees either one as a
    // nonzero exit through exited_with.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    // The hook runs after redirection and chdir, so anything it prints is captured and relative
    // paths resolve inside cwd.
    if (call.in_child) call.in_child();
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // If fork fails, status stays -1 and the waitpid call is skipped.
  sim_result result = {-1, "", ""};
  if (pid > 0)
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
  fclose(in);
  result.out = contents_of(out);
  result.err = contents_of(err);
  return result;
}

scratch_dir::scratch_dir() {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarn-sim-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // The logged working directory is the canonical one.
  path = std::filesystem::canonical(pattern).string();
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path, ignored);
}

void scratch_dir::write(const std::string &name, const std::string &text) const {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the next call runs.
  std::ofstream(file(name), std::ios::binary) << text;
}

// A missing file yields an empty string, because nothing is inserted from a stream that failed to
// open.
std::string scratch_dir::read(const std::string &name) const {
  std::ifstream stream(file(name), std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  return text.str();
}

bool scratch_dir::exists(const std::string &name) const {
  struct stat st;
  return stat(file(name).c_str(), &st) == 0;
}

bool exited_with(const sim_result &result, int status) {
  return WIFEXITED(result.status) && WEXITSTATUS(result.status) == status;
}

bool killed_by(const sim_result &result, int signo) {
  return WIFSIGNALED(result.status) && WTERMSIG(result.status) == signo;
}

// Each decoding is added only when it applies, so a signalled child shows no exit code and the
// reverse.
std::string describe(const sim_result &result) {
  std::string text = "wait status " + std::to_string(result.status);
  if (WIFEXITED(result.status)) text += " (exit " + std::to_string(WEXITSTATUS(result.status)) + ")";
  if (WIFSIGNALED(result.status)) text += " (signal " + std::to_string(WTERMSIG(result.status)) + ")";
  return text + "\nstdout: " + result.out + "\nstderr: " + result.err;
}

// Only these three variables are set, so a run logs no exports unless the test adds them.
std::vector<std::string> base_env(const std::string &log) {
  return {"LC_ALL=C", "PATH=/usr/bin:/bin", "QUARN_SIM_LOG=" + log};
}
