// The caller's screen width, learned where its length is (the pty's size, the
// terminal's answer to the cursor sent to its far corner): below 40 columns the
// door tells the caller the width it needs and leaves, at the start or when the
// terminal is made that narrow later.
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/pty_run.h"

namespace {

const char *const BANNER = "ROWLEX 1.1";

TEST(ScreenWidth, TooNarrowAScreenIsToldAndLeft) {
  struct Case {
    const char *name;
    int cols;
    bool tells_size;  // false: only the terminal's answer gives the width
    bool let_in;
    bool key;  // the caller presses a key at the notice, else it goes by itself
  };
  const Case cases[] = {
      {"a pty of 39 columns", 39, true, false, true},
      {"a pty of 20 columns", 20, true, false, false},
      {"a pty of 40 columns", 40, true, true, false},
      {"a terminal that answers 39 columns", 39, false, false, true},
      {"a terminal that answers 60 columns", 60, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string table = dir.file("PHONES.DBF");
    std::string log = dir.file("bbs.log");
    std::string original = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(write_file(table, original));
    PtyOptions o;
    o.args = {"--user", "Test Caller", "--log", log, table};
    o.cwd = dir.path;
    o.cols = c.cols;
    o.tells_size = c.tells_size;
    PtyRun run;
    ASSERT_TRUE(run.start(o));
    if (c.let_in) {
      ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
      EXPECT_EQ(read_file(log).find("columns"), std::string::npos) << read_file(log);
      run.hang_up();
      run.wait_exit();
      continue;
    }
    std::string width = std::to_string(c.cols);
    // The notice stays on the screen, the door waiting, until a key or a few seconds.
    ASSERT_TRUE(run.wait_for_text("screen has " + width + ".")) << run.screen().text();
    run.settle();
    EXPECT_EQ(run.wait_exit(0), -1) << "the door left at once";
    if (c.key) {
      ASSERT_TRUE(run.send(" "));
    }
    EXPECT_EQ(run.wait_exit(), 1);
    Screen s = run.screen();
    // Each line whole on its row: nothing of the message wrapped.
    int r = s.find_row("This door needs");
    ASSERT_GE(r, 0) << s.text();
    EXPECT_EQ(s.row(r + 1), "40 columns; your") << s.text();
    EXPECT_EQ(s.row(r + 2), "screen has " + width + ".") << s.text();
    EXPECT_EQ(s.find_row(BANNER), -1) << s.text();
    EXPECT_NE(
        read_file(log).find("ROWLEX ! Screen of " + width + " columns, 40 needed: the caller was sent back"),
        std::string::npos)
        << read_file(log);
  }
}

// A terminal made narrower than 40 columns after the start (SIGWINCH): the next
// command key is answered with the width the door needs, and the door ends in
// order, logged as at the start and with its Close line; one made 40 columns wide
// goes on.
TEST(ScreenWidth, ATerminalNarrowedAfterTheStartIsToldAndLeft) {
  for (int narrowed : {30, 40}) {
    SCOPED_TRACE(narrowed);
    TempDir dir;
    std::string table = dir.file("PHONES.DBF");
    std::string log = dir.file("bbs.log");
    ASSERT_TRUE(write_file(table, read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF")));
    PtyOptions o;
    o.args = {"--user", "Test Caller", "--log", log, table};
    o.cwd = dir.path;
    PtyRun run;
    ASSERT_TRUE(run.start(o));
    ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    ASSERT_TRUE(run.wait_for_text("Record  1/")) << run.screen().text();
    run.settle();
    winsize size = {};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(narrowed);
    ASSERT_EQ(ioctl(run.master, TIOCSWINSZ, &size), 0);
    run.settle();
    ASSERT_TRUE(run.send("N"));
    if (narrowed >= 40) {
      ASSERT_TRUE(run.wait_for_text("Record  2/")) << run.screen().text();
      EXPECT_EQ(read_file(log).find("columns"), std::string::npos) << read_file(log);
      run.hang_up();
      run.wait_exit();
      continue;
    }
    ASSERT_TRUE(run.wait_for_text("screen has 30.")) << run.screen().text();
    run.settle();
    EXPECT_EQ(run.wait_exit(0), -1) << "the door left at once";
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
    Screen s = run.screen();
    int r = s.find_row("This door needs");
    ASSERT_GE(r, 0) << s.text();
    EXPECT_EQ(s.row(r + 1), "40 columns; your");
    EXPECT_EQ(s.row(r + 2), "screen has 30.");
    EXPECT_EQ(s.find_row("Record  2/"), -1) << s.text();
    const std::string logged = read_file(log);
    size_t told = logged.find("ROWLEX ! Screen of 30 columns, 40 needed: the caller was sent back\n");
    ASSERT_NE(told, std::string::npos) << logged;
    EXPECT_NE(logged.find("ROWLEX < Close PHONES.DBF (screen too narrow)\n", told), std::string::npos)
        << logged;
  }
}

// The door's screens (start-up, record view, List, Find, Structure, help, memo,
// Add) as a caller at 40, 60 and 80 columns sees them, one after the other in one
// use: each laid out for the width, no row reaching the last column
// (where the terminal would wrap it), each screen's known words at the start of the
// row where they stand on 80 columns, so that nothing wrapped above them.
TEST(ScreenWidth, EveryScreenFitsTheWidth) {
  struct Words {
    int row, column;
    std::string text;  // "" : the row is empty
  };
  struct Step {
    const char *screen;
    std::vector<std::string> keys;  // each typed once the text waited for before it shows
    std::vector<std::string> waits;
    std::vector<Words> words;
  };
  const std::vector<Words> view = {{1, 0, ""},
                                   {2, 0, "Record  1/40"},
                                   {4, 0, "1   NAME       : Andersen"},
                                   {11, 0, "8   NOTES      :"},
                                   {13, 0, "--"}};
  const Step steps[] = {
      {"start-up",
       {},
       {"press a key"},
       {{1, 4, "ROWLEX 1.1"},
        {6, 0, ""},
        {8, 0, " User  : Test Caller"},
        {12, 0, " Filename         : PHONES.DBF"},
        {17, 0, " Current Date     :"},
        {19, 0, "  press a key"}}},
      {"record view", {" "}, {"Record  1/40"}, view},
      {"List",
       {"L", "\r"},
       {"from current", "More?"},
       {{0, 0, "RECORD NAME"}, {1, 0, "1      Andersen"}, {18, 0, "18     "}}},
      {"record view after List", {"N"}, {"Record  "}, {{1, 0, ""}, {2, 0, "Record  "}}},
      {"record view again", {"T"}, {"Record  1/40"}, view},
      {"Find",
       {"F", "an\r", "\r", "\r"},
       {"Enter Searchstring", "Enter Fieldnumber", "ENTER = list", "press a key"},
       {{0, 0, "Searching an"},
        {2, 0, "2     NOTES      : "},
        {12, 0, "40    NAME       : Zimmermann"},
        {13, 0, "Found 11 field(s) in 10 record(s)"}}},
      {"record view after Find", {" "}, {"Record  1/40"}, view},
      {"Structure",
       {"S"},
       {"press a key"},
       {{0, 0, "FileStructure of: PHONES.DBF"},
        {4, 0, "  # FIELD-NAME TYPE LENGTH DECIMALS"},
        {12, 0, "  8 NOTES        M    10      0"},
        {14, 0, "  press a key"}}},
      {"record view after Structure", {" "}, {"Record  1/40"}, view},
      {"help",
       {"?"},
       {"press a key"},
       {{0, 0, " COMMANDS    DESCRIPTION"},
        {2, 0, " [N]ext      (or +) Goto next record"},
        {14, 0, " e[X]it"},
        {19, 0, "  press a key"}}},
      {"record view after help", {" "}, {"Record  1/40"}, view},
      {"memo",
       {"N", "O"},
       {"Record  2/40", "NOTES:"},
       {{1, 0, "Record  2/40"}, {3, 0, "NOTES:"}, {4, 0, "Prefers calls after 6 pm. Speaks German"}}},
      {"record view after the memo", {" ", "T"}, {"Record  2/40", "Record  1/40"}, view},
      {"Add",
       {"A"},
       {"Character(s)"},
       {{0, 0, "ADD a record; Enter data into field(s)"}, {2, 0, "NAME       Character(s),30"}}},
  };
  for (int columns : {40, 60, 80}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    TempDir dir;
    for (const char *file : {"PHONES.DBF", "PHONES.DBT"})
      ASSERT_TRUE(
          write_file(dir.file(file), read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/" + file)));
    PtyOptions o;
    o.args = {"--user", "Test Caller", "--log", dir.file("bbs.log"), dir.file("PHONES.DBF"), "add"};
    o.cwd = dir.path;
    o.cols = columns;
    PtyRun run;
    ASSERT_TRUE(run.start(o));
    for (const Step &step : steps) {
      SCOPED_TRACE(step.screen);
      for (size_t i = 0; i < step.waits.size(); i++) {
        if (i < step.keys.size()) {
          ASSERT_TRUE(run.send(step.keys[i]));
        }
        ASSERT_TRUE(run.wait_for_text(step.waits[i])) << run.screen().text();
      }
      run.settle();
      Screen s = run.screen();
      for (const Words &w : step.words) {
        if (w.text.empty()) {
          EXPECT_EQ(s.row(w.row), "") << w.row << "\n" << s.text();
        } else {
          EXPECT_EQ(s.find_col(w.row, w.text), w.column) << w.text << "\n" << s.text();
        }
      }
      for (int r = 0; r < s.rows; r++) EXPECT_EQ(s.cell(r, columns - 1).text, " ") << r << "\n" << s.text();
    }
    run.hang_up();
    run.wait_exit();
  }
}

}  // namespace
