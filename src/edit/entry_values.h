// One value per field of a table, for a record being put together (Add) or changed
// (Edit): the text as the caller typed it or as the record held it, kept with its byte
// count so that NULs come back as they were. The values take whole pages of their own
// from the session's page source (the system's when it names none), never the heap
// and never the table's memory; the command that reserves them releases them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "edit/entry.h"
#include "screen/session.h"

struct EntryValue {
  size_t size;
  char text[ENTRY_VALUE_SIZE];
};

struct EntryValues {
  EntryValue *items;  // count of them, from field 1 on
  uint16_t count;
  size_t bytes;               // what was reserved for them
  const SessionPages *pages;  // where they came from and go back to
};

// The system's pages: anonymous private mappings, zero-filled.
extern const SessionPages ENTRY_SYSTEM_PAGES;

// count values (at least one is reserved), all empty, from pages (nullptr: the
// system's). False, with values holding none, when there is no memory.
bool entry_values_reserve(EntryValues *values, uint16_t count, const SessionPages *pages);
// Gives the values back; releasing none does nothing.
void entry_values_release(EntryValues *values);
