// The terminal and pseudo-terminal helpers that every screen and end-to-end test
// stands on: PC colours read back from ANSI, characters, cursor, and a real child
// process in a terminal.
#include <string>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/pty_run.h"
#include "support/screen.h"

namespace {

TEST(Screen, ForegroundColoursReadBackAsPcNumbers) {
  struct Case {
    const char *sgr;
    int fg;
    bool bold;
  };
  const Case cases[] = {
      {"30", 0, false},   {"34", 1, false},   {"32", 2, false},   {"36", 3, false},   {"31", 4, false},
      {"35", 5, false},   {"33", 6, false},   {"37", 7, false},   {"1;30", 8, true},  {"1;34", 9, true},
      {"1;32", 10, true}, {"1;36", 11, true}, {"1;31", 12, true}, {"1;35", 13, true}, {"1;33", 14, true},
      {"1;37", 15, true}, {"94", 9, false},   {"93", 14, false},  {"39", 7, false},   {"1", 15, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sgr);
    Screen s = render_screen(std::string("\x1b[") + c.sgr + "mX");
    EXPECT_EQ(s.cell(0, 0).text, "X");
    EXPECT_EQ(s.cell(0, 0).fg, c.fg);
    EXPECT_EQ(s.cell(0, 0).bold, c.bold);
    EXPECT_EQ(s.cell(0, 0).bg, 0);
  }
}

TEST(Screen, BackgroundColoursReadBackAsPcNumbers) {
  const int pc_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int ansi = 0; ansi < 8; ansi++) {
    SCOPED_TRACE(ansi);
    Screen s = render_screen("\x1b[" + std::to_string(40 + ansi) + ";30mX");
    EXPECT_EQ(s.cell(0, 0).bg, pc_of_ansi[ansi]);
    EXPECT_EQ(s.cell(0, 0).fg, 0);
  }
  // Reset brings back the default light grey on black.
  Screen s = render_screen("\x1b[1;33;44mA\x1b[0mB");
  EXPECT_EQ(s.cell(0, 0).fg, 14);
  EXPECT_EQ(s.cell(0, 0).bg, 1);
  EXPECT_EQ(s.cell(0, 1).fg, 7);
  EXPECT_EQ(s.cell(0, 1).bg, 0);
  EXPECT_FALSE(s.cell(0, 1).bold);
}

TEST(Screen, TextRowsCursorAndColumns) {
  Screen s = render_screen("\x1b[2J\x1b[H\u2502 Caf\u00e9 \u2502   \r\nsecond line\r\n\r\nab", 5, 20);
  EXPECT_EQ(s.rows, 5);
  EXPECT_EQ(s.cols, 20);
  EXPECT_EQ(s.row(0), "\u2502 Caf\u00e9 \u2502");  // trailing spaces trimmed
  EXPECT_EQ(s.cell(0, 0).text, "\u2502");
  EXPECT_EQ(s.cell(0, 5).text, "\u00e9");
  EXPECT_EQ(s.cell(0, 10).text, " ");
  EXPECT_EQ(s.row(2), "");
  EXPECT_EQ(s.find_row("second"), 1);
  EXPECT_EQ(s.find_row("absent"), -1);
  EXPECT_TRUE(s.contains("ab"));
  // Columns count cells, not bytes: the box line and the accent are one cell each.
  EXPECT_EQ(s.find_col(0, "\u2502"), 0);
  EXPECT_EQ(s.find_col(0, " \u2502"), 6);
  EXPECT_EQ(s.find_col(1, "line"), 7);
  EXPECT_EQ(s.find_col(1, "nothing"), -1);
  EXPECT_EQ(s.span(0, 2, 4), "Caf\u00e9");
  EXPECT_EQ(s.cursor_row, 3);
  EXPECT_EQ(s.cursor_col, 2);
  EXPECT_EQ(s.text(), "\u2502 Caf\u00e9 \u2502\nsecond line\n\nab\n");
  // Outside the screen: blank.
  EXPECT_EQ(s.row(9), "");
  EXPECT_EQ(s.cell(9, 99).text, " ");
}

TEST(Screen, IncrementalFeedAcrossSplitSequences) {
  VtermScreen t(24, 80);
  std::string bytes = "\x1b[1;31mR\u00e9d\x1b[0m plain";
  for (char c : bytes) t.feed(&c, 1);
  Screen s = t.snapshot();
  EXPECT_EQ(s.row(0), "R\u00e9d plain");
  EXPECT_EQ(s.cell(0, 1).fg, 12);
  EXPECT_EQ(s.cell(0, 4).fg, 7);
  // A cursor report is answered like a real terminal would.
  t.feed("\x1b[6n");
  EXPECT_EQ(t.take_replies(), "\x1b[1;10R");
  EXPECT_EQ(t.take_replies(), "");
}

TEST(PtyRun, ShowsOutputAtTheWindowSizeAndReturnsTheStatus) {
  PtyRun p;
  PtyOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "printf 'hello\\n'; stty size; exit 3"};
  o.rows = 30;
  o.cols = 90;
  ASSERT_TRUE(p.start(o));
  EXPECT_TRUE(p.wait_for_text("hello"));
  EXPECT_TRUE(p.wait_for_text("30 90"));
  EXPECT_EQ(p.wait_exit(), 3);
  EXPECT_EQ(p.screen().rows, 30);
  EXPECT_NE(p.output().find("hello"), std::string::npos);
}

TEST(PtyRun, EnvironmentWorkingDirectoryAndKeys) {
  TempDir dir;
  PtyRun p;
  PtyOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "echo \"[$LANG|$FOO]\"; pwd; read x; echo \"got:$x\""};
  o.env = {"FOO=bar", "LANG=C"};
  o.cwd = dir.path;
  ASSERT_TRUE(p.start(o));
  EXPECT_TRUE(p.wait_for_text("[C|bar]"));
  EXPECT_TRUE(p.wait_for_text(dir.path));
  EXPECT_TRUE(p.send("abc\r"));
  EXPECT_TRUE(p.wait_for_text("got:abc"));
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_FALSE(p.wait_for_text("never shown", 50));
}

TEST(PtyRun, HangUpReachesTheProgram) {
  PtyRun p;
  PtyOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", "trap 'exit 7' HUP; echo ready; read x; exit 9"};
  ASSERT_TRUE(p.start(o));
  ASSERT_TRUE(p.wait_for_text("ready"));
  p.hang_up();
  int status = p.wait_exit();
  EXPECT_TRUE(status == 7 || status == 9) << status;
  EXPECT_FALSE(p.running());
}

TEST(PtyRun, ProgramThatCannotRun) {
  PtyRun p;
  PtyOptions o;
  o.program = "/nonexistent/program";
  ASSERT_TRUE(p.start(o));
  EXPECT_EQ(p.wait_exit(), 127);
}

}  // namespace
