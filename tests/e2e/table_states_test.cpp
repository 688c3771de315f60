// Tables in the states other programs leave them in, through whole sessions with the
// scripted caller: what the caller sees, what the log says, and that no write lands
// on a record.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_nodes.h"
#include "support/door_log.h"
#include "support/screen.h"
#include "support/session.h"

namespace {

using namespace e2e_nodes;

TableSpec contacts(int records) {
  TableSpec spec = contacts_spec();
  spec.records.clear();
  for (int i = 1; i <= records; i++)
    spec.records.push_back(record_bytes(spec, {"N" + std::to_string(i), std::to_string(i), "City"}));
  return spec;
}

const std::string ADD_DAN = "A" "Dan\r444\rLund\r" " " "S";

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
    SessionResult r = run_session({table, "add"}, " " "B" + ADD_DAN + "X ");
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
    EXPECT_NE(r.log.find("ROWLEX + Rec " + std::to_string(c.records + 1) + " ADDed"), std::string::npos) << r.log;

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
  std::string file;   // the table's file name
  std::string bytes;  // the table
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
  SessionResult r = run_session({table, "del"}, " " "A" "E1\r" "DDBY" "X ");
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
  expect_browse_only({"65535 over 17 bytes", "WIDE.DBF", table_bytes(wide), {},
                      "record length 65535 is more than its fields make (17 bytes)", "Record  0/0"});
  expect_browse_only({"20 over 17 bytes", "PADDED.DBF", table_bytes(padded), {},
                      "record length 20 is more than its fields make (17 bytes)", "Record  1/2"});
}

}  // namespace
