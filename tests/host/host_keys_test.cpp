// Key decoding: bytes and their arrival times in, keys out.
#include "host/host_keys.h"
#include "screen/host_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the program receives from a run of bytes that all came at once, after the
// input has gone quiet long enough for every key to settle.
std::string decode_settled(const std::string &bytes, HostCharset charset = HOST_CHARSET_UTF8,
                           std::vector<bool> *from_sequence = nullptr) {
  HostKeys keys;
  host_keys_init(&keys, charset);
  std::string out;
  size_t at = 0;
  uint64_t now = 1000;
  for (;;) {
    at += host_keys_push(&keys, reinterpret_cast<const uint8_t *>(bytes.data()) + at, bytes.size() - at, now);
    HostKey key;
    HostKeysResult result = host_keys_next(&keys, now, false, &key);
    if (result == HOST_KEYS_KEY) {
      out += static_cast<char>(key.ch);
      if (from_sequence) from_sequence->push_back(key.from_sequence);
      continue;
    }
    if (result == HOST_KEYS_PARTIAL) {
      now += HOST_KEYS_ESC_MS + 1;  // time passes; nothing else comes
      continue;
    }
    if (at == bytes.size()) break;
  }
  return out;
}

const std::string HOME(1, HOST_KEY_HOME);
const std::string END(1, HOST_KEY_END);
const std::string LEFT(1, HOST_KEY_LEFT);
const std::string RIGHT(1, HOST_KEY_RIGHT);
const std::string DELETE(1, HOST_KEY_DELETE);

// The keys a sequence can give.
bool navigation_key(char key) {
  return key == '-' || key == '+' || key == HOST_KEY_HOME || key == HOST_KEY_END || key == HOST_KEY_LEFT ||
         key == HOST_KEY_RIGHT || key == HOST_KEY_DELETE;
}

struct KeyCase {
  const char *name;
  std::string bytes;
  std::string keys;
};

TEST(HostKeys, EscapeSequencesBecomeOneKeyOrNothing) {
  const KeyCase cases[] = {
      {"up", "\x1b[A", "-"},
      {"down", "\x1b[B", "+"},
      {"right", "\x1b[C", RIGHT},
      {"left", "\x1b[D", LEFT},
      {"home", "\x1b[H", HOME},
      {"end", "\x1b[F", END},
      {"home, application mode", "\x1bOH", HOME},
      {"end, application mode", "\x1bOF", END},
      {"home, rxvt", "\x1b[7~", HOME},
      {"end, rxvt", "\x1b[8~", END},
      {"ctrl home", "\x1b[1;5H", HOME},
      {"shift end, vt", "\x1b[4;2~", END},
      {"up, application mode", "\x1bOA", "-"},
      {"down, application mode", "\x1bOB", "+"},
      {"right, application mode", "\x1bOC", RIGHT},
      {"left, application mode", "\x1bOD", LEFT},
      {"page up", "\x1b[5~", "-"},
      {"page down", "\x1b[6~", "+"},
      {"insert", "\x1b[2~", ""},
      {"delete key", "\x1b[3~", DELETE},
      {"shift delete key", "\x1b[3;2~", DELETE},
      {"home, vt", "\x1b[1~", HOME},
      {"end, vt", "\x1b[4~", END},
      {"page up, SyncTERM", "\x1b[V", "-"},
      {"page down, SyncTERM", "\x1b[U", "+"},
      {"end, SyncTERM", "\x1b[K", END},
      {"SyncTERM's keys back to back", "\x1b[V\x1b[U\x1b[K\x1b[H", "-+" + END + HOME},
      {"F1 SS3", "\x1bOP", ""},
      {"F4 SS3", "\x1bOS", ""},
      {"F5", "\x1b[15~", ""},
      {"F12", "\x1b[24~", ""},
      {"linux console F1", "\x1b[[A", ""},
      {"linux console F5", "\x1b[[E", ""},
      {"ctrl up", "\x1b[1;5A", "-"},
      {"shift down", "\x1b[1;2B", "+"},
      {"ctrl page up", "\x1b[5;5~", "-"},
      {"ctrl page down", "\x1b[6;5~", "+"},
      {"ctrl right", "\x1b[1;5C", RIGHT},
      {"modifier in SS3", "\x1bO5A", "-"},
      {"unknown CSI with intermediate", "\x1b[1 q", ""},
      {"between letters", "a\x1b[Ab", "a-b"},
      {"sequences back to back", "\x1b[A\x1b[B\x1b[C\x1b[6~", "-+" + RIGHT + "+"},
      {"add right is not started by Up", "\x1b[A", "-"},
      {"letters of a sequence never leak", "\x1b[1;5D\x1bOQ\x1b[[B\x1b[17~", LEFT},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> seq;
    EXPECT_EQ(decode_settled(c.bytes, HOST_CHARSET_UTF8, &seq), c.keys);
    // In this table '-', '+', Home and End only ever come from sequences, letters never.
    for (size_t i = 0; i < c.keys.size() && i < seq.size(); i++) {
      EXPECT_EQ(seq[i], navigation_key(c.keys[i])) << i;
    }
  }
}

TEST(HostKeys, TypedMinusAndPlusAreNoSequence) {
  std::vector<bool> seq;
  EXPECT_EQ(decode_settled("-+\x1b[A", HOST_CHARSET_UTF8, &seq), "-+-");
  EXPECT_EQ(seq, (std::vector<bool>{false, false, true}));
}

TEST(HostKeys, EnterInEveryForm) {
  const KeyCase cases[] = {
      {"CR", "\r", "\r"},
      {"LF", "\n", "\r"},
      {"CR LF", "\r\n", "\r"},
      {"CR NUL", std::string("\r\0", 2), "\r"},
      {"two Enters", "\r\r", "\r\r"},
      {"CR LF twice", "\r\n\r\n", "\r\r"},
      {"LF LF", "\n\n", "\r\r"},
      {"LF CR", "\n\r", "\r\r"},
      {"NUL alone", std::string("a\0b", 3), "ab"},
      {"only NULs", std::string("\0\0", 2), ""},
      {"CR then a letter", "\rx", "\rx"},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_settled(c.bytes), c.keys);
    EXPECT_EQ(decode_settled(c.bytes, HOST_CHARSET_CP437), c.keys);
  }
}

TEST(HostKeys, LineFeedLongAfterCarriageReturnIsAnotherEnter) {
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  HostKey key;
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\r"), 1, 100);
  ASSERT_EQ(host_keys_next(&keys, 100, false, &key), HOST_KEYS_KEY);
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\n"), 1, 2000);
  ASSERT_EQ(host_keys_next(&keys, 2000, false, &key), HOST_KEYS_KEY);
  EXPECT_EQ(key.ch, '\r');
}

TEST(HostKeys, LoneEscapeIsSettledByTime) {
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  HostKey key;
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\x1b"), 1, 1000);
  EXPECT_EQ(host_keys_next(&keys, 1000, false, &key), HOST_KEYS_PARTIAL);
  EXPECT_EQ(host_keys_next(&keys, 1000 + HOST_KEYS_ESC_MS, false, &key), HOST_KEYS_PARTIAL);
  EXPECT_GE(host_keys_settle_ms(&keys, 1000), 1);
  ASSERT_EQ(host_keys_next(&keys, 1000 + HOST_KEYS_ESC_MS + 1, false, &key), HOST_KEYS_KEY);
  EXPECT_EQ(key.ch, 27);
  EXPECT_FALSE(key.from_sequence);
  EXPECT_EQ(host_keys_next(&keys, 5000, false, &key), HOST_KEYS_NONE);
}

TEST(HostKeys, SequenceSplitAcrossReadsWithinTheTimeIsOneKey) {
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  HostKey key;
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\x1b"), 1, 1000);
  EXPECT_EQ(host_keys_next(&keys, 1010, false, &key), HOST_KEYS_PARTIAL);
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("["), 1, 1020);
  EXPECT_EQ(host_keys_next(&keys, 1020, false, &key), HOST_KEYS_PARTIAL);
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("A"), 1, 1030);
  ASSERT_EQ(host_keys_next(&keys, 1030, false, &key), HOST_KEYS_KEY);
  EXPECT_EQ(key.ch, '-');
  EXPECT_TRUE(key.from_sequence);
}

TEST(HostKeys, EscapeThenLateBytesAreSeparateKeys) {
  // ESC, then "[A" typed by hand well after it: Escape, '[' and 'A', even when
  // nobody asked for a key in between.
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\x1b"), 1, 1000);
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("[A"), 2, 1500);
  std::string out;
  HostKey key;
  while (host_keys_next(&keys, 1500, false, &key) == HOST_KEYS_KEY) out += static_cast<char>(key.ch);
  EXPECT_EQ(out, "\x1b[A");
}

TEST(HostKeys, IncompleteSequenceIsDroppedOnceSettled) {
  EXPECT_EQ(decode_settled("\x1b["), "");
  EXPECT_EQ(decode_settled("\x1b[1;5"), "");
  EXPECT_EQ(decode_settled("\x1bO"), "");
  EXPECT_EQ(decode_settled("\x1b[["), "");
}

TEST(HostKeys, EscapeBeforeAByteThatStartsNoSequence) {
  const KeyCase cases[] = {
      {"letter", "\x1bx", "\x1bx"},
      {"two escapes", "\x1b\x1b", "\x1b\x1b"},
      {"escape then a sequence", "\x1b\x1b[A", "\x1b-"},
      {"escape then enter", "\x1b\r", "\x1b\r"},
      // A control byte breaks a sequence: the part before it goes, the byte stays.
      {"broken CSI", "\x1b[1\rx", "\rx"},
      {"broken linux F-key", "\x1b[[\r", "\r"},
      // A NUL is no key: a report it breaks is a garbled answer, dropped whole.
      {"a NUL inside a cursor report", std::string("\x1b[5\0;2Rx", 8), "x"},
      {"a NUL and no final byte in the bound", std::string("\x1b[5\0", 4) + std::string(40, ';') + "x", ""},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_settled(c.bytes), c.keys);
  }
}

TEST(HostKeys, EndOfInputSettlesAtOnce) {
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  HostKey key;
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\x1b"), 1, 1000);
  ASSERT_EQ(host_keys_next(&keys, 1000, true, &key), HOST_KEYS_KEY);
  EXPECT_EQ(key.ch, 27);
  host_keys_push(&keys, reinterpret_cast<const uint8_t *>("\xc3"), 1, 1000);
  EXPECT_EQ(host_keys_next(&keys, 1000, true, &key), HOST_KEYS_NONE);
}

TEST(HostKeys, Utf8CharactersArriveAsCp437) {
  const KeyCase cases[] = {
      {"e acute", "\xc3\xa9", "\x82"},
      {"box vertical", "\xe2\x94\x82", "\xb3"},
      {"full block", "\xe2\x96\x88", "\xdb"},
      {"no-break space", "\xc2\xa0", "\xff"},
      {"pound", "\xc2\xa3", "\x9c"},
      {"mixed",
       "a\xc3\xbc"
       "b",
       "a\x81"
       "b"},
      {"greek beta as sharp s", "\xce\xb2", "\xe1"},
      {"not in CP437: euro", "\xe2\x82\xac", ""},
      {"not in CP437: CJK", "\xe4\xb8\xad", ""},
      {"not in CP437: emoji", "\xf0\x9f\x98\x80", ""},
      {"smiley glyph is no control key", "\xe2\x98\xba", ""},
      {"house glyph is no DEL", "\xe2\x8c\x82", ""},
      {"stray continuation",
       "\x80"
       "a",
       "a"},
      {"lead without continuation",
       "\xc3"
       "a",
       "a"},
      {"truncated three-byte",
       "\xe2\x94"
       "a",
       "a"},
      {"overlong slash", "\xc0\xaf", ""},
      {"overlong three-byte", "\xe0\x80\xaf", ""},
      {"overlong four-byte", "\xf0\x80\x80\xaf", ""},
      {"surrogate", "\xed\xa0\x80", ""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", ""},
      {"never valid F5", "\xf5\x80\x80\x80", ""},
      {"never valid FF",
       "\xff"
       "b",
       "b"},
      {"incomplete at the end", "x\xc3", "x"},
  };
  for (const KeyCase &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_settled(c.bytes), c.keys);
  }
}

TEST(HostKeys, Cp437ModePassesHighBytes) {
  std::string all;
  for (int b = 0x80; b <= 0xFF; b++) all += static_cast<char>(b);
  EXPECT_EQ(decode_settled(all, HOST_CHARSET_CP437), all);
  EXPECT_EQ(decode_settled("\x1b[A\x82", HOST_CHARSET_CP437), "-\x82");
}

TEST(HostKeys, ControlKeysAndDeletePassAsThemselves) {
  EXPECT_EQ(decode_settled("\x08\x7f\x03\x09"), "\x08\x7f\x03\x09");
}

TEST(HostKeys, QueueTakesOnlyWhatFits) {
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  std::string many(HOST_KEYS_QUEUE + 10, 'k');
  EXPECT_EQ(host_keys_push(&keys, reinterpret_cast<const uint8_t *>(many.data()), many.size(), 0),
            static_cast<size_t>(HOST_KEYS_QUEUE));
  EXPECT_EQ(host_keys_room(&keys), 0u);
  HostKey key;
  EXPECT_EQ(host_keys_next(&keys, 0, false, &key), HOST_KEYS_KEY);
  EXPECT_EQ(host_keys_room(&keys), 1u);
}

TEST(HostKeys, AnyCompletedSequenceGivesAtMostAnArrowHomeOrEndKey) {
  // ESC [ p f for every parameter byte p and every final byte f, and ESC O f.
  for (int p = 0x30; p <= 0x3F; p++) {
    for (int f = 0x40; f <= 0x7E; f++) {
      std::string csi = "\x1b[";
      csi += static_cast<char>(p);
      csi += static_cast<char>(f);
      std::string out = decode_settled(csi);
      EXPECT_TRUE(out.empty() || (out.size() == 1 && navigation_key(out[0]))) << csi.substr(1);
    }
  }
  for (int f = 0x40; f <= 0x7E; f++) {
    std::string ss3 = "\x1bO";
    ss3 += static_cast<char>(f);
    std::string out = decode_settled(ss3);
    EXPECT_TRUE(out.empty() || (out.size() == 1 && navigation_key(out[0]))) << ss3.substr(1);
  }
}

TEST(HostKeys, ArbitraryBytesNeverHang) {
  // Every pair of bytes after ESC and after a UTF-8 lead settles into keys.
  for (int a = 0; a < 256; a++) {
    for (int b = 0; b < 256; b += 7) {
      for (const char *lead : {"\x1b", "\x1b[", "\xe2", "\xf0\x9f"}) {
        std::string bytes = lead;
        bytes += static_cast<char>(a);
        bytes += static_cast<char>(b);
        std::string out = decode_settled(bytes);
        EXPECT_LE(out.size(), 3u);
      }
    }
  }
}

}  // namespace

namespace {

// A sequence too long to be a key is dropped whole: neither its leftover
// parameters nor its final byte arrive as typed keys (the final 'A' once started Add).
TEST(HostKeys, OverlongSequenceIsDroppedWithItsFinalByte) {
  const std::string overlong = "\x1b[" + std::string(40, '1') + "A";
  const std::string plus_run = "\x1b[" + std::string(40, '+') + "A";
  EXPECT_EQ(decode_settled(overlong + "N"), "N");
  EXPECT_EQ(decode_settled(plus_run + "N"), "N");
  EXPECT_EQ(decode_settled(overlong + "\x1b[A"), "-");

  // The same bytes one at a time, each read on its own.
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_UTF8);
  std::string out;
  uint64_t now = 1000;
  for (char ch : overlong + "N") {
    uint8_t byte = static_cast<uint8_t>(ch);
    ASSERT_EQ(host_keys_push(&keys, &byte, 1, now), 1u);
    HostKey key;
    while (host_keys_next(&keys, now, false, &key) == HOST_KEYS_KEY) out += static_cast<char>(key.ch);
  }
  EXPECT_EQ(out, "N");
}

}  // namespace

namespace {

std::string queued(const HostKeys &keys) {
  return std::string(reinterpret_cast<const char *>(keys.bytes), keys.count);
}

TEST(HostKeys, CursorReportsAreTakenOutAndTheKeysAroundThemKept) {
  struct Case {
    const char *name;
    std::string bytes;
    bool found;
    int row, column;
    std::string left;
  };
  const Case cases[] = {
      {"alone", "\x1b[12;40R", true, 12, 40, ""},
      {"keys before and after", "ab\x1b[1;3Rc\r", true, 1, 3, "abc\r"},
      {"empty numbers mean 1", "\x1b[;R", true, 1, 1, ""},
      {"the first of two", "\x1b[5;2R\x1b[999;80R", true, 5, 2, "\x1b[999;80R"},
      {"half a report waits", "x\x1b[12;4", false, 0, 0, "x\x1b[12;4"},
      {"a key's sequence is no report", "\x1b[A\x1b[5~", false, 0, 0, "\x1b[A\x1b[5~"},
      {"one number is no report", "\x1b[12R", false, 0, 0, "\x1b[12R"},
      {"a number too big", "\x1b[99999999;1R", false, 0, 0, "\x1b[99999999;1R"},
      {"after garbage", "\x1b[1;2;3R\x1b[7;8R", true, 7, 8, "\x1b[1;2;3R"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HostKeys keys;
    host_keys_init(&keys, HOST_CHARSET_UTF8);
    host_keys_push(&keys, reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), 100);
    uint16_t row = 0, column = 0;
    EXPECT_EQ(host_keys_take_report(&keys, &row, &column), c.found);
    if (c.found) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
    EXPECT_EQ(queued(keys), c.left);
  }
}

TEST(HostKeys, ALateCursorReportIsNoKey) {
  EXPECT_EQ(decode_settled("a\x1b[24;80Rb"), "ab");
  EXPECT_EQ(decode_settled("\x1b[1;2R", HOST_CHARSET_CP437), "");
}

TEST(HostKeys, EveryCharacterCarriesItsCodePoint) {
  struct Case {
    const char *name;
    HostCharset charset;
    bool all_characters;
    std::string bytes;
    std::vector<std::pair<int, uint32_t>> keys;  // ch and cp
  };
  const Case cases[] = {
      {"ASCII", HOST_CHARSET_UTF8, false, "a\r", {{'a', 'a'}, {'\r', '\r'}}},
      {"UTF-8 with a CP437 byte", HOST_CHARSET_UTF8, false, "\xC3\xBC", {{0x81, 0xFC}}},
      {"UTF-8 that CP437 lacks is dropped",
       HOST_CHARSET_UTF8,
       false,
       "\xE2\x82\xAC"
       "x",
       {{'x', 'x'}}},
      {"... or handed over when asked",
       HOST_CHARSET_UTF8,
       true,
       "\xE2\x82\xAC"
       "x",
       {{0, 0x20AC}, {'x', 'x'}}},
      {"a CP437 terminal's byte", HOST_CHARSET_CP437, true, "\x81\xA5", {{0x81, 0xFC}, {0xA5, 0xD1}}},
      {"a CP437 terminal's control byte", HOST_CHARSET_CP437, true, "\x01", {{1, 1}}},
      {"sequences have none", HOST_CHARSET_UTF8, true, "\x1b[A", {{'-', 0}}},
      // A BBS that converts only the output hands a UTF-8 caller's keys over as
      // typed: UTF-8 is UTF-8 on a CP437 door too.
      {"UTF-8 on a CP437 door", HOST_CHARSET_CP437, false, "f\xC3\xA9", {{'f', 'f'}, {0x82, 0xE9}}},
      {"UTF-8 that CP437 lacks on a CP437 door is dropped",
       HOST_CHARSET_CP437,
       false,
       "\xE2\x82\xAC"
       "x",
       {{'x', 'x'}}},
      {"... or handed over when asked", HOST_CHARSET_CP437, true, "\xE2\x82\xAC", {{0, 0x20AC}}},
      // What starts no whole UTF-8 character is the CP437 terminal's own.
      {"a CP437 lead byte before no continuation",
       HOST_CHARSET_CP437,
       false,
       "\xC3"
       "A",
       {{0xC3, 0x251C}, {'A', 'A'}}},
      {"a CP437 pair that would be overlong",
       HOST_CHARSET_CP437,
       false,
       "\xC0\x80",
       {{0xC0, 0x2514}, {0x80, 0xC7}}},
      {"three bytes cut short",
       HOST_CHARSET_CP437,
       false,
       "\xE2\x94"
       "A",
       {{0xE2, 0x393}, {0x94, 0xF6}, {'A', 'A'}}},
      {"a CP437 lead byte at the end", HOST_CHARSET_CP437, false, "x\xC3", {{'x', 'x'}, {0xC3, 0x251C}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HostKeys keys;
    host_keys_init(&keys, c.charset);
    keys.all_characters = c.all_characters;
    host_keys_push(&keys, reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), 100);
    std::vector<std::pair<int, uint32_t>> got;
    HostKey key;
    while (host_keys_next(&keys, 1000, true, &key) == HOST_KEYS_KEY) got.push_back({key.ch, key.cp});
    EXPECT_EQ(got, c.keys);
  }
}

// A CP437 caller's two characters typed one after the other are two keys, even where
// their bytes together would be UTF-8 ("├" then "é" is no "Â"): only bytes that come
// within the settling time of the first make one character.
TEST(HostKeys, Cp437KeysTypedApartAreNoUtf8) {
  HostKeys keys;
  host_keys_init(&keys, HOST_CHARSET_CP437);
  const uint8_t first = 0xC3, second = 0x82;
  host_keys_push(&keys, &first, 1, 100);
  HostKey key;
  EXPECT_EQ(host_keys_next(&keys, 100, false, &key), HOST_KEYS_PARTIAL);
  host_keys_push(&keys, &second, 1, 100 + HOST_KEYS_ESC_MS + 50);
  std::vector<std::pair<int, uint32_t>> got;
  while (host_keys_next(&keys, 100 + HOST_KEYS_ESC_MS + 50, false, &key) == HOST_KEYS_KEY)
    got.push_back({key.ch, key.cp});
  EXPECT_EQ(got, (std::vector<std::pair<int, uint32_t>>{{0xC3, 0x251C}, {0x82, 0xE9}}));
}

}  // namespace
