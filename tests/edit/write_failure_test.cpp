// A write that does not reach the disk whole (disk full, a short write, a failed
// sync) is reported in place of "Record SAVED!", and nothing half-written is counted.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "edit_fixture.h"
#include "table/dbf.h"
#include "table/dbf_io.h"
#include "edit/entry_values.h"
#include "edit/memo_entry.h"

namespace {

using namespace edit_test;

const std::string EXIT = "X ";

enum Fault { DISK_FULL, SHORT_WRITE, SYNC_FAILS };
Fault fault;

ssize_t failing_write(int fd, const void *buffer, size_t size, off_t offset) {
  if (fault == DISK_FULL) {
    errno = ENOSPC;
    return -1;
  }
  if (fault == SHORT_WRITE) {
    // Half of the first transfer lands, then the disk is full.
    static bool wrote_part = false;
    if (!wrote_part && size > 1) {
      wrote_part = true;
      return pwrite(fd, buffer, size / 2, offset);
    }
    errno = ENOSPC;
    return -1;
  }
  return pwrite(fd, buffer, size, offset);
}

int failing_sync(int fd) {
  if (fault == SYNC_FAILS) {
    errno = EIO;
    return -1;
  }
  return fdatasync(fd);
}

DbfIo failing_io() {
  DbfIo io = DBF_SYSTEM_IO;
  io.write_at = failing_write;
  io.sync = failing_sync;
  return io;
}

// The session's table is opened with the failing services.
SessionResult failing_session(Fault f, const std::vector<std::string> &words, const std::string &keys) {
  fault = f;
  static DbfIo io;
  io = failing_io();
  return session(words, keys, 24, {&io, nullptr});
}

const char *fault_name(Fault f) {
  return f == DISK_FULL ? "disk full" : f == SHORT_WRITE ? "short write" : "sync fails";
}

TEST(WriteFailure, AddReportsItAndCountsNothing) {
  for (Fault f : {DISK_FULL, SHORT_WRITE, SYNC_FAILS}) {
    SCOPED_TRACE(fault_name(f));
    TempDir dir;
    TableSpec spec = people_spec();
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    SessionResult r = failing_session(f, {path, "add"}, ADD_BOB + "S" + EXIT);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find("Record SAVED!"), std::string::npos);
    Screen notice = screen_at(r.output, "Record NOT saved! ");
    EXPECT_EQ(notice.row(0), "Write error! Record NOT saved!");
    EXPECT_EQ(notice.cell(0, 0).fg, 12);
    EXPECT_EQ(r.log.find("ADDed"), std::string::npos);
    // The view goes back to the last record the table holds.
    Screen view = screen_at(r.output, "-EOF-");
    EXPECT_EQ(view.row(view.find_row("Record  ")), "Record  2/2");
    std::string before = table_bytes(spec), after = read_file(path);
    if (f == SHORT_WRITE) {
      // The disk stays full, so the byte behind the records that the half record
      // overwrote cannot be put back; the header and the records are as they were.
      ASSERT_EQ(after.size(), before.size());
      EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

TEST(WriteFailure, EditReportsIt) {
  for (Fault f : {DISK_FULL, SYNC_FAILS}) {
    SCOPED_TRACE(fault_name(f));
    TempDir dir;
    TableSpec spec = people_spec();
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    SessionResult r = failing_session(f, {path, "edit"}, "E1\r\x19Zoe\rS" + EXIT);
    EXPECT_EQ(r.output.find("Record SAVED!"), std::string::npos);
    EXPECT_NE(r.output.find("Write error! Record NOT saved! "), std::string::npos);
    EXPECT_EQ(r.log.find("EDITed"), std::string::npos);
    if (f == DISK_FULL) {
      EXPECT_EQ(read_file(path), table_bytes(spec));
    }
  }
}

TEST(WriteFailure, DeleteReportsItAndLogsNothing) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  SessionResult r = failing_session(DISK_FULL, {path, "del"},
                                    "DDBY"
                                    " " +
                                        EXIT);
  EXPECT_NE(r.output.find("Write error! Record NOT saved! "), std::string::npos);
  EXPECT_EQ(r.log.find("DELeted"), std::string::npos);
  EXPECT_EQ(count_of(r.log, "ROWLEX ! Rec 1 DELete not saved: disk full\n"), 1) << r.log;
  EXPECT_EQ(read_file(path), table_bytes(spec));
  // The door goes on with the table open as before.
  Screen view = screen_at(r.output, " elapsed time ");
  EXPECT_GE(view.find_row("1   NAME       : Alice"), 0);
}

// Delete changes the flag through the table the door has open: it opens nothing of
// its own, so a run in which no further table could be opened (no memory or
// descriptor left) marks records all the same. Each open takes one read-ahead buffer;
// from the second on, every one fails.
int cache_allocations;

void *allocate_one_cache(size_t size) {
  if (size == DBF_CACHE_SIZE && ++cache_allocations >= 2) return nullptr;
  return malloc(size);
}

TEST(DeleteOpensNothing, MarksWhenNoOtherOpenCouldSucceed) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  cache_allocations = 0;
  static DbfIo io;
  io = DBF_SYSTEM_IO;
  io.allocate = allocate_one_cache;
  SessionResult r = session({path, "del"},
                            "DDBY"
                            "N"
                            "DDBY" +
                                EXIT,
                            24, {&io, nullptr});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.find("Error"), std::string::npos);
  EXPECT_EQ(count_of(r.log, "ROWLEX - Rec 1 DELeted\n"), 1);
  EXPECT_EQ(count_of(r.log, "ROWLEX - Rec 2 DELeted\n"), 1);
  Screen view = screen_at(r.output, " elapsed time ");
  EXPECT_GE(view.find_row("1   NAME       : Bob"), 0);
  TableSpec after = spec;
  after.records[0][0] = '*';
  after.records[1][0] = '*';
  EXPECT_EQ(read_file(path), table_bytes(dated_today(after)));
}

// No memory for Add's or Edit's values: the caller is told, nothing is written and the
// door goes on. Only the values' reservation fails (its size is one value per field).
size_t failing_size;

void *reserve_but_values(size_t size) {
  return size == failing_size ? nullptr : ENTRY_SYSTEM_PAGES.reserve(size);
}

TEST(NoMemory, ForTheValuesOfAddOrEditIsToldAndChangesNothing) {
  for (const char *keys : {"A", "E"}) {
    SCOPED_TRACE(keys);
    TempDir dir;
    TableSpec spec = people_spec();
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    failing_size = sizeof(EntryValue) * spec.fields.size();
    static const SessionPages pages = {reserve_but_values, ENTRY_SYSTEM_PAGES.release};
    SessionResult r = session({path, "add", "edit"}, std::string(keys) + " " + EXIT, 24, {nullptr, &pages});
    EXPECT_EQ(r.status, 0);
    Screen notice = screen_at(r.output, "Not enough memory");
    EXPECT_GE(notice.find_row("Error: Not enough memory"), 0) << notice.text();
    EXPECT_EQ(read_file(path), table_bytes(spec));
    EXPECT_NE(r.log.find("< Close"), std::string::npos);
  }
}

// The same when the values are had and the memo texts are not.
TEST(NoMemory, ForTheMemoTextsIsToldAndChangesNothing) {
  for (const char *keys : {"A", "E"}) {
    SCOPED_TRACE(keys);
    TempDir dir;
    TableSpec spec = people_spec();
    std::string path = write_table(dir, "PEOPLE.DBF", spec);
    failing_size = sizeof(MemoEntryText) * 1 + MEMO_TEXT_LIMIT;  // the one memo field
    static const SessionPages pages = {reserve_but_values, ENTRY_SYSTEM_PAGES.release};
    SessionResult r = session({path, "add", "edit"}, std::string(keys) + " " + EXIT, 24, {nullptr, &pages});
    EXPECT_EQ(r.status, 0);
    Screen notice = screen_at(r.output, "Not enough memory");
    EXPECT_GE(notice.find_row("Error: Not enough memory"), 0) << notice.text();
    EXPECT_EQ(read_file(path), table_bytes(spec));
  }
}

}  // namespace
