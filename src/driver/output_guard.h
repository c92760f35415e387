// Outputs never land on inputs: the files a command is told to write are
// compared with the inputs of the run before it runs.
#pragma once

#include "support/arg_vector.h"

struct input_lookup;

// The index of the input of the run that `name` names, or -1. An input names
// the file when it has the same name (with `existing_only`, only an input
// that exists as a regular file), or when `name` exists as a regular file with
// the input's device and inode (a hard link, another spelling, a symbolic link
// to it). "-", "/dev/null" and linker words name no input.
int input_named_by(const char *name, bool existing_only);

// Before a command runs: a file it is told to write (the word after "-o", the
// name after "--output-pch=") that names an input of the run ends the run with
// "input file %qs is the same as output file". The name is taken off the
// deletion lists first, so the exit cleanup leaves the user's file alone.
void refuse_outputs_onto_inputs(const arg_vector *command_args);

// Releases the index input_named_by keeps beside the input table.
void free_input_lookup(input_lookup *lookup);
