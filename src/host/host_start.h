// Starting the host layer: the real terminal (or the stdin/stdout a BBS hands over)
// and the scripted caller that tests use. Everything above the host services of
// screen/host_services.h is the same for both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/host_services.h"

enum HostCharset { HOST_CHARSET_UTF8, HOST_CHARSET_CP437 };

struct HostSettings {
  HostCharset charset;
  const char *log_path;  // the BBS log that host_log appends to
  uint32_t log_node;     // the node named in each log line; 0: the process id instead
  // How long output may take nothing before the caller is let go; 0: HOST_SEND_STALL_MS.
  uint32_t send_stall_ms;
};

// Talks to the caller on in_fd/out_fd: raw mode when in_fd is a terminal (restored on
// every way out, signals included), SIGHUP and SIGTERM handled as a hang-up.
void tty_host_start(int in_fd, int out_fd, const HostSettings *settings);
// With follow set, a terminal that changes size (SIGWINCH) changes the
// caller's screen length; a length the sysop gave stays.
void tty_host_follow_size(bool follow);

// A scripted caller: keys are the bytes the caller types, in order, decoded exactly
// as the real host decodes them; every byte the caller would receive is written to
// out_fd at each flush. When the keys run out the caller has hung up: the hang-up
// handler runs and the process ends with status 0, as with the real host.
//
// The keys are typed ahead, all at once, as a caller may type them: host_peek_key
// sees them too, so a key after the answers that start a Find cancels its scan at
// the first record. A NUL byte holds the keys after it back until the program
// next waits for a key (host_get_key, host_wait_key, host_input), and stands for
// a pause: "F" "x\r" "\r" "\r" "\0 " lets the scan run to its end and answers
// the pause after it with a space. (A NUL is no key for the real host either.)
// An ESC is the Escape key when the byte after it starts no sequence ("\x1b" "x"
// is ESC, then 'x'), or when a pause or the end of the keys follows it. The
// scripted caller's clock stands still but for its pauses: no key waits for a
// timer, and host_pause returns at once. When no key is left, a wait is the
// hang-up; a poll merely finds no key.
void script_host_start(const char *keys, size_t key_count, int out_fd, const HostSettings *settings);

// The door as a BBS runs it over the caller's own socket (DOOR32.SYS comm type
// 2): does telnet on fd itself (none when raw: the socket carries the caller's
// bytes as they are), and leaves the socket's flags alone (the BBS shares it).
// Returns false when the caller is gone already.
bool socket_host_start(int fd, const HostSettings *settings, bool raw = false);
// Waits up to timeout_ms for the caller's telnet client to report its window,
// keeping the keys typed meanwhile; the screen length the rows reported give
// (host_reported_lines), or 0 when none came (the client refused, or took too
// long). With follow set, later reports change the
// caller's screen length too.
int socket_host_window_rows(int timeout_ms, bool follow);
// True while the caller's window size may still come: none has, the client has
// not refused, the caller is there.
bool socket_host_window_awaited();

// Plain text for a caller who takes no ANSI (the drop file or the sysop says
// so), on the running host before anything is sent: no colour, no screen clear,
// nothing that moves the cursor but the line end (host/host_output.h).
void host_set_plain(bool plain);

// The log for the errors of the start, before the host starts (null or "":
// rowlex.log), with the node each line names (0: the process id).
void host_set_log(const char *log_path, uint32_t node);

// Starts the caller's limits on the running host (not the scripted caller):
// the time left in milliseconds (0: none) and the idle time in seconds (0:
// none). Notices come at key waits; a limit that runs out ends the session in
// order, as a hang-up does, with " (time limit)" or " (idle)".
void host_start_limits(uint64_t time_limit_ms, uint32_t idle_seconds);

// The caller's and the system's data that the host services hand out, set by the
// entry from the options and the drop file before the door starts.
void host_set_caller(const HostUser *user);
void host_set_system(const HostConfig *config);
// A new screen length for the caller (a telnet client reported its window).
void host_set_caller_lines(uint16_t lines);
// A new screen width for the caller (a pty's size, a telnet window, the terminal's
// answer); 0 leaves the width unknown.
void host_set_caller_columns(uint16_t columns);
// The width that columns a terminal or a client reports give: 0, none, for none
// and for more than any screen has.
inline uint16_t host_reported_columns(long columns) {
  return columns > 0 && columns <= HOST_MAX_SCREEN_COLUMNS ? static_cast<uint16_t>(columns) : 0;
}
// The screen length that rows a terminal or a client reports (a pty's size, a
// telnet window) give: 0, no length, for none and for more than the door takes
// (no caller has such a screen: the report is garbled).
inline uint16_t host_reported_lines(long rows) {
  return rows > 0 && rows <= HOST_MAX_SCREEN_LINES ? static_cast<uint16_t>(rows) : 0;
}

// Ends the run at once: restores the terminal, closes the log, exits with status.
// Only main (and a test standing in for it) ends the door.
[[noreturn]] void host_exit(int status);
