// CP437, the character set of the program's text and of the tables, and its
// translation to and from Unicode for terminals that speak UTF-8. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode character of a CP437 byte as the IBM PC shows it: 0x20-0x7E are
// ASCII, 0x80-0xFF the PC's letters, box and block characters (0xB3 is U+2502,
// 0xFF the no-break space U+00A0), 0x01-0x1F and 0x7F the PC's glyphs for the
// control bytes (0x01 is U+263A, 0x7F is U+2302). 0x00 is shown blank (U+0020),
// as on the PC: tables written by other software pad fields with NUL.
uint32_t cp437_to_unicode(uint8_t byte);

// The CP437 byte 0x80-0xFF that shows code point cp; false when CP437 has no
// such character. ASCII and the glyphs of the control bytes are never answered:
// a typed character must not turn into a control byte.
bool cp437_from_unicode(uint32_t cp, uint8_t *byte);

// Writes cp as UTF-8 into out (room for 4 bytes); returns the byte count.
size_t cp437_utf8_encode(uint32_t cp, char *out);
