// The menu bar, from the table of commands.
#include "screen/menu_bar.h"

#include <cstring>

#include "screen/commands.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {
// The normal bar's width with every entry the rights bring.
size_t full_bar_width(Rights rights) {
  size_t width = 0;
  for (const CommandRow &row : COMMANDS)
    if (row.menu_key && command_right_held(row.shown, rights))
      width += strlen(row.menu_key) + strlen(row.menu_rest);
  return width;
}
}  // namespace

void show_menu_bar(Rights rights, bool expert) {
  if (!expert) {
    const bool room = full_bar_width(rights) <= MENU_BAR_WIDTH;
    for (const CommandRow &row : COMMANDS) {
      if (!row.menu_key || !command_right_held(row.shown, rights)) continue;
      if (row.bar_if_room && !room) continue;
      set_colour(4, 7);
      print_text(row.menu_key);
      set_colour(8, 7);
      print_text(row.menu_rest);
    }
  } else {
    set_colour(14, 0);
    host_printf("[");
    set_colour(7, 0);
    for (const CommandRow &row : COMMANDS) {
      if (row.expert && command_right_held(row.shown, rights)) print_text(row.expert);
    }
    set_colour(14, 0);
    host_printf("]");
  }
  // With both the add and edit rights the record header ends the line itself.
  if (!add_and_edit_given(rights)) host_printf("\n");
  erase_cursor();
}
