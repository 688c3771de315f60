// The Find command: the dialogue, the scan over every record, the summary and the
// log line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/module.h"
#include "control/state.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "search/find.h"
#include "search/search.h"

namespace {

enum PickerResult { PICKER_DONE, PICKER_STOPPED };

// The numbered list of the field names, five to a line, with its own paging.
PickerResult field_picker(find_state *state) {
  const DbfTable *table = module.table;
  const int count = table->field_count;
  for (int i = 1; i <= count; ++i) {
    state->page_lines += 1;
    set_colour(10, 0);
    host_printf("%3d ", i);
    set_colour(2, 0);
    host_printf("%-11s ", table->fields[i - 1].name);
    if (state->page_lines > 5 * module.screen_extra + 99 && count > state->page_lines + 1) {
      scroll_prompt();
      module.last_key = host_get_key();
      char key = module.last_key;
      if (key == 'S' || key == 's' || key == 'Q' || key == 'q') {
        stopped_line();
        return PICKER_STOPPED;
      }
      state->page_lines = 0;
      set_colour(7, 0);
      clear_screen();
      host_printf("\r\n");
    }
  }
  return PICKER_DONE;
}

// Asks which field to search; any answer that names no field searches them all.
void ask_search_field(find_state *state) {
  const DbfTable *table = module.table;
  char answer[FIND_ANSWER_SIZE];
  set_colour(3, 0);
  host_printf("\r\n\nEnter Fieldnumber to search in (Empty = All fields): ");
  host_printf(" \b");
  set_colour(14, 0);
  host_input(answer, FIND_ANSWER_SIZE);
  int64_t number = answer_number(answer);
  if (answer[0] != '\0' && number >= 1 && number <= table->field_count) {
    state->first_field = state->last_field = static_cast<int16_t>(number);
    snprintf(state->search_field_name, sizeof state->search_field_name, "%s",
             table->fields[number - 1].name);
  } else {
    state->first_field = 1;
    state->last_field = static_cast<int16_t>(table->field_count);
    state->search_field_name[0] = '\0';
  }
}

void show_mode_menu() {
  set_colour(10, 0);
  host_printf("\r\n\n  R");
  set_colour(2, 0);
  host_printf("     = list Records (all fields)");
  set_colour(10, 0);
  host_printf("\r\n  F");
  set_colour(2, 0);
  host_printf("     = List selected Fields");
  set_colour(10, 0);
  host_printf("\r\n  ENTER");
  set_colour(2, 0);
  host_printf(" = list Fields containing searchstring only");
  host_printf("\r\n\n");
  set_colour(3, 0);
  host_printf("(While searching, PRESS a KEY to cancel!)");
}

// The fields to show for each record with a hit, up to five.
PickerResult ask_shown_fields(find_state *state) {
  const DbfTable *table = module.table;
  clear_screen();
  set_colour(3, 0);
  host_printf("\r Enter fieldnumber(s) to display (max 5, Empty=All)\r\n\n");
  if (field_picker(state) == PICKER_STOPPED) return PICKER_STOPPED;
  state->page_lines = 0;
  state->find_mode = FIND_SELECTED_FIELDS;
  host_printf("\r\n\n");
  for (int k = 1; k <= FIND_SHOWN_SLOTS; ++k) {
    char answer[FIND_ANSWER_SIZE];
    set_colour(7, 0);
    host_printf(" (%d) fieldnr:  \b", k);
    set_colour(14, 0);
    host_input(answer, FIND_ANSWER_SIZE);
    int64_t number = answer_number(answer);
    if (answer[0] == '\0' || number == 0 || number > table->field_count) break;
    // A negative number is kept but names no field.
    state->shown_fields[k - 1] = number < INT16_MIN ? INT16_MIN : static_cast<int16_t>(number);
  }
  host_printf("\n");
  bool any = false;
  for (int16_t slot : state->shown_fields) any = any || slot >= 1;
  if (!any) state->find_mode = FIND_WHOLE_RECORDS;
  return PICKER_DONE;
}

enum ScanEnd { SCAN_FINISHED, SCAN_CANCELLED, SCAN_TO_VIEW, SCAN_TO_GOTO };

// Reads record r for the scan; false when it is not in the file whole, which ends
// the scan there as if the table ended.
bool read_scan_record(DbfTable *table, uint32_t r) {
  return dbf_read_record_whole(table, r) == DBF_OK;
}

ScanEnd scan_table(find_state *state, const FindScan *scan, int16_t *matches) {
  DbfTable *table = module.table;
  set_colour(0, 0);
  clear_screen();
  search_header(state->search_text, state->search_field_name);
  const uint32_t count = table->header.record_count;
  for (uint64_t r = 1; r <= count; ++r) {
    const uint32_t number = static_cast<uint32_t>(r);
    module.current_record = number;
    if (!read_scan_record(table, number)) break;
    state->hits_in_record = 0;
    spinner_step();
    module.last_key = host_peek_key();
    if (module.last_key != 0) {
      repeat_text("\b", 8);
      stopped_notice();
      return SCAN_CANCELLED;
    }
    const int found = find_scan_record(scan, table->record, matches);
    for (int k = 0; k < found; ++k) {
      const char type = fetch_field_value(table, matches[k]);
      if (type == 'D') format_date_value(field_value);
      if (type == 'M') format_memo_value(field_value);
      HitOutcome outcome = report_hit(state, number, matches[k]);
      if (outcome == HIT_NEXT_RECORD) break;
      if (outcome == HIT_TO_VIEW) return SCAN_TO_VIEW;
      if (outcome == HIT_TO_GOTO) return SCAN_TO_GOTO;
    }
  }
  return SCAN_FINISHED;
}

void show_summary(find_state *state) {
  if (state->fields_found == 0) {
    set_colour(0, 0);
    host_printf("\b ");
    set_colour(4, 0);
    host_printf("\r\nSearch-pattern ");
    set_colour(12, 0);
    host_printf("%s", state->search_text);
    set_colour(4, 0);
    host_printf(" NOT found!\r\n\n");
    snprintf(state->count_text, sizeof state->count_text, "(0)");
    return;
  }
  const bool lines = state->find_mode == FIND_FIELDS_ONLY;
  if (lines && state->page_lines == 0) {
    set_colour(7, 0);
    clear_screen();
  }
  host_printf("\b ");
  set_colour(4, 0);
  host_printf(lines ? "\r\n" : "\r");
  host_printf("Found ");
  if (lines) {
    set_colour(12, 0);
    host_printf("%lld", static_cast<long long>(state->fields_found));
    set_colour(4, 0);
    host_printf(" field(s) in ");
  }
  set_colour(12, 0);
  host_printf("%lld ", static_cast<long long>(state->records_found));
  set_colour(4, 0);
  host_printf("record(s) containing: ");
  set_colour(12, 0);
  host_printf("'%s'\r\n\n", state->search_text);
  snprintf(state->count_text, sizeof state->count_text, "(%lld)",
           static_cast<long long>(state->records_found));
}

}  // namespace

ViewOutcome find_command() {
  DbfTable *table = module.table;
  find_state state{};
  state.find_mode = FIND_FIELDS_ONLY;

  clear_screen();
  set_colour(3, 0);
  host_printf("Enter Searchstring (case-sensitive): ");
  set_colour(14, 0);
  host_printf(" \b");
  host_input(state.search_text, FIND_TEXT_SIZE);
  set_colour(7, 0);
  if (state.search_text[0] == '\0') return show_record(module.current_record, STOP_S_Q);
  host_printf("\r\n\n");

  if (field_picker(&state) == PICKER_STOPPED) return VIEW_NONE;
  state.page_lines = 0;
  ask_search_field(&state);

  show_mode_menu();
  module.last_key = get_key_from("RrFf\r");
  if (module.last_key == 'R' || module.last_key == 'r') state.find_mode = FIND_WHOLE_RECORDS;
  if (module.last_key == 'F' || module.last_key == 'f') {
    if (ask_shown_fields(&state) == PICKER_STOPPED) return VIEW_NONE;
  }

  FindScan scan;
  if (!find_scan_prepare(&scan, table, state.first_field, state.last_field, state.search_text))
    return show_record(module.current_record, STOP_S_Q);
  int16_t *matches = static_cast<int16_t *>(
      malloc(sizeof(int16_t) * static_cast<size_t>(scan.field_count > 0 ? scan.field_count : 1)));
  if (matches == nullptr) {
    find_scan_release(&scan);
    return show_record(module.current_record, STOP_S_Q);
  }
  ScanEnd end = scan_table(&state, &scan, matches);
  free(matches);
  find_scan_release(&scan);

  if (end == SCAN_TO_VIEW) return show_record(module.current_record, STOP_S_Q);
  if (end == SCAN_TO_GOTO) return goto_command();

  show_summary(&state);
  if (module.find_log) {
    host_log(0, "%s ? Searched '%s' %-7s", "ROWLEX", state.search_text, state.count_text);
  }
  module.current_record = 1;
  clear_line();
  press_a_key();
  return show_record(1, STOP_S_Q);
}
