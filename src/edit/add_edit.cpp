// The Add and Edit commands: the value store, the field loop of Add, the review
// screen with its Save / Edit / Cancel choice, the field-number prompt and the save.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "control/state.h"
#include "edit/edit.h"
#include "edit/entry.h"
#include "edit/notices.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"

namespace {

enum EditMode { MODE_ADD, MODE_EDIT };

// One value per field. The bytes are kept with their count, so that a field copied
// from the record for Edit goes back byte for byte, NULs included, when the caller
// did not change it.
struct EntrySlot {
  size_t size;
  char text[ENTRY_VALUE_SIZE];
};

// The value store lives from one command to the next and grows to the table's field
// count, however many fields that is.
struct EntryStore {
  EntrySlot *slots;
  size_t capacity;
};

EntryStore entry_values;

bool reserve_slots(size_t count) {
  if (count <= entry_values.capacity) return true;
  void *grown = realloc(entry_values.slots, count * sizeof(EntrySlot));
  if (!grown) return false;
  entry_values.slots = static_cast<EntrySlot *>(grown);
  memset(entry_values.slots + entry_values.capacity, 0,
         (count - entry_values.capacity) * sizeof(EntrySlot));
  entry_values.capacity = count;
  return true;
}

EntrySlot &slot(int n) { return entry_values.slots[n - 1]; }

void set_slot(int n, const char *text) {
  EntrySlot &s = slot(n);
  s.size = strnlen(text, ENTRY_VALUE_SIZE - 1);
  memcpy(s.text, text, s.size);
  s.text[s.size] = '\0';
}

const DbfField &field(int n) { return module.table->fields[n - 1]; }

int16_t as_question(int number) { return number > INT16_MAX ? INT16_MAX : int16_t(number); }

ViewOutcome record_view() { return show_record(module.current_record, STOP_S_Q); }

ViewOutcome no_memory() {
  clear_screen();
  set_colour(12, 0);
  host_printf("Error: Not enough memory\n");
  press_a_key();
  return record_view();
}

// Types a new value for field n through the routine of its type letter. A memo field
// or one of an unknown type letter has no routine; value is then left empty.
void enter_value(int n, char *value, int16_t question_number, bool add) {
  const DbfField &f = field(n);
  value[0] = '\0';
  switch (f.type) {
    case 'C': enter_character_field(value, f.length, question_number); break;
    case 'N': enter_numeric_field(value, f.length, f.decimals, question_number); break;
    case 'D': enter_date_field(value, question_number); break;
    case 'L': enter_logical_field(value); break;
    case 'M':
      host_printf("Memo's NOT supported!\n");
      if (!add) press_a_key();
      break;
    default: break;
  }
}

// The review page prompt; true when the caller answered No.
bool review_page_stopped() {
  set_colour(8, 7);
  host_printf("\n\n More? ");
  set_colour(4, 7);
  host_printf("Y");
  set_colour(8, 7);
  host_printf("es ");
  set_colour(4, 7);
  host_printf("N");
  set_colour(8, 7);
  host_printf("o ");
  erase_cursor();
  char key = host_get_key();
  if (key == 'N' || key == 'n') {
    stopped_line();
    return true;
  }
  return false;
}

void review_header(EditMode mode) {
  uint32_t count = module.table->header.record_count;
  uint32_t number = mode == MODE_ADD ? count + 1 : module.current_record;
  show_record_header(number, count, mode == MODE_ADD ? HEADER_ADD : HEADER_EDIT,
                     module.add_right, module.edit_right);
}

// Lists every field with its value so far, page by page, and reads the choice key.
// *counter is left as the line counter stood at the end, for the E choice.
char review_entry(EditMode mode, int *counter) {
  clear_screen();
  review_header(mode);
  const int page = module.screen_extra + 17;
  int lines = 0;
  for (int n = 1; n <= module.table->field_count; ++n) {
    ++lines;
    if (lines > page) {
      if (review_page_stopped()) break;
      lines = 1;
      clear_screen();
      review_header(mode);
    }
    set_colour(2, 0);
    host_printf("\r\n%-3d %-11s: ", n, field(n).name);
    set_colour(7, 0);
    host_printf("%-60.60s ", slot(n).text);
  }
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
void choose_field(int16_t question_number) {
  char value[ENTRY_VALUE_SIZE];
  set_colour(3, 0);
  if (module.add_right == 0 && module.edit_right == 1) host_printf("\n");
  host_printf("\rEnter fieldnumber to edit: ");
  set_colour(14, 0);
  host_printf(" \b");
  host_input(value, ENTRY_INPUT_CAPACITY);
  if (!isdigit(static_cast<unsigned char>(value[0]))) return;
  uint32_t n = leading_number(value);
  if (n == 0 || n > module.table->field_count) return;
  int number = int(n);
  host_printf("\n\n%-11s: %-60.60s \n", field(number).name, slot(number).text);
  enter_value(number, value, question_number, false);
  if (field(number).type != 'M') set_slot(number, value);
}

// Lays slot n out as exactly the field's length: its first length bytes, completed
// with spaces when it is shorter.
void put_slot(int n) {
  const DbfField &f = field(n);
  char laid_out[ENTRY_VALUE_SIZE];
  memset(laid_out, ' ', f.length);
  const EntrySlot &s = slot(n);
  memcpy(laid_out, s.text, s.size < f.length ? s.size : f.length);
  dbf_put_field(module.table, int16_t(n), laid_out);
}

ViewOutcome save_entry(EditMode mode) {
  DbfTable *table = module.table;
  int result;
  if (mode == MODE_ADD) {
    // The record is laid out whole in the buffer and appended in one piece, so that
    // no blank record is ever counted on its own.
    dbf_blank_record(table);
    for (int n = 1; n <= table->field_count; ++n) put_slot(n);
    result = dbf_append_record(table);
    if (result == DBF_OK) module.current_record = table->header.record_count;
  } else {
    result = dbf_read_record(table, module.current_record);
    if (result == DBF_OK) {
      for (int n = 1; n <= table->field_count; ++n) put_slot(n);
      result = dbf_write_record(table, module.current_record);
    }
  }
  clear_screen();
  if (result == DBF_OK) {
    show_saved_notice();
    if (mode == MODE_ADD)
      host_log(0, "%s + Rec %lu ADDed", "ROWLEX", static_cast<unsigned long>(module.current_record));
    else
      host_log(0, "%s ! Rec %lu EDITed", "ROWLEX", static_cast<unsigned long>(module.current_record));
  } else {
    show_write_failed_notice();
  }
  short_delay();
  short_delay();
  return record_view();
}

ViewOutcome cancel_entry() {
  clear_screen();
  show_not_saved_notice();
  short_delay();
  return record_view();
}

// The review, the field-number prompt and the review again, until Save or Cancel.
ViewOutcome run_entry(EditMode mode, bool choose_first) {
  int counter = 0;
  int16_t question_number = 0;
  for (;;) {
    if (choose_first) choose_field(question_number);
    choose_first = false;
    char key = static_cast<char>(toupper(static_cast<unsigned char>(review_entry(mode, &counter))));
    if (key == 'C') return cancel_entry();
    if (key == 'S') return save_entry(mode);
    if (key == 'E') {
      choose_first = true;
      question_number = as_question(counter);
    }
  }
}

}  // namespace

ViewOutcome add_command() {
  DbfTable *table = module.table;
  module.current_record = table->header.record_count;
  if (!reserve_slots(table->field_count)) return no_memory();
  clear_screen();
  set_colour(7, 1);
  host_printf("ADD a record; Enter data into field(s)\n");
  char value[ENTRY_VALUE_SIZE];
  for (int n = 1; n <= table->field_count; ++n) {
    const DbfField &f = field(n);
    int16_t question_number = as_question(n);
    set_colour(7, 0);
    host_printf("\n%-11s", f.name);
    enter_value(n, value, question_number, true);
    // Only an empty answer to the first field abandons: nothing is written.
    bool abandon = n < 2 && (f.type == 'L' ? strcmp(value, " ") == 0
                                           : (f.type == 'C' || f.type == 'N' || f.type == 'D') &&
                                                 value[0] == '\0');
    if (abandon) return record_view();
    if (f.type == 'C') host_printf("\n");
    set_slot(n, value);
  }
  host_printf("\n\n");
  press_a_key();
  return run_entry(MODE_ADD, false);
}

ViewOutcome edit_command() {
  DbfTable *table = module.table;
  // With no current record (an empty table) there is nothing to edit.
  if (module.current_record == 0 || module.current_record > table->header.record_count)
    return record_view();
  if (!reserve_slots(table->field_count)) return no_memory();
  // The record as the file holds it now, which is what the view showed unless another
  // node changed it since.
  dbf_read_record(table, module.current_record);
  for (int n = 1; n <= table->field_count; ++n) {
    EntrySlot &s = slot(n);
    dbf_get_field(table, int16_t(n), s.text);
    s.size = field(n).length;
  }
  return run_entry(MODE_EDIT, true);
}
