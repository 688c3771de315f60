// The dBASE III table engine: file format, the open table, record and field access.
//
// A table file is a 32-byte header, 32-byte field descriptors, a terminator byte,
// fixed-length records (deletion flag first) and an end mark 0x1A. Record n lies at
// header_length + (n - 1) * record_length. Operations return small result codes and
// never print.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf_io.h"

enum DbfResult : int {
  DBF_OK = 0,
  DBF_CANNOT_OPEN = 2,
  DBF_NO_MEMORY = 8,
  DBF_NOT_DBASE = 11,
  DBF_UNKNOWN_KIND = 12,   // a version byte of no table kind known here (header.version)
  DBF_LOCKED = 16,         // the write lock was not had in time, or its wait was given up;
                           // nothing was written
  DBF_WRITE_FAILED = 28,   // a change did not reach the disk; the file holds what it held
  DBF_WRITE_DAMAGED = 29,  // a change failed and the bytes it overwrote could not all be
                           // put back: the record may be damaged
  DBF_REPLACED = 30,       // the table's name now names another file that is not this
                           // table (other fields), or none: nothing was written
  DBF_BAD_RECORD = 105,
};

enum DbfState : int16_t { DBF_CLOSED = 0, DBF_OPEN = 1, DBF_CHANGED = 2 };

constexpr int DBF_NAME_SIZE = 80;        // path buffer, at most 79 characters
constexpr int DBF_MAX_FIELD_TEXT = 254;  // longest field text handed out for display
// The most field descriptors a 16-bit header length can hold: (65535 - 33) / 32.
constexpr uint16_t DBF_MAX_FIELDS = 2046;
// The read-ahead buffer holds any record whole (record_length is at most 65535).
constexpr size_t DBF_CACHE_SIZE = 64 * 1024;
// Cached bytes older than this are read again, so that a session browsing one record
// at a time sees what other nodes wrote meanwhile; a scan reads far faster than this.
constexpr uint64_t DBF_CACHE_LIFETIME_MS = 200;
// A write waits this long at most for another program's lock on the file, then gives
// up with DBF_LOCKED. While it waits, the table's lock_wait hook is asked about every
// DBF_LOCK_WAIT_STEP_MS, and at once when a signal breaks the wait.
constexpr uint64_t DBF_LOCK_WAIT_LIMIT_MS = 30000;
constexpr uint64_t DBF_LOCK_WAIT_STEP_MS = 100;

enum DbfWaitAnswer : int { DBF_WAIT_GO_ON = 0, DBF_WAIT_GIVE_UP = 1 };
// Asked while a write waits for the lock, with the milliseconds waited so far (0 at the
// first question of each wait). It may show a notice, end the run (the engine has
// written nothing yet), or give up the write (DBF_LOCKED).
using DbfLockWait = DbfWaitAnswer (*)(void *context, uint64_t waited_ms);

// One field descriptor: the 32 bytes as read from the file, plus where the
// field's bytes begin in the record buffer.
struct DbfField {
  char name[12];  // 11 bytes from the file, always NUL-terminated here
  char type;      // 'C', 'N', 'D', 'L', 'M' (or whatever the file holds)
  uint8_t length;
  uint8_t decimals;
  uint8_t raw[32];   // the descriptor exactly as stored
  uint32_t place;    // offset of the field in the record buffer
  uint8_t flags;     // Visual FoxPro's field flags (DBF_FIELD_*); 0 for other kinds
  int16_t null_bit;  // its bit in the _NullFlags field when it may be null, else -1
};

// The table's flags, header byte 28 (DbfTable::table_flags).
constexpr uint8_t DBF_TABLE_HAS_INDEX = 0x01;  // a production index (.MDX, .CDX) is kept
constexpr uint8_t DBF_TABLE_HAS_MEMO = 0x02;   // Visual FoxPro: a memo file is kept

// Visual FoxPro's field flags, descriptor byte 18.
constexpr uint8_t DBF_FIELD_SYSTEM = 0x01;    // hidden from the user (_NullFlags)
constexpr uint8_t DBF_FIELD_NULLABLE = 0x02;  // may hold no value at all (null)

// The program a table comes from, as its version byte tells.
enum DbfKind : uint8_t {
  DBF_KIND_DBASE3 = 0,     // 0x03, 0x83 (dBASE IV and FoxPro write 0x03 without memos)
  DBF_KIND_DBASE4,         // 0x8B: dBASE IV with a memo file
  DBF_KIND_FOXPRO,         // 0xF5 FoxPro 2.x with a memo file, 0xFB FoxBASE
  DBF_KIND_VISUAL_FOXPRO,  // 0x30, 0x31 (with an autoincrement field), 0x32 (with
                           // varchar or varbinary fields)
};

struct DbfTableKind {
  DbfKind kind;
  bool memo_file;           // the version byte (Visual FoxPro: header byte 28) names a
                            // memo file beside the table
  bool binary_memo_blocks;  // memo fields hold 4-byte little-endian block numbers
                            // (Visual FoxPro), not ASCII digits
  bool dbase3_layout;       // records as dBASE III lays them out: fields back to back
                            // behind the flag and nothing else, no field flags, from
                            // the header length on (what the header holds behind the
                            // descriptors' terminator is left as it stands)
};

// Header bytes 0..11 as held in memory (record_count: see DbfTable).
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
  bool read_only;     // set before opening: the file is opened for reading only
  int open_errno;     // after DBF_CANNOT_OPEN: the system's reason, or 0 (not a regular file)
  int fd;             // the file, open for reading and writing while the table is open
  DbfFileId file_id;  // which file fd is (a change checks that name still names it)
  uint32_t current;   // number of the record last read, written or appended
  int16_t state;      // DbfState
  uint16_t field_count;
  // header.record_count is the count the table works with: the records the file's
  // header counts, as far as the file holds them whole. header_count is what the
  // header itself said when last read (at open or dbf_refresh_count); the two differ
  // for a table cut short.
  DbfHeader header;
  uint32_t header_count;
  uint8_t language;     // the header's language-driver byte, as read at open
  uint8_t table_flags;  // header byte 28: production index (0x01), memo file (0x02)
  DbfTableKind kind;
  int16_t null_flags_field;  // the number of the hidden _NullFlags field, 0 when none
  DbfField *fields;
  uint8_t *record;  // record_length bytes: one record exactly as stored (one byte more
                    // is held behind it for the end mark an append writes)
  DbfReadCache cache;
  // The services this table does its file I/O through, from its open to its close.
  const DbfIo *io;
  // Set by the caller (open and close leave them alone); nullptr: the wait is only
  // bounded by DBF_LOCK_WAIT_LIMIT_MS.
  DbfLockWait lock_wait;
  void *lock_wait_context;
  // Between dbf_lock and dbf_unlock: the changes below find the lock held and leave it.
  bool lock_held;
  // The system's reason for the first write, sync or cut of the last change that
  // failed (ENOSPC for a write that made no progress), 0 when none failed: what the
  // door tells the sysop of a change not saved.
  mutable int change_errno;
};

// Opens table->name (filled in by the caller; a name without a NUL in its 80 bytes is
// refused, never cut), for reading and writing, or for reading only when read_only is
// set (then every write fails with DBF_WRITE_FAILED and the file is never changed).
// Only the name and read_only are looked at before opening: close an open table
// first. On DBF_CANNOT_OPEN, open_errno holds the reason (ENAMETOOLONG for a name
// that does not fit), 0 for a file that is not a regular file. On DBF_OK the table is DBF_OPEN with current
// 0; otherwise it is DBF_CLOSED and holds nothing. DBF_CANNOT_OPEN when the file cannot be opened (for
// reading and writing, or for reading only with read_only) or is not a regular file; DBF_NOT_DBASE when the
// header is not dBASE III or would put fields outside the record (header_length below 65, record_length 0,
// fields longer than the record, the file shorter than its header); DBF_NO_MEMORY. A file that holds fewer
// whole records than its header counts opens with the records it holds (header.record_count) and the header's
// count beside it (header_count); reading never changes the file. Every read, write, sync, allocation and
// clock reading of this table goes through io (which must outlive the open table); nullptr: the system's.
int dbf_open(DbfTable *table, const DbfIo *io = nullptr);
// Closes the file and releases the buffers. Every change has dated the header (and
// counted its record) when it was made, so closing writes nothing, needs no lock and
// cannot fail: DBF_OK, and the table is DBF_CLOSED. Closing a closed table does nothing.
int dbf_close(DbfTable *table);
// Reads the record count in the file's header again (one small read) and makes
// header.record_count follow it, as far as the file holds the records whole: records
// other nodes added come into reach. DBF_OK, or DBF_BAD_RECORD when the header could
// not be read (the counts are then unchanged).
int dbf_refresh_count(DbfTable *table);

// Every change below first checks, under its lock, that the table's name still names
// the file held open (one stat). Where the name now names another file (a copy renamed
// over it, a restore), that file is taken up in place of the one held when its header
// and fields are this table's: the change then goes into it, read again under the lock
// as for another node's change, and so does all reading after it. Otherwise the change
// is refused with DBF_REPLACED, nothing written, and the file held stays open for
// reading. So no change goes into a file the name no longer names.
//
// Every change below is written under an exclusive lock on the file, waited for as
// DBF_LOCK_WAIT_LIMIT_MS and the lock_wait hook allow (DBF_LOCKED otherwise, with
// nothing written), dates the header with today's date under that same lock (the
// three date bytes; an append its count too, nothing else of the header), puts the
// end mark behind the last record where the file ends without one, and is synced
// before it returns. A change that fails once it has
// begun to overwrite bytes puts those bytes back and syncs them: DBF_WRITE_FAILED then
// means the file holds what it held before, for every reader; DBF_WRITE_DAMAGED that
// putting back failed too, so that the record may be damaged (after an append: that
// the header may count the record not saved).

// The table's write lock, for a change that spans the table and a file beside it (a
// memo file): waited for as every change waits for it, the name checked as every
// change checks it. DBF_OK with the lock held, DBF_LOCKED, DBF_REPLACED, or
// DBF_WRITE_FAILED (the table is closed, or locking failed). A change
// made while it is held (a record write after the memo it points to) finds the lock
// held and leaves it held, so that the whole change is one for every other writer.
int dbf_lock(DbfTable *table);
void dbf_unlock(DbfTable *table);

// Fills the whole record buffer, deletion flag included, with spaces. Always DBF_OK.
int dbf_blank_record(DbfTable *table);
// Appends the record buffer as a new record behind the last record the file holds
// whole and its header counts at this moment (other nodes may have appended
// meanwhile), with the end mark behind it, and writes the new count into the file's
// header. Returns DBF_OK, DBF_LOCKED or DBF_WRITE_FAILED (a write or sync failed, or
// the file holds fewer bytes than its header and descriptors); on DBF_OK the record
// and the new count are synced to disk, header.record_count is the new count and
// current its number; otherwise nothing is counted, in memory or in the file, and the
// file is put back as it was, cut to its old length. Once the lock is held,
// header.record_count is the count the file has then, other nodes' records included,
// so on a failure the record would have been number header.record_count + 1.
int dbf_append_record(DbfTable *table);
// Reads record n (1 to header.record_count) into the record buffer and makes it
// current. DBF_BAD_RECORD for a number out of range or a record the file does not
// hold whole (cut short since it was counted); the buffer and current are then
// unchanged.
int dbf_read_record(DbfTable *table, uint32_t n);
// Reads records first, first + 1, ... back to back into buffer, exactly as stored, as
// many as capacity holds whole and the table counts (header.record_count): one read
// for many records, for a scan of the whole table. Returns how many the file held
// whole (0 for first out of range, a buffer too small for one record, or a file cut
// short before first). The record buffer, current and the read-ahead buffer are left
// as they were.
uint32_t dbf_read_records(const DbfTable *table, uint32_t first, uint8_t *buffer, size_t capacity);
// Writes the fields whose changed[i] is set (field i + 1; count entries, at most
// field_count) from the record buffer into record n as the file holds it at this
// moment, read again under the lock: the deletion flag and every other field keep what
// the file holds, whoever wrote it. On DBF_OK the merged record is synced to disk and
// in the buffer, state is DBF_CHANGED and current is n. DBF_BAD_RECORD for n out of
// range (0 or above header.record_count), DBF_LOCKED, DBF_WRITE_FAILED (also when the
// file does not hold record n whole) or DBF_WRITE_DAMAGED; when a write or sync fails (DBF_WRITE_FAILED,
// DBF_WRITE_DAMAGED after the record was read again) the buffer holds the merged record that was not saved;
// when the lock or that read fails it is as the caller left it.
int dbf_write_fields(DbfTable *table, uint32_t n, const bool *changed, uint16_t count);
// Sets (mark) or clears the deletion flag of record n in the file, and nothing else of
// the record: one byte, written under the lock and synced as a record write is.
// DBF_OK, DBF_BAD_RECORD (n out of range), DBF_LOCKED, DBF_WRITE_FAILED (also when
// the file does not hold record n whole) or DBF_WRITE_DAMAGED. When record n is the
// one in the buffer, its flag there follows on DBF_OK.
int dbf_set_deleted(DbfTable *table, uint32_t n, bool mark);
// The name of a table kind as the Structure screen shows it: "dBASE III", "dBASE IV",
// "FoxPro", "Visual FoxPro".
const char *dbf_kind_name(DbfKind kind);
// Whether field n of record (the table's record buffer, or a record of the table
// read ahead elsewhere) holds no value: its null bit is set.
bool dbf_field_is_null(const DbfTable *table, const uint8_t *record, int16_t n);
// The bytes of a record that the deletion flag and the fields account for; a table
// whose record_length is more has bytes in each record that belong to nothing.
uint32_t dbf_fields_bytes(const DbfTable *table);
// Whether the record in the buffer carries the deletion mark.
bool dbf_record_deleted(const DbfTable *table);
// Copies field n (from 1) into out (at least length + 1 bytes), NUL-terminated.
// Returns the type letter, or 0 for a field number out of range (out is then "").
char dbf_get_field(const DbfTable *table, int16_t n, char *out);
// Copies exactly length bytes of text (NULs included; the caller lays the value out to
// the field's full length) into field n. Returns length, or 0 when out of range.
int dbf_put_field(DbfTable *table, int16_t n, const char *text);
