// Key decoding: the bytes the caller's terminal sends, with the time each came,
// in; keys out. Pure: the caller of the decoder reads the bytes and the clock.
//
// - Cursor and function keys come as escape sequences (CSI "ESC [" and SS3
//   "ESC O" forms, with or without modifier parameters, the Linux console's
//   "ESC [ [ A" F-keys, and SyncTERM's ANSI-BBS PgUp, PgDn and End, "ESC [ V",
//   "ESC [ U" and "ESC [ K"). A whole sequence becomes one key or nothing: Up and PgUp
//   arrive as '-', Down and PgDn as '+', Home, End, Left, Right and Delete as
//   HOST_KEY_HOME, HOST_KEY_END, HOST_KEY_LEFT, HOST_KEY_RIGHT and HOST_KEY_DELETE
//   (screen/host_services.h), every other sequence is dropped, so no part of one
//   reaches the program as letters.
// - ESC followed by a byte that starts no sequence, or by nothing within
//   HOST_KEYS_ESC_MS, is the Escape key (27); the byte after it is a key of its
//   own. A sequence left incomplete that long is dropped.
// - CR, LF, CR LF and CR NUL are each one Enter, '\r'. A NUL alone is no key.
// - A UTF-8 character of two bytes or more arrives as its CP437 byte, in either
//   mode, and is dropped when CP437 lacks it (unless all_characters is set). In
//   utf8 mode broken, overlong and surrogate sequences are dropped; in cp437 mode
//   every byte 0x80-0xFF that starts no whole UTF-8 character is a key as it
//   comes, the CP437 character it is. Every typed character also carries its
//   Unicode code point.
// - The terminal's cursor position report (ESC [ row ; col R) is no key: the
//   start-up queries take it out of the queue with host_keys_take_report, and
//   one that comes later is dropped like any other sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_start.h"

enum { HOST_KEYS_QUEUE = 64, HOST_KEYS_ESC_MS = 75 };

enum HostKeysResult {
  HOST_KEYS_NONE,     // no byte waits
  HOST_KEYS_KEY,      // *key holds the next key
  HOST_KEYS_PARTIAL,  // the bytes that wait begin a key; more bytes or time settle it
};

struct HostKey {
  // The CP437 byte of the key; 0 only for a character CP437 lacks, handed over
  // when all_characters is set.
  uint8_t ch;
  bool from_sequence;  // an escape sequence's key ('-', '+', Home, End ...), not a typed character
  uint32_t cp;         // the character's code point (ch itself below 0x80; 0 for a sequence's key)
};

struct HostKeys {
  HostCharset charset;
  uint8_t bytes[HOST_KEYS_QUEUE];
  uint64_t times[HOST_KEYS_QUEUE];  // when each byte came, in ms
  size_t count;
  // The last key was a CR: a LF or NUL right behind it is the same Enter.
  bool after_cr;
  uint64_t cr_time;
  // A sequence ran too long to be a key: its remaining parameter bytes and its
  // final byte are dropped as they come, never handed over as typed keys.
  bool discarding;
  // utf8 mode: characters CP437 lacks come as keys with ch 0 and their code
  // point (for typed text in a code page that has them), not dropped.
  bool all_characters;
};

void host_keys_init(HostKeys *keys, HostCharset charset);
// Free places in the queue.
size_t host_keys_room(const HostKeys *keys);
// Queues bytes that came at now_ms; takes at most host_keys_room() of them and
// returns how many it took.
size_t host_keys_push(HostKeys *keys, const uint8_t *bytes, size_t count, uint64_t now_ms);
// The next key. input_ended says no byte will come any more: what waits is then
// settled at once, as if its time had run out.
HostKeysResult host_keys_next(HostKeys *keys, uint64_t now_ms, bool input_ended, HostKey *key);
// How long, from now_ms, until a PARTIAL result settles by time (at least 1 ms).
int host_keys_settle_ms(const HostKeys *keys, uint64_t now_ms);
// Takes the first whole cursor position report out of the queued bytes, leaving
// the bytes before and after it in order; false when none is there. Row and
// column count from 1 (a missing number is 1, as the terminal means it).
bool host_keys_take_report(HostKeys *keys, uint16_t *row, uint16_t *column);
