// The real terminal, or the stdin/stdout that a BBS hands the door (a
// pseudo-terminal, the BBS doing telnet).
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <cstdlib>
#include <initializer_list>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/host_core.h"
#include "host/host_send.h"
#include "host/host_start.h"

namespace {

HostConnection tty;
struct termios saved_termios;
volatile sig_atomic_t raw_active = 0;
int raw_fd = -1;
// The output's file status flags before the door made its writes non-blocking;
// -1 when it did not.
int nonblock_fd = -1;
int saved_out_flags = 0;
bool at_exit_registered = false;
// The terminal changed size (SIGWINCH); taken at the next read when the door
// follows the terminal's size.
volatile sig_atomic_t size_changed = 0;
bool follow_size = false;

void on_size_change(int) { size_changed = 1; }

// A new size of the caller's terminal becomes the caller's screen width, and its
// length when the door follows the terminal's length.
void take_size_change(const HostConnection *connection) {
  if (!size_changed) return;
  size_changed = 0;
  struct winsize size;
  for (int fd : {connection->out_fd, connection->in_fd}) {
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) continue;
    uint16_t columns = host_reported_columns(size.ws_col);
    if (columns > 0) host_set_caller_columns(columns);
    if (!follow_size) return;
    uint16_t lines = host_reported_lines(size.ws_row);
    if (lines > 0) host_set_caller_lines(lines);
    return;
  }
}

// Signals that end the process at once: the terminal is given back first.
const int FATAL_SIGNALS[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[NSIG];

// Only async-signal-safe calls: it also runs in signal handlers.
void tty_restore(HostConnection *) {
  if (nonblock_fd >= 0) {
    fcntl(nonblock_fd, F_SETFL, saved_out_flags);
    nonblock_fd = -1;
  }
  if (!raw_active) return;
  tcsetattr(raw_fd, TCSANOW, &saved_termios);
  raw_active = 0;
}

void restore_at_exit() { tty_restore(nullptr); }

void on_fatal_signal(int signal_number) {
  tty_restore(nullptr);
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  raise(signal_number);
}

// The caller's terminal, written as every connection is (host_send.h).
int tty_send(HostConnection *connection, const uint8_t *bytes, size_t count) {
  return host_send_all({connection->out_fd, false, host_core_send_wait_ms, &host_signal_received}, bytes,
                       count)
             ? 0
             : -1;
}

int tty_receive(HostConnection *connection, uint8_t *bytes, size_t room, int timeout_ms) {
  take_size_change(connection);
  struct pollfd ready = {connection->in_fd, POLLIN, 0};
  int result = poll(&ready, 1, timeout_ms);
  take_size_change(connection);
  if (result < 0) return errno == EINTR ? 0 : -1;
  if (result == 0) return 0;
  if (ready.revents & POLLNVAL) return -1;
  // POLLHUP with bytes still to read gives those first; the read after them ends.
  ssize_t n = read(connection->in_fd, bytes, room);
  if (n > 0) return static_cast<int>(n);
  if (n == 0) return -1;
  if (errno == EINTR) return 0;
  // A hung-up or failed line that reads nothing would be polled for ever.
  if ((errno == EAGAIN || errno == EWOULDBLOCK) && !(ready.revents & (POLLHUP | POLLERR))) return 0;
  return -1;  // EIO: the pseudo-terminal's other side closed
}

const HostConnectionOps TTY_OPS = {tty_send, tty_receive, tty_restore};

void install(int signal_number, void (*handler)(int), struct sigaction *previous) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(signal_number, &action, previous);
}

// The terminal as a door needs it: every byte as typed, no echo, no signals from
// keys (Ctrl-C is a key), no output processing (the encoder sends CR LF itself).
void enter_raw_mode(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &saved_termios) != 0) return;
  struct termios raw = saved_termios;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw_fd = fd;
  for (int signal_number : FATAL_SIGNALS) {
    install(signal_number, on_fatal_signal, &previous_actions[signal_number]);
  }
  if (!at_exit_registered) {
    atexit(restore_at_exit);
    at_exit_registered = true;
  }
  if (tcsetattr(fd, TCSANOW, &raw) == 0) raw_active = 1;
}

// The terminal (or pipe) the door writes to: non-blocking while the door runs, as
// found afterwards. Where the output shares its open file with the input (a
// terminal's one line), reads are not blocking either: they come after a poll.
void write_without_blocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  if (!at_exit_registered) {
    atexit(restore_at_exit);
    at_exit_registered = true;
  }
  saved_out_flags = flags;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) nonblock_fd = fd;
}

}  // namespace

void tty_host_start(int in_fd, int out_fd, const HostSettings *settings) {
  tty = {};
  tty.ops = &TTY_OPS;
  tty.in_fd = in_fd;
  tty.out_fd = out_fd;
  host_core_catch_end_signals();
  size_changed = 0;
  follow_size = false;
  install(SIGWINCH, on_size_change, nullptr);
  enter_raw_mode(in_fd);
  write_without_blocking(out_fd);
  host_core_start(&tty, settings);
}

void tty_host_follow_size(bool follow) { follow_size = follow; }
