// Lookups over the table of commands.
#include "screen/commands.h"

#include <cstring>

#include "table/dbf_types.h"

bool command_right_held(CommandRight right, const CommandOffer &offer) {
  const Rights rights = offer.rights;
  switch (right) {
    case RIGHT_NONE: return true;
    case RIGHT_ADD: return may_add(rights);
    case RIGHT_EDIT: return may_edit(rights);
    case RIGHT_DELETE: return may_delete(rights);
    case RIGHT_DELETE_OR_ADD_AND_EDIT: return may_delete(rights) || add_and_edit_given(rights);
    case RIGHT_MEMO: return offer.memo;
  }
  return false;
}

bool memo_command_offered(const Session &s) {
  for (uint16_t i = 0; i < s.table.field_count; i++)
    if (dbf_field_type_of(&s.table, int16_t(i + 1)).memo_text) return true;
  return false;
}

const CommandRow *command_for_key(char key) {
  if (key == 0) return nullptr;
  for (const CommandRow &row : COMMANDS) {
    if (strchr(row.keys, key)) return &row;
  }
  return nullptr;
}

void command_keys(const CommandOffer &offer, char (&keys)[COMMAND_KEYS_SIZE]) {
  size_t length = 0;
  for (const CommandRow &row : COMMANDS) {
    if (!command_right_held(row.accepted, offer)) continue;
    size_t n = strlen(row.keys);
    if (length + n >= sizeof keys) break;  // the table is checked to fit
    memcpy(keys + length, row.keys, n);
    length += n;
  }
  keys[length] = 0;
}
