// The memo line editor on the caller's screen: the numbered lines, the line being
// typed with its wrap, the command line and what each command shows.
#include <cstring>

#include "edit/entry.h"
#include "edit/memo_editor.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"

namespace {

// A line of the memo as data, after its number: bytes the host shows safely.
void show_numbered(uint16_t number, const char *bytes, size_t length, int colour) {
  char text[MEMO_LINE_BYTES + 1];
  if (length > MEMO_LINE_BYTES) length = MEMO_LINE_BYTES;
  memcpy(text, bytes, length);
  text[length] = '\0';
  set_colour(2, 0);
  host_printf("\r\n%3u: ", unsigned(number));
  set_colour(colour, 0);
  host_printf("%s", text);
}

// The line being typed, on a line of its own; the cursor after it.
void show_typing(const MemoEditor *ed) {
  show_numbered(uint16_t(ed->lines + 1), ed->line.bytes, ed->line.length, 14);
}

void show_help(const MemoEditor *ed) {
  set_colour(3, 0);
  host_printf("\r\nMemo text: up to %lu bytes, %u lines; words wrap at %d characters.",
              static_cast<unsigned long>(ed->capacity < MEMO_TEXT_LIMIT ? ed->capacity : MEMO_TEXT_LIMIT),
              unsigned(MEMO_LINE_LIMIT), ed->width);
  host_printf("\r\nEnter on an empty line: S=Save A=Abort L=List D=Delete R=Replace C=Clear");
}

void notice(int colour, const char *text) {
  set_colour(colour, 0);
  host_printf("\r\n%s", text);
}

void show_full(const MemoEditor *ed, MemoResult result) {
  set_colour(12, 0);
  if (result == MEMO_FULL_LINES)
    host_printf("\r\nThe memo is full: %u lines at most. Enter gives the commands.", unsigned(MEMO_LINE_LIMIT));
  else
    host_printf("\r\nThe memo is full: %lu bytes at most. Enter gives the commands.",
                static_cast<unsigned long>(ed->capacity < MEMO_TEXT_LIMIT ? ed->capacity : MEMO_TEXT_LIMIT));
}

// The finished lines, numbered, page by page.
void list_lines(const MemoEditor *ed, int16_t screen_extra, uint16_t columns) {
  const int32_t page = int32_t(screen_extra) + 20;
  Pager pager = {};
  for (uint16_t n = 1; n <= ed->lines; ++n) {
    pager_count(&pager);
    if (pager_full(&pager, page)) {
      if (pager_ask(&pager, PAGE_SCROLL_S).choice == PAGE_STOP) {
        stopped_line(columns);
        return;
      }
      clear_line(columns);
      pager_count(&pager);
    }
    const char *bytes;
    size_t length;
    if (memo_editor_line(ed, n, &bytes, &length)) show_numbered(n, bytes, length, 7);
  }
}

void band_choice(const char *key, const char *rest) {
  set_colour(4, 7);
  host_printf("%s", key);
  set_colour(8, 7);
  host_printf("%s", rest);
}

// The command line on the light grey band; the key that answers it. The band is
// taken off again before what the command shows.
char ask_command(uint16_t columns) {
  set_colour(7, 0);
  host_printf("\r\n");
  band_choice(" S", "ave ");
  band_choice("A", "bort ");
  band_choice("L", "ist ");
  band_choice("D", "elete ");
  band_choice("R", "eplace ");
  band_choice("C", "lear ");
  band_choice("Enter", "=go on ");
  erase_cursor();
  char key = host_get_key();
  clear_line(columns);
  return key;
}

// Asks for the number of a finished line; 0 for an answer that names none.
uint16_t ask_line_number(const MemoEditor *ed, const char *what) {
  set_colour(3, 0);
  host_printf("\r\n%s line number: ", what);
  set_colour(14, 0);
  char answer[8];
  host_input(answer, sizeof answer);
  uint32_t n = leading_number(answer);
  if (n == 0 || n > ed->lines) {
    notice(12, "No such line.");
    return 0;
  }
  return uint16_t(n);
}

// The new text of a line, typed under the old one; no wrap. False for Enter alone.
bool type_line(MemoLine *line, uint16_t number, int width, bool utf8) {
  memo_line_clear(line);
  show_numbered(number, "", 0, 14);
  for (;;) {
    HostTextKey key = host_get_text_key();
    if (key.control == '\r') return line->length > 0;
    if (key.control == '\b') {
      if (memo_line_erase(line, utf8)) host_printf("\b \b");
    } else if (key.count > 0 && memo_line_type(line, key.bytes, key.count, width)) {
      char echo[5] = {};
      memcpy(echo, key.bytes, key.count);
      host_printf("%s", echo);
    }
  }
}

void delete_line(MemoEditor *ed) {
  uint16_t n = ask_line_number(ed, "Delete");
  if (n == 0) return;
  memo_editor_delete_line(ed, n);
  set_colour(7, 0);
  host_printf("\r\nLine %u deleted.", unsigned(n));
}

void replace_line(MemoEditor *ed) {
  uint16_t n = ask_line_number(ed, "Replace");
  if (n == 0) return;
  const char *bytes;
  size_t length;
  memo_editor_line(ed, n, &bytes, &length);
  show_numbered(n, bytes, length, 7);
  MemoLine line;
  if (!type_line(&line, n, ed->width, ed->utf8)) {
    notice(7, "Line kept as it was.");
    return;
  }
  MemoResult result = memo_editor_replace_line(ed, n, &line);
  if (result == MEMO_DONE) {
    set_colour(7, 0);
    host_printf("\r\nLine %u replaced.", unsigned(n));
  } else {
    show_full(ed, result);
  }
}

}  // namespace

MemoEditEnd memo_edit(MemoEditor *ed, int16_t screen_extra, uint16_t columns, size_t *saved) {
  *saved = 0;
  show_help(ed);
  list_lines(ed, screen_extra, columns);
  show_typing(ed);
  // A refused key is told once, not once per key typed after it.
  bool told_full = false;
  for (;;) {
    HostTextKey key = host_get_text_key();
    if (key.count > 0) {
      int moved = 0;
      MemoResult result = memo_editor_type(ed, key.bytes, key.count, &moved);
      if (result == MEMO_DONE) {
        char echo[5] = {};
        memcpy(echo, key.bytes, key.count);
        host_printf("%s", echo);
      } else if (result == MEMO_WRAPPED) {
        // The carried word leaves the full line and shows again on the new one.
        repeat_text("\b \b", moved);
        show_typing(ed);
      } else if (!told_full) {
        show_full(ed, result);
        show_typing(ed);
      }
      told_full = result == MEMO_FULL || result == MEMO_FULL_LINES;
      continue;
    }
    if (key.control == '\b') {
      if (memo_editor_erase(ed) == MEMO_DONE) {
        host_printf("\b \b");
        told_full = false;
      }
      continue;
    }
    if (key.control != '\r') continue;
    if (!memo_editor_wants_command(ed)) {
      memo_editor_enter(ed);
      told_full = false;
      show_typing(ed);
      continue;
    }
    told_full = false;
    switch (memo_command_of_key(ask_command(columns))) {
      case MEMO_SAVE:
        *saved = memo_editor_finish(ed);
        set_colour(7, 0);
        host_printf("\r\n");
        return MEMO_EDIT_SAVED;
      case MEMO_ABORT:
        set_colour(7, 0);
        host_printf("\r\n");
        return MEMO_EDIT_ABORTED;
      case MEMO_LIST:
        list_lines(ed, screen_extra, columns);
        break;
      case MEMO_DELETE:
        delete_line(ed);
        break;
      case MEMO_REPLACE:
        replace_line(ed);
        break;
      case MEMO_CLEAR:
        memo_editor_clear(ed);
        notice(7, "Memo cleared.");
        break;
      case MEMO_GO_ON:
        break;
    }
    show_typing(ed);
  }
}
