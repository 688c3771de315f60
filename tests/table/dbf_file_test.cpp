// Opening, closing, records and fields on real files, checked byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <vector>

#include "table/dbf.h"
#include "table_test_util.h"

namespace {

struct DbfFileTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.file("T.DBF");
  DbfTable table{};

  void TearDown() override { dbf_close(&table); }

  std::string make(const TableSpec &spec) {
    std::string bytes = table_bytes(spec);
    EXPECT_TRUE(write_file(path, bytes));
    return bytes;
  }
  int open(const DbfIo *io = nullptr) { return open_path(&table, path, io); }
};

// --- Opening -----------------------------------------------------------------------

TEST_F(DbfFileTest, OpensTheSampleTable) {
  make(sample_spec());
  ASSERT_EQ(open(), DBF_OK);
  EXPECT_EQ(table.state, DBF_OPEN);
  EXPECT_EQ(table.current, 0u);
  EXPECT_EQ(table.header.version, 0x03);
  EXPECT_EQ(table.header.year, 96);
  EXPECT_EQ(table.header.month, 3);
  EXPECT_EQ(table.header.day, 15);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(table.header.header_length, 161);
  EXPECT_EQ(table.header.record_length, 18);
  ASSERT_EQ(table.field_count, 4);
  const char *names[] = {"NAME", "AGE", "BORN", "OK"};
  const char types[] = {'C', 'N', 'D', 'L'};
  const int lengths[] = {5, 3, 8, 1};
  const uint32_t places[] = {1, 6, 9, 17};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(table.fields[i].name, names[i]);
    EXPECT_EQ(table.fields[i].type, types[i]);
    EXPECT_EQ(table.fields[i].length, lengths[i]);
    EXPECT_EQ(table.fields[i].place, places[i]);
  }
}

TEST_F(DbfFileTest, VersionWithMemoOpens) {
  TableSpec spec = sample_spec();
  spec.version = 0x83;
  spec.fields[3] = {"NOTES", 'M', 1};
  make(spec);
  ASSERT_EQ(open(), DBF_OK);
  EXPECT_EQ(table.header.version, 0x83);
  EXPECT_EQ(table.fields[3].type, 'M');
}

TEST_F(DbfFileTest, HeaderLengthRoundsDownToWholeDescriptors) {
  for (int header_length : {97, 98}) {
    SCOPED_TRACE(header_length);
    TableSpec spec;
    spec.fields = {{"A", 'C', 2}, {"B", 'C', 3}, {"C", 'C', 4}};
    spec.header_length = header_length;  // cuts the third descriptor
    spec.record_length = 10;
    spec.records = {std::string(" aabbbcccc")};
    make(spec);
    ASSERT_EQ(open(), DBF_OK);
    EXPECT_EQ(table.field_count, 2);
    ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
    char out[8];
    EXPECT_EQ(dbf_get_field(&table, 2, out), 'C');
    EXPECT_STREQ(out, "bbb");
    dbf_close(&table);
  }
}

// The descriptors end at the terminator, however long the header: the bytes behind
// it (Visual FoxPro's 263-byte block, another tool's padding) make no fields.
TEST_F(DbfFileTest, FieldsEndAtTheTerminator) {
  struct Case {
    const char *name;
    int spare;
    char fill;
  } cases[] = {{"263 spare bytes of NULs", 263, '\0'}, {"spaces", 40, ' '}, {"one byte", 1, '\0'}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TableSpec spec = sample_spec();
    spec.header_length = 161 + c.spare;
    std::string bytes = table_bytes(spec);
    for (int i = 0; i < c.spare; i++) bytes[161 + i] = c.fill;
    ASSERT_TRUE(write_file(path, bytes));
    ASSERT_EQ(open(), DBF_OK);
    EXPECT_EQ(table.field_count, 4);
    ASSERT_EQ(dbf_read_record(&table, 3), DBF_OK);
    char out[16];
    EXPECT_EQ(dbf_get_field(&table, 1, out), 'C');
    EXPECT_STREQ(out, "N3   ");
    EXPECT_EQ(dbf_get_field(&table, 5, out), 0);
    ASSERT_EQ(dbf_close(&table), DBF_OK);
  }
  // A terminator in the first descriptor's place leaves no field: not a table.
  TableSpec none = sample_spec();
  std::string bytes = table_bytes(none);
  bytes[32] = '\r';
  ASSERT_TRUE(write_file(path, bytes));
  EXPECT_EQ(open(), DBF_NOT_DBASE);
}

TEST_F(DbfFileTest, AcceptedOddities) {
  struct Case {
    const char *name;
    std::function<void(TableSpec &)> change;
  } cases[] = {
      {"empty table", [](TableSpec &s) { s.records.clear(); }},
      {"record longer than its fields",
       [](TableSpec &s) {
         s.record_length = 30;
         for (auto &r : s.records) r.resize(30, ' ');
       }},
      {"a field of length 0",
       [](TableSpec &s) {
         s.fields.push_back({"EMPTY", 'C', 0});
       }},
      {"255 fields",
       [](TableSpec &s) {
         s.fields.clear();
         for (int i = 0; i < 255; i++) s.fields.push_back({"F" + std::to_string(i), 'C', 1});
         s.records = {std::string(256, 'x')};
       }},
      {"300 fields",
       [](TableSpec &s) {
         s.fields.clear();
         for (int i = 0; i < 300; i++) s.fields.push_back({"F" + std::to_string(i), 'C', 2});
         s.records = {std::string(601, 'y')};
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TableSpec spec = sample_spec();
    c.change(spec);
    make(spec);
    ASSERT_EQ(open(), DBF_OK);
    EXPECT_EQ(table.field_count, spec.fields.size());  // no 8-bit wrap above 255
    const DbfField &last = table.fields[table.field_count - 1];
    EXPECT_LE(last.place + last.length, table.header.record_length);
    dbf_close(&table);
  }
}

TEST_F(DbfFileTest, MalformedHeadersAreRefused) {
  const std::string good = table_bytes(sample_spec());
  auto with = [&](size_t at, uint8_t value) {
    std::string b = good;
    b[at] = char(value);
    return b;
  };
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"11 bytes", good.substr(0, 11)},
      {"12 bytes of a good header", good.substr(0, 12)},
      {"31 bytes", good.substr(0, 31)},
      {"month 0", with(2, 0)},
      {"header length 64", with(8, 64)},
      {"header length 33", with(8, 33)},
      {"header length 0", with(8, 0)},
      {"record length 0", with(10, 0)},
      {"record length one short of the fields", with(10, 17)},
      {"header length beyond the file",
       [&] {
         std::string b = with(9, 0x10);
         return b.substr(0, 200);
       }()},
      {"file cut inside the descriptors", good.substr(0, 100)},
      {"file cut before the terminator", good.substr(0, 160)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(path, c.bytes));
    int fds = open_fd_count();
    EXPECT_EQ(open(), DBF_NOT_DBASE);
    EXPECT_EQ(table.state, DBF_CLOSED);
    EXPECT_EQ(table.fields, nullptr);
    EXPECT_EQ(table.record, nullptr);
    EXPECT_EQ(table.fd, -1);
    EXPECT_EQ(open_fd_count(), fds);
    EXPECT_EQ(read_file(path), c.bytes);  // refusing never writes
  }
  // A version byte of no kind known here (dBASE 7's 0x04 lays its descriptors out
  // otherwise) is refused saying so, the byte kept for the message.
  for (int version : {0x00, 0x02, 0x04, 0x8C, 0xFF}) {
    SCOPED_TRACE(int(version));
    const std::string bytes = with(0, uint8_t(version));
    ASSERT_TRUE(write_file(path, bytes));
    int fds = open_fd_count();
    EXPECT_EQ(open(), DBF_UNKNOWN_KIND);
    EXPECT_EQ(table.header.version, version);
    EXPECT_EQ(table.state, DBF_CLOSED);
    EXPECT_EQ(table.fields, nullptr);
    EXPECT_EQ(table.record, nullptr);
    EXPECT_EQ(table.fd, -1);
    EXPECT_EQ(open_fd_count(), fds);
    EXPECT_EQ(read_file(path), bytes);  // refusing never writes
  }
}

TEST_F(DbfFileTest, MonthZeroIsRefusedWhateverElseTheHeaderHolds) {
  TableSpec spec = sample_spec();
  spec.month = 0;
  make(spec);
  EXPECT_EQ(open(), DBF_NOT_DBASE);
}

TEST_F(DbfFileTest, FilesThatCannotBeOpened) {
  make(sample_spec());
  EXPECT_EQ(open_path(&table, dir.file("MISSING.DBF")), DBF_CANNOT_OPEN);
  EXPECT_EQ(open_path(&table, ""), DBF_CANNOT_OPEN);
  EXPECT_EQ(open_path(&table, dir.path), DBF_CANNOT_OPEN);  // a directory

  std::string fifo = dir.file("FIFO.DBF");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(open_path(&table, fifo), DBF_CANNOT_OPEN);

  // A file this user may read but not write. The superuser may write anything, so it
  // checks as an ordinary user in a child.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(open(), DBF_CANNOT_OPEN);
  } else {
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
      DbfTable t{};
      _exit(open_path(&t, path) == DBF_CANNOT_OPEN ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  chmod(path.c_str(), 0644);
  EXPECT_EQ(table.state, DBF_CLOSED);
  EXPECT_EQ(table.fd, -1);
}

TEST_F(DbfFileTest, NameOf79CharactersOpensAndOneThatFillsTheBufferIsNeverCut) {
  std::string dir_part = dir.path + "/";
  ASSERT_LT(dir_part.size(), 70u);
  std::string long_path = dir_part + std::string(79 - dir_part.size() - 4, 'A') + ".DBF";
  ASSERT_EQ(long_path.size(), 79u);
  ASSERT_TRUE(write_file(long_path, table_bytes(sample_spec())));
  EXPECT_EQ(open_path(&table, long_path), DBF_OK);
  dbf_close(&table);

  // 80 characters with no room for the NUL: its first 79 name the file above, which
  // must not be opened in its place.
  memset(&table, 0, sizeof table);
  memcpy(table.name, (long_path + "X").data(), DBF_NAME_SIZE);
  EXPECT_EQ(dbf_open(&table), DBF_CANNOT_OPEN);
  EXPECT_EQ(table.state, DBF_CLOSED);
}

TEST_F(DbfFileTest, ReopeningTheSameRecordAfterClose) {
  make(sample_spec());
  for (int round = 0; round < 3; round++) {
    ASSERT_EQ(open(), DBF_OK);
    ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
    EXPECT_EQ(table.current, 1u);
    EXPECT_EQ(dbf_close(&table), DBF_OK);
    EXPECT_EQ(table.state, DBF_CLOSED);
    EXPECT_EQ(table.fields, nullptr);
    EXPECT_EQ(table.record, nullptr);
    EXPECT_EQ(table.fd, -1);
  }
  EXPECT_EQ(dbf_close(&table), DBF_OK);  // closing a closed table does nothing
}

// --- What a session leaves in the file ---------------------------------------------

TEST_F(DbfFileTest, ReadOnlySessionLeavesEveryByte) {
  const std::string before = make(sample_spec());
  struct stat st_before;
  ASSERT_EQ(stat(path.c_str(), &st_before), 0);
  ASSERT_EQ(open(), DBF_OK);
  char out[16];
  for (uint32_t n = 1; n <= table.header.record_count; n++) {
    ASSERT_EQ(dbf_read_record(&table, n), DBF_OK);
    for (int16_t f = 1; f <= int16_t(table.field_count); f++) dbf_get_field(&table, f, out);
  }
  dbf_blank_record(&table);
  dbf_put_field(&table, 1, "ZZZZZ");  // the buffer alone changes
  EXPECT_EQ(write_record(&table, 0), DBF_BAD_RECORD);
  EXPECT_EQ(dbf_close(&table), DBF_OK);
  EXPECT_EQ(read_file(path), before);
  struct stat st_after;
  ASSERT_EQ(stat(path.c_str(), &st_after), 0);
  EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
}

// What close leaves behind for a file that ends in one 0x1A behind its last record.
TEST_F(DbfFileTest, AppendAndCloseEndsInOneMarkBehindTheNewRecord) {
  TableSpec spec = sample_spec();
  std::string before = make(spec);
  // Bytes 12..31 of the header are never touched.
  for (int i = 12; i < 32; i++) before[i] = char(0xA0 + i);
  ASSERT_TRUE(write_file(path, before));

  ASSERT_EQ(open(), DBF_OK);
  const std::string added = record_bytes(spec, {"NEW", "99", "20000101", "F"});
  set_record(&table, added);
  time_t t0 = time(nullptr);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  EXPECT_EQ(table.header.record_count, 4u);
  EXPECT_EQ(table.current, 4u);
  EXPECT_EQ(table.state, DBF_CHANGED);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  time_t t1 = time(nullptr);

  std::string after = read_file(path);
  std::string expected = before.substr(0, before.size() - 1) + added + "\x1a";
  expected.replace(4, 4, count_bytes(4));
  std::string date = after.substr(1, 3);
  EXPECT_TRUE(date == date_bytes(t0) || date == date_bytes(t1));
  expected.replace(1, 3, date);
  EXPECT_EQ(after, expected);
}

// A rewrite dates the header at once and leaves the file's end mark as the one.
TEST_F(DbfFileTest, RewriteKeepsTheOneEndMark) {
  TableSpec spec = sample_spec();
  const std::string before = make(spec);
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  ASSERT_EQ(dbf_put_field(&table, 1, "EDIT "), 5);
  time_t t0 = time(nullptr);
  ASSERT_EQ(write_record(&table, 2), DBF_OK);
  time_t t1 = time(nullptr);
  EXPECT_EQ(table.state, DBF_CHANGED);
  EXPECT_EQ(table.current, 2u);
  ASSERT_EQ(dbf_close(&table), DBF_OK);

  std::string after = read_file(path);
  ASSERT_EQ(after.size(), before.size());
  std::string expected = before;
  expected.replace(161 + 18 + 1, 5, "EDIT ");
  std::string date = after.substr(1, 3);
  EXPECT_TRUE(date == date_bytes(t0) || date == date_bytes(t1));
  expected.replace(1, 3, date);
  EXPECT_EQ(after, expected);
  EXPECT_NE(after.substr(after.size() - 2), "\x1a\x1a");
}

TEST_F(DbfFileTest, FileWithoutEndMarkGainsOne) {
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "rewrite");
    TableSpec spec = sample_spec();
    spec.end_mark = false;
    const std::string before = make(spec);
    ASSERT_EQ(open(), DBF_OK);
    ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
    ASSERT_EQ(append ? dbf_append_record(&table) : write_record(&table, 1), DBF_OK);
    ASSERT_EQ(dbf_close(&table), DBF_OK);
    std::string after = read_file(path);
    std::string body = before.substr(32) + (append ? spec.records[0] : "") + "\x1a";
    EXPECT_EQ(after.substr(32), body);
    EXPECT_EQ(after.substr(4, 4), count_bytes(append ? 4 : 3));
  }
}

TEST_F(DbfFileTest, AddThenDeleteAsTheCommandsDoIt) {
  // Add appends and closes; Delete, in a later session, sets the deletion flag of the
  // record it shows (one byte) and closes; the table is opened again.
  TableSpec spec = sample_spec();
  const std::string before = make(spec);
  ASSERT_EQ(open(), DBF_OK);
  dbf_blank_record(&table);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  ASSERT_EQ(read_file(path).size(), before.size() + 18);

  ASSERT_EQ(open(), DBF_OK);
  EXPECT_EQ(table.header.record_count, 4u);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  ASSERT_EQ(dbf_set_deleted(&table, 2, true), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  ASSERT_EQ(open(), DBF_OK);

  std::string after = read_file(path);
  std::string expected = before.substr(0, before.size() - 1) + std::string(18, ' ') + "\x1a";
  expected.replace(4, 4, count_bytes(4));
  expected.replace(1, 3, after.substr(1, 3));
  expected[161 + 18] = '*';
  EXPECT_EQ(after, expected);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  EXPECT_EQ(record_text(table), "*" + spec.records[1].substr(1));
}

TEST_F(DbfFileTest, AppendPutsRecordAndCountOnDiskBeforeClose) {
  TableSpec spec = sample_spec();
  const std::string before = make(spec);
  ASSERT_EQ(open(), DBF_OK);
  const std::string first = record_bytes(spec, {"ONE"});
  const std::string second = record_bytes(spec, {"TWO"});
  set_record(&table, first);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  set_record(&table, second);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  EXPECT_EQ(table.current, 5u);
  EXPECT_EQ(table.header.record_count, 5u);

  // Before the close: the count and the date have changed in the header.
  std::string now = read_file(path);
  std::string expected = before.substr(0, before.size() - 1) + first + second + "\x1a";
  expected.replace(4, 4, count_bytes(5));
  EXPECT_EQ(now, dated_today(expected));

  // The records read back through the table, as any other session would see them.
  ASSERT_EQ(dbf_read_record(&table, 4), DBF_OK);
  EXPECT_EQ(record_text(table), first);
  ASSERT_EQ(dbf_read_record(&table, 5), DBF_OK);
  EXPECT_EQ(record_text(table), second);
}

TEST_F(DbfFileTest, BlankAppendCloseAddsARecordOfSpaces) {
  make(sample_spec());
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  EXPECT_EQ(dbf_blank_record(&table), DBF_OK);
  EXPECT_EQ(record_text(table), std::string(18, ' '));
  EXPECT_EQ(table.current, 1u);  // blank touches neither current nor state
  EXPECT_EQ(table.state, DBF_OPEN);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  ASSERT_EQ(open(), DBF_OK);
  EXPECT_EQ(table.header.record_count, 4u);
  ASSERT_EQ(dbf_read_record(&table, 4), DBF_OK);
  EXPECT_EQ(record_text(table), std::string(18, ' '));
}

TEST_F(DbfFileTest, AppendToAnEmptyTable) {
  TableSpec spec = sample_spec(0);
  const std::string before = make(spec);
  ASSERT_EQ(open(), DBF_OK);
  dbf_blank_record(&table);
  dbf_put_field(&table, 1, "FIRST");
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  EXPECT_EQ(table.current, 1u);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::string after = read_file(path);
  EXPECT_EQ(after.substr(4, 4), count_bytes(1));
  EXPECT_EQ(after.substr(161), record_bytes(spec, {"FIRST"}) + "\x1a");
}

TEST_F(DbfFileTest, CloseStampsTodaysDate) {
  make(sample_spec());
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  ASSERT_EQ(write_record(&table, 1), DBF_OK);
  time_t t0 = time(nullptr);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  time_t t1 = time(nullptr);
  std::string date = read_file(path).substr(1, 3);
  EXPECT_TRUE(date == date_bytes(t0) || date == date_bytes(t1));
  EXPECT_EQ(read_file(path)[0], '\x03');  // the version stays
}

// --- Record and field access -------------------------------------------------------

TEST_F(DbfFileTest, ReadRecordNumbers) {
  TableSpec spec = sample_spec();
  make(spec);
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 3), DBF_OK);  // the last one
  EXPECT_EQ(record_text(table), spec.records[2]);
  EXPECT_EQ(table.current, 3u);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  EXPECT_EQ(record_text(table), spec.records[0]);
  memset(table.record, '#', 18);
  for (uint32_t n : {0u, 4u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dbf_read_record(&table, n), DBF_BAD_RECORD);
    EXPECT_EQ(record_text(table), std::string(18, '#'));
    EXPECT_EQ(table.current, 1u);
  }
}

TEST_F(DbfFileTest, WriteRecordNumbers) {
  TableSpec spec = sample_spec();
  const std::string before = make(spec);
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  EXPECT_EQ(write_record(&table, 4), DBF_BAD_RECORD);
  EXPECT_EQ(table.current, 2u);
  EXPECT_EQ(write_record(&table, 0), DBF_BAD_RECORD);
  EXPECT_EQ(table.current, 2u);
  EXPECT_EQ(table.state, DBF_OPEN);
  EXPECT_EQ(read_file(path), before);

  // Every field is written; the deletion flag the buffer holds is not (it is Delete's).
  set_record(&table, record_bytes(spec, {"LAST", "1", "20260101", "F"}, '*'));
  ASSERT_EQ(write_record(&table, 3), DBF_OK);
  EXPECT_EQ(table.current, 3u);
  std::string now = read_file(path);
  EXPECT_EQ(now.substr(0, 161 + 36), dated_today(before).substr(0, 161 + 36));  // dated at once
  EXPECT_EQ(now.substr(161 + 36), record_bytes(spec, {"LAST", "1", "20260101", "F"}) + "\x1a");
}

TEST_F(DbfFileTest, GetFieldGivesExactlyTheStoredBytes) {
  TableSpec spec = sample_spec();
  spec.records[0] = record_bytes(spec, {"A b", "7", "19990101", "?"});
  make(spec);
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  struct Case {
    int16_t n;
    char type;
    const char *text;
  } cases[] = {{1, 'C', "A b  "}, {2, 'N', "7  "}, {3, 'D', "19990101"}, {4, 'L', "?"},
               {0, 0, ""},        {5, 0, ""},      {-1, 0, ""},          {INT16_MIN, 0, ""}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    char out[32];
    memset(out, 'Q', sizeof out);
    EXPECT_EQ(dbf_get_field(&table, c.n, out), c.type);
    EXPECT_STREQ(out, c.text);
  }
}

TEST_F(DbfFileTest, PutFieldChangesOnlyItsBytes) {
  TableSpec spec = sample_spec();
  make(spec);
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  const std::string original = record_text(table);

  EXPECT_EQ(dbf_put_field(&table, 2, "123"), 3);
  std::string expected = original;
  expected.replace(6, 3, "123");
  EXPECT_EQ(record_text(table), expected);

  // A text longer than the field is cut; a NUL inside is copied like any byte.
  EXPECT_EQ(dbf_put_field(&table, 1, "ab\0deXYZ"), 5);
  expected.replace(1, 5, std::string("ab\0de", 5));
  EXPECT_EQ(record_text(table), expected);

  for (int16_t n : {int16_t(0), int16_t(5), int16_t(-3)})
    EXPECT_EQ(dbf_put_field(&table, n, "zzzzzzzzzz"), 0);
  EXPECT_EQ(record_text(table), expected);
  EXPECT_EQ(table.state, DBF_OPEN);  // nothing reached the file
  EXPECT_EQ(table.current, 1u);
}

TEST_F(DbfFileTest, RecordsTheFileHoldsOnlyInPart) {
  // The header counts 5 records; the file holds 2 and half of the third.
  TableSpec spec = sample_spec();
  spec.record_count = 5;
  spec.end_mark = false;
  std::string bytes = table_bytes(spec);
  bytes.resize(161 + 2 * 18 + 9);
  ASSERT_TRUE(write_file(path, bytes));
  ASSERT_EQ(open(), DBF_OK);
  // The table works with the records the file holds whole; the header's own count
  // is kept beside it.
  EXPECT_EQ(table.header.record_count, 2u);
  EXPECT_EQ(table.header_count, 5u);

  EXPECT_EQ(dbf_read_record(&table, 2), DBF_OK);
  EXPECT_EQ(record_text(table), spec.records[1]);
  memset(table.record, '#', 18);
  // A record the file holds in part, or not at all, is never read: the buffer keeps
  // what it held rather than show the front of one record and the rest of another.
  for (uint32_t n : {3u, 5u}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(dbf_read_record(&table, n), DBF_BAD_RECORD);
    EXPECT_EQ(record_text(table), std::string(18, '#'));
    EXPECT_EQ(table.current, 2u);
    EXPECT_EQ(write_record(&table, n), DBF_BAD_RECORD);
  }
  EXPECT_EQ(dbf_refresh_count(&table), DBF_OK);
  EXPECT_EQ(table.header.record_count, 2u);
  EXPECT_EQ(table.header_count, 5u);
  EXPECT_EQ(read_file(path), bytes);  // reading changes nothing

  // An append goes behind the last whole record, over the half one, and the header
  // then counts what the file holds.
  const std::string added = record_bytes(spec, {"NEW", "1", "20260101", "T"});
  set_record(&table, added);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  EXPECT_EQ(table.current, 3u);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(table.header_count, 3u);
  std::string expected = bytes.substr(0, 161 + 2 * 18) + added + "\x1a";
  expected.replace(4, 4, count_bytes(3));
  EXPECT_EQ(read_file(path), dated_today(expected));
}

// A header that counts fewer records than the file holds whole (another program died
// between its append and its count, or writes no count): the table works with every
// whole record up to an end mark, reading changes nothing, and an append goes behind
// the last whole record and writes the true count. Among the records, a stray end
// mark or a piece shorter than a record behind the last one is no record.
TEST_F(DbfFileTest, HeaderCountBelowTheFile) {
  struct Case {
    const char *name;
    int records, count;
    std::string tail;  // what follows the records in the file
    uint32_t held;
  } cases[] = {
      {"39 of 40", 40, 39, "\x1a", 40},
      {"0 of 20", 20, 0, "\x1a", 20},
      {"0 of 20, no end mark", 20, 0, "", 20},
      {"2 of 3, a piece behind", 3, 2, "xyz", 3},
      {"1 of 3, then an end mark and a record's worth of bytes", 1, 1,
       "\x1a" + std::string(17, 'q') + std::string(18, 'r'), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TableSpec spec = sample_spec(c.records);
    spec.record_count = c.count;
    spec.end_mark = false;
    const std::string bytes = table_bytes(spec) + c.tail;
    ASSERT_TRUE(write_file(path, bytes));
    ASSERT_EQ(open(), DBF_OK);
    EXPECT_EQ(table.header.record_count, c.held);
    EXPECT_EQ(table.header_count, uint32_t(c.count));
    ASSERT_EQ(dbf_read_record(&table, c.held), DBF_OK);
    EXPECT_EQ(record_text(table), spec.records[c.held - 1]);
    EXPECT_EQ(dbf_read_record(&table, c.held + 1), DBF_BAD_RECORD);
    EXPECT_EQ(dbf_refresh_count(&table), DBF_OK);
    EXPECT_EQ(table.header.record_count, c.held);
    ASSERT_EQ(dbf_close(&table), DBF_OK);
    EXPECT_EQ(read_file(path), bytes) << "reading changed the file";

    ASSERT_EQ(open(), DBF_OK);
    const std::string added = record_bytes(spec, {"NEW", "1", "20260101", "T"});
    set_record(&table, added);
    ASSERT_EQ(dbf_append_record(&table), DBF_OK);
    EXPECT_EQ(table.current, c.held + 1);
    EXPECT_EQ(table.header.record_count, c.held + 1);
    ASSERT_EQ(dbf_close(&table), DBF_OK);
    std::string after = read_file(path);
    const size_t end = 161 + size_t(c.held) * 18;
    ASSERT_GE(after.size(), end + 19);
    EXPECT_EQ(after.substr(32, end - 32), bytes.substr(32, end - 32)) << "a record was overwritten";
    EXPECT_EQ(after.substr(end, 19), added + "\x1a");
    EXPECT_EQ(after.substr(4, 4), count_bytes(c.held + 1));
  }
}

// A header that counts far more than the file holds, as a copy cut short leaves it:
// nothing past the file is reached, and close leaves the header's count alone when
// only existing records were written.
TEST_F(DbfFileTest, HeaderCountFarBeyondTheFile) {
  TableSpec spec = sample_spec();
  spec.record_count = 1000000;
  const std::string bytes = make(spec);
  ASSERT_EQ(open(), DBF_OK);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(table.header_count, 1000000u);
  EXPECT_EQ(dbf_read_record(&table, 1000000), DBF_BAD_RECORD);
  ASSERT_EQ(dbf_read_record(&table, 3), DBF_OK);
  ASSERT_EQ(write_record(&table, 3), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::string after = read_file(path);
  EXPECT_EQ(after.substr(4, 4), count_bytes(1000000));
  EXPECT_EQ(after.substr(12), bytes.substr(12));
}

// Older closes, and other programs, leave an end mark at the file's end each time.
// Behind a header that counts more records than the file holds, a record's length of
// those marks is still no record, a rewrite adds none, and an Add goes where the data
// ends.
TEST_F(DbfFileTest, EndMarksOfManyClosesAreNoRecord) {
  TableSpec spec = sample_spec();
  spec.record_count = 1000000;
  const std::string bytes = table_bytes(spec) + std::string(2 * 18 + 1, '\x1a');
  ASSERT_TRUE(write_file(path, bytes));
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(table.header.record_count, 3u);
  ASSERT_EQ(dbf_read_record(&table, 3), DBF_OK);
  ASSERT_EQ(write_record(&table, 3), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  ASSERT_EQ(read_file(path).size(), bytes.size());
  ASSERT_EQ(open(), DBF_OK);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(dbf_read_record(&table, 4), DBF_BAD_RECORD);
  dbf_blank_record(&table);
  ASSERT_EQ(dbf_put_field(&table, 1, "ADDED"), 5);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  EXPECT_EQ(table.header.record_count, 4u);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::string after = read_file(path);
  EXPECT_EQ(after.substr(4, 4), count_bytes(4));
  EXPECT_EQ(after.substr(161 + 3 * 18, 7), " ADDED ");
  EXPECT_EQ(after[161 + 4 * 18], '\x1a');
}

// Records of one byte (a field of no length): the end mark a rewrite puts behind the
// last of them is a whole record's worth of bytes, and still no record, so that an
// Add after it goes where the data ends and counts one more. The same where the
// header counts an end mark as a record, with or without more marks behind it: the
// records end at the first of the marks at the end, a rewrite adds none behind them,
// and an Add goes where the data ends.
TEST_F(DbfFileTest, AnEndMarkIsNoRecordOfOneByte) {
  for (const std::string &tail :
       {std::string(), std::string("\x1a"), std::string("\x1a\x1a"), std::string("\x1a\x1a\x1a")}) {
    SCOPED_TRACE(testing::Message() << tail.size() << " end marks");
    TableSpec spec;
    spec.fields = {{"EMPTY", 'C', 0}};
    spec.records = {" ", "*"};
    spec.record_count = 3;  // one more than the file holds, or the first end mark
    spec.end_mark = false;
    const std::string records = table_bytes(spec);
    const std::string bytes = records + tail;
    ASSERT_TRUE(write_file(path, bytes));
    ASSERT_EQ(open(), DBF_OK);
    ASSERT_EQ(table.header.record_length, 1);
    ASSERT_EQ(table.header.record_count, 2u);
    ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
    ASSERT_EQ(write_record(&table, 1), DBF_OK);
    if (tail.empty())
      ASSERT_EQ(read_file(path).substr(bytes.size()), "\x1a");
    else
      EXPECT_EQ(read_file(path).substr(4), bytes.substr(4))
          << "a rewrite added an end mark behind the end marks";
    dbf_blank_record(&table);
    ASSERT_EQ(dbf_append_record(&table), DBF_OK);
    EXPECT_EQ(table.header.record_count, 3u);
    EXPECT_EQ(table.current, 3u);
    ASSERT_EQ(dbf_close(&table), DBF_OK);
    const std::string after = read_file(path);
    EXPECT_EQ(after.substr(4, 4), count_bytes(3));
    EXPECT_EQ(after.substr(records.size()), " \x1a" + tail.substr(std::min<size_t>(2, tail.size())))
        << "the record went behind the end mark";
  }
}

// A file cut short by another program after it was opened: the records gone are no
// longer read, and the count follows the file at the next refresh.
TEST_F(DbfFileTest, FileCutWhileOpen) {
  TableSpec spec = sample_spec();
  const std::string bytes = make(spec);
  FakeIoScope io;
  FakeIo::frozen = true;
  ASSERT_EQ(open(FAKE_IO), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  ASSERT_EQ(truncate(path.c_str(), 161 + 18 + 5), 0);
  FakeIo::clock += DBF_CACHE_LIFETIME_MS;  // the read-ahead buffer is stale
  EXPECT_EQ(dbf_read_record(&table, 2), DBF_BAD_RECORD);
  EXPECT_EQ(record_text(table), spec.records[0]);
  // Told as the record gone, not as a write that failed: nothing was written.
  EXPECT_EQ(write_record(&table, 2), DBF_BAD_RECORD);
  EXPECT_EQ(dbf_set_deleted(&table, 2, true), DBF_BAD_RECORD);
  EXPECT_EQ(read_file(path), bytes.substr(0, 161 + 18 + 5));
  EXPECT_EQ(dbf_refresh_count(&table), DBF_OK);
  EXPECT_EQ(table.header.record_count, 1u);
  EXPECT_EQ(table.header_count, 3u);
}

TEST_F(DbfFileTest, ClosedTableRefusesAccess) {
  make(sample_spec());
  char out[8] = "x";
  EXPECT_EQ(dbf_read_record(&table, 1), DBF_BAD_RECORD);
  EXPECT_EQ(write_record(&table, 1), DBF_WRITE_FAILED);
  EXPECT_EQ(dbf_append_record(&table), DBF_WRITE_FAILED);
  EXPECT_EQ(dbf_get_field(&table, 1, out), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(dbf_put_field(&table, 1, "abc"), 0);
  EXPECT_EQ(dbf_blank_record(&table), DBF_OK);
}

// --- The read-ahead buffer ---------------------------------------------------------

TEST_F(DbfFileTest, ManyRecordsReadAtOnceBackToBack) {
  // Seven records; the file is cut inside the sixth after the table was opened.
  TableSpec spec = sample_spec(7);
  make(spec);
  ASSERT_EQ(open(), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  std::string all;
  for (const std::string &r : spec.records) all += r;
  std::vector<uint8_t> buffer(10 * 18 + 5, '#');
  auto got = [&](uint32_t count) {
    return std::string(reinterpret_cast<const char *>(buffer.data()), size_t(count) * 18);
  };
  struct Case {
    uint32_t first;
    size_t capacity;
    uint32_t count;  // records read, from first
  };
  const std::vector<Case> cases = {
      {1, buffer.size(), 7},                                     // no further than the table counts
      {3, 3 * 18, 3},                                            // as many as the buffer holds whole
      {3, 3 * 18 + 17, 3},   {7, buffer.size(), 1}, {2, 17, 0},  // not even one
      {0, buffer.size(), 0},                                     // no record 0
      {8, buffer.size(), 0},                                     // none beyond the last
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << " capacity " << c.capacity);
    std::fill(buffer.begin(), buffer.end(), '#');
    ASSERT_EQ(dbf_read_records(&table, c.first, buffer.data(), c.capacity), c.count);
    if (c.count > 0) {
      EXPECT_EQ(got(c.count), all.substr((c.first - 1) * 18, c.count * 18));
    }
    EXPECT_EQ(buffer[c.count * 18], '#');  // nothing written behind them
  }
  // The record buffer and the current record stay as they were.
  EXPECT_EQ(record_text(table), spec.records[0]);
  EXPECT_EQ(table.current, 1u);

  // A file cut short since it was counted gives the records it still holds whole.
  ASSERT_EQ(truncate(path.c_str(), off_t(161 + 5 * 18 + 9)), 0);
  EXPECT_EQ(dbf_read_records(&table, 2, buffer.data(), buffer.size()), 4u);
  EXPECT_EQ(got(4), all.substr(18, 4 * 18));
  EXPECT_EQ(dbf_read_records(&table, 6, buffer.data(), buffer.size()), 0u);
}

TEST_F(DbfFileTest, ForwardScanReadsTheFileInLargeBlocks) {
  TableSpec spec = sample_spec(0);
  const int count = 20000;  // 360,000 bytes of records
  for (int i = 0; i < count; i++) spec.records.push_back(record_bytes(spec, {std::to_string(i)}));
  make(spec);
  FakeIoScope io;
  FakeIo::frozen = true;
  ASSERT_EQ(open(FAKE_IO), DBF_OK);
  FakeIo::reads = 0;
  char out[8];
  for (uint32_t n = 1; n <= uint32_t(count); n++) {
    ASSERT_EQ(dbf_read_record(&table, n), DBF_OK);
    dbf_get_field(&table, 1, out);
    ASSERT_EQ(std::string(out), record_bytes(spec, {std::to_string(n - 1)}).substr(1, 5));
  }
  const int blocks = int((uint64_t(count) * 18 + DBF_CACHE_SIZE - 1) / (DBF_CACHE_SIZE - 18)) + 1;
  EXPECT_LE(FakeIo::reads, blocks);
  EXPECT_GE(FakeIo::reads, 5);  // the file is 360,000 bytes: it cannot come in fewer

  // Within the buffer, a read needs no system call at all.
  ASSERT_EQ(dbf_read_record(&table, 100), DBF_OK);
  int reads = FakeIo::reads;
  for (uint32_t n = 101; n < 200; n++) ASSERT_EQ(dbf_read_record(&table, n), DBF_OK);
  EXPECT_EQ(FakeIo::reads, reads);
}

TEST_F(DbfFileTest, ReadAheadNeverServesStaleBytes) {
  TableSpec spec = sample_spec();
  make(spec);
  FakeIoScope io;
  FakeIo::frozen = true;
  ASSERT_EQ(open(FAKE_IO), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);  // the whole file is in the buffer now

  // This session's own writes and appends are seen at once.
  const std::string changed = record_bytes(spec, {"MINE"});
  set_record(&table, changed);
  ASSERT_EQ(write_record(&table, 2), DBF_OK);
  memset(table.record, '#', 18);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  EXPECT_EQ(record_text(table), changed);
  const std::string added = record_bytes(spec, {"ADDED"});
  set_record(&table, added);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  memset(table.record, '#', 18);
  ASSERT_EQ(dbf_read_record(&table, 4), DBF_OK);
  EXPECT_EQ(record_text(table), added);

  // Another node's write is seen once the buffer has aged.
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);  // the buffer holds the file again
  DbfTable other{};
  ASSERT_EQ(open_path(&other, path), DBF_OK);
  const std::string theirs = record_bytes(spec, {"THEIR"});
  set_record(&other, theirs);
  ASSERT_EQ(write_record(&other, 3), DBF_OK);
  ASSERT_EQ(dbf_close(&other), DBF_OK);
  FakeIo::clock += DBF_CACHE_LIFETIME_MS;
  ASSERT_EQ(dbf_read_record(&table, 3), DBF_OK);
  EXPECT_EQ(record_text(table), theirs);
}

// --- Tables as other programs write them ------------------------------------------
//
// The shared corpus holds real tables from other software; it stays out of the tree,
// so each of its quirks has a table of this project's own beside it, checked by the
// same assertions: a clone without the corpus covers every quirk.

// The shape a table reads with.
struct Shape {
  uint32_t records;
  uint16_t fields;
  uint16_t record_length;
  uint8_t year, month, day;
};

// Every record reads, every field of it hands out its text, nothing beyond the count
// reads, and a session that only reads leaves every byte as it was.
void expect_reads_whole_and_unchanged(const std::string &p, const Shape &shape) {
  const std::string before = read_file(p);
  DbfTable table{};
  ASSERT_EQ(open_path(&table, p), DBF_OK);
  EXPECT_EQ(table.header.record_count, shape.records);
  EXPECT_EQ(table.field_count, shape.fields);
  EXPECT_EQ(table.header.record_length, shape.record_length);
  EXPECT_EQ(table.header.year, shape.year);
  EXPECT_EQ(table.header.month, shape.month);
  EXPECT_EQ(table.header.day, shape.day);
  ASSERT_GT(table.field_count, 0);
  const DbfField &last = table.fields[table.field_count - 1];
  EXPECT_EQ(last.place + last.length, shape.record_length);
  std::vector<char> out(256);
  for (uint32_t n = 1; n <= shape.records; n++) {
    ASSERT_EQ(dbf_read_record(&table, n), DBF_OK);
    for (int16_t f = 1; f <= int16_t(table.field_count); f++)
      ASSERT_NE(dbf_get_field(&table, f, out.data()), 0);
  }
  EXPECT_EQ(dbf_read_record(&table, shape.records + 1), DBF_BAD_RECORD);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  EXPECT_EQ(read_file(p), before);
}

// NAME C 16 and BIRTHDATE D 8, record 3 marked: the places come from the lengths
// alone, whatever the descriptors' reserved bytes hold.
void expect_people(const std::string &p) {
  DbfTable table{};
  ASSERT_EQ(open_path(&table, p), DBF_OK);
  EXPECT_EQ(table.header.record_count, 3u);
  ASSERT_EQ(table.field_count, 2);
  EXPECT_STREQ(table.fields[0].name, "NAME");
  EXPECT_EQ(table.fields[0].type, 'C');
  EXPECT_EQ(table.fields[0].length, 16);
  EXPECT_STREQ(table.fields[1].name, "BIRTHDATE");
  EXPECT_EQ(table.fields[1].type, 'D');
  EXPECT_EQ(table.fields[1].length, 8);
  EXPECT_EQ(table.fields[0].place, 1u);
  EXPECT_EQ(table.fields[1].place, 17u);
  ASSERT_EQ(dbf_read_record(&table, 3), DBF_OK);
  EXPECT_EQ(table.record[0], '*');
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  EXPECT_EQ(table.record[0], ' ');
  dbf_close(&table);
}

void expect_every_record_reads(const std::string &p) {
  DbfTable table{};
  ASSERT_EQ(open_path(&table, p), DBF_OK);
  for (uint32_t n = 1; n <= table.header.record_count; n++) ASSERT_EQ(dbf_read_record(&table, n), DBF_OK);
  dbf_close(&table);
}

// A Visual FoxPro table, version byte 0x30, with a memo file: opened as what it is,
// its three fields ending at the terminator before the 263-byte block.
void expect_foxpro_opened(const std::string &p) {
  const std::string before = read_file(p);
  DbfTable table{};
  ASSERT_EQ(open_path(&table, p), DBF_OK);
  EXPECT_EQ(table.kind.kind, DBF_KIND_VISUAL_FOXPRO);
  EXPECT_TRUE(table.kind.memo_file);
  EXPECT_TRUE(table.kind.binary_memo_blocks);
  EXPECT_FALSE(table.kind.dbase3_layout);
  ASSERT_EQ(table.field_count, 3);
  EXPECT_STREQ(table.fields[2].name, "MEMO");
  EXPECT_EQ(table.fields[2].length, 4);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  char out[32];
  EXPECT_EQ(dbf_get_field(&table, 1, out), 'C');
  EXPECT_STREQ(out, "Alice           ");
  EXPECT_EQ(dbf_get_field(&table, 2, out), 'D');
  EXPECT_STREQ(out, "19870301");
  dbf_close(&table);
  EXPECT_EQ(read_file(p), before);
}

// Ten records of one C 50 field and five stray bytes behind them: an append writes
// over the stray bytes, counts the record, and leaves the rest as it was.
void expect_append_over_stray_bytes(const std::string &p) {
  const std::string before = read_file(p);
  DbfTable table{};
  ASSERT_EQ(open_path(&table, p), DBF_OK);
  ASSERT_EQ(table.header.record_count, 10u);
  const uint64_t end = table.header.header_length + 10ull * table.header.record_length;
  ASSERT_EQ(before.size(), end + 5);
  dbf_blank_record(&table);
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  const size_t record_length = table.header.record_length;
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::string after = read_file(p);
  EXPECT_EQ(after.size(), end + record_length + 1);
  EXPECT_EQ(after.substr(end), std::string(record_length, ' ') + "\x1a");
  EXPECT_EQ(after.substr(4, 4), count_bytes(11));
  EXPECT_EQ(after.substr(12, end - 12), before.substr(12, end - 12));
}

// A file that ends right after its last record gains one end mark at the close after
// a rewrite of that record, and nothing else but the date.
void expect_end_mark_at_close(const std::string &p, uint32_t records) {
  const std::string before = read_file(p);
  DbfTable table{};
  ASSERT_EQ(open_path(&table, p), DBF_OK);
  EXPECT_EQ(table.header.record_count, records);
  ASSERT_EQ(before.size(), table.header.header_length + uint64_t(records) * table.header.record_length);
  ASSERT_EQ(dbf_read_record(&table, records), DBF_OK);
  ASSERT_EQ(write_record(&table, records), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::string after = read_file(p);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), '\x1a');
  EXPECT_EQ(after.substr(4, before.size() - 4), before.substr(4));
}

struct CorpusTest : ::testing::Test {
  TempDir dir;
  std::string copy(const char *name) { return corpus_copy(dir, name); }
};

TEST_F(CorpusTest, BlockGroups) {
  std::string p = copy("blockgroups.dbf");
  if (p.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  expect_reads_whole_and_unchanged(p, {663, 43, 355, 101, 4, 12});
}

TEST_F(CorpusTest, People) {
  std::string p = copy("people.dbf");
  if (p.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  expect_people(p);
}

TEST_F(CorpusTest, OtherReadableTables) {
  for (const char *name : {"edit.dbf", "invalid_value.dbf", "latin1.dbf", "merge.dbf"}) {
    SCOPED_TRACE(name);
    std::string p = copy(name);
    if (p.empty()) GTEST_SKIP() << CORPUS_ABSENT;
    expect_every_record_reads(p);
  }
}

TEST_F(CorpusTest, FoxProTableOpens) {
  std::string p = copy("foxpro_memotest.dbf");
  if (p.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  expect_foxpro_opened(p);
}

TEST_F(CorpusTest, StrayBytesBehindTheRecordsAreOverwrittenByAnAppend) {
  std::string p = copy("corrupt_too_long.dbf");
  if (p.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  expect_append_over_stray_bytes(p);
}

TEST_F(CorpusTest, MergeWithoutEndMarkGainsOneAtClose) {
  std::string p = copy("merge.dbf");
  if (p.empty()) GTEST_SKIP() << CORPUS_ABSENT;
  expect_end_mark_at_close(p, 6630);
}

// The same quirks in tables of this project's own.
struct OwnQuirkTest : ::testing::Test {
  TempDir dir;
  std::string make(const char *name, const std::string &bytes) {
    std::string p = dir.file(name);
    EXPECT_TRUE(write_file(p, bytes));
    return p;
  }
};

// Many numeric and character fields, a year byte past 100, language byte 0x57, one
// end mark.
TEST_F(OwnQuirkTest, WideTableDatedAfter2000) {
  TableSpec spec;
  for (int i = 0; i < 12; i++)
    spec.fields.push_back({"F" + std::to_string(i), i % 3 == 0 ? 'C' : 'N', 5 + 3 * i, i % 3 == 2 ? 2 : 0});
  for (int r = 0; r < 9; r++) {
    std::vector<std::string> values;
    for (int i = 0; i < 12; i++) values.push_back(std::to_string(r * 100 + i));
    spec.records.push_back(record_bytes(spec, values));
  }
  spec.year = 101, spec.month = 4, spec.day = 12;
  std::string bytes = table_bytes(spec);
  bytes[29] = 0x57;
  expect_reads_whole_and_unchanged(make("wide.dbf", bytes), {9, 12, 1 + 12 * 5 + 3 * 66, 101, 4, 12});
}

// Reserved descriptor bytes: one holding the field's place as some writers keep it,
// one holding bytes that are no place at all.
TEST_F(OwnQuirkTest, ReservedDescriptorBytesNotZero) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 16, 0, 0x01}, {"BIRTHDATE", 'D', 8, 0, 0xA5FF0040}};
  spec.records = {record_bytes(spec, {"Alice", "19870301"}), record_bytes(spec, {"Bob", "19801112"}),
                  record_bytes(spec, {"Deleted Guy", "19791222"}, '*')};
  expect_people(make("people.dbf", table_bytes(spec)));
}

// No end mark; a date holding letters; text in Latin-1.
TEST_F(OwnQuirkTest, OtherReadableTables) {
  TableSpec no_mark;
  no_mark.fields = {{"BKG_KEY", 'C', 12}, {"MEDIANRENT", 'N', 4}};
  for (int r = 0; r < 5; r++)
    no_mark.records.push_back(record_bytes(no_mark, {"06081601602" + std::to_string(r), "986"}));
  no_mark.end_mark = false;
  TableSpec letters;
  letters.fields = {{"NAME", 'C', 16}, {"BIRTHDATE", 'D', 8}};
  letters.records = {record_bytes(letters, {"Alice", "NotAYear"}),
                     record_bytes(letters, {"Bob", "19801112"})};
  TableSpec latin1;
  latin1.fields = {{"id", 'N', 10}, {"Name", 'C', 100}};
  latin1.records = {record_bytes(latin1, {"         2",
                                          "\xD1"
                                          "and\xFA"})};
  for (const auto &[name, spec] : {std::pair{"no-end-mark.dbf", no_mark},
                                   std::pair{"date-letters.dbf", letters}, std::pair{"latin1.dbf", latin1}}) {
    SCOPED_TRACE(name);
    std::string p = make(name, table_bytes(spec));
    if (!spec.end_mark) {
      ASSERT_NE(read_file(p).back(), '\x1a');
    }
    expect_every_record_reads(p);
  }
}

// The one test of a foreign version byte: a Visual FoxPro table (0x30) with its
// 263-byte block behind the descriptors and a memo field, as FoxPro writes it.
TEST_F(OwnQuirkTest, FoxProVersionByte0x30) {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 16, 0, 1}, {"BIRTHDATE", 'D', 8, 0, 17}, {"MEMO", 'M', 4, 0, 25}};
  spec.version = 0x30;
  spec.header_length = 32 + 3 * 32 + 1 + 263;
  spec.records = {record_bytes(spec, {"Alice", "19870301", std::string("\x01\0\0\0", 4)})};
  std::string bytes = table_bytes(spec);
  bytes[28] = 0x02;  // the table has a memo file
  expect_foxpro_opened(make("foxpro.dbf", bytes));
}

TEST_F(OwnQuirkTest, StrayBytesBehindTheRecordsAreOverwrittenByAnAppend) {
  TableSpec spec;
  spec.fields = {{"test", 'C', 50}};
  for (int r = 0; r < 10; r++) spec.records.push_back(record_bytes(spec, {"value " + std::to_string(r)}));
  spec.end_mark = false;
  expect_append_over_stray_bytes(make("too-long.dbf", table_bytes(spec) + "12345"));
}

TEST_F(OwnQuirkTest, WithoutEndMarkGainsOneAtClose) {
  TableSpec spec;
  spec.fields = {{"BKG_KEY", 'C', 12}, {"AREA", 'N', 10, 3}};
  for (int r = 0; r < 40; r++) spec.records.push_back(record_bytes(spec, {std::to_string(r), "1.5"}));
  spec.end_mark = false;
  expect_end_mark_at_close(make("merge.dbf", table_bytes(spec)), 40);
}

}  // namespace
