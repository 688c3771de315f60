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
// out_fd. When the keys run out the caller has hung up.
void script_host_start(const char *keys, size_t key_count, int out_fd,
                       const HostSettings *settings);
