// The Delete command: marks the current record for deletion or takes the mark away.
//
// The deletion flag is reached through the field operations with the table opened
// with shifted field places, under which field 1 begins at the flag. Reopening can
// fail (the file removed or made read-only meanwhile, no descriptor or memory left),
// so a spare handle with normal field places is opened before the table is closed:
// whatever happens, the module is left with an open table it can go on showing.
#include <cctype>
#include <cstring>

#include "control/state.h"
#include "edit/edit.h"
#include "edit/entry.h"
#include "edit/notices.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

ViewOutcome record_view() { return show_record(module.current_record, STOP_S_Q); }

void show_status_line(char flag) {
  set_colour(0, 0);
  host_printf("\r \b");
  clear_line();
  if (flag == '*') {
    set_colour(12, 0);
    host_printf("Marked for Deletion! ");
  } else {
    set_colour(7, 0);
    host_printf("Not marked for Deletion ");
  }
  set_colour(7, 0);
  set_colour(12, 3);
  host_printf(" D");
  set_colour(8, 3);
  host_printf("elete ");
  set_colour(12, 3);
  host_printf("U");
  set_colour(8, 3);
  host_printf("ndelete ");
  set_colour(12, 3);
  host_printf("B");
  set_colour(8, 3);
  host_printf("ack ");
  set_colour(0, 0);
}

// The caller's choices until a confirmation; gives back whether the last choice was
// Delete. flag is the first character of field 1 under shifted places.
bool run_menu(char *flag) {
  bool delete_mark = false;
  for (;;) {
    show_status_line(*flag);
    char key = static_cast<char>(toupper(static_cast<unsigned char>(get_key_from("DdUuBb\r"))));
    if (key == 'D') {
      delete_mark = true;
      *flag = '*';
    } else if (key == 'U') {
      delete_mark = false;
      *flag = ' ';
    } else {
      set_colour(14, 0);
      host_printf(" SURE?");
      set_colour(15, 0);
      host_printf(" Y/n");
      char answer = get_key_from("YyNn\r");
      if (answer != 'N' && answer != 'n') return delete_mark;
    }
  }
}

void show_reopen_failed() {
  set_colour(12, 0);
  host_printf("\rError: the table can not be opened again; nothing changed. ");
  short_delay();
  short_delay();
}

}  // namespace

ViewOutcome delete_command() {
  DbfTable *table = module.table;
  if (!module.delete_right) return record_view();
  // With no current record (an empty table) there is nothing to mark.
  if (module.current_record == 0 || module.current_record > table->header.record_count)
    return record_view();

  DbfTable spare{};
  memcpy(spare.name, table->name, sizeof spare.name);
  if (dbf_open(&spare) != DBF_OK) {
    show_reopen_failed();
    return record_view();
  }
  dbf_close(table);
  if (dbf_open_shifted(table) != DBF_OK) {
    *table = spare;
    show_reopen_failed();
    return record_view();
  }

  // Field 1 under shifted places: the flag and the first length - 1 bytes of the real
  // field 1, put back unchanged but for the flag.
  char shifted_field[ENTRY_VALUE_SIZE];
  dbf_read_record(table, module.current_record);
  dbf_get_field(table, 1, shifted_field);
  bool delete_mark = run_menu(&shifted_field[0]);
  dbf_put_field(table, 1, shifted_field);
  if (dbf_write_record(table, module.current_record) == DBF_OK) {
    if (delete_mark)
      host_log(0, "%s - Rec %lu DELeted", "ROWLEX", static_cast<unsigned long>(module.current_record));
  } else {
    clear_line();
    show_write_failed_notice();
    short_delay();
    short_delay();
  }

  dbf_close(table);
  if (dbf_open(table) == DBF_OK) {
    dbf_close(&spare);
  } else {
    *table = spare;
  }
  erase_cursor();
  return record_view();
}
