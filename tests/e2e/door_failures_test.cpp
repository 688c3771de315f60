// The real door in a pseudo-terminal when the system works against it: a file size
// limit, a caller whose terminal stops reading. What the caller is told matches the
// file, the session goes on or ends in order, and the log says so.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/process.h"
#include "support/door_log.h"
#include "support/pty_run.h"

namespace {

// NAME C 10: 40 records make a file of 506 bytes, six short of one 512-byte block, so
// that an append under "ulimit -f 1" writes part of its record and then fails.
TableSpec names_spec(int records = 40) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}};
  for (int i = 0; i < records; i++)
    spec.records.push_back(record_bytes(spec, {"Name" + std::to_string(i + 1)}));
  return spec;
}

// The shell's own SIGXFSZ disposition is what the door inherits; it must be the
// default, as for a door a BBS starts through a shell.
struct DefaultFileSizeSignal {
  struct sigaction saved = {};
  DefaultFileSizeSignal() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGXFSZ, &action, &saved);
  }
  ~DefaultFileSizeSignal() { sigaction(SIGXFSZ, &saved, nullptr); }
};

struct DoorFailures : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("NAMES.DBF");
  std::string log = dir.file("bbs.log");
  PtyRun run;

  // The options, then the table and the words after it.
  std::vector<std::string> door_args(const std::vector<std::string> &words,
                                     const std::vector<std::string> &options = {}) {
    std::vector<std::string> args = {"--user",    "Test Caller", "--lines", "24",
                                     "--charset", "utf8",        "--log",   log};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(table);
    args.insert(args.end(), words.begin(), words.end());
    return args;
  }

  // The door started by a shell under a file size limit of the given 512-byte blocks.
  void start_limited(int blocks, const std::vector<std::string> &words) {
    DefaultFileSizeSignal default_signal;
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"", ROWLEX_BINARY};
    for (const std::string &a : door_args(words)) o.args.push_back(a);
    o.cwd = dir.path;
    ASSERT_TRUE(run.start(o));
  }

  // The door started by a shell with its standard error into a file, as a BBS that
  // keeps a door's errors: not onto the caller's screen.
  void start_keeping_errors(PtyRun &door, const std::vector<std::string> &options,
                            const std::string &errors) {
    PtyOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", "exec \"$0\" \"$@\" 2>" + errors, ROWLEX_BINARY};
    for (const std::string &a : door_args({}, options)) o.args.push_back(a);
    o.cwd = dir.path;
    ASSERT_TRUE(door.start(o));
  }

  void leave() {
    ASSERT_TRUE(run.send("X"));
    ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
  }
};

TEST_F(DoorFailures, AnAddPastTheFileSizeLimitIsAWriteError) {
  const std::string before = table_bytes(names_spec());
  ASSERT_EQ(before.size(), 506u);
  ASSERT_TRUE(write_file(table, before));
  start_limited(1, {"add"});
  ASSERT_TRUE(run.wait_for_text("ROWLEX 1.1")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  ASSERT_TRUE(run.send("A"));
  ASSERT_TRUE(run.wait_for_text("Character(s),10")) << run.screen().text();
  ASSERT_TRUE(run.send("Zed\r"));
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("ancel")) << run.screen().text();
  ASSERT_TRUE(run.send("S"));
  ASSERT_TRUE(run.wait_for_text("Write error! Record NOT saved!")) << run.screen().text();
  // The notice stays until a key; then the session goes on, on the table as it was.
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  40/40")) << run.screen().text();
  EXPECT_TRUE(read_file(table) == before) << "the failed append left the file changed";
  leave();
  EXPECT_TRUE(read_file(table) == before);
  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_EQ(lines.size(), 4u) << read_file(log);
  EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
  EXPECT_EQ(lines[2], "ROWLEX ! ADD not saved: file size limit");
  EXPECT_EQ(lines[3], "ROWLEX < Close NAMES.DBF");
}

TEST_F(DoorFailures, ALogPastTheFileSizeLimitCostsLinesNotTheSession) {
  const std::string before = table_bytes(names_spec(3));
  ASSERT_TRUE(write_file(table, before));
  const std::string old_log(600, 'x');
  ASSERT_TRUE(write_file(log, old_log + "\n"));
  start_limited(1, {});
  ASSERT_TRUE(run.wait_for_text("ROWLEX 1.1")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/3")) << run.screen().text();
  ASSERT_TRUE(run.send("N"));
  ASSERT_TRUE(run.wait_for_text("Record  2/3")) << run.screen().text();
  leave();
  EXPECT_TRUE(read_file(table) == before);
  EXPECT_EQ(read_file(log), old_log + "\n");
}

// The caller's terminal stops reading while the door has screens to send: the door
// blocks in a write, and the first signal from the BBS ends the session in order.
TEST_F(DoorFailures, AStopSignalEndsAWriteTheCallerDoesNotTake) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    const std::string before = table_bytes(names_spec());
    ASSERT_TRUE(write_file(table, before));
    ASSERT_TRUE(write_file(log, ""));
    PtyRun door;
    PtyOptions o;
    o.args = door_args({"add", "edit"});
    o.cwd = dir.path;
    ASSERT_TRUE(door.start(o));
    ASSERT_TRUE(door.wait_for_text("ROWLEX 1.1")) << door.screen().text();
    ASSERT_TRUE(door.send(" "));
    ASSERT_TRUE(door.wait_for_text("Record  1/40")) << door.screen().text();
    // Keys that ask for screen after screen; from here on nothing is read.
    std::string keys;
    for (int i = 0; i < 300; i++) keys += "NP";
    ASSERT_EQ(write(door.master, keys.data(), keys.size()), ssize_t(keys.size()));
    usleep(500 * 1000);
    ASSERT_TRUE(door.running());
    ASSERT_EQ(kill(door.pid, signal_number), 0);
    int status = -1;
    // Within a second, although nothing more is read from the terminal.
    ASSERT_TRUE(wait_for_child(door.pid, 1000, &status)) << "the door still waits for its write";
    door.exited = true;
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_EQ(lines.size(), 3u) << read_file(log);
    EXPECT_EQ(lines[2], "ROWLEX < Close NAMES.DBF (hang-up)");
    EXPECT_TRUE(read_file(table) == before);
  }
}

// The caller's terminal stops reading and the BBS sends nothing: the caller's time
// still runs out, although every write waits.
TEST_F(DoorFailures, ATerminalThatStopsReadingStillEndsAtTheTimeLimit) {
  const std::string before = table_bytes(names_spec());
  ASSERT_TRUE(write_file(table, before));
  PtyRun door;
  PtyOptions o;
  o.args = door_args({}, {"--time", "0.05"});  // 3 seconds
  o.cwd = dir.path;
  ASSERT_TRUE(door.start(o));
  ASSERT_TRUE(door.wait_for_text("ROWLEX 1.1")) << door.screen().text();
  ASSERT_TRUE(door.send(" "));
  ASSERT_TRUE(door.wait_for_text("Record  1/40")) << door.screen().text();
  std::string keys;
  for (int i = 0; i < 300; i++) keys += "NP";
  ASSERT_EQ(write(door.master, keys.data(), keys.size()), ssize_t(keys.size()));
  int status = -1;
  ASSERT_TRUE(wait_for_child(door.pid, 8000, &status)) << "the door still waits for its write";
  door.exited = true;
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[2], "ROWLEX < Close NAMES.DBF (time limit)");
  EXPECT_TRUE(read_file(table) == before);
}

// The log is a FIFO whose reader stopped: it is full and takes nothing. The door
// comes up all the same, says so once on standard error, and ends at the time limit
// or at once on the BBS's signal, whatever it was writing.
TEST_F(DoorFailures, ALogThatTakesNothingNeverHoldsTheDoor) {
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "the time limit");
    const std::string before = table_bytes(names_spec());
    ASSERT_TRUE(write_file(table, before));
    log = dir.file(by_signal ? "signal.fifo" : "time.fifo");
    ASSERT_EQ(mkfifo(log.c_str(), 0644), 0);
    int reader = open(log.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string filler(4096, 'x');
    while (write(reader, filler.data(), filler.size()) > 0) {
    }
    std::string errors = dir.file(by_signal ? "signal.err" : "time.err");
    PtyRun door;
    start_keeping_errors(
        door, by_signal ? std::vector<std::string>{} : std::vector<std::string>{"--time", "0.05"}, errors);
    if (by_signal) {
      // Soon after the start: the door may be waiting on its first log line.
      usleep(100 * 1000);
      ASSERT_EQ(kill(door.pid, SIGTERM), 0);
      int status = -1;
      ASSERT_TRUE(wait_for_child(door.pid, 1000, &status)) << "the door still waits for its log";
      door.exited = true;
      EXPECT_EQ(status, 0);
    } else {
      ASSERT_TRUE(door.wait_for_text("ROWLEX 1.1")) << door.screen().text();
      ASSERT_TRUE(door.send(" "));
      ASSERT_TRUE(door.wait_for_text("Record  1/40")) << door.screen().text();
      ASSERT_TRUE(door.wait_for_text("Your time is up. Goodbye!", 8000)) << door.screen().text();
      EXPECT_EQ(door.wait_exit(), 0);
      EXPECT_EQ(read_file(errors), "rowlex: " + log +
                                       ": the log took no line within 500 ms; the door goes on, and "
                                       "the lines it does not take are lost\n");
    }
    EXPECT_TRUE(read_file(table) == before);
    close(reader);
  }
}

// A BBS that gives a door on standard I/O the caller's terminal for its standard
// error too (ENiGMA½ does): the door's error lines would be drawn into the caller's
// screen. They go to the log instead, where standard error is the caller's terminal
// or the same file as the door's output; standard error of its own still gets them.
TEST_F(DoorFailures, ErrorLinesStayOffTheCallersScreen) {
  ASSERT_TRUE(write_file(table, table_bytes(names_spec())));
  struct Case {
    const char *name;
    const char *redirect;  // the shell's redirections for the door
    bool to_stderr;        // the lines reach standard error (else the log)
  };
  const Case cases[] = {
      {"standard error is the caller's terminal", "", false},
      {"standard output and error in one file", " >out 2>&1", false},
      {"standard error of its own", " 2>err", true},
  };
  const std::string drop = dir.file("DOOR32.SYS");  // there is none
  const std::string drop_error = drop + ": cannot open: No such file or directory";
  const std::string missing = dir.file("MISSING.DBF");
  const std::string table_error = missing + ": cannot open: No such file or directory";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool table_missing : {false, true}) {
      SCOPED_TRACE(table_missing ? "a table that cannot be opened" : "a drop file that cannot be read");
      ASSERT_TRUE(write_file(log, ""));
      ASSERT_TRUE(write_file(dir.file("out"), ""));
      ASSERT_TRUE(write_file(dir.file("err"), ""));
      PtyRun door;
      PtyOptions o;
      o.program = "/bin/sh";
      o.args = {"-c",          std::string("exec \"$0\" \"$@\"") + c.redirect,
                ROWLEX_BINARY, "--log",
                log,           "--user",
                "Test Caller", "--charset",
                "utf8"};
      if (!table_missing) {
        o.args.push_back("--dropfile");
        o.args.push_back(drop);
      }
      o.args.push_back(table_missing ? missing : table);
      o.cwd = dir.path;
      ASSERT_TRUE(door.start(o));
      if (table_missing) {
        // The caller is told the door's own way, on the screen where the door writes.
        bool screen_in_file = std::string(c.redirect).find(">out") != std::string::npos;
        if (screen_in_file) {
          long long deadline = monotonic_ms() + 5000;
          while (read_file(dir.file("out")).find("press a key") == std::string::npos &&
                 monotonic_ms() < deadline)
            usleep(10 * 1000);
          EXPECT_NE(read_file(dir.file("out")).find("Can not open file"), std::string::npos);
        } else {
          ASSERT_TRUE(door.wait_for_text("press a key")) << door.screen().text();
        }
        ASSERT_TRUE(door.send(" "));
      }
      EXPECT_EQ(door.wait_exit(), table_missing ? 1 : 2);
      const std::string error = table_missing ? table_error : drop_error;
      std::string shown = door.output() + read_file(dir.file("out"));
      EXPECT_EQ(shown.find(error), std::string::npos) << shown;
      EXPECT_EQ(read_file(dir.file("err")), c.to_stderr ? "rowlex: " + error + "\n" : "");
      std::string logged = read_file(log);
      // A table that cannot be opened is logged always; the drop file's mistake
      // only where standard error does not reach the sysop.
      bool in_log = table_missing || !c.to_stderr;
      EXPECT_EQ(logged.find("ROWLEX ! " + error + "\n") != std::string::npos, in_log) << logged;
      EXPECT_EQ(logged.find("ROWLEX ! " + error), logged.rfind("ROWLEX ! " + error)) << "logged twice";
    }
  }
}

}  // namespace
