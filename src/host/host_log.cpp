// The BBS log line: the date and time in front of the program's text, made whole.
#include "host/host_log.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "host/cp437.h"

size_t host_log_line(char *out, size_t capacity, const struct tm *when, const char *text) {
  if (capacity == 0) return 0;
  size_t n = strftime(out, capacity, "%Y-%m-%d %H:%M:%S ", when);
  if (n == 0) {
    out[0] = 0;
    return 0;
  }
  for (const char *p = text; *p; p++) {
    uint8_t byte = static_cast<uint8_t>(*p);
    char utf8[4];
    size_t count = 1;
    if (byte < 0x20 || byte == 0x7F) {
      utf8[0] = '?';
    } else if (byte < 0x80) {
      utf8[0] = static_cast<char>(byte);
    } else {
      count = cp437_utf8_encode(cp437_to_unicode(byte), utf8);
    }
    if (n + count + 2 > capacity) break;  // room for "\n" and the NUL
    for (size_t i = 0; i < count; i++) out[n++] = utf8[i];
  }
  if (n + 2 <= capacity) out[n++] = '\n';
  out[n] = 0;
  return n;
}

int host_log_open(const char *path) {
  return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool host_log_append(int fd, const char *line, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, line, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    line += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}
