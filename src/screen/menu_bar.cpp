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

bool entry_shown(int when, int add_right, int edit_right, int delete_right) {
  switch (when) {
    case ADD_ENTRY: return add_right == 1 || delete_right == 1;
    case EDIT_ENTRY: return edit_right == 1 || delete_right == 1;
    case DELETE_ENTRY: return delete_right == 1;
    default: return true;
  }
}
}  // namespace

void show_menu_bar(int add_right, int edit_right, int delete_right, int expert) {
  if (expert == 0) {
    for (const MenuEntry &entry : ENTRIES) {
      if (!entry_shown(entry.shown_when, add_right, edit_right, delete_right)) continue;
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
    if (add_right == 1 || delete_right == 1) host_printf("A");
    if (edit_right == 1 || delete_right == 1) host_printf("E");
    if (delete_right == 1) host_printf("D");
    host_printf("?X");
    set_colour(14, 0);
    host_printf("]");
  }
  // With both the add and edit rights the record header ends the line itself.
  if (add_right == 0 || edit_right == 0) host_printf("\n");
  erase_cursor();
}
