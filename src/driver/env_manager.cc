#include "driver/env_manager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/alloc.h"
#include "support/execute.h"

env_manager driver_env;

const char *env_manager::getenv(const char *name) const { return ::getenv(name); }

void env_manager::xput(const char *assignment) {
  // One write for the whole line.
  if (exec_state.verbose)
    fputs((std::string(assignment) + '\n').c_str(), stderr);
  // putenv keeps the string itself, so it must never be freed.
  putenv(xstrdup(assignment));
}
