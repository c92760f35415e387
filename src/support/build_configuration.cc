#include "support/build_configuration.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "quarn-config.h"
#include "diagnostics/intl.h"

namespace {

__attribute__((format(printf, 2, 3))) void append_format(std::string *text, const char *format,
                                                         ...) {
  va_list ap;
  va_start(ap, format);
  char *piece = nullptr;
  int length = vasprintf(&piece, format, ap);
  va_end(ap);
  if (length > 0)
    text->append(piece, size_t(length));
  free(piece);
}

} // namespace

void print_build_configuration(FILE *stream) {
  // The block is laid out first and written at once: standard error is
  // unbuffered, and each piece would be a write of its own.
  std::string text;
  append_format(&text, _("Target: %s\n"), QUARN_TARGET);
  append_format(&text, _("Configured with: %s\n"), QUARN_CONFIGURE_ARGS);
  append_format(&text, _("Thread model: %s\n"), "posix");
  text += _("Supported LTO compression algorithms: zlib");
  text += "\n";
  append_format(&text, _("quarn version %s %s\n"), QUARN_VERSION_STRING, QUARN_PKGVERSION);
  fputs(text.c_str(), stream);
}
