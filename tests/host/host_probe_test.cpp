// The start-up questions to the terminal: what is sent, what an answer means,
// and the keys around the answers, through the scripted caller.
#include "host/host_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/host_start.h"
#include "script_caller.h"
#include "screen/host_services.h"

namespace {

using namespace host_test;

TEST(HostProbe, WhatAnAnswerMeans) {
  HostCharset charset = HOST_CHARSET_CP437;
  EXPECT_TRUE(host_probe_charset_of_column(2, &charset));
  EXPECT_EQ(charset, HOST_CHARSET_UTF8);
  EXPECT_TRUE(host_probe_charset_of_column(3, &charset));
  EXPECT_EQ(charset, HOST_CHARSET_CP437);
  for (uint16_t column : {0, 1, 4, 80})
    EXPECT_FALSE(host_probe_charset_of_column(column, &charset)) << column;
  EXPECT_EQ(host_probe_lines_of_row(30), 30);
  EXPECT_EQ(host_probe_lines_of_row(10), 10);
  // Fewer than 10 rows is no caller's screen: a client that answers "1x1".
  EXPECT_EQ(host_probe_lines_of_row(9), 0);
  EXPECT_EQ(host_probe_lines_of_row(1), 0);
  EXPECT_EQ(host_probe_lines_of_row(998), 998);
  EXPECT_EQ(host_probe_lines_of_row(999), 0);  // the terminal did not stop at its last line
  EXPECT_EQ(host_probe_lines_of_row(0), 0);
}

TEST(HostProbe, TheQuestions) {
  char out[64];
  size_t n = host_probe_question(true, false, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "\r\xC3\xA9\x1b[6n");
  n = host_probe_question(true, true, out, sizeof out);
  EXPECT_EQ(std::string(out, n),
            "\r\xC3\xA9\x1b[6n\x1b"
            "7\x1b[999;999H\x1b[6n");
  n = host_probe_question(false, true, out, sizeof out);
  EXPECT_EQ(std::string(out, n),
            "\x1b"
            "7\x1b[999;999H\x1b[6n");
  EXPECT_EQ(host_probe_question(true, true, out, 8), 0u);  // does not fit
}

// The answers are found behind and between the caller's keys, which stay for the
// program in order; the test's line is erased.
TEST(HostProbe, AnswersAmongTypedKeys) {
  struct Case {
    const char *name;
    bool ask_lines;
    std::string typed;
    bool answered;
    HostCharset charset;
    uint16_t lines;
    std::string keys_left;
    std::string erase;
  };
  const Case cases[] = {
      {"UTF-8", false, "\x1b[5;2R", true, HOST_CHARSET_UTF8, 0, "", "\x1b[5;1H\x1b[K"},
      {"CP437 behind keys", false, "ab\x1b[7;3Rc", true, HOST_CHARSET_CP437, 0, "abc", "\x1b[7;1H\x1b[K"},
      {"both answers", true, "x\x1b[1;2Ry\x1b[40;80Rz", true, HOST_CHARSET_UTF8, 40, "xyz",
       "\x1b[1;1H\x1b[K"},
      {"an odd column decides nothing", false, "\x1b[1;9R", false, HOST_CHARSET_UTF8, 0, "",
       "\x1b[1;1H\x1b[K"},
      {"no answer", true, "q", false, HOST_CHARSET_UTF8, 0, "q",
       "\x1b"
       "8\r\x1b[K"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The key after the last one the test looks for ends the script's input.
    Script script(c.typed);
    HostProbe probe = {};
    probe.ask_charset = true;
    probe.ask_lines = c.ask_lines;
    host_probe_terminal(&probe, 50);
    EXPECT_EQ(probe.charset_answered, c.answered);
    if (c.answered) {
      EXPECT_EQ(probe.charset, c.charset);
    }
    EXPECT_EQ(probe.lines, c.lines);
    std::string left;
    while (char key = host_peek_key()) left += key;
    EXPECT_EQ(left, c.keys_left);
    std::string sent = script.sent();
    ASSERT_GE(sent.size(), c.erase.size());
    EXPECT_EQ(sent.substr(sent.size() - c.erase.size()), c.erase);
  }
}

// Answers that are not true: a row of no screen, or the cursor not moved by
// the move to row 999; each is no length, and said to be unusable.
TEST(HostProbe, FalseAnswersAreNoAnswer) {
  struct Case {
    const char *name;
    std::string typed;
    bool charset_unusable;
    uint16_t lines;
    bool lines_unusable;
  };
  const Case cases[] = {
      {"row 1", "\x1b[1;2R\x1b[1;80R", false, 0, true},
      {"row 0", "\x1b[0;2R\x1b[0;1R", false, 0, true},
      {"the same row twice", "\x1b[12;2R\x1b[12;80R", false, 0, true},
      {"a row above the first", "\x1b[30;2R\x1b[20;80R", false, 0, true},
      {"nine rows", "\x1b[1;2R\x1b[9;80R", false, 0, true},
      {"ten rows", "\x1b[1;2R\x1b[10;80R", false, 10, false},
      {"an odd column", "\x1b[1;7R\x1b[40;80R", true, 40, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.typed);
    HostProbe probe = {};
    probe.ask_charset = true;
    probe.ask_lines = true;
    host_probe_terminal(&probe, 50);
    EXPECT_EQ(probe.charset_answered, !c.charset_unusable);
    EXPECT_EQ(probe.charset_unusable, c.charset_unusable);
    EXPECT_EQ(probe.lines, c.lines);
    EXPECT_EQ(probe.lines_unusable, c.lines_unusable);
  }
}

TEST(HostProbe, TheLogLine) {
  char line[160];
  HostProbe probe = {};
  probe.ask_charset = true;
  probe.charset_answered = true;
  probe.waited_ms = 3;
  host_probe_describe(&probe, HOST_CHARSET_UTF8, 24, line, sizeof line);
  EXPECT_STREQ(line, "Terminal: UTF-8 (answered) in 3 ms");
  probe.charset_answered = false;
  probe.ask_lines = true;
  probe.waited_ms = 500;
  host_probe_describe(&probe, HOST_CHARSET_CP437, 24, line, sizeof line);
  EXPECT_STREQ(line, "Terminal: CP437 (no answer), 24 lines (no answer) in 500 ms");
  probe.ask_charset = false;
  probe.lines = 50;
  host_probe_describe(&probe, HOST_CHARSET_CP437, 50, line, sizeof line);
  EXPECT_STREQ(line, "Terminal: CP437 (--charset), 50 lines (answered) in 500 ms");
  probe.ask_charset = true;
  probe.charset_unusable = true;
  probe.lines = 0;
  probe.lines_unusable = true;
  host_probe_describe(&probe, HOST_CHARSET_CP437, 24, line, sizeof line);
  EXPECT_STREQ(line, "Terminal: CP437 (unusable answer), 24 lines (unusable answer) in 500 ms");
}

}  // namespace
