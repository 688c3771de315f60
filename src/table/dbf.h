// The dBASE III table engine: file format, the open table, record and field access.
//
// A table file is a 32-byte header, 32-byte field descriptors, a terminator byte,
// fixed-length records (deletion flag first) and an end mark 0x1A. Record n lies at
// header_length + (n - 1) * record_length. Operations return small result codes and
// never print.
#pragma once

#include <cstddef>
#include <cstdint>

enum DbfResult : int {
  DBF_OK = 0,
  DBF_CANNOT_OPEN = 2,
  DBF_NO_MEMORY = 8,
  DBF_NOT_DBASE = 11,
  DBF_WRITE_FAILED = 28,  // a record or header did not reach the disk whole
  DBF_BAD_RECORD = 105,
};

enum DbfState : int16_t { DBF_CLOSED = 0, DBF_OPEN = 1, DBF_CHANGED = 2 };

constexpr int DBF_NAME_SIZE = 80;        // path buffer, at most 79 characters
constexpr int DBF_MAX_FIELD_TEXT = 254;  // longest field text handed out for display
// The read-ahead buffer holds any record whole (record_length is at most 65535).
constexpr size_t DBF_CACHE_SIZE = 64 * 1024;
// Cached bytes older than this are read again, so that a session browsing one record
// at a time sees what other nodes wrote meanwhile; a scan reads far faster than this.
constexpr uint64_t DBF_CACHE_LIFETIME_MS = 200;

// One field descriptor: the 32 bytes as read from the file, plus where the
// field's bytes begin in the record buffer.
struct DbfField {
  char name[12];  // 11 bytes from the file, always NUL-terminated here
  char type;      // 'C', 'N', 'D', 'L', 'M' (or whatever the file holds)
  uint8_t length;
  uint8_t decimals;
  uint8_t raw[32];  // the descriptor exactly as stored
  uint32_t place;   // offset of the field in the record buffer
};

// Header bytes 0..11 as held in memory.
struct DbfHeader {
  uint8_t version;
  uint8_t year;  // years since 1900, low 8 bits
  uint8_t month;
  uint8_t day;
  uint32_t record_count;
  uint16_t header_length;
  uint16_t record_length;
};

// Read-ahead buffer that serves a forward scan without a system call per record.
struct DbfReadCache {
  uint8_t *data;
  size_t capacity;
  uint64_t offset;     // file offset of data[0]
  size_t size;         // valid bytes; 0 when empty
  uint64_t filled_at;  // clock (milliseconds) of the read that filled it
};

struct DbfTable {
  char name[DBF_NAME_SIZE];
  int fd;            // the file, open for reading and writing while the table is open
  uint32_t current;  // number of the record last read, written or appended
  int16_t state;     // DbfState
  uint16_t field_count;
  DbfHeader header;
  DbfField *fields;
  uint8_t *record;  // record_length bytes: one record exactly as stored (one byte more
                    // is held behind it for the end mark an append writes)
  DbfReadCache cache;
  bool appended;  // a record was appended since this open; it put the end mark behind itself
};

// Opens table->name (filled in by the caller; a name without a NUL in its 80 bytes is
// refused, never cut). Only the name is looked at before opening: close an open table
// first. On DBF_OK the table is DBF_OPEN with current 0; otherwise it is DBF_CLOSED and
// holds nothing. DBF_CANNOT_OPEN when the file cannot be opened for reading and writing
// or is not a regular file; DBF_NOT_DBASE when the header is not dBASE III or would put
// fields outside the record (header_length below 65, record_length 0, fields longer
// than the record, the file shorter than its header); DBF_NO_MEMORY.
int dbf_open(DbfTable *table);
// As dbf_open, but the first field begins at the deletion flag (place 0).
int dbf_open_shifted(DbfTable *table);
// Brings the header up to date when something was written (today's date and the
// record count, never a smaller count than the file's header holds by then), writes
// the end mark at the end of the file unless an append of this open left it there,
// syncs, closes the file and releases the buffers. Closing a closed table does nothing.
// Returns DBF_OK or DBF_WRITE_FAILED; the table is DBF_CLOSED either way.
int dbf_close(DbfTable *table);

// Fills the whole record buffer, deletion flag included, with spaces. Always DBF_OK.
int dbf_blank_record(DbfTable *table);
// Appends the record buffer as a new record behind the last one the file's header
// counts at this moment (other nodes may have appended meanwhile), with the end mark
// behind it, and raises the count in the file's header. Returns DBF_OK or
// DBF_WRITE_FAILED (a write or sync failed, no lock could be had, or the file is
// shorter than the records it counts, so that the new one would leave a hole in front
// of it); on DBF_OK the record and the new count are synced to disk,
// header.record_count is the new count and current its number; on DBF_WRITE_FAILED
// nothing is counted, in memory or in the file, and the file is put back as it was.
int dbf_append_record(DbfTable *table);
// Reads record n (1 to header.record_count) into the record buffer and makes it
// current. DBF_BAD_RECORD for a number out of range, buffer and current unchanged.
// A record the file holds only in part fills the front of the buffer and still gives
// DBF_OK; use dbf_read_record_whole where that must be told apart.
int dbf_read_record(DbfTable *table, uint32_t n);
// As dbf_read_record, but DBF_BAD_RECORD also when the file does not hold record n
// whole (a table cut short, a count beyond the file); the buffer and current are then
// unchanged. A scan ends there.
int dbf_read_record_whole(DbfTable *table, uint32_t n);
// Writes the record buffer as record n. DBF_OK, DBF_BAD_RECORD (n above
// header.record_count) or DBF_WRITE_FAILED (a write or sync failed, no lock could be
// had, or the record would begin beyond the end of the file); on DBF_OK the record is
// synced to disk, state is DBF_CHANGED and current is n.
// n = 0 writes nothing, sets current to 0 and gives DBF_OK.
int dbf_write_record(DbfTable *table, uint32_t n);
// Sets (mark) or clears the deletion flag of record n in the file, and nothing else of
// the record: one byte, written under the lock and synced as a record write is.
// DBF_OK, DBF_BAD_RECORD (n out of range) or DBF_WRITE_FAILED (a write or sync
// failed, no lock could be had, or the file does not hold record n whole). When
// record n is the one in the buffer, its flag there follows.
int dbf_set_deleted(DbfTable *table, uint32_t n, bool mark);
// Whether the record in the buffer carries the deletion mark.
bool dbf_record_deleted(const DbfTable *table);
// Copies field n (from 1) into out (at least length + 1 bytes), NUL-terminated.
// Returns the type letter, or 0 for a field number out of range (out is then "").
char dbf_get_field(const DbfTable *table, int16_t n, char *out);
// Copies exactly length bytes of text (NULs included; the caller lays the value out to
// the field's full length) into field n. Returns length, or 0 when out of range.
int dbf_put_field(DbfTable *table, int16_t n, const char *text);
