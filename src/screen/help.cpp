// The help screen and the structure listing.
#include "screen/help.h"

#include <cstdio>
#include <cstring>

#include "screen/commands.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/pager.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/screen_width.h"

namespace {

void help_heading(uint16_t columns) {
  clear_screen();
  set_colour(3, 0);
  host_printf("\r COMMANDS    DESCRIPTION\r\n");
  set_colour(4, 0);
  // The rule fills the line but its last column, as the lines under it do: each in
  // its own words where they fit, else in the shorter ones.
  repeat_text("\xC4", screen_narrow(columns) ? screen_room(columns) : 79);
  set_colour(7, 0);
}

// A help line without the line breaks around it.
void help_line(const char *text) {
  if (strncmp(text, "\r\n", 2) == 0) text += 2;
  size_t length = strlen(text);
  if (length >= 2 && strcmp(text + length - 2, "\r\n") == 0) length -= 2;
  host_printf("\r\n");
  host_printf("%.*s", int(length), text);
}

}  // namespace

void show_help(const CommandOffer &offer, uint16_t columns, uint16_t lines) {
  // The lines under the heading: one per command, the end markers the record view
  // closes with, and the keys of a typed answer.
  const char *body[COMMAND_COUNT + 3];
  int count = 0;
  for (const CommandRow &row : COMMANDS) {
    const char *help = command_help(row, offer);
    const char *narrow = command_help_narrow(row, offer);
    if (!help || !command_right_held(row.shown, offer)) continue;
    body[count++] = narrow ? fitted_text(help, narrow, columns) : help;
  }
  body[count++] = " --          end of Record";
  body[count++] = " -EOF-       end of File, last record";
  // The keys of every typed answer.
  body[count++] = fitted_text(" Answers     Left Right Home End Del Backspace, Ctrl-Y empties",
                              " Answers     <- -> Home End ^Y=empty", columns);
  // A screen too short for them all pages them under the heading, with the scroll
  // prompt on the last row of each page: the heading's two rows, a page of lines and
  // the prompt's row. The last page also holds the blank row and the pause's two.
  const int page = lines > 4 ? int(lines) - 3 : 1;
  const int last_page = int(lines) - 5;
  help_heading(columns);
  int on_page = 0;
  for (int i = 0; i <= count; i++) {
    const bool end = i == count;
    // A page breaks when it is full, and early where the lines left would fill it
    // with no room for the end: they then go on the next page with it.
    const bool full = on_page == page;
    const bool early = !end && on_page > 0 && on_page >= last_page && on_page + (count - i) <= page;
    if (full || early || (end && on_page > last_page && on_page > 0)) {
      Pager pager = {};
      if (pager_ask(&pager, PAGE_SCROLL_S).choice == PAGE_STOP) {
        stopped_line(columns);
        return;
      }
      help_heading(columns);
      on_page = 0;
    }
    if (end) break;
    help_line(body[i]);
    on_page++;
  }
  host_printf("\r\n\n");
  erase_cursor();
  press_a_key();
}

namespace {

const char *codepage_source(DbfCodepageSource source) {
  switch (source) {
    case DBF_CODEPAGE_FROM_OPTION: return "named by the sysop";
    case DBF_CODEPAGE_FROM_CPG: return "from the table's .cpg file";
    case DBF_CODEPAGE_FROM_LANGUAGE: return "from the table's language byte";
    case DBF_CODEPAGE_FROM_DEFAULT: break;
  }
  return "none named";
}

}  // namespace

void show_structure_header(const char *display_name, const DbfCodepageChoice &codepage, DbfKind kind,
                           uint16_t columns) {
  // A screen narrower than 80 columns gets the lines that would wrap in a form that
  // fits 40, the last column free.
  const bool narrow = screen_narrow(columns);
  clear_screen();
  set_colour(2, 0);
  host_printf("FileStructure of:");
  set_colour(7, 1);
  if (narrow) {
    // A long file name is cut where it would reach the last column.
    const int room = int(columns) - 1 - int(strlen("FileStructure of: "));
    host_printf(" %-12.*s\r\n", room, display_name);
  } else {
    host_printf(" %-12s\r\n", display_name);
  }
  // On the line that stood empty, so that the listing keeps its place.
  set_colour(2, 0);
  host_printf("Code page:");
  set_colour(7, 0);
  if (narrow) {
    // The names and the sources are the program's own ASCII: a byte is a column.
    char line[80];
    snprintf(line, sizeof line, " %.20s (%s)", codepage.codepage.name, codepage_source(codepage.source));
    size_t room = size_t(columns) - 1 - strlen("Code page:");
    if (strlen(line) > room) line[room] = 0;
    host_printf("%s\r\n", line);
  } else {
    host_printf(" %.20s (%s)\r\n", codepage.codepage.name, codepage_source(codepage.source));
  }
  set_colour(2, 0);
  if (narrow)
    host_printf("Types: C=chr N=num D=date L=log M=memo");
  else
    host_printf("Types: C=character N=numeric D=date L=logical M=memo");
  // On the line that stood empty, as the code page's line is.
  set_colour(2, 0);
  host_printf("\nTable:");
  set_colour(7, 0);
  host_printf(" %s", dbf_kind_name(kind));
  set_colour(7, 1);
  host_printf("\n  # FIELD-NAME TYPE LENGTH DECIMALS");
  host_printf("\n");
  set_colour(7, 0);
}

int show_structure(const Session &s) {
  const DbfTable *table = &s.table;
  Pager pager = {};
  const int32_t page_limit = int32_t(s.screen_extra) + 16;
  int last_key = NO_KEY;
  show_structure_header(s.display_name, s.codepage, table->kind.kind, s.screen_columns);
  for (unsigned n = 1; n <= table->field_count; n++) {
    const DbfField &field = table->fields[n - 1];
    pager_count(&pager);
    host_printf("%3u %-12s %c   %3u    %3u\n", n, field.name, field.type, unsigned(field.length),
                unsigned(field.decimals));
    if (pager_full(&pager, page_limit)) {
      PageAnswer answer = pager_ask(&pager, PAGE_SCROLL_S);
      last_key = key_code(answer.key);
      if (answer.choice == PAGE_STOP) {
        stopped_line(s.screen_columns);
        return last_key;
      }
      show_structure_header(s.display_name, s.codepage, table->kind.kind, s.screen_columns);
    }
  }
  host_printf("\n");
  press_a_key();
  return last_key;
}
