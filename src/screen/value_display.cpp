// The display forms of field values. The date form is built byte by byte rather
// than through snprintf: Find builds it for every date field of every record it
// scans (for texts that a date's display can hold).
#include "screen/value_display.h"
#include "text/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Reads up to count digits of text[0..length) from position at; stops at the first
// character that is not a digit. No digit gives 0.
int read_digits(const uint8_t *text, size_t length, size_t at, size_t count) {
  if (at >= length) return 0;
  size_t room = length - at < count ? length - at : count;
  return static_cast<int>(text_decimal(reinterpret_cast<const char *>(text) + at, room, 9999, nullptr));
}

// Appends a value of 0 to 99 as two digits.
inline char *put_two_digits(char *out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

}  // namespace

size_t format_date_display(const uint8_t *bytes, size_t length, char *out) {
  const void *nul = memchr(bytes, 0, length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const uint8_t *>(nul) - bytes);
  if (length > DBF_MAX_FIELD_TEXT) length = DBF_MAX_FIELD_TEXT;
  size_t digits = 0;
  while (digits < length && digits < 8 && bytes[digits] >= '0' && bytes[digits] <= '9') ++digits;
  size_t blanks = digits;
  while (blanks < length && bytes[blanks] == ' ') ++blanks;
  if (digits == 0 && blanks == length) {
    memcpy(out, "  /  /  ", 9);
    return 8;
  }
  if (digits < 8 || blanks < length) {
    // Not a date: the sysop sees what the file holds.
    memcpy(out, bytes, length);
    out[length] = '\0';
    return length;
  }
  const int year = read_digits(bytes, 8, 0, 4);
  char *p = out;
  if (year >= 1900 && year <= 1999) {
    p = put_two_digits(p, year - 1900);
  } else {
    memcpy(p, bytes, 4);
    p += 4;
  }
  *p++ = '/';
  memcpy(p, bytes + 4, 2);
  p += 2;
  *p++ = '/';
  memcpy(p, bytes + 6, 2);
  p += 2;
  memcpy(p, " (Y/M/D)", 9);
  return static_cast<size_t>(p - out) + 8;
}

size_t format_header_date(int year_byte, int month, int day, char *out, size_t size) {
  const int year = 1900 + year_byte;
  int n = year <= 1999 ? snprintf(out, size, "%d/%02d/%02d (y/m/d)", year_byte, month, day)
                       : snprintf(out, size, "%04d/%02d/%02d (y/m/d)", year, month, day);
  return n < 0 ? 0 : size_t(n);
}

void format_date_value(char *text) {
  char shown[FIELD_TEXT_SIZE];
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
