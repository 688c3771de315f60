// Every value can be read whole: a value the record view cuts at the caller's width
// ends in "...", and O shows it whole, wrapped at words like a memo. O is offered
// where the table has a memo field or a field the record view can cut at that width,
// and only there; without memo fields it is named for the long values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/record_view.h"
#include "screen/screen_width.h"
#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"

namespace {

struct Seen {
  std::string output;
  Screen screen;
};

// Keys after the Info screen's pause; the caller hangs up once they run out.
Seen run(const std::string &table, const std::string &keys, int columns = 0) {
  SessionOptions opts;
  opts.columns = columns;
  SessionResult r = run_session({table}, " " + keys, opts);
  EXPECT_EQ(r.status, 0);
  return {r.output, render_screen(r.output, 24, columns > 0 ? columns : 80)};
}

// 120 characters of words: "word001 word002 ... word015".
std::string words_120() {
  std::string text;
  for (int i = 1; i <= 15; i++) {
    char word[16];
    snprintf(word, sizeof word, "%sword%03d", i > 1 ? " " : "", i);
    text += word;
  }
  return text;
}

std::string write_table(const TempDir &dir, const std::vector<FieldSpec> &fields,
                        const std::vector<std::string> &values) {
  TableSpec spec;
  spec.version = 0x03;
  spec.fields = fields;
  spec.records = {record_bytes(spec, values)};
  const std::string path = dir.file("T.DBF");
  EXPECT_TRUE(write_file(path, table_bytes(spec)));
  return path;
}

// A 120-character field: cut with a mark in the record view, whole in O, wrapped at
// words to 79 columns; a short value in a long field keeps its line unmarked.
TEST(WholeValues, ALongValueIsMarkedAndOShowsItWhole) {
  TempDir dir;
  const std::string text = words_120();
  const std::string path =
      write_table(dir, {{"NAME", 'C', 10}, {"REMARK", 'C', 120}, {"SHORT", 'C', 120}}, {"Ann", text, "fits"});
  Seen view = run(path, "");
  EXPECT_EQ(view.screen.row(4), "1   NAME       : Ann");
  EXPECT_EQ(view.screen.row(5), "2   REMARK     : " + text.substr(0, 59) + "...");
  EXPECT_EQ(view.screen.row(6), "3   SHORT      : fits");
  EXPECT_EQ(view.screen.row(0), " Next Previous List Top Bottom Goto Find Info Structure O=long ? eXit");

  Seen pages = run(path, "O");
  const int head = pages.screen.find_row("REMARK:");
  ASSERT_GE(head, 0) << pages.screen.text();
  // Wrapped at the last space within 79 columns: ten words of 8 columns less the space.
  EXPECT_EQ(pages.screen.row(head + 1), text.substr(0, 79));
  EXPECT_EQ(pages.screen.row(head + 2), text.substr(80));
  EXPECT_EQ(pages.screen.find_row("NAME:"), -1) << "a value shown whole in the view is not repeated";
  EXPECT_EQ(pages.screen.find_row("SHORT:"), -1);

  Seen help = run(path, "?");
  EXPECT_GE(help.screen.find_row(" [O]         Show the long values of current record whole"), 0)
      << help.screen.text();
}

// O is offered where the record view can cut a field at the caller's width: a C(30)
// field is cut at 40 columns (22 for the value), not at 80; a table of short fields
// keeps the bar without O, and its key does nothing.
TEST(WholeValues, OIsOfferedOnlyWhereAValueCanBeCut) {
  TempDir dir;
  const std::string path =
      write_table(dir, {{"NAME", 'C', 30}, {"CITY", 'C', 20}}, {"Ann Example-Longname of Town", "Lund"});
  Seen wide = run(path, "O");
  EXPECT_EQ(wide.screen.row(0).find("O="), std::string::npos) << wide.screen.row(0);
  EXPECT_EQ(wide.output.find("NAME:"), std::string::npos) << "O answered where it is not offered";

  Seen narrow = run(path, "", 40);
  EXPECT_EQ(narrow.screen.row(4), "1   NAME       : Ann Example-Longnam...");
  Seen narrow_pages = run(path, "O", 40);
  const int head = narrow_pages.screen.find_row("NAME:");
  ASSERT_GE(head, 0) << narrow_pages.screen.text();
  EXPECT_EQ(narrow_pages.screen.row(head + 1), "Ann Example-Longname of Town");
  EXPECT_EQ(narrow_pages.screen.find_row("CITY:"), -1);
}

// With a memo field O keeps its memo name and shows the cut values too, in field
// order among the memos.
TEST(WholeValues, BesideMemosOShowsTheCutValuesInFieldOrder) {
  TempDir dir;
  const std::string text = words_120();
  const std::string path = write_table(dir, {{"REMARK", 'C', 120}, {"NOTES", 'M', 10}}, {text, "          "});
  Seen view = run(path, "");
  EXPECT_NE(view.screen.row(0).find("O=memo "), std::string::npos) << view.screen.row(0);
  Seen pages = run(path, "O");
  const int remark = pages.screen.find_row("REMARK:");
  const int notes = pages.screen.find_row("NOTES:");
  ASSERT_GE(remark, 0) << pages.screen.text();
  EXPECT_GT(notes, remark) << pages.screen.text();
  EXPECT_EQ(pages.screen.row(remark + 1), text.substr(0, 79));
}

}  // namespace

namespace {

// The record view's cut: the columns of the text, its blanks at the end aside, and in
// UTF-8 one column a character.
TEST(WholeValues, ATextIsCutWhenItsColumnsPastItsEndBlanksExceedTheWidth) {
  const struct {
    const char *text;
    int width;
    bool utf8;
    bool cut;
  } cases[] = {{"abc", 3, false, false},
               {"abcd", 3, false, true},
               {"abc      ", 3, false, false},
               {"ab d  ", 3, false, true},
               {"\xC3\xA4"
                "bc",
                3, true, false},
               {"\xC3\xA4"
                "bc",
                3, false, true},
               {"", 0, false, false},
               {"   ", 0, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " in " + std::to_string(c.width));
    EXPECT_EQ(value_cut(c.text, c.width, c.utf8), c.cut);
  }
}

}  // namespace
