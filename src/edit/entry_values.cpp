#include "edit/entry_values.h"

#include <cstdlib>
#include <cstring>

#include "table/dbf_io.h"

bool entry_values_reserve(EntryValues *values, uint16_t count) {
  const size_t bytes = sizeof(EntryValue) * (count > 0 ? count : 1);
  values->items = static_cast<EntryValue *>(dbf_io()->allocate(bytes));
  values->count = values->items ? count : 0;
  if (!values->items) return false;
  memset(values->items, 0, bytes);
  return true;
}

void entry_values_release(EntryValues *values) {
  free(values->items);
  values->items = nullptr;
  values->count = 0;
}
