// One value per field of a table, for a record being put together (Add) or changed
// (Edit): the text as the caller typed it or as the record held it, kept with its byte
// count so that NULs come back as they were. The values are obtained through the
// engine's services, as the table's own buffers are, so that a test can make them
// fail; the command that reserves them releases them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"

// Room for a typed answer, a value laid out to the longest field, or a date put
// together from three whole answers.
constexpr int DBF_VALUE_SIZE = 512;

struct DbfValue {
  size_t size;
  char text[DBF_VALUE_SIZE];
};

struct DbfValues {
  DbfValue *items;  // count of them, from field 1 on
  uint16_t count;
};

// count values, all empty. DBF_OK, or DBF_NO_MEMORY with values holding none.
int dbf_values_reserve(DbfValues *values, uint16_t count);
// Gives the values back; releasing none does nothing.
void dbf_values_release(DbfValues *values);
