// The menu bar, from the table of commands.
#include "screen/menu_bar.h"

#include <cstring>
#include <string>

#include "screen/commands.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

// How the normal bar names its entries: whole words, shorter words where the whole
// ones do not fit, or (on a narrow screen) the key letters alone, each followed by a
// space.
enum BarForm { BAR_FULL, BAR_SHORT_WORDS, BAR_KEYS_ONLY };

bool entry_shown(const CommandRow &row, const CommandOffer &offer) {
  return row.menu_key && command_right_held(row.shown, offer);
}

const char *entry_rest(const CommandRow &row, BarForm form, const CommandOffer &offer) {
  if (form == BAR_KEYS_ONLY) return " ";
  if (form == BAR_SHORT_WORDS && row.menu_short) return row.menu_short;
  return command_menu_rest(row, offer);
}

size_t bar_width(const CommandOffer &offer, BarForm form) {
  size_t width = 0;
  for (const CommandRow &row : COMMANDS) {
    if (entry_shown(row, offer)) width += strlen(row.menu_key) + strlen(entry_rest(row, form, offer));
  }
  return width;
}

// With the delete right and the memo command every row of the table is on the bar:
// its shorter words still fit 79 columns.
constexpr size_t widest_short_bar() {
  size_t width = 0;
  for (const CommandRow &row : COMMANDS) {
    if (!row.menu_key) continue;
    width += std::char_traits<char>::length(row.menu_key) +
             std::char_traits<char>::length(row.menu_short ? row.menu_short : row.menu_rest);
  }
  return width;
}
static_assert(widest_short_bar() <= MENU_BAR_WIDTH, "the shorter words fit every bar in 79 columns");

// The fullest form that leaves the screen's last column free, so that the
// terminal never wraps the bar.
BarForm bar_form(const CommandOffer &offer, uint16_t columns) {
  size_t room = columns > 0 && columns - 1u < MENU_BAR_WIDTH ? columns - 1u : MENU_BAR_WIDTH;
  if (bar_width(offer, BAR_FULL) <= room) return BAR_FULL;
  if (bar_width(offer, BAR_SHORT_WORDS) <= room) return BAR_SHORT_WORDS;
  return BAR_KEYS_ONLY;
}

}  // namespace

void show_menu_bar(const CommandOffer &offer, bool expert, uint16_t columns) {
  if (!expert) {
    const BarForm form = bar_form(offer, columns);
    for (const CommandRow &row : COMMANDS) {
      if (!entry_shown(row, offer)) continue;
      set_colour(4, 7);
      print_text(row.menu_key);
      set_colour(8, 7);
      print_text(entry_rest(row, form, offer));
    }
  } else {
    set_colour(14, 0);
    host_printf("[");
    set_colour(7, 0);
    for (const CommandRow &row : COMMANDS) {
      if (row.expert && command_right_held(row.shown, offer)) print_text(row.expert);
    }
    set_colour(14, 0);
    host_printf("]");
  }
  // With both the add and edit rights the record header ends the line itself.
  if (!add_and_edit_given(offer.rights)) host_printf("\n");
  erase_cursor();
}
