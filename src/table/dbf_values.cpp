#include "table/dbf_values.h"

#include <cstdlib>
#include <cstring>

#include "table/dbf_io.h"

int dbf_values_reserve(DbfValues *values, uint16_t count) {
  const size_t bytes = sizeof(DbfValue) * (count > 0 ? count : 1);
  values->items = static_cast<DbfValue *>(dbf_io()->allocate(bytes));
  values->count = values->items ? count : 0;
  if (!values->items) return DBF_NO_MEMORY;
  memset(values->items, 0, bytes);
  return DBF_OK;
}

void dbf_values_release(DbfValues *values) {
  free(values->items);
  values->items = nullptr;
  values->count = 0;
}
