// What a byte of text is, the same for every layer: which bytes are control
// bytes, which are digits, and how a run of digits reads as a number. Every
// layer follows this header, and it includes nothing of the door.
#pragma once

#include <cstddef>
#include <cstdint>

// A control byte: 0x00 to 0x1F and DEL (0x7F). Where text of the door's own
// goes somewhere plain (standard error, the log), such a byte shows as
// text_shown_byte's '?', so that it can neither move a terminal's cursor nor
// split a line. Bytes of 0x80 and above are characters of some code page.
inline bool text_is_control(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }
inline char text_shown_byte(uint8_t byte) { return text_is_control(byte) ? '?' : static_cast<char>(byte); }

inline bool text_is_digit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits at the start of text[0..length) as a number, no more
// than ceiling: a longer run gives ceiling (a caller with a limit passes one
// above it, and finds a number beyond it as more than the limit). Reading
// stops at the first byte that is no digit, so a NUL-terminated text may give
// SIZE_MAX as its length. *digits, where given, is how many were read; none
// gives 0.
inline uint64_t text_decimal(const char *text, size_t length, uint64_t ceiling, size_t *digits) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < length && text_is_digit(text[i]); i++) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    value = digit > ceiling || value > (ceiling - digit) / 10 ? ceiling : value * 10 + digit;
  }
  if (digits) *digits = i;
  return value;
}
