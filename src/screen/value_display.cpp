// The display forms of field values. The date form is built byte by byte rather
// than through snprintf: Find builds it for every date field of every record it
// scans (for texts that a date's display can hold).
#include "screen/value_display.h"
#include "table/text.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends a value of 0 to 99 as two digits.
inline char *put_two_digits(char *out, int value) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

// Appends a value of 0 to 999 with at least two digits (a header's month or day
// byte may hold up to 255).
inline char *put_part(char *out, int value) {
  if (value >= 100) {
    *out++ = static_cast<char>('0' + value / 100);
    value %= 100;
  }
  return put_two_digits(out, value);
}

// The one way a date shows on every screen, written at out; returns the end. The
// years 1900 to 1999 show in two digits, the years a two-digit year typed at the
// date entry means, so that what is shown can be typed back; every other year shows
// with its four digits, which no two-digit reading could mistake.
char *put_date(char *out, int year, int month, int day) {
  char *p = out;
  if (year >= 1900 && year <= 1999) {
    p = put_two_digits(p, year - 1900);
  } else {
    p = put_two_digits(p, year / 100);
    p = put_two_digits(p, year % 100);
  }
  *p++ = '/';
  p = put_part(p, month);
  *p++ = '/';
  p = put_part(p, day);
  memcpy(p, " (Y/M/D)", 9);
  return p + 8;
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
  // Eight digits, checked above.
  const auto digit = [bytes](int i) { return bytes[i] - '0'; };
  const char *end = put_date(out, digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3),
                             digit(4) * 10 + digit(5), digit(6) * 10 + digit(7));
  return static_cast<size_t>(end - out);
}

size_t format_header_date(uint8_t year_byte, uint8_t month, uint8_t day,
                          char (&out)[DATE_TEXT_SIZE]) {
  const char *end = put_date(out, 1900 + year_byte, month, day);
  return static_cast<size_t>(end - out);
}

void format_date_value(char *text) {
  char shown[FIELD_TEXT_SIZE];
  format_date_display(reinterpret_cast<const uint8_t *>(text), strnlen(text, FIELD_TEXT_SIZE - 1),
                      shown);
  memcpy(text, shown, strlen(shown) + 1);
}

void format_memo_value(char *text) { memcpy(text, "MEMO", 5); }


namespace {

int32_t get32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int64_t get64(const uint8_t *p) {
  return int64_t(uint64_t(uint32_t(get32(p))) | uint64_t(uint32_t(get32(p + 4))) << 32);
}

// A Julian day number as the eight digits "YYYYMMDD" (the Gregorian calendar).
void julian_day_digits(int32_t day, char out[9]) {
  int64_t a = int64_t(day) + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  int64_t dd = e - (153 * m + 2) / 5 + 1;
  int64_t mm = m + 3 - 12 * (m / 10);
  int64_t yy = 100 * b + d - 4800 + m / 10;
  if (yy < 0 || yy > 9999) yy = 0;
  // Month and day are 1..12 and 1..31 for every day number; the remainders only tell
  // the compiler the digits fit.
  snprintf(out, 9, "%04u%02u%02u", unsigned(yy) % 10000, unsigned(mm) % 100, unsigned(dd) % 100);
}

// Visual FoxPro's binary field types in a readable form: integers, doubles with the
// field's decimals, currency with four, date and time in the dates rule.
bool format_binary_value(const DbfField &field, const uint8_t *bytes, char *out) {
  const size_t size = FIELD_TEXT_SIZE;
  switch (field.type) {
    case 'I':
      if (field.length != 4) return false;
      snprintf(out, size, "%ld", long(get32(bytes)));
      return true;
    case 'B': {
      if (field.length != 8) return false;
      double value;
      uint64_t bits = uint64_t(get64(bytes));
      memcpy(&value, &bits, sizeof value);
      snprintf(out, size, "%.*f", field.decimals > 15 ? 15 : int(field.decimals), value);
      return true;
    }
    case 'Y': {
      if (field.length != 8) return false;
      const int64_t value = get64(bytes);
      const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
      snprintf(out, size, "%s%llu.%04llu", value < 0 ? "-" : "", (unsigned long long)(magnitude / 10000),
               (unsigned long long)(magnitude % 10000));
      return true;
    }
    case 'T': {
      if (field.length != 8) return false;
      const int32_t day = get32(bytes);
      const int32_t ms = get32(bytes + 4);
      if (day <= 0) {
        memcpy(out, "  /  /  ", 9);
        return true;
      }
      char digits[9];
      julian_day_digits(day, digits);
      size_t length = format_date_display(reinterpret_cast<const uint8_t *>(digits), 8, out);
      const int32_t seconds = ms < 0 ? 0 : (ms + 500) / 1000;
      snprintf(out + length, size - length, " %02d:%02d:%02d", int(seconds / 3600 % 100),
               int(seconds / 60 % 60), int(seconds % 60));
      return true;
    }
    case 'G': memcpy(out, "GENERAL", 8); return true;
    case 'V': memcpy(out, "VARCHAR", 8); return true;
    case 'Q': memcpy(out, "VARBINARY", 10); return true;
    case 'W': memcpy(out, "BLOB", 5); return true;
    case '0': out[0] = '\0'; return true;  // _NullFlags: bits, never shown
    default: return false;
  }
}

}  // namespace

bool field_hidden(const DbfTable *table, int16_t n) {
  if (n < 1 || n > int(table->field_count)) return false;
  return n == table->null_flags_field || (table->fields[n - 1].flags & DBF_FIELD_SYSTEM) != 0;
}

int shown_field_count(const DbfTable *table) {
  int count = 0;
  for (int n = 1; n <= int(table->field_count); n++)
    if (!field_hidden(table, int16_t(n))) count++;
  return count;
}

char field_display_value(const DbfTable *table, int16_t n, char *out) {
  return record_display_value(table, table->record, n, out);
}

FieldShown field_shown_form(const DbfTable *table, int16_t n) {
  const DbfField &field = table->fields[n - 1];
  // A memo is searched in its text, a null one pointing to none.
  if (field.type == 'M') return SHOWN_AS_MEMO;
  if (field.null_bit >= 0 && table->null_flags_field != 0) return SHOWN_OTHERWISE;
  if (field.type == 'D') return SHOWN_AS_DATE;
  if (field.type == 'G') return SHOWN_OTHERWISE;
  // The types format_binary_value turns into text.
  if (table->kind.kind == DBF_KIND_VISUAL_FOXPRO && field.type != 0 && strchr("IBYTVQW0", field.type))
    return SHOWN_OTHERWISE;
  return SHOWN_AS_STORED;
}

char record_display_value(const DbfTable *table, const uint8_t *record, int16_t n, char *out) {
  if (table->state == DBF_CLOSED || n < 1 || n > int(table->field_count)) {
    out[0] = '\0';
    return 0;
  }
  const DbfField &field = table->fields[n - 1];
  const char type = field.type;
  // A field may be up to 255 bytes long; the display keeps the first 254.
  size_t length = field.length;
  const void *nul = memchr(record + field.place, 0, length);
  if (nul) length = size_t(static_cast<const uint8_t *>(nul) - (record + field.place));
  if (length > size_t(DBF_MAX_FIELD_TEXT)) length = DBF_MAX_FIELD_TEXT;
  memcpy(out, record + field.place, length);
  out[length] = '\0';
  // A null value shows blank, whatever its bytes.
  if (dbf_field_is_null(table, record, n)) {
    out[0] = '\0';
    return type;
  }
  if (table->kind.kind == DBF_KIND_VISUAL_FOXPRO && format_binary_value(field, record + field.place, out))
    return type;
  // FoxPro 2's OLE objects, kept in the memo file.
  if (type == 'G' && table->kind.kind == DBF_KIND_FOXPRO) memcpy(out, "GENERAL", 8);
  if (type == 'D') format_date_value(out);
  if (type == 'M') format_memo_value(out);
  return type;
}
