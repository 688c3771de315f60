// Several sessions appending to one table at once, a session killed after an append,
// and writes that fail part way: no saved record is lost, none is counted twice, and
// nothing half-written is counted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "table/dbf.h"
#include "table_test_util.h"

namespace {

// NODE C 2, SEQ C 4: record length 7, header length 97.
TableSpec node_spec() {
  TableSpec spec;
  spec.fields = {{"NODE", 'C', 2}, {"SEQ", 'C', 4}};
  spec.records = {record_bytes(spec, {"--", "0000"})};
  return spec;
}

std::string node_record(int node, int seq) {
  char text[32];
  snprintf(text, sizeof text, " %02d%04d", node % 100, seq % 10000);
  return text;
}

// Reads exactly one byte; false at the end of the pipe.
bool read_byte(int fd) {
  char c;
  for (;;) {
    ssize_t r = read(fd, &c, 1);
    if (r == 1) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

void write_byte(int fd) {
  char c = 'x';
  while (write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

enum CloseOrder { FIRST_TO_LAST, LAST_TO_FIRST, INTERLEAVED };

struct ConcurrentCase {
  int sessions;
  CloseOrder order;
};

class ConcurrentAppends : public ::testing::TestWithParam<ConcurrentCase> {};

// Checks that the file holds the first record, then every node's records exactly once,
// each node's in its own order, counted by the header, with one end mark behind them.
void expect_all_records(const std::string &path, int sessions, int per_session) {
  const std::string bytes = read_file(path);
  const uint32_t expected = 1 + uint32_t(sessions * per_session);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(bytes.substr(4, 4), count_bytes(expected));
  ASSERT_EQ(bytes.size(), 97 + expected * 7 + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
  std::map<std::string, int> seen;
  std::vector<int> next(sessions, 0);
  for (uint32_t n = 2; n <= expected; n++) {
    std::string r = bytes.substr(97 + (n - 1) * 7, 7);
    seen[r]++;
    int node = std::stoi(r.substr(1, 2)), seq = std::stoi(r.substr(3, 4));
    ASSERT_LT(node, sessions) << r;
    EXPECT_EQ(seq, next[node]) << "records of node " << node << " out of order";
    next[node] = seq + 1;
  }
  for (int node = 0; node < sessions; node++)
    for (int seq = 0; seq < per_session; seq++)
      EXPECT_EQ(seen[node_record(node, seq)], 1) << node_record(node, seq);
}

TEST_P(ConcurrentAppends, EveryRecordIsThereExactlyOnce) {
  const int sessions = GetParam().sessions;
  const int per_session = 200;
  TempDir dir;
  const std::string path = dir.file("NODES.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(node_spec())));

  int ready[2], start[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(done), 0);
  std::vector<int> go(sessions);
  std::vector<pid_t> pids(sessions);
  for (int node = 0; node < sessions; node++) {
    int go_pipe[2];
    ASSERT_EQ(pipe(go_pipe), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      close(go_pipe[1]);
      DbfTable table{};
      int status = open_path(&table, path) == DBF_OK ? 0 : 10;
      write_byte(ready[1]);
      read_byte(start[0]);  // all sessions begin together when the pipe closes
      for (int seq = 0; status == 0 && seq < per_session; seq++) {
        set_record(&table, node_record(node, seq));
        if (dbf_append_record(&table) != DBF_OK)
          status = 11;
        else if (table.current != table.header.record_count)
          status = 12;
        // Reading in between is what a caller's record view does.
        else if (dbf_read_record(&table, 1) != DBF_OK)
          status = 13;
      }
      write_byte(done[1]);
      read_byte(go_pipe[0]);
      if (dbf_close(&table) != DBF_OK && status == 0) status = 14;
      _exit(status);
    }
    close(go_pipe[0]);
    go[node] = go_pipe[1];
    pids[node] = pid;
  }
  close(start[0]);
  for (int i = 0; i < sessions; i++) ASSERT_TRUE(read_byte(ready[0]));

  // A session that opened before the others appended and rewrites a record: its
  // close must not put back the count it knew.
  DbfTable stale{};
  ASSERT_EQ(open_path(&stale, path), DBF_OK);
  ASSERT_EQ(dbf_read_record(&stale, 1), DBF_OK);

  close(start[1]);
  for (int i = 0; i < sessions; i++) ASSERT_TRUE(read_byte(done[0]));
  {
    SCOPED_TRACE("every session has appended, none has closed");
    expect_all_records(path, sessions, per_session);
  }

  std::vector<int> order(sessions);
  for (int i = 0; i < sessions; i++) order[i] = i;
  if (GetParam().order == LAST_TO_FIRST) std::reverse(order.begin(), order.end());
  if (GetParam().order == INTERLEAVED)
    std::stable_partition(order.begin(), order.end(), [](int i) { return i % 2 == 1; });
  for (int node : order) {
    write_byte(go[node]);
    int status = 0;
    ASSERT_EQ(waitpid(pids[node], &status, 0), pids[node]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "session " << node;
    close(go[node]);
  }
  ASSERT_EQ(write_record(&stale, 1), DBF_OK);
  ASSERT_EQ(dbf_close(&stale), DBF_OK);
  {
    SCOPED_TRACE("after every close");
    const std::string bytes = read_file(path);
    // The rewriting session added no end mark: the last append's is the one.
    ASSERT_NE(bytes.substr(bytes.size() - 2), "\x1a\x1a");
    expect_all_records(path, sessions, per_session);
  }
  close(ready[0]);
  close(ready[1]);
  close(done[0]);
  close(done[1]);
}

std::string concurrent_case_name(const ::testing::TestParamInfo<ConcurrentCase> &info) {
  static const char *const orders[] = {"first_to_last", "last_to_first", "interleaved"};
  return std::to_string(info.param.sessions) + "_closing_" + orders[info.param.order];
}

INSTANTIATE_TEST_SUITE_P(Sessions, ConcurrentAppends,
                         ::testing::Values(ConcurrentCase{2, FIRST_TO_LAST}, ConcurrentCase{4, LAST_TO_FIRST},
                                           ConcurrentCase{8, INTERLEAVED}, ConcurrentCase{8, FIRST_TO_LAST}),
                         concurrent_case_name);

TEST(ConcurrentAppends, SessionsClosingInAnyOrderLeaveOneEndMark) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(node_spec())));
  DbfTable a{}, b{};
  ASSERT_EQ(open_path(&a, path), DBF_OK);
  ASSERT_EQ(open_path(&b, path), DBF_OK);
  set_record(&a, node_record(0, 0));
  ASSERT_EQ(dbf_append_record(&a), DBF_OK);
  set_record(&b, node_record(1, 0));
  ASSERT_EQ(dbf_append_record(&b), DBF_OK);  // b learns of a's record here
  EXPECT_EQ(b.current, 3u);
  EXPECT_EQ(a.header.record_count, 2u);  // a still knows its own count
  set_record(&a, node_record(0, 1));
  ASSERT_EQ(dbf_append_record(&a), DBF_OK);
  EXPECT_EQ(a.current, 4u);
  ASSERT_EQ(dbf_close(&b), DBF_OK);  // b's count (3) is below the file's
  ASSERT_EQ(dbf_close(&a), DBF_OK);
  const std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(4, 4), count_bytes(4));
  EXPECT_EQ(bytes.substr(97 + 7), node_record(0, 0) + node_record(1, 0) + node_record(0, 1) + "\x1a");
}

// --- Killed sessions ---------------------------------------------------------------

TEST(Durability, RecordAppendedBeforeAKillIsCounted) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  TableSpec spec = sample_spec();
  const std::string before = table_bytes(spec);
  ASSERT_TRUE(write_file(path, before));
  const std::string added = record_bytes(spec, {"SAVED", "42", "20260101", "T"});

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DbfTable table{};
    if (open_path(&table, path) != DBF_OK) _exit(1);
    set_record(&table, added);
    if (dbf_append_record(&table) != DBF_OK) _exit(2);
    raise(SIGKILL);  // no close: the door is killed right after "Record SAVED!"
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);

  std::string expected = before.substr(0, before.size() - 1) + added + "\x1a";
  expected.replace(4, 4, count_bytes(4));  // dated with the append, though no close came
  EXPECT_EQ(read_file(path), dated_today(expected));
  DbfTable table{};
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  EXPECT_EQ(table.header.record_count, 4u);
  ASSERT_EQ(dbf_read_record(&table, 4), DBF_OK);
  EXPECT_EQ(record_text(table), added);
  dbf_close(&table);
}

// --- Failing writes ----------------------------------------------------------------

struct FailureCase {
  const char *name;
  int fail_write, short_write, fail_sync;
};

class FailedAppend : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedAppend, CountsNothingAndLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  TableSpec spec = sample_spec();
  const std::string before = table_bytes(spec);
  ASSERT_TRUE(write_file(path, before));
  FakeIoScope io;
  DbfTable table{};
  ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 2), DBF_OK);
  const std::string added = record_bytes(spec, {"LOST"});
  set_record(&table, added);

  FakeIo::writes = FakeIo::syncs = 0;
  FakeIo::fail_write = GetParam().fail_write;
  FakeIo::short_write = GetParam().short_write;
  FakeIo::fail_sync = GetParam().fail_sync;
  EXPECT_EQ(dbf_append_record(&table), DBF_WRITE_FAILED);
  EXPECT_EQ(table.header.record_count, 3u);
  EXPECT_EQ(table.current, 2u);
  EXPECT_EQ(table.state, DBF_OPEN);
  EXPECT_EQ(read_file(path), before);

  // Once the disk has room again the same record goes where it belongs.
  FakeIo::reset();
  ASSERT_EQ(dbf_append_record(&table), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::string after = read_file(path);
  std::string expected = before.substr(0, before.size() - 1) + added + "\x1a";
  expected.replace(4, 4, count_bytes(4));
  expected.replace(1, 3, after.substr(1, 3));
  EXPECT_EQ(after, expected);
}

// The append writes the record with its end mark, syncs, writes the count, syncs.
INSTANTIATE_TEST_SUITE_P(
    Faults, FailedAppend,
    ::testing::Values(FailureCase{"record write fails", 1, 0, 0},
                      FailureCase{"record write runs short, then the disk is full", 2, 1, 0},
                      FailureCase{"record sync fails", 0, 0, 1}, FailureCase{"count write fails", 2, 0, 0},
                      FailureCase{"count sync fails", 0, 0, 2}),
    [](const auto &failure) {
      std::string s = failure.param.name;
      std::replace_if(
          s.begin(), s.end(), [](char c) { return !isalnum(uint8_t(c)); }, '_');
      return s;
    });

TEST(FailedWrite, RecordWriteReportsTheFailure) {
  for (FailureCase c : {FailureCase{"write fails", 1, 0, 0}, FailureCase{"sync fails", 0, 0, 1}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.file("T.DBF");
    ASSERT_TRUE(write_file(path, table_bytes(sample_spec())));
    FakeIoScope io;
    DbfTable table{};
    ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
    ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
    FakeIo::fail_write = c.fail_write;
    FakeIo::fail_sync = c.fail_sync;
    EXPECT_EQ(write_record(&table, 3), DBF_WRITE_FAILED);
    EXPECT_EQ(table.current, 1u);
    EXPECT_EQ(table.state, DBF_OPEN);
    dbf_close(&table);
  }
}

// Closing writes nothing, so no write of it can fail.
TEST(FailedWrite, CloseWritesNothingAndStillCloses) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(sample_spec())));
  FakeIoScope io;
  DbfTable table{};
  ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  ASSERT_EQ(write_record(&table, 1), DBF_OK);
  FakeIo::writes = FakeIo::syncs = 0;
  FakeIo::fail_write = 1;
  int fds = open_fd_count();
  EXPECT_EQ(dbf_close(&table), DBF_OK);
  EXPECT_EQ(FakeIo::writes, 0);
  EXPECT_EQ(FakeIo::syncs, 0);
  EXPECT_EQ(table.state, DBF_CLOSED);
  EXPECT_EQ(table.fd, -1);
  EXPECT_EQ(table.record, nullptr);
  EXPECT_EQ(open_fd_count(), fds - 1);
}

// The kernel's own refusal: a file size limit just past the end of the file makes the
// record write run short and then fail, as a full disk does.
TEST(FailedWrite, FileSizeLimitDuringAppend) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  TableSpec spec = sample_spec();
  const std::string before = table_bytes(spec);
  ASSERT_TRUE(write_file(path, before));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {before.size() + 5, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(1);
    DbfTable table{};
    if (open_path(&table, path) != DBF_OK) _exit(2);
    set_record(&table, record_bytes(spec, {"BIG"}));
    if (dbf_append_record(&table) != DBF_WRITE_FAILED) _exit(3);
    if (table.header.record_count != 3) _exit(4);
    // Rewriting a record inside the file still works.
    if (dbf_read_record(&table, 1) != DBF_OK || write_record(&table, 1) != DBF_OK) _exit(5);
    _exit(0);  // killed before close: the rewrite dated the header, and changed no byte
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(path), dated_today(before));
}

// --- No memory ---------------------------------------------------------------------

TEST(NoMemory, EveryAllocationFailureReleasesWhatWasObtained) {
  TempDir dir;
  const std::string path = dir.file("T.DBF");
  const std::string before = table_bytes(sample_spec());
  ASSERT_TRUE(write_file(path, before));
  int allocations = 0;
  {
    FakeIoScope io;
    DbfTable table{};
    ASSERT_EQ(open_path(&table, path, FAKE_IO), DBF_OK);
    allocations = FakeIo::allocations;
    dbf_close(&table);
  }
  ASSERT_GE(allocations, 3);  // descriptors, record buffer, read-ahead buffer
  for (int k = 1; k <= allocations; k++) {
    SCOPED_TRACE(k);
    FakeIoScope io;
    FakeIo::fail_allocation = k;
    int fds = open_fd_count();
    DbfTable table{};
    EXPECT_EQ(open_path(&table, path, FAKE_IO), DBF_NO_MEMORY);
    EXPECT_EQ(table.state, DBF_CLOSED);
    EXPECT_EQ(table.fields, nullptr);
    EXPECT_EQ(table.record, nullptr);
    EXPECT_EQ(table.cache.data, nullptr);
    EXPECT_EQ(open_fd_count(), fds);
  }
  EXPECT_EQ(read_file(path), before);
}

}  // namespace
