// The record view, its header line, and what a command gives back to the loop.
#pragma once

#include <cstdint>

#include "screen/session.h"
#include "table/dbf.h"

enum HeaderMode { HEADER_VIEW, HEADER_EDIT, HEADER_ADD, HEADER_SEARCH };
enum StopKeys { STOP_S, STOP_S_Q };
// How a command ended: in a record view that reached its end marker, in one that
// was stopped at its scroll prompt, or without a record view; or it asks the loop
// to end (eXit).
enum ViewOutcome { VIEW_COMPLETED, VIEW_STOPPED, VIEW_NONE, VIEW_LEAVE };

// No key was read that the loop's end rule looks at.
constexpr int NO_KEY = -1;

// What a command (or a screen it ends in) leaves for the loop: how it ended, and
// the last key its prompts read (NO_KEY when they read none, so that the key before
// stands).
struct CommandEnd {
  ViewOutcome outcome;
  int last_key;
};

// A key as the loop keeps it: its byte, 0 to 255.
inline int key_code(char key) { return static_cast<unsigned char>(key); }

// A command's end after a screen that read keys of its own: the screen's key when it
// read one, else the key the command read before it.
inline CommandEnd after_key(CommandEnd end, int key_before) {
  if (end.last_key == NO_KEY) end.last_key = key_before;
  return end;
}

// Shows record number of the session's table. A record that cannot be read shows
// blank, never with another record's bytes.
CommandEnd show_record(Session &s, uint32_t number, StopKeys stop_keys);
// The last record, shown for a number the caller asked for beyond it (Goto, List):
// its end marker says so, "Record 99 is beyond the last, 40", on one line.
CommandEnd show_last_for(Session &s, uint64_t asked);
// The record view of the session's current record, Q stopping it too: where most
// commands end.
CommandEnd show_current_record(Session &s);
// The columns of a value in the record view on a screen of columns: 62 on a screen
// of 80 or more (after the 17 of number and name), on a narrow one what leaves the
// last column free.
int record_value_width(uint16_t columns);
// Whether some field's value can be cut by the record view on a screen of columns:
// a field that is not hidden nor a memo (whose start has its own line) whose widest
// text is wider than the value's columns.
bool table_values_may_be_cut(const DbfTable *table, uint16_t columns);

// The header line of record number of count. A record marked for deletion (deleted)
// says so after its number, "*DELETED*" in the colour the Delete menu marks it with.
// A record's number on a line of List or Find's hits, in the line's colour (fg on
// black), then padded to width: a record marked for deletion with "*" behind its
// number, in the colour of the header's mark, so that a number that fills the width
// takes one column more.
void print_record_number(uint32_t number, bool deleted, int width, int fg);
void show_record_header(uint32_t number, uint32_t count, HeaderMode mode, Rights rights,
                        bool deleted = false);
