// The memo line editor, of the kind BBS callers know from message editors: the text
// so far in numbered lines, new lines typed at the end, words wrapped to the width as
// they are typed, and, at Enter on an empty line, one command line: Save, Abort,
// List, Delete a line, Replace a line, Clear.
//
// The core is pure: an editor works in a text buffer its caller supplies (the door
// takes no memory of the heap for it) and tells the screen what each key did.
// memo_edit (memo_editor_screen.cpp) is the screen that drives it through the host.
//
// The text is kept as it is saved: its lines joined by CR LF, as dBASE stores memo
// text. A line the editor wrapped is a line of its own there, as the caller saw it.
#pragma once

#include <cstddef>
#include <cstdint>

// The bound of a memo's text: 32,768 bytes as saved, the CR LF between lines
// included, and 999 lines (the line numbers shown take three places).
constexpr size_t MEMO_TEXT_LIMIT = 32768;
constexpr uint16_t MEMO_LINE_LIMIT = 999;
// The widest line the editor takes, in characters; a character is up to 4 bytes
// (UTF-8 tables).
constexpr int MEMO_WIDTH_MAX = 132;
constexpr int MEMO_LINE_BYTES = MEMO_WIDTH_MAX * 4;

// One line being typed: its bytes and how many characters (columns) they make.
struct MemoLine {
  char bytes[MEMO_LINE_BYTES];
  uint16_t length;
  uint16_t columns;
};

struct MemoEditor {
  char *text;       // the caller's buffer: the finished lines joined by CR LF
  size_t capacity;  // its size, the bound of the text (at most MEMO_TEXT_LIMIT is used)
  size_t length;    // bytes of text in use
  uint16_t lines;   // finished lines in text
  MemoLine line;    // the line being typed, number lines + 1
  int width;        // characters to a line, 1 to MEMO_WIDTH_MAX
  bool utf8;        // the text is UTF-8 (several bytes to a character)
};

enum MemoResult {
  MEMO_DONE,        // taken
  MEMO_WRAPPED,     // taken; the line was full and a new one begun
  MEMO_FULL,        // refused: the text would pass its bound in bytes
  MEMO_FULL_LINES,  // refused: the text would pass MEMO_LINE_LIMIT lines
  MEMO_NO_LINE,     // refused: no finished line has that number
  MEMO_NOTHING,     // nothing to do (a backspace at the start of a line)
};

// An empty editor over buffer (capacity bytes). width is cut to 1..MEMO_WIDTH_MAX.
void memo_editor_start(MemoEditor *ed, char *buffer, size_t capacity, int width, bool utf8);
// Empties the editor, text and line being typed.
void memo_editor_clear(MemoEditor *ed);
// Puts a memo's text in, as lines typed one after the other: CR LF, a CR or a LF
// alone end a line, dBASE's soft break (0x8D 0x0A) joins its words as a space, and a
// line longer than the width wraps as typed text does. The last line is finished, so
// that new lines follow it. False, with the editor empty, when the text does not fit
// the bound.
bool memo_editor_load(MemoEditor *ed, const char *text, size_t length);

// A character typed at the end of the line (bytes of one character in the text's
// code page, never a control byte). When the line holds width characters already,
// the word being typed moves to a new line with it (the spaces before it are dropped;
// a word as wide as the whole line is broken) and *moved tells how many characters
// of it were on the full line; a space typed there just begins the new line.
MemoResult memo_editor_type(MemoEditor *ed, const char *bytes, size_t count, int *moved);
// A backspace: takes back the line's last character; MEMO_NOTHING at its start.
MemoResult memo_editor_erase(MemoEditor *ed);
// Enter: the line is finished as it stands and a new empty one begun.
MemoResult memo_editor_enter(MemoEditor *ed);

// Finished line n (from 1): its bytes, without the CR LF. False when there is none.
bool memo_editor_line(const MemoEditor *ed, uint16_t n, const char **bytes, size_t *length);
MemoResult memo_editor_delete_line(MemoEditor *ed, uint16_t n);
MemoResult memo_editor_replace_line(MemoEditor *ed, uint16_t n, const MemoLine *line);
// The text to save, in ed->text: the line being typed is finished when it holds
// anything, and empty lines at the end are dropped. Returns its length (0: an empty
// memo). The editor holds the lines as saved afterwards.
size_t memo_editor_finish(MemoEditor *ed);

// A line typed by itself (the new text of a replaced line): no wrap, a character
// beyond width is refused (false).
void memo_line_clear(MemoLine *line);
bool memo_line_type(MemoLine *line, const char *bytes, size_t count, int width);
bool memo_line_erase(MemoLine *line, bool utf8);

// ---- Commands ---------------------------------------------------------------
// Enter on an empty line, or when the memo has no room for another line, brings the
// command line; one key picks a command there.

enum MemoCommand {
  MEMO_GO_ON,    // any other key: back to typing
  MEMO_SAVE,     // S
  MEMO_ABORT,    // A
  MEMO_LIST,     // L
  MEMO_DELETE,   // D, then the line's number
  MEMO_REPLACE,  // R, then the line's number and its new text
  MEMO_CLEAR,    // C
};

// The bytes of one character at text[0..length): the lead byte and, in UTF-8, the
// continuation bytes after it (at most 4 in all). A space with stray continuation
// bytes behind it (broken UTF-8 from elsewhere) is one character with them.
size_t memo_character_bytes(const char *text, size_t length, bool utf8);

// The commands of the command line, in the order the help line and the band name
// them: the key (either case answers), the word the band and the help show.
struct MemoCommandRow {
  char key;
  const char *word;
  MemoCommand command;
};
extern const MemoCommandRow MEMO_COMMANDS[6];

// The command a key names in MEMO_COMMANDS; MEMO_GO_ON for any other key.
MemoCommand memo_command_of_key(char key);
// Whether Enter brings the command line rather than ending the line being typed.
bool memo_editor_wants_command(const MemoEditor *ed);

// ---- The screen ---------------------------------------------------------------

enum MemoEditEnd { MEMO_EDIT_SAVED, MEMO_EDIT_ABORTED };

// The editor on the caller's screen, from the cursor on: the help line, the text so
// far in numbered lines (paged: a page holds screen_extra + 20 of them), then the
// line being typed, until Save or Abort, on a screen of the given width (0: not
// known, 80). On MEMO_EDIT_SAVED the text to save is ed->text[0..*saved)
// (memo_editor_finish); on MEMO_EDIT_ABORTED nothing is to be changed. Ends at the
// start of a new line.
MemoEditEnd memo_edit(MemoEditor *ed, int16_t screen_extra, uint16_t columns, size_t *saved);
// The screen's width of a line of text: the caller's 80 columns less the line number
// in front and the last column (a terminal writing there would wrap by itself).
constexpr int MEMO_SCREEN_WIDTH = 74;
