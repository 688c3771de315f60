// The memo line editor: its core on plain keys (wrap, bound, load, line commands) and
// its screen through the scripted caller, seen on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/memo_editor.h"
#include "host/script_caller.h"
#include "screen/host_services.h"
#include "support/screen.h"

namespace {

// The bytes the text would take if saved now, with the line being typed and the
// CR LF before it.
size_t saved_size(const MemoEditor &ed) {
  return ed.line.length > 0 ? ed.length + (ed.lines > 0 ? 2 : 0) + ed.line.length : ed.length;
}


// An editor with its own text buffer.
struct Editor {
  std::vector<char> buffer;
  MemoEditor ed;
  explicit Editor(int width, size_t capacity = MEMO_TEXT_LIMIT, bool utf8 = false) : buffer(capacity) {
    memo_editor_start(&ed, buffer.data(), capacity, width, utf8);
  }
};

size_t utf8_character(const std::string &keys, size_t at) {
  size_t n = 1;
  while (at + n < keys.size() && n < 4 && (static_cast<unsigned char>(keys[at + n]) & 0xC0) == 0x80) n++;
  return n;
}

// Keys as the screen hands them to the core: '\r' Enter, '\b' a backspace, any other
// byte (a UTF-8 character whole in a UTF-8 editor) a typed character. The result of
// the last key.
MemoResult feed(MemoEditor *ed, const std::string &keys) {
  MemoResult last = MEMO_NOTHING;
  for (size_t at = 0; at < keys.size();) {
    if (keys[at] == '\r') {
      last = memo_editor_enter(ed);
      at++;
    } else if (keys[at] == '\b') {
      last = memo_editor_erase(ed);
      at++;
    } else {
      size_t n = ed->utf8 ? utf8_character(keys, at) : 1;
      int moved;
      last = memo_editor_type(ed, keys.data() + at, n, &moved);
      at += n;
    }
  }
  return last;
}

std::string saved(MemoEditor *ed) {
  size_t length = memo_editor_finish(ed);
  return std::string(ed->text, length);
}

std::string text_of(const MemoEditor *ed) { return std::string(ed->text, ed->length); }

TEST(MemoEditorCore, TypingWrapsWordsAtTheWidth) {
  struct Case {
    const char *name;
    int width;
    bool utf8;
    std::string keys;
    std::string text;
  } cases[] = {
      {"one line", 10, false, "hello", "hello"},
      {"Enter ends a line", 10, false, "ab\rcd", "ab\r\ncd"},
      {"a word past the width moves down", 10, false, "hello worldwide", "hello\r\nworldwide"},
      {"the spaces before it are dropped", 10, false, "ab   cdefgh", "ab\r\ncdefgh"},
      {"a space at the full line begins the next", 10, false, "0123456789 abc", "0123456789\r\nabc"},
      {"a word as wide as the line is broken", 10, false, "abcdefghijkl", "abcdefghij\r\nkl"},
      {"wraps again on the carried line", 5, false, "aa bb cc dd", "aa bb\r\ncc dd"},
      {"backspace", 10, false, "abc\b\bx", "ax"},
      {"backspace at a line's start", 10, false, "ab\r\b\bc", "ab\r\nc"},
      {"empty lines inside kept", 10, false, "ab\r\rcd", "ab\r\n\r\ncd"},
      {"empty lines at the end dropped", 10, false, "ab\r\r\r", "ab"},
      {"nothing typed", 10, false, "", ""},
      {"only empty lines", 10, false, "\r\r", ""},
      {"one byte to a character", 5, false, "\x84\x84\x84 \x94\x94\x94", "\x84\x84\x84\r\n\x94\x94\x94"},
      {"UTF-8 counts characters", 5, true, "äää ööö", "äää\r\nööö"},
      {"UTF-8 backspace takes the character whole", 5, true, "aé\bb", "ab"},
      {"UTF-8 broken word", 3, true, "éééé", "ééé\r\né"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(c.width, MEMO_TEXT_LIMIT, c.utf8);
    feed(&e.ed, c.keys);
    EXPECT_EQ(saved(&e.ed), c.text);
  }
}

TEST(MemoEditorCore, WrapTellsHowManyCharactersMoved) {
  Editor e(10, MEMO_TEXT_LIMIT, true);
  feed(&e.ed, "hello wör");
  int moved = -1;
  EXPECT_EQ(memo_editor_type(&e.ed, "l", 1, &moved), MEMO_DONE);
  EXPECT_EQ(moved, 0);
  EXPECT_EQ(memo_editor_type(&e.ed, "d", 1, &moved), MEMO_WRAPPED);
  EXPECT_EQ(moved, 4);  // "wörl" leaves the full line
  EXPECT_EQ(e.ed.lines, 1);
  EXPECT_EQ(std::string(e.ed.line.bytes, e.ed.line.length), "wörld");
  EXPECT_EQ(e.ed.line.columns, 5);
  EXPECT_EQ(memo_editor_type(&e.ed, " ", 1, &moved), MEMO_DONE);
}

TEST(MemoEditorCore, TheBoundRefusesAndIsNeverPassed) {
  struct Case {
    const char *name;
    size_t capacity;
    int width;
    std::string keys;
    MemoResult last;
    std::string text;  // as saved after the keys
  } cases[] = {
      {"fills to the byte", 10, 20, "abcdefghij", MEMO_DONE, "abcdefghij"},
      {"a character past it", 10, 20, "abcdefghijk", MEMO_FULL, "abcdefghij"},
      {"Enter needs room for the break", 10, 20, "abcdefghi\r", MEMO_FULL, "abcdefghi"},
      {"line breaks count", 10, 20, "abc\rdefgh", MEMO_DONE, "abc\r\ndefgh"},
      {"line breaks count, full", 10, 20, "abc\rdefghi", MEMO_FULL, "abc\r\ndefgh"},
      {"a wrap needs room for the break", 5, 4, "ab cd", MEMO_FULL, "ab c"},
      {"a wrap with room", 6, 4, "ab cd", MEMO_WRAPPED, "ab\r\ncd"},
      {"after a refusal a backspace makes room", 4, 20, "abcde\bx", MEMO_DONE, "abcx"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(c.width, c.capacity);
    EXPECT_EQ(feed(&e.ed, c.keys), c.last);
    EXPECT_LE(saved_size(e.ed), c.capacity);
    EXPECT_EQ(saved(&e.ed), c.text);
  }
}

TEST(MemoEditorCore, NoMoreThan999Lines) {
  Editor e(10);
  EXPECT_EQ(feed(&e.ed, std::string(MEMO_LINE_LIMIT - 1, '\r')), MEMO_DONE);
  EXPECT_FALSE(memo_editor_wants_command(&e.ed) && e.ed.line.length > 0);
  EXPECT_EQ(feed(&e.ed, "0123456789"), MEMO_DONE);
  // Line 999 is being typed: neither Enter nor a wrap begins line 1000.
  EXPECT_EQ(feed(&e.ed, "\r"), MEMO_FULL_LINES);
  EXPECT_EQ(feed(&e.ed, "x"), MEMO_FULL_LINES);
  EXPECT_TRUE(memo_editor_wants_command(&e.ed));
  EXPECT_EQ(e.ed.lines, MEMO_LINE_LIMIT - 1);
}

TEST(MemoEditorCore, TheBoundIsAtLeast32KB) {
  Editor e(74);
  std::string words;
  while (words.size() < MEMO_TEXT_LIMIT + 100) words += "memo ";
  feed(&e.ed, words);
  size_t length = memo_editor_finish(&e.ed);
  EXPECT_GE(length, MEMO_TEXT_LIMIT - 80);
  EXPECT_LE(length, MEMO_TEXT_LIMIT);
  EXPECT_GE(MEMO_TEXT_LIMIT, 32768u);
}

TEST(MemoEditorCore, LoadSplitsAndWrapsAMemo) {
  struct Case {
    const char *name;
    int width;
    bool utf8;
    std::string memo;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", 10, false, "one\r\ntwo", {"one", "two"}},
      {"LF or CR alone", 10, false, "a\nb\rc", {"a", "b", "c"}},
      {"a break at the end", 10, false, "a\r\n", {"a"}},
      {"empty lines inside", 10, false, "a\r\n\r\nb", {"a", "", "b"}},
      {"dBASE's soft break joins words", 10, false, "one\x8d\ntwo", {"one two"}},
      {"0x8D alone is a character",
       10,
       false,
       "a\x8d"
       "b",
       {"a\x8d"
        "b"}},
      {"a long line wraps", 10, false, "hello worldwide", {"hello", "worldwide"}},
      {"UTF-8 wraps by characters", 5, true, "äää ööö", {"äää", "ööö"}},
      {"empty", 10, false, "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(c.width, MEMO_TEXT_LIMIT, c.utf8);
    ASSERT_TRUE(memo_editor_load(&e.ed, c.memo.data(), c.memo.size()));
    std::vector<std::string> lines;
    for (uint16_t n = 1; n <= e.ed.lines; ++n) {
      const char *bytes;
      size_t length;
      ASSERT_TRUE(memo_editor_line(&e.ed, n, &bytes, &length));
      lines.emplace_back(bytes, length);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(e.ed.line.length, 0);  // new lines follow the text
  }
}

TEST(MemoEditorCore, LoadRefusesAMemoPastTheBound) {
  Editor e(10, 8);
  EXPECT_FALSE(memo_editor_load(&e.ed, "abcdefghijkl", 12));
  EXPECT_EQ(e.ed.length, 0u);
  EXPECT_EQ(e.ed.lines, 0);
  std::string many(MEMO_LINE_LIMIT + 1, '\n');
  Editor lines(10);
  EXPECT_FALSE(memo_editor_load(&lines.ed, many.data(), many.size()));
}

TEST(MemoEditorCore, WhatWasSavedLoadsAgainAtTheBound) {
  // The last line needs no room for a line after it.
  Editor bytes(10, 2);
  feed(&bytes.ed, "Oe\r");
  std::string text = saved(&bytes.ed);
  EXPECT_EQ(text, "Oe");
  Editor again(10, 2);
  EXPECT_TRUE(memo_editor_load(&again.ed, text.data(), text.size()));
  EXPECT_EQ(saved(&again.ed), "Oe");
  // 999 lines: they load, and nothing more is typed.
  Editor lines(10);
  for (int i = 1; i < MEMO_LINE_LIMIT; ++i) feed(&lines.ed, "x\r");
  feed(&lines.ed, "y");
  text = saved(&lines.ed);
  Editor full(10);
  ASSERT_TRUE(memo_editor_load(&full.ed, text.data(), text.size()));
  EXPECT_EQ(full.ed.lines, MEMO_LINE_LIMIT);
  EXPECT_EQ(feed(&full.ed, "z"), MEMO_FULL_LINES);
  EXPECT_TRUE(memo_editor_wants_command(&full.ed));
  EXPECT_EQ(saved(&full.ed), text);
}

TEST(MemoEditorCore, BrokenUtf8NeverOverrunsALine) {
  // Lone continuation bytes, lead bytes without their continuation, and spaces, as a
  // memo from another program may hold them.
  std::string memo;
  for (int i = 0; i < 3000; ++i) memo += (i % 7 == 0) ? ' ' : (i % 3 == 0 ? '\xC3' : '\x80');
  Editor e(MEMO_WIDTH_MAX, MEMO_TEXT_LIMIT, true);
  ASSERT_TRUE(memo_editor_load(&e.ed, memo.data(), memo.size()));
  for (int i = 0; i < 600; ++i) feed(&e.ed, i % 2 ? "\x80\x80\x80\x80" : "\xF0\x9F\x98\x80");
  EXPECT_LE(e.ed.line.length, MEMO_LINE_BYTES);
  for (uint16_t n = 1; n <= e.ed.lines; ++n) {
    const char *bytes;
    size_t length;
    ASSERT_TRUE(memo_editor_line(&e.ed, n, &bytes, &length));
    EXPECT_LE(length, size_t(MEMO_LINE_BYTES));
  }
}

// A space with a stray continuation byte after it is one character of one column in
// a UTF-8 memo: a line wrapped there carries nothing past the width, and what is
// saved loads again as the same lines.
TEST(MemoEditorCore, ASpaceThatIsNoCharacterOfItsOwnCarriesNothingPastTheWidth) {
  const std::string memo =
      " \x96"
      "bcdef";
  Editor e(5, 64, true);
  ASSERT_TRUE(memo_editor_load(&e.ed, memo.data(), memo.size()));
  for (uint16_t n = 1; n <= e.ed.lines; ++n) {
    const char *bytes;
    size_t length;
    ASSERT_TRUE(memo_editor_line(&e.ed, n, &bytes, &length));
    // Characters as the editor counts them: a byte and the continuation bytes after it.
    int columns = 0;
    for (size_t i = 0; i < length; i += utf8_character(std::string(bytes, length), i)) columns++;
    EXPECT_LE(columns, 5) << n;
  }
  const std::string text = saved(&e.ed);
  Editor again(5, 64, true);
  ASSERT_TRUE(memo_editor_load(&again.ed, text.data(), text.size()));
  EXPECT_EQ(saved(&again.ed), text);
}

// The same on a line of one column whose full line holds such a space: no empty
// line comes of it, and what is saved loads again within its small bound.
TEST(MemoEditorCore, ABrokenCharacterOnAFullLineLoadsAgain) {
  const std::string memo("_ \0 \x9d\x96\xec", 7);
  Editor e(1, 20, true);
  ASSERT_TRUE(memo_editor_load(&e.ed, memo.data(), memo.size()));
  feed(&e.ed, "eq=");
  const std::string text = saved(&e.ed);
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
  Editor again(1, 20, true);
  ASSERT_TRUE(memo_editor_load(&again.ed, text.data(), text.size()));
  EXPECT_EQ(saved(&again.ed), text);
}

TEST(MemoEditorCore, DeleteAndReplaceALine) {
  struct Case {
    const char *name;
    bool replace;
    uint16_t n;
    std::string with;
    MemoResult result;
    std::string text;
  } cases[] = {
      {"delete the first", false, 1, "", MEMO_DONE, "b\r\nc"},
      {"delete the middle", false, 2, "", MEMO_DONE, "a\r\nc"},
      {"delete the last", false, 3, "", MEMO_DONE, "a\r\nb"},
      {"delete none", false, 0, "", MEMO_NO_LINE, "a\r\nb\r\nc"},
      {"delete past the end", false, 4, "", MEMO_NO_LINE, "a\r\nb\r\nc"},
      {"replace", true, 2, "xyz", MEMO_DONE, "a\r\nxyz\r\nc"},
      {"replace the last", true, 3, "q", MEMO_DONE, "a\r\nb\r\nq"},
      {"replace past the bound", true, 1, "01234567", MEMO_FULL, "a\r\nb\r\nc"},
      {"replace to the bound", true, 1, "0123456", MEMO_DONE, "0123456\r\nb\r\nc"},
      {"replace none", true, 5, "x", MEMO_NO_LINE, "a\r\nb\r\nc"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(10, 15);
    feed(&e.ed, "a\rb\rc\r");
    MemoResult result;
    if (c.replace) {
      MemoLine line;
      memo_line_clear(&line);
      for (char ch : c.with) ASSERT_TRUE(memo_line_type(&line, &ch, 1, 10));
      result = memo_editor_replace_line(&e.ed, c.n, &line);
    } else {
      result = memo_editor_delete_line(&e.ed, c.n);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text_of(&e.ed), c.text);
    EXPECT_EQ(saved(&e.ed), c.text);
  }
  Editor one(10);
  feed(&one.ed, "only\r");
  EXPECT_EQ(memo_editor_delete_line(&one.ed, 1), MEMO_DONE);
  EXPECT_EQ(one.ed.lines, 0);
  EXPECT_EQ(saved(&one.ed), "");
}

TEST(MemoEditorCore, AReplacedLineTakesNoMoreThanTheWidth) {
  MemoLine line;
  memo_line_clear(&line);
  EXPECT_TRUE(memo_line_type(&line, "a", 1, 2));
  EXPECT_TRUE(memo_line_type(&line, "\xC3\xA9", 2, 2));
  EXPECT_FALSE(memo_line_type(&line, "b", 1, 2));
  EXPECT_TRUE(memo_line_erase(&line, true));
  EXPECT_EQ(std::string(line.bytes, line.length), "a");
  EXPECT_TRUE(memo_line_erase(&line, true));
  EXPECT_FALSE(memo_line_erase(&line, true));
}

TEST(MemoEditorCore, CommandKeys) {
  struct Case {
    char key;
    MemoCommand command;
  } cases[] = {{'S', MEMO_SAVE},    {'s', MEMO_SAVE},    {'A', MEMO_ABORT},   {'a', MEMO_ABORT},
               {'L', MEMO_LIST},    {'l', MEMO_LIST},    {'D', MEMO_DELETE},  {'d', MEMO_DELETE},
               {'R', MEMO_REPLACE}, {'r', MEMO_REPLACE}, {'C', MEMO_CLEAR},   {'c', MEMO_CLEAR},
               {'\r', MEMO_GO_ON},  {'x', MEMO_GO_ON},   {'\x1b', MEMO_GO_ON}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(memo_command_of_key(c.key), c.command);
  }
  Editor e(10, 6);
  EXPECT_TRUE(memo_editor_wants_command(&e.ed));  // an empty line
  feed(&e.ed, "abc");
  EXPECT_FALSE(memo_editor_wants_command(&e.ed));
  feed(&e.ed, "d");
  EXPECT_FALSE(memo_editor_wants_command(&e.ed));
  feed(&e.ed, "e");  // no room for a line break: Enter goes to the commands
  EXPECT_TRUE(memo_editor_wants_command(&e.ed));
}

// ---- The screen ----------------------------------------------------------------

struct ScreenRun {
  MemoEditEnd end;
  std::string text;  // what was saved
  std::string sent;  // what the caller received
};

// The editor over memo on the scripted caller's keys; the keys must end it.
ScreenRun run_editor(const std::string &memo, const std::string &keys, size_t capacity = MEMO_TEXT_LIMIT,
                     const char *codepage = nullptr, int16_t screen_extra = 26, uint16_t columns = 0) {
  host_test::Script script(keys + std::string("\0!", 2));
  bool utf8 = false;
  if (codepage) {
    EXPECT_TRUE(host_set_data_codepage(codepage));
    utf8 = std::string(codepage) == "UTF-8";
  }
  std::vector<char> buffer(capacity);
  MemoEditor ed;
  memo_editor_start(&ed, buffer.data(), capacity, MEMO_SCREEN_WIDTH, utf8);
  EXPECT_TRUE(memo_editor_load(&ed, memo.data(), memo.size()));
  size_t saved = 0;
  ScreenRun run;
  run.end = memo_edit(&ed, screen_extra, columns, &saved);
  run.text.assign(ed.text, saved);
  // The last key flushes what the editor sent.
  EXPECT_EQ(host_get_key(), '!');
  run.sent = script.sent();
  return run;
}

const int ROWS = 50;

TEST(MemoEditorScreen, ShowsTheTextSoFarAndTheLineBeingTyped) {
  ScreenRun run = run_editor("first line\r\nsecond",
                             "new"
                             "\r"
                             "\r"
                             "S");
  Screen s = render_screen(run.sent, ROWS);
  EXPECT_EQ(s.row(1), "Memo text: up to 32768 bytes, 999 lines; words wrap at 74 characters.");
  EXPECT_EQ(s.row(2), "Enter on an empty line: S=Save A=Abort L=List D=Delete R=Replace C=Clear");
  EXPECT_EQ(s.cell(1, 0).fg, 3);
  EXPECT_EQ(s.row(3), "  1: first line");
  EXPECT_EQ(s.row(4), "  2: second");
  EXPECT_EQ(s.cell(3, 2).fg, 2);  // the number in green
  EXPECT_EQ(s.cell(3, 5).fg, 7);  // the text so far in light grey
  EXPECT_EQ(s.row(5), "  3: new");
  EXPECT_EQ(s.cell(5, 5).fg, 14);  // the line being typed in yellow
  EXPECT_EQ(s.row(6), "  4:");
  EXPECT_EQ(run.end, MEMO_EDIT_SAVED);
  EXPECT_EQ(run.text, "first line\r\nsecond\r\nnew");
}

TEST(MemoEditorScreen, TheWordThatPassesTheWidthMovesToTheNextLine) {
  std::string words;
  for (int i = 0; i < 15; ++i) words += "word ";  // 75 characters: "word" 15 ends at 74
  words += "next";
  ScreenRun run = run_editor("", words +
                                     "\r"
                                     "\r"
                                     "S");
  Screen s = render_screen(run.sent, ROWS);
  std::string first = "  1: ";
  for (int i = 0; i < 14; ++i) first += "word ";
  first += "word";
  EXPECT_EQ(s.row(3), first);
  EXPECT_EQ(s.row(4), "  2: next");
  std::string saved = first.substr(5) + "\r\nnext";
  EXPECT_EQ(run.text, saved);

  // A word typed past the end: what was shown of it goes from the full line.
  std::string long_word = std::string(70, 'x') + " abcdefgh";
  run = run_editor("", long_word +
                           "\r"
                           "\r"
                           "S");
  s = render_screen(run.sent, ROWS);
  EXPECT_EQ(s.row(3), "  1: " + std::string(70, 'x'));
  EXPECT_EQ(s.row(4), "  2: abcdefgh");
  EXPECT_EQ(run.text, std::string(70, 'x') + "\r\nabcdefgh");
}

TEST(MemoEditorScreen, EnterOnAnEmptyLineShowsTheCommandsOnOneLine) {
  ScreenRun run = run_editor("kept",
                             "\r"
                             "A");
  // The answer takes the band off again: it is seen just before the key.
  size_t end = run.sent.find("=go on ");
  ASSERT_NE(end, std::string::npos);
  Screen band = render_screen(run.sent.substr(0, end + 7), ROWS);
  int row = band.find_row("Save Abort List Delete Replace Clear Enter=go on");
  ASSERT_GE(row, 0);
  int col = band.find_col(row, "Save");
  EXPECT_EQ(band.cell(row, col).fg, 4);
  EXPECT_EQ(band.cell(row, col).bg, 7);
  EXPECT_EQ(band.cell(row, col + 1).fg, 8);
  EXPECT_EQ(band.row(row + 1), "");
  EXPECT_FALSE(render_screen(run.sent, ROWS).contains("Abort List"));
  EXPECT_EQ(run.end, MEMO_EDIT_ABORTED);
}

TEST(MemoEditorScreen, Commands) {
  struct Case {
    const char *name;
    std::string memo;
    std::string keys;
    MemoEditEnd end;
    std::string text;   // saved
    std::string shown;  // a text the screen holds
  } cases[] = {
      {"save", "a", "b\r\rS", MEMO_EDIT_SAVED, "a\r\nb", "  2: b"},
      {"save lower case", "a", "\rs", MEMO_EDIT_SAVED, "a", "  1: a"},
      {"abort", "a", "b\r\rA", MEMO_EDIT_ABORTED, "", "  2: b"},
      {"another key goes on typing", "a", "\rxb\r\rS", MEMO_EDIT_SAVED, "a\r\nb", "  2: b"},
      {"list", "a\r\nb", "\rL\rS", MEMO_EDIT_SAVED, "a\r\nb", "  2: b"},
      {"delete", "a\r\nb\r\nc", "\rD2\r\rS", MEMO_EDIT_SAVED, "a\r\nc", "Line 2 deleted."},
      {"delete no line", "a", "\rD7\r\rS", MEMO_EDIT_SAVED, "a", "No such line."},
      {"delete an answer of no number", "a", "\rDx\r\rS", MEMO_EDIT_SAVED, "a", "No such line."},
      {"replace", "a\r\nb", "\rR1\rnew\r\rS", MEMO_EDIT_SAVED, "new\r\nb", "Line 1 replaced."},
      {"replace with Enter alone keeps", "a\r\nb", "\rR1\r\r\rS", MEMO_EDIT_SAVED, "a\r\nb",
       "Line kept as it was."},
      {"clear", "a\r\nb", "\rCz\r\rS", MEMO_EDIT_SAVED, "z", "Memo cleared."},
      {"clear and save: an empty memo", "a\r\nb", "\rC\rS", MEMO_EDIT_SAVED, "", "Memo cleared."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRun run = run_editor(c.memo, c.keys);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.text, c.text);
    EXPECT_TRUE(render_screen(run.sent, ROWS).contains(c.shown)) << render_screen(run.sent, ROWS).text();
  }
}

TEST(MemoEditorScreen, ReplaceShowsTheOldLineAndTypesTheNewUnderIt) {
  ScreenRun run = run_editor("old text\r\nb",
                             "\rR1\rnew"
                             "\b"
                             "W\r\rS");
  Screen s = render_screen(run.sent, ROWS);
  int row = s.find_row("Replace line number: 1");
  ASSERT_GE(row, 0);
  EXPECT_EQ(s.row(row + 1), "  1: old text");
  EXPECT_EQ(s.row(row + 2), "  1: neW");
  EXPECT_EQ(s.cell(row + 2, 5).fg, 14);
  EXPECT_EQ(run.text, "neW\r\nb");
}

TEST(MemoEditorScreen, AListLongerThanTheScreenPages) {
  std::string memo;
  for (int i = 1; i <= 30; ++i) memo += "line " + std::to_string(i) + "\r\n";
  // A screen of 24 lines: 20 lines, the prompt; S stops the listing.
  ScreenRun run = run_editor(memo,
                             "S"
                             "\rS",
                             MEMO_TEXT_LIMIT, nullptr, 0);
  EXPECT_NE(run.sent.find("line 20"), std::string::npos);
  EXPECT_EQ(run.sent.find("line 21"), std::string::npos);
  EXPECT_NE(run.sent.find("Press ANY key to scroll"), std::string::npos);
  EXPECT_EQ(run.text, memo.substr(0, memo.size() - 2));
  // Any other key goes on to the end.
  run = run_editor(memo,
                   " "
                   "\rS",
                   MEMO_TEXT_LIMIT, nullptr, 0);
  EXPECT_NE(run.sent.find("line 30"), std::string::npos);
}

TEST(MemoEditorScreen, TheCallerIsToldOnceWhenTheMemoIsFull) {
  ScreenRun run = run_editor("",
                             "abcdefghijklmnop"
                             "\r"
                             "S",
                             10);
  const std::string told = "The memo is full: 10 bytes at most. Enter gives the commands.";
  size_t first = run.sent.find(told);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(run.sent.find(told, first + 1), std::string::npos);
  Screen s = render_screen(run.sent, ROWS);
  int row = s.find_row(told);
  EXPECT_EQ(s.cell(row, 0).fg, 12);
  EXPECT_EQ(s.row(row + 1), "  1: abcdefghij");  // the line again, under the notice
  // Enter on the full memo brings the commands, so it can always be saved.
  EXPECT_EQ(run.end, MEMO_EDIT_SAVED);
  EXPECT_EQ(run.text, "abcdefghij");
}

TEST(MemoEditorScreen, ControlKeysAreNeverStored) {
  ScreenRun run = run_editor("", std::string("a\x01"
                                             "b\tc\x1b[Ad\x1b"
                                             "e\x7f"
                                             "f\x1a\0g",
                                             16) +
                                     "\r\rS");
  EXPECT_EQ(run.text, "abcdfg");
  for (char ch : run.text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
}

TEST(MemoEditorScreen, TypedTextIsStoredInTheTablesCodePage) {
  struct Case {
    const char *codepage;
    std::string keys;
    std::string text;
  } cases[] = {
      // CP437 by default: é is 0x82, the euro sign has no character there and is refused.
      {nullptr, "Caf\xC3\xA9\xE2\x82\xAC!", "Caf\x82!"},
      {"CP1252", "Caf\xC3\xA9\xE2\x82\xAC!", "Caf\xE9\x80!"},
      {"UTF-8", "Caf\xC3\xA9\xE2\x82\xAC!", "Caf\xC3\xA9\xE2\x82\xAC!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.codepage ? c.codepage : "CP437");
    ScreenRun run = run_editor("", c.keys + "\r\rS", MEMO_TEXT_LIMIT, c.codepage);
    EXPECT_EQ(run.text, c.text);
    EXPECT_TRUE(render_screen(run.sent, ROWS).contains("  1: Caf"));
  }
}

TEST(MemoEditorScreen, Utf8LinesWrapByCharacters) {
  // 74 two-byte characters fill the line; the 75th begins the next.
  std::string word;
  for (int i = 0; i < 75; ++i) word += "\xC3\xA9";
  ScreenRun run = run_editor("", word + "\r\rS", MEMO_TEXT_LIMIT, "UTF-8");
  std::string full;
  for (int i = 0; i < 74; ++i) full += "\xC3\xA9";
  EXPECT_EQ(run.text, full + "\r\n\xC3\xA9");
  Screen s = render_screen(run.sent, ROWS);
  EXPECT_EQ(s.row(3), "  1: " + full);
  EXPECT_EQ(s.row(4), "  2: \xC3\xA9");
}

}  // namespace

namespace {

// No row reaches the screen's last column, where the terminal would wrap it.
void expect_rows_fit(const Screen &s) {
  for (int r = 0; r < s.rows; ++r)
    EXPECT_EQ(s.cell(r, s.cols - 1).text, " ") << "row " << r << ": " << s.row(r);
}

// The text of a memo line shown in rows from row on: the first after its number,
// the others indented under it; the rows' words joined by one space.
std::string line_from_rows(const Screen &s, int row, int *rows) {
  std::string text = s.row(row).substr(5);
  *rows = 1;
  while (s.row(row + *rows).rfind("     ", 0) == 0 && s.row(row + *rows).size() > 5) {
    std::string next = s.row(row + *rows).substr(5);
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += next;
    ++*rows;
  }
  return text;
}

// The same keys on screens of 40, 60 and 80 columns save the same text: the lines
// end at the editor's 74 characters, and only the display wraps them at words into
// the rows a narrower screen holds.
TEST(MemoEditorScreen, ANarrowScreenWrapsTheDisplayAloneAtWords) {
  std::string words;
  for (int i = 0; i < 20; ++i) words += "word" + std::to_string(i) + " ";
  words += "end";
  const std::string loaded = "first line\r\n" + words.substr(0, 70);
  const std::string keys = words +
                           "\b\bnd"
                           "\r"
                           "\r"
                           "S";
  const ScreenRun at80 = run_editor(loaded, keys);
  struct Case {
    uint16_t columns;
    int rows_of_loaded;  // the rows the loaded 70 characters take
  } cases[] = {{40, 3}, {60, 2}, {80, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    ScreenRun run = run_editor(loaded, keys, MEMO_TEXT_LIMIT, nullptr, 26, c.columns);
    EXPECT_EQ(run.end, MEMO_EDIT_SAVED);
    EXPECT_EQ(run.text, at80.text);
    Screen s = render_screen(run.sent, ROWS, c.columns);
    const int first = s.find_row("  1: first line");
    ASSERT_GE(first, 0) << s.text();
    int rows = 0;
    EXPECT_EQ(line_from_rows(s, first + 1, &rows), words.substr(0, 70));
    EXPECT_EQ(rows, c.rows_of_loaded);
    // The typed words: line 3 as far as the editor's width, line 4 the rest.
    const int third = s.find_row("  3: ");
    ASSERT_GE(third, 0) << s.text();
    std::string typed = line_from_rows(s, third, &rows);
    typed += " " + line_from_rows(s, third + rows, &rows);
    EXPECT_EQ(typed, words);
    if (c.columns < 80) expect_rows_fit(s);
  }
}

// Backspace back over the start of a row: the line is shown again, whole, below;
// what is typed after it goes on from there.
TEST(MemoEditorScreen, ErasingBackOverARowShowsTheLineAgain) {
  const std::string keys = std::string(30, 'a') + " " + std::string(8, 'b') + std::string(9, '\b') +
                           "c"
                           "\r"
                           "\r"
                           "S";
  ScreenRun run = run_editor("", keys, MEMO_TEXT_LIMIT, nullptr, 26, 40);
  EXPECT_EQ(run.text, std::string(30, 'a') + "c");
  Screen s = render_screen(run.sent, ROWS, 40);
  EXPECT_EQ(s.row(5), "  1: " + std::string(30, 'a'));
  EXPECT_EQ(s.row(6), "");
  EXPECT_EQ(s.row(7), "  1: " + std::string(30, 'a') + "c");
  expect_rows_fit(s);
}

// The help lines break at words, the command band names its keys alone, and a
// replaced line is typed in rows as the line being typed is.
TEST(MemoEditorScreen, HelpCommandsAndReplaceFitANarrowScreen) {
  const std::string line = "a new line of text that is longer than forty columns";
  ScreenRun run = run_editor("old",
                             "\r"
                             "R"
                             "1\r" +
                                 line +
                                 "\r"
                                 "\r"
                                 "S",
                             MEMO_TEXT_LIMIT, nullptr, 26, 40);
  EXPECT_EQ(run.text, line);
  Screen s = render_screen(run.sent, ROWS, 40);
  EXPECT_EQ(s.row(1), "Memo text: up to 32768 bytes, 999");
  EXPECT_EQ(s.row(2), "lines; words wrap at 74 characters.");
  EXPECT_EQ(s.row(3), "Enter on an empty line: S=Save A=Abort");
  EXPECT_EQ(s.row(4), "L=List D=Delete R=Replace C=Clear");
  expect_rows_fit(s);
  // The band as it stood before its key: the second "Enter" of the output is its own.
  const size_t band_end = run.sent.find("Enter", run.sent.find("Enter") + 1);
  ASSERT_NE(band_end, std::string::npos);
  Screen band = render_screen(run.sent.substr(0, band_end + 6), ROWS, 40);
  EXPECT_GE(band.find_row(" S A L D R C Enter"), 0) << band.text();
  EXPECT_FALSE(band.contains("Abort List"));
  int replaced = s.find_row("Line 1 replaced.");
  ASSERT_GE(replaced, 0) << s.text();
  EXPECT_EQ(s.row(replaced - 2), "  1: a new line of text that is longer");
  EXPECT_EQ(s.row(replaced - 1), "     than forty columns");
}

}  // namespace

namespace {

// A word longer than a row of a narrow screen, carried to the next line when the
// line is full, began on a row the cursor has left: the full line is shown again as
// it was saved, then the new one with the word.
TEST(MemoEditorScreen, ALongWordCarriedFromAnEarlierRowShowsTheLineAgain) {
  const std::string url = "http://example.org/a/rather/long/path/to/a/page";  // 47 characters
  const std::string keys = std::string(30, 'a') + " " + url +
                           "\r"
                           "\r"
                           "S";
  ScreenRun run = run_editor("", keys, MEMO_TEXT_LIMIT, nullptr, 26, 40);
  EXPECT_EQ(run.text, std::string(30, 'a') + "\r\n" + url);
  Screen s = render_screen(run.sent, ROWS, 40);
  // Line 1 shown again whole after the word left it, then line 2 with the word.
  const int first = s.find_row("  1: " + std::string(30, 'a'));
  ASSERT_GE(first, 0) << s.text();
  EXPECT_EQ(s.row(first + 1), "     " + url.substr(0, 34));
  const int again = first + 3;
  EXPECT_EQ(s.row(again), s.row(first)) << s.text();
  EXPECT_EQ(s.row(again + 1), "  2: " + url.substr(0, 34));
  EXPECT_EQ(s.row(again + 2), "     " + url.substr(34));
  for (int r = 0; r < s.rows; ++r) EXPECT_EQ(s.cell(r, s.cols - 1).text, " ") << r;
}

}  // namespace
