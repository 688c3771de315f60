// Find and List in the real door in a pseudo-terminal, on a generated table of the
// benchmark layout: a key typed while the scan runs, and a whole List to its end.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/pty_run.h"

namespace {

struct Door {
  TempDir dir;
  std::string table = dir.file("BENCH.DBF");
  std::string log = dir.file("bbs.log");
  PtyRun run;

  bool start(int records) {
    std::string command = std::string(ROWLEX_GEN) + " bench " + std::to_string(records) + " " + table;
    if (system(command.c_str()) != 0) return false;
    PtyOptions o;
    o.args = {"--user", "Test Caller", "--lines", "24", "--log", log, table, "f"};
    if (!run.start(o)) return false;
    if (!run.wait_for_text("press a key")) return false;
    run.send(" ");
    return run.wait_for_text("Record  1/" + std::to_string(records));
  }
};

TEST(SearchTerminal, AKeyDuringTheScanCancelsIt) {
  Door door;
  ASSERT_TRUE(door.start(200000));
  door.run.send("F");
  ASSERT_TRUE(door.run.wait_for_text("Enter Searchstring (case-sensitive):"));
  door.run.send("zzqq\r\r");
  ASSERT_TRUE(door.run.wait_for_text("(While searching, PRESS a KEY to cancel!)"));
  // Enter starts the scan; the next key stops it at the record it has reached.
  door.run.send("\rx");
  ASSERT_TRUE(door.run.wait_for_text("Search-pattern zzqq NOT found!"));
  EXPECT_NE(door.run.output().find("Stopped! "), std::string::npos);
  ASSERT_TRUE(door.run.wait_for_text("press a key"));
  door.run.send("k");
  ASSERT_TRUE(door.run.wait_for_text("Record  1/200000"));
  door.run.send("X");
  ASSERT_TRUE(door.run.wait_for_text("press a key.."));
  door.run.send(" ");
  EXPECT_EQ(door.run.wait_exit(), 0);
  EXPECT_NE(read_file(door.log).find("ROWLEX ? Searched 'zzqq' (0)    \n"), std::string::npos);
}

TEST(SearchTerminal, FindOverTheWholeTableEndsInTheSummary) {
  Door door;
  ASSERT_TRUE(door.start(200000));
  door.run.send("F");
  ASSERT_TRUE(door.run.wait_for_text("Enter Searchstring (case-sensitive):"));
  // One field, one hit: the address of record 123456.
  door.run.send("record 123456 \r4\r");
  ASSERT_TRUE(door.run.wait_for_text("(While searching, PRESS a KEY to cancel!)"));
  door.run.send("\r");
  ASSERT_TRUE(door.run.wait_for_text("Found 1 field(s) in 1 record(s) containing:", 20000));
  Screen s = door.run.screen();
  EXPECT_EQ(s.row(0), "Searching record 123456  in field ADDRESS");
  EXPECT_EQ(s.row(2).rfind("123456ADDRESS    : ", 0), 0u);  // six digits fill the column
  EXPECT_NE(s.row(2).find(", record 123456"), std::string::npos);
}

TEST(SearchTerminal, ListToTheEndWithGotoOnTheWay) {
  Door door;
  ASSERT_TRUE(door.start(100));
  door.run.send("L");
  ASSERT_TRUE(door.run.wait_for_text("List FROM recordnumber: (Empty = from current):"));
  door.run.send("60\r");
  ASSERT_TRUE(door.run.wait_for_text("More? Yes No Goto"));
  Screen first = door.run.screen();
  EXPECT_EQ(first.row(0).rfind("RECORD NAME", 0), 0u);
  EXPECT_EQ(first.row(1).rfind("60     ", 0), 0u);
  EXPECT_EQ(first.row(19).rfind("78     ", 0), 0u);
  door.run.send("\r");
  // The next page: the prompt of the first stands until the screen is cleared.
  ASSERT_TRUE(door.run.wait_for(
      [](const Screen &s) { return s.row(1).rfind("79     ", 0) == 0 && s.contains("More? Yes No Goto"); }));
  EXPECT_EQ(door.run.screen().row(19).rfind("97     ", 0), 0u);
  door.run.send("g");
  ASSERT_TRUE(door.run.wait_for_text("Goto Recordnumber:"));
  door.run.send("99\r");
  ASSERT_TRUE(door.run.wait_for_text("Record  99/100"));
}

}  // namespace
