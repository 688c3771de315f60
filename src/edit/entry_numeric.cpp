// Numeric field entry: the field's shape shown as a pattern, the answer checked
// against it and laid out right-aligned with the fraction filled with zeros.
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"
#include "table/text.h"

int numeric_integer_places(int length, int decimals) {
  return decimals == 0 ? length : length - decimals - 1;
}

namespace {

// A bounded text being built; characters beyond the room are dropped.
struct TextOut {
  char *data;
  size_t size;
  size_t used;
};

void put(TextOut &out, char c) {
  if (out.used + 1 < out.size) out.data[out.used++] = c;
  out.data[out.used] = '\0';
}

void put_text(TextOut &out, const char *text, size_t count) {
  for (size_t i = 0; i < count && text[i] != '\0'; ++i) put(out, text[i]);
}

// The checks and the layout of an answer without a sign; places are the places in
// front of the point left for it.
NumericCheck unsigned_layout(const char *answer, int length, int places, int decimals, bool negative,
                             char *out, size_t size) {
  out[0] = '\0';

  // The working text: commas are points, and a leading point gets a zero in front.
  char work[ENTRY_VALUE_SIZE + 1];
  size_t answer_length = strnlen(answer, ENTRY_VALUE_SIZE - 1);
  bool lone_point = answer_length == 1 && (answer[0] == '.' || answer[0] == ',');
  bool begins_with_point = answer_length > 0 && (answer[0] == '.' || answer[0] == ',');
  size_t w = 0;
  if (lone_point || begins_with_point) work[w++] = '0';
  if (!lone_point) {
    for (size_t i = 0; i < answer_length; ++i) work[w++] = answer[i] == ',' ? '.' : answer[i];
  }
  work[w] = '\0';

  const char *first_point = strchr(work, '.');
  size_t integer_length = first_point ? static_cast<size_t>(first_point - work) : w;
  const char *fraction = first_point ? first_point + 1 : work + w;
  const char *further_point = strchr(fraction, '.');
  size_t fraction_length = further_point ? static_cast<size_t>(further_point - fraction) : strlen(fraction);
  size_t non_digits = 0;
  for (size_t i = 0; i < w; ++i) non_digits += text_is_digit(work[i]) ? 0 : 1;

  bool zero = lone_point || answer_length == 0 ||
              (!begins_with_point && integer_length == 1 && work[0] == '0' && fraction_length == 0);
  if (!zero) {
    bool letters = non_digits > 1;
    for (size_t i = 0; i < integer_length && !letters; ++i) letters = !text_is_digit(work[i]);
    for (size_t i = 0; i < fraction_length && !letters; ++i) letters = !text_is_digit(fraction[i]);
    if (letters) return NUMERIC_NOT_A_NUMBER;
    if (integer_length >= 2 && work[0] == '0') return NUMERIC_LEADING_ZERO;
    if (static_cast<long>(fraction_length) > decimals) return NUMERIC_TOO_MANY_DECIMALS;
    if (static_cast<long>(integer_length) > places) return NUMERIC_TOO_WIDE;
  }
  // A negative zero is zero.
  bool all_zeros = true;
  for (size_t i = 0; i < w; ++i) all_zeros = all_zeros && (work[i] == '0' || work[i] == '.');
  if (all_zeros) negative = false;

  char number[ENTRY_VALUE_SIZE];
  TextOut built{number, sizeof number, 0};
  number[0] = '\0';
  if (zero) {
    put(built, '0');
  } else {
    put_text(built, work, integer_length);
    if (fraction_length > 0) {
      put(built, '.');
      put_text(built, fraction, fraction_length);
    }
  }
  if (fraction_length > 0 && !zero) {
    for (long i = static_cast<long>(fraction_length); i < decimals; ++i) put(built, '0');
  } else if (decimals > 0) {
    put(built, '.');
    for (int i = 0; i < decimals; ++i) put(built, '0');
  }

  if (negative && static_cast<long>(built.used) + 1 > length) return NUMERIC_TOO_WIDE;
  TextOut result{out, size, 0};
  const long used = static_cast<long>(built.used) + (negative ? 1 : 0);
  for (long pad = length - used; pad > 0; --pad) put(result, ' ');
  if (negative) put(result, '-');
  put_text(result, number, built.used);
  return NUMERIC_OK;
}

}  // namespace

NumericCheck numeric_check(const char *answer, int length, int decimals, char *out, size_t size) {
  if (size == 0) return NUMERIC_NOT_A_NUMBER;
  out[0] = '\0';
  // A minus in front takes a place of its own; a sign anywhere else, or a lone one,
  // is no number.
  const bool negative = answer[0] == '-';
  const char *rest = negative ? answer + 1 : answer;
  if (negative && (rest[0] == '\0' || rest[0] == '-')) return NUMERIC_NOT_A_NUMBER;
  const int places = numeric_integer_places(length, decimals) - (negative ? 1 : 0);
  const NumericCheck check = unsigned_layout(rest, length, places, decimals, negative, out, size);
  if (check != NUMERIC_OK) out[0] = '\0';
  return check;
}

bool numeric_layout(const char *answer, int length, int decimals, char *out, size_t size) {
  return numeric_check(answer, length, decimals, out, size) == NUMERIC_OK;
}

void numeric_refusal_text(NumericCheck check, int length, int decimals, char *text, size_t size) {
  char shape[40];
  if (decimals > 0)
    snprintf(shape, sizeof shape, "width %d, %d decimal%s", length, decimals, decimals == 1 ? "" : "s");
  else
    snprintf(shape, sizeof shape, "width %d, no decimals", length);
  switch (check) {
    case NUMERIC_OK: snprintf(text, size, "%s", ""); break;
    case NUMERIC_NOT_A_NUMBER: snprintf(text, size, "Not a number: digits, - and one point"); break;
    case NUMERIC_LEADING_ZERO: snprintf(text, size, "Not a number: a zero in front"); break;
    case NUMERIC_TOO_WIDE: snprintf(text, size, "Too wide: %s", shape); break;
    case NUMERIC_TOO_MANY_DECIMALS: snprintf(text, size, "Too many decimals: %s", shape); break;
  }
}

int numeric_format_width(int length, int decimals, bool compact) {
  const int places = numeric_integer_places(length, decimals);
  int width = 9;  // " format: "
  if (compact) {
    char text[32];
    width += snprintf(text, sizeof text, "%d#", places > 0 ? places : 0);
    if (decimals > 0) width += snprintf(text, sizeof text, ".%d#", decimals);
    return width;
  }
  return width + (places > 0 ? places : 0) + (decimals > 0 ? 1 + decimals : 0);
}

void show_numeric_format(int length, int decimals, bool compact) {
  set_colour(2, 0);
  host_printf(" format: ");
  set_colour(11, 0);
  int places = numeric_integer_places(length, decimals);
  if (compact) {
    host_printf("%d#", places > 0 ? places : 0);
    if (decimals > 0) host_printf(".%d#", decimals);
  } else {
    if (places > 0) repeat_text("#", places);
    if (decimals > 0) {
      host_printf(".");
      repeat_text("#", decimals);
    }
  }
  set_colour(7, 0);
}

EntryResult enter_numeric_field(char *value, int length, int decimals, int16_t question_number,
                                const EntryScreen &screen, const char *current) {
  set_colour(2, 0);
  host_printf("Numeric ");
  // A pattern too wide for the line's room is counted instead of drawn.
  const bool compact = !entry_fits(screen, screen.start + 8, numeric_format_width(length, decimals, false));
  show_numeric_format(length, decimals, compact);
  if (current) entry_clear_hint(screen, screen.start + 8 + numeric_format_width(length, decimals, compact));
  host_printf("\n");
  // Edit's line: the value without the spaces around it.
  char start[ENTRY_VALUE_SIZE] = "";
  if (current) {
    const char *from = current;
    while (*from == ' ') ++from;
    snprintf(start, sizeof start, "%s", from);
    size_t used = strlen(start);
    while (used > 0 && start[used - 1] == ' ') start[--used] = '\0';
  }
  // The answer takes as many characters as the field; a zero with no places in
  // front of the point ("0.00" into N(3,2)) one more.
  int width = length > 0 ? length : 1;
  if (numeric_integer_places(length, decimals) <= 0) width++;
  const int capacity = (width < ENTRY_VALUE_SIZE - 1 ? width : ENTRY_VALUE_SIZE - 1) + 1;
  for (;;) {
    entry_line(value, capacity, entry_line_room(screen, 0), start);
    if (current && strcmp(value, start) == 0) {
      host_printf("\n");
      return ENTRY_KEPT;
    }
    for (char *p = value; *p != '\0'; ++p) {
      if (*p == ',') *p = '.';
    }
    // An emptied line in Edit is a blank field; in Add an empty first answer abandons.
    if (value[0] == '\0' && (current || question_number < 2)) {
      if (current) host_printf("\n");
      return ENTRY_TYPED;
    }
    char laid_out[ENTRY_VALUE_SIZE];
    const NumericCheck check = numeric_check(value, length, decimals, laid_out, sizeof laid_out);
    if (check == NUMERIC_OK) {
      memcpy(value, laid_out, strlen(laid_out) + 1);
      host_printf("\n");
      return ENTRY_TYPED;
    }
    char reason[80];
    numeric_refusal_text(check, length, decimals, reason, sizeof reason);
    entry_refusal(screen, reason);
  }
}
