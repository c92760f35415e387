/*
 * Adds the first character code of each greeted name to a global running total.
 */
#include "greet.h"

int greetings;

void greet(const char *name) { greetings += name[0]; }
