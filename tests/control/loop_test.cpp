// The command loop: key sets by rights, navigation, Goto, the Q end test.
#include <gtest/gtest.h>

#include "screen/commands.h"
#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"
#include "support/tables.h"

namespace {

// The record shown last after the Info pause and the given keys.
std::string shown_after(const std::vector<std::string> &words, const std::string &keys) {
  SessionResult r = run_session(words, " " + keys);
  Screen s = render_screen(r.output);
  int row = s.find_row("Record  ");
  return row < 0 ? "" : s.row(row).substr(8);
}

TEST(Navigation, MovesThroughTheTable) {
  TempDir dir;
  std::string path = make_grid_table(dir, "TEN.DBF", 2, 10);
  struct Case {
    const char *keys;
    const char *shown;
  } cases[] = {
      {"", "1/10"},
      {"N", "2/10"},
      {"\r", "2/10"},
      {"+", "2/10"},
      {"NNP", "2/10"},
      {"NN-", "2/10"},
      {"P", "1/10"},
      {"B", "10/10"},
      {"BN", "10/10"},
      {"BT", "1/10"},
      {" ", "1/10"},
      {"n", "2/10"},
      {"G3\r", "3/10"},
      {"G0\r", "1/10"},
      {"Gabc\r", "1/10"},
      {"G25\r", "10/10"},
      {"G-4\r", "10/10"},
      {"NNG123456789\r", "3/10"},
      {"NNG\r", "3/10"},
      {"G  7\r", "7/10"},
      {"G7x\r", "7/10"},
      {"G+2\r", "2/10"},
      {"\x1b[A", "1/10"},
      {"N\x1b[B", "3/10"},
      {"NN\x1b[A", "2/10"},
      // Unknown keys are not answered at all.
      {"zq!N", "2/10"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    EXPECT_EQ(shown_after({path}, c.keys), c.shown);
  }
}

// Home goes to the first record and End to the last, in every encoding terminals
// send them (xterm, application cursor mode, VT220 and the Linux console, rxvt, with
// a modifier), and as Ctrl-A and Ctrl-E.
TEST(Navigation, HomeAndEndGoToTheFirstAndLastRecord) {
  TempDir dir;
  std::string path = make_grid_table(dir, "TEN.DBF", 2, 10);
  const char *homes[] = {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1;5H", "\x01"};
  const char *ends[] = {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1b[4;2~", "\x05"};
  for (const char *home : homes) {
    SCOPED_TRACE(testing::PrintToString(std::string(home)));
    EXPECT_EQ(shown_after({path}, std::string("G5\r") + home), "1/10");
    // Nothing of the sequence is taken as a key after it.
    EXPECT_EQ(shown_after({path}, std::string("G5\r") + home + "N"), "2/10");
  }
  for (const char *end : ends) {
    SCOPED_TRACE(testing::PrintToString(std::string(end)));
    EXPECT_EQ(shown_after({path}, std::string("G5\r") + end), "10/10");
    EXPECT_EQ(shown_after({path}, std::string("G5\r") + end + "P"), "9/10");
  }
  // At the Goto prompt they are no text.
  EXPECT_EQ(shown_after({path}, "G\x1b[H7\x1b[F\r"), "7/10");
}

TEST(Navigation, EmptyTableMovesBetweenZeroAndOne) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}};
  std::string path = dir.file("EMPTY.DBF");
  write_file(path, table_bytes(spec));
  EXPECT_EQ(shown_after({path}, "N"), "0/0");
  EXPECT_EQ(shown_after({path}, "B"), "0/0");
  EXPECT_EQ(shown_after({path}, "BT"), "1/0");
  EXPECT_EQ(shown_after({path}, "BP"), "1/0");
  EXPECT_EQ(shown_after({path}, "BG5\r"), "1/0");
}

TEST(CommandKeys, RightsDecideWhichEditingKeysAreAccepted) {
  TempDir dir;
  std::string path = make_grid_table(dir, "TEN.DBF", 2, 10);
  // Keys that are not accepted are not answered, so N after them still counts.
  struct Case {
    std::vector<std::string> words;
    const char *keys;
    const char *shown;
  } cases[] = {
      {{}, "AEDN", "2/10"},
      {{"ADD"}, "EDN", "2/10"},
      {{"add", "edit"}, "DN", "2/10"},
      {{"x", "y", "z", "del"}, "AEDN", "2/10"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> words{path};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(shown_after(words, c.keys), c.shown);
  }
}

// The loop answers exactly the keys of the command table's rows the rights take:
// every byte a caller can type alone is tried (LF and ESC arrive as other keys).
TEST(CommandKeys, TheKeysTakenAreThoseOfTheTablesRows) {
  TempDir dir;
  const std::string plain = make_grid_table(dir, "TEN.DBF", 2, 10);
  const std::string memo_table = make_memo_grid_table(dir, "MEMO.DBF", 10);
  struct Case {
    std::vector<std::string> words;
    Rights rights;
  } cases[] = {
      {{}, {false, false, false}},      {{"add"}, {true, false, false}},
      {{"edit"}, {false, true, false}}, {{"add", "edit"}, {true, true, false}},
      {{"del"}, {false, false, true}},
  };
  // O is taken only where the table has a memo field.
  for (const bool memo : {false, true})
    for (const Case &c : cases) {
      std::vector<std::string> words{memo ? memo_table : plain};
      words.insert(words.end(), c.words.begin(), c.words.end());
      SCOPED_TRACE(testing::PrintToString(c.words));
      std::string taken;
      for (const CommandRow &row : COMMANDS)
        if (command_right_held(row.accepted, CommandOffer{c.rights, memo})) taken += row.keys;
      // With no key after the Info pause the caller sees the first record view only.
      const std::string quiet = run_session(words, " ").output;
      for (int byte = 1; byte < 0x80; byte++) {
        if (byte == '\n' || byte == 0x1B) continue;
        const char key = static_cast<char>(byte);
        SCOPED_TRACE(byte);
        const bool answered = run_session(words, std::string(" ") + key).output != quiet;
        EXPECT_EQ(answered, taken.find(key) != std::string::npos);
      }
    }
}

TEST(CommandKeys, DeleteRightEndsEveryKeyWithALineEnd) {
  TempDir dir;
  std::string path = make_grid_table(dir, "TEN.DBF", 2, 10);
  SessionResult r = run_session({path, "del"}, " NG");
  Screen s = render_screen(r.output);
  int row = s.find_row("Goto Recordnumber:");
  ASSERT_GE(row, 0);
  // The line end came from the key; the prompt has no empty line of its own.
  EXPECT_EQ(s.row(row - 1), "--");
  EXPECT_EQ(s.cell(row, 0).fg, 3);

  SessionResult plain = run_session({path}, " NG");
  Screen p = render_screen(plain.output);
  int prow = p.find_row("Goto Recordnumber:");
  ASSERT_GE(prow, 0);
  EXPECT_EQ(p.row(prow - 1), "--");
}

// On a screen narrower than 80 columns the Goto answer scrolls in the room its line
// has left: the echo stops one short of the width and nothing wraps.
TEST(CommandKeys, GotoAnswerFitsTheScreensWidth) {
  TempDir dir;
  std::string path = make_grid_table(dir, "TEN.DBF", 2, 10);
  for (int columns : {40, 41, 60, 79}) {
    SCOPED_TRACE(columns);
    SessionOptions opts;
    opts.columns = columns;
    Screen s = render_screen(run_session({path}, " G" + std::string(60, '1'), opts).output, 24, columns);
    int row = s.find_row("Goto Recordnumber:");
    ASSERT_GE(row, 0) << s.text();
    EXPECT_EQ(s.row(row).rfind("Goto Recordnumber: ", 0), 0u) << s.text();
    EXPECT_LT(s.row(row).size(), size_t(columns)) << s.text();
    EXPECT_EQ(s.row(row + 1), "");
    // An answer is taken as on 80 columns.
    Screen moved = render_screen(run_session({path}, " G7\r", opts).output, 24, columns);
    EXPECT_GE(moved.find_row("Record  7/10"), 0) << moved.text();
  }
}

// Goto or List beyond the last record shows the last with a word that it is the
// last, on the end marker's line; a number in the table, or a negative one, shows
// none.
TEST(CommandKeys, NumbersBeyondTheTableSaySo) {
  TempDir dir;
  std::string path = make_grid_table(dir, "FORTY.DBF", 2, 40);
  struct Case {
    const char *keys;
    int columns;
    const char *end_row;
  } cases[] = {
      {"G99\r", 0, "-EOF-  Record 99 is beyond the last, 40"},
      {"L99\r", 0, "-EOF-  Record 99 is beyond the last, 40"},
      {"G41\r", 60, "-EOF-  Record 41 is beyond the last, 40"},
      {"G99999999\r", 40, "-EOF-  (99999999 > 40)"},
      {"L99\r", 40, "-EOF-  Record 99 is beyond the last, 40"},
      {"G40\r", 0, "-EOF-"},
      {"G-5\r", 0, "-EOF-"},
      {"L-5\r", 0, "-EOF-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " at " + std::to_string(c.columns));
    SessionOptions opts;
    opts.columns = c.columns;
    const int width = c.columns > 0 ? c.columns : 80;
    Screen s = render_screen(run_session({path}, " " + std::string(c.keys), opts).output, 24, width);
    EXPECT_GE(s.find_row("Record  40/40"), 0) << s.text();
    const int row = s.find_row("-EOF-");
    ASSERT_GE(row, 0) << s.text();
    EXPECT_EQ(s.row(row), c.end_row);
    EXPECT_LT(s.row(row).size(), size_t(width));
  }
}

TEST(EndTest, QAtTheScrollPromptEndsTheRunOnlyWhereItDoesNotStop) {
  TempDir dir;
  std::string path = make_grid_table(dir, "WIDE.DBF", 20, 3);
  // After Next the Q stops the view at once and the loop goes on.
  // (The first view of record 1 prompts too; "x" turns its page.)
  SessionResult after_next = run_session({path}, " xNQ");
  EXPECT_NE(after_next.log.find("(hang-up)"), std::string::npos) << after_next.log;
  // After Goto, Q turns the page, the view completes, and the run ends as with X.
  SessionResult after_goto = run_session({path}, " xG2\rQ ");
  EXPECT_NE(after_goto.log.find("ROWLEX < Close WIDE.DBF\n"), std::string::npos) << after_goto.log;
  Screen s = render_screen(after_goto.output);
  EXPECT_GE(s.find_row(" elapsed time "), 0) << s.text();
  // A backwards Previous behaves the same.
  SessionResult after_previous = run_session({path}, " xNxNxPQ ");
  EXPECT_NE(after_previous.log.find("ROWLEX < Close WIDE.DBF\n"), std::string::npos);
}

TEST(InfoCommand, ComesBackToTheCurrentRecord) {
  TempDir dir;
  std::string path = make_grid_table(dir, "TEN.DBF", 2, 10);
  EXPECT_EQ(shown_after({path}, "G7\rI "), "7/10");
  EXPECT_EQ(shown_after({path}, "I "), "1/10");
  SessionResult r = run_session({path}, " I");
  Screen s = render_screen(r.output);
  EXPECT_GE(s.find_row(" Filename         : TEN.DBF"), 0);
  // The Open and User lines are written once.
  EXPECT_EQ(r.log.find("> Open"), r.log.rfind("> Open"));
}

}  // namespace
