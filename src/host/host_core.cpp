// The host core both connections share: output buffering and flushing, key waits
// and polls over the decoder, the log, hang-ups, limits and the way out.
#include "host/host_core.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/time.h>
#include <unistd.h>

#include "host/host_limits.h"
#include "host/host_log.h"

volatile sig_atomic_t host_signal_received = 0;

namespace {

const char HANG_UP[] = " (hang-up)";
const char TIME_LIMIT[] = " (time limit)";
const char IDLE[] = " (idle)";
// The limits' notices: their own line in yellow on black.
const uint8_t NOTICE_ATTR = 0x0E;
// A key wait looks at the signals at least this often.
const int WAIT_SLICE_MS = 250;
const char DEFAULT_LOG[] = "rowlex.log";
// How long a line may wait for a log that takes nothing.
const int HOST_LOG_WAIT_MS = 500;

struct Core {
  HostConnection *connection;
  HostOutput output;
  HostKeys keys;
  char log_path[4096];
  int log_fd = -1;
  HostHangupHandler hangup_handler;
  void *hangup_context;
  bool gone;                // output can no longer reach the caller ...
  const char *gone_reason;  // ... and the Close line's reason for it
  bool input_ended;         // no key will come any more
  bool hanging_up;
  bool exiting;
  bool pending;            // output waits in the buffer ...
  uint64_t pending_since;  // ... since this time
  uint64_t last_poll_ms;
  // The scripted caller's clock: the sum of its pauses.
  uint64_t script_clock;
  // Output calls and polls come by the million in a scan; the clock (about as
  // dear as the rest of such a call) is read at every few of them.
  uint32_t output_calls;
  // The caller's time and idle limits (the real host only).
  bool limits_on;
  HostLimits limits;
  uint64_t last_byte_ms;  // when the caller last sent a byte
  uint32_t log_node;      // named in each log line (0: the process id instead)
  int hangup_status;      // the exit status after a hang-up
  uint32_t send_stall_ms = HOST_SEND_STALL_MS;
  bool log_failure_told;    // a line the log did not take has been reported
  bool log_stalled;         // the last line found the log taking nothing
  uint16_t screen_columns;  // the caller's screen width; 0: not known
};

// Read the clock at every OUTPUT_CLOCK_EVERY-th output call (a power of two). A poll
// reads it every time: its caller, a scan, polls no more than about once a
// millisecond, and a key must stop it within a few.
const uint32_t OUTPUT_CLOCK_EVERY = 16;

Core core;

void drain(void *, const uint8_t *bytes, size_t count) {
  core.pending = false;
  if (core.gone || !core.connection) return;
  if (core.connection->ops->send(core.connection, bytes, count) < 0) {
    core.gone = true;
    if (!core.gone_reason) core.gone_reason = HANG_UP;
  }
}

// Output no longer reaches the caller: the session ends for the reason that ended
// the output (a hang-up, or a limit that ran out while the output was held up).
[[noreturn]] void end_as_gone() { host_core_hang_up(core.gone_reason ? core.gone_reason : HANG_UP); }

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
  if (n > 0) {
    host_keys_push(&core.keys, bytes, static_cast<size_t>(n), key_now());
    if (core.limits_on) {
      core.last_byte_ms = host_core_now_ms();
      host_limits_caller_seen(&core.limits);
    }
  }
  return n;
}

// After an end signal, SIGALRM comes this often: it breaks a write that a caller who
// stopped reading holds up, also one that began after the end signal came.
const long NUDGE_INTERVAL_US = 200 * 1000;

void on_end_signal(int signal_number) {
  bool first = host_signal_received == 0;
  host_signal_received = signal_number;
  if (!first) return;
  struct itimerval nudge = {{0, NUDGE_INTERVAL_US}, {0, NUDGE_INTERVAL_US}};
  setitimer(ITIMER_REAL, &nudge, nullptr);
}

// It only has to be there: the signal itself breaks the blocked call.
void on_nudge(int) {}

// A notice of the host's own between the door's screens: on a line of its own,
// in its own colour, and the door's colour back after it (the door sends a
// colour only when it changes, so it must find the terminal as it left it). On a
// screen too narrow for it the notice is broken at blanks, each line one short of
// the screen's width at most, so that the terminal never wraps it.
void show_notice(const char *text) {
  HostOutput *out = &core.output;
  const int16_t attr = out->attr;
  const size_t room = core.screen_columns > 1 ? core.screen_columns - 1u : SIZE_MAX;
  host_output_program(out, "\r\n", 2);
  host_output_attr(out, NOTICE_ATTR);
  size_t left = strlen(text);
  while (left > room) {
    size_t cut = room;
    while (cut > 0 && text[cut] != ' ') cut--;
    if (cut == 0) cut = room;  // a word longer than the line is cut where it ends
    host_output_program(out, text, cut);
    host_output_program(out, "\r\n", 2);
    if (text[cut] == ' ') cut++;
    text += cut;
    left -= cut;
  }
  host_output_program(out, text, left);
  host_output_program(out, "\r\n", 2);
  if (attr >= 0) {
    host_output_attr(out, uint8_t(attr));
  } else {
    host_output_reset_attr(out);
  }
  host_core_flush();
}

[[noreturn]] void end_by_limit(HostLimitEvent event) {
  bool time_up = event == HOST_LIMIT_TIME_UP;
  show_notice(time_up ? "Your time is up. Goodbye!" : "No key for too long: the door closes. Goodbye!");
  host_core_hang_up(time_up ? TIME_LIMIT : IDLE);
}

// What the limits call for at a key wait that began at wait_start: notices are
// shown, a limit run out ends the session. Returns how long the wait may last.
int limits_at_wait(uint64_t wait_start, int timeout_ms) {
  uint64_t now = host_core_now_ms();
  uint64_t active = core.last_byte_ms > wait_start ? core.last_byte_ms : wait_start;
  for (;;) {
    HostLimitEvent event = host_limits_at_wait(&core.limits, now, active);
    if (event == HOST_LIMIT_NONE) break;
    if (event == HOST_LIMIT_TIME_UP || event == HOST_LIMIT_IDLE_UP) end_by_limit(event);
    if (event == HOST_LIMIT_TIME_NOTICE) {
      uint32_t minutes = host_limits_minutes_left(&core.limits, now);
      char text[80];
      if (minutes == 0) {
        snprintf(text, sizeof text, "Your time is nearly up: less than a minute left.");
      } else {
        snprintf(text, sizeof text, "Your time is nearly up: %u minute%s left.",
                 static_cast<unsigned>(minutes), minutes == 1 ? "" : "s");
      }
      show_notice(text);
    } else {
      char text[96];
      snprintf(text, sizeof text, "Are you still there? Press a key within %u seconds, or the door closes.",
               static_cast<unsigned>(HOST_LIMITS_IDLE_GRACE_MS / 1000));
      show_notice(text);
    }
    if (core.gone) end_as_gone();
  }
  int64_t due = host_limits_due_in(&core.limits, now, active);
  return due >= 0 && due < timeout_ms ? static_cast<int>(due) : timeout_ms;
}

bool next_key(bool settle, HostKey *key) {
  if (host_keys_next(&core.keys, key_now(), settle || core.input_ended, key) != HOST_KEYS_KEY) {
    return false;
  }
  return true;
}

}  // namespace

void host_core_set_screen_columns(uint16_t columns) { core.screen_columns = columns; }

uint64_t host_core_now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void host_core_start(HostConnection *connection, const HostSettings *settings) {
  if (core.log_fd >= 0) close(core.log_fd);
  HostCharset charset = settings ? settings->charset : HOST_CHARSET_UTF8;
  const char *log_path =
      settings && settings->log_path && *settings->log_path ? settings->log_path : DEFAULT_LOG;
  core.connection = connection;
  host_output_init(&core.output, charset, drain, nullptr);
  host_keys_init(&core.keys, charset);
  snprintf(core.log_path, sizeof core.log_path, "%s", log_path);
  core.log_fd = -1;
  core.log_node = settings ? settings->log_node : 0;
  core.hangup_handler = nullptr;
  core.hangup_context = nullptr;
  core.hangup_status = 0;
  core.gone = false;
  core.gone_reason = nullptr;
  core.send_stall_ms = settings && settings->send_stall_ms ? settings->send_stall_ms : HOST_SEND_STALL_MS;
  core.log_failure_told = false;
  core.log_stalled = false;
  core.input_ended = false;
  core.hanging_up = false;
  core.exiting = false;
  core.pending = false;
  core.pending_since = 0;
  core.last_poll_ms = 0;
  core.script_clock = 0;
  core.output_calls = 0;
  core.limits_on = false;
  core.last_byte_ms = 0;
}

void host_core_catch_end_signals() {
  signal(SIGPIPE, SIG_IGN);
  // Past a file size limit (ulimit -f) a write fails with EFBIG, as on a full disk,
  // and is put right as one; the signal would end the door half way through it.
  signal(SIGXFSZ, SIG_IGN);
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT, SIGALRM}) {
    struct sigaction action = {};
    action.sa_handler = signal_number == SIGALRM ? on_nudge : on_end_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal must break a wait, and a blocked write to a caller
    // who stopped reading. Reads and writes of regular files are not interrupted
    // on Linux.
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
  }
}

bool host_minutes_left(uint32_t *minutes) {
  if (!core.limits_on || core.limits.time_end_ms == 0) return false;
  *minutes = host_limits_minutes_left(&core.limits, host_core_now_ms());
  return true;
}

void host_start_limits(uint64_t time_limit_ms, uint32_t idle_seconds) {
  if (!core.connection || scripted()) return;
  uint64_t now = host_core_now_ms();
  host_limits_init(&core.limits, now, time_limit_ms, idle_seconds);
  core.last_byte_ms = now;
  core.limits_on = time_limit_ms > 0 || idle_seconds > 0;
}

// A caller who takes no output is waited for, but not for ever, and never past what
// ends the session anyway. The idle limit needs no look here: its end is at least the
// warning's grace away (a minute), longer than a stall is waited for.
static_assert(HOST_SEND_STALL_MS < HOST_LIMITS_IDLE_GRACE_MS, "a stall must end before an idle caller would");

int host_core_send_wait_ms(uint64_t stalled_ms) {
  if (host_signal_received) return 0;
  if (stalled_ms >= core.send_stall_ms) {
    core.gone_reason = HANG_UP;
    return 0;
  }
  uint64_t wait = core.send_stall_ms - stalled_ms;
  if (core.limits_on && core.limits.time_end_ms != 0) {
    uint64_t now = host_core_now_ms();
    if (host_limits_time_up(&core.limits, now)) {
      core.gone_reason = TIME_LIMIT;
      return 0;
    }
    uint64_t left = core.limits.time_end_ms - now;
    if (left < wait) wait = left;
  }
  return static_cast<int>(wait < HOST_SEND_SLICE_MS ? wait : HOST_SEND_SLICE_MS);
}


HostOutput *host_core_output() { return &core.output; }

HostKeys *host_core_keys() { return &core.keys; }

int host_core_receive(int timeout_ms) {
  check_signals();
  int n = receive_keys(timeout_ms);
  return core.input_ended ? -1 : n;
}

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
  uint64_t wait_start = core.limits_on ? host_core_now_ms() : 0;
  for (;;) {
    check_signals();
    if (core.gone) end_as_gone();
    HostKey key;
    if (next_key(false, &key)) return key;
    if (core.input_ended) host_core_hang_up(HANG_UP);
    // A short wait even when no key is half-way, so that a signal is seen soon
    // (one that comes just before the wait does not break it).
    bool partial = core.keys.count > 0;
    int timeout = partial ? host_keys_settle_ms(&core.keys, key_now()) : WAIT_SLICE_MS;
    if (core.limits_on) timeout = limits_at_wait(wait_start, timeout);
    receive_keys(timeout);
  }
}

bool host_core_wait_key_within(int timeout_ms, HostKey *key) {
  host_core_flush();
  // The scripted caller's keys are typed ahead: one is there at once or never.
  if (scripted()) {
    if (core.keys.count > 0 && next_key(false, key)) return true;
    receive_keys(0);
    return core.keys.count > 0 && next_key(true, key);
  }
  const uint64_t end = host_core_now_ms() + uint64_t(timeout_ms > 0 ? timeout_ms : 0);
  for (;;) {
    if (host_signal_received || core.gone) return false;
    if (next_key(false, key)) return true;
    if (core.input_ended) return false;
    const uint64_t now = host_core_now_ms();
    if (now >= end) return false;
    int timeout = core.keys.count > 0 ? host_keys_settle_ms(&core.keys, key_now()) : WAIT_SLICE_MS;
    if (uint64_t(timeout) > end - now) timeout = int(end - now);
    receive_keys(timeout);
  }
}

bool host_core_poll_key(HostKey *key) {
  check_signals();
  if (core.gone) end_as_gone();
  uint64_t now = host_core_now_ms();
  // The door is busy, not the caller idle; but the caller's time runs on.
  if (core.limits_on && host_limits_time_up(&core.limits, now)) {
    end_by_limit(HOST_LIMIT_TIME_UP);
  }
  if (core.pending && now - core.pending_since >= HOST_PEEK_FLUSH_MS) {
    host_core_flush();
    if (core.gone) end_as_gone();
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
  if (now - core.last_poll_ms < HOST_POLL_INTERVAL_MS) return false;
  core.last_poll_ms = now;
  receive_keys(0);
  if (core.keys.count > 0 && next_key(false, key)) return true;
  if (core.input_ended) host_core_hang_up(HANG_UP);
  return false;
}

bool host_core_end_if_gone() {
  if (core.hanging_up || core.exiting) return false;
  check_signals();
  if (core.pending) host_core_flush();
  if (core.gone) end_as_gone();
  // The scripted caller's keys are all typed ahead: its end comes at a key wait.
  if (scripted()) return true;
  if (!core.input_ended) receive_keys(0);
  if (core.input_ended) host_core_hang_up(HANG_UP);
  if (core.limits_on && host_limits_time_up(&core.limits, host_core_now_ms())) {
    end_by_limit(HOST_LIMIT_TIME_UP);
  }
  return true;
}

void host_core_pause(int milliseconds) {
  host_core_flush();
  // A hang-up that came meanwhile (during a save's syncs) ends the pause before it
  // begins: the signal that would cut the sleep short has been and gone.
  if (!core.connection || scripted() || milliseconds <= 0 || host_signal_received) return;
  struct timespec left = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (host_signal_received) return;
  }
}

void host_core_set_hangup_handler(HostHangupHandler handler, void *context) {
  core.hangup_handler = handler;
  core.hangup_context = context;
}

void host_core_hang_up(const char *reason) {
  // A hang-up while the handler puts things in order (it waits for no key, but
  // its output may find the caller gone) simply ends the run.
  if (core.hanging_up) host_core_exit(core.hangup_status);
  core.hanging_up = true;
  if (core.hangup_handler) core.hangup_handler(core.hangup_context, reason);
  host_core_exit(core.hangup_status);
}

void host_core_set_hangup_status(int status) { core.hangup_status = status; }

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

void host_core_set_log(const char *log_path, uint32_t node) {
  snprintf(core.log_path, sizeof core.log_path, "%s", log_path && *log_path ? log_path : DEFAULT_LOG);
  core.log_node = node;
}

int host_core_caller_fd() { return core.connection ? core.connection->out_fd : STDOUT_FILENO; }

void host_core_log(const char *text) {
  // Before the host starts only a log named for the errors of the start is written.
  if (!core.connection && !core.log_path[0]) return;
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
  size_t length = host_log_line(line, sizeof line, &local, core.log_node, static_cast<long>(getpid()), text,
                                core.output.codepage);
  // A log that takes no line holds the door up for a moment at most, and only
  // until it has failed once; after that each line is tried without waiting.
  int wait_ms = core.log_stalled ? 0 : HOST_LOG_WAIT_MS;
  if (host_log_append(core.log_fd, line, length, wait_ms, &host_signal_received)) {
    core.log_stalled = false;
    return;
  }
  int why = errno;
  if (why == EINTR) return;  // the door is ending: the line goes with it
  core.log_stalled = why == EAGAIN;
  if (core.log_failure_told) return;
  core.log_failure_told = true;
  if (why == EAGAIN) {
    host_error(
        "%s: the log took no line within %d ms; the door goes on, and the lines it does "
        "not take are lost",
        core.log_path, HOST_LOG_WAIT_MS);
  } else {
    host_error(
        "%s: a line could not be written: %s; the door goes on, and the lines the log does "
        "not take are lost",
        core.log_path, strerror(why));
  }
}
