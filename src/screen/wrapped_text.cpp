// A line of words broken into rows for a narrow screen.
#include "screen/wrapped_text.h"

#include <cstring>

#include "screen/host_services.h"
#include "screen/memo_view.h"

namespace {

struct Rows {
  bool first;
};

bool print_row(void *context, const char *start, size_t length) {
  Rows &rows = *static_cast<Rows *>(context);
  // A row is at most a screen's width (the host's format takes no '*').
  char row[HOST_MAX_SCREEN_COLUMNS + 1];
  if (length > HOST_MAX_SCREEN_COLUMNS) length = HOST_MAX_SCREEN_COLUMNS;
  memcpy(row, start, length);
  row[length] = '\0';
  if (!rows.first) host_printf("\r\n");
  rows.first = false;
  host_printf("%s", row);
  return true;
}

}  // namespace

void print_wrapped(const char *text, uint16_t columns, int start) {
  if (!screen_narrow(columns) || size_t(start) + strlen(text) < size_t(columns)) {
    host_printf("%s", text);
    return;
  }
  if (start > 0) host_printf("\r\n");
  Rows rows = {true};
  memo_wrap(text, strlen(text), size_t(columns) - 1, false, print_row, &rows);
}
