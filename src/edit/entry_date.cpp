// Date field entry: year, month and day asked one by one, each checked on its own,
// then put together as YYYYMMDD with today's parts for those left open.
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Copies at most count characters of text (fewer when it is shorter) to out.
void append_prefix(char *out, size_t size, const char *text, size_t count) {
  size_t used = strnlen(out, size);
  size_t take = strnlen(text, count);
  if (used + take > size - 1) take = size - 1 - used;
  memcpy(out + used, text, take);
  out[used + take] = '\0';
}

// Reads one answer in yellow into value, the colour going back to light grey.
void read_answer(char *value) {
  set_colour(14, 0);
  host_input(value, ENTRY_INPUT_CAPACITY);
  set_colour(7, 0);
}

}  // namespace

uint32_t leading_number(const char *text) {
  uint64_t n = 0;
  for (const char *p = text; is_digit(*p); ++p) {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    if (n > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(n);
}

// Two digits are needed: "5" is refused for its missing second digit.
bool year_answer_ok(const char *answer) {
  if (answer[0] == '\0') return true;
  return leading_number(answer) <= 99 && is_digit(answer[0]) && is_digit(answer[1]);
}

bool month_answer_ok(const char *answer) {
  if (answer[0] == '\0') return true;
  return leading_number(answer) <= 12 && is_digit(answer[0]);
}

// February's limit applies only to a typed month of 2; an open month has none.
bool day_answer_ok(const char *answer, const char *month_piece) {
  if (answer[0] == '\0') return true;
  uint32_t day = leading_number(answer);
  if (day > 31 || !is_digit(answer[0])) return false;
  return !(leading_number(month_piece) == 2 && day > 28);
}

void date_piece(const char *answer, char *piece, size_t size) {
  if (size == 0) return;
  piece[0] = '\0';
  if (strlen(answer) < 2 && leading_number(answer) < 10) append_prefix(piece, size, "0", 1);
  append_prefix(piece, size, answer, strlen(answer));
}

void assemble_date(const char *year_answer, const char *month_piece, const char *day_piece,
                   const char *today, char *out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  char year_piece[ENTRY_VALUE_SIZE];
  snprintf(year_piece, sizeof year_piece, "19%s", year_answer);
  bool year_typed = year_answer[0] != '\0';
  bool month_open = leading_number(month_piece) == 0;
  bool day_open = leading_number(day_piece) == 0;
  if (year_typed && !month_open && !day_open) {
    append_prefix(out, size, year_piece, strlen(year_piece));
    append_prefix(out, size, month_piece, strlen(month_piece));
    append_prefix(out, size, day_piece, strlen(day_piece));
    return;
  }
  append_prefix(out, size, year_typed ? year_piece : today, 4);
  append_prefix(out, size, month_open ? today + 4 : month_piece, 2);
  append_prefix(out, size, day_open ? today + 6 : day_piece, 2);
}

void check_date_digits(char *value) {
  for (int i = 0; i < 8; ++i) {
    if (!is_digit(value[i])) {
      value[0] = ' ';
      value[1] = '\0';
      return;
    }
  }
}

void enter_date_field(char *value, int16_t question_number) {
  set_colour(2, 0);
  host_printf("Date (Y/M/D)  Enter empty fields for Current Date\n");
  set_colour(7, 0);

  char year_answer[ENTRY_VALUE_SIZE];
  do {
    host_printf(" Year : 19");
    read_answer(value);
  } while (!year_answer_ok(value));
  if (value[0] == '\0' && question_number < 2) return;
  snprintf(year_answer, sizeof year_answer, "%s", value);
  host_printf("\n");

  char month_piece[ENTRY_VALUE_SIZE];
  do {
    host_printf("Month : ");
    read_answer(value);
  } while (!month_answer_ok(value));
  date_piece(value, month_piece, sizeof month_piece);
  host_printf("\n");

  char day_piece[ENTRY_VALUE_SIZE];
  do {
    host_printf(" Date : ");
    read_answer(value);
  } while (!day_answer_ok(value, month_piece));
  date_piece(value, day_piece, sizeof day_piece);

  char today[9];
  today_text(today);
  assemble_date(year_answer, month_piece, day_piece, today, value, ENTRY_VALUE_SIZE);
  check_date_digits(value);
  host_printf("\n");
}
