// The in-process session runner with the scripted caller: a whole use of the
// door, its output larger than a pipe holds, the log, and the end of the keys
// as a hang-up.
#include <string>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"

namespace {

struct Session : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("PHONES.DBF");
  std::string original;

  void SetUp() override {
    original = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(write_file(table, original));
    ASSERT_TRUE(write_file(dir.file("PHONES.DBT"),
                           read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBT")));
  }
};

TEST_F(Session, LongRunEndsWithTheLastKey) {
  // Forty records forward and back again, several times: far more output than a pipe
  // buffer holds, so the runner must read while the door writes.
  std::string keys = " ";
  for (int i = 0; i < 6; i++) keys += std::string(40, 'N') + std::string(40, 'P');
  keys += "X ";
  SessionResult r = run_session({table}, keys);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_GT(r.output.size(), 65536u);
  Screen s = render_screen(r.output);
  EXPECT_TRUE(s.contains("elapsed time")) << s.text();
  EXPECT_NE(r.log.find("ROWLEX > Open " + table + "\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("ROWLEX > User: Test Caller\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("ROWLEX < Close PHONES.DBF\n"), std::string::npos) << r.log;
  EXPECT_TRUE(read_file(table) == original);
}

TEST_F(Session, KeysRunningOutIsAHangUp) {
  SessionOptions o;
  o.user = "Somebody Else";
  o.log_path = dir.file("named.log");
  SessionResult r = run_session({table}, " N", o);
  EXPECT_EQ(r.status, 0);
  Screen s = render_screen(r.output);
  EXPECT_TRUE(s.contains("Record  2/40")) << s.text();
  EXPECT_EQ(r.log, read_file(o.log_path));
  EXPECT_NE(r.log.find("ROWLEX > User: Somebody Else\n"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("ROWLEX < Close PHONES.DBF (hang-up)\n"), std::string::npos) << r.log;
  EXPECT_TRUE(read_file(table) == original);
}

TEST_F(Session, UsageLineWithoutAPath) {
  SessionResult r = run_session({}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Usage: ROWLEX <path>filename [add] [edit] [del] [f]"), std::string::npos);
  EXPECT_EQ(r.log, "");
}

}  // namespace
