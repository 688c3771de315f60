// Several nodes on one table, each the real door in its own pseudo-terminal: saves
// never undo each other, records another node added come into reach, a save waits for
// another program's lock and a hang-up ends that wait; a table whose header counts
// records the file does not hold is shown as it is.
#include <signal.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_nodes.h"
#include "support/door_log.h"
#include "support/lock_holder.h"
#include "support/process.h"

namespace {

using namespace e2e_nodes;

struct Nodes : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("CONTACTS.DBF");
  std::string log = dir.file("bbs.log");
  TableSpec spec = contacts_spec();
  std::string before;

  void SetUp() override {
    before = table_bytes(spec);
    ASSERT_TRUE(write_file(table, before));
  }
  void start(Node &node, const std::vector<std::string> &words) { node.start(table, log, dir.path, words); }
  std::string record(int n) { return contacts_record(read_file(table), n); }
};

// Two callers on record 2, both in Edit before either saves.
struct TwoEdits {
  int first_field;
  const char *first_value;
  int second_field;
  const char *second_value;
  std::vector<std::string> stored;  // record 2 after both saves: NAME, PHONE, CITY
};

TEST_F(Nodes, TwoCallersEditingOneRecord) {
  const TwoEdits cases[] = {
      {2, "555", 3, "Rome", {"Ben", "555", "Rome"}},    // different fields: both stay
      {3, "Paris", 3, "Rome", {"Ben", "222", "Rome"}},  // the same field: the later save wins
  };
  for (const TwoEdits &c : cases) {
    SCOPED_TRACE(std::string(c.first_value) + " then " + c.second_value);
    ASSERT_TRUE(write_file(table, before));
    Node a, b;
    start(a, {"edit"});
    start(b, {"edit"});
    a.type_until("N", "Record  2/3");
    b.type_until("N", "Record  2/3");
    b.edit_to_review(c.second_field, c.second_value);
    a.edit_to_review(c.first_field, c.first_value);
    a.type_until("S", "Record SAVED!");
    a.wait_output("\n--", "Record SAVED!");
    b.type_until("S", "Record SAVED!");
    b.wait_output("\n--", "Record SAVED!");
    b.run.settle();
    const std::string stored = record_bytes(spec, c.stored);
    EXPECT_EQ(record(2), stored);
    // The later caller's view shows the record as stored, the other's change with it.
    EXPECT_TRUE(b.run.screen().contains(c.stored[1])) << b.run.screen().text();
    EXPECT_TRUE(b.run.screen().contains(c.stored[2])) << b.run.screen().text();
    a.leave();
    b.leave();
    std::string after = read_file(table);
    EXPECT_EQ(contacts_record(after, 1), contacts_record(before, 1));
    EXPECT_EQ(contacts_record(after, 3), contacts_record(before, 3));
  }
}

TEST_F(Nodes, DeleteConfirmedAfterAnotherNodesEdit) {
  Node a, b;
  start(a, {"del"});
  start(b, {"edit"});
  a.type_until("N", "Record  2/3");
  b.type_until("N", "Record  2/3");
  a.type_until("D", "Not marked for Deletion");
  b.edit_to_review(3, "Rome");
  b.type_until("S", "Record SAVED!");
  a.type_until("D", "Marked for Deletion!");
  a.type_until("B", "SURE?");
  ASSERT_TRUE(a.run.send("Y"));
  a.run.settle();
  EXPECT_EQ(record(2), record_bytes(spec, {"Ben", "222", "Rome"}, '*'));
  a.leave();
  b.leave();
  std::vector<std::string> lines = log_texts(read_file(log));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ROWLEX ! Rec 2 EDITed"), lines.end()) << read_file(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ROWLEX - Rec 2 DELeted"), lines.end()) << read_file(log);
}

TEST_F(Nodes, RecordsAnotherNodeAddedComeIntoReach) {
  Node a, b;
  start(a, {});
  start(b, {"add"});
  b.type_until("A", "Character(s),10");
  b.type_until("Dan\r444\rLund\r", "press a key");
  b.type_until(" ", "ancel");
  b.type_until("S", "Record  4/4");
  // The first caller started with three records: Bottom, Next and Goto reach the fourth.
  a.type_until("B", "Record  4/4");
  EXPECT_TRUE(a.run.screen().contains("Lund")) << a.run.screen().text();
  a.type_until("T", "Record  1/4");
  a.type_until("G4\r", "Record  4/4");
  a.leave();
  b.leave();
}

TEST_F(Nodes, ASaveWaitsForAnotherProgramsLock) {
  Node a;
  start(a, {"edit"});
  LockHolder holder;
  ASSERT_TRUE(holder.start(table));
  a.edit_to_review(3, "Rome");
  a.type_until("S", "in use by another caller: waiting up to 30 seconds to save");
  EXPECT_EQ(read_file(table), before);
  holder.let_go();
  a.wait_output("Record SAVED!");
  a.run.settle();
  EXPECT_EQ(record(1), record_bytes(spec, {"Ann", "111", "Rome"}));
  a.leave();
}

// The BBS ends the door while its save waits: at once, in order, nothing written.
TEST_F(Nodes, AStopSignalEndsTheWaitForALock) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    ASSERT_TRUE(write_file(log, ""));
    Node a;
    start(a, {"edit"});
    LockHolder holder;
    ASSERT_TRUE(holder.start(table));
    a.edit_to_review(3, "Rome");
    a.type_until("S", "waiting up to 30 seconds to save");
    ASSERT_EQ(kill(a.run.pid, signal_number), 0);
    EXPECT_EQ(a.run.wait_exit(1000), 0) << "the door still waits for the lock";
    EXPECT_EQ(read_file(table), before);
    holder.let_go();
    EXPECT_EQ(read_file(table), before);
    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_EQ(lines.size(), 3u) << read_file(log);
    EXPECT_EQ(lines[2], "ROWLEX < Close CONTACTS.DBF (hang-up)");
  }
}

// A copy cut short: the header counts a million records, the file holds three.
TEST_F(Nodes, AHeaderCountingRecordsTheFileDoesNotHold) {
  TableSpec cut = spec;
  cut.record_count = 1000000;
  const std::string bytes = table_bytes(cut);
  ASSERT_TRUE(write_file(table, bytes));
  Node a;
  PtyOptions o;
  o.args = {"--user", "Test Caller", "--lines", "24", "--charset", "utf8", "--log", log, table, "add", "f"};
  o.cwd = dir.path;
  ASSERT_TRUE(a.run.start(o));
  ASSERT_TRUE(a.run.wait_for_text("Number of Records: 3")) << a.run.screen().text();
  a.type_until(" ", "Record  1/3");
  a.type_until("B", "Record  3/3");
  EXPECT_TRUE(a.run.screen().contains("Cat")) << a.run.screen().text();
  a.type_until("T", "Record  1/3");
  a.type_until("G500000\r", "Record  3/3");
  EXPECT_TRUE(a.run.screen().contains("Cat")) << a.run.screen().text();
  a.type_until("L1\r", "Turku");
  a.run.settle();
  Screen list = a.run.screen();
  EXPECT_LT(list.find_row("4 "), 0) << list.text();  // no phantom record 4
  a.type_until("n", "Record  3/3");
  a.type_until("FCat\r\r\r", "Found");
  EXPECT_TRUE(a.run.screen().contains("1 record(s)")) << a.run.screen().text();
  a.run.settle();
  a.type_until(" ", "Record  ");
  a.run.settle();
  a.type_until("I", "Number of Records: 3");
  a.type_until(" ", "Record  ");
  EXPECT_EQ(read_file(table), bytes) << "reading changed the file";
  a.type_until("A", "Character(s),10");
  a.type_until("Dan\r444\rLund\r", "press a key");
  a.type_until(" ", "ancel");
  a.type_until("S", "Record  4/4");
  a.leave();
  std::string after = read_file(table);
  std::string expected = table_bytes(spec);
  expected.pop_back();
  expected += record_bytes(spec, {"Dan", "444", "Lund"}) + "\x1a";
  expected.replace(4, 4, std::string("\x04\0\0\0", 4));
  expected.replace(1, 3, after.substr(1, 3));  // today's date
  EXPECT_EQ(after, expected);
  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_GE(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
  EXPECT_EQ(lines[1], "ROWLEX ! Header of CONTACTS.DBF counts 1000000 records, the file holds 3");
  EXPECT_EQ(lines[2], "ROWLEX > User: Test Caller");
}

// The header's date bytes today, as a change writes them.
std::string today_date_bytes() {
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  return std::string({char(t.tm_year & 0xFF), char(t.tm_mon + 1), char(t.tm_mday)});
}

// A confirmed Delete and Undelete date the header at once, while the session runs,
// and write nothing else of it.
TEST_F(Nodes, DeleteAndUndeleteDateTheHeaderAtOnce) {
  Node a;
  start(a, {"del"});
  a.type_until("D", "Not marked for Deletion");
  a.type_until("D", "Marked for Deletion!");
  a.type_until("B", "SURE?");
  a.type_until("Y", "Record  1/3");
  a.run.settle();
  std::string expected = before;
  expected.replace(1, 3, today_date_bytes());
  expected[CONTACTS_HEADER] = '*';
  EXPECT_EQ(read_file(table), expected);
  std::string marked_old_date = before;  // the old date again, the mark kept
  marked_old_date[CONTACTS_HEADER] = '*';
  ASSERT_TRUE(write_file(table, marked_old_date));
  a.type_until("D", "Marked for Deletion!");
  a.type_until("U", "Not marked for Deletion");
  a.type_until("B", "SURE?");
  a.type_until("Y", "Record  1/3");
  a.run.settle();
  expected[CONTACTS_HEADER] = ' ';
  EXPECT_EQ(read_file(table), expected);
  a.leave();
}

// Leaving after a change while another program holds the table's lock, for a moment
// or for long: with X the goodbye line stands whole within a few seconds, with a
// hang-up the door ends within one; the log says the session closed and nothing about
// a header, and the file holds the change and its date.
TEST_F(Nodes, LeavingBesideAnotherProgramsLock) {
  struct Case {
    const char *name;
    bool hang_up;
    int hold_ms;  // 0: held until the door has ended
  } cases[] = {{"X, a short hold", false, 5},
               {"X, a long hold", false, 0},
               {"hang-up, a short hold", true, 5},
               {"hang-up, a long hold", true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(table, before));
    ASSERT_TRUE(write_file(log, ""));
    Node a;
    start(a, {"edit"});
    a.edit_to_review(3, "Rome");
    a.type_until("S", "Record SAVED!");
    a.wait_output("\n--", "Record SAVED!");
    const std::string saved = read_file(table);
    LockHolder holder;
    ASSERT_TRUE(holder.start(table));
    const long long start_ms = monotonic_ms();
    if (c.hang_up) {
      ASSERT_EQ(kill(a.run.pid, SIGHUP), 0);
    } else {
      ASSERT_TRUE(a.run.send("X"));
    }
    if (c.hold_ms > 0) {
      usleep(useconds_t(c.hold_ms) * 1000);
      holder.let_go();
    }
    if (c.hang_up) {
      // Far below the 30 s a save waits for a lock, far above a slow machine's exit.
      EXPECT_GE(a.run.wait_exit(10000), 0) << "the door waited for the lock";
    } else {
      ASSERT_TRUE(a.run.wait_for_text("press a key..", 3000)) << a.run.screen().text();
      Screen bye = a.run.screen();
      const int row = bye.find_row(" elapsed time ");
      ASSERT_GE(row, 0) << bye.text();
      EXPECT_EQ(bye.row(row).rfind(" elapsed time ", 0), 0u) << bye.row(row);
      EXPECT_EQ(bye.row(row).find("waiting"), std::string::npos) << bye.row(row);
      ASSERT_TRUE(a.run.send(" "));
      EXPECT_EQ(a.run.wait_exit(2000), 0);
    }
    EXPECT_LT(monotonic_ms() - start_ms, 10000) << "the door waited for the lock";
    holder.let_go();
    EXPECT_EQ(read_file(table), saved);
    std::string expected = before;
    expected.replace(1, 3, today_date_bytes());
    expected.replace(CONTACTS_HEADER + 1 + 18, 8, "Rome    ");
    EXPECT_EQ(saved, expected);
    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("ROWLEX < Close CONTACTS.DBF") + (c.hang_up ? " (hang-up)" : ""));
    EXPECT_EQ(read_file(log).find("Header"), std::string::npos) << read_file(log);
  }
}

}  // namespace
