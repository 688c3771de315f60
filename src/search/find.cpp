// The Find command: the dialogue, the scan over every record, the summary and the
// log line.
#include <cstdio>
#include <cstring>

#include "rowlex_version.h"
#include "screen/goto_prompt.h"
#include "screen/host_services.h"
#include "screen/memo_view.h"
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
  for (int i = 1; i <= count; ++i) {
    pager_count(&pager);
    // The line ends before the entry that begins the next, so that the last line
    // is left open as the terminal's wrap leaves it.
    if (narrow && pager.lines > 1 && (pager.lines - 1) % per_line == 0) host_printf("\r\n");
    set_colour(10, 0);
    host_printf("%3d ", i);
    set_colour(2, 0);
    host_printf("%-11s ", table->fields[i - 1].name);
    if (pager_full(&pager, per_line * (s.screen_extra + 20) - 1) && count > pager.lines + 1) {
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
  host_printf("\r\n  ENTER");
  set_colour(2, 0);
  print_text(fitted_text(" = list Fields containing searchstring only", " = list matching Fields only", columns));
  host_printf("\r\n\n");
  set_colour(3, 0);
  print_text(fitted_text("(While searching, PRESS a KEY to cancel!)", "(While searching, a KEY cancels!)", columns));
}

// The fields to show for each record with a hit, up to five.
PickerResult ask_shown_fields(const Session &s, find_state *state) {
  const DbfTable *table = &s.table;
  clear_screen();
  set_colour(3, 0);
  print_text(fitted_text("\r Enter fieldnumber(s) to display (max 5, Empty=All)\r\n\n",
                         "\r Enter fieldnumber(s) to display\r\n (max 5, Empty=All)\r\n\n", s.screen_columns));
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

enum ScanEnd { SCAN_FINISHED, SCAN_CANCELLED, SCAN_TO_VIEW, SCAN_TO_GOTO };

// Whole records are read a block at a time into one buffer of the scan's own and
// matched where they lie. It is static, as the door keeps its memory: one Find runs
// at a time.
alignas(64) uint8_t scan_block[FIND_BLOCK_SIZE];
static_assert(FIND_BLOCK_SIZE > UINT16_MAX, "a block holds any record whole");

// The spinner steps and a key is looked for once per block, and every millisecond
// within one: a block is matched in slices of this many bytes, with a look at the
// clock between them.
constexpr size_t SCAN_SLICE_SIZE = 64 * 1024;
constexpr uint64_t SCAN_POLL_MS = 1;

// Shows the hits of record number, which the block showed to have one. The record is
// read again through the table, so that what is shown and counted is what the file
// holds now. False when the scan goes on, else *end says how it ends.
bool show_hits(Session &s, find_state *state, const FindScan *scan,
               uint32_t number, int16_t *matches, ScanEnd *end) {
  DbfTable *table = &s.table;
  s.current_record = number;
  // A record the file no longer holds whole ends the scan as if the table ended there.
  if (dbf_read_record(table, number) != DBF_OK) {
    *end = SCAN_FINISHED;
    return true;
  }
  state->hits_in_record = 0;
  const int found = find_scan_record(scan, table->record, matches);
  for (int k = 0; k < found; ++k) {
    char value[FIELD_TEXT_SIZE];
    if (field_display_value(table, matches[k], value) == 'M')
      memo_hit_line(s, matches[k], scan->text, value, size_t(hit_memo_width(s, number)));
    HitOutcome outcome = report_hit(s, state, number, matches[k], value);
    if (outcome == HIT_NEXT_RECORD) break;
    if (outcome == HIT_TO_VIEW || outcome == HIT_TO_GOTO) {
      *end = outcome == HIT_TO_VIEW ? SCAN_TO_VIEW : SCAN_TO_GOTO;
      return true;
    }
  }
  return false;
}

ScanEnd scan_table(Session &s, find_state *state, const FindScan *scan, int16_t *matches) {
  DbfTable *table = &s.table;
  set_colour(0, 0);
  clear_screen();
  search_header(state->search_text, state->search_field_name, s.screen_columns);
  Spinner spinner;
  spinner_start(&spinner, &s.spinner_index);
  const uint32_t count = table->header.record_count;
  const size_t length = table->header.record_length;
  const uint32_t slice = length < SCAN_SLICE_SIZE ? uint32_t(SCAN_SLICE_SIZE / length) : 1;
  uint64_t first = 1;
  while (first <= count) {
    // A record the file no longer holds whole ends the scan as if the table ended there.
    const uint32_t got = dbf_read_records(table, uint32_t(first), scan_block, sizeof scan_block);
    if (got == 0) break;
    bool due = true;
    uint64_t polled = 0;
    uint32_t at = 0;
    while (at < got) {
      const uint64_t now = spinner_clock_ms();
      if (due || now - polled >= SCAN_POLL_MS) {
        s.current_record = uint32_t(first + at);
        spinner_step(&spinner, now);
        polled = now;
        state->last_key = key_code(host_peek_key());
        if (state->last_key != 0) {
          repeat_text("\b", 8);
          stopped_notice();
          return SCAN_CANCELLED;
        }
        due = false;
      }
      const uint32_t stop = got - at > slice ? at + slice : got;
      int found = 0;
      const uint32_t hit = find_scan_block(scan, scan_block, at, stop, matches, &found);
      if (hit == stop) {
        at = stop;
        continue;
      }
      ScanEnd end;
      if (show_hits(s, state, scan, uint32_t(first + hit), matches, &end)) return end;
      // The record after a hit is looked at only after a look for a key, as after
      // any prompt the hit brought.
      at = hit + 1;
      due = true;
    }
    first += got;
  }
  return SCAN_FINISHED;
}

// The summary on a narrow screen: its words in groups that each stay whole on a
// line, a group that would reach the last column going to the next line, and the
// search text cut to a line's room.
struct SummaryFlow {
  int column;
  int room;
};

// Before a group of width columns: a blank after the group before it, or the line's
// end where the group would not fit after it.
void flow_group(SummaryFlow *flow, int width) {
  if (flow->column > 0) {
    if (flow->column + 1 + width > flow->room) {
      host_printf("\r\n");
      flow->column = 0;
    } else {
      host_printf(" ");
      flow->column += 1;
    }
  }
  flow->column += width;
}

int decimal_width(int64_t number) {
  char digits[24];
  return snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
}

// The search text as a group of its own, in single quotes where quoted, cut to what
// a line holds beside them.
void flow_text(SummaryFlow *flow, const char *text, bool utf8, bool quoted) {
  const int room = flow->room - (quoted ? 2 : 0);
  const int columns = int(data_columns(text, utf8));
  flow_group(flow, (columns < room ? columns : room) + (quoted ? 2 : 0));
  if (quoted) host_printf("'");
  print_data_cut(text, room, false);
  if (quoted) host_printf("'");
}

// "Found ... record(s) containing: 'text'" laid out for a narrow screen.
void show_narrow_found(const find_state *state, uint16_t columns, bool utf8) {
  SummaryFlow flow = {0, screen_room(columns)};
  if (state->find_mode == FIND_FIELDS_ONLY) {
    flow_group(&flow, 6 + decimal_width(state->fields_found) + 9);
    host_printf("Found ");
    set_colour(12, 0);
    host_printf("%lld", static_cast<long long>(state->fields_found));
    set_colour(4, 0);
    host_printf(" field(s)");
    flow_group(&flow, 3 + decimal_width(state->records_found) + 10);
    host_printf("in ");
  } else {
    flow_group(&flow, 6 + decimal_width(state->records_found) + 10);
    host_printf("Found ");
  }
  set_colour(12, 0);
  host_printf("%lld", static_cast<long long>(state->records_found));
  set_colour(4, 0);
  host_printf(" record(s)");
  flow_group(&flow, 11);
  host_printf("containing:");
  set_colour(12, 0);
  flow_text(&flow, state->search_text, utf8, true);
  host_printf("\r\n\n");
}

// "Found ... record(s) containing: 'text'" as laid out for 80 columns.
void show_wide_found(const find_state *state) {
  const bool lines = state->find_mode == FIND_FIELDS_ONLY;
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
}

void show_summary(const Session &s, find_state *state) {
  const bool narrow = screen_narrow(s.screen_columns);
  const bool utf8 = s.codepage.codepage.utf8;
  if (state->fields_found == 0) {
    set_colour(0, 0);
    host_printf("\b ");
    set_colour(4, 0);
    if (narrow) {
      host_printf("\r\n");
      SummaryFlow flow = {0, screen_room(s.screen_columns)};
      flow_group(&flow, 14);
      host_printf("Search-pattern");
      set_colour(12, 0);
      flow_text(&flow, state->search_text, utf8, false);
      set_colour(4, 0);
      flow_group(&flow, 10);
      host_printf("NOT found!\r\n\n");
    } else {
      host_printf("\r\nSearch-pattern ");
      set_colour(12, 0);
      host_printf("%s", state->search_text);
      set_colour(4, 0);
      host_printf(" NOT found!\r\n\n");
    }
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
  if (narrow) {
    show_narrow_found(state, s.screen_columns, utf8);
  } else {
    show_wide_found(state);
  }
  snprintf(state->count_text, sizeof state->count_text, "(%lld)",
           static_cast<long long>(state->records_found));
}

// The search's log line, where the F word asks for it: the records found, also when
// the caller left the search before its end (N or Goto at More?, Stop at a record),
// as for a search a key cancelled.
void log_search(const Session &s, const find_state &state) {
  if (!s.find_log) return;
  char count[24];
  snprintf(count, sizeof count, "(%lld)", static_cast<long long>(state.records_found));
  host_log("%s ? Searched '%s' %-7s", ROWLEX_NAME, state.search_text, count);
}

// Find's end: the screen it ends in, with the last key Find's prompts read.
CommandEnd find_end(const find_state &state, CommandEnd view) {
  return after_key(view, state.last_key);
}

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
  state.last_key = key_code(get_key_from("RrFf\r"));
  if (state.last_key == 'R' || state.last_key == 'r') state.find_mode = FIND_WHOLE_RECORDS;
  if (state.last_key == 'F' || state.last_key == 'f') {
    if (ask_shown_fields(s, &state) == PICKER_STOPPED) return {VIEW_NONE, state.last_key};
  }

  FindScan scan;
  find_scan_prepare(&scan, table, state.first_field, state.last_field, state.search_text,
                    s.memo_open ? &s.memo : nullptr);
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
