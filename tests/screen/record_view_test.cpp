#include "screen/record_view.h"
#include "screen/value_display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"
#include "support/tables.h"

namespace {

TEST(FormatDateValue, ShowsTheCenturyForYearsAfter1999AndOtherTextAsStored) {
  struct Case {
    const char *stored;
    const char *shown;
  } cases[] = {
      {"19961231", "96/12/31 (Y/M/D)"},
      {"19000101", "00/01/01 (Y/M/D)"},
      {"19991231", "99/12/31 (Y/M/D)"},
      {"20000101", "2000/01/01 (Y/M/D)"},
      {"20261222", "2026/12/22 (Y/M/D)"},
      {"99991231", "9999/12/31 (Y/M/D)"},
      {"18991231", "1899/12/31 (Y/M/D)"},
      {"        ", "  /  /  "},
      {"", "  /  /  "},
      {" 1961231", " 1961231"},
      {"NotAYear", "NotAYear"},
      {"1996AB31", "1996AB31"},
      {"199612  ", "199612  "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    char text[DBF_MAX_FIELD_TEXT + 1];
    strcpy(text, c.stored);
    format_date_value(text);
    EXPECT_STREQ(text, c.shown);
  }
}

TEST(FormatMemoValue, AlwaysShowsMemo) {
  char text[DBF_MAX_FIELD_TEXT + 1] = "0000000042";
  format_memo_value(text);
  EXPECT_STREQ(text, "MEMO");
}

// Keys: one for the Info screen's pause, then the given keys; the caller hangs up
// once they run out, so the screen is what stood there at that moment.
Screen view_after(const std::string &table, const std::string &keys, int lines = 24,
                  std::vector<std::string> words = {}, int columns = 0) {
  words.insert(words.begin(), table);
  SessionOptions opts;
  opts.lines = lines;
  opts.columns = columns;
  SessionResult r = run_session(words, " " + keys, opts);
  EXPECT_EQ(r.status, 0);
  return render_screen(r.output, lines, columns > 0 ? columns : 80);
}

TEST(RecordView, ShowsHeaderFieldsAndEndMarkerInColour) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 3, 12);
  Screen s = view_after(path, "");
  EXPECT_EQ(s.row(2), "Record  1/12");
  EXPECT_EQ(s.cell(2, 0).fg, 3);
  EXPECT_EQ(s.row(4), "1   F1         : R1F1");
  EXPECT_EQ(s.cell(4, 0).fg, 2);
  EXPECT_EQ(s.cell(4, 17).fg, 7);
  EXPECT_EQ(s.row(6), "3   F3         : R1F3");
  EXPECT_EQ(s.row(7), "");
  EXPECT_EQ(s.row(8), "--");

  Screen last = view_after(path, "B");
  EXPECT_EQ(last.row(2), "Record  12/12");
  EXPECT_EQ(last.row(8), "-EOF-");
  Screen eleven = view_after(path, "BP");
  EXPECT_EQ(eleven.row(2), "Record  11/12");
  EXPECT_EQ(eleven.row(8), "--");
}

TEST(RecordView, CutsLongValuesTo62AndShowsDatesAndMemos) {
  TempDir dir;
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"LONGTEXT", 'C', 80}, {"BORN", 'D', 8}, {"EMPTY", 'D', 8}, {"NOTES", 'M', 10}};
  spec.records = {record_bytes(spec, {std::string(62, 'a') + "bbbb", "19961231", "", "0000000007"})};
  std::string path = dir.file("T.DBF");
  write_file(path, table_bytes(spec));
  Screen s = view_after(path, "");
  // Cut at 62 columns, its end marked.
  EXPECT_EQ(s.row(4), "1   LONGTEXT   : " + std::string(59, 'a') + "...");
  EXPECT_EQ(s.row(5), "2   BORN       : 96/12/31 (Y/M/D)");
  EXPECT_EQ(s.row(6), "3   EMPTY      :   /  /");
  // No memo file beside it: the memo line says so.
  EXPECT_EQ(s.row(7), "4   NOTES      : (memo file not found)");
  EXPECT_EQ(s.row(9), "-EOF-");
}

// On a screen narrower than 80 columns each value is cut one short of the width,
// never wrapped, its end marked: every field keeps its own row.
TEST(RecordView, CutsValuesToTheScreensWidth) {
  TempDir dir;
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"LONGTEXT", 'C', 80}, {"BORN", 'D', 8}, {"NOTES", 'M', 10}, {"NAME", 'C', 30}};
  spec.records = {record_bytes(
      spec, {std::string(62, 'a') + "bbbb", "19961231", "0000000007", "Ann " + std::string(25, 'c') + "d"})};
  std::string path = dir.file("T.DBF");
  write_file(path, table_bytes(spec));
  struct Case {
    int columns;
    size_t value_width;
  };
  const Case cases[] = {{40, 22}, {41, 23}, {60, 42}, {79, 61}, {80, 62}, {132, 62}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Screen s = view_after(path, "", 24, {}, c.columns);
    EXPECT_EQ(s.row(2), "Record  1/1");
    EXPECT_EQ(s.row(4), "1   LONGTEXT   : " + std::string(c.value_width - 3, 'a') + "...");
    EXPECT_EQ(s.row(5), "2   BORN       : 96/12/31 (Y/M/D)");
    EXPECT_EQ(s.row(6), "3   NOTES      : (memo file not found)");
    const std::string name = "Ann " + std::string(25, 'c') + "d";
    EXPECT_EQ(s.row(7), "4   NAME       : " +
                            (name.size() > c.value_width ? name.substr(0, c.value_width - 3) + "..." : name));
    EXPECT_EQ(s.row(9), "-EOF-") << s.text();
    // The last column stays free on every row.
    for (int r = 0; r < s.rows; r++) EXPECT_LT(s.row(r).size(), size_t(c.columns)) << r;
  }
}

// Dates of every kind on one screen: the 1990s as they always showed, other years
// with four digits, a date field that holds no date as it stands.
TableSpec dated_spec() {
  TableSpec spec;
  spec.fields = {{"D1", 'D', 8}, {"D2", 'D', 8}, {"D3", 'D', 8}, {"D4", 'D', 8},
                 {"D5", 'D', 8}, {"D6", 'D', 8}, {"D7", 'D', 8}};
  spec.records = {record_bytes(
      spec, {"19961231", "19000101", "20000101", "20261222", "99991231", "NotAYear", "199612  "})};
  return spec;
}

TEST(RecordView, ShowsDatesOfEveryCentury) {
  TempDir dir;
  std::string path = dir.file("D.DBF");
  write_file(path, table_bytes(dated_spec()));
  Screen s = view_after(path, "");
  EXPECT_EQ(s.row(4), "1   D1         : 96/12/31 (Y/M/D)");
  EXPECT_EQ(s.row(5), "2   D2         : 00/01/01 (Y/M/D)");
  EXPECT_EQ(s.row(6), "3   D3         : 2000/01/01 (Y/M/D)");
  EXPECT_EQ(s.row(7), "4   D4         : 2026/12/22 (Y/M/D)");
  EXPECT_EQ(s.row(8), "5   D5         : 9999/12/31 (Y/M/D)");
  EXPECT_EQ(s.row(9), "6   D6         : NotAYear");
  EXPECT_EQ(s.row(10), "7   D7         : 199612");
  EXPECT_EQ(s.cell(7, 17).fg, 7);
}

struct PagingCase {
  const char *name;
  int lines;
  int fields;
  int prompt_after;  // field shown last before the first prompt; 0 = no prompt
};

class RecordPaging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(RecordPaging, PromptsWhenFieldsOutrunTheScreen) {
  const PagingCase &c = GetParam();
  TempDir dir;
  std::string path = make_grid_table(dir, "WIDE.DBF", c.fields, 2);
  Screen s = view_after(path, "", c.lines);
  int prompt = s.find_row("Press ANY key to scroll S=Stop");
  if (c.prompt_after == 0) {
    EXPECT_EQ(prompt, -1);
    EXPECT_GE(s.find_row(std::to_string(c.fields) + " "), 0);
    EXPECT_GE(s.find_row("--"), 0);
    return;
  }
  ASSERT_GE(prompt, 0);
  std::string last = std::to_string(c.prompt_after);
  EXPECT_EQ(s.row(prompt - 1), "");
  EXPECT_EQ(s.row(prompt - 2).substr(0, last.size() + 1), last + " ");
  EXPECT_EQ(s.cell(prompt, 0).fg, 3);
  EXPECT_EQ(s.cell(prompt, s.find_col(prompt, "S=Stop")).fg, 4);

  // Any key but S or Q turns the page: the rest of the fields follow the header.
  Screen next = view_after(path, "x", c.lines);
  EXPECT_EQ(next.row(2), "Record  1/2");
  std::string following = std::to_string(c.prompt_after + 1);
  EXPECT_EQ(next.row(4).substr(0, following.size() + 1), following + " ");
}

INSTANTIATE_TEST_SUITE_P(Lengths, RecordPaging,
                         ::testing::Values(PagingCase{"17 fields fit", 24, 17, 0},
                                           PagingCase{"18 fields fit", 24, 18, 0},
                                           PagingCase{"19 fields page", 24, 19, 17},
                                           PagingCase{"30 lines", 30, 30, 23},
                                           PagingCase{"10 lines", 10, 6, 3}),
                         [](const ::testing::TestParamInfo<PagingCase> &paging) {
                           std::string n = paging.param.name;
                           for (char &ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(RecordPaging, ThirtyFourFieldsEndWithAPageOfOnlyTheMarker) {
  TempDir dir;
  std::string path = make_grid_table(dir, "WIDE.DBF", 34, 1);
  Screen s = view_after(path, "x");
  int prompt = s.find_row("Press ANY key to scroll");
  ASSERT_GE(prompt, 0);
  EXPECT_EQ(s.row(prompt - 2).substr(0, 3), "34 ");
  Screen after = view_after(path, "xx");
  EXPECT_EQ(after.row(2), "Record  1/1");
  EXPECT_EQ(after.row(5), "-EOF-");
}

TEST(RecordPaging, StopLeavesTheLineBlankAndShowsNoMarker) {
  TempDir dir;
  std::string path = make_grid_table(dir, "WIDE.DBF", 20, 3);
  Screen s = view_after(path, "S");
  EXPECT_EQ(s.find_row("Press ANY key"), -1);
  EXPECT_EQ(s.find_row("Stopped!"), -1);
  EXPECT_EQ(s.find_row("--"), -1);
  EXPECT_EQ(s.row(s.cursor_row), "");
  EXPECT_EQ(s.cursor_col, 0);
}

TEST(RecordView, HeaderHasAnEmptyLineFirstWithBothAddAndEdit) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 2, 5);
  Screen s = view_after(path, "", 24, {"add", "edit"});
  EXPECT_EQ(s.row(1), "");
  EXPECT_EQ(s.row(2), "Record  1/5");
  EXPECT_EQ(s.row(4), "1   F1         : R1F1");
}

}  // namespace
