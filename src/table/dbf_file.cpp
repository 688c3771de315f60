// The open table: opening and closing, record and field access.
//
// The file is held as a plain descriptor and read and written with positioned I/O.
// Reads go through a read-ahead buffer so that a forward scan costs one system call
// per 64 KiB, not one per record. Every write, append and header update holds an
// exclusive lock on the whole file and is synced before it returns, so that several
// nodes can add to one table at once and a record reported saved survives the door
// being killed. Readers take no lock.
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

static uint64_t system_clock_ms() {
  // The coarse clock is read without entering the kernel; its few milliseconds of
  // resolution are plenty for the cache's lifetime.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

const DbfIo DBF_SYSTEM_IO = {system_read_at, system_write_at, system_sync, system_allocate,
                             system_clock_ms};

static const DbfIo *io = &DBF_SYSTEM_IO;

const DbfIo *dbf_io() { return io; }

void dbf_set_io(const DbfIo *replacement) { io = replacement ? replacement : &DBF_SYSTEM_IO; }

// --- Whole transfers ---------------------------------------------------------------

// Reads up to size bytes at offset, going on after partial reads. Returns the number
// of bytes read: fewer than size at the end of the file or on an error.
static size_t read_fully(int fd, uint8_t *buffer, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = io->read_at(fd, buffer + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

// Writes all size bytes at offset; a partial write is continued for the rest. False
// when any write fails or makes no progress (the disk is full, the file too large).
static bool write_fully(int fd, const uint8_t *buffer, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = io->write_at(fd, buffer + done, size - done, off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += size_t(put);
  }
  return true;
}

static bool sync_file(int fd) {
  for (;;) {
    if (io->sync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// --- Locking -----------------------------------------------------------------------

// An exclusive lock on the whole file, waited for. Open-file-description locks belong
// to this open of the file, not to the process, so they also keep apart two tables
// one process holds open on the same file; they conflict with classic fcntl locks,
// which other programs may take.
static bool lock_file(int fd, short type) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however far it grows
  int command = F_SETLKW;
#ifdef F_OFD_SETLKW
  command = F_OFD_SETLKW;
#endif
  for (;;) {
    if (fcntl(fd, command, &lock) == 0) return true;
    if (errno == EINTR) continue;
#ifdef F_OFD_SETLKW
    if (errno == EINVAL && command == F_OFD_SETLKW) {  // a kernel without them
      command = F_SETLKW;
      continue;
    }
#endif
    return false;
  }
}

static bool lock_table(const DbfTable *table) { return lock_file(table->fd, F_WRLCK); }
static void unlock_table(const DbfTable *table) { lock_file(table->fd, F_UNLCK); }

// The record count in the file's own header at this moment.
static bool read_file_count(const DbfTable *table, uint32_t *count) {
  uint8_t bytes[4];
  if (read_fully(table->fd, bytes, 4, DBF_COUNT_AT) != 4) return false;
  *count = dbf_decode_count(bytes);
  return true;
}

static bool file_size(const DbfTable *table, uint64_t *size) {
  struct stat st;
  if (fstat(table->fd, &st) != 0) return false;
  *size = uint64_t(st.st_size);
  return true;
}

static void drop_cache(DbfTable *table) { table->cache.size = 0; }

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
}

static int open_file(const char *name, int *fd_out) {
  // A name that fills the whole buffer has lost its end; it is never cut to open
  // some other file.
  if (strnlen(name, DBF_NAME_SIZE) >= size_t(DBF_NAME_SIZE)) return DBF_CANNOT_OPEN;
  // Non-blocking only so that a FIFO or device given by mistake cannot hang the open.
  int fd = open(name, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return DBF_CANNOT_OPEN;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return DBF_CANNOT_OPEN;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *fd_out = fd;
  return DBF_OK;
}

static int open_table(DbfTable *table, uint32_t first_place) {
  table->state = DBF_CLOSED;
  table->fd = -1;
  table->current = 0;
  table->field_count = 0;
  table->fields = nullptr;
  table->record = nullptr;
  table->cache = DbfReadCache{};
  table->appended = false;

  int result = open_file(table->name, &table->fd);
  if (result != DBF_OK) return result;

  uint64_t size = 0;
  uint8_t head[DBF_HEADER_SIZE];
  if (!file_size(table, &size) || read_fully(table->fd, head, DBF_HEADER_SIZE, 0) < DBF_HEADER_SIZE) {
    release(table);
    return DBF_NOT_DBASE;
  }
  dbf_decode_header(head, &table->header);
  result = dbf_check_header(&table->header, size);
  if (result != DBF_OK) {
    release(table);
    return result;
  }

  uint16_t count = dbf_field_count(&table->header);
  size_t area = size_t(count) * DBF_DESCRIPTOR_SIZE;
  table->fields = static_cast<DbfField *>(io->allocate(count * sizeof(DbfField)));
  uint8_t *descriptors = static_cast<uint8_t *>(io->allocate(area));
  if (!table->fields || !descriptors) {
    free(descriptors);
    release(table);
    return DBF_NO_MEMORY;
  }
  // The file may have been cut since its length was taken.
  bool whole = read_fully(table->fd, descriptors, area, DBF_HEADER_SIZE) == area;
  for (uint16_t i = 0; whole && i < count; i++)
    dbf_decode_field(descriptors + size_t(i) * DBF_DESCRIPTOR_SIZE, &table->fields[i]);
  free(descriptors);
  if (!whole || dbf_check_fields(table->fields, count, table->header.record_length) != DBF_OK) {
    release(table);
    return DBF_NOT_DBASE;
  }
  table->field_count = count;
  dbf_set_places(table->fields, count, first_place);

  // One byte more than a record: an append writes the record and the end mark behind
  // it in one transfer.
  table->record = static_cast<uint8_t *>(io->allocate(size_t(table->header.record_length) + 1));
  table->cache.data = static_cast<uint8_t *>(io->allocate(DBF_CACHE_SIZE));
  if (!table->record || !table->cache.data) {
    release(table);
    return DBF_NO_MEMORY;
  }
  table->cache.capacity = DBF_CACHE_SIZE;
  table->state = DBF_OPEN;
  return DBF_OK;
}

int dbf_open(DbfTable *table) { return open_table(table, 1); }

int dbf_open_shifted(DbfTable *table) { return open_table(table, 0); }

// Date, count and lengths into the file's header, and the end mark. Called locked.
static bool update_header(DbfTable *table) {
  uint32_t file_count = 0;
  if (!read_file_count(table, &file_count)) return false;
  // Another node may have appended since this one last did; its records stay counted.
  if (file_count > table->header.record_count) table->header.record_count = file_count;

  time_t now = time(nullptr);
  struct tm today;
  if (!localtime_r(&now, &today)) return false;
  dbf_stamp_date(&table->header, &today);
  uint8_t bytes[DBF_HEADER_USED];
  dbf_encode_header(&table->header, bytes);
  if (!write_fully(table->fd, bytes, DBF_HEADER_USED, 0)) return false;

  // The end mark goes at the physical end of the file. An append of this open has
  // already put it right behind the record it added; when the file still ends there,
  // it needs no second one.
  uint64_t size = 0;
  if (!file_size(table, &size)) return false;
  bool marked = false;
  if (table->appended && size == dbf_record_offset(&table->header, table->header.record_count) +
                                     table->header.record_length + 1) {
    uint8_t last = 0;
    marked = read_fully(table->fd, &last, 1, size - 1) == 1 && last == DBF_END_MARK;
  }
  const uint8_t mark = DBF_END_MARK;
  if (!marked && !write_fully(table->fd, &mark, 1, size)) return false;
  return sync_file(table->fd);
}

int dbf_close(DbfTable *table) {
  if (table->state == DBF_CLOSED) return DBF_OK;
  int result = DBF_OK;
  if (table->state == DBF_CHANGED) {
    if (!lock_table(table)) {
      result = DBF_WRITE_FAILED;
    } else {
      if (!update_header(table)) result = DBF_WRITE_FAILED;
      unlock_table(table);
    }
  }
  release(table);
  return result;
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
  const uint64_t now = io->clock_ms();
  bool hit = cache->size > 0 && now - cache->filled_at < DBF_CACHE_LIFETIME_MS &&
             offset >= cache->offset && offset + length <= cache->offset + cache->size;
  if (!hit) {
    cache->offset = offset;
    cache->filled_at = now;
    cache->size = read_fully(table->fd, cache->data, cache->capacity, offset);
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
  // A file cut short fills the front of the buffer; the rest keeps what it held.
  memcpy(table->record, bytes, available);
  table->current = n;
  return DBF_OK;
}

int dbf_read_record_whole(DbfTable *table, uint32_t n) {
  if (!record_in_range(table, n)) return DBF_BAD_RECORD;
  size_t available = 0;
  const uint8_t *bytes = cached_record(table, n, &available);
  if (available < table->header.record_length) return DBF_BAD_RECORD;
  memcpy(table->record, bytes, available);
  table->current = n;
  return DBF_OK;
}

int dbf_write_record(DbfTable *table, uint32_t n) {
  if (table->state == DBF_CLOSED) return DBF_WRITE_FAILED;
  if (n > table->header.record_count) return DBF_BAD_RECORD;
  if (n == 0) {
    table->current = 0;
    return DBF_OK;
  }
  if (!lock_table(table)) return DBF_WRITE_FAILED;
  drop_cache(table);
  const uint64_t offset = dbf_record_offset(&table->header, n);
  uint64_t size = 0;
  // A record that begins beyond the end of a file cut short is not written: it would
  // leave a hole of zero bytes in front of it.
  bool ok = file_size(table, &size) && offset <= size &&
            write_fully(table->fd, table->record, table->header.record_length, offset) &&
            sync_file(table->fd);
  unlock_table(table);
  if (!ok) return DBF_WRITE_FAILED;
  table->state = DBF_CHANGED;
  table->current = n;
  return DBF_OK;
}

int dbf_set_deleted(DbfTable *table, uint32_t n, bool mark) {
  if (table->state == DBF_CLOSED) return DBF_WRITE_FAILED;
  if (n < 1 || n > table->header.record_count) return DBF_BAD_RECORD;
  if (!lock_table(table)) return DBF_WRITE_FAILED;
  drop_cache(table);
  const uint64_t offset = dbf_record_offset(&table->header, n);
  const uint8_t flag = mark ? DBF_DELETED_FLAG : DBF_LIVE_FLAG;
  uint64_t size = 0;
  // Only a record the file holds whole has its flag changed.
  bool ok = file_size(table, &size) && offset + table->header.record_length <= size &&
            write_fully(table->fd, &flag, 1, offset) && sync_file(table->fd);
  unlock_table(table);
  if (!ok) return DBF_WRITE_FAILED;
  if (table->record && table->current == n) table->record[0] = flag;
  table->state = DBF_CHANGED;
  return DBF_OK;
}

bool dbf_record_deleted(const DbfTable *table) {
  return table->record != nullptr && table->record[0] == DBF_DELETED_FLAG;
}

// The append proper, called locked. The record and its end mark are written and
// synced before the count that makes them part of the table, so that no crash can
// leave a counted record that is not on disk. On a failure the bytes the append
// overwrote are put back and the file cut to its old length, as far as that goes.
static int append_locked(DbfTable *table) {
  uint32_t file_count = 0;
  uint64_t size = 0;
  if (!read_file_count(table, &file_count) || !file_size(table, &size)) return DBF_WRITE_FAILED;
  uint32_t count = file_count > table->header.record_count ? file_count : table->header.record_count;
  if (count == UINT32_MAX) return DBF_WRITE_FAILED;
  const uint64_t offset = dbf_record_offset(&table->header, count + 1);
  // A file shorter than the records it counts would get a hole in front of the new one.
  if (offset > size) return DBF_WRITE_FAILED;

  const size_t length = size_t(table->header.record_length) + 1;  // with the end mark
  // What lies there now (an end mark, stray bytes), kept to put back on a failure; the
  // read-ahead buffer is free for it, as the append makes its contents stale anyway.
  drop_cache(table);
  uint8_t *saved = table->cache.data;
  size_t saved_size = size - offset < length ? size_t(size - offset) : length;
  if (read_fully(table->fd, saved, saved_size, offset) != saved_size) return DBF_WRITE_FAILED;

  table->record[table->header.record_length] = DBF_END_MARK;
  bool ok = write_fully(table->fd, table->record, length, offset) && sync_file(table->fd);
  if (ok) {
    uint8_t bytes[4];
    dbf_encode_count(count + 1, bytes);
    ok = write_fully(table->fd, bytes, 4, DBF_COUNT_AT) && sync_file(table->fd);
    if (!ok) {
      dbf_encode_count(file_count, bytes);
      write_fully(table->fd, bytes, 4, DBF_COUNT_AT);
    }
  }
  if (!ok) {
    write_fully(table->fd, saved, saved_size, offset);
    if (ftruncate(table->fd, off_t(size)) == 0) sync_file(table->fd);
    return DBF_WRITE_FAILED;
  }
  table->header.record_count = count + 1;
  table->current = count + 1;
  table->state = DBF_CHANGED;
  table->appended = true;
  return DBF_OK;
}

int dbf_append_record(DbfTable *table) {
  if (table->state == DBF_CLOSED) return DBF_WRITE_FAILED;
  if (!lock_table(table)) return DBF_WRITE_FAILED;
  int result = append_locked(table);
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
