// The Find command: its dialogue (the text, the field to search, the form of the hits
// and the fields they show), then the scan, the summary and the log line.
#include <cstdio>
#include <cstring>

#include "screen/goto_prompt.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/screen_width.h"
#include "screen/value_display.h"
#include "search/find.h"
#include "search/search.h"

namespace {

enum PickerResult { PICKER_DONE, PICKER_STOPPED };

// Reads an answer typed from column at. On a narrow screen it is echoed in the room
// the line leaves before its last column, and a longer one scrolls there instead of
// wrapping; what can be typed is the same on every screen.
void find_input(const Session &s, char *buffer, int capacity, int at) {
  if (screen_narrow(s.screen_columns))
    host_input_window(buffer, capacity, screen_room(s.screen_columns) - at);
  else
    host_input(buffer, capacity);
}

// The columns of one entry of the field picker: its number, its name and a blank.
constexpr int PICKER_ENTRY_WIDTH = 16;

// The picker's entries to a line: five on a screen of 80 columns, whose own wrap
// ends each line; on a narrow one as many as fit before the last column, at least
// one, each line ended by the picker.
int picker_per_line(uint16_t columns) {
  if (!screen_narrow(columns)) return 5;
  const int fit = screen_room(columns) / PICKER_ENTRY_WIDTH;
  return fit < 1 ? 1 : fit;
}

// The numbered list of the field names, with its own paging: a page holds 20 lines
// more than the screen's extra (100 names on a screen of 80 columns and 24 lines),
// and asks only while more than one is still to come.
PickerResult field_picker(const Session &s, find_state *state) {
  const DbfTable *table = &s.table;
  const int count = table->field_count;
  const bool narrow = screen_narrow(s.screen_columns);
  const int per_line = picker_per_line(s.screen_columns);
  Pager pager = {state->page_lines};
  const int shown = shown_field_count(table);
  for (int i = 1; i <= count; ++i) {
    // A hidden field (Visual FoxPro's null flags) is no field to search or show.
    if (field_hidden(table, int16_t(i))) continue;
    pager_count(&pager);
    // The line ends before the entry that begins the next, so that the last line
    // is left open as the terminal's wrap leaves it.
    if (narrow && pager.lines > 1 && (pager.lines - 1) % per_line == 0) host_printf("\r\n");
    set_colour(10, 0);
    host_printf("%3d ", i);
    set_colour(2, 0);
    host_printf("%-11s ", table->fields[i - 1].name);
    if (pager_full(&pager, per_line * (s.screen_extra + 20) - 1) && shown > pager.lines + 1) {
      PageAnswer answer = pager_ask(&pager, PAGE_SCROLL_SQ);
      state->last_key = key_code(answer.key);
      if (answer.choice == PAGE_STOP) {
        state->page_lines = pager.lines;
        stopped_line(s.screen_columns);
        return PICKER_STOPPED;
      }
      set_colour(7, 0);
      clear_screen();
      host_printf("\r\n");
    }
  }
  state->page_lines = pager.lines;
  return PICKER_DONE;
}

// Asks which field to search; any answer that names no field searches them all.
void ask_search_field(const Session &s, find_state *state) {
  const DbfTable *table = &s.table;
  char answer[FIND_ANSWER_SIZE];
  set_colour(3, 0);
  // A narrow screen gets the question on two lines, the answer after the second.
  if (screen_narrow(s.screen_columns))
    host_printf("\r\n\nEnter Fieldnumber to search in\r\n(Empty = All fields): ");
  else
    host_printf("\r\n\nEnter Fieldnumber to search in (Empty = All fields): ");
  host_printf(" \b");
  set_colour(14, 0);
  find_input(s, answer, FIND_ANSWER_SIZE, int(strlen("(Empty = All fields): ")));
  int64_t number = answer_number(answer);
  if (answer[0] != '\0' && number >= 1 && number <= table->field_count &&
      !field_hidden(table, int16_t(number))) {
    state->first_field = state->last_field = static_cast<int16_t>(number);
    snprintf(state->search_field_name, sizeof state->search_field_name, "%s", table->fields[number - 1].name);
  } else {
    state->first_field = 1;
    state->last_field = static_cast<int16_t>(table->field_count);
    state->search_field_name[0] = '\0';
  }
}

void show_mode_menu(uint16_t columns) {
  set_colour(10, 0);
  host_printf("\r\n\n  R");
  set_colour(2, 0);
  host_printf("     = list Records (all fields)");
  set_colour(10, 0);
  host_printf("\r\n  F");
  set_colour(2, 0);
  host_printf("     = List selected Fields");
  set_colour(10, 0);
  host_printf("\r\n  C");
  set_colour(2, 0);
  host_printf("     = ignore Case / heed Case");
  set_colour(10, 0);
  host_printf("\r\n  ENTER");
  set_colour(2, 0);
  print_text(
      fitted_text(" = list Fields containing searchstring only", " = list matching Fields only", columns));
  host_printf("\r\n\n");
  set_colour(3, 0);
  print_text(
      fitted_text("(While searching, PRESS a KEY to cancel!)", "(While searching, a KEY cancels!)", columns));
}

// The fields to show for each record with a hit, up to five.
PickerResult ask_shown_fields(const Session &s, find_state *state) {
  const DbfTable *table = &s.table;
  clear_screen();
  set_colour(3, 0);
  print_text(fitted_text("\r Enter fieldnumber(s) to display (max 5, Empty=All)\r\n\n",
                         "\r Enter fieldnumber(s) to display\r\n (max 5, Empty=All)\r\n\n",
                         s.screen_columns));
  if (field_picker(s, state) == PICKER_STOPPED) return PICKER_STOPPED;
  state->page_lines = 0;
  state->find_mode = FIND_SELECTED_FIELDS;
  host_printf("\r\n\n");
  for (int k = 1; k <= FIND_SHOWN_SLOTS; ++k) {
    char answer[FIND_ANSWER_SIZE];
    set_colour(7, 0);
    host_printf(" (%d) fieldnr:  \b", k);
    set_colour(14, 0);
    find_input(s, answer, FIND_ANSWER_SIZE, int(strlen(" (1) fieldnr: ")));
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

// Find's end: the screen it ends in, with the last key Find's prompts read.
CommandEnd find_end(const find_state &state, CommandEnd view) { return after_key(view, state.last_key); }

}  // namespace

CommandEnd find_command(Session &s) {
  DbfTable *table = &s.table;
  find_state state{};
  state.find_mode = FIND_FIELDS_ONLY;
  state.last_key = NO_KEY;

  clear_screen();
  set_colour(3, 0);
  // A narrow screen gets the text on a line of its own, under the question.
  if (screen_narrow(s.screen_columns))
    host_printf("Enter Searchstring (case-sensitive):\r\n");
  else
    host_printf("Enter Searchstring (case-sensitive): ");
  set_colour(14, 0);
  host_printf(" \b");
  find_input(s, state.search_text, FIND_TEXT_SIZE, 0);
  set_colour(7, 0);
  if (state.search_text[0] == '\0') return show_current_record(s);
  host_printf("\r\n\n");

  if (field_picker(s, &state) == PICKER_STOPPED) return {VIEW_NONE, state.last_key};
  state.page_lines = 0;
  ask_search_field(s, &state);

  show_mode_menu(s.screen_columns);
  // C turns the choice of case over, and says which now holds, until another key.
  for (;;) {
    state.last_key = key_code(get_key_from("RrFfCc\r"));
    if (state.last_key != 'C' && state.last_key != 'c') break;
    state.ignore_case = !state.ignore_case;
    set_colour(3, 0);
    host_printf("\r\n%s", state.ignore_case ? "Searchstring (any case)" : "Searchstring (case-sensitive)");
  }
  if (state.last_key == 'R' || state.last_key == 'r') state.find_mode = FIND_WHOLE_RECORDS;
  if (state.last_key == 'F' || state.last_key == 'f') {
    if (ask_shown_fields(s, &state) == PICKER_STOPPED) return {VIEW_NONE, state.last_key};
  }

  FindScan scan;
  uint8_t fold[256];
  if (state.ignore_case) dbf_codepage_fold(s.codepage.codepage, fold);
  find_scan_prepare(&scan, table, state.first_field, state.last_field, state.search_text,
                    s.memo_open ? &s.memo : nullptr, state.ignore_case ? fold : nullptr);
  int16_t matches[DBF_MAX_FIELDS];
  ScanEnd end = scan_table(s, &state, &scan, matches);

  if (end == SCAN_TO_VIEW || end == SCAN_TO_GOTO) {
    log_search(s, state);
    return find_end(state, end == SCAN_TO_VIEW ? show_current_record(s) : goto_prompt(s));
  }

  show_summary(s, &state);
  log_search(s, state);
  s.current_record = 1;
  clear_line(s.screen_columns);
  press_a_key();
  return find_end(state, show_record(s, 1, STOP_S_Q));
}
