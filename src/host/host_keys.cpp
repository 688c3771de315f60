// The key decoder: bytes and the time in, keys out, from a table of sequences.
#include "host/host_keys.h"

#include <cstring>

#include "host/cp437.h"
#include "host/utf8.h"
#include "screen/host_services.h"

namespace {

const uint8_t ESC = 0x1B;
const uint8_t DROP = 0;

// The sequences that mean a key to the program, in their plain form: modifier
// parameters ("ESC [ 1 ; 5 A" is Ctrl-Up) are taken off before the lookup.
// Every sequence not listed is dropped whole.
struct KeySequence {
  const char *bytes;
  uint8_t key;
};
const KeySequence KEY_SEQUENCES[] = {
    {"\x1b[A", '-'},               // Up
    {"\x1bOA", '-'},               // Up, application cursor mode
    {"\x1b[5~", '-'},              // PgUp
    {"\x1b[V", '-'},               // PgUp (ANSI-BBS terminals: SyncTERM)
    {"\x1b[B", '+'},               // Down
    {"\x1bOB", '+'},               // Down, application cursor mode
    {"\x1b[6~", '+'},              // PgDn
    {"\x1b[U", '+'},               // PgDn (ANSI-BBS terminals: SyncTERM)
    {"\x1b[H", HOST_KEY_HOME},     // Home (xterm)
    {"\x1bOH", HOST_KEY_HOME},     // Home, application cursor mode
    {"\x1b[1~", HOST_KEY_HOME},    // Home (VT220, the Linux console, PuTTY)
    {"\x1b[7~", HOST_KEY_HOME},    // Home (rxvt)
    {"\x1b[F", HOST_KEY_END},      // End (xterm)
    {"\x1bOF", HOST_KEY_END},      // End, application cursor mode
    {"\x1b[4~", HOST_KEY_END},     // End (VT220, the Linux console, PuTTY)
    {"\x1b[8~", HOST_KEY_END},     // End (rxvt)
    {"\x1b[K", HOST_KEY_END},      // End (ANSI-BBS terminals: SyncTERM)
    {"\x1b[D", HOST_KEY_LEFT},     // Left
    {"\x1bOD", HOST_KEY_LEFT},     // Left, application cursor mode
    {"\x1b[C", HOST_KEY_RIGHT},    // Right
    {"\x1bOC", HOST_KEY_RIGHT},    // Right, application cursor mode
    {"\x1b[3~", HOST_KEY_DELETE},  // Delete
};

// Longest sequence taken as one; a longer run of parameter bytes is garbage.
const size_t LONGEST_SEQUENCE = 32;

enum Match { MATCH_KEY, MATCH_PARTIAL, MATCH_LONE_ESC, MATCH_BROKEN, MATCH_TOO_LONG };

struct Scan {
  Match match;
  size_t length;  // MATCH_KEY: bytes of the key; MATCH_BROKEN: bytes to drop
  uint8_t key;    // MATCH_KEY: the key, or DROP
  uint32_t cp;    // a UTF-8 character's code point
};

bool in_range(uint8_t byte, uint8_t low, uint8_t high) { return byte >= low && byte <= high; }

uint8_t lookup_sequence(const uint8_t *bytes, size_t length) {
  // Plain form: the introducer and the final byte, with the first parameter in
  // between for the "~" keys (PgUp is "ESC [ 5 ~", Ctrl-PgUp "ESC [ 5 ; 5 ~");
  // a letter key's parameters are only its modifiers.
  char plain[LONGEST_SEQUENCE + 1];
  size_t n = 0;
  plain[n++] = static_cast<char>(bytes[0]);
  plain[n++] = static_cast<char>(bytes[1]);
  uint8_t final_byte = bytes[length - 1];
  if (final_byte == '~') {
    for (size_t i = 2; i < length - 1 && bytes[i] != ';'; i++) plain[n++] = static_cast<char>(bytes[i]);
  }
  plain[n++] = static_cast<char>(final_byte);
  plain[n] = 0;
  for (const KeySequence &sequence : KEY_SEQUENCES) {
    if (strcmp(sequence.bytes, plain) == 0) return sequence.key;
  }
  return DROP;
}

// bytes[0] is ESC; length bytes are known.
Scan scan_escape(const uint8_t *bytes, size_t length) {
  if (length < 2) return {MATCH_PARTIAL, 0, 0, 0};
  if (bytes[1] != '[' && bytes[1] != 'O') return {MATCH_LONE_ESC, 1, 0, 0};
  size_t i = 2;
  if (bytes[1] == '[' && length > 2 && bytes[2] == '[') {
    // Linux console F1-F5: ESC [ [ A to ESC [ [ E.
    if (length < 4) return {MATCH_PARTIAL, 0, 0, 0};
    if (in_range(bytes[3], 0x40, 0x7E)) return {MATCH_KEY, 4, DROP, 0};
    return {MATCH_BROKEN, 3, 0, 0};
  }
  while (i < length && in_range(bytes[i], 0x30, 0x3F)) i++;  // parameters
  while (i < length && in_range(bytes[i], 0x20, 0x2F)) i++;  // intermediates
  if (i >= LONGEST_SEQUENCE) return {MATCH_TOO_LONG, i, 0, 0};
  if (i == length) return {MATCH_PARTIAL, 0, 0, 0};
  if (bytes[i] != 0 && !in_range(bytes[i], 0x40, 0x7E)) return {MATCH_BROKEN, i, 0, 0};
  if (bytes[i] == 0) {
    // A NUL is no key, so it cannot be the caller's key that broke the
    // sequence: it is a garbled answer (a NUL inside a cursor report), dropped
    // whole, up to its final byte or the bound, so that none of its remnant
    // ("; 2 R") is typed. A key byte (Enter) breaks a sequence and stays.
    size_t end = i + 1;
    while (end < length && end < LONGEST_SEQUENCE && !in_range(bytes[end], 0x40, 0x7E)) end++;
    if (end >= LONGEST_SEQUENCE) return {MATCH_TOO_LONG, end, 0, 0};
    if (end == length) return {MATCH_PARTIAL, 0, 0, 0};
    return {MATCH_BROKEN, end + 1, 0, 0};
  }
  return {MATCH_KEY, i + 1, lookup_sequence(bytes, i + 1), 0};
}

// bytes[0] is 0x80-0xFF.
Scan scan_utf8(const uint8_t *bytes, size_t length) {
  uint32_t cp = 0;
  size_t used = 0;
  switch (utf8_read(bytes, length, &cp, &used)) {
    case UTF8_CHAR: return {MATCH_KEY, used, 0, cp};
    case UTF8_PARTIAL: return {MATCH_PARTIAL, 0, 0, 0};
    case UTF8_BROKEN: break;
  }
  return {MATCH_BROKEN, used, 0, 0};
}

void take(HostKeys *keys, size_t count) {
  if (count > keys->count) count = keys->count;
  memmove(keys->bytes, keys->bytes + count, keys->count - count);
  memmove(keys->times, keys->times + count, (keys->count - count) * sizeof keys->times[0]);
  keys->count -= count;
}

}  // namespace

void host_keys_init(HostKeys *keys, HostCharset charset) {
  keys->charset = charset;
  keys->count = 0;
  keys->after_cr = false;
  keys->cr_time = 0;
  keys->discarding = false;
  keys->all_characters = false;
}

size_t host_keys_room(const HostKeys *keys) { return HOST_KEYS_QUEUE - keys->count; }

size_t host_keys_push(HostKeys *keys, const uint8_t *bytes, size_t count, uint64_t now_ms) {
  size_t room = host_keys_room(keys);
  if (count > room) count = room;
  for (size_t i = 0; i < count; i++) {
    keys->bytes[keys->count] = bytes[i];
    keys->times[keys->count] = now_ms;
    keys->count++;
  }
  return count;
}

int host_keys_settle_ms(const HostKeys *keys, uint64_t now_ms) {
  if (keys->count == 0) return 1;
  uint64_t due = keys->times[0] + HOST_KEYS_ESC_MS;
  if (due <= now_ms) return 1;
  uint64_t left = due - now_ms;
  return left > HOST_KEYS_ESC_MS ? HOST_KEYS_ESC_MS : static_cast<int>(left);
}

HostKeysResult host_keys_next(HostKeys *keys, uint64_t now_ms, bool input_ended, HostKey *key) {
  while (keys->count > 0) {
    uint8_t byte = keys->bytes[0];
    uint64_t start = keys->times[0];

    if (keys->discarding) {
      if (in_range(byte, 0x20, 0x3F)) {
        take(keys, 1);
        continue;
      }
      keys->discarding = false;
      if (in_range(byte, 0x40, 0x7E)) {
        take(keys, 1);
        continue;
      }
    }

    if (keys->after_cr) {
      keys->after_cr = false;
      if ((byte == '\n' || byte == 0) && start <= keys->cr_time + HOST_KEYS_ESC_MS) {
        take(keys, 1);
        continue;
      }
    }
    if (byte == 0) {
      take(keys, 1);
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      take(keys, 1);
      if (byte == '\r') {
        keys->after_cr = true;
        keys->cr_time = start;
      }
      *key = {'\r', false, '\r'};
      return HOST_KEYS_KEY;
    }
    bool escape = byte == ESC;
    // Typed text is read as UTF-8 wherever it is UTF-8, whatever the output's set:
    // a BBS may convert only the door's output for a UTF-8 caller and hand over
    // the keys as they come. A CP437 terminal's bytes are UTF-8 only by chance (two
    // box-drawing characters in a row), so in cp437 mode every byte that starts
    // no whole UTF-8 character is the CP437 character it is.
    bool cp437_terminal = keys->charset == HOST_CHARSET_CP437;
    bool utf8 = byte >= 0x80 && (!cp437_terminal || byte >= 0xC2);
    if (!escape && !utf8) {
      take(keys, 1);
      *key = {byte, false, byte < 0x80 ? byte : cp437_to_unicode(byte)};
      return HOST_KEYS_KEY;
    }

    // A key of several bytes: only the bytes that came within the settling time
    // of its first byte belong to it.
    size_t known = 1;
    while (known < keys->count && keys->times[known] <= start + HOST_KEYS_ESC_MS) known++;
    bool settled = input_ended || known < keys->count || now_ms > start + HOST_KEYS_ESC_MS;
    Scan scan = escape ? scan_escape(keys->bytes, known) : scan_utf8(keys->bytes, known);

    switch (scan.match) {
      case MATCH_KEY:
        take(keys, scan.length);
        if (escape) {
          if (scan.key == DROP) continue;
          *key = {scan.key, true, 0};
          return HOST_KEYS_KEY;
        } else {
          uint8_t cp437 = 0;
          if (!cp437_from_unicode(scan.cp, &cp437) && !keys->all_characters) continue;
          *key = {cp437, false, scan.cp};
          return HOST_KEYS_KEY;
        }
      case MATCH_LONE_ESC:
        take(keys, 1);
        *key = {ESC, false, ESC};
        return HOST_KEYS_KEY;
      case MATCH_BROKEN:
        if (!escape && cp437_terminal) {
          take(keys, 1);
          *key = {byte, false, cp437_to_unicode(byte)};
          return HOST_KEYS_KEY;
        }
        take(keys, scan.length);
        continue;
      case MATCH_TOO_LONG:
        take(keys, scan.length);
        keys->discarding = true;
        continue;
      case MATCH_PARTIAL:
        if (!settled) return HOST_KEYS_PARTIAL;
        if (escape && known == 1) {
          take(keys, 1);
          *key = {ESC, false, ESC};
          return HOST_KEYS_KEY;
        }
        if (!escape && cp437_terminal) {
          take(keys, 1);
          *key = {byte, false, cp437_to_unicode(byte)};
          return HOST_KEYS_KEY;
        }
        take(keys, known);
        continue;
    }
  }
  return HOST_KEYS_NONE;
}

bool host_keys_take_report(HostKeys *keys, uint16_t *row, uint16_t *column) {
  for (size_t start = 0; start + 3 < keys->count; start++) {
    if (keys->bytes[start] != ESC || keys->bytes[start + 1] != '[') continue;
    uint32_t numbers[2] = {0, 0};
    int which = 0;
    size_t i = start + 2;
    bool fits = true;
    for (; i < keys->count; i++) {
      uint8_t byte = keys->bytes[i];
      if (byte >= '0' && byte <= '9') {
        numbers[which] = numbers[which] * 10 + (byte - '0');
        if (numbers[which] > 0xFFFF) fits = false;
      } else if (byte == ';' && which == 0) {
        which = 1;
      } else {
        break;
      }
    }
    if (i >= keys->count || keys->bytes[i] != 'R' || which != 1 || !fits) continue;
    *row = static_cast<uint16_t>(numbers[0] ? numbers[0] : 1);
    *column = static_cast<uint16_t>(numbers[1] ? numbers[1] : 1);
    size_t end = i + 1;
    memmove(keys->bytes + start, keys->bytes + end, keys->count - end);
    memmove(keys->times + start, keys->times + end, (keys->count - end) * sizeof keys->times[0]);
    keys->count -= end - start;
    return true;
  }
  return false;
}
