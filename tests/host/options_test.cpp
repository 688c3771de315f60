// The host's command-line options.
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  HostOptionsResult result;
  HostOptions options;
  std::string error;
};

Parsed parse(std::vector<std::string> words, HostEnvironment env = {"alice", 40, true}) {
  words.insert(words.begin(), "rowlex");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parsed p{};
  char error[256] = "untouched";
  p.result = host_options_parse(static_cast<int>(words.size()), argv.data(), &env, &p.options, error,
                                sizeof error);
  p.error = error;
  return p;
}

TEST(HostOptions, Defaults) {
  Parsed p = parse({"PHONES"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN);
  EXPECT_STREQ(p.options.user, "alice");
  EXPECT_EQ(p.options.lines, 40);
  EXPECT_STREQ(p.options.bbs, "Local BBS");
  EXPECT_STREQ(p.options.sysop, "alice");
  EXPECT_STREQ(p.options.log_path, "rowlex.log");
  EXPECT_EQ(p.options.charset, HOST_CHARSET_UTF8);
  EXPECT_EQ(p.options.first_word, 1);
  EXPECT_EQ(p.error, "");

  Parsed bare = parse({"PHONES"}, {nullptr, 0, false});
  EXPECT_STREQ(bare.options.user, "Sysop");
  EXPECT_STREQ(bare.options.sysop, "Sysop");
  EXPECT_EQ(bare.options.lines, 24);
  EXPECT_EQ(bare.options.charset, HOST_CHARSET_CP437);

  EXPECT_STREQ(parse({"T"}, {"", 0, true}).options.user, "Sysop");
  EXPECT_EQ(parse({"T"}, {"bob", 5000, true}).options.lines, 24);  // no such terminal
}

TEST(HostOptions, EachOption) {
  Parsed p = parse({"--user", "Carol King", "--lines", "50", "--bbs", "The Board", "--sysop",
                    "Dave", "--log", "/tmp/x.log", "--charset", "cp437", "TABLE", "add", "edit"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
  EXPECT_STREQ(p.options.user, "Carol King");
  EXPECT_EQ(p.options.lines, 50);
  EXPECT_STREQ(p.options.bbs, "The Board");
  EXPECT_STREQ(p.options.sysop, "Dave");
  EXPECT_STREQ(p.options.log_path, "/tmp/x.log");
  EXPECT_EQ(p.options.charset, HOST_CHARSET_CP437);
  EXPECT_EQ(p.options.first_word, 13);

  // The sysop defaults to the caller named on the command line.
  EXPECT_STREQ(parse({"--user=Eve", "T"}).options.sysop, "Eve");
  EXPECT_EQ(parse({"--charset=UTF8", "T"}, {nullptr, 0, false}).options.charset, HOST_CHARSET_UTF8);
  EXPECT_EQ(parse({"--charset", "utf-8", "T"}, {nullptr, 0, false}).options.charset, HOST_CHARSET_UTF8);
  EXPECT_EQ(parse({"--lines=0", "T"}).options.lines, 0);
  EXPECT_EQ(parse({"--lines=999", "T"}).options.lines, 999);
  // A value may itself start with "--".
  EXPECT_STREQ(parse({"--user", "--odd--", "T"}).options.user, "--odd--");
}

TEST(HostOptions, NamesRegardlessOfCase) {
  Parsed p = parse({"--USER", "Zed", "--Lines=30", "--ChArSeT", "CP437", "t"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
  EXPECT_STREQ(p.options.user, "Zed");
  EXPECT_EQ(p.options.lines, 30);
  EXPECT_EQ(p.options.charset, HOST_CHARSET_CP437);
  EXPECT_EQ(parse({"--HELP"}).result, HOST_OPTIONS_HELP);
  EXPECT_EQ(parse({"--Version"}).result, HOST_OPTIONS_VERSION);
}

TEST(HostOptions, TheFirstWordThatIsNoOptionIsThePath) {
  struct Case {
    std::vector<std::string> words;
    int first_word;
  };
  const Case cases[] = {
      {{}, 1},
      {{"--user", "x"}, 3},
      {{"T", "--user", "x"}, 1},  // options after the path are the module's words
      {{"-x", "T"}, 1},
      {{"--", "--odd-name"}, 2},
      {{"--lines", "30", "--", "T"}, 4},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.words);
    EXPECT_EQ(p.result, HOST_OPTIONS_RUN);
    EXPECT_EQ(p.options.first_word, c.first_word) << testing::PrintToString(c.words);
  }
}

TEST(HostOptions, ErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  const Case cases[] = {
      {{"--colour", "T"}, "rowlex: unknown option '--colour'"},
      {{"--us", "x", "T"}, "rowlex: unknown option '--us'"},
      {{"--user"}, "rowlex: missing value for option '--user'"},
      {{"--lines=abc", "T"}, "rowlex: bad value 'abc' for --lines (0 to 999)"},
      {{"--lines", "1000", "T"}, "rowlex: bad value '1000' for --lines (0 to 999)"},
      {{"--lines", "-1", "T"}, "rowlex: bad value '-1' for --lines (0 to 999)"},
      {{"--lines", "", "T"}, "rowlex: bad value '' for --lines (0 to 999)"},
      {{"--charset", "latin1", "T"}, "rowlex: bad value 'latin1' for --charset (utf8 or cp437)"},
      {{"--user=", "T"}, "rowlex: bad value '' for --user (1 to 79 characters)"},
      {{"--user", std::string(80, 'u'), "T"},
       "rowlex: bad value '" + std::string(40, 'u') + "' for --user (1 to 79 characters)"},
      {{"--bbs", "", "T"}, "rowlex: bad value '' for --bbs (1 to 79 characters)"},
      {{"--sysop=", "T"}, "rowlex: bad value '' for --sysop (1 to 79 characters)"},
      {{"--log", "", "T"}, "rowlex: bad value '' for --log (a file name)"},
      {{"--help=yes"}, "rowlex: no value allowed for option '--help'"},
      {{"--bad\nname"}, "rowlex: unknown option '--bad?name'"},
      {{"--lines", "4\n5"}, "rowlex: bad value '4?5' for --lines (0 to 999)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    Parsed p = parse(c.words);
    EXPECT_EQ(p.result, HOST_OPTIONS_ERROR);
    EXPECT_EQ(p.error, c.error);
  }
  EXPECT_STREQ(parse({"--user", std::string(79, 'u'), "T"}).options.user, std::string(79, 'u').c_str());
}

TEST(HostOptions, HelpFitsOneScreen) {
  std::string help = HOST_OPTIONS_HELP_TEXT;
  int lines = 0;
  size_t start = 0;
  for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', start)) {
    EXPECT_LE(at - start, 79u);
    start = at + 1;
    lines++;
  }
  EXPECT_LE(lines, 23);
  for (const char *option : {"--user", "--lines", "--bbs", "--sysop", "--log", "--charset", "--help",
                             "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(parse({"--help", "--bogus-after"}).result, HOST_OPTIONS_ERROR);
  EXPECT_EQ(parse({"--version", "--help"}).result, HOST_OPTIONS_VERSION);
}

}  // namespace
