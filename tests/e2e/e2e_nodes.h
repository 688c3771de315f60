// Helpers of the tests with several nodes on one table: a door in a pseudo-terminal
// with its log, another program holding a lock on the table, and the log's texts.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/door_log.h"
#include "support/lock_holder.h"
#include "support/pty_run.h"

namespace e2e_nodes {

// NAME C 10, PHONE C 8, CITY C 8: record length 27, header length 129.
inline TableSpec contacts_spec() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 10}, {"PHONE", 'C', 8}, {"CITY", 'C', 8}};
  spec.records = {record_bytes(spec, {"Ann", "111", "Oslo"}), record_bytes(spec, {"Ben", "222", "Bergen"}),
                  record_bytes(spec, {"Cat", "333", "Turku"})};
  return spec;
}
constexpr size_t CONTACTS_HEADER = 129, CONTACTS_RECORD = 27;

// Record n (from 1) of the contacts table as the file holds it.
inline std::string contacts_record(const std::string &bytes, int n) {
  return bytes.substr(CONTACTS_HEADER + size_t(n - 1) * CONTACTS_RECORD, CONTACTS_RECORD);
}

// One node: the door in a pseudo-terminal on the table, logging to log.
struct Node {
  PtyRun run;

  void start(const std::string &table, const std::string &log, const std::string &cwd,
             const std::vector<std::string> &words, const std::string &user = "Test Caller") {
    PtyOptions o;
    o.args = {"--user", user, "--lines", "24", "--charset", "utf8", "--log", log, table};
    o.args.insert(o.args.end(), words.begin(), words.end());
    o.cwd = cwd;
    ASSERT_TRUE(run.start(o));
    ASSERT_TRUE(run.wait_for_text("ROWLEX 1.1")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    ASSERT_TRUE(run.wait_for_text("Record  1/")) << run.screen().text();
  }
  // Types keys, then waits for text on the screen.
  void type_until(const std::string &keys, const std::string &text) {
    ASSERT_TRUE(run.send(keys));
    ASSERT_TRUE(run.wait_for_text(text)) << "waiting for \"" << text << "\" after \"" << keys << "\"\n"
                                         << run.screen().text();
  }
  // Waits for text among the bytes received (a notice the next screen soon clears).
  // With after, only what came after the first after counts.
  void wait_output(const std::string &text, const std::string &after = "", int timeout_ms = 5000) {
    auto seen = [&] {
      size_t from = after.empty() ? 0 : run.output().find(after);
      return from != std::string::npos && run.output().find(text, from) != std::string::npos;
    };
    ASSERT_TRUE(run.wait_for([&](const Screen &) { return seen(); }, timeout_ms))
        << "waiting for \"" << text << "\"\n"
        << run.screen().text();
  }
  // Edits field n of the current record to value and stops at the Save choice.
  void edit_to_review(int n, const std::string &value) {
    type_until("E", "Enter fieldnumber to edit:");
    type_until(std::to_string(n) + "\r", "Character(s)");
    type_until("\x19" + value + "\r", "ancel");  // Ctrl-Y empties the line the value starts on
  }
  void leave() {
    type_until("X", "press a key..");
    ASSERT_TRUE(run.send(" "));
    EXPECT_EQ(run.wait_exit(), 0);
  }
};

}  // namespace e2e_nodes
