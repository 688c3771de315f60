// The system services the table engine does its file I/O through. The engine calls
// only these for reading, writing, syncing and obtaining memory, so that tests can
// replace one entry to make a write fail or run short, a sync fail or memory run out,
// and can drive the read cache's clock.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct DbfIo {
  ssize_t (*read_at)(int fd, void *buffer, size_t size, off_t offset);         // pread
  ssize_t (*write_at)(int fd, const void *buffer, size_t size, off_t offset);  // pwrite
  int (*sync)(int fd);                                                         // fdatasync
  void *(*allocate)(size_t size);  // malloc; the engine releases with free()
  uint64_t (*clock_ms)();          // a monotonic clock in milliseconds
};

// The system's own services.
extern const DbfIo DBF_SYSTEM_IO;
// The services in use now.
const DbfIo *dbf_io();
// Uses io from now on (it must outlive its use); nullptr goes back to DBF_SYSTEM_IO.
void dbf_set_io(const DbfIo *io);
