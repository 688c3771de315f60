// Edit's screens fit a value to the caller's width as the record view does: the
// review and the line above the field's entry show a value that fits whole, and one
// cut at their width ends in "..." in the value's colour, a UTF-8 table's value
// counted in characters.
#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace {

using namespace edit_test;

// A value of n characters, each of them told apart from its neighbours: "x" and then
// the letters (or in UTF-8 the umlauts) over again.
std::string value_of(size_t n, bool utf8) {
  static const char *const letters[] = {"a", "b", "c", "d", "e", "f", "g"};
  static const char *const umlauts[] = {"\xc3\xa4", "\xc3\xb6", "\xc3\xbc", "\xc3\x9f"};
  std::string text = "x";
  for (size_t i = 1; i < n; i++) text += utf8 ? umlauts[i % 4] : letters[i % 7];
  return text;
}

// The first n characters of a UTF-8 or single-byte text.
std::string first_characters(const std::string &text, size_t n, bool utf8) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < n; count++) {
    at++;
    while (utf8 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) at++;
  }
  return text.substr(0, at);
}

// A value as a line of width columns shows it: whole where it fits, else its first
// width - 3 characters and "...".
std::string shown(const std::string &value, size_t characters, size_t width, bool utf8) {
  if (characters <= width) return value;
  return first_characters(value, width - 3, utf8) + "...";
}

// Checks the value's row behind its head: its text, the value's colour (fg; -1: any)
// and the mark (where there is one) in the colour of the value's first character.
void expect_value_row(const Screen &screen, int row, const std::string &head, const std::string &value,
                      size_t characters, size_t width, bool utf8, int fg) {
  EXPECT_EQ(screen.row(row), head + shown(value, characters, width, utf8)) << screen.text();
  const int at = int(head.size());
  if (fg >= 0) {
    EXPECT_EQ(screen.cell(row, at).fg, fg);
  }
  fg = screen.cell(row, at).fg;
  if (characters > width) {
    for (int i = 1; i <= 3; i++) {
      EXPECT_EQ(screen.cell(row, at + int(width) - i).text, ".");
      EXPECT_EQ(screen.cell(row, at + int(width) - i).fg, fg);
    }
  }
}

TEST(EditCuts, TheReviewAndTheLineAboveTheEntryMarkACutValue) {
  struct Width {
    int columns;
    size_t review;  // a value's columns in the review
    size_t above;   // on the line above the entry
  } const widths[] = {{80, 60, 60}, {40, 21, 25}};
  for (const Width &w : widths) {
    for (bool utf8 : {false, true}) {
      // Each place's width exactly, and one character more.
      for (size_t characters : {w.review, w.review + 1, w.above, w.above + 1}) {
        SCOPED_TRACE(std::to_string(w.columns) + " columns, " + std::to_string(characters) +
                     (utf8 ? " UTF-8 characters" : " characters"));
        TempDir dir;
        TableSpec spec;
        spec.fields = {{"LONGTEXT", 'C', 200}, {"AMOUNT", 'N', 8, 2}};
        const std::string value = value_of(characters, utf8);
        spec.records.push_back(record_bytes(spec, {value, "    1.00"}));
        const std::string path = write_table(dir, "T.DBF", spec);
        if (utf8) {
          ASSERT_TRUE(write_file(dir.file("T.cpg"), "UTF-8"));
        }
        // Field 1 chosen, its value kept with Enter, then the review; C leaves it.
        SessionResult r = session({path, "edit"}, "E1\r\rC", 24, {}, w.columns);

        Screen above = screen_at(r.output, "Character(s),", 1, 24, w.columns);
        const int row = above.find_row("Enter fieldnumber to edit: 1");
        ASSERT_GE(row, 0) << above.text();
        expect_value_row(above, row + 2, "LONGTEXT   : ", value, characters, w.above, utf8, -1);

        Screen review = screen_at(r.output, "ancel ", 1, 24, w.columns);
        expect_value_row(review, 4, "1   LONGTEXT   : ", value, characters, w.review, utf8, 7);
        EXPECT_EQ(review.row(5), "2   AMOUNT     :     1.00");
        if (w.columns < 80) {
          expect_rows_fit(above);
          expect_rows_fit(review);
        }
        // Kept with Enter and cancelled: the table is as it was.
        EXPECT_EQ(read_file(path), table_bytes(spec));
      }
    }
  }
}

}  // namespace
