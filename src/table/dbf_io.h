// The system services the table engine does its file I/O through. Each open table
// holds the set it was opened with and calls only these for reading, writing, syncing,
// cutting, asking a file's status, locking and obtaining memory, so that a test can
// open a table whose write fails or runs short, whose sync fails or is slow, whose
// undo of a failed write fails too, whose lock is never had or whose memory runs out,
// and can drive its read cache's clock, while every other table goes on with the
// system's.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct DbfIo {
  ssize_t (*read_at)(int fd, void *buffer, size_t size, off_t offset);         // pread
  ssize_t (*write_at)(int fd, const void *buffer, size_t size, off_t offset);  // pwrite
  int (*sync)(int fd);                                                         // fdatasync
  void *(*allocate)(size_t size);                           // malloc; the engine releases with free()
  uint64_t (*clock_ms)();                                   // a monotonic clock in milliseconds
  int (*truncate)(int fd, off_t length);                    // ftruncate
  int (*file_status)(int fd, struct stat *info);            // fstat
  int (*path_status)(const char *path, struct stat *info);  // stat
  int (*lock)(int fd, int command, struct flock *lock);     // fcntl's locks (F_OFD_SETLK, F_SETLK)
  int (*set_flags)(int fd, int flags);                      // fcntl's F_SETFL
};

// Which file a descriptor or a path names: its device and inode. A path that names
// another file than the one held open has been replaced (renamed over, or removed).
struct DbfFileId {
  uint64_t device;
  uint64_t inode;
};

inline bool dbf_same_file(const DbfFileId &a, const DbfFileId &b) {
  return a.device == b.device && a.inode == b.inode;
}

// The system's own services.
extern const DbfIo DBF_SYSTEM_IO;
