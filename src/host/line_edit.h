// The line editor behind every typed answer: a line of text in the data's code page,
// the cursor in it and the window of columns it shows in. Pure: a key goes in, the
// line changes and the drawing that brings the caller's screen up to date comes out;
// host_edit_line reads the keys and sends the drawing.
//
// A column shows one character (one decoded unit of the code page), or a mark: '<'
// in the first column while text lies before the window, '>' in the last while text
// lies after it (windows of 4 columns and more). The cursor may stand in the column
// after the window only at the line's end.
#pragma once

#include <cstddef>

#include "host/codepage.h"
#include "screen/host_services.h"

struct LineEdit {
  const HostCodepage *codepage;
  char *text;   // length bytes and a NUL
  size_t room;  // the most bytes the line takes
  size_t length;
  size_t cursor;   // a character's first byte, or length
  size_t columns;  // the window; 0: no bound
  size_t first;    // the first byte the window shows
  // The screen as the last drawing left it: the columns it filled from the line's
  // start, and the cursor's column.
  size_t shown;
  size_t cursor_column;
};

// The output that brings the screen from the last drawing to the line as it is now:
// back columns to the left ('\b'), the window's columns [from, to) printed
// (line_edit_cell), blanks spaces over what showed beyond, then back_after columns
// to the left again.
struct LineDraw {
  size_t back;
  size_t from;
  size_t to;
  size_t blanks;
  size_t back_after;
};

// What one column of the window shows: a mark ('<' or '>'), or the bytes
// [start, start + count) of the text.
struct LineCell {
  char mark;
  size_t start;
  size_t count;
};

enum LineEditResult {
  LINE_EDIT_GOES_ON,  // the key was taken (or meant nothing)
  LINE_EDIT_REFUSED,  // a character with no room left: the line is as it was
  LINE_EDIT_DONE,     // Enter
};

// Starts a line on text (a buffer of capacity bytes, capacity >= 1) as it holds it,
// up to its NUL or the buffer's end, cut to capacity - 1 bytes at a whole character, the cursor at its end;
// draw is the first drawing, from the line's start. The window shows as much of a long line's end as it
// holds.
void line_edit_start(LineEdit *e, const HostCodepage *codepage, char *text, size_t capacity, size_t columns,
                     LineDraw *draw);
// One key (host_get_text_key's kind): Enter, '\b' (the character before the
// cursor), HOST_KEY_DELETE (the one under it), HOST_KEY_LEFT, HOST_KEY_RIGHT,
// HOST_KEY_HOME, HOST_KEY_END, HOST_KEY_CLEAR (the whole line), or a character's
// bytes, put in at the cursor. draw is set for every key, empty when nothing moved.
LineEditResult line_edit_key(LineEdit *e, const HostTextKey &key, LineDraw *draw);
// What column (from 0) of the window shows now.
LineCell line_edit_cell(const LineEdit *e, size_t column);
