// Turning the decoded command line into the driver's working state.
#pragma once

#include "options/opts.h"

// Fills the switch and input tables, the install roots and first prefixes,
// the output and dump names, from the decoded options. The language driver
// may replace the array and its count; the caller keeps the new ones.
void process_command(unsigned *decoded_count, decoded_option **decoded);

// The message-catalogue directory: the configured one, or where it lies in a
// moved installation (share/locale beside the program's directory, or beside
// the library root that QUARN_EXEC_PREFIX names). Known before
// process_command, so that every message it reports is translated; the
// program's location found here is the one the install roots start from.
const char *catalogue_directory(const decoded_option *decoded, unsigned decoded_count);

// One option through the driver's handlers, as a command-line word would go
// (self specs feed their words back this way).
void handle_driver_option(const decoded_option *decoded);
