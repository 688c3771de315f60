// The open table: opening and closing, record and field access.
//
// The file is held as a plain descriptor and read and written with positioned I/O.
// Reads go through a read-ahead buffer so that a forward scan costs one system call
// per 64 KiB, not one per record. Every write, append and header update holds an
// exclusive lock on the whole file and is synced before it returns, so that several
// nodes can add to one table at once and a record reported saved survives the door
// being killed; a change that fails half way puts back what it overwrote. The lock is
// waited for within a bound, asking the caller's hook as it goes. Readers take no
// lock, and the table works with the records the file holds whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "table/dbf.h"
#include "table/dbf_format.h"
#include "table/dbf_io.h"
#include "table/dbf_rawfile.h"
#include "table/dbf_types.h"

static_assert(sizeof(off_t) >= 8, "file offsets must not wrap");
static_assert(DBF_CACHE_SIZE > UINT16_MAX, "the read-ahead buffer must hold any record and its end mark");

// --- System services ---------------------------------------------------------------

static ssize_t system_read_at(int fd, void *buffer, size_t size, off_t offset) {
  return pread(fd, buffer, size, offset);
}

static ssize_t system_write_at(int fd, const void *buffer, size_t size, off_t offset) {
  return pwrite(fd, buffer, size, offset);
}

static int system_sync(int fd) { return fdatasync(fd); }

static void *system_allocate(size_t size) { return malloc(size); }

static int system_truncate(int fd, off_t length) { return ftruncate(fd, length); }

static int system_file_status(int fd, struct stat *info) { return fstat(fd, info); }

static int system_path_status(const char *path, struct stat *info) { return stat(path, info); }

static int system_lock(int fd, int command, struct flock *lock) { return fcntl(fd, command, lock); }

static int system_set_flags(int fd, int flags) { return fcntl(fd, F_SETFL, flags); }

static uint64_t system_clock_ms() {
  // The coarse clock is read without entering the kernel; its few milliseconds of
  // resolution are plenty for the cache's lifetime.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

const DbfIo DBF_SYSTEM_IO = {system_read_at,  system_write_at, system_sync,        system_allocate,
                             system_clock_ms, system_truncate, system_file_status, system_path_status,
                             system_lock,     system_set_flags};


// --- Whole transfers of this table's file (dbf_rawfile.h) --------------------------

static size_t read_fully(const DbfTable *table, uint8_t *buffer, size_t size, uint64_t offset) {
  return dbf_file_read(table->io, table->fd, buffer, size, offset);
}

// The first failure of a change is the one the sysop is told of.
static void note_failure(const DbfTable *table, int error) {
  if (table->change_errno == 0) table->change_errno = error != 0 ? error : ENOSPC;
}

static size_t write_fully(const DbfTable *table, const uint8_t *buffer, size_t size, uint64_t offset) {
  errno = 0;
  size_t done = dbf_file_write(table->io, table->fd, buffer, size, offset);
  if (done < size) note_failure(table, errno);
  return done;
}

static bool write_all(const DbfTable *table, const uint8_t *buffer, size_t size, uint64_t offset) {
  return write_fully(table, buffer, size, offset) == size;
}

static bool sync_file(const DbfTable *table) {
  if (dbf_file_sync(table->io, table->fd)) return true;
  note_failure(table, errno);
  return false;
}

static bool truncate_file(const DbfTable *table, uint64_t size) {
  if (dbf_file_truncate(table->io, table->fd, size)) return true;
  note_failure(table, errno);
  return false;
}

// --- Locking -----------------------------------------------------------------------

// Open-file-description locks belong to this open of the file, not to the process, so
// they also keep apart two tables one process holds open on the same file; they
// conflict with classic fcntl locks, which other programs may take. A kernel without
// them gets classic locks.
static bool ofd_locks_missing = false;

// One attempt at a lock on the whole file, without waiting: 1 when had, 0 when
// another holds a conflicting one, -1 on any other failure.
static int try_lock(const DbfIo *io, int fd, short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however far it grows
  for (;;) {
    int command = F_SETLK;
#ifdef F_OFD_SETLK
    if (!ofd_locks_missing) command = F_OFD_SETLK;
#endif
    if (io->lock(fd, command, &lock) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return 0;
#ifdef F_OFD_SETLK
    if (errno == EINVAL && command == F_OFD_SETLK) {
      ofd_locks_missing = true;
      continue;
    }
#endif
    return -1;
  }
}

// The exclusive lock on the file held, waited for in steps: DBF_OK, DBF_LOCKED when
// the bound passed or the hook gave up, DBF_WRITE_FAILED when locking itself failed.
// A signal cuts the step short, so that the hook hears of it at once.
static int lock_held_file(DbfTable *table) {
  const uint64_t start = table->io->clock_ms();
  bool first = true;
  for (;;) {
    int got = try_lock(table->io, table->fd, F_WRLCK);
    if (got > 0) return DBF_OK;
    if (got < 0) {
      note_failure(table, errno);
      return DBF_WRITE_FAILED;
    }
    // The first question of a wait is always asked with 0.
    const uint64_t waited = first ? 0 : table->io->clock_ms() - start;
    first = false;
    if (waited >= DBF_LOCK_WAIT_LIMIT_MS) return DBF_LOCKED;
    if (table->lock_wait && table->lock_wait(table->lock_wait_context, waited) != DBF_WAIT_GO_ON)
      return DBF_LOCKED;
    struct timespec step = {0, long(DBF_LOCK_WAIT_STEP_MS) * 1000000L};
    nanosleep(&step, nullptr);
  }
}

static void drop_cache(DbfTable *table);

// Whether two opens of a table's name found the same table: the header's layout and
// every field as known. Counts and dates may differ; they are what changes.
static bool same_table(const DbfTable *a, const DbfTable *b) {
  if (a->header.version != b->header.version || a->header.header_length != b->header.header_length ||
      a->header.record_length != b->header.record_length || a->language != b->language ||
      a->table_flags != b->table_flags || a->field_count != b->field_count)
    return false;
  for (uint16_t i = 0; i < a->field_count; i++) {
    const DbfField &x = a->fields[i], &y = b->fields[i];
    if (strcmp(x.name, y.name) != 0 || x.type != y.type || x.length != y.length || x.decimals != y.decimals ||
        x.flags != y.flags)
      return false;
  }
  return true;
}

// The file the table's name names now, opened; when it is this table it takes the
// place of the file held, whose descriptor is closed. DBF_OK, or DBF_REPLACED (no such
// file, not this table: the file held stays).
static int take_up_named_file(DbfTable *table) {
  DbfTable named{};
  memcpy(named.name, table->name, sizeof named.name);
  named.read_only = table->read_only;
  if (dbf_open(&named, table->io) != DBF_OK) return DBF_REPLACED;
  const bool same = same_table(table, &named);
  if (same) {
    const int held = table->fd;
    table->fd = named.fd;
    table->file_id = named.file_id;
    named.fd = held;  // closed with the rest of named below
    table->header = named.header;
    table->header_count = named.header_count;
    drop_cache(table);
  }
  dbf_close(&named);
  return same ? DBF_OK : DBF_REPLACED;
}

// The lock for a change, on the file the table's name names: the file held when the
// name still names it, else the one it names now, taken up (take_up_named_file) and
// locked in turn. A name replaced again while this goes on is followed a few times
// and then given up as replaced.
static int lock_table(DbfTable *table) {
  if (table->lock_held) return DBF_OK;  // inside dbf_lock: the caller's lock holds
  table->change_errno = 0;
  for (int round = 0;; round++) {
    int result = lock_held_file(table);
    if (result != DBF_OK) return result;
    if (dbf_path_names(table->io, table->name, table->file_id)) return DBF_OK;
    try_lock(table->io, table->fd, F_UNLCK);
    if (round == 3) return DBF_REPLACED;
    result = take_up_named_file(table);
    if (result != DBF_OK) return result;
  }
}

static void unlock_table(const DbfTable *table) {
  if (!table->lock_held) try_lock(table->io, table->fd, F_UNLCK);
}

int dbf_lock(DbfTable *table) {
  if (table->state == DBF_CLOSED) return DBF_WRITE_FAILED;
  int result = lock_table(table);
  if (result == DBF_OK) table->lock_held = true;
  return result;
}

void dbf_unlock(DbfTable *table) {
  if (table->state == DBF_CLOSED) return;
  table->lock_held = false;
  unlock_table(table);
}

// The record count in the file's own header at this moment.
static bool read_file_count(const DbfTable *table, uint32_t *count) {
  uint8_t bytes[4];
  if (read_fully(table, bytes, 4, DBF_COUNT_AT) != 4) return false;
  *count = dbf_decode_count(bytes);
  return true;
}

static bool file_size(const DbfTable *table, uint64_t *size) {
  return dbf_file_size(table->io, table->fd, size);
}

static void drop_cache(DbfTable *table) { table->cache.size = 0; }

// Records a file of size bytes holds whole behind its header and descriptors.
static uint32_t whole_records(const DbfHeader *header, uint64_t size) {
  if (size <= header->header_length) return 0;
  uint64_t n = (size - header->header_length) / header->record_length;
  return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// The records from + 1 on, up to to, that follow record from without an end mark: a
// record whose first byte is the end mark is where the data ends. Reads the flag
// bytes a buffer at a time through the read-ahead buffer (dropping what it held).
static uint32_t records_before_end_mark(DbfTable *table, uint32_t from, uint32_t to) {
  drop_cache(table);
  const uint64_t length = table->header.record_length;
  const uint64_t per_read = table->cache.capacity / length;  // at least 1: a record fits
  uint32_t n = from;
  while (n < to) {
    const uint64_t batch = to - n < per_read ? to - n : per_read;
    const size_t span = size_t((batch - 1) * length + 1);
    if (read_fully(table, table->cache.data, span, dbf_record_offset(&table->header, n + 1)) != span)
      return n;
    for (uint64_t i = 0; i < batch; i++, n++)
      if (table->cache.data[i * length] == DBF_END_MARK) return n;
  }
  return n;
}

// The records the table works with: those the file holds whole, up to the first that
// begins with an end mark. A header that counts fewer is behind the file (another
// program appended and died before its count, or writes none), and the records behind
// its count are still records: an append must never land on them. A header that
// counts more than the file holds gets the records the file holds; what lies behind
// the last may be end marks that closes have added there, not records. known: a
// count found before for this same header count, which the scan need not pass again.
static uint32_t held_records(DbfTable *table, uint32_t header_count, uint64_t size, uint32_t known = 0) {
  uint32_t whole = whole_records(&table->header, size);
  if (header_count < whole) {
    uint32_t from = known > header_count && known <= whole ? known : header_count;
    whole = records_before_end_mark(table, from, whole);
    if (table->header.record_length > 1) return whole;
  }
  // Records of one byte (the deletion flag alone) make the end mark behind the last
  // of them a whole record of its own: there, as where the header counts more, an end
  // mark at the end is no record, whatever the header counts.
  if (header_count == whole && table->header.record_length > 1) return header_count;
  while (whole > 0) {
    uint8_t flag = 0;
    if (read_fully(table, &flag, 1, dbf_record_offset(&table->header, whole)) != 1 || flag != DBF_END_MARK) {
      break;
    }
    whole--;
  }
  return whole;
}

// The header's count, and the count the table works with. An open table that read
// the same header count before keeps the records it found behind it.
static void set_counts(DbfTable *table, uint32_t header_count, uint64_t size) {
  const uint32_t known =
      table->state != DBF_CLOSED && header_count == table->header_count ? table->header.record_count : 0;
  table->header_count = header_count;
  table->header.record_count = held_records(table, header_count, size, known);
}

// --- Opening and closing -----------------------------------------------------------

static void release(DbfTable *table) {
  free(table->fields);
  free(table->record);
  free(table->cache.data);
  table->fields = nullptr;
  table->record = nullptr;
  table->cache = DbfReadCache{};
  table->field_count = 0;
  if (table->fd >= 0) close(table->fd);
  table->fd = -1;
  table->state = DBF_CLOSED;
  table->lock_held = false;
}


// What the kind of the table says of its fields: Visual FoxPro's field flags, its
// hidden _NullFlags field and each nullable field's bit in it (given in field order,
// a varchar or varbinary field first taking one for its length). Bytes between the
// descriptors' terminator and the header length (other programs' padding, FoxPro's
// 263-byte block) change nothing of the layout: the records begin at the header
// length whatever lies before it.
static void describe_kind(DbfTable *table) {
  const bool visual = table->kind.kind == DBF_KIND_VISUAL_FOXPRO;
  int16_t bit = 0;
  for (uint16_t i = 0; i < table->field_count; i++) {
    DbfField *field = &table->fields[i];
    field->flags = visual ? field->raw[18] : 0;
    field->null_bit = -1;
    // The null flags are known by their type or their system flag, whatever the
    // name's spelling (Visual FoxPro writes "_NullFlags", python3-dbf "_NULLFLAGS").
    const DbfFieldType &type = dbf_field_type(table->kind.kind, field->type);
    if (visual && table->null_flags_field == 0 && (type.null_flags || (field->flags & DBF_FIELD_SYSTEM))) {
      table->null_flags_field = int16_t(i + 1);
      continue;
    }
    if (!visual) continue;
    if (type.length_bit) bit++;
    if (field->flags & DBF_FIELD_NULLABLE) field->null_bit = bit++;
  }
}

static int open_table(DbfTable *table, const DbfIo *io) {
  table->io = io ? io : &DBF_SYSTEM_IO;
  table->state = DBF_CLOSED;
  table->fd = -1;
  table->current = 0;
  table->field_count = 0;
  table->fields = nullptr;
  table->record = nullptr;
  table->cache = DbfReadCache{};
  table->header_count = 0;
  table->lock_held = false;
  table->change_errno = 0;

  int result = dbf_file_open(table->io, table->name, table->read_only, &table->fd, &table->file_id,
                             &table->open_errno);
  if (result != DBF_OK) return result;

  uint64_t size = 0;
  uint8_t head[DBF_HEADER_SIZE];
  if (!file_size(table, &size) || read_fully(table, head, DBF_HEADER_SIZE, 0) < DBF_HEADER_SIZE) {
    release(table);
    return DBF_NOT_DBASE;
  }
  dbf_decode_header(head, &table->header);
  table->language = head[DBF_LANGUAGE_AT];
  table->table_flags = head[DBF_TABLE_FLAGS_AT];
  table->null_flags_field = 0;
  result = dbf_check_header(&table->header, size);
  if (result != DBF_OK) {
    release(table);
    return result;
  }
  dbf_kind_of(table->header.version, table->table_flags, &table->kind);
  uint16_t count = dbf_field_count(&table->header);
  size_t area = size_t(count) * DBF_DESCRIPTOR_SIZE;
  table->fields = static_cast<DbfField *>(table->io->allocate(count * sizeof(DbfField)));
  uint8_t *descriptors = static_cast<uint8_t *>(table->io->allocate(area));
  if (!table->fields || !descriptors) {
    free(descriptors);
    release(table);
    return DBF_NO_MEMORY;
  }
  // The file may have been cut since its length was taken.
  bool whole = read_fully(table, descriptors, area, DBF_HEADER_SIZE) == area;
  // The descriptors end at the terminator; what lies behind it up to the header length
  // (Visual FoxPro's block, other tools' padding) belongs to no field.
  if (whole) count = dbf_descriptors_before_terminator(descriptors, count);
  for (uint16_t i = 0; whole && i < count; i++)
    dbf_decode_field(descriptors + size_t(i) * DBF_DESCRIPTOR_SIZE, &table->fields[i]);
  free(descriptors);
  if (!whole || count == 0 || dbf_check_fields(table->fields, count, table->header.record_length) != DBF_OK) {
    release(table);
    return DBF_NOT_DBASE;
  }
  table->field_count = count;
  dbf_set_places(table->fields, count);
  describe_kind(table);

  // One byte more than a record: an append writes the record and the end mark behind
  // it in one transfer.
  table->record = static_cast<uint8_t *>(table->io->allocate(size_t(table->header.record_length) + 1));
  table->cache.data = static_cast<uint8_t *>(table->io->allocate(DBF_CACHE_SIZE));
  if (!table->record || !table->cache.data) {
    release(table);
    return DBF_NO_MEMORY;
  }
  table->cache.capacity = DBF_CACHE_SIZE;
  set_counts(table, table->header.record_count, size);
  table->state = DBF_OPEN;
  return DBF_OK;
}


int dbf_open(DbfTable *table, const DbfIo *io) { return open_table(table, io); }

int dbf_close(DbfTable *table) {
  if (table->state == DBF_CLOSED) return DBF_OK;
  release(table);
  return DBF_OK;
}

int dbf_refresh_count(DbfTable *table) {
  if (table->state == DBF_CLOSED) return DBF_BAD_RECORD;
  uint32_t count = 0;
  uint64_t size = 0;
  if (!read_file_count(table, &count) || !file_size(table, &size)) return DBF_BAD_RECORD;
  set_counts(table, count, size);
  return DBF_OK;
}

// --- Records -----------------------------------------------------------------------

int dbf_blank_record(DbfTable *table) {
  if (table->record) memset(table->record, ' ', table->header.record_length);
  return DBF_OK;
}

// Makes the bytes of record n available in the read-ahead buffer, refilling it from
// the record's offset when they are not all there or were read too long ago. Returns
// where they start and, in *available, how many of the record's bytes the file holds.
static const uint8_t *cached_record(DbfTable *table, uint32_t n, size_t *available) {
  DbfReadCache *cache = &table->cache;
  const uint64_t offset = dbf_record_offset(&table->header, n);
  const size_t length = table->header.record_length;
  const uint64_t now = table->io->clock_ms();
  bool hit = cache->size > 0 && now - cache->filled_at < DBF_CACHE_LIFETIME_MS && offset >= cache->offset &&
             offset + length <= cache->offset + cache->size;
  if (!hit) {
    cache->offset = offset;
    cache->filled_at = now;
    cache->size = read_fully(table, cache->data, cache->capacity, offset);
  }
  size_t from = size_t(offset - cache->offset);
  size_t held = cache->size - from;
  *available = held < length ? held : length;
  return cache->data + from;
}

static bool record_in_range(const DbfTable *table, uint32_t n) {
  return table->state != DBF_CLOSED && n >= 1 && n <= table->header.record_count;
}

int dbf_read_record(DbfTable *table, uint32_t n) {
  if (!record_in_range(table, n)) return DBF_BAD_RECORD;
  size_t available = 0;
  const uint8_t *bytes = cached_record(table, n, &available);
  // A record cut short never fills the buffer in part: the buffer would show the
  // rest of the record read before it.
  if (available < table->header.record_length) return DBF_BAD_RECORD;
  memcpy(table->record, bytes, available);
  table->current = n;
  return DBF_OK;
}

uint32_t dbf_read_records(const DbfTable *table, uint32_t first, uint8_t *buffer, size_t capacity) {
  if (!record_in_range(table, first)) return 0;
  const size_t length = table->header.record_length;
  uint64_t wanted = capacity / length;
  const uint64_t left = uint64_t(table->header.record_count) - first + 1;
  if (wanted > left) wanted = left;
  if (wanted == 0) return 0;
  const size_t got =
      read_fully(table, buffer, size_t(wanted) * length, dbf_record_offset(&table->header, first));
  return uint32_t(got / length);
}


// What lies at offset now, size bytes that the file must hold whole, read into the
// read-ahead buffer (whose contents a write makes stale anyway) to be put back should
// the write fail. Called locked; nullptr when the file does not hold them.
static const uint8_t *save_bytes(DbfTable *table, size_t size, uint64_t offset) {
  drop_cache(table);
  uint64_t file = 0;
  if (!file_size(table, &file) || offset + size > file) return nullptr;
  if (read_fully(table, table->cache.data, size, offset) != size) return nullptr;
  return table->cache.data;
}

// Today's date as the header holds it (bytes 1..3).
static bool today_bytes(uint8_t out[3]) {
  time_t now = time(nullptr);
  struct tm today;
  if (!localtime_r(&now, &today)) return false;
  DbfHeader dated{};
  dbf_stamp_date(&dated, &today);
  out[0] = dated.year;
  out[1] = dated.month;
  out[2] = dated.day;
  return true;
}

// Overwrites size bytes at offset, dates the header (its three date bytes, nothing
// else of it) and, where the file ends right behind a whole record, puts the end mark
// there as far as the disk lets (a table without one is whole all the same: at a file
// size limit the change goes through without it); then syncs. Every confirmed change is dated at once, under
// the lock it holds, so that closing has nothing left to write. Called locked, with the bytes that lie there
// now in saved: when a write runs short or the sync fails, all of it is put back (and synced, as far as the
// disk lets), so that the file holds what it held for every reader (DBF_WRITE_FAILED), or DBF_WRITE_DAMAGED
// when it cannot be.
static int overwrite(DbfTable *table, const uint8_t *bytes, const uint8_t *saved, size_t size,
                     uint64_t offset) {
  uint8_t old_date[3], new_date[3];
  uint64_t old_size = 0;
  if (read_fully(table, old_date, 3, 1) != 3 || !today_bytes(new_date) || !file_size(table, &old_size))
    return DBF_WRITE_FAILED;
  const DbfHeader *h = &table->header;
  // Every size is a whole number of records of one byte: there the file ends right
  // behind the last record only where it ends right behind the last one counted.
  const bool unmarked = old_size > h->header_length &&
                        (h->record_length > 1 ? (old_size - h->header_length) % h->record_length == 0
                                              : old_size == h->header_length + uint64_t(h->record_count));

  size_t written = write_fully(table, bytes, size, offset);
  bool ok = written == size;
  bool dated = false, marked = false;
  if (ok) {
    size_t put = write_fully(table, new_date, 3, 1);
    dated = put > 0;
    ok = put == 3;
  }
  if (ok && unmarked) {
    marked = write_fully(table, &DBF_END_MARK, 1, old_size) == 1;
    if (!marked && !truncate_file(table, old_size)) ok = false;
  }
  if (ok && sync_file(table)) {
    table->header.year = new_date[0];
    table->header.month = new_date[1];
    table->header.day = new_date[2];
    return DBF_OK;
  }
  if (written == 0) return DBF_WRITE_FAILED;  // not one byte changed
  // Only the record's own bytes decide between not saved and damaged: a header date
  // or an end mark left behind harms no record.
  const bool back = write_all(table, saved, size, offset);
  if (dated) write_all(table, old_date, 3, 1);
  if (marked) truncate_file(table, old_size);
  sync_file(table);  // the old bytes were never known to be on disk either
  return back ? DBF_WRITE_FAILED : DBF_WRITE_DAMAGED;
}

// Checks, locks and saves record n for a change; DBF_OK with the lock held and the
// record's bytes in *saved, otherwise the result to give (no lock held).
static int begin_change(DbfTable *table, uint32_t n, const uint8_t **saved) {
  if (table->state == DBF_CLOSED) return DBF_WRITE_FAILED;
  if (n < 1 || n > table->header.record_count) return DBF_BAD_RECORD;
  int result = lock_table(table);
  if (result != DBF_OK) return result;
  const uint64_t offset = dbf_record_offset(&table->header, n);
  *saved = save_bytes(table, table->header.record_length, offset);
  if (*saved) return DBF_OK;
  unlock_table(table);
  // A file cut short since the record was counted no longer holds it: no write
  // failed, and nothing was written.
  uint64_t size = 0;
  if (file_size(table, &size) && offset + table->header.record_length > size) return DBF_BAD_RECORD;
  return DBF_WRITE_FAILED;
}

// The record buffer written as record n, begun by begin_change (locked, the old bytes
// in saved); lets go of the lock. On DBF_OK the record is n and the table changed.
static int finish_record_write(DbfTable *table, uint32_t n, const uint8_t *saved) {
  int result = overwrite(table, table->record, saved, table->header.record_length,
                         dbf_record_offset(&table->header, n));
  unlock_table(table);
  if (result != DBF_OK) return result;
  table->state = DBF_CHANGED;
  table->current = n;
  return DBF_OK;
}

// The record buffer made the file's record (saved) with the changed fields of the
// buffer laid over it.
static void merge_fields(DbfTable *table, const uint8_t *saved, const bool *changed, uint16_t count) {
  const size_t length = table->header.record_length;
  if (table->field_count == 0) {
    memcpy(table->record, saved, length);
    return;
  }
  // The fields lie back to back; the bytes in front of the first (the deletion flag)
  // and behind the last belong to no field and come from the file.
  const size_t first = table->fields[0].place;
  const DbfField *last = &table->fields[table->field_count - 1];
  const size_t end = last->place + last->length;
  memcpy(table->record, saved, first);
  memcpy(table->record + end, saved + end, length - end);
  for (uint16_t i = 0; i < table->field_count; i++) {
    if (i < count && changed[i]) continue;
    const DbfField *field = &table->fields[i];
    memcpy(table->record + field->place, saved + field->place, field->length);
  }
}

int dbf_write_fields(DbfTable *table, uint32_t n, const bool *changed, uint16_t count) {
  const uint8_t *saved = nullptr;
  int result = begin_change(table, n, &saved);
  if (result != DBF_OK) return result;
  merge_fields(table, saved, changed, count);
  return finish_record_write(table, n, saved);
}

int dbf_set_deleted(DbfTable *table, uint32_t n, bool mark) {
  const uint8_t *saved = nullptr;
  int result = begin_change(table, n, &saved);
  if (result != DBF_OK) return result;
  const uint8_t flag = mark ? DBF_DELETED_FLAG : DBF_LIVE_FLAG;
  result = overwrite(table, &flag, saved, 1, dbf_record_offset(&table->header, n));
  unlock_table(table);
  if (result != DBF_OK) return result;
  if (table->record && table->current == n) table->record[0] = flag;
  table->state = DBF_CHANGED;
  return DBF_OK;
}

uint32_t dbf_fields_bytes(const DbfTable *table) {
  uint32_t used = 1;  // the deletion flag
  for (uint16_t i = 0; i < table->field_count; i++) used += table->fields[i].length;
  return used;
}

bool dbf_record_deleted(const DbfTable *table) {
  return table->record != nullptr && table->record[0] == DBF_DELETED_FLAG;
}

// The append proper, called locked. The record goes behind the last record that the
// file's header counts and the file holds whole, and its end mark behind it; both are
// written and synced before the count that makes them part of the table, so that no
// crash can leave a counted record that is not on disk. On a failure the bytes the
// append overwrote are put back and the file cut to its old length.
static int append_locked(DbfTable *table) {
  uint32_t file_count = 0;
  uint64_t size = 0;
  if (!read_file_count(table, &file_count) || !file_size(table, &size)) return DBF_WRITE_FAILED;
  if (size < table->header.header_length) return DBF_WRITE_FAILED;
  // The count as the file has it now, records other nodes added included, so that a
  // failure below names the number this record would have had.
  set_counts(table, file_count, size);
  const uint32_t count = table->header.record_count;
  if (count == UINT32_MAX) return DBF_WRITE_FAILED;
  const uint64_t offset = dbf_record_offset(&table->header, count + 1);

  const size_t length = size_t(table->header.record_length) + 1;  // with the end mark
  // What lies there now (an end mark, stray bytes, a record cut short), kept to put
  // back on a failure.
  drop_cache(table);
  uint8_t *saved = table->cache.data;
  size_t saved_size = size - offset < length ? size_t(size - offset) : length;
  if (read_fully(table, saved, saved_size, offset) != saved_size) return DBF_WRITE_FAILED;

  table->record[table->header.record_length] = DBF_END_MARK;
  size_t written = write_fully(table, table->record, length, offset);
  bool ok = written == length && sync_file(table);
  // The date and the new count go in with one write (header bytes 1..7).
  uint8_t dated_count[7], old_dated_count[7];
  bool count_written = false;
  if (ok) {
    ok = read_fully(table, old_dated_count, 7, 1) == 7 && today_bytes(dated_count);
    dbf_encode_count(count + 1, dated_count + 3);
  }
  if (ok) {
    size_t put = write_fully(table, dated_count, 7, 1);
    count_written = put > 0;
    ok = put == 7 && sync_file(table);
  }
  if (!ok) {
    // What counts is that no record is counted that the caller was told is not
    // saved, and that the file is its old length: the bytes behind the last record
    // (the end mark) are put back as far as the disk lets.
    bool back = true;
    if (count_written) back = write_all(table, old_dated_count, 7, 1);
    if (written > 0) {
      write_all(table, saved, saved_size, offset);
      back = truncate_file(table, size) && back;
    }
    sync_file(table);
    return back ? DBF_WRITE_FAILED : DBF_WRITE_DAMAGED;
  }
  table->header.record_count = count + 1;
  table->header_count = count + 1;
  table->header.year = dated_count[0];
  table->header.month = dated_count[1];
  table->header.day = dated_count[2];
  table->current = count + 1;
  table->state = DBF_CHANGED;
  return DBF_OK;
}

int dbf_append_record(DbfTable *table) {
  if (table->state == DBF_CLOSED) return DBF_WRITE_FAILED;
  int result = lock_table(table);
  if (result != DBF_OK) return result;
  result = append_locked(table);
  unlock_table(table);
  return result;
}

// --- Fields ------------------------------------------------------------------------

static const DbfField *field_at(const DbfTable *table, int16_t n) {
  if (table->state == DBF_CLOSED || n < 1 || n > int(table->field_count)) return nullptr;
  return &table->fields[n - 1];
}

char dbf_get_field(const DbfTable *table, int16_t n, char *out) {
  const DbfField *field = field_at(table, n);
  if (!field) {
    out[0] = '\0';
    return 0;
  }
  memcpy(out, table->record + field->place, field->length);
  out[field->length] = '\0';
  return field->type;
}

int dbf_put_field(DbfTable *table, int16_t n, const char *text) {
  const DbfField *field = field_at(table, n);
  if (!field) return 0;
  memcpy(table->record + field->place, text, field->length);
  return field->length;
}

const char *dbf_kind_name(DbfKind kind) {
  switch (kind) {
    case DBF_KIND_DBASE3: return "dBASE III";
    case DBF_KIND_DBASE4: return "dBASE IV";
    case DBF_KIND_FOXPRO: return "FoxPro";
    case DBF_KIND_VISUAL_FOXPRO: return "Visual FoxPro";
  }
  return "dBASE III";
}

bool dbf_field_is_null(const DbfTable *table, const uint8_t *record, int16_t n) {
  const DbfField *field = field_at(table, n);
  if (!field || field->null_bit < 0 || table->null_flags_field == 0) return false;
  const DbfField *flags = &table->fields[table->null_flags_field - 1];
  const int byte = field->null_bit / 8;
  if (byte >= flags->length) return false;
  return (record[flags->place + byte] >> (field->null_bit % 8)) & 1;
}
