// One value per field of a table, for a record being put together (Add) or changed
// (Edit): the text as the caller typed it or as the record held it, kept with its byte
// count so that NULs come back as they were. The values are obtained through the
// engine's services, as the table's own buffers are, so that a test can make them
// fail; the command that reserves them releases them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "edit/entry.h"

struct EntryValue {
  size_t size;
  char text[ENTRY_VALUE_SIZE];
};

struct EntryValues {
  EntryValue *items;  // count of them, from field 1 on
  uint16_t count;
};

// count values, all empty. False, with values holding none, when there is no memory.
bool entry_values_reserve(EntryValues *values, uint16_t count);
// Gives the values back; releasing none does nothing.
void entry_values_release(EntryValues *values);
