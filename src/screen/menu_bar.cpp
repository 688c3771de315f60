// The menu bar, from the table of commands.
#include "screen/menu_bar.h"

#include <cstring>

#include "screen/commands.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

// How the normal bar names its entries: whole words, whole words without the
// entries shown only where there is room, or (on a narrow screen) the key letters
// alone, each followed by a space.
enum BarForm { BAR_FULL, BAR_WITHOUT_EXTRAS, BAR_KEYS_ONLY };

bool entry_shown(const CommandRow &row, Rights rights, BarForm form) {
  if (!row.menu_key || !command_right_held(row.shown, rights)) return false;
  return !(row.bar_if_room && form == BAR_WITHOUT_EXTRAS);
}

size_t bar_width(Rights rights, BarForm form) {
  size_t width = 0;
  for (const CommandRow &row : COMMANDS) {
    if (!entry_shown(row, rights, form)) continue;
    width += strlen(row.menu_key) + (form == BAR_KEYS_ONLY ? 1 : strlen(row.menu_rest));
  }
  return width;
}

// The fullest form that leaves the screen's last column free, so that the
// terminal never wraps the bar.
BarForm bar_form(Rights rights, uint16_t columns) {
  size_t room = columns > 0 && columns - 1u < MENU_BAR_WIDTH ? columns - 1u : MENU_BAR_WIDTH;
  if (bar_width(rights, BAR_FULL) <= MENU_BAR_WIDTH && bar_width(rights, BAR_FULL) <= room) return BAR_FULL;
  if (bar_width(rights, BAR_WITHOUT_EXTRAS) <= room) return BAR_WITHOUT_EXTRAS;
  return BAR_KEYS_ONLY;
}

}  // namespace

void show_menu_bar(Rights rights, bool expert, uint16_t columns) {
  if (!expert) {
    const BarForm form = bar_form(rights, columns);
    for (const CommandRow &row : COMMANDS) {
      if (!entry_shown(row, rights, form)) continue;
      set_colour(4, 7);
      print_text(row.menu_key);
      set_colour(8, 7);
      print_text(form == BAR_KEYS_ONLY ? " " : row.menu_rest);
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
