// What the sysop sets for the door, through the real door in a pseudo-terminal:
// the caller's time left on the Info screen and in the notices, the config file.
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

  // From the record view: X, the last key, the door's end in order.
  void leave() {
    ASSERT_TRUE(run.send("X"));
    ASSERT_TRUE(run.wait_for_text("press a key..", WAIT_MS)) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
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
      {nullptr, nullptr, nullptr},           {"7", "7 minutes", nullptr},
      {"5.5", "5 minutes", nullptr},         {"4.9", "4 minutes", "4 minutes left."},
      {"1.5", "1 minute", "1 minute left."}, {"0.5", "less than a minute", "less than a minute left."},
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
    door.leave();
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
  ASSERT_TRUE(door.run.wait_for_text("Your time is nearly up: 1 minute left.", WAIT_MS))
      << door.run.screen().text();
  ASSERT_TRUE(door.run.send(" "));
  ASSERT_TRUE(door.run.wait_for_text("Record  1/40", WAIT_MS)) << door.run.screen().text();
  // The second notice comes three seconds in, at the record view's key wait.
  for (int i = 0; i < 100 && count_of(door.run.output(), "Your time is nearly up") < 2; i++)
    door.run.pump(100);
  EXPECT_EQ(count_of(door.run.output(), "Your time is nearly up: 1 minute left."), 2u)
      << door.run.screen().text();
  door.leave();
}

// A config file's options take effect; the command line's win over them.
TEST(ConfigFile, TheDoorTakesItsOptions) {
  DoorRun door;
  std::string config = door.dir.file("phones.conf");
  ASSERT_TRUE(write_file(config, "# the phone list\nuser = Zed Zebra\nbbs = File BBS\ntime = 7\n"));
  ASSERT_TRUE(door.start({"--bbs", "Command BBS", "--config", config}));
  ASSERT_TRUE(door.run.wait_for_text("press a key", WAIT_MS)) << door.run.screen().text();
  door.run.settle();
  Screen s = door.run.screen();
  EXPECT_GE(s.find_row(" User  : Zed Zebra"), 0) << s.text();
  EXPECT_GE(s.find_row(" System: Command BBS"), 0) << s.text();
  EXPECT_GE(s.find_row(" Time Left        : 7 minutes"), 0) << s.text();
  ASSERT_TRUE(door.run.send(" "));
  ASSERT_TRUE(door.run.wait_for_text("Record  1/40", WAIT_MS)) << door.run.screen().text();
  door.leave();
}

// A bad line stops the door before anything is sent: the file, the line and the
// reason on standard error and in the log (the one the file names, though it
// comes after the bad line), exit status 2.
TEST(ConfigFile, ABadLineStopsTheDoorWithStatusTwo) {
  struct Case {
    const char *line;
    const char *reason;
  };
  const Case cases[] = {
      {"colour = red", "line 2: unknown option 'colour'"},
      {"idle = soon", "line 2: bad value 'soon' for idle (0 to 86400 seconds)"},
      {"plain", "line 2: no '=' (each line is name = value)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    DoorRun door;
    std::string config = door.dir.file("door.conf");
    std::string file_log = door.dir.file("from-file.log");
    std::string errors = door.dir.file("errors.txt");
    ASSERT_TRUE(write_file(config, std::string("user = Zed\n") + c.line + "\nlog = " + file_log + "\n"));
    // Its standard error into a file, as a BBS that keeps a door's errors.
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "exec \"$0\" \"$@\" 2>" + errors, ROWLEX_BINARY, "--config", config, door.table};
    o.cwd = door.dir.path;
    ASSERT_TRUE(door.run.start(o));
    EXPECT_EQ(door.run.wait_exit(), 2);
    std::string said = "rowlex: " + config + ": " + c.reason;
    EXPECT_EQ(read_file(errors), said + "\n");
    std::vector<std::string> lines = log_texts(read_file(file_log));
    ASSERT_EQ(lines.size(), 1u) << read_file(file_log);
    EXPECT_EQ(lines[0], "ROWLEX ! " + config + ": " + c.reason);
    EXPECT_EQ(door.run.output().find('\x1b'), std::string::npos);
    EXPECT_EQ(read_file(door.dir.file("rowlex.log")), "");  // not the default log
  }
}

// The caller's security level from DOOR32.SYS line 8 against least levels from a
// config file, with a word on the door line: the start-up log says what was
// given and why, and the right given is there (A opens Add).
TEST(RightsByLevel, TheDropFilesLevelAgainstTheConfigFilesLeastLevels) {
  struct Case {
    const char *level;
    const char *rights;
    bool adds;
  };
  const Case cases[] = {
      {"49", "at security level 49: not add (level 50 and up), edit (door line), not del (level 100 and up)",
       false},
      {"50", "at security level 50: add (level 50 and up), edit (door line), not del (level 100 and up)",
       true},
      {"100", "at security level 100: add (level 50 and up), edit (door line), del (level 100 and up)", true},
      {"none",
       "with no security level: not add (level 50 and up), edit (door line), not del (level 100 and up)",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    DoorRun door;
    std::string config = door.dir.file("door.conf");
    ASSERT_TRUE(write_file(config, "add-level = 50\ndel-level = 100\n"));
    std::string drop = door.dir.file("DOOR32.SYS");
    ASSERT_TRUE(write_file(drop, std::string("0\r\n0\r\n115200\r\nMy BBS\r\n42\r\nJane Doe\r\njane\r\n") +
                                     c.level + "\r\n546\r\n1\r\n2\r\n"));
    ASSERT_TRUE(door.start({"--config", config, "--dropfile", drop}, {"edit"}));
    ASSERT_TRUE(door.run.wait_for_text("press a key", WAIT_MS)) << door.run.screen().text();
    ASSERT_TRUE(door.run.send(" "));
    ASSERT_TRUE(door.run.wait_for_text("Record  1/40", WAIT_MS)) << door.run.screen().text();
    ASSERT_TRUE(door.run.send("A"));
    door.run.settle();
    EXPECT_EQ(door.run.screen().contains("Record  1/40"), !c.adds) << door.run.screen().text();
    door.run.hang_up();
    door.run.wait_exit();
    std::vector<std::string> lines = log_texts(read_file(door.log));
    ASSERT_GE(lines.size(), 3u) << read_file(door.log);
    EXPECT_EQ(lines[1], "ROWLEX > User: jane");
    EXPECT_EQ(lines[2], std::string("ROWLEX > Rights ") + c.rights);
  }
}

}  // namespace
