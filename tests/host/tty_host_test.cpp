// The real terminal host on a pseudo-terminal: raw mode and its restoring on every
// way out, keys as the terminal sends them, hang-ups by signal and by the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/host_core.h"
#include "host/host_start.h"
#include "screen/host_services.h"
#include "support/process.h"
#include "support/screen.h"

namespace {

int handler_fd = -1;

// The hang-up handler of the child: tells the parent why.
void tell_reason(void *, const char *reason) {
  std::string text = std::string("handler") + reason;
  if (write(handler_fd, text.data(), text.size()) < 0) _exit(9);
}

struct PtyChild {
  int master = -1;
  int slave = -1;
  int reasons[2] = {-1, -1};
  struct termios original = {};
  pid_t pid = -1;
  std::string output;

  // body runs in the child with the pty as its controlling terminal, stdin and
  // stdout; it must end the process.
  void start(const std::function<void()> &body) {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &original), 0);
    ASSERT_EQ(pipe(reasons), 0);
    fflush(nullptr);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(master);
      close(reasons[0]);
      handler_fd = reasons[1];
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      if (slave > 1) close(slave);
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      body();
      _exit(99);
    }
    close(reasons[1]);
  }

  ~PtyChild() {
    if (pid > 0) kill_child(pid);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
    if (reasons[0] >= 0) close(reasons[0]);
  }

  // Reads what the child sends until needle has come at or after offset from
  // (true) or time is up.
  bool read_until(const std::string &needle, int timeout_ms = 5000, size_t from = 0) {
    long long deadline = monotonic_ms() + timeout_ms;
    while (output.find(needle, from) == std::string::npos) {
      long long left = deadline - monotonic_ms();
      if (left <= 0) return false;
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      output.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  void type(const std::string &keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int wait(int timeout_ms = 5000) {
    int status = -1;
    if (!wait_for_child(pid, timeout_ms, &status)) return -1;
    pid = -1;
    return status;
  }

  std::string reason() {
    char buffer[256];
    ssize_t n = read(reasons[0], buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }

  bool terminal_as_found() {
    struct termios now;
    if (tcgetattr(slave, &now) != 0) return false;
    return now.c_lflag == original.c_lflag && now.c_iflag == original.c_iflag &&
           now.c_oflag == original.c_oflag && now.c_cflag == original.c_cflag;
  }

  bool terminal_raw() {
    struct termios now;
    if (tcgetattr(slave, &now) != 0) return false;
    return !(now.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) && !(now.c_oflag & OPOST) &&
           !(now.c_iflag & (ICRNL | IXON));
  }
};

void start_host(uint32_t send_stall_ms = 0) {
  HostSettings settings = {HOST_CHARSET_UTF8, "/dev/null", 0, send_stall_ms};
  tty_host_start(0, 1, &settings);
  host_set_hangup_handler(tell_reason, nullptr);
}

TEST(TtyHost, RawModeKeysAndRestoreAtExit) {
  PtyChild child;
  child.start([] {
    start_host();
    host_printf("ready\n");
    std::string keys;
    for (int i = 0; i < 5; i++) keys += std::to_string(static_cast<unsigned char>(host_get_key())) + " ";
    host_printf("got %s\n", keys.c_str());
    host_exit(3);
  });
  ASSERT_TRUE(child.read_until("ready\r\n"));
  EXPECT_TRUE(child.terminal_raw());
  // Up, a letter, Ctrl-C as a key, Enter as CR LF, then a lone ESC that only its
  // timer settles.
  child.type("\x1b[Aq\x03\r\n");
  usleep(20 * 1000);
  child.type("\x1b");
  ASSERT_TRUE(child.read_until("\r\n", 5000));
  ASSERT_TRUE(child.read_until("got 45 113 3 13 27 \r\n"));
  EXPECT_EQ(child.wait(), 3);
  EXPECT_TRUE(child.terminal_as_found());
  EXPECT_EQ(child.output, "ready\r\ngot 45 113 3 13 27 \r\n");
}

TEST(TtyHost, PeekFindsATypedKey) {
  PtyChild child;
  child.start([] {
    start_host();
    host_printf("ready");
    char key = 0;
    while ((key = host_peek_key()) == 0) {
    }
    host_printf(" peeked %c", key);
    host_exit(0);
  });
  ASSERT_TRUE(child.read_until("ready"));
  child.type("k");
  EXPECT_TRUE(child.read_until("peeked k"));
  EXPECT_EQ(child.wait(), 0);
}

void wait_for_ever() {
  start_host();
  host_printf("ready");
  for (;;) host_get_key();
}

TEST(TtyHost, TermAndHupSignalsEndInOrder) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    PtyChild child;
    child.start(wait_for_ever);
    ASSERT_TRUE(child.read_until("ready"));
    kill(child.pid, signal_number);
    EXPECT_EQ(child.wait(2000), 0);
    EXPECT_EQ(child.reason(), "handler (hang-up)");
    EXPECT_TRUE(child.terminal_as_found());
  }
}

TEST(TtyHost, TheLineClosedIsAHangUp) {
  PtyChild child;
  child.start(wait_for_ever);
  ASSERT_TRUE(child.read_until("ready"));
  close(child.master);
  child.master = -1;
  EXPECT_EQ(child.wait(2000), 0);
  EXPECT_EQ(child.reason(), "handler (hang-up)");
}

TEST(TtyHost, AFatalSignalStillGivesTheTerminalBack) {
  PtyChild child;
  child.start(wait_for_ever);
  ASSERT_TRUE(child.read_until("ready"));
  ASSERT_TRUE(child.terminal_raw());
  kill(child.pid, SIGQUIT);
  EXPECT_EQ(child.wait(2000), 128 + SIGQUIT);
  EXPECT_TRUE(child.terminal_as_found());
  EXPECT_EQ(child.reason(), "");
}

TEST(TtyHost, EndOfInputOnAPipe) {
  int keys[2], out[2], reasons[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(reasons), 0);
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(keys[0], 0);
    dup2(out[1], 1);
    close(keys[1]);
    close(out[0]);
    handler_fd = reasons[1];
    start_host();
    host_printf("%c", host_get_key());
    host_get_key();
    _exit(99);
  }
  close(keys[0]);
  close(out[1]);
  close(reasons[1]);
  ASSERT_EQ(write(keys[1], "z", 1), 1);
  close(keys[1]);
  int status = -1;
  ASSERT_TRUE(wait_for_child(pid, 2000, &status));
  EXPECT_EQ(status, 0);
  char buffer[64];
  ssize_t n = read(out[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "z");
  n = read(reasons[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "handler (hang-up)");
  close(out[0]);
  close(reasons[0]);
}

// A terminal that stops reading holds the door only as long as the rules say: until
// output has been stalled for the stall limit (shortened here), until the caller's
// time runs out meanwhile, or until the BBS's signal. Each way the session ends in
// order and the terminal is given back as it was found, blocking again.
TEST(TtyHost, ATerminalThatStopsReadingHoldsTheDoorOnlyAsLongAsTheRulesSay) {
  struct Case {
    const char *name;
    uint32_t stall_ms;
    uint64_t time_limit_ms;
    int signal_number;
    const char *reason;
  };
  const Case cases[] = {
      {"stalled for the stall limit", 300, 0, 0, "handler (hang-up)"},
      {"the time runs out while the output waits", HOST_SEND_STALL_MS, 1000, 0, "handler (time limit)"},
      {"the BBS ends the door", HOST_SEND_STALL_MS, 0, SIGTERM, "handler (hang-up)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PtyChild child;
    child.start([&c] {
      start_host(c.stall_ms);
      host_start_limits(c.time_limit_ms, 0);
      host_printf("ready");
      host_get_key();
      // Screens without end, as a long List sends them.
      const std::string line(100, 'x');
      for (;;) {
        host_printf("%s\r\n", line.c_str());
        host_peek_key();
      }
    });
    ASSERT_TRUE(child.read_until("ready"));
    child.type("k");  // and from here on nothing is read
    if (c.signal_number != 0) {
      usleep(300 * 1000);
      kill(child.pid, c.signal_number);
    }
    EXPECT_EQ(child.wait(5000), 0);
    EXPECT_EQ(child.reason(), c.reason);
    EXPECT_TRUE(child.terminal_as_found());
    EXPECT_EQ(fcntl(child.slave, F_GETFL) & O_NONBLOCK, 0);
  }
}

// The caller's limits on the real host: the door's notices appear at a key wait
// on a line of their own, and the door's colour is back after them.
TEST(TtyHostLimits, NoticeOnItsOwnLineAndTheColourBack) {
  PtyChild child;
  child.start([] {
    start_host();
    host_start_limits(100000, 0);  // less than five minutes: the notice at once
    host_set_attr(0x1F);           // white on blue
    host_printf("before");
    host_get_key();
    host_printf("after");
    host_exit(0);
  });
  ASSERT_TRUE(child.read_until("minute left."));
  child.type("k");
  ASSERT_TRUE(child.read_until("after"));
  EXPECT_EQ(child.wait(), 0);
  Screen s = render_screen(child.output);
  EXPECT_EQ(s.row(0), "before");
  // 1 minute 40 seconds: one whole minute, never two.
  EXPECT_EQ(s.row(1), "Your time is nearly up: 1 minute left.");
  EXPECT_EQ(s.cell(1, 0).fg, 14);
  EXPECT_EQ(s.cell(1, 0).bg, 0);
  EXPECT_EQ(s.row(2), "after");
  EXPECT_EQ(s.cell(2, 0).fg, 15);
  EXPECT_EQ(s.cell(2, 0).bg, 1);
}

// A notice longer than the caller's screen is wide is broken at blanks, each line
// one short of the width: the terminal wraps none of it.
TEST(TtyHostLimits, NoticeFitsTheScreensWidth) {
  struct Case {
    uint16_t columns;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {40, {"Are you still there? Press a key within", "60 seconds, or the door closes."}},
      {60, {"Are you still there? Press a key within 60 seconds, or the", "door closes."}},
      {80, {"Are you still there? Press a key within 60 seconds, or the door closes."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    PtyChild child;
    const uint16_t columns = c.columns;
    child.start([columns] {
      start_host();
      host_set_caller_columns(columns);
      host_start_limits(0, 1);
      host_printf("ready");
      host_get_key();
      host_exit(0);
    });
    ASSERT_TRUE(child.read_until("closes.\r\n"));
    child.type("k");
    EXPECT_EQ(child.wait(), 0);
    Screen s = render_screen(child.output, 24, columns > 0 ? columns : 80);
    EXPECT_EQ(s.row(0), "ready");
    for (size_t i = 0; i < c.rows.size(); i++) EXPECT_EQ(s.row(int(1 + i)), c.rows[i]) << s.text();
    EXPECT_EQ(s.row(int(1 + c.rows.size())), "");
  }
}

TEST(TtyHostLimits, TimeRunsOutAtAWaitAndWhileBusy) {
  for (bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "busy, polling for keys" : "waiting for a key");
    PtyChild child;
    child.start([busy] {
      start_host();
      host_start_limits(300, 0);
      host_printf("ready");
      if (busy) {
        for (;;) host_peek_key();
      }
      for (;;) host_get_key();
    });
    ASSERT_TRUE(child.read_until("ready"));
    EXPECT_EQ(child.wait(5000), 0);
    EXPECT_EQ(child.reason(), "handler (time limit)");
    EXPECT_TRUE(child.read_until("Your time is up. Goodbye!"));
    EXPECT_TRUE(child.terminal_as_found());
  }
}

TEST(TtyHostLimits, IdleWarnsOnceAndAKeyStartsTheCountAgain) {
  PtyChild child;
  child.start([] {
    start_host();
    host_start_limits(0, 1);
    host_printf("ready");
    for (;;) host_printf("[%c]", host_get_key());
  });
  ASSERT_TRUE(child.read_until("ready"));
  const std::string warning = "Are you still there?";
  ASSERT_TRUE(child.read_until(warning));
  child.type("k");
  ASSERT_TRUE(child.read_until("[k]"));
  size_t after_key = child.output.size();
  ASSERT_TRUE(child.read_until(warning, 5000, after_key)) << testing::PrintToString(child.output);
  // One warning before the key, one after it.
  size_t first = child.output.find(warning);
  size_t second = child.output.find(warning, after_key);
  EXPECT_LT(first, after_key);
  EXPECT_NE(second, std::string::npos);
  EXPECT_EQ(child.output.find(warning, first + 1), second);
  kill(child.pid, SIGTERM);
  EXPECT_EQ(child.wait(2000), 0);
  EXPECT_EQ(child.reason(), "handler (hang-up)");
}

}  // namespace
