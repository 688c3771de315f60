// The real program in a pseudo-terminal, with its real command line, a copy of the
// sample table and a real log file: what a sysop and a caller see.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/door_log.h"
#include "support/pty_run.h"

namespace {

const char *const BANNER = "ROWLEX 1.1";

struct Door : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("PHONES.DBF");
  std::string log = dir.file("bbs.log");
  std::string original;
  PtyRun run;

  void SetUp() override {
    original = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(write_file(table, original));
    ASSERT_TRUE(write_file(dir.file("PHONES.DBT"),
                           read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBT")));
  }

  // Starts the door on the copy of the sample table, with the option words given.
  void start(const std::vector<std::string> &words, const std::string &charset = "utf8", int rows = 24) {
    start_on(run, words, charset, rows);
  }
  void start_on(PtyRun &p, const std::vector<std::string> &words, const std::string &charset = "utf8",
                int rows = 24) {
    PtyOptions o;
    o.args = {"--user",  "Test Caller",        "--bbs", "Test BBS", "--sysop",   "The Sysop",
              "--lines", std::to_string(rows), "--log", log,        "--charset", charset,
              table};
    o.args.insert(o.args.end(), words.begin(), words.end());
    o.env = {"LANG=C.UTF-8"};
    o.cwd = dir.path;
    o.rows = rows;
    ASSERT_TRUE(p.start(o));
  }

  // Start-up screen, then a key to the first record.
  void open_first_record(PtyRun &p) {
    ASSERT_TRUE(p.wait_for_text(BANNER)) << p.screen().text();
    ASSERT_TRUE(p.send(" "));
    ASSERT_TRUE(p.wait_for_text("Record  1/40")) << p.screen().text();
  }
};

TEST_F(Door, BrowseAndLeave) {
  start({});
  ASSERT_TRUE(run.wait_for_text(BANNER)) << run.screen().text();
  Screen s = run.screen();
  int r = s.find_row(BANNER);
  int c = s.find_col(r, BANNER);
  EXPECT_EQ(s.cell(r, c).fg, 14);  // yellow on the blue band
  EXPECT_EQ(s.cell(r, c).bg, 1);
  EXPECT_TRUE(s.contains("Test Caller"));
  EXPECT_TRUE(s.contains("Test BBS"));
  EXPECT_TRUE(s.contains("PHONES.DBF"));

  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  s = run.screen();
  r = s.find_row("Record  1/40");
  EXPECT_EQ(s.cell(r, 0).fg, 3);  // the header line is cyan
  EXPECT_TRUE(run.wait_for_text("Andersen")) << run.screen().text();

  ASSERT_TRUE(run.send("N"));
  ASSERT_TRUE(run.wait_for_text("Record  2/40")) << run.screen().text();
  // The table's CP437 letters reach a UTF-8 terminal as the letters they are.
  EXPECT_TRUE(run.wait_for_text("M\u00fcller")) << run.screen().text();
  ASSERT_TRUE(run.send("\r"));  // Enter counts as Next
  ASSERT_TRUE(run.wait_for_text("Record  3/40")) << run.screen().text();

  ASSERT_TRUE(run.send("X"));
  ASSERT_TRUE(run.wait_for_text("elapsed time")) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
  EXPECT_TRUE(run.running());  // waits for the last key
  ASSERT_TRUE(run.send(" "));
  EXPECT_EQ(run.wait_exit(), 0);

  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
  EXPECT_EQ(lines[1], "ROWLEX > User: Test Caller");
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF");
  // Without a drop file there is no node: the process id tells this caller apart.
  std::string origin = "[pid " + std::to_string(run.pid) + "] ROWLEX ";
  std::string raw = read_file(log);
  for (size_t at = 0, n = 0; n < 3; n++, at = raw.find('\n', at) + 1)
    EXPECT_EQ(raw.compare(at + 20, origin.size(), origin), 0) << raw;
  EXPECT_TRUE(read_file(table) == original) << "browsing changed the table file";
}

// The caller goes away at the command prompt: by the line dropping (the terminal
// closes) or by the BBS ending the door. The session ends in order and the file
// is left exactly as it was, even with the rights to change it.
TEST_F(Door, HangUpAtTheCommandPromptLeavesTheFileIntact) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "terminal closed");
    ASSERT_TRUE(write_file(table, original));
    ASSERT_TRUE(write_file(log, ""));
    PtyRun p;
    start_on(p, {"add", "edit"});
    open_first_record(p);
    ASSERT_TRUE(p.send("N"));
    ASSERT_TRUE(p.wait_for_text("Record  2/40")) << p.screen().text();
    p.settle(100, 1000);
    if (by_signal) {
      ASSERT_EQ(kill(p.pid, SIGTERM), 0);
    } else {
      p.hang_up();
    }
    EXPECT_EQ(p.wait_exit(), 0);

    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_EQ(lines.size(), 3u) << read_file(log);
    EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
    EXPECT_EQ(lines[1], "ROWLEX > User: Test Caller");
    EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF (hang-up)");
    EXPECT_TRUE(read_file(table) == original) << "the hang-up changed the table file";
  }
}

TEST_F(Door, CursorKeysNeverArriveAsLetters) {
  start({"add"});
  open_first_record(run);
  ASSERT_TRUE(run.send("\x1b[B"));  // Down: next record
  ASSERT_TRUE(run.wait_for_text("Record  2/40")) << run.screen().text();
  ASSERT_TRUE(run.send("\x1b[A"));  // Up: previous record, and never the A of Add
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  run.settle(200, 2000);
  EXPECT_FALSE(run.screen().contains("ADDing")) << run.screen().text();
  ASSERT_TRUE(run.send("X"));
  ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(read_file(table) == original);
}

TEST_F(Door, Cp437TerminalGetsTheTableBytesRaw) {
  start({}, "cp437");
  open_first_record(run);
  ASSERT_TRUE(run.send("N"));
  ASSERT_TRUE(run.wait_for_text("Record  2/40")) << run.screen().text();
  run.settle(200, 2000);
  EXPECT_NE(run.output().find("M\x81ller"), std::string::npos);
  EXPECT_EQ(run.output().find("M\u00fcller"), std::string::npos);
  run.hang_up();
  EXPECT_EQ(run.wait_exit(), 0);
}

TEST_F(Door, ScreenLengthFromTheCommandLine) {
  start({}, "utf8", 30);
  ASSERT_TRUE(run.wait_for_text(BANNER)) << run.screen().text();
  EXPECT_EQ(run.screen().rows, 30);
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  // All eight fields of the sample fit on one page: the end marker shows.
  EXPECT_TRUE(run.wait_for_text("NOTES")) << run.screen().text();
  EXPECT_TRUE(run.wait_for([](const Screen &s) {
    for (int r = 0; r < s.rows; r++)
      if (s.row(r) == "--") return true;
    return false;
  })) << run.screen().text();
  run.hang_up();
  EXPECT_EQ(run.wait_exit(), 0);
}

struct CommandLineCase {
  const char *name;
  std::vector<std::string> args;  // "TABLE" stands for the table copy, "MISSING" for no file
  int status;
  const char *shown;
  bool needs_key;  // the message waits for a key before the door ends
};

TEST_F(Door, CommandLineFailures) {
  const CommandLineCase cases[] = {
      {"no path", {}, 1, "Usage: ROWLEX <path>filename [add] [edit] [del] [f]", false},
      {"unknown option", {"--bogus", "TABLE"}, 2, "--bogus", false},
      {"missing table", {"MISSING"}, 1, "Can not open file", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(log, ""));
    PtyRun p;
    PtyOptions o;
    o.args = {"--log", log, "--user", "Test Caller"};
    for (const auto &a : c.args) {
      if (a == "TABLE")
        o.args.push_back(table);
      else if (a == "MISSING")
        o.args.push_back(dir.file("NOSUCH.DBF"));
      else
        o.args.push_back(a);
    }
    o.env = {"LANG=C.UTF-8"};
    o.cwd = dir.path;
    ASSERT_TRUE(p.start(o));
    EXPECT_TRUE(p.wait_for_text(c.shown)) << p.screen().text();
    if (c.needs_key) {
      EXPECT_TRUE(p.running());
      p.send(" ");
    }
    EXPECT_EQ(p.wait_exit(), c.status);
    // Only a table that cannot be opened is logged, in one line.
    if (c.needs_key) {
      EXPECT_NE(read_file(log).find("] ROWLEX ! " + dir.file("NOSUCH.DBF") +
                                    ": cannot open: No such file or directory\n"),
                std::string::npos)
          << read_file(log);
    } else {
      EXPECT_EQ(read_file(log), "") << "no log line for a command line refused";
    }
  }
}

// A table that can only be read: by its mode for a test run as a user; for a root
// run, which no mode stops, by a read-only bind mount in a mount namespace of the
// door's own, or, where mounting is not allowed, by its mode and the door run as
// the user nobody. Without rights it is browsed as any table; with rights it opens
// for browsing all the same, the rights dropped, the sysop told, and the menu bar
// shows what the caller may really do.
TEST_F(Door, AReadOnlyTableIsBrowsedWithTheRightsItAllows) {
  // The table in a folder of its own, the log beside it.
  std::string folder = dir.file("shared");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::string shared_table = folder + "/PHONES.DBF";
  ASSERT_TRUE(write_file(shared_table, original));
  ASSERT_TRUE(write_file(folder + "/PHONES.DBT", read_file(dir.file("PHONES.DBT"))));
  std::string program = ROWLEX_BINARY;
  std::vector<std::string> wrapper;
  if (geteuid() == 0) {
    const char *script =
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\"";
    std::string probe =
        "unshare -m sh -c '" + std::string(script) + "' sh " + folder + " true >/dev/null 2>&1";
    if (system(probe.c_str()) == 0) {
      program = "/usr/bin/unshare";
      wrapper = {"-m", "sh", "-c", script, "sh", folder, ROWLEX_BINARY};
    } else if (system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0) {
      program = "/usr/bin/setpriv";
      wrapper = {"--reuid=65534", "--regid=65534", "--clear-groups", ROWLEX_BINARY};
      ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);  // nobody reaches the files
      ASSERT_EQ(chmod(shared_table.c_str(), 0444), 0);
    } else {
      GTEST_SKIP() << "neither a read-only mount nor another user is at hand";
    }
  } else {
    ASSERT_EQ(chmod(shared_table.c_str(), 0444), 0);
  }
  const std::string note =
      shared_table + ": can only be read: opened for browsing, the rights to change it dropped";
  for (bool with_rights : {false, true}) {
    SCOPED_TRACE(with_rights ? "with the add and edit rights" : "without rights");
    ASSERT_TRUE(write_file(log, ""));
    ASSERT_EQ(chmod(log.c_str(), 0666), 0);  // for the door run as nobody
    PtyRun p;
    PtyOptions o;
    o.program = program;
    o.args = wrapper;
    for (const char *word : {"--user", "Test Caller", "--log", log.c_str(), "--charset", "utf8"})
      o.args.push_back(word);
    o.args.push_back(shared_table);
    if (with_rights) {
      o.args.push_back("add");
      o.args.push_back("edit");
    }
    o.env = {"LANG=C.UTF-8"};
    o.cwd = dir.path;
    ASSERT_TRUE(p.start(o));
    ASSERT_TRUE(p.wait_for_text(BANNER)) << p.screen().text();
    // Standard error shares the caller's terminal here: the note goes to the log
    // only, never onto the caller's screen.
    EXPECT_EQ(p.output().find(note), std::string::npos) << p.output();
    ASSERT_TRUE(p.send(" "));
    ASSERT_TRUE(p.wait_for_text("Record  1/40")) << p.screen().text();
    Screen s = p.screen();
    int menu = s.find_row("Previous");
    ASSERT_GE(menu, 0) << s.text();
    EXPECT_NE(s.row(menu).find("Structure"), std::string::npos) << s.row(menu);
    EXPECT_EQ(s.row(menu).find("Add"), std::string::npos) << s.row(menu);
    EXPECT_EQ(s.row(menu).find("Edit"), std::string::npos) << s.row(menu);
    ASSERT_TRUE(p.send("AE"));  // keys of rights the caller does not have: nothing happens
    ASSERT_TRUE(p.send("X"));
    ASSERT_TRUE(p.wait_for_text("press a key..")) << p.screen().text();
    EXPECT_EQ(p.screen().find_row("Add"), -1) << p.screen().text();
    ASSERT_TRUE(p.send(" "));
    EXPECT_EQ(p.wait_exit(), 0);
    std::vector<std::string> lines = log_texts(read_file(log));
    std::vector<std::string> expected = {"ROWLEX > Open " + shared_table, "ROWLEX > User: Test Caller"};
    if (with_rights) expected.push_back("ROWLEX ! " + note);
    expected.push_back("ROWLEX < Close PHONES.DBF");
    EXPECT_EQ(lines, expected) << read_file(log);
    EXPECT_TRUE(read_file(shared_table) == original);
  }
}

}  // namespace
