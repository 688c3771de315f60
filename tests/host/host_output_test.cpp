// The output encoder: the program's text and the data in, the terminal's bytes out.
#include "host/host_output.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/host_keys.h"
#include "output_encoder.h"
#include "support/screen.h"

namespace {

using host_test::Encoder;

using host_test::utf8;

// CP437 to UTF-8 by the C library's own table, as a second opinion.
std::string iconv_cp437(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char *inp = in, *outp = out;
  size_t inleft = 1, outleft = sizeof out;
  size_t result = iconv(cd, &inp, &inleft, &outp, &outleft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return "";
  return std::string(out, sizeof out - outleft);
}

TEST(Cp437, EveryHighByteMatchesTheCLibraryTable) {
  if (iconv_cp437(0xB3).empty()) GTEST_SKIP() << "no IBM437 in iconv";
  for (int b = 0x80; b <= 0xFF; b++) {
    SCOPED_TRACE(b);
    EXPECT_EQ(utf8(cp437_to_unicode(static_cast<uint8_t>(b))), iconv_cp437(static_cast<uint8_t>(b)));
  }
}

TEST(Cp437, KnownCharacters) {
  EXPECT_EQ(cp437_to_unicode(0xB3), 0x2502u);  // │
  EXPECT_EQ(cp437_to_unicode(0xC4), 0x2500u);  // ─
  EXPECT_EQ(cp437_to_unicode(0xDA), 0x250Cu);  // ┌
  EXPECT_EQ(cp437_to_unicode(0xBF), 0x2510u);  // ┐
  EXPECT_EQ(cp437_to_unicode(0xC0), 0x2514u);  // └
  EXPECT_EQ(cp437_to_unicode(0x81), 0x00FCu);  // ü
  EXPECT_EQ(cp437_to_unicode(0xFF), 0x00A0u);
  EXPECT_EQ(cp437_to_unicode(0x01), 0x263Au);  // ☺
  EXPECT_EQ(cp437_to_unicode(0x1F), 0x25BCu);  // ▼
  EXPECT_EQ(cp437_to_unicode(0x7F), 0x2302u);  // ⌂
  EXPECT_EQ(cp437_to_unicode('A'), static_cast<uint32_t>('A'));
}

TEST(Cp437, RoundTripThroughTheEncoderAndTheKeyDecoder) {
  // What the terminal is sent for a byte, typed back, is that byte again.
  for (int b = 0x80; b <= 0xFF; b++) {
    SCOPED_TRACE(b);
    Encoder e;
    std::string sent = e.data(std::string(1, static_cast<char>(b))).bytes();
    uint8_t back = 0;
    ASSERT_TRUE(cp437_from_unicode(cp437_to_unicode(static_cast<uint8_t>(b)), &back));
    EXPECT_EQ(back, b);

    HostKeys keys;
    host_keys_init(&keys, HOST_CHARSET_UTF8);
    host_keys_push(&keys, reinterpret_cast<const uint8_t *>(sent.data()), sent.size(), 0);
    HostKey key;
    ASSERT_EQ(host_keys_next(&keys, 0, false, &key), HOST_KEYS_KEY);
    EXPECT_EQ(key.ch, b);
  }
}

TEST(Cp437, ControlGlyphsAreNeverTyped) {
  for (int b = 0; b < 0x20; b++) {
    uint8_t byte;
    EXPECT_FALSE(cp437_from_unicode(cp437_to_unicode(static_cast<uint8_t>(b)), &byte)) << b;
  }
  uint8_t byte;
  EXPECT_FALSE(cp437_from_unicode(0x2302, &byte));
  EXPECT_FALSE(cp437_from_unicode('a', &byte));
  EXPECT_FALSE(cp437_from_unicode(0x20AC, &byte));  // €
}

TEST(HostOutput, HighBytesRawInCp437ModeTranslatedInUtf8Mode) {
  for (int b = 0x80; b <= 0xFF; b++) {
    SCOPED_TRACE(b);
    std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Encoder(HOST_CHARSET_CP437).program(byte).bytes(), byte);
    EXPECT_EQ(Encoder(HOST_CHARSET_CP437).data(byte).bytes(), byte);
    std::string expected = utf8(cp437_to_unicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(Encoder().program(byte).bytes(), expected);
    EXPECT_EQ(Encoder().data(byte).bytes(), expected);
  }
}

TEST(HostOutput, BoxCharactersOnTheScreen) {
  Encoder e;
  Screen s = render_screen(e.program("\xDA\xC4\xBF\n\xB3 \xB3\n\xC0\xC4\xD9").bytes());
  EXPECT_EQ(s.row(0), "┌─┐");
  EXPECT_EQ(s.row(1), "│ │");
  EXPECT_EQ(s.row(2), "└─┘");
}

TEST(HostOutput, ControlBytesOfDataShowAsStandIns) {
  for (int b = 0; b < 0x20; b++) {
    SCOPED_TRACE(b);
    std::string byte(1, static_cast<char>(b));
    // utf8: the PC's glyph for the byte, one column; NUL blank.
    std::string sent = Encoder().data("a" + byte + "b").bytes();
    EXPECT_EQ(sent, "a" + utf8(cp437_to_unicode(static_cast<uint8_t>(b))) + "b");
    Screen s = render_screen(sent);
    EXPECT_EQ(s.cell(0, 2).text, "b");
    EXPECT_EQ(s.cursor_col, 3);
    EXPECT_EQ(s.cursor_row, 0);
    // cp437: one printable byte.
    std::string raw = Encoder(HOST_CHARSET_CP437).data("a" + byte + "b").bytes();
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(raw[1]), b == 0 ? int(' ') : int(HOST_OUTPUT_CP437_STAND_IN));
  }
  EXPECT_EQ(Encoder().data("\x7f").bytes(), "⌂");
  EXPECT_EQ(Encoder(HOST_CHARSET_CP437).data("\x7f").bytes(), "\xFE");
  EXPECT_EQ(Encoder().data("\x01\x1b[2J").bytes(), "☺←[2J");
}

TEST(HostOutput, ProgramText) {
  struct Case {
    const char *name;
    std::string text;
    std::string sent;
  };
  const Case cases[] = {
      {"lone LF", "a\nb", "a\r\nb"},
      {"CR LF stays", "a\r\nb", "a\r\nb"},
      {"LF LF", "\n\n", "\r\n\r\n"},
      {"LF CR", "\n\r", "\r\n\r"},
      {"CR alone", "ab\rc", "ab\rc"},
      {"backspace", "ab\b", "ab\b"},
      {"form feed",
       "a\x0c"
       "b",
       "a\x1b[2J\x1b[H"
       "b"},
      {"host codes dropped",
       "a\x01\x03\x06"
       "b",
       "ab"},
      {"other controls dropped", std::string("a\x07\x09\x0b\x0e\x1b\x7f\0b", 9), "ab"},
      {"printable ASCII", " ~!", " ~!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encoder().program(c.text).bytes(), c.sent);
    EXPECT_EQ(Encoder(HOST_CHARSET_CP437).program(c.text).bytes(), c.sent);
  }
}

TEST(HostOutput, LineEndsAndClearOnTheScreen) {
  Encoder e;
  Screen s = render_screen(e.program("junk\x0cone\ntwo\r\nthree\rT").bytes());
  EXPECT_EQ(s.row(0), "one");
  EXPECT_EQ(s.row(1), "two");
  EXPECT_EQ(s.row(2), "Three");
}

TEST(HostOutput, EveryColourPairOnTheScreen) {
  for (int bg = 0; bg < 8; bg++) {
    for (int fg = 0; fg < 16; fg++) {
      SCOPED_TRACE(testing::Message() << "fg " << fg << " bg " << bg);
      Encoder e;
      // From another colour, so the change itself is what is tested.
      e.attr(0x1F).program("x").attr(bg * 16 + fg).program("y");
      Screen s = render_screen(e.bytes());
      EXPECT_EQ(s.cell(0, 0).fg, 15);
      EXPECT_EQ(s.cell(0, 0).bg, 1);
      EXPECT_EQ(s.cell(0, 1).fg, fg);
      EXPECT_EQ(s.cell(0, 1).bg, bg);
    }
  }
}

TEST(HostOutput, OnlyChangesAreSent) {
  struct Case {
    const char *name;
    int from, to;
    std::string sgr;
  };
  const Case cases[] = {
      {"same", 0x07, 0x07, ""},
      {"foreground", 0x07, 0x04, "\x1b[31m"},
      {"background", 0x07, 0x17, "\x1b[44m"},
      {"both", 0x07, 0x13, "\x1b[36;44m"},
      {"bold on", 0x07, 0x0F, "\x1b[1m"},
      {"bold on with colour", 0x07, 0x0E, "\x1b[1;33m"},
      {"bold stays", 0x0E, 0x0C, "\x1b[31m"},
      {"bold off resets", 0x0F, 0x07, "\x1b[0;37;40m"},
      {"bold off, other colours", 0x1E, 0x43, "\x1b[0;36;41m"},
      {"blink bit ignored", 0x07, 0x87, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e;
    e.attr(c.from);
    std::string before = e.bytes();
    e.attr(c.to);
    EXPECT_EQ(e.bytes().substr(before.size()), c.sgr);
  }
  EXPECT_EQ(Encoder().attr(0x4E).bytes(), "\x1b[0;1;33;41m");  // the first one says all
}

TEST(HostOutput, ResetLeavesTheTerminalInItsOwnColours) {
  EXPECT_EQ(Encoder().program("a").attr(0x1F).program("b").bytes().substr(1), "\x1b[0;1;37;44mb");
  Encoder e;
  host_output_reset_attr(e.out.get());
  EXPECT_EQ(e.bytes(), "");  // nothing was set
  e.attr(0x07);
  host_output_reset_attr(e.out.get());
  EXPECT_EQ(e.bytes(), "\x1b[0;37;40m\x1b[0m");
}

TEST(HostOutput, FullBufferDrainsAndLosesNothing) {
  Encoder e;
  std::string text;
  for (int i = 0; i < 3 * HOST_OUTPUT_CAPACITY; i++) text += static_cast<char>('a' + i % 26);
  text += "\xB3";
  std::string sent = e.program(text).bytes();
  EXPECT_GE(e.drains, 3);
  EXPECT_EQ(sent, text.substr(0, text.size() - 1) + "│");
}

// A spinner step as the screens send it: "\b", the colour (only sent when it
// changes), a character. The encoder passes every byte of it as it came.
void spinner_step(Encoder &e, int &index) {
  e.program("\b");
  e.attr(0x07);
  e.program(std::string(1, "|/-\\"[index]));
  index = (index + 1) % 4;
}

TEST(HostOutputBackspace, StepsAcrossFlushesStillOverwriteEachOther) {
  Encoder e;
  e.program("ab ");
  int index = 0;
  std::string all;
  for (int i = 0; i < 10; i++) {
    spinner_step(e, index);
    if (i % 3 == 0) host_output_flush(e.out.get());
  }
  all = e.bytes();
  Screen s = render_screen(all);
  EXPECT_EQ(s.row(0), "ab/");  // the tenth step
  EXPECT_EQ(s.cursor_col, 3);
}

// A step whose "\b" is the last byte the buffer takes before it is flushed for the
// character: the two steps after it are still drawn where they belong.
TEST(HostOutputBackspace, StepWhoseCharacterComesAfterAFlush) {
  for (size_t fill = HOST_OUTPUT_CAPACITY - 6; fill <= HOST_OUTPUT_CAPACITY - 1; fill++) {
    SCOPED_TRACE(fill);
    Encoder e;
    e.program(std::string(fill - 1, 'a') + " ");
    int index = 0;
    for (int i = 0; i < 3; i++) {
      e.program("\b");
      e.program(std::string(1, "|/-\\"[index]));
      index = (index + 1) % 4;
    }
    std::string sent = e.bytes();
    ASSERT_GE(sent.size(), fill + 1);
    EXPECT_EQ(sent.substr(0, fill - 1), std::string(fill - 1, 'a'));
    // What the terminal makes of the tail: the last step's character at the blank's place.
    std::string tail = sent.substr(fill - 1);
    std::string shown = " ";
    size_t cursor = 0;
    for (char c : tail) {
      if (c == '\b') {
        if (cursor > 0) cursor--;
      } else {
        if (cursor == shown.size())
          shown += c;
        else
          shown[cursor] = c;
        cursor++;
      }
    }
    EXPECT_EQ(shown, "-");
    EXPECT_EQ(cursor, 1u);
  }
}

TEST(HostOutputBackspace, OtherTextBetweenStepsIsKept) {
  // A hit line between two steps: both steps and the line stay.
  Encoder e;
  int index = 0;
  e.program(" ");
  spinner_step(e, index);
  e.attr(0x00).program("\b \b").attr(0x02).program("1     A          : x\r\n ");
  spinner_step(e, index);
  Screen s = render_screen(e.bytes());
  EXPECT_EQ(s.row(0), "1     A          : x");
  EXPECT_EQ(s.row(1), "/");
}

TEST(HostOutputBackspace, DataIsNeverTakenForASpinnerStep) {
  // "\b" then a '|' that is data, then "\b": nothing is taken out.
  EXPECT_EQ(Encoder().program("x\b").data("|").program("\b").bytes(), "x\b|\b");
  // A step followed by a colour change and "\b" (how a hit erases the spinner).
  EXPECT_EQ(Encoder().program("x\b|").attr(0).program("\b \b").bytes(), "x\b|\x1b[0;30;40m\b \b");
}

TEST(HostOutputBackspace, CancelAfterAStepEndsWhereItWould) {
  // The scan's cancel: eight "\b" after the last step, then "Stopped! ".
  Encoder a;
  int index = 0;
  a.program("Searching 1234567 ");
  for (int i = 0; i < 5; i++) spinner_step(a, index);
  a.program("\b\b\b\b\b\b\b\bStopped! ");
  Screen s = render_screen(a.bytes());
  EXPECT_EQ(s.row(0), "Searching Stopped!");
  EXPECT_EQ(s.cursor_col, 19);
}

}  // namespace

// Plain text for a caller who takes no ANSI: what the program writes, in pieces
// of program text (P), data (D) and colour (A), and the bytes the caller gets.
TEST(HostOutputPlain, ReadsTopToBottomWithoutEscapes) {
  struct Piece {
    char kind;
    std::string text;
  };
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
    std::string sent;
  };
  const Case cases[] = {
      {"colours send nothing", {{'A', "\x1e"}, {'P', "ab"}, {'A', "\x07"}, {'P', "c"}}, "abc"},
      {"a clear ends the row and leaves one blank line",
       {{'P', "one\x0ctwo\n\x0c\x0cthree"}},
       "one\r\n\r\ntwo\r\n\r\nthree"},
      {"a clear first sends no blank line",
       {{'P',
         "\x0c"
         "a"}},
       "a"},
      {"CR over a row's text ends it; LF after it adds nothing",
       {{'P', "ADDing:\r\r\nRecord\r\n"}},
       "ADDing:\r\nRecord\r\n"},
      {"CR LF LF leaves one blank line", {{'P', "a\r\n\nb"}}, "a\r\n\r\nb"},
      {"a line blanked with spaces between CRs sends nothing",
       {{'P', "More? \r"}, {'P', std::string(79, ' ')}, {'P', "\rStopped!"}},
       "More?\r\nStopped!"},
      {"spaces inside a row stay, those at its end go",
       {{'P', "  a "}, {'D', " b  "}, {'P', "\n"}},
       "  a  b\r\n"},
      {"a backspace takes back a held space", {{'P', "Goto: "}, {'P', " \b"}, {'D', "7"}}, "Goto: 7"},
      {"an erase shows the erased characters after a backslash, '/' before new ones",
       {{'P', "Find: "}, {'D', "Kx"}, {'P', "\b \b"}, {'D', "arl"}},
       "Find: Kx\\x/arl"},
      {"a run of erases shows them last first",
       {{'D', "abc"}, {'P', "\b \b\b \b"}, {'D', "d"}, {'P', "\r\n"}},
       "abc\\cb/d\r\n"},
      {"an erased space that was held back shows nothing", {{'D', "a "}, {'P', "\b \b"}, {'D', "b"}}, "ab"},
      {"an erase on an empty row shows nothing", {{'P', "x\r\n\b \b\b\b\bStop"}}, "x\r\nStop"},
      {"an erased UTF-8 character is shown whole", {{'D', "\x82"}, {'P', "\b \b"}}, "\xc3\xa9\\\xc3\xa9"},
      {"box characters become ASCII",
       {{'P', "\xDA\xC4\xC4\xBF\n\xB3 \xB3\n\xC0\xCD\xD9"}},
       "+--+\r\n| |\r\n+=+"},
      {"data keeps its characters", {{'D', "\xC4\xB3"}}, "\xe2\x94\x80\xe2\x94\x82"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Encoder e;
    host_output_set_plain(e.out.get(), true);
    for (const Piece &p : c.pieces) {
      if (p.kind == 'P') e.program(p.text);
      if (p.kind == 'D') e.data(p.text);
      if (p.kind == 'A') e.attr(static_cast<uint8_t>(p.text[0]));
    }
    host_output_reset_attr(e.out.get());
    const std::string sent = e.bytes();
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  }
}

// Plain text whatever the program writes: long rows past what a row keeps for
// its erases, runs of erases past the row's start, clears and line ends at random.
// Nothing sent moves the cursor but CR LF.
TEST(HostOutputPlain, AnyMixStaysPlainLines) {
  const std::string pieces[] = {"\b",
                                " ",
                                "\b \b",
                                "\r",
                                "\n",
                                "\r\n",
                                "\x0c",
                                "a",
                                "\x82",
                                "\xC4",
                                "\x1b",
                                "\x07",
                                std::string(300, 'x'),
                                std::string(40, ' ')};
  uint32_t seed = 12345;
  for (int run = 0; run < 50; run++) {
    SCOPED_TRACE(run);
    Encoder e(run % 2 ? HOST_CHARSET_CP437 : HOST_CHARSET_UTF8);
    host_output_set_plain(e.out.get(), true);
    for (int i = 0; i < 400; i++) {
      seed = seed * 1103515245u + 12345u;
      const std::string &piece = pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
      if ((seed >> 8) & 1)
        e.data(piece);
      else
        e.program(piece);
      if ((seed >> 12) % 7 == 0) e.attr(static_cast<uint8_t>(seed >> 20));
    }
    const std::string sent = e.bytes();
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    EXPECT_EQ(sent.find('\b'), std::string::npos);
    for (size_t at = sent.find('\r'); at != std::string::npos; at = sent.find('\r', at + 1))
      ASSERT_EQ(sent.substr(at, 2), "\r\n");
  }
}
