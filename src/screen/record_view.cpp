#include "screen/record_view.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/state.h"
#include "screen/host_services.h"
#include "screen/menu_bar.h"
#include "screen/output.h"
#include "screen/prompts.h"

char field_value[DBF_MAX_FIELD_TEXT + 1];

char fetch_field_value(const DbfTable *table, int16_t n) {
  // A field may be up to 255 bytes long; the shared buffer keeps the first 254.
  char whole[256];
  char type = dbf_get_field(table, n, whole);
  size_t length = strnlen(whole, sizeof whole);
  if (length > size_t(DBF_MAX_FIELD_TEXT)) length = DBF_MAX_FIELD_TEXT;
  memcpy(field_value, whole, length);
  field_value[length] = '\0';
  return type;
}

namespace {
// Reads up to width digits as a number; reading stops at the first non-digit.
int leading_number(const char *text, int width) {
  int value = 0;
  for (int i = 0; i < width && isdigit(static_cast<unsigned char>(text[i])); i++)
    value = value * 10 + (text[i] - '0');
  return value;
}
}  // namespace

// An empty date (first character a space) shows as "  /  /  ".
void format_date_value(char *text) {
  if (text[0] == ' ') {
    snprintf(text, DBF_MAX_FIELD_TEXT + 1, "  /  /  ");
    return;
  }
  size_t length = strlen(text);
  int year = leading_number(text, int(length < 4 ? length : 4));
  int month = length > 4 ? leading_number(text + 4, int(length < 6 ? length - 4 : 2)) : 0;
  int day = length > 6 ? leading_number(text + 6, int(length < 8 ? length - 6 : 2)) : 0;
  snprintf(text, DBF_MAX_FIELD_TEXT + 1, "%02d/%02d/%02d (Y/M/D)", year - 1900, month, day);
}

void format_memo_value(char *text) { snprintf(text, DBF_MAX_FIELD_TEXT + 1, "MEMO"); }

void show_record_header(uint32_t number, uint32_t count, HeaderMode mode, int add_right,
                        int edit_right) {
  bool both_rights = add_right == 1 && edit_right == 1;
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
  host_printf("\r\nRecord  %lu/%lu\r\n", static_cast<unsigned long>(number),
              static_cast<unsigned long>(count));
  if (mode == HEADER_VIEW || mode == HEADER_SEARCH) host_printf("\n");
}

ViewOutcome show_record(uint32_t number, StopKeys stop_keys) {
  DbfTable *table = module.table;
  clear_screen();
  show_menu_bar(module.add_right, module.edit_right, module.delete_right, module.expert);
  show_record_header(number, table->header.record_count, HEADER_VIEW, module.add_right,
                     module.edit_right);
  dbf_read_record(table, number);

  int32_t page_lines = 0;
  int32_t page_limit = int32_t(module.screen_extra) + 16;
  for (int i = 1; i <= int(table->field_count); i++) {
    page_lines++;
    char type = fetch_field_value(table, int16_t(i));
    if (type == 'D') format_date_value(field_value);
    if (type == 'M') format_memo_value(field_value);
    set_colour(2, 0);
    host_printf("%-3d %-11s: ", i, table->fields[i - 1].name);
    set_colour(7, 0);
    host_printf("%-62.62s\n", field_value);

    if (int(table->field_count) > page_lines + 1 && page_lines > page_limit) {
      scroll_prompt();
      module.last_key = host_get_key();
      char answer = char(toupper(static_cast<unsigned char>(module.last_key)));
      if (answer == 'S' || (stop_keys == STOP_S_Q && answer == 'Q')) {
        stopped_line();
        return VIEW_STOPPED;
      }
      page_lines = 0;
      clear_screen();
      show_menu_bar(module.add_right, module.edit_right, module.delete_right, module.expert);
      show_record_header(number, table->header.record_count, HEADER_VIEW, module.add_right,
                         module.edit_right);
    }
  }
  if (number < table->header.record_count)
    host_printf("\n--");
  else
    host_printf("\n-EOF-");
  erase_cursor();
  return VIEW_COMPLETED;
}
