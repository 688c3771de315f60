// The host services through the scripted caller: line input, keys and polls,
// flushing, the ways out. The decoding and the encoding are the
// real host's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/codepage.h"
#include "host/host_core.h"
#include "host/host_start.h"
#include "script_caller.h"
#include "screen/host_services.h"
#include "support/dbf_builder.h"
#include "support/screen.h"

namespace {

using namespace host_test;

// The data's code page as the encoder has it: CP437 where none is set.
const char *data_codepage_name() {
  const HostCodepage *codepage = host_core_output()->codepage;
  return codepage ? codepage->name : "CP437";
}

std::string input_line(const std::string &keys, int capacity = 78, HostCharset charset = HOST_CHARSET_UTF8,
                       std::string *sent = nullptr) {
  // The last key flushes what host_input echoed.
  Script script(keys + std::string("\0!", 2), charset);
  std::string buffer(capacity > 0 ? capacity : 1, '\x55');
  host_input(buffer.data(), capacity);
  EXPECT_EQ(host_get_key(), '!');
  if (sent) *sent = script.sent();
  return buffer.substr(0, buffer.find('\0'));
}

TEST(HostInput, Lines) {
  struct Case {
    const char *name;
    std::string keys;
    int capacity;
    std::string text;
  };
  const Case cases[] = {
      {"plain", "Smith\r", 78, "Smith"},
      {"empty", "\r", 78, ""},
      {"LF ends too", "ab\n", 78, "ab"},
      {"backspace", "ab\bc\r", 78, "ac"},
      {"delete",
       "ab\x7f\x7f"
       "c\r",
       78, "c"},
      {"backspace at the start", "\b\x7fx\r", 78, "x"},
      {"at most capacity - 1", "abcdef\r", 4, "abc"},
      {"room again after a backspace", "abcd\bxy\r", 4, "abx"},
      {"capacity 1", "abc\r", 1, ""},
      // Ctrl-A is Home: the b goes in before the a.
      {"control keys ignored",
       "a\x01\x03\t\x1b"
       "b\r",
       78, "ba"},
      // Left moves the cursor: the b goes in before the a.
      {"cursor keys type nothing", "a\x1b[A\x1b[B\x1b[5~\x1b[D\x1bOAb\r", 78, "ba"},
      {"typed minus and plus", "-+\r", 78, "-+"},
      {"CP437 from UTF-8", "M\xc3\xbcller\r", 78, "M\x81ller"},
      {"refused: not in CP437",
       "a\xe2\x82\xac"
       "b\r",
       78, "ab"},
      {"box character typed", "\xe2\x94\x82\r", 78, "\xB3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input_line(c.keys, c.capacity), c.text);
  }
  EXPECT_EQ(input_line("\x82\xB3\r", 78, HOST_CHARSET_CP437), "\x82\xB3");
}

TEST(HostInput, EchoInTheCurrentColour) {
  Script script(std::string("Ann\x7f\x7fl\xc3\xa9\r\0!", 11));
  host_printf("Name: ");
  host_set_attr(14);
  char buffer[20];
  host_input(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Al\x82");
  host_get_key();
  Screen s = render_screen(script.sent());
  EXPECT_EQ(s.row(0), "Name: Alé");
  EXPECT_EQ(s.cell(0, 6).fg, 14);
  EXPECT_EQ(s.cell(0, 8).fg, 14);
  EXPECT_EQ(s.cursor_col, 9);
}

TEST(HostInput, NothingBeyondTheCapacityIsEchoed) {
  std::string sent;
  EXPECT_EQ(input_line("abcdef\r", 3, HOST_CHARSET_UTF8, &sent), "ab");
  EXPECT_EQ(sent, "ab\a\a\a\a");  // each refused character rings, none is echoed
  EXPECT_EQ(input_line("x\b\b\r", 5, HOST_CHARSET_UTF8, &sent), "");
  EXPECT_EQ(sent, "x\b \b");  // one erase for one character
  EXPECT_EQ(input_line("a\xe2\x82\xac\r", 5, HOST_CHARSET_UTF8, &sent), "a");
  EXPECT_EQ(sent, "a\a");  // the refused character is not echoed; the bell says so
}

// A line in a window of a few columns after a prompt: what the caller sees of it
// (the prompt's row on a 40-column terminal, and where the cursor is) and what was
// typed, which is the whole line whatever the window shows.
TEST(HostInput, LinesScrollInTheirWindow) {
  struct Case {
    const char *name;
    const char *codepage;  // nullptr: CP437
    std::string keys;
    int capacity;
    int columns;
    std::string text;
    std::string row;  // the prompt's row as shown
  };
  const std::string d20 = "abcdefghijklmnopqrst";
  const Case cases[] = {
      {"fits: as without a window", nullptr, "abcdefghij\r", 78, 10, "abcdefghij", "> abcdefghij"},
      {"one more jumps half a window on", nullptr, "abcdefghijk\r", 78, 10, "abcdefghijk", "> <ghijk"},
      {"typing goes on after the jump", nullptr, "abcdefghijklmn\r", 78, 10, "abcdefghijklmn", "> <ghijklmn"},
      {"and jumps again when full", nullptr, d20 + "\r", 78, 10, d20, "> <lmnopqrst"},
      {"erasing in the window", nullptr, "abcdefghijkl\b\r", 78, 10, "abcdefghijk", "> <ghijk"},
      {"erased back to the '<': the whole line again", nullptr, "abcdefghijk\b\b\b\b\b\r", 78, 10, "abcdef",
       "> abcdef"},
      {"erasing on in the window", nullptr, d20 + "\b\b\b\b\b\r", 78, 10, "abcdefghijklmno", "> <lmno"},
      {"erased back, still too long: half a window", nullptr, d20 + std::string(9, '\b') + "\r", 78, 10,
       "abcdefghijk", "> <ghijk"},
      {"erased to nothing", nullptr, "abcdefghijkl" + std::string(12, '\b') + "x\r", 78, 10, "x", "> x"},
      {"the capacity still bounds it", nullptr, d20 + "\r", 15, 10, "abcdefghijklmn", "> <ghijklmn"},
      {"UTF-8 counts characters", "UTF-8", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\r", 78, 5,
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "> <\xc3\xa9\xc3\xa9"},
      {"a window of one column is two", nullptr, "abc\r", 78, 1, "abc", "> <c"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.keys + std::string("\0!", 2));
    if (c.codepage) {
      ASSERT_TRUE(host_set_data_codepage(c.codepage));
    }
    host_printf("> ");
    std::string buffer(static_cast<size_t>(c.capacity), '\x55');
    host_input_window(buffer.data(), c.capacity, c.columns);
    EXPECT_EQ(host_get_key(), '!');
    EXPECT_EQ(buffer.substr(0, buffer.find('\0')), c.text);
    Screen s = render_screen(script.sent(), 24, 40);
    EXPECT_EQ(s.row(0), c.row);
    EXPECT_EQ(s.row(1), "");
    // The cursor stands after what is shown, never beyond the window.
    EXPECT_EQ(s.cursor_row, 0);
    EXPECT_LE(s.cursor_col, 2 + (c.columns > 1 ? c.columns : 2));
  }
}

// Without a window, and with one the line never outgrows, the caller receives what
// host_input sends.
TEST(HostInput, AWindowTheLineFitsChangesNothing) {
  for (const std::string &keys : {std::string("abc\bd\r"), std::string(30, 'x') + "\b\b\r"}) {
    SCOPED_TRACE(keys);
    std::string plain;
    input_line(keys, 78, HOST_CHARSET_UTF8, &plain);
    for (int columns : {0, 40}) {
      Script script(keys + std::string("\0!", 2));
      char buffer[78];
      host_input_window(buffer, sizeof buffer, columns);
      EXPECT_EQ(host_get_key(), '!');
      EXPECT_EQ(script.sent(), plain);
    }
  }
}

// A printable character the table cannot hold rings the bell and leaves the line
// as it was, as does a character a full line has no room for; control keys and
// escape sequences stay silent.
TEST(HostInput, RefusedCharacterRingsTheBell) {
  struct Case {
    const char *name;
    const char *codepage;  // nullptr: CP437
    HostCharset charset;
    std::string keys;
    int capacity;
    std::string text;
    std::string sent;
  };
  const Case cases[] = {
      {"euro into CP437", nullptr, HOST_CHARSET_UTF8,
       "a\xe2\x82\xac"
       "b\r",
       78, "ab", "a\ab"},
      {"Cyrillic into CP437", nullptr, HOST_CHARSET_UTF8, "\xd0\x96\xd0\x96x\r", 78, "x", "\a\ax"},
      {"euro into Latin-1", "ISO-8859-1", HOST_CHARSET_UTF8, "\xc3\xa9\xe2\x82\xac\r", 78, "\xE9",
       "\xc3\xa9\a"},
      {"box glyph into CP1252", "CP1252", HOST_CHARSET_CP437,
       "a\xB3"
       "b\r",
       78, "ab", "a\ab"},
      {"backspace after a refusal", nullptr, HOST_CHARSET_UTF8, "ab\xe2\x82\xac\x7f\r", 78, "a", "ab\a\b \b"},
      {"what the table holds is silent", "ISO-8859-1", HOST_CHARSET_UTF8, "\xc3\xbc\r", 78, "\xFC",
       "\xc3\xbc"},
      // Ctrl-A (Home) takes the cursor back over the a; the b goes in before it.
      {"control keys are silent", nullptr, HOST_CHARSET_UTF8, "a\x01\x1b[Ab\r", 78, "ba", "a\bba\b"},
      {"a C1 control is silent", "UTF-8", HOST_CHARSET_UTF8,
       "a\xc2\x85"
       "b\r",
       78, "ab", "ab"},
      {"a full line rings", nullptr, HOST_CHARSET_UTF8, "abc\r", 3, "ab", "ab\a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.keys + std::string("\0!", 2), c.charset);
    if (c.codepage) {
      ASSERT_TRUE(host_set_data_codepage(c.codepage));
    }
    std::string buffer(static_cast<size_t>(c.capacity), '\x55');
    host_input(buffer.data(), c.capacity);
    EXPECT_EQ(host_get_key(), '!');
    EXPECT_EQ(buffer.substr(0, buffer.find('\0')), c.text);
    EXPECT_EQ(script.sent(), c.sent);
  }
}

// Typed text goes into the table's code page; what it cannot hold is refused,
// and a UTF-8 table's capacity counts bytes without ever cutting a character.
TEST(HostInput, LinesInTheDataCodePage) {
  struct Case {
    const char *name;
    const char *codepage;
    HostCharset charset;
    std::string keys;
    int capacity;
    std::string text;
  };
  const Case cases[] = {
      {"CP1252 from UTF-8", "CP1252", HOST_CHARSET_UTF8, "M\xc3\xbcller \xe2\x82\xac\r", 78,
       "M\xFCller \x80"},
      {"CP1252 from a CP437 terminal", "CP1252", HOST_CHARSET_CP437, "M\x81ller\r", 78, "M\xFCller"},
      {"CP1252 lacks Cyrillic", "CP1252", HOST_CHARSET_UTF8,
       "a\xd0\x96"
       "b\r",
       78, "ab"},
      {"CP866 has it", "CP866", HOST_CHARSET_UTF8,
       "a\xd0\x96"
       "b\r",
       78,
       "a\x86"
       "b"},
      {"CP437's box glyph is no CP1252 text", "CP1252", HOST_CHARSET_CP437, "a\xB3\r", 78, "a"},
      {"UTF-8 bytes", "UTF-8", HOST_CHARSET_UTF8,
       "\xc3\x91"
       "and\xc3\xba\r",
       78,
       "\xc3\x91"
       "and\xc3\xba"},
      {"UTF-8 from a CP437 terminal", "UTF-8", HOST_CHARSET_CP437, "\xA5\r", 78, "\xc3\x91"},
      {"UTF-8 never cut", "UTF-8", HOST_CHARSET_UTF8,
       "ab\xe2\x82\xac"
       "c\r",
       5, "abc"},
      {"UTF-8 fills to the byte", "UTF-8", HOST_CHARSET_UTF8, "a\xe2\x82\xac\r", 5, "a\xe2\x82\xac"},
      {"UTF-8 backspace takes the whole character", "UTF-8", HOST_CHARSET_UTF8, "a\xe2\x82\xac\x7f\xc3\xbc\r",
       78, "a\xc3\xbc"},
      // Ctrl-A is Home: the b goes in before the a.
      {"control keys stay out", "UTF-8", HOST_CHARSET_UTF8,
       "a\x01\x1b"
       "b\r",
       78, "ba"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.keys + std::string("\0!", 2), c.charset);
    ASSERT_TRUE(host_set_data_codepage(c.codepage));
    std::string buffer(static_cast<size_t>(c.capacity), '\x55');
    host_input(buffer.data(), c.capacity);
    EXPECT_EQ(host_get_key(), '!');
    EXPECT_EQ(buffer.substr(0, buffer.find('\0')), c.text);
  }
}

// What is typed is echoed as the terminal shows the table's characters.
TEST(HostInput, EchoOfATableCodePage) {
  for (HostCharset charset : {HOST_CHARSET_UTF8, HOST_CHARSET_CP437}) {
    std::string keys = charset == HOST_CHARSET_UTF8 ? "\xc3\x91"
                                                      "and\xc3\xba\r"
                                                    : "\xA5"
                                                      "and\xA3\r";
    Script script(keys + std::string("\0!", 2), charset);
    ASSERT_TRUE(host_set_data_codepage("CP1252"));
    EXPECT_STREQ(data_codepage_name(), "CP1252");
    char buffer[20];
    host_input(buffer, sizeof buffer);
    EXPECT_STREQ(buffer,
                 "\xD1"
                 "and\xFA");
    host_get_key();
    EXPECT_EQ(script.sent(), keys.substr(0, keys.size() - 1));
  }
  // A new start is CP437 again.
  Script script(std::string("\xc3\xbc\r", 3));
  EXPECT_STREQ(data_codepage_name(), "CP437");
  EXPECT_FALSE(host_set_data_codepage("NO-SUCH-SET"));
  EXPECT_STREQ(data_codepage_name(), "CP437");
  char buffer[20];
  host_input(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "\x81");
}

// A single key comes as its byte in the data's code page, else as its CP437
// byte; one with neither is no key for the program, and the next one is.
TEST(HostInput, SingleKeysInTheDataCodePage) {
  {
    Script script(std::string("\xe2\x82\xacy\xd0\x96z", 8));
    ASSERT_TRUE(host_set_data_codepage("UTF-8"));
    EXPECT_EQ(host_get_key(), 'y');
    EXPECT_EQ(host_peek_key(), 'z');
  }
  {
    Script script(std::string("\xc3\xa9\xe2\x82\xac\xd0\x96x\xe2\x94\x82", 12));
    ASSERT_TRUE(host_set_data_codepage("CP1252"));
    EXPECT_EQ(host_get_key(), '\xE9');  // é in CP1252
    EXPECT_EQ(host_get_key(), '\x80');  // €
    EXPECT_EQ(host_get_key(), 'x');     // Ж is in neither
    EXPECT_EQ(host_get_key(), '\xB3');  // │: CP437's, CP1252 has none
  }
  {
    Script script(std::string("\xc3\xa9", 2));
    ASSERT_TRUE(host_set_data_codepage("UTF-8"));
    EXPECT_EQ(host_peek_key(), '\x82');  // é as CP437: UTF-8 has it in no one byte
  }
}

// Keys of a text the door edits itself come by host_input's rules, one at a time:
// characters as their bytes in the data's code page, Enter, a backspace for BS and
// DEL, other control keys as typed; what the code page lacks and the keys of escape
// sequences never come.
TEST(HostTextKey, KeysInTheDataCodePage) {
  struct Case {
    const char *name;
    const char *codepage;  // nullptr: CP437
    std::string keys;
    std::vector<std::string> got;  // each key: its bytes, or "^" and the control byte
    size_t bells = 0;              // refused printable characters
  } cases[] = {
      {"letters", nullptr, "ab", {"a", "b"}},
      {"Enter, LF and CR LF alike",
       nullptr,
       "\r\n"
       "a\n"
       "b\r",
       {"^\r", "a", "^\r", "b", "^\r"}},
      {"BS and DEL", nullptr, "\b\x7f", {"^\b", "^\b"}},
      {"control keys as typed", nullptr, "\x01\t\x1a", {"^\x01", "^\t", "^\x1a"}},
      {"escape sequences are nothing", nullptr, "\x1b[Aa\x1bOBb", {"a", "b"}},
      {"CP437 from UTF-8", nullptr, "\xc3\xa9\xe2\x94\x82", {"\x82", "\xB3"}},
      {"refused: not in CP437",
       nullptr,
       "\xe2\x82\xac"
       "x",
       {"x"},
       1},
      {"CP1252", "CP1252", "\xc3\xa9\xe2\x82\xac\xd0\x96x", {"\xE9", "\x80", "x"}, 1},
      {"UTF-8", "UTF-8", "\xe2\x82\xac\xd0\x96", {"\xe2\x82\xac", "\xd0\x96"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Script script(c.keys + std::string("\0!", 2));
    if (c.codepage) {
      ASSERT_TRUE(host_set_data_codepage(c.codepage));
    }
    for (const std::string &want : c.got) {
      HostTextKey key = host_get_text_key();
      std::string got = key.count > 0 ? std::string(key.bytes, key.count) : std::string("^") + key.control;
      EXPECT_EQ(got, want);
    }
    EXPECT_EQ(host_get_key(), '!');
    // Each refused character rang the bell once.
    EXPECT_EQ(script.sent(), std::string(c.bells, '\a'));
  }
}

// The caller's and the BBS's names, given in CP437, come out in the data's code
// page, so that they show as before whatever the table.
TEST(HostInput, NamesInTheDataCodePage) {
  HostUser user{};
  snprintf(user.name, sizeof user.name, "M\x81ller \xB3");
  host_set_caller(&user);
  HostConfig system{};
  snprintf(system.system_name, sizeof system.system_name, "\x84tsch");
  snprintf(system.sysop_name, sizeof system.sysop_name, "Ren\x82");
  host_set_system(&system);
  {
    Script script("");
    EXPECT_STREQ(host_caller().name, "M\x81ller \xB3");
    ASSERT_TRUE(host_set_data_codepage("CP1252"));
    EXPECT_STREQ(host_caller().name, "M\xFCller ?");
    EXPECT_STREQ(host_system().system_name, "\xE4tsch");
    ASSERT_TRUE(host_set_data_codepage("UTF-8"));
    EXPECT_STREQ(host_caller().name, "M\xC3\xBCller \xE2\x94\x82");
    EXPECT_STREQ(host_system().sysop_name, "Ren\xC3\xA9");
  }
  // A name that grows past its buffer in UTF-8 is cut at a whole character.
  memset(user.name, '\x81', sizeof user.name - 1);
  user.name[sizeof user.name - 1] = 0;
  host_set_caller(&user);
  Script script("");
  ASSERT_TRUE(host_set_data_codepage("UTF-8"));
  std::string name = host_caller().name;
  EXPECT_EQ(name.size(), 78u);
  EXPECT_EQ(name.substr(76), "\xC3\xBC");
  HostUser none{};
  host_set_caller(&none);
  HostConfig nothing{};
  host_set_system(&nothing);
}

TEST(HostInput, TheKeyAfterTheLineIsLeft) {
  Script script("ab\r\nz");
  char buffer[10];
  host_input(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(host_get_key(), 'z');
}

TEST(HostKeysScripted, KeysTypedAheadAndHeldBack) {
  {
    Script script(std::string("ab\0c", 4));
    EXPECT_EQ(host_peek_key(), 'a');
    EXPECT_EQ(host_get_key(), 'b');
    EXPECT_EQ(host_peek_key(), 0);  // held back until a wait
    EXPECT_EQ(host_peek_key(), 0);
    EXPECT_EQ(host_get_key(), 'c');
    EXPECT_EQ(host_peek_key(), 0);  // no key left: a poll finds none
  }
  {
    Script script("\x1b[A\x1b[6~\r\n\x1b");
    EXPECT_EQ(host_peek_key(), '-');
    EXPECT_EQ(host_get_key(), '+');
    EXPECT_EQ(host_get_key(), '\r');
    EXPECT_EQ(host_get_key(), 27);  // the last key
  }
  {
    // A pause settles an ESC; the bytes after it are keys of their own.
    Script script(std::string("\x1b\0[A", 4));
    EXPECT_EQ(host_get_key(), 27);
    EXPECT_EQ(host_get_key(), '[');
    EXPECT_EQ(host_get_key(), 'A');
  }
  {
    Script script(std::string("\x1b\0", 2));
    EXPECT_EQ(host_peek_key(), 27);
  }
  {
    Script script("\x1bx");
    EXPECT_EQ(host_get_key(), 27);
    EXPECT_EQ(host_get_key(), 'x');
  }
}

TEST(HostFlush, OutputIsThereBeforeEachWait) {
  Script script("ab");
  host_printf("Question? ");
  EXPECT_EQ(script.sent(), "");  // still in the buffer
  EXPECT_EQ(host_get_key(), 'a');
  EXPECT_EQ(script.sent(), "Question? ");
  host_set_attr(0x1E);
  host_putc('x');
  host_wait_key();
  EXPECT_EQ(script.sent(), "Question? \x1b[0;1;33;44mx");
  host_printf("more");
  host_pause(300);  // shows what was sent; no time passes for the scripted caller
  EXPECT_EQ(script.sent(), "Question? \x1b[0;1;33;44mxmore");
}

TEST(HostFlush, LongOutputIsFlushedWhileItGoes) {
  Script script("");
  for (int i = 0; i < 5000; i++) host_printf("line %d of a long listing\n", i);
  usleep(60 * 1000);
  host_putc('.');
  EXPECT_GT(script.sent().size(), 100000u);
}

void report_reason(void *, const char *reason) {
  static int calls = 0;
  calls++;
  fprintf(stderr, "handler %d:%s\n", calls, reason);
  host_printf("bye");
}

TEST(HostHangUp, WhenTheKeysRunOut) {
  EXPECT_EXIT(
      {
        Script script("a");
        host_set_hangup_handler(report_reason, nullptr);
        if (host_get_key() == 'a') host_get_key();
        fprintf(stderr, "not reached\n");
      },
      testing::ExitedWithCode(0), "^handler 1: \\(hang-up\\)\n$");
  EXPECT_EXIT(
      {
        Script script("abc");
        host_set_hangup_handler(report_reason, nullptr);
        char buffer[10];
        host_input(buffer, sizeof buffer);  // the line never ends
      },
      testing::ExitedWithCode(0), "^handler 1: \\(hang-up\\)\n$");
  EXPECT_EXIT(
      {
        Script script("");
        host_set_hangup_handler(nullptr, nullptr);  // none: the run simply ends
        host_wait_key();
      },
      testing::ExitedWithCode(0), "^$");
}

void handler_that_waits(void *, const char *reason) {
  fprintf(stderr, "in handler:%s\n", reason);
  host_get_key();  // the caller is gone: this ends the run
  fprintf(stderr, "not reached\n");
}

TEST(HostHangUp, AHandlerThatWaitsForAKeyStillEnds) {
  EXPECT_EXIT(
      {
        Script script("");
        host_set_hangup_handler(handler_that_waits, nullptr);
        host_get_key();
      },
      testing::ExitedWithCode(0), "^in handler: \\(hang-up\\)\n$");
}

void usage_and_exit(const std::string &path) {
  FILE *out = fopen(path.c_str(), "w");
  HostSettings settings = {HOST_CHARSET_UTF8, "/dev/null", 0, 0};
  script_host_start("", 0, fileno(out), &settings);
  host_set_attr(0x04);
  host_printf("Usage: ROWLEX\n");
  host_exit(1);
}

TEST(HostExit, FlushesAndEndsWithTheStatus) {
  TempDir dir;
  std::string path = dir.file("out");
  EXPECT_EXIT(usage_and_exit(path), testing::ExitedWithCode(1), "");
  // The colour is given back to the terminal at the end.
  EXPECT_EQ(read_file(path), "\x1b[0;31;40mUsage: ROWLEX\r\n\x1b[0m");
}

}  // namespace
