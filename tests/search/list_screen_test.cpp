// List as the caller sees it: the question, the start answers, the pages with their
// header and prompt, the end of the table and where the command leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search_screens.h"
#include "support/tables.h"

namespace {

std::string pad(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  text.resize(width, ' ');
  return text;
}

// A list line as shown, trailing blanks trimmed.
std::string list_line(uint32_t record, const std::vector<std::string> &values) {
  std::string line = pad(std::to_string(record), 6);
  for (const auto &v : values) line += " " + pad(v, 22);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string grid_line(uint32_t record) {
  std::string r = "R" + std::to_string(record);
  return list_line(record, {r + "F1", r + "F2", r + "F3"});
}

const std::string GRID_HEADER = "RECORD " + pad("F1", 22) + " " + pad("F2", 22) + " F3";

TEST(ListLines, SendNoBlanksBeforeTheirEndAndShowTheSame) {
  // Values of every length, empty columns at the end and in the middle, a value
  // cut at 22 characters.
  TempDir dir;
  const std::vector<std::vector<std::string>> rows = {{"Ann", "Baker", "Cork"},
                                                      {"Ann", "", ""},
                                                      {"", "", "Cork"},
                                                      {"", "", ""},
                                                      {"Ann", "Baker", ""},
                                                      {"Ann", "", "C"},
                                                      {std::string(10, 'x'), "y", "z"}};
  std::string path = make_table(dir, {"A", "B", "C"}, rows);
  Seen seen = run_keys(path, "L1\r");
  const Screen &s = seen.screen;
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r + 1);
    EXPECT_EQ(s.row(int(r) + 1), list_line(uint32_t(r + 1), rows[r]));
    // What follows the text shows as the padding did: blank on black.
    for (int c = int(s.row(int(r) + 1).size()); c < 80; ++c) {
      EXPECT_EQ(s.cell(int(r) + 1, c).text, " ");
      EXPECT_EQ(s.cell(int(r) + 1, c).bg, 0);
    }
  }
  // No line of the list ends in blanks on the way.
  const std::string list = after_last(seen.result.output, "RECORD ");
  const std::string lines = list.substr(list.find("\r\n"), list.find("-EOF-") - list.find("\r\n"));
  EXPECT_EQ(lines.find(" \r\n"), std::string::npos);
  EXPECT_NE(lines.find("Cork"), std::string::npos);
}

class ListPaging : public testing::TestWithParam<int> {};

TEST_P(ListPaging, PagesAtTheScreenLengthToTheEndOfTheTable) {
  const int lines = GetParam();
  const int per_page = lines - 5;
  const int records = per_page + 11;
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 4, records);
  const std::string count = std::to_string(records);

  Seen first = run_keys(path, "L1\r", lines);
  const Screen &s = first.screen;
  EXPECT_EQ(s.row(0), GRID_HEADER);
  EXPECT_EQ(s.cell(0, 0).fg, 7);
  EXPECT_EQ(s.cell(0, 0).bg, 1);
  EXPECT_EQ(s.cell(0, 75).bg, 1);  // three names make a header of 76 columns
  EXPECT_EQ(s.cell(0, 76).bg, 0);
  EXPECT_EQ(s.row(1), grid_line(1));
  EXPECT_EQ(s.cell(1, 7).fg, 2);
  EXPECT_EQ(s.row(per_page), grid_line(per_page));
  EXPECT_EQ(s.row(per_page + 2), "More? Yes No Goto");

  // Enter: a fresh page with the header, the rest of the table, the end marker.
  Seen second = run_keys(path, "L1\r\r", lines);
  const Screen &t = second.screen;
  EXPECT_EQ(t.row(0), GRID_HEADER);
  EXPECT_EQ(t.row(1), grid_line(per_page + 1));
  EXPECT_EQ(t.row(11), grid_line(records));
  EXPECT_EQ(t.row(12), "");
  EXPECT_EQ(t.row(13), "-EOF-");
  EXPECT_EQ(t.cell(13, 0).fg, 7);
  EXPECT_EQ(t.row(14), "  press a key");
  EXPECT_EQ(count_of(second.result.output, "More?"), 1);

  // The pause, then the record view of the last record.
  Seen third = run_keys(path, "L1\r\rk", lines);
  EXPECT_GE(third.screen.find_row("Record  " + count + "/" + count), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, ListPaging, testing::Values(24, 30));

TEST(ListStart, EmptyAnswerListsFromTheCurrentRecord) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  Seen seen = run_keys(path, "G25\rL\r");
  EXPECT_EQ(seen.screen.row(1), grid_line(25));
  EXPECT_EQ(seen.screen.row(6), grid_line(30));
  EXPECT_EQ(seen.screen.row(8), "-EOF-");
  EXPECT_EQ(count_of(seen.result.output, "More?"), 0);
}

TEST(ListDates, ShowTheirDisplayFormOfEveryCentury) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"BORN", 'D', 8}, {"NAME", 'C', 10}};
  spec.records = {record_bytes(spec, {"19961231", "Ann"}), record_bytes(spec, {"20261222", "Cy"}),
                  record_bytes(spec, {"NotAYear", "Di"}), record_bytes(spec, {"", "Ed"})};
  std::string path = dir.file("D.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  Seen seen = run_keys(path, "L1\r");
  EXPECT_EQ(seen.screen.row(1), list_line(1, {"96/12/31 (Y/M/D)", "Ann"}));
  EXPECT_EQ(seen.screen.row(2), list_line(2, {"2026/12/22 (Y/M/D)", "Cy"}));
  EXPECT_EQ(seen.screen.row(3), list_line(3, {"NotAYear", "Di"}));
  EXPECT_EQ(seen.screen.row(4), list_line(4, {"  /  /", "Ed"}));
}

TEST(ListStart, NumbersBeyondTheTableShowTheLastRecordAtOnce) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  for (const std::string answer : {"31", "-1", "-30", "4294967297", "99999999999999"}) {
    SCOPED_TRACE(answer);
    Seen seen = run_keys(path, "L" + answer + "\r");
    EXPECT_EQ(after_last(seen.result.output, "List FROM").find("RECORD"), std::string::npos);
    EXPECT_GE(seen.screen.find_row("Record  30/30"), 0);
    EXPECT_GE(seen.screen.find_row("-EOF-"), 0);
  }
}

TEST(ListStart, ZeroOrNoDigitsListsFromRecordOneWithOneLineFewer) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  for (const std::string answer : {"0", "abc", " +0"}) {
    SCOPED_TRACE(answer);
    Seen seen = run_keys(path, "L" + answer + "\r");
    EXPECT_EQ(seen.screen.row(0), GRID_HEADER);
    EXPECT_EQ(seen.screen.row(1), grid_line(1));
    EXPECT_EQ(seen.screen.row(18), grid_line(18));
    EXPECT_EQ(seen.screen.row(19), "");
    EXPECT_EQ(seen.screen.row(20), "More? Yes No Goto");
  }
}

TEST(ListStart, ANumberListsFromThatRecord) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  Seen seen = run_keys(path, "L 12\r");
  EXPECT_EQ(seen.screen.row(1), grid_line(12));
  EXPECT_EQ(seen.screen.row(19), grid_line(30));
  // Nineteen lines and the last record: no prompt, even on a full page.
  EXPECT_EQ(count_of(seen.result.output, "More?"), 0);
  EXPECT_EQ(seen.screen.row(21), "-EOF-");
}

TEST(ListPrompt, NoStopsAtTheLastRecordListed) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  Seen seen = run_keys(path, "L1\rN");
  EXPECT_NE(after_last(seen.result.output, "More?").find("Stopped! "), std::string::npos);
  EXPECT_GE(seen.screen.find_row("Record  19/30"), 0);
  // The record view ran to its end: N then goes on from record 19.
  Seen next = run_keys(path, "L1\rNN");
  EXPECT_GE(next.screen.find_row("Record  20/30"), 0);
}

TEST(ListPrompt, GotoOpensTheGotoPromptAtTheLastRecordListed) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  Seen prompt = run_keys(path, "L1\rg");
  EXPECT_GE(prompt.screen.find_row("Goto Recordnumber:"), 0);
  EXPECT_GE(prompt.screen.find_row(grid_line(19)), 0);
  Seen view = run_keys(path, "L1\rg\r");
  EXPECT_GE(view.screen.find_row("Record  19/30"), 0);
  Seen other = run_keys(path, "L1\rG7\r");
  EXPECT_GE(other.screen.find_row("Record  7/30"), 0);
}

TEST(ListPrompt, YesGoesOnLikeEnter) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 30);
  for (const std::string yes : {"Y", "y"}) {
    SCOPED_TRACE(yes);
    Seen seen = run_keys(path, "L1\r" + yes);
    EXPECT_EQ(seen.screen.row(1), grid_line(20));
  }
  // Other keys are not answers: the prompt waits.
  Seen waiting = run_keys(path, "L1\rxq ");
  EXPECT_EQ(waiting.screen.row(21), "More? Yes No Goto");
}

TEST(ListLayout, TwoFieldsShowTwoColumnsAndABlankThird) {
  TempDir dir;
  std::string path = make_table(dir, {"NAME", "CITY"}, {{"Ann", "Rome"}, {"Bob", "Oslo"}});
  Seen seen = run_keys(path, "L1\r");
  const Screen &s = seen.screen;
  EXPECT_EQ(s.row(0), "RECORD " + pad("NAME", 22) + " CITY");
  EXPECT_EQ(s.cell(0, 52).bg, 1);  // two names: 53 columns
  EXPECT_EQ(s.cell(0, 53).bg, 0);
  EXPECT_EQ(s.span(1, 0, 75),
            pad("1", 6) + " " + pad("Ann", 22) + " " + pad("Rome", 22) + " " + std::string(22, ' '));
  EXPECT_EQ(s.row(2), list_line(2, {"Bob", "Oslo"}));
}

TEST(ListLayout, DatesMemosAndLongValues) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 30}, {"BORN", 'D', 8}, {"NOTES", 'M', 10}, {"MORE", 'C', 5}};
  spec.records = {record_bytes(spec, {"A name far longer than the column", "19961231", "1"}),
                  record_bytes(spec, {"Short", "", ""})};
  std::string path = dir.file("D.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  Seen seen = run_keys(path, "L1\r");
  EXPECT_EQ(seen.screen.row(0), "RECORD " + pad("NAME", 22) + " " + pad("BORN", 22) + " NOTES");
  EXPECT_EQ(seen.screen.row(1),
            list_line(1, {"A name far longer than", "96/12/31 (Y/M/D)", "(memo file not found)"}));
  // No memo file beside the table: a memo says so, an empty one shows nothing.
  EXPECT_EQ(seen.screen.row(2), list_line(2, {"Short", "  /  /"}));
}

// A screen too narrow for three columns shows as many values to a line as fit with
// its last column free, at least one: nothing wraps, every record keeps its row.
TEST(ListLayout, ValuesToALineFitTheScreensWidth) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 4, 3);
  struct Case {
    int columns;
    size_t values;
  };
  const Case cases[] = {{40, 1}, {53, 1}, {54, 2}, {60, 2}, {76, 2}, {77, 3}, {80, 3}, {132, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Seen seen = run_keys(path, "L1\r", 24, {}, c.columns);
    const Screen &s = seen.screen;
    const std::vector<std::string> names = {"F1", "F2", "F3"};
    std::string header = "RECORD ";
    for (size_t i = 0; i < c.values; i++) header += i + 1 < c.values ? pad(names[i], 22) + " " : names[i];
    EXPECT_EQ(s.row(0), header) << s.text();
    for (uint32_t r = 1; r <= 3; r++) {
      std::vector<std::string> values;
      for (size_t i = 0; i < c.values; i++)
        values.push_back("R" + std::to_string(r) + "F" + std::to_string(i + 1));
      EXPECT_EQ(s.row(int(r)), list_line(r, values)) << s.text();
    }
    EXPECT_EQ(s.row(5), "-EOF-") << s.text();
    for (int r = 0; r < s.rows; r++)
      EXPECT_LT(s.span(r, 0, s.cols).find_last_not_of(' ') + 1, size_t(c.columns)) << r;
  }
}

TEST(ListLayout, RecordNumbersAboveSixtyFiveThousandInFull) {
  TempDir dir;
  std::string path = make_grid_table(dir, "BIG.DBF", 1, 70001);
  Seen seen = run_keys(path, "L69999\r");
  EXPECT_EQ(seen.screen.row(1), list_line(69999, {"R69999F1"}));
  EXPECT_EQ(seen.screen.row(3), list_line(70001, {"R70001F1"}));
}

TEST(ListQuestion, StandsOnALineOfItsOwn) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 5);
  const std::string question = "List FROM recordnumber: (Empty = from current):";
  struct Case {
    std::vector<std::string> words;
    bool own_line;
  };
  // With both the add and the edit right the question follows the end marker; with the
  // delete right the command key's own line end puts it on a line of its own.
  const std::vector<Case> cases = {{{}, true}, {{"add"}, true}, {{"add", "edit"}, false}, {{"del"}, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    std::vector<std::string> words = c.words;
    SessionOptions options;
    std::vector<std::string> all = {path};
    all.insert(all.end(), words.begin(), words.end());
    SessionResult result = run_session(all, START + "L", options);
    Screen s = render_screen(result.output);
    int row = s.find_row(question);
    ASSERT_GE(row, 0);
    EXPECT_EQ(s.row(row).rfind(c.own_line ? question : "--" + question, 0), 0u);
    EXPECT_EQ(s.cell(row, s.find_col(row, "List")).fg, 3);
  }
}

// On a screen narrower than 80 columns the question takes two lines and the answer
// scrolls in the room the second leaves: nothing of it wraps, and the answer is
// taken whole.
TEST(ListQuestion, FitsTheScreensWidth) {
  TempDir dir;
  std::string path = make_grid_table(dir, "G.DBF", 3, 5);
  for (int columns : {40, 60, 79}) {
    SCOPED_TRACE(columns);
    SessionOptions options;
    options.columns = columns;
    SessionResult result = run_session({path}, START + "L" + std::string(60, ' ') + "4", options);
    Screen s = render_screen(result.output, 24, columns);
    int row = s.find_row("List FROM recordnumber:");
    ASSERT_GE(row, 0) << s.text();
    EXPECT_EQ(s.row(row), "List FROM recordnumber:");
    EXPECT_EQ(s.row(row + 1).rfind("(Empty = from current): ", 0), 0u) << s.text();
    EXPECT_LT(s.row(row + 1).size(), size_t(columns)) << s.text();
    EXPECT_EQ(s.row(row + 2), "");
    Seen listed = run_keys(path, "L" + std::string(60, ' ') + "4\r", 24, {}, columns);
    EXPECT_EQ(listed.screen.row(1).rfind("4 ", 0), 0u) << listed.screen.text();
  }
}

}  // namespace
