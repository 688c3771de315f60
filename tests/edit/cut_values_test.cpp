// Edit's screens fit a value to the caller's width as the record view does: the
// review and the line above the field's entry show a value that fits whole, and one
// cut at their width ends in "..." in the value's colour, a UTF-8 table's value
// counted in characters.
#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "support/cut_values.h"

namespace {

using namespace edit_test;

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
        const std::string value = cut_test_value(characters, utf8);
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
