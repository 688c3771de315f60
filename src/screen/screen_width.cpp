// The program's text and the data fitted to the caller's screen width.
#include "screen/screen_width.h"

#include <cstdio>

#include "screen/host_services.h"

size_t data_columns(const char *text, bool utf8) {
  size_t columns = 0;
  for (const char *p = text; *p; p++) {
    if (!utf8 || (static_cast<unsigned char>(*p) & 0xC0) != 0x80) columns++;
  }
  return columns;
}

void print_data_cut(const char *text, int width, bool pad) {
  // A width of 0 or less shows nothing (a negative precision would show it all).
  if (width <= 0) return;
  if (pad)
    host_printf("%-*.*s", width, width, text);
  else
    host_printf("%.*s", width, text);
}
