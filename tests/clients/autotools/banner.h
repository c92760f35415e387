/* Text that main passes to greet; only its first character changes the total. */
#define BANNER "quarn"
