// Start-up, the Info screen, the refusals and shutdown, as the caller and the log see them.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "support/dbf_builder.h"
#include "support/door_log.h"
#include "support/screen.h"
#include "support/session.h"
#include "support/tables.h"

namespace {

// Today as every date shows: two year digits only for the years 1900 to 1999.
std::string today_shown() {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char buffer[48];
  // tm_year counts from 1900, so 126 is 2026 and 96 is 1996. The %02d below is a least width only:
  // 2026 prints with its four digits, while 1905 gives "05".
  const int year = t.tm_year + 1900;
  snprintf(buffer, sizeof buffer, "%02d/%02d/%02d (Y/M/D)", year <= 1999 ? year - 1900 : year, t.tm_mon + 1,
           t.tm_mday);
  return buffer;
}

// The empty key string leaves the run waiting at the Info pause, so the screen rendered from its
// output is still the Info screen. A blank in the keys would turn it into the first record view.
TEST(Startup, InfoScreenShowsBannerCallerAndTableFacts) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 3, 12);
  SessionOptions opts;
  opts.user = "Ann Caller";
  SessionResult r = run_session({path}, "", opts);
  Screen s = render_screen(r.output);
  // The blue band and its box.
  EXPECT_EQ(s.cell(0, 1).bg, 1);
  // The band ends at column 78 and column 79 keeps the plain background, so that a full line never
  // reaches the last column, where a terminal may wrap.
  EXPECT_EQ(s.cell(0, 78).bg, 1);
  EXPECT_EQ(s.cell(1, 0).text, "\u2502");
  EXPECT_EQ(s.cell(1, 0).fg, 1);
  // The title is 78 characters long and the span starts at column 1, so it fills the band exactly
  // to column 78. A title one character longer would not fit on 80 columns.
  EXPECT_EQ(s.span(1, 1, 78),
            "   ROWLEX 1.1  A dBASE III (.DBF) table door for BBS software running on Linux");
  // The text starts with three blanks from column 1, so column 4 is the R of ROWLEX and column 16
  // the A of "A dBASE": the name and the words after it have different colours.
  EXPECT_EQ(s.cell(1, 4).fg, 14);
  EXPECT_EQ(s.cell(1, 4).bg, 1);
  EXPECT_EQ(s.cell(1, 16).fg, 7);
  for (int row = 2; row <= 4; row++) {
    EXPECT_EQ(s.cell(row, 0).text, "\u2502");
    EXPECT_EQ(s.cell(row, 78).bg, 1) << row;
    EXPECT_EQ(s.cell(row, 79).bg, 0) << row;
  }
  // The corner and 77 dashes take columns 0 to 77. The dash is several bytes in UTF-8, so the
  // string is put together by appending, not by std::string's count and char.
  EXPECT_EQ(
      s.row(5), "\u2514" + [] {
        std::string rule;
        for (int i = 0; i < 77; i++) rule += "\u2500";
        return rule;
      }());
  int user = s.find_row(" User  : Ann Caller");
  // Every later row is counted from this one, so the test stops here when the line is not found.
  // Being greater than 5 also puts it below the box, whose lower edge is row 5.
  ASSERT_GT(user, 5);
  EXPECT_EQ(s.cell(user, 1).fg, 2);
  // Column 1 is the U of the label and column 10 the second letter of the name, which starts at
  // column 9: label and value are coloured apart.
  EXPECT_EQ(s.cell(user, 10).fg, 7);
  EXPECT_EQ(s.row(user + 1), " System: Test BBS");
  EXPECT_EQ(s.row(user + 2), " Sysop : The Sysop");
  EXPECT_EQ(s.row(user + 4), " Filename         : GRID.DBF");
  EXPECT_EQ(s.row(user + 5), " Number of Records: 12");
  // The length counts the deletion flag as well: 1 byte for it and 30 for the three fields.
  EXPECT_EQ(s.row(user + 6), " Record Length    : 31");
  EXPECT_EQ(s.row(user + 7), " Number of Fields : 3");
  EXPECT_EQ(s.row(user + 8), " Last Update      : 96/03/15 (Y/M/D)");
  EXPECT_EQ(s.row(user + 9), " Current Date     : " + today_shown());
  EXPECT_EQ(s.row(user + 11), "  press a key");
  EXPECT_EQ(s.cell(user + 11, 1).bg, 7);
  EXPECT_EQ(s.cell(user + 11, 1).fg, 4);
}

// On a screen of 40 to 79 columns the box is one short of the width, with the
// shorter forms of its lines, and every value is cut before the last column: no
// line wraps, and the screen's rows stand where they stand on 80 columns.
TEST(Startup, InfoScreenFitsTheScreensWidth) {
  TempDir dir;
  std::string path = make_grid_table(dir, "A_TABLE_WITH_A_LONG_NAME.DBF", 3, 12);
  SessionOptions opts;
  // With the 9 columns of their labels these three values take 48 or 49, so they are cut at 40 and
  // 45 columns and stand whole at 60 and 79. The file name's line, 48 wide, behaves the same.
  opts.user = "Annabel Longname-Caller of the Far Hills";
  opts.bbs = "The Bulletin Board of the Far Hills Club";
  opts.sysop = "Bartholomew Sysop-Operator of the Hills";
  struct Case {
    int columns;
    const char *title;
    const char *notice;
    const char *contact;
  };
  // A line has the width less 2 for its text, and the longest form that fits is expected. At 45
  // columns that is 43: the title with "(.DBF)" takes 44, so the shorter one of 37 shows, while
  // the notice of 41 fits. At 79 the room is 77, one too few for the full title of 78.
  const Case cases[] = {
      {40, "   ROWLEX 1.1  A dBASE III table door", "   Browse, list, find and edit.",
       "   Questions go to the sysop."},
      {45, "   ROWLEX 1.1  A dBASE III table door", "   Browse, list, find and edit the table.",
       "   Questions and reports go to the sysop."},
      {60, "   ROWLEX 1.1  A dBASE III (.DBF) table door", "   Browse, list, find and edit the table.",
       "   Questions and reports go to the sysop of this BBS."},
      {79, "   ROWLEX 1.1  A dBASE III (.DBF) table door for BBS software",
       "   A door for one dBASE III table: browse, list, find and edit.",
       "   Questions and reports go to the sysop of this BBS."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    opts.columns = c.columns;
    // The output is rendered at the width the session was told, so a line that is too long wraps
    // here as it would for the caller and moves the rows checked below.
    Screen s = render_screen(run_session({path}, "", opts).output, 24, c.columns);
    const int band = c.columns - 2;
    // The box's side, the line on the band to its end, the last column free.
    auto on_band = [band](const char *text) {
      // The text must be no longer than the band: the subtraction is unsigned and would wrap round
      // to a huge count of blanks. Its bytes count as columns because the texts in the table are
      // plain ASCII.
      return "\u2502" + std::string(text) + std::string(size_t(band) - strlen(text), ' ') + " ";
    };
    EXPECT_EQ(s.cell(0, 1).bg, 1);
    EXPECT_EQ(s.cell(0, band).bg, 1);
    EXPECT_EQ(s.cell(0, band + 1).bg, 0);
    EXPECT_EQ(s.span(1, 0, c.columns), on_band(c.title)) << s.text();
    EXPECT_EQ(s.span(2, 0, c.columns), on_band(c.notice));
    EXPECT_EQ(s.span(3, 0, c.columns), on_band(c.contact));
    EXPECT_EQ(s.cell(1, 4).fg, 14);
    for (int row = 1; row <= 4; row++) {
      EXPECT_EQ(s.cell(row, 0).fg, 1) << row;
      EXPECT_EQ(s.cell(row, band).bg, 1) << row;
      EXPECT_EQ(s.cell(row, band + 1).bg, 0) << row;
    }
    // The same rule as on 80 columns, where the band is 78: a corner and band - 1 dashes.
    std::string rule = "\u2514";
    for (int i = 1; i < band; i++) rule += "\u2500";
    EXPECT_EQ(s.row(5), rule);
    // The rows of 80 columns, each value cut one short of the width.
    const size_t room = size_t(c.columns) - 1;
    // Blanks left at the cut are dropped too, as a row's text is compared without trailing blanks.
    // At 40 columns the system line is cut at 39, just after the blank behind "Far", and " System:
    // The Bulletin Board of the Far" is expected.
    auto cut = [room](std::string line) {
      line = line.substr(0, room);
      return line.substr(0, line.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(s.row(8), cut(" User  : " + opts.user)) << s.text();
    EXPECT_EQ(s.row(9), cut(" System: " + opts.bbs));
    EXPECT_EQ(s.row(10), cut(" Sysop : " + opts.sysop));
    EXPECT_EQ(s.row(12), cut(" Filename         : A_TABLE_WITH_A_LONG_NAME.DBF"));
    EXPECT_EQ(s.row(13), " Number of Records: 12");
    EXPECT_EQ(s.row(16), " Last Update      : 96/03/15 (Y/M/D)");
    EXPECT_EQ(s.row(17), " Current Date     : " + today_shown());
    EXPECT_EQ(s.row(19), "  press a key");
    // The last column stays blank on every row.
    for (int r = 0; r < s.rows; r++) EXPECT_EQ(s.cell(r, c.columns - 1).text, " ") << r;
  }
}

// The header's year is one byte counted from 1900: 96 shows as two digits, 100 is 2000, the first
// year with four, and 255, the largest a byte holds, is 2155.
TEST(Startup, LastUpdateShowsTheCenturyAfter1999) {
  struct Case {
    uint8_t year;
    const char *shown;
  } cases[] = {{96, " Last Update      : 96/03/15 (Y/M/D)"},
               {100, " Last Update      : 2000/03/15 (Y/M/D)"},
               {124, " Last Update      : 2024/03/15 (Y/M/D)"},
               {255, " Last Update      : 2155/03/15 (Y/M/D)"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.year));
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"NAME", 'C', 10}};
    spec.records = {record_bytes(spec, {"Ann"})};
    spec.year = c.year;
    std::string path = dir.file("T.DBF");
    ASSERT_TRUE(write_file(path, table_bytes(spec)));
    Screen s = render_screen(run_session({path}, "").output);
    EXPECT_GE(s.find_row(c.shown), 0);
    // Current Date below it by the same rule: this year with its four digits.
    EXPECT_GE(s.find_row(" Current Date     : " + today_shown()), 0);
    // A search for the label with the four-digit year and its slash must find the same row as a
    // search for the label alone. Two failed searches would also be equal, which is why the
    // expectation above first makes sure that the row is there.
    EXPECT_EQ(s.find_row(" Current Date     : " +
                         std::to_string(1900 +
                                        [] {
                                          time_t now = time(nullptr);
                                          struct tm t;
                                          localtime_r(&now, &t);
                                          return t.tm_year;
                                        }()) +
                         "/"),
              s.find_row(" Current Date"));
  }
}

TEST(Startup, PathWithoutDotGetsDbfAndLogsShowPathAndFilePart) {
  TempDir dir;
  make_grid_table(dir, "PHONES.DBF", 2, 3);
  // The first blank passes the Info pause, X leaves the loop, and the last blank answers the
  // closing "press a key..". The path is given without its extension, and the add word must not be
  // taken as part of it.
  SessionResult r = run_session({dir.file("PHONES"), "add"}, " X ");
  Screen s = render_screen(r.output);
  EXPECT_EQ(r.status, 0);
  // The Open line names the file opened, as the Close line does.
  EXPECT_NE(r.log.find("ROWLEX > Open " + dir.file("PHONES.DBF") + "\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("ROWLEX > User: Test Caller\n"), std::string::npos);
  EXPECT_NE(r.log.find("ROWLEX < Close PHONES.DBF\n"), std::string::npos);
  EXPECT_EQ(r.log.find("hang-up"), std::string::npos);
  // Each line: date, time, text.
  ASSERT_GE(r.log.size(), 20u);
  // These places are the dash after a four-digit year, the blank after the ten characters of the
  // date, and the colon after the hours. The size is asserted first, as a short log would be read
  // past its end.
  EXPECT_EQ(r.log[4], '-');
  EXPECT_EQ(r.log[10], ' ');
  EXPECT_EQ(r.log[13], ':');
  // The shutdown line.
  int row = s.find_row(" elapsed time 00:00:0");
  ASSERT_GE(row, 0);
  // Column 1 is in the words "elapsed time" and column 15 is the second digit of the hours: the
  // time has a colour of its own.
  EXPECT_EQ(s.cell(row, 1).fg, 8);
  EXPECT_EQ(s.cell(row, 1).bg, 7);
  EXPECT_EQ(s.cell(row, 15).fg, 4);
  EXPECT_EQ(s.row(row + 1), " press a key..");
}

TEST(Startup, RefusalsShowTheMessageAndTellTheSysop) {
  TempDir dir;
  std::string not_dbase = dir.file("BAD.DBF");
  write_file(not_dbase, "\x03" + std::string(63, 'x'));  // no table behind the version byte
  // The file part has 94 characters, well under the 255 that Linux file systems commonly take, so
  // "File name too long" is the door's own limit and not an answer from opening the file.
  std::string long_name = "/tmp/" + std::string(90, 'a') + ".DBF";
  struct Case {
    std::vector<std::string> words;
    std::string message;
    std::string logged;  // the text of the one log line after the stamp; "" for none
  } cases[] = {
      {{}, "Usage: ROWLEX <path>filename [add] [edit] [del] [f]", ""},
      {{dir.file("MISSING")},
       "Error: Can not open file " + dir.file("MISSING") + ".DBF",
       "ROWLEX ! " + dir.file("MISSING.DBF") + ": cannot open: No such file or directory"},
      {{not_dbase},
       "Error: File " + not_dbase + " is not a dBASE III file",
       "ROWLEX ! " + not_dbase + ": not a dBASE III file"},
      {{long_name},
       "Error: Can not open file /tmp/" + std::string(90, 'a').substr(0, 45),
       "ROWLEX ! " + long_name + ": cannot open: File name too long"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    SessionResult r = run_session(c.words, " ");
    EXPECT_EQ(r.status, 1);
    if (c.logged.empty()) {
      EXPECT_EQ(r.log, "");
    } else {
      ASSERT_GT(r.log.size(), 20u);
      // The stamp ends with "] ". All that follows must equal the expected text and one line end,
      // so a second log line would fail the test as well.
      size_t text = r.log.find("] ") + 2;
      EXPECT_EQ(r.log.substr(text), c.logged + "\n") << r.log;
    }
    Screen s = render_screen(r.output);
    // Only the first screen row is compared, and only as far as the message goes: a message of
    // more than 80 characters runs on to the next row. For the long name the expected text ends
    // after 50 characters of the path, and what the row shows after them is not checked.
    EXPECT_EQ(s.row(0).substr(0, std::min(c.message.size(), s.row(0).size())),
              c.message.substr(0, std::min(c.message.size(), size_t(80))));
  }
}

// On a screen narrower than 80 columns the reason stands on the first row and the
// name on the next, cut one short of the width: nothing of either wraps.
TEST(Startup, RefusalsFitTheScreensWidth) {
  TempDir dir;
  const std::string long_part(44, 'n');  // the names still fit the table's
  std::string not_dbase = dir.file("BAD" + long_part + ".DBF");
  ASSERT_TRUE(write_file(not_dbase, "\x03" + std::string(63, 'x')));
  std::string unknown = dir.file("OTHER" + long_part + ".DBF");
  // A first byte the door knows no table kind for gets another reason than the file above, whose
  // version byte is right but whose header is not.
  ASSERT_TRUE(write_file(unknown, "\x42" + std::string(63, 'x')));
  struct Case {
    std::string path;
    std::string reason;
    std::string name;  // longer than any screen here: the second row shows its start
  } cases[] = {
      {dir.file("MISSING" + long_part), "Error: Can not open file", dir.file("MISSING" + long_part + ".DBF")},
      {not_dbase, "Error: Not a dBASE III file:", not_dbase},
      {unknown, "Error: Not a table this door opens:", unknown},
  };
  for (int columns : {40, 60, 79}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.reason + " at " + std::to_string(columns));
      SessionOptions opts;
      opts.columns = columns;
      SessionResult r = run_session({c.path}, " ", opts);
      EXPECT_EQ(r.status, 1);
      Screen s = render_screen(r.output, 24, columns);
      EXPECT_EQ(s.row(0), c.reason) << s.text();
      EXPECT_EQ(s.row(1), c.name.substr(0, size_t(columns) - 1)) << s.text();
      // The prompt on the third row shows that the name took one row only, with its rest dropped
      // and not carried over.
      EXPECT_EQ(s.row(2), "  press a key");
    }
  }
}

TEST(Startup, ElapsedTimeOfAQuickRunIsOneSecond) {
  TempDir dir;
  std::string path = make_grid_table(dir, "T.DBF", 1, 1);
  SessionResult r = run_session({path, "del"}, " X ");
  Screen s = render_screen(r.output);
  // A run of well under a second reads as 1 and not as 0.
  EXPECT_GE(s.find_row(" elapsed time 00:00:01"), 0) << s.text();
}

TEST(Startup, HangUpClosesTheTableAndMarksTheLog) {
  TempDir dir;
  std::string path = make_grid_table(dir, "T.DBF", 2, 4);
  std::string before = read_file(path);
  // The keys run out with no X among them, which the door meets as a caller who hung up. That is
  // an ordinary end: the table is closed and the status is 0.
  SessionResult r = run_session({path, "add", "edit"}, " NN");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.log.find("ROWLEX < Close T.DBF (hang-up)\n"), std::string::npos) << r.log;
  // The whole file is compared, header included: holding the add and edit rights and moving about
  // must not change a byte, not even the date of last update.
  EXPECT_EQ(read_file(path), before);
}

TEST(Startup, EmptyTableWithoutAddRightShowsRecordOneOfZero) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}};
  std::string path = dir.file("EMPTY.DBF");
  write_file(path, table_bytes(spec));
  // On an empty table N and B show record 0 of 0, and T then goes to record 1, which does not
  // exist: a blank record is shown for it.
  SessionResult r = run_session({path}, " NBT");
  Screen s = render_screen(r.output);
  int row = s.find_row("Record  1/0");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(s.row(row + 2), "1   NAME       :");
  // The label takes columns 0 to 15 and the value starts at 17. The span is needed because the
  // row's text, compared above, does not tell its trailing blanks.
  EXPECT_EQ(s.span(row + 2, 17, 10), std::string(10, ' '));
  EXPECT_GE(s.find_row("-EOF-"), 0);
}

}  // namespace

namespace {

// Settings as the door would hold them. A least level of 0 means that no level gives the right; a
// negative level stands for a caller without one, which is kept apart from level 0 by has_level.
DoorSettings levels(uint32_t add, uint32_t edit, uint32_t del, uint32_t find_log, int level) {
  DoorSettings settings{};
  settings.least_level[DOOR_RIGHT_ADD] = add;
  settings.least_level[DOOR_RIGHT_EDIT] = edit;
  settings.least_level[DOOR_RIGHT_DEL] = del;
  settings.least_level[DOOR_RIGHT_FIND_LOG] = find_log;
  settings.has_level = level >= 0;
  settings.security_level = level >= 0 ? uint32_t(level) : 0;
  return settings;
}

// The rights a security level reaches: below, at and above each least level,
// with the door line's words still giving theirs; the log's account of them.
TEST(CallerRights, ByLevelAndByTheDoorLinesWords) {
  struct Case {
    int level;  // -1: the drop file gave none
    std::vector<std::string> words;
    bool add, edit, del, find_log;
    // The account tells which source reaches each right, before DEL shuts out the other two: at
    // level 100 it lists add and edit as reached, though both are expected to be false. With
    // nullptr the account is not compared.
    const char *why;
  };
  // add from 50, edit from 60, del from 100, the search log from 20.
  const Case cases[] = {
      {19,
       {},
       false,
       false,
       false,
       false,
       "at security level 19: not add (level 50 and up), not edit (level 60 and up), "
       "not del (level 100 and up), not search log (level 20 and up)"},
      {20,
       {},
       false,
       false,
       false,
       true,
       "at security level 20: not add (level 50 and up), not edit (level 60 and up), "
       "not del (level 100 and up), search log (level 20 and up)"},
      {21, {}, false, false, false, true, nullptr},
      {49, {}, false, false, false, true, nullptr},
      {50,
       {},
       true,
       false,
       false,
       true,
       "at security level 50: add (level 50 and up), not edit (level 60 and up), "
       "not del (level 100 and up), search log (level 20 and up)"},
      {51, {}, true, false, false, true, nullptr},
      {59, {}, true, false, false, true, nullptr},
      {60, {}, true, true, false, true, nullptr},
      {61, {}, true, true, false, true, nullptr},
      {99, {}, true, true, false, true, nullptr},
      // DEL stands alone, by a level as by its word.
      {100,
       {},
       false,
       false,
       true,
       true,
       "at security level 100: add (level 50 and up), edit (level 60 and up), "
       "del (level 100 and up), search log (level 20 and up)"},
      {100, {}, false, false, true, true, nullptr},
      {101, {}, false, false, true, true, nullptr},
      {65535, {}, false, false, true, true, nullptr},
      // The words give what they always gave, whatever the level.
      {10,
       {"edit", "f"},
       false,
       true,
       false,
       true,
       "at security level 10: not add (level 50 and up), edit (door line), "
       "not del (level 100 and up), search log (door line)"},
      {55, {"edit"}, true, true, false, true, nullptr},
      {0, {"del"}, false, false, true, false, nullptr},
      {-1,
       {},
       false,
       false,
       false,
       false,
       "with no security level: not add (level 50 and up), not edit (level 60 and up), "
       "not del (level 100 and up), not search log (level 20 and up)"},
      {-1, {"add"}, true, false, false, false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + testing::PrintToString(c.words));
    std::vector<std::string> storage = {"rowlex", "T.DBF"};
    storage.insert(storage.end(), c.words.begin(), c.words.end());
    // The pointers lead into the strings of storage, so they are taken only once all the words are
    // in it: a later insert could move the strings and leave argv dangling.
    std::vector<char *> argv;
    for (std::string &w : storage) argv.push_back(w.data());
    char why[200] = "untouched";
    CallerRights got =
        caller_rights(levels(50, 60, 100, 20, c.level), int(argv.size()), argv.data(), why, sizeof why);
    EXPECT_EQ(got.rights.add, c.add);
    EXPECT_EQ(got.rights.edit, c.edit);
    EXPECT_EQ(got.rights.del, c.del);
    EXPECT_EQ(got.find_log, c.find_log);
    if (c.why) {
      EXPECT_STREQ(why, c.why);
    }
  }
  // Without a least level the words alone count, and the log is told nothing new.
  std::string program = "rowlex", table = "T.DBF", add = "add";
  char *argv[] = {program.data(), table.data(), add.data()};
  char why[200] = "untouched";
  // Level 200 would reach every right if a least level of 0 counted as one to compare with. Only
  // add comes back, and that from its word; the account is emptied, not left as "untouched".
  CallerRights got = caller_rights(levels(0, 0, 0, 0, 200), 3, argv, why, sizeof why);
  EXPECT_TRUE(got.rights.add);
  EXPECT_FALSE(got.rights.edit || got.rights.del || got.find_log);
  EXPECT_STREQ(why, "");
}

// A right a level gives is the right the word gives: the same screens, and the
// start-up log says why.
TEST(CallerRights, ALevelsRightWorksAsTheWords) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 3, 4);
  SessionOptions by_level;
  // Level 60 is just enough for edit and above add's 50, and del's 100 is out of reach. The search
  // log has no least level here, so the Rights line below does not name it.
  by_level.door = levels(50, 60, 100, 0, 60);
  SessionResult leveled = run_session({path}, " A\x1b", by_level);
  SessionResult worded = run_session({path, "add", "edit"}, " A\x1b");
  EXPECT_EQ(leveled.output, worded.output);
  std::vector<std::string> lines = log_texts(leveled.log);
  // Four lines: the opening, the user, the rights and the closing. The Rights line is written only
  // where least levels are set, so the run by words has none.
  ASSERT_EQ(lines.size(), 4u) << leveled.log;
  EXPECT_EQ(lines[1], "ROWLEX > User: Test Caller");
  EXPECT_EQ(lines[2],
            "ROWLEX > Rights at security level 60: add (level 50 and up), edit (level 60 and up), "
            "not del (level 100 and up)");
  EXPECT_EQ(worded.log.find("Rights"), std::string::npos) << worded.log;
  // The counter-check: without rights the A is not answered, so the output differs. Otherwise the
  // two equal outputs above could mean merely that A did nothing in either run.
  SessionResult none = run_session({path}, " A\x1b");
  EXPECT_NE(none.output, worded.output);
}

}  // namespace
