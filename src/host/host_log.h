// The BBS log: one line per event, "YYYY-MM-DD HH:MM:SS [node N] <text>\n" in local
// time, or "[pid N]" where the drop file gives no node, so that the lines of
// several callers in one log can be told apart.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "host/codepage.h"

// The host's part of a line, date, time and node or process, is at most this long.
enum { HOST_LOG_PREFIX_MAX = 48, HOST_LOG_TEXT_MAX = 1024 };
enum { HOST_LOG_LINE_MAX = HOST_LOG_PREFIX_MAX + 3 * HOST_LOG_TEXT_MAX + 2 };

// Builds the line for text at when into out (capacity bytes, NUL-terminated) and
// returns its length without the NUL. node above 0 is written as "[node N]", else
// pid as "[pid N]". Control characters of the text become '?', so that one event
// stays one line; the bytes 0x80-0xFF are written as UTF-8, read in the data's
// code page (CP437 when it is null), and '?' stands for a unit that is no
// character. Text that does not fit is cut at a character.
size_t host_log_line(char *out, size_t capacity, const struct tm *when, uint32_t node, long pid,
                     const char *text, const HostCodepage *codepage = nullptr);

// Opens (creating it 0644) the log for appending, without waiting on a FIFO that
// no one reads; -1 when it cannot be opened.
int host_log_open(const char *path);
// Appends one line (ending in "\n", at most HOST_LOG_LINE_MAX bytes) with a single
// write, so that the lines of several nodes writing the same log never mix inside
// a line. Every line in the log stays whole: a line that does not go in whole (a
// full disk, a file-size limit) is taken out again, and where a cut line stands at
// the end of the log all the same (written by another program, or left when the
// file could not be put back) the new line starts on a line of its own. A log
// that takes no bytes (a FIFO whose reader stopped) is waited for at most wait_ms,
// and not at all once a stop flag is raised (by a signal). Returns false when
// the line did not go in whole, errno saying why: EAGAIN when the log took nothing
// in time, EINTR when the stop flag was raised.
bool host_log_append(int fd, const char *line, size_t length, int wait_ms = 0,
                     const volatile sig_atomic_t *stop = nullptr);
