// The Add and Edit commands: the value store, the field loop of Add, the review
// screen with its Save / Edit / Cancel choice, the field-number prompt and the save.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "edit/edit.h"
#include "edit/entry.h"
#include "edit/memo_editor.h"
#include "edit/memo_entry.h"
#include "edit/notices.h"
#include "screen/host_services.h"
#include "screen/memo_view.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/value_display.h"
#include "screen/screen_width.h"
#include "screen/wrapped_text.h"
#include "edit/entry_values.h"
#include "rowlex_version.h"

namespace {

enum EditMode { MODE_ADD, MODE_EDIT };

// One Add or Edit: the session it works on and the value store, one value per field
// (the bytes kept with their count, so that a field copied from the record for Edit
// goes back byte for byte, NULs included, when the caller did not change it). The
// store lives as long as the command.
struct Entry {
  Session &session;
  EditMode mode;
  EntryValues values;
  MemoEntry memos;  // the memo texts typed, and the memo file
  // Of the last save that failed: whether the memo file failed it, and the system's
  // reason (0 when none was given).
  bool memo_failed;
  int failed_errno;
};

using EntrySlot = EntryValue;

EntrySlot &slot(Entry &e, int n) { return e.values.items[n - 1]; }

void set_slot_bytes(Entry &e, int n, const char *bytes, size_t size) {
  EntrySlot &s = slot(e, n);
  s.size = size < ENTRY_VALUE_SIZE - 1 ? size : ENTRY_VALUE_SIZE - 1;
  memcpy(s.text, bytes, s.size);
  s.text[s.size] = '\0';
}

void set_slot(Entry &e, int n, const char *text) {
  set_slot_bytes(e, n, text, strnlen(text, ENTRY_VALUE_SIZE - 1));
}

const DbfField &field(const Session &s, int n) { return s.table.fields[n - 1]; }
// How field n is shown and entered.
const DbfFieldType &field_type(const Session &s, int n) { return dbf_field_type_of(&s.table, int16_t(n)); }

// The columns a field's name takes in front of its value or its entry.
constexpr int NAME_COLUMNS = 11;

int16_t as_question(int number) { return number > INT16_MAX ? INT16_MAX : int16_t(number); }

CommandEnd no_memory(Session &s) {
  clear_screen();
  set_colour(12, 0);
  host_printf("Error: Not enough memory\n");
  press_a_key();
  return show_current_record(s);
}

// Why a memo is not changed: the memo file (by the result of its open), the memo
// itself (by the result of its read), or the editor's bound. In Edit the caller reads
// it before the review comes back; in Add the questions go on below it.
void memo_refused(Entry &e, int result, bool add) {
  const DbfMemo &memo = e.memos.memo;
  const char *file = strrchr(memo.name, '/') ? strrchr(memo.name, '/') + 1 : memo.name;
  char text[DBF_NAME_SIZE * 4 + 80];
  switch (result) {
    case DBF_MEMO_MISSING:
      snprintf(text, sizeof text, "Memo file %s not found: memos can't be changed!", file);
      break;
    case DBF_CANNOT_OPEN:
      snprintf(text, sizeof text, "Memo file %s can't be opened: memos can't be changed!", file);
      break;
    case DBF_MEMO_NOT_OPEN:
      snprintf(text, sizeof text, "This table has no memo file: memos can't be changed!");
      break;
    case DBF_MEMO_PART:
      snprintf(text, sizeof text, "This memo is longer than %lu bytes: it stays as it is!",
               static_cast<unsigned long>(MEMO_TEXT_LIMIT));
      break;
    case DBF_MEMO_BAD_TEXT: snprintf(text, sizeof text, "This memo holds no text: it stays as it is!"); break;
    default: snprintf(text, sizeof text, "This memo can't be read: it stays as it is!"); break;
  }
  set_colour(12, 0);
  // In Add the notice follows the field's name.
  print_wrapped(text, e.session.screen_columns, add ? NAME_COLUMNS : 0);
  host_printf("\n");
  set_colour(7, 0);
  if (!add) press_a_key();
}

// Memo field n in the line editor: the text typed so far in this command, or in Edit
// the memo the record points to. A text saved there is kept for the record's save;
// an abort keeps what was there.
void enter_memo(Entry &e, int n, bool add) {
  Session &s = e.session;
  MemoEntryText *text = memo_entry_text(&e.memos, n);
  if (!text) return;
  int result = memo_entry_open(&e.memos, &s.table);
  if (result != DBF_OK) {
    memo_refused(e, result, add);
    return;
  }
  if (!text->changed && add) {
    text->length = 0;
  } else if (!text->changed) {
    DbfMemoText info;
    result = dbf_memo_read(&e.memos.memo, slot(e, n).text, field(s, n).length, text->text, sizeof text->text,
                           &info);
    if (result == DBF_OK && info.type != 1) result = DBF_MEMO_BAD_TEXT;
    if (result != DBF_OK) {
      memo_refused(e, result, add);
      return;
    }
    text->length = info.length;
  }
  MemoEditor ed;
  memo_editor_start(&ed, e.memos.work, MEMO_TEXT_LIMIT, MEMO_SCREEN_WIDTH, s.codepage.codepage.utf8);
  if (!memo_editor_load(&ed, text->text, text->length)) {
    memo_refused(e, DBF_MEMO_PART, add);
    return;
  }
  size_t saved = 0;
  if (memo_edit(&ed, s.screen_extra, s.screen_columns, &saved) != MEMO_EDIT_SAVED) return;
  memcpy(text->text, ed.text, saved);
  text->text[saved] = '\0';
  text->length = saved;
  text->changed = true;
}

// Types a new value for field n through the entry its type names; a memo field goes
// to the line editor. A field of a type that is not entered has no routine; value is
// then left empty. Edit's routines start from the value the store holds; ENTRY_KEPT
// says the caller left it as it was.
EntryResult enter_value(Entry &e, int n, char *value, int16_t question_number, bool add) {
  const DbfField &f = field(e.session, n);
  // Add's routines begin after the field's name, Edit's on a line of their own.
  const EntryScreen screen = {e.session.screen_columns, add ? NAME_COLUMNS : 0};
  const char *current = add ? nullptr : slot(e, n).text;
  value[0] = '\0';
  switch (field_type(e.session, n).entry) {
    case FIELD_ENTRY_CHARACTER:
      return enter_character_field(value, f.length, question_number, screen, current);
    case FIELD_ENTRY_NUMERIC:
      return enter_numeric_field(value, f.length, f.decimals, question_number, screen, current);
    case FIELD_ENTRY_DATE: return enter_date_field(value, question_number, screen, current);
    case FIELD_ENTRY_LOGICAL: return enter_logical_field(value, screen, current);
    case FIELD_ENTRY_MEMO: enter_memo(e, n, add); break;
    case FIELD_ENTRY_NONE: break;
  }
  return ENTRY_TYPED;
}

// What the review shows of a field in width columns: its value, for a memo typed in
// this command the first line of its text, for a memo Edit keeps its start as the
// record view shows it (never its block number). line holds at least
// FIELD_TEXT_SIZE bytes.
const char *review_value(Entry &e, int n, char *line, size_t size, int width) {
  const MemoEntryText *text = field_type(e.session, n).memo_text ? memo_entry_text(&e.memos, n) : nullptr;
  if (text && !text->changed && e.mode == MODE_EDIT) {
    memo_line_value(e.session, int16_t(n), line, size_t(width));
    return line;
  }
  if (!text || !text->changed) return slot(e, n).text;
  size_t length = 0;
  while (length + 1 < size && length < text->length && text->text[length] != '\r') length++;
  memcpy(line, text->text, length);
  line[length] = '\0';
  return line;
}

void review_header(const Entry &e) {
  const Session &s = e.session;
  uint32_t count = session_record_count(s);
  uint32_t number = e.mode == MODE_ADD ? count + 1 : s.current_record;
  // The record Edit read says whether it is marked for deletion.
  show_record_header(number, count, e.mode == MODE_ADD ? HEADER_ADD : HEADER_EDIT, s.rights,
                     e.mode == MODE_EDIT && dbf_record_deleted(&s.table));
}

// Lists every field with its value so far, page by page, and reads the choice key.
// *counter is left as the line counter stood at the end, for the E choice.
char review_entry(Entry &e, int *counter) {
  const Session &s = e.session;
  clear_screen();
  review_header(e);
  // A page holds 18 lines more than the screen's extra; the field that does not fit
  // asks first and opens the next page.
  const int32_t page = s.screen_extra + 17;
  // A value shows up to 60 columns, on a narrow screen as many as leave the last
  // column free after the number, the name and the space behind the value; one cut
  // there ends in "...".
  const int value_width = screen_narrow(s.screen_columns) ? int(s.screen_columns) - 19 : 60;
  Pager pager = {};
  for (int n = 1; n <= s.table.field_count; ++n) {
    // A hidden field (Visual FoxPro's null flags) is no value of the caller's.
    if (field_hidden(&s.table, int16_t(n))) continue;
    pager_count(&pager);
    if (pager_full(&pager, page)) {
      if (pager_ask(&pager, PAGE_MORE_BAND).choice == PAGE_STOP) {
        stopped_line(s.screen_columns);
        break;
      }
      pager.lines = 1;
      clear_screen();
      review_header(e);
    }
    set_colour(2, 0);
    host_printf("\r\n%-3d %-11s: ", n, field(s, n).name);
    set_colour(7, 0);
    // A value as the record view will show it once saved (a date in its form); a
    // memo by its start.
    const EntrySlot &value = slot(e, n);
    const DbfFieldType &type = field_type(s, n);
    char date[FIELD_TEXT_SIZE];
    char line[ENTRY_VALUE_SIZE];
    const char *shown = review_value(e, n, line, sizeof line, value_width);
    if (type.show && !type.memo_text) {
      const size_t cut = strnlen(value.text, DBF_MAX_FIELD_TEXT);
      memcpy(date, value.text, cut);
      date[cut] = '\0';
      if (type.show(field(s, n), reinterpret_cast<const uint8_t *>(value.text), value.size, date))
        shown = date;
    }
    // A value cut at the width ends in "...", as the record view shows it.
    print_value(shown, value_width, s.codepage.codepage.utf8);
    host_printf(" ");
  }
  const int lines = pager.lines;
  set_colour(0, 0);
  if (lines < page) host_printf("\r\n");
  set_colour(4, 7);
  host_printf("\n S");
  set_colour(8, 7);
  host_printf("ave ");
  set_colour(4, 7);
  host_printf("E");
  set_colour(8, 7);
  host_printf("dit ");
  set_colour(4, 7);
  host_printf("C");
  set_colour(8, 7);
  host_printf("ancel ");
  erase_cursor();
  *counter = lines;
  return host_get_key();
}

// Asks for a field number and types that field anew.
void choose_field(Entry &e, int16_t question_number) {
  const Session &s = e.session;
  char value[ENTRY_VALUE_SIZE];
  set_colour(3, 0);
  if (may_edit(s.rights) && !may_add(s.rights)) host_printf("\n");
  host_printf("\rEnter fieldnumber to edit: ");
  set_colour(14, 0);
  host_printf(" \b");
  host_input_window(value, ENTRY_INPUT_CAPACITY, entry_answer_window({s.screen_columns, 0}, 28));
  if (!isdigit(static_cast<unsigned char>(value[0]))) return;
  uint32_t n = leading_number(value);
  if (n == 0 || n > s.table.field_count || field_hidden(&s.table, int16_t(n))) return;
  int number = int(n);
  char line[ENTRY_VALUE_SIZE];
  host_printf("\n\n%-11s: ", field(s, number).name);
  const int width = screen_narrow(s.screen_columns) ? int(s.screen_columns) - 15 : 60;
  print_value(review_value(e, number, line, sizeof line, width), width, s.codepage.codepage.utf8);
  host_printf(" \n");
  const EntryResult result = enter_value(e, number, value, question_number, false);
  if (!field_type(s, number).memo_text && result == ENTRY_TYPED) set_slot(e, number, value);
}

// Lays slot n out as exactly the field's length: its first length bytes, completed
// with spaces when it is shorter. Puts it into the record buffer and tells whether
// that changed the field's bytes there.
bool put_slot(Entry &e, int n) {
  DbfTable *table = &e.session.table;
  const DbfField &f = field(e.session, n);
  char laid_out[ENTRY_VALUE_SIZE];
  memset(laid_out, ' ', f.length);
  const EntrySlot &s = slot(e, n);
  // Never the first bytes of a character without its last (UTF-8 tables); a memo
  // field's block number is no text.
  const size_t fit = field_type(e.session, n).memo_text
                         ? (s.size < f.length ? s.size : f.length)
                         : dbf_codepage_fit(e.session.codepage.codepage, s.text, s.size, f.length);
  memcpy(laid_out, s.text, fit);
  bool changed = memcmp(table->record + f.place, laid_out, f.length) != 0;
  dbf_put_field(table, int16_t(n), laid_out);
  return changed;
}

// An Edit's save: the fields whose value the caller changed go into the record as
// the file holds it now, so that what other nodes saved meanwhile in other fields
// (or its deletion mark) stays. The record buffer holds the record as Edit read it.
int save_changed_fields(Entry &e) {
  Session &s = e.session;
  DbfTable *table = &s.table;
  const uint16_t count = table->field_count;
  bool changed[DBF_MAX_FIELDS];
  for (int n = 1; n <= count; ++n) changed[n - 1] = put_slot(e, n);
  return dbf_write_fields(table, s.current_record, changed, count);
}

bool memos_changed(const Entry &e) {
  for (uint16_t i = 0; i < e.memos.count; ++i)
    if (e.memos.texts[i].changed) return true;
  return false;
}

// The memo texts saved in the editor, appended to the memo file (the table's lock
// held): each memo field's slot then holds its new block number, blank for an empty
// memo. A failure leaves the earlier appends for the caller to put back.
int append_memos(Entry &e) {
  for (uint16_t i = 0; i < e.memos.count; ++i) {
    const MemoEntryText &text = e.memos.texts[i];
    if (!text.changed) continue;
    const DbfField &f = field(e.session, text.field);
    char pointer[ENTRY_VALUE_SIZE];
    memcpy(pointer, slot(e, text.field).text, f.length);
    int result = dbf_memo_append_locked(&e.memos.memo, text.text, text.length, pointer, f.length);
    if (result != DBF_OK) return result;
    set_slot_bytes(e, text.field, pointer, f.length);
  }
  return DBF_OK;
}

// The record written: appended whole in Add, its changed fields merged in Edit.
int write_record(Entry &e) {
  Session &s = e.session;
  DbfTable *table = &s.table;
  if (e.mode == MODE_EDIT) return save_changed_fields(e);
  // The record is laid out whole in the buffer and appended in one piece, so that
  // no blank record is ever counted on its own.
  dbf_blank_record(table);
  for (int n = 1; n <= table->field_count; ++n) put_slot(e, n);
  int result = dbf_append_record(table);
  if (result == DBF_OK) s.current_record = session_record_count(s);
  return result;
}

// A failure of the table's: its reason kept for the log.
int table_failure(Entry &e, int result) {
  if (result != DBF_OK) e.failed_errno = e.session.table.change_errno;
  return result;
}

// With memos typed, the whole save is one change under the table's lock, on the files
// the table's and the memo file's names name at that moment: the memo texts go behind
// the memo file's last block and are synced, then the record that points to them is
// written. When any step fails, the memo file is put back as it was (its size and
// next free block) and the record is as the engine left it: not written. A memo file
// that could not be put back holds at worst blocks nobody points to: the record was
// not written, so the save is not saved, not damaged.
// The syncs are those the order needs and no more: one of the memo file (its text and
// header together, so that no record on disk points to text that is not), then the
// record's (so that "Record SAVED!" is on disk); an Add has one more, its count after
// its record, so that no count takes in a record that is not on disk. A hang-up
// meanwhile ends the door once they are done: a save is never left half way.
int save_record(Entry &e) {
  DbfTable *table = &e.session.table;
  e.memo_failed = false;
  e.failed_errno = 0;
  if (!memos_changed(e)) return table_failure(e, write_record(e));
  int result = memo_entry_open(&e.memos, table);
  e.memo_failed = result != DBF_OK;
  if (result != DBF_OK) return result;
  result = dbf_lock(table);
  if (result != DBF_OK) return table_failure(e, result);
  DbfMemo *memo = &e.memos.memo;
  DbfMemoMark mark;
  result = dbf_memo_follow(memo);
  if (result == DBF_OK) result = dbf_memo_mark(memo, &mark);
  if (result == DBF_OK) result = append_memos(e);
  if (result != DBF_OK) {
    e.memo_failed = true;
    e.failed_errno = memo->change_errno;
    if (result == DBF_WRITE_DAMAGED) result = DBF_WRITE_FAILED;
  } else {
    result = table_failure(e, write_record(e));
    if (result != DBF_OK) dbf_memo_put_back(memo, &mark);
  }
  dbf_unlock(table);
  return result;
}

CommandEnd save_entry(Entry &e) {
  Session &s = e.session;
  int result = save_record(e);
  // The number the record has, or would have had.
  uint32_t record = e.mode == MODE_ADD && result != DBF_OK ? session_record_count(s) + 1 : s.current_record;
  clear_screen();
  if (result == DBF_OK) {
    show_saved_notice();
    if (e.mode == MODE_ADD)
      host_log("%s + Rec %lu ADDed", ROWLEX_NAME, static_cast<unsigned long>(s.current_record));
    else
      host_log("%s ! Rec %lu EDITed", ROWLEX_NAME, static_cast<unsigned long>(s.current_record));
    short_delay();
    short_delay();
  } else {
    const ChangeFailure failure = {
        e.mode == MODE_ADD ? "ADD" : "EDIT", record, memos_changed(e), e.memo_failed, result, e.failed_errno};
    show_change_failed(failure, s.screen_columns);
  }
  // Reading memos follows the memo file the save found by its name.
  if (s.memo_open) dbf_memo_follow(&s.memo);
  return show_current_record(s);
}

CommandEnd cancel_entry(Session &s) {
  clear_screen();
  show_not_saved_notice();
  short_delay();
  return show_current_record(s);
}

// The review, the field-number prompt and the review again, until Save or Cancel.
CommandEnd run_entry(Entry &e, bool choose_first) {
  int counter = 0;
  int16_t question_number = 0;
  for (;;) {
    if (choose_first) choose_field(e, question_number);
    choose_first = false;
    char key = static_cast<char>(toupper(static_cast<unsigned char>(review_entry(e, &counter))));
    if (key == 'C') return cancel_entry(e.session);
    if (key == 'S') return save_entry(e);
    if (key == 'E') {
      choose_first = true;
      question_number = as_question(counter);
    }
  }
}


// Whether an entry's answer was empty, which at the first field abandons Add: a
// logical's blank, or nothing typed at the other entries that leave an answer.
bool empty_answer(FieldEntry entry, const char *value) {
  switch (entry) {
    case FIELD_ENTRY_LOGICAL: return strcmp(value, " ") == 0;
    case FIELD_ENTRY_CHARACTER:
    case FIELD_ENTRY_NUMERIC:
    case FIELD_ENTRY_DATE: return value[0] == '\0';
    case FIELD_ENTRY_MEMO:
    case FIELD_ENTRY_NONE: return false;
  }
  return false;
}

// Add with its value store reserved.
CommandEnd add_values(Entry &e) {
  Session &s = e.session;
  DbfTable *table = &s.table;
  clear_screen();
  set_colour(7, 1);
  host_printf("ADD a record; Enter data into field(s)\n");
  char value[ENTRY_VALUE_SIZE];
  for (int n = 1; n <= table->field_count; ++n) {
    const DbfField &f = field(s, n);
    int16_t question_number = as_question(n);
    set_colour(7, 0);
    host_printf("\n%-11s", f.name);
    enter_value(e, n, value, question_number, true);
    // Only an empty answer to the first field abandons: nothing is written.
    const DbfFieldType &type = field_type(s, n);
    if (n < 2 && empty_answer(type.entry, value)) return show_current_record(s);
    if (type.entry == FIELD_ENTRY_CHARACTER) host_printf("\n");
    // A memo's field keeps its slot (blank in Add) until the save appends the text.
    if (!type.memo_text) set_slot(e, n, value);
  }
  host_printf("\n\n");
  press_a_key();
  return run_entry(e, false);
}

// Edit with its value store reserved.
CommandEnd edit_values(Entry &e) {
  Session &s = e.session;
  DbfTable *table = &s.table;
  // The record as the file holds it now, which is what the view showed unless another
  // node changed it since. A record that cannot be read is not edited. The buffer
  // keeps it until the save, which tells the changed fields by it.
  if (dbf_read_record(table, s.current_record) != DBF_OK) return show_current_record(s);
  for (int n = 1; n <= table->field_count; ++n) {
    EntrySlot &slot_n = slot(e, n);
    dbf_get_field(table, int16_t(n), slot_n.text);
    slot_n.size = field(s, n).length;
  }
  return run_entry(e, true);
}

// A command's value store is reserved for it and released when it ends, however it
// ends (no error ends it early; a hang-up ends the run itself).
CommandEnd run_with_values(Session &s, EditMode mode, CommandEnd (*command)(Entry &)) {
  Entry e{s, mode, {nullptr, 0, 0, nullptr}, {}, false, 0};
  if (!entry_values_reserve(&e.values, s.table.field_count, s.pages)) return no_memory(s);
  if (!memo_entry_reserve(&e.memos, &s.table, s.pages)) {
    entry_values_release(&e.values);
    return no_memory(s);
  }
  CommandEnd end = command(e);
  memo_entry_release(&e.memos);
  entry_values_release(&e.values);
  return end;
}

}  // namespace

CommandEnd add_command(Session &s) {
  s.current_record = s.table.header.record_count;
  return run_with_values(s, MODE_ADD, add_values);
}

CommandEnd edit_command(Session &s) {
  // With no current record (an empty table) there is nothing to edit.
  if (s.current_record == 0 || s.current_record > s.table.header.record_count) return show_current_record(s);
  return run_with_values(s, MODE_EDIT, edit_values);
}
