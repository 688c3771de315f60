/*
 * Sends a whole buffer by writing first and polling for room only when the write would block,
 * until all bytes went, the ending signal is set, the stall rule gives up or the connection fails.
 */
#include "host/host_send.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Monotonic, so that setting the system clock neither stretches nor shortens a stall.
uint64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

bool host_send_all(HostSendTarget target, const void *bytes, size_t n) {
  const char *at = static_cast<const char *>(bytes);
  // A stall counts from the last progress, so a slow caller is served and a vanished
  // one is let go.
  uint64_t progress_at = now_ms();
  while (n > 0) {
    if (target.ending && *target.ending) return false;
    ssize_t sent = -1;
    if (target.socket) {
      sent = send(target.fd, at, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0 && errno == ENOTSOCK) {
        // target is a copy: the caller's own keeps its flag.
        target.socket = false;
        continue;
      }
    } else {
      sent = write(target.fd, at, n);
    }
    if (sent > 0) {
      at += sent;
      n -= static_cast<size_t>(sent);
      progress_at = now_ms();
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int wait = target.send_wait ? target.send_wait(now_ms() - progress_at) : -1;
      if (wait == 0) return false;
      pollfd ready{target.fd, POLLOUT, 0};
      int result = poll(&ready, 1, wait);
      // A timeout (0) or EINTR is no failure: the loop checks ending again, retries the write and,
      // if still blocked, asks send_wait with the longer stall.
      if (result < 0 && errno != EINTR) return false;
      if (result > 0 && (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
      continue;
    }
    return false;  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
  return true;
}
