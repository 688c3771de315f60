// Memo text on the caller's screen: each memo line of the record view against the
// memo file beside the table, good and bad, and the O command's pages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/dbf_builder.h"
#include "support/door_log.h"
#include "support/screen.h"
#include "support/session.h"
#include "support/tables.h"

namespace {

// A dBASE III memo file: the header block, then each text from the start of its own
// blocks, ended by 0x1A 0x1A unless the text is to run to the file's end.
std::string dbase3_memos(const std::vector<std::string> &texts, bool last_ended = true) {
  std::string body;
  for (size_t i = 0; i < texts.size(); i++) {
    std::string t = texts[i];
    if (last_ended || i + 1 < texts.size()) {
      t += "\x1a\x1a";
      t.resize((t.size() + 511) / 512 * 512, '\0');
    }
    body += t;
  }
  std::string header(512, '\0');
  const uint32_t next = uint32_t(1 + (body.size() + 511) / 512);
  for (int b = 0; b < 4; b++) header[size_t(b)] = char((next >> (8 * b)) & 0xFF);
  return header + body;
}

TableSpec memo_spec(const std::vector<std::string> &pointers, uint8_t version = 0x83) {
  TableSpec spec;
  spec.version = version;
  spec.fields = {{"NAME", 'C', 8}, {"NOTES", 'M', 10}};
  for (const std::string &p : pointers)
    spec.records.push_back(record_bytes(spec, {"x", std::string(10 - p.size(), ' ') + p}));
  return spec;
}

std::string record_screen_row(const std::string &table, int record, int row, int lines = 24) {
  SessionOptions opts;
  opts.lines = lines;
  SessionResult r = run_session({table}, " G" + std::to_string(record) + "\r", opts);
  EXPECT_EQ(r.status, 0);
  return render_screen(r.output, lines).row(row);
}

const std::string LONG_TEXT =
    "The first line of a long note, which goes on\r\nand on past the field line's end.";

TEST(MemoLine, ShowsTheStartOfTheTextOrWhyItCannot) {
  // Blocks: 1 a short note, 2 the long note, 3 a soft line break, 4 a text without its
  // end mark running to the end of the file.
  const std::vector<std::string> texts = {"Short note.", LONG_TEXT, "soft\x8d\nbreak", "no end mark"};
  struct Case {
    const char *what;
    const char *pointer;
    std::string shown;
  } cases[] = {
      {"a short note", "1", "Short note."},
      {"a long note, its line end a space, cut with a mark", "2",
       "The first line of a long note, which goes on and on past th..."},
      {"a soft line break joins as a space", "3", "soft break"},
      {"an empty memo shows nothing", "", ""},
      {"a pointer beyond the file", "99", "(bad memo pointer: no text)"},
      {"a pointer into the header", "0000000000", ""},
      {"not a number", "abc", "(bad memo pointer: no text)"},
      {"a text without its end mark", "4", "(memo cut short) no end mark"},
  };
  TempDir dir;
  std::vector<std::string> pointers;
  for (const Case &c : cases) pointers.push_back(c.pointer);
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec(pointers))));
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos(texts, false)));
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].what);
    std::string row = record_screen_row(table, int(i + 1), 5);
    std::string value = row.size() > 17 ? row.substr(17) : "";
    EXPECT_EQ(row.rfind("2   NOTES      :", 0), 0u) << row;
    EXPECT_EQ(value, cases[i].shown);
    EXPECT_LE(row.size(), 79u);
  }
}

TEST(MemoLine, AnUnusableMemoFileIsSaidOnEveryMemoLineAndLogged) {
  struct Case {
    const char *what;
    uint8_t version;
    const char *memo_name;  // nullptr: none beside the table
    std::string memo;
    const char *shown;
    const char *logged;  // the log line after Open, "" for none
  } cases[] = {
      {"no memo file", 0x83, nullptr, "", "(memo file not found)", "ROWLEX ! Memo file "},
      {"a folder by its name", 0x83, "NOTES.DBT/", "", "(memo file can't be opened)", "ROWLEX ! Memo file "},
      {"a FIFO by its name", 0x83, "NOTES.DBT|", "", "(memo file can't be opened)", "ROWLEX ! Memo file "},
      {"a dBASE IV header of block size 0", 0x8B, "NOTES.DBT", std::string(1024, '\0'),
       "(memo file damaged: no text)", ""},
      {"a header cut short", 0x8B, "NOTES.DBT", std::string(10, '\0'), "(memo file damaged: no text)", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string table = dir.file("NOTES.DBF");
    ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1", "2"}, c.version))));
    const bool not_regular =
        c.memo_name && (std::string(c.memo_name).back() == '/' || std::string(c.memo_name).back() == '|');
    if (c.memo_name && std::string(c.memo_name).back() == '/') {
      ASSERT_EQ(mkdir(dir.file("NOTES.DBT").c_str(), 0755), 0);
    } else if (c.memo_name && std::string(c.memo_name).back() == '|') {
      ASSERT_EQ(mkfifo(dir.file("NOTES.DBT").c_str(), 0644), 0);
    } else if (c.memo_name) {
      ASSERT_TRUE(write_file(dir.file(c.memo_name), c.memo));
    }
    SessionResult r = run_session({table, "edit"}, " N");
    EXPECT_EQ(r.status, 0);
    Screen s = render_screen(r.output);
    EXPECT_GE(s.find_row(std::string("2   NOTES      : ") + c.shown), 0) << s.text();
    // Its memo page says the same.
    Screen page = render_screen(run_session({table, "edit"}, " NO").output);
    EXPECT_GE(page.find_row(c.shown), 0) << page.text();
    std::vector<std::string> lines = log_texts(r.log);
    ASSERT_GE(lines.size(), 2u) << r.log;
    EXPECT_EQ(lines[0].rfind("ROWLEX > Open ", 0), 0u);
    if (c.logged[0]) {
      EXPECT_EQ(lines[1].rfind(c.logged, 0), 0u) << r.log;
      EXPECT_NE(lines[1].find(dir.file("NOTES.DBT")), std::string::npos) << r.log;
      // The reason is said, as for a file that is missing.
      const std::string reason = not_regular ? " can't be opened: not a regular file" : " not found: ";
      EXPECT_NE(lines[1].find(reason), std::string::npos) << r.log;
    } else {
      EXPECT_EQ(lines[1].rfind("ROWLEX > User: ", 0), 0u) << r.log;
    }
  }
}

TEST(MemoPages, ShowTheWholeTextWrappedAtWordsAndComeBack) {
  TempDir dir;
  std::string words;
  for (int i = 0; i < 40; i++) words += "word" + std::to_string(i) + " ";
  const std::string text = "First paragraph.\r\n" + words + "\r\n\r\nLast line\x07.";
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1"}))));
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos({text})));
  SessionResult r = run_session({table}, " O");
  EXPECT_EQ(r.status, 0);
  Screen s = render_screen(r.output);
  int head = s.find_row("NOTES:");
  ASSERT_GE(head, 0) << s.text() << r.output;
  EXPECT_EQ(s.row(head + 1), "First paragraph.");
  // Wrapped at the last space within 79 columns: no word cut, and no line could have
  // taken the next line's first word.
  std::string joined;
  int row = head + 2;
  for (; !s.row(row).empty() && row < 24; row++) {
    const std::string line = s.row(row);
    EXPECT_LE(line.size(), 79u);
    if (!s.row(row + 1).empty()) {
      EXPECT_GT(line.size() + 1 + s.row(row + 1).find(' '), 79u) << line;
    }
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined + " ", words);
  EXPECT_GE(row - head - 2, 3);
  const int blank = row;
  // The bell is shown as a stand-in, never sent.
  EXPECT_EQ(s.row(blank + 1).rfind("Last line", 0), 0u);
  EXPECT_GT(s.row(blank + 1).size(), std::string("Last line.").size()) << s.row(blank + 1);
  EXPECT_EQ(s.row(blank + 1).back(), '.');
  EXPECT_EQ(r.output.find('\x07'), std::string::npos);

  // A key brings back the record view.
  SessionResult back = run_session({table}, " O ");
  Screen v = render_screen(back.output);
  EXPECT_GE(v.find_row("2   NOTES      : First paragraph. word0"), 0) << v.text();
}

// On any width the memo is wrapped at words one short of the screen's width, 79
// columns at most, and so is a notice wider than that; no row reaches the last column.
TEST(MemoPages, WrapAtTheScreensWidth) {
  TempDir dir;
  std::string words;
  for (int i = 0; i < 40; i++) words += "word" + std::to_string(i) + " ";
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1"}))));
  // No end mark: the memo runs to the file's end and is said to be cut short first.
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos({words}, false)));
  struct Case {
    int columns;
    size_t width;
  } cases[] = {{40, 39}, {60, 59}, {79, 78}, {80, 79}, {132, 79}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    SessionOptions opts;
    opts.columns = c.columns;
    SessionResult r = run_session({table}, " O", opts);
    EXPECT_EQ(r.status, 0);
    Screen s = render_screen(r.output, 24, c.columns);
    int head = s.find_row("NOTES:");
    ASSERT_GE(head, 0) << s.text();
    EXPECT_EQ(s.row(head + 1), "(memo cut short)");
    std::string joined;
    int row = head + 2;
    for (; !s.row(row).empty() && row < 24; row++) {
      const std::string line = s.row(row);
      EXPECT_LE(line.size(), c.width);
      // No line could have taken the next line's first word.
      if (!s.row(row + 1).empty()) {
        EXPECT_GT(line.size() + 1 + s.row(row + 1).find(' '), c.width) << line;
      }
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined + " ", words);
    for (int r2 = 0; r2 < s.rows; r2++) EXPECT_EQ(s.cell(r2, s.cols - 1).text, " ") << r2;
  }
}

// O is no command on a table without memo fields: the key is not taken, and the
// record view stays as it was.
TEST(MemoPages, ATableWithoutMemoFieldsHasNoMemoCommand) {
  TempDir dir;
  const std::string table = make_grid_table(dir, "GRID.DBF", 2, 3);
  const SessionResult before = run_session({table}, " ");
  for (const char *keys : {" O", " o"}) {
    SessionResult r = run_session({table}, keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, before.output) << keys;
  }
}

}  // namespace

namespace {

TEST(MemoList, ShowsAMemosStartInItsColumn) {
  TempDir dir;
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1", "2", ""}))));
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos({"Short note.", LONG_TEXT})));
  SessionResult r = run_session({table}, " L1\r");
  EXPECT_EQ(r.status, 0);
  Screen s = render_screen(r.output);
  const int head = s.find_row("RECORD NAME");
  ASSERT_GE(head, 0) << s.text();
  EXPECT_EQ(s.row(head + 1), "1      x                      Short note.");
  EXPECT_EQ(s.row(head + 2), "2      x                      The first line of a...");
  EXPECT_EQ(s.row(head + 3), "3      x");
}

}  // namespace

namespace {

// Find in all fields and in the memo field alone: the memo text is searched by the
// rule of every field (case-sensitive), and the hit shows the memo's line holding it.
TEST(MemoFind, SearchesTheTextAndShowsTheLineOfTheHit) {
  TempDir dir;
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1", "2", ""}))));
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos({"Short note.", LONG_TEXT})));
  struct Case {
    const char *keys;
    const char *hit_row;  // "" for none
    const char *found;
  } cases[] = {
      {"Fpast the\r\r\r", "2     NOTES      : and on past the field line's end.",
       "Found 1 field(s) in 1 record(s)"},
      {"Fnote\r2\r\r", "1     NOTES      : Short note.", "Found 2 field(s) in 2 record(s)"},
      {"FNote\r\r\r", "", "NOT found!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys);
    SessionResult r = run_session({table}, std::string(" ") + c.keys);
    Screen s = render_screen(r.output);
    if (c.hit_row[0]) {
      EXPECT_GE(s.find_row(c.hit_row), 0) << s.text();
    }
    EXPECT_GE(s.find_row(c.found), 0) << s.text();
  }
}

// A hit in a memo line far longer than the hit line's value: at every width the hit
// is shown whole, with as much of the line before it as the value's columns hold,
// and "..." where the line goes on; a hit longer than those columns shows from its
// start.
TEST(MemoFind, AHitInALongLineIsShownWholeAtEveryWidth) {
  std::string words;
  for (int i = 0; i < 400; i++) {
    char word[16];
    snprintf(word, sizeof word, "word%03d ", i);
    words += word;
  }
  const std::string late = words + "Wombat";
  const std::string early = "Wombat " + words;
  const std::string inner = words.substr(0, 400) + "Wombat" + words.substr(400);
  TempDir dir;
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1", "8", "15"}))));
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos({late, early, inner})));
  struct Case {
    int columns;
    const char *text;
    int record;
    std::string value;  // the hit line's value, as shown
  } cases[] = {
      // The value's columns: 58 from 80 columns on, what a narrow line leaves.
      {80, "Wombat", 1, late.substr(late.size() - 58)},
      {132, "Wombat", 1, late.substr(late.size() - 58)},
      {40, "Wombat", 1, late.substr(late.size() - 19)},
      // Where the line goes on behind the window, it ends in "..." in the value's
      // last three columns, the window three characters narrower.
      {80, "Wombat", 2, early.substr(0, 55) + "..."},
      {40, "Wombat", 2, early.substr(0, 16) + "..."},
      {132, "Wombat", 3, inner.substr(406 - 55, 55) + "..."},
      {40, "Wombat", 3, inner.substr(406 - 16, 16) + "..."},
      // A hit that leaves the mark its three columns, and one that does not: the hit
      // keeps the room, unmarked.
      {40, "Wombat word000 w", 2, early.substr(0, 16) + "..."},
      {40, "Wombat word000 wo", 2, early.substr(0, 19)},
      {40, "Wombat word000 word", 2, early.substr(0, 19)},
      // A hit wider than the value: its start.
      {40, "Wombat word000 word001", 2, early.substr(0, 19)},
      {80, "word398 word399 Wombat", 1, late.substr(late.size() - 58)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.text + ", record " + std::to_string(c.record));
    SessionOptions opts;
    opts.columns = c.columns;
    SessionResult r = run_session({table}, std::string(" F") + c.text + "\r2\r\r", opts);
    Screen s = render_screen(r.output, 24, c.columns);
    std::string head = std::to_string(c.record);
    head.resize(6, ' ');
    head += "NOTES      : ";
    const int row = s.find_row(head);
    ASSERT_GE(row, 0) << s.text();
    EXPECT_EQ(s.row(row), head + c.value);
  }
}

// In a UTF-8 table the value's columns are counted in characters: the line before a
// hit fills them, and a hit of more bytes than columns but fewer characters is whole.
TEST(MemoFind, AUtf8HitIsMeasuredInCharacters) {
  auto repeat = [](const std::string &character, int n) {
    std::string text;
    for (int i = 0; i < n; i++) text += character;
    return text;
  };
  const std::string umlauts = repeat("\xc3\xbc", 100) + "W\xc3\xb6mb\xc3\xa4t";
  const std::string cyrillic = "abc" + repeat("\xd0\xb6", 15) + "de";
  TempDir dir;
  const std::string table = dir.file("NOTES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(memo_spec({"1", "2"}))));
  ASSERT_TRUE(write_file(dir.file("NOTES.DBT"), dbase3_memos({umlauts, cyrillic})));
  ASSERT_TRUE(write_file(dir.file("NOTES.cpg"), "UTF-8"));
  struct Case {
    int columns;
    std::string text;
    std::string row;
  } cases[] = {
      {80, "W\xc3\xb6mb\xc3\xa4t", "1     NOTES      : " + repeat("\xc3\xbc", 52) + "W\xc3\xb6mb\xc3\xa4t"},
      {40, "W\xc3\xb6mb\xc3\xa4t", "1     NOTES      : " + repeat("\xc3\xbc", 13) + "W\xc3\xb6mb\xc3\xa4t"},
      // The line goes on behind the hit: "..." in its last three columns.
      {40, repeat("\xd0\xb6", 15), "2     NOTES      : c" + repeat("\xd0\xb6", 15) + "..."},
      // A hit of 17 characters leaves no room for the mark: it keeps the room.
      {40, "c" + repeat("\xd0\xb6", 15) + "d", "2     NOTES      : abc" + repeat("\xd0\xb6", 15) + "d"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, " + c.text);
    SessionOptions opts;
    opts.columns = c.columns;
    SessionResult r = run_session({table}, " F" + c.text + "\r2\r\r", opts);
    Screen s = render_screen(r.output, 24, c.columns);
    const int row = s.find_row(c.row.substr(0, 19));
    ASSERT_GE(row, 0) << s.text();
    EXPECT_EQ(s.row(row), c.row);
  }
}

}  // namespace
