#include "host/host_core.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "host/host_log.h"

volatile sig_atomic_t host_signal_received = 0;

namespace {

const char HANG_UP[] = " (hang-up)";
const char DEFAULT_LOG[] = "rowlex.log";

struct Core {
  HostConnection *connection;
  HostOutput output;
  HostKeys keys;
  char log_path[4096];
  int log_fd;
  HostHangupHandler hangup_handler;
  bool gone;         // output can no longer reach the caller
  bool input_ended;  // no key will come any more
  bool hanging_up;
  bool exiting;
  bool pending;             // output waits in the buffer ...
  uint64_t pending_since;   // ... since this time
  uint64_t last_poll_ms;
  // The scripted caller's clock: the sum of its pauses.
  uint64_t script_clock;
  // Output calls and polls come by the million in a scan; the clock (about as
  // dear as the rest of such a call) is read at every few of them.
  uint32_t output_calls;
  uint32_t poll_calls;
};

// Read the clock at every OUTPUT_CLOCK_EVERY-th output call, every
// POLL_CLOCK_EVERY-th poll (powers of two).
const uint32_t OUTPUT_CLOCK_EVERY = 16;
const uint32_t POLL_CLOCK_EVERY = 8;

Core core = {nullptr, {}, {}, {}, -1, nullptr, false, false, false, false, false, 0, 0, 0, 0, 0};

void drain(void *, const uint8_t *bytes, size_t count) {
  core.pending = false;
  if (core.gone || !core.connection) return;
  if (core.connection->ops->send(core.connection, bytes, count) < 0) core.gone = true;
}

bool scripted() { return core.connection && core.connection->scripted; }

// The decoder's clock.
uint64_t key_now() { return scripted() ? core.script_clock : host_core_now_ms(); }

void check_signals() {
  if (host_signal_received) host_core_hang_up(HANG_UP);
}

// Reads what the connection has, waiting at most timeout_ms, into the decoder.
// Returns the count of bytes read; sets input_ended at the end of input.
int receive_keys(int timeout_ms) {
  if (!core.connection) {
    core.input_ended = true;
    return 0;
  }
  uint8_t bytes[HOST_KEYS_QUEUE];
  size_t room = host_keys_room(&core.keys);
  if (room == 0) return 0;
  core.connection->after_pause = false;
  int n = core.connection->ops->receive(core.connection, bytes, room, timeout_ms);
  if (core.connection->after_pause) core.script_clock += HOST_KEYS_ESC_MS + 1;
  if (n < 0) {
    core.input_ended = true;
    return 0;
  }
  if (n > 0) host_keys_push(&core.keys, bytes, static_cast<size_t>(n), key_now());
  return n;
}

bool next_key(bool settle, HostKey *key) {
  if (host_keys_next(&core.keys, key_now(), settle || core.input_ended, key) != HOST_KEYS_KEY) {
    return false;
  }
  return true;
}

}  // namespace

uint64_t host_core_now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void host_core_start(HostConnection *connection, const HostSettings *settings) {
  if (core.log_fd >= 0) close(core.log_fd);
  HostCharset charset = settings ? settings->charset : HOST_CHARSET_UTF8;
  const char *log_path = settings && settings->log_path && *settings->log_path ? settings->log_path
                                                                                : DEFAULT_LOG;
  core.connection = connection;
  host_output_init(&core.output, charset, drain, nullptr);
  host_keys_init(&core.keys, charset);
  snprintf(core.log_path, sizeof core.log_path, "%s", log_path);
  core.log_fd = -1;
  core.hangup_handler = nullptr;
  core.gone = false;
  core.input_ended = false;
  core.hanging_up = false;
  core.exiting = false;
  core.pending = false;
  core.pending_since = 0;
  core.last_poll_ms = 0;
  core.script_clock = 0;
  core.output_calls = 0;
  core.poll_calls = 0;
}

HostOutput *host_core_output() { return &core.output; }

void host_core_flush() { host_output_flush(&core.output); }

void host_core_after_output() {
  if (core.output.length == 0) return;
  if ((++core.output_calls & (OUTPUT_CLOCK_EVERY - 1)) != 0 && core.pending) return;
  uint64_t now = host_core_now_ms();
  if (!core.pending) {
    core.pending = true;
    core.pending_since = now;
  } else if (now - core.pending_since >= HOST_FLUSH_INTERVAL_MS) {
    host_core_flush();
  }
}

HostKey host_core_wait_key() {
  host_core_flush();
  for (;;) {
    check_signals();
    if (core.gone) host_core_hang_up(HANG_UP);
    HostKey key;
    if (next_key(false, &key)) return key;
    if (core.input_ended) host_core_hang_up(HANG_UP);
    // A short wait even when no key is half-way, so that a signal is seen soon.
    bool partial = core.keys.count > 0;
    receive_keys(partial ? host_keys_settle_ms(&core.keys, key_now()) : 250);
  }
}

bool host_core_poll_key(HostKey *key) {
  check_signals();
  if (core.gone) host_core_hang_up(HANG_UP);
  bool look_at_clock = (++core.poll_calls & (POLL_CLOCK_EVERY - 1)) == 0;
  uint64_t now = look_at_clock ? host_core_now_ms() : 0;
  if (look_at_clock && core.pending && now - core.pending_since >= HOST_PEEK_FLUSH_MS) {
    host_core_flush();
    if (core.gone) host_core_hang_up(HANG_UP);
  }
  if (scripted()) {
    // Every key of the script up to a pause is there at once; what is held back
    // does not come by waiting, so a half key is settled at once.
    for (;;) {
      if (core.keys.count > 0 && next_key(false, key)) return true;
      if (receive_keys(0) == 0) return core.keys.count > 0 && next_key(true, key);
    }
  }
  if (core.keys.count > 0 && next_key(false, key)) return true;
  if (core.input_ended) host_core_hang_up(HANG_UP);
  // Looking at the input costs a system call: not more often than every few ms.
  if (!look_at_clock || now - core.last_poll_ms < HOST_POLL_INTERVAL_MS) return false;
  core.last_poll_ms = now;
  receive_keys(0);
  if (core.keys.count > 0 && next_key(false, key)) return true;
  if (core.input_ended) host_core_hang_up(HANG_UP);
  return false;
}

void host_core_pause(int milliseconds) {
  host_core_flush();
  if (!core.connection || scripted() || milliseconds <= 0) return;
  struct timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (host_signal_received) return;
  }
}

void host_core_set_hangup_handler(HostHangupHandler handler) { core.hangup_handler = handler; }

void host_core_hang_up(const char *reason) {
  // A hang-up while the handler puts things in order (it waits for no key, but
  // its output may find the caller gone) simply ends the run.
  if (core.hanging_up) host_core_exit(0);
  core.hanging_up = true;
  if (core.hangup_handler) core.hangup_handler(reason);
  host_core_exit(0);
}

void host_core_exit(int status) {
  if (core.exiting) _exit(status);
  core.exiting = true;
  host_output_reset_attr(&core.output);
  host_core_flush();
  if (core.connection) core.connection->ops->restore(core.connection);
  if (core.log_fd >= 0) {
    close(core.log_fd);
    core.log_fd = -1;
  }
  exit(status);
}

void host_core_log(const char *text) {
  if (!core.connection) return;
  if (core.log_fd < 0) {
    // Tried again at each line: a log that cannot be opened costs the line, not
    // the session.
    core.log_fd = host_log_open(core.log_path);
    if (core.log_fd < 0) return;
  }
  time_t now = time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return;
  char line[HOST_LOG_LINE_MAX];
  size_t length = host_log_line(line, sizeof line, &local, text);
  host_log_append(core.log_fd, line, length);
}
