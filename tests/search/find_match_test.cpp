// The pure parts of Find: the date display it compares against, the field test, the
// matcher over a record's raw bytes, and the reading of typed numbers.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screen/record_view.h"
#include "screen/value_display.h"
#include "search/find.h"
#include "support/dbf_builder.h"

namespace {

std::string date_display(const std::string &stored) {
  char out[FIELD_TEXT_SIZE];
  size_t n = format_date_display(reinterpret_cast<const uint8_t *>(stored.data()), stored.size(),
                               out);
  EXPECT_EQ(n, strlen(out));
  return out;
}

// What the record view shows for the same stored text.
std::string view_display(const std::string &stored) {
  char text[DBF_MAX_FIELD_TEXT + 1] = {};
  memcpy(text, stored.data(), stored.size());
  format_date_value(text);
  return text;
}

TEST(FindDateDisplay, AgreesWithTheRecordView) {
  struct Case {
    std::string stored, shown;
  };
  const std::vector<Case> cases = {
      {"19961231", "96/12/31 (Y/M/D)"},
      {"20000101", "2000/01/01 (Y/M/D)"},
      {"18991231", "1899/12/31 (Y/M/D)"},
      {"19050607", "05/06/07 (Y/M/D)"},
      {"20261222", "2026/12/22 (Y/M/D)"},
      {"        ", "  /  /  "},
      {" 1996123", " 1996123"},
      {"19x61231", "19x61231"},
      {"1996ab31", "1996ab31"},
      {"abcdefgh", "abcdefgh"},
      {"99999999", "9999/99/99 (Y/M/D)"},
      {"00000000", "0000/00/00 (Y/M/D)"},
      {"1996", "1996"},  // a date field shorter than eight characters
      {"199612", "199612"},
      {"199612  ", "199612  "},
      {"19961231  ", "96/12/31 (Y/M/D)"},  // a longer field, blanks behind the date
      {"", "  /  /  "},
      {std::string("1996\0" "1231", 8), "1996"},  // the text ends at a NUL
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(date_display(c.stored), c.shown);
    EXPECT_EQ(view_display(c.stored), c.shown);
  }
}

// The display rule written out once more: eight digits are a date, its year in two
// digits for 1900 to 1999 and in four otherwise; all blanks are no date; anything else
// is shown as stored.
std::string display_rule(const std::string &stored) {
  if (stored == "        ") return "  /  /  ";
  for (char ch : stored)
    if (ch < '0' || ch > '9') return stored;
  const std::string rest = stored.substr(4, 2) + "/" + stored.substr(6, 2) + " (Y/M/D)";
  if (stored.compare(0, 2, "19") == 0) return stored.substr(2, 2) + "/" + rest;
  return stored.substr(0, 4) + "/" + rest;
}

TEST(FindDateDisplay, FollowsTheDisplayRuleOnRandomBytes) {
  std::mt19937 rng(7);
  // Mostly digits, so that many of the texts are dates.
  const std::string alphabet = "01234567890123456789 -+x\x01";
  for (int i = 0; i < 5000; ++i) {
    std::string stored(8, ' ');
    for (char &ch : stored) ch = alphabet[rng() % alphabet.size()];
    if (i % 50 == 0) stored = "        ";
    SCOPED_TRACE(stored);
    ASSERT_EQ(date_display(stored), display_rule(stored));
    ASSERT_EQ(view_display(stored), display_rule(stored));
  }
}

// A table opened from a file, for the matcher.
struct OpenTable {
  explicit OpenTable(const TableSpec &spec) {
    std::string path = dir.file("T.DBF");
    write_file(path, table_bytes(spec));
    snprintf(table.name, sizeof table.name, "%s", path.c_str());
    opened = dbf_open(&table) == DBF_OK;
  }
  ~OpenTable() { dbf_close(&table); }
  TempDir dir;
  DbfTable table{};
  bool opened = false;
};

std::vector<int> matches_of(const DbfTable &table, int first, int last, const char *text,
                            const std::string &record) {
  FindScan scan;
  find_scan_prepare(&scan, &table, int16_t(first), int16_t(last), text);
  std::vector<int16_t> found(size_t(scan.field_count) + 1);
  int n = find_scan_record(&scan, reinterpret_cast<const uint8_t *>(record.data()), found.data());
  return std::vector<int>(found.begin(), found.begin() + n);
}

TEST(FindFieldHolds, ComparesTheDisplayValueByteForByte) {
  struct Case {
    const char *name;
    std::string field, text;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"inside", "Smith, John   ", "John", true},
      {"at the start", "Smith", "Smi", true},
      {"trailing spaces count", "Smith     ", "h  ", true},
      {"whole field", "Smith", "Smith", true},
      {"longer than the field", "Smith", "Smithy", false},
      {"small letters do not find capitals", "SMITH", "smith", false},
      {"capitals do not find small letters", "smith", "Smith", false},
      {"absent", "Smith", "Jones", false},
      {"hit before a NUL", std::string("ab\0cd", 5), "ab", true},
      {"hit behind a NUL is not shown", std::string("ab\0cd", 5), "cd", false},
      {"second hit behind a NUL", std::string("xab\0ab", 6), "ab", true},
      {"high bytes", "Stra\xe1" "e", "\xe1" "e", true},
      // The rarest character of the text is looked for first, wherever it stands.
      {"rare character last, hit at the start", "ab/cd", "ab/", true},
      {"rare character first, hit at the end", "abc/d", "/d", true},
      {"no room in front of the rare character", "/abc", "x/", false},
      {"no room behind the rare character", "abc/", "/d", false},
      {"rare character repeated", "a/b/c", "/c", true},
      {"capital among small letters", "aaaBaaaB", "aaB", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The field alone in a table, exactly as long as its bytes.
    TableSpec spec;
    spec.fields = {{"F", 'C', int(c.field.size())}};
    std::string record = " " + c.field;
    spec.records = {record};
    OpenTable t(spec);
    ASSERT_TRUE(t.opened);
    EXPECT_EQ(matches_of(t.table, 1, 1, c.text.c_str(), record),
              c.holds ? std::vector<int>({1}) : std::vector<int>());
  }
}

TableSpec mixed_spec() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 12}, {"CITY", 'C', 8}, {"BORN", 'D', 8},
                 {"NOTES", 'M', 10}, {"AMOUNT", 'N', 8, 2}, {"OK", 'L', 1}};
  return spec;
}

TEST(FindScanRecord, FindsFieldsInFieldOrderAsTheyAreShown) {
  TableSpec spec = mixed_spec();
  std::string record = record_bytes(spec, {"Ann Baker Xy", "Bakerton", "19961231", "0000000012",
                                           "   12.50", "T"});
  spec.records = {record};
  OpenTable t(spec);
  ASSERT_TRUE(t.opened);
  const int all = 6;
  struct Case {
    const char *text;
    int first, last;
    std::vector<int> fields;
  };
  const std::vector<Case> cases = {
      {"Baker", 1, all, {1, 2}},
      {"baker", 1, all, {}},
      {"96/12/31", 1, all, {3}},       // a date is compared in its display form
      {"(Y/M/D)", 1, all, {3}},
      {"1996", 1, all, {}},            // and not in its stored form
      {"19961231", 1, all, {}},
      {"MEMO", 1, all, {4}},           // a memo as the word the view shows
      {"EM", 1, all, {4}},
      {"0000000012", 1, all, {}},      // not its stored reference
      {"12", 1, all, {3, 5}},
      {"Baker", 2, 2, {2}},            // one field only
      {"Ann", 2, 2, {}},
      {"yBak", 1, all, {}},            // across a field boundary is no hit
      {"T", 1, all, {6}},
      {" ", 1, all, {1, 3, 5}},        // blanks count, the date's display form has one
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(matches_of(t.table, c.first, c.last, c.text, record), c.fields);
  }
}

TEST(FindScanRecord, BlankDateShowsAsSlashes) {
  TableSpec spec = mixed_spec();
  std::string record = record_bytes(spec, {"X", "Y", "", "", "", ""});
  spec.records = {record};
  OpenTable t(spec);
  ASSERT_TRUE(t.opened);
  EXPECT_EQ(matches_of(t.table, 3, 3, "  /  /  ", record), std::vector<int>({3}));
  EXPECT_EQ(matches_of(t.table, 3, 3, "(Y/M/D)", record), std::vector<int>());
}

TEST(FindScanRecord, LongFieldIsComparedAsFarAsItIsShown) {
  TableSpec spec;
  spec.fields = {{"LONG", 'C', 255}, {"NEXT", 'C', 4}};
  std::string value(254, 'a');
  value += 'Z';
  std::string record = record_bytes(spec, {value, "Zzz"});
  spec.records = {record};
  OpenTable t(spec);
  ASSERT_TRUE(t.opened);
  EXPECT_EQ(matches_of(t.table, 1, 2, "aZ", record), std::vector<int>());
  EXPECT_EQ(matches_of(t.table, 1, 2, "aa", record), std::vector<int>({1}));
  EXPECT_EQ(matches_of(t.table, 1, 2, "Zz", record), std::vector<int>({2}));
}

// Against the plain way: every field fetched, put in its display form, searched.
TEST(FindScanRecord, AgreesWithComparingEachDisplayedValue) {
  TableSpec spec = mixed_spec();
  spec.fields.push_back({"TAIL", 'C', 3});
  spec.records = {record_bytes(spec, {})};
  OpenTable t(spec);
  ASSERT_TRUE(t.opened);
  DbfTable &table = t.table;
  const int field_count = table.field_count;
  const uint16_t length = table.header.record_length;

  std::mt19937 rng(11);
  const std::string alphabet = std::string("0123456789 /()YMDabAB-", 22) + std::string(1, '\0');
  const std::vector<std::string> texts = {"1",  "9",  "/1", " ",   "a",  "aB", "96/", "(Y",
                                          "MEMO", "EM", "0", "00", "  /", "b1", "D)", "a/",
                                          "1 (", "b D", "Y/M", "0a"};
  for (int round = 0; round < 3000; ++round) {
    std::string record(length, ' ');
    for (char &ch : record) ch = alphabet[rng() % alphabet.size()];
    memcpy(table.record, record.data(), length);
    const char *text = texts[rng() % texts.size()].c_str();
    int first = 1 + int(rng() % field_count);
    int last = rng() % 2 ? field_count : first;
    std::vector<int> expected;
    for (int f = first; f <= last; ++f) {
      char value[FIELD_TEXT_SIZE];
      char type = fetch_field_value(&table, int16_t(f), value);
      if (type == 'D') format_date_value(value);
      if (type == 'M') format_memo_value(value);
      if (strstr(value, text) != nullptr) expected.push_back(f);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " text '" << text << "'");
    ASSERT_EQ(matches_of(table, first, last, text, record), expected);
  }
}

}  // namespace
