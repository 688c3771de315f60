// The dBASE III layout as plain data: header and descriptors to and from bytes,
// the checks that decide whether a header can be opened safely.
#include "table/dbf_format.h"

#include <cstring>

static uint16_t get16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t dbf_decode_count(const uint8_t bytes[4]) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void dbf_encode_count(uint32_t count, uint8_t bytes[4]) {
  for (int i = 0; i < 4; i++) bytes[i] = uint8_t(count >> (8 * i));
}

void dbf_decode_header(const uint8_t bytes[DBF_HEADER_USED], DbfHeader *header) {
  header->version = bytes[0];
  header->year = bytes[1];
  header->month = bytes[2];
  header->day = bytes[3];
  header->record_count = dbf_decode_count(bytes + DBF_COUNT_AT);
  header->header_length = get16(bytes + 8);
  header->record_length = get16(bytes + 10);
}

uint16_t dbf_field_count(const DbfHeader *header) {
  // Up to 2046 descriptors fit in a 16-bit header_length, more than 8 bits can count.
  if (header->header_length < 33) return 0;
  return uint16_t((header->header_length - 33) / 32);
}

bool dbf_kind_of(uint8_t version, uint8_t table_flags, DbfTableKind *kind) {
  *kind = DbfTableKind{DBF_KIND_DBASE3, false, false, true};
  switch (version) {
    case 0x03: break;
    case 0x83: kind->memo_file = true; break;
    case 0x8B: *kind = {DBF_KIND_DBASE4, true, false, true}; break;
    case 0xF5: *kind = {DBF_KIND_FOXPRO, true, false, true}; break;
    case 0xFB: *kind = {DBF_KIND_FOXPRO, false, false, true}; break;
    case 0x30:
    case 0x31:
    case 0x32: *kind = {DBF_KIND_VISUAL_FOXPRO, (table_flags & DBF_TABLE_HAS_MEMO) != 0, true, false}; break;
    default: return false;
  }
  return true;
}

int dbf_check_header(const DbfHeader *header, uint64_t file_size) {
  DbfTableKind kind;
  if (!dbf_kind_of(header->version, 0, &kind)) return DBF_UNKNOWN_KIND;
  if (header->month == 0) return DBF_NOT_DBASE;
  // Below 65 there is no room for a single descriptor; a record of 0 bytes has no
  // deletion flag. Either would leave field places outside the record buffer.
  if (header->header_length < DBF_MIN_HEADER_LENGTH) return DBF_NOT_DBASE;
  if (header->record_length == 0) return DBF_NOT_DBASE;
  // The descriptors and the terminator must all be in the file.
  if (file_size < header->header_length) return DBF_NOT_DBASE;
  return DBF_OK;
}

uint16_t dbf_descriptors_before_terminator(const uint8_t *bytes, uint16_t count) {
  for (uint16_t i = 0; i < count; i++)
    if (bytes[size_t(i) * DBF_DESCRIPTOR_SIZE] == DBF_TERMINATOR) return i;
  return count;
}

void dbf_decode_field(const uint8_t bytes[DBF_DESCRIPTOR_SIZE], DbfField *field) {
  memset(field, 0, sizeof *field);
  memcpy(field->raw, bytes, DBF_DESCRIPTOR_SIZE);
  // Names are padded with NULs, but some writers leave other bytes behind the first
  // NUL; the name ends there.
  size_t n = 0;
  while (n < 11 && bytes[n] != 0) n++;
  memcpy(field->name, bytes, n);
  field->name[n] = '\0';
  field->type = char(bytes[11]);
  field->length = bytes[16];
  field->decimals = bytes[17];
}

int dbf_check_fields(const DbfField *fields, uint16_t count, uint16_t record_length) {
  uint32_t used = 1;  // the deletion flag
  for (uint16_t i = 0; i < count; i++) used += fields[i].length;
  return used <= record_length ? DBF_OK : DBF_NOT_DBASE;
}

void dbf_set_places(DbfField *fields, uint16_t count) {
  uint32_t place = 1;
  for (uint16_t i = 0; i < count; i++) {
    fields[i].place = place;
    place += fields[i].length;
  }
}

uint64_t dbf_record_offset(const DbfHeader *header, uint32_t n) {
  return uint64_t(header->header_length) + (uint64_t(n) - 1) * header->record_length;
}

void dbf_stamp_date(DbfHeader *header, const struct tm *date) {
  header->year = uint8_t(date->tm_year & 0xFF);  // tm_year already counts from 1900
  header->month = uint8_t(date->tm_mon + 1);
  header->day = uint8_t(date->tm_mday);
}
