// The start-up questions to the caller's terminal, before the first screen: does
// it show UTF-8 or single bytes (CP437), and how many lines has it. One round
// trip: a carriage return, one character written in UTF-8 as two bytes and a
// cursor position request tell the character set (the cursor moved one column:
// UTF-8; two: single bytes); the cursor sent to row 999, column 999 and a second
// request tell the screen length. What the test printed is erased. Keys typed
// meanwhile stay queued for the program, in order; a report that comes after
// the wait is dropped by the key decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_start.h"

// How long the door waits for the answers, and for whatever else is awaited
// with them (a telnet window). A terminal on the same machine answers within a
// few milliseconds and a telnet client across the world within a few hundred;
// a caller whose client never answers waits this long once.
enum { HOST_PROBE_WAIT_MS = 600 };

struct HostProbe {
  bool ask_charset;
  bool ask_lines;
  // Another answer awaited in the same wait (a telnet window): while it says
  // true the wait goes on, to the same bound. Null: none.
  bool (*also_awaited)();
  // What came back.
  bool charset_answered;
  HostCharset charset;
  uint16_t lines;    // 0: no answer, or one that names no screen length
  uint16_t columns;  // the width the same answer tells; 0 where lines is 0
  // An answer came but could not be used: a column that tells no character
  // set; a row that is no screen length, or not below the first answer's row
  // (the terminal did not move the cursor).
  bool charset_unusable;
  bool lines_unusable;
  uint32_t waited_ms;
};

// The character set a cursor column tells, after "\r" and the two-byte test
// character; false for any other column (the terminal did something else).
bool host_probe_charset_of_column(uint16_t column, HostCharset *charset);
// The screen length a row tells after the cursor was sent to row 999; 0 for a
// row that cannot be one: a terminal that did not stop at its last line, or
// fewer than 10 rows, which no caller's screen has (a client that answers
// "1x1", or counts from 0) and on which no screen of the door could be read.
uint16_t host_probe_lines_of_row(uint16_t row);
// The bytes the test sends, for what it asks; returns their count.
size_t host_probe_question(bool ask_charset, bool ask_lines, char *out, size_t size);

// Asks the running host's terminal what probe->ask_charset and ask_lines say,
// waiting at most wait_ms for the answers, and fills in the results. Sets
// nothing in the host: the caller decides what a missing answer means.
void host_probe_terminal(HostProbe *probe, int wait_ms);
// What the running host sends and how it reads UTF-8 keys from now on.
void host_set_charset(HostCharset charset);
// One line for the sysop's log: what was asked and what the answer was.
void host_probe_describe(const HostProbe *probe, HostCharset charset, uint16_t lines, char *out, size_t size);
// What the questions found, for the program to log (host_terminal_note); ""
// for nothing to tell.
void host_set_terminal_note(const char *text);
