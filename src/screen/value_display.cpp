// The shown forms of field values: each field's stored bytes through its type's row.
#include "screen/value_display.h"

#include <cstring>

bool field_hidden(const DbfTable *table, int16_t n) {
  if (n < 1 || n > int(table->field_count)) return false;
  return n == table->null_flags_field || (table->fields[n - 1].flags & DBF_FIELD_SYSTEM) != 0;
}

int shown_field_count(const DbfTable *table) {
  int count = 0;
  for (int n = 1; n <= int(table->field_count); n++)
    if (!field_hidden(table, int16_t(n))) count++;
  return count;
}

const DbfFieldType &field_display_value(const DbfTable *table, int16_t n, char *out) {
  return record_display_value(table, table->record, n, out);
}

int field_widest_text(const DbfTable *table, int16_t n) {
  if (n < 1 || n > int(table->field_count)) return 0;
  const int length = table->fields[n - 1].length;
  const int widest = dbf_field_type_of(table, n).shown_width;
  const int text = widest > length ? widest : length;
  return text < DBF_MAX_FIELD_TEXT ? text : DBF_MAX_FIELD_TEXT;
}

FieldShown field_shown_form(const DbfTable *table, int16_t n) {
  const DbfField &field = table->fields[n - 1];
  const FieldShown form = dbf_field_type_of(table, n).find_form;
  // A memo is searched in its text, a null one pointing to none.
  if (form == SHOWN_AS_MEMO) return form;
  if (field.null_bit >= 0 && table->null_flags_field != 0) return SHOWN_OTHERWISE;
  return form;
}

const DbfFieldType &record_display_value(const DbfTable *table, const uint8_t *record, int16_t n, char *out) {
  const DbfFieldType &type = dbf_field_type_of(table, n);
  if (table->state == DBF_CLOSED || n < 1 || n > int(table->field_count)) {
    out[0] = '\0';
    return type;
  }
  const DbfField &field = table->fields[n - 1];
  // A field may be up to 255 bytes long; the display keeps the first 254.
  size_t length = field.length;
  const void *nul = memchr(record + field.place, 0, length);
  if (nul) length = size_t(static_cast<const uint8_t *>(nul) - (record + field.place));
  if (length > size_t(DBF_MAX_FIELD_TEXT)) length = DBF_MAX_FIELD_TEXT;
  memcpy(out, record + field.place, length);
  out[length] = '\0';
  // A null value shows blank, whatever its bytes.
  if (dbf_field_is_null(table, record, n)) {
    out[0] = '\0';
    return type;
  }
  if (type.show) type.show(field, record + field.place, field.length, out);
  return type;
}
