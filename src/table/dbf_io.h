// The system services the table engine does its file I/O through. Each open table
// holds the set it was opened with and calls only these for reading, writing, syncing
// and obtaining memory, so that a test can open a table whose write fails or runs
// short, whose sync fails or whose memory runs out, and can drive its read cache's
// clock, while every other table goes on with the system's.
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
