// Find as the caller sees it: the dialogue, the three ways of showing hits with their
// paging, the cancel key, the summary, the log line and where the command leaves.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search_screens.h"
#include "support/tables.h"

namespace {

// A record of more fields than a page holds stops the record view of start-up at
// its scroll prompt; S ends that view and the command loop takes the next key.
const std::string WIDE = "S";

// Find with the text, all fields and the fields-only display (Enter).
std::string find_lines(const std::string &text) { return "F" + text + "\r\r\r"; }
// Find with the text, all fields and whole records (R).
std::string find_records(const std::string &text) { return "F" + text + "\r\rR"; }

// Record 1 has three hits for "x", every later record two, so that with a page of
// `limit` hit lines the page breaks between the hits of record limit / 2.
std::string make_hit_table(const TempDir &dir, int records) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= records; ++r)
    rows.push_back({"xA" + std::to_string(r), "xB" + std::to_string(r), r == 1 ? "xC1" : "yC"});
  return make_table(dir, {"A", "B", "C"}, rows);
}

std::string hit_line(int record, const std::string &field, const std::string &value) {
  std::string number = std::to_string(record);
  number.resize(6, ' ');
  std::string name = field;
  name.resize(11, ' ');
  return number + name + ": " + value;
}

// A value cut at width columns as every screen shows it: its first columns, then "...".
std::string marked(const std::string &value, size_t width) { return value.substr(0, width - 3) + "..."; }

std::string more_hit_line(const std::string &field, const std::string &value) {
  std::string name = field;
  name.resize(11, ' ');
  return "      " + name + ": " + value;
}

class FindLinesPaging : public testing::TestWithParam<int> {};

TEST_P(FindLinesPaging, PagesAtTheScreenLengthAndRepeatsTheRecordNumber) {
  const int lines = GetParam();
  const int limit = lines - 6;  // hit lines on a page
  const int split = limit / 2;  // the record whose hits the page break parts
  const int records = split + 3;
  TempDir dir;
  std::string path = make_hit_table(dir, records);

  // At the first More? prompt.
  Seen first = run_keys(path, find_lines("x"), lines);
  const Screen &s = first.screen;
  EXPECT_EQ(s.row(0), "Searching x");
  EXPECT_EQ(s.cell(0, 0).bg, 1);
  EXPECT_EQ(s.cell(0, 10).fg, 12);
  EXPECT_EQ(s.row(2), hit_line(1, "A", "xA1"));
  EXPECT_EQ(s.row(3), more_hit_line("B", "xB1"));
  EXPECT_EQ(s.row(4), more_hit_line("C", "xC1"));
  EXPECT_EQ(s.row(5), hit_line(2, "A", "xA2"));
  EXPECT_EQ(s.cell(5, 0).fg, 2);
  EXPECT_EQ(s.cell(5, 20).fg, 2);
  EXPECT_EQ(s.row(limit + 1), hit_line(split, "A", "xA" + std::to_string(split)));
  EXPECT_EQ(s.row(limit + 2), "");
  EXPECT_EQ(s.row(limit + 3), "More? Yes No Goto");
  EXPECT_EQ(s.cell(limit + 3, 6).fg, 11);
  EXPECT_EQ(s.cell(limit + 3, 7).fg, 3);
  EXPECT_EQ(count_of(first.result.output, "More?"), 1);

  // Enter: a fresh page headed again, its first line repeats the record number.
  Seen second = run_keys(path, find_lines("x") + paused("\r"), lines);
  const Screen &t = second.screen;
  EXPECT_EQ(t.row(0), "Searching x");
  EXPECT_EQ(t.row(2), hit_line(split, "B", "xB" + std::to_string(split)));
  EXPECT_EQ(t.row(3), hit_line(split + 1, "A", "xA" + std::to_string(split + 1)));
  EXPECT_EQ(t.row(8), more_hit_line("B", "xB" + std::to_string(records)));
  // The hits of the last record end the page without a prompt; the summary follows.
  EXPECT_EQ(count_of(second.result.output, "More?"), 1);
  const int fields = 2 * records + 1;
  EXPECT_EQ(t.row(9), "Found " + std::to_string(fields) + " field(s) in " + std::to_string(records) +
                          " record(s) containing: 'x'");
  EXPECT_EQ(t.cell(9, 0).fg, 4);
  EXPECT_EQ(t.cell(9, 6).fg, 12);
  EXPECT_TRUE(t.contains("press a key"));
}

INSTANTIATE_TEST_SUITE_P(Lines, FindLinesPaging, testing::Values(24, 30));

TEST(FindLines, LastRecordNeverPrompts) {
  // Nine records of two hits fill the page of a 24-line screen at the last record.
  TempDir dir;
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 9; ++r) rows.push_back({"xA", "xB", "y"});
  std::string path = make_table(dir, {"A", "B", "C"}, rows);
  Seen seen = run_keys(path, find_lines("x"));
  EXPECT_EQ(count_of(seen.result.output, "More?"), 0);
  EXPECT_EQ(seen.screen.row(19), more_hit_line("B", "xB"));
  EXPECT_EQ(seen.screen.row(20), "Found 18 field(s) in 9 record(s) containing: 'x'");
}

TEST(FindLines, NoAtMoreStopsInTheRecordViewOfTheLastHit) {
  TempDir dir;
  std::string path = make_hit_table(dir, 12);
  Seen seen = run_keys(path, find_lines("x") + paused("N"), 24, {"F"});
  const std::string tail = after_last(seen.result.output, "More?");
  EXPECT_NE(tail.find("Stopped! "), std::string::npos);
  EXPECT_EQ(tail.find("Found"), std::string::npos);
  EXPECT_GE(seen.screen.find_row("Record  9/12"), 0);
  // The search is logged with the records found up to the stop.
  EXPECT_NE(seen.result.log.find("ROWLEX ? Searched 'x' (9)    \n"), std::string::npos) << seen.result.log;
}

TEST(FindLines, GotoAtMoreOpensTheGotoPromptAtTheLastHit) {
  TempDir dir;
  std::string path = make_hit_table(dir, 12);
  Seen at_prompt = run_keys(path, find_lines("x") + paused("G"), 24, {"F"});
  EXPECT_GE(at_prompt.screen.find_row("Goto Recordnumber:"), 0);
  EXPECT_GE(at_prompt.screen.find_row(hit_line(9, "A", "xA9")), 0);
  EXPECT_EQ(at_prompt.result.output.find("Found"), std::string::npos);

  // An empty answer at Goto shows the current record: the one of the last hit.
  Seen view = run_keys(path, find_lines("x") + paused("G\r"), 24, {"F"});
  EXPECT_GE(view.screen.find_row("Record  9/12"), 0);
  EXPECT_NE(view.result.log.find("ROWLEX ? Searched 'x' (9)    \n"), std::string::npos) << view.result.log;
}

// A table of `fields` character fields F1..Fn; record r holds "R<r>F<i>" in field i,
// and "x" is put into the fields named in hits[r - 1].
std::string make_wide_table(const TempDir &dir, int fields, const std::vector<std::vector<int>> &hits) {
  std::vector<std::string> names;
  for (int i = 1; i <= fields; ++i) names.push_back("F" + std::to_string(i));
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < hits.size(); ++r) {
    std::vector<std::string> values;
    for (int i = 1; i <= fields; ++i) values.push_back("R" + std::to_string(r + 1) + "F" + std::to_string(i));
    for (int f : hits[r]) values[f - 1] = "x" + values[f - 1];
    rows.push_back(values);
  }
  return make_table(dir, names, rows);
}

std::string field_line(int number, const std::string &name, const std::string &value) {
  std::string n = std::to_string(number);
  n.resize(4, ' ');
  std::string padded = name;
  padded.resize(11, ' ');
  return n + padded + ": " + value;
}

TEST(FindRecords, PagesAWideRecordAndAsksAtTheBar) {
  TempDir dir;
  std::string path = make_wide_table(dir, 20, {{2, 5}, {}, {20}});

  // 24 lines: fields 1 to 16, then the scroll prompt.
  Seen first = run_keys(path, WIDE + find_records("x"));
  const Screen &s = first.screen;
  EXPECT_EQ(s.row(0), "Searching x");
  EXPECT_EQ(s.row(1), "");
  EXPECT_EQ(s.row(2), "Record  1/3");
  EXPECT_EQ(s.cell(2, 0).fg, 3);
  EXPECT_EQ(s.row(3), "");
  EXPECT_EQ(s.row(4), field_line(1, "F1", "R1F1"));
  EXPECT_EQ(s.row(5), field_line(2, "F2", "xR1F2"));
  EXPECT_EQ(s.cell(4, 0).fg, 2);
  EXPECT_EQ(s.cell(4, 17).fg, 7);
  EXPECT_EQ(s.row(19), field_line(16, "F16", "R1F16"));
  EXPECT_EQ(s.row(21), "Press ANY key to scroll S=Stop");
  EXPECT_EQ(s.cell(21, 24).fg, 4);

  // Any key: fields 17 to 20 under both headers again, then the bar.
  Seen second = run_keys(path, WIDE + find_records("x") + paused(" "));
  const Screen &t = second.screen;
  EXPECT_EQ(t.row(0), "Searching x");
  EXPECT_EQ(t.row(2), "Record  1/3");
  EXPECT_EQ(t.row(4), field_line(17, "F17", "R1F17"));
  EXPECT_EQ(t.row(7), field_line(20, "F20", "R1F20"));
  EXPECT_EQ(t.row(9), " Next  Stop");
  EXPECT_EQ(t.cell(9, 1).fg, 4);
  EXPECT_EQ(t.cell(9, 1).bg, 7);
  EXPECT_EQ(t.cell(9, 2).fg, 8);
  EXPECT_EQ(t.cell(9, 2).bg, 7);
  EXPECT_EQ(t.cell(9, 7).fg, 4);

  // N at the bar: record 2 has no hit, record 3 comes up; S at its scroll prompt
  // stops the display, and the bar still asks.
  Seen third = run_keys(path, WIDE + find_records("x") + paused(" NS"));
  const Screen &u = third.screen;
  EXPECT_EQ(u.row(2), "Record  3/3");
  EXPECT_EQ(u.find_row("F17"), -1);
  EXPECT_GE(u.find_row(" Next  Stop"), 0);
  EXPECT_NE(after_last(third.result.output, "Press ANY key").find("Stopped! "), std::string::npos);

  // N there goes on to the end: the summary counts records only.
  Seen fourth = run_keys(path, WIDE + find_records("x") + paused(" NSN"));
  EXPECT_GE(fourth.screen.find_row("Found 2 record(s) containing: 'x'"), 0);
  EXPECT_EQ(fourth.screen.find_row("field(s)"), -1);
}

TEST(FindRecords, StopAtTheBarEndsInTheRecordViewWithoutSummary) {
  TempDir dir;
  std::string path = make_wide_table(dir, 3, {{}, {1}, {2}});
  Seen seen = run_keys(path, find_records("x") + paused("S"), 24, {"F"});
  EXPECT_GE(seen.screen.find_row("Record  2/3"), 0);
  EXPECT_GE(seen.screen.find_row("--"), 0);
  EXPECT_EQ(seen.result.output.find("Found"), std::string::npos);
  EXPECT_NE(seen.result.log.find("ROWLEX ? Searched 'x' (1)    \n"), std::string::npos) << seen.result.log;
}

TEST(FindSelectedFields, ShowsChosenFieldsOnceInFieldOrder) {
  TempDir dir;
  std::string path = make_wide_table(dir, 40, {{40}});
  Seen seen = run_keys(path, WIDE + "Fx\r\rF3\r3\r1\r\r");
  const Screen &s = seen.screen;
  EXPECT_EQ(s.row(2), "Record  1/1");
  EXPECT_EQ(s.row(4), field_line(1, "F1", "R1F1"));
  EXPECT_EQ(s.row(5), field_line(3, "F3", "R1F3"));
  EXPECT_EQ(s.row(6), "");
  EXPECT_EQ(s.row(7), " Next  Stop");
  // Forty fields, yet no scroll prompt: only shown fields take room.
  EXPECT_EQ(after_last(seen.result.output, "Searching").find("Press ANY key"), std::string::npos);
}

TEST(FindSelectedFields, TheFieldQuestionsAndTheirEnd) {
  TempDir dir;
  std::string path = make_wide_table(dir, 4, {{1}});
  // The questions end at a number above the field count; negative numbers name no field.
  Seen seen = run_keys(path, "Fx\r\rF-2\r4\r9\r");
  EXPECT_EQ(seen.screen.row(4), field_line(4, "F4", "R1F4"));
  EXPECT_EQ(seen.screen.row(5), "");
  EXPECT_EQ(count_of(seen.result.output, "fieldnr:"), 3);

  // Five stored answers end the questions as well.
  Seen five = run_keys(path, "Fx\r\rF1\r2\r3\r4\r1\r");
  EXPECT_EQ(count_of(five.result.output, "fieldnr:"), 5);
  EXPECT_EQ(five.screen.row(7), field_line(4, "F4", "R1F4"));

  // Only negative answers, or an empty first one, show whole records.
  for (const std::string answers : {"\r", "-1\r0\r"}) {
    SCOPED_TRACE(answers);
    Seen whole = run_keys(path, "Fx\r\rF" + answers);
    EXPECT_EQ(whole.screen.row(4), field_line(1, "F1", "xR1F1"));
    EXPECT_EQ(whole.screen.row(7), field_line(4, "F4", "R1F4"));
  }
}

TEST(FindSelectedFields, EmptyFirstAnswerShowsWholeRecordsWithPaging) {
  TempDir dir;
  std::string path = make_wide_table(dir, 20, {{3}});
  Seen seen = run_keys(path, WIDE + "Fx\r\rF\r");
  EXPECT_EQ(seen.screen.row(19), field_line(16, "F16", "R1F16"));
  EXPECT_EQ(seen.screen.row(21), "Press ANY key to scroll S=Stop");
}

TEST(FindDialogue, AsksTextFieldAndDisplayMode) {
  TempDir dir;
  std::string path = make_wide_table(dir, 3, {{1}});
  Seen seen = run_keys(path, "Fx\r\r");
  const Screen &s = seen.screen;
  EXPECT_EQ(s.row(0).rfind("Enter Searchstring (case-sensitive): x", 0), 0u);
  EXPECT_EQ(s.row(2), "  1 F1            2 F2            3 F3");
  EXPECT_EQ(s.cell(2, 2).fg, 10);
  EXPECT_EQ(s.cell(2, 4).fg, 2);
  EXPECT_EQ(s.row(4), "Enter Fieldnumber to search in (Empty = All fields):");
  EXPECT_EQ(s.row(6), "  R     = list Records (all fields)");
  EXPECT_EQ(s.row(7), "  F     = List selected Fields");
  EXPECT_EQ(s.row(8), "  C     = ignore Case / heed Case");
  EXPECT_EQ(s.row(9), "  ENTER = list Fields containing searchstring only");
  EXPECT_EQ(s.row(11), "(While searching, PRESS a KEY to cancel!)");
  EXPECT_EQ(s.cell(6, 2).fg, 10);
  EXPECT_EQ(s.cell(6, 3).fg, 2);
  EXPECT_EQ(s.cell(8, 2).fg, 10);
  EXPECT_EQ(s.cell(11, 0).fg, 3);
}

TEST(FindDialogue, EmptyTextEndsInTheRecordViewAtOnce) {
  TempDir dir;
  std::string path = make_wide_table(dir, 3, {{1}, {1}, {1}});
  Seen seen = run_keys(path, "NF\r", 24, {"F"});
  EXPECT_GE(seen.screen.find_row("Record  2/3"), 0);
  EXPECT_EQ(seen.result.output.find("Enter Fieldnumber"), std::string::npos);
  EXPECT_EQ(seen.result.log.find("Searched"), std::string::npos);
}

TEST(FindDialogue, FieldAnswersThatNameNoFieldSearchAll) {
  TempDir dir;
  std::string path = make_table(dir, {"NAME", "CITY"}, {{"Ann", "Annaberg"}});
  for (const std::string answer : {"", "0", "abc", "-1", "3", "99999999999"}) {
    SCOPED_TRACE(answer);
    Seen seen = run_keys(path, "FAnn\r" + answer + "\r\r");
    EXPECT_EQ(seen.screen.row(0), "Searching Ann");
    EXPECT_GE(seen.screen.find_row("Found 2 field(s) in 1 record(s)"), 0);
  }
  Seen one = run_keys(path, "FAnn\r 2\r\r");
  EXPECT_EQ(one.screen.row(0), "Searching Ann in field CITY");
  EXPECT_EQ(one.screen.cell(0, 14).bg, 1);
  EXPECT_EQ(one.screen.row(2), hit_line(1, "CITY", "Annaberg"));
  EXPECT_GE(one.screen.find_row("Found 1 field(s) in 1 record(s)"), 0);
}

// A table with `fields` fields, for the field picker.
std::string make_many_fields(const TempDir &dir, int fields) {
  return make_grid_table(dir, "MANY.DBF", fields, 2);
}

TEST(FindFieldPicker, PagesAfterOneHundredEntries) {
  TempDir dir;
  std::string path = make_many_fields(dir, 120);
  Seen first = run_keys(path, WIDE + "Fx\r");
  EXPECT_GE(first.screen.find_row("100 F100"), 0);
  EXPECT_EQ(first.screen.find_row("101 F101"), -1);
  EXPECT_EQ(first.screen.row(22), "Press ANY key to scroll S=Stop");

  Seen second = run_keys(path, WIDE + "Fx\r ");
  EXPECT_EQ(second.screen.row(1).rfind("101 F101", 0), 0u);
  EXPECT_GE(second.screen.find_row("120 F120"), 0);
  EXPECT_GE(second.screen.find_row("Enter Fieldnumber to search in"), 0);

  // The same paging when the fields to show are chosen.
  Seen shown = run_keys(path, WIDE + "Fx\r \rF");
  EXPECT_GE(shown.screen.find_row("Enter fieldnumber(s) to display (max 5, Empty=All)"), 0);
  EXPECT_GE(shown.screen.find_row("100 F100"), 0);
  EXPECT_GE(shown.screen.find_row("Press ANY key to scroll S=Stop"), 0);
}

TEST(FindFieldPicker, OneHundredAndOneEntriesFitOnOnePage) {
  TempDir dir;
  std::string path = make_many_fields(dir, 101);
  Seen seen = run_keys(path, WIDE + "Fx\r");
  EXPECT_GE(seen.screen.find_row("101 F101"), 0);
  EXPECT_EQ(after_last(seen.result.output, "Searchstring").find("Press ANY key"), std::string::npos);
  EXPECT_GE(seen.screen.find_row("Enter Fieldnumber to search in"), 0);
}

TEST(FindFieldPicker, PagesByTheScreenLength) {
  // 20 lines: 5 * (20 - 24) + 99 = 79 entries to a page.
  TempDir dir;
  std::string path = make_many_fields(dir, 120);
  Seen seen = run_keys(path, WIDE + "Fx\r", 20);
  EXPECT_GE(seen.screen.find_row(" 80 F80"), 0);
  EXPECT_EQ(seen.screen.find_row(" 81 F81"), -1);
  EXPECT_GE(seen.screen.find_row("Press ANY key to scroll S=Stop"), 0);
}

TEST(FindFieldPicker, StopLeavesTheListAndTheNextKeyWorksAtOnce) {
  TempDir dir;
  std::string path = make_many_fields(dir, 120);
  for (const std::string stop : {"S", "q"}) {
    SCOPED_TRACE(stop);
    Seen stopped = run_keys(path, WIDE + "Fx\r" + stop, 24, {"F"});
    EXPECT_GE(stopped.screen.find_row("100 F100"), 0);
    EXPECT_EQ(stopped.screen.find_row("Press ANY key"), -1);
    EXPECT_EQ(stopped.screen.find_row("Record"), -1);
    EXPECT_NE(after_last(stopped.result.output, "Press ANY key").find("Stopped! "), std::string::npos);

    Seen next = run_keys(path, WIDE + "Fx\r" + stop + "N", 24, {"F"});
    EXPECT_GE(next.screen.find_row("Record  2/2"), 0);
    EXPECT_EQ(next.result.log.find("Searched"), std::string::npos);
  }
}

TEST(FindCancel, AKeyStopsTheScanWithTheCountsSoFar) {
  // The key typed after Enter at More? waits when the scan reaches record 10.
  TempDir dir;
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 12; ++r) rows.push_back({"xA", "xB", "y"});
  std::string path = make_table(dir, {"A", "B", "C"}, rows);

  Seen seen = run_keys(path, find_lines("x") + paused("\r") + "c", 24, {"F"});
  EXPECT_NE(after_last(seen.result.output, "More?").find("Stopped! "), std::string::npos);
  EXPECT_GE(seen.screen.find_row("Found 18 field(s) in 9 record(s) containing: 'x'"), 0);
  EXPECT_NE(seen.result.log.find("ROWLEX ? Searched 'x' (9)    \n"), std::string::npos);
  // The cancelling key was taken: the pause waits for another.
  EXPECT_TRUE(seen.screen.contains("press a key"));

  Seen after = run_keys(path, find_lines("x") + paused("\r") + "c" + paused("k"), 24, {"F"});
  EXPECT_GE(after.screen.find_row("Record  1/12"), 0);
  EXPECT_EQ(after.screen.find_row("press a key"), -1);
}

TEST(FindCancel, AKeyStopsTheScanBeforeTheNextRecordInsideABlock) {
  // Far more records than one read of the scan holds; the hits lie inside the
  // second block, one after the other, and at the end.
  TempDir dir;
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= 20000; ++r) {
    const bool hit = r == 9000 || r == 9001 || r == 19999;
    rows.push_back({hit ? "x" + std::to_string(r) : "a", "b", "c"});
  }
  std::string path = make_table(dir, {"A", "B", "C"}, rows);

  // N at the bar of record 9000, and a key typed right behind it.
  Seen seen = run_keys(path, find_records("x") + paused("N") + "c", 24, {"F"});
  EXPECT_NE(seen.result.output.find("Stopped! "), std::string::npos);
  EXPECT_EQ(seen.result.output.find("x9001"), std::string::npos);
  EXPECT_GE(seen.screen.find_row("Found 1 record(s) containing: 'x'"), 0);
  EXPECT_NE(seen.result.log.find("ROWLEX ? Searched 'x' (1)    \n"), std::string::npos);

  // Without the key the scan goes on through the blocks to every hit.
  Seen all = run_keys(path, find_records("x") + paused("NNN") + paused("k"), 24, {"F"});
  EXPECT_NE(all.result.output.find("x9001"), std::string::npos);
  EXPECT_NE(all.result.output.find("x19999"), std::string::npos);
  EXPECT_NE(all.result.log.find("ROWLEX ? Searched 'x' (3)    \n"), std::string::npos);
}

TEST(FindCancel, BeforeAnyHitReportsNothingFound) {
  TempDir dir;
  std::string path = make_hit_table(dir, 5);
  Seen seen = run_keys(path, find_lines("x") + "c");
  EXPECT_NE(seen.result.output.find("Stopped! "), std::string::npos);
  EXPECT_GE(seen.screen.find_row("Search-pattern x NOT found!"), 0);
}

TEST(FindCancel, QCancelsAndEndsTheDoorAfterTheRecordView) {
  TempDir dir;
  std::string path = make_hit_table(dir, 5);
  Seen seen = run_keys(path, find_lines("x") + "Qk");
  EXPECT_EQ(seen.result.status, 0);
  EXPECT_NE(seen.result.output.find("elapsed time"), std::string::npos);
  EXPECT_NE(seen.result.log.find("< Close T.DBF\n"), std::string::npos);

  // Any other key leaves the caller in the command loop.
  Seen other = run_keys(path, find_lines("x") + "ck");
  EXPECT_EQ(other.result.output.find("elapsed time"), std::string::npos);
  EXPECT_GE(other.screen.find_row("Record  1/5"), 0);
}

TEST(FindSummary, NotFoundAndFound) {
  TempDir dir;
  std::string path = make_table(dir, {"NAME", "CITY"}, {{"Abc", "Town"}, {"Abcd", "Abc"}, {"abc", "Other"}});
  Seen none = run_keys(path, find_lines("zz"), 24, {"F"});
  int row = none.screen.find_row("Search-pattern zz NOT found!");
  ASSERT_GE(row, 0);
  EXPECT_EQ(none.screen.cell(row, 0).fg, 4);
  EXPECT_EQ(none.screen.cell(row, 15).fg, 12);
  EXPECT_EQ(none.screen.cell(row, 18).fg, 4);
  EXPECT_NE(none.result.log.find("ROWLEX ? Searched 'zz' (0)    \n"), std::string::npos);

  // Case-sensitive: "Abc" is not "abc".
  Seen some = run_keys(path, find_lines("Abc"), 24, {"F"});
  EXPECT_EQ(some.screen.row(2), hit_line(1, "NAME", "Abc"));
  EXPECT_EQ(some.screen.row(3), hit_line(2, "NAME", "Abcd"));
  EXPECT_EQ(some.screen.row(4), more_hit_line("CITY", "Abc"));
  row = some.screen.find_row("Found 3 field(s) in 2 record(s) containing: 'Abc'");
  ASSERT_GE(row, 0);
  EXPECT_EQ(some.screen.cell(row, 0).fg, 4);
  EXPECT_EQ(some.screen.cell(row, 6).fg, 12);
  EXPECT_EQ(some.screen.cell(row, 8).fg, 4);
  EXPECT_NE(some.result.log.find("ROWLEX ? Searched 'Abc' (2)    \n"), std::string::npos);

  Seen small = run_keys(path, find_lines("abc"));
  EXPECT_GE(small.screen.find_row("Found 1 field(s) in 1 record(s) containing: 'abc'"), 0);
  EXPECT_EQ(small.screen.row(2), hit_line(3, "NAME", "abc"));
}

TEST(FindSummary, AfterTheEndTheRecordViewShowsRecordOne) {
  TempDir dir;
  std::string path = make_hit_table(dir, 5);
  Seen seen = run_keys(path, "BFx\r2\r\r" + paused("k"));
  EXPECT_GE(seen.screen.find_row("Record  1/5"), 0);
}

TEST(FindLog, OnlyWithTheFWord) {
  TempDir dir;
  std::string path = make_hit_table(dir, 5);
  Seen plain = run_keys(path, find_lines("x") + paused("k"));
  EXPECT_EQ(plain.result.log.find("Searched"), std::string::npos);
  // The word counts among the first four words after the path.
  Seen logged = run_keys(path, find_lines("x") + paused("k"), 24, {"add", "edit", "del", "f"});
  EXPECT_NE(logged.result.log.find("ROWLEX ? Searched 'x' (5)    \n"), std::string::npos);
}

TEST(FindDates, FoundInTheirDisplayFormOnly) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"BORN", 'D', 8}, {"NOTES", 'M', 10}};
  spec.records = {record_bytes(spec, {"Ann", "19961231", "0000000001"}),
                  record_bytes(spec, {"Bob", "20000101", ""}), record_bytes(spec, {"Cy", "20261222", ""}),
                  record_bytes(spec, {"Di", "NotAYear", ""})};
  std::string path = dir.file("D.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));

  Seen shown = run_keys(path, find_lines("96/"));
  EXPECT_EQ(shown.screen.row(2), hit_line(1, "BORN", "96/12/31 (Y/M/D)"));
  EXPECT_GE(shown.screen.find_row("Found 1 field(s) in 1 record(s)"), 0);

  Seen y2k = run_keys(path, find_lines("2000/01"));
  EXPECT_EQ(y2k.screen.row(2), hit_line(2, "BORN", "2000/01/01 (Y/M/D)"));

  // This year's December in its four-digit form, and the short form as part of it.
  for (const std::string text : {"2026/12", "26/12/22"}) {
    SCOPED_TRACE(text);
    Seen december = run_keys(path, find_lines(text));
    EXPECT_EQ(december.screen.row(2), hit_line(3, "BORN", "2026/12/22 (Y/M/D)"));
    EXPECT_GE(december.screen.find_row("Found 1 field(s) in 1 record(s)"), 0);
  }

  // A date field that holds no date is found, and shown, as it stands.
  Seen letters = run_keys(path, find_lines("AYe"));
  EXPECT_EQ(letters.screen.row(2), hit_line(4, "BORN", "NotAYear"));
  EXPECT_GE(letters.screen.find_row("Found 1 field(s) in 1 record(s)"), 0);

  for (const std::string stored : {"1996", "19961231", "0000000001"}) {
    SCOPED_TRACE(stored);
    Seen none = run_keys(path, find_lines(stored));
    EXPECT_GE(none.screen.find_row("NOT found!"), 0);
  }

  // No memo file beside the table: a memo holds no hit, not even its old placeholder.
  Seen memo = run_keys(path, find_lines("EM"));
  EXPECT_GE(memo.screen.find_row("NOT found!"), 0);
}

TEST(FindDates, WholeRecordHitShowsTheFourDigitYear) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"BORN", 'D', 8}};
  spec.records = {record_bytes(spec, {"Cy", "20261222"})};
  std::string path = dir.file("D.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  Seen seen = run_keys(path,
                       "F"
                       "Cy"
                       "\r\r"
                       "R");
  int born = seen.screen.find_row("2   BORN       : 2026/12/22 (Y/M/D)");
  EXPECT_GE(born, 0);
  EXPECT_GE(seen.screen.find_row("1   NAME       : Cy"), 0);
}

TEST(FindLargeTable, CountsPastThirtyTwoThousand) {
  // Two hits in each of 33,000 records: 66,000 fields, 33,000 records.
  TempDir dir;
  std::string path = make_grid_table(dir, "BIG.DBF", 2, 33000);
  const int lines = 200, limit = lines - 6;
  const int prompts = (66000 - 1) / limit;  // Enter at each; the keys end at the pause
  SessionOptions options;
  options.lines = lines;
  SessionResult result =
      run_session({path, "F"}, START + find_lines("F") + paused(std::string(prompts, '\r')) + '\0', options);
  EXPECT_EQ(count_of(result.output, "More?"), prompts);
  // The last page, from its header on.
  const Screen last = render_screen(after_last(result.output, "Searching"), lines, 80);
  EXPECT_GE(last.find_row("Found 66000 field(s) in 33000 record(s) containing: 'F'"), 0);
  EXPECT_NE(result.log.find("ROWLEX ? Searched 'F' (33000)\n"), std::string::npos);
}

TEST(FindLargeTable, RecordNumbersAboveSixtyFiveThousandInFull) {
  TempDir dir;
  std::string path = make_grid_table(dir, "BIG.DBF", 1, 70001);
  Seen lines = run_keys(path, find_lines("R7000"), 40);
  EXPECT_GE(lines.screen.find_row(hit_line(70000, "F1", "R70000F1")), 0);
  EXPECT_GE(lines.screen.find_row(hit_line(70001, "F1", "R70001F1")), 0);

  Seen record = run_keys(path, find_records("R70001"));
  EXPECT_EQ(record.screen.row(2), "Record  70001/70001");
}

TEST(FindTable, ARecordCutShortEndsTheScan) {
  // The header counts five records; the file holds three and a half.
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"A", 'C', 10}};
  for (int r = 1; r <= 3; ++r) spec.records.push_back(record_bytes(spec, {"x" + std::to_string(r)}));
  spec.records.push_back(record_bytes(spec, {"x4"}).substr(0, 5));
  spec.record_count = 5;
  spec.end_mark = false;
  std::string path = dir.file("CUT.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  Seen seen = run_keys(path, find_lines("x"), 24, {"F"});
  EXPECT_GE(seen.screen.find_row("Found 3 field(s) in 3 record(s) containing: 'x'"), 0);
  EXPECT_EQ(seen.screen.find_row("x4"), -1);
  EXPECT_NE(seen.result.log.find("ROWLEX ? Searched 'x' (3)    \n"), std::string::npos);
}

TEST(FindTable, AnEmptyTableFindsNothing) {
  TempDir dir;
  std::string path = make_table(dir, {"A"}, {});
  Seen seen = run_keys(path, find_lines("x"), 24, {"F"});
  EXPECT_GE(seen.screen.find_row("Search-pattern x NOT found!"), 0);
  EXPECT_NE(seen.result.log.find("ROWLEX ? Searched 'x' (0)    \n"), std::string::npos);
}

// --- Screens narrower than 80 columns ------------------------------------------------

// No row of the screen reaches its last column: nothing was written there, and no
// line wrapped into the next row.
void expect_last_column_free(const Screen &s) {
  for (int r = 0; r < s.rows; r++)
    EXPECT_EQ(s.cell(r, s.cols - 1).text, " ") << "row " << r << "\n" << s.text();
}

// The field picker's line of entries first..last of a table of fields F1..Fn.
std::string picker_line(int first, int last) {
  std::string line;
  for (int i = first; i <= last; ++i) {
    char entry[32];
    snprintf(entry, sizeof entry, "%3d %-11s ", i, ("F" + std::to_string(i)).c_str());
    line += entry;
  }
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

TEST(FindNarrow, TheDialogueIsLaidOutForTheWidth) {
  TempDir dir;
  std::string path = make_wide_table(dir, 7, {{1}});
  const std::string full_enter = "  ENTER = list Fields containing searchstring only";
  const std::string full_cancel = "(While searching, PRESS a KEY to cancel!)";
  struct Case {
    int columns;
    std::vector<std::string> rows;  // from row 0
  };
  const Case cases[] = {
      {40,
       {"Enter Searchstring (case-sensitive):", "x", "", picker_line(1, 2), picker_line(3, 4),
        picker_line(5, 6), picker_line(7, 7), "", "Enter Fieldnumber to search in",
        "(Empty = All fields):", "", "  R     = list Records (all fields)", "  F     = List selected Fields",
        "  C     = ignore Case / heed Case", "  ENTER = list matching Fields only", "",
        "(While searching, a KEY cancels!)"}},
      {60,
       {"Enter Searchstring (case-sensitive):", "x", "", picker_line(1, 3), picker_line(4, 6),
        picker_line(7, 7), "", "Enter Fieldnumber to search in", "(Empty = All fields):", "",
        "  R     = list Records (all fields)", "  F     = List selected Fields",
        "  C     = ignore Case / heed Case", full_enter, "", full_cancel}},
      {80,
       {"Enter Searchstring (case-sensitive): x", "", picker_line(1, 5), picker_line(6, 7), "",
        "Enter Fieldnumber to search in (Empty = All fields):", "", "  R     = list Records (all fields)",
        "  F     = List selected Fields", "  C     = ignore Case / heed Case", full_enter, "", full_cancel}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Seen seen = run_keys(path, "Fx\r\r", 24, {}, c.columns);
    for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(seen.screen.row(int(r)), c.rows[r]) << r;
    EXPECT_EQ(seen.screen.row(int(c.rows.size())), "");
    expect_last_column_free(seen.screen);

    // The fields to show: their heading, the picker, and the questions.
    Seen shown = run_keys(path, "Fx\r\rF1\r", 24, {}, c.columns);
    const Screen &t = shown.screen;
    // Shortened only where the line would not fit.
    if (c.columns == 40) {
      EXPECT_EQ(t.row(0), " Enter fieldnumber(s) to display");
      EXPECT_EQ(t.row(1), " (max 5, Empty=All)");
      EXPECT_EQ(t.row(3), picker_line(1, 2));
    } else {
      EXPECT_EQ(t.row(0), " Enter fieldnumber(s) to display (max 5, Empty=All)");
      EXPECT_EQ(t.row(2), c.columns == 60 ? picker_line(1, 3) : picker_line(1, 5));
    }
    EXPECT_GE(t.find_row(" (1) fieldnr: 1"), 0) << t.text();
    EXPECT_GE(t.find_row("(2) fieldnr:"), 0) << t.text();
    expect_last_column_free(t);
  }
}

// A table whose first field holds 70 characters, for the cut of values.
std::string make_long_value_table(const TempDir &dir, int extra_fields) {
  TableSpec spec;
  spec.fields = {{"LONGTEXT", 'C', 70}};
  for (int i = 2; i <= extra_fields + 1; ++i) spec.fields.push_back({"F" + std::to_string(i), 'C', 10});
  std::vector<std::string> values = {"x" + std::string(60, 'a') + "bbbbbbbbb"};
  for (int i = 2; i <= extra_fields + 1; ++i) values.push_back("xF" + std::to_string(i));
  spec.records = {record_bytes(spec, values), record_bytes(spec, values)};
  std::string path = dir.file("LONG.DBF");
  EXPECT_TRUE(write_file(path, table_bytes(spec)));
  return path;
}

// An answer typed on a narrow screen scrolls in the room its line leaves, one short
// of the last column, never wrapping: the search text, the field number and the
// fields to show. What is typed is kept whole, as on any screen.
TEST(FindNarrow, TypedAnswersScrollInTheirLine) {
  TempDir dir;
  std::string path = make_long_value_table(dir, 1);
  for (int columns : {40, 60}) {
    SCOPED_TRACE(columns);
    Seen text = run_keys(path, "F" + std::string(60, 'x'), 24, {}, columns);
    // On the line under the question.
    EXPECT_EQ(text.screen.row(1).rfind("<x", 0), 0u) << text.screen.text();
    expect_last_column_free(text.screen);

    Seen number = run_keys(path, "Fx\r" + std::string(60, '0'), 24, {}, columns);
    EXPECT_GE(number.screen.find_row("(Empty = All fields): <0"), 0) << number.screen.text();
    expect_last_column_free(number.screen);

    Seen shown = run_keys(path, "Fx\r\rF" + std::string(60, '0'), 24, {}, columns);
    EXPECT_GE(shown.screen.find_row(" (1) fieldnr: <0"), 0) << shown.screen.text();
    expect_last_column_free(shown.screen);

    // The records hold "x", 60 "a" and "b": a text that parts from them only after
    // the line's room finds nothing.
    Seen none = run_keys(path, find_lines("x" + std::string(55, 'a') + "c"), 24, {}, columns);
    EXPECT_TRUE(none.screen.contains("NOT found!")) << none.screen.text();
    Seen found = run_keys(path, find_lines("x" + std::string(60, 'a') + "b"), 24, {}, columns);
    EXPECT_TRUE(found.screen.contains("Found 2 field(s) in 2 record(s)")) << found.screen.text();
  }
}

TEST(FindNarrow, ThePickerPagesByTheEntriesALineHolds) {
  // Two entries to a line at 40 columns: 40 to a page of 24 lines, 30 of 19.
  TempDir dir;
  std::string path = make_many_fields(dir, 45);
  struct Case {
    int lines;
    int last;  // the page's last entry
  };
  for (const Case c : {Case{24, 40}, Case{19, 30}}) {
    SCOPED_TRACE(c.lines);
    Seen first = run_keys(path, WIDE + "Fx\r", c.lines, {}, 40);
    const Screen &s = first.screen;
    EXPECT_EQ(s.row(3), picker_line(1, 2));
    EXPECT_EQ(s.row(c.lines - 2), picker_line(c.last - 1, c.last)) << s.text();
    EXPECT_EQ(s.row(c.lines - 1), "Press ANY key to scroll S=Stop");
    expect_last_column_free(s);
  }
  Seen second = run_keys(path, WIDE + "Fx\r ", 24, {}, 40);
  EXPECT_EQ(second.screen.row(1), picker_line(41, 42));
  EXPECT_EQ(second.screen.row(3), picker_line(45, 45));
  EXPECT_EQ(second.screen.row(5), "Enter Fieldnumber to search in");
}

TEST(FindNarrow, HitLinesAndTheSummaryFitTheWidth) {
  TempDir dir;
  std::string path = make_long_value_table(dir, 1);
  const std::string value = "x" + std::string(60, 'a') + "bbbbbbbbb";
  struct Case {
    int columns;
    size_t value_width;
    std::vector<std::string> summary;
  };
  const Case cases[] = {
      {40, 19, {"Found 4 field(s) in 2 record(s)", "containing: 'x'"}},
      {60, 39, {"Found 4 field(s) in 2 record(s) containing: 'x'"}},
      {80, 58, {"Found 4 field(s) in 2 record(s) containing: 'x'"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Seen seen = run_keys(path, find_lines("x"), 24, {}, c.columns);
    const Screen &s = seen.screen;
    EXPECT_EQ(s.row(0), "Searching x");
    EXPECT_EQ(s.row(2), hit_line(1, "LONGTEXT", marked(value, c.value_width)));
    EXPECT_EQ(s.row(3), more_hit_line("F2", "xF2"));
    EXPECT_EQ(s.row(4), hit_line(2, "LONGTEXT", marked(value, c.value_width)));
    for (size_t i = 0; i < c.summary.size(); ++i) EXPECT_EQ(s.row(int(6 + i)), c.summary[i]) << s.text();
    EXPECT_EQ(s.cell(6, 6).fg, 12);
    EXPECT_EQ(s.cell(6 + int(c.summary.size()) - 1, int(c.summary.back().size()) - 2).fg, 12);
    EXPECT_TRUE(s.contains("press a key"));
    expect_last_column_free(s);
  }

  // Not found: the line as at 80 columns where it fits.
  for (int columns : {40, 60}) {
    Seen none = run_keys(path, find_lines("zz"), 24, {}, columns);
    EXPECT_GE(none.screen.find_row("Search-pattern zz NOT found!"), 0);
  }
}

TEST(FindNarrow, MoreFitsANarrowScreen) {
  TempDir dir;
  std::string path = make_hit_table(dir, 12);
  Seen seen = run_keys(path, find_lines("x"), 24, {}, 40);
  EXPECT_EQ(seen.screen.row(19), hit_line(9, "A", "xA9"));
  EXPECT_EQ(seen.screen.row(21), "More? Yes No Goto");
  expect_last_column_free(seen.screen);
}

// A search text too long for a line: the header keeps to its row, the summary's
// lines break between their words, the text cut where it would reach the last
// column.
TEST(FindNarrow, ALongSearchTextIsCut) {
  TempDir dir;
  const std::string text = "x" + std::string(60, 'a');
  std::string path = make_long_value_table(dir, 1);
  struct Case {
    int columns;
    std::string header;
    std::string field_header;
    std::vector<std::string> found;
  };
  const std::string taken_40 = text.substr(0, 39);
  const std::string taken_60 = text.substr(0, 59);
  const Case cases[] = {
      {40,
       "Searching " + taken_40.substr(0, 29),
       "Searching " + taken_40.substr(0, 11) + " in field LONGTEXT",
       {"Found 2 field(s) in 2 record(s)", "containing:", "'" + taken_40.substr(0, 37) + "'"}},
      {60,
       "Searching " + taken_60.substr(0, 49),
       "Searching " + taken_60.substr(0, 31) + " in field LONGTEXT",
       {"Found 2 field(s) in 2 record(s) containing:", "'" + taken_60.substr(0, 57) + "'"}},
  };
  const std::string absent = "z" + std::string(60, 'a');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Seen all = run_keys(path, find_lines(text), 24, {}, c.columns);
    EXPECT_EQ(all.screen.row(0), c.header);
    int row = all.screen.find_row("Found");
    ASSERT_GE(row, 0) << all.screen.text();
    for (size_t i = 0; i < c.found.size(); ++i) EXPECT_EQ(all.screen.row(row + int(i)), c.found[i]);
    expect_last_column_free(all.screen);

    Seen one = run_keys(path, "F" + text + "\r1\r\r", 24, {}, c.columns);
    EXPECT_EQ(one.screen.row(0), c.field_header);
    expect_last_column_free(one.screen);

    Seen none = run_keys(path, find_lines(absent), 24, {}, c.columns);
    row = none.screen.find_row("Search-pattern");
    ASSERT_GE(row, 0) << none.screen.text();
    EXPECT_EQ(none.screen.row(row), "Search-pattern");
    EXPECT_EQ(none.screen.row(row + 1), absent.substr(0, size_t(c.columns) - 1));
    EXPECT_EQ(none.screen.row(row + 2), "NOT found!");
    expect_last_column_free(none.screen);
  }
}

TEST(FindNarrow, RecordScreensCutValuesToTheWidth) {
  TempDir dir;
  std::string path = make_long_value_table(dir, 19);
  const std::string value = "x" + std::string(60, 'a') + "bbbbbbbbb";
  for (int columns : {40, 60, 80}) {
    SCOPED_TRACE(columns);
    const size_t width = columns < 80 ? size_t(columns) - 18 : 62;
    Seen first = run_keys(path, WIDE + find_records("x"), 24, {}, columns);
    const Screen &s = first.screen;
    EXPECT_EQ(s.row(0), "Searching x");
    EXPECT_EQ(s.row(2), "Record  1/2");
    EXPECT_EQ(s.row(4), field_line(1, "LONGTEXT", marked(value, width)));
    EXPECT_EQ(s.row(19), field_line(16, "F16", "xF16"));
    EXPECT_EQ(s.row(21), "Press ANY key to scroll S=Stop");
    expect_last_column_free(s);

    Seen bar = run_keys(path, WIDE + find_records("x") + paused(" "), 24, {}, columns);
    EXPECT_EQ(bar.screen.row(7), field_line(20, "F20", "xF20"));
    EXPECT_EQ(bar.screen.row(9), " Next  Stop");
    expect_last_column_free(bar.screen);

    // The chosen fields alone, cut alike.
    Seen chosen = run_keys(path, WIDE + "Fx\r\rF1\r2\r\r", 24, {}, columns);
    EXPECT_EQ(chosen.screen.row(4), field_line(1, "LONGTEXT", marked(value, width)));
    EXPECT_EQ(chosen.screen.row(5), field_line(2, "F2", "xF2"));
    EXPECT_EQ(chosen.screen.row(7), " Next  Stop");
    expect_last_column_free(chosen.screen);
  }
}

// The spinner characters each scan drew, one string for each "Searching " heading of
// the output: a step is "\b", maybe a colour, then one of "|/-\".
std::vector<std::string> spinner_turns(const std::string &output) {
  const std::string heading = "Searching ";
  std::vector<std::string> scans;
  for (size_t at = output.find(heading); at != std::string::npos;) {
    const size_t end = output.find(heading, at + 1);
    const std::string scan = output.substr(at, end == std::string::npos ? end : end - at);
    std::string turns;
    for (size_t b = scan.find('\b'); b != std::string::npos; b = scan.find('\b', b + 1)) {
      size_t next = b + 1;
      if (scan.compare(next, 2, "\x1b[") == 0) next = scan.find('m', next) + 1;
      if (next == 0 || next >= scan.size()) continue;
      if (std::string("|/-\\").find(scan[next]) != std::string::npos) turns += scan[next];
    }
    scans.push_back(turns);
    at = end;
  }
  return scans;
}

TEST(FindSpinner, TheNextFindTurnsOnWhereTheLastStopped) {
  TempDir dir;
  std::string path = make_hit_table(dir, 5);
  // A search that finds nothing, one with hits, and one more that finds nothing.
  Seen seen = run_keys(
      path, find_lines("zz") + paused("k") + find_lines("x") + paused("k") + find_lines("zz") + paused("k"));
  const std::vector<std::string> turns = spinner_turns(seen.result.output);
  ASSERT_EQ(turns.size(), 3u) << seen.result.output;
  const std::string order = "|/-\\";
  ASSERT_FALSE(turns[0].empty());
  EXPECT_EQ(turns[0][0], '|');
  for (size_t k = 1; k < turns.size(); ++k) {
    ASSERT_FALSE(turns[k].empty()) << k;
    const size_t last = order.find(turns[k - 1].back());
    EXPECT_EQ(turns[k][0], order[(last + 1) % 4]) << "search " << k + 1;
  }
}

// A UTF-8 table: the text's characters are counted, not its bytes, in the heading's
// cut and the summary's lines.
TEST(FindNarrow, AUtf8TextIsLaidOutByItsCharacters) {
  TempDir dir;
  auto u = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "\xc3\xbc";
    return text;
  };
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 70}};
  spec.records = {record_bytes(spec, {"x" + u(34)})};
  std::string path = dir.file("UNI.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  ASSERT_TRUE(write_file(dir.file("UNI.cpg"), "UTF-8"));

  // 19 characters of 38 bytes: the heading and "containing:" have room for them.
  Seen seen = run_keys(path, find_lines(u(19)), 24, {}, 40);
  const Screen &s = seen.screen;
  EXPECT_EQ(s.row(0), "Searching " + u(19));
  int row = s.find_row("Found");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(s.row(row), "Found 1 field(s) in 1 record(s)");
  EXPECT_EQ(s.row(row + 1), "containing: '" + u(19) + "'");

  // 30 characters: the heading cuts them to its 29 columns of room.
  Seen longer = run_keys(path, find_lines(u(30)), 24, {}, 40);
  EXPECT_EQ(longer.screen.row(0), "Searching " + u(29));
  expect_last_column_free(longer.screen);
}

}  // namespace

// Find ignoring case: C in the dialogue turns it on (and says so), and the letters of
// the table's code page are found in both cases; without it the case is heeded.
TEST(FindCase, CIgnoresTheCaseOfTheCodePagesLetters) {
  struct Table {
    const char *codepage;  // the .cpg beside the table ("": none, CP437)
    std::string mixed, capitals;
  };
  const Table tables[] = {
      {"", "M\x81ller", "M\x9aLLER"},
      {"ISO-8859-1", "M\xfcller", "M\xdcLLER"},
  };
  for (const Table &t : tables) {
    SCOPED_TRACE(t.codepage[0] ? t.codepage : "CP437");
    TempDir dir;
    const std::string path = make_table(dir, {"NAME"}, {{t.mixed}, {"Mueller"}, {t.capitals}, {"Miller"}});
    if (t.codepage[0]) {
      ASSERT_TRUE(write_file(dir.file("T.cpg"), t.codepage));
    }
    // The text typed in UTF-8, as the caller's terminal sends it.
    Seen exact = run_keys(path, "Fm\xc3\xbcller\r\r\r");
    EXPECT_GE(exact.screen.find_row("NOT found!"), 0);
    Seen any = run_keys(path, "Fm\xc3\xbcller\r\rC\r");
    EXPECT_GE(count_of(any.result.output, "(any case)"), 1);
    EXPECT_GE(any.screen.find_row("Found 2 field(s) in 2 record(s)"), 0);
    // C again heeds the case again.
    Seen again = run_keys(path, "Fm\xc3\xbcller\r\rCC\r");
    EXPECT_GE(count_of(again.result.output, "(case-sensitive)"), 2);
    EXPECT_GE(again.screen.find_row("NOT found!"), 0);
    // Capitals typed find the small letters.
    Seen capitals = run_keys(path, "FM\xc3\x9cLLER\r\rC\r");
    EXPECT_GE(capitals.screen.find_row("Found 2 field(s) in 2 record(s)"), 0);
  }
}
