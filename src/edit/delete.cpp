// The Delete command: marks the current record for deletion or takes the mark away.
// The engine changes the record's deletion flag and nothing else of it, so that a
// change another node saved meanwhile stays.
#include <cctype>
#include <cstring>

#include "edit/edit.h"
#include "edit/notices.h"
#include "rowlex_version.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"

namespace {

// How the status line says the record's state and names the choices: in words,
// the choices by their keys alone, or the state too in short, the fullest that
// leaves the screen's last column free with the " SURE? Y/n" that may follow.
enum StatusForm { STATUS_FULL, STATUS_KEYS, STATUS_SHORT };

struct StatusWords {
  const char *marked;
  const char *not_marked;
  bool keys_only;
};

const StatusWords STATUS_WORDS[] = {
    {"Marked for Deletion! ", "Not marked for Deletion ", false},
    {"Marked for Deletion! ", "Not marked for Deletion ", true},
    {"Marked! ", "Not marked ", true},
};

// " Delete Undelete Back " or " D U B ", and " SURE? Y/n".
constexpr size_t CHOICES_WIDTH = 22;
constexpr size_t KEYS_WIDTH = 7;
constexpr size_t SURE_WIDTH = 10;

// The form is the same for both states, so that the line keeps its shape as the
// caller changes the mark.
StatusForm status_form(uint16_t columns) {
  if (!screen_narrow(columns)) return STATUS_FULL;
  for (int form = STATUS_FULL; form < STATUS_SHORT; form++) {
    const StatusWords &w = STATUS_WORDS[form];
    size_t words = strlen(w.marked) > strlen(w.not_marked) ? strlen(w.marked) : strlen(w.not_marked);
    if (words + (w.keys_only ? KEYS_WIDTH : CHOICES_WIDTH) + SURE_WIDTH < columns) return StatusForm(form);
  }
  return STATUS_SHORT;
}

void status_choice(const char *key, const char *rest, bool keys_only) {
  set_colour(12, 3);
  print_text(key);
  set_colour(8, 3);
  print_text(keys_only ? " " : rest);
}

void show_status_line(char flag, StatusForm form, uint16_t columns) {
  const StatusWords &w = STATUS_WORDS[form];
  set_colour(0, 0);
  host_printf("\r \b");
  clear_line(columns);
  if (flag == '*') {
    set_colour(12, 0);
    print_text(w.marked);
  } else {
    set_colour(7, 0);
    print_text(w.not_marked);
  }
  set_colour(7, 0);
  status_choice(" D", "elete ", w.keys_only);
  status_choice("U", "ndelete ", w.keys_only);
  status_choice("B", "ack ", w.keys_only);
  set_colour(0, 0);
}

enum DeleteChoice { CHOSE_NOTHING, CHOSE_DELETE, CHOSE_UNDELETE };

constexpr char ESCAPE = 0x1B;

// The caller's choices until a confirmation; gives back the last of Delete and
// Undelete chosen. flag is the record's deletion flag as the menu shows it, on a
// screen of the given width. Esc and Q leave at once without a change, whatever was
// chosen; so does Enter before a choice, which has nothing to confirm.
DeleteChoice run_menu(char *flag, uint16_t columns) {
  DeleteChoice choice = CHOSE_NOTHING;
  const StatusForm form = status_form(columns);
  for (;;) {
    show_status_line(*flag, form, columns);
    char key = static_cast<char>(toupper(static_cast<unsigned char>(get_key_from("DdUuBbQq\r\x1b"))));
    if (key == 'Q' || key == ESCAPE || (key == '\r' && choice == CHOSE_NOTHING)) return CHOSE_NOTHING;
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
  if (s.current_record == 0 || s.current_record > table->header.record_count) return show_current_record(s);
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
    const ChangeFailure failure = {choice == CHOSE_DELETE ? "DELete" : "UNDELete",
                                   s.current_record,
                                   false,
                                   false,
                                   result,
                                   table->change_errno};
    show_change_failed(failure, s.screen_columns);
  }
  erase_cursor();
  return show_current_record(s);
}
