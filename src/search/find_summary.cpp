// Find's end: the summary of what the scan found, and the search's log line.
#include <cstdio>

#include "rowlex_version.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/screen_width.h"
#include "search/find.h"

namespace {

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

}  // namespace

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
