// The Add and Edit commands as the caller sees them, and what they leave in the file
// and the log.
#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "support/tables.h"

namespace {

using namespace edit_test;

const std::string EXIT = "X ";  // leave the door and answer its last pause

// Ctrl-Y: empties the line an Edit starts from its value.
const std::string CLEAR = "\x19";

// The input ends right after the command key, so the rendered screen is the one left standing at
// the first question. The same trick of stopping the keys early is used below wherever a test
// looks at a prompt rather than at a result.
TEST(AddCommand, AsksTheFirstFieldUnderItsHeading) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", people_spec());
  Screen s = render_screen(session({path, "add"}, "A").output);
  EXPECT_EQ(s.row(0), "ADD a record; Enter data into field(s)");
  EXPECT_EQ(s.cell(0, 0).fg, 7);
  EXPECT_EQ(s.cell(0, 0).bg, 1);
  EXPECT_EQ(s.row(2), "NAME       Character(s),10");
  EXPECT_EQ(s.cell(2, 0).fg, 7);
  EXPECT_EQ(s.cell(2, 11).fg, 2);
  EXPECT_EQ(s.row(3), "┌──────────┐");
  EXPECT_EQ(s.cell(3, 0).fg, 3);
  // The ruler is as wide as the field plus its two corners: ten dashes in columns 1 to 10 for a
  // width of 10, the corners in 0 and 11. The answer therefore has to start in column 1, not 0.
  EXPECT_EQ(s.cell(3, 11).fg, 3);
  // The answer lines up with the ruler.
  EXPECT_EQ(s.cursor_row, 4);
  EXPECT_EQ(s.cursor_col, 1);
}

TEST(AddCommand, EveryFieldTypeIsAskedInTurn) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", people_spec());
  Screen s = render_screen(session({path, "add"}, ADD_BOB_ANSWERS).output);
  EXPECT_EQ(s.row(4), " Bob");
  EXPECT_EQ(s.cell(4, 1).fg, 14);
  EXPECT_EQ(s.row(6), "BORN       Date (Y/M/D)  Enter empty fields for Current Date");
  EXPECT_EQ(s.cell(6, 11).fg, 2);
  EXPECT_EQ(s.row(7), " Year (YY = 19YY): 96");
  EXPECT_EQ(s.cell(7, 1).fg, 7);
  // Column 19 is the first typed digit, just behind the 19 characters of the prompt. The prompt
  // and the answer have different colours, so an answer echoed in the prompt's colour fails here.
  EXPECT_EQ(s.cell(7, 19).fg, 14);
  EXPECT_EQ(s.row(8), "Month : 3");
  EXPECT_EQ(s.row(9), " Date : 5");
  EXPECT_EQ(s.row(11), "PRICE      Numeric  format: #####.##");
  EXPECT_EQ(s.cell(11, 11).fg, 2);
  // The format starts in column 28 and spells out the field's width: five digits, the point and
  // two decimals make the 8 bytes of PRICE. The answer 12.5 is later stored in that shape.
  EXPECT_EQ(s.cell(11, 28).fg, 11);
  EXPECT_EQ(s.row(12), "12.5");
  EXPECT_EQ(s.row(14), "OK         Logical (Y or T = TRUE,  N or F = FALSE)");
  EXPECT_EQ(s.row(15), "y");
  EXPECT_EQ(s.cell(15, 0).fg, 14);
  // The people table has no memo file beside it.
  EXPECT_EQ(s.row(17), "NOTES      Memo file PEOPLE.DBT not found: memos can't be changed!");
  int pause = s.find_row(" press a key");
  EXPECT_EQ(pause, 20);
}

TEST(AddCommand, ReviewListsTheValuesWithTheChoiceLine) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", people_spec());
  Screen s = render_screen(session({path, "add"}, ADD_BOB).output);
  EXPECT_EQ(s.row(0), "ADDing:");
  EXPECT_EQ(s.cell(0, 0).bg, 1);
  // The number before the slash is the one the new record would get, the number behind it the
  // count in the file. With two records and nothing written yet that is 3/2; after the save the
  // view says 3/3.
  EXPECT_EQ(s.row(2), "Record  3/2");
  EXPECT_EQ(s.cell(2, 0).fg, 3);
  EXPECT_EQ(s.row(4), "1   NAME       : Bob");
  // The date as the record view shows it.
  EXPECT_EQ(s.row(5), "2   BORN       : 96/03/05 (Y/M/D)");
  EXPECT_EQ(s.row(6), "3   PRICE      :    12.50");
  // The answer was a small y; the review already shows the capital that will be stored.
  EXPECT_EQ(s.row(7), "4   OK         : Y");
  EXPECT_EQ(s.row(8), "5   NOTES      :");
  EXPECT_EQ(s.cell(4, 0).fg, 2);
  EXPECT_EQ(s.cell(4, 17).fg, 7);
  EXPECT_EQ(s.row(10), " Save Edit Cancel");
  // Pairs of column and colour: the key letters S, E and C stand in columns 1, 6 and 11 in colour
  // 4, and the letter behind each is in colour 8, which shows that the highlight ends after one
  // character.
  const struct { int col, fg; } choice[] = {{1, 4}, {2, 8}, {6, 4}, {7, 8}, {11, 4}, {12, 8}};
  for (const auto &c : choice) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(s.cell(10, c.col).fg, c.fg);
    EXPECT_EQ(s.cell(10, c.col).bg, 7);
  }
}

TEST(AddCommand, SaveAppendsTheRecordAndShowsIt) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "add"}, ADD_BOB + "S" + EXIT);
  EXPECT_EQ(r.status, 0);

  Screen saved = screen_at(r.output, "Record SAVED!");
  EXPECT_EQ(saved.row(0), "Record SAVED!");
  // Text in the colour of its own background would be in the output and still be invisible to the
  // caller, so the two colours are compared as well as the words.
  EXPECT_NE(saved.cell(0, 0).fg, saved.cell(0, 0).bg);
  Screen view = screen_at(r.output, "-EOF-");
  EXPECT_EQ(view.row(view.find_row("Record  ")), "Record  3/3");
  EXPECT_GE(view.find_row("1   NAME       : Bob"), 0);
  EXPECT_GE(view.find_row("2   BORN       : 96/03/05 (Y/M/D)"), 0);

  EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 3 ADDed\n"), 1) << r.log;
  // The whole file is compared, not just the new record: the expected bytes are the old table with
  // today's date in the header and one more record, so a wrong count, a damaged neighbour or a
  // stray byte at the end fails too.
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"Bob", "19960305", "   12.50", "Y", ""}));
  EXPECT_EQ(read_file(path), table_bytes(after));
}

TEST(AddCommand, EmptyAnswersAfterTheFirstFieldGiveBlankTodayAndZero) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  // Bob answers NAME, three Enters go to year, month and day, one to PRICE and one to OK. The
  // blank answers the pause after the memo notice, and S saves. A missing or extra key would shift
  // the meaning of all that follow it.
  SessionResult r = session({path, "add"},
                            "A"
                            "Bob\r"
                            "\r\r\r"
                            "\r"
                            "\r"
                            " "
                            "S" +
                                EXIT);
  TableSpec after = dated_today(spec);
  // An empty date becomes today and an empty number becomes zero written with its decimals, but an
  // empty logical answer stays blank: it is not turned into N.
  after.records.push_back(record_bytes(spec, {"Bob", today_digits(), "    0.00", " ", ""}));
  EXPECT_EQ(read_file(path), table_bytes(after));
  EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 3 ADDed\n"), 1);
}

TEST(AddCommand, EmptyFirstAnswerAbandonsWithoutWriting) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "add"}, "A\r" + EXIT);
  EXPECT_EQ(r.status, 0);
  // The comparison is with the spec as it was, without today's date, so an abandoned entry must
  // not even touch the header.
  EXPECT_EQ(read_file(path), table_bytes(spec));
  EXPECT_EQ(r.log.find("ADDed"), std::string::npos);
  Screen view = screen_at(r.output, "-EOF-", 1);
  EXPECT_EQ(view.row(view.find_row("Record  ")), "Record  2/2");
  // After the empty answer nothing more of the entry is asked.
  EXPECT_EQ(r.output.find("Date (Y/M/D)"), std::string::npos);
}

// A logical answer is a line: Enter alone abandons at the first field; a letter
// other than those taken is refused with them, and Enter then abandons too.
TEST(AddCommand, LogicalFirstFieldAbandonsOnAnEmptyAnswer) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"OK", 'L', 1}, {"NAME", 'C', 5}};
  spec.records.push_back(record_bytes(spec, {"T", "one"}));
  std::string path = write_table(dir, "FLAGS.DBF", spec);
  // The table is written once for all four rounds, which works because each round has to leave the
  // file as it was. Three of the keys are refused and need one Enter to end the wrong answer and
  // another to abandon; the lone Enter abandons at once.
  for (const char *key : {"x\r\r", "\r", " \r\r", "1\r\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    SessionResult r = session({path, "add"}, "A" + std::string(key) + EXIT);
    EXPECT_EQ(read_file(path), table_bytes(spec));
    EXPECT_EQ(r.output.find("Character(s)"), std::string::npos);
    // The second character tells the cases apart: it is a carriage return in the three refused
    // answers and the terminating NUL in the lone Enter, for which the message must not appear.
    EXPECT_EQ(r.output.find("Only Y, T (true), N or F (false)") != std::string::npos, key[1] != '\0');
  }
  // Letters are stored as capitals but not translated: t becomes T and not Y, f becomes F and not
  // N.
  struct Case {
    const char *key, *stored;
  } kept[] = {{"y", "Y"}, {"t", "T"}, {"N", "N"}, {"f", "F"}};
  for (const Case &c : kept) {
    SCOPED_TRACE(c.key);
    // Each round saves a record, so each gets a table of its own; on a shared one the second round
    // would find the first one's record.
    std::string path2 = write_table(dir, std::string("L") + c.key + ".DBF", spec);
    SessionResult r = session({path2, "add"}, "A" + std::string(c.key) +
                                                  "\rtwo\r"
                                                  " "
                                                  "S" +
                                                  EXIT);
    TableSpec after = dated_today(spec);
    after.records.push_back(record_bytes(spec, {c.stored, "two"}));
    EXPECT_EQ(read_file(path2), table_bytes(after));
  }
}

TEST(AddCommand, CancelWritesNothing) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "add"}, ADD_BOB + "c" + EXIT);
  Screen notice = screen_at(r.output, "Record NOT saved! ");
  EXPECT_EQ(notice.row(0), "Record NOT saved!");
  EXPECT_NE(notice.cell(0, 0).fg, notice.cell(0, 0).bg);
  Screen view = screen_at(r.output, "-EOF-");
  EXPECT_EQ(view.row(view.find_row("Record  ")), "Record  2/2");
  EXPECT_EQ(read_file(path), table_bytes(spec));
  EXPECT_EQ(r.log.find("ADDed"), std::string::npos);
}

TEST(AddCommand, OtherKeysRedrawTheReviewAndEditChangesAField) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  // The keys z and q mean nothing to the review and just redraw it. After E and field 1 the line
  // already holds Bob, so Ctrl-Y has to come first: without it the ten columns would take
  // BobCarol.
  SessionResult r = session({path, "add"}, ADD_BOB +
                                               "zq"
                                               "E"
                                               "1\r" +
                                               CLEAR +
                                               "Carol\r"
                                               "s" +
                                               EXIT);
  EXPECT_EQ(count_of(r.output, "ADDing:"), 4);  // the first review, two redraws, after E
  Screen prompt = screen_at(r.output, "Enter fieldnumber to edit: ");
  int row = prompt.find_row("Enter fieldnumber to edit:");
  ASSERT_GE(row, 0);
  EXPECT_EQ(prompt.cell(row, 0).fg, 3);
  Screen field = screen_at(r.output, "Character(s),", 2);
  // The row was found on the earlier screen and is used again here, which holds because the
  // field's present value is drawn below the number prompt without clearing or scrolling the
  // screen.
  EXPECT_EQ(field.row(row + 2), "NAME       : Bob");
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"Carol", "19960305", "   12.50", "Y", ""}));
  EXPECT_EQ(read_file(path), table_bytes(after));
}

TEST(AddCommand, LogLineCarriesTheWholeRecordNumber) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"C", 'C', 1}};
  // A record here is two bytes, the blank that marks it as not deleted and the field's single
  // character. With 39999 of them the new one is number 40000, beyond the 32767 of a signed 16-bit
  // integer, which would print it as -25536.
  for (int i = 0; i < 39999; ++i) spec.records.push_back(" x");
  std::string path = write_table(dir, "BIG.DBF", spec);
  SessionResult r = session({path, "add"}, "Az\r S" + EXIT);
  EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 40000 ADDed\n"), 1) << r.log;
}

TEST(AddCommand, EmptyTableStartsInAdd) {
  TempDir dir;
  TableSpec spec = people_spec();
  spec.records.clear();
  std::string path = write_table(dir, "EMPTY.DBF", spec);
  // No A is sent: the first keys are already the answer to NAME. Of the five Enters behind Eve the
  // first ends the name, three pass the date and one the price; then come n for OK, the blank for
  // the memo pause and S.
  SessionResult r = session({path, "add"}, "Eve\r\r\r\r\rn\r S" + EXIT);
  EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 1 ADDed\n"), 1) << r.log;
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"Eve", today_digits(), "    0.00", "N", ""}));
  EXPECT_EQ(read_file(path), table_bytes(after));
}

// ---- Edit --------------------------------------------------------------------

TableSpec with_record(TableSpec spec, int n, const std::vector<std::string> &values) {
  // Records are counted from 1 as on the caller's screen, so n must lie between 1 and the number
  // of records; it isn't checked. The spec is a copy, and the caller's own stays usable as the
  // state before the edit.
  spec.records[n - 1] = record_bytes(spec, values);
  return spec;
}

// A run that rewrote a record and appended none: the header is dated today, and the
// file keeps its one end mark.
std::string rewritten(const TableSpec &spec) { return table_bytes(dated_today(spec)); }

TEST(EditCommand, AsksForTheFieldNumberBelowTheView) {
  TempDir dir;
  std::string path = write_table(dir, "PEOPLE.DBF", people_spec());
  Screen s = render_screen(session({path, "edit"}, "E").output);
  int row = s.find_row("Enter fieldnumber to edit:");
  ASSERT_GE(row, 1);
  EXPECT_EQ(s.row(row - 1), "--");
  EXPECT_EQ(s.cell(row, 0).fg, 3);
  EXPECT_EQ(s.cursor_row, row);
  // The prompt is 26 characters long and a blank follows it, so the answer begins in column 27.
  EXPECT_EQ(s.cursor_col, 27);
}

TEST(EditCommand, ChosenFieldShowsItsValueAndIsTypedAnew) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  Screen s = render_screen(session({path, "edit"}, "E3\r").output);
  int row = s.find_row("Enter fieldnumber to edit: 3");
  ASSERT_GE(row, 0);
  EXPECT_EQ(s.row(row + 2), "PRICE      :    12.50");
  EXPECT_EQ(s.row(row + 3), "Numeric  format: #####.##  Ctrl-Y empties");
  // The line starts from the value, the cursor at its end.
  EXPECT_EQ(s.row(row + 4), "12.50");
  EXPECT_EQ(s.cursor_row, row + 4);
  // Column 5 is right behind the five characters of 12.50: the three blanks that pad the stored
  // value to its width of 8 are not put into the line.
  EXPECT_EQ(s.cursor_col, 5);

  // The session before this one ended without saving, so this one still starts from the original
  // table.
  SessionResult r = session({path, "edit"}, "E3\r" + CLEAR + "99\rS" + EXIT);
  // The C of Cancel has another colour than the rest of the word, so the raw output has a colour
  // change between them and the whole word can't be searched for. The marker is the part behind
  // it.
  Screen review = screen_at(r.output, "ancel ");
  EXPECT_EQ(review.row(0), "EDITing:");
  EXPECT_EQ(review.row(2), "Record  1/2");
  // The title is in row 0, the record number in row 2 and the fields follow from row 4, so field 3
  // is in row 6.
  EXPECT_EQ(review.row(6), "3   PRICE      :    99.00");
  EXPECT_EQ(count_of(r.log, "ROWLEX ! Rec 1 EDITed\n"), 1) << r.log;
  EXPECT_EQ(read_file(path),
            rewritten(with_record(spec, 1, {"Alice", "19700101", "   99.00", "T", "0000000001"})));
}

// The review shows each date as the record view does, whatever the field holds.
TEST(EditCommand, ReviewShowsDatesAsTheRecordViewDoes) {
  // The four kinds a date field can hold: a year of the 1900s loses its century (19961231 gives
  // 96/12/31), a later one keeps four digits, a blank date leaves the bare slashes, and text that
  // is no date is shown as it is. The last two get no format hint.
  struct Case {
    const char *stored;
    const char *shown;
  } cases[] = {
      {"19961231", "96/12/31 (Y/M/D)"},
      {"20261224", "2026/12/24 (Y/M/D)"},
      {"        ", "  /  /"},
      {"NotAYear", "NotAYear"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    TempDir dir;
    TableSpec spec;
    spec.fields = {{"NAME", 'C', 10}, {"BORN", 'D', 8}};
    spec.records = {record_bytes(spec, {"Ann", c.stored})};
    std::string path = write_table(dir, "DATES.DBF", spec);
    // NAME typed anew; the date stays as stored.
    SessionResult r = session({path, "edit"}, "E1\r" + CLEAR + "Ann\r");
    Screen view = screen_at(r.output, "-EOF-");
    Screen review = screen_at(r.output, "ancel ");
    const std::string line = std::string("2   BORN       : ") + c.shown;
    EXPECT_GE(view.find_row(line), 0) << view.text();
    EXPECT_EQ(review.row(5), line) << review.text();
  }
}

TEST(EditCommand, MemoFieldKeepsItsBytes) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "edit"},
                            "N"
                            "E5\r"
                            " "
                            "S" +
                                EXIT);
  Screen memo = screen_at(r.output, "memos can't be changed!");
  // Above the memo, what the record view shows of it: never its block number.
  EXPECT_GE(memo.find_row("NOTES      : (memo file not found)"), 0) << memo.text();
  EXPECT_GE(memo.find_row("Memo file PEOPLE.DBT not found: memos can't be changed!"), 0);
  EXPECT_EQ(count_of(r.log, "ROWLEX ! Rec 2 EDITed\n"), 1);
  // Saving counts as an edit although no field changed: the log has its line and the header gets
  // today's date, while the record's bytes, the memo's block number among them, stay the same.
  EXPECT_EQ(read_file(path), rewritten(spec));
}

TEST(EditCommand, FieldNumbersOutOfRangeChangeNothing) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  // The table has five fields, so 6 is the first number past the end, and the twenty nines don't
  // fit into 64 bits and must not wrap to a valid field. A blank or a minus sign in front means
  // that the answer has no leading digits.
  for (const char *answer : {"0", "", "x", "6", "99999999999999999999", " 1", "-1"}) {
    SCOPED_TRACE(answer);
    // Each round ends with a save that dates the header, so the table is put back before the next
    // one.
    write_table(dir, "PEOPLE.DBF", spec);
    SessionResult r = session({path, "edit"}, "E" + std::string(answer) + "\rS" + EXIT);
    Screen review = screen_at(r.output, "ancel ");
    EXPECT_EQ(review.row(4), "1   NAME       : Alice");
    EXPECT_EQ(review.row(6), "3   PRICE      :    12.50");
    EXPECT_EQ(r.output.find("Character(s)"), std::string::npos);
    EXPECT_EQ(read_file(path), rewritten(spec));
  }
}

TEST(EditCommand, LeadingDigitsChooseTheField) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  // Digits are read up to the first other character, so 1x is field 1.
  session({path, "edit"}, "E1x\r" + CLEAR + "Zoe\rS" + EXIT);
  EXPECT_EQ(read_file(path),
            rewritten(with_record(spec, 1, {"Zoe", "19700101", "   12.50", "T", "0000000001"})));
}

// Edit's line starts from the value: Enter alone keeps it, Ctrl-Y then Enter blanks it.
TEST(EditCommand, EnterAloneKeepsTheFieldAndCtrlYBlanksIt) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  // The first Enter ends the field number, the second accepts the line as it stands.
  session({path, "edit"}, "E1\r\rS" + EXIT);
  EXPECT_EQ(read_file(path), rewritten(spec));
  // This session runs on the file the one before saved, which differs from the original just in
  // the header's date. The emptied NAME is stored blank and the review still follows, whereas in
  // Add an empty first field abandons the entry.
  session({path, "edit"}, "E1\r" + CLEAR + "\rS" + EXIT);
  EXPECT_EQ(read_file(path),
            rewritten(with_record(spec, 1, {"", "19700101", "   12.50", "T", "0000000001"})));
}

// Typing beyond the field's width rings the bell and is not echoed: the review and
// the file hold what the caller saw.
TEST(EditCommand, TypingPastTheWidthIsRefused) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "edit"}, "E1\r" + CLEAR + "ABCDEFGHIJKLMNO\rS" + EXIT);
  // Fifteen letters go to a field of ten, so K to O are refused. Five bells in a row also show
  // that nothing was echoed between them.
  Screen typed = screen_at(r.output, "\a\a\a\a\a");
  EXPECT_GE(typed.find_row(" ABCDEFGHIJ"), 0) << typed.text();
  EXPECT_EQ(typed.find_row(" ABCDEFGHIJK"), -1) << typed.text();
  Screen review = screen_at(r.output, "ancel ");
  EXPECT_EQ(review.row(4), "1   NAME       : ABCDEFGHIJ");
  EXPECT_EQ(read_file(path),
            rewritten(with_record(spec, 1, {"ABCDEFGHIJ", "19700101", "   12.50", "T", "0000000001"})));
}

TEST(EditCommand, CancelWritesNothing) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = session({path, "edit"}, "E1\r" + CLEAR + "Zoe\rC" + EXIT);
  EXPECT_EQ(read_file(path), table_bytes(spec));
  EXPECT_EQ(r.log.find("EDITed"), std::string::npos);
  Screen view = screen_at(r.output, "Record NOT saved! ");
  EXPECT_EQ(view.row(0), "Record NOT saved!");
}

TEST(EditCommand, BytesOfUntouchedFieldsSurviveEvenNuls) {
  // Other programs pad some fields with NUL bytes; only the chosen field changes.
  TempDir dir;
  TableSpec spec = people_spec();
  // The length has to be given, since a string made from a plain literal would end at the first
  // NUL behind Alice. The literal is split because digits right behind \0 would be read as part of
  // the octal escape.
  spec.records[0] = std::string(
      " Alice\0\0\0\0\0"
      "19700101"
      "\0\0\0\0\0\0\0\0"
      "T"
      "\0\0\0\0\0\0\0\0\0\0",
      spec.records[0].size());
  std::string path = write_table(dir, "NULS.DBF", spec);
  session({path, "edit"}, "E4\r" + CLEAR +
                              "f\r"
                              "S" +
                              EXIT);
  TableSpec after = spec;
  // The offset of OK in the record: 1 byte for the deletion mark, 10 for NAME, 8 for BORN and 8
  // for PRICE, so byte 27.
  after.records[0][1 + 10 + 8 + 8] = 'F';
  EXPECT_EQ(read_file(path), rewritten(after));
}

TEST(EditCommand, EmptyTableHasNothingToEdit) {
  TempDir dir;
  TableSpec spec = people_spec();
  spec.records.clear();
  std::string path = write_table(dir, "EMPTY.DBF", spec);
  // E is ignored on an empty table, so the next key, X, is still read as the command to leave and
  // not as a field number.
  SessionResult r = session({path, "edit"}, "E" + EXIT);
  EXPECT_EQ(r.output.find("Enter fieldnumber"), std::string::npos);
  EXPECT_EQ(r.output.find("SAVED"), std::string::npos);
  EXPECT_EQ(read_file(path), table_bytes(spec));
}

// ---- The review's pages ----------------------------------------------------

TEST(Review, PagesOfSeventeenFieldsOnTwentyFourLines) {
  TempDir dir;
  // Forty fields and three records; each value names its own place, so R1F18 is field 18 of record
  // 1 and a wrong page shows at once.
  std::string path = make_grid_table(dir, "WIDE.DBF", 40, 3);
  const std::vector<std::string> words{path, "edit"};
  // S stops the record view at its first page; E, then an empty field number, goes
  // straight to the review.
  Screen first = render_screen(session(words, "SE\r").output);
  EXPECT_EQ(first.row(0), "EDITing:");
  EXPECT_EQ(first.row(4), "1   F1         : R1F1");
  // Fields fill rows 4 to 20, which makes 17. Row 21 stays empty, the prompt is in row 22 and the
  // last row of the 24 is left free.
  EXPECT_EQ(first.row(20), "17  F17        : R1F17");
  EXPECT_EQ(first.row(22), " More? Yes No");
  EXPECT_FALSE(first.contains("F18"));
  const struct { int col, fg; } more[] = {{1, 8}, {7, 4}, {8, 8}, {11, 4}, {12, 8}};
  for (const auto &c : more) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(first.cell(22, c.col).fg, c.fg);
    EXPECT_EQ(first.cell(22, c.col).bg, 7);
  }

  Screen second = render_screen(session(words, "SE\r ").output);
  EXPECT_EQ(second.row(2), "Record  1/3");
  EXPECT_EQ(second.row(4), "18  F18        : R1F18");
  EXPECT_EQ(second.row(20), "34  F34        : R1F34");
  EXPECT_EQ(second.row(22), " More? Yes No");

  // Two blanks, each taken as Yes, lead to the third page. It holds the remaining 40 - 17 - 17 = 6
  // fields in rows 4 to 9, and the choice line moves up behind them.
  Screen last = render_screen(session(words, "SE\r  ").output);
  EXPECT_EQ(last.row(4), "35  F35        : R1F35");
  EXPECT_EQ(last.row(9), "40  F40        : R1F40");
  EXPECT_EQ(last.row(10), "");
  EXPECT_EQ(last.row(11), " Save Edit Cancel");
}

TEST(Review, NoAtThePagePromptGoesToTheChoiceLine) {
  TempDir dir;
  std::string path = make_grid_table(dir, "WIDE.DBF", 40, 3);
  SessionResult r = session({path, "edit"}, "SE\rn");
  Screen s = render_screen(r.output);
  EXPECT_EQ(count_of(r.output, "Stopped! "), 2);  // the record view's stop, then the review's
  EXPECT_EQ(s.row(20), "17  F17        : R1F17");
  // The page prompt is wiped and the choice line goes below it, into the last row, so the fields
  // of the page stay in view without scrolling.
  EXPECT_EQ(s.row(22), "");
  EXPECT_EQ(s.row(23), " Save Edit Cancel");
  // This searches the output of the whole session, so the record view, stopped at its first page,
  // must not have reached field 18 either.
  EXPECT_EQ(r.output.find("F18"), std::string::npos);
}

TEST(Review, LongerScreensHoldMoreFields) {
  TempDir dir;
  std::string path = make_grid_table(dir, "WIDE.DBF", 40, 3);
  // The height is given twice, to the door and to the screen that replays its output, and the two
  // must agree. Seven rows are not for fields: 24 lines hold 17 of them, 30 lines hold 23.
  Screen s = render_screen(session({path, "edit"}, "SE\r", 30).output, 30);
  EXPECT_EQ(s.row(26), "23  F23        : R1F23");
  EXPECT_EQ(s.row(28), " More? Yes No");
}

}  // namespace
