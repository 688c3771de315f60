// The caller's screen width, learned where its length is (the pty's size, the
// terminal's answer to the cursor sent to its far corner): below 40 columns the
// door tells the caller the width it needs and leaves, at the start or when the
// terminal is made that narrow later.
#include <sys/ioctl.h>

#include <string>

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
  };
  const Case cases[] = {
      {"a pty of 39 columns", 39, true, false},
      {"a pty of 20 columns", 20, true, false},
      {"a pty of 40 columns", 40, true, true},
      {"a terminal that answers 39 columns", 39, false, false},
      {"a terminal that answers 60 columns", 60, false, true},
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
    EXPECT_EQ(run.wait_exit(), 1);
    Screen s = run.screen();
    std::string width = std::to_string(c.cols);
    // Each line whole on its row: nothing of the message wrapped.
    int r = s.find_row("This door needs");
    ASSERT_GE(r, 0) << s.text();
    EXPECT_EQ(s.row(r + 1), "40 columns; your") << s.text();
    EXPECT_EQ(s.row(r + 2), "screen has " + width + ".") << s.text();
    EXPECT_EQ(s.find_row(BANNER), -1) << s.text();
    EXPECT_NE(read_file(log).find("ROWLEX ! Screen of " + width + " columns, 40 needed: the caller was sent back"),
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
    EXPECT_NE(logged.find("ROWLEX < Close PHONES.DBF (screen too narrow)\n", told), std::string::npos) << logged;
  }
}

}  // namespace
