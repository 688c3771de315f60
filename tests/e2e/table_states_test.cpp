// Tables in the states other programs leave them in, through whole sessions with the
// scripted caller: what the caller sees, what the log says, and that no write lands
// on a record.
#include <string>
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

}  // namespace
