// The BBS log line: the date and time in front of the program's text, made whole.
#include "host/host_log.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/cp437.h"
#include "screen/host_services.h"

size_t host_log_line(char *out, size_t capacity, const struct tm *when, uint32_t node, long pid,
                     const char *text, const HostCodepage *codepage) {
  if (capacity == 0) return 0;
  size_t n = strftime(out, capacity, "%Y-%m-%d %H:%M:%S ", when);
  if (n == 0) {
    out[0] = 0;
    return 0;
  }
  int origin = node > 0 ? snprintf(out + n, capacity - n, "[node %u] ", static_cast<unsigned>(node))
                        : snprintf(out + n, capacity - n, "[pid %ld] ", pid);
  if (origin < 0 || static_cast<size_t>(origin) >= capacity - n) {
    out[0] = 0;
    return 0;
  }
  n += static_cast<size_t>(origin);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text);
  size_t length = strlen(text);
  for (size_t at = 0; at < length;) {
    uint8_t byte = bytes[at];
    char utf8[4];
    size_t count = 1;
    if (text_is_control(byte)) {
      utf8[0] = text_shown_byte(byte);
      at++;
    } else if (byte < 0x80) {
      utf8[0] = static_cast<char>(byte);
      at++;
    } else if (!codepage || codepage->kind == HOST_CODEPAGE_CP437) {
      count = cp437_utf8_encode(cp437_to_unicode(byte), utf8);
      at++;
    } else {
      uint32_t cp;
      at += host_codepage_decode(codepage, bytes + at, length - at, &cp);
      if (!host_codepage_is_text(cp)) {
        utf8[0] = '?';
      } else {
        count = cp437_utf8_encode(cp, utf8);
      }
    }
    if (n + count + 2 > capacity) break;  // room for "\n" and the NUL
    for (size_t i = 0; i < count; i++) out[n++] = utf8[i];
  }
  if (n + 2 <= capacity) out[n++] = '\n';
  out[n] = 0;
  return n;
}

int host_log_open(const char *path) {
  // Read access lets the writer see whether the log ends in a cut line; a log
  // that may only be appended to is written all the same. Neither the open nor a
  // write waits on a log that takes nothing (a FIFO no one reads): the append
  // decides how long it waits.
  const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path, O_RDWR | flags, 0644);
  if (fd < 0 && errno == EACCES) fd = open(path, O_WRONLY | flags, 0644);
  return fd;
}

namespace {

// Nodes of this door hold the lock only for one write; one that does not come
// within this time is not waited for (the line is written without it).
const int LOCK_TRIES = 100;
const useconds_t LOCK_PAUSE_US = 1000;

bool lock_log(int fd, const volatile sig_atomic_t *stop) {
  for (int i = 0; i < LOCK_TRIES; i++) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (stop && *stop) return false;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    usleep(LOCK_PAUSE_US);
  }
  return false;
}

uint64_t now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Writes all of bytes; the count that went in. A log that takes nothing is waited
// for until wait_ms have passed since the start (errno EAGAIN), and not at all once
// the stop flag is raised (errno EINTR): the door is ending, and writes what the
// log takes at once (its Close line) but waits for nothing. Any other failure ends
// the write with the write's errno.
size_t write_all(int fd, const char *bytes, size_t length, int wait_ms, const volatile sig_atomic_t *stop) {
  size_t done = 0;
  const uint64_t give_up_at = now_ms() + static_cast<uint64_t>(wait_ms > 0 ? wait_ms : 0);
  while (done < length) {
    ssize_t written = write(fd, bytes + done, length - done);
    if (written < 0) {
      if (errno == EINTR && !(stop && *stop)) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
      if (stop && *stop) {
        errno = EINTR;
        break;
      }
      uint64_t now = now_ms();
      if (now >= give_up_at) {
        errno = EAGAIN;
        break;
      }
      struct pollfd ready = {fd, POLLOUT, 0};
      poll(&ready, 1, static_cast<int>(give_up_at - now));
      continue;
    }
    if (written == 0) {
      errno = EIO;
      break;
    }
    done += static_cast<size_t>(written);
  }
  return done;
}

}  // namespace

bool host_log_append(int fd, const char *line, size_t length, int wait_ms,
                     const volatile sig_atomic_t *stop) {
  if (length == 0) return true;
  if (length > HOST_LOG_LINE_MAX) {
    errno = EINVAL;
    return false;
  }
  // Under the lock no other node appends between the look at the end of the log
  // and the write, nor between the write and putting the file back.
  bool locked = lock_log(fd, stop);
  struct stat info;
  off_t start = fstat(fd, &info) == 0 ? info.st_size : -1;
  char buffer[HOST_LOG_LINE_MAX + 1];
  size_t at = 0;
  char last = '\n';
  if (start > 0 && pread(fd, &last, 1, start - 1) == 1 && last != '\n') buffer[at++] = '\n';
  memcpy(buffer + at, line, length);
  size_t total = at + length;
  size_t written = write_all(fd, buffer, total, wait_ms, stop);
  bool whole = written == total;
  int why = errno;
  if (!whole && written > 0 && locked && start >= 0 && fstat(fd, &info) == 0 &&
      info.st_size == start + static_cast<off_t>(written)) {
    // Only this write came after start: taking it out leaves the log as it was.
    // Should that fail too, the next line begins on a line of its own.
    if (ftruncate(fd, start) != 0) {
      // nothing more to do here
    }
  }
  if (locked) flock(fd, LOCK_UN);
  errno = why;
  return whole;
}
