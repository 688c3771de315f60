// The one strict UTF-8 reader.
#include "host/utf8.h"

namespace {
bool in_range(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }
}  // namespace

Utf8Read utf8_read(const uint8_t *text, size_t count, uint32_t *cp, size_t *used) {
  uint8_t lead = text[0];
  if (lead < 0x80) {
    *cp = lead;
    *used = 1;
    return UTF8_CHAR;
  }
  size_t need;
  uint32_t value;
  if (in_range(lead, 0xC2, 0xDF)) {
    need = 2;
    value = lead & 0x1F;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    need = 3;
    value = lead & 0x0F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    need = 4;
    value = lead & 0x07;
  } else {
    *used = 1;  // a stray continuation byte, or never valid
    return UTF8_BROKEN;
  }
  for (size_t i = 1; i < need; i++) {
    if (i >= count) {
      *used = count;
      return UTF8_PARTIAL;
    }
    uint8_t low = 0x80, high = 0xBF;
    if (i == 1) {
      // The second byte rules out overlong forms, surrogates and code points
      // beyond U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (!in_range(text[i], low, high)) {
      *used = i;
      return UTF8_BROKEN;
    }
    value = (value << 6) | (text[i] & 0x3F);
  }
  *cp = value;
  *used = need;
  return UTF8_CHAR;
}
