// The caller's keys: the key decoder on well-formed keys (each must give exactly
// the key it stands for), on arbitrary bytes at arbitrary times, line input through
// the scripted caller, and the telnet link of socket mode feeding the decoder.
//
// Byte 0 chooses: bits 0-1 the mode (0 keys, 1 raw bytes, 2 line input, 3 telnet),
// bit 2 the character set, bits 3-7 line input's window (0: none). The rest drives
// the mode.
#include <fcntl.h>
#include <libtelnet.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "host/cp437.h"
#include "host/host_start.h"
#include "host/host_core.h"
#include "host/host_keys.h"
#include "host/telnet.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

int output_fd = -1;

// Reads the fuzz input byte by byte; 0 once it is used up.
struct Reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

struct Timed {
  uint8_t byte;
  uint64_t time;
};

struct Key {
  uint8_t ch;
  bool from_sequence;
  bool operator==(const Key &o) const { return ch == o.ch && from_sequence == o.from_sequence; }
};

std::string describe(const std::vector<Key> &keys) {
  std::string out;
  for (const Key &k : keys) {
    char text[16];
    snprintf(text, sizeof text, "%s%02X ", k.from_sequence ? "s" : "", k.ch);
    out += text;
  }
  return out;
}

void check_key(const HostKey &key) {
  FUZZ_CHECK(key.ch != 0, "a NUL key");
  if (key.from_sequence)
    FUZZ_CHECK(key.ch == '-' || key.ch == '+' || key.ch == uint8_t(HOST_KEY_HOME) ||
                   key.ch == uint8_t(HOST_KEY_END) || key.ch == uint8_t(HOST_KEY_LEFT) ||
                   key.ch == uint8_t(HOST_KEY_RIGHT) || key.ch == uint8_t(HOST_KEY_DELETE),
               "an escape sequence gave a key other than -, +, Home, End, Left, Right or Delete",
               std::to_string(key.ch));
}

// Takes every key the decoder settles at now.
void drain(HostKeys *keys, uint64_t now, bool ended, std::vector<Key> *out) {
  for (int guard = 0;; guard++) {
    FUZZ_CHECK(guard <= HOST_KEYS_QUEUE + 1, "the decoder gave more keys than bytes");
    HostKey key{};
    HostKeysResult result = host_keys_next(keys, now, ended, &key);
    if (result == HOST_KEYS_KEY) {
      check_key(key);
      out->push_back({key.ch, key.from_sequence});
      continue;
    }
    if (result == HOST_KEYS_PARTIAL) {
      FUZZ_CHECK(!ended, "a key left half-way after the end of input");
      FUZZ_CHECK(keys->count < HOST_KEYS_QUEUE, "a full queue waits for more bytes");
      int settle = host_keys_settle_ms(keys, now);
      FUZZ_CHECK(settle >= 1 && settle <= HOST_KEYS_ESC_MS, "a settling time out of range",
                 std::to_string(settle));
    } else {
      FUZZ_CHECK(keys->count == 0, "the decoder found no key while bytes wait");
    }
    return;
  }
}

// Feeds the bytes at their times as a host reads them, looking for keys before each
// arrival, and settles what is left at the end of input.
std::vector<Key> decode(const std::vector<Timed> &bytes, HostCharset charset) {
  HostKeys keys;
  host_keys_init(&keys, charset);
  std::vector<Key> out;
  uint64_t now = 0;
  for (const Timed &b : bytes) {
    now = b.time;
    drain(&keys, now, false, &out);
    FUZZ_CHECK(host_keys_room(&keys) > 0, "no room in the queue after the keys were taken");
    FUZZ_CHECK(host_keys_push(&keys, &b.byte, 1, now) == 1, "the queue refused a byte it had room for");
  }
  drain(&keys, now + 1, false, &out);
  drain(&keys, now + 1000, true, &out);
  FUZZ_CHECK(keys.count == 0, "bytes left in the queue at the end of input");
  return out;
}

void append_utf8(std::vector<uint8_t> *out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(uint8_t(cp));
  } else if (cp < 0x800) {
    out->push_back(uint8_t(0xC0 | (cp >> 6)));
    out->push_back(uint8_t(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(uint8_t(0xE0 | (cp >> 12)));
    out->push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(uint8_t(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(uint8_t(0xF0 | (cp >> 18)));
    out->push_back(uint8_t(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(uint8_t(0x80 | (cp & 0x3F)));
  }
}

// Mode 0: a series of whole keys, each with what it must give.
void well_formed_keys(Reader &in, HostCharset charset) {
  std::vector<Timed> bytes;
  std::vector<Key> expected;
  uint64_t now = 0;
  bool after_cr = false;
  uint64_t cr_time = 0;
  const char PARAMETER[] = "0123456789;";
  while (in.more()) {
    uint8_t kind = in.next() % 10;
    uint8_t gap = in.next();
    now += gap < 128 ? 0 : gap < 200 ? uint64_t(gap - 127) : uint64_t(HOST_KEYS_ESC_MS + 1 + (gap - 200) * 7);
    std::vector<uint8_t> token;
    std::vector<Key> gives;
    bool lf_or_nul = false;
    switch (kind) {
      case 0: {  // a typed character
        uint8_t v = in.next();
        // Beyond ASCII only bytes that start no UTF-8 character (case 8 types the
        // others as whole characters).
        if (charset == HOST_CHARSET_UTF8 || v >= 0xC2) v &= 0x7F;
        if (v == 0 || v == 0x1B || v == '\r' || v == '\n') v = 'a';
        token.push_back(v);
        gives.push_back({v, false});
        break;
      }
      case 1:    // CSI
      case 2: {  // SS3
        token = {0x1B, uint8_t(kind == 1 ? '[' : 'O')};
        std::string params;
        int count = in.next() % 7;
        for (int i = 0; i < count; i++) params += PARAMETER[in.next() % 11];
        uint8_t final_byte = uint8_t(0x40 + in.next() % 63);
        if (kind == 1 && params.empty() && final_byte == '[') final_byte = '@';
        token.insert(token.end(), params.begin(), params.end());
        token.push_back(final_byte);
        std::string first = params.substr(0, params.find(';'));
        uint8_t key = 0;
        if (final_byte == 'A') key = '-';
        if (final_byte == 'B') key = '+';
        if (final_byte == '~' && kind == 1 && first == "5") key = '-';
        if (final_byte == '~' && kind == 1 && first == "6") key = '+';
        if (final_byte == 'H') key = uint8_t(HOST_KEY_HOME);
        if (final_byte == 'F') key = uint8_t(HOST_KEY_END);
        if (final_byte == '~' && kind == 1 && (first == "1" || first == "7")) key = uint8_t(HOST_KEY_HOME);
        if (final_byte == '~' && kind == 1 && (first == "4" || first == "8")) key = uint8_t(HOST_KEY_END);
        if (final_byte == 'D') key = uint8_t(HOST_KEY_LEFT);
        if (final_byte == 'C') key = uint8_t(HOST_KEY_RIGHT);
        if (final_byte == '~' && kind == 1 && first == "3") key = uint8_t(HOST_KEY_DELETE);
        // The ANSI-BBS forms (SyncTERM) of PgUp, PgDn and End.
        if (kind == 1 && final_byte == 'V') key = '-';
        if (kind == 1 && final_byte == 'U') key = '+';
        if (kind == 1 && final_byte == 'K') key = uint8_t(HOST_KEY_END);
        if (key) gives.push_back({key, true});
        break;
      }
      case 3:  // the Linux console's F1-F5
        token = {0x1B, '[', '[', uint8_t('A' + in.next() % 5)};
        break;
      case 4:  // Escape alone, settled by the time before the next key
        token = {0x1B};
        gives.push_back({0x1B, false});
        break;
      case 5:
        token = {'\r'};
        gives.push_back({'\r', false});
        break;
      case 6:
        token = {'\n'};
        gives.push_back({'\r', false});
        lf_or_nul = true;
        break;
      case 7:
        token = {0};
        lf_or_nul = true;
        break;
      case 8: {  // a character beyond ASCII
        uint32_t cp;
        uint8_t pick = in.next();
        // A CP437 terminal's byte that can start no UTF-8 character is the CP437
        // character it is; a whole UTF-8 character is read as one there too.
        if (charset == HOST_CHARSET_CP437 && (pick & 2)) {
          uint8_t v = uint8_t(0x80 + (pick >> 2) % 0x42);
          token.push_back(v);
          gives.push_back({v, false});
          break;
        }
        if (pick & 1) {
          cp = cp437_to_unicode(uint8_t(0x80 | (pick >> 1)));
        } else {
          cp = (uint32_t(in.next()) << 12 | uint32_t(in.next()) << 4 | pick >> 4) % 0x110000;
          if (cp < 0x80 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        }
        append_utf8(&token, cp);
        uint8_t byte;
        if (cp437_from_unicode(cp, &byte)) gives.push_back({byte, false});
        break;
      }
      default: {  // a control key
        const uint8_t CONTROLS[] = {0x08, 0x7F, 0x03, 0x09, 0x1A, 0x01, 0x0C};
        uint8_t v = CONTROLS[in.next() % sizeof CONTROLS];
        token.push_back(v);
        gives.push_back({v, false});
        break;
      }
    }
    // A LF or NUL right behind the CR of an Enter belongs to that Enter.
    bool cr_before = after_cr;
    after_cr = false;
    if (cr_before && lf_or_nul && now <= cr_time + HOST_KEYS_ESC_MS) gives.clear();
    if (kind == 5) {
      after_cr = true;
      cr_time = now;
    }
    for (uint8_t b : token) bytes.push_back({b, now});
    expected.insert(expected.end(), gives.begin(), gives.end());
    // Escape alone needs the time to pass before what follows.
    if (kind == 4) now += HOST_KEYS_ESC_MS + 1;
  }
  std::vector<Key> got = decode(bytes, charset);
  FUZZ_CHECK(got == expected, "keys decoded other than typed",
             "expected " + describe(expected) + "\ngot      " + describe(got));
}

// Mode 1: any bytes at any times.
std::vector<Key> raw_bytes(Reader &in, HostCharset charset) {
  std::vector<Timed> bytes;
  uint64_t now = 0;
  while (in.more()) {
    uint8_t b = in.next();
    if (b == 0xF5 && in.more()) {  // a pause before the next byte
      now += in.next();
      continue;
    }
    bytes.push_back({b, now});
  }
  return decode(bytes, charset);
}

// Line input as the caller types it: the keys decoded as the scripted caller hands
// them over (what waits up to the next NUL at once, as much as the queue takes; a
// NUL is a pause), then edited as the line input promises.
std::string line_of(const std::string &typed, HostCharset charset, int capacity) {
  HostKeys keys;
  host_keys_init(&keys, charset);
  std::vector<Key> decoded;
  uint64_t now = 0;
  size_t at = 0;
  for (;;) {
    drain(&keys, now, false, &decoded);
    if (at < typed.size() && typed[at] == 0) {
      while (at < typed.size() && typed[at] == 0) at++;
      now += HOST_KEYS_ESC_MS + 1;
    }
    if (at >= typed.size()) break;
    size_t end = at;
    while (end < typed.size() && typed[end] != 0 && end - at < host_keys_room(&keys)) end++;
    host_keys_push(&keys, reinterpret_cast<const uint8_t *>(typed.data() + at), end - at, now);
    at = end;
  }
  drain(&keys, now, true, &decoded);

  // The line editor's keys: a character goes in at the cursor while there is room;
  // Backspace takes the one before the cursor, Delete the one under it; Home, End,
  // Left and Right move it; Ctrl-Y empties the line. Of the escape sequences' keys
  // only those that are such control keys count.
  std::string line;
  size_t cursor = 0;
  for (const Key &k : decoded) {
    if (k.ch == '\r') break;
    if (k.from_sequence && k.ch >= 0x20) continue;
    if (k.ch == 0x08 || (!k.from_sequence && k.ch == 0x7F)) {
      if (cursor > 0) line.erase(--cursor, 1);
      continue;
    }
    if (k.ch < 0x20) {
      switch (char(k.ch)) {
        case HOST_KEY_HOME: cursor = 0; break;
        case HOST_KEY_END: cursor = line.size(); break;
        case HOST_KEY_LEFT: cursor -= cursor > 0 ? 1 : 0; break;
        case HOST_KEY_RIGHT: cursor += cursor < line.size() ? 1 : 0; break;
        case HOST_KEY_DELETE:
          if (cursor < line.size()) line.erase(cursor, 1);
          break;
        case HOST_KEY_CLEAR:
          line.clear();
          cursor = 0;
          break;
        default: break;
      }
      continue;
    }
    if (int(line.size()) >= capacity - 1) continue;
    line.insert(cursor++, 1, char(k.ch));
  }
  return line;
}

void line_input(Reader &in, HostCharset charset, int window) {
  int capacity = 1 + in.next() % 90;
  std::string typed(reinterpret_cast<const char *>(in.data + in.at), in.size - in.at);
  // Enter after a pause ends every line, whatever half key comes before it.
  typed += std::string("\0\r", 2);
  HostSettings settings{charset, "/dev/null", 0, 0};
  script_host_start(typed.data(), typed.size(), output_fd, &settings);
  host_set_hangup_handler([](void *, const char *) { fuzz::fail("line input waited beyond its Enter"); },
                          nullptr);
  std::vector<char> buffer(size_t(capacity) + 16, 'x');
  host_input_window(buffer.data(), capacity, window);
  host_core_flush();
  size_t length = strnlen(buffer.data(), size_t(capacity));
  FUZZ_CHECK(length < size_t(capacity), "a typed line without its NUL within capacity");
  FUZZ_CHECK(fuzz::untouched(buffer.data(), size_t(capacity), buffer.size()),
             "a typed line written beyond its buffer");
  std::string line(buffer.data(), length);
  for (char c : line)
    FUZZ_CHECK(uint8_t(c) >= 0x20 && uint8_t(c) != 0x7F, "a control byte in a typed line",
               fuzz::printable(line));
  std::string expected = line_of(typed, charset, capacity);
  FUZZ_CHECK(line == expected, "a typed line other than its keys make",
             "expected '" + fuzz::printable(expected) + "'\ngot      '" + fuzz::printable(line) + "'");
  std::string shown = fuzz::take_file(output_fd);
  std::string fault = fuzz::terminal_fault(shown, charset == HOST_CHARSET_UTF8);
  FUZZ_CHECK(fault.empty(), "the echo of a typed line reached the terminal raw", fault);
  // In a window the echo keeps to its columns (one at the least is two).
  if (window > 0) {
    fault = fuzz::width_fault(shown, charset == HOST_CHARSET_UTF8, (window > 1 ? window : 2) + 1, 0);
    FUZZ_CHECK(fault.empty(), "the echo of a typed line left its window", fault);
  }
}

std::string take_socket(int fd) {
  std::string got;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buffer, size_t(n));
  }
  return got;
}

// Mode 3: the bytes as a telnet client sends them, in pieces, to the link; its data
// then goes through the decoder.
void telnet(Reader &in, HostCharset charset) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fuzz::fail("socketpair failed");
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  TelnetLink link;
  FUZZ_CHECK(telnet_link_start(&link, fds[0]), "the telnet link did not start");
  link.send_wait = [](uint64_t stalled_ms) { return stalled_ms >= 2000 ? 0 : 100; };
  take_socket(fds[1]);

  uint8_t piece_seed = in.next();
  std::string input(reinterpret_cast<const char *>(in.data + in.at), in.size - in.at);
  std::string data;
  size_t at = 0;
  while (at < input.size()) {
    size_t piece = 1 + (piece_seed + at) % 17;
    if (piece > input.size() - at) piece = input.size() - at;
    unsigned char out[32];
    size_t consumed = 0;
    size_t n = telnet_link_input(&link, input.data() + at, piece, out, sizeof out, &consumed);
    FUZZ_CHECK(consumed == piece, "the link took another count of bytes than it was fed");
    FUZZ_CHECK(n <= piece, "the link gave more data than it was fed");
    data.append(reinterpret_cast<char *>(out), n);
    at += piece;
    take_socket(fds[1]);
  }
  FUZZ_CHECK(!link.peer_gone, "the link took a live peer for gone");

  // Without IAC every byte is data, and only the LF or NUL after a CR goes.
  if (input.find('\xff') == std::string::npos) {
    std::string expected;
    bool cr = false;
    for (char c : input) {
      if (cr && (c == '\n' || c == '\0')) {
        cr = false;
        continue;
      }
      cr = c == '\r';
      expected += c;
    }
    FUZZ_CHECK(data == expected, "telnet data other than the bytes sent",
               "sent " + fuzz::printable(input) + "\ngot  " + fuzz::printable(data));
  }

  // What the door sends goes out with IAC doubled and nothing else changed. (Sent in
  // parts read as they come: libtelnet writes the run between two IACs on its own,
  // and a socket pair holds only so many writes.)
  std::string sent;
  for (size_t from = 0; from < input.size(); from += 64) {
    size_t n = input.size() - from < 64 ? input.size() - from : 64;
    FUZZ_CHECK(telnet_link_send(&link, input.data() + from, n), "sending to a live peer failed");
    sent += take_socket(fds[1]);
  }
  std::string doubled;
  for (char c : input) doubled += c == '\xff' ? std::string("\xff\xff") : std::string(1, c);
  FUZZ_CHECK(sent == doubled, "data sent other than with IAC doubled",
             "data " + fuzz::printable(input) + "\nsent " + fuzz::printable(sent));
  if (link.telnet) telnet_free(link.telnet);  // the door's lives for the run
  close(fds[0]);
  close(fds[1]);

  std::vector<Timed> bytes;
  for (char c : data) bytes.push_back({uint8_t(c), 0});
  decode(bytes, charset);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  output_fd = memfd_create("rowlex-fuzz-output", MFD_CLOEXEC);
  if (output_fd < 0) fuzz::fail("cannot make the output file", strerror(errno));
  HostUser user{};
  user.screen_lines = 24;
  host_set_caller(&user);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  Reader in{data, size, 1};
  HostCharset charset = (data[0] & 4) ? HOST_CHARSET_CP437 : HOST_CHARSET_UTF8;
  switch (data[0] & 3) {
    case 0: well_formed_keys(in, charset); break;
    case 1: raw_bytes(in, charset); break;
    case 2: line_input(in, charset, data[0] >> 3); break;
    default: telnet(in, charset); break;
  }
  return 0;
}
