// Lookups over the table of commands.
#include "screen/commands.h"

#include <cstring>

#include "screen/record_view.h"
#include "table/dbf_types.h"

// Turns the command table and a session's state into the keys a caller may press. command_offer
// gathers rights and memo state, command_right_held tests one requirement against them, and
// command_keys joins the keys of rows that pass. command_for_key checks no rights.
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

bool table_has_memo_fields(const DbfTable *table) {
  for (uint16_t i = 0; i < table->field_count; i++)
    if (dbf_field_type_of(table, int16_t(i + 1)).memo_text) return true;
  return false;
}

bool memo_command_offered(const Session &s) {
  return table_has_memo_fields(&s.table) || table_values_may_be_cut(&s.table, s.screen_columns);
}

CommandOffer command_offer(const Session &s) {
  const bool memos = table_has_memo_fields(&s.table);
  // The last value is true only when no memo field exists but a value may be cut at this width.
  return {s.rights, memo_command_offered(s), !memos && memo_command_offered(s)};
}

const CommandRow *command_for_key(char key) {
  // strchr also matches the terminating NUL, so key 0 would otherwise find the first row.
  if (key == 0) return nullptr;
  for (const CommandRow &row : COMMANDS) {
    if (strchr(row.keys, key)) return &row;
  }
  return nullptr;
}

void command_keys(const CommandOffer &offer, char (&keys)[COMMAND_KEYS_SIZE]) {
  size_t length = 0;
  for (const CommandRow &row : COMMANDS) {
    // Tests accepted, not shown: with add and edit but no delete, D is still taken.
    if (!command_right_held(row.accepted, offer)) continue;
    size_t n = strlen(row.keys);
    // Using >= keeps a byte for the NUL: 64 bytes hold at most 63 keys.
    if (length + n >= sizeof keys) break;  // the table is checked to fit
    memcpy(keys + length, row.keys, n);
    length += n;
  }
  keys[length] = 0;
}
