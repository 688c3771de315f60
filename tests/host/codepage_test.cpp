// The data's code page on its way to the terminal and back: decoding table bytes,
// encoding typed characters, the encoder's output in both terminal modes and the
// formatter's widths.
#include "host/codepage.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>

#include "host/cp437.h"
#include "host/host_format.h"
#include "host/host_output.h"
#include "output_encoder.h"

namespace {

using host_test::utf8;

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a void function. When a
// name is refused the failure is recorded and the test runs on, with the CP437 fallback that the
// first test below expects after a refusal.
HostCodepage make(const char *name) {
  HostCodepage codepage{};
  EXPECT_TRUE(host_codepage_init(&codepage, name)) << name;
  return codepage;
}

// What the terminal is sent for data in a code page.
std::string shown(const HostCodepage &codepage, HostCharset charset, const std::string &data) {
  // A fresh encoder for each call keeps state from one case out of the next. The code page is set
  // before the data, since it decides how those bytes are decoded.
  return host_test::Encoder(charset).codepage(&codepage).data(data).bytes();
}

// The attribute has the compiler check the arguments against the format: parameter 3 is the format
// string and the values start at 4. A wrong conversion would otherwise read the va_list with the
// wrong type.
__attribute__((format(printf, 3, 4))) std::string formatted(const HostCodepage &codepage, HostCharset charset,
                                                            const char *format, ...) {
  host_test::Encoder encoder(charset);
  encoder.codepage(&codepage);
  va_list args;
  va_start(args, format);
  encoder.format(format, args);
  va_end(args);
  return encoder.bytes();
}

// One struct is initialised again and again, so each call must set the kind afresh.
TEST(HostCodepage, NamesIconvKnowsAndOnesItDoesNot) {
  HostCodepage codepage{};
  EXPECT_TRUE(host_codepage_init(&codepage, "CP1252"));
  EXPECT_EQ(codepage.kind, HOST_CODEPAGE_SINGLE);
  EXPECT_TRUE(host_codepage_init(&codepage, "UTF-8"));
  EXPECT_EQ(codepage.kind, HOST_CODEPAGE_UTF8);
  EXPECT_TRUE(host_codepage_init(&codepage, "CP437"));
  EXPECT_EQ(codepage.kind, HOST_CODEPAGE_CP437);
  // Unknown to iconv, several bytes to a character, or ASCII not ASCII: refused,
  // and the code page is CP437 after it.
  for (const char *bad : {"NO-SUCH-SET", "UTF-16", "SHIFT_JIS", "EBCDIC-US", ""}) {
    EXPECT_FALSE(host_codepage_init(&codepage, bad)) << bad;
    EXPECT_EQ(codepage.kind, HOST_CODEPAGE_CP437) << bad;
  }
}

TEST(HostCodepage, SingleByteTablesAgreeWithIconv) {
  struct Case {
    const char *codepage;
    uint8_t byte;
    uint32_t cp;
  };
  // An undefined byte such as CP1252's 0x81 decodes to HOST_CODEPAGE_NONE. ISO-8859-1's 0x85 does
  // decode, to the C1 control U+0085; keeping such controls from the terminal is left to the
  // output side, which the test of both terminals covers.
  const Case cases[] = {
      {"CP1252", 0xE9, 0x00E9},     {"CP1252", 0x80, 0x20AC}, {"CP1252", 0x81, HOST_CODEPAGE_NONE},
      {"CP850", 0xA5, 0x00D1},      {"CP850", 0xD5, 0x0131},  {"ISO-8859-1", 0xD1, 0x00D1},
      {"ISO-8859-1", 0x85, 0x0085}, {"CP866", 0x80, 0x0410},  {"CP1250", 0x8A, 0x0160},
      {"CP1251", 0xC0, 0x0410},     {"CP852", 0xA5, 0x0105},  {"ISO-8859-15", 0xA4, 0x20AC},
  };
  for (const Case &c : cases) {
    HostCodepage codepage = make(c.codepage);
    uint8_t byte = c.byte;
    uint32_t cp = 0;
    // The length is 1 even for an undefined byte, so a caller stepping through data by this result
    // always moves on.
    EXPECT_EQ(host_codepage_decode(&codepage, &byte, 1, &cp), 1u);
    EXPECT_EQ(cp, c.cp) << c.codepage << " " << int(c.byte);
  }
}

TEST(HostCodepage, Utf8UnitsWholeBrokenAndCut) {
  HostCodepage codepage = make("UTF-8");
  struct Case {
    const char *name;
    std::string bytes;
    size_t length;
    uint32_t cp;
  };
  // The length says how far to step, and a broken unit covers only the bytes that could still
  // begin a character. After E2 82 an 'A' gives 2, so the 'A' is decoded next as itself. C0 can
  // start nothing, and ED A0 or F4 90 already fail at the second byte, so those give 1. The
  // literals are split before "A" because a hex escape would take it as another digit.
  const Case cases[] = {
      {"ASCII", "a", 1, 'a'},
      {"two bytes", "\xC3\xB1x", 2, 0xF1},
      {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"cut at the end", "\xE2\x82", 2, HOST_CODEPAGE_NONE},
      {"broken second byte",
       "\xC3"
       "A",
       1, HOST_CODEPAGE_NONE},
      {"broken third byte",
       "\xE2\x82"
       "A",
       2, HOST_CODEPAGE_NONE},
      {"stray continuation",
       "\x82"
       "A",
       1, HOST_CODEPAGE_NONE},
      {"overlong", "\xC0\xAF", 1, HOST_CODEPAGE_NONE},
      {"surrogate", "\xED\xA0\x80", 1, HOST_CODEPAGE_NONE},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 1, HOST_CODEPAGE_NONE},
  };
  for (const Case &c : cases) {
    uint32_t cp = 0;
    size_t n = host_codepage_decode(&codepage, reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                    c.bytes.size(), &cp);
    EXPECT_EQ(n, c.length) << c.name;
    EXPECT_EQ(cp, c.cp) << c.name;
  }
}

TEST(HostCodepage, TypedCharactersIntoTheCodePage) {
  struct Case {
    const char *codepage;
    uint32_t cp;
    std::string bytes;  // "" when the code page cannot hold it
  };
  // Being in the code page is not enough: control characters are refused too, as with ESC, DEL and
  // U+0085, although ISO-8859-1 has a byte for the last. CP437 takes the Greek beta as E1, the
  // byte it shares with the sharp s.
  const Case cases[] = {
      {"CP1252", 0xFC, "\xFC"},
      {"CP1252", 0x20AC, "\x80"},
      {"CP1252", 0x0410, ""},
      {"CP437", 0xFC, "\x81"},
      {"CP437", 0x20AC, ""},
      {"CP437", 0x03B2, "\xE1"},
      {"CP866", 0x0416, "\x86"},
      {"CP866", 0xFC, ""},
      {"ISO-8859-1", 0x85, ""},
      {"UTF-8", 0xFC, "\xC3\xBC"},
      {"UTF-8", 0x20AC, "\xE2\x82\xAC"},
      {"UTF-8", 0x85, ""},
      {"UTF-8", 0xD800, ""},
      {"CP1252", 'a', "a"},
      {"UTF-8", 0x1B, ""},
      {"CP1252", 0x7F, ""},
      {"CP850", 0x263A, ""},
  };
  for (const Case &c : cases) {
    HostCodepage codepage = make(c.codepage);
    // Four bytes hold the longest UTF-8 character. No terminator is counted on: the string is
    // built from the returned length, and 0 gives the "" of a refused character.
    char out[4];
    size_t n = host_codepage_encode(&codepage, c.cp, out);
    EXPECT_EQ(std::string(out, n), c.bytes) << c.codepage << " U+" << std::hex << c.cp;
  }
}

TEST(HostCodepage, TakingBackTheLastCharacter) {
  HostCodepage utf8_page = make("UTF-8");
  HostCodepage cp1252 = make("CP1252");
  // Characters of 1, 2 and 3 bytes, so the prefixes of 1, 3 and 6 bytes each end on a whole
  // character. In CP1252 the same six bytes are six characters, and one byte is taken back.
  const std::string text = "a\xC3\xBC\xE2\x82\xAC";
  EXPECT_EQ(host_codepage_last_length(&utf8_page, text.data(), text.size()), 3u);
  EXPECT_EQ(host_codepage_last_length(&utf8_page, text.data(), 3), 2u);
  EXPECT_EQ(host_codepage_last_length(&utf8_page, text.data(), 1), 1u);
  EXPECT_EQ(host_codepage_last_length(&utf8_page, text.data(), 0), 0u);
  EXPECT_EQ(host_codepage_last_length(&cp1252, text.data(), text.size()), 1u);
}

TEST(HostCodepage, DataReachesBothTerminals) {
  const std::string sq = utf8(HOST_OUTPUT_UTF8_STAND_IN);
  const std::string cp437_sq(1, static_cast<char>(HOST_OUTPUT_CP437_STAND_IN));
  struct Case {
    const char *name;
    const char *codepage;
    std::string data;
    std::string utf8_terminal;
    std::string cp437_terminal;
  };
  const Case cases[] = {
      {"CP1252 letters", "CP1252",
       "M\xFCller \xD1"
       "and\xFA",
       "M\xC3\xBCller \xC3\x91\x61nd\xC3\xBA",
       "M\x81ller \xA5"
       "and\xA3"},
      {"CP1252 euro and an undefined byte", "CP1252", "\x80\x81", utf8(0x20AC) + sq, cp437_sq + cp437_sq},
      {"ISO-8859-1 C1 controls are no text", "ISO-8859-1", "\x85\x9B", sq + sq, cp437_sq + cp437_sq},
      {"CP866 Cyrillic", "CP866", "\x80\x81", utf8(0x410) + utf8(0x411), cp437_sq + cp437_sq},
      {"CP850 box and letters", "CP850", "\xC4\xA5", utf8(0x2500) + utf8(0xD1), "\xC4\xA5"},
      {"control bytes as CP437's glyphs", "CP1252", "\x1b[2J", utf8(0x2190) + "[2J", cp437_sq + "[2J"},
      {"NUL shows blank", "CP1252", std::string("a\0b", 3), "a b", "a b"},
      {"UTF-8 letters", "UTF-8", "M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC",
       "M\x81ller " + cp437_sq},
      {"UTF-8 broken and cut", "UTF-8",
       "\xC3"
       "A\xE2\x82",
       sq + "A" + sq, cp437_sq + "A" + cp437_sq},
      {"UTF-8 C1 control", "UTF-8",
       "\xC2\x9B"
       "1m",
       sq + "1m", cp437_sq + "1m"},
      {"UTF-8 escape", "UTF-8", "\x1b", utf8(0x2190), cp437_sq},
  };
  for (const Case &c : cases) {
    HostCodepage codepage = make(c.codepage);
    EXPECT_EQ(shown(codepage, HOST_CHARSET_UTF8, c.data), c.utf8_terminal) << c.name;
    EXPECT_EQ(shown(codepage, HOST_CHARSET_CP437, c.data), c.cp437_terminal) << c.name;
  }
}

TEST(HostCodepage, WidthsCountCharactersOfUtf8Data) {
  HostCodepage utf8_page = make("UTF-8");
  HostCodepage cp1252 = make("CP1252");
  const std::string sq = utf8(HOST_OUTPUT_UTF8_STAND_IN);
  // "Ñandú" is 7 bytes and 5 characters.
  EXPECT_EQ(formatted(utf8_page, HOST_CHARSET_UTF8, "[%-7.7s]", "\xC3\x91\x61nd\xC3\xBA"),
            "[\xC3\x91\x61nd\xC3\xBA  ]");
  // Precision cuts between characters: three of them are the four bytes C3 91 61 6E. Cutting at
  // three bytes would lose the "n".
  EXPECT_EQ(formatted(utf8_page, HOST_CHARSET_UTF8, "[%-3.3s]", "\xC3\x91\x61nd\xC3\xBA"), "[\xC3\x91\x61n]");
  // Padding is worked out from the characters, not the bytes: 6 less 5 leaves one space, where the
  // 7 bytes would have left none.
  EXPECT_EQ(formatted(utf8_page, HOST_CHARSET_CP437, "[%6s]", "\xC3\x91\x61nd\xC3\xBA"),
            "[ \xA5"
            "and\xA3]");
  // A value whose last character was cut when it was stored: one stand-in, one column.
  EXPECT_EQ(formatted(utf8_page, HOST_CHARSET_UTF8, "[%-4s]", "ab\xE2\x82"), "[ab" + sq + " ]");
  // Three euros take 9 of the 12 bytes, so a precision may reach well past its own number in
  // bytes.
  EXPECT_EQ(
      formatted(utf8_page, HOST_CHARSET_UTF8, "[%-3.3s]", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"),
      "[" + utf8(0x20AC) + utf8(0x20AC) + utf8(0x20AC) + "]");
  // One byte to a character: bytes are columns.
  EXPECT_EQ(formatted(cp1252, HOST_CHARSET_UTF8, "[%-4.3s]",
                      "\xD1"
                      "and\xFA"),
            "[\xC3\x91\x61n ]");
}

}  // namespace
