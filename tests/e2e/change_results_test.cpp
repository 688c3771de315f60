// What a caller and the sysop are told when a change cannot be made as asked: a record
// that may be damaged (a write cut short whose bytes could not be put back), a table
// another program keeps locked past the wait, a record the file no longer holds.
// Whole sessions with the scripted caller, the engine's I/O replaced.
#include <cerrno>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_nodes.h"
#include "support/screen.h"
#include "support/session.h"
#include "table/dbf.h"
#include "table/dbf_io.h"

namespace {

using namespace e2e_nodes;

// The faults of one session (the forked child inherits them): writes from a number
// on fail, the first write may run short, syncs from a number on fail, reads stop at
// a cut, the clock runs fast.
struct Faults {
  int writes, fail_writes_from, short_write, syncs, fail_syncs_from;
  uint64_t cut;  // reads see the file end here; 0: no cut
  uint64_t clock, clock_step;
};
Faults faults;

ssize_t fault_write(int fd, const void *b, size_t n, off_t at) {
  ++faults.writes;
  if (faults.fail_writes_from > 0 && faults.writes >= faults.fail_writes_from) {
    errno = ENOSPC;
    return -1;
  }
  if (faults.writes == faults.short_write && n > 1) return pwrite(fd, b, n / 2, at);
  return pwrite(fd, b, n, at);
}
int fault_sync(int fd) {
  ++faults.syncs;
  if (faults.fail_syncs_from > 0 && faults.syncs >= faults.fail_syncs_from) {
    errno = EIO;
    return -1;
  }
  return fdatasync(fd);
}
ssize_t fault_read(int fd, void *b, size_t n, off_t at) {
  if (faults.cut > 0) {
    if (uint64_t(at) >= faults.cut) return 0;
    if (uint64_t(at) + n > faults.cut) n = size_t(faults.cut - uint64_t(at));
  }
  return pread(fd, b, n, at);
}
uint64_t fault_clock() {
  if (faults.clock_step == 0) return DBF_SYSTEM_IO.clock_ms();
  return faults.clock += faults.clock_step;
}

SessionResult session_with(const Faults &f, const std::vector<std::string> &words, const std::string &keys,
                           int columns = 0) {
  faults = f;
  static DbfIo io;
  io = DBF_SYSTEM_IO;
  io.read_at = fault_read;
  io.write_at = fault_write;
  io.sync = fault_sync;
  io.clock_ms = fault_clock;
  SessionOptions opts;
  opts.columns = columns;
  opts.services.table_io = &io;
  return run_session(words, keys, opts);
}

Screen screen_after(const std::string &output, const std::string &needle, int columns = 80) {
  size_t at = output.find(needle);
  return render_screen(at == std::string::npos ? "" : output.substr(0, at + needle.size()), 24, columns);
}

// No row of the screen reaches its last column, where the terminal would wrap.
void expect_rows_fit(const Screen &s) {
  for (int r = 0; r < s.rows; ++r) {
    const Cell last = s.cell(r, s.cols - 1);
    EXPECT_TRUE(last.text == " " || last.text.empty()) << "row " << r << ": " << s.row(r);
  }
}

struct ChangeResults : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("CONTACTS.DBF");
  TableSpec spec = contacts_spec();
  std::string before;
  void SetUp() override {
    before = table_bytes(spec);
    ASSERT_TRUE(write_file(table, before));
  }
};

// Edit's write runs short and the bytes it overwrote cannot be put back; Delete's
// sync fails and so does the write that would put the flag back.
TEST_F(ChangeResults, ARecordThatMayBeDamagedIsToldAndLogged) {
  struct Case {
    const char *name;
    std::string word, keys;
    Faults faults;
    const char *not_logged;
  } cases[] = {
      {"Edit", "edit", " E1\rZed\rS", {0, 2, 1, 0, 0, 0, 0, 0}, "EDITed"},
      {"Delete", "del", " DDBY", {0, 2, 0, 0, 1, 0, 0, 0}, "DELeted"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(table, before));
    SessionResult r = session_with(c.faults, {table, c.word}, c.keys + "X ");
    EXPECT_EQ(r.status, 0);
    Screen notice = screen_after(r.output, "may be damaged! ");
    int row = notice.find_row("Write error! Record 1 may be damaged!");
    ASSERT_GE(row, 0) << notice.text();
    EXPECT_EQ(notice.cell(row, 0).fg, 12);
    EXPECT_EQ(r.output.find("Record SAVED!"), std::string::npos);
    EXPECT_NE(r.log.find("ROWLEX ! Rec 1 may be damaged: write error\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(c.not_logged), std::string::npos) << r.log;
    EXPECT_NE(read_file(table), before);  // the fault did leave the record changed
  }
}

// Another program keeps the table locked; the session's clock runs fast, so that the
// bound of the wait comes at once.
TEST_F(ChangeResults, ASaveGivenUpUnderAnotherProgramsLock) {
  struct Case {
    const char *name;
    std::string word, keys;
    const char *logged;
  } cases[] = {
      {"Edit", "edit", " E3\r\x19Rome\rS",
       "ROWLEX ! Rec 1 EDIT not saved: the table is locked by another program\n"},
      {"Add", "add", " AZed\r1\rX\r S", "ROWLEX ! ADD not saved: the table is locked by another program\n"},
      {"Delete", "del", " DDBY",
       "ROWLEX ! Rec 1 DELete not saved: the table is locked by another program\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LockHolder holder;
    ASSERT_TRUE(holder.start(table));
    // The notice stays until a key.
    SessionResult r = session_with({0, 0, 0, 0, 0, 0, 1000, 10000}, {table, c.word}, c.keys + " X ");
    EXPECT_EQ(r.status, 0);
    std::string waiting = "The table is in use by another caller: waiting up to 30 seconds to save...";
    EXPECT_GE(screen_after(r.output, waiting).find_row(waiting), 0) << r.output;
    Screen notice = screen_after(r.output, "Table in use! Record NOT saved! ");
    EXPECT_GE(notice.find_row("Table in use! Record NOT saved!"), 0) << notice.text();
    EXPECT_EQ(r.output.find("Record SAVED!"), std::string::npos);
    EXPECT_EQ(read_file(table), before);
    // What was not saved and why, and nothing of it said as saved.
    const size_t at = r.log.find(c.logged);
    EXPECT_NE(at, std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(c.logged, at + 1), std::string::npos) << r.log;
    for (const char *saved : {"EDITed", "ADDed", "DELeted"})
      EXPECT_EQ(r.log.find(saved), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("< Close"), std::string::npos) << r.log;
  }
}

// On a screen narrower than 80 columns the notices of a failed change and of the wait
// for a lock break at their words, their rows within the width.
TEST_F(ChangeResults, NoticesFitANarrowScreen) {
  struct Case {
    const char *name;
    std::string word, keys, needle;
    Faults faults;
    bool locked;
    std::vector<std::string> rows;  // the notice's rows, one after the other
  } cases[] = {
      {"damaged",
       "edit",
       " E1\rZed\rS",
       "damaged! ",
       {0, 2, 1, 0, 0, 0, 0, 0},
       false,
       {"Write error! Record 1 may be damaged!"}},
      {"waiting",
       "add",
       " AZed\r1\rX\r S",
       "save...",
       {0, 0, 0, 0, 0, 0, 1000, 10000},
       true,
       {"The table is in use by another caller:", "waiting up to 30 seconds to save..."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(table, before));
    LockHolder holder;
    if (c.locked) {
      ASSERT_TRUE(holder.start(table));
    }
    SessionResult r = session_with(c.faults, {table, c.word}, c.keys + "X ", 40);
    EXPECT_EQ(r.status, 0);
    Screen notice = screen_after(r.output, c.needle, 40);
    int row = notice.find_row(c.rows[0]);
    ASSERT_GE(row, 0) << notice.text();
    for (size_t i = 1; i < c.rows.size(); ++i) EXPECT_EQ(notice.row(row + int(i)), c.rows[i]);
    expect_rows_fit(notice);
  }
}

// The file ends, for this session's reads, behind record 1 (another program cut it
// after the count was read): record 2 is never shown with record 1's bytes.
TEST_F(ChangeResults, ARecordTheFileNoLongerHoldsIsSaidToBeSo) {
  Faults f = {};
  f.cut = CONTACTS_HEADER + CONTACTS_RECORD;
  SessionResult r = session_with(f, {table},
                                 " N"
                                 "X ");
  EXPECT_EQ(r.status, 0);
  Screen view = screen_after(r.output, "-EOF-");
  EXPECT_GE(view.find_row("Record  2/3"), 0) << view.text();
  int row = view.find_row("Record 2 cannot be read: the file no longer holds it whole.");
  ASSERT_GE(row, 0) << view.text();
  EXPECT_EQ(view.cell(row, 0).fg, 12);
  EXPECT_FALSE(view.contains("Ann")) << view.text();
  EXPECT_EQ(read_file(table), before);
}

// On a screen narrower than 80 columns the record view and List say only that the
// record cannot be read, on one row each.
TEST_F(ChangeResults, AnUnreadableRecordFitsTheScreensWidth) {
  Faults f = {};
  f.cut = CONTACTS_HEADER + CONTACTS_RECORD;
  for (int columns : {40, 60, 79}) {
    SCOPED_TRACE(columns);
    Screen view = screen_after(session_with(f, {table},
                                            " N"
                                            "X ",
                                            columns)
                                   .output,
                               "-EOF-", columns);
    int row = view.find_row("Record 2 cannot be read.");
    ASSERT_GE(row, 0) << view.text();
    EXPECT_EQ(view.row(row), "Record 2 cannot be read.");
    EXPECT_EQ(view.row(row + 2), "-EOF-");
    expect_rows_fit(view);
    Screen list = screen_after(session_with(f, {table}, " L1\r", columns).output, "-EOF-", columns);
    int first = list.find_row("1      Ann");
    ASSERT_GE(first, 0) << list.text();
    EXPECT_EQ(list.row(first + 1), "2      cannot be read");
    EXPECT_EQ(list.row(first + 2), "3      cannot be read");
    EXPECT_EQ(list.row(first + 4), "-EOF-");
    expect_rows_fit(list);
  }
  EXPECT_EQ(read_file(table), before);
}

// The same in a listing: the records the file still holds are listed, the others are
// said to be unreadable.
TEST_F(ChangeResults, AListedRecordTheFileNoLongerHoldsIsSaidToBeSo) {
  Faults f = {};
  f.cut = CONTACTS_HEADER + CONTACTS_RECORD;
  SessionResult r = session_with(f, {table}, " L1\r");
  Screen list = screen_after(r.output, "-EOF-");
  int first = list.find_row("1      Ann");
  ASSERT_GE(first, 0) << list.text();
  EXPECT_EQ(list.row(first + 1), "2      cannot be read: the file no longer holds it whole");
  EXPECT_EQ(list.cell(first + 1, 7).fg, 12);
  EXPECT_EQ(list.row(first + 2), "3      cannot be read: the file no longer holds it whole");
  EXPECT_EQ(read_file(table), before);
}

}  // namespace
