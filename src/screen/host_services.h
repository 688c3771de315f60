// What the program needs of its host: terminal output, colour, keys, line input,
// the log, the caller's and the system's data, and the way out.
//
// Text given as a format is the program's own and may carry "\r", "\n", "\b", the
// form feed (clear screen) and CP437 box characters. Text given as a %s or %c
// argument is data (table bytes, typed answers): the host shows its control bytes
// as visible stand-ins, never raw.
#pragma once

#include <cstdint>

// What a byte of text is: the host's encoder and log follow the same rule as the
// screens and the table.
#include "table/text.h"

// The longest screen length the door takes, from any source: every page limit
// worked out from it fits a signed 16-bit count with room to spare.
constexpr uint16_t HOST_MAX_SCREEN_LINES = 999;

// The widest screen a report is taken for; a wider one is garbled.
constexpr uint16_t HOST_MAX_SCREEN_COLUMNS = 999;
// The width every screen is laid out for when the caller's is not known, and the
// narrowest one the screens fit.
constexpr uint16_t HOST_DEFAULT_SCREEN_COLUMNS = 80;
constexpr uint16_t HOST_MIN_SCREEN_COLUMNS = 40;

struct HostUser {
  char name[80];
  uint16_t screen_lines;    // 1 to HOST_MAX_SCREEN_LINES
  uint16_t screen_columns;  // 1 to HOST_MAX_SCREEN_COLUMNS; 0: not known
};

// The width the screens are laid out for: the caller's where known, else 80.
inline uint16_t host_screen_columns(const HostUser &user) {
  return user.screen_columns > 0 ? user.screen_columns : HOST_DEFAULT_SCREEN_COLUMNS;
}

struct HostConfig {
  char system_name[80];
  char sysop_name[80];
};

// The caller's and the system's data as the host has them now, their names in the
// data's code page; the caller's screen length can change while the door runs (a
// telnet client's window).
HostUser host_caller();
HostConfig host_system();
// The caller's time left in whole minutes, rounded down (0: less than one), as the
// time notices count it; false when the caller has no time limit.
bool host_minutes_left(uint32_t *minutes);

void host_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// One character of the program's own text.
void host_putc(char ch);
// Text sent after this shows in background * 16 + foreground (PC colours).
void host_set_attr(uint8_t attr);
// The terminal's Home, End, Left, Right and Delete keys, in every encoding terminals
// send them, arrive as these bytes: the control keys that mean the same in many
// programs (Ctrl-A the start, Ctrl-E the end, Ctrl-B back, Ctrl-F forward, Ctrl-D
// the character under the cursor), so that a caller whose terminal sends none of
// the sequences can type them.
constexpr char HOST_KEY_HOME = 0x01;
constexpr char HOST_KEY_END = 0x05;
constexpr char HOST_KEY_LEFT = 0x02;
constexpr char HOST_KEY_RIGHT = 0x06;
constexpr char HOST_KEY_DELETE = 0x04;
// Ctrl-Y empties a typed line.
constexpr char HOST_KEY_CLEAR = 0x19;

// Waits for one key; Enter arrives as '\r', a letter as its byte in the data's
// code page (CP437's byte where that has none in one byte); Up and PgUp as '-', Down
// and PgDn as '+', Home, End, Left, Right and Delete as the HOST_KEY_ bytes above.
char host_get_key();
void host_wait_key();
// Shows what was sent so far and waits at most about milliseconds for a key, which
// it takes; false when none came, or at once when the caller is gone (the run then
// ends at the next key wait, not here).
bool host_key_within(int milliseconds);
// A waiting key, or 0 at once when none waits. Cheap enough to call per record.
char host_peek_key();
// Reads one typed line into buffer (NUL-terminated, at most capacity - 1 bytes,
// in the data's code page, never ending in a cut character), echoing it in the
// current colour. The line is edited as host_edit_line's, starting empty.
void host_input(char *buffer, int capacity);
// host_input on a line with room for columns characters from the cursor (0: room
// for any line): the echo never goes further.
void host_input_window(char *buffer, int capacity, int columns);
// The line editor of every typed answer. The line starts as buffer holds it (cut
// to capacity - 1 bytes at a whole character), shown from the cursor on, the cursor
// at its end; Enter ends it. Left and Right move over one character, Home and End to
// the line's ends, BS and DEL take back the character before the cursor and Delete
// the one under it, HOST_KEY_CLEAR empties the line, and a character typed goes in
// at the cursor. A character whose bytes would go beyond capacity - 1, or that the
// code page cannot hold, is refused with the bell and not echoed. With columns
// above 0 the line shows in that many columns from where it starts and scrolls
// there: '<' stands for text before the window, '>' for text after it; the window
// jumps by half its width when the cursor reaches its edge.
void host_edit_line(char *buffer, int capacity, int columns);
// One key of a text the door edits key by key (the memo editor), by the same rules
// as host_input's: a character as its bytes in the data's code page (count 1 to 4,
// never a control byte), or with no bytes a control key: Enter '\r', a backspace
// '\b' (BS and DEL alike) or another control byte as typed (the HOST_KEY_ bytes of
// Home, End, Left, Right and Delete among them). Characters the code page cannot
// hold and the other keys of escape sequences ('-' and '+') never come. Nothing is
// echoed.
struct HostTextKey {
  uint8_t count;
  char bytes[4];
  char control;
};
HostTextKey host_get_text_key();
// The code page the table's text is in, by the name glibc's iconv knows it under
// ("CP1252", "ISO-8859-1", "UTF-8"): from now on %s and %c arguments are shown
// from it and typed text is stored in it (a character it cannot hold is refused).
// False, and CP437 kept, for one the host cannot convert.
bool host_set_data_codepage(const char *name);
// The caller takes plain text only (no ANSI): the host sends every screen as
// lines that read top to bottom, so what is drawn in place (the scan's spinner)
// is better left out.
bool host_plain_text();
// What the host found out about the caller's terminal at the start, for the log
// ("Terminal: UTF-8 (answered) in 0 ms"); "" when it found nothing to tell.
const char *host_terminal_note();
// Appends one line to the BBS log.
void host_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
// One line for the sysop on standard error, after "rowlex: "; control bytes the
// arguments bring along show as '?'. Where standard error is the caller's own
// screen (a door on standard I/O whose BBS gives it the caller's terminal for its
// errors too) the line goes to the log instead, as "ROWLEX ! <text>".
void host_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same line on standard error (unless it is the caller's screen) and in the log.
void host_error_logged(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Shows what was sent so far and pauses for about the given time; reads no key.
void host_pause(int milliseconds);
// For a long wait of the program's own, between keys (a lock another program holds):
// when the caller is gone or a stop signal came, ends the run in order as a key wait
// would (the hang-up handler, then the end); shows what was sent so far; reads no key.
// Returns true when the run goes on, false (ending nothing) while it is ending already.
bool host_end_if_gone();

// Called once when the caller is gone (end of input, SIGHUP, SIGTERM) or a limit
// ran out, with the context it was set with and the reason to show in the log
// (" (hang-up)", " (idle)" ...). The handler puts the table in order; the host then
// ends the run with status 0. A null handler takes it away.
using HostHangupHandler = void (*)(void *context, const char *reason);
void host_set_hangup_handler(HostHangupHandler handler, void *context);
// The exit status a hang-up or a limit ends the run with from now on, instead of 0:
// a door that could not start tells the BBS so however the caller then leaves.
void host_set_hangup_status(int status);
