// Date field entry: year, month and day asked one by one, then put together as
// YYYYMMDD with today's parts for those left open. The year takes two digits or four;
// two digits mean 19YY, the years the screens show in two digits, so that a date can
// be typed back as it is shown. The day must be one the month has in that year.
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"
#include "table/text.h"

namespace {

// Copies at most count characters of text (fewer when it is shorter) to out.
void append_prefix(char *out, size_t size, const char *text, size_t count) {
  size_t used = strnlen(out, size);
  size_t take = strnlen(text, count);
  if (used + take > size - 1) take = size - 1 - used;
  memcpy(out + used, text, take);
  out[used + take] = '\0';
}

// Each answer takes up to as many characters as the date field has.
constexpr int DATE_ANSWER_PLACES = 8;

// Asks one question: its prompt, then the answer in yellow into value (up to
// places characters), starting from start. A refused answer gets its reason on the
// line, which is then cleared, and is asked for again.
void ask(const char *prompt, char *value, int places, const char *start, const EntryScreen &screen) {
  print_text(prompt);
  entry_line(value, places + 1, entry_line_room(screen, int(strlen(prompt))), start);
}

}  // namespace

uint32_t leading_number(const char *text) {
  return static_cast<uint32_t>(text_decimal(text, SIZE_MAX, UINT32_MAX, nullptr));
}

// Four digits standing for a year from 1000 to 9999.
bool four_digit_year(const char *answer) {
  for (int i = 0; i < 4; ++i)
    if (!text_is_digit(answer[i])) return false;
  uint32_t year = leading_number(answer);
  return year >= 1000 && year <= 9999;
}

// Two digits (a value up to 99: "5" is refused for its missing second digit), or a
// four-digit year.
bool year_answer_ok(const char *answer) {
  if (answer[0] == '\0') return true;
  if (leading_number(answer) <= 99 && text_is_digit(answer[0]) && text_is_digit(answer[1])) return true;
  return four_digit_year(answer);
}

// An answer of digits only: its number alone counts, leading zeros or not.
bool all_digits(const char *answer) {
  if (answer[0] == '\0') return false;
  for (const char *p = answer; *p; ++p)
    if (!text_is_digit(*p)) return false;
  return true;
}

void year_piece(const char *answer, char *piece, size_t size) {
  if (all_digits(answer) && leading_number(answer) <= 99) {
    snprintf(piece, size, "19%02u", unsigned(leading_number(answer)));
    return;
  }
  snprintf(piece, size, "%s%s", four_digit_year(answer) ? "" : "19", answer);
}

int days_in_month(int year, int month) {
  static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month != 2) return DAYS[month - 1];
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

bool month_answer_ok(const char *answer) {
  if (answer[0] == '\0') return true;
  return leading_number(answer) <= 12 && text_is_digit(answer[0]);
}

AnswerMonth answer_month(const char *year_answer, const char *month_piece, const char *today) {
  char piece[ENTRY_VALUE_SIZE];
  year_piece(year_answer, piece, sizeof piece);
  char year_digits[5] = {};
  memcpy(year_digits, year_answer[0] != '\0' ? piece : today, 4);
  uint32_t month = leading_number(month_piece);
  if (month == 0) month = leading_number(today + 4) / 100;
  AnswerMonth m;
  m.year = int(leading_number(year_digits));
  m.month = int(month);
  m.days = days_in_month(m.year, m.month);
  return m;
}

bool day_answer_ok(const char *answer, const char *year_answer, const char *month_piece, const char *today) {
  uint32_t day = leading_number(answer);
  if (answer[0] != '\0' && (day > 31 || !text_is_digit(answer[0]))) return false;
  // The month the day falls in: the typed year and month, or today's where left open.
  // A day left open is today's, which the month must have too.
  if (day == 0) day = leading_number(today + 6);
  return int(day) <= answer_month(year_answer, month_piece, today).days;
}

void date_piece(const char *answer, char *piece, size_t size) {
  if (size == 0) return;
  piece[0] = '\0';
  if (all_digits(answer) && leading_number(answer) <= 99) {
    snprintf(piece, size, "%02u", unsigned(leading_number(answer)));
    return;
  }
  if (strlen(answer) < 2 && leading_number(answer) < 10) append_prefix(piece, size, "0", 1);
  append_prefix(piece, size, answer, strlen(answer));
}

void assemble_date(const char *year_answer, const char *month_piece, const char *day_piece, const char *today,
                   char *out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  char piece[ENTRY_VALUE_SIZE];
  year_piece(year_answer, piece, sizeof piece);
  bool year_typed = year_answer[0] != '\0';
  bool month_open = leading_number(month_piece) == 0;
  bool day_open = leading_number(day_piece) == 0;
  if (year_typed && !month_open && !day_open) {
    append_prefix(out, size, piece, strlen(piece));
    append_prefix(out, size, month_piece, strlen(month_piece));
    append_prefix(out, size, day_piece, strlen(day_piece));
    return;
  }
  append_prefix(out, size, year_typed ? piece : today, 4);
  append_prefix(out, size, month_open ? today + 4 : month_piece, 2);
  append_prefix(out, size, day_open ? today + 6 : day_piece, 2);
}

void check_date_digits(char *value) {
  for (int i = 0; i < 8; ++i) {
    if (!text_is_digit(value[i])) {
      value[0] = ' ';
      value[1] = '\0';
      return;
    }
  }
}

EntryResult enter_date_field(char *value, int16_t question_number, const EntryScreen &screen,
                             const char *current) {
  set_colour(2, 0);
  if (current) {
    // In Edit an emptied year blanks the date; a month or day left empty is today's.
    host_printf("Date (Y/M/D)");
    entry_clear_hint(screen, screen.start + 12);
    if (entry_fits(screen, screen.start, 62)) host_printf(", an empty year no date");
    host_printf("\n");
  } else if (entry_fits(screen, screen.start, 49)) {
    host_printf("Date (Y/M/D)  Enter empty fields for Current Date\n");
  } else {
    host_printf("Date (Y/M/D), empty: today\n");
  }
  set_colour(7, 0);

  char today[9];
  today_text(today);
  // Edit's lines: the year, month and day of a date of eight digits; none of a
  // date that is blank or no date.
  char starts[3][5] = {"", "", ""};
  if (current) {
    bool digits = strlen(current) >= 8;
    for (int i = 0; i < 8 && digits; ++i) digits = text_is_digit(current[i]);
    if (digits) {
      memcpy(starts[0], current, 4);
      memcpy(starts[1], current + 4, 2);
      memcpy(starts[2], current + 6, 2);
    }
  }
  bool kept = true;
  static const char YEAR[] = " Year (YY = 19YY): ";
  char year_answer[ENTRY_VALUE_SIZE];
  for (;;) {
    ask(YEAR, value, DATE_ANSWER_PLACES, starts[0], screen);
    if (year_answer_ok(value)) break;
    entry_refusal(screen, "Year: two digits (19YY) or four");
  }
  kept = strcmp(value, starts[0]) == 0;
  if (value[0] == '\0' && current) {
    host_printf("\n");
    return kept ? ENTRY_KEPT : ENTRY_TYPED;
  }
  if (value[0] == '\0' && question_number < 2) return ENTRY_TYPED;
  snprintf(year_answer, sizeof year_answer, "%s", value);
  host_printf("\n");

  static const char MONTH[] = "Month : ";
  char month_piece[ENTRY_VALUE_SIZE];
  for (;;) {
    ask(MONTH, value, DATE_ANSWER_PLACES, starts[1], screen);
    if (month_answer_ok(value)) break;
    entry_refusal(screen, "Month: 1 to 12");
  }
  kept = kept && strcmp(value, starts[1]) == 0;
  date_piece(value, month_piece, sizeof month_piece);
  host_printf("\n");

  static const char DAY[] = " Date : ";
  char day_piece[ENTRY_VALUE_SIZE];
  for (;;) {
    ask(DAY, value, DATE_ANSWER_PLACES, starts[2], screen);
    if (day_answer_ok(value, year_answer, month_piece, today)) break;
    char reason[48];
    const uint32_t day = leading_number(value);
    if (day > 31 || !text_is_digit(value[0])) {
      snprintf(reason, sizeof reason, "Day: 1 to 31");
    } else {
      const AnswerMonth m = answer_month(year_answer, month_piece, today);
      snprintf(reason, sizeof reason, "%04d/%02d has %d days: 1 to %d", m.year, m.month, m.days, m.days);
    }
    entry_refusal(screen, reason);
  }
  kept = kept && strcmp(value, starts[2]) == 0;
  date_piece(value, day_piece, sizeof day_piece);
  host_printf("\n");
  if (current && kept) return ENTRY_KEPT;

  assemble_date(year_answer, month_piece, day_piece, today, value, ENTRY_VALUE_SIZE);
  check_date_digits(value);
  return ENTRY_TYPED;
}
