// Words on a screen narrower than 80 columns: a line the door says to the caller
// (a notice, a help line) broken at its spaces so that no row reaches the screen's
// last column, where the terminal would wrap it by itself.
#pragma once

#include <cstdint>

#include "screen/screen_width.h"

// One line of words (no line break in it; shown as data is, its bytes counted as
// columns) on the caller's screen, from column start of the cursor's row on: as it
// is on 80 columns and more or where it fits, else from the next row (unless start
// is 0) broken at spaces into rows of at most columns - 1, joined by "\r\n". Ends
// after its last word.
void print_wrapped(const char *text, uint16_t columns, int start = 0);
