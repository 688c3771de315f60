#include "table/dbf_rawfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "table/dbf.h"

int dbf_file_open(const DbfIo *io, const char *name, bool read_only, int *fd_out, DbfFileId *id, int *error) {
  *error = 0;
  // A name that fills the whole buffer has lost its end; it is never cut to open
  // some other file.
  if (strnlen(name, DBF_NAME_SIZE) >= size_t(DBF_NAME_SIZE)) {
    *error = ENAMETOOLONG;
    return DBF_CANNOT_OPEN;
  }
  // Non-blocking only so that a FIFO or device given by mistake cannot hang the open.
  int fd = open(name, (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return DBF_CANNOT_OPEN;
  }
  struct stat st;
  int failure = 0;
  if (io->file_status(fd, &st) != 0)
    failure = errno;
  else if (!S_ISREG(st.st_mode))
    failure = -1;                      // no system error: the reason is the kind of file
  else if (io->set_flags(fd, 0) != 0)  // blocking again: none of F_SETFL's flags is wanted
    failure = errno;
  if (failure != 0) {
    *error = failure > 0 ? failure : 0;
    close(fd);
    return DBF_CANNOT_OPEN;
  }
  id->device = uint64_t(st.st_dev);
  id->inode = uint64_t(st.st_ino);
  *fd_out = fd;
  return DBF_OK;
}

bool dbf_path_names(const DbfIo *io, const char *path, const DbfFileId &id) {
  struct stat st;
  if (io->path_status(path, &st) != 0) return false;
  return dbf_same_file(id, DbfFileId{uint64_t(st.st_dev), uint64_t(st.st_ino)});
}

size_t dbf_file_read(const DbfIo *io, int fd, void *buffer, size_t size, uint64_t offset, bool *failed) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = io->read_at(fd, static_cast<uint8_t *>(buffer) + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && failed) *failed = true;
    if (got <= 0) break;
    done += size_t(got);
  }
  return done;
}

size_t dbf_file_write(const DbfIo *io, int fd, const void *buffer, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t put =
        io->write_at(fd, static_cast<const uint8_t *>(buffer) + done, size - done, off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += size_t(put);
  }
  return done;
}

bool dbf_file_sync(const DbfIo *io, int fd) {
  for (;;) {
    if (io->sync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool dbf_file_size(const DbfIo *io, int fd, uint64_t *size) {
  struct stat st;
  if (io->file_status(fd, &st) != 0) return false;
  *size = uint64_t(st.st_size);
  return true;
}

bool dbf_file_truncate(const DbfIo *io, int fd, uint64_t size) {
  for (;;) {
    if (io->truncate(fd, off_t(size)) == 0) return true;
    if (errno != EINTR) return false;
  }
}
