// Typed entry of field values: one routine per field type, each printing what it
// expects, reading the caller's answer and leaving the field's text in the entry
// buffer. The checks and layouts behind them are pure functions on plain text.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest line the caller can type for one answer is ENTRY_INPUT_CAPACITY - 1
// characters. The entry buffer is larger: it must also hold a value padded to the
// longest field (255), a numeric zero laid out with up to 255 decimals ("0." and the
// zeros), and the joined pieces of a date built from three whole answers.
constexpr int ENTRY_INPUT_CAPACITY = 78;
constexpr int ENTRY_VALUE_SIZE = 512;

// ---- Character and logical values (entry_char.cpp) -------------------------

// Width of the ruler drawn above a character answer: the field length up to 78,
// 77 for longer fields.
int character_ruler_width(int length);
// Appends spaces to value until it holds length characters (never beyond size - 1).
// A longer value is left as it is.
void pad_character_value(char *value, size_t size, int length);
// The stored value of a logical answer key: 'Y', 'T', 'N' or 'F' for those keys in
// either case, ' ' for any other key.
char logical_value(char key);

// ---- Date values (entry_date.cpp) --------------------------------------------

// The number formed by the leading decimal digits of text (0 when there are none);
// saturates instead of overflowing.
uint32_t leading_number(const char *text);
// Range checks of the three answers. An empty year or month always passes. A year is
// two digits (00 to 99, the years 1900 to 1999) or four (1000 to 9999).
bool year_answer_ok(const char *answer);
bool month_answer_ok(const char *answer);
// A day up to 31 that the month it falls in has: the month of the typed year and
// month piece, each of today ("YYYYMMDD") where left open, February 29 only in leap
// years. An empty day or 0 stands for today's day, which the month must have too.
bool day_answer_ok(const char *answer, const char *year_answer, const char *month_piece, const char *today);
// The month a day answer falls in, as day_answer_ok reads it: its year and month
// (1 to 12) and the days it has.
struct AnswerMonth {
  int year;
  int month;
  int days;
};
AnswerMonth answer_month(const char *year_answer, const char *month_piece, const char *today);
// The days of a month (1 to 12) in a year of the Gregorian calendar.
int days_in_month(int year, int month);
// The year piece of a year answer: an answer of digits only worth up to 99 gives
// "19" and its two digits ("099" gives "1999"), a four-digit year stays as typed,
// otherwise "19" and the answer.
void year_piece(const char *answer, char *piece, size_t size);
// The month or day piece of an answer: an answer of digits only worth up to 99 gives
// its two digits ("7" gives "07", "001" gives "01"), so that the date stored is the
// date checked; "" gives "0"; otherwise "0" in front of a one-character answer below
// 10, or the answer itself.
void date_piece(const char *answer, char *piece, size_t size);
// Puts the date together from the year answer and the month and day pieces; today is
// "YYYYMMDD". With a typed year and month and day pieces above 0 the result is the
// year piece, the month piece and the day piece joined;
// otherwise exactly eight characters, each part from today where it was left open.
void assemble_date(const char *year_answer, const char *month_piece, const char *day_piece, const char *today,
                   char *out, size_t size);
// When any of the first eight characters of value is not a digit, value becomes " ".
void check_date_digits(char *value);

// ---- Numeric values (entry_numeric.cpp) --------------------------------------

// Places in front of the point: length without decimals, else length - decimals - 1.
// May be 0 or negative for odd descriptors; then only zero is accepted.
int numeric_integer_places(int length, int decimals);
// Checks a numeric answer (commas already allowed as the point) and lays it out
// right-aligned in length characters with the fraction filled to decimals digits.
// Returns false when the answer is refused; out is then "". An empty answer is zero.
bool numeric_layout(const char *answer, int length, int decimals, char *out, size_t size);
// Why a numeric answer is refused, or NUMERIC_OK with out laid out as numeric_layout
// does. A leading minus counts as a place in front of the point; a negative zero is
// zero.
enum NumericCheck {
  NUMERIC_OK,
  NUMERIC_NOT_A_NUMBER,       // letters, a second point, a sign not in front
  NUMERIC_LEADING_ZERO,       // "05": written with a zero in front
  NUMERIC_TOO_WIDE,           // more places in front of the point than the field has
  NUMERIC_TOO_MANY_DECIMALS,  // more decimals than the field keeps
};
NumericCheck numeric_check(const char *answer, int length, int decimals, char *out, size_t size);
// The reason of a refusal as the caller reads it, on one line of at most 39 columns
// ("Too wide: width 8, 2 decimals").
void numeric_refusal_text(NumericCheck check, int length, int decimals, char *text, size_t size);

// ---- The screen's width -------------------------------------------------------

// Where a routine's lines go: the caller's screen width (0: not known) and the
// column its first line starts in (after the field's name in Add, 0 in Edit). On a
// screen of 80 columns or more every line is laid out as on 80; on a narrower one
// no line reaches the last column: the headings take a shorter form where the long
// one does not fit, and an answer longer than its line's room scrolls in a window
// (host_input_window) instead of wrapping.
struct EntryScreen {
  uint16_t columns;
  int start;
};

// The window of an answer typed from column on: 0 (no bound) on 80 columns and more
// or where every answer fits, else the room up to the last column.
int entry_answer_window(const EntryScreen &screen, int column);
// Whether text of width columns, printed from column on, leaves the last column free.
bool entry_fits(const EntryScreen &screen, int column, int width);

// ---- The entry routines -----------------------------------------------------
// Each prints at the cursor and leaves its result in value, a buffer of
// ENTRY_VALUE_SIZE bytes. Every answer is a line of the line editor (host_edit_line),
// as long as the field takes and never longer; an answer the field cannot take is
// refused with its reason on one line, and asked for again.
//
// In Add (current is nullptr) the lines start empty. An empty answer at a question
// number below 2 leaves "" (the caller abandoning the entry); from 2 on it stands
// for a blank value, today's date or zero.
//
// In Edit, current is the field's value as the record holds it (NUL-ended): each line
// starts from it, the cursor at its end, and the heading names the key that empties a
// line (HOST_KEY_CLEAR). Lines left as they started return ENTRY_KEPT: the field keeps
// its bytes, value is not set. An emptied line (a date's emptied year) leaves "": a
// blank field. question_number plays no part.
enum EntryResult { ENTRY_TYPED, ENTRY_KEPT };

EntryResult enter_character_field(char *value, int length, int16_t question_number, const EntryScreen &screen,
                                  const char *current = nullptr);
EntryResult enter_logical_field(char *value, const EntryScreen &screen, const char *current = nullptr);
EntryResult enter_date_field(char *value, int16_t question_number, const EntryScreen &screen,
                             const char *current = nullptr);
EntryResult enter_numeric_field(char *value, int length, int decimals, int16_t question_number,
                                const EntryScreen &screen, const char *current = nullptr);

// ---- What the routines share (entry_line.cpp) ---------------------------------

// How long a refusal's reason stands before its line is cleared for the next try.
constexpr int ENTRY_REFUSAL_MS = 1500;
// The room of an answer's line from column on: up to the last column but one of the
// caller's screen (of 80 on wider ones), at least 2.
int entry_line_room(const EntryScreen &screen, int column);
// One answer in yellow: the line starts as start holds it ("" for none) and is
// edited in room columns; capacity bounds its bytes (at most ENTRY_VALUE_SIZE).
void entry_line(char *value, int capacity, int room, const char *start);
// A refused answer's reason: the answer's line is written over with it in light red,
// cut to the screen's room, and after a while cleared; the cursor is then at the
// line's start.
void entry_refusal(const EntryScreen &screen, const char *reason);
// The reminder an Edit heading ends with where it fits after column: "  Ctrl-Y
// empties".
void entry_clear_hint(const EntryScreen &screen, int column);
// Prints the " format: ###.##" pattern of a numeric field; compact, it counts the
// places instead (" format: 27#.2#"), for a screen too narrow for the pattern.
void show_numeric_format(int length, int decimals, bool compact = false);
// The columns " format: " and the pattern take.
int numeric_format_width(int length, int decimals, bool compact);
