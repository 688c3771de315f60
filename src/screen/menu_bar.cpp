// The menu bar, from a table of its entries and the right that brings each.
#include "screen/menu_bar.h"

#include "screen/host_services.h"
#include "screen/output.h"

namespace {
struct MenuEntry {
  const char *key;
  const char *rest;
  int shown_when;  // ALWAYS, or the right that brings it
};

enum { ALWAYS, ADD_ENTRY, EDIT_ENTRY, DELETE_ENTRY };

const MenuEntry ENTRIES[] = {
    {" N", "ext ", ALWAYS},      {"P", "revious ", ALWAYS},    {"L", "ist ", ALWAYS},
    {"T", "op ", ALWAYS},        {"B", "ottom ", ALWAYS},      {"G", "oto ", ALWAYS},
    {"F", "ind ", ALWAYS},       {"I", "nfo ", ALWAYS},        {"S", "tructure ", ALWAYS},
    {"A", "dd ", ADD_ENTRY},     {"E", "dit ", EDIT_ENTRY},    {"D", "elete ", DELETE_ENTRY},
    {"?", " e", ALWAYS},         {"X", "it ", ALWAYS},
};

bool entry_shown(int when, Rights rights) {
  switch (when) {
    case ADD_ENTRY: return may_add(rights);
    case EDIT_ENTRY: return may_edit(rights);
    case DELETE_ENTRY: return may_delete(rights);
    default: return true;
  }
}
}  // namespace

void show_menu_bar(Rights rights, bool expert) {
  if (!expert) {
    for (const MenuEntry &entry : ENTRIES) {
      if (!entry_shown(entry.shown_when, rights)) continue;
      set_colour(4, 7);
      host_printf("%s", entry.key);
      set_colour(8, 7);
      host_printf("%s", entry.rest);
    }
  } else {
    set_colour(14, 0);
    host_printf("[");
    set_colour(7, 0);
    host_printf("NPLTBGFIS");
    for (const MenuEntry &entry : ENTRIES) {
      if (entry.shown_when != ALWAYS && entry_shown(entry.shown_when, rights)) host_printf("%s", entry.key);
    }
    host_printf("?X");
    set_colour(14, 0);
    host_printf("]");
  }
  // With both the add and edit rights the record header ends the line itself.
  if (!add_and_edit_given(rights)) host_printf("\n");
  erase_cursor();
}
