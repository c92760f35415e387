/*
 * Greets the banner text once, then exits with status zero.
 */
#include "greet.h"
#include "banner.h"

int main() {
  greet(BANNER);
  return 0;
}
