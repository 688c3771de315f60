// The part of the host both callers share, the real terminal and the scripted
// one: the output buffer and when it is flushed, key waits and polls over the
// key decoder, the log, and the ways out (hang-up and exit). The backends only
// move bytes, through a HostConnection.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "host/host_keys.h"
#include "host/host_start.h"
#include "host/host_output.h"
#include "screen/host_services.h"

struct HostConnection;

struct HostConnectionOps {
  // Sends count bytes; 0 when all went out, -1 when the caller is gone.
  int (*send)(HostConnection *connection, const uint8_t *bytes, size_t count);
  // Receives up to room bytes, waiting at most timeout_ms (0: only what is there
  // already). Returns the count, 0 when nothing came, -1 at the end of input.
  int (*receive)(HostConnection *connection, uint8_t *bytes, size_t room, int timeout_ms);
  // Gives the terminal back as it was found; safe to call more than once and
  // from a signal handler.
  void (*restore)(HostConnection *connection);
};

struct HostConnection {
  const HostConnectionOps *ops;
  int in_fd;
  int out_fd;
  // The scripted caller: receiving costs no system call, and its clock stands
  // still but for its pauses (so only the bytes themselves, a pause or the end of
  // the keys settle an ESC, and host_pause takes no time).
  bool scripted;
  // Set by receive when the bytes it gives come after a pause: they are no
  // continuation of a key begun before.
  bool after_pause;
  // The scripted caller's keys.
  const uint8_t *script;
  size_t script_length;
  size_t script_position;
};

// Poll the input at most this often from host_peek_key: a key typed during a
// long command (a scan) stops it within a few milliseconds.
enum { HOST_POLL_INTERVAL_MS = 1, HOST_FLUSH_INTERVAL_MS = 50, HOST_PEEK_FLUSH_MS = 80 };

// A caller whose terminal or client takes no byte of output for this long is gone.
// A send that waits looks at the signals and the time limit at least every slice.
constexpr uint32_t HOST_SEND_STALL_MS = 30000;
constexpr uint32_t HOST_SEND_SLICE_MS = 250;

// The signal that asked the session to end (SIGHUP, SIGTERM, SIGINT), 0 if none.
extern volatile sig_atomic_t host_signal_received;

// For a send that finds the connection full after stalled_ms without progress: how
// long it may wait for room (at most HOST_SEND_SLICE_MS), or 0 to give up, the caller
// then being gone: on an end signal, after HOST_SEND_STALL_MS (a hang-up), or when
// the caller's time runs out meanwhile (the session ends as at the time limit).
int host_core_send_wait_ms(uint64_t stalled_ms);

// (Re)starts the shared host on a connection.
void host_core_start(HostConnection *connection, const HostSettings *settings);
// The output encoder, for the host services to write into.
HostOutput *host_core_output();
// After each piece of output: flushes when HOST_FLUSH_INTERVAL_MS have passed.
void host_core_after_output();
void host_core_flush();
// Flushes, then waits for a key; ends the session in order when the caller is gone.
HostKey host_core_wait_key();
// A key that waits, without waiting; false when none does.
bool host_core_poll_key(HostKey *key);
// Flushes, then waits at most about timeout_ms for a key. False when none came, and
// at once when the caller is gone or an end signal came: this wait ends nothing, the
// next key wait does.
bool host_core_wait_key_within(int timeout_ms, HostKey *key);
// The caller is gone: the hang-up handler once, then the end with the hang-up
// status (0 unless set).
[[noreturn]] void host_core_hang_up(const char *reason);
[[noreturn]] void host_core_exit(int status);
void host_core_set_hangup_handler(HostHangupHandler handler, void *context);
// For a long wait of the door's own (a lock another program holds): ends the session
// in order, as a key wait would, when an end signal came, the caller is gone or the
// time is up, and shows the output sent so far; reads no key (bytes that came wait in
// the key queue). Returns false at once, ending nothing, while the session is ending
// already (in the hang-up handler or the exit); true when it goes on.
bool host_core_end_if_gone();
// The status host_core_hang_up ends the run with (0 until set).
void host_core_set_hangup_status(int status);
// Flushes, then lets about milliseconds pass (not with the scripted caller).
void host_core_pause(int milliseconds);
// The log before the host starts, for the errors of the start (where they must not
// go to standard error): the path (null or "": rowlex.log) and the node.
void host_core_set_log(const char *log_path, uint32_t node);
// The descriptor the caller's screen is written to: the connection's, or standard
// output before the host starts (a door on standard I/O, as far as is known then).
int host_core_caller_fd();
// Formats and appends one log line.
void host_core_log(const char *text);
// The key decoder, for the start-up queries of the terminal and for the data's
// code page.
HostKeys *host_core_keys();
// Reads what the connection has, waiting at most timeout_ms, into the key
// decoder; returns the count of bytes read, -1 at the end of input.
int host_core_receive(int timeout_ms);
// The caller's screen width (0: not known), which the host's own notices fit.
void host_core_set_screen_columns(uint16_t columns);
// A monotonic clock in milliseconds, true to the millisecond (a coarse clock moves
// only at every tick of the kernel, several ms apart).
uint64_t host_core_now_ms();
// SIGHUP, SIGTERM and SIGINT end the session in order at the next key wait or
// poll, and break a write the caller does not take (SIGALRM is used for that
// after them); SIGPIPE is ignored (a closed connection shows as a failed write),
// and so is SIGXFSZ (a write past a file size limit fails with EFBIG).
void host_core_catch_end_signals();
