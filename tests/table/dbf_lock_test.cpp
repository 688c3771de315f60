// A change that spans the table and its memo file: the table's lock held by dbf_lock
// stays held through the record writes made inside it, and a memo file's appends can
// be given up again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include "table/dbf_memo.h"
#include "table_test_util.h"

namespace {

// Whether another process finds a write lock on the whole of path.
bool locked_for_others(const std::string &path) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool held = fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    _exit(held ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(TableLock, HeldThroughTheChangesMadeInsideIt) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(sample_spec())));
  DbfTable table;
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  ASSERT_EQ(dbf_lock(&table), DBF_OK);
  EXPECT_TRUE(locked_for_others(path));
  EXPECT_EQ(write_record(&table, 1), DBF_OK);
  EXPECT_EQ(dbf_append_record(&table), DBF_OK);
  EXPECT_TRUE(locked_for_others(path));  // the writes left the caller's lock alone
  dbf_unlock(&table);
  EXPECT_FALSE(locked_for_others(path));
  // Outside dbf_lock every change takes the lock and lets go of it.
  EXPECT_EQ(write_record(&table, 1), DBF_OK);
  EXPECT_FALSE(locked_for_others(path));
  dbf_close(&table);
}

TEST(MemoPutBack, AppendsGivenUpLeaveTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NOTES", 'M', 10}};
  spec.records.push_back(record_bytes(spec, {""}));
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  std::string dbt(512, '\0');
  dbt[0] = 1;  // the next free block
  ASSERT_TRUE(write_file(dir.file("T.DBT"), dbt));
  DbfTable table;
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  DbfMemo memo{};
  ASSERT_EQ(dbf_memo_open_for(&memo, &table), DBF_OK);
  ASSERT_EQ(dbf_lock(&table), DBF_OK);
  DbfMemoMark mark;
  ASSERT_EQ(dbf_memo_mark(&memo, &mark), DBF_OK);
  char field[10];
  ASSERT_EQ(dbf_memo_append_locked(&memo, "first", 5, field, sizeof field), DBF_OK);
  ASSERT_EQ(dbf_memo_append_locked(&memo, "second", 6, field, sizeof field), DBF_OK);
  EXPECT_NE(read_file(dir.file("T.DBT")), dbt);
  EXPECT_EQ(dbf_memo_put_back(&memo, &mark), DBF_OK);
  dbf_unlock(&table);
  EXPECT_EQ(read_file(dir.file("T.DBT")), dbt);
  dbf_memo_close(&memo);
  EXPECT_EQ(dbf_memo_mark(&memo, &mark), DBF_MEMO_NOT_OPEN);
  dbf_close(&table);
}

}  // namespace
