// The List command: one line per record with the first three field values, page by
// page, from a chosen record to the end of the table.
#include <cinttypes>
#include <cstring>

#include "screen/goto_prompt.h"
#include "screen/host_services.h"
#include "screen/memo_view.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/value_display.h"
#include "screen/wrapped_text.h"
#include "search/search.h"

namespace {

constexpr int LIST_ANSWER_SIZE = 78;
constexpr int LIST_COLUMNS = 3;

// The values a line has room for: three, or on a screen too narrow for three
// columns of 23 after the record number, as many as fit with the last column
// free, and at least one.
int list_columns(const Session &s) {
  if (!screen_narrow(s.screen_columns)) return LIST_COLUMNS;
  int fit = (int(s.screen_columns) - 1 - 7) / 23;
  return fit < 1 ? 1 : fit > LIST_COLUMNS ? LIST_COLUMNS : fit;
}

// The fields of the line's columns: the first ones the caller is shown (a hidden
// field, Visual FoxPro's null flags, takes no column). Returns how many the table has,
// up to columns; the rest of numbers is 0.
int list_fields(const DbfTable *table, int columns, int16_t (&numbers)[LIST_COLUMNS]) {
  int found = 0;
  for (int n = 1; n <= int(table->field_count) && found < columns; ++n)
    if (!field_hidden(table, int16_t(n))) numbers[found++] = int16_t(n);
  for (int i = found; i < LIST_COLUMNS; ++i) numbers[i] = 0;
  return found;
}

void list_header(const DbfTable *table, int columns) {
  clear_screen();
  set_colour(7, 1);
  host_printf("RECORD ");
  int16_t numbers[LIST_COLUMNS];
  const int shown = list_fields(table, columns, numbers);
  for (int i = 0; i < shown; ++i) host_printf("%-22.22s ", table->fields[numbers[i] - 1].name);
  set_colour(2, 0);
}

void list_line(Session &s, uint32_t r, int columns) {
  DbfTable *table = &s.table;
  // A record that cannot be read (the file was cut short since it was counted) is said
  // to be so, never shown with another record's bytes.
  if (dbf_read_record(table, r) != DBF_OK) {
    host_printf("\n%-6" PRIu32, r);
    set_colour(12, 0);
    // The reason after it only where the line has room for it.
    host_printf(screen_narrow(s.screen_columns) ? " cannot be read"
                                                : " cannot be read: the file no longer holds it whole");
    set_colour(2, 0);
    return;
  }
  // Always the line's columns: a field the table does not have is an empty text. Blanks
  // before the line's end show nothing on the page just cleared, so they are not sent:
  // the last column that shows anything ends the line.
  char values[LIST_COLUMNS][FIELD_TEXT_SIZE];
  int16_t numbers[LIST_COLUMNS];
  list_fields(table, columns, numbers);
  int shown = 0;
  for (int i = 0; i < columns; ++i) {
    // A memo shows its start, as in the record view, cut to the column.
    if (field_display_value(table, numbers[i], values[i]).memo_text)
      memo_line_value(s, numbers[i], values[i], 22);
    size_t length = strlen(values[i]);
    while (length > 0 && values[i][length - 1] == ' ') --length;
    values[i][length] = '\0';
    if (length > 0) shown = i + 1;
  }
  // A record marked for deletion has "*" behind its number.
  const bool deleted = dbf_record_deleted(table);
  host_printf("\n");
  print_record_number(r, deleted, shown == 0 ? 0 : 6, 2);
  if (shown == 0) return;
  for (int i = 0; i < shown; ++i) {
    if (i + 1 < shown) {
      host_printf(" %-22.22s", values[i]);
    } else {
      host_printf(" %.22s", values[i]);
    }
  }
}

}  // namespace

CommandEnd list_command(Session &s) {
  DbfTable *table = &s.table;
  const uint32_t count = session_record_count(s);

  set_colour(3, 0);
  if (!add_and_edit_given(s.rights) && !may_delete(s.rights)) host_printf("\n");
  host_printf("List FROM recordnumber:");
  // On a screen narrower than 80 columns the question takes two lines, and the
  // answer scrolls in the room the second leaves.
  const bool narrow = screen_narrow(s.screen_columns);
  host_printf(narrow ? "\r\n(Empty = from current): " : " (Empty = from current): ");
  set_colour(14, 0);
  host_printf(" \b");
  char answer[LIST_ANSWER_SIZE];
  if (narrow)
    host_input_window(answer, LIST_ANSWER_SIZE, int(s.screen_columns) - 1 - 24);
  else
    host_input(answer, LIST_ANSWER_SIZE);

  uint32_t list_start = s.current_record;
  if (answer[0] != '\0') {
    const int64_t number = answer_number(answer);
    // A negative number counts as one beyond every record.
    if (number > static_cast<int64_t>(count) && count > 0) return show_last_for(s, uint64_t(number));
    if (number < 0 || number > static_cast<int64_t>(count)) {
      s.current_record = count;
      return show_current_record(s);
    }
    list_start = static_cast<uint32_t>(number);
  }

  // A page holds 19 lines more than the screen's extra, and asks while the last
  // record is still to come.
  Pager pager = {};
  int last_key = NO_KEY;
  list_header(table, list_columns(s));
  for (uint64_t r = list_start; r <= count; ++r) {
    const uint32_t number = static_cast<uint32_t>(r);
    s.current_record = number;
    pager_count(&pager);
    // Record 0 is no record: nothing shows for it, but it takes a line of the page.
    if (number != 0) {
      list_line(s, number, list_columns(s));
      if (number == count) host_printf("\n");
    }
    if (number < count && pager_full(&pager, s.screen_extra + 18)) {
      erase_cursor();
      PageAnswer page = pager_ask(&pager, PAGE_MORE_GOTO);
      last_key = key_code(page.key);
      switch (page.choice) {
        case PAGE_STOP:
          clear_line(s.screen_columns);
          stopped_notice();
          return after_key(show_record(s, number, STOP_S_Q), last_key);
        case PAGE_GOTO: return after_key(goto_prompt(s), last_key);
        case PAGE_GO_ON: list_header(table, list_columns(s)); break;
      }
    }
  }

  s.current_record = count;
  set_colour(7, 0);
  host_printf("\n-EOF-");
  host_printf("\n");
  press_a_key();
  return after_key(show_current_record(s), last_key);
}
