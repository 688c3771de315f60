// The BBS log: the line format, control characters, and whole lines from many
// writers at once.
#include "host/host_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <csignal>
#include <vector>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>

#include "host/host_start.h"
#include "screen/host_services.h"
#include "support/dbf_builder.h"

namespace {

struct tm sample_time() {
  struct tm when = {};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 7;
  when.tm_min = 8;
  when.tm_sec = 9;
  return when;
}

// The line of node 3 (process 4711 where node is 0).
std::string line_for(const std::string &text, size_t capacity = HOST_LOG_LINE_MAX, uint32_t node = 3) {
  struct tm when = sample_time();
  std::string out(capacity, '\xAA');
  size_t n = host_log_line(out.data(), capacity, &when, node, 4711, text.c_str());
  EXPECT_EQ(out[n], '\0');
  return out.substr(0, n);
}

TEST(HostLog, LineFormat) {
  struct Case {
    const char *name;
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {"plain", "ROWLEX > Open PHONES.DBF", "2024-03-05 07:08:09 [node 3] ROWLEX > Open PHONES.DBF\n"},
      {"empty", "", "2024-03-05 07:08:09 [node 3] \n"},
      {"newline inside", "a\nb", "2024-03-05 07:08:09 [node 3] a?b\n"},
      {"every control", "\x01\x09\x0d\x1b[2J\x7f", "2024-03-05 07:08:09 [node 3] ????[2J?\n"},
      {"CP437 letters as UTF-8", "M\x81ller \xB3", "2024-03-05 07:08:09 [node 3] Müller │\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_for(c.text), c.line);
  }
  // Without a node from the drop file, the process tells the callers apart; the
  // text from ROWLEX on is the same either way.
  EXPECT_EQ(line_for("ROWLEX ! Rec 2 EDITed", HOST_LOG_LINE_MAX, 0),
            "2024-03-05 07:08:09 [pid 4711] ROWLEX ! Rec 2 EDITed\n");
  EXPECT_EQ(line_for("ROWLEX ! Rec 2 EDITed", HOST_LOG_LINE_MAX, 65535),
            "2024-03-05 07:08:09 [node 65535] ROWLEX ! Rec 2 EDITed\n");
  // The longest prefix fits the room set aside for it.
  struct tm when = sample_time();
  char out[HOST_LOG_LINE_MAX];
  EXPECT_LE(host_log_line(out, sizeof out, &when, 0, 9223372036854775807L, ""),
            static_cast<size_t>(HOST_LOG_PREFIX_MAX) + 1);
}

TEST(HostLog, LongTextIsCutAtACharacterAndTheLineStillEnds) {
  std::string text(100, '\x81');  // two bytes each in UTF-8
  const size_t prefix = sizeof "2024-03-05 07:08:09 [node 3] " - 1;
  std::string line = line_for(text, prefix + 2 * 10 + 2);
  EXPECT_EQ(line, "2024-03-05 07:08:09 [node 3] " + std::string("üüüüüüüüüü") + "\n");
  EXPECT_EQ(line_for(text, prefix + 2 * 10 + 1), "2024-03-05 07:08:09 [node 3] üüüüüüüüü\n");
}

TEST(HostLog, ManyWritersNeverMixInsideALine) {
  TempDir dir;
  std::string path = dir.file("shared.log");
  const int writers = 6, lines = 300;
  for (int w = 0; w < writers; w++) {
    if (fork() == 0) {
      int fd = host_log_open(path.c_str());
      if (fd < 0) _exit(1);
      for (int i = 0; i < lines; i++) {
        std::string text = "node " + std::to_string(w) + " line " + std::to_string(i) + " " +
                           std::string(200 + (i * 37) % 300, static_cast<char>('a' + w));
        std::string line = text + "\n";
        if (!host_log_append(fd, line.data(), line.size())) _exit(1);
      }
      _exit(0);
    }
  }
  for (int w = 0; w < writers; w++) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(read_file(path));
  std::regex shape("node ([0-9]) line ([0-9]+) ([a-z])+");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line.substr(0, 60);
    int w = std::stoi(m[1]);
    EXPECT_EQ(line.find_first_not_of(static_cast<char>('a' + w), line.rfind(' ') + 1), std::string::npos);
    count++;
  }
  EXPECT_EQ(count, writers * lines);
}

TEST(HostLog, ThroughTheHost) {
  TempDir dir;
  std::string path = dir.file("bbs.log");
  ASSERT_TRUE(write_file(path, "earlier line\n"));
  HostSettings settings = {HOST_CHARSET_UTF8, path.c_str(), 0, 0};
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  script_host_start("", 0, fileno(out), &settings);
  time_t before = time(nullptr);
  host_log("%s > Open %s", "ROWLEX", "T.DBF");
  host_log("%s ? Searched '%s' %-7s", "ROWLEX", "a\rb", "(2)");
  time_t after = time(nullptr);
  fclose(out);

  std::string log = read_file(path);
  std::regex shape(
      "earlier line\n"
      "([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) \\[pid ([0-9]+)\\] ROWLEX > Open T\\.DBF\n"
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} \\[pid [0-9]+\\] ROWLEX \\? Searched 'a\\?b' \\(2\\)    \n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, shape)) << log;
  // The stamp is the local time of the call.
  struct tm when = {};
  ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &when), nullptr);
  when.tm_isdst = -1;
  time_t stamp = mktime(&when);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(m[2].str(), std::to_string(getpid()));  // no node given: the process

  // With the drop file's node, the node.
  ASSERT_TRUE(write_file(path, ""));
  settings.log_node = 7;
  out = tmpfile();
  ASSERT_NE(out, nullptr);
  script_host_start("", 0, fileno(out), &settings);
  host_log("%s > Open %s", "ROWLEX", "T.DBF");
  fclose(out);
  EXPECT_TRUE(
      std::regex_match(read_file(path), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} \\[node 7\\] "
                                                   "ROWLEX > Open T\\.DBF\n")))
      << read_file(path);
}

TEST(HostLog, ALogThatCannotBeOpenedCostsOnlyTheLine) {
  TempDir dir;
  std::string path = dir.file("no/such/dir/bbs.log");
  HostSettings settings = {HOST_CHARSET_UTF8, path.c_str(), 0, 0};
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  script_host_start("x", 1, fileno(out), &settings);
  host_log("%s", "lost");
  EXPECT_EQ(host_get_key(), 'x');  // the session goes on
  fclose(out);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

// Every line in the log is whole, one to a line, each of the given texts in order.
void expect_whole_lines(const std::string &log, const std::vector<std::string> &texts) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the log ends in a cut line:\n" << log;
    lines.push_back(log.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), texts.size()) << log;
  for (size_t i = 0; i < texts.size(); i++) EXPECT_EQ(lines[i], texts[i]) << "line " << i + 1;
}

// A line of exactly 40 bytes with its "\n".
std::string forty(int number) {
  char text[41];
  snprintf(text, sizeof text, "2024-03-05 07:08:09 ROWLEX + Rec %6d\n", number);
  return text;
}

// The door run under a file-size limit (as a disk that fills up): a line that
// does not fit goes out again, so the next one, once there is room, starts whole
// on its own line. Run in a child that may lower its limit.
TEST(HostLog, ALineCutByALimitIsTakenOutAndTheNextStartsWhole) {
  TempDir dir;
  std::string path = dir.file("bbs.log");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    struct rlimit old;
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) _exit(10);
    int fd = host_log_open(path.c_str());
    if (fd < 0) _exit(11);
    struct rlimit small = {100, old.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(12);
    if (!host_log_append(fd, forty(1).data(), 40)) _exit(13);
    if (!host_log_append(fd, forty(2).data(), 40)) _exit(14);
    if (host_log_append(fd, forty(3).data(), 40)) _exit(15);  // only 20 bytes would fit
    if (host_log_append(fd, forty(4).data(), 40)) _exit(16);
    if (setrlimit(RLIMIT_FSIZE, &old) != 0) _exit(17);  // room again
    if (!host_log_append(fd, forty(5).data(), 40)) _exit(18);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string a = forty(1), b = forty(2), c = forty(5);
  expect_whole_lines(read_file(path), {a.substr(0, 39), b.substr(0, 39), c.substr(0, 39)});
}

// A cut line that stands at the end of the log (another program's, or one this
// door could not take out again) is never continued by the next line.
TEST(HostLog, ALineCutElsewhereIsNotContinued) {
  TempDir dir;
  std::string path = dir.file("bbs.log");
  ASSERT_TRUE(write_file(path, "whole line\n2026-12-22"));
  int fd = host_log_open(path.c_str());
  ASSERT_GE(fd, 0);
  std::string line = forty(58);
  EXPECT_TRUE(host_log_append(fd, line.data(), line.size()));
  EXPECT_TRUE(host_log_append(fd, line.data(), line.size()));
  close(fd);
  expect_whole_lines(read_file(path), {"whole line", "2026-12-22", line.substr(0, 39), line.substr(0, 39)});

  // A log that may only be appended to is still written.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    fd = host_log_open(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(host_log_append(fd, line.data(), line.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(read_file(path).size(), std::string("whole line\n2026-12-22\n").size() + 3 * 40);
  }
}

// A log that takes nothing (a FIFO whose reader stopped): a line waits for it a
// moment at most, and not at all once the door is to end; a line the log does take
// still goes in then (the Close line of a door ending on a signal).
TEST(HostLog, ALogThatTakesNothingIsWaitedForAMomentAtMost) {
  TempDir dir;
  std::string path = dir.file("bbs.fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  int fd = host_log_open(path.c_str());  // no reader: the open does not wait for one
  ASSERT_GE(fd, 0);
  int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string filler(4096, 'x');
  while (write(fd, filler.data(), filler.size()) > 0) {
  }
  std::string line = forty(7);
  errno = 0;
  EXPECT_FALSE(host_log_append(fd, line.data(), line.size(), 100));
  EXPECT_EQ(errno, EAGAIN);
  volatile sig_atomic_t stop = 1;
  errno = 0;
  EXPECT_FALSE(host_log_append(fd, line.data(), line.size(), 1 << 30, &stop));
  EXPECT_EQ(errno, EINTR);
  // The reader takes a little: room for the line, which goes in although the door
  // is ending.
  char buffer[4096];
  ASSERT_EQ(read(reader, buffer, sizeof buffer), ssize_t(sizeof buffer));
  EXPECT_TRUE(host_log_append(fd, line.data(), line.size(), 0, &stop));
  std::string rest;
  ssize_t n;
  while ((n = read(reader, buffer, sizeof buffer)) > 0) rest.append(buffer, size_t(n));
  EXPECT_EQ(rest.size() % 4096, line.size());
  EXPECT_EQ(rest.substr(rest.size() - line.size()), line);
  close(reader);
  close(fd);
}

// A real file system that fills up: a small tmpfs mounted in a mount namespace of
// a child (needs the right to mount; skipped without it). The session goes on
// through the host while the log is full, and the log holds only whole lines.
TEST(HostLog, WholeLinesOnAFullFileSystem) {
  TempDir dir;
  std::string mount_point = dir.file("small");
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  std::string report = dir.file("report");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=8k") != 0) _exit(77);
    std::string log = mount_point + "/bbs.log";
    std::string filler = mount_point + "/filler";
    // One page of the two is taken: the log has the other.
    if (!write_file(filler, std::string(4096, 'f'))) _exit(20);
    HostSettings settings = {HOST_CHARSET_UTF8, log.c_str(), 2, 0};
    FILE *out = tmpfile();
    if (!out) _exit(21);
    script_host_start("xy", 2, fileno(out), &settings);
    for (int i = 1; i <= 150; i++) host_log("ROWLEX + Rec %d ADDed", i);
    if (host_get_key() != 'x') _exit(22);  // the session goes on
    if (unlink(filler.c_str()) != 0) _exit(23);
    host_log("ROWLEX < Close %s", "PHONES.DBF");
    if (host_get_key() != 'y') _exit(24);
    // The log's bytes to the parent, outside the namespace.
    if (!write_file(report, read_file(log))) _exit(25);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no right to mount a small file system";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string log = read_file(report);
  std::regex shape("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} \\[node 2\\] ROWLEX \\+ Rec ([0-9]+) ADDed");
  std::string line;
  int expected = 1;
  bool closed = false;
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "cut last line: " << log.substr(start);
    line = log.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (std::regex_match(line, m, shape)) {
      EXPECT_FALSE(closed) << line;
      EXPECT_EQ(std::stoi(m[1]), expected) << line;  // no line lost in the middle
      expected++;
    } else {
      EXPECT_NE(line.find("] ROWLEX < Close PHONES.DBF"), std::string::npos) << "not whole: " << line;
      EXPECT_FALSE(closed);
      closed = true;
    }
  }
  EXPECT_TRUE(closed) << "the line after the disk had room again is missing";
  EXPECT_GT(expected, 10);   // the log took lines until it was full...
  EXPECT_LT(expected, 150);  // ...and then no more
}

}  // namespace
