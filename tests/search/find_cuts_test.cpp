// Find's screens fit a value to the caller's width as the record view does: a hit
// line and a record screen show a value that fits whole, and one cut at their width
// ends in "..." in the value's colour, a UTF-8 table's value counted in characters;
// the plain-text caller sees the same marks.
#include <string>

#include <gtest/gtest.h>

#include "search_screens.h"
#include "support/cut_values.h"
#include "support/pty_run.h"

namespace {

// The table of one record: LONGTEXT C(200) holding value, AMOUNT N(8,2).
std::string write_long_table(const TempDir &dir, const std::string &value, bool utf8) {
  TableSpec spec;
  spec.fields = {{"LONGTEXT", 'C', 200}, {"AMOUNT", 'N', 8, 2}};
  spec.records.push_back(record_bytes(spec, {value, "    1.00"}));
  const std::string path = dir.file("T.DBF");
  EXPECT_TRUE(write_file(path, table_bytes(spec)));
  if (utf8) {
    EXPECT_TRUE(write_file(dir.file("T.cpg"), "UTF-8"));
  }
  return path;
}

TEST(FindCuts, HitLinesAndRecordScreensMarkACutValue) {
  struct Width {
    int columns;
    size_t line;    // a value's columns on a hit line
    size_t record;  // on a record screen
  } const widths[] = {{80, 58, 62}, {40, 19, 22}};
  for (const Width &w : widths) {
    for (bool utf8 : {false, true}) {
      // Each screen's width exactly, and one character more.
      for (size_t characters : {w.line, w.line + 1, w.record, w.record + 1}) {
        SCOPED_TRACE(std::to_string(w.columns) + " columns, " + std::to_string(characters) +
                     (utf8 ? " UTF-8 characters" : " characters"));
        TempDir dir;
        const std::string value = cut_test_value(characters, utf8);
        const std::string path = write_long_table(dir, value, utf8);

        Seen lines = run_keys(path, "Fx\r\r\r", 24, {}, w.columns);
        EXPECT_EQ(lines.screen.row(0), "Searching x");
        expect_value_row(lines.screen, 2, "1     LONGTEXT   : ", value, characters, w.line, utf8, 2);
        EXPECT_GE(lines.screen.find_row("Found 1 field(s) in 1 record(s)"), 0) << lines.screen.text();

        Seen record = run_keys(path, "Fx\r\rR", 24, {}, w.columns);
        EXPECT_EQ(record.screen.row(2), "Record  1/1");
        expect_value_row(record.screen, 4, "1   LONGTEXT   : ", value, characters, w.record, utf8, 7);
        EXPECT_EQ(record.screen.row(5), "2   AMOUNT     :     1.00");
      }
    }
  }
}

// A hit line's value of a character field is cut from its start: where "..." would
// stand over part of a hit the line shows, the hit keeps the room and the value is
// cut bare; a hit wholly before the mark, or wholly behind the width, leaves the mark.
TEST(FindCuts, TheMarkNeverHidesAHitOnTheLine) {
  struct Case {
    int columns;
    int at;  // where the hit begins in the value
    const char *keys;
    bool marked;
  };
  const Case cases[] = {
      // The value's columns: 58 at 80, 19 at 40; the mark takes the last three.
      {80, 58 - 6, "FZZZ\r\r\r", true},   // ends where the mark begins
      {80, 58 - 5, "FZZZ\r\r\r", false},  // its last character under the mark
      {80, 58 - 1, "FZZZ\r\r\r", false},  // begins in the last column
      {80, 58, "FZZZ\r\r\r", true},       // behind the width
      {40, 19 - 6, "FZZZ\r\r\r", true},
      {40, 19 - 3, "FZZZ\r\r\r", false},
      {40, 19, "FZZZ\r\r\r", true},
      // Ignoring case, the hit is found as Find found it.
      {80, 58 - 5, "Fzzz\r\rC\r", false},
      {40, 19 - 6, "Fzzz\r\rC\r", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, hit at " + std::to_string(c.at) + ", " + c.keys);
    TempDir dir;
    std::string value(70, 'a');
    value.replace(size_t(c.at), 3, "ZZZ");
    const std::string path = write_long_table(dir, value, false);
    Seen seen = run_keys(path, c.keys, 24, {}, c.columns);
    const size_t width = c.columns == 80 ? 58 : 19;
    const int row = seen.screen.find_row("1     LONGTEXT   : ");
    ASSERT_GE(row, 0) << seen.screen.text();
    EXPECT_EQ(seen.screen.row(row), "1     LONGTEXT   : " + (c.marked ? value.substr(0, width - 3) + "..."
                                                                      : value.substr(0, width)));
  }
}

// A hit in a memo's long line: the window ends in "..." where the line goes on, in
// the hit line's colour, and the hit stays whole before it.
TEST(FindCuts, AMemoHitWindowIsMarkedInTheLinesColour) {
  TempDir dir;
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 10}};
  spec.records.push_back(record_bytes(spec, {"Ann", "         1"}));
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  std::string words;
  for (int i = 0; i < 30; i++) words += "word" + std::to_string(100 + i) + " ";
  const std::string memo = words + "Wombat " + words + "\r\nsecond line";
  // dBASE III's memo file: a header block, then the text and its two 0x1A.
  std::string block = memo + "\x1a\x1a";
  block.resize((block.size() + 511) / 512 * 512, '\0');
  std::string dbt(512, '\0');
  dbt[0] = char(1 + block.size() / 512);  // the next free block
  ASSERT_TRUE(write_file(dir.file("T.DBT"), dbt + block));
  for (int columns : {80, 40}) {
    SCOPED_TRACE(columns);
    const size_t width = columns == 80 ? 58 : 19;
    Seen seen = run_keys(path, "FWombat\r2\r\r", 24, {}, columns);
    const std::string head = "1     NOTES      : ";
    const size_t hit_end = words.size() + 6;
    const std::string window = memo.substr(hit_end - (width - 3), width - 3) + "...";
    EXPECT_EQ(seen.screen.row(2), head + window) << seen.screen.text();
    for (int i = 1; i <= 3; i++) EXPECT_EQ(seen.screen.cell(2, int(head.size() + width) - i).fg, 2);
  }
}

// A caller who takes no ANSI (--plain) sees the same marks on the hit line and the
// record screen.
TEST(FindCuts, ThePlainTextCallerSeesTheMarks) {
  TempDir dir;
  const std::string value = cut_test_value(70, false);
  const std::string path = write_long_table(dir, value, false);
  PtyRun run;
  PtyOptions o;
  o.args = {"--plain", "--user", "Ann Lee", "--log", dir.file("bbs.log"), path};
  o.cwd = dir.path;
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("press a key", 10000)) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/1", 10000)) << run.screen().text();
  ASSERT_TRUE(run.send("Fx\r"));
  ASSERT_TRUE(run.wait_for_text("Enter Fieldnumber", 10000)) << run.screen().text();
  ASSERT_TRUE(run.send("\r"));
  ASSERT_TRUE(run.wait_for_text("ENTER = list Fields", 10000)) << run.screen().text();
  ASSERT_TRUE(run.send("\r"));
  ASSERT_TRUE(run.wait_for_text("Found 1 field(s) in 1 record(s)", 10000)) << run.output();
  EXPECT_NE(run.output().find("LONGTEXT   : " + value.substr(0, 55) + "...\r\n"), std::string::npos)
      << run.output();
  ASSERT_TRUE(run.wait_for_text("press a key", 10000)) << run.output();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.send("Fx\r\rR"));
  ASSERT_TRUE(run.wait_for_text("ext  Stop", 10000)) << run.output();
  // The record screen, after the second search's heading (the record view before it
  // shows the value alike).
  const std::string screen = after_last(run.output(), "Searching x");
  EXPECT_NE(screen.find("1   LONGTEXT   : " + value.substr(0, 59) + "...\r\n"), std::string::npos) << screen;
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos);
  run.hang_up();
  run.wait_exit();
}

}  // namespace
