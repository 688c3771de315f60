// The memo texts of one Add or Edit: for each memo field of the table, the text the
// caller saved in the line editor, kept until the record is saved, and the memo file
// they are read from and appended to. The texts take whole pages of their own from
// the session's page source, as the entry values do; the command that reserves them
// releases them, and closes the memo file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "edit/memo_editor.h"
#include "screen/session.h"
#include "table/dbf_memo.h"

struct MemoEntryText {
  uint16_t field;  // the memo field (from 1) this text is for
  bool changed;    // the caller saved a text in the editor
  size_t length;
  char text[MEMO_TEXT_LIMIT + 1];  // a memo read from the file also comes in here
};

struct MemoEntry {
  MemoEntryText *texts;  // count of them, one per memo field in descriptor order
  uint16_t count;
  char *work;  // the editor's buffer, MEMO_TEXT_LIMIT bytes
  size_t bytes;
  const SessionPages *pages;
  DbfMemo memo;
  int open_result;  // of the memo file's open; -1 while it was not tried
};

// A text for each memo field of table (none, and no memory taken, for a table
// without memo fields). False, holding none, when there is no memory.
bool memo_entry_reserve(MemoEntry *entry, const DbfTable *table, const SessionPages *pages);
// Gives the texts back and closes the memo file.
void memo_entry_release(MemoEntry *entry);
// The text of memo field n; nullptr for a field that is no memo field.
MemoEntryText *memo_entry_text(MemoEntry *entry, int n);
// The memo file opened once, for reading and writing unless the table is read-only:
// DBF_OK, or the result of dbf_memo_open (missing, cannot open, no memo file).
int memo_entry_open(MemoEntry *entry, const DbfTable *table);
