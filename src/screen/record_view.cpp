// The record view: menu bar, header line, one line per field in display form, paged
// against the caller's screen, and the end marker.
#include "screen/record_view.h"

#include <cstdio>
#include <cstring>

#include "screen/host_services.h"
#include "screen/memo_view.h"
#include "screen/menu_bar.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/value_display.h"
#include "screen/screen_width.h"
#include "screen/wrapped_text.h"

void show_record_header(uint32_t number, uint32_t count, HeaderMode mode, Rights rights, bool deleted) {
  bool both_rights = add_and_edit_given(rights);
  if (mode == HEADER_ADD || mode == HEADER_EDIT) {
    set_colour(7, 1);
    if (mode == HEADER_ADD)
      host_printf("ADDing:\r");
    else
      host_printf("EDITing:\r");
    if (!both_rights) host_printf("\n");
  }
  set_colour(3, 0);
  if (both_rights && mode != HEADER_SEARCH) host_printf("\n");
  host_printf("\r\nRecord  %lu/%lu", static_cast<unsigned long>(number), static_cast<unsigned long>(count));
  if (deleted) {
    host_printf("  ");
    set_colour(12, 0);
    host_printf("*DELETED*");
    set_colour(3, 0);
  }
  host_printf("\r\n");
  if (mode == HEADER_VIEW || mode == HEADER_SEARCH) host_printf("\n");
}

int record_value_width(uint16_t columns) { return screen_narrow(columns) ? int(columns) - 18 : 62; }

bool table_values_may_be_cut(const DbfTable *table, uint16_t columns) {
  const int width = record_value_width(columns);
  for (int n = 1; n <= int(table->field_count); n++) {
    if (field_hidden(table, int16_t(n)) || dbf_field_type_of(table, int16_t(n)).memo_text) continue;
    if (field_widest_text(table, int16_t(n)) > width) return true;
  }
  return false;
}

void print_record_number(uint32_t number, bool deleted, int width, int fg) {
  char digits[16];
  int length = snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(number));
  host_printf("%s", digits);
  if (deleted) {
    set_colour(12, 0);
    host_printf("*");
    set_colour(fg, 0);
    length++;
  }
  if (length < width) repeat_text(" ", width - length);
}

namespace {
void view_head(const Session &s, uint32_t number, bool deleted) {
  clear_screen();
  show_menu_bar(command_offer(s), s.expert, s.screen_columns);
  show_record_header(number, session_record_count(s), HEADER_VIEW, s.rights, deleted);
}
}  // namespace

namespace {

// Whatever stands behind the end marker of the record view being shown: the word for
// a number asked for beyond the last record (0: none).
struct EndNote {
  uint64_t asked;
};

CommandEnd show_record_noted(Session &s, uint32_t number, StopKeys stop_keys, EndNote note);

}  // namespace

CommandEnd show_record(Session &s, uint32_t number, StopKeys stop_keys) {
  return show_record_noted(s, number, stop_keys, {0});
}

CommandEnd show_last_for(Session &s, uint64_t asked) {
  s.current_record = session_record_count(s);
  return show_record_noted(s, s.current_record, STOP_S_Q, {asked});
}

namespace {

// The word behind the end marker, in the room the line leaves after it: the whole
// sentence, or where that does not fit the short form "(99 > 40)".
void end_note(const Session &s, EndNote note) {
  if (note.asked == 0) return;
  char text[80];
  const unsigned long long asked = note.asked;
  const unsigned long last = static_cast<unsigned long>(session_record_count(s));
  snprintf(text, sizeof text, "Record %llu is beyond the last, %lu", asked, last);
  const int room = screen_narrow(s.screen_columns) ? screen_room(s.screen_columns) - 7 : 72;
  if (int(strlen(text)) > room) snprintf(text, sizeof text, "(%llu > %lu)", asked, last);
  set_colour(14, 0);
  host_printf("  %.*s", room, text);
  set_colour(7, 0);
}

CommandEnd show_record_noted(Session &s, uint32_t number, StopKeys stop_keys, EndNote note) {
  DbfTable *table = &s.table;
  const bool read = dbf_read_record(table, number) == DBF_OK;
  const bool deleted = read && dbf_record_deleted(table);
  view_head(s, number, deleted);
  if (!read) {
    // An empty table shows its blank buffer. Any other record that cannot be read
    // (the file was cut short since it was counted) is said to be so, and never
    // shown with the bytes of the record read before it.
    if (session_record_count(s) > 0) {
      set_colour(12, 0);
      // The reason after it only where the line has room for it.
      if (screen_narrow(s.screen_columns))
        host_printf("Record %lu cannot be read.\n", static_cast<unsigned long>(number));
      else
        host_printf("Record %lu cannot be read: the file no longer holds it whole.\n",
                    static_cast<unsigned long>(number));
      host_printf("\n-EOF-");
      erase_cursor();
      return {VIEW_COMPLETED, NO_KEY};
    }
    dbf_blank_record(table);
  }

  int last_key = NO_KEY;
  Pager pager = {};
  // A page holds 17 lines more than the screen's extra. A record whose fields fit on
  // the page with a line to spare needs no prompt, so the prompt comes only for a
  // table of more fields than the page's lines plus one. The test counts all the
  // fields, not those still to come, so a later page may end in a prompt after its
  // last field: the caller reads that page before the end marker moves it up.
  const int32_t page_limit = int32_t(s.screen_extra) + 16;
  const int shown = shown_field_count(table);
  // The value fills the line to one short of the screen's width, never wrapped; one
  // cut there ends in "..." (the O command shows it whole).
  const int value_width = record_value_width(s.screen_columns);
  for (int i = 1; i <= int(table->field_count); i++) {
    if (field_hidden(table, int16_t(i))) continue;
    pager_count(&pager);
    char value[FIELD_TEXT_SIZE];
    if (field_display_value(table, int16_t(i), value).memo_text)
      memo_line_value(s, int16_t(i), value, size_t(value_width));
    set_colour(2, 0);
    host_printf("%-3d %-11s: ", i, table->fields[i - 1].name);
    set_colour(7, 0);
    print_value(value, value_width, s.codepage.codepage.utf8);
    host_printf("\n");

    if (shown > pager.lines + 1 && pager_full(&pager, page_limit)) {
      PageAnswer answer = pager_ask(&pager, stop_keys == STOP_S_Q ? PAGE_SCROLL_SQ : PAGE_SCROLL_S);
      last_key = key_code(answer.key);
      if (answer.choice == PAGE_STOP) {
        stopped_line(s.screen_columns);
        return {VIEW_STOPPED, last_key};
      }
      view_head(s, number, deleted);
    }
  }
  if (number < session_record_count(s))
    host_printf("\n--");
  else
    host_printf("\n-EOF-");
  end_note(s, note);
  erase_cursor();
  return {VIEW_COMPLETED, last_key};
}

}  // namespace

CommandEnd show_current_record(Session &s) { return show_record(s, s.current_record, STOP_S_Q); }
