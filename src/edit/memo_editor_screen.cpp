// The memo line editor on the caller's screen: the numbered lines, the line being
// typed with its wrap, the command line and what each command shows.
//
// A line of the memo is as wide as the editor's width (74 characters, what an 80
// column screen holds after the number). On a narrower screen the display alone
// wraps it at words into rows of the room there is, the rows after the first
// indented under the text; the memo keeps its lines as typed, whatever the width.
#include <cstdio>
#include <cstring>

#include "edit/entry.h"
#include "edit/memo_editor.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/wrapped_text.h"

namespace {

// The columns in front of a line's text: its number, a colon and a space.
constexpr int NUMBER_COLUMNS = 5;

// Where the line being typed stands on the screen: the byte of the line where the
// cursor's row begins and the columns on that row.
struct TypingRow {
  size_t start;
  int columns;
};

struct MemoScreen {
  MemoEditor *ed;
  int16_t screen_extra;
  uint16_t columns;
  int room;       // text columns on a row; 0: every line fits its row
  TypingRow row;  // of the line being typed (or replaced)
};

// Whether a row may break after bytes[at - 1]: a space that is a character of its
// own (broken UTF-8 may put continuation bytes behind one).
bool break_after(const char *bytes, size_t length, size_t at, bool utf8) {
  return bytes[at - 1] == ' ' && memo_character_bytes(bytes + at - 1, length - at + 1, utf8) == 1;
}

// Bytes of the character at text[at] (the line never ends inside one).
size_t character_bytes(const char *text, size_t length, size_t at, bool utf8) {
  return memo_character_bytes(text + at, length - at, utf8);
}

// The row of bytes[at..length) a screen of room columns shows: its bytes (*shown)
// and columns, and where the next row begins (*next; length at the end). A full row
// breaks after its last space, the word behind it going on the next row; a row
// without a space breaks at the edge; one space at the break is not shown.
void next_row(const char *bytes, size_t length, size_t at, int room, bool utf8, size_t *shown, int *columns,
              size_t *next) {
  size_t end = at;
  int used = 0;
  while (end < length && used < room) {
    end += character_bytes(bytes, length, end, utf8);
    used++;
  }
  *shown = end - at;
  *columns = used;
  *next = end;
  if (end >= length) return;
  if (bytes[end] == ' ' && character_bytes(bytes, length, end, utf8) == 1) {
    *next = end + 1;
    return;
  }
  size_t space = end;
  while (space > at && !break_after(bytes, length, space, utf8)) space--;
  if (space == at) return;
  // The row ends with its last space; the columns the word took go with it.
  for (size_t i = space; i < end; i += character_bytes(bytes, length, i, utf8)) used--;
  *shown = space - at;
  *columns = used;
  *next = space;
}

// Bytes as data, the host showing them safely.
void show_bytes(const char *bytes, size_t length) {
  char text[MEMO_LINE_BYTES + 1];
  if (length > MEMO_LINE_BYTES) length = MEMO_LINE_BYTES;
  memcpy(text, bytes, length);
  text[length] = '\0';
  host_printf("%s", text);
}

void new_row() {
  host_printf("\r\n");
  repeat_text(" ", NUMBER_COLUMNS);
}

// A line of the memo after its number, on a line of its own, wrapped into rows on a
// narrow screen; *row (when given) is left where the last row ends, the cursor.
void show_numbered(const MemoScreen &m, uint16_t number, const char *bytes, size_t length, int colour,
                   TypingRow *row = nullptr) {
  set_colour(2, 0);
  host_printf("\r\n%3u: ", unsigned(number));
  set_colour(colour, 0);
  if (m.room == 0) {
    show_bytes(bytes, length);
    if (row) *row = {0, 0};
    return;
  }
  size_t at = 0;
  for (;;) {
    size_t shown, next;
    int columns;
    next_row(bytes, length, at, m.room, m.ed->utf8, &shown, &columns, &next);
    show_bytes(bytes + at, shown);
    if (row) *row = {at, columns};
    if (at + shown >= length) return;
    // More follows (or a space the break dropped ends the line): a new row.
    new_row();
    at = next;
    if (row) *row = {at, 0};
    if (at >= length) return;
  }
}

// The rows a finished line takes.
int rows_of(const MemoScreen &m, const char *bytes, size_t length) {
  if (m.room == 0) return 1;
  int rows = 1;
  size_t at = 0;
  for (;;) {
    size_t shown, next;
    int columns;
    next_row(bytes, length, at, m.room, m.ed->utf8, &shown, &columns, &next);
    if (at + shown >= length) return rows;
    rows++;
    at = next;
    if (at >= length) return rows;
  }
}

// The line being typed, on a line of its own; the cursor after it.
void show_typing(MemoScreen &m) {
  show_numbered(m, uint16_t(m.ed->lines + 1), m.ed->line.bytes, m.ed->line.length, 14, &m.row);
}

// A character (count bytes) was put at the end of line: its echo, or where its row
// is full, the row's last word moved to a new row with it.
void typed(MemoScreen &m, const MemoLine &line, size_t count) {
  const char *bytes = line.bytes + line.length - count;
  if (m.room == 0 || m.row.columns < m.room) {
    show_bytes(bytes, count);
    m.row.columns++;
    return;
  }
  const size_t before = line.length - count;
  if (count == 1 && bytes[0] == ' ') {
    new_row();
    m.row = {line.length, 0};
    return;
  }
  size_t space = before;
  while (space > m.row.start && !break_after(line.bytes, before, space, m.ed->utf8)) space--;
  if (space == m.row.start) {
    new_row();
    show_bytes(bytes, count);
    m.row = {before, 1};
    return;
  }
  int word = 0;
  for (size_t i = space; i < before; i += character_bytes(line.bytes, before, i, m.ed->utf8)) word++;
  repeat_text("\b \b", word);
  new_row();
  show_bytes(line.bytes + space, line.length - space);
  m.row = {space, word + 1};
}

// The line's last character was taken back: rubbed out on its row, or, where the
// row holds nothing more, the line shown again whole below (the cursor cannot go up).
void erased(MemoScreen &m, const MemoLine &line, uint16_t number) {
  if (m.room == 0 || (m.row.columns > 0 && line.length >= m.row.start)) {
    host_printf("\b \b");
    if (m.row.columns > 0) m.row.columns--;
    return;
  }
  show_numbered(m, number, line.bytes, line.length, 14, &m.row);
}

// One line the door says, broken at words on a narrow screen.
void say(const MemoScreen &m, const char *text) {
  host_printf("\r\n");
  print_wrapped(text, m.columns);
}

void show_help(const MemoScreen &m) {
  const MemoEditor *ed = m.ed;
  set_colour(3, 0);
  char text[160];
  snprintf(text, sizeof text, "Memo text: up to %lu bytes, %u lines; words wrap at %d characters.",
           static_cast<unsigned long>(ed->capacity < MEMO_TEXT_LIMIT ? ed->capacity : MEMO_TEXT_LIMIT),
           unsigned(MEMO_LINE_LIMIT), ed->width);
  say(m, text);
  size_t at = snprintf(text, sizeof text, "Enter on an empty line:");
  for (const MemoCommandRow &row : MEMO_COMMANDS)
    at += snprintf(text + at, sizeof text - at, " %c=%s", row.key, row.word);
  say(m, text);
}

void notice(const MemoScreen &m, int colour, const char *text) {
  set_colour(colour, 0);
  say(m, text);
}

void show_full(const MemoScreen &m, MemoResult result) {
  const MemoEditor *ed = m.ed;
  char text[120];
  if (result == MEMO_FULL_LINES)
    snprintf(text, sizeof text, "The memo is full: %u lines at most. Enter gives the commands.",
             unsigned(MEMO_LINE_LIMIT));
  else
    snprintf(text, sizeof text, "The memo is full: %lu bytes at most. Enter gives the commands.",
             static_cast<unsigned long>(ed->capacity < MEMO_TEXT_LIMIT ? ed->capacity : MEMO_TEXT_LIMIT));
  notice(m, 12, text);
}

// The finished lines, numbered, page by page; a page counts the rows a line takes.
void list_lines(const MemoScreen &m) {
  const MemoEditor *ed = m.ed;
  const int32_t page = int32_t(m.screen_extra) + 20;
  Pager pager = {};
  for (uint16_t n = 1; n <= ed->lines; ++n) {
    const char *bytes;
    size_t length;
    if (!memo_editor_line(ed, n, &bytes, &length)) continue;
    const int rows = rows_of(m, bytes, length);
    for (int i = 0; i < rows; i++) pager_count(&pager);
    if (pager_full(&pager, page)) {
      if (pager_ask(&pager, PAGE_SCROLL_S).choice == PAGE_STOP) {
        stopped_line(m.columns);
        return;
      }
      clear_line(m.columns);
      for (int i = 0; i < rows; i++) pager_count(&pager);
    }
    show_numbered(m, n, bytes, length, 7);
  }
}

// One choice on the band: its key in red, the rest of its word in dark grey (only
// the space after the key where the words do not fit).
void band_choice(const char *key, const char *rest, bool keys_only) {
  set_colour(4, 7);
  host_printf("%s", key);
  set_colour(8, 7);
  host_printf("%s ", keys_only ? "" : rest);
}

// The command line on the light grey band, the commands by their keys alone where
// the words do not fit; the key that answers it. The band is taken off again before
// what the command shows.
char ask_command(const MemoScreen &m) {
  // " Save Abort List Delete Replace Clear Enter=go on "
  constexpr int BAND_WIDTH = 50;
  const bool keys_only = screen_narrow(m.columns) && BAND_WIDTH >= int(m.columns);
  set_colour(7, 0);
  host_printf("\r\n");
  bool first = true;
  for (const MemoCommandRow &row : MEMO_COMMANDS) {
    // The band opens with a space in the key's colours.
    const char key[3] = {first ? ' ' : row.key, first ? row.key : '\0', '\0'};
    band_choice(key, row.word + 1, keys_only);
    first = false;
  }
  band_choice("Enter", "=go on", keys_only);
  erase_cursor();
  char key = host_get_key();
  clear_line(m.columns);
  return key;
}

// Asks for the number of a finished line; 0 for an answer that names none.
uint16_t ask_line_number(const MemoScreen &m, const char *what) {
  set_colour(3, 0);
  host_printf("\r\n%s line number: ", what);
  set_colour(14, 0);
  char answer[8];
  host_input(answer, sizeof answer);
  uint32_t n = leading_number(answer);
  if (n == 0 || n > m.ed->lines) {
    notice(m, 12, "No such line.");
    return 0;
  }
  return uint16_t(n);
}

// The new text of a line, typed under the old one; no wrap of the line itself (on a
// narrow screen its display wraps as the line being typed does). False for Enter alone.
bool type_line(MemoScreen &m, MemoLine *line, uint16_t number) {
  memo_line_clear(line);
  show_numbered(m, number, "", 0, 14, &m.row);
  for (;;) {
    HostTextKey key = host_get_text_key();
    if (key.control == '\r') return line->length > 0;
    if (key.control == '\b') {
      if (memo_line_erase(line, m.ed->utf8)) erased(m, *line, number);
    } else if (key.count > 0 && memo_line_type(line, key.bytes, key.count, m.ed->width)) {
      typed(m, *line, key.count);
    }
  }
}

void delete_line(const MemoScreen &m) {
  uint16_t n = ask_line_number(m, "Delete");
  if (n == 0) return;
  memo_editor_delete_line(m.ed, n);
  set_colour(7, 0);
  host_printf("\r\nLine %u deleted.", unsigned(n));
}

void replace_line(MemoScreen &m) {
  uint16_t n = ask_line_number(m, "Replace");
  if (n == 0) return;
  const char *bytes;
  size_t length;
  memo_editor_line(m.ed, n, &bytes, &length);
  show_numbered(m, n, bytes, length, 7);
  MemoLine line;
  if (!type_line(m, &line, n)) {
    notice(m, 7, "Line kept as it was.");
    return;
  }
  MemoResult result = memo_editor_replace_line(m.ed, n, &line);
  if (result == MEMO_DONE) {
    set_colour(7, 0);
    host_printf("\r\nLine %u replaced.", unsigned(n));
  } else {
    show_full(m, result);
  }
}

}  // namespace

MemoEditEnd memo_edit(MemoEditor *ed, int16_t screen_extra, uint16_t columns, size_t *saved) {
  *saved = 0;
  MemoScreen m = {ed, screen_extra, columns, 0, {0, 0}};
  // The room a row has for text: the screen less the number and the last column.
  if (screen_narrow(columns) && int(columns) - NUMBER_COLUMNS - 1 < ed->width)
    m.room = int(columns) - NUMBER_COLUMNS - 1;
  show_help(m);
  list_lines(m);
  show_typing(m);
  // A refused key is told once, not once per key typed after it.
  bool told_full = false;
  for (;;) {
    HostTextKey key = host_get_text_key();
    if (key.count > 0) {
      int moved = 0;
      MemoResult result = memo_editor_type(ed, key.bytes, key.count, &moved);
      if (result == MEMO_DONE) {
        typed(m, ed->line, key.count);
      } else if (result == MEMO_WRAPPED) {
        // The carried word leaves the full line and shows again on the new one. A
        // word begun on an earlier row of a narrow screen cannot be rubbed out there:
        // the finished line is shown again as it was saved, then the new one.
        if (m.room == 0 || moved <= m.row.columns) {
          repeat_text("\b \b", moved);
        } else {
          const char *bytes;
          size_t length;
          if (memo_editor_line(ed, ed->lines, &bytes, &length)) show_numbered(m, ed->lines, bytes, length, 7);
        }
        show_typing(m);
      } else if (!told_full) {
        show_full(m, result);
        show_typing(m);
      }
      told_full = result == MEMO_FULL || result == MEMO_FULL_LINES;
      continue;
    }
    if (key.control == '\b') {
      if (memo_editor_erase(ed) == MEMO_DONE) {
        erased(m, ed->line, uint16_t(ed->lines + 1));
        told_full = false;
      }
      continue;
    }
    if (key.control != '\r') continue;
    if (!memo_editor_wants_command(ed)) {
      memo_editor_enter(ed);
      told_full = false;
      show_typing(m);
      continue;
    }
    told_full = false;
    switch (memo_command_of_key(ask_command(m))) {
      case MEMO_SAVE:
        *saved = memo_editor_finish(ed);
        set_colour(7, 0);
        host_printf("\r\n");
        return MEMO_EDIT_SAVED;
      case MEMO_ABORT:
        set_colour(7, 0);
        host_printf("\r\n");
        return MEMO_EDIT_ABORTED;
      case MEMO_LIST: list_lines(m); break;
      case MEMO_DELETE: delete_line(m); break;
      case MEMO_REPLACE: replace_line(m); break;
      case MEMO_CLEAR:
        memo_editor_clear(ed);
        notice(m, 7, "Memo cleared.");
        break;
      case MEMO_GO_ON: break;
    }
    show_typing(m);
  }
}
