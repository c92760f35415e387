/*
 * Declares greet, which main.cc calls and greet.cc defines, guarded against double inclusion.
 */
#pragma once
void greet(const char *name);
