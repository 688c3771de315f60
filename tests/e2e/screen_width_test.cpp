// The caller's screen width, learned where its length is (the pty's size, the
// terminal's answer to the cursor sent to its far corner): below 40 columns the
// door tells the caller the width it needs and leaves.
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

}  // namespace
