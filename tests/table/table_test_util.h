// Helpers shared by the table engine's tests: a small sample table, opening by path,
// and a replaceable I/O layer that counts calls and injects failures.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "support/dbf_builder.h"
#include "table/dbf.h"
#include "table/dbf_format.h"
#include "table/dbf_io.h"

// NAME C 5, AGE N 3, BORN D 8, OK L 1: record length 18, header length 161.
inline TableSpec sample_spec(int records = 3) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 5}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}};
  for (int i = 0; i < records; i++) {
    std::string name = "N" + std::to_string(i + 1);
    spec.records.push_back(record_bytes(spec, {name, std::to_string(20 + i), "19961231", "T"}));
  }
  return spec;
}

// Fills in the name and opens, with io (nullptr: the system's); the name must fit.
inline int open_path(DbfTable *table, const std::string &path, const DbfIo *io = nullptr) {
  memset(table, 0, sizeof *table);
  snprintf(table->name, sizeof table->name, "%s", path.c_str());
  return dbf_open(table, io);
}

// The record buffer written as record n, every field of it, through the field save the
// door's Edit makes; the deletion flag stays as the file holds it.
inline int write_record(DbfTable *table, uint32_t n) {
  bool changed[DBF_MAX_FIELDS];
  for (bool &c : changed) c = true;
  return dbf_write_fields(table, n, changed, table->field_count);
}

inline std::string record_text(const DbfTable &table) {
  return std::string(reinterpret_cast<const char *>(table.record), table.header.record_length);
}

inline void set_record(DbfTable *table, const std::string &bytes) {
  memcpy(table->record, bytes.data(), table->header.record_length);
}

// Header bytes 1..3 as close writes them on the given day.
inline std::string date_bytes(time_t when) {
  struct tm t;
  localtime_r(&when, &t);
  std::string out(3, '\0');
  out[0] = char(t.tm_year & 0xFF);
  out[1] = char(t.tm_mon + 1);
  out[2] = char(t.tm_mday);
  return out;
}

// The table's bytes with the header dated today, as every change dates it.
inline std::string dated_today(std::string bytes) {
  bytes.replace(1, 3, date_bytes(time(nullptr)));
  return bytes;
}

inline std::string count_bytes(uint32_t count) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; i++) out[i] = char(count >> (8 * i));
  return out;
}

inline int open_fd_count() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (readdir(d)) n++;
    closedir(d);
  }
  return n;
}

// An I/O layer over the system's that counts calls and fails the ones it is told to.
// Call numbers count from 1 since the last reset; 0 means never.
struct FakeIo {
  static inline int reads, writes, syncs, allocations, truncates, locks;
  static inline int fail_write, short_write, fail_sync, fail_allocation, fail_truncate;
  // Every lock asked for is refused (the file is had by another, as far as it says).
  static inline bool lock_taken;
  // Every write from this one on fails, and every sync from fail_syncs_from on.
  static inline int fail_writes_from, fail_syncs_from;
  static inline int error = ENOSPC;
  static inline bool frozen;
  static inline uint64_t clock;

  static void reset() {
    reads = writes = syncs = allocations = truncates = locks = 0;
    fail_write = short_write = fail_sync = fail_allocation = fail_truncate = 0;
    lock_taken = false;
    fail_writes_from = fail_syncs_from = 0;
    error = ENOSPC;
    frozen = false;
    clock = 1000;
    step_ms = 0;
  }
  static ssize_t read_at(int fd, void *b, size_t n, off_t at) {
    reads++;
    return DBF_SYSTEM_IO.read_at(fd, b, n, at);
  }
  static ssize_t write_at(int fd, const void *b, size_t n, off_t at) {
    writes++;
    if (writes == fail_write || (fail_writes_from > 0 && writes >= fail_writes_from)) {
      errno = error;
      return -1;
    }
    // Half the bytes reach the file, as when the disk fills up during the write.
    if (writes == short_write && n > 1) return DBF_SYSTEM_IO.write_at(fd, b, n / 2, at);
    return DBF_SYSTEM_IO.write_at(fd, b, n, at);
  }
  static int sync(int fd) {
    syncs++;
    if (syncs == fail_sync || (fail_syncs_from > 0 && syncs >= fail_syncs_from)) {
      errno = EIO;
      return -1;
    }
    return DBF_SYSTEM_IO.sync(fd);
  }
  static void *allocate(size_t n) {
    allocations++;
    if (allocations == fail_allocation) return nullptr;
    return DBF_SYSTEM_IO.allocate(n);
  }
  // A frozen clock stands still but for what a test adds, and for step_ms at each
  // reading (a lock wait then passes its bound in a few steps).
  static inline uint64_t step_ms;
  static uint64_t clock_ms() {
    if (!frozen) return DBF_SYSTEM_IO.clock_ms();
    clock += step_ms;
    return clock;
  }

  static int truncate(int fd, off_t length) {
    truncates++;
    if (truncates == fail_truncate) {
      errno = EIO;
      return -1;
    }
    return DBF_SYSTEM_IO.truncate(fd, length);
  }
  static int lock(int fd, int command, struct flock *l) {
    locks++;
    if (lock_taken && l->l_type != F_UNLCK) {
      errno = EAGAIN;
      return -1;
    }
    return DBF_SYSTEM_IO.lock(fd, command, l);
  }

  static inline const DbfIo table = {read_at,
                                     write_at,
                                     sync,
                                     allocate,
                                     clock_ms,
                                     truncate,
                                     DBF_SYSTEM_IO.file_status,
                                     DBF_SYSTEM_IO.path_status,
                                     lock,
                                     DBF_SYSTEM_IO.set_flags};
};

// Starts the fake I/O's counts and faults afresh for one test, whose tables are opened
// with it (FAKE_IO), and leaves it reset behind.
struct FakeIoScope {
  FakeIoScope() { FakeIo::reset(); }
  ~FakeIoScope() { FakeIo::reset(); }
};
inline const DbfIo *const FAKE_IO = &FakeIo::table;
