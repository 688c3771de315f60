#include "host/codepage.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <strings.h>

#include "host/cp437.h"
#include "host/utf8.h"
#include "screen/host_services.h"

namespace {


// The one character a single byte gives in the code page cd converts from, or
// HOST_CODEPAGE_NONE. A byte that gives no character, or more than one, is none.
// Some converters (CP1255, CP1258) hold a letter back for a combining mark that
// may follow: the flush at the end lets it out.
uint32_t convert_byte(iconv_t cd, uint8_t byte) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[1] = {static_cast<char>(byte)};
  char *in_p = in;
  size_t in_left = 1;
  uint32_t out[4];
  char *out_p = reinterpret_cast<char *>(out);
  size_t out_left = sizeof out;
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) return HOST_CODEPAGE_NONE;
  if (iconv(cd, nullptr, nullptr, &out_p, &out_left) == static_cast<size_t>(-1)) return HOST_CODEPAGE_NONE;
  if (sizeof out - out_left != sizeof out[0]) return HOST_CODEPAGE_NONE;
  return out[0];
}

// One character of a UTF-8 text: the bytes it takes, *cp NONE for bytes that make no
// character (a partial one at the end counts as one).
size_t decode_utf8(const uint8_t *text, size_t count, uint32_t *cp) {
  size_t used = 0;
  if (utf8_read(text, count, cp, &used) != UTF8_CHAR) *cp = HOST_CODEPAGE_NONE;
  return used;
}

}  // namespace

void host_codepage_init_cp437(HostCodepage *codepage) {
  codepage->kind = HOST_CODEPAGE_CP437;
  snprintf(codepage->name, sizeof codepage->name, "CP437");
  for (int b = 0; b < 256; b++) {
    codepage->unicode[b] = b < 0x80 ? static_cast<uint32_t>(b) : cp437_to_unicode(static_cast<uint8_t>(b));
    codepage->cp437[b] = static_cast<uint8_t>(b);
  }
}

bool host_codepage_init(HostCodepage *codepage, const char *name) {
  host_codepage_init_cp437(codepage);
  if (!name || strcasecmp(name, "CP437") == 0) return name != nullptr;
  if (strcasecmp(name, "UTF-8") == 0) {
    codepage->kind = HOST_CODEPAGE_UTF8;
    snprintf(codepage->name, sizeof codepage->name, "UTF-8");
    return true;
  }
  if (!*name || strlen(name) >= sizeof codepage->name) return false;
  iconv_t cd = iconv_open(std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  uint32_t unicode[256];
  bool single = true;
  for (int b = 0; b < 256; b++) {
    unicode[b] = convert_byte(cd, static_cast<uint8_t>(b));
    // ASCII must be ASCII, or the program's own bytes would mean something else.
    if (b < 0x80 && unicode[b] != static_cast<uint32_t>(b)) single = false;
  }
  iconv_close(cd);
  if (!single) return false;
  codepage->kind = HOST_CODEPAGE_SINGLE;
  snprintf(codepage->name, sizeof codepage->name, "%s", name);
  memcpy(codepage->unicode, unicode, sizeof unicode);
  for (int b = 0x80; b < 256; b++) {
    uint8_t byte = 0;
    codepage->cp437[b] = unicode[b] != HOST_CODEPAGE_NONE && cp437_from_unicode(unicode[b], &byte) ? byte : 0;
  }
  return true;
}

size_t host_codepage_decode(const HostCodepage *codepage, const uint8_t *text, size_t count, uint32_t *cp) {
  if (codepage->kind == HOST_CODEPAGE_UTF8) return decode_utf8(text, count, cp);
  *cp = text[0] < 0x80 ? text[0] : codepage->unicode[text[0]];
  return 1;
}

size_t host_codepage_encode(const HostCodepage *codepage, uint32_t cp, char *out) {
  if ((cp < 0x80 && text_is_control(static_cast<uint8_t>(cp))) || cp == HOST_CODEPAGE_NONE) return 0;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  switch (codepage->kind) {
    case HOST_CODEPAGE_CP437: {
      uint8_t byte;
      if (!cp437_from_unicode(cp, &byte)) return 0;
      out[0] = static_cast<char>(byte);
      return 1;
    }
    case HOST_CODEPAGE_SINGLE:
      // The C1 control characters that ISO 8859 puts at 0x80-0x9F are no text.
      if (cp < 0xA0) return 0;
      for (int b = 0x80; b < 256; b++) {
        if (codepage->unicode[b] == cp) {
          out[0] = static_cast<char>(b);
          return 1;
        }
      }
      return 0;
    case HOST_CODEPAGE_UTF8:
      if (cp < 0xA0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
      return cp437_utf8_encode(cp, out);
  }
  return 0;
}

size_t host_codepage_last_length(const HostCodepage *codepage, const char *text, size_t count) {
  if (count == 0) return 0;
  if (codepage->kind != HOST_CODEPAGE_UTF8) return 1;
  size_t start = count - 1;
  while (start > 0 && count - start < 4 && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) start--;
  return count - start;
}
