// Starting a program the way the benchmarks time it: fork, exec with a given
// environment and standard streams on /dev/null, wait4.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

struct child_run {
  double wall_ms = 0;
  rusage usage = {};
  // Exit status; -1 when the child did not exit, 126 when it could not enter
  // `dir`, 127 when it could not be started.
  int status = -1;
};

// The words as the null-terminated vector exec takes; the strings stay owned
// by `words`.
inline std::vector<char *> exec_vector(const std::vector<std::string> &words) {
  std::vector<char *> vector;
  for (const std::string &word : words)
    vector.push_back(const_cast<char *>(word.c_str()));
  vector.push_back(nullptr);
  return vector;
}

// Runs words[0] with the arguments `words` and the environment `env`, in
// `dir` when one is given. False when no child could be made or waited for.
inline bool run_child(const std::vector<std::string> &words, const std::vector<std::string> &env,
                      const char *dir, child_run *out) {
  std::vector<char *> argv = exec_vector(words), envp = exec_vector(env);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0)
    return false;
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || (dir && chdir(dir) != 0))
      _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  while (wait4(pid, &status, 0, &out->usage) < 0)
    if (errno != EINTR)
      return false;
  out->wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
  out->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}
