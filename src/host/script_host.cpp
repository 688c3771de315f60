// The scripted caller of the tests: keys from a byte string, output to a file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "host/host_core.h"

namespace {

HostConnection script;
uint8_t *script_copy = nullptr;

int script_send(HostConnection *connection, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(connection->out_fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

// The keys up to the next NUL are there at once, typed ahead; a NUL holds the
// rest back until the program waits for a key (timeout_ms > 0), and is a pause.
// The end of the keys is the end of input for a wait; a poll merely finds none.
int script_receive(HostConnection *connection, uint8_t *bytes, size_t room, int timeout_ms) {
  size_t &position = connection->script_position;
  const size_t length = connection->script_length;
  if (position < length && connection->script[position] == 0) {
    if (timeout_ms == 0) return 0;
    while (position < length && connection->script[position] == 0) position++;
    connection->after_pause = true;
  }
  if (position >= length) return timeout_ms > 0 ? -1 : 0;
  size_t n = 0;
  while (n < room && position < length && connection->script[position] != 0) {
    bytes[n++] = connection->script[position++];
  }
  return static_cast<int>(n);
}

void script_restore(HostConnection *) {}

const HostConnectionOps SCRIPT_OPS = {script_send, script_receive, script_restore};

}  // namespace

void script_host_start(const char *keys, size_t key_count, int out_fd, const HostSettings *settings) {
  free(script_copy);
  script_copy = static_cast<uint8_t *>(malloc(key_count > 0 ? key_count : 1));
  if (script_copy && key_count > 0) memcpy(script_copy, keys, key_count);
  script = {};
  script.ops = &SCRIPT_OPS;
  script.in_fd = -1;
  script.out_fd = out_fd;
  script.scripted = true;
  script.script = script_copy;
  script.script_length = script_copy ? key_count : 0;
  host_core_start(&script, settings);
}
