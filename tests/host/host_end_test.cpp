// The host's check for the end during a long wait of the door's own (a lock another
// program holds): a stop signal or the end of input ends the session in order, keys
// typed meanwhile are kept, and inside the hang-up handler the check ends nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "host/host_core.h"
#include "host/host_start.h"
#include "screen/host_services.h"
#include "support/process.h"

namespace {

int report_fd = -1;

void report(const std::string &text) {
  if (write(report_fd, text.data(), text.size()) < 0) _exit(9);
}

// The hang-up handler: says why, and what the check answers while the session ends.
void handler(void *, const char *reason) {
  report(std::string("handler") + reason + (host_core_end_if_gone() ? " check:on" : " check:ending"));
}

// A door that waits the way a save under another program's lock does.
[[noreturn]] void wait_like_a_locked_save(int rounds_before_key) {
  HostSettings settings = {HOST_CHARSET_UTF8, "/dev/null", 0, 0};
  tty_host_start(0, 1, &settings);
  host_set_hangup_handler(handler, nullptr);
  report("waiting;");
  for (int i = 0; rounds_before_key < 0 || i < rounds_before_key; i++) {
    if (!host_core_end_if_gone()) report("check ended nothing;");
    usleep(10 * 1000);
  }
  report(std::string("key ") + host_get_key() + ";");
  host_exit(3);
}

struct Child {
  pid_t pid = -1;
  int keys = -1, reports = -1, screen = -1;
  std::string seen;

  void start(int rounds_before_key) {
    int k[2], r[2], out[2];
    ASSERT_EQ(pipe(k), 0);
    ASSERT_EQ(pipe(r), 0);
    ASSERT_EQ(pipe(out), 0);
    fflush(nullptr);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(k[0], 0);
      dup2(out[1], 1);
      close(k[1]);
      close(r[0]);
      close(out[0]);
      report_fd = r[1];
      wait_like_a_locked_save(rounds_before_key);
    }
    close(k[0]);
    close(r[1]);
    close(out[1]);
    screen = out[0];  // kept open, not looked at
    keys = k[1];
    reports = r[0];
  }
  bool read_until(const std::string &text) {
    long long deadline = monotonic_ms() + 5000;
    while (seen.find(text) == std::string::npos && monotonic_ms() < deadline) {
      char buffer[256];
      ssize_t n = read(reports, buffer, sizeof buffer);
      if (n <= 0) return seen.find(text) != std::string::npos;
      seen.append(buffer, size_t(n));
    }
    return seen.find(text) != std::string::npos;
  }
  int wait() {
    int status = -1;
    if (!wait_for_child(pid, 5000, &status)) return -1;
    pid = -1;
    return status;
  }
  ~Child() {
    if (pid > 0) kill_child(pid);
    if (keys >= 0) close(keys);
    if (reports >= 0) close(reports);
    if (screen >= 0) close(screen);
  }
};

TEST(HostEnd, AStopSignalEndsTheWaitInOrder) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    Child child;
    child.start(-1);
    ASSERT_TRUE(child.read_until("waiting;"));
    ASSERT_EQ(kill(child.pid, signal_number), 0);
    EXPECT_EQ(child.wait(), 0);
    child.read_until("check:");
    EXPECT_EQ(child.seen, "waiting;handler (hang-up) check:ending");
  }
}

TEST(HostEnd, TheLineDroppingEndsTheWait) {
  Child child;
  child.start(-1);
  ASSERT_TRUE(child.read_until("waiting;"));
  close(child.keys);
  child.keys = -1;
  EXPECT_EQ(child.wait(), 0);
  child.read_until("check:");
  EXPECT_EQ(child.seen, "waiting;handler (hang-up) check:ending");
}

TEST(HostEnd, KeysTypedDuringTheWaitAreKept) {
  Child child;
  child.start(30);
  ASSERT_TRUE(child.read_until("waiting;"));
  ASSERT_EQ(write(child.keys, "k", 1), 1);
  EXPECT_EQ(child.wait(), 3);
  child.read_until("key k;");
  EXPECT_EQ(child.seen, "waiting;key k;");
}

}  // namespace
