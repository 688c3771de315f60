// The Delete command: marks the current record for deletion or takes the mark away.
// The engine changes the record's deletion flag and nothing else of it, so that a
// change another node saved meanwhile stays.
#include <cctype>

#include "edit/edit.h"
#include "edit/notices.h"
#include "rowlex_version.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

void show_status_line(char flag, uint16_t columns) {
  set_colour(0, 0);
  host_printf("\r \b");
  clear_line(columns);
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

enum DeleteChoice { CHOSE_NOTHING, CHOSE_DELETE, CHOSE_UNDELETE };

// The caller's choices until a confirmation; gives back the last of Delete and
// Undelete chosen. flag is the record's deletion flag as the menu shows it, on a
// screen of the given width.
DeleteChoice run_menu(char *flag, uint16_t columns) {
  DeleteChoice choice = CHOSE_NOTHING;
  for (;;) {
    show_status_line(*flag, columns);
    char key = static_cast<char>(toupper(static_cast<unsigned char>(get_key_from("DdUuBb\r"))));
    if (key == 'D') {
      choice = CHOSE_DELETE;
      *flag = '*';
    } else if (key == 'U') {
      choice = CHOSE_UNDELETE;
      *flag = ' ';
    } else {
      set_colour(14, 0);
      host_printf(" SURE?");
      set_colour(15, 0);
      host_printf(" Y/n");
      char answer = get_key_from("YyNn\r");
      if (answer != 'N' && answer != 'n') return choice;
    }
  }
}

}  // namespace

CommandEnd delete_command(Session &s) {
  DbfTable *table = &s.table;
  if (!may_delete(s.rights)) return show_current_record(s);
  // With no current record (an empty table) there is nothing to mark.
  if (s.current_record == 0 || s.current_record > table->header.record_count)
    return show_current_record(s);
  if (dbf_read_record(table, s.current_record) != DBF_OK) return show_current_record(s);

  char flag = dbf_record_deleted(table) ? '*' : ' ';
  const DeleteChoice choice = run_menu(&flag, s.screen_columns);
  // Only a choice goes to the file: the menu waits unlocked, and a caller who chose
  // neither must not write back a flag another node may have changed meanwhile.
  if (choice == CHOSE_NOTHING) {
    erase_cursor();
    return show_current_record(s);
  }
  const int result = dbf_set_deleted(table, s.current_record, choice == CHOSE_DELETE);
  if (result == DBF_OK) {
    if (choice == CHOSE_DELETE)
      host_log("%s - Rec %lu DELeted", ROWLEX_NAME, static_cast<unsigned long>(s.current_record));
  } else {
    clear_line(s.screen_columns);
    show_change_failed(result, s.current_record);
    short_delay();
    short_delay();
  }
  erase_cursor();
  return show_current_record(s);
}
