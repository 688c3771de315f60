// Numeric field entry: the field's shape shown as a pattern, the answer checked
// against it and laid out right-aligned with the fraction filled with zeros.
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"
#include "table/text.h"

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

}  // namespace

int numeric_integer_places(int length, int decimals) {
  return decimals == 0 ? length : length - decimals - 1;
}

bool numeric_layout(const char *answer, int length, int decimals, char *out, size_t size) {
  if (size == 0) return false;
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
  size_t fraction_length = further_point ? static_cast<size_t>(further_point - fraction)
                                         : strlen(fraction);
  size_t non_digits = 0;
  for (size_t i = 0; i < w; ++i) non_digits += text_is_digit(work[i]) ? 0 : 1;

  bool zero = lone_point || answer_length == 0 ||
              (!begins_with_point && integer_length == 1 && work[0] == '0' &&
               fraction_length == 0);
  if (!zero) {
    int places = numeric_integer_places(length, decimals);
    bool refused = static_cast<long>(fraction_length) > decimals ||
                   static_cast<long>(integer_length) > places || non_digits > 1;
    for (size_t i = 0; i < integer_length && !refused; ++i) refused = !text_is_digit(work[i]);
    if (integer_length >= 2 && work[0] == '0') refused = true;
    if (refused) return false;
  }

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

  TextOut result{out, size, 0};
  for (long pad = length - static_cast<long>(built.used); pad > 0; --pad) put(result, ' ');
  put_text(result, number, built.used);
  return true;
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

void enter_numeric_field(char *value, int length, int decimals, int16_t question_number,
                         const EntryScreen &screen) {
  set_colour(2, 0);
  host_printf("Numeric ");
  // A pattern too wide for the line's room is counted instead of drawn.
  show_numeric_format(length, decimals, !entry_fits(screen, screen.start + 8, numeric_format_width(length, decimals, false)));
  host_printf("\n");
  for (;;) {
    set_colour(14, 0);
    host_input_window(value, ENTRY_INPUT_CAPACITY, entry_answer_window(screen, 0));
    set_colour(7, 0);
    for (char *p = value; *p != '\0'; ++p) {
      if (*p == ',') *p = '.';
    }
    if (value[0] == '\0' && question_number < 2) return;
    char laid_out[ENTRY_VALUE_SIZE];
    if (numeric_layout(value, length, decimals, laid_out, sizeof laid_out)) {
      memcpy(value, laid_out, strlen(laid_out) + 1);
      host_printf("\n");
      return;
    }
    // The refusal: a short light-red flash, then the same line is asked again. On a
    // narrow screen the answer is blanked first and the word shows at the line's
    // start, never behind an answer that reaches the last column.
    if (screen_narrow(screen.columns)) {
      set_colour(7, 0);
      host_printf("\r");
      repeat_text(" ", int(screen.columns) - 1);
      host_printf("\r");
    }
    set_colour(12, 0);
    host_printf("Error\r");
    short_delay();
    repeat_text(" ", 12);
    host_printf("\r");
  }
}
