// Opening for reading only, and the reason a table could not be opened.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "table/dbf.h"
#include "table_test_util.h"

namespace {

TableSpec two_records() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 8}};
  spec.records = {record_bytes(spec, {"Ann"}), record_bytes(spec, {"Bob"})};
  return spec;
}

int open_named(DbfTable *table, const std::string &name, bool read_only) {
  memset(table, 0, sizeof *table);
  snprintf(table->name, sizeof table->name, "%s", name.c_str());
  table->read_only = read_only;
  return dbf_open(table);
}

TEST(DbfOpenMode, ReadOnlyReadsAndNeverWrites) {
  TempDir dir;
  std::string path = dir.file("T.DBF");
  std::string bytes = table_bytes(two_records());
  ASSERT_TRUE(write_file(path, bytes));
  DbfTable table;
  ASSERT_EQ(open_named(&table, path, true), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  char value[16];
  EXPECT_EQ(dbf_get_field(&table, 1, value), 'C');
  EXPECT_STREQ(value, "Bob     ");
  dbf_put_field(&table, 1, "Carol   ");
  EXPECT_EQ(write_record(&table, 2), DBF_WRITE_FAILED);
  EXPECT_EQ(dbf_append_record(&table), DBF_WRITE_FAILED);
  EXPECT_EQ(dbf_set_deleted(&table, 1, true), DBF_WRITE_FAILED);
  EXPECT_EQ(dbf_close(&table), DBF_OK);
  EXPECT_TRUE(read_file(path) == bytes);
}

TEST(DbfOpenMode, TheReasonOfAFailedOpen) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.file("FOLDER.DBF").c_str(), 0755), 0);
  struct Case {
    std::string name;
    bool read_only;
    int error;
  };
  const Case cases[] = {
      {dir.file("NONE.DBF"), false, ENOENT},
      {dir.file("NONE.DBF"), true, ENOENT},
      {dir.file("FOLDER.DBF"), false, EISDIR},
      {"/dev/null", true, 0},  // opens, but is no regular file
  };
  for (const Case &c : cases) {
    DbfTable table;
    EXPECT_EQ(open_named(&table, c.name, c.read_only), DBF_CANNOT_OPEN) << c.name;
    EXPECT_EQ(table.open_errno, c.error) << c.name;
  }
  DbfTable table;
  memset(&table, 0, sizeof table);
  memset(table.name, 'a', sizeof table.name);  // no room for the end: never cut
  EXPECT_EQ(dbf_open(&table), DBF_CANNOT_OPEN);
  EXPECT_EQ(table.open_errno, ENAMETOOLONG);
}

}  // namespace
