// How Find shows a hit: one line per matching field in a running list, or a screen
// of its own for each record with a hit, each with its own paging.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "screen/host_services.h"
#include "screen/memo_view.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/screen_width.h"
#include "screen/value_display.h"
#include "search/find.h"

namespace {

const char *field_name(const Session &s, int16_t number) { return s.table.fields[number - 1].name; }

bool is_shown(const find_state *state, int number) {
  for (int16_t slot : state->shown_fields) {
    if (slot == number) return true;
  }
  return false;
}

void page_head(const Session &s, const find_state *state) {
  search_header(state->search_text, state->search_field_name, s.screen_columns);
}

void record_screen_head(const Session &s, const find_state *state, uint32_t record_number) {
  page_head(s, state);
  show_record_header(record_number, session_record_count(s), HEADER_SEARCH, s.rights,
                     dbf_record_deleted(&s.table));
}

// The value's columns on a hit line: 58 on a screen of 80, so that the line is 78;
// on a narrow one what the line leaves after the record number (with the mark of a
// record marked for deletion, the record in the table's buffer) and the field's
// name, before its last two columns (the spinner's and the free one).
int hit_value_width(const Session &s, uint32_t record_number) {
  if (!screen_narrow(s.screen_columns)) return 58;
  char number[16];
  const int digits =
      snprintf(number, sizeof number, "%" PRIu32, record_number) + (dbf_record_deleted(&s.table) ? 1 : 0);
  return screen_room(s.screen_columns) - 1 - ((digits > 6 ? digits : 6) + 13);
}

// Where the columns of a text end: the byte after its first columns characters (one
// a byte, in UTF-8 one a character), or its end.
size_t columns_end(const char *text, size_t columns, bool utf8) {
  size_t at = 0;
  for (size_t counted = 0; text[at] && counted < columns; counted++) {
    at++;
    while (utf8 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) at++;
  }
  return at;
}

// Whether "..." at the end of a value cut at width columns would stand over a byte
// of a hit the line shows: an occurrence of the search text (in either case where
// Find ignores it) that begins before the width and ends in its last three columns
// or behind them.
bool mark_hides_hit(const Session &s, const find_state *state, const char *value, int width) {
  const bool utf8 = s.codepage.codepage.utf8;
  const size_t mark_at = columns_end(value, size_t(width - 3), utf8);
  const size_t shown_end = columns_end(value, size_t(width), utf8);
  const char *text = state->search_text;
  const size_t length = strlen(text);
  uint8_t fold[256];
  for (int b = 0; b < 256; b++) fold[b] = uint8_t(b);
  if (state->ignore_case) dbf_codepage_fold(s.codepage.codepage, fold);
  for (size_t at = 0; length > 0 && at < shown_end && value[at]; at++) {
    size_t i = 0;
    while (i < length && value[at + i] && fold[uint8_t(value[at + i])] == fold[uint8_t(text[i])]) i++;
    if (i == length && at + length > mark_at) return true;
  }
  return false;
}

// A hit line's value in width columns: cut with "..." as every value, unless the
// mark would hide part of a hit, which then keeps the room (the value cut bare). A
// memo's window around its hit comes with its mark already, never over the hit.
void print_hit_value(const Session &s, const find_state *state, const char *value, int width) {
  const bool utf8 = s.codepage.codepage.utf8;
  if (width >= 3 && value_cut(value, width, utf8) && mark_hides_hit(s, state, value, width))
    print_data_cut(value, width, true);
  else
    print_value(value, width, utf8);
}

// One line per matching field: a page holds 18 lines more than the screen's extra,
// and asks while the hit's record is not the last.
HitOutcome hit_line(const Session &s, find_state *state, uint32_t record_number, int16_t field_number,
                    const char *value) {
  state->hits_in_record += 1;
  set_colour(2, 0);
  // A record marked for deletion has "*" behind its number.
  const bool deleted = dbf_record_deleted(&s.table);
  if (state->hits_in_record == 1) {
    host_printf("\r\n");
    print_record_number(record_number, deleted, 6, 2);
    state->records_found += 1;
  } else if (state->page_lines > 0) {
    host_printf("\n");
    repeat_text(" ", 6);
  } else {
    // The hit opens a new page: its record number is shown again.
    host_printf("\r\n");
    print_record_number(record_number, deleted, 6, 2);
  }
  host_printf("%-11s: ", field_name(s, field_number));
  print_hit_value(s, state, value, hit_value_width(s, record_number));
  host_printf(" ");
  Pager pager = {state->page_lines};
  pager_count(&pager);
  state->page_lines = pager.lines;

  const uint32_t count = session_record_count(s);
  if (record_number >= count || !pager_full(&pager, s.screen_extra + 17)) return HIT_GO_ON;
  PageAnswer answer = pager_ask(&pager, PAGE_MORE_GOTO);
  state->last_key = key_code(answer.key);
  state->page_lines = 0;
  switch (answer.choice) {
    case PAGE_STOP:
      stopped_line(s.screen_columns);
      short_delay();
      return HIT_TO_VIEW;
    case PAGE_GOTO: return HIT_TO_GOTO;
    case PAGE_GO_ON: break;
  }
  page_head(s, state);
  return HIT_GO_ON;
}

// A screen of its own for each record with a hit. Whole records page: a page holds
// 16 lines more than the screen's extra, and asks while more than one field is still
// to come.
HitOutcome hit_record(const Session &s, find_state *state, uint32_t record_number) {
  const DbfTable *table = &s.table;
  const bool whole = state->find_mode == FIND_WHOLE_RECORDS;
  clear_screen();
  record_screen_head(s, state, record_number);
  state->hits_in_record += 1;
  state->records_found += 1;

  // The value's columns as the record view has them: 62, or on a narrow screen what
  // the line leaves after the number and the name, before its last column.
  const int value_width = record_value_width(s.screen_columns);
  Pager pager = {state->page_lines};
  const int shown = shown_field_count(table);
  for (int i = 1; i <= table->field_count; ++i) {
    const int16_t number = static_cast<int16_t>(i);
    // A hidden field (Visual FoxPro's null flags) shows on no screen.
    if (field_hidden(table, number)) continue;
    pager_count(&pager);
    char value[FIELD_TEXT_SIZE];
    if (field_display_value(table, number, value).memo_text)
      memo_line_value(s, number, value, size_t(value_width));
    if (whole || is_shown(state, i)) {
      set_colour(2, 0);
      host_printf("%-3d %-11s: ", i, field_name(s, number));
      set_colour(7, 0);
      print_value(value, value_width, s.codepage.codepage.utf8);
      host_printf("\r\n");
    }
    if (whole && shown > pager.lines + 1 && pager_full(&pager, s.screen_extra + 15)) {
      PageAnswer answer = pager_ask(&pager, PAGE_SCROLL_SQ);
      state->last_key = key_code(answer.key);
      if (answer.choice == PAGE_STOP) {
        stopped_line(s.screen_columns);
        break;
      }
      set_colour(0, 0);
      clear_screen();
      record_screen_head(s, state, record_number);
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
  const char key = get_key_from("NnSs \r");
  state->last_key = key_code(key);
  clear_line(s.screen_columns);
  if (key == 'S' || key == 's') return HIT_TO_VIEW;
  return HIT_NEXT_RECORD;
}

}  // namespace

int hit_memo_width(const Session &s, uint32_t record_number) {
  // The line is taken in the columns the hit line prints, so that a hit late in it
  // is not cut off behind the window that ends with it.
  return hit_value_width(s, record_number);
}

HitOutcome report_hit(Session &s, find_state *state, uint32_t record_number, int16_t field_number,
                      const char *value) {
  // The spinner character the scan left on the screen goes first.
  set_colour(0, 0);
  host_printf("\b \b");
  state->fields_found += 1;
  if (state->find_mode == FIND_FIELDS_ONLY) return hit_line(s, state, record_number, field_number, value);
  return hit_record(s, state, record_number);
}
