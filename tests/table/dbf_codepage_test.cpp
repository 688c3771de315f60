// The table's code page: names, .cpg files and the language-driver byte.
#include "table/dbf_codepage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/dbf_builder.h"

namespace {

// Pins down how a table's text encoding is settled and then used. A name or a language-driver byte
// resolves to a DbfCodepage, dbf_codepage_choose ranks the option, the .cpg text and the byte, and
// dbf_codepage_read_cpg fetches that text from beside the table. The later tests take a code page
// to shorten text at a character boundary and to fold letter case. This helper joins the name and
// the utf8 flag into one string, so a row of the name table fails when either is wrong.
std::string named(const std::string &text) {
  DbfCodepage codepage{};
  if (!dbf_codepage_from_name(text.data(), text.size(), &codepage)) return "(unknown)";
  return std::string(codepage.name) + (codepage.utf8 ? " utf8" : "");
}

TEST(DbfCodepage, NamesAsSysopsAndGisToolsWriteThem) {
  struct Case {
    const char *text;
    const char *name;
  };
  const Case cases[] = {
      {"UTF-8", "UTF-8 utf8"},
      {"utf8", "UTF-8 utf8"},
      {"65001", "UTF-8 utf8"},
      {" UTF-8 \r\n", "UTF-8 utf8"},
      {"1252", "CP1252"},
      {"ANSI 1252", "CP1252"},
      {"ansi1252", "CP1252"},
      {"CP1252", "CP1252"},
      {"windows-1252", "CP1252"},
      {"Windows_1252", "CP1252"},
      {"ISO-8859-1", "ISO-8859-1"},
      {"iso8859_1", "ISO-8859-1"},
      {"8859_1", "ISO-8859-1"},
      {"88591", "ISO-8859-1"},
      {"ISO 8859-15", "ISO-8859-15"},
      {"latin1", "ISO-8859-1"},
      {"Latin-2", "ISO-8859-2"},
      {"latin9", "ISO-8859-15"},
      {"850", "CP850"},
      {"IBM850", "CP850"},
      {"437", "CP437"},
      {"OEM 866", "CP866"},
      {"cp1251", "CP1251"},
      {"28591", "ISO-8859-1"},
      {"KOI8-R", "KOI8-R"},
      {"koi8_u", "KOI8-U"},
      // Not code pages this program knows.
      {"", "(unknown)"},
      {"   ", "(unknown)"},
      {"1253x", "(unknown)"},
      {"932", "(unknown)"},
      {"ISO-8859-12", "(unknown)"},
      {"ISO-8859-17", "(unknown)"},
      {"latin0", "(unknown)"},
      {"EBCDIC", "(unknown)"},
      {"UTF-16", "(unknown)"},
      {"12520", "(unknown)"},
      {"1252\x01", "(unknown)"},
      {"ANSI", "(unknown)"},
  };
  // The quotes in the failure message make rows of blanks or of no text at all visible.
  for (const Case &c : cases) EXPECT_EQ(named(c.text), c.name) << "'" << c.text << "'";
  // A text longer than any name is none, however it starts.
  EXPECT_EQ(named(std::string("1252") + std::string(40, ' ') + "x"), "(unknown)");
}

TEST(DbfCodepage, LanguageDriverBytes) {
  struct Case {
    uint8_t byte;
    const char *name;
  };
  const Case cases[] = {
      {0x01, "CP437"}, {0x02, "CP850"},  {0x03, "CP1252"}, {0x57, "CP1252"}, {0x64, "CP852"},
      {0x65, "CP866"}, {0xC8, "CP1250"}, {0xC9, "CP1251"}, {0x26, "CP866"},  {0x1F, "CP852"},
      {0x00, nullptr}, {0x13, nullptr},  {0x4D, nullptr},  {0xFF, nullptr},
  };
  for (const Case &c : cases) {
    DbfCodepage codepage{};
    bool known = dbf_codepage_from_language(c.byte, &codepage);
    // The cast prints the byte as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(known, c.name != nullptr) << int(c.byte);
    // EXPECT_EQ does not stop the test, so this guard keeps EXPECT_STREQ away from a name that was
    // not filled in or not expected.
    if (known && c.name) {
      EXPECT_STREQ(codepage.name, c.name) << int(c.byte);
    }
  }
}

TEST(DbfCodepage, OptionThenCpgThenLanguageThenCp437) {
  struct Case {
    const char *name;
    const char *option;
    // Null stands for no .cpg text at all, "" for a text that is there but empty. Only the second
    // sets cpg_unknown, though both end at CP437 when the byte is 0x00.
    const char *cpg;
    uint8_t language;
    const char *codepage;
    DbfCodepageSource source;
    bool cpg_unknown;
  };
  const Case cases[] = {
      {"option wins", "latin1", "UTF-8", 0x03, "ISO-8859-1", DBF_CODEPAGE_FROM_OPTION, false},
      {"cpg before the byte", nullptr, "UTF-8\n", 0x03, "UTF-8", DBF_CODEPAGE_FROM_CPG, false},
      {"the byte", nullptr, nullptr, 0x64, "CP852", DBF_CODEPAGE_FROM_LANGUAGE, false},
      {"nothing", nullptr, nullptr, 0x00, "CP437", DBF_CODEPAGE_FROM_DEFAULT, false},
      {"unknown cpg: CP437, not the byte", nullptr, "Klingon", 0x02, "CP437", DBF_CODEPAGE_FROM_DEFAULT,
       true},
      {"unknown cpg, then CP437", nullptr, "Klingon", 0x00, "CP437", DBF_CODEPAGE_FROM_DEFAULT, true},
      {"empty cpg", nullptr, "", 0x00, "CP437", DBF_CODEPAGE_FROM_DEFAULT, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // strlen must not be given a null pointer, so a missing text goes in with length 0.
    DbfCodepageChoice choice = dbf_codepage_choose(c.option, c.cpg, c.cpg ? strlen(c.cpg) : 0, c.language);
    EXPECT_STREQ(choice.codepage.name, c.codepage);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.cpg_unknown, c.cpg_unknown);
  }
  // The unknown text is kept for the warning, printable and on one line.
  const char odd[] = "Kling\x1b[2Jon\r\nmore";
  DbfCodepageChoice choice = dbf_codepage_choose(nullptr, odd, strlen(odd), 0);
  // The escape byte turns into one '?', the printable "[2J" after it stays, and the text ends
  // before the "\r", which drops "more".
  EXPECT_STREQ(choice.cpg_text, "Kling?[2Jon");
}

TEST(DbfCodepage, CpgFileBesideTheTable) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}};
  std::string table = dir.file("MEMBERS.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(spec)));
  char text[64];
  size_t length = 99;
  // Only the table exists so far, so this has to run before either .cpg file is written.
  EXPECT_FALSE(dbf_codepage_read_cpg(table.c_str(), text, sizeof text, &length));

  ASSERT_TRUE(write_file(dir.file("MEMBERS.CPG"),
                         "\xEF\xBB\xBF"
                         "UTF-8\r\n"));
  ASSERT_TRUE(dbf_codepage_read_cpg(table.c_str(), text, sizeof text, &length));
  // Three of the file's ten bytes are dropped. The line end stays, as the name lookup accepts
  // blanks and line ends around a name.
  EXPECT_EQ(std::string(text, length), "UTF-8\r\n");  // the byte-order mark is gone
  // The lower-case name is looked for first.
  ASSERT_TRUE(write_file(dir.file("MEMBERS.cpg"), "1252"));
  // MEMBERS.CPG is still there with "UTF-8", so reading "1252" shows which of the two names wins.
  ASSERT_TRUE(dbf_codepage_read_cpg(table.c_str(), text, sizeof text, &length));
  EXPECT_EQ(std::string(text, length), "1252");

  // Only the file's own name loses its extension, not a directory's dot.
  char path[256];
  ASSERT_TRUE(dbf_codepage_cpg_path("old.data/PHONES", path, sizeof path));
  EXPECT_STREQ(path, "old.data/PHONES.cpg");
  ASSERT_TRUE(dbf_codepage_cpg_path("a/b.c.dbf", path, sizeof path));
  EXPECT_STREQ(path, "a/b.c.cpg");
  // "a/b.cpg" takes 7 characters and a NUL, 8 bytes in all. With room for 6 the call fails instead
  // of giving a shortened path.
  EXPECT_FALSE(dbf_codepage_cpg_path("a/b.dbf", path, 6));
}

TEST(DbfCodepage, FitNeverCutsACharacter) {
  DbfCodepage utf8{};
  ASSERT_TRUE(dbf_codepage_from_name("UTF-8", 5, &utf8));
  // Eleven bytes: M at 0, ü at 1 and 2, "ller " at 3 to 7, € at 8 to 10.
  const std::string text = "M\xC3\xBCller \xE2\x82\xAC";  // Müller €
  struct Case {
    size_t limit;
    size_t utf8_keeps;
  };
  // Limit 2 would split ü, so 1 byte is kept; limits 9 and 10 fall inside €, so 8 are kept; limit
  // 20 is past the end and keeps all 11.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {8, 8}, {9, 8}, {10, 8}, {11, 11}, {20, 11}};
  for (const Case &c : cases) {
    EXPECT_EQ(dbf_codepage_fit(utf8, text.data(), text.size(), c.limit), c.utf8_keeps) << c.limit;
    // In a single-byte code page every cut falls between characters, so the result is just the
    // smaller of limit and length.
    size_t single = c.limit < text.size() ? c.limit : text.size();
    EXPECT_EQ(dbf_codepage_fit(DBF_CODEPAGE_CP437, text.data(), text.size(), c.limit), single);
  }
}

}  // namespace

// Letters in both cases, by the code page: each byte's letter, two bytes to a letter
// at most, the rest of the bytes as they are.
TEST(CodepageFold, EachLetterHasItsTwoCases) {
  struct Case {
    const char *codepage;
    bool utf8;
    uint8_t upper, lower;
  };
  const Case letters[] = {
      {"CP437", false, 'M', 'm'},        {"CP437", false, 0x9A, 0x81},  // Ü ü
      {"CP437", false, 0x8E, 0x84},                                     // Ä ä
      {"CP437", false, 0x90, 0x82},                                     // É é
      {"CP437", false, 0xA5, 0xA4},                                     // Ñ ñ
      {"ISO-8859-1", false, 0xDC, 0xFC},                                // Ü ü
      {"ISO-8859-1", false, 0xC0, 0xE0},                                // À à
      {"CP1252", false, 0x8A, 0x9A},                                    // Š š
      {"CP850", false, 0x9A, 0x81},                                     // Ü ü
      {"UTF-8", true, 'Z', 'z'},
  };
  for (const Case &c : letters) {
    SCOPED_TRACE(testing::Message() << c.codepage << " " << int(c.upper));
    uint8_t fold[256];
    dbf_codepage_fold(DbfCodepage{c.codepage, c.utf8}, fold);
    EXPECT_EQ(fold[c.upper], c.lower);
    // Together with the check above, both cases land on the lower-case byte: in CP437, 0x9A and
    // 0x81 both give 0x81. Comparing folded bytes therefore ignores case.
    EXPECT_EQ(fold[c.lower], c.lower);
  }
  // Here both columns hold the same byte, which must fold to itself. In ISO-8859-1, × (0xD7) and ÷
  // (0xF7) lie 0x20 apart just as À and à do, so a plain offset over the whole range would wrongly
  // join them.
  const Case apart[] = {
      {"CP437", false, 0xE1, 0xE1},                                    // ß has no capital here
      {"CP437", false, 0xB3, 0xB3},                                    // a box line
      {"ISO-8859-1", false, 0xD7, 0xD7},                               // ×, between the capitals
      {"ISO-8859-1", false, 0xF7, 0xF7},                               // ÷
      {"CP437", false, '1', '1'},        {"UTF-8", true, 0xC3, 0xC3},  // a lead byte is no letter of its own
      {"UTF-8", true, 0x9C, 0x9C},
  };
  for (const Case &c : apart) {
    SCOPED_TRACE(testing::Message() << c.codepage << " " << int(c.upper));
    uint8_t fold[256];
    dbf_codepage_fold(DbfCodepage{c.codepage, c.utf8}, fold);
    EXPECT_EQ(fold[c.upper], c.lower);
  }
  // These runs look at all 256 bytes, so a wrong pairing shows up even where no row above names
  // the letter.
  for (const char *name : {"CP437", "ISO-8859-1", "CP1252", "CP850", "CP866", "ISO-8859-9", "KOI8-R"}) {
    SCOPED_TRACE(name);
    uint8_t fold[256];
    dbf_codepage_fold(DbfCodepage{name, false}, fold);
    for (int b = 0; b < 256; ++b) {
      int members = 0;
      // Counts the bytes that share b's folded value, b included: 1 for a byte without a partner,
      // 2 for a letter in two cases. A third would make different letters compare equal, as could
      // happen with the dotted and dotless i of ISO-8859-9.
      for (int c = 0; c < 256; ++c) members += fold[c] == fold[b];
      EXPECT_LE(members, 2) << b;
      // Folding twice must equal folding once, so text that is already folded can be folded again
      // without changing.
      EXPECT_EQ(fold[fold[b]], fold[b]) << b;
    }
  }
}
