#include "support/cut_values.h"

#include <gtest/gtest.h>

std::string cut_test_value(size_t n, bool utf8) {
  static const char *const letters[] = {"a", "b", "c", "d", "e", "f", "g"};
  static const char *const umlauts[] = {"\xc3\xa4", "\xc3\xb6", "\xc3\xbc", "\xc3\x9f"};
  std::string text = "x";
  for (size_t i = 1; i < n; i++) text += utf8 ? umlauts[i % 4] : letters[i % 7];
  return text;
}

std::string first_characters(const std::string &text, size_t n, bool utf8) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < n; count++) {
    at++;
    while (utf8 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) at++;
  }
  return text.substr(0, at);
}

std::string shown_cut(const std::string &value, size_t characters, size_t width, bool utf8) {
  if (characters <= width) return value;
  return first_characters(value, width - 3, utf8) + "...";
}

void expect_value_row(const Screen &screen, int row, const std::string &head, const std::string &value,
                      size_t characters, size_t width, bool utf8, int fg) {
  EXPECT_EQ(screen.row(row), head + shown_cut(value, characters, width, utf8)) << screen.text();
  const int at = int(head.size());
  if (fg >= 0) {
    EXPECT_EQ(screen.cell(row, at).fg, fg);
  }
  fg = screen.cell(row, at).fg;
  if (characters <= width) return;
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(screen.cell(row, at + int(width) - i).text, ".");
    EXPECT_EQ(screen.cell(row, at + int(width) - i).fg, fg);
  }
}
