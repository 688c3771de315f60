#include "host/host_probe.h"

#include <cstdio>
#include <cstring>

#include "host/host_core.h"

namespace {

// U+00E9, two bytes in UTF-8: one column on a UTF-8 terminal, two on one that
// shows each byte (CP437 draws them as two box and sign characters).
const char TEST_CHARACTER[] = "\xC3\xA9";
const char ASK_POSITION[] = "\x1b[6n";
// Saved, so that the cursor can come back to the test's line from row 999
// even when no answer says where that line was.
const char TO_LAST_CELL[] =
    "\x1b"
    "7\x1b[999;999H";
const char RESTORE_CURSOR[] =
    "\x1b"
    "8";
const char ERASE_LINE[] = "\r\x1b[K";

void send(const char *text, size_t length) { host_output_raw(host_core_output(), text, length); }
void send(const char *text) { send(text, strlen(text)); }

}  // namespace

bool host_probe_charset_of_column(uint16_t column, HostCharset *charset) {
  if (column == 2) {
    *charset = HOST_CHARSET_UTF8;
    return true;
  }
  if (column == 3) {
    *charset = HOST_CHARSET_CP437;
    return true;
  }
  return false;
}

uint16_t host_probe_lines_of_row(uint16_t row) { return row >= 10 && row < 999 ? row : 0; }

size_t host_probe_question(bool ask_charset, bool ask_lines, char *out, size_t size) {
  int n =
      snprintf(out, size, "%s%s%s%s%s", ask_charset ? "\r" : "", ask_charset ? TEST_CHARACTER : "",
               ask_charset ? ASK_POSITION : "", ask_lines ? TO_LAST_CELL : "", ask_lines ? ASK_POSITION : "");
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

void host_probe_terminal(HostProbe *probe, int wait_ms) {
  probe->charset_answered = false;
  probe->lines = 0;
  probe->charset_unusable = false;
  probe->lines_unusable = false;
  probe->waited_ms = 0;
  int expected = (probe->ask_charset ? 1 : 0) + (probe->ask_lines ? 1 : 0);
  if (expected == 0) return;

  char question[64];
  size_t length = host_probe_question(probe->ask_charset, probe->ask_lines, question, sizeof question);
  send(question, length);
  host_core_flush();

  uint64_t start = host_core_now_ms();
  uint64_t deadline = start + static_cast<uint64_t>(wait_ms > 0 ? wait_ms : 0);
  HostKeys *keys = host_core_keys();
  int reports = 0;
  uint16_t first_row = 0;
  while (reports < expected || (probe->also_awaited && probe->also_awaited())) {
    uint16_t row = 0, column = 0;
    if (host_keys_take_report(keys, &row, &column)) {
      // The answers come in the order of the questions.
      if (reports == 0) first_row = row;
      if (probe->ask_charset && reports == 0) {
        probe->charset_answered = host_probe_charset_of_column(column, &probe->charset);
        probe->charset_unusable = !probe->charset_answered;
      } else {
        bool moved = reports == 0 || row > first_row;
        probe->lines = moved ? host_probe_lines_of_row(row) : 0;
        probe->lines_unusable = probe->lines == 0;
        // Column 999 is a terminal that did not stop at its edge.
        probe->columns = probe->lines > 0 && column < 999 ? host_reported_columns(column) : 0;
      }
      reports++;
      probe->waited_ms = static_cast<uint32_t>(host_core_now_ms() - start);
      continue;
    }
    uint64_t now = host_core_now_ms();
    // A caller who typed the queue full gets no more room: the answers, if any,
    // come after the keys.
    if (now >= deadline || host_keys_room(keys) == 0) {
      probe->waited_ms = static_cast<uint32_t>(now - start);
      break;
    }
    if (host_core_receive(static_cast<int>(deadline - now)) < 0) break;
  }

  // Back to the test's line, which is blanked.
  if (probe->ask_charset && reports > 0) {
    char back[32];
    snprintf(back, sizeof back, "\x1b[%u;1H\x1b[K", static_cast<unsigned>(first_row));
    send(back);
  } else {
    if (probe->ask_lines) send(RESTORE_CURSOR);
    if (probe->ask_charset) send(ERASE_LINE);
  }
  host_core_flush();
}

void host_set_charset(HostCharset charset) {
  host_core_output()->charset = charset;
  host_core_keys()->charset = charset;
}

void host_probe_describe(const HostProbe *probe, HostCharset charset, uint16_t lines, char *out,
                         size_t size) {
  const char *set = charset == HOST_CHARSET_UTF8 ? "UTF-8" : "CP437";
  char charset_part[64];
  if (!probe->ask_charset) {
    snprintf(charset_part, sizeof charset_part, "%s (--charset)", set);
  } else if (probe->charset_answered) {
    snprintf(charset_part, sizeof charset_part, "%s (answered)", set);
  } else if (probe->charset_unusable) {
    snprintf(charset_part, sizeof charset_part, "%s (unusable answer)", set);
  } else {
    snprintf(charset_part, sizeof charset_part, "%s (no answer)", set);
  }
  char lines_part[48] = "";
  if (probe->ask_lines) {
    snprintf(lines_part, sizeof lines_part, ", %u lines (%s)", static_cast<unsigned>(lines),
             probe->lines            ? "answered"
             : probe->lines_unusable ? "unusable answer"
                                     : "no answer");
  }
  snprintf(out, size, "Terminal: %s%s in %u ms", charset_part, lines_part,
           static_cast<unsigned>(probe->waited_ms));
}
