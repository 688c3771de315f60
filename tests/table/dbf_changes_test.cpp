// Changes to existing records: a change that fails half way leaves the file as it
// was, a field save never undoes another node's save, the count follows other nodes,
// and the wait for another program's lock is bounded and can be given up.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/lock_holder.h"
#include "table/dbf.h"
#include "table_test_util.h"

namespace {

struct ChangeTest : ::testing::Test {
  TempDir dir;
  std::string path = dir.file("T.DBF");
  TableSpec spec = sample_spec();
  std::string before;
  DbfTable table{};

  void SetUp() override {
    before = table_bytes(spec);
    ASSERT_TRUE(write_file(path, before));
  }
  void TearDown() override { dbf_close(&table); }
};

// The three changes of an existing record, each given record 2 with a new NAME.
enum Change { WRITE_RECORD, WRITE_FIELDS, SET_DELETED };

int change(DbfTable *table, Change what, const TableSpec &spec) {
  switch (what) {
    case WRITE_RECORD:
      set_record(table, record_bytes(spec, {"NEWNM", "99", "20260101", "F"}));
      return write_record(table, 2);
    case WRITE_FIELDS: {
      dbf_put_field(table, 1, "NEWNM");
      bool changed[4] = {true, false, false, false};
      return dbf_write_fields(table, 2, changed, 4);
    }
    case SET_DELETED: return dbf_set_deleted(table, 2, true);
  }
  return -1;
}

const char *change_name(Change what) {
  return what == WRITE_RECORD ? "write_record" : what == WRITE_FIELDS ? "write_fields" : "set_deleted";
}

struct FaultCase {
  const char *name;
  int short_write, fail_write, fail_writes_from, fail_sync, fail_syncs_from;
  int expected;
  bool file_as_before;   // the bytes in the file are the old ones (synced or not)
  bool multi_byte_only;  // a one-byte write cannot run short
};

// Write call 1 is the change itself, call 2 its continuation after a short write or
// the write that puts the old bytes back; sync 1 the change's, sync 2 the put-back's.
const FaultCase FAULTS[] = {
    {"short write then an error, put back", 1, 2, 0, 0, 0, DBF_WRITE_FAILED, true, true},
    {"write fails at once", 0, 1, 0, 0, 0, DBF_WRITE_FAILED, true, false},
    {"sync fails, put back", 0, 0, 0, 1, 0, DBF_WRITE_FAILED, true, false},
    {"nothing written, and no write works", 0, 0, 1, 0, 0, DBF_WRITE_FAILED, true, false},
    {"short write, and putting back fails", 1, 0, 2, 0, 0, DBF_WRITE_DAMAGED, false, true},
    // The old bytes are back for every reader; the disk never had the new ones either.
    {"sync fails, and the put-back's sync too", 0, 0, 0, 0, 1, DBF_WRITE_FAILED, true, false},
    {"sync fails, and the put-back write", 0, 0, 2, 1, 0, DBF_WRITE_DAMAGED, false, false},
};

TEST_F(ChangeTest, AFailedChangePutsBackWhatItOverwrote) {
  for (Change what : {WRITE_RECORD, WRITE_FIELDS, SET_DELETED}) {
    for (const FaultCase &c : FAULTS) {
      if (what == SET_DELETED && c.multi_byte_only) continue;
      SCOPED_TRACE(std::string(change_name(what)) + ": " + c.name);
      ASSERT_TRUE(write_file(path, before));
      FakeIoScope io;
      ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
      ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
      FakeIo::writes = FakeIo::syncs = 0;
      FakeIo::short_write = c.short_write;
      FakeIo::fail_write = c.fail_write;
      FakeIo::fail_writes_from = c.fail_writes_from;
      FakeIo::fail_sync = c.fail_sync;
      FakeIo::fail_syncs_from = c.fail_syncs_from;
      EXPECT_EQ(change(&table, what, spec), c.expected);
      EXPECT_EQ(table.state, DBF_OPEN);
      EXPECT_EQ(table.current, 2u);
      std::string after = read_file(path);
      if (c.file_as_before) {
        EXPECT_EQ(after, before) << "what the caller is told does not match the file";
      } else {
        EXPECT_NE(after, before);  // the fault really left the record changed
      }
      FakeIo::reset();
      if (c.expected == DBF_WRITE_FAILED) {
        // Once the disk works again the same change goes through.
        ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
        EXPECT_EQ(change(&table, what, spec), DBF_OK);
        EXPECT_EQ(table.state, DBF_CHANGED);
        EXPECT_NE(read_file(path), before);
      }
      dbf_close(&table);
    }
  }
}

// The count the failed append wrote cannot be taken back: a record the caller is told
// is not saved may be counted.
TEST_F(ChangeTest, AFailedAppendWhoseCountStaysSaysSo) {
  FakeIoScope io;
  ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
  set_record(&table, record_bytes(spec, {"LOST"}));
  FakeIo::writes = FakeIo::syncs = 0;
  FakeIo::fail_sync = 2;         // the count's sync
  FakeIo::fail_writes_from = 3;  // and every write after the count's
  EXPECT_EQ(dbf_append_record(&table), DBF_WRITE_DAMAGED);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(table.state, DBF_OPEN);
}

// A failed append names the number the record would have had, counting what other
// nodes appended while this one was not looking.
TEST_F(ChangeTest, AFailedAppendCountsOtherNodesRecords) {
  DbfTable other{};
  FakeIoScope io;
  ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
  ASSERT_EQ(open_path(&other, path), DBF_OK);
  set_record(&other, record_bytes(spec, {"OTHER"}));
  ASSERT_EQ(dbf_append_record(&other), DBF_OK);
  ASSERT_EQ(dbf_close(&other), DBF_OK);
  EXPECT_EQ(table.header.record_count, 3u);  // not yet refreshed

  set_record(&table, record_bytes(spec, {"LOST"}));
  FakeIo::fail_write = 1;
  EXPECT_EQ(dbf_append_record(&table), DBF_WRITE_FAILED);
  EXPECT_EQ(table.header.record_count, 4u);
  EXPECT_EQ(table.state, DBF_OPEN);
}

// --- Field saves ---------------------------------------------------------------------

TEST_F(ChangeTest, FieldSavesOfTwoNodesBothStay) {
  DbfTable other{};
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  ASSERT_EQ(open_path(&other, path), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  ASSERT_EQ(dbf_read_record(&other, 2), DBF_OK);  // both began before either saved

  bool age_only[4] = {false, true, false, false};
  dbf_put_field(&other, 2, "77 ");
  ASSERT_EQ(dbf_write_fields(&other, 2, age_only, 4), DBF_OK);
  // A third node marks the record meanwhile.
  DbfTable third{};
  ASSERT_EQ(open_path(&third, path), DBF_OK);
  ASSERT_EQ(dbf_set_deleted(&third, 2, true), DBF_OK);

  bool name_only[4] = {true, false, false, false};
  dbf_put_field(&table, 1, "MINE ");
  dbf_put_field(&table, 2, "11 ");  // typed into the buffer, but not a changed field
  ASSERT_EQ(dbf_write_fields(&table, 2, name_only, 4), DBF_OK);
  const std::string stored = record_bytes(spec, {"MINE", "77", "19961231", "T"}, '*');
  EXPECT_EQ(record_text(table), stored);  // the buffer holds the record as stored
  EXPECT_EQ(table.current, 2u);
  EXPECT_EQ(table.state, DBF_CHANGED);
  EXPECT_EQ(read_file(path).substr(161 + 18, 18), stored);

  // The same field: the later save wins.
  dbf_put_field(&other, 1, "THEIR");
  ASSERT_EQ(dbf_write_fields(&other, 2, name_only, 4), DBF_OK);
  EXPECT_EQ(read_file(path).substr(161 + 18, 18), record_bytes(spec, {"THEIR", "77", "19961231", "T"}, '*'));
  // Only record 2 was ever touched, and the header's date.
  std::string after = read_file(path);
  EXPECT_EQ(after.substr(0, 161 + 18), dated_today(before).substr(0, 161 + 18));
  EXPECT_EQ(after.substr(161 + 36), before.substr(161 + 36));
  dbf_close(&other);
  dbf_close(&third);
}

TEST_F(ChangeTest, FieldSaveOfARecordOutOfReach) {
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  bool all[4] = {true, true, true, true};
  EXPECT_EQ(dbf_write_fields(&table, 0, all, 4), DBF_BAD_RECORD);
  EXPECT_EQ(dbf_write_fields(&table, 4, all, 4), DBF_BAD_RECORD);
  EXPECT_EQ(dbf_set_deleted(&table, 4, true), DBF_BAD_RECORD);
  EXPECT_EQ(read_file(path), before);
}

// --- The count -------------------------------------------------------------------------

TEST_F(ChangeTest, RefreshBringsOtherNodesRecordsIntoReach) {
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  DbfTable other{};
  ASSERT_EQ(open_path(&other, path), DBF_OK);
  for (const char *name : {"ADD4", "ADD5"}) {
    set_record(&other, record_bytes(spec, {name}));
    ASSERT_EQ(dbf_append_record(&other), DBF_OK);
  }
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(dbf_read_record(&table, 5), DBF_BAD_RECORD);
  ASSERT_EQ(dbf_refresh_count(&table), DBF_OK);
  EXPECT_EQ(table.header.record_count, 5u);
  EXPECT_EQ(table.header_count, 5u);
  ASSERT_EQ(dbf_read_record(&table, 5), DBF_OK);
  EXPECT_EQ(record_text(table), record_bytes(spec, {"ADD5"}));
  dbf_close(&other);
  dbf_close(&table);
  EXPECT_EQ(dbf_refresh_count(&table), DBF_BAD_RECORD);  // closed
}

// --- Waiting for the lock --------------------------------------------------------------

struct WaitLog {
  std::vector<uint64_t> waited;
  std::function<DbfWaitAnswer(uint64_t)> answer;
};

DbfWaitAnswer log_wait(void *context, uint64_t waited_ms) {
  WaitLog *log = static_cast<WaitLog *>(context);
  log->waited.push_back(waited_ms);
  return log->answer(waited_ms);
}

TEST_F(ChangeTest, EveryChangeUnderAnotherProgramsLockCanBeGivenUp) {
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  LockHolder holder;
  ASSERT_TRUE(holder.start(path));
  WaitLog log;
  log.answer = [](uint64_t) { return DBF_WAIT_GIVE_UP; };
  table.lock_wait = log_wait;
  table.lock_wait_context = &log;
  for (Change what : {WRITE_RECORD, WRITE_FIELDS, SET_DELETED}) {
    SCOPED_TRACE(change_name(what));
    log.waited.clear();
    EXPECT_EQ(change(&table, what, spec), DBF_LOCKED);
    EXPECT_EQ(log.waited.size(), 1u);
  }
  set_record(&table, record_bytes(spec, {"APPND"}));
  EXPECT_EQ(dbf_append_record(&table), DBF_LOCKED);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(table.state, DBF_OPEN);
  EXPECT_EQ(read_file(path), before);
}

TEST_F(ChangeTest, TheWaitEndsAtItsBound) {
  FakeIoScope io;
  FakeIo::frozen = true;
  FakeIo::step_ms = DBF_LOCK_WAIT_LIMIT_MS / 4;
  ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  LockHolder holder;
  ASSERT_TRUE(holder.start(path));
  WaitLog log;
  log.answer = [](uint64_t) { return DBF_WAIT_GO_ON; };
  table.lock_wait = log_wait;
  table.lock_wait_context = &log;
  EXPECT_EQ(change(&table, WRITE_RECORD, spec), DBF_LOCKED);
  ASSERT_FALSE(log.waited.empty());
  EXPECT_LT(log.waited.back(), DBF_LOCK_WAIT_LIMIT_MS);
  EXPECT_TRUE(std::is_sorted(log.waited.begin(), log.waited.end()));
  // Without a hook the bound holds all the same.
  table.lock_wait = nullptr;
  EXPECT_EQ(change(&table, SET_DELETED, spec), DBF_LOCKED);
  EXPECT_EQ(read_file(path), before);
}

TEST_F(ChangeTest, AChangeWaitsForTheLockAndThenGoesThrough) {
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  LockHolder holder;
  ASSERT_TRUE(holder.start(path));
  WaitLog log;
  // The other program lets go while this one waits.
  log.answer = [&holder](uint64_t) {
    holder.let_go();
    return DBF_WAIT_GO_ON;
  };
  table.lock_wait = log_wait;
  table.lock_wait_context = &log;
  EXPECT_EQ(change(&table, WRITE_FIELDS, spec), DBF_OK);
  EXPECT_GE(log.waited.size(), 1u);
  EXPECT_EQ(read_file(path).substr(161 + 18, 18), record_bytes(spec, {"NEWNM", "21", "19961231", "T"}));
}

// Each change dated the header under its own lock: closing beside another program's
// lock neither waits for it nor writes anything.
TEST_F(ChangeTest, CloseUnderAnotherProgramsLockWaitsForNothing) {
  for (Change what : {WRITE_RECORD, WRITE_FIELDS, SET_DELETED}) {
    SCOPED_TRACE(change_name(what));
    ASSERT_TRUE(write_file(path, before));
    ASSERT_EQ(open_path(&table, path), DBF_OK);
    ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
    ASSERT_EQ(change(&table, what, spec), DBF_OK);
    const std::string written = read_file(path);
    EXPECT_EQ(written.substr(1, 3), date_bytes(time(nullptr)));  // dated with the change
    LockHolder holder;
    ASSERT_TRUE(holder.start(path));
    WaitLog log;
    log.answer = [](uint64_t) { return DBF_WAIT_GIVE_UP; };
    table.lock_wait = log_wait;
    table.lock_wait_context = &log;
    EXPECT_EQ(dbf_close(&table), DBF_OK);
    EXPECT_TRUE(log.waited.empty());
    EXPECT_EQ(table.state, DBF_CLOSED);
    EXPECT_EQ(table.fd, -1);
    EXPECT_EQ(read_file(path), written);
  }
}

}  // namespace

namespace {

// Every system call of a change goes through the table's services, the undo of a
// failed write and the lock included: a failing cut-back makes the failure a
// possible damage, a lock never granted gives the change up with nothing written.
TEST_F(ChangeTest, TheUndoAndTheLockGoThroughTheServices) {
  struct Case {
    const char *name;
    int fail_sync, fail_truncate;
    bool lock_taken;
    int expected;
  } cases[] = {
      {"append's sync fails, cut back", 1, 0, false, DBF_WRITE_FAILED},
      {"append's sync fails, and its cut-back", 1, 1, false, DBF_WRITE_DAMAGED},
      {"the lock is never granted", 0, 0, true, DBF_LOCKED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(path, before));
    FakeIoScope io;
    FakeIo::frozen = true;
    FakeIo::step_ms = DBF_LOCK_WAIT_LIMIT_MS / 2;
    ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
    set_record(&table, record_bytes(spec, {"APPND"}));
    FakeIo::fail_sync = c.fail_sync;
    FakeIo::fail_truncate = c.fail_truncate;
    FakeIo::lock_taken = c.lock_taken;
    EXPECT_EQ(dbf_append_record(&table), c.expected);
    EXPECT_GT(FakeIo::locks, 0);
    EXPECT_EQ(table.header.record_count, 3u);
    if (c.expected == DBF_WRITE_DAMAGED) {
      EXPECT_NE(read_file(path).size(), before.size());  // the record's bytes stayed behind
    } else {
      EXPECT_EQ(read_file(path), before);
    }
    dbf_close(&table);
  }
}

}  // namespace

namespace {

// A change checks, under its lock, that the table's name still names the file held:
// a copy of the same table renamed over it is taken up and changed (what the copy
// holds in other fields stays), another table or no file is refused with nothing
// written, and the file held stays open for reading.
TEST_F(ChangeTest, AChangeFollowsTheNameToTheSameTableOnly) {
  TableSpec other = sample_spec();
  other.fields[1].length = 4;  // AGE N 4: another table
  other.records = {record_bytes(other, {"X1"}), record_bytes(other, {"X2"}), record_bytes(other, {"X3"})};
  TableSpec copy = spec;
  copy.records[1] = record_bytes(copy, {"N2", "77", "19961231", "T"});  // another program's change
  struct Case {
    const char *name;
    const TableSpec *replacement;  // nullptr: the name removed
    int expected;
  } cases[] = {
      {"the same table", &copy, DBF_OK},
      {"another table", &other, DBF_REPLACED},
      {"no file", nullptr, DBF_REPLACED},
  };
  for (Change what : {WRITE_FIELDS, SET_DELETED}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(change_name(what)) + ": " + c.name);
      ASSERT_TRUE(write_file(path, before));
      ASSERT_EQ(open_path(&table, path), DBF_OK);
      ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
      const std::string moved = path + ".new";
      std::string replaced;
      if (c.replacement) {
        replaced = table_bytes(*c.replacement);
        ASSERT_TRUE(write_file(moved, replaced));
        ASSERT_EQ(rename(moved.c_str(), path.c_str()), 0);
      } else {
        ASSERT_EQ(unlink(path.c_str()), 0);
      }
      EXPECT_EQ(change(&table, what, spec), c.expected);
      if (c.expected == DBF_OK) {
        std::string after = read_file(path);
        TableSpec expected = copy;
        if (what == WRITE_FIELDS)
          expected.records[1] = record_bytes(copy, {"NEWNM", "77", "19961231", "T"});
        else
          expected.records[1][0] = '*';
        EXPECT_EQ(after.substr(4), table_bytes(expected).substr(4));
        // Reading follows the file taken up.
        ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
        EXPECT_EQ(record_text(table).substr(6, 3), copy.records[1].substr(6, 3));
      } else {
        if (c.replacement) {
          EXPECT_EQ(read_file(path), replaced);
        }
        // The file held still reads as it was opened.
        ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
        EXPECT_EQ(record_text(table), spec.records[0]);
      }
      dbf_close(&table);
    }
  }
}

}  // namespace
