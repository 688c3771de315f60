// The short notices that end a change to the table.
#pragma once

#include <cstdint>

// Each clears nothing and waits for nothing; the caller pauses after it.
void show_saved_notice();
void show_not_saved_notice();
// In place of the saved notice when the record did not reach the disk whole.
void show_write_failed_notice();

// What a change that failed was, for the sysop's log line.
struct ChangeFailure {
  const char *change;  // "EDIT", "ADD", "DELete", "UNDELete"
  uint32_t record;     // the record changed, or the number an added record would have had
  bool with_memo;      // memo text was saved with it (and is not saved either)
  bool memo_file;      // the failure was the memo file's
  int result;          // the engine's result
  int error;           // the system's reason for a failed write, sync or cut, or 0
};

// In place of the saved notice, by the engine's result for a change of record: the
// table locked by another program past the wait, a file replaced by another, the
// record perhaps damaged (only where its own bytes may be partly written), or not
// saved; on a screen of columns columns (words wrapped where it is narrower than 80).
// Logs one line for the sysop: what was not saved and why, or the damage. The notice
// stays until the caller presses a key.
void show_change_failed(const ChangeFailure &failure, uint16_t columns);
// The reason a failure gives in its log line ("disk full", "file size limit", ...).
const char *change_failure_reason(const ChangeFailure &failure);
