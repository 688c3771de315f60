// Reading UTF-8 one character at a time, strictly: no overlong forms, no surrogates,
// nothing beyond U+10FFFF. The key decoder and the code page conversions share it.
#pragma once

#include <cstddef>
#include <cstdint>

enum Utf8Read {
  UTF8_CHAR,     // a whole character: *cp, *used its bytes
  UTF8_PARTIAL,  // the bytes end inside a character that may still be whole
  UTF8_BROKEN,   // no character: *used bytes to pass over
};

// Reads the character at text[0] (count at least 1).
Utf8Read utf8_read(const uint8_t *text, size_t count, uint32_t *cp, size_t *used);
