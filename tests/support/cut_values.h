// Values a screen cuts at the caller's width, and what a cut one looks like: its first
// columns, then "..." in the value's colour.
#pragma once

#include <cstddef>
#include <string>

#include "support/screen.h"

// A value of n characters, each told apart from its neighbours: "x" (a text Find can
// look for) and then letters (in UTF-8 umlauts) that hold no "x".
std::string cut_test_value(size_t n, bool utf8);

// The first n characters of a UTF-8 or single-byte text.
std::string first_characters(const std::string &text, size_t n, bool utf8);

// A value of so many characters as a line of width columns shows it: whole where it
// fits, else its first width - 3 characters and "...".
std::string shown_cut(const std::string &value, size_t characters, size_t width, bool utf8);

// Checks the value's row behind its head: its text, the value's colour (fg; -1: any)
// and the mark (where there is one) in the colour of the value's first character.
void expect_value_row(const Screen &screen, int row, const std::string &head, const std::string &value,
                      size_t characters, size_t width, bool utf8, int fg);
