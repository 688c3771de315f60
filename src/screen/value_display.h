// How a field's stored text is shown: pure functions from the record's bytes to the
// text the record view, List and Find show and compare against, each field through
// its type's row (table/dbf_types.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_types.h"

// A buffer for one field's display text, NUL included.
constexpr int FIELD_TEXT_SIZE = DBF_FIELD_TEXT_SIZE;

// Whether field n is never shown to the caller: Visual FoxPro's null flags (which
// hold bits about the other fields, not a value) and any other system field.
bool field_hidden(const DbfTable *table, int16_t n);
// The fields that are not hidden.
int shown_field_count(const DbfTable *table);
// Field n of the table's record buffer as shown (FIELD_TEXT_SIZE bytes at out, cut to
// DBF_MAX_FIELD_TEXT bytes and at a NUL), through its type's show function (dates and
// memos in their display form, Visual FoxPro's binary fields in a readable one), and
// a null value blank: the text every screen shows for field n. Returns the field's
// type row (the unknown type's, with out "", for a number out of range).
const DbfFieldType &field_display_value(const DbfTable *table, int16_t n, char *out);
// The same for a record of the table whose bytes lie elsewhere (a block read ahead).
const DbfFieldType &record_display_value(const DbfTable *table, const uint8_t *record, int16_t n, char *out);

// The widest text field n can show: its type's widest (its length for a type shown
// as stored, or where the type's form gives up), at most DBF_MAX_FIELD_TEXT.
int field_widest_text(const DbfTable *table, int16_t n);

// How field n's display comes from its stored bytes: its type's find form, or
// otherwise for a field that may be null.
FieldShown field_shown_form(const DbfTable *table, int16_t n);
