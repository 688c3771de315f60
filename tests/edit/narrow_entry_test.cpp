// Add and Edit on screens narrower than 80 columns: every line keeps its last column
// free, an answer longer than its line's room scrolls instead of wrapping and is
// stored whole, and on 80 columns the screens stay as they always were.
#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace {

using namespace edit_test;

const std::string EXIT = "X ";

TableSpec long_spec() {
  TableSpec spec;
  spec.fields = {{"LONGTEXT", 'C', 78}, {"AMOUNT", 'N', 12, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}};
  spec.records.push_back(record_bytes(spec, {"first", "        1.00", "19700101", "T"}));
  return spec;
}

// 70 characters, each ten of them told apart by where they stand.
std::string long_answer() {
  std::string text;
  for (char tens = 'a'; tens < 'h'; ++tens) text += std::string(1, tens) + "123456789";
  return text;
}

struct Layout {
  int columns;
  int ruler;               // the ruler's width under the text's heading
  std::string answer_row;  // the long answer as it stands once typed
  std::string amount_row;  // the numeric heading
  std::string born_row;    // the date heading
  std::string ok_row;      // the logical heading
  int review_width;        // the columns of a value in the review
};

std::vector<Layout> layouts() {
  const std::string text = long_answer();
  return {
      {40, 37, " <" + text.substr(39), "AMOUNT     Numeric  format: 9#.2#",
       "BORN       Date (Y/M/D), empty: today", "OK         Logical (Y/T=TRUE N/F=FALSE)", 21},
      {60, 58 - 1, " <" + text.substr(30), "AMOUNT     Numeric  format: #########.##",
       "BORN       Date (Y/M/D), empty: today", "OK         Logical (Y or T = TRUE,  N or F = FALSE)", 41},
      {80, 78, " " + text, "AMOUNT     Numeric  format: #########.##",
       "BORN       Date (Y/M/D)  Enter empty fields for Current Date",
       "OK         Logical (Y or T = TRUE,  N or F = FALSE)", 60},
  };
}

TEST(NarrowAdd, EveryLineFitsAndTheLongAnswerIsStoredWhole) {
  const std::string text = long_answer();
  for (const Layout &c : layouts()) {
    SCOPED_TRACE(c.columns);
    TempDir dir;
    TableSpec spec = long_spec();
    std::string path = write_table(dir, "T.DBF", spec);
    SessionResult r = session({path, "add"},
                              "A" + text +
                                  "\r"
                                  "1234.5\r"
                                  "96\r"
                                  "3\r"
                                  "5\r"
                                  "y\r"
                                  " "
                                  "S" +
                                  EXIT,
                              24, {}, c.columns);

    // The second pause: the first is the start-up screen's.
    Screen asked = screen_at(r.output, " press a key", 2, 24, c.columns);
    EXPECT_EQ(asked.row(2), "LONGTEXT   Character(s),78");
    EXPECT_EQ(asked.row(3), ruler(c.ruler));
    EXPECT_EQ(asked.row(4), c.answer_row);
    EXPECT_EQ(asked.row(6), c.amount_row);
    EXPECT_EQ(asked.row(7), "1234.5");
    EXPECT_EQ(asked.row(9), c.born_row);
    EXPECT_EQ(asked.row(10), " Year (YY = 19YY): 96");
    EXPECT_EQ(asked.row(14), c.ok_row);
    EXPECT_EQ(asked.row(15), "y");
    if (c.columns < 80) expect_rows_fit(asked);

    Screen review = screen_at(r.output, "ancel ", 1, 24, c.columns);
    // Cut at the review's width, it ends in "...".
    EXPECT_EQ(review.row(4), "1   LONGTEXT   : " + text.substr(0, size_t(c.review_width) - 3) + "...");
    EXPECT_EQ(review.row(5), "2   AMOUNT     :      1234.50");
    if (c.columns < 80) expect_rows_fit(review);

    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {text, "     1234.50", "19960305", "Y"}));
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

// Edit asks the field number and shows the value so far cut to the width, ending in
// "..."; the field is typed anew in its window.
TEST(NarrowEdit, TheChosenFieldFitsAndIsTypedWhole) {
  const std::string text = long_answer();
  struct Case {
    int columns;
    size_t value_width;  // of the value so far, after the name
  } cases[] = {{40, 25}, {60, 45}, {80, 60}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    TempDir dir;
    TableSpec spec = long_spec();
    spec.records[0] = record_bytes(spec, {text, "        1.00", "19700101", "T"});
    std::string path = write_table(dir, "T.DBF", spec);
    const std::string changed = text.substr(0, 69) + "Z";
    SessionResult r = session({path, "edit"},
                              "E"
                              "1\r\x19" +
                                  changed +
                                  "\r"
                                  "S" +
                                  EXIT,
                              24, {}, c.columns);
    Screen field = screen_at(r.output, "Character(s),", 1, 24, c.columns);
    int row = field.find_row("Enter fieldnumber to edit: 1");
    ASSERT_GE(row, 0) << field.text();
    EXPECT_EQ(field.row(row + 2), "LONGTEXT   : " + text.substr(0, c.value_width - 3) + "...");
    Screen typed = screen_at(r.output, "ancel ", 1, 24, c.columns);
    if (c.columns < 80) {
      expect_rows_fit(field);
      expect_rows_fit(typed);
    }
    TableSpec after = dated_today(spec);
    after.records[0] = record_bytes(spec, {changed, "        1.00", "19700101", "T"});
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

// A refused date answer is asked for again over it, at every width, so that the
// line never grows.
TEST(NarrowAdd, ARefusedDateIsAskedAgainOverIt) {
  struct Case {
    int columns;
    std::string year_row;
  } cases[] = {{40, " Year (YY = 19YY): 96"}, {60, " Year (YY = 19YY): 96"}, {80, " Year (YY = 19YY): 96"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"NAME", 'C', 10}, {"BORN", 'D', 8}};
    std::string path = write_table(dir, "T.DBF", spec);
    // An empty table: the door begins with Add.
    SessionResult r = session({path, "add"},
                              "Ann\r"
                              "5\r"
                              "123\r"
                              "96\r"
                              "1\r"
                              "2\r"
                              " S" +
                                  EXIT,
                              24, {}, c.columns);
    Screen s = screen_at(r.output, "Month : ", 1, 24, c.columns);
    EXPECT_EQ(s.row(7), c.year_row);
    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {"Ann", "19960102"}));
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

}  // namespace

namespace {

// A memo field that cannot be changed says so in words broken at the width.
TEST(NarrowAdd, TheMemoNoticeBreaksAtWords) {
  struct Case {
    int columns;
    std::vector<std::string> rows;
  } cases[] = {
      {40, {"Memo file PEOPLE.DBT not found: memos", "can't be changed!"}},
      {60, {"Memo file PEOPLE.DBT not found: memos can't be changed!"}},
      {80, {"NOTES      Memo file PEOPLE.DBT not found: memos can't be changed!"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    TempDir dir;
    std::string path = write_table(dir, "PEOPLE.DBF", edit_test::people_spec());
    SessionResult r = session({path, "add"}, ADD_BOB_ANSWERS, 24, {}, c.columns);
    Screen s = screen_at(r.output, "changed!", 1, 24, c.columns);
    int row = s.find_row(c.rows[0]);
    ASSERT_GE(row, 0) << s.text();
    for (size_t i = 1; i < c.rows.size(); ++i) EXPECT_EQ(s.row(row + int(i)), c.rows[i]);
    if (c.columns < 80) expect_rows_fit(s);
  }
}

}  // namespace
