// Starting the host layer: the real terminal (or the stdin/stdout a BBS hands over)
// and the scripted caller that tests use. Everything above the host services of
// screen/host.h is the same for both.
#pragma once

#include <cstddef>

enum HostCharset { HOST_CHARSET_UTF8, HOST_CHARSET_CP437 };

struct HostSettings {
  HostCharset charset;
  const char *log_path;  // the BBS log that host_log appends to
};

// Talks to the caller on in_fd/out_fd: raw mode when in_fd is a terminal (restored on
// every way out, signals included), SIGHUP and SIGTERM handled as a hang-up.
void tty_host_start(int in_fd, int out_fd, const HostSettings *settings);

// A scripted caller: keys are the bytes the caller types, in order, decoded exactly
// as the real host decodes them; every byte the caller would receive is written to
// out_fd at each flush. When the keys run out the caller has hung up: the hang-up
// handler runs and the process ends with status 0, as with the real host.
//
// The keys answer the program's waits in order (host_get_key, host_wait_key, each
// key of host_input), one key each: the bytes of an escape sequence, of a UTF-8
// character, or CR LF make one key. host_peek_key sees none of them, except a key
// that a NUL byte in front of it marks as typed ahead: "F" "x\r" "\r" "\r" "\0c"
// starts a Find whose scan the 'c' cancels at the first record, and a key that
// answers a later wait follows as usual. (A NUL is no key for the real host
// either, which drops it.) An ESC is the Escape key when the byte after it starts
// no sequence ("\x1b" "x" is ESC, then 'x') or when it is the last key. The
// scripted caller's time stands still: host_pause does not wait, and no key is
// settled by a timer. When no key is left, a wait is a hang-up; a poll finds no key.
void script_host_start(const char *keys, size_t key_count, int out_fd,
                       const HostSettings *settings);
