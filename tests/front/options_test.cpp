// The host's command-line options.
#include "front/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What one parse leaves behind. The error text is copied into a string because the buffer it was
// written to is a local of parse().
struct Parsed {
  HostOptionsResult result;
  HostOptions options;
  std::string error;
};

Parsed parse(std::vector<std::string> words, HostEnvironment env = {"alice", 40, true}) {
  // This has to come before the pointers are taken, since inserting moves the strings and would
  // leave earlier pointers dangling. It also makes first_word count from 1: in {"PHONES"} the path
  // is word 1.
  words.insert(words.begin(), "rowlex");
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  // argv ends with a null pointer as main's does, but argc is words.size() and does not count it.
  argv.push_back(nullptr);
  Parsed p{};
  // Filled beforehand so that a parse that leaves the buffer alone is noticed: Defaults compares
  // the text after a success too.
  char error[256] = "untouched";
  p.result =
      host_options_parse(static_cast<int>(words.size()), argv.data(), &env, &p.options, error, sizeof error);
  p.error = error;
  return p;
}

// The defaults have two layers: what the environment reports comes first, and fixed values stand
// in where it reports nothing usable.
TEST(HostOptions, Defaults) {
  Parsed p = parse({"PHONES"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN);
  EXPECT_STREQ(p.options.user, "alice");
  EXPECT_EQ(p.options.lines, 40);
  EXPECT_STREQ(p.options.bbs, "Local BBS");
  EXPECT_STREQ(p.options.sysop, "");  // none named: never the caller
  EXPECT_STREQ(p.options.log_path, "rowlex.log");
  EXPECT_EQ(p.options.charset, HOST_CHARSET_UTF8);
  EXPECT_EQ(p.options.first_word, 1);
  EXPECT_EQ(p.error, "");

  // No user name, no screen length and no UTF-8 locale, so the fixed values show: Sysop, 24 lines
  // and CP437.
  Parsed bare = parse({"PHONES"}, {nullptr, 0, false});
  EXPECT_STREQ(bare.options.user, "Sysop");
  EXPECT_STREQ(bare.options.sysop, "");
  EXPECT_EQ(bare.options.lines, 24);
  EXPECT_EQ(bare.options.charset, HOST_CHARSET_CP437);

  // An empty user name is treated like a null one.
  EXPECT_STREQ(parse({"T"}, {"", 0, true}).options.user, "Sysop");
  // A length out of range is dropped for the default 24, not cut down to the greatest length
  // --lines takes, 999.
  EXPECT_EQ(parse({"T"}, {"bob", 5000, true}).options.lines, 24);  // no such terminal
}

TEST(HostOptions, EachOption) {
  Parsed p = parse({"--user", "Carol King", "--lines", "50", "--bbs", "The Board", "--sysop", "Dave", "--log",
                    "/tmp/x.log", "--charset", "cp437", "TABLE", "add", "edit"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
  EXPECT_STREQ(p.options.user, "Carol King");
  EXPECT_EQ(p.options.lines, 50);
  EXPECT_STREQ(p.options.bbs, "The Board");
  EXPECT_STREQ(p.options.sysop, "Dave");
  EXPECT_STREQ(p.options.log_path, "/tmp/x.log");
  EXPECT_EQ(p.options.charset, HOST_CHARSET_CP437);
  // The program name is word 0 and six options with their values fill words 1 to 12, so TABLE is
  // word 13. The words after it, add and edit, are left for the caller.
  EXPECT_EQ(p.options.first_word, 13);

  // The caller named on the command line is not taken for the sysop.
  Parsed eve = parse({"--user=Eve", "T"});
  EXPECT_STREQ(eve.options.user, "Eve");
  EXPECT_STREQ(eve.options.sysop, "");
  // The locale here is not UTF-8 and would give CP437, so UTF-8 can only come from the option.
  // Both spellings, utf8 and utf-8, are taken.
  EXPECT_EQ(parse({"--charset=UTF8", "T"}, {nullptr, 0, false}).options.charset, HOST_CHARSET_UTF8);
  EXPECT_EQ(parse({"--charset", "utf-8", "T"}, {nullptr, 0, false}).options.charset, HOST_CHARSET_UTF8);
  // The two ends of the range. The 0 is kept as given and is not replaced by the terminal's 40,
  // unlike a 0 in the environment.
  EXPECT_EQ(parse({"--lines=0", "T"}).options.lines, 0);
  EXPECT_EQ(parse({"--lines=999", "T"}).options.lines, 999);
  // A value may itself start with "--".
  EXPECT_STREQ(parse({"--user", "--odd--", "T"}).options.user, "--odd--");
}

// Without --charset, or with "--charset auto", the terminal is asked; the
// locale's rule stays for a terminal that does not answer.
TEST(HostOptions, CharsetAutoAndCodepage) {
  // charset_auto and charset are checked separately, because charset holds a usable value even
  // when the terminal is to be asked.
  struct Case {
    std::vector<std::string> words;
    bool utf8_locale;
    bool automatic;
    HostCharset charset;
  };
  // The last two rows repeat the option. A later auto turns the asking on again but leaves the
  // earlier cp437 in place, even in a UTF-8 locale; a later utf8 turns the asking off.
  const Case cases[] = {
      {{"T"}, true, true, HOST_CHARSET_UTF8},
      {{"T"}, false, true, HOST_CHARSET_CP437},
      {{"--charset", "auto", "T"}, true, true, HOST_CHARSET_UTF8},
      {{"--charset=AUTO", "T"}, false, true, HOST_CHARSET_CP437},
      {{"--charset", "cp437", "T"}, true, false, HOST_CHARSET_CP437},
      {{"--charset", "utf8", "T"}, false, false, HOST_CHARSET_UTF8},
      {{"--charset", "cp437", "--charset", "auto", "T"}, true, true, HOST_CHARSET_CP437},
      {{"--charset", "auto", "--charset", "utf8", "T"}, false, false, HOST_CHARSET_UTF8},
  };
  for (const Case &c : cases) {
    // User and screen length stay unset, so the locale is the one part of the environment that
    // varies between rows.
    Parsed p = parse(c.words, {nullptr, 0, c.utf8_locale});
    ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
    EXPECT_EQ(p.options.charset_auto, c.automatic) << testing::PrintToString(c.words);
    EXPECT_EQ(p.options.charset, c.charset) << testing::PrintToString(c.words);
  }
  EXPECT_STREQ(parse({"T"}).options.door.codepage, "");
  // This environment has no function to check code page names, so the name is stored as written,
  // blanks and case included.
  EXPECT_STREQ(parse({"--codepage", "ANSI 1252", "T"}).options.door.codepage, "ANSI 1252");
  EXPECT_STREQ(parse({"--CODEPAGE=utf-8", "T"}).options.door.codepage, "utf-8");
  // The table layer says which names are code pages.
  HostEnvironment env = {nullptr, 0, false, [](const char *name) { return strcmp(name, "1252") == 0; }};
  EXPECT_EQ(parse({"--codepage", "1252", "T"}, env).result, HOST_OPTIONS_RUN);
  Parsed bad = parse({"--codepage", "Klingon", "T"}, env);
  EXPECT_EQ(bad.result, HOST_OPTIONS_ERROR);
  EXPECT_EQ(bad.error,
            "rowlex: bad value 'Klingon' for --codepage (a code page such as 1252, 850, latin1 or utf-8)");
}

// Case is ignored in option names, in both the "--name value" and the "--name=value" form, and in
// the charset's value. Free text such as Zed keeps its case.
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
  // With no words the result is 1, which equals argc: a missing path is no error for the parser,
  // so a caller must compare first_word with argc before using it. A "--" is consumed, so in
  // {"--", "--odd-name"} the path is word 2. In {"--user", "-x", "T"} the -x is the value, and T
  // is word 3.
  const Case cases[] = {
      {{}, 1},
      {{"--user", "x"}, 3},
      {{"T", "add", "edit"}, 1},
      {{"--", "--odd-name"}, 2},
      {{"--", "-x", "add"}, 2},    // a table whose name starts with '-'
      {{"--user", "-x", "T"}, 3},  // a value may start with '-'
      {{"--lines", "30", "--", "T"}, 4},
  };
  for (const Case &c : cases) {
    Parsed p = parse(c.words);
    EXPECT_EQ(p.result, HOST_OPTIONS_RUN);
    EXPECT_EQ(p.options.first_word, c.first_word) << testing::PrintToString(c.words);
  }
}

// The texts are compared whole, so a change of wording in the parser or in an option's range text
// has to be made here too.
TEST(HostOptions, ErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // Names must be written out in full: --us is unknown although it begins --user. A quoted value
  // is cut to 40 characters, so 80 letters come back as 40, and a control character is shown as
  // '?', which keeps the message on one line. For an option after the path the message names the
  // option without its value, so /private/x.log does not appear. A "--" before the path does not
  // lift that rule, as the last row shows.
  const Case cases[] = {
      {{"--colour", "T"}, "rowlex: unknown option '--colour'"},
      {{"--us", "x", "T"}, "rowlex: unknown option '--us'"},
      {{"--user"}, "rowlex: missing value for option '--user'"},
      {{"--lines=abc", "T"}, "rowlex: bad value 'abc' for --lines (0 to 999)"},
      {{"--lines", "1000", "T"}, "rowlex: bad value '1000' for --lines (0 to 999)"},
      {{"--lines", "-1", "T"}, "rowlex: bad value '-1' for --lines (0 to 999)"},
      {{"--lines", "", "T"}, "rowlex: bad value '' for --lines (0 to 999)"},
      {{"--charset", "latin1", "T"}, "rowlex: bad value 'latin1' for --charset (utf8, cp437 or auto)"},
      {{"--codepage", "", "T"},
       "rowlex: bad value '' for --codepage (a code page such as 1252, 850, latin1 or utf-8)"},
      {{"--user=", "T"}, "rowlex: bad value '' for --user (1 to 79 characters)"},
      {{"--user", std::string(80, 'u'), "T"},
       "rowlex: bad value '" + std::string(40, 'u') + "' for --user (1 to 79 characters)"},
      {{"--bbs", "", "T"}, "rowlex: bad value '' for --bbs (1 to 79 characters)"},
      {{"--sysop=", "T"}, "rowlex: bad value '' for --sysop (1 to 79 characters)"},
      {{"--log", "", "T"}, "rowlex: bad value '' for --log (a file name)"},
      {{"--help=yes"}, "rowlex: no value allowed for option '--help'"},
      {{"--bad\nname"}, "rowlex: unknown option '--bad?name'"},
      {{"--lines", "4\n5"}, "rowlex: bad value '4?5' for --lines (0 to 999)"},
      // No short options: a word with one dash before the path is a mistake.
      {{"-u", "T"}, "rowlex: unknown option '-u'"},
      {{"-", "T"}, "rowlex: unknown option '-'"},
      {{"--user", "x", "-x", "T"}, "rowlex: unknown option '-x'"},
      // An option after the path would make its name and value rights words.
      {{"PHONES", "--log", "x.log", "add", "edit"},
       "rowlex: option '--log' after the table path (options come first)"},
      {{"PHONES", "add", "--log=/private/x.log"},
       "rowlex: option '--log' after the table path (options come first)"},
      {{"T", "--user", "x"}, "rowlex: option '--user' after the table path (options come first)"},
      {{"T", "-u"}, "rowlex: option '-u' after the table path (options come first)"},
      {{"--", "T", "--weird"}, "rowlex: option '--weird' after the table path (options come first)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    Parsed p = parse(c.words);
    EXPECT_EQ(p.result, HOST_OPTIONS_ERROR);
    EXPECT_EQ(p.error, c.error);
  }
  // The longest user name that passes, one character under the 80 refused above.
  EXPECT_STREQ(parse({"--user", std::string(79, 'u'), "T"}).options.user, std::string(79, 'u').c_str());
}

TEST(HostOptions, DoorOptions) {
  // With no door options there is no time limit, and the idle limit is 300 seconds. time_given is
  // false, which tells this 0 apart from an explicit "--time 0".
  Parsed none = parse({"T"});
  EXPECT_STREQ(none.options.dropfile, "");
  EXPECT_FALSE(none.options.real_name);
  EXPECT_FALSE(none.options.time_given);
  EXPECT_EQ(none.options.time_limit_ms, 0u);
  EXPECT_EQ(none.options.idle_seconds, 300u);

  Parsed p =
      parse({"--dropfile", "/sbbs/node1/DOOR32.SYS", "--real-name", "--time", "60", "--idle", "0", "T"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
  EXPECT_STREQ(p.options.dropfile, "/sbbs/node1/DOOR32.SYS");
  EXPECT_TRUE(p.options.real_name);
  EXPECT_TRUE(p.options.time_given);
  // Minutes are stored as milliseconds: 60 * 60 * 1000 = 3600000.
  EXPECT_EQ(p.options.time_limit_ms, 3600000u);
  EXPECT_EQ(p.options.idle_seconds, 0u);
  // The flag --real-name takes one word and the three other options two each, seven in all, so the
  // path is word 8.
  EXPECT_EQ(p.options.first_word, 8);

  // Fractions are exact to the millisecond: 2.5 minutes give 150000 and 0.05 give 3000. A tiny
  // value is rounded up, so 0.0000000001 gives 1 and does not turn into 0, which would mean no
  // limit. The largest value, 1000000 minutes, is 60000000000 ms and does not fit in 32 bits,
  // hence uint64_t.
  struct Minutes {
    const char *value;
    uint64_t ms;
  } minutes[] = {{"0", 0},        {"2.5", 150000},           {"0.05", 3000},      {".5", 30000}, {"1.", 0},
                 {"007", 420000}, {"1000000", 60000000000u}, {"0.0000000001", 1}, {"0.000", 0}};
  for (const Minutes &m : minutes) {
    SCOPED_TRACE(m.value);
    Parsed t = parse({"--time", m.value, "T"});
    // A point needs a digit after it, though none before it: ".5" passes and "1." is refused. The
    // 0 in that row is a filler that is not compared.
    if (std::string(m.value) == "1.") {
      EXPECT_EQ(t.result, HOST_OPTIONS_ERROR);
      continue;
    }
    ASSERT_EQ(t.result, HOST_OPTIONS_RUN) << t.error;
    // This holds for "0" as well, so that an explicit 0 can win over the drop file's time.
    EXPECT_TRUE(t.options.time_given);
    EXPECT_EQ(t.options.time_limit_ms, m.ms);
  }
  // The greatest idle time, a whole day; 86401 is refused in DoorOptionErrors.
  EXPECT_EQ(parse({"--idle=86400", "T"}).options.idle_seconds, 86400u);
  Parsed upper = parse({"--DropFile=DOOR.SYS", "--REAL-NAME", "--Idle", "5", "T"});
  ASSERT_EQ(upper.result, HOST_OPTIONS_RUN) << upper.error;
  EXPECT_STREQ(upper.options.dropfile, "DOOR.SYS");  // the value keeps its case
  EXPECT_TRUE(upper.options.real_name);
  EXPECT_EQ(upper.options.idle_seconds, 5u);
}

// The order is the option, then the terminal, then the default. A drop file's screen length adds a
// fourth source, tested further down.
TEST(HostOptions, WhereTheScreenLengthCameFrom) {
  EXPECT_EQ(parse({"--lines", "30", "T"}).options.lines_source, HOST_LINES_OPTION);
  EXPECT_EQ(parse({"T"}, {"a", 40, true}).options.lines_source, HOST_LINES_TERMINAL);
  EXPECT_EQ(parse({"T"}, {"a", 0, true}).options.lines_source, HOST_LINES_DEFAULT);
}

TEST(HostOptions, DoorOptionErrors) {
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  // The fraction counts towards the upper limit of --time: 1000000 passes in DoorOptions, while
  // 1000000.5 is refused here. "--=x" is an option with an empty name and is reported as unknown,
  // unlike a bare "--", which ends the options.
  const Case cases[] = {
      {{"--time", "abc", "T"}, "rowlex: bad value 'abc' for --time (minutes, such as 60 or 2.5)"},
      {{"--time", "-1", "T"}, "rowlex: bad value '-1' for --time (minutes, such as 60 or 2.5)"},
      {{"--time", "1.2.3", "T"}, "rowlex: bad value '1.2.3' for --time (minutes, such as 60 or 2.5)"},
      {{"--time", ".", "T"}, "rowlex: bad value '.' for --time (minutes, such as 60 or 2.5)"},
      {{"--time", "", "T"}, "rowlex: bad value '' for --time (minutes, such as 60 or 2.5)"},
      {{"--time", "1000000.5", "T"}, "rowlex: bad value '1000000.5' for --time (minutes, such as 60 or 2.5)"},
      {{"--time", "1000001", "T"}, "rowlex: bad value '1000001' for --time (minutes, such as 60 or 2.5)"},
      {{"--idle", "86401", "T"}, "rowlex: bad value '86401' for --idle (0 to 86400 seconds)"},
      {{"--idle", "5s", "T"}, "rowlex: bad value '5s' for --idle (0 to 86400 seconds)"},
      {{"--dropfile", "", "T"}, "rowlex: bad value '' for --dropfile (a file name)"},
      {{"--dropfile"}, "rowlex: missing value for option '--dropfile'"},
      {{"--real-name=yes", "T"}, "rowlex: no value allowed for option '--real-name'"},
      // Only whole names: a beginning that names one option is still unknown,
      // and so is one that could be several.
      {{"--real", "T"}, "rowlex: unknown option '--real'"},
      {{"--drop=x", "T"}, "rowlex: unknown option '--drop'"},
      {{"--l", "5", "T"}, "rowlex: unknown option '--l'"},
      {{"--tim"}, "rowlex: unknown option '--tim'"},
      {{"--=x", "T"}, "rowlex: unknown option '--'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    Parsed p = parse(c.words);
    EXPECT_EQ(p.result, HOST_OPTIONS_ERROR);
    EXPECT_EQ(p.error, c.error);
  }
}

// Parsing twice in one process starts afresh each time (getopt_long keeps state).
TEST(HostOptions, ParsesAgainFromTheStart) {
  // Here --lines is the value of --user, so this parse succeeds. The next one sees the same word
  // as an option without a value, and state kept from the first parse would spoil its result.
  EXPECT_EQ(parse({"--user", "--lines"}).error, "");
  EXPECT_EQ(parse({"--lines"}).error, "rowlex: missing value for option '--lines'");
  // Four option words come before T, so each round must find the path at word 5. A scan position
  // kept from the round before would change that.
  for (int i = 0; i < 3; i++) {
    Parsed p = parse({"--user", "A", "--bbs", "B", "T"});
    EXPECT_STREQ(p.options.bbs, "B");
    EXPECT_EQ(p.options.first_word, 5);
  }
}

// Builds a drop file with the fields that host_options_apply_dropfile takes over; the rest stay
// zero. snprintf cuts a text too long for its field and still ends it with a NUL. The time left is
// in seconds, while the options keep milliseconds.
DropFile drop_with(const char *caller, const char *bbs, const char *sysop, int lines, int seconds,
                   const char *software = "") {
  DropFile d{};
  snprintf(d.software, sizeof d.software, "%s", software);
  snprintf(d.caller_name, sizeof d.caller_name, "%s", caller);
  snprintf(d.bbs_name, sizeof d.bbs_name, "%s", bbs);
  snprintf(d.sysop_name, sizeof d.sysop_name, "%s", sysop);
  d.screen_lines = static_cast<uint16_t>(lines);
  d.time_left = seconds;
  return d;
}

// Each value is settled by the command line first, then the drop file, then whatever the parse had
// put there. The name of the BBS has one more step: the drop file's BBS name, then its software
// name, then "Local BBS".
TEST(HostOptions, TheDropFileFillsWhatTheCommandLineLeftOpen) {
  struct Case {
    const char *name;
    std::vector<std::string> words;
    DropFile drop;
    const char *user, *bbs, *sysop;
    int lines;
    HostLinesSource source;
    uint64_t time_ms;
  };
  // An empty text or 0 lines in the file means it says nothing, so the terminal's 40 lines stay. A
  // time of 600 seconds becomes 600000 ms. In the row with "--time 0" the result stays 0 although
  // the file has 600 seconds, so the test for a given time cannot be "not zero".
  const Case cases[] = {
      {"all from the file",
       {"T"},
       drop_with("Rick Greer", "The Board", "Pat", 30, 600),
       "Rick Greer",
       "The Board",
       "Pat",
       30,
       HOST_LINES_DROPFILE,
       600000},
      {"the file has no BBS, sysop or lines",
       {"T"},
       drop_with("Rick", "", "", 0, 60),
       "Rick",
       "Local BBS",
       "",
       40,
       HOST_LINES_TERMINAL,
       60000},
      {"no BBS name: the BBS software names the system",
       {"T"},
       drop_with("Rick", "", "", 0, 60, "Synchronet"),
       "Rick",
       "Synchronet",
       "",
       40,
       HOST_LINES_TERMINAL,
       60000},
      {"the BBS name wins over the software",
       {"T"},
       drop_with("Rick", "The Board", "", 0, 60, "Synchronet"),
       "Rick",
       "The Board",
       "",
       40,
       HOST_LINES_TERMINAL,
       60000},
      {"--bbs wins over the software",
       {"--bbs", "Mine", "T"},
       drop_with("Rick", "", "", 0, 60, "Synchronet"),
       "Rick",
       "Mine",
       "",
       40,
       HOST_LINES_TERMINAL,
       60000},
      {"time 0 in the file is no limit",
       {"T"},
       drop_with("Rick", "", "", 0, 0),
       "Rick",
       "Local BBS",
       "",
       40,
       HOST_LINES_TERMINAL,
       0},
      {"the command line wins",
       {"--user", "Zed", "--bbs", "Mine", "--sysop", "Me", "--lines", "50", "--time", "1", "T"},
       drop_with("Rick", "The Board", "Pat", 30, 600),
       "Zed",
       "Mine",
       "Me",
       50,
       HOST_LINES_OPTION,
       60000},
      {"--time 0 wins over the file's time",
       {"--time", "0", "T"},
       drop_with("Rick", "", "", 0, 600),
       "Rick",
       "Local BBS",
       "",
       40,
       HOST_LINES_TERMINAL,
       0},
      {"the caller named on the command line is not taken for the sysop",
       {"--user", "Zed", "T"},
       drop_with("Rick", "", "", 0, 60),
       "Zed",
       "Local BBS",
       "",
       40,
       HOST_LINES_TERMINAL,
       60000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = parse(c.words);
    ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
    // This comes after the parse and works on the same options, because it has to know which of
    // them the command line set.
    host_options_apply_dropfile(&p.options, &c.drop);
    EXPECT_STREQ(p.options.user, c.user);
    EXPECT_STREQ(p.options.bbs, c.bbs);
    EXPECT_STREQ(p.options.sysop, c.sysop);
    EXPECT_EQ(p.options.lines, c.lines);
    EXPECT_EQ(p.options.lines_source, c.source);
    EXPECT_EQ(p.options.time_limit_ms, c.time_ms);
  }
}

TEST(HostOptions, HelpFitsOneScreen) {
  std::string help = host_options_help();
  int lines = 0;
  size_t start = 0;
  // Measures each line without its newline: in "ab\ncd\n" the newline at 5 and the start at 3 give
  // 2. At most 79 columns keep a line from wrapping on an 80-column screen, and 23 lines leave one
  // free on a 24-line screen. Text after the last newline would not be measured, so the help
  // should end with one.
  for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', start)) {
    EXPECT_LE(at - start, 79u);
    start = at + 1;
    lines++;
  }
  EXPECT_LE(lines, 23);
  for (const char *option : {"--user", "--lines", "--bbs", "--sysop", "--log", "--charset", "--help",
                             "--version", "--dropfile", "--real-name", "--time", "--idle", "--codepage"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // --help does not end the parse: a bad option after it is still an error.
  EXPECT_EQ(parse({"--help", "--bogus-after"}).result, HOST_OPTIONS_ERROR);
  // Of --help and --version, the one given first decides.
  EXPECT_EQ(parse({"--version", "--help"}).result, HOST_OPTIONS_VERSION);
}

// The least security level for each right, and the drop file's level for the door.
TEST(HostOptions, LeastLevelsAndTheDropFilesLevel) {
  Parsed p =
      parse({"--add-level", "50", "--EDIT-LEVEL=60", "--del-level", "65535", "--find-log-level", "1", "T"});
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
  // Each option fills its own slot of least_level, and the four values differ so that a mix-up of
  // two rights shows.
  EXPECT_EQ(p.options.door.least_level[DOOR_RIGHT_ADD], 50u);
  EXPECT_EQ(p.options.door.least_level[DOOR_RIGHT_EDIT], 60u);
  EXPECT_EQ(p.options.door.least_level[DOOR_RIGHT_DEL], 65535u);
  EXPECT_EQ(p.options.door.least_level[DOOR_RIGHT_FIND_LOG], 1u);
  Parsed none = parse({"T"});
  // The options take 1 to 65535, so a 0 in a slot can only mean that no least level was given.
  for (uint32_t least : none.options.door.least_level) EXPECT_EQ(least, 0u);
  // 65536 is the first value past the range; 65535 passed above.
  for (const char *bad : {"0", "65536", "-1", "x", ""}) {
    EXPECT_EQ(parse({"--add-level", bad, "T"}).error,
              std::string("rowlex: bad value '") + bad + "' for --add-level (1 to 65535)");
  }
  DropFile drop{};
  drop.security_level = 90;
  // The drop file brings the caller's own level, kept apart from the least levels set by the
  // options.
  host_options_apply_dropfile(&p.options, &drop);
  EXPECT_TRUE(p.options.door.has_level);
  EXPECT_EQ(p.options.door.security_level, 90u);
  // A level of -1 means the drop file gives none. It is applied to the other set of options
  // because p has has_level set already.
  drop.security_level = -1;
  host_options_apply_dropfile(&none.options, &drop);
  EXPECT_FALSE(none.options.door.has_level);
}

// The config files the tests' read_file knows, by path.
std::map<std::string, std::string> config_files;

// Stands in for the host's file reader and follows its contract: the number of bytes read, -1 with
// errno set on failure, or -2 for something that is not a regular file. It copies at most size
// bytes and adds no NUL, so the parser must go by the count, and it can notice a file over the
// limit only if its buffer has room for more than the limit.
long read_test_file(const char *path, char *buffer, size_t size) {
  auto file = config_files.find(path);
  if (file == config_files.end()) {
    // The parser puts the system's text for errno in its message; the test with the missing file
    // expects "No such file or directory".
    errno = ENOENT;
    return -1;
  }
  if (file->second == "<fifo>") return -2;
  size_t n = file->second.size() < size ? file->second.size() : size;
  memcpy(buffer, file->second.data(), n);
  return static_cast<long>(n);
}

// The same user, terminal and locale as parse() uses by default, plus the file reader. There is no
// check of code page names, so the sample 1252 is taken as it stands.
const HostEnvironment CONFIG_ENV = {"alice", 40, true, nullptr, read_test_file};

// A value for each option that the file and the command line both take.
const std::map<std::string, std::string> SAMPLES = {
    {"dropfile", "/bbs/node1/DOOR32.SYS"},
    {"real-name", ""},
    {"stdio", ""},
    {"raw", ""},
    {"user", "Carol King"},
    {"lines", "50"},
    {"bbs", "The Board"},
    {"sysop", "Dave"},
    {"time", "2.5"},
    {"idle", "0"},
    {"log", "/tmp/x.log"},
    {"charset", "cp437"},
    {"plain", ""},
    {"codepage", "1252"},
    {"allow-stale-indexes", ""},
    {"add-level", "50"},
    {"edit-level", "60"},
    {"del-level", "100"},
    {"find-log-level", "20"},
};

// Every option in a config file comes to what the same options give on the
// command line.
TEST(ConfigFile, EveryOptionAsOnTheCommandLine) {
  std::string file = "# every option\n";
  std::vector<std::string> words;
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    const HostOption &row = OPTIONS[i];
    // Options of this part are left out of both the file and the words.
    if (row.part == HOST_OPTION_START) continue;
    auto sample = SAMPLES.find(row.name);
    // An option added to OPTIONS fails here until SAMPLES has a value for it, so it cannot go
    // untested in a config file.
    ASSERT_NE(sample, SAMPLES.end()) << "no sample value for --" << row.name;
    file += std::string(row.name) + " = " + (row.argument ? sample->second : "yes") + "\n";
    words.push_back(std::string("--") + row.name);
    if (row.argument) words.push_back(sample->second);
  }
  config_files["/etc/rowlex/all.conf"] = file;
  words.push_back("T");
  Parsed by_words = parse(words, CONFIG_ENV);
  ASSERT_EQ(by_words.result, HOST_OPTIONS_RUN) << by_words.error;
  Parsed by_file = parse({"--config", "/etc/rowlex/all.conf", "T"}, CONFIG_ENV);
  ASSERT_EQ(by_file.result, HOST_OPTIONS_RUN) << by_file.error;
  EXPECT_STREQ(by_file.options.config, "/etc/rowlex/all.conf");
  EXPECT_STREQ(by_file.options.user, "Carol King");
  EXPECT_TRUE(by_file.options.raw_socket);
  EXPECT_TRUE(by_file.options.door.allow_stale_indexes);
  EXPECT_STREQ(by_file.options.door.codepage, "1252");
  // The rest alike, byte for byte.
  for (Parsed *p : {&by_words, &by_file}) {
    memset(p->options.config, 0, sizeof p->options.config);
    p->options.given_rows = 0;
    p->options.first_word = 0;
  }
  // This compares padding and the bytes behind the end of each string too, so both ways of setting
  // an option must leave the same bytes there. A pointer member in HostOptions could make it fail
  // with equal values.
  EXPECT_EQ(memcmp(&by_words.options, &by_file.options, sizeof by_file.options), 0);
}

// Comments, blank lines, blanks around names and values, names in any case, CR
// LF; "no" for a flag leaves it off; the command line wins over the file.
TEST(ConfigFile, TheFormAndTheCommandLineWinning) {
  // A '#' starts a comment only as the first character of a line after blanks, so "The #1 Board"
  // keeps its own. The last line has no newline and must still be read.
  config_files["door.conf"] =
      "# ROWLEX for the phone list\r\n"
      "   # indented, still a comment\r\n"
      "\r\n"
      "USER=From File\r\n"
      "  Lines   =   30  \r\n"
      "bbs = The #1 Board\r\n"
      "raw = no\r\n"
      "stdio = YES\r\n"
      "time = 60";
  // --user stands before --config and --time after it, and both win over the file, so the position
  // of --config makes no difference.
  Parsed p = parse({"--user", "Zed", "--config", "door.conf", "--time", "5", "T", "add"}, CONFIG_ENV);
  ASSERT_EQ(p.result, HOST_OPTIONS_RUN) << p.error;
  EXPECT_STREQ(p.options.user, "Zed");
  EXPECT_EQ(p.options.lines, 30);
  // A length from the config file counts as an option, so the source does not tell the two apart.
  EXPECT_EQ(p.options.lines_source, HOST_LINES_OPTION);
  EXPECT_STREQ(p.options.bbs, "The #1 Board");
  EXPECT_FALSE(p.options.raw_socket);
  EXPECT_TRUE(p.options.stdio);
  // Five minutes from the command line, 300000 ms, and not the file's 60 minutes.
  EXPECT_EQ(p.options.time_limit_ms, 5u * 60000);
  EXPECT_EQ(p.options.first_word, 7);
  // A flag on the command line stays on whatever the file says.
  config_files["flags.conf"] = "raw = no\n";
  EXPECT_TRUE(parse({"--raw", "--config", "flags.conf", "T"}, CONFIG_ENV).options.raw_socket);
  // Options given in the file, not the command line, are the drop file's to leave.
  Parsed q = parse({"--config", "door.conf", "T"}, CONFIG_ENV);
  EXPECT_TRUE(q.options.user_given);
  EXPECT_STREQ(q.options.user, "From File");
  // --help is answered without reading a file.
  EXPECT_EQ(parse({"--config", "/nowhere", "--help"}, CONFIG_ENV).result, HOST_OPTIONS_HELP);
}

// Errors in the file have their own result, HOST_OPTIONS_BAD_CONFIG, so a caller can tell them
// from HOST_OPTIONS_ERROR for mistakes on the command line.
TEST(ConfigFile, ABadLineStopsTheStartNamingTheFileAndTheLine) {
  struct Case {
    std::string text;
    std::vector<std::string> words;  // before --config F T
    std::string error;
  };
  const std::string at = "rowlex: /etc/door.conf: ";
  const Case cases[] = {
      {"lines 30\n", {}, at + "line 1: no '=' (each line is name = value)"},
      {"# fine\n\ncolour = red\n", {}, at + "line 3: unknown option 'colour'"},
      {"--lines = 30\n", {}, at + "line 1: unknown option '--lines'"},
      {" = 30\n", {}, at + "line 1: unknown option ''"},
      {"lines = abc\n", {}, at + "line 1: bad value 'abc' for lines (0 to 999)"},
      {"lines =\n", {}, at + "line 1: bad value '' for lines (0 to 999)"},
      {"lines = 30 # my screen\n", {}, at + "line 1: bad value '30 # my screen' for lines (0 to 999)"},
      {"raw = 1\n", {}, at + "line 1: bad value '1' for raw (yes or no)"},
      {"raw =\n", {}, at + "line 1: bad value '' for raw (yes or no)"},
      {"lines = 4\x1b[2J\n", {}, at + "line 1: bad value '4?[2J' for lines (0 to 999)"},
      {"config = other.conf\n", {}, at + "line 1: 'config' is taken on the command line only"},
      {"help = yes\n", {}, at + "line 1: 'help' is taken on the command line only"},
      {"VERSION = yes\n", {}, at + "line 1: 'version' is taken on the command line only"},
      {std::string("user = a\0b\n", 11), {}, at + "line 1: a NUL byte: this is no text"},
      // A bad value is found though the command line gives the option.
      {"user = Bob\nlines = 5000\n", {"--lines", "30"}, at + "line 2: bad value '5000' for lines (0 to 999)"},
      // The first bad line is told.
      {"a\nb = 1\n", {}, at + "line 1: no '=' (each line is name = value)"},
      {"<fifo>", {}, at + "not a regular file"},
      {std::string(HOST_CONFIG_MAX_BYTES + 1, '#'), {}, at + "more than 65536 bytes: no config file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    // Each case replaces the text under the same path, so nothing of the case before is left.
    config_files["/etc/door.conf"] = c.text;
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--config", "/etc/door.conf", "T"});
    Parsed p = parse(words, CONFIG_ENV);
    EXPECT_EQ(p.result, HOST_OPTIONS_BAD_CONFIG);
    EXPECT_EQ(p.error, c.error);
  }
  Parsed missing = parse({"--config", "/etc/missing.conf", "T"}, CONFIG_ENV);
  EXPECT_EQ(missing.result, HOST_OPTIONS_BAD_CONFIG);
  EXPECT_EQ(missing.error, "rowlex: /etc/missing.conf: cannot read: No such file or directory");
  EXPECT_EQ(parse({"--config=", "T"}, CONFIG_ENV).error, "rowlex: bad value '' for --config (a file name)");
  // The lines after a bad one are still read, so that the log the file names
  // hears why the door did not start.
  config_files["/etc/door.conf"] = "lines = x\nlog = /var/log/door.log\n";
  Parsed logged = parse({"--config", "/etc/door.conf", "T"}, CONFIG_ENV);
  EXPECT_EQ(logged.result, HOST_OPTIONS_BAD_CONFIG);
  EXPECT_STREQ(logged.options.log_path, "/var/log/door.log");
}

}  // namespace
