// The short notices that end a change: saved, not saved, write error.
#include "edit/notices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rowlex_version.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"
#include "screen/wrapped_text.h"
#include "table/dbf.h"
#include "table/dbf_memo.h"

// The choice line before them leaves black on black, so each sets its own colour.
void show_saved_notice() {
  set_colour(7, 0);
  host_printf("Record SAVED!");
}

void show_not_saved_notice() {
  set_colour(7, 0);
  host_printf("Record NOT saved! ");
}

void show_write_failed_notice() {
  set_colour(12, 0);
  host_printf("Write error! Record NOT saved! ");
}

// The engine's result decides first, since it names the cause more closely than the system's error
// does. Results without a case of their own, such as a plain failed write, fall through to
// f.error.
const char *change_failure_reason(const ChangeFailure &f) {
  switch (f.result) {
    case DBF_LOCKED: return "the table is locked by another program";
    case DBF_REPLACED:
      return f.memo_file ? "the memo file was replaced by another file"
                         : "the table was replaced by another file";
    case DBF_BAD_RECORD: return "the file no longer holds the record";
    case DBF_MEMO_MISSING: return "the memo file is missing";
    case DBF_CANNOT_OPEN: return "the memo file can't be opened";
    case DBF_MEMO_BAD_FILE: return "the memo file's header is unusable";
    case DBF_MEMO_TOO_LONG: return "the memo is too long for the memo file";
    case DBF_MEMO_BAD_TEXT: return "the memo holds an end mark";
    case DBF_MEMO_NOT_OPEN: return "the table has no memo file";
    default: break;
  }
  switch (f.error) {
    case 0: return "write error";
    case ENOSPC:
    case EDQUOT: return "disk full";
    case EFBIG: return "file size limit";
    case EIO: return "I/O error";
    // This text may sit in a buffer that the next strerror call overwrites, so use it at once.
    default: return strerror(f.error);
  }
}

static void log_failure(const ChangeFailure &f) {
  const unsigned long record = static_cast<unsigned long>(f.record);
  // Damage gets its own line and leaves early: "not saved" would hide that the record's bytes may
  // have changed.
  if (f.result == DBF_WRITE_DAMAGED) {
    host_log("%s ! Rec %lu may be damaged: write error", ROWLEX_NAME, record);
    return;
  }
  const char *reason = change_failure_reason(f);
  // An EDIT of record 12 with memo text on a full disk logs "Rec 12 EDIT not saved (with its memo
  // text): disk full".
  const char *what = f.with_memo ? " (with its memo text)" : "";
  // An added record has no number until it is saved: the Add is named.
  if (strcmp(f.change, "ADD") == 0)
    host_log("%s ! ADD not saved%s: %s", ROWLEX_NAME, what, reason);
  else
    host_log("%s ! Rec %lu %s not saved%s: %s", ROWLEX_NAME, record, f.change, what, reason);
}

void show_change_failed(const ChangeFailure &f, uint16_t columns) {
  set_colour(12, 0);
  if (f.result == DBF_LOCKED) {
    host_printf("Table in use! Record NOT saved! ");
  } else if (f.result == DBF_REPLACED) {
    print_wrapped(f.memo_file ? "Memo file replaced by another! Record NOT saved! "
                              : "Table replaced by another! Record NOT saved! ",
                  columns);
  } else if (f.result == DBF_BAD_RECORD) {
    print_wrapped("The table no longer holds this record! Record NOT saved! ", columns);
  } else if (f.result == DBF_WRITE_DAMAGED) {
    // The longest text, with record 4294967295, is 47 characters, so it is not cut.
    char text[80];
    snprintf(text, sizeof text, "Write error! Record %lu may be damaged! ",
             static_cast<unsigned long>(f.record));
    print_wrapped(text, columns);
  } else {
    // Memo file failures such as DBF_MEMO_MISSING also end here: the caller sees a plain write
    // error, and the log line carries the exact reason.
    show_write_failed_notice();
  }
  // Logged before the wait for a key, so the sysop's line does not depend on the caller answering.
  // The reason comes from f.error, not errno, so the output above cannot change it.
  log_failure(f);
  set_colour(7, 0);
  host_printf("\r\n\n");
  press_a_key();
}
