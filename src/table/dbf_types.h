// The field types: one row per type letter, saying which table kinds name it, how
// its stored bytes become the text every screen shows, which form Find matches, and
// how Add and Edit enter a value. The layers above the table ask a field's row
// (dbf_field_type_of) and never test a type letter themselves, so that a new type
// is one row here and the functions it names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"

// A buffer for one field's shown text, NUL included.
constexpr int DBF_FIELD_TEXT_SIZE = DBF_MAX_FIELD_TEXT + 1;

// A table kind as a bit of a row's kinds.
constexpr uint8_t dbf_kind_bit(DbfKind kind) { return uint8_t(1u << unsigned(kind)); }
constexpr uint8_t DBF_KINDS_ALL =
    uint8_t(dbf_kind_bit(DBF_KIND_DBASE3) | dbf_kind_bit(DBF_KIND_DBASE4) | dbf_kind_bit(DBF_KIND_FOXPRO) |
            dbf_kind_bit(DBF_KIND_VISUAL_FOXPRO));

// How a field's shown text comes from its stored bytes, for a search that looks at
// the bytes where it can: as they are (up to a NUL, cut to DBF_MAX_FIELD_TEXT), as a
// date's form, as a memo (its text in the memo file), or otherwise (binary values,
// placeholder words), where only the shown text itself can tell.
enum FieldShown : uint8_t { SHOWN_AS_STORED, SHOWN_AS_DATE, SHOWN_AS_MEMO, SHOWN_OTHERWISE };

// How Add and Edit enter a value of the type: not at all, or through the entry of
// character, numeric, date or logical values, or the memo editor.
enum FieldEntry : uint8_t {
  FIELD_ENTRY_NONE,
  FIELD_ENTRY_CHARACTER,
  FIELD_ENTRY_NUMERIC,
  FIELD_ENTRY_DATE,
  FIELD_ENTRY_LOGICAL,
  FIELD_ENTRY_MEMO,
};

// Makes the shown text of a field's stored bytes (length of them) at out
// (DBF_FIELD_TEXT_SIZE bytes), which holds the stored text already, cut at a NUL and
// to DBF_MAX_FIELD_TEXT. False where the bytes hold no value of the type (a binary
// field of another width): out is then left as it is.
using FieldShowFunction = bool (*)(const DbfField &field, const uint8_t *bytes, size_t length, char *out);

struct DbfFieldType {
  char letter;
  uint8_t kinds;           // dbf_kind_bit of each table kind that names the letter
  const char *name;        // the type's name in its kinds' own words
  FieldShowFunction show;  // nullptr: shown as stored
  FieldShown find_form;    // SHOWN_AS_STORED exactly where show is nullptr
  FieldEntry entry;
  // The widest text show makes (a longer stored text shows where show gives up: the
  // field's length bounds it); 0 where the type is shown as stored.
  uint8_t shown_width;
  bool memo_text;   // holds the block number of a text in the memo file (the Memo
                    // command shows it; Add and Edit give it to the memo editor)
  bool null_flags;  // Visual FoxPro's null-flags column: bits about other fields
  bool length_bit;  // takes a bit of the null flags for its length (varchar and
                    // varbinary), in front of its own null bit
};

// Every row, and how many there are.
extern const DbfFieldType DBF_FIELD_TYPES[];
extern const size_t DBF_FIELD_TYPE_COUNT;
// The row of letter in a table of kind; where the kind names no such letter, the row
// of an unknown type: shown as stored, never entered.
const DbfFieldType &dbf_field_type(DbfKind kind, char letter);
// The row of field n (from 1) of the table; the unknown type's for a number out of
// range.
const DbfFieldType &dbf_field_type_of(const DbfTable *table, int16_t n);

// ---- Dates as every screen shows them ----------------------------------------

// Every character the shown form of an eight-digit date can hold: a text with any
// other character is in a date field's shown text only when it is in its stored text.
constexpr const char DATE_DISPLAY_CHARACTERS[] = "0123456789/ ()YMD";

// The shown form of a date field's length bytes (cut at a NUL, and to
// DBF_MAX_FIELD_TEXT) into out (DBF_FIELD_TEXT_SIZE bytes, NUL-terminated); returns
// its length.
// - Eight digits (blanks may follow): the date as every screen shows one,
//   "96/12/31 (Y/M/D)" for the years 1900 to 1999 (the years a two-digit year typed
//   at the date entry means, so that what is shown can be typed back), any other
//   year with its four digits, "2026/12/22 (Y/M/D)".
// - Blanks only, or nothing: the empty date "  /  /  ".
// - Anything else (letters, a partial date): the stored text as it stands.
size_t format_date_display(const uint8_t *bytes, size_t length, char *out);
// A buffer for a date's shown form from numbers, NUL included: "2155/255/255 (Y/M/D)".
constexpr int DATE_TEXT_SIZE = 21;
// The header's date of last update (the year byte counts from 1900) as every date
// shows: "96/05/17 (Y/M/D)" for the years 1900 to 1999, "2024/05/17 (Y/M/D)" after
// them. Returns the length written.
size_t format_header_date(uint8_t year_byte, uint8_t month, uint8_t day, char (&out)[DATE_TEXT_SIZE]);
// Rewrites a date field's text in place (a buffer of DBF_FIELD_TEXT_SIZE bytes).
void format_date_value(char *text);
// A memo field always shows as "MEMO".
void format_memo_value(char *text);
