// The BBS log: the line format, control characters, and whole lines from many
// writers at once.
#include "host/host_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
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

std::string line_for(const std::string &text, size_t capacity = HOST_LOG_LINE_MAX) {
  struct tm when = sample_time();
  std::string out(capacity, '\xAA');
  size_t n = host_log_line(out.data(), capacity, &when, text.c_str());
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
      {"plain", "ROWLEX > Open PHONES.DBF", "2024-03-05 07:08:09 ROWLEX > Open PHONES.DBF\n"},
      {"empty", "", "2024-03-05 07:08:09 \n"},
      {"newline inside", "a\nb", "2024-03-05 07:08:09 a?b\n"},
      {"every control", "\x01\x09\x0d\x1b[2J\x7f", "2024-03-05 07:08:09 ????[2J?\n"},
      {"CP437 letters as UTF-8", "M\x81ller \xB3", "2024-03-05 07:08:09 Müller │\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_for(c.text), c.line);
  }
}

TEST(HostLog, LongTextIsCutAtACharacterAndTheLineStillEnds) {
  std::string text(100, '\x81');  // two bytes each in UTF-8
  std::string line = line_for(text, 20 + 2 * 10 + 2);
  EXPECT_EQ(line, "2024-03-05 07:08:09 " + std::string("üüüüüüüüüü") + "\n");
  EXPECT_EQ(line_for(text, 20 + 2 * 10 + 1), "2024-03-05 07:08:09 üüüüüüüüü\n");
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
  HostSettings settings = {HOST_CHARSET_UTF8, path.c_str()};
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  script_host_start("", 0, fileno(out), &settings);
  time_t before = time(nullptr);
  host_log(0, "%s > Open %s", "ROWLEX", "T.DBF");
  host_log(0, "%s ? Searched '%s' %-7s", "ROWLEX", "a\rb", "(2)");
  time_t after = time(nullptr);
  fclose(out);

  std::string log = read_file(path);
  std::regex shape(
      "earlier line\n"
      "([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}) ROWLEX > Open T\\.DBF\n"
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} ROWLEX \\? Searched 'a\\?b' \\(2\\)    \n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, shape)) << log;
  // The stamp is the local time of the call.
  struct tm when = {};
  ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &when), nullptr);
  when.tm_isdst = -1;
  time_t stamp = mktime(&when);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
}

TEST(HostLog, ALogThatCannotBeOpenedCostsOnlyTheLine) {
  TempDir dir;
  std::string path = dir.file("no/such/dir/bbs.log");
  HostSettings settings = {HOST_CHARSET_UTF8, path.c_str()};
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  script_host_start("x", 1, fileno(out), &settings);
  host_log(0, "%s", "lost");
  EXPECT_EQ(host_get_key(), 'x');  // the session goes on
  fclose(out);
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

}  // namespace
