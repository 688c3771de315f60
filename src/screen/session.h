// One use of the door: the open table and the state of the command loop, owned by
// the entry for the length of the use and passed by reference to every command and
// screen that works on it. Nothing of it lives anywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_codepage.h"
#include "table/dbf_memo.h"

// The caller's rights, read once from the option words. DEL stands alone: it gives
// every right, and with it the ADD and EDIT words count for nothing.
struct Rights {
  bool add;   // the ADD word (not with DEL)
  bool edit;  // the EDIT word (not with DEL)
  bool del;   // the DEL word
};

inline bool may_add(Rights r) { return r.add || r.del; }
inline bool may_edit(Rights r) { return r.edit || r.del; }
inline bool may_delete(Rights r) { return r.del; }
// ADD and EDIT both given: the layout in which the record header, not the menu bar,
// ends the menu's line.
inline bool add_and_edit_given(Rights r) { return r.add && r.edit; }

constexpr int SESSION_PATH_SIZE = DBF_NAME_SIZE * 4;

// Where a command takes the memory of a store it keeps while it runs (Add's and Edit's
// values): whole pages of their own, apart from the table's buffers and from any heap.
// A test puts in its own to make a reservation fail.
struct SessionPages {
  void *(*reserve)(size_t size);              // zero-filled pages, or nullptr when none
  void (*release)(void *pages, size_t size);  // what reserve gave, with its size
};

struct Session {
  DbfTable table;
  char display_name[SESSION_PATH_SIZE + 8];
  Rights rights;
  bool find_log;            // the F word: Find writes its log line
  int16_t screen_extra;     // the caller's screen length minus 24
  uint16_t screen_columns;  // the caller's screen width (host_screen_columns)
  bool expert;              // the short menu bar
  uint32_t current_record;
  int32_t start_time;
  bool lock_notice_shown;      // the caller was told that a save waits for another's lock
  int16_t spinner_index;       // the scan spinner's next character, kept for the session
  DbfCodepageChoice codepage;  // the table's code page and where it was named
  const SessionPages *pages;   // nullptr: the system's own pages
  // The table's memo file, opened for reading beside the table when it has memo
  // fields. memo is used only while memo_open; otherwise memo_result says why it is
  // not open (its open's result; 0 where none was tried).
  DbfMemo memo;
  bool memo_open;
  int memo_result;
};

// Why the session's memo file is not open (DBF_MEMO_NOT_OPEN where no open was
// tried), or DBF_OK while it is.
inline int session_memo_state(const Session &s) {
  if (s.memo_open) return DBF_OK;
  return s.memo_result != DBF_OK ? s.memo_result : DBF_MEMO_NOT_OPEN;
}

inline uint32_t session_record_count(const Session &s) { return s.table.header.record_count; }
