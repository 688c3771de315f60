// The BBS log: one line per event, "YYYY-MM-DD HH:MM:SS <text>\n", local time.
#pragma once

#include <cstddef>
#include <ctime>

enum { HOST_LOG_TEXT_MAX = 1024, HOST_LOG_LINE_MAX = 20 + 3 * HOST_LOG_TEXT_MAX + 2 };

// Builds the line for text at when into out (capacity bytes, NUL-terminated) and
// returns its length without the NUL. Control characters of the text become '?',
// so that one event stays one line; CP437 bytes 0x80-0xFF are written as UTF-8.
// Text that does not fit is cut at a character.
size_t host_log_line(char *out, size_t capacity, const struct tm *when, const char *text);

// Opens (creating it 0644) the log for appending; -1 when it cannot be opened.
int host_log_open(const char *path);
// Appends one line with a single write, so that the lines of several nodes
// writing the same log never mix inside a line. Returns false on failure.
bool host_log_append(int fd, const char *line, size_t length);
