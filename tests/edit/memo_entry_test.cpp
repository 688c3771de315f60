// Memo fields in Add and Edit: the line editor opened on the memo the record points
// to, the text saved into the memo file beside the table and read back by
// python3-dbfread, aborts and refusals that change nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <barrier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "edit_fixture.h"
#include "support/pty_run.h"
#include "support/memo_tables.h"
#include "table/dbf_io.h"

namespace {

using namespace edit_test;

const std::string EXIT = "X ";
// The kinds of table the door changes; FoxPro's open for browsing only.
const char *const KINDS[] = {"dbase3", "dbase4"};

using memo_tables::run_script;
using memo_tables::unhex;


// The memo texts of the NOTES field, record by record, as python3-dbfread reads them.
std::vector<std::string> dbfread_notes(const std::string &table) {
  std::string out;
  EXPECT_TRUE(run_script("read", table, &out)) << out;
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    at = end + 1;
    size_t c = line.rfind('\t');
    if (c != std::string::npos) texts.push_back(unhex(line.substr(c + 1)));
  }
  return texts;
}

std::string memo_file_of(const TempDir &dir, const char *kind) {
  return dir.file(std::string(kind) +
                  (std::string(kind) == "foxpro" || std::string(kind) == "vfp" ? ".fpt" : ".dbt"));
}

TableSpec with_record(TableSpec spec, int n, const std::vector<std::string> &values) {
  spec.records[n - 1] = record_bytes(spec, values);
  return spec;
}

// A run that rewrote a record and appended none: the header is dated today.
std::string rewritten(const TableSpec &spec) { return table_bytes(dated_today(spec)); }

struct MemoTables : testing::Test {
  TempDir dir;
  void SetUp() override {
    std::string out;
    ASSERT_TRUE(run_script("make", dir.path, &out)) << out;
  }
  std::string table(const char *kind) { return dir.file(std::string(kind) + ".dbf"); }
};

TEST_F(MemoTables, EditOpensTheMemoAndSavesTheText) {
  for (const char *kind : KINDS) {
    SCOPED_TRACE(kind);
    const std::string path = table(kind);
    const std::vector<std::string> before = dbfread_notes(path);
    ASSERT_EQ(before.size(), 8u);
    // NOTES is field 2; a line typed at the end, Enter on an empty line, Save; then the
    // record's Save.
    SessionResult r = session({path, "edit"},
                              "E2\r"
                              "More, later.\r"
                              "\r"
                              "S"
                              "S" +
                                  EXIT);
    Screen editor = screen_at(r.output, "More, later.");
    EXPECT_GE(editor.find_row("  1: Calls back after six."), 0) << editor.text();
    EXPECT_GE(editor.find_row("  2: More, later."), 0);
    Screen review = screen_at(r.output, "ancel ");
    EXPECT_EQ(review.row(5), "2   NOTES      : Calls back after six.");
    EXPECT_EQ(count_of(r.log, "ROWLEX ! Rec 1 EDITed\n"), 1) << r.log;
    std::vector<std::string> after = dbfread_notes(path);
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[0], "Calls back after six.\r\nMore, later.");
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(after[i], before[i]) << i;
  }
}

// A memo that Edit keeps shows its start, as the record view shows it, never its block
// number: on the review after another field is changed, and above the editor when
// the memo field is chosen.
TEST_F(MemoTables, EditAndTheReviewShowTheMemosStart) {
  for (const char *kind : KINDS) {
    SCOPED_TRACE(kind);
    const std::string path = table(kind);
    SessionResult r = session({path, "edit"},
                              "E1\r"
                              "Zed\r"
                              "C"
                              "E2\r"
                              "\r"
                              "A"
                              "C" +
                                  EXIT);
    Screen review = screen_at(r.output, "ancel ");
    EXPECT_EQ(review.row(5), "2   NOTES      : Calls back after six.") << review.text();
    Screen chosen = screen_at(r.output, "Memo text: up to");
    const int row = chosen.find_row("Enter fieldnumber to edit: 2");
    ASSERT_GE(row, 0) << chosen.text();
    EXPECT_EQ(chosen.row(row + 2), "NOTES      : Calls back after six.") << chosen.text();
  }
}

TEST_F(MemoTables, AnAbortedEditChangesNeitherFile) {
  const std::string path = table("dbase3");
  const std::string dbf = read_file(path), dbt = read_file(memo_file_of(dir, "dbase3"));
  SessionResult r = session({path, "edit"},
                            "E2\r"
                            "typed\r"
                            "\r"
                            "A"
                            "S" +
                                EXIT);
  EXPECT_NE(r.output.find("Record SAVED!"), std::string::npos);
  EXPECT_EQ(read_file(memo_file_of(dir, "dbase3")), dbt);
  EXPECT_EQ(read_file(path).substr(32), dbf.substr(32));  // the header's date aside
}

TEST_F(MemoTables, AddAsksTheMemoWithTheEditor) {
  for (const char *kind : KINDS) {
    SCOPED_TRACE(kind);
    const std::string path = table(kind);
    const std::string memo_before = read_file(memo_file_of(dir, kind));
    // A memo typed, and one left empty (Save at once): that field stays blank.
    SessionResult r = session({path, "add"},
                              "A"
                              "New\r"
                              "First line\rsecond\r"
                              "\r"
                              "S"
                              " "
                              "S" +
                                  std::string("A"
                                              "Empty\r"
                                              "\r"
                                              "S"
                                              " "
                                              "S") +
                                  EXIT);
    EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 9 ADDed\n"), 1) << r.log;
    EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 10 ADDed\n"), 1) << r.log;
    Screen review = screen_at(r.output, "ancel ");
    EXPECT_EQ(review.row(5), "2   NOTES      : First line");
    std::vector<std::string> after = dbfread_notes(path);
    ASSERT_EQ(after.size(), 10u);
    EXPECT_EQ(after[8], "First line\r\nsecond");
    EXPECT_EQ(after[9], "");
  }
}

TEST_F(MemoTables, AMemoPastTheEditorsBoundStaysAsItIs) {
  const std::string path = table("dbase3");
  const std::string dbt = read_file(memo_file_of(dir, "dbase3"));
  // Record 8 holds 70,000 bytes.
  SessionResult r = session({path, "edit"},
                            "B"
                            "E2\r"
                            " "
                            "S" +
                                EXIT);
  EXPECT_GE(screen_at(r.output, "it stays as it is!")
                .find_row("This memo is longer than 32768 bytes: it stays as it is!"),
            0);
  EXPECT_EQ(read_file(memo_file_of(dir, "dbase3")), dbt);
  EXPECT_EQ(dbfread_notes(path)[7], std::string(70000, 'w'));
}

TEST(MemoEntry, WithoutItsMemoFileMemosAreRefusedAndOtherFieldsChange) {
  TempDir dir;
  TableSpec spec = people_spec();
  std::string path = write_table(dir, "PEOPLE.DBF", spec);
  // The memo field (5), a key, then field 1 changed and saved.
  SessionResult r = session({path, "edit"},
                            "E5\r"
                            " "
                            "E"
                            "1\r\x19"
                            "Zed\r"
                            "S" +
                                EXIT);
  Screen s = screen_at(r.output, "memos can't be changed!");
  int row = s.find_row("Memo file PEOPLE.DBT not found: memos can't be changed!");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(s.cell(row, 0).fg, 12);
  EXPECT_EQ(read_file(path),
            rewritten(with_record(spec, 1, {"Zed", "19700101", "   12.50", "T", "0000000001"})));
  // Add says so at the memo's question and goes on; the field stays blank.
  r = session({path, "add"}, ADD_BOB + "S" + EXIT);
  Screen s_add = screen_at(r.output, "memos can't be changed!");
  EXPECT_GE(s_add.find_row("NOTES      Memo file PEOPLE.DBT not found: memos can't be changed!"), 0);
  EXPECT_EQ(count_of(r.log, "ROWLEX + Rec 3 ADDed\n"), 1);
}

}  // namespace

namespace {

// The k-th write or sync from the start of the run fails (0: none).
int failing_write = 0, failing_sync = 0;
int writes = 0, syncs = 0;

ssize_t counted_write(int fd, const void *buffer, size_t size, off_t offset) {
  if (++writes == failing_write) {
    errno = ENOSPC;
    return -1;
  }
  return pwrite(fd, buffer, size, offset);
}

int counted_sync(int fd) {
  if (++syncs == failing_sync) {
    errno = EIO;
    return -1;
  }
  return fdatasync(fd);
}

// A failing write or sync at each step of a memo's save, from its first block to
// the record that points to it: NOT saved, and the table and the memo file as they
// were; past the last step the save goes through.
TEST_F(MemoTables, AFailureAtAnyStepOfTheSaveLeavesBothFilesAsTheyWere) {
  static DbfIo io = DBF_SYSTEM_IO;
  io.write_at = counted_write;
  io.sync = counted_sync;
  for (const char *kind : KINDS) {
    const std::string path = table(kind);
    const std::string memo_path = memo_file_of(dir, kind);
    const std::string dbf = read_file(path), dbt = read_file(memo_path);
    for (bool sync : {false, true}) {
      bool saved = false;
      for (int k = 1; k < 12 && !saved; ++k) {
        SCOPED_TRACE(std::string(kind) + (sync ? " sync " : " write ") + std::to_string(k));
        ASSERT_TRUE(write_file(path, dbf));
        ASSERT_TRUE(write_file(memo_path, dbt));
        writes = syncs = 0;
        failing_write = sync ? 0 : k;
        failing_sync = sync ? k : 0;
        SessionResult r = session({path, "edit"},
                                  "E2\r"
                                  "Added line\r"
                                  "\r"
                                  "S"
                                  "S" +
                                      EXIT,
                                  24, {&io, nullptr});
        saved = r.output.find("Record SAVED!") != std::string::npos;
        if (saved) {
          // The save's steps failed in turn up to its last, the record's own write
          // after the memo's text and header were on disk (at least three writes, one
          // sync before it).
          EXPECT_GE(k, sync ? 3 : 4);
          EXPECT_EQ(dbfread_notes(path)[0], "Calls back after six.\r\nAdded line");
          continue;
        }
        EXPECT_NE(r.output.find("NOT saved!"), std::string::npos) << r.output;
        EXPECT_EQ(count_of(r.log, "EDITed"), 0);
        EXPECT_EQ(read_file(memo_path), dbt);
        EXPECT_EQ(read_file(path).substr(32), dbf.substr(32));
      }
      EXPECT_TRUE(saved);
    }
  }
}

}  // namespace

namespace {

// The door killed right after the k-th write of its run: between any two steps.
int kill_at = 0;
int kill_writes = 0;

ssize_t killing_write(int fd, const void *buffer, size_t size, off_t offset) {
  ssize_t put = pwrite(fd, buffer, size, offset);
  if (++kill_writes == kill_at) raise(SIGKILL);
  return put;
}

// A kill at any moment of a memo's save leaves the record pointing to its old memo
// or to the new one whole, never to blocks that were not written; the other records
// keep theirs, and the table opens and takes the next save.
TEST_F(MemoTables, AKillAtAnyStepOfTheSaveLeavesTheOldMemoOrTheNew) {
  static DbfIo io = DBF_SYSTEM_IO;
  io.write_at = killing_write;
  for (const char *kind : KINDS) {
    const std::string path = table(kind);
    const std::string memo_path = memo_file_of(dir, kind);
    const std::string dbf = read_file(path), dbt = read_file(memo_path);
    const std::vector<std::string> before = dbfread_notes(path);
    bool saved = false;
    for (int k = 1; k < 12 && !saved; ++k) {
      SCOPED_TRACE(std::string(kind) + " after write " + std::to_string(k));
      ASSERT_TRUE(write_file(path, dbf));
      ASSERT_TRUE(write_file(memo_path, dbt));
      kill_writes = 0;
      kill_at = k;
      SessionOptions opts;
      opts.services = {&io, nullptr};
      SessionResult r = run_session({path, "edit"},
                                    " E2\r"
                                    "Added line\r"
                                    "\r"
                                    "S"
                                    "S" +
                                        EXIT,
                                    opts);
      std::vector<std::string> now = dbfread_notes(path);
      ASSERT_EQ(now.size(), 8u);
      const std::string added = before[0] + "\r\nAdded line";
      EXPECT_TRUE(now[0] == before[0] || now[0] == added) << now[0];
      for (size_t i = 1; i < 8; ++i) EXPECT_EQ(now[i], before[i]) << i;
      if (r.status != 128 + SIGKILL) {
        // Past the save's last write: it went through.
        EXPECT_EQ(now[0], added);
        saved = true;
        continue;
      }
      // The table opens again and the next save goes behind what the kill left.
      SessionResult next = session({path, "edit"},
                                   "E2\r"
                                   "Next\r"
                                   "\r"
                                   "S"
                                   "S" +
                                       EXIT);
      EXPECT_EQ(dbfread_notes(path)[0], now[0] + "\r\nNext");
    }
    EXPECT_TRUE(saved);
  }
}

constexpr int WAIT_MS = 30000;

// One caller changing the memo of one record; both callers press S at one moment.
void memo_node(int record, const std::string &table, const std::string &log, std::barrier<> &save,
               std::string *error) {
  bool at_barrier = false;
  auto fail = [&](const std::string &what, PtyRun &run) {
    *error = "record " + std::to_string(record) + ": " + what + "\n" + run.screen().text();
    if (!at_barrier) save.arrive_and_drop();
  };
  PtyRun run;
  PtyOptions o;
  o.args = {
      "--user", "Node " + std::to_string(record), "--lines", "24", "--log", log, "--charset", "utf8", table,
      "edit"};
  if (!run.start(o)) return fail("start", run);
  if (!run.wait_for_text("press a key", WAIT_MS)) return fail("start-up screen", run);
  run.send(" ");
  if (!run.wait_for_text("Record  1/", WAIT_MS)) return fail("first record", run);
  if (record == 2) {
    run.send("N");
    if (!run.wait_for_text("Record  2/", WAIT_MS)) return fail("second record", run);
  }
  run.send("E");
  if (!run.wait_for_text("Enter fieldnumber", WAIT_MS)) return fail("field number", run);
  run.send("2\r");
  if (!run.wait_for_text("Enter on an empty line:", WAIT_MS)) return fail("editor", run);
  run.send("Written by node " + std::to_string(record) + "\r\r");
  if (!run.wait_for_text("=go on", WAIT_MS)) return fail("command line", run);
  run.send("S");
  if (!run.wait_for_text("ancel", WAIT_MS)) return fail("review", run);
  at_barrier = true;
  save.arrive_and_wait();
  run.send("S");
  if (!run.wait_for_text("Record SAVED!", WAIT_MS)) return fail("saved", run);
  run.send("X");
  if (!run.wait_for_text("press a key..", WAIT_MS)) return fail("leaving", run);
  run.send(" ");
  if (run.wait_exit(WAIT_MS) != 0) return fail("exit status", run);
}

TEST_F(MemoTables, TwoNodesSavingMemosAtOnceBothKeepTheirText) {
  for (const char *kind : KINDS) {
    SCOPED_TRACE(kind);
    const std::string path = table(kind);
    const std::vector<std::string> before = dbfread_notes(path);
    std::barrier<> save(2);
    std::string errors[2];
    std::thread one(memo_node, 1, path, dir.file("bbs.log"), std::ref(save), &errors[0]);
    std::thread two(memo_node, 2, path, dir.file("bbs.log"), std::ref(save), &errors[1]);
    one.join();
    two.join();
    ASSERT_EQ(errors[0], "");
    ASSERT_EQ(errors[1], "");
    std::vector<std::string> after = dbfread_notes(path);
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[0], before[0] + "\r\nWritten by node 1");
    EXPECT_EQ(after[1], "Written by node 2");  // record 2's memo was empty
    for (size_t i = 2; i < 8; ++i) EXPECT_EQ(after[i], before[i]) << i;
  }
}

}  // namespace

namespace {

// The failures a save meets, through the table's services: every write failing with
// write_error, every sync with sync_error, every cut of a file back, every lock
// refused (with a clock that runs ten seconds a reading, so that the wait's bound
// comes at once).
int write_error = 0, sync_error = 0;
bool truncate_fails = false, lock_refused = false;
uint64_t fast_clock = 0;

DbfIo faulty_io() {
  DbfIo io = DBF_SYSTEM_IO;
  io.write_at = [](int fd, const void *buffer, size_t size, off_t offset) -> ssize_t {
    if (write_error == 0) return pwrite(fd, buffer, size, offset);
    errno = write_error;
    return -1;
  };
  io.sync = [](int fd) {
    if (sync_error == 0) return fdatasync(fd);
    errno = sync_error;
    return -1;
  };
  io.truncate = [](int fd, off_t length) {
    if (!truncate_fails) return ftruncate(fd, length);
    errno = EIO;
    return -1;
  };
  io.lock = [](int fd, int command, struct flock *lock) {
    if (!lock_refused || lock->l_type == F_UNLCK) return DBF_SYSTEM_IO.lock(fd, command, lock);
    errno = EAGAIN;
    return -1;
  };
  io.clock_ms = [] { return fast_clock += 10000; };
  return io;
}

// Each failure of a save is told as not saved (the record's own bytes were never
// written, even where putting the memo file back failed too), stays until a key,
// and writes one line to the log: the record or the Add, what was not saved, why.
TEST_F(MemoTables, EveryFailedSaveIsToldAsNotSavedAndLogged) {
  struct Case {
    const char *name, *keys;
    int write_error, sync_error;
    bool truncate_fails, lock_refused;
    const char *notice, *logged;
  } cases[] = {
      {"disk full", "E1\rZed\rS", ENOSPC, 0, false, false, "Write error! Record NOT saved!",
       "ROWLEX ! Rec 1 EDIT not saved: disk full\n"},
      {"file size limit", "E1\rZed\rS", EFBIG, 0, false, false, "Write error! Record NOT saved!",
       "ROWLEX ! Rec 1 EDIT not saved: file size limit\n"},
      {"I/O error", "E1\rZed\rS", 0, EIO, false, false, "Write error! Record NOT saved!",
       "ROWLEX ! Rec 1 EDIT not saved: I/O error\n"},
      {"lock never granted", "E1\rZed\rS", 0, 0, false, true, "Table in use! Record NOT saved!",
       "ROWLEX ! Rec 1 EDIT not saved: the table is locked by another program\n"},
      {"memo, disk full",
       "E2\r"
       "Added line\r"
       "\r"
       "S"
       "S",
       ENOSPC, 0, false, false, "Write error! Record NOT saved!",
       "ROWLEX ! Rec 1 EDIT not saved (with its memo text): disk full\n"},
      {"memo, and putting its file back fails",
       "E2\r"
       "Added line\r"
       "\r"
       "S"
       "S",
       0, EIO, true, false, "Write error! Record NOT saved!",
       "ROWLEX ! Rec 1 EDIT not saved (with its memo text): I/O error\n"},
      {"Add with a memo, disk full",
       "A"
       "New\r"
       "First line\r"
       "\r"
       "S"
       " "
       "S",
       ENOSPC, 0, false, false, "Write error! Record NOT saved!",
       "ROWLEX ! ADD not saved (with its memo text): disk full\n"},
  };
  static DbfIo io = faulty_io();
  const std::string path = table("dbase3");
  const std::string memo_path = memo_file_of(dir, "dbase3");
  const std::string dbf = read_file(path), dbt = read_file(memo_path);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_error = c.write_error;
    sync_error = c.sync_error;
    truncate_fails = c.truncate_fails;
    lock_refused = c.lock_refused;
    SessionResult r = session({path, "add", "edit"}, std::string(c.keys) + " " + EXIT, 24, {&io, nullptr});
    write_error = sync_error = 0;
    truncate_fails = lock_refused = false;
    const size_t told = r.output.find("NOT saved! ");
    ASSERT_NE(told, std::string::npos) << r.output;
    const size_t prompt = r.output.find("press a key", told);
    ASSERT_NE(prompt, std::string::npos);
    Screen notice = render_screen(r.output.substr(0, prompt + 11), 24, 80);
    EXPECT_EQ(notice.row(0), c.notice) << notice.text();
    EXPECT_EQ(r.output.find("may be damaged"), std::string::npos);
    EXPECT_EQ(r.output.find("Record SAVED!"), std::string::npos);
    // Until the key the notice stands; the record view comes after it.
    EXPECT_EQ(notice.find_row("Record  "), -1) << notice.text();
    EXPECT_GE(screen_at(r.output, " elapsed time ").find_row("Record  "), 0);
    EXPECT_EQ(count_of(r.log, c.logged), 1) << r.log;
    EXPECT_EQ(count_of(r.log, " ! "), 1) << r.log;
    EXPECT_EQ(read_file(path).substr(4), dbf.substr(4));
    if (!c.truncate_fails) {
      EXPECT_EQ(read_file(memo_path), dbt);
    }
    ASSERT_TRUE(write_file(path, dbf));
    ASSERT_TRUE(write_file(memo_path, dbt));
  }
}

}  // namespace
