// Shared output helpers over the host services.
#pragma once

#include <cstdint>

// Text from now on in this pair of PC colours; nothing is sent when the terminal
// shows it already.
void set_colour(int foreground, int background);
void clear_screen();
char get_key();
// Repeats get_key() until the key is one of the characters of set (case-sensitive).
char get_key_from(const char *set);
void erase_cursor();
// Prints the program's own text (with its line ends and box characters), once or n
// times.
void print_text(const char *text);
void repeat_text(const char *text, int n);
// Blanks the line the cursor is on and leaves the cursor at its start: one short of
// the screen's width in spaces, 79 on a screen of 80 or more (or of a width not
// known, 0), so that the terminal never wraps them onto the next row.
void clear_line(uint16_t columns);
// Today's local date as "YYYYMMDD" into a buffer of at least 9 bytes.
void today_text(char *buffer);
// A typed answer read as a decimal number: leading blanks, one sign, then the
// digits up to the first other character; no digits gives 0. Saturates far beyond
// any record or field number instead of wrapping.
int64_t answer_number(const char *answer);
// A short pause after a notice; reads no key.
void short_delay();
