// The real door in a pseudo-terminal: a record the caller has seen saved is in the
// file even when the door is killed at once, and several doors adding to one table
// at the same moment lose nothing.
#include <signal.h>

#include <barrier>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "support/pty_run.h"

namespace {

using namespace edit_test;

constexpr int WAIT_MS = 30000;

TableSpec names_spec() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"TOWN", 'C', 8}};
  spec.records.push_back(record_bytes(spec, {"seed", "here"}));
  return spec;
}

PtyOptions door(const std::string &table, const std::string &log, const std::string &user,
                const std::string &right) {
  PtyOptions o;
  o.args = {"--user", user, "--lines", "24", "--log", log, "--charset", "utf8", table, right};
  return o;
}

uint32_t header_count(const std::string &bytes) {
  if (bytes.size() < 8) return 0;
  auto b = [&](int i) { return uint32_t(uint8_t(bytes[i])); };
  return b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24;
}

// Start-up screen, then a key to the first record.
void open_door(PtyRun &run, const PtyOptions &o) {
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("press a key", WAIT_MS)) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/", WAIT_MS)) << run.screen().text();
}

void kill_now(PtyRun &run) {
  ASSERT_EQ(kill(run.pid, SIGKILL), 0);
  EXPECT_EQ(run.wait_exit(WAIT_MS), 128 + SIGKILL);
}

TEST(Durability, AddedRecordSurvivesAKillRightAfterSaved) {
  TempDir dir;
  TableSpec spec = names_spec();
  std::string table = write_table(dir, "NAMES.DBF", spec);
  PtyRun run;
  open_door(run, door(table, dir.file("bbs.log"), "Killed Caller", "add"));
  ASSERT_TRUE(run.send("A"));
  ASSERT_TRUE(run.wait_for_text("Character(s),10", WAIT_MS));
  ASSERT_TRUE(run.send("Zed\r"));
  ASSERT_TRUE(run.wait_for_text("Character(s),8", WAIT_MS));
  ASSERT_TRUE(run.send("There\r"));
  ASSERT_TRUE(run.wait_for_text("press a key", WAIT_MS));
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("ancel", WAIT_MS));
  ASSERT_TRUE(run.send("S"));
  ASSERT_TRUE(run.wait_for_text("Record SAVED!", WAIT_MS)) << run.screen().text();
  kill_now(run);

  // The close never ran; the record, its end mark, the new count and today's date are
  // there all the same.
  TableSpec after = dated_today(spec);
  after.records.push_back(record_bytes(spec, {"Zed", "There"}));
  std::string bytes = read_file(table);
  EXPECT_EQ(header_count(bytes), 2u);
  EXPECT_EQ(bytes, table_bytes(after));
}

TEST(Durability, EditedRecordSurvivesAKillRightAfterSaved) {
  TempDir dir;
  TableSpec spec = names_spec();
  std::string table = write_table(dir, "NAMES.DBF", spec);
  PtyRun run;
  open_door(run, door(table, dir.file("bbs.log"), "Killed Caller", "edit"));
  ASSERT_TRUE(run.send("E"));
  ASSERT_TRUE(run.wait_for_text("Enter fieldnumber to edit:", WAIT_MS));
  ASSERT_TRUE(run.send("2\r"));
  ASSERT_TRUE(run.wait_for_text("Character(s),8", WAIT_MS));
  ASSERT_TRUE(
      run.send("\x19"
               "Away\r"));
  ASSERT_TRUE(run.wait_for_text("ancel", WAIT_MS));
  ASSERT_TRUE(run.send("S"));
  ASSERT_TRUE(run.wait_for_text("Record SAVED!", WAIT_MS)) << run.screen().text();
  kill_now(run);

  TableSpec after = dated_today(spec);
  after.records[0] = record_bytes(spec, {"seed", "Away"});
  EXPECT_EQ(read_file(table), table_bytes(after));
}

TEST(Durability, ConfirmedDeleteSurvivesAKillRightAfter) {
  TempDir dir;
  TableSpec spec = names_spec();
  std::string table = write_table(dir, "NAMES.DBF", spec);
  PtyRun run;
  open_door(run, door(table, dir.file("bbs.log"), "Killed Caller", "del"));
  ASSERT_TRUE(run.send("D"));
  ASSERT_TRUE(run.wait_for_text("Not marked for Deletion", WAIT_MS));
  ASSERT_TRUE(run.send("DB"));
  ASSERT_TRUE(run.wait_for_text("SURE?", WAIT_MS));
  ASSERT_TRUE(run.send("Y"));
  // Back in the record view: the menu line has gone.
  ASSERT_TRUE(
      run.wait_for([](const Screen &s) { return !s.contains("SURE?") && s.contains("-EOF-"); }, WAIT_MS));
  kill_now(run);

  std::string bytes = read_file(table);
  ASSERT_GT(bytes.size(), size_t(32 + 64 + 1));
  EXPECT_EQ(bytes[32 + 64 + 1], '*');
  EXPECT_EQ(header_count(bytes), 1u);
}

// ---- Several nodes ----------------------------------------------------------

constexpr int ADDS_PER_NODE = 3;

struct NodeResult {
  bool ok = false;
  std::string error;
  std::map<std::string, uint32_t> shown;  // name -> record number its view showed
};

// One caller adding ADDS_PER_NODE records. All nodes press S for their first record
// at the same moment.
void run_node(int node, const std::string &table, const std::string &log, std::barrier<> &first_save,
              NodeResult &result) {
  bool at_barrier = false;
  auto fail = [&](const std::string &what, PtyRun &run) {
    result.error = "node " + std::to_string(node) + ": " + what + "\n" + run.screen().text();
    if (!at_barrier) first_save.arrive_and_drop();
  };
  PtyRun run;
  PtyOptions o = door(table, log, "Node " + std::to_string(node), "add");
  if (!run.start(o)) return fail("start", run);
  if (!run.wait_for_text("press a key", WAIT_MS)) return fail("start-up screen", run);
  run.send(" ");
  if (!run.wait_for_text("Record  1/", WAIT_MS)) return fail("first record", run);
  for (int j = 0; j < ADDS_PER_NODE; ++j) {
    std::string name = "N" + std::to_string(node) + "R" + std::to_string(j);
    run.send("A");
    if (!run.wait_for_text("Character(s),10", WAIT_MS)) return fail("first field", run);
    run.send(name + "\r");
    if (!run.wait_for_text("Character(s),8", WAIT_MS)) return fail("second field", run);
    run.send("node\r");
    if (!run.wait_for_text("press a key", WAIT_MS)) return fail("pause", run);
    run.send(" ");
    if (!run.wait_for_text("ancel", WAIT_MS)) return fail("review", run);
    if (j == 0) {
      at_barrier = true;
      first_save.arrive_and_wait();
    }
    run.send("S");
    if (!run.wait_for_text("Record SAVED!", WAIT_MS)) return fail("saved", run);
    // The view of the new record, the last one the file holds.
    if (!run.wait_for([&](const Screen &s) { return s.contains("-EOF-") && s.contains(name); }, WAIT_MS))
      return fail("view of the new record", run);
    Screen s = run.screen();
    std::string header = s.row(s.find_row("Record  "));
    result.shown[name] = uint32_t(std::stoul(header.substr(8)));
  }
  run.send("X");
  if (!run.wait_for_text("press a key..", WAIT_MS)) return fail("leaving", run);
  run.send(" ");
  if (run.wait_exit(WAIT_MS) != 0) return fail("exit status", run);
  result.ok = true;
}

class SeveralNodes : public ::testing::TestWithParam<int> {};

TEST_P(SeveralNodes, EveryAddedRecordIsThereExactlyOnce) {
  const int nodes = GetParam();
  TempDir dir;
  TableSpec spec = names_spec();
  std::string table = write_table(dir, "NAMES.DBF", spec);
  std::string log = dir.file("bbs.log");

  std::barrier<> first_save(nodes);
  std::vector<NodeResult> results(nodes);
  std::vector<std::thread> threads;
  for (int n = 0; n < nodes; ++n)
    threads.emplace_back(run_node, n, table, log, std::ref(first_save), std::ref(results[n]));
  for (auto &t : threads) t.join();
  for (const NodeResult &r : results) ASSERT_TRUE(r.ok) << r.error;

  const uint32_t total = 1 + uint32_t(nodes * ADDS_PER_NODE);
  std::string bytes = read_file(table);
  EXPECT_EQ(header_count(bytes), total);
  const size_t header = 32 + 2 * 32 + 1, length = 1 + 10 + 8;
  // Every record is whole, the file ends in one end mark right behind the last.
  ASSERT_EQ(bytes.size(), header + total * length + 1);
  EXPECT_EQ(bytes.back(), '\x1a');
  // The header is dated today by the closes and counts them all; the seed is unchanged.
  TableSpec counted = dated_today(spec);
  counted.record_count = total;
  EXPECT_EQ(bytes.substr(0, header + length), table_bytes(counted).substr(0, header + length));

  std::map<std::string, int> seen;
  for (uint32_t n = 2; n <= total; ++n) {
    std::string record = bytes.substr(header + (n - 1) * length, length);
    std::string name = record.substr(1, 10);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_EQ(record, record_bytes(spec, {name, "node"})) << "record " << n;
    ++seen[name];
    // The view after the save showed the record the door appended.
    for (const NodeResult &r : results) {
      auto it = r.shown.find(name);
      if (it != r.shown.end()) {
        EXPECT_EQ(it->second, n) << name;
      }
    }
  }
  for (int node = 0; node < nodes; ++node) {
    for (int j = 0; j < ADDS_PER_NODE; ++j) {
      std::string name = "N" + std::to_string(node) + "R" + std::to_string(j);
      EXPECT_EQ(seen[name], 1) << name;
    }
  }
  // One log line per record, each with its own number.
  std::string log_text = read_file(log);
  for (uint32_t n = 2; n <= total; ++n)
    EXPECT_EQ(count_of(log_text, "ROWLEX + Rec " + std::to_string(n) + " ADDed\n"), 1) << n;
}

INSTANTIATE_TEST_SUITE_P(Nodes, SeveralNodes, ::testing::Values(2, 4, 8));

}  // namespace
