// Tables in the states other programs leave them in, through whole sessions with the
// scripted caller: what the caller sees, what the log says, and that no write lands
// on a record.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_nodes.h"
#include "support/dbfread.h"
#include "support/door_log.h"
#include "support/memo_tables.h"
#include "support/screen.h"
#include "support/session.h"
#include "table/dbf.h"

namespace {

using namespace e2e_nodes;

TableSpec contacts(int records) {
  TableSpec spec = contacts_spec();
  spec.records.clear();
  for (int i = 1; i <= records; i++)
    spec.records.push_back(record_bytes(spec, {"N" + std::to_string(i), std::to_string(i), "City"}));
  return spec;
}

const std::string ADD_DAN =
    "A"
    "Dan\r444\rLund\r"
    " "
    "S";

// A header that counts fewer records than the file holds, or more: the caller works
// with the whole records in the file, the log says both numbers right after the Open
// line, and an Add goes behind the last whole record with the true count.
TEST(HeaderCounts, EitherWayTheLogSaysSoAndAddOverwritesNothing) {
  struct Case {
    const char *name;
    int records;
    int64_t count;
  } cases[] = {{"39 of 40", 40, 39}, {"0 of 20", 20, 0}, {"1000000 of 3", 3, 1000000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string table = dir.file("CONTACTS.DBF");
    TableSpec spec = contacts(c.records);
    spec.record_count = c.count;
    const std::string before = table_bytes(spec);
    ASSERT_TRUE(write_file(table, before));
    SessionResult r = run_session({table, "add"},
                                  " "
                                  "B" +
                                      ADD_DAN + "X ");
    EXPECT_EQ(r.status, 0);
    const std::string last = "Record  " + std::to_string(c.records) + "/" + std::to_string(c.records);
    Screen bottom = render_screen(r.output.substr(0, r.output.find(last) + last.size()));
    EXPECT_GE(bottom.find_row(last), 0) << bottom.text();
    EXPECT_NE(r.output.find("Record  " + std::to_string(c.records + 1) + "/" + std::to_string(c.records + 1)),
              std::string::npos);

    std::vector<std::string> lines = log_texts(r.log);
    ASSERT_GE(lines.size(), 3u) << r.log;
    EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
    EXPECT_EQ(lines[1], "ROWLEX ! Header of CONTACTS.DBF counts " + std::to_string(c.count) +
                            " records, the file holds " + std::to_string(c.records));
    EXPECT_NE(r.log.find("ROWLEX + Rec " + std::to_string(c.records + 1) + " ADDed"), std::string::npos)
        << r.log;

    const std::string after = read_file(table);
    const size_t end = CONTACTS_HEADER + size_t(c.records) * CONTACTS_RECORD;
    ASSERT_GE(after.size(), end + CONTACTS_RECORD + 1);
    EXPECT_EQ(after.substr(32, end - 32), before.substr(32, end - 32)) << "a record was overwritten";
    EXPECT_EQ(after.substr(end, CONTACTS_RECORD + 1), record_bytes(spec, {"Dan", "444", "Lund"}) + "\x1a");
    const uint32_t n = uint32_t(c.records + 1);
    EXPECT_EQ(after.substr(4, 4), std::string({char(n), char(n >> 8), char(n >> 16), char(n >> 24)}));
  }
}

// Tables this door opens but must not change: with every right given, the table is
// browsed, the rights dropped and the sysop told why on standard error and in the
// log, the menu bar offers no change, the keys of the changes do nothing, and the
// file is left as it was.
struct BrowseOnlyCase {
  const char *name;
  std::string file;                                         // the table's file name
  std::string bytes;                                        // the table
  std::vector<std::pair<std::string, std::string>> beside;  // other files: name, bytes
  std::string reason;
  std::string first_record;  // the record view's header for record 1
};

void expect_browse_only(const BrowseOnlyCase &c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  const std::string table = dir.file(c.file);
  ASSERT_TRUE(write_file(table, c.bytes));
  for (const auto &[name, bytes] : c.beside) ASSERT_TRUE(write_file(dir.file(name), bytes));
  SessionResult r = run_session({table, "del"},
                                " "
                                "A"
                                "E1\r"
                                "DDBY"
                                "X ");
  EXPECT_EQ(r.status, 0);
  const std::string note = table + ": " + c.reason + ": opened for browsing, the rights to change it dropped";
  EXPECT_EQ(r.errors, "rowlex: " + note + "\n");
  std::vector<std::string> lines = log_texts(r.log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ROWLEX ! " + note), lines.end()) << r.log;
  EXPECT_EQ(r.log.find("ADDed"), std::string::npos);
  EXPECT_EQ(r.log.find("EDITed"), std::string::npos);
  EXPECT_EQ(r.log.find("DELeted"), std::string::npos);
  EXPECT_EQ(r.output.find("ADD a record"), std::string::npos);
  const size_t at = r.output.find(c.first_record);
  ASSERT_NE(at, std::string::npos) << c.first_record;
  Screen view = render_screen(r.output.substr(0, at + c.first_record.size()));
  const int menu = view.find_row("Previous");
  ASSERT_GE(menu, 0) << view.text();
  for (const char *word : {"Add", "Edit", "Delete"})
    EXPECT_EQ(view.row(menu).find(word), std::string::npos) << view.row(menu);
  EXPECT_EQ(read_file(table), c.bytes) << "the table was changed";
}

TableSpec one_field_of(int length) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', length}};
  spec.records = {record_bytes(spec, {"Ann"})};
  return spec;
}

TEST(BrowseOnly, ARecordLengthItsFieldsDoNotExplain) {
  TableSpec wide = one_field_of(16);
  wide.record_length = 65535;
  wide.end_mark = false;
  TableSpec padded = one_field_of(16);
  padded.record_length = 20;
  padded.records = {padded.records[0] + "abc", padded.records[0] + "xyz"};
  expect_browse_only({"65535 over 17 bytes",
                      "WIDE.DBF",
                      table_bytes(wide),
                      {},
                      "record length 65535 is more than its fields make (17 bytes)",
                      "Record  0/0"});
  expect_browse_only({"20 over 17 bytes",
                      "PADDED.DBF",
                      table_bytes(padded),
                      {},
                      "record length 20 is more than its fields make (17 bytes)",
                      "Record  1/2"});
}

// --- Tables of other xBase programs ------------------------------------------------

// Keys typed after a Find: each waits until the door waits for a key, so that the
// scan's look for a waiting key does not take it for the caller's cancel.
std::string after_find(const std::string &keys) {
  std::string out;
  for (char ch : keys) out += std::string(1, '\0') + ch;
  return out;
}

// Values as the door shows them and as a reader parses them differ only in the
// blanks in front of a number.
std::string without_leading_blanks(const std::string &line) {
  std::string out;
  bool start = true;
  for (char ch : line) {
    if (start && ch == ' ') continue;
    start = ch == '\t';
    out += ch;
  }
  return out;
}

// Whether Find said it found text in one field of one record.
bool found_once(const std::string &output, const std::string &text) {
  const std::string line = "Found 1 field(s) in 1 record(s) containing: '" + text + "'";
  const size_t at = output.find("containing: ");
  if (at == std::string::npos) return false;
  return render_screen(output.substr(0, at + 40)).find_row(line) >= 0;
}

std::string le32(int64_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; i++) out[i] = char(uint64_t(v) >> (8 * i));
  return out;
}
std::string le64(uint64_t v) { return le32(int64_t(v & 0xFFFFFFFF)) + le32(int64_t(v >> 32)); }
std::string double_bytes(double d) {
  uint64_t bits;
  memcpy(&bits, &d, sizeof bits);
  return le64(bits);
}

// A Visual FoxPro table of every field type this door shows otherwise than as text,
// with its hidden _NullFlags field and a nullable first field (bit 0), the 263-byte
// block behind the descriptors.
std::string visual_foxpro_table(uint8_t version) {
  TableSpec spec;
  spec.version = version;
  spec.fields = {{"NAME", 'C', 10, 0, 0, DBF_FIELD_NULLABLE},
                 {"COUNT", 'I', 4},
                 {"PRICE", 'B', 8, 2},
                 {"CASH", 'Y', 8, 4},
                 {"WHEN", 'T', 8},
                 {"RATE", 'F', 8, 3},
                 {"PIC", 'G', 4},
                 {"NOTE", 'M', 4},
                 {"_NullFlags", '0', 1, 0, 0, DBF_FIELD_SYSTEM}};
  spec.header_length = 32 + 32 * int(spec.fields.size()) + 1 + 263;
  auto record = [](const std::string &name, int32_t count, double price, int64_t cash, int32_t day,
                   int32_t ms, const std::string &rate, char nulls) {
    std::string r = " " + name + std::string(10 - name.size(), ' ');
    r += le32(count) + double_bytes(price) + le64(uint64_t(cash)) + le32(day) + le32(ms) + rate;
    r += std::string(8, '\0');  // PIC and NOTE: no block
    return r + nulls;
  };
  // 1996-12-31 13:45:10 is Julian day 2450449; 2026-02-01 is 2461073.
  spec.records = {
      record("Alice", -42, 12.5, 12345678, 2450449, (13 * 3600 + 45 * 60 + 10) * 1000, "   1.250", 0),
      record("", 7, -0.25, -15000, 2461073, 0, "  -2.000", 1)};
  std::string bytes = table_bytes(spec);
  bytes[28] = 0x02;  // with a memo file
  return bytes;
}

// A dBASE IV or FoxPro 2 table of the field types Add and Edit can type.
TableSpec typed_spec(uint8_t version) {
  TableSpec spec;
  spec.version = version;
  spec.fields = {{"NAME", 'C', 10},   {"BORN", 'D', 8}, {"QTY", 'N', 5},
                 {"RATE", 'F', 8, 3}, {"OK", 'L', 1},   {"NOTE", 'M', 10}};
  spec.records = {record_bytes(spec, {"Ann", "19700101", "    7", "   1.250", "T", "          "}),
                  record_bytes(spec, {"Ben", "19801231", "   12", "  -3.500", "F", "          "})};
  return spec;
}


// The door's record view of each record, as "value\tvalue..." with pictures and objects
// as <memo> and the notice of a missing memo file as <memo file missing>,
// the values' blanks around them cut: the field lines of each view the session showed.
std::vector<std::string> shown_records(const std::string &output, int records, int fields) {
  std::vector<std::string> shown;
  for (int n = 1; n <= records; n++) {
    const std::string head = "Record  " + std::to_string(n) + "/" + std::to_string(records);
    size_t at = output.find(head);
    size_t end = output.find(n < records ? "\n--" : "\n-EOF-", at);
    if (at == std::string::npos || end == std::string::npos) break;
    Screen view = render_screen(output.substr(0, end + 6));
    int row = view.find_row(head);
    std::string line;
    for (int f = 0; f < fields && row >= 0; f++) {
      std::string text = view.row(row + 2 + f);
      std::string value = text.size() > 17 ? text.substr(17) : "";
      while (!value.empty() && value.back() == ' ') value.pop_back();
      if (value == "GENERAL") value = "<memo>";
      if (value == "(memo file not found)") value = "<memo file missing>";
      line += (f ? "\t" : "") + value;
    }
    shown.push_back(without_leading_blanks(line));
  }
  return shown;
}

TEST(TableKinds, VisualFoxProIsBrowsedReadablyAndOnlyBrowsed) {
  for (uint8_t version : {0x30, 0x31, 0x32}) {
    SCOPED_TRACE(int(version));
    TempDir dir;
    const std::string table = dir.file("VFP.DBF");
    const std::string bytes = visual_foxpro_table(version);
    ASSERT_TRUE(write_file(table, bytes));
    SessionResult r = run_session({table},
                                  " "
                                  "N"
                                  "S "
                                  "FAlice\r\r\r" +
                                      after_find(" X "));
    EXPECT_EQ(r.status, 0);
    // Every value as the independent reader reads it; the null name blank; the
    // _NullFlags field not shown.
    std::vector<std::string> expected = dbfread_records(table);
    ASSERT_EQ(expected.size(), 2u);
    std::vector<std::string> shown = shown_records(r.output, 2, 8);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown[0], "Alice\t-42\t12.50\t1234.5678\t96/12/31 (Y/M/D) 13:45:10\t1.250\t<memo>\t");
    EXPECT_EQ(shown[1].substr(0, 1), "\t") << "a null value shows blank";
    EXPECT_EQ(r.output.find("_NullFlags      :"), std::string::npos);
    // The structure: every field with its letter and length, and the kind.
    Screen structure = render_screen(r.output.substr(0, r.output.find("_NullFlags") + 40));
    EXPECT_GE(structure.find_row("Table: Visual FoxPro"), 0) << structure.text();
    EXPECT_GE(structure.find_row("  2 COUNT        I     4      0"), 0) << structure.text();
    EXPECT_GE(structure.find_row("  9 _NullFlags   0     1      0"), 0) << structure.text();
    EXPECT_TRUE(found_once(r.output, "Alice"));
    EXPECT_EQ(read_file(table), bytes);
  }
  char reason[80];
  snprintf(reason, sizeof reason,
           "a Visual FoxPro table (version byte 0x30), laid out otherwise than dBASE III");
  expect_browse_only(
      {"Visual FoxPro with rights", "VFPDEL.DBF", visual_foxpro_table(0x30), {}, reason, "Record  1/2"});
}

// python3-dbf's Visual FoxPro table with a field that may be null: its null-flags
// column (named "_NULLFLAGS", type 0, flags 0x05) is no value of the caller's. The
// record view, List, Find's field list and its record screens leave it out; only
// Structure lists it.
TEST(TableKinds, PythonDbfNullFlagsShowOnlyInTheStructure) {
  TempDir dir;
  std::string out;
  ASSERT_TRUE(memo_tables::run_script("nullable", dir.path, &out)) << out;
  const std::string table = dir.file("nullable.dbf");
  SessionResult r = run_session({table},
                                " "
                                "L\r"
                                " "
                                "S "
                                "FAlice\r\rR" +
                                    after_find(" X "));
  EXPECT_EQ(r.status, 0);
  Screen view = render_screen(r.output.substr(0, r.output.find("\n--") + 3));
  EXPECT_GE(view.find_row("1   NAME       : Alice"), 0) << view.text();
  EXPECT_GE(view.find_row("2   NOTES      : first note"), 0) << view.text();
  Screen list = render_screen(r.output.substr(0, r.output.find("-EOF-")));
  EXPECT_GE(list.find_row("RECORD NAME                   NOTES"), 0) << list.text();
  const size_t fields = r.output.find("FIELD-NAME");
  ASSERT_NE(fields, std::string::npos);
  Screen structure = render_screen(r.output.substr(0, r.output.find("_NULLFLAGS", fields) + 40));
  EXPECT_GE(structure.find_row("  3 _NULLFLAGS   0     1      0"), 0) << structure.text();
  EXPECT_EQ(r.output.find("_NULLFLAGS"), r.output.rfind("_NULLFLAGS")) << "shown beside the structure";
  // Find's record screen of its hit, before its summary.
  const size_t summary = r.output.find("containing:");
  ASSERT_NE(summary, std::string::npos) << "Find found no record";
  Screen hit = render_screen(
      r.output.substr(0, r.output.find("first note", r.output.rfind("Record  1/2", summary)) + 10));
  EXPECT_GE(hit.find_row("1   NAME       : Alice"), 0) << hit.text();
}

// The start-up screen's title and notice name the table's kind as Structure does,
// in the room the dBASE III lines take; where the name leaves no room, no kind.
TEST(TableKinds, TheStartUpScreenNamesTheKind) {
  struct Case {
    const char *kind;
    std::string bytes;
    int columns;
    const char *title;
    const char *notice;
  };
  const std::string dbase4 = table_bytes(typed_spec(0x8B));
  const std::string foxpro = table_bytes(typed_spec(0xF5));
  const std::string visual = visual_foxpro_table(0x30);
  TableSpec plain = typed_spec(0x03);
  plain.fields.pop_back();
  for (std::string &record : plain.records) record.resize(record.size() - 10);
  const std::string dbase3 = table_bytes(plain);
  const Case cases[] = {
      {"dBASE III", dbase3, 80, "A dBASE III (.DBF) table door for BBS software running on Linux",
       "A door for one dBASE III table: browse, list, find and edit."},
      {"dBASE IV", dbase4, 80, "A dBASE IV (.DBF) table door for BBS software running on Linux",
       "A door for one dBASE IV table: browse, list, find and edit."},
      {"FoxPro", foxpro, 80, "A FoxPro (.DBF) table door for BBS software running on Linux",
       "A door for one FoxPro table: browse, list, find and edit."},
      {"Visual FoxPro", visual, 80, "A Visual FoxPro (.DBF) table door for BBS software",
       "A door for one Visual FoxPro table: browse, list, find and edit."},
      {"dBASE III", dbase3, 40, "A dBASE III table door", "Browse, list, find and edit."},
      {"FoxPro", foxpro, 40, "A FoxPro table door", "Browse, list, find and edit."},
      {"Visual FoxPro", visual, 40, "A table door", "Browse, list, find and edit."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " at " + std::to_string(c.columns));
    TempDir dir;
    const std::string table = dir.file("KIND.DBF");
    ASSERT_TRUE(write_file(table, c.bytes));
    SessionOptions opts;
    opts.columns = c.columns;
    SessionResult r = run_session({table}, " S", opts);
    EXPECT_EQ(r.status, 0);
    Screen start = render_screen(r.output.substr(0, r.output.find("press a key")), 24, c.columns);
    const size_t band = size_t(c.columns < 80 ? c.columns - 2 : 78);
    std::string title = std::string("   ROWLEX 1.1  ") + c.title;
    std::string notice = std::string("   ") + c.notice;
    EXPECT_EQ(start.span(1, 1, int(band)), title + std::string(band - title.size(), ' ')) << start.text();
    EXPECT_EQ(start.span(2, 1, int(band)), notice + std::string(band - notice.size(), ' ')) << start.text();
    // Structure names the same kind.
    EXPECT_GE(render_screen(r.output, 24, c.columns).find_row(std::string("Table: ") + c.kind), 0);
  }
}

// The corpus's FoxPro table (kept out of the project: copied to a temporary folder).
TEST(TableKinds, TheCorpusFoxProTableIsBrowsed) {
  TempDir dir;
  const std::string table = corpus_copy(dir, "foxpro_memotest.dbf");
  if (table.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  const std::string bytes = read_file(table);
  SessionResult r = run_session({table},
                                " "
                                "N"
                                "N"
                                "S "
                                "FBob\r\r\r" +
                                    after_find(" X "));
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> expected = dbfread_records(table);
  ASSERT_EQ(expected.size(), 3u);
  expected[2] = expected[2].substr(1);  // the door shows a deleted record's values too
  EXPECT_EQ(shown_records(r.output, 3, 3), expected);
  Screen structure = render_screen(r.output.substr(0, r.output.find("FIELD-NAME") + 10));
  EXPECT_GE(structure.find_row("Table: Visual FoxPro"), 0) << structure.text();
  EXPECT_TRUE(found_once(r.output, "Bob"));
  EXPECT_EQ(read_file(table), bytes);
}

// dBASE IV and FoxPro 2 tables laid out as dBASE III, of fields Add can type: browsed,
// found in and added to, the file then read back field by field by the independent
// reader.
TEST(TableKinds, DbaseFourAndFoxProTwoAreAddedTo) {
  for (uint8_t version : {0x8B, 0xF5, 0xFB}) {
    SCOPED_TRACE(int(version));
    TempDir dir;
    const std::string table = dir.file("TYPED.DBF");
    TableSpec spec = typed_spec(version);
    ASSERT_TRUE(write_file(table, table_bytes(spec)));
    SessionResult r = run_session({table, "add"},
                                  " "
                                  "N"
                                  "FBen\r\r\r" +
                                      after_find(" "
                                                 "A"
                                                 "Dan\r"
                                                 "96\r"
                                                 "3\r"
                                                 "5\r"
                                                 "42\r"
                                                 "1.5\r"
                                                 "y\r"
                                                 " "
                                                 "S"
                                                 "X "));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(found_once(r.output, "Ben"));
    EXPECT_NE(r.log.find("ROWLEX + Rec 3 ADDed"), std::string::npos) << r.log;
    std::vector<std::string> read_back = dbfread_records(table);
    ASSERT_EQ(read_back.size(), 3u);
    EXPECT_EQ(read_back[0], "Ann\t70/01/01 (Y/M/D)\t7\t1.250\tT\t");
    EXPECT_EQ(read_back[2], "Dan\t96/03/05 (Y/M/D)\t42\t1.500\tT\t");
    EXPECT_EQ(shown_records(r.output, 2, 6)[1], read_back[1]);
    const std::string after = read_file(table);
    EXPECT_EQ(uint8_t(after[0]), version);
  }
}

// --- Spare bytes in the header ---------------------------------------------------

// Edit record 1, Delete it, Add Dan: the three rights of a padded table at work.
const std::string EDIT_DELETE_ADD =
    " "
    "E3\r\x19Rome\rS"
    "DDBY" +
    ADD_DAN + "X ";

// Tables whose header length leaves spare bytes behind the descriptors' terminator,
// as other programs pad them: the rights stand, Edit, Delete and Add write where the
// header length puts the records (the independent reader reads the changes back),
// and the spare bytes are left as they were.
TEST(PaddedHeaders, SpareBytesBehindTheFieldsKeepTheRights) {
  struct Case {
    uint8_t version;
    int spare;
  } cases[] = {{0x03, 2}, {0x03, 31}, {0x03, 263}, {0x83, 2}, {0x83, 263}};
  for (const Case &c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", " + std::to_string(c.spare) + " spare bytes");
    TempDir dir;
    const std::string table = dir.file("PADDED.DBF");
    TableSpec spec = contacts_spec();
    spec.version = c.version;
    const size_t header = CONTACTS_HEADER + size_t(c.spare);
    spec.header_length = int(header);
    std::string before = table_bytes(spec);
    for (size_t at = CONTACTS_HEADER; at < header; at++) before[at] = char('a' + at % 26);
    ASSERT_TRUE(write_file(table, before));
    SessionResult r = run_session({table, "del"}, EDIT_DELETE_ADD);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    for (const char *line : {"ROWLEX ! Rec 1 EDITed", "ROWLEX - Rec 1 DELeted", "ROWLEX + Rec 4 ADDed"})
      EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
    const std::vector<std::string> read_back = dbfread_records(table);
    const std::vector<std::string> expected = {"Ben\t222\tBergen", "Cat\t333\tTurku", "Dan\t444\tLund",
                                               "*Ann\t111\tRome"};
    EXPECT_EQ(read_back, expected);
    const std::string after = read_file(table);
    ASSERT_EQ(after.size(), header + 4 * CONTACTS_RECORD + 1);
    EXPECT_EQ(after.substr(12, header - 12), before.substr(12, header - 12)) << "the header was changed";
    EXPECT_EQ(after.substr(header, CONTACTS_RECORD), record_bytes(spec, {"Ann", "111", "Rome"}, '*'));
    EXPECT_EQ(after.substr(header + 3 * CONTACTS_RECORD),
              record_bytes(spec, {"Dan", "444", "Lund"}) + "\x1a");
  }
}

// A FoxPro table as python3-dbf writes it (the 263-byte block behind the fields, a
// memo file): Edit, Delete and Add (with a memo) are saved, as python3-dbfread reads
// them back.
TEST(PaddedHeaders, APython3DbfFoxProTableKeepsItsRights) {
  TempDir dir;
  std::string out;
  ASSERT_TRUE(memo_tables::run_script("make", dir.path, &out)) << out;
  const std::string table = dir.file("foxpro.dbf");
  const std::string before = read_file(table);
  ASSERT_GE(before.size(), 32u);
  ASSERT_EQ(uint8_t(before[0]), 0xF5);
  const size_t header = uint8_t(before[8]) | size_t(uint8_t(before[9])) << 8;
  ASSERT_EQ(header, 32 + 2 * 32 + 1 + 263u);
  const std::vector<std::string> old = dbfread_records(table);
  ASSERT_EQ(old.size(), 8u);
  ASSERT_EQ(old[0], "R1\tCalls back after six.");

  SessionResult r = run_session({table, "del"},
                                " "
                                "E1\r\x19"
                                "Eve\rS"
                                "DDBY"
                                "A"
                                "Dan\r"
                                "New note\r\rS"
                                " "
                                "S"
                                "X ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  for (const char *line : {"ROWLEX ! Rec 1 EDITed", "ROWLEX - Rec 1 DELeted", "ROWLEX + Rec 9 ADDed"})
    EXPECT_NE(r.log.find(line), std::string::npos) << line << "\n" << r.log;
  std::vector<std::string> expected(old.begin() + 1, old.end());
  expected.push_back("Dan\tNew note");
  expected.push_back("*Eve\tCalls back after six.");
  EXPECT_EQ(dbfread_records(table), expected);
  const std::string after = read_file(table);
  EXPECT_EQ(after.substr(12, header - 12), before.substr(12, header - 12)) << "the header was changed";
}

// --- Other programs' indexes -------------------------------------------------------

// An index file of the table's name beside it, in any case, or the production-index
// flag in its header: the table is browsed, naming the index.
TEST(OtherProgramsIndexes, ATableWithAnIndexIsOnlyBrowsed) {
  const std::string plain = table_bytes(contacts_spec());
  std::string flagged = plain;
  flagged[28] = 0x01;
  TableSpec fox = typed_spec(0xF5);
  std::string fox_flagged = table_bytes(fox);
  fox_flagged[28] = 0x01;
  const std::vector<BrowseOnlyCase> cases = {
      {"an .MDX",
       "PHONES.DBF",
       plain,
       {{"PHONES.MDX", "index"}},
       "index file PHONES.MDX would not learn of changes",
       "Record  1/3"},
      {"an .ndx in lower case",
       "PHONES.DBF",
       plain,
       {{"phones.ndx", "index"}},
       "index file phones.ndx would not learn of changes",
       "Record  1/3"},
      {"an .Ntx",
       "phones.dbf",
       plain,
       {{"phones.Ntx", "index"}},
       "index file phones.Ntx would not learn of changes",
       "Record  1/3"},
      {"a .CDX",
       "PHONES.DBF",
       plain,
       {{"PHONES.CDX", "index"}},
       "index file PHONES.CDX would not learn of changes",
       "Record  1/3"},
      {"an .IDX",
       "PHONES.DBF",
       plain,
       {{"Phones.idx", "index"}},
       "index file Phones.idx would not learn of changes",
       "Record  1/3"},
      {"the dBASE IV flag",
       "PHONES.DBF",
       flagged,
       {},
       "production index PHONES.MDX named by its header would not learn of changes",
       "Record  1/3"},
      {"the FoxPro flag",
       "TYPED.DBF",
       fox_flagged,
       {},
       "production index TYPED.CDX named by its header would not learn of changes",
       "Record  1/2"},
  };
  for (const BrowseOnlyCase &c : cases) expect_browse_only(c);
}

// Files of another name, or another extension, are no index of the table.
TEST(OtherProgramsIndexes, OtherFilesBesideItAreNoIndex) {
  TempDir dir;
  const std::string table = dir.file("PHONES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(contacts_spec())));
  for (const char *name : {"OTHER.MDX", "PHONES.BAK", "PHONES.DBT", "PHONESX.NDX"})
    ASSERT_TRUE(write_file(dir.file(name), "x"));
  SessionResult r = run_session({table, "add"}, " " + ADD_DAN + "X ");
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.log.find("ROWLEX + Rec 4 ADDed"), std::string::npos) << r.log;
}

// With --allow-stale-indexes the caller's rights stand, and the Open lines say that
// the indexes will need rebuilding.
TEST(OtherProgramsIndexes, TheSysopMayAllowChanges) {
  struct Case {
    const char *name;
    bool flag;
    const char *beside;
    std::string note;
  } cases[] = {
      {"an index file", false, "PHONES.MDX", "index file PHONES.MDX will need rebuilding after changes"},
      {"the flag", true, nullptr,
       "production index PHONES.MDX named by its header will need rebuilding after changes"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string table = dir.file("PHONES.DBF");
    TableSpec spec = contacts_spec();
    std::string bytes = table_bytes(spec);
    if (c.flag) bytes[28] = 0x01;
    ASSERT_TRUE(write_file(table, bytes));
    if (c.beside) {
      ASSERT_TRUE(write_file(dir.file(c.beside), "index"));
    }
    SessionOptions opts;
    opts.door.allow_stale_indexes = true;
    SessionResult r = run_session({table, "add"}, " " + ADD_DAN + "X ", opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "rowlex: " + table + ": " + c.note + "\n");
    std::vector<std::string> lines = log_texts(r.log);
    ASSERT_GE(lines.size(), 2u) << r.log;
    EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
    EXPECT_EQ(lines[1], "ROWLEX ! " + table + ": " + c.note);
    EXPECT_NE(r.log.find("ROWLEX + Rec 4 ADDed"), std::string::npos) << r.log;
    EXPECT_EQ(read_file(table).substr(CONTACTS_HEADER + 3 * CONTACTS_RECORD, CONTACTS_RECORD),
              record_bytes(spec, {"Dan", "444", "Lund"}));
  }
  // Without rights nothing would change: the door says nothing of the index.
  TempDir dir;
  const std::string table = dir.file("PHONES.DBF");
  ASSERT_TRUE(write_file(table, table_bytes(contacts_spec())));
  ASSERT_TRUE(write_file(dir.file("PHONES.MDX"), "index"));
  SessionResult r = run_session({table}, " X ");
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.log.find("index"), std::string::npos) << r.log;
}

// --- A file size limit --------------------------------------------------------------

// A table that ends right behind its last record, at a file size limit of exactly its
// size: an Edit and a Delete are saved (dated at once, the end mark that no longer
// fits left out), the log says so, and the close has nothing to write or report.
TEST(FileSizeLimit, ChangesAtTheLimitAreSavedAndTheCloseSaysNothing) {
  TempDir dir;
  const std::string table = dir.file("CONTACTS.DBF");
  TableSpec spec = contacts(40);
  spec.end_mark = false;
  const std::string before = table_bytes(spec);
  ASSERT_TRUE(write_file(table, before));
  // The session's child inherits the limit; this process writes no file meanwhile.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = before.size();
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  SessionResult r = run_session({table, "del"},
                                " "
                                "E3\r\x19Rome\rS"
                                "DDBY"
                                "X ");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Record SAVED!"), std::string::npos);
  EXPECT_EQ(r.output.find("NOT saved"), std::string::npos);
  EXPECT_EQ(r.errors, "");
  std::vector<std::string> lines = log_texts(r.log);
  ASSERT_GE(lines.size(), 3u) << r.log;
  EXPECT_EQ(lines[lines.size() - 3], "ROWLEX ! Rec 1 EDITed");
  EXPECT_EQ(lines[lines.size() - 2], "ROWLEX - Rec 1 DELeted");
  EXPECT_EQ(lines.back(), "ROWLEX < Close CONTACTS.DBF");
  TableSpec after = spec;
  after.records[0] = record_bytes(spec, {"N1", "1", "Rome"}, '*');
  time_t now = time(nullptr);
  struct tm today;
  localtime_r(&now, &today);
  after.year = uint8_t(today.tm_year & 0xFF);
  after.month = uint8_t(today.tm_mon + 1);
  after.day = uint8_t(today.tm_mday);
  EXPECT_EQ(read_file(table), table_bytes(after));
}

}  // namespace

namespace {

// The sample table's notes as the door's record views show them and as the
// independent reader reads them from the same two files.
TEST(TableKinds, TheSampleTablesNotesReadAsTheIndependentReaderReadsThem) {
  TempDir dir;
  const std::string table = dir.file("PHONES.DBF");
  ASSERT_TRUE(write_file(table, read_file(ROWLEX_SOURCE_DIR "/examples/PHONES.DBF")));
  ASSERT_TRUE(write_file(dir.file("PHONES.DBT"), read_file(ROWLEX_SOURCE_DIR "/examples/PHONES.DBT")));
  SessionResult r = run_session({table}, " " + std::string(39, 'N'));
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> shown = shown_records(r.output, 40, 8);
  ASSERT_EQ(shown.size(), 40u);
  std::vector<std::string> read = dbfread_records(table);
  ASSERT_EQ(read.size(), 40u);
  // The reader prints the record marked for deletion last, behind "*".
  std::vector<std::string> notes_shown, notes_read;
  for (const std::string &line : shown) notes_shown.push_back(line.substr(line.rfind('\t') + 1));
  for (const std::string &line : read)
    if (line[0] != '*') notes_read.push_back(line.substr(line.rfind('\t') + 1));
  ASSERT_EQ(notes_read.size(), 39u);
  notes_shown.erase(notes_shown.begin() + 6);  // Novak, marked for deletion
  EXPECT_EQ(notes_shown, notes_read);
  int with_notes = 0;
  for (const std::string &n : notes_read) with_notes += !n.empty();
  EXPECT_EQ(with_notes, 8);
}

}  // namespace
