// What the sysop sets for the door, through the real door in a pseudo-terminal:
// the caller's time left on the Info screen and in the notices.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/door_log.h"
#include "support/pty_run.h"
#include "support/screen.h"

namespace {

const int WAIT_MS = 10000;

size_t count_of(const std::string &text, const std::string &needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) count++;
  return count;
}

struct DoorRun {
  TempDir dir;
  std::string table = dir.file("PHONES.DBF");
  std::string log = dir.file("bbs.log");
  PtyRun run;

  DoorRun() {
    std::string examples = std::string(ROWLEX_SOURCE_DIR) + "/examples/";
    EXPECT_TRUE(write_file(table, read_file(examples + "PHONES.DBF")));
    EXPECT_TRUE(write_file(dir.file("PHONES.DBT"), read_file(examples + "PHONES.DBT")));
  }

  // The door on the table with the options, then the words after the table.
  bool start(const std::vector<std::string> &options, const std::vector<std::string> &after = {}) {
    PtyOptions o;
    o.args = {"--log", log, "--charset", "utf8"};
    o.args.insert(o.args.end(), options.begin(), options.end());
    o.args.push_back(table);
    o.args.insert(o.args.end(), after.begin(), after.end());
    o.cwd = dir.path;
    return run.start(o);
  }
};

// The Info screen's last line, under the dates, says the time left in whole
// minutes, never more than is left; a notice at the first key wait where less
// than five minutes are left says the same.
TEST(TimeLeft, TheInfoScreenAndTheFirstNotice) {
  struct Case {
    const char *time;
    const char *info;    // the Time Left line's value; null: no such line
    const char *notice;  // the notice at the first key wait; null: none
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr},
      {"7", "7 minutes", nullptr},
      {"5.5", "5 minutes", nullptr},
      {"4.9", "4 minutes", "4 minutes left."},
      {"1.5", "1 minute", "1 minute left."},
      {"0.5", "less than a minute", "less than a minute left."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time ? c.time : "no limit");
    DoorRun door;
    ASSERT_TRUE(door.start(c.time ? std::vector<std::string>{"--time", c.time} : std::vector<std::string>{}));
    ASSERT_TRUE(door.run.wait_for_text("press a key", WAIT_MS)) << door.run.screen().text();
    door.run.settle();
    Screen s = door.run.screen();
    int date = s.find_row(" Current Date     :");
    ASSERT_GE(date, 0) << s.text();
    if (c.info) {
      EXPECT_EQ(s.row(date + 1), std::string(" Time Left        : ") + c.info) << s.text();
      EXPECT_EQ(s.cell(date + 1, 1).fg, 2);
      EXPECT_EQ(s.cell(date + 1, 20).fg, 7);
    } else {
      EXPECT_EQ(s.row(date + 1), "") << s.text();
      EXPECT_EQ(s.find_row("Time Left"), -1) << s.text();
    }
    if (c.notice) {
      EXPECT_GE(s.find_row(std::string("Your time is nearly up: ") + c.notice), 0) << s.text();
    }
    EXPECT_EQ(count_of(door.run.output(), "Your time is nearly up"), c.notice ? 1u : 0u);
    ASSERT_TRUE(door.run.send(" "));
    ASSERT_TRUE(door.run.wait_for_text("Record  1/40", WAIT_MS)) << door.run.screen().text();
    ASSERT_TRUE(door.run.send("X"));
    ASSERT_TRUE(door.run.wait_for_text("press a key..", WAIT_MS)) << door.run.screen().text();
    ASSERT_TRUE(door.run.send(" "));
    EXPECT_EQ(door.run.wait_exit(), 0);
  }
}

// 5.05 minutes: the five-minute notice three seconds in says five; 1.05: the
// first notice at once says one, the one-minute notice three seconds in says it
// again; then the end at the limit, as before.
TEST(TimeLeft, TheNoticesAtFiveAndAtOneMinuteLeft) {
  {
    DoorRun door;
    ASSERT_TRUE(door.start({"--time", "5.05"}));
    ASSERT_TRUE(door.run.wait_for_text("Your time is nearly up: 5 minutes left.", WAIT_MS))
        << door.run.screen().text();
    EXPECT_EQ(count_of(door.run.output(), "Your time is nearly up"), 1u);
    EXPECT_GE(door.run.screen().find_row(" Time Left        : 5 minutes"), 0) << door.run.screen().text();
    door.run.hang_up();
    door.run.wait_exit();
  }
  DoorRun door;
  ASSERT_TRUE(door.start({"--time", "1.05"}));
  ASSERT_TRUE(door.run.wait_for_text("Your time is nearly up: 1 minute left.", WAIT_MS)) << door.run.screen().text();
  ASSERT_TRUE(door.run.send(" "));
  ASSERT_TRUE(door.run.wait_for_text("Record  1/40", WAIT_MS)) << door.run.screen().text();
  // The second notice comes three seconds in, at the record view's key wait.
  for (int i = 0; i < 100 && count_of(door.run.output(), "Your time is nearly up") < 2; i++) door.run.pump(100);
  EXPECT_EQ(count_of(door.run.output(), "Your time is nearly up: 1 minute left."), 2u) << door.run.screen().text();
  ASSERT_TRUE(door.run.send("X"));
  ASSERT_TRUE(door.run.wait_for_text("press a key..", WAIT_MS)) << door.run.screen().text();
  ASSERT_TRUE(door.run.send(" "));
  EXPECT_EQ(door.run.wait_exit(), 0);
}

}  // namespace
