// The Delete command: its menu as the caller sees it, the flag it leaves in the file
// and its log line.
#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace {

using namespace edit_test;

const std::string EXIT = "X ";

TableSpec marked(TableSpec spec, int n, char flag) {
  spec.records[n - 1][0] = flag;
  return spec;
}

// A run that rewrote one record: dated today, the file's one end mark kept.
std::string rewritten(const TableSpec &spec) { return table_bytes(dated_today(spec)); }

TEST(DeleteCommand, MenuShowsTheStateAndTheChoices) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", people_spec());
  Screen s = render_screen(session({path, "del"}, "D").output);
  int row = s.find_row("Not marked for Deletion");
  ASSERT_GE(row, 0);
  EXPECT_EQ(s.row(row), "Not marked for Deletion  Delete Undelete Back");
  EXPECT_EQ(s.cell(row, 0).fg, 7);
  const struct {
    int col, fg, bg;
  } cells[] = {{24, 12, 3}, {25, 12, 3}, {26, 8, 3}, {32, 12, 3}, {33, 8, 3}, {41, 12, 3}, {42, 8, 3}};
  for (const auto &c : cells) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(s.cell(row, c.col).fg, c.fg);
    EXPECT_EQ(s.cell(row, c.col).bg, c.bg);
  }

  Screen marked_screen = render_screen(session({path, "del"},
                                               "D"
                                               "D")
                                           .output);
  int mrow = marked_screen.find_row("Marked for Deletion!");
  ASSERT_GE(mrow, 0);
  EXPECT_EQ(mrow, row);
  EXPECT_EQ(marked_screen.row(mrow), "Marked for Deletion!  Delete Undelete Back");
  EXPECT_EQ(marked_screen.cell(mrow, 0).fg, 12);

  Screen sure = render_screen(session({path, "del"},
                                      "D"
                                      "DB")
                                  .output);
  EXPECT_EQ(sure.row(row), "Marked for Deletion!  Delete Undelete Back  SURE? Y/n");
  int col = sure.find_col(row, "SURE?");
  EXPECT_EQ(sure.cell(row, col).fg, 14);
  EXPECT_EQ(sure.cell(row, col + 6).fg, 15);

  // Other keys are not answered at the menu nor at SURE?.
  Screen ignored = render_screen(session({path, "del"},
                                         "D"
                                         "xy"
                                         "B"
                                         "zS")
                                     .output);
  EXPECT_EQ(ignored.row(row), "Not marked for Deletion  Delete Undelete Back  SURE? Y/n");
}

TEST(DeleteCommand, MarkedRecordShowsItsState) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", marked(people_spec(), 2, '*'));
  Screen s = render_screen(session({path, "del"}, "ND").output);
  EXPECT_GE(s.find_row("Marked for Deletion!  Delete Undelete Back"), 0);
}

TEST(DeleteCommand, ConfirmedChoiceReachesTheFlagAlone) {
  struct Case {
    const char *keys;
    char before, after;
    bool logged;
  } cases[] = {
      {"DBY", ' ', '*', true},     {"DBy", ' ', '*', true},     {"DB\r", ' ', '*', true},
      {"UBY", '*', ' ', false},    {"DUBY", ' ', ' ', false},   {"DUDBY", ' ', '*', true},
      {"DBNBY", ' ', '*', true},   {"DBNUBY", ' ', ' ', false}, {"dbY", ' ', '*', true},
      {"uDbn\ry", '*', '*', true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)) + " on '" + c.before + "'");
    TempDir dir;
    TableSpec spec = marked(people_spec(), 1, c.before);
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    SessionResult r = session({path, "del"}, "D" + std::string(c.keys) + EXIT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(path), rewritten(marked(spec, 1, c.after)));
    EXPECT_EQ(count_of(r.log, "ROWLEX - Rec 1 DELeted\n"), c.logged ? 1 : 0) << r.log;
    EXPECT_EQ(count_of(r.log, "DELeted"), c.logged ? 1 : 0);
    // Back in the view with normal field places: field 1 is the name again.
    Screen view = screen_at(r.output, " elapsed time ");
    EXPECT_GE(view.find_row("1   NAME       : Alice"), 0);
    EXPECT_EQ(view.find_row("Deletion"), -1);
  }
}

// Back without a Delete or Undelete writes nothing: the menu waits with no lock held,
// and another node's mark or unmark of the record meanwhile must stay.
TEST(DeleteCommand, BackAloneLeavesTheFileAsItWas) {
  for (const char *keys : {"BY", "\rY", "BNBY"}) {
    for (char flag : {' ', '*'}) {
      SCOPED_TRACE(testing::PrintToString(std::string(keys)) + " on '" + flag + "'");
      TempDir dir;
      TableSpec spec = marked(people_spec(), 1, flag);
      std::string path = write_table(dir, "PEOPLE.DBF", spec);
      const std::string before = read_file(path);
      SessionResult r = session({path, "del"}, "D" + std::string(keys) + EXIT);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(read_file(path), before);
      EXPECT_EQ(count_of(r.log, "DELeted"), 0);
      EXPECT_GE(screen_at(r.output, " elapsed time ").find_row("1   NAME       : Alice"), 0);
    }
  }
}

// Enter before a choice, Esc and Q at any time leave the menu at once: no SURE?, no
// change, no log line, the record view again.
TEST(DeleteCommand, EnterEscOrQLeaveTheMenuWithoutAChange) {
  const struct {
    const char *keys;
    char flag;
  } cases[] = {{"\r", ' '}, {"\r", '*'},    {"\x1b", ' '}, {"q", '*'},
               {"Q", ' '},  {"D\x1b", ' '}, {"Dq", ' '},   {"UQ", '*'}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)) + " on '" + c.flag + "'");
    TempDir dir;
    std::string path = write_table(dir, "PEOPLE.DBF", marked(people_spec(), 1, c.flag));
    const std::string before = read_file(path);
    SessionResult r = session({path, "del"}, "D" + std::string(c.keys) + EXIT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find("SURE?"), std::string::npos);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(count_of(r.log, "DELeted"), 0);
    const size_t menu = r.output.rfind("ndelete ");
    ASSERT_NE(menu, std::string::npos);
    EXPECT_NE(r.output.find("Record  1/2", menu), std::string::npos) << "no record view after the menu";
  }
}

// A record marked for deletion says so wherever it shows: its record view's header
// "*DELETED*" in light red, its List line and Find's hit line a "*" behind its
// number, Find's record screen's header and Edit's review as the view's. A live
// record shows none.
TEST(DeletedRecords, ShowTheirMarkInTheViewListAndFind) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", marked(people_spec(), 2, '*'));
  SessionResult view = session({path}, "N" + EXIT);
  Screen first = screen_at(view.output, "\n--");
  EXPECT_GE(first.find_row("Record  1/2"), 0) << first.text();
  EXPECT_EQ(first.find_row("DELETED"), -1) << first.text();
  Screen second = screen_at(view.output, "-EOF-");
  const int row = second.find_row("Record  2/2");
  ASSERT_GE(row, 0) << second.text();
  EXPECT_EQ(second.row(row), "Record  2/2  *DELETED*");
  EXPECT_EQ(second.cell(row, 13).fg, 12);
  EXPECT_EQ(second.cell(row, 0).fg, 3);

  SessionResult list = session({path},
                               "L1\r"
                               " " +
                                   EXIT);
  Screen lines = screen_at(list.output, "-EOF-");
  EXPECT_GE(lines.find_row("1      Alice"), 0) << lines.text();
  const int bob = lines.find_row("2*     Bob");
  ASSERT_GE(bob, 0) << lines.text();
  EXPECT_EQ(lines.cell(bob, 1).fg, 12);
  EXPECT_EQ(lines.cell(bob, 7).fg, 2);

  // Keys typed while Find scans wait for the door to ask for one (a NUL before each),
  // so that the scan does not take them for a cancel.
  const std::string after_scan("\0 \0X\0 ", 6);
  SessionResult hits = session({path}, "FY/M\r\r\r" + after_scan);
  Screen found = screen_at(hits.output, "containing:");
  EXPECT_GE(found.find_row("1     BORN       : 70/01/01 (Y/M/D)"), 0) << found.text();
  EXPECT_GE(found.find_row("2*    BORN       : 80/12/31 (Y/M/D)"), 0) << found.text();

  SessionResult record = session({path}, "FBob\r\rR" + after_scan);
  Screen screen = screen_at(record.output, "80/12/31 (Y/M/D)");
  EXPECT_GE(screen.find_row("1   NAME       : Bob"), 0) << screen.text();
  EXPECT_GE(screen.find_row("Record  2/2  *DELETED*"), 0) << screen.text();

  // Edit's review of it too; Add's new record is none.
  SessionResult edit = session({path, "del"},
                               "N"
                               "E1\r\r");
  Screen review = screen_at(edit.output, "ancel ");
  EXPECT_GE(review.find_row("Record  2/2  *DELETED*"), 0) << review.text();
  SessionResult add = session({path, "del"},
                              "N"
                              "AZed\r\r\r\r\rt\r"
                              " ");
  Screen added = screen_at(add.output, "ancel ");
  EXPECT_GE(added.find_row("Record  3/2"), 0) << added.text();
  EXPECT_EQ(added.find_row("DELETED"), -1) << added.text();
}

TEST(DeleteCommand, AfterAnEditTheHeaderIsBroughtUpToDateFirst) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "del"},
                            "E1\r\x19Zoe\rS"
                            "DDBY"
                            "A"
                            "Max\r\r\r\r\rt\r S" +
                                EXIT);
  TableSpec after = dated_today(spec);
  after.records[0] = record_bytes(spec, {"Zoe", "19700101", "   12.50", "T", "0000000001"}, '*');
  // The closes before and after the marking each add an end mark; the appended record
  // then lands on them, behind the two records the header counts, with one mark behind.
  after.records.push_back(record_bytes(spec, {"Max", today_digits(), "    0.00", "T", ""}));
  EXPECT_EQ(read_file(path), table_bytes(after));
  EXPECT_EQ(count_of(r.log, "ROWLEX ! Rec 1 EDITed\n"), 1);
  EXPECT_EQ(count_of(r.log, "ROWLEX - Rec 1 DELeted\n"), 1);
  EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 3 ADDed\n"), 1);
}

TEST(DeleteCommand, WithoutTheDeleteRightNothingHappens) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "add", "edit"}, "D" + EXIT);
  EXPECT_EQ(r.output.find("Deletion"), std::string::npos);
  EXPECT_EQ(count_of(r.output, "Record  1/2"), 2);  // the view, drawn again
  EXPECT_EQ(read_file(path), table_bytes(spec));
  EXPECT_EQ(r.log.find("DELeted"), std::string::npos);
}

TEST(DeleteCommand, EmptyTableWritesNothingAndSaysNothing) {
  TempDir dir;
  TableSpec spec = people_spec();
  spec.records.clear();
  std::string path = write_table(dir, "EMPTY.DBF", spec);
  // Start-up goes straight into Add; Enter abandons it.
  SessionResult r = session({path, "del"},
                            "\r"
                            "DBY" +
                                EXIT);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.find("Deletion"), std::string::npos);
  EXPECT_EQ(read_file(path), table_bytes(spec));
  EXPECT_EQ(r.log.find("DELeted"), std::string::npos);
}

TEST(DeleteCommand, LogLineCarriesTheWholeRecordNumber) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"C", 'C', 1}};
  for (int i = 0; i < 40000; ++i) spec.records.push_back(" x");
  std::string path = write_table(dir, "BIG.DBF", spec);
  SessionResult r = session({path, "del"},
                            "B"
                            "DDBY" +
                                EXIT);
  EXPECT_EQ(count_of(r.log, "ROWLEX - Rec 40000 DELeted\n"), 1) << r.log;
  std::string bytes = read_file(path);
  EXPECT_EQ(bytes[32 + 32 + 1 + 39999 * 2], '*');
}

}  // namespace

// On a narrower screen the menu keeps to one row with " SURE? Y/n" after it: the
// choices by their keys where the words do not fit, the state in short where even
// that does not; the same form for both states.
TEST(DeleteCommand, MenuFitsTheScreensWidth) {
  struct Case {
    int columns;
    std::string live, marked;  // the menu row at SURE?
  } cases[] = {
      {40, "Not marked  D U B  SURE? Y/n", "Marked!  D U B  SURE? Y/n"},
      {41, "Not marked  D U B  SURE? Y/n", "Marked!  D U B  SURE? Y/n"},
      {42, "Not marked for Deletion  D U B  SURE? Y/n", "Marked for Deletion!  D U B  SURE? Y/n"},
      {56, "Not marked for Deletion  D U B  SURE? Y/n", "Marked for Deletion!  D U B  SURE? Y/n"},
      {57, "Not marked for Deletion  Delete Undelete Back  SURE? Y/n",
       "Marked for Deletion!  Delete Undelete Back  SURE? Y/n"},
      {80, "Not marked for Deletion  Delete Undelete Back  SURE? Y/n",
       "Marked for Deletion!  Delete Undelete Back  SURE? Y/n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    TempDir dir;
    std::string path = write_table(dir, "PEOPLE.DBF", people_spec());
    for (const std::string &keys : {std::string("DB"), std::string("DDB")}) {
      Screen s = render_screen(session({path, "del"}, keys, 24, {}, c.columns).output, 24, c.columns);
      const std::string &want = keys == "DB" ? c.live : c.marked;
      EXPECT_GE(s.find_row(want), 0) << s.text();
      expect_rows_fit(s);
    }
  }
}
