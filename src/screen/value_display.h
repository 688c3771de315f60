// How a field's stored text is shown: pure functions from the record's bytes to the
// text the record view, List and Find show and compare against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"

// Room for the display form of any date field's text, NUL included.
constexpr int DATE_DISPLAY_SIZE = 32;
// A buffer for one field's display text.
constexpr int FIELD_TEXT_SIZE = DBF_MAX_FIELD_TEXT + 1;

// The display form of a date field's length bytes (cut at a NUL) into out (at least
// DATE_DISPLAY_SIZE bytes, NUL-terminated); returns its length. An empty date (first
// character a space) shows as "  /  /  ", any other as "YY/MM/DD (Y/M/D)" with the
// year counted from 1900.
size_t format_date_display(const uint8_t *bytes, size_t length, char *out);
// Rewrites a date field's text in place (a buffer of FIELD_TEXT_SIZE bytes).
void format_date_value(char *text);
// A memo field always shows as "MEMO".
void format_memo_value(char *text);
// Copies field n of the table's record buffer into out (FIELD_TEXT_SIZE bytes), cut
// to DBF_MAX_FIELD_TEXT bytes, and gives back the type letter (0 when out of range).
char fetch_field_value(const DbfTable *table, int16_t n, char *out);
// As fetch_field_value, with dates and memos in their display form: the text every
// screen shows for field n.
char field_display_value(const DbfTable *table, int16_t n, char *out);
