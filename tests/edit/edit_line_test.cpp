// Edit's lines as the caller uses them: each starts from the field's value, Enter
// keeps the field's bytes, Ctrl-Y empties the line, the line keys edit in the middle,
// and refused answers say why.
#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace {

using namespace edit_test;

const std::string EXIT = "X ";
const std::string CLEAR = "\x19";  // Ctrl-Y
// The keys as terminals send them.
const std::string LEFT = "\x1b[D", RIGHT = "\x1b[C", HOME = "\x1b[H", END = "\x1b[F", DEL = "\x1b[3~";

TableSpec with_record(TableSpec spec, int n, const std::vector<std::string> &values) {
  spec.records[n - 1] = record_bytes(spec, values);
  return spec;
}

// A run that rewrote a record and appended none: the header is dated today.
std::string rewritten(const TableSpec &spec) { return table_bytes(dated_today(spec)); }

// A record whose bytes no entry would write: NULs in the name, a number laid out to
// the left, a logical in lower case, and a date that is no date beside a real one.
TableSpec odd_spec() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"PRICE", 'N', 8, 2}, {"OK", 'L', 1},
                 {"BORN", 'D', 8},  {"SEEN", 'D', 8},     {"FLAG", 'L', 1}};
  spec.records.push_back(
      std::string(" Al\0ce\0\0\0\0\0"
                  "12.5    "
                  "t"
                  "19700101"
                  "NotADate"
                  "?",
                  37));
  return spec;
}

TEST(EditLine, EnterKeepsTheFieldsBytesOfEveryType) {
  struct Case {
    const char *name;
    std::string keys;  // after the field's number
  } cases[] = {
      {"character with NULs", "1\r\r"},
      {"number laid out to the left", "2\r\r"},
      {"lower-case logical", "3\r\r"},
      {"date: year, month and day", "4\r\r\r\r"},
      {"no date", "5\r\r"},
      {"logical '?'", "6\r\r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TableSpec spec = odd_spec();
    std::string path = write_table(dir, "ODD.DBF", spec);
    SessionResult r = session({path, "edit"}, "E" + c.keys + "S" + EXIT);
    EXPECT_EQ(count_of(r.log, "ROWLEX ! Rec 1 EDITed\n"), 1);
    EXPECT_EQ(read_file(path), rewritten(spec));
  }
}

TEST(EditLine, CtrlYThenEnterBlanksTheField) {
  struct Case {
    const char *name;
    std::string keys;
    int field;
  } cases[] = {
      {"character", "1\r" + CLEAR + "\r", 1},
      {"numeric", "2\r" + CLEAR + "\r", 2},
      {"logical", "3\r" + CLEAR + "\r", 3},
      {"date: its year emptied", "4\r" + CLEAR + "\r", 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TableSpec spec = odd_spec();
    std::string path = write_table(dir, "ODD.DBF", spec);
    session({path, "edit"}, "E" + c.keys + "S" + EXIT);
    TableSpec after = spec;
    const std::vector<int> places = {1, 11, 19, 20, 28, 36};
    const std::vector<int> lengths = {10, 8, 1, 8, 8, 1};
    after.records[0].replace(size_t(places[size_t(c.field - 1)]), size_t(lengths[size_t(c.field - 1)]),
                             std::string(size_t(lengths[size_t(c.field - 1)]), ' '));
    EXPECT_EQ(read_file(path), rewritten(after));
  }
}

// The line starts from "Alice" with the cursor at its end.
TEST(EditLine, LineKeysEditInTheMiddleOfTheValue) {
  struct Case {
    std::string keys, stored;
  } cases[] = {
      {LEFT + LEFT + "x", "Alixce"},
      {HOME + "M", "MAlice"},
      {"\x01"
       "M",
       "MAlice"},  // Ctrl-A is Home
      {HOME + DEL, "lice"},
      {HOME + RIGHT + DEL + "l", "Alice"},
      {HOME + END + "s", "Alices"},
      {HOME + "\x05"
              "s",
       "Alices"},  // Ctrl-E is End
      {LEFT + "\b", "Alie"},
      {LEFT + LEFT + LEFT + DEL + DEL + DEL + "ex", "Alex"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    TableSpec spec = people_spec();
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    SessionResult r = session({path, "edit"}, "E1\r" + c.keys +
                                                  "\r"
                                                  "S" +
                                                  EXIT);
    Screen review = screen_at(r.output, "ancel ");
    EXPECT_EQ(review.row(4), "1   NAME       : " + c.stored);
    EXPECT_EQ(read_file(path),
              rewritten(with_record(spec, 1, {c.stored, "19700101", "   12.50", "T", "0000000001"})));
  }
}

// A value longer than its line scrolls in it: a 120-character field is edited at its
// end, the line showing '<' and the value's end, never reaching the last column.
TEST(EditLine, ALongValueIsEditedAtItsEnd) {
  std::string value;
  for (int i = 0; i < 119; ++i) value += char('a' + i % 26);
  for (int columns : {0, 40}) {
    SCOPED_TRACE(columns);
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"TEXT", 'C', 120}, {"N", 'N', 3}};
    spec.records.push_back(record_bytes(spec, {value, "  1"}));
    std::string path = write_table(dir, "LONG.DBF", spec);
    SessionResult r = session({path, "edit"},
                              "E1\r"
                              "Z"
                              "Y"
                              "\r"
                              "S" +
                                  EXIT,
                              24, {}, columns);
    const int width = columns > 0 ? columns : 80;
    // "Y" found no room: the field is full with the Z.
    Screen typed = screen_at(r.output, "\a", 1, 24, width);
    const int row = typed.cursor_row;
    const std::string shown = typed.row(row);
    EXPECT_EQ(shown.substr(0, 2), " <") << typed.text();
    EXPECT_EQ(shown.substr(shown.size() - 6), value.substr(114) + "Z") << typed.text();
    EXPECT_LT(shown.size(), size_t(width));
    EXPECT_EQ(typed.cursor_col, int(shown.size()));
    expect_rows_fit(typed);
    TableSpec after = dated_today(spec);
    after.records[0] = record_bytes(spec, {value + "Z", "  1"});
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

// Refused answers in Edit say why; the line then starts from the value again.
TEST(EditLine, RefusedAnswersSayWhy) {
  struct Case {
    const char *name;
    std::string keys;
    const char *reason;
    std::vector<std::string> stored;
  } cases[] = {
      {"month 13",
       "2\r\r" + CLEAR +
           "13\r"
           "\r\r",
       "Month: 1 to 12",
       {"Alice", "19700101", "   12.50", "T", "0000000001"}},
      {"31 February",
       "2\r\r" + CLEAR + "2\r" + CLEAR + "31\r" + CLEAR + "28\r",
       "1970/02 has 28 days: 1 to 28",
       {"Alice", "19700228", "   12.50", "T", "0000000001"}},
      {"a bad logical",
       "4\r" + CLEAR + "x\r" + CLEAR + "f\r",
       "Only Y, T (true), N or F (false)",
       {"Alice", "19700101", "   12.50", "F", "0000000001"}},
      {"a number too wide",
       "3\r" + CLEAR + "123456\r" + CLEAR + "-12.50\r",
       "Too wide: width 8, 2 decimals",
       {"Alice", "19700101", "  -12.50", "T", "0000000001"}},
      {"too many decimals",
       "3\r" + CLEAR +
           "1.234\r"
           "\r",
       "Too many decimals: width 8, 2 decimals",
       {"Alice", "19700101", "   12.50", "T", "0000000001"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TableSpec spec = people_spec();
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    SessionResult r = session({path, "edit"}, "E" + c.keys + "S" + EXIT);
    EXPECT_EQ(count_of(r.output, c.reason), 1);
    Screen shown = screen_at(r.output, c.reason);
    const int row = shown.find_row(c.reason);
    ASSERT_GE(row, 0) << shown.text();
    EXPECT_EQ(shown.cell(row, 0).fg, 12);
    EXPECT_EQ(read_file(path), rewritten(with_record(spec, 1, c.stored)));
  }
}

}  // namespace
