// The one way output reaches the caller's connection, socket or terminal alike:
// written without blocking, so that a caller who stops reading holds the door only
// as long as the rule for a stall allows.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

struct HostSendTarget {
  int fd;
  // A socket is written with send(MSG_DONTWAIT | MSG_NOSIGNAL): it never blocks,
  // whatever flags the BBS left on it, and a closed peer is EPIPE, not SIGPIPE.
  // What turns out to be no socket is written with write() (its fd non-blocking).
  bool socket;
  // Asked, when the connection takes no more, how long to wait for room given the
  // time since the last byte went (0: give up, the caller counting as gone). Null:
  // wait as long as it takes.
  int (*send_wait)(uint64_t stalled_ms);
  // Once this holds a signal, nothing more is sent: the caller may no longer read,
  // and the rest of a write cut short would block again. Null: no such signal.
  const volatile sig_atomic_t *ending;
};

// Writes all n bytes; true when they went, false when the caller is gone (closed,
// reset, hung up or stalled past send_wait) or the door is ending.
bool host_send_all(HostSendTarget target, const void *bytes, size_t n);
