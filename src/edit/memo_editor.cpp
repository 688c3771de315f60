// The memo line editor's core: the text, the line being typed, the wrap rule and the
// commands, on plain bytes.
#include <cstring>

#include "edit/memo_editor.h"

namespace {

constexpr size_t LINE_BREAK = 2;  // CR LF

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

size_t bound_of(const MemoEditor *ed) {
  return ed->capacity < MEMO_TEXT_LIMIT ? ed->capacity : MEMO_TEXT_LIMIT;
}

// Bytes the finished lines take with the break before one more line.
size_t before_next_line(const MemoEditor *ed) { return ed->length + (ed->lines > 0 ? LINE_BREAK : 0); }

// What the bound is checked against: the finished lines, the line being typed and
// the break between them, also while that line is still empty.
size_t in_use(const MemoEditor *ed) { return before_next_line(ed) + ed->line.length; }

// Appends a finished line to the text. The caller has checked the room.
void append_line(MemoEditor *ed, const char *bytes, size_t length) {
  if (ed->lines > 0) {
    memcpy(ed->text + ed->length, "\r\n", LINE_BREAK);
    ed->length += LINE_BREAK;
  }
  memcpy(ed->text + ed->length, bytes, length);
  ed->length += length;
  ed->lines++;
}

void put_in_line(MemoLine *line, const char *bytes, size_t count) {
  memcpy(line->bytes + line->length, bytes, count);
  line->length = uint16_t(line->length + count);
  line->columns++;
}

// Where finished line n (from 1) starts in the text, and its length.
bool find_line(const MemoEditor *ed, uint16_t n, size_t *start, size_t *length) {
  if (n == 0 || n > ed->lines) return false;
  size_t at = 0;
  for (uint16_t i = 1; i < n; ++i) {
    const char *cr = static_cast<const char *>(memchr(ed->text + at, '\r', ed->length - at));
    at = size_t(cr - ed->text) + LINE_BREAK;
  }
  const char *cr = static_cast<const char *>(memchr(ed->text + at, '\r', ed->length - at));
  *start = at;
  *length = (cr ? size_t(cr - ed->text) : ed->length) - at;
  return true;
}


// A line takes one more character while it holds fewer than width and the bytes fit.
bool has_room(const MemoLine *line, size_t count, int width) {
  return line->columns < width && line->length + count <= sizeof line->bytes;
}

}  // namespace

size_t memo_character_bytes(const char *text, size_t length, bool utf8) {
  size_t n = 1;
  if (utf8)
    while (n < length && n < 4 && is_continuation(text[n])) n++;
  return n;
}

void memo_line_clear(MemoLine *line) {
  line->length = 0;
  line->columns = 0;
}

bool memo_line_type(MemoLine *line, const char *bytes, size_t count, int width) {
  if (count == 0 || count > 4 || !has_room(line, count, width)) return false;
  put_in_line(line, bytes, count);
  return true;
}

bool memo_line_erase(MemoLine *line, bool utf8) {
  if (line->length == 0) return false;
  // Back to the lead byte of the last character, at most 4 bytes; broken UTF-8 (a
  // memo from elsewhere) may count a column more or less, never a byte beyond the line.
  size_t n = line->length - 1;
  if (utf8)
    while (n > 0 && line->length - n < 4 && is_continuation(line->bytes[n])) n--;
  line->length = uint16_t(n);
  if (line->columns > 0) line->columns--;
  return true;
}

void memo_editor_start(MemoEditor *ed, char *buffer, size_t capacity, int width, bool utf8) {
  ed->text = buffer;
  ed->capacity = capacity;
  ed->width = width < 1 ? 1 : width > MEMO_WIDTH_MAX ? MEMO_WIDTH_MAX : width;
  ed->utf8 = utf8;
  memo_editor_clear(ed);
}

void memo_editor_clear(MemoEditor *ed) {
  ed->length = 0;
  ed->lines = 0;
  memo_line_clear(&ed->line);
}


MemoResult memo_editor_type(MemoEditor *ed, const char *bytes, size_t count, int *moved) {
  *moved = 0;
  if (count == 0 || count > 4) return MEMO_NOTHING;
  MemoLine &line = ed->line;
  // A text loaded whole may end at the last line: nothing more is typed then.
  if (ed->lines >= MEMO_LINE_LIMIT) return MEMO_FULL_LINES;
  if (has_room(&line, count, ed->width)) {
    if (in_use(ed) + count > bound_of(ed)) return MEMO_FULL;
    put_in_line(&line, bytes, count);
    return MEMO_DONE;
  }
  // The line is full: it ends at the last space, and the word after that space
  // begins the next line. A space typed here ends the line where it stands.
  if (ed->lines + 2 > MEMO_LINE_LIMIT) return MEMO_FULL_LINES;
  const bool space = count == 1 && bytes[0] == ' ';
  size_t keep = line.length;  // the bytes that stay on the full line
  size_t word = line.length;  // where the carried word starts
  if (!space) {
    const char *last = nullptr;
    for (size_t i = line.length; i > 0; --i)
      if (line.bytes[i - 1] == ' ') {
        last = line.bytes + i - 1;
        break;
      }
    if (last) {
      keep = size_t(last - line.bytes);
      word = keep + 1;
    }
  }
  const size_t added = space ? 0 : count;
  if (line.length - word + added > sizeof line.bytes) keep = word = line.length;
  // The carried word and the character typed fit the next line, unless the space
  // was no character of its own (broken UTF-8 from elsewhere, a space with stray
  // continuation bytes after it, counts one column with them): then nothing is carried.
  int carried_columns = 0;
  for (size_t i = word; i < line.length; i += memo_character_bytes(line.bytes + i, line.length - i, ed->utf8))
    carried_columns++;
  if (carried_columns + (space ? 0 : 1) > ed->width) {
    keep = word = line.length;
    carried_columns = 0;
  }
  while (keep > 0 && line.bytes[keep - 1] == ' ') keep--;
  const size_t carried = line.length - word;
  if (before_next_line(ed) + keep + LINE_BREAK + carried + added > bound_of(ed)) return MEMO_FULL;
  append_line(ed, line.bytes, keep);
  memmove(line.bytes, line.bytes + word, carried);
  line.length = uint16_t(carried);
  line.columns = uint16_t(carried_columns);
  if (!space) put_in_line(&line, bytes, count);
  *moved = carried_columns;
  return MEMO_WRAPPED;
}

MemoResult memo_editor_erase(MemoEditor *ed) {
  return memo_line_erase(&ed->line, ed->utf8) ? MEMO_DONE : MEMO_NOTHING;
}

MemoResult memo_editor_enter(MemoEditor *ed) {
  if (ed->lines + 2 > MEMO_LINE_LIMIT) return MEMO_FULL_LINES;
  if (in_use(ed) + LINE_BREAK > bound_of(ed)) return MEMO_FULL;
  append_line(ed, ed->line.bytes, ed->line.length);
  memo_line_clear(&ed->line);
  return MEMO_DONE;
}

bool memo_editor_load(MemoEditor *ed, const char *text, size_t length) {
  memo_editor_clear(ed);
  size_t at = 0;
  while (at < length) {
    const char byte = text[at];
    MemoResult result;
    size_t used = 1;
    if (byte == '\r' || byte == '\n') {
      if (byte == '\r' && at + 1 < length && text[at + 1] == '\n') used = 2;
      result = memo_editor_enter(ed);
    } else if (static_cast<unsigned char>(byte) == 0x8D && at + 1 < length && text[at + 1] == '\n') {
      used = 2;
      int moved;
      result = memo_editor_type(ed, " ", 1, &moved);
    } else {
      used = memo_character_bytes(text + at, length - at, ed->utf8);
      int moved;
      result = memo_editor_type(ed, text + at, used, &moved);
    }
    if (result != MEMO_DONE && result != MEMO_WRAPPED) {
      memo_editor_clear(ed);
      return false;
    }
    at += used;
  }
  // The last line needs no room for a line after it: what was saved loads again.
  if (ed->line.length > 0) {
    append_line(ed, ed->line.bytes, ed->line.length);
    memo_line_clear(&ed->line);
  }
  return true;
}

bool memo_editor_line(const MemoEditor *ed, uint16_t n, const char **bytes, size_t *length) {
  size_t start;
  if (!find_line(ed, n, &start, length)) return false;
  *bytes = ed->text + start;
  return true;
}

MemoResult memo_editor_delete_line(MemoEditor *ed, uint16_t n) {
  size_t start, length;
  if (!find_line(ed, n, &start, &length)) return MEMO_NO_LINE;
  // The line goes with the break after it, or the last line with the break before it.
  size_t from = start, to = start + length;
  if (n < ed->lines)
    to += LINE_BREAK;
  else if (n > 1)
    from -= LINE_BREAK;
  memmove(ed->text + from, ed->text + to, ed->length - to);
  ed->length -= to - from;
  ed->lines--;
  return MEMO_DONE;
}

MemoResult memo_editor_replace_line(MemoEditor *ed, uint16_t n, const MemoLine *line) {
  size_t start, length;
  if (!find_line(ed, n, &start, &length)) return MEMO_NO_LINE;
  if (in_use(ed) - length + line->length > bound_of(ed)) return MEMO_FULL;
  memmove(ed->text + start + line->length, ed->text + start + length, ed->length - start - length);
  memcpy(ed->text + start, line->bytes, line->length);
  ed->length = ed->length - length + line->length;
  return MEMO_DONE;
}

size_t memo_editor_finish(MemoEditor *ed) {
  // Always fits: a character is taken only with room for it in the text.
  if (ed->line.length > 0) {
    append_line(ed, ed->line.bytes, ed->line.length);
    memo_line_clear(&ed->line);
  }
  size_t start, length;
  while (ed->lines > 0 && find_line(ed, ed->lines, &start, &length) && length == 0)
    memo_editor_delete_line(ed, ed->lines);
  return ed->length;
}

const MemoCommandRow MEMO_COMMANDS[6] = {
    {'S', "Save", MEMO_SAVE},     {'A', "Abort", MEMO_ABORT},     {'L', "List", MEMO_LIST},
    {'D', "Delete", MEMO_DELETE}, {'R', "Replace", MEMO_REPLACE}, {'C', "Clear", MEMO_CLEAR},
};

MemoCommand memo_command_of_key(char key) {
  const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
  for (const MemoCommandRow &row : MEMO_COMMANDS)
    if (row.key == upper) return row.command;
  return MEMO_GO_ON;
}

bool memo_editor_wants_command(const MemoEditor *ed) {
  return ed->line.length == 0 || ed->lines + 2 > MEMO_LINE_LIMIT || in_use(ed) + LINE_BREAK > bound_of(ed);
}
