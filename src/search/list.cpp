// The List command: one line per record with the first three field values, page by
// page, from a chosen record to the end of the table.
#include <cinttypes>

#include "control/module.h"
#include "control/state.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "search/find.h"
#include "search/search.h"

namespace {

constexpr int LIST_ANSWER_SIZE = 78;
constexpr int LIST_COLUMNS = 3;

void list_header() {
  const DbfTable *table = module.table;
  clear_screen();
  set_colour(7, 1);
  host_printf("RECORD ");
  const int shown = table->field_count < LIST_COLUMNS ? table->field_count : LIST_COLUMNS;
  for (int i = 0; i < shown; ++i) host_printf("%-22.22s ", table->fields[i].name);
  set_colour(2, 0);
}

void list_line(uint32_t r) {
  DbfTable *table = module.table;
  host_printf("\n%-6" PRIu32, r);
  dbf_read_record(table, r);
  // Always three columns: a field the table does not have is an empty text.
  for (int i = 1; i <= LIST_COLUMNS; ++i) {
    const char type = fetch_field_value(table, static_cast<int16_t>(i));
    if (type == 'D') format_date_value(field_value);
    if (type == 'M') format_memo_value(field_value);
    host_printf(" %-22.22s", field_value);
  }
}

}  // namespace

ViewOutcome list_command() {
  DbfTable *table = module.table;
  const uint32_t count = table->header.record_count;

  set_colour(3, 0);
  if ((module.add_right == 0 || module.edit_right == 0) && module.delete_right != 1)
    host_printf("\n");
  host_printf("List FROM recordnumber:");
  host_printf(" (Empty = from current): ");
  set_colour(14, 0);
  host_printf(" \b");
  char answer[LIST_ANSWER_SIZE];
  host_input(answer, LIST_ANSWER_SIZE);

  uint32_t list_start = module.current_record;
  if (answer[0] != '\0') {
    const int64_t number = answer_number(answer);
    // A negative number counts as one beyond every record.
    if (number < 0 || number > static_cast<int64_t>(count)) {
      module.current_record = count;
      return show_record(module.current_record, STOP_S_Q);
    }
    list_start = static_cast<uint32_t>(number);
  }

  int32_t page_lines = 0;
  list_header();
  for (uint64_t r = list_start; r <= count; ++r) {
    const uint32_t number = static_cast<uint32_t>(r);
    module.current_record = number;
    page_lines += 1;
    // Record 0 is no record: nothing shows for it, but it takes a line of the page.
    if (number != 0) {
      list_line(number);
      if (number == count) host_printf("\n");
    }
    if (number < count && page_lines >= module.screen_extra + 19) {
      erase_cursor();
      more_prompt();
      module.last_key = get_key_from("YyNnGg\r");
      switch (module.last_key) {
        case 'N':
        case 'n':
          clear_line();
          stopped_notice();
          return show_record(number, STOP_S_Q);
        case 'G':
        case 'g':
          return goto_command();
        default:
          page_lines = 0;
          list_header();
          break;
      }
    }
  }

  module.current_record = count;
  set_colour(7, 0);
  host_printf("\n-EOF-");
  host_printf("\n");
  press_a_key();
  return show_record(module.current_record, STOP_S_Q);
}
