// Character and logical field entry.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"
#include "table/text.h"

int character_ruler_width(int length) { return length <= 78 ? length : 77; }

void pad_character_value(char *value, size_t size, int length) {
  if (size == 0) return;
  size_t used = strnlen(value, size - 1);
  value[used] = '\0';
  size_t want = length > 0 ? static_cast<size_t>(length) : 0;
  if (want > size - 1) want = size - 1;
  while (used < want) value[used++] = ' ';
  value[used] = '\0';
}

char logical_value(char key) {
  char upper = static_cast<char>(toupper(static_cast<unsigned char>(key)));
  if (upper == 'Y' || upper == 'T' || upper == 'N' || upper == 'F') return upper;
  return ' ';
}

int entry_answer_window(const EntryScreen &screen, int column) {
  if (!screen_narrow(screen.columns)) return 0;
  const int room = int(screen.columns) - 1 - column;
  return room >= ENTRY_INPUT_CAPACITY - 1 ? 0 : room;
}

bool entry_fits(const EntryScreen &screen, int column, int width) {
  return !screen_narrow(screen.columns) || column + width < int(screen.columns);
}

namespace {

// Edit's line of a character value: the value without the spaces that pad it, NULs
// (other programs' padding) as spaces.
void character_start(const char *current, char *start, size_t size) {
  snprintf(start, size, "%s", current);
  size_t used = strlen(start);
  for (size_t i = 0; i < used; ++i)
    if (start[i] == '\0') start[i] = ' ';
  while (used > 0 && start[used - 1] == ' ') start[--used] = '\0';
}

}  // namespace

EntryResult enter_character_field(char *value, int length, int16_t question_number, const EntryScreen &screen,
                                  const char *current) {
  set_colour(2, 0);
  host_printf("Character(s),");
  host_printf("%-3u", static_cast<unsigned>(length));
  if (current) entry_clear_hint(screen, screen.start + 16);
  host_printf("\n");
  // The answer starts under the first line of the ruler, one column in. On a narrow
  // screen the ruler is as wide as the room the answer shows in.
  int ruler = character_ruler_width(length);
  if (!entry_fits(screen, 0, ruler + 2)) ruler = int(screen.columns) - 3;
  set_colour(3, 0);
  host_printf("\xDA");
  repeat_text("\xC4", ruler);
  host_printf("\xBF\n ");
  // A value longer than the ruler scrolls under it.
  const int room = length > ruler ? ruler : entry_line_room(screen, 1);
  const int capacity = (length < ENTRY_VALUE_SIZE - 1 ? (length > 0 ? length : 0) : ENTRY_VALUE_SIZE - 1) + 1;
  char start[ENTRY_VALUE_SIZE] = "";
  if (current) character_start(current, start, sizeof start);
  entry_line(value, capacity, room, start);
  if (current) return strcmp(value, start) == 0 ? ENTRY_KEPT : ENTRY_TYPED;
  if (value[0] == '\0' && question_number < 2) return ENTRY_TYPED;
  pad_character_value(value, ENTRY_VALUE_SIZE, length);
  return ENTRY_TYPED;
}

EntryResult enter_logical_field(char *value, const EntryScreen &screen, const char *current) {
  set_colour(2, 0);
  host_printf("Logical ");
  if (entry_fits(screen, screen.start, 40)) {
    host_printf("(Y or T = TRUE,  N or F = FALSE)");
    if (current) entry_clear_hint(screen, screen.start + 40);
  } else {
    host_printf("(Y/T=TRUE N/F=FALSE)");
  }
  host_printf("\n");
  // Edit's line: the letter the field holds, when it is one of those taken.
  char start[2] = "";
  if (current && logical_value(current[0]) != ' ') start[0] = current[0];
  for (;;) {
    entry_line(value, 2, entry_line_room(screen, 0), start);
    if (current && strcmp(value, start) == 0) {
      host_printf("\n");
      return ENTRY_KEPT;
    }
    if (value[0] == '\0' || logical_value(value[0]) != ' ') break;
    entry_refusal(screen, "Only Y, T (true), N or F (false)");
  }
  host_printf("\n");
  // An empty answer is a blank field.
  value[0] = value[0] == '\0' ? ' ' : logical_value(value[0]);
  value[1] = '\0';
  return ENTRY_TYPED;
}
