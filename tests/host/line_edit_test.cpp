// The line editor's core: keys in, the line and the drawing out. The drawing is
// played on a line of cells as a terminal would show it, and after every key the
// cells must be what the window shows and the cursor where the line editor has it.
#include "host/line_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A terminal line: the cells the drawing filled and the cursor's column.
struct Played {
  std::vector<std::string> cells;
  size_t cursor = 0;
  bool off_the_line = false;  // the drawing went left of the line's start
};

void play(Played &p, const LineEdit &e, const LineDraw &d) {
  if (d.back > p.cursor) p.off_the_line = true;
  p.cursor -= d.back > p.cursor ? p.cursor : d.back;
  auto put = [&](const std::string &cell) {
    if (p.cells.size() <= p.cursor) p.cells.resize(p.cursor + 1, " ");
    p.cells[p.cursor++] = cell;
  };
  for (size_t column = d.from; column < d.to; column++) {
    const LineCell cell = line_edit_cell(&e, column);
    put(cell.mark ? std::string(1, cell.mark) : std::string(e.text + cell.start, cell.count));
  }
  for (size_t i = 0; i < d.blanks; i++) put(" ");
  if (d.back_after > p.cursor) p.off_the_line = true;
  p.cursor -= d.back_after > p.cursor ? p.cursor : d.back_after;
}

std::string row_of(const Played &p) {
  std::string row;
  for (const std::string &cell : p.cells) row += cell;
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// What the window shows, cell by cell, as the line editor has it.
std::string window_of(const LineEdit &e) {
  std::string row;
  for (size_t column = 0; column < e.shown; column++) {
    const LineCell cell = line_edit_cell(&e, column);
    row += cell.mark ? std::string(1, cell.mark) : std::string(e.text + cell.start, cell.count);
  }
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// Keys as a string: a control byte is that key, every other byte one character
// (in UTF-8, the bytes of one character are written between '{' and '}').
std::vector<HostTextKey> keys_of(const std::string &text) {
  std::vector<HostTextKey> keys;
  for (size_t i = 0; i < text.size(); i++) {
    HostTextKey key = {};
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) {
      key.control = static_cast<char>(c);
    } else if (c == '{') {
      while (text[++i] != '}') key.bytes[key.count++] = text[i];
    } else {
      key.count = 1;
      key.bytes[0] = text[i];
    }
    keys.push_back(key);
  }
  return keys;
}

const std::string LEFT(1, HOST_KEY_LEFT), RIGHT(1, HOST_KEY_RIGHT), HOME(1, HOST_KEY_HOME),
    END(1, HOST_KEY_END), DEL(1, HOST_KEY_DELETE), CLEAR(1, HOST_KEY_CLEAR);

struct Case {
  const char *name;
  std::string start;  // the line as it starts
  size_t capacity;
  size_t columns;
  std::string keys;
  std::string text;  // the line at the end
  std::string row;   // what the caller sees
  size_t cursor;     // the cursor's column
  int refused;       // keys refused for want of room
  bool utf8 = false;
};

TEST(LineEdit, KeysEditTheLineAndTheDrawingShowsIt) {
  const std::string d20 = "abcdefghijklmnopqrst";
  const Case cases[] = {
      {"typed at the end", "", 20, 0, "abc", "abc", "abc", 3, 0},
      {"starts from the value", "12.50", 20, 0, "", "12.50", "12.50", 5, 0},
      {"backspace at the end", "abc", 20, 0, "\b", "ab", "ab", 2, 0},
      {"typed in the middle", "ac", 20, 0, LEFT + "b", "abc", "abc", 2, 0},
      {"backspace in the middle", "abxc", 20, 0, LEFT + "\b", "abc", "abc", 2, 0},
      {"delete under the cursor", "abxc", 20, 0, LEFT + LEFT + DEL, "abc", "abc", 2, 0},
      {"delete at the end is nothing", "abc", 20, 0, DEL, "abc", "abc", 3, 0},
      {"home, then typed", "bc", 20, 0, HOME + "a", "abc", "abc", 1, 0},
      {"end after home", "abc", 20, 0, HOME + END + "d", "abcd", "abcd", 4, 0},
      {"left at the start stays", "ab", 20, 0, HOME + LEFT + LEFT + "x", "xab", "xab", 1, 0},
      {"right at the end stays", "ab", 20, 0, RIGHT + "c", "abc", "abc", 3, 0},
      {"right over a character", "ab", 20, 0, HOME + RIGHT + "x", "axb", "axb", 2, 0},
      {"clear empties the line", "hello", 20, 0, CLEAR, "", "", 0, 0},
      {"clear, then typed", "hello", 20, 0, CLEAR + "hi", "hi", "hi", 2, 0},
      {"backspace at the start is nothing", "ab", 20, 0, HOME + "\b", "ab", "ab", 0, 0},
      {"full: refused at the end", "", 4, 0, "abcde", "abc", "abc", 3, 2},
      {"full: refused in the middle", "abc", 4, 0, HOME + "x", "abc", "abc", 0, 1},
      {"room again after a delete", "abc", 4, 0, HOME + DEL + "x", "xbc", "xbc", 1, 0},
      {"a start longer than the room is cut", "abcdef", 4, 0, "", "abc", "abc", 3, 0},
      {"other control keys are nothing", "ab", 20, 0, "\x03\t\x1b", "ab", "ab", 2, 0},
      {"enter ends: keys after it are not read", "ab", 20, 0, "\rcd", "ab", "ab", 2, 0},
      // In a window: '<' for text before it, '>' for text after it.
      {"a long start shows its end", d20, 30, 10, "", d20, "<lmnopqrst", 10, 0},
      {"home shows the start and '>'", d20, 30, 10, HOME, d20, "abcdefghi>", 0, 0},
      {"end after home: the end again", d20, 30, 10, HOME + END, d20, "<pqrst", 6, 0},
      {"right to the window's edge jumps", d20, 30, 10, HOME + std::string(9, HOST_KEY_RIGHT), d20,
       "<efghijkl>", 6, 0},
      {"left to the '<' jumps back", d20, 30, 10, std::string(10, HOST_KEY_LEFT), d20, "<fghijklm>", 6, 0},
      {"typed into the middle of a window", d20, 30, 10, HOME + "xy", "xy" + d20, "xyabcdefg>", 2, 0},
      {"deleted in a window", d20, 30, 10, HOME + DEL + DEL, d20.substr(2), "cdefghijk>", 0, 0},
      {"clear in a window", d20, 30, 10, CLEAR + "a", "a", "a", 1, 0},
      {"typed at the end of a window", "abcdefghij", 30, 10, "k", "abcdefghijk", "<ghijk", 6, 0},
      {"erased back to the '<': whole again", "abcdefghijk", 30, 10, "k\b\b\b\b\b\b", "abcdef", "abcdef", 6,
       0},
      {"a window of 3 has no '>'", "abcdef", 30, 3, HOME, "abcdef", "abc", 0, 0},
      {"a window of one column is two", "", 30, 1, "abc", "abc", "<c", 2, 0},
      // UTF-8: a character of several bytes is one column and moves whole.
      {"UTF-8 left over a character", "a\xc3\xa9", 20, 0, LEFT + "x", "ax\xc3\xa9", "ax\xc3\xa9", 2, 0, true},
      {"UTF-8 backspace takes it whole",
       "a\xc3\xa9"
       "b",
       20, 0, LEFT + "\b", "ab", "ab", 1, 0, true},
      {"UTF-8 delete takes it whole",
       "a\xc3\xa9"
       "b",
       20, 0, HOME + RIGHT + DEL, "ab", "ab", 1, 0, true},
      {"UTF-8 never cut at the room", "ab", 5, 0, "{\xe2\x82\xac}c", "abc", "abc", 3, 1, true},
      {"UTF-8 start cut at a whole character", "ab\xe2\x82\xac", 5, 0, "", "ab", "ab", 2, 0, true},
  };
  HostCodepage cp437, utf8;
  host_codepage_init_cp437(&cp437);
  ASSERT_TRUE(host_codepage_init(&utf8, "UTF-8"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer holds the start up to its NUL or, when it is longer, up to its end.
    std::string buffer = c.start.substr(0, c.capacity);
    buffer.resize(c.capacity, '\0');
    LineEdit e;
    LineDraw d;
    line_edit_start(&e, c.utf8 ? &utf8 : &cp437, buffer.data(), c.capacity, c.columns, &d);
    Played p;
    play(p, e, d);
    int refused = 0;
    for (const HostTextKey &key : keys_of(c.keys)) {
      const LineEditResult result = line_edit_key(&e, key, &d);
      if (result == LINE_EDIT_DONE) break;
      if (result == LINE_EDIT_REFUSED) refused++;
      play(p, e, d);
      ASSERT_FALSE(p.off_the_line);
      // After every key the screen is the window, the cursor where the editor has it.
      EXPECT_EQ(row_of(p), window_of(e));
      EXPECT_EQ(p.cursor, e.cursor_column);
      if (c.columns > 0) {
        EXPECT_LE(p.cells.size(), e.columns);
        EXPECT_LE(p.cursor, e.columns);
      }
    }
    EXPECT_EQ(std::string(buffer.c_str()), c.text);
    EXPECT_EQ(row_of(p), c.row);
    EXPECT_EQ(p.cursor, c.cursor);
    EXPECT_EQ(refused, c.refused);
  }
}

// Only what changed is drawn: a character typed at the end is its echo, a backspace
// there "\b \b", a move left one '\b', a move right the character passed over.
TEST(LineEdit, DrawsOnlyWhatChanged) {
  HostCodepage cp437;
  host_codepage_init_cp437(&cp437);
  char buffer[20] = "abc";
  LineEdit e;
  LineDraw d;
  line_edit_start(&e, &cp437, buffer, sizeof buffer, 0, &d);
  EXPECT_EQ(d.to - d.from, 3u);
  struct Step {
    std::string key;
    LineDraw draw;
  };
  const Step steps[] = {
      {"d", {0, 3, 4, 0, 0}},   {"\b", {1, 3, 3, 1, 1}}, {LEFT, {1, 0, 0, 0, 0}},
      {RIGHT, {0, 2, 3, 0, 0}}, {HOME, {3, 0, 0, 0, 0}}, {"x", {0, 0, 4, 0, 3}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.key);
    ASSERT_EQ(line_edit_key(&e, keys_of(step.key)[0], &d), LINE_EDIT_GOES_ON);
    EXPECT_EQ(d.back, step.draw.back);
    EXPECT_EQ(d.from, step.draw.from);
    EXPECT_EQ(d.to, step.draw.to);
    EXPECT_EQ(d.blanks, step.draw.blanks);
    EXPECT_EQ(d.back_after, step.draw.back_after);
  }
  EXPECT_STREQ(buffer, "xabc");
}

}  // namespace
