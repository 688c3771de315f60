// Screens narrower than the 80 columns the door's screens were laid out for: which
// screens are, and the program's text and the data fitted to them.
#pragma once

#include <cstddef>
#include <cstdint>

// A known width below 80. On such a screen a line that would reach the last column
// is laid out anew, cut or shortened so that the last column stays free and nothing
// wraps; 80 columns and more, or a width not known, get every screen as it is laid
// out for 80.
constexpr bool screen_narrow(uint16_t columns) { return columns > 0 && columns < 80; }

// The columns a line may fill on a narrow screen: all but the last.
constexpr int screen_room(uint16_t columns) { return int(columns) - 1; }

// The widest line of the program's own text (ASCII, one byte a column; "\r" and
// "\n" end a line).
constexpr int text_widest_line(const char *text) {
  int widest = 0;
  int line = 0;
  for (const char *p = text; *p; p++) {
    if (*p == '\r' || *p == '\n')
      line = 0;
    else if (++line > widest)
      widest = line;
  }
  return widest;
}

// The program's text in the form the screen has room for: full, unless the screen
// is narrow and a line of full would reach its last column; then short_form.
constexpr const char *fitted_text(const char *full, const char *short_form, uint16_t columns) {
  return !screen_narrow(columns) || text_widest_line(full) <= screen_room(columns) ? full : short_form;
}

// The columns a text of data fills: one a byte, in UTF-8 one a character.
size_t data_columns(const char *text, bool utf8);

// Prints data (a %s argument) cut to at most width columns, padded with blanks to
// width where pad is set. The host counts a UTF-8 text's characters, not its bytes.
void print_data_cut(const char *text, int width, bool pad);

// Whether a value shown in width columns is cut there: the columns it fills, the
// blanks at its end aside, are more.
bool value_cut(const char *text, int width, bool utf8);
// Prints a value (data) in width columns, padded with blanks: one cut there ends in
// "..." in the colour it is printed in, in place of its last three columns, so that
// the caller can tell a cut value from a short one. Every screen that fits a value to
// the caller's width prints it so.
void print_value(const char *text, int width, bool utf8);
