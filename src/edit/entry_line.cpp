// What the entry routines share: the answer's line, a refusal's reason and the
// reminder of the key that empties a line.
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/screen_width.h"

int entry_line_room(const EntryScreen &screen, int column) {
  const int columns = screen_narrow(screen.columns) ? int(screen.columns) : 80;
  const int room = columns - 1 - column;
  return room >= 2 ? room : 2;
}

void entry_line(char *value, int capacity, int room, const char *start) {
  if (capacity > ENTRY_VALUE_SIZE) capacity = ENTRY_VALUE_SIZE;
  snprintf(value, size_t(capacity), "%s", start ? start : "");
  set_colour(14, 0);
  host_edit_line(value, capacity, room);
  set_colour(7, 0);
}

void entry_refusal(const EntryScreen &screen, const char *reason) {
  const int room = screen_narrow(screen.columns) ? screen_room(screen.columns) : 79;
  set_colour(7, 0);
  host_printf("\r");
  repeat_text(" ", room);
  host_printf("\r");
  set_colour(12, 0);
  host_printf("%.*s", room, reason);
  host_pause(ENTRY_REFUSAL_MS);
  set_colour(7, 0);
  host_printf("\r");
  repeat_text(" ", room);
  host_printf("\r");
}

void entry_clear_hint(const EntryScreen &screen, int column) {
  const char *hint = "  Ctrl-Y empties";
  const int columns = screen_narrow(screen.columns) ? int(screen.columns) : 80;
  if (column + int(strlen(hint)) >= columns) return;
  set_colour(3, 0);
  host_printf("%s", hint);
}
