// The real door while another program replaces its files under it (a copy renamed
// over the table or its memo file, as a restore, rsync or an editor does): every
// confirmed save reaches the file the path names, read back by python3-dbfread; a
// replacement that is another table is refused, told and logged, and browsing goes on.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbfread.h"
#include "support/dbf_builder.h"
#include "support/door_log.h"
#include "support/pty_run.h"

namespace {

// NAME C 10, NOTES M 10: two records, each with a memo in the dBASE III memo file.
TableSpec notes_spec() {
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 10}};
  spec.records = {record_bytes(spec, {"Ann", "         1"}), record_bytes(spec, {"Ben", "         2"})};
  return spec;
}

std::string dbase3_memos(const std::vector<std::string> &texts) {
  std::string out(512, '\0');
  const uint32_t next = uint32_t(texts.size() + 1);
  for (int i = 0; i < 4; i++) out[size_t(i)] = char(next >> (8 * i));
  for (const std::string &t : texts) {
    std::string block = t + "\x1a\x1a";
    block.resize((block.size() + 511) / 512 * 512, '\0');
    out += block;
  }
  return out;
}


struct ReplacedFiles : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("T.DBF");
  std::string memo = dir.file("T.DBT");
  std::string log = dir.file("bbs.log");
  PtyRun run;

  void SetUp() override {
    ASSERT_TRUE(write_file(table, table_bytes(notes_spec())));
    ASSERT_TRUE(write_file(memo, dbase3_memos({"First note", "Second note"})));
    PtyOptions o;
    o.args = {"--user", "Test Caller", "--lines", "24",  "--charset", "utf8",
              "--log",  log,           table,     "add", "edit"};
    o.cwd = dir.path;
    ASSERT_TRUE(run.start(o));
    ASSERT_TRUE(run.wait_for_text("ROWLEX 1.1")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    ASSERT_TRUE(run.wait_for_text("Record  1/2")) << run.screen().text();
  }

  // Another program's copy of path, with bytes, renamed over it.
  void replace(const std::string &path, const std::string &bytes) {
    const std::string copy = path + ".new";
    ASSERT_TRUE(write_file(copy, bytes));
    ASSERT_EQ(rename(copy.c_str(), path.c_str()), 0);
  }

  // Keys, then the notice they end with.
  void save(const std::string &keys, const std::string &notice) {
    ASSERT_TRUE(run.send(keys));
    ASSERT_TRUE(run.wait_for_text(notice)) << run.screen().text();
  }

  void leave() {
    ASSERT_TRUE(run.send("X"));
    ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
  }
};

TEST_F(ReplacedFiles, SavesGoIntoTheFilesThePathsNameNow) {
  // The table replaced by a copy in which another program changed record 2.
  TableSpec other = notes_spec();
  other.records[1] = record_bytes(other, {"Bea", "         2"});
  replace(table, table_bytes(other));
  save("E1\r\x19Zed\rS", "Record SAVED!");
  ASSERT_TRUE(run.wait_for_text("Record  1/2")) << run.screen().text();
  std::vector<std::string> records = dbfread_records(table);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "Zed\tFirst note");
  EXPECT_EQ(records[1], "Bea\tSecond note");  // the other program's change stays

  // The memo file replaced by a copy, then a memo saved.
  replace(memo, dbase3_memos({"First note", "Second note"}));
  save(
      "E2\r"
      "Added line\r"
      "\r"
      "S"
      "S",
      "Record SAVED!");
  ASSERT_TRUE(run.wait_for_text("Record  1/2")) << run.screen().text();
  // The memo line shows the text as the new file holds it.
  ASSERT_TRUE(run.wait_for_text("First note Added line")) << run.screen().text();

  // Both replaced again; an Add with its memo.
  replace(table, read_file(table));
  replace(memo, read_file(memo));
  save(
      "A"
      "New\r"
      "Its own note\r"
      "\r"
      "S"
      " "
      "S",
      "Record SAVED!");
  ASSERT_TRUE(run.wait_for_text("Record  3/3")) << run.screen().text();
  records = dbfread_records(table);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], "Zed\tFirst note Added line");
  EXPECT_EQ(records[1], "Bea\tSecond note");
  EXPECT_EQ(records[2], "New\tIts own note");
  leave();
  std::vector<std::string> lines = log_texts(read_file(log));
  std::vector<std::string> changes;
  for (const std::string &l : lines)
    if (l.find(" Rec ") != std::string::npos || l.find(" not saved") != std::string::npos)
      changes.push_back(l);
  EXPECT_EQ(changes, (std::vector<std::string>{"ROWLEX ! Rec 1 EDITed", "ROWLEX ! Rec 1 EDITed",
                                               "ROWLEX + Rec 3 ADDed"}))
      << read_file(log);
}

TEST_F(ReplacedFiles, AnotherTableInItsPlaceIsRefusedAndBrowsingGoesOn) {
  TableSpec stranger;
  stranger.fields = {{"NAME", 'C', 10}, {"CITY", 'C', 10}};
  stranger.records = {record_bytes(stranger, {"Ann", "Rome"})};
  const std::string bytes = table_bytes(stranger);
  replace(table, bytes);
  ASSERT_TRUE(run.send("E1\r\x19Zed\rS"));
  ASSERT_TRUE(run.wait_for_text("Table replaced by another! Record NOT saved!")) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  // The door goes on with the table it has open: its record and its memo.
  ASSERT_TRUE(run.wait_for_text("First note")) << run.screen().text();
  ASSERT_TRUE(run.send("N"));
  ASSERT_TRUE(run.wait_for_text("Second note")) << run.screen().text();
  // An Add is refused the same way.
  ASSERT_TRUE(
      run.send("A"
               "New\r"
               "Its note\r"
               "\r"
               "S"
               " "
               "S"));
  ASSERT_TRUE(run.wait_for_text("Table replaced by another! Record NOT saved!")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  2/2")) << run.screen().text();
  leave();
  EXPECT_EQ(read_file(table), bytes);
  const std::string logged = read_file(log);
  EXPECT_NE(logged.find("ROWLEX ! Rec 1 EDIT not saved: the table was replaced by another file\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(
      logged.find("ROWLEX ! ADD not saved (with its memo text): the table was replaced by another file\n"),
      std::string::npos)
      << logged;
  EXPECT_EQ(logged.find("EDITed"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("ADDed"), std::string::npos) << logged;
}

// A copy holding fewer records renamed over the table: a change of a record the new
// file does not hold is told as that, not as a write error, and logged so.
TEST_F(ReplacedFiles, ARecordTheNewFileLacksIsToldAsGone) {
  ASSERT_TRUE(run.send("N"));
  ASSERT_TRUE(run.wait_for_text("Record  2/2")) << run.screen().text();
  TableSpec shorter = notes_spec();
  shorter.records.pop_back();
  const std::string bytes = table_bytes(shorter);
  replace(table, bytes);
  ASSERT_TRUE(run.send("E1\r\x19Zed\rS"));
  ASSERT_TRUE(run.wait_for_text("The table no longer holds this record! Record NOT saved!"))
      << run.screen().text();
  EXPECT_FALSE(run.screen().contains("Write error")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  leave();
  EXPECT_EQ(read_file(table), bytes);
  const std::string logged = read_file(log);
  EXPECT_NE(logged.find("ROWLEX ! Rec 2 EDIT not saved: the file no longer holds the record\n"),
            std::string::npos)
      << logged;
}

}  // namespace
