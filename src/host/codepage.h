// The code page of the data the program shows and takes in (a table's text):
// decoding its bytes into Unicode characters for the terminal, and encoding a
// typed character into it. Single-byte code pages are turned into tables of 256
// entries once, with glibc's iconv, when the code page is set; nothing here
// calls iconv afterwards. Pure apart from that start.
#pragma once

#include <cstddef>
#include <cstdint>

enum HostCodepageKind : uint8_t {
  HOST_CODEPAGE_CP437,   // the program's own set: bytes are shown as they are
  HOST_CODEPAGE_SINGLE,  // one byte to a character, through the tables
  HOST_CODEPAGE_UTF8,    // one to four bytes to a character
};

// A decoded unit that is no character: a byte the code page leaves undefined, a
// broken UTF-8 sequence, or a character cut at the end of the text. It shows as
// the terminal's stand-in.
constexpr uint32_t HOST_CODEPAGE_NONE = 0xFFFFFFFF;

// Whether a decoded unit of 0x80 or above is a character to show: not NONE, and not
// one of the C1 control characters 0x80-0x9F.
inline bool host_codepage_is_text(uint32_t cp) { return cp != HOST_CODEPAGE_NONE && cp >= 0xA0; }

struct HostCodepage {
  HostCodepageKind kind;
  char name[24];
  // HOST_CODEPAGE_SINGLE: each byte's character, HOST_CODEPAGE_NONE where the
  // code page has none.
  uint32_t unicode[256];
  // HOST_CODEPAGE_SINGLE: the CP437 byte that shows each byte's character, 0
  // where CP437 has none (ASCII and the control bytes are their own).
  uint8_t cp437[256];
};

// Sets up the code page iconv knows by name ("CP1252", "ISO-8859-1", "UTF-8";
// "CP437" is the program's own table). False, and codepage left as CP437, when
// iconv does not know the name or it is no code page of one byte to a character.
bool host_codepage_init(HostCodepage *codepage, const char *name);
void host_codepage_init_cp437(HostCodepage *codepage);

// Decodes the character at text[0..count) (count >= 1): sets *cp (the byte's
// value for ASCII and the control bytes, HOST_CODEPAGE_NONE for a unit that is
// no character) and returns how many bytes it took (at least 1). A UTF-8
// sequence cut by the end of the text is one unit, HOST_CODEPAGE_NONE.
size_t host_codepage_decode(const HostCodepage *codepage, const uint8_t *text, size_t count, uint32_t *cp);
// Encodes the character cp (0x20 or above, not 0x7F) into out (room for 4
// bytes); returns the byte count, 0 when the code page cannot hold it. Never
// gives a control byte.
size_t host_codepage_encode(const HostCodepage *codepage, uint32_t cp, char *out);
// How many bytes the last character of text[0..count) takes (1 for single-byte
// code pages), so that it can be taken back whole; 0 for an empty text.
size_t host_codepage_last_length(const HostCodepage *codepage, const char *text, size_t count);
