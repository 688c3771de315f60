// The program's text and the data fitted to the caller's screen width.
#include "screen/screen_width.h"

#include <cstdio>
#include <cstring>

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

bool value_cut(const char *text, int width, bool utf8) {
  // Each blank at the end is one byte and one column.
  size_t blanks = 0;
  for (size_t length = strlen(text); length > blanks && text[length - blanks - 1] == ' ';) blanks++;
  return data_columns(text, utf8) - blanks > size_t(width > 0 ? width : 0);
}

void print_value(const char *text, int width, bool utf8) {
  // Below three columns there is no room for the mark: the value is cut bare.
  if (width >= 3 && value_cut(text, width, utf8)) {
    print_data_cut(text, width - 3, false);
    host_printf("...");
  } else {
    print_data_cut(text, width, true);
  }
}
