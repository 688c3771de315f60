// The paging and interruption prompts, and the scan's spinner.
#include "screen/prompts.h"

#include <cstring>
#include <ctime>

#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/screen_width.h"

namespace {
const char SPINNER[] = "|/-\\";
}  // namespace

void spinner_start(Spinner *spinner, int16_t *index) {
  spinner->index = index;
  spinner->drawn = false;
  spinner->drawn_ms = 0;
}

void spinner_step(Spinner *spinner, uint64_t now_ms) {
  if (spinner->drawn && now_ms - spinner->drawn_ms < SPINNER_STEP_MS) return;
  // Plain text has no way to draw over a character: the search header says the
  // scan runs, and its answers follow as lines.
  if (host_plain_text()) return;
  host_putc('\b');
  set_colour(7, 0);
  host_putc(SPINNER[*spinner->index & 3]);
  *spinner->index = int16_t((*spinner->index + 1) % 4);
  spinner->drawn = true;
  spinner->drawn_ms = now_ms;
}

uint64_t spinner_clock_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void more_prompt() {
  set_colour(3, 0);
  host_printf("\r\n\nMore? ");
  set_colour(11, 0);
  host_printf("Y");
  set_colour(3, 0);
  host_printf("es ");
  set_colour(11, 0);
  host_printf("N");
  set_colour(3, 0);
  host_printf("o ");
  set_colour(11, 0);
  host_printf("G");
  set_colour(3, 0);
  host_printf("oto ");
  erase_cursor();
}

void scroll_prompt() {
  set_colour(3, 0);
  host_printf("\r\nPress ANY key to scroll ");
  set_colour(4, 0);
  host_printf("S");
  host_printf("=Stop ");
  erase_cursor();
}

void press_a_key() {
  set_colour(0, 0);
  host_printf(" ");
  set_colour(4, 7);
  host_printf(" press a key \r");
  set_colour(4, 0);
  host_printf("\n");
  repeat_text("\xC4", 13);
  erase_cursor();
  host_wait_key();
}

void stopped_notice() {
  set_colour(7, 0);
  host_printf("Stopped! ");
  short_delay();
}

void stopped_line(uint16_t columns) {
  clear_line(columns);
  stopped_notice();
  set_colour(0, 0);
  host_printf("\r");
  clear_line(columns);
}

void search_header(const char *text, const char *field_name, uint16_t columns) {
  clear_screen();
  set_colour(7, 1);
  host_printf("Searching ");
  set_colour(12, 0);
  if (screen_narrow(columns)) {
    // The header keeps to its row: the text is cut to the room the field's name
    // leaves it.
    const int field_part = field_name[0] != '\0' ? int(strlen(" in field ") + strlen(field_name)) : 0;
    const int room = screen_room(columns) - int(strlen("Searching ")) - field_part;
    print_data_cut(text, room, false);
  } else {
    host_printf("%s", text);
  }
  if (field_name[0] != '\0') {
    set_colour(7, 1);
    host_printf(" in field %s\r\n", field_name);
  } else {
    host_printf("\r\n");
  }
}
