// The pure parts of Find: the date display it compares against, the field test, the
// matcher over a record's raw bytes, and the reading of typed numbers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "screen/record_view.h"
#include "screen/value_display.h"
#include "search/find.h"
#include "support/dbf_builder.h"

namespace {

std::string date_display(const std::string &stored) {
  char out[FIELD_TEXT_SIZE];
  size_t n = format_date_display(reinterpret_cast<const uint8_t *>(stored.data()), stored.size(), out);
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
      {std::string("1996\0"
                   "1231",
                   8),
       "1996"},  // the text ends at a NUL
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
      {"high bytes",
       "Stra\xe1"
       "e",
       "\xe1"
       "e",
       true},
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
  spec.fields = {{"NAME", 'C', 12},  {"CITY", 'C', 8},      {"BORN", 'D', 8},
                 {"NOTES", 'M', 10}, {"AMOUNT", 'N', 8, 2}, {"OK", 'L', 1}};
  return spec;
}

TEST(FindScanRecord, FindsFieldsInFieldOrderAsTheyAreShown) {
  TableSpec spec = mixed_spec();
  std::string record =
      record_bytes(spec, {"Ann Baker Xy", "Bakerton", "19961231", "0000000012", "   12.50", "T"});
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
      {"Baker", 1, all, {1, 2}}, {"baker", 1, all, {}},
      {"96/12/31", 1, all, {3}},                              // a date is compared in its display form
      {"(Y/M/D)", 1, all, {3}},  {"1996", 1, all, {}},        // and not in its stored form
      {"19961231", 1, all, {}},  {"MEMO", 1, all, {}},        // no memo file open: a memo holds no hit
      {"EM", 1, all, {}},        {"0000000012", 1, all, {}},  // not its stored reference
      {"12", 1, all, {3, 5}},    {"Baker", 2, 2, {2}},        // one field only
      {"Ann", 2, 2, {}},         {"yBak", 1, all, {}},        // across a field boundary is no hit
      {"T", 1, all, {6}},        {" ", 1, all, {1, 3, 5}},    // blanks count, the date's display form has one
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
  const std::vector<std::string> texts = {"1", "9",  "/1",  " ",  "a",  "aB", "96/", "(Y",  "MEMO", "EM",
                                          "0", "00", "  /", "b1", "D)", "a/", "1 (", "b D", "Y/M",  "0a"};
  for (int round = 0; round < 3000; ++round) {
    std::string record(length, ' ');
    for (char &ch : record) ch = alphabet[rng() % alphabet.size()];
    memcpy(table.record, record.data(), length);
    const char *text = texts[rng() % texts.size()].c_str();
    int first = 1 + int(rng() % field_count);
    int last = rng() % 2 ? field_count : first;
    std::vector<int> expected;
    for (int f = first; f <= last; ++f) {
      // With no memo file open a memo field shows no text, and holds no hit.
      if (table.fields[f - 1].type == 'M') continue;
      char value[FIELD_TEXT_SIZE];
      field_display_value(&table, int16_t(f), value);
      if (strstr(value, text) != nullptr) expected.push_back(f);
    }
    SCOPED_TRACE(testing::Message() << "round " << round << " text '" << text << "'");
    ASSERT_EQ(matches_of(table, first, last, text, record), expected);
  }
}

}  // namespace

namespace {

// --- The scan over whole blocks, against the simple matcher ---------------------------

// The simple way, kept as the reference: each record put in the table's buffer, each
// field fetched in its display form and searched.
std::vector<std::pair<uint32_t, int>> reference_hits(DbfTable &table, const std::string &records, int first,
                                                     int last, const char *text) {
  std::vector<std::pair<uint32_t, int>> hits;
  const size_t length = table.header.record_length;
  for (uint32_t r = 0; r * length < records.size(); ++r) {
    memcpy(table.record, records.data() + r * length, length);
    for (int f = first; f <= last; ++f) {
      if (table.fields[f - 1].type == 'M') continue;  // no memo file open: no hit
      char value[FIELD_TEXT_SIZE];
      field_display_value(&table, int16_t(f), value);
      if (strstr(value, text) != nullptr) hits.push_back({r, f});
    }
  }
  return hits;
}

// How a scan's filter is tuned before it runs: not at all, on the first block (as a
// table of long records is), or on records taken from all over the table (as the
// door takes its sample).
enum Tuning { UNTUNED, TUNED_ON_FIRST_BLOCK, TUNED_ON_SPREAD_RECORDS };

// The filter's forms the scan is tried in: byte by byte, and each set of vector
// instructions this CPU runs.
constexpr int SCALAR_FORM = -1;
std::vector<int> filter_forms() {
  std::vector<int> forms = {SCALAR_FORM};
  for (int isa = FIND_PORTABLE; isa <= find_vector_isa(); ++isa) forms.push_back(isa);
  return forms;
}

void set_form(FindScan *scan, int form) {
  scan->vector_filter = form != SCALAR_FORM;
  if (form != SCALAR_FORM) scan->vector_isa = form;
}

const char *form_name(int form) {
  static const char *const NAMES[] = {"scalar", "vector", "AVX2", "AVX-512", "AVX-512 with byte permutes"};
  return NAMES[form + 1];
}

// The scan's way: the records cut into blocks of block_records each, every block
// searched with find_scan_block from the record after the last hit.
std::vector<std::pair<uint32_t, int>> scan_hits(const DbfTable &table, const std::string &records, int first,
                                                int last, const char *text, int form, uint32_t block_records,
                                                Tuning tuning = UNTUNED) {
  FindScan scan;
  find_scan_prepare(&scan, &table, int16_t(first), int16_t(last), text);
  set_form(&scan, form);
  {
    const size_t length = table.header.record_length;
    const uint32_t count = uint32_t(records.size() / length);
    std::string sample;
    if (tuning == TUNED_ON_FIRST_BLOCK) sample = records.substr(0, std::min(block_records, count) * length);
    for (uint32_t r = 0; tuning == TUNED_ON_SPREAD_RECORDS && r < count; r += 3)
      sample += records.substr(r * length, length);
    if (!sample.empty())
      find_scan_tune(&scan, reinterpret_cast<const uint8_t *>(sample.data()),
                     uint32_t(sample.size() / length));
  }
  std::vector<std::pair<uint32_t, int>> hits;
  std::vector<int16_t> matches(DBF_MAX_FIELDS);
  const size_t length = table.header.record_length;
  const uint32_t count = uint32_t(records.size() / length);
  for (uint32_t start = 0; start < count; start += block_records) {
    const uint32_t n = std::min(block_records, count - start);
    // A block of its own, exactly as long as its records, so that a look past its end
    // is caught by the sanitizers.
    std::vector<uint8_t> block(records.begin() + start * length, records.begin() + (start + n) * length);
    uint32_t from = 0;
    for (;;) {
      int found = 0;
      uint32_t r = find_scan_block(&scan, block.data(), from, n, matches.data(), &found);
      if (r >= n) break;
      EXPECT_GT(found, 0);
      for (int k = 0; k < found; ++k) hits.push_back({start + r, matches[k]});
      from = r + 1;
    }
  }
  return hits;
}

// Stored dates of every form the display knows, and some it shows as they stand.
std::string random_date(std::mt19937 &rng, size_t length) {
  char digits[16];
  std::string stored;
  auto below = [&rng](unsigned n) { return unsigned(rng() % n); };
  switch (below(9)) {
    case 0:
      snprintf(digits, sizeof digits, "19%02u%02u%02u", below(100), 1 + below(12), 1 + below(31));
      stored = digits;
      break;
    case 1:
      snprintf(digits, sizeof digits, "%04u%02u%02u", below(10000), below(100), below(100));
      stored = digits;
      break;
    case 2:
      snprintf(digits, sizeof digits, "1999%02u31", 10 + below(3));
      stored = digits;
      break;
    case 3: stored = std::string(length, ' '); break;
    case 4: stored = std::string(1, '\0') + "1996123"; break;
    case 5: stored = "1996" + std::string(1, '\0') + "231"; break;
    case 6: stored = "19x61231"; break;
    case 7:
      snprintf(digits, sizeof digits, "%07u", below(10000000));
      stored = digits;
      break;
    default: stored = "99/12/31"; break;
  }
  stored.resize(length, ' ');
  return stored;
}

std::string random_bytes(std::mt19937 &rng, size_t length, const std::string &alphabet) {
  std::string bytes(length, ' ');
  for (char &ch : bytes) ch = alphabet[rng() % alphabet.size()];
  return bytes;
}

struct ScanTable {
  TableSpec spec;
  std::string records;  // every record back to back
};

// Fields of 1 and 254 bytes, a field of 255 (shown as far as 254), dates of 8, 10
// and 6 bytes, a memo and the other types; records of random bytes from a small
// alphabet (so that texts recur), NULs, high bytes and dates of every form.
ScanTable mixed_scan_table(uint32_t count, unsigned seed) {
  ScanTable t;
  t.spec.fields = {{"ONE", 'C', 1},    {"LONG", 'C', 254}, {"BORN", 'D', 8},  {"AMOUNT", 'N', 8, 2},
                   {"NOTES", 'M', 10}, {"CITY", 'C', 20},  {"WIDE", 'D', 10}, {"OK", 'L', 1},
                   {"SHORT", 'D', 6},  {"MAX", 'C', 255},  {"TAIL", 'C', 3}};
  std::mt19937 rng(seed);
  const std::string alphabet = std::string("0123456789 /()YMDab9Zeqx\xe1-", 26) + std::string(1, '\0');
  for (uint32_t r = 0; r < count; ++r) {
    std::string record = r % 5 == 0 ? "*" : " ";
    for (const FieldSpec &field : t.spec.fields) {
      std::string value;
      if (field.type == 'D') {
        value = random_date(rng, size_t(field.length));
      } else if (rng() % 4 == 0) {
        value = std::string(size_t(field.length), ' ');
        std::string word = random_bytes(rng, 1 + rng() % 8, alphabet);
        value.replace(0, std::min(word.size(), value.size()), word.substr(0, value.size()));
      } else {
        value = random_bytes(rng, size_t(field.length), alphabet);
      }
      record += value;
    }
    t.records += record;
    // The table file needs a record; the scan is given them all from memory.
    if (r == 0) t.spec.records = {record};
  }
  return t;
}

// Texts of the kinds Find is asked for, with texts cut from the records themselves:
// inside fields, and across the boundaries of fields and of records.
std::vector<std::string> scan_texts(const ScanTable &t, size_t record_length, unsigned seed) {
  std::vector<std::string> texts = {
      "1",        "9",    "/",  " ",    "a",     "Z",     "99/12/31", "96/", "/12/", "(Y/M/D)", " (Y/M/D)",
      "  /  /  ", "/  ",  "  ", "MEMO", "EM",    "2000/", "0/0",      "ab",  "Zeqx", "eqx",     "\xe1",
      "99",       "31 (", "D)", "Y/",   "1999/", "x6",    "19x6",     "123", "0000/"};
  std::mt19937 rng(seed);
  const size_t size = t.records.size();
  for (int i = 0; i < 40; ++i) {
    size_t length = 1 + rng() % 12;
    size_t at = rng() % (size - length);
    if (i % 3 == 0) {
      // Across the end of a record.
      size_t boundary = record_length * (1 + rng() % (size / record_length - 1));
      at = boundary - 1 - rng() % std::min<size_t>(length, boundary);
    }
    std::string text = t.records.substr(at, length);
    text = text.substr(0, strlen(text.c_str()));  // a search text holds no NUL
    if (!text.empty()) texts.push_back(text);
  }
  return texts;
}

TEST(FindScanBlock, GivesTheSimpleMatchersHitsInBothForms) {
  ScanTable t = mixed_scan_table(200, 5);
  OpenTable open(t.spec);
  ASSERT_TRUE(open.opened);
  DbfTable &table = open.table;
  const size_t length = table.header.record_length;
  ASSERT_EQ(t.records.size(), 200 * length);
  const int all = table.field_count;
  for (const std::string &text : scan_texts(t, length, 9)) {
    for (int first : {1, 2, 3, 7, 9, all}) {
      const int last = first == all ? all : first;
      for (int range = 0; range < 2; ++range) {
        const int from = range == 0 ? first : 1;
        const int to = range == 0 ? last : all;
        SCOPED_TRACE(testing::Message() << "text '" << text << "' fields " << from << ".." << to);
        auto expected = reference_hits(table, t.records, from, to, text.c_str());
        for (int form : filter_forms()) {
          for (uint32_t block_records : {200u, 7u, 1u}) {
            SCOPED_TRACE(testing::Message() << form_name(form) << " blocks of " << block_records);
            ASSERT_EQ(scan_hits(table, t.records, from, to, text.c_str(), form, block_records), expected);
          }
        }
      }
    }
  }
}

// A field shown otherwise than stored (Visual FoxPro's Integer) is looked at in
// every record; the raw fields beside it are still looked at only where the block's
// filter finds the text's characters, and give the simple matcher's hits in every
// form, tuned or not, whatever the blocks' size.
TEST(FindScanBlock, RecordsLookedAtEveryOneGiveTheSimpleMatchersHits) {
  ScanTable t;
  t.spec.version = 0x30;
  t.spec.fields = {{"NAME", 'C', 12}, {"COUNT", 'I', 4}, {"CITY", 'C', 20}, {"TAIL", 'C', 3}};
  t.spec.header_length = 32 + 32 * int(t.spec.fields.size()) + 1 + 263;
  std::mt19937 rng(29);
  const std::string alphabet = "0123456789 -abZeqx";
  for (uint32_t r = 0; r < 300; ++r) {
    std::string record = " ";
    for (const FieldSpec &field : t.spec.fields) {
      if (field.type == 'I') {
        const uint32_t v = rng() % 5 == 0 ? uint32_t(-int32_t(rng() % 1000)) : rng() % 100000;
        for (int i = 0; i < 4; i++) record += char(v >> (8 * i));
      } else {
        record += random_bytes(rng, size_t(field.length), alphabet);
      }
    }
    t.records += record;
    if (r == 0) t.spec.records = {record};
  }
  OpenTable open(t.spec);
  ASSERT_TRUE(open.opened);
  DbfTable &table = open.table;
  const size_t length = table.header.record_length;
  std::vector<std::string> texts = {"Zeqx", "-4", "12", "b", "99", " 1", "x3"};
  for (const std::string &text : scan_texts(t, length, 31)) texts.push_back(text);
  for (const std::string &text : texts) {
    for (int first : {1, 2, 3}) {
      const int last = first == 2 ? 2 : 4;
      SCOPED_TRACE(testing::Message() << "text '" << text << "' fields " << first << ".." << last);
      const auto expected = reference_hits(table, t.records, first, last, text.c_str());
      for (int form : filter_forms()) {
        for (uint32_t block_records : {300u, 7u, 1u}) {
          for (Tuning tuning : {UNTUNED, TUNED_ON_SPREAD_RECORDS}) {
            SCOPED_TRACE(testing::Message() << form_name(form) << " blocks of " << block_records);
            ASSERT_EQ(scan_hits(table, t.records, first, last, text.c_str(), form, block_records, tuning),
                      expected);
          }
        }
      }
    }
  }
}

TEST(FindScanBlock, ATextLongerThanEveryFieldFindsNothing) {
  TableSpec spec;
  spec.fields = {{"A", 'C', 4}, {"B", 'C', 5}, {"D", 'D', 8}};
  std::string records;
  for (int r = 0; r < 40; ++r) records += record_bytes(spec, {"abcd", "efghi", "19961231"});
  spec.records = {records.substr(0, 18)};
  OpenTable open(spec);
  ASSERT_TRUE(open.opened);
  for (const char *text : {"abcdefghi", "abcdefghi19961231", "96/12/31 (Y/M/D)x", "dabcdefgh"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(reference_hits(open.table, records, 1, 3, text).empty());
    for (int form : filter_forms()) EXPECT_TRUE(scan_hits(open.table, records, 1, 3, text, form, 40).empty());
  }
  // The date's display form is longer than its stored bytes, and is searched.
  auto hits = scan_hits(open.table, records, 1, 3, "96/12/31 (Y/M/D)", find_vector_isa(), 40);
  EXPECT_EQ(hits.size(), 40u);
}

// Tables whose bytes are common in different ways: digits in every field, one letter
// in every place, random bytes; fields of several widths, so that both the search of
// whole blocks and the look at each record's searched places are chosen.
ScanTable skewed_table(int kind, uint32_t count, unsigned seed) {
  ScanTable t;
  t.spec.fields = {{"NAME", 'C', 30},    {"PHONE", 'C', 14}, {"CODE", 'C', 6},
                   {"ADDRESS", 'C', 60}, {"BORN", 'D', 8},   {"NOTE", 'C', 3}};
  std::mt19937 rng(seed);
  const std::string digits = "0123456789";
  const std::string random_alphabet = "aeiou0123456789()- /xyzAEQ\xe1\x81";
  for (uint32_t r = 0; r < count; ++r) {
    std::string record = " ";
    char text[64];
    switch (kind) {
      case 0:  // digits everywhere: numbers as phone lists hold them
        record += random_bytes(rng, 30, digits);
        snprintf(text, sizeof text, "(%03u) %03u-%04u", 200 + unsigned(rng() % 800),
                 100 + unsigned(rng() % 900), unsigned(rng() % 10000));
        record += text;
        record += random_bytes(rng, 6, digits);
        snprintf(text, sizeof text, "%u Elm Street, record %u", 1 + unsigned(rng() % 9999), r + 1);
        record += std::string(text) + std::string(60 - strlen(text), ' ');
        snprintf(text, sizeof text, "%04u%02u%02u", 1890 + unsigned(rng() % 120), 1 + unsigned(rng() % 12),
                 1 + unsigned(rng() % 28));
        record += text;
        record += random_bytes(rng, 3, digits);
        break;
      case 1:  // one letter in nearly every place, a few others among it
        for (int i = 0; i < 121; ++i) record += rng() % 40 == 0 ? char('a' + rng() % 3) : 'e';
        break;
      default:  // random bytes of a small alphabet
        record += random_bytes(rng, 121, random_alphabet);
        break;
    }
    t.records += record;
    if (r == 0) t.spec.records = {record};
  }
  return t;
}

TEST(FindScanBlock, TunedToTheTablesBytesGivesTheSimpleMatchersHits) {
  const uint32_t count = 300;
  for (int kind = 0; kind < 3; ++kind) {
    ScanTable t = skewed_table(kind, count, 40 + unsigned(kind));
    OpenTable open(t.spec);
    ASSERT_TRUE(open.opened);
    DbfTable &table = open.table;
    const size_t length = table.header.record_length;
    ASSERT_EQ(t.records.size(), count * length);
    std::vector<std::string> texts = scan_texts(t, length, 17 + unsigned(kind));
    for (const char *text : {"(480) 739-0000", "18990101", "record 77 ", "record", "ee", "eeeeeeeeea", "e",
                             "ae", "(4", ") 7", "-00", "19", "1999/", "Elm", "xyz", "\xe1\x81"})
      texts.push_back(text);
    // Records' own dates in their display forms, whole and in part (rules that share
    // stored bytes, and rules that share none), and their phone numbers, whole and
    // with one byte changed at either end (the first eight bytes or the last may
    // stand where the rest does not).
    for (uint32_t r : {3u, 150u, 299u}) {
      const std::string display = date_display(t.records.substr(size_t(r) * length + 111, 8));
      for (const std::string &part : {display, display.substr(0, 8), display.substr(2, 6), display.substr(3),
                                      display.substr(0, 5), display.substr(6, 2)})
        if (part.find('\0') == std::string::npos) texts.push_back(part);
      std::string phone = t.records.substr(size_t(r) * length + 31, 14);
      texts.push_back(phone);
      texts.push_back("x" + phone.substr(1));
      texts.push_back(phone.substr(0, 13) + "x");
    }
    for (const std::string &text : texts) {
      for (int field : {0, 1, 2, 3, 4, 6}) {
        const int from = field == 0 ? 1 : field;
        const int to = field == 0 ? table.field_count : field;
        SCOPED_TRACE(testing::Message()
                     << "table " << kind << " text '" << text << "' fields " << from << ".." << to);
        auto expected = reference_hits(table, t.records, from, to, text.c_str());
        for (Tuning tuning : {TUNED_ON_FIRST_BLOCK, TUNED_ON_SPREAD_RECORDS}) {
          for (int form : filter_forms()) {
            for (uint32_t block_records : {count, 13u, 1u}) {
              SCOPED_TRACE(testing::Message()
                           << form_name(form) << " blocks of " << block_records << " tuning " << tuning);
              ASSERT_EQ(scan_hits(table, t.records, from, to, text.c_str(), form, block_records, tuning),
                        expected);
            }
          }
        }
      }
    }
  }
}

// The filter tuned to a table's bytes looks for more than two places; both forms
// find exactly the places where every one of them stands.
TEST(FindScanCandidate, TunedFiltersFindTheSamePlacesInBothForms) {
  for (int kind = 0; kind < 3; ++kind) {
    ScanTable t = skewed_table(kind, 120, 70 + unsigned(kind));
    OpenTable open(t.spec);
    ASSERT_TRUE(open.opened);
    const size_t length = open.table.header.record_length;
    const uint8_t *block = reinterpret_cast<const uint8_t *>(t.records.data());
    for (const std::string &text : scan_texts(t, length, 5)) {
      FindScan scan;
      find_scan_prepare(&scan, &open.table, 1, int16_t(open.table.field_count), text.c_str());
      find_scan_tune(&scan, block, 120);
      const size_t m = text.size();
      const size_t end = t.records.size() - m + 1;
      std::vector<size_t> expected, found;
      for (size_t p = 0; p < end; ++p) {
        bool all = true;
        for (int k = 0; k < scan.anchor_count; ++k)
          all = all && t.records[p + scan.anchors[k]] == text[scan.anchors[k]];
        if (all) expected.push_back(p);
      }
      SCOPED_TRACE(testing::Message()
                   << "table " << kind << " text '" << text << "' anchors " << scan.anchor_count);
      // Every place of the text stands among the anchors' places.
      for (size_t p = 0; p < end; ++p) {
        if (t.records.compare(p, m, text) == 0) {
          EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), p));
        }
      }
      for (int form : filter_forms()) {
        set_form(&scan, form);
        found.clear();
        for (size_t from = 0; (from = find_scan_candidate(&scan, block, from, end)) < end; ++from)
          found.push_back(from);
        EXPECT_EQ(found, expected) << form_name(form);
        EXPECT_EQ(find_scan_standing(&scan, block, 120), expected.size());
      }
    }
  }
}

// A phone number's brackets, blank and dash stand in every record of a phone list:
// the filter is carried by its digits, which stand there together far less often.
TEST(FindScanPrepare, TunedAnchorsAreTheTextsRarestTogether) {
  ScanTable t = skewed_table(0, 200, 3);
  OpenTable open(t.spec);
  ASSERT_TRUE(open.opened);
  const uint8_t *block = reinterpret_cast<const uint8_t *>(t.records.data());
  FindScan scan;
  find_scan_prepare(&scan, &open.table, 1, int16_t(open.table.field_count), "(480) 739-0000");
  const uint32_t untuned = find_scan_standing(&scan, block, 200);
  find_scan_tune(&scan, block, 200);
  const uint32_t tuned = find_scan_standing(&scan, block, 200);
  EXPECT_GE(untuned, 200u);  // the brackets: in every record
  EXPECT_LE(tuned, 2u);
}

// The filter alone: the vector form finds exactly the places the byte-by-byte form
// finds, wherever they lie against the 32 bytes it looks at at once.
TEST(FindScanCandidate, BothFormsFindTheSamePlaces) {
  TableSpec spec;
  spec.fields = {{"A", 'C', 10}};
  spec.records = {record_bytes(spec, {"x"})};
  OpenTable open(spec);
  ASSERT_TRUE(open.opened);
  std::mt19937 rng(3);
  const std::string alphabet = "abcab\xe1Z";
  for (const char *text : {"a", "ab", "Za", "b\xe1", "aZcab", "abcabcabcabcabcabcabcabcabcabcabcabcab"}) {
    FindScan scan;
    find_scan_prepare(&scan, &open.table, 1, 1, text);
    const size_t m = strlen(text);
    for (size_t size : {size_t(0), m, m + 1, size_t(31), size_t(32), size_t(33), size_t(64), size_t(65),
                        size_t(200), size_t(4099)}) {
      if (size < m) continue;
      std::string bytes = random_bytes(rng, size, alphabet);
      const uint8_t *block = reinterpret_cast<const uint8_t *>(bytes.data());
      const size_t end = size - m + 1;
      SCOPED_TRACE(testing::Message() << "text '" << text << "' size " << size);
      std::vector<size_t> expected, found;
      for (size_t p = 0; p < end; ++p) {
        if (bytes[p + scan.anchor] == text[scan.anchor] &&
            bytes[p + scan.second_anchor] == text[scan.second_anchor])
          expected.push_back(p);
      }
      for (int form : filter_forms()) {
        set_form(&scan, form);
        found.clear();
        for (size_t from = 0; (from = find_scan_candidate(&scan, block, from, end)) < end; ++from)
          found.push_back(from);
        EXPECT_EQ(found, expected) << form_name(form);
      }
    }
  }
}

// Three places looked for in every turn, lying near each other and far apart, in any
// order, in one case and in two: every form finds exactly the places where each
// anchor's byte stands, from any place on, wherever the block lies against the cache
// lines, and to the block's last byte.
TEST(FindScanCandidate, ThreeFastAnchorsFindTheirPlacesInEveryForm) {
  TableSpec spec;
  spec.fields = {{"A", 'C', 100}};
  spec.records = {record_bytes(spec, {"x"})};
  OpenTable open(spec);
  ASSERT_TRUE(open.opened);
  std::mt19937 rng(29);
  const std::string alphabet = "abAB";
  const std::string text = random_bytes(rng, 77, alphabet);
  const std::vector<std::vector<size_t>> anchor_sets = {{0, 1, 2},  {2, 0, 1},        {5, 40, 63},
                                                        {63, 0, 7}, {0, 64, 70},      {76, 0, 40},
                                                        {3, 9, 76}, {10, 11, 12, 13}, {40, 20, 0, 76}};
  for (bool two_cases : {false, true}) {
    for (const std::vector<size_t> &places : anchor_sets) {
      FindScan scan;
      find_scan_prepare(&scan, &open.table, 1, 1, text.c_str());
      scan.anchor_count = int(places.size());
      scan.fast_anchors = 3;
      scan.anchors_two_cased = two_cases;
      for (size_t k = 0; k < places.size(); ++k) {
        const uint8_t byte = uint8_t(text[places[k]]);
        scan.anchors[k] = places[k];
        scan.anchor_bytes[k][0] = byte;
        scan.anchor_bytes[k][1] = two_cases ? uint8_t(byte ^ 0x20) : byte;
      }
      for (size_t size : {size_t(77), size_t(78), size_t(140), size_t(141), size_t(268), size_t(269),
                          size_t(333), size_t(4099)}) {
        for (size_t shift : {size_t(0), size_t(1), size_t(31), size_t(63)}) {
          // The bytes end where the buffer does, so that a look past them is caught by
          // the sanitizers.
          std::vector<uint8_t> buffer(shift + size);
          for (size_t i = 0; i < size; ++i) buffer[shift + i] = uint8_t(alphabet[rng() % alphabet.size()]);
          const uint8_t *block = buffer.data() + shift;
          const size_t end = size - text.size() + 1;
          std::vector<size_t> expected;
          for (size_t p = 0; p < end; ++p) {
            bool all = true;
            for (size_t k = 0; k < places.size(); ++k) {
              const uint8_t byte = block[p + places[k]];
              all = all && (byte == scan.anchor_bytes[k][0] || byte == scan.anchor_bytes[k][1]);
            }
            if (all) expected.push_back(p);
          }
          SCOPED_TRACE(testing::Message() << "anchors " << testing::PrintToString(places) << " two cases "
                                          << two_cases << " size " << size << " shift " << shift);
          for (int form : filter_forms()) {
            set_form(&scan, form);
            std::vector<size_t> found;
            for (size_t from = 0; (from = find_scan_candidate(&scan, block, from, end)) < end; ++from)
              found.push_back(from);
            EXPECT_EQ(found, expected) << form_name(form);
            // From every place on, the first of them.
            for (size_t from = 0; from < end; from += 1 + from % 5) {
              const auto next = std::lower_bound(expected.begin(), expected.end(), from);
              ASSERT_EQ(find_scan_candidate(&scan, block, from, end), next == expected.end() ? end : *next)
                  << form_name(form) << " from " << from;
            }
          }
        }
      }
    }
  }
}

TEST(FindScanPrepare, AnchorsAreTheTextsRarestCharacters) {
  TableSpec spec;
  spec.fields = {{"A", 'C', 10}};
  spec.records = {record_bytes(spec, {"x"})};
  OpenTable open(spec);
  ASSERT_TRUE(open.opened);
  struct Case {
    const char *text;
    size_t anchor, second_anchor;
  };
  const std::vector<Case> cases = {
      {"Zebra", 0, 2},     // a capital, then the rarest small letter
      {"eqx", 1, 2},       // q and x are rarer than e
      {"99/12/31", 2, 5},  // the slashes
      {"a", 0, 0},         // one character: one place
      {"a b", 0, 2},       // a blank is the commonest byte of all
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    FindScan scan;
    find_scan_prepare(&scan, &open.table, 1, 1, c.text);
    EXPECT_EQ(scan.anchor, c.anchor);
    EXPECT_EQ(scan.second_anchor, c.second_anchor);
  }
}

}  // namespace

// Fields shown otherwise than stored (Visual FoxPro's binary values, placeholder
// words, a null value, the hidden _NullFlags) are found by what the caller sees,
// never by their bytes.
TEST(FindScanRecord, FieldsShownOtherwiseThanStoredAreFoundByTheirDisplay) {
  auto le32 = [](uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; i++) out[size_t(i)] = char(v >> (8 * i));
    return out;
  };
  TableSpec spec;
  spec.version = 0x30;
  spec.fields = {{"NAME", 'C', 6, 0, 0, DBF_FIELD_NULLABLE},
                 {"COUNT", 'I', 4},
                 {"WHEN", 'T', 8},
                 {"PIC", 'G', 4},
                 {"_NullFlags", '0', 1, 0, 0, DBF_FIELD_SYSTEM}};
  spec.header_length = 32 + 32 * int(spec.fields.size()) + 1 + 263;
  // 1996-12-31 13:45:10 is Julian day 2450449.
  const std::string shown = " Bobby " + le32(uint32_t(-42)) + le32(2450449) +
                            le32((13 * 3600 + 45 * 60 + 10) * 1000) + std::string(4, '\0') + '\0';
  std::string null_name = shown;
  null_name.back() = '\x01';  // NAME is null: it shows blank, whatever its bytes
  spec.records = {shown};
  OpenTable open(spec);
  ASSERT_TRUE(open.opened);
  struct Case {
    const char *text;
    const std::string &record;
    std::vector<int> fields;
  };
  const Case cases[] = {
      {"Bobby", shown, {1}},    {"Bobby", null_name, {}}, {"-42", shown, {2}},     {"13:45:10", shown, {3}},
      {"96/12/31", shown, {3}}, {"GENERAL", shown, {4}},  {"\xd6\xff", shown, {}},  // the stored bytes of -42
      {"\x91\x63", shown, {}},                                                      // of the Julian day
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(matches_of(open.table, 1, 5, c.text, c.record), c.fields);
  }
}

// Memo text is searched where it lies, a memo with soft line breaks as they are
// joined: the hits are those of the memo's text as a read gives it, for memos ending
// at a block's end, breaking across one, and lying across the bytes read ahead.
TEST(FindScanRecord, MemoTextsWithAndWithoutSoftBreaks) {
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NAME", 'C', 8}, {"NOTES", 'M', 10}};
  std::vector<std::string> texts;
  for (size_t size : {size_t(5), size_t(508), size_t(509), size_t(510), size_t(511), size_t(1500)}) {
    std::string plain(size, 'x');
    plain.replace(size - 5, 5, "ab cd");
    texts.push_back(plain);
    for (size_t at : {size - 3, size_t(509), size_t(510), size_t(0)}) {
      if (at + 1 >= size) continue;
      std::string soft = plain;
      soft.replace(at, 2, "\x8d\n");
      texts.push_back(soft);
    }
  }
  while (texts.size() < 90)
    texts.push_back(std::string(900, 'y') + (texts.size() % 2 ? "ab\x8d\ncd" : "ab cd"));
  std::string memo_file;
  uint32_t next = 1;
  std::string body;
  for (const std::string &t : texts) {
    char field[16];
    snprintf(field, sizeof field, "%10u", next);
    spec.records.push_back(record_bytes(spec, {"n", field}));
    std::string stored = t + "\x1a\x1a";
    stored.resize((stored.size() + 511) / 512 * 512, '\0');
    next += uint32_t(stored.size() / 512);
    body += stored;
  }
  memo_file = std::string(1, char(next & 0xFF)) + char(next >> 8) + std::string(510, '\0') + body;
  OpenTable t(spec);
  ASSERT_TRUE(t.opened);
  ASSERT_TRUE(write_file(t.dir.file("T.DBT"), memo_file));
  DbfMemo memo{};
  ASSERT_EQ(dbf_memo_open_for(&memo, &t.table), DBF_OK);
  DbfMemo reader{};
  ASSERT_EQ(dbf_memo_open_for(&reader, &t.table), DBF_OK);
  std::vector<char> text(DBF_MEMO_TEXT_LIMIT + 1);
  // Case ignored too (the letters folded to small ones): the anchor is then two bytes.
  uint8_t fold[256];
  for (int b = 0; b < 256; ++b) fold[b] = uint8_t(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  for (const char *wanted :
       {"ab cd", "b c", "xab", "x\x8d", "\x8d\n", "\ncd", "xx", "yab", "d", "XaB", "Y", "B\x8d"}) {
    SCOPED_TRACE(wanted);
    const bool folded = strpbrk(wanted, "ABCDXY") != nullptr;
    FindScan scan;
    find_scan_prepare(&scan, &t.table, 2, 2, wanted, &memo, folded ? fold : nullptr);
    int hits = 0;
    for (size_t r = 0; r < spec.records.size(); ++r) {
      const std::string &record = spec.records[r];
      DbfMemoText info;
      ASSERT_EQ(dbf_memo_read(&reader, record.data() + 9, 10, text.data(), text.size(), &info), DBF_OK);
      std::string joined(text.data(), info.length), w = wanted;
      if (folded) {
        for (char &c : joined) c = char(fold[uint8_t(c)]);
        for (char &c : w) c = char(fold[uint8_t(c)]);
      }
      const bool expected = joined.find(w) != std::string::npos;
      int16_t matches[2];
      const int found = find_scan_record(&scan, reinterpret_cast<const uint8_t *>(record.data()), matches);
      EXPECT_EQ(found, expected ? 1 : 0) << "record " << r;
      hits += found;
    }
    if (strcmp(wanted, "ab cd") == 0) {
      EXPECT_GT(hits, 60);  // most memos hold it, some across a soft line break
    }
  }
  dbf_memo_close(&reader);
  dbf_memo_close(&memo);
}

namespace {

// The reference with case ignored: each displayed value and the text taken byte by
// byte as their letters, then searched.
std::vector<std::pair<uint32_t, int>> folded_reference_hits(DbfTable &table, const std::string &records,
                                                            int first, int last, const std::string &text,
                                                            const uint8_t *fold) {
  std::vector<std::pair<uint32_t, int>> hits;
  const size_t length = table.header.record_length;
  std::string wanted;
  for (char ch : text) wanted += char(fold[uint8_t(ch)]);
  for (uint32_t r = 0; r * length < records.size(); ++r) {
    memcpy(table.record, records.data() + r * length, length);
    for (int f = first; f <= last; ++f) {
      if (table.fields[f - 1].type == 'M') continue;
      char value[FIELD_TEXT_SIZE];
      field_display_value(&table, int16_t(f), value);
      std::string shown;
      for (const char *p = value; *p; ++p) shown += char(fold[uint8_t(*p)]);
      if (shown.find(wanted) != std::string::npos) hits.push_back({r, f});
    }
  }
  return hits;
}

std::vector<std::pair<uint32_t, int>> folded_scan_hits(const DbfTable &table, const std::string &records,
                                                       int first, int last, const std::string &text,
                                                       const uint8_t *fold, int form, uint32_t block_records,
                                                       bool tuned) {
  FindScan scan;
  find_scan_prepare(&scan, &table, int16_t(first), int16_t(last), text.c_str(), nullptr, fold);
  set_form(&scan, form);
  const size_t length = table.header.record_length;
  const uint32_t count = uint32_t(records.size() / length);
  if (tuned) find_scan_tune(&scan, reinterpret_cast<const uint8_t *>(records.data()), count);
  std::vector<std::pair<uint32_t, int>> hits;
  std::vector<int16_t> matches(DBF_MAX_FIELDS);
  for (uint32_t start = 0; start < count; start += block_records) {
    const uint32_t n = std::min(block_records, count - start);
    std::vector<uint8_t> block(records.begin() + start * length, records.begin() + (start + n) * length);
    for (uint32_t from = 0;;) {
      int found = 0;
      const uint32_t r = find_scan_block(&scan, block.data(), from, n, matches.data(), &found);
      if (r >= n) break;
      for (int k = 0; k < found; ++k) hits.push_back({start + r, matches[k]});
      from = r + 1;
    }
  }
  return hits;
}

// Case ignored: the scan's hits are those of the values and the text taken as their
// letters, in CP437 and Latin-1 tables, in both forms of the filter, with dates
// (whose display has capitals) among the fields.
TEST(FindScanBlock, IgnoringCaseGivesTheFoldedMatchersHits) {
  struct Table {
    const char *codepage;
    std::string alphabet;
  };
  const Table tables[] = {
      {"CP437", std::string("aAbBmMlLeE\x81\x9a\x84\x8e\xe1 0123/()YMDymd")},
      {"ISO-8859-1", std::string("aAbBmMlLeE\xfc\xdc\xe4\xc4\xdf\xd7\xf7 0123/()YMDymd")},
  };
  for (const Table &tt : tables) {
    SCOPED_TRACE(tt.codepage);
    uint8_t fold[256];
    dbf_codepage_fold(DbfCodepage{tt.codepage, false}, fold);
    ScanTable t;
    t.spec.fields = {{"NAME", 'C', 20}, {"BORN", 'D', 8}, {"CODE", 'C', 3}, {"CITY", 'C', 40}};
    std::mt19937 rng(91);
    for (int r = 0; r < 150; ++r) {
      std::string record = " " + random_bytes(rng, 20, tt.alphabet) + random_date(rng, 8) +
                           random_bytes(rng, 3, tt.alphabet) + random_bytes(rng, 40, tt.alphabet);
      t.records += record;
      if (r == 0) t.spec.records = {record};
    }
    OpenTable open(t.spec);
    ASSERT_TRUE(open.opened);
    DbfTable &table = open.table;
    std::vector<std::string> texts = scan_texts(t, table.header.record_length, 23);
    for (const char *text : {"m\x81ller", "M\x9aLLER", "m\xfcller", "M\xdcLLER", "y/m/d", "(Y/M/D)", "ab",
                             "AB", "\xe1", "\xdf", "\xd7", "e", "E", "96/"})
      texts.push_back(text);
    // Long texts in another case, which a few places of a field can hold: each place
    // is looked at as eight of the text's bytes, in every case.
    for (uint32_t r : {4u, 77u}) {
      std::string name = t.records.substr(size_t(r) * table.header.record_length + 1, 14);
      for (char &ch : name)
        ch = char(fold[uint8_t(ch)]) == ch ? char(toupper(uint8_t(ch))) : char(fold[uint8_t(ch)]);
      texts.push_back(name);
      texts.push_back(name.substr(0, 13) + "z");
      texts.push_back(name.substr(2, 8));
    }
    for (const std::string &text : texts) {
      for (int field : {0, 1, 2, 4}) {
        const int from = field == 0 ? 1 : field;
        const int to = field == 0 ? table.field_count : field;
        SCOPED_TRACE(testing::Message() << "text '" << text << "' fields " << from << ".." << to);
        const auto expected = folded_reference_hits(table, t.records, from, to, text, fold);
        for (bool tuned : {false, true}) {
          for (int form : filter_forms()) {
            for (uint32_t block_records : {150u, 11u}) {
              ASSERT_EQ(folded_scan_hits(table, t.records, from, to, text, fold, form, block_records, tuned),
                        expected)
                  << form_name(form) << (tuned ? " tuned" : "") << " blocks of " << block_records;
            }
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

// A short field of letters in both cases (a code, a call sign) searched for long texts
// in another case: each of its few places is looked at as eight of the text's bytes,
// whose other cases count as well, in CP437 and Latin-1 tables.
TEST(FindScanBlock, IgnoringCaseInAShortFieldGivesTheFoldedMatchersHits) {
  const char *const codepages[] = {"CP437", "ISO-8859-1"};
  const std::string alphabet = "aAbBcCxX\x81\x9a\xfc\xdc-0";
  for (const char *codepage : codepages) {
    SCOPED_TRACE(codepage);
    uint8_t fold[256];
    dbf_codepage_fold(DbfCodepage{codepage, false}, fold);
    ScanTable t;
    t.spec.fields = {{"NAME", 'C', 30}, {"CODE", 'C', 11}, {"REST", 'C', 100}};
    std::mt19937 rng(7);
    for (int r = 0; r < 120; ++r) {
      std::string record = " " + random_bytes(rng, 30, alphabet) + random_bytes(rng, 11, alphabet) +
                           random_bytes(rng, 100, alphabet);
      t.records += record;
      if (r == 0) t.spec.records = {record};
    }
    OpenTable open(t.spec);
    ASSERT_TRUE(open.opened);
    DbfTable &table = open.table;
    const size_t length = table.header.record_length;
    std::vector<std::string> texts;
    for (uint32_t r : {0u, 59u, 119u}) {
      // Every byte in the other case where it has one.
      std::string code = t.records.substr(size_t(r) * length + 31, 11);
      for (char &ch : code) {
        for (int other = 0; other < 256; ++other) {
          if (other != uint8_t(ch) && fold[other] == fold[uint8_t(ch)]) {
            ch = char(other);
            break;
          }
        }
      }
      texts.push_back(code);
      texts.push_back(code.substr(0, 9));
      texts.push_back(code.substr(2));
      texts.push_back("-" + code.substr(1));
    }
    for (const std::string &text : texts) {
      SCOPED_TRACE(testing::Message() << "text '" << text << "'");
      const auto expected = folded_reference_hits(table, t.records, 2, 2, text, fold);
      EXPECT_FALSE(expected.empty() && text[0] != '-');
      for (bool tuned : {false, true}) {
        for (int form : filter_forms()) {
          ASSERT_EQ(folded_scan_hits(table, t.records, 2, 2, text, fold, form, 120, tuned), expected)
              << form_name(form) << (tuned ? " tuned" : "");
        }
      }
    }
  }
}

}  // namespace
