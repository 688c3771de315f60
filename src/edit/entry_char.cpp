// Character and logical field entry.
#include <cctype>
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

void enter_character_field(char *value, int length, int16_t question_number, const EntryScreen &screen) {
  set_colour(2, 0);
  host_printf("Character(s),");
  host_printf("%-3u\n", static_cast<unsigned>(length));
  // The answer starts under the first line of the ruler, one column in. On a narrow
  // screen the ruler is as wide as the room the answer shows in.
  int ruler = character_ruler_width(length);
  if (!entry_fits(screen, 0, ruler + 2)) ruler = int(screen.columns) - 3;
  set_colour(3, 0);
  host_printf("\xDA");
  repeat_text("\xC4", ruler);
  host_printf("\xBF\n ");
  set_colour(14, 0);
  host_input_window(value, ENTRY_INPUT_CAPACITY, entry_answer_window(screen, 1));
  if (value[0] == '\0' && question_number < 2) return;
  pad_character_value(value, ENTRY_VALUE_SIZE, length);
  set_colour(7, 0);
}

void enter_logical_field(char *value, const EntryScreen &screen) {
  set_colour(2, 0);
  host_printf("Logical ");
  if (entry_fits(screen, screen.start, 40))
    host_printf("(Y or T = TRUE,  N or F = FALSE)\n");
  else
    host_printf("(Y/T=TRUE N/F=FALSE)\n");
  char key = host_get_key();
  set_colour(14, 0);
  // A printable key is echoed as data; Enter or a control key shows nothing.
  unsigned char code = static_cast<unsigned char>(key);
  if (!text_is_control(code)) host_printf("%c", key);
  host_printf(" \n");
  set_colour(7, 0);
  value[0] = logical_value(key);
  value[1] = '\0';
}
