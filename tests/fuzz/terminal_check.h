// Checks of what reaches the caller's terminal and the BBS log, shared by the fuzz
// targets and the hostile-input tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// A byte string shown with its control bytes escaped, for a finding's report.
inline std::string printable(const std::string &bytes, size_t limit = 400) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...";
  return out;
}

// ---- What reaches the caller ------------------------------------------------------

// Checks the bytes a caller's terminal received: the only escape sequences are the
// host's own (SGR colours, clear screen, home), and no control byte other than the
// program's CR, LF and BS, and the host's bell, reaches the terminal. In utf8 mode the bytes are well-formed
// UTF-8 with no C1 control characters. Returns "" or what is wrong.
inline std::string terminal_fault(const std::string &out, bool utf8) {
  size_t i = 0;
  auto where = [&](size_t at) {
    size_t from = at > 40 ? at - 40 : 0;
    return " at byte " + std::to_string(at) + ": ..." + printable(out.substr(from, 80), 200);
  };
  while (i < out.size()) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      if (out.compare(i, 4, "\x1b[2J") == 0 || out.compare(i, 3, "\x1b[H") == 0) {
        i += out.compare(i, 4, "\x1b[2J") == 0 ? 4 : 3;
        continue;
      }
      size_t j = i + 1;
      if (j >= out.size() || out[j] != '[') return "an ESC that starts no sequence of the host" + where(i);
      j++;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) j++;
      if (j >= out.size() || out[j] != 'm') return "an escape sequence that is no SGR" + where(i);
      i = j + 1;
      continue;
    }
    // The bell is the host's own answer to a key it refuses; it moves nothing.
    if (c == '\r' || c == '\n' || c == '\b' || c == '\a') {
      i++;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return "a raw control byte" + where(i);
    if (c >= 0x80 && utf8) {
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
      if (need == 0 || i + need > out.size()) return "broken UTF-8" + where(i);
      uint32_t cp = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
      for (size_t k = 1; k < need; k++) {
        unsigned char d = static_cast<unsigned char>(out[i + k]);
        if ((d & 0xC0) != 0x80) return "broken UTF-8" + where(i);
        cp = (cp << 6) | (d & 0x3F);
      }
      if (cp >= 0x80 && cp <= 0x9F) return "a C1 control character" + where(i);
      i += need;
      continue;
    }
    i++;
  }
  return std::string();
}

// Checks that the bytes a terminal of columns columns received, from column start
// on, never write a character into its last column (where the terminal would wrap the
// line by itself): CR goes to the line's start, BS a column back, an SGR sequence
// moves nothing, clear and home go to the start. Returns "" or what is wrong.
inline std::string width_fault(const std::string &out, bool utf8, int columns, int start) {
  int column = start;
  for (size_t i = 0; i < out.size(); i++) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1B) {
      size_t j = i + 1;
      if (j < out.size() && out[j] == '[') j++;
      while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) j++;
      if (j < out.size() && (out[j] == 'J' || out[j] == 'H')) column = 0;
      i = j;
      continue;
    }
    if (c == '\r')
      column = 0;
    else if (c == '\b')
      column = column > 0 ? column - 1 : 0;
    else if (c < 0x20 || c == 0x7F)
      continue;
    else if (utf8 && (c & 0xC0) == 0x80)
      continue;  // within the character before
    else if (column++ >= columns - 1) {
      size_t from = i > 40 ? i - 40 : 0;
      return "a character in the last of " + std::to_string(columns) + " columns at byte " +
             std::to_string(i) + ": ..." + printable(out.substr(from, 80), 200);
    }
  }
  return std::string();
}

// Checks the BBS log: whole lines "YYYY-MM-DD HH:MM:SS [node N] ROWLEX ..." (or
// "[pid N]") without control bytes. Returns "" or what is wrong.
inline std::string log_fault(const std::string &log) {
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) return "a log line without its line end: " + printable(log.substr(at));
    std::string line = log.substr(at, end - at);
    bool stamp = line.size() >= 27;
    for (size_t k = 0; stamp && k < 19; k++) {
      char c = line[k];
      bool digit = c >= '0' && c <= '9';
      if (k == 4 || k == 7)
        stamp = c == '-';
      else if (k == 10)
        stamp = c == ' ';
      else if (k == 13 || k == 16)
        stamp = c == ':';
      else
        stamp = digit;
    }
    // The node or process in brackets between the stamp and the text.
    size_t close = stamp ? line.find("] ", 20) : std::string::npos;
    bool origin = stamp && line.compare(19, 2, " [") == 0 && close != std::string::npos &&
                  (line.compare(21, 5, "node ") == 0 || line.compare(21, 4, "pid ") == 0);
    if (!origin || line.compare(close + 1, 8, " ROWLEX ") != 0)
      return "a log line of another form: " + printable(line);
    for (char c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F) return "a control byte in the log: " + printable(line);
    }
    at = end + 1;
  }
  return std::string();
}

}  // namespace fuzz
