// The field types' rows and the functions that make each type's shown text. The
// date form is built byte by byte rather than through snprintf: Find builds it for
// every date field of every record it scans (for texts that a date's shown form can
// hold).
#include "table/dbf_types.h"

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

size_t format_header_date(uint8_t year_byte, uint8_t month, uint8_t day, char (&out)[DATE_TEXT_SIZE]) {
  const char *end = put_date(out, 1900 + year_byte, month, day);
  return static_cast<size_t>(end - out);
}

void format_date_value(char *text) {
  char shown[DBF_FIELD_TEXT_SIZE];
  format_date_display(reinterpret_cast<const uint8_t *>(text), strnlen(text, DBF_FIELD_TEXT_SIZE - 1), shown);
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

constexpr size_t SIZE = DBF_FIELD_TEXT_SIZE;

bool show_date(const DbfField &, const uint8_t *bytes, size_t length, char *out) {
  format_date_display(bytes, length, out);
  return true;
}

bool show_word(const char *word, char *out) {
  memcpy(out, word, strlen(word) + 1);
  return true;
}

bool show_memo(const DbfField &, const uint8_t *, size_t, char *out) { return show_word("MEMO", out); }
// FoxPro's OLE objects, kept in the memo file.
bool show_general(const DbfField &, const uint8_t *, size_t, char *out) { return show_word("GENERAL", out); }
bool show_varchar(const DbfField &, const uint8_t *, size_t, char *out) { return show_word("VARCHAR", out); }
bool show_varbinary(const DbfField &, const uint8_t *, size_t, char *out) {
  return show_word("VARBINARY", out);
}
bool show_blob(const DbfField &, const uint8_t *, size_t, char *out) { return show_word("BLOB", out); }
// The null flags are bits about the other fields, never shown.
bool show_nothing(const DbfField &, const uint8_t *, size_t, char *out) { return show_word("", out); }

// Visual FoxPro's binary numbers in a readable form: integers, doubles with the
// field's decimals, currency with four; date and time in the dates rule.
bool show_integer(const DbfField &, const uint8_t *bytes, size_t length, char *out) {
  if (length != 4) return false;
  snprintf(out, SIZE, "%ld", long(get32(bytes)));
  return true;
}

bool show_double(const DbfField &field, const uint8_t *bytes, size_t length, char *out) {
  if (length != 8) return false;
  double value;
  uint64_t bits = uint64_t(get64(bytes));
  memcpy(&value, &bits, sizeof value);
  snprintf(out, SIZE, "%.*f", field.decimals > 15 ? 15 : int(field.decimals), value);
  return true;
}

bool show_currency(const DbfField &, const uint8_t *bytes, size_t length, char *out) {
  if (length != 8) return false;
  const int64_t value = get64(bytes);
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  snprintf(out, SIZE, "%s%llu.%04llu", value < 0 ? "-" : "", (unsigned long long)(magnitude / 10000),
           (unsigned long long)(magnitude % 10000));
  return true;
}

bool show_datetime(const DbfField &, const uint8_t *bytes, size_t length, char *out) {
  if (length != 8) return false;
  const int32_t day = get32(bytes);
  const int32_t ms = get32(bytes + 4);
  if (day <= 0) {
    memcpy(out, "  /  /  ", 9);
    return true;
  }
  char digits[9];
  julian_day_digits(day, digits);
  size_t shown = format_date_display(reinterpret_cast<const uint8_t *>(digits), 8, out);
  const int32_t seconds = ms < 0 ? 0 : (ms + 500) / 1000;
  snprintf(out + shown, SIZE - shown, " %02d:%02d:%02d", int(seconds / 3600 % 100), int(seconds / 60 % 60),
           int(seconds % 60));
  return true;
}

constexpr uint8_t ALL = DBF_KINDS_ALL;
constexpr uint8_t FOXPRO = dbf_kind_bit(DBF_KIND_FOXPRO) | dbf_kind_bit(DBF_KIND_VISUAL_FOXPRO);
constexpr uint8_t VISUAL = dbf_kind_bit(DBF_KIND_VISUAL_FOXPRO);

}  // namespace

// dBASE IV and FoxPro write their tables without memos as dBASE III tables (0x03),
// so that the letters of every kind's plain values are named by every kind.
const DbfFieldType DBF_FIELD_TYPES[] = {
    // letter, kinds, name, show function, find form, entry, shown width, memo_text,
    // null_flags, length_bit
    {'C', ALL, "Character", nullptr, SHOWN_AS_STORED, FIELD_ENTRY_CHARACTER, 0, false, false, false},
    {'N', ALL, "Numeric", nullptr, SHOWN_AS_STORED, FIELD_ENTRY_NUMERIC, 0, false, false, false},
    // Floating-point numbers are stored as N's are, as digits.
    {'F', ALL, "Float", nullptr, SHOWN_AS_STORED, FIELD_ENTRY_NUMERIC, 0, false, false, false},
    {'D', ALL, "Date", show_date, SHOWN_AS_DATE, FIELD_ENTRY_DATE, 18, false, false, false},
    {'L', ALL, "Logical", nullptr, SHOWN_AS_STORED, FIELD_ENTRY_LOGICAL, 0, false, false, false},
    {'M', ALL, "Memo", show_memo, SHOWN_AS_MEMO, FIELD_ENTRY_MEMO, 4, true, false, false},
    {'G', FOXPRO, "General", show_general, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 7, false, false, false},
    // A picture's block number, as stored.
    {'P', FOXPRO, "Picture", nullptr, SHOWN_AS_STORED, FIELD_ENTRY_NONE, 0, false, false, false},
    {'I', VISUAL, "Integer", show_integer, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 11, false, false, false},
    {'B', VISUAL, "Double", show_double, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 254, false, false, false},
    {'Y', VISUAL, "Currency", show_currency, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 21, false, false, false},
    {'T', VISUAL, "DateTime", show_datetime, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 27, false, false, false},
    {'V', VISUAL, "Varchar", show_varchar, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 7, false, false, true},
    {'Q', VISUAL, "Varbinary", show_varbinary, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 9, false, false, true},
    {'W', VISUAL, "Blob", show_blob, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 4, false, false, false},
    {'0', VISUAL, "Null flags", show_nothing, SHOWN_OTHERWISE, FIELD_ENTRY_NONE, 0, false, true, false},
};
const size_t DBF_FIELD_TYPE_COUNT = sizeof DBF_FIELD_TYPES / sizeof DBF_FIELD_TYPES[0];

namespace {
const DbfFieldType UNKNOWN_TYPE = {'?', 0,     "unknown", nullptr, SHOWN_AS_STORED, FIELD_ENTRY_NONE,
                                   0,   false, false,     false};
}  // namespace

const DbfFieldType &dbf_field_type(DbfKind kind, char letter) {
  for (const DbfFieldType &row : DBF_FIELD_TYPES)
    if (row.letter == letter && (row.kinds & dbf_kind_bit(kind))) return row;
  return UNKNOWN_TYPE;
}

const DbfFieldType &dbf_field_type_of(const DbfTable *table, int16_t n) {
  if (n < 1 || n > int(table->field_count)) return UNKNOWN_TYPE;
  return dbf_field_type(table->kind.kind, table->fields[n - 1].type);
}
