// Tables in other code pages than CP437, as the caller sees them on a UTF-8 and
// on a CP437 terminal: the code page from --codepage, a .cpg file, the header's
// language byte or the default; Find of typed accented text; Add of characters
// the table cannot hold.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/codepage.h"
#include "host/cp437.h"
#include "support/dbf_builder.h"
#include "support/pty_run.h"
#include "support/screen.h"
#include "support/session.h"
#include "table/dbf_codepage.h"

namespace {

const std::string LEAVE = "X ";

// A table of one NAME field (C 20) whose records hold the given stored bytes, and
// the language byte at header offset 29.
std::string make_names(const TempDir &dir, const std::string &file, const std::vector<std::string> &names,
                       uint8_t language = 0, int length = 20) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', length}};
  for (const std::string &n : names) spec.records.push_back(record_bytes(spec, {n}));
  std::string bytes = table_bytes(spec);
  bytes[29] = static_cast<char>(language);
  std::string path = dir.file(file);
  EXPECT_TRUE(write_file(path, bytes));
  return path;
}

// What a CP437 client shows: each byte one character.
Screen cp437_screen(const std::string &bytes) {
  std::string shown;
  for (unsigned char byte : bytes) {
    if (byte < 0x80) {
      shown += char(byte);
    } else {
      char utf8[4];
      shown.append(utf8, cp437_utf8_encode(cp437_to_unicode(byte), utf8));
    }
  }
  return render_screen(shown);
}

std::string value_of_record_view(const Screen &s) {
  int row = s.find_row("1   NAME       : ");
  if (row < 0) return "(no record view)\n" + s.text();
  return s.row(row).substr(std::string("1   NAME       : ").size());
}

struct Source {
  const char *name;
  std::string stored;  // the name as the table holds it
  std::string cpg;     // "" for no .cpg file
  std::string option;  // --codepage
  uint8_t language;
  std::string utf8_shown;   // on a UTF-8 terminal
  std::string cp437_shown;  // on a CP437 client (■ where CP437 has none)
  std::string structure;    // the structure screen's code page line
};

TEST(TableCodepage, EachSourceShowsTheNamesOnBothTerminals) {
  const Source sources[] = {
      {"--codepage",
       "M\xFCller \xD1"
       "and\xFA",
       "", "1252", 0, "Müller Ñandú", "Müller Ñandú", "Code page: CP1252 (named by the sysop)"},
      {"--codepage over the rest", "\xC6\xE0\xEA\xEE\xE2", "UTF-8", "cp1251", 0x03, "Жаков", "■■■■■",
       "Code page: CP1251 (named by the sysop)"},
      {".cpg UTF-8",
       "M\xC3\xBCller \xC3\x91"
       "and\xC3\xBA \xE2\x82\xAC",
       " UTF-8\r\n", "", 0x03, "Müller Ñandú €", "Müller Ñandú ■",
       "Code page: UTF-8 (from the table's .cpg file)"},
      {".cpg ANSI 1252", "\xC5ngstr\xF6m", "ANSI 1252", "", 0, "Ångström", "Ångström",
       "Code page: CP1252 (from the table's .cpg file)"},
      {"language byte CP850",
       "\xA5"
       "and\xA3 \xD5",
       "", "", 0x02, "Ñandú ı", "Ñandú ■", "Code page: CP850 (from the table's language byte)"},
      {"language byte CP866", "\x86\xE3\xAA\xAE\xA2", "", "", 0x65, "Жуков", "■■■■■",
       "Code page: CP866 (from the table's language byte)"},
      {"language byte CP1250",
       "\x8A"
       "koda",
       "", "", 0xC8, "Škoda", "■koda", "Code page: CP1250 (from the table's language byte)"},
      {"default CP437", "M\x81ller", "", "", 0, "Müller", "Müller", "Code page: CP437 (none named)"},
      {"unknown .cpg is CP437", "M\x81ller", "Klingon", "", 0x03, "Müller", "Müller",
       "Code page: CP437 (none named)"},
  };
  for (const Source &c : sources) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = make_names(dir, "NAMES.DBF", {c.stored}, c.language);
    if (!c.cpg.empty()) {
      ASSERT_TRUE(write_file(dir.file("NAMES.cpg"), c.cpg));
    }
    for (HostCharset charset : {HOST_CHARSET_UTF8, HOST_CHARSET_CP437}) {
      SessionOptions o;
      o.charset = charset;
      snprintf(o.door.codepage, sizeof o.door.codepage, "%s", c.option.c_str());
      SessionResult r = run_session({path}, " ", o);
      Screen s = charset == HOST_CHARSET_UTF8 ? render_screen(r.output) : cp437_screen(r.output);
      std::string expected = charset == HOST_CHARSET_UTF8 ? c.utf8_shown : c.cp437_shown;
      EXPECT_EQ(value_of_record_view(s), expected) << (charset == HOST_CHARSET_UTF8 ? "utf8" : "cp437");
    }
    SessionOptions o;
    snprintf(o.door.codepage, sizeof o.door.codepage, "%s", c.option.c_str());
    SessionResult structure = run_session({path}, " S", o);
    EXPECT_EQ(render_screen(structure.output).row(1), c.structure);
  }
}

// A UTF-8 value is laid out by characters, and one cut where it was stored shows
// a stand-in for the part that is there.
TEST(TableCodepage, Utf8ValuesByCharacters) {
  TempDir dir;
  std::string path = make_names(dir, "CUT.DBF",
                                {"\xC3\x91"
                                 "and\xC3\xBA",
                                 "abcdef\xE2\x82"},
                                0, 8);
  ASSERT_TRUE(write_file(dir.file("CUT.cpg"), "UTF-8"));
  Screen s = render_screen(run_session({path}, " ").output);
  // 7 bytes, 5 characters, padded to 62 columns: the line's end stays in place.
  int row = s.find_row("1   NAME       : ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(s.span(row, 17, 6), "Ñandú ");
  EXPECT_EQ(s.cell(row, 17 + 62).text, " ");
  Screen second = render_screen(run_session({path}, " N").output);
  EXPECT_EQ(value_of_record_view(second), "abcdef■");
}

// Find compares the typed text in the table's code page.
TEST(TableCodepage, FindTypedAccentedText) {
  struct Case {
    const char *name;
    std::string cpg;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"CP1252", "1252", {"Meier", "M\xFCller", "Mueller"}},
      {"UTF-8", "UTF-8", {"Meier", "M\xC3\xBCller", "Mueller"}},
  };
  for (const Case &c : cases) {
    for (HostCharset charset : {HOST_CHARSET_UTF8, HOST_CHARSET_CP437}) {
      SCOPED_TRACE(std::string(c.name) + (charset == HOST_CHARSET_UTF8 ? " utf8" : " cp437"));
      TempDir dir;
      std::string path = make_names(dir, "FIND.DBF", c.stored);
      ASSERT_TRUE(write_file(dir.file("FIND.cpg"), c.cpg));
      std::string typed = charset == HOST_CHARSET_UTF8 ? "M\xC3\xBCller" : "M\x81ller";
      SessionOptions o;
      o.charset = charset;
      SessionResult r = run_session({path, "f"}, " F" + typed + "\r\r\r", o);
      Screen s = charset == HOST_CHARSET_UTF8 ? render_screen(r.output) : cp437_screen(r.output);
      EXPECT_GE(s.find_row("2     NAME       : Müller"), 0) << s.text();
      EXPECT_GE(s.find_row("Found 1 field(s) in 1 record(s) containing: 'Müller'"), 0) << s.text();
      // The log is UTF-8, read from the table's code page.
      EXPECT_NE(r.log.find("ROWLEX ? Searched 'Müller' (1)"), std::string::npos) << r.log;
    }
  }
}

// Add: a character the table's code page cannot hold is refused as it is typed;
// a UTF-8 value longer than the field is cut before a whole character.
TEST(TableCodepage, AddKeepsToWhatTheTableHolds) {
  struct Case {
    const char *name;
    std::string cpg;
    std::string typed;   // UTF-8, as a UTF-8 terminal sends it
    std::string stored;  // the field's bytes, length 6
  };
  const Case cases[] = {
      {"CP1252 lacks Cyrillic", "1252",
       "\xD0\x96"
       "ab\xC3\xA9",
       "ab\xE9   "},
      {"CP866 lacks the euro", "866", "\xE2\x82\xAC\xD0\x96", "\x86     "},
      {"UTF-8 cut before a whole character", "UTF-8", "abcde\xC3\xA9", "abcde "},
      {"UTF-8 to the byte", "UTF-8", "abcd\xC3\xA9", "abcd\xC3\xA9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = make_names(dir, "ADD.DBF", {"x"}, 0, 6);
    ASSERT_TRUE(write_file(dir.file("ADD.cpg"), c.cpg));
    SessionResult r = run_session({path, "add"}, " A" + c.typed +
                                                     "\r"
                                                     " "
                                                     "S" +
                                                     LEAVE);
    EXPECT_EQ(r.status, 0);
    std::string bytes = read_file(path);
    // Header 32 + one descriptor 32 + terminator 1, then records of 1 + 6 bytes.
    ASSERT_GE(bytes.size(), 65u + 14u) << render_screen(r.output).text();
    EXPECT_EQ(bytes.substr(65 + 7 + 1, 6), c.stored);
  }
}

// Under a BBS that converts only the door's output (--charset cp437 for its CP437
// conversion), a UTF-8 caller's keys come as typed: they are UTF-8 all the same,
// while a CP437 caller's bytes stay CP437. Either way the table gets its own code
// page's bytes.
TEST(TableCodepage, Utf8KeysOnACp437Door) {
  struct Case {
    const char *name;
    std::string cpg;     // "" for the default, CP437
    std::string typed;   // as the caller's terminal sends it
    std::string stored;  // the field's bytes, length 6
  };
  const Case cases[] = {
      {"UTF-8 caller, CP437 table", "", "Caf\xC3\xA9", "Caf\x82  "},
      {"UTF-8 caller, CP1252 table", "1252", "Caf\xC3\xA9", "Caf\xE9  "},
      {"UTF-8 caller, UTF-8 table", "UTF-8", "Caf\xC3\xA9", "Caf\xC3\xA9 "},
      {"CP437 caller, CP437 table", "", "Caf\x82", "Caf\x82  "},
      {"CP437 caller, CP1252 table", "1252", "Caf\x82", "Caf\xE9  "},
      {"CP437 caller's box corner and letter", "",
       "\xC3"
       "A",
       "\xC3"
       "A    "},
  };
  SessionOptions o;
  o.charset = HOST_CHARSET_CP437;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = make_names(dir, "ADD.DBF", {"x"}, 0, 6);
    if (!c.cpg.empty()) {
      ASSERT_TRUE(write_file(dir.file("ADD.cpg"), c.cpg));
    }
    SessionResult r = run_session({path, "add"},
                                  " A" + c.typed +
                                      "\r"
                                      " "
                                      "S" +
                                      LEAVE,
                                  o);
    EXPECT_EQ(r.status, 0);
    std::string bytes = read_file(path);
    ASSERT_GE(bytes.size(), 65u + 14u) << cp437_screen(r.output).text();
    EXPECT_EQ(bytes.substr(65 + 7 + 1, 6), c.stored);
  }
  // Find: the typed UTF-8 text finds the table's own bytes.
  for (const char *cpg : {"", "1252"}) {
    SCOPED_TRACE(std::string("Find, code page ") + (*cpg ? cpg : "437"));
    TempDir dir;
    std::string stored = *cpg ? "M\xFCller" : "M\x81ller";
    std::string path = make_names(dir, "FIND.DBF", {"Meier", stored, "Mueller"});
    if (*cpg) {
      ASSERT_TRUE(write_file(dir.file("FIND.cpg"), cpg));
    }
    SessionResult r = run_session({path, "f"}, " FM\xC3\xBCller\r\r\r", o);
    Screen s = cp437_screen(r.output);
    EXPECT_GE(s.find_row("2     NAME       : Müller"), 0) << s.text();
    EXPECT_NE(r.log.find("ROWLEX ? Searched 'Müller' (1)"), std::string::npos) << r.log;
  }
}

// The same in the real door: a UTF-8 caller adds a name to a CP437 table through a
// BBS that converts the output to CP437, then finds it.
TEST(TableCodepage, AUtf8CallerAddsAndFindsThroughACp437Door) {
  TempDir dir;
  std::string path = make_names(dir, "NAMES.DBF", {"Meier"}, 0, 10);
  std::string log = dir.file("bbs.log");
  PtyRun run;
  PtyOptions o;
  o.args = {"--user", "Test Caller", "--log", log, "--lines", "24", "--charset", "cp437", path, "add", "f"};
  o.cp437_client = true;  // what the BBS's conversion shows the caller, byte for byte
  o.cwd = dir.path;
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/1")) << run.screen().text();
  ASSERT_TRUE(run.send("A"));
  ASSERT_TRUE(run.wait_for_text("Character(s),10")) << run.screen().text();
  ASSERT_TRUE(run.send("Caf\xC3\xA9\r"));
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("ancel")) << run.screen().text();
  ASSERT_TRUE(run.send("S"));
  ASSERT_TRUE(run.wait_for_text("Record  2/2")) << run.screen().text();
  EXPECT_TRUE(run.wait_for_text("Café")) << run.screen().text();
  std::string bytes = read_file(path);
  // Header 32 + one descriptor 32 + terminator 1, then records of 1 + 10 bytes.
  ASSERT_GE(bytes.size(), 65u + 22u);
  EXPECT_EQ(bytes.substr(65 + 11 + 1, 10), "Caf\x82      ");
  ASSERT_TRUE(run.send("T"));
  ASSERT_TRUE(run.wait_for_text("Record  1/2")) << run.screen().text();
  ASSERT_TRUE(run.send("F"));
  ASSERT_TRUE(run.wait_for_text("Enter Searchstring")) << run.screen().text();
  ASSERT_TRUE(run.send("Caf\xC3\xA9\r\r\r"));
  ASSERT_TRUE(run.wait_for_text("Found 1 field(s) in 1 record(s)")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("eXit")) << run.screen().text();
  ASSERT_TRUE(run.send("X"));
  ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(read_file(log).find("ROWLEX ? Searched 'Café' (1)"), std::string::npos) << read_file(log);
}

// A table whose text is Latin-1, in the real door with --codepage, on both terminals.
void expect_latin1_shown_with_the_option(const TempDir &dir, const std::string &table) {
  for (bool cp437_client : {false, true}) {
    SCOPED_TRACE(cp437_client ? "cp437 client" : "utf8 terminal");
    PtyRun run;
    PtyOptions o;
    o.args = {"--user",     "Test Caller", "--log", dir.file("bbs.log"), "--lines", "24",
              "--codepage", "latin1",      table};
    o.cp437_client = cp437_client;
    o.cwd = dir.path;
    ASSERT_TRUE(run.start(o));
    ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    EXPECT_TRUE(run.wait_for_text("\u00d1and\u00fa")) << run.screen().text();
    ASSERT_TRUE(run.send("X"));
    ASSERT_TRUE(run.wait_for_text("press a key.."));
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
  }
}

TEST(TableCodepage, CorpusLatin1WithTheOption) {
  TempDir dir;
  std::string table = corpus_copy(dir, "latin1.dbf");
  if (table.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  expect_latin1_shown_with_the_option(dir, table);
}

// The same layout as the corpus's Latin-1 table: id N 10, Name C 100, no language byte.
TEST(TableCodepage, OwnLatin1WithTheOption) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"id", 'N', 10}, {"Name", 'C', 100}};
  spec.records = {record_bytes(spec, {"         2",
                                      "\xD1"
                                      "and\xFA"})};
  std::string table = dir.file("latin1.dbf");
  ASSERT_TRUE(write_file(table, table_bytes(spec)));
  expect_latin1_shown_with_the_option(dir, table);
}

// What the sysop is told: an unknown --codepage ends the door at once with status
// 2; an unknown .cpg file is a line on standard error, and the table is CP437.
TEST(TableCodepage, UnknownNames) {
  TempDir dir;
  std::string path = make_names(dir, "ODD.DBF", {"M\x81ller"});
  {
    PtyRun run;
    PtyOptions o;
    o.args = {"--codepage", "Klingon", path};
    ASSERT_TRUE(run.start(o));
    EXPECT_EQ(run.wait_exit(), 2);
    EXPECT_NE(run.output().find("bad value 'Klingon' for --codepage"), std::string::npos) << run.output();
  }
  ASSERT_TRUE(write_file(dir.file("ODD.cpg"), "Klingon\n"));
  PtyRun run;
  PtyOptions o;
  o.args = {"--log", dir.file("bbs.log"), "--charset", "utf8", "--lines", "24", path};
  o.cwd = dir.path;
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  const std::string note = "the .cpg file names no code page known here ('Klingon'): read as CP437";
  ASSERT_TRUE(run.send(" "));
  EXPECT_TRUE(run.wait_for_text("M\u00fcller")) << run.screen().text();
  ASSERT_TRUE(run.send("X"));
  ASSERT_TRUE(run.wait_for_text("press a key.."));
  ASSERT_TRUE(run.send(" "));
  EXPECT_EQ(run.wait_exit(), 0);
  // Standard error is the caller's terminal here: the note goes to the log only.
  EXPECT_EQ(run.output().find(note), std::string::npos) << run.output();
  EXPECT_NE(read_file(dir.file("bbs.log")).find("ROWLEX ! " + path + ": " + note), std::string::npos)
      << read_file(dir.file("bbs.log"));
}

}  // namespace

namespace {

// Every code page the table layer can name, the host can convert: from a
// number, an ISO 8859 part, a Latin name or a language byte.
TEST(TableCodepage, EveryNameTheTableKnowsTheHostConverts) {
  std::vector<std::string> names;
  for (int number = 0; number < 100000; number++) names.push_back(std::to_string(number));
  for (int part = 0; part < 20; part++) names.push_back("ISO-8859-" + std::to_string(part));
  for (int latin = 0; latin < 12; latin++) names.push_back("latin" + std::to_string(latin));
  for (const char *name : {"KOI8-R", "KOI8-U", "macintosh", "utf8"}) names.push_back(name);
  int known = 0;
  for (const std::string &name : names) {
    DbfCodepage codepage{};
    if (!dbf_codepage_from_name(name.data(), name.size(), &codepage)) continue;
    known++;
    HostCodepage converted{};
    EXPECT_TRUE(host_codepage_init(&converted, codepage.name)) << name << " as " << codepage.name;
    EXPECT_EQ(converted.kind == HOST_CODEPAGE_UTF8, codepage.utf8) << name;
  }
  EXPECT_GT(known, 60);
  for (int byte = 0; byte < 256; byte++) {
    DbfCodepage codepage{};
    if (!dbf_codepage_from_language(uint8_t(byte), &codepage)) continue;
    HostCodepage converted{};
    EXPECT_TRUE(host_codepage_init(&converted, codepage.name)) << byte << " as " << codepage.name;
  }
}

}  // namespace
