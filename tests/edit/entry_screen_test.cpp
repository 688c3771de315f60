// The typed entry routines as the caller sees them: rulers, patterns, the reasons of
// refused answers and the questions that repeat.
#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace {

using namespace edit_test;

// Drives the door's Add routine with scripted keys and checks the screen rebuilt from its output,
// the saved table compared byte for byte with one the fixture builds, or both. A table without
// records opens straight on the first field's question, so the keys begin with an answer; a table
// with a record needs "A" first. After the answers come a space for the pause, "S" to save and
// EXIT, whose X leaves and whose space answers the closing pause. Screen tests may simply let the
// keys run out, which ends the session at the question under test.
const std::string EXIT = "X ";

// A field of up to 78 characters gets a ruler of its own length, and a longer one gets 77, so 79
// and 254 look alike. With its two corners the 78 ruler takes 80 columns, a whole default row,
// while 77 leaves one column free.
TEST(CharacterEntry, RulerFollowsTheLengthUpTo78) {
  struct Case {
    int length, width;
  } cases[] = {{1, 1}, {77, 77}, {78, 78}, {79, 77}, {254, 77}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"TEXT", 'C', c.length}};
    std::string path = write_table(dir, "T.DBF", spec);
    Screen s = render_screen(session({path, "add"}, "").output);
    EXPECT_EQ(s.row(2), "TEXT       Character(s)," + std::to_string(c.length));
    EXPECT_EQ(s.row(3), ruler(c.width));
  }
}

// The lengths sit on both sides of the ruler's limit: a 254-character field takes 77 typed
// characters and must still be padded to 254 bytes.
TEST(CharacterEntry, AnswerIsPaddedToTheWholeField) {
  struct Case {
    int length;
    std::string answer;
  } cases[] = {{1, "x"},
               {10, "abc"},
               {77, std::string(77, 'q')},
               {78, std::string(77, 'r')},
               {254, std::string(77, 's')},
               {254, "end"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    TempDir dir;
    TableSpec spec;
    // MORE follows directly, so padding of the wrong length would shift its bytes and fail the
    // whole-file comparison. The second Enter in the keys leaves it empty.
    spec.fields = {{"TEXT", 'C', c.length}, {"MORE", 'C', 3}};
    std::string path = write_table(dir, "T.DBF", spec);
    SessionResult r = session({path, "add"}, c.answer +
                                                 "\r"
                                                 "\r"
                                                 " "
                                                 "S" +
                                                 EXIT);
    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {c.answer, ""}));
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

TEST(CharacterEntry, ControlKeysNeverReachTheFile) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"TEXT", 'C', 10}};
  std::string path = write_table(dir, "T.DBF", spec);
  // The explicit length keeps the NUL inside the string: nine bytes are written out and the tenth
  // is the literal's own terminator. The literal is split because "\x01b" would read as the single
  // byte 0x1B.
  session({path, "add"}, std::string("a\x01"
                                     "b\x1b"
                                     "c\x7f"
                                     "d\0e",
                                     10) +
                             "\r"
                             " "
                             "S" +
                             EXIT);
  std::string bytes = read_file(path);
  // The header is 32 bytes, one 32-byte field descriptor and one closing byte, so the records
  // start at offset 65. What is left includes the deletion flag and the end mark 0x1A, which is
  // why the loop lets that value through.
  std::string record = bytes.substr(32 + 32 + 1);
  for (char ch : record) {
    unsigned char u = static_cast<unsigned char>(ch);
    EXPECT_TRUE(u >= 0x20 || u == 0x1a) << int(u);
  }
}

// The keys arrive as UTF-8, where é is two bytes and the euro sign three. The dropped euro leaves
// no gap: the X typed after it is stored right behind 0x82, giving five bytes before the padding.
TEST(CharacterEntry, TypedTextIsStoredInCp437) {
  // é is CP437 0x82; the euro sign has no CP437 character and does not get in.
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"TEXT", 'C', 10}};
  spec.records.push_back(record_bytes(spec, {"one"}));
  std::string path = write_table(dir, "T.DBF", spec);
  session({path, "add"},
          "A"
          "Caf\xC3\xA9\xE2\x82\xACX\r"
          " "
          "S" +
              EXIT);
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"Caf\x82X"}));
  EXPECT_EQ(read_file(path), table_bytes(after));
}

TEST(CharacterEntry, CallerWithACp437TerminalGetsTheRulerAsCp437Bytes) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"TEXT", 'C', 3}};
  spec.records.push_back(record_bytes(spec, {"one"}));
  std::string path = write_table(dir, "T.DBF", spec);
  SessionOptions opts;
  opts.charset = HOST_CHARSET_CP437;
  // Calls run_session directly because session() takes no charset, so the space for the opening
  // pause has to be given here. The five bytes looked for are the left corner, three line pieces
  // for the field's length of 3, and the right corner.
  SessionResult r = run_session({path, "add"}, " A", opts);
  EXPECT_NE(r.output.find("\xDA\xC4\xC4\xC4\xBF"), std::string::npos);
}

// No Enter is sent, so the echo has to appear on the key alone. Column 11 is where the heading
// starts, after the name padded to eleven columns.
TEST(LogicalEntry, EchoesTheKeyInYellow) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"OK", 'L', 1}};
  std::string path = write_table(dir, "L.DBF", spec);
  Screen s = render_screen(session({path, "add"}, "t").output);
  EXPECT_EQ(s.row(2), "OK         Logical (Y or T = TRUE,  N or F = FALSE)");
  EXPECT_EQ(s.cell(2, 11).fg, 2);
  EXPECT_EQ(s.row(3), "t");
  EXPECT_EQ(s.cell(3, 0).fg, 14);
}

TEST(LogicalEntry, EnterAndControlKeysEchoNothingVisible) {
  for (const std::string key : {"\r", "\x01", "\x1a"}) {
    SCOPED_TRACE(testing::PrintToString(key));
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"OK", 'L', 1}};
    std::string path = write_table(dir, "L.DBF", spec);
    Screen s = render_screen(session({path, "add"}, key).output);
    EXPECT_EQ(s.row(3), "");
  }
}

// Width 5 with 2 decimals leaves two integer places, so 99.99 is the largest value that fits. NAME
// comes second so that an accepted number shows itself by the next heading, and the existing
// record means the keys must start with "A".
TableSpec numeric_spec() {
  TableSpec spec;
  spec.fields = {{"AMOUNT", 'N', 5, 2}, {"NAME", 'C', 5}};
  spec.records.push_back(record_bytes(spec, {" 1.00", "one"}));
  return spec;
}

// The point takes one place of the width: 8 with 2 decimals gives 8 - 2 - 1 = 5 integer places,
// and 3 with 2 gives none, so the pattern starts with the point. Without decimals there is no
// point and all places are integers.
TEST(NumericEntry, PatternShowsIntegerPlacesAndDecimals) {
  struct Case {
    int length, decimals;
    const char *pattern;
  } cases[] = {{8, 2, "#####.##"}, {6, 0, "######"}, {1, 0, "#"}, {3, 2, ".##"}, {5, 4, ".####"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"N", 'N', c.length, c.decimals}};
    std::string path = write_table(dir, "N.DBF", spec);
    Screen s = render_screen(session({path, "add"}, "").output);
    EXPECT_EQ(s.row(2), std::string("N          Numeric  format: ") + c.pattern);
    EXPECT_EQ(s.cell(2, 19).fg, 2);
    // "Numeric  format: " is 17 characters from column 11, so the pattern begins at column 28, in
    // a colour different from its heading.
    EXPECT_EQ(s.cell(2, 28).fg, 11);
  }
}

// A refused answer says why on its line in light red; the line is then cleared and
// the answer asked for again on it.
TEST(NumericEntry, RefusedAnswerSaysWhyAndAsksAgain) {
  TempDir dir;
  std::string path = write_table(dir, "N.DBF", numeric_spec());
  SessionResult r = session({path, "add"},
                            "A"
                            "123\r"
                            "1.234\r"
                            "12.5\r");
  // The screen is cut right after the message, before the line is cleared; the final screen could
  // no longer show it.
  Screen flash = screen_at(r.output, "Too wide: width 5, 2 decimals");
  EXPECT_EQ(flash.row(3), "Too wide: width 5, 2 decimals");
  // The message is 29 characters long, so the loop checks the colours of each of its cells.
  for (int col = 0; col < 29; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(flash.cell(3, col).fg, 12);
    EXPECT_EQ(flash.cell(3, col).bg, 0);
  }
  Screen second = screen_at(r.output, "Too many decimals: width 5, 2 decimals");
  EXPECT_EQ(second.row(3), "Too many decimals: width 5, 2 decimals");

  Screen s = render_screen(r.output);
  EXPECT_EQ(count_of(r.output, "Numeric "), 1);  // the heading is not repeated
  EXPECT_EQ(s.row(2), "AMOUNT     Numeric  format: ##.##");
  EXPECT_EQ(s.row(3), "12.5");  // nothing of the refusals is left behind
  EXPECT_EQ(s.row(5), "NAME       Character(s),5");
}

// The keys stop before "S", so no case saves a record and all of them can share one table. "-12"
// is too wide because the minus counts: -12.00 needs six places where the field has five.
TEST(NumericEntry, EveryRefusalSaysWhy) {
  TempDir dir;
  std::string path = write_table(dir, "N.DBF", numeric_spec());
  const char *const NOT_A_NUMBER = "Not a number: digits, - and one point";
  struct Case {
    const char *answer, *reason;
  } cases[] = {
      {"123", "Too wide: width 5, 2 decimals"},
      {"-12", "Too wide: width 5, 2 decimals"},
      {"1.234", "Too many decimals: width 5, 2 decimals"},
      {"05", "Not a number: a zero in front"},
      {"1.2.3", NOT_A_NUMBER},
      {"1x", NOT_A_NUMBER},
      {"..", NOT_A_NUMBER},
      {"+5", NOT_A_NUMBER},
      {"1 ", NOT_A_NUMBER},
      {"-", NOT_A_NUMBER},
      {"1-", NOT_A_NUMBER},
      {"--1", NOT_A_NUMBER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    SessionResult r = session({path, "add"}, "A" + std::string(c.answer) + "\r");
    EXPECT_EQ(count_of(r.output, c.reason), 1);
  }
}

// Numbers as they are written: a minus in front takes a place of its own.
TEST(NumericEntry, SignedAnswersAreStoredLaidOut) {
  struct Case {
    int length, decimals;
    const char *answer, *stored;
  } cases[] = {
      {8, 2, "-12.50", "  -12.50"},  {8, 2, "-0.5", "   -0.50"}, {8, 2, "-.5", "   -0.50"},
      {8, 2, "-1234.5", "-1234.50"}, {8, 2, "-0", "    0.00"},   {6, 0, "-42", "   -42"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"AMOUNT", 'N', c.length, c.decimals}, {"NAME", 'C', 5}};
    // The seed number is written right-aligned to the full width, whatever the case's length is.
    spec.records.push_back(record_bytes(spec, {std::string(size_t(c.length - 1), ' ') + "1", "one"}));
    std::string path = write_table(dir, "N.DBF", spec);
    SessionResult r = session({path, "add"}, "A" + std::string(c.answer) +
                                                 "\r"
                                                 "ab\r"
                                                 " "
                                                 "S" +
                                                 EXIT);
    // Stored numbers are right-aligned with all their decimals, and a bare point gains a zero in
    // front: "-.5" becomes "   -0.50". "-1234.5" fills all eight places, and "-0" loses its sign.
    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {c.stored, "ab"}));
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

// A comma serves as the decimal point, and either side of it may be left out. A lone point counts
// as zero, although two points are refused as no number.
TEST(NumericEntry, AcceptedAnswersAreStoredLaidOut) {
  struct Case {
    const char *answer, *stored;
  } cases[] = {{"12.5", "12.50"}, {"3", " 3.00"}, {"3,", " 3.00"},
               {",5", " 0.50"},   {"0", " 0.00"}, {".", " 0.00"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir dir;
    TableSpec spec = numeric_spec();
    std::string path = write_table(dir, "N.DBF", spec);
    SessionResult r = session({path, "add"}, "A" + std::string(c.answer) +
                                                 "\r"
                                                 "ab\r"
                                                 " "
                                                 "S" +
                                                 EXIT);
    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {c.stored, "ab"}));
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

// The refused "abc" must not count as an answer given: the Enter after it still abandons the whole
// record. The file is compared with the undated table, because a run that adds nothing leaves the
// header date alone.
TEST(NumericEntry, EmptyFirstAnswerAbandonsAlsoAfterARefusal) {
  TempDir dir;
  TableSpec spec = numeric_spec();
  std::string path = write_table(dir, "N.DBF", spec);
  SessionResult r = session({path, "add"},
                            "A"
                            "abc\r"
                            "\r" +
                                EXIT);
  EXPECT_EQ(count_of(r.output, "Not a number"), 1);
  EXPECT_EQ(r.output.find("Character(s)"), std::string::npos);
  EXPECT_EQ(read_file(path), table_bytes(spec));
}

// BORN comes first because an empty year abandons the record only at the first field; at a later
// field it stands for today.
TableSpec date_spec() {
  TableSpec spec;
  spec.fields = {{"BORN", 'D', 8}, {"NAME", 'C', 5}};
  spec.records.push_back(record_bytes(spec, {"19990101", "one"}));
  return spec;
}

// A refused answer says why, on its line, which is then cleared for the next try:
// nothing of the refused answers is left behind.
TEST(DateEntry, RefusedAnswersSayWhyAndAreAskedAgain) {
  TempDir dir;
  TableSpec spec = date_spec();
  std::string path = write_table(dir, "D.DBF", spec);
  // "5" and "123" are refused as years and "95" becomes 1995; month 13 is refused and 2 taken; day
  // 29 is refused because 1995 is no leap year, and 28 is taken.
  SessionResult r = session({path, "add"},
                            "A"
                            "5\r"
                            "123\r"
                            "95\r"
                            "13\r"
                            "2\r"
                            "29\r"
                            "28\r"
                            "ab\r"
                            " "
                            "S" +
                                EXIT);
  struct Reason {
    const char *text;
    int row, count;
  } reasons[] = {
      {"Year: two digits (19YY) or four", 3, 2},
      {"Month: 1 to 12", 4, 1},
      {"1995/02 has 28 days: 1 to 28", 5, 1},
  };
  for (const Reason &reason : reasons) {
    SCOPED_TRACE(reason.text);
    EXPECT_EQ(count_of(r.output, reason.text), reason.count);
    Screen shown = screen_at(r.output, reason.text);
    // The row must equal the reason alone, so the question's prompt has given way to it until the
    // line is asked again.
    EXPECT_EQ(shown.row(reason.row), reason.text);
    EXPECT_EQ(shown.cell(reason.row, 0).fg, 12);
  }
  // Cut when the NAME heading appears, while the three finished date lines still stand above it.
  // Column 19 is the first digit after the year prompt and column 8 the answer after "Month : ".
  Screen s = screen_at(r.output, "Character(s),");
  EXPECT_EQ(s.row(2), "BORN       Date (Y/M/D)  Enter empty fields for Current Date");
  EXPECT_EQ(s.row(3), " Year (YY = 19YY): 95");
  EXPECT_EQ(s.row(4), "Month : 2");
  EXPECT_EQ(s.row(5), " Date : 28");
  EXPECT_EQ(s.cell(3, 19).fg, 14);  // the answers in yellow
  EXPECT_EQ(s.cell(3, 1).fg, 7);    // the prompts in light grey
  EXPECT_EQ(s.cell(4, 8).fg, 14);
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"19950228", "ab"}));
  EXPECT_EQ(read_file(path), table_bytes(after));
}

// The Enter must end the Add before the month is asked, and the file stays as it was, header date
// included.
TEST(DateEntry, EmptyYearAtTheFirstFieldAbandons) {
  TempDir dir;
  TableSpec spec = date_spec();
  std::string path = write_table(dir, "D.DBF", spec);
  SessionResult r = session({path, "add"},
                            "A"
                            "\r" +
                                EXIT);
  EXPECT_EQ(r.output.find("Month :"), std::string::npos);
  EXPECT_EQ(read_file(path), table_bytes(spec));
}

TEST(DateEntry, AnswersMakeTheStoredDate) {
  // Eight digits, year first: substr(4, 2) is the current month and substr(4) the month and day.
  // An empty or zero month or day takes today's. Those cases use 1996, a leap year, so day 29
  // exists in whatever month the test runs.
  const std::string now = today_digits();
  struct Case {
    const char *keys;
    std::string stored;
  } cases[] = {
      {"96\r3\r5\r", "19960305"},
      {"96\r\r15\r", "1996" + now.substr(4, 2) + "15"},
      {"96\r0\r15\r", "1996" + now.substr(4, 2) + "15"},
      {"96\r00\r0\r", "1996" + now.substr(4)},
      {"00\r1\r1\r", "19000101"},
      {"96\r\r29\r", "1996" + now.substr(4, 2) + "29"},
      {"95\r02\r29\r28\r", "19950228"},
      {"96\r02\r29\r", "19960229"},
      {"2005\r3\r1\r", "20050301"},
      {"2024\r2\r29\r", "20240229"},
      {"2023\r2\r29\r28\r", "20230228"},
      {"1900\r2\r29\r28\r", "19000228"},
      {"2000\r2\r29\r", "20000229"},
      {"96\r04\r31\r30\r", "19960430"},
      {"05\r1\r2\r", "19050102"},
      {"1899\r1\r2\r", "18990102"},
      {"20051\r5\r2005\r1\r2\r", "20050102"},
      {"96\r001\r5\r", "19960105"},  // the date stored is the date typed
      {"099\r05\r07\r", "19990507"},
      {"96\r1x\r5\r", ""},
  };
  // Years are taken by value: "099" is 99 and so 1999, while four digits stand as typed. 1900 has
  // no 29 February but 2000 has, by the 400-year rule. "1x" as a month is not asked again; the day
  // is still read and the field is stored blank.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    TempDir dir;
    TableSpec spec = date_spec();
    std::string path = write_table(dir, "D.DBF", spec);
    session({path, "add"}, "A" + std::string(c.keys) +
                               "ab\r"
                               " "
                               "S" +
                               EXIT);
    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {c.stored, "ab"}));
    EXPECT_EQ(read_file(path), table_bytes(after));
  }
}

// The three Enters answer year, month and day. With NAME already given, the empty year no longer
// abandons the record, and the date is filled in from the current day.
TEST(DateEntry, EmptyAnswersAtALaterFieldGiveToday) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 5}, {"BORN", 'D', 8}};
  spec.records.push_back(record_bytes(spec, {"one", "19990101"}));
  std::string path = write_table(dir, "D.DBF", spec);
  session({path, "add"},
          "A"
          "ab\r"
          "\r\r\r"
          " "
          "S" +
              EXIT);
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"ab", today_digits()}));
  EXPECT_EQ(read_file(path), table_bytes(after));
}

}  // namespace
