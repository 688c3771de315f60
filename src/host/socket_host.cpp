// Socket mode: the caller's own socket, handed over by the BBS in DOOR32.SYS,
// with the door doing telnet on it. The socket is shared with the BBS: its
// flags stay as they are (the telnet link never blocks by itself), no terminal
// settings apply, and it is left open at the end for the BBS to carry on.
#include <cerrno>
#include <cstring>
#include <poll.h>

#include "host/host_core.h"
#include "host/host_start.h"
#include "host/telnet.h"

namespace {

HostConnection connection;
// libtelnet keeps the link's address: it lives here for the whole run.
TelnetLink caller_link;
// Keys that came while the door waited for the window size, before the key
// decoder took any.
uint8_t early[1024];
size_t early_length = 0;
size_t early_given = 0;
// Later window reports change the caller's screen length.
bool follow_window = false;
uint32_t reports_seen = 0;

void take_window_report() {
  if (caller_link.size_reports == reports_seen) return;
  reports_seen = caller_link.size_reports;
  uint16_t lines = host_reported_lines(caller_link.rows);
  if (follow_window && lines > 0) host_set_caller_lines(lines);
  // The width is the window's whatever gave the length.
  uint16_t columns = host_reported_columns(caller_link.cols);
  if (columns > 0) host_set_caller_columns(columns);
}

int socket_send(HostConnection *, const uint8_t *bytes, size_t count) {
  return telnet_link_send(&caller_link, bytes, count) ? 0 : -1;
}

int socket_receive(HostConnection *, uint8_t *bytes, size_t room, int timeout_ms) {
  if (early_given < early_length) {
    size_t n = early_length - early_given;
    if (n > room) n = room;
    memcpy(bytes, early + early_given, n);
    early_given += n;
    return static_cast<int>(n);
  }
  for (int attempt = 0; attempt < 2; attempt++) {
    size_t count = 0;
    TelnetReadResult result = telnet_link_read(&caller_link, bytes, room, &count);
    take_window_report();
    switch (result) {
      case TELNET_READ_DATA: return static_cast<int>(count);
      case TELNET_READ_GONE: return -1;
      // Only protocol came, or a signal: the caller of receive looks again.
      case TELNET_READ_NOTHING: return 0;
      case TELNET_READ_WOULD_BLOCK: break;
    }
    if (attempt > 0 || timeout_ms == 0) return 0;
    struct pollfd ready = {caller_link.fd, POLLIN, 0};
    int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0) return errno == EINTR ? 0 : -1;
    if (polled == 0) return 0;
    if (ready.revents & POLLNVAL) return -1;
    // POLLIN, POLLHUP or POLLERR: the read says which (a reset or the end
    // reads as gone, so a dead connection is never polled again).
  }
  return 0;
}

void socket_restore(HostConnection *) {}

const HostConnectionOps SOCKET_OPS = {socket_send, socket_receive, socket_restore};

}  // namespace

bool socket_host_start(int fd, const HostSettings *settings, bool raw) {
  host_core_catch_end_signals();
  early_length = early_given = 0;
  reports_seen = 0;
  follow_window = false;
  connection = {};
  connection.ops = &SOCKET_OPS;
  connection.in_fd = fd;
  connection.out_fd = fd;
  bool started = raw ? telnet_link_start_raw(&caller_link, fd) : telnet_link_start(&caller_link, fd);
  caller_link.send_wait = host_core_send_wait_ms;
  caller_link.ending = &host_signal_received;
  host_core_start(&connection, settings);
  return started;
}

int socket_host_window_rows(int timeout_ms, bool follow) {
  uint64_t deadline = host_core_now_ms() + static_cast<uint64_t>(timeout_ms > 0 ? timeout_ms : 0);
  while (caller_link.size_reports == 0 && !caller_link.naws_refused && !caller_link.peer_gone &&
         !host_signal_received && early_length < sizeof early) {
    uint64_t now = host_core_now_ms();
    if (now >= deadline) break;
    size_t count = 0;
    TelnetReadResult result =
        telnet_link_read(&caller_link, early + early_length, sizeof early - early_length, &count);
    early_length += count;
    if (result == TELNET_READ_GONE) break;
    if (result != TELNET_READ_WOULD_BLOCK) continue;
    struct pollfd ready = {caller_link.fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) break;
  }
  reports_seen = caller_link.size_reports;
  follow_window = follow;
  uint16_t columns = host_reported_columns(caller_link.cols);
  if (columns > 0) host_set_caller_columns(columns);
  return caller_link.size_reports > 0 ? host_reported_lines(caller_link.rows) : 0;
}

bool socket_host_window_awaited() {
  return caller_link.size_reports == 0 && !caller_link.naws_refused && !caller_link.peer_gone;
}
