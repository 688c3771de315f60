// How Find shows a hit: one line per matching field in a running list, or a screen
// of its own for each record with a hit, each with its own paging.
#include <cinttypes>

#include "control/state.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "search/find.h"

namespace {

const char *field_name(int16_t number) { return module.table->fields[number - 1].name; }

bool is_shown(const find_state *state, int number) {
  for (int16_t slot : state->shown_fields) {
    if (slot == number) return true;
  }
  return false;
}

void record_screen_head(const find_state *state, uint32_t record_number) {
  search_header(state->search_text, state->search_field_name);
  show_record_header(record_number, module.table->header.record_count, HEADER_SEARCH,
                     module.add_right, module.edit_right);
}

HitOutcome hit_line(find_state *state, uint32_t record_number, int16_t field_number) {
  state->hits_in_record += 1;
  set_colour(2, 0);
  if (state->hits_in_record == 1) {
    host_printf("\r\n%-6" PRIu32, record_number);
    state->records_found += 1;
  } else if (state->page_lines > 0) {
    host_printf("\n");
    repeat_text(" ", 6);
  } else {
    // The hit opens a new page: its record number is shown again.
    host_printf("\r\n%-6" PRIu32, record_number);
  }
  host_printf("%-11s: %-58.58s ", field_name(field_number), field_value);
  state->page_lines += 1;

  const uint32_t count = module.table->header.record_count;
  if (record_number >= count || state->page_lines < module.screen_extra + 18) return HIT_GO_ON;
  more_prompt();
  module.last_key = get_key_from("YyNnGg\r");
  switch (module.last_key) {
    case 'N':
    case 'n':
      stopped_line();
      state->page_lines = 0;
      short_delay();
      return HIT_TO_VIEW;
    case 'G':
    case 'g':
      state->page_lines = 0;
      return HIT_TO_GOTO;
    default:
      state->page_lines = 0;
      search_header(state->search_text, state->search_field_name);
      return HIT_GO_ON;
  }
}

HitOutcome hit_record(find_state *state, uint32_t record_number) {
  const DbfTable *table = module.table;
  const bool whole = state->find_mode == FIND_WHOLE_RECORDS;
  clear_screen();
  record_screen_head(state, record_number);
  state->hits_in_record += 1;
  state->records_found += 1;

  for (int i = 1; i <= table->field_count; ++i) {
    const int16_t number = static_cast<int16_t>(i);
    state->page_lines += 1;
    char type = fetch_field_value(table, number);
    if (type == 'D') format_date_value(field_value);
    if (type == 'M') format_memo_value(field_value);
    if (whole || is_shown(state, i)) {
      set_colour(2, 0);
      host_printf("%-3d %-11s: ", i, field_name(number));
      set_colour(7, 0);
      host_printf("%-62.62s\r\n", field_value);
    }
    if (whole && table->field_count > state->page_lines + 1 &&
        state->page_lines >= module.screen_extra + 16) {
      scroll_prompt();
      module.last_key = host_get_key();
      char key = module.last_key;
      if (key == 'S' || key == 's' || key == 'Q' || key == 'q') {
        stopped_line();
        break;
      }
      state->page_lines = 0;
      set_colour(0, 0);
      clear_screen();
      record_screen_head(state, record_number);
    }
  }

  state->page_lines = 0;
  host_printf("\n\r");
  set_colour(0, 0);
  set_colour(4, 7);
  host_printf(" N");
  set_colour(8, 7);
  host_printf("ext  ");
  set_colour(4, 7);
  host_printf("S");
  set_colour(8, 7);
  host_printf("top ");
  erase_cursor();
  module.last_key = get_key_from("NnSs \r");
  clear_line();
  if (module.last_key == 'S' || module.last_key == 's') return HIT_TO_VIEW;
  return HIT_NEXT_RECORD;
}

}  // namespace

HitOutcome report_hit(find_state *state, uint32_t record_number, int16_t field_number) {
  // The spinner character the scan left on the screen goes first.
  set_colour(0, 0);
  host_printf("\b \b");
  state->fields_found += 1;
  if (state->find_mode == FIND_FIELDS_ONLY) return hit_line(state, record_number, field_number);
  return hit_record(state, record_number);
}
