// The files the engine keeps open (a table, its memo file): opened as regular files
// only, and read, written and synced whole through a set of I/O services, going on
// after partial transfers and interrupted calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf_io.h"

// Opens name (at most DBF_NAME_SIZE - 1 characters: a longer one is never cut) for
// reading and writing, or for reading only. DBF_OK with the descriptor in *fd and
// which file it is in *id; DBF_CANNOT_OPEN with the system's reason in *error
// (ENAMETOOLONG for a name that does not fit), or 0 for a file that is not a regular
// file.
int dbf_file_open(const DbfIo *io, const char *name, bool read_only, int *fd, DbfFileId *id, int *error);
// Whether path names the file id (one stat): false when it names another file or
// none (or cannot be asked).
bool dbf_path_names(const DbfIo *io, const char *path, const DbfFileId &id);
// Reads up to size bytes at offset; the number read, fewer than size at the end of
// the file or on an error (then *failed is set, when given).
size_t dbf_file_read(const DbfIo *io, int fd, void *buffer, size_t size, uint64_t offset,
                     bool *failed = nullptr);
// Writes all size bytes at offset; the number written, fewer than size when a write
// fails or makes no progress (the disk is full, the file too large).
size_t dbf_file_write(const DbfIo *io, int fd, const void *buffer, size_t size, uint64_t offset);
// Syncs the file's data; false when the system says it could not.
bool dbf_file_sync(const DbfIo *io, int fd);
// The file's size now.
bool dbf_file_size(const DbfIo *io, int fd, uint64_t *size);
// Cuts or extends the file to size bytes; false when the system says it could not.
bool dbf_file_truncate(const DbfIo *io, int fd, uint64_t size);
