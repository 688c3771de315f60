// The display forms of field values. The date form is built digit by digit rather
// than through snprintf: Find builds it for every date field of every record it
// scans.
#include "screen/value_display.h"

#include <cstring>

namespace {

// Reads up to count digits of text[0..length) from position at; stops at the first
// character that is not a digit. No digit gives 0.
int read_digits(const uint8_t *text, size_t length, size_t at, size_t count) {
  int value = 0;
  for (size_t i = at; i < at + count && i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Appends value as "%02d" does. Dates of the years 1900 to 1999 and every month
// and day take the first branch.
inline char *put_two_digits(char *out, int value) {
  if (value >= 0 && value < 100) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
  }
  if (value < 0) {
    *out++ = '-';
    value = -value;
    if (value < 10) {  // "%02d" of -5 is "-5": the sign takes the place of the zero
      *out++ = static_cast<char>('0' + value);
      return out;
    }
  }
  char digits[12];
  int n = 0;
  while (value > 0) {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

size_t format_date_display(const uint8_t *bytes, size_t length, char *out) {
  const void *nul = memchr(bytes, 0, length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const uint8_t *>(nul) - bytes);
  if (length > 0 && bytes[0] == ' ') {
    memcpy(out, "  /  /  ", 9);
    return 8;
  }
  char *p = out;
  p = put_two_digits(p, read_digits(bytes, length, 0, 4) - 1900);
  *p++ = '/';
  p = put_two_digits(p, read_digits(bytes, length, 4, 2));
  *p++ = '/';
  p = put_two_digits(p, read_digits(bytes, length, 6, 2));
  memcpy(p, " (Y/M/D)", 9);
  return static_cast<size_t>(p - out) + 8;
}

void format_date_value(char *text) {
  char shown[DATE_DISPLAY_SIZE];
  format_date_display(reinterpret_cast<const uint8_t *>(text), strnlen(text, FIELD_TEXT_SIZE - 1),
                      shown);
  memcpy(text, shown, strlen(shown) + 1);
}

void format_memo_value(char *text) { memcpy(text, "MEMO", 5); }

char fetch_field_value(const DbfTable *table, int16_t n, char *out) {
  // A field may be up to 255 bytes long; the display keeps the first 254.
  char whole[256];
  char type = dbf_get_field(table, n, whole);
  size_t length = strnlen(whole, sizeof whole);
  if (length > size_t(DBF_MAX_FIELD_TEXT)) length = DBF_MAX_FIELD_TEXT;
  memcpy(out, whole, length);
  out[length] = '\0';
  return type;
}

char field_display_value(const DbfTable *table, int16_t n, char *out) {
  char type = fetch_field_value(table, n, out);
  if (type == 'D') format_date_value(out);
  if (type == 'M') format_memo_value(out);
  return type;
}
