// The dBASE III file layout as plain data: header and descriptor bytes to and from
// memory, and the checks that decide whether a header can be opened safely. Nothing
// here touches a file.
#pragma once

#include <cstdint>
#include <ctime>

#include "table/dbf.h"

constexpr int DBF_HEADER_SIZE = 32;  // the file header; only bytes 0..11 are used
constexpr int DBF_HEADER_USED = 12;  // bytes read and written; 12..31 never touched
// Byte 29 of the header: the language driver (the table's code page) that dBASE
// IV, FoxPro and most DBF libraries write; dBASE III left it 0.
constexpr int DBF_LANGUAGE_AT = 29;
// Byte 28: the table's flags (dBASE IV: a production index; Visual FoxPro: also a memo
// file, 0x02, and a database container, 0x04).
constexpr int DBF_TABLE_FLAGS_AT = 28;

constexpr int DBF_COUNT_AT = 4;            // record count, 32 bits, inside the header
constexpr int DBF_DESCRIPTOR_SIZE = 32;    // one field descriptor
constexpr int DBF_MIN_HEADER_LENGTH = 65;  // header, one descriptor, terminator
constexpr uint8_t DBF_END_MARK = 0x1A;
constexpr uint8_t DBF_TERMINATOR = 0x0D;    // behind the last field descriptor
constexpr uint8_t DBF_DELETED_FLAG = 0x2A;  // "*": the record is marked for deletion
constexpr uint8_t DBF_LIVE_FLAG = 0x20;     // " "

void dbf_decode_header(const uint8_t bytes[DBF_HEADER_USED], DbfHeader *header);
uint32_t dbf_decode_count(const uint8_t bytes[4]);
void dbf_encode_count(uint32_t count, uint8_t bytes[4]);

// The kind a version byte names (table_flags: header byte 28); false for a version
// byte of no kind known here.
bool dbf_kind_of(uint8_t version, uint8_t table_flags, DbfTableKind *kind);
// Descriptors the header declares: (header_length - 33) / 32, rounded down, 0 below 33.
uint16_t dbf_field_count(const DbfHeader *header);
// DBF_OK when the header is a dBASE III one (version 0x03 or 0x83, month not 0) whose
// descriptors and terminator lie inside a file of file_size bytes and which declares
// at least one field and a record of at least one byte; DBF_NOT_DBASE otherwise.
int dbf_check_header(const DbfHeader *header, uint64_t file_size);

// How many of the count descriptors laid out from bytes come before the terminator
// 0x0D at the start of a descriptor's place; count when none does.
uint16_t dbf_descriptors_before_terminator(const uint8_t *bytes, uint16_t count);
// One descriptor from its 32 bytes; place is left 0. The name stops at the first NUL
// of its 11 bytes and is always NUL-terminated.
void dbf_decode_field(const uint8_t bytes[DBF_DESCRIPTOR_SIZE], DbfField *field);
// DBF_OK when the deletion flag and the fields' lengths fit in record_length bytes,
// DBF_NOT_DBASE otherwise.
int dbf_check_fields(const DbfField *fields, uint16_t count, uint16_t record_length);
// Lays the fields out back to back behind the deletion flag (field 1 at place 1).
void dbf_set_places(DbfField *fields, uint16_t count);

// Where record n (from 1) begins in the file, computed wide enough never to wrap.
uint64_t dbf_record_offset(const DbfHeader *header, uint32_t n);
// Stores a calendar date as the date of last update: the year as years since 1900
// kept to its low 8 bits (2000 is 100), month 1 to 12, day 1 to 31.
void dbf_stamp_date(DbfHeader *header, const struct tm *date);
