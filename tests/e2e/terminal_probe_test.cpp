// The door asks the caller's terminal, before the first screen, which character
// set it shows and how long its screen is: clients that answer as a UTF-8
// terminal, as a CP437 BBS client, or not at all, in a pseudo-terminal.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/pty_run.h"

namespace {

const char *const BANNER = "ROWLEX 1.1";

struct Probe : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("PHONES.DBF");
  std::string log = dir.file("bbs.log");
  PtyRun run;

  void SetUp() override {
    std::string original = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(write_file(table, original));
    ASSERT_TRUE(write_file(dir.file("PHONES.DBT"),
                           read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBT")));
  }

  // The door with no --charset (and no --lines unless given) on the sample table.
  void start(PtyOptions o, const std::vector<std::string> &options = {},
             const std::string &lang = "C.UTF-8") {
    o.args = {"--user", "Test Caller", "--log", log};
    o.args.insert(o.args.end(), options.begin(), options.end());
    o.args.push_back(table);
    o.env = {"LANG=" + lang};
    o.cwd = dir.path;
    ASSERT_TRUE(run.start(o));
  }

  // The one line the door wrote about the terminal.
  std::string terminal_line() {
    std::string text = read_file(log);
    size_t at = text.find("ROWLEX > Terminal: ");
    if (at == std::string::npos) return "(none)";
    size_t end = text.find('\n', at);
    return text.substr(at + 9, end - at - 9);
  }

  int count_in_log(const std::string &needle) {
    std::string text = read_file(log);
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
  }

  void leave() {
    ASSERT_TRUE(run.send("X"));
    ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
  }
};

// The start-up box and the table's accented names as the caller sees them.
void expect_box_and_names(PtyRun &run) {
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  Screen s = run.screen();
  int top = s.find_row(BANNER);
  ASSERT_GT(top, 0);
  EXPECT_EQ(s.cell(top, 0).text, "\u2502") << s.text();             // │
  EXPECT_TRUE(s.contains("\u2514\u2500\u2500\u2500")) << s.text();  // └───
  EXPECT_FALSE(s.contains("\u00e9")) << "the test character stayed: " << s.text();
  EXPECT_FALSE(s.contains("\u251c\u2310")) << "the test character stayed: " << s.text();
  ASSERT_TRUE(run.send(" N"));
  ASSERT_TRUE(run.wait_for_text("Record  2/40")) << run.screen().text();
  EXPECT_TRUE(run.wait_for_text("M\u00fcller")) << run.screen().text();
}

TEST_F(Probe, AUtf8TerminalIsToldByItsAnswer) {
  // A locale that is not UTF-8: only the answer makes it UTF-8.
  start({}, {}, "C");
  expect_box_and_names(run);
  EXPECT_NE(run.output().find("\xe2\x94\x94"), std::string::npos);  // └ sent as UTF-8
  EXPECT_EQ(terminal_line().rfind("Terminal: UTF-8 (answered) in ", 0), 0u) << terminal_line();
  leave();
  EXPECT_EQ(count_in_log("Terminal:"), 1);
  // On the line right behind the Open line: nothing is logged before the table
  // is open.
  std::string text = read_file(log);
  size_t open = text.find("ROWLEX > Open ");
  ASSERT_NE(open, std::string::npos) << text;
  size_t next_line = text.find('\n', open) + 1;
  size_t terminal = text.find("ROWLEX > Terminal: ", open);
  EXPECT_LT(terminal, text.find('\n', next_line)) << text;
}

TEST_F(Probe, ACp437ClientIsToldByItsAnswer) {
  PtyOptions o;
  o.cp437_client = true;
  start(o);  // in a UTF-8 locale: only the answer makes it CP437
  expect_box_and_names(run);
  EXPECT_EQ(run.output().find("\xe2\x94"), std::string::npos) << "UTF-8 box characters were sent";
  EXPECT_NE(run.output().find("\xC0\xC4\xC4"), std::string::npos);
  EXPECT_EQ(terminal_line().rfind("Terminal: CP437 (answered) in ", 0), 0u) << terminal_line();
  leave();
}

// No answer: CP437 on standard I/O as on a socket, whatever the locale, after
// the wait (the terminals that answer nothing are the old CP437 ones).
TEST_F(Probe, ATerminalThatDoesNotAnswerGetsCp437) {
  for (const char *lang : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(lang);
    PtyRun quiet;
    PtyOptions o;
    o.answers = false;
    o.cp437_client = true;
    o.args = {"--user", "Test Caller", "--log", log, table};
    o.env = {std::string("LANG=") + lang};
    o.cwd = dir.path;
    ASSERT_TRUE(quiet.start(o));
    expect_box_and_names(quiet);
    ASSERT_TRUE(quiet.send("X"));
    ASSERT_TRUE(quiet.wait_for_text("press a key.."));
    ASSERT_TRUE(quiet.send(" "));
    EXPECT_EQ(quiet.wait_exit(), 0);
    std::string expected =
        std::string("Terminal: ") + (o.cp437_client ? "CP437" : "UTF-8") + " (no answer) in ";
    EXPECT_EQ(terminal_line().rfind(expected, 0), 0u) << terminal_line();
    ASSERT_TRUE(write_file(log, ""));
  }
}

// --charset names the set: nothing is asked, nothing is logged about it.
TEST_F(Probe, TheOptionWinsAndAsksNothing) {
  PtyOptions o;
  o.cp437_client = true;  // would answer CP437
  start(o, {"--charset", "utf8"});
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  EXPECT_EQ(run.output().find("\x1b[6n"), std::string::npos);
  EXPECT_NE(run.output().find("\xe2\x94\x94"), std::string::npos);
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  leave();
  EXPECT_EQ(terminal_line(), "(none)");
}

// A line that tells no size: the terminal is asked for its length too, and a
// terminal that does not answer gets 24 lines.
TEST_F(Probe, ScreenLengthFromTheAnswer) {
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answers" : "silent");
    PtyRun p;
    PtyOptions o;
    o.rows = 30;
    o.tells_size = false;
    o.answers = answers;
    o.args = {"--user", "Test Caller", "--log", log, "--charset", "utf8", table};
    o.env = {"LANG=C.UTF-8"};
    o.cwd = dir.path;
    ASSERT_TRUE(p.start(o));
    ASSERT_TRUE(p.wait_for_text("press a key")) << p.screen().text();
    // The door's box starts on the first row: the cursor came back from row 999.
    EXPECT_EQ(p.screen().find_row(BANNER), 1) << p.screen().text();
    // A length nobody answered is taken as 24 lines, the length a terminal has when
    // it says nothing, and is not worth a line of the log.
    if (answers) {
      EXPECT_EQ(terminal_line().rfind("Terminal: UTF-8 (--charset), 30 lines (answered) in ", 0), 0u)
          << terminal_line();
    } else {
      EXPECT_EQ(terminal_line(), "(none)");
    }
    ASSERT_TRUE(p.send(" "));
    ASSERT_TRUE(p.wait_for_text("Record  1/40")) << p.screen().text();
    ASSERT_TRUE(p.send("X"));
    ASSERT_TRUE(p.wait_for_text("press a key.."));
    ASSERT_TRUE(p.send(" "));
    EXPECT_EQ(p.wait_exit(), 0);
    ASSERT_TRUE(write_file(log, ""));
  }
}

// Keys typed while the door waits for the answer are kept, in order, and the
// answer behind them still counts.
TEST_F(Probe, KeysTypedDuringTheQuestionAreKept) {
  PtyOptions o;
  o.answers = false;  // the test answers itself, behind the caller's keys
  start(o, {}, "C");
  ASSERT_TRUE(
      run.send(" N"
               "\x1b[1;2R"
               "N"));
  ASSERT_TRUE(run.wait_for_text("Record  3/40")) << run.screen().text();
  EXPECT_EQ(terminal_line().rfind("Terminal: UTF-8 (answered) in ", 0), 0u) << terminal_line();
  leave();
}

// An answer that comes after the wait is no key: not typed into a prompt.
TEST_F(Probe, ALateAnswerIsDropped) {
  PtyOptions o;
  o.answers = false;
  start(o);
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  ASSERT_TRUE(run.send("G"));
  run.settle();
  ASSERT_TRUE(
      run.send("\x1b[12;3R"
               "5\r"));
  ASSERT_TRUE(run.wait_for_text("Record  5/40")) << run.screen().text();
  leave();
}

}  // namespace
