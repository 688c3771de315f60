// How a field's stored text is shown: pure functions from the record's bytes to the
// text the record view, List and Find show and compare against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"

// A buffer for one field's display text, NUL included.
constexpr int FIELD_TEXT_SIZE = DBF_MAX_FIELD_TEXT + 1;
// Every character the display form of an eight-digit date can hold: a text with any
// other character is in a date field's display only when it is in its stored text.
constexpr const char DATE_DISPLAY_CHARACTERS[] = "0123456789/ ()YMD";

// The display form of a date field's length bytes (cut at a NUL, and to
// DBF_MAX_FIELD_TEXT) into out (FIELD_TEXT_SIZE bytes, NUL-terminated); returns its
// length.
// - Eight digits (blanks may follow): the date as every screen shows one,
//   "96/12/31 (Y/M/D)" for the years 1900 to 1999 (the years a two-digit year typed
//   at the date entry means, so that what is shown can be typed back), any other
//   year with its four digits, "2026/12/22 (Y/M/D)".
// - Blanks only, or nothing: the empty date "  /  /  ".
// - Anything else (letters, a partial date): the stored text as it stands.
size_t format_date_display(const uint8_t *bytes, size_t length, char *out);
// A buffer for a date's display form from numbers, NUL included: "2155/255/255 (Y/M/D)".
constexpr int DATE_TEXT_SIZE = 21;
// The header's date of last update (the year byte counts from 1900) as every date
// shows: "96/05/17 (Y/M/D)" for the years 1900 to 1999, "2024/05/17 (Y/M/D)" after
// them. Returns the length written.
size_t format_header_date(uint8_t year_byte, uint8_t month, uint8_t day,
                          char (&out)[DATE_TEXT_SIZE]);
// Rewrites a date field's text in place (a buffer of FIELD_TEXT_SIZE bytes).
void format_date_value(char *text);
// A memo field always shows as "MEMO".
void format_memo_value(char *text);
// Whether field n is never shown to the caller: Visual FoxPro's null flags (which
// hold bits about the other fields, not a value) and any other system field.
bool field_hidden(const DbfTable *table, int16_t n);
// The fields that are not hidden.
int shown_field_count(const DbfTable *table);
// Field n of the table's record buffer as shown (FIELD_TEXT_SIZE bytes at out, cut to
// DBF_MAX_FIELD_TEXT bytes and at a NUL), with dates and memos in their display form, Visual FoxPro's
// binary fields in a readable one, and a null value blank: the text every screen
// shows for field n.
char field_display_value(const DbfTable *table, int16_t n, char *out);
// The same for a record of the table whose bytes lie elsewhere (a block read ahead).
char record_display_value(const DbfTable *table, const uint8_t *record, int16_t n, char *out);

// How field n's display comes from its stored bytes, for a search that looks at the
// bytes where it can: as they are (up to a NUL, cut to DBF_MAX_FIELD_TEXT), as a
// date's form, as a memo, or otherwise (binary values, placeholder words, a field
// that may be null), where only the display itself can tell.
enum FieldShown { SHOWN_AS_STORED, SHOWN_AS_DATE, SHOWN_AS_MEMO, SHOWN_OTHERWISE };
FieldShown field_shown_form(const DbfTable *table, int16_t n);
