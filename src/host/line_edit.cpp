// The line editor: the line, its cursor and its window, key by key.
#include "host/line_edit.h"

#include <cstdint>
#include <cstring>

namespace {

// No column needs printing again.
constexpr size_t NO_COLUMN = SIZE_MAX;

// Bytes of the character at at (0 at the end).
size_t unit_length(const LineEdit *e, size_t at) {
  if (at >= e->length) return 0;
  uint32_t cp = 0;
  return host_codepage_decode(e->codepage, reinterpret_cast<const uint8_t *>(e->text) + at, e->length - at,
                              &cp);
}

size_t next_start(const LineEdit *e, size_t at) { return at + unit_length(e, at); }

// The start of the character before at (at > 0). The text is read from its start,
// so that a broken UTF-8 sequence is split where the screen's decoder splits it.
size_t previous_start(const LineEdit *e, size_t at) {
  size_t last = 0;
  for (size_t p = 0; p < at; p = next_start(e, p)) last = p;
  return last;
}

size_t characters(const LineEdit *e, size_t from, size_t to) {
  size_t n = 0;
  for (size_t p = from; p < to; p = next_start(e, p)) n++;
  return n;
}

// The start of the character count characters before at, or 0.
size_t back_characters(const LineEdit *e, size_t at, size_t count) {
  for (size_t i = 0; i < count && at > 0; i++) at = previous_start(e, at);
  return at;
}

// What the window shows from first on.
struct View {
  bool left;             // '<' in the first column
  bool right;            // '>' in the last column
  size_t end;            // the byte after the last character shown
  size_t cells;          // columns filled
  size_t cursor_column;  // meaningful when the cursor is not before first
};

View view_of(const LineEdit *e, size_t first) {
  View v = {};
  if (e->columns == 0) {
    v.end = e->length;
    v.cells = characters(e, 0, e->length);
    v.cursor_column = characters(e, 0, e->cursor);
    return v;
  }
  v.left = first > 0;
  const size_t room = e->columns - (v.left ? 1 : 0);
  const size_t rest = characters(e, first, e->length);
  if (rest <= room) {
    v.end = e->length;
    v.cells = (v.left ? 1 : 0) + rest;
  } else {
    v.right = e->columns >= 4;
    const size_t shown = room - (v.right ? 1 : 0);
    v.end = first;
    for (size_t i = 0; i < shown; i++) v.end = next_start(e, v.end);
    v.cells = v.right ? e->columns : (v.left ? 1 : 0) + shown;
  }
  v.cursor_column = (v.left ? 1 : 0) + (e->cursor >= first ? characters(e, first, e->cursor) : 0);
  return v;
}

// The cursor stands on a character the window shows, or after the line's end with
// the end in the window; a '<' alone is no view of the line.
bool shows_cursor(const LineEdit *e, size_t first) {
  if (e->columns == 0) return true;
  const View v = view_of(e, first);
  if (e->cursor < first || (v.left && first >= e->length)) return false;
  return e->cursor < v.end || (e->cursor == e->length && v.end == e->length);
}

// A first byte for a window that no longer shows the cursor: the whole line where
// it fits, else the cursor half a window in.
size_t scrolled_first(const LineEdit *e) {
  if (characters(e, 0, e->length) <= e->columns) return 0;
  const size_t half = e->columns / 2 > 0 ? e->columns / 2 : 1;
  size_t first = back_characters(e, e->cursor, half);
  while (!shows_cursor(e, first) && first < e->cursor) first = next_start(e, first);
  return first;
}

// The drawing after a change whose first changed column (in the view as it was) is
// dirty, NO_COLUMN when only the cursor moved.
void draw_change(LineEdit *e, size_t dirty, LineDraw *d) {
  if (!shows_cursor(e, e->first)) {
    e->first = scrolled_first(e);
    dirty = 0;
  }
  const View v = view_of(e, e->first);
  const size_t old_column = e->cursor_column;
  *d = LineDraw{};
  if (dirty == NO_COLUMN) {
    // The columns stay as they are: the cursor goes back, or forward over them.
    if (v.cursor_column < old_column) {
      d->back = old_column - v.cursor_column;
    } else {
      d->from = old_column;
      d->to = v.cursor_column;
    }
  } else {
    size_t start = dirty < old_column ? dirty : old_column;
    if (v.cursor_column < start) start = v.cursor_column;
    d->back = old_column - start;
    d->from = start;
    d->to = v.cells;
    d->blanks = e->shown > v.cells ? e->shown - v.cells : 0;
    d->back_after = v.cells + d->blanks - v.cursor_column;
    e->shown = v.cells;
  }
  e->cursor_column = v.cursor_column;
}

// Takes the bytes [from, to) out of the line; a window that began inside them or
// after them keeps its first character where it can. Returns whether it moved.
bool erase(LineEdit *e, size_t from, size_t to) {
  memmove(e->text + from, e->text + to, e->length - to);
  e->length -= to - from;
  e->text[e->length] = '\0';
  if (e->cursor >= to)
    e->cursor -= to - from;
  else if (e->cursor > from)
    e->cursor = from;
  if (e->first <= from) return false;
  e->first = e->first >= to ? e->first - (to - from) : from;
  return true;
}

}  // namespace

void line_edit_start(LineEdit *e, const HostCodepage *codepage, char *text, size_t capacity, size_t columns,
                     LineDraw *draw) {
  e->codepage = codepage;
  e->text = text;
  e->room = capacity > 0 ? capacity - 1 : 0;
  e->columns = columns == 1 ? 2 : columns;
  // The line as the buffer holds it (up to its NUL or its end), up to the last
  // whole character that fits.
  e->length = strnlen(text, capacity);
  size_t whole = 0;
  while (whole < e->length) {
    const size_t next = next_start(e, whole);
    if (next > e->room) break;
    whole = next;
  }
  e->length = whole;
  if (capacity > 0) text[e->length] = '\0';
  e->cursor = e->length;
  e->first = 0;
  if (e->columns > 0 && characters(e, 0, e->length) > e->columns)
    e->first = back_characters(e, e->length, e->columns - 1);
  const View v = view_of(e, e->first);
  *draw = LineDraw{0, 0, v.cells, 0, v.cells - v.cursor_column};
  e->shown = v.cells;
  e->cursor_column = v.cursor_column;
}

LineEditResult line_edit_key(LineEdit *e, const HostTextKey &key, LineDraw *draw) {
  *draw = LineDraw{};
  size_t dirty = NO_COLUMN;
  if (key.count > 0) {
    if (e->length + key.count > e->room) return LINE_EDIT_REFUSED;
    memmove(e->text + e->cursor + key.count, e->text + e->cursor, e->length - e->cursor);
    memcpy(e->text + e->cursor, key.bytes, key.count);
    e->length += key.count;
    e->text[e->length] = '\0';
    e->cursor += key.count;
    dirty = e->cursor_column;
  } else {
    switch (key.control) {
      case '\r': return LINE_EDIT_DONE;
      case '\b':
        if (e->cursor == 0) return LINE_EDIT_GOES_ON;
        dirty = e->cursor_column > 0 ? e->cursor_column - 1 : 0;
        if (erase(e, previous_start(e, e->cursor), e->cursor)) dirty = 0;
        break;
      case HOST_KEY_DELETE:
        if (e->cursor == e->length) return LINE_EDIT_GOES_ON;
        dirty = e->cursor_column;
        erase(e, e->cursor, next_start(e, e->cursor));
        break;
      case HOST_KEY_CLEAR:
        if (e->length == 0) return LINE_EDIT_GOES_ON;
        erase(e, 0, e->length);
        dirty = 0;
        break;
      case HOST_KEY_LEFT:
        if (e->cursor > 0) e->cursor = previous_start(e, e->cursor);
        break;
      case HOST_KEY_RIGHT: e->cursor = next_start(e, e->cursor); break;
      case HOST_KEY_HOME: e->cursor = 0; break;
      case HOST_KEY_END: e->cursor = e->length; break;
      default: return LINE_EDIT_GOES_ON;
    }
  }
  draw_change(e, dirty, draw);
  return LINE_EDIT_GOES_ON;
}

LineCell line_edit_cell(const LineEdit *e, size_t column) {
  const View v = view_of(e, e->first);
  if (v.left && column == 0) return {'<', 0, 0};
  if (v.right && column + 1 == e->columns) return {'>', 0, 0};
  size_t at = e->first;
  for (size_t i = v.left ? 1 : 0; i < column; i++) at = next_start(e, at);
  return {0, at, unit_length(e, at)};
}
