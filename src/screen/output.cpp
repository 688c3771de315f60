// The shared output helpers over the host services.
#include "screen/output.h"

#include <cstdio>
#include <ctime>

#include "screen/host_services.h"
#include "screen/screen_width.h"
#include "table/text.h"

// The host remembers what the terminal was last told and sends nothing for a colour
// it already shows, so the pair needs no memory here.
void set_colour(int foreground, int background) { host_set_attr(uint8_t(background * 16 + foreground)); }

void clear_screen() { host_putc('\x0c'); }

char get_key() { return host_get_key(); }

char get_key_from(const char *set) {
  for (;;) {
    char key = get_key();
    if (key == 0) continue;
    for (const char *p = set; *p; p++)
      if (*p == key) return key;
  }
}

void erase_cursor() {
  set_colour(0, 0);
  host_putc(' ');
  host_putc('\b');
}

void print_text(const char *text) {
  for (const char *p = text; *p; p++) host_putc(*p);
}

void repeat_text(const char *text, int n) {
  for (int i = 0; i < n; i++) print_text(text);
}

void clear_line(uint16_t columns) {
  set_colour(0, 0);
  host_putc('\r');
  repeat_text(" ", screen_narrow(columns) ? screen_room(columns) : 79);
  host_putc('\r');
}

void today_text(char *buffer) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  unsigned year = unsigned(local.tm_year + 1900) % 10000u;
  unsigned month = unsigned(local.tm_mon + 1) % 100u;
  unsigned day = unsigned(local.tm_mday) % 100u;
  snprintf(buffer, 9, "%04u%02u%02u", year, month, day);
}

int64_t answer_number(const char *answer) {
  const int64_t limit = 1000000000000LL;  // far beyond any record number
  const char *p = answer;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = static_cast<int64_t>(text_decimal(p, SIZE_MAX, limit, nullptr));
  return negative ? -value : value;
}

// Long enough to read a one-word notice; the host shows the notice first.
void short_delay() { host_pause(300); }
