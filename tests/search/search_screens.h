// Shared pieces of the Find and List screen tests: tables, sessions and what the
// caller sees at the moment the keys run out.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"

// The key that leaves the start-up screen; the record view of record 1 follows.
inline const std::string START = " ";

// A table of character fields of length 10 named as given; each record lists its
// values in field order.
inline std::string make_table(const TempDir &dir, const std::vector<std::string> &names,
                              const std::vector<std::vector<std::string>> &records,
                              const std::string &file = "T.DBF") {
  TableSpec spec;
  for (const auto &n : names) spec.fields.push_back({n, 'C', 10});
  for (const auto &r : records) spec.records.push_back(record_bytes(spec, r));
  std::string path = dir.file(file);
  EXPECT_TRUE(write_file(path, table_bytes(spec)));
  return path;
}

// Keys typed while Find scans: each waits until the door waits for a key, so the
// scan's look for a waiting key does not take it. Without this a key typed ahead
// cancels the scan at the next record, as it would for a real caller.
inline std::string paused(const std::string &keys) {
  std::string out;
  for (char ch : keys) {
    out += '\0';
    out += ch;
  }
  return out;
}

struct Seen {
  SessionResult result;
  Screen screen;
};

// Runs the door on the table with the keys (after the start-up key) and renders
// what the caller's terminal shows when the keys have run out. A scan under way when
// they run out goes on to its end (or its next prompt) before the caller hangs up.
inline Seen run_keys(const std::string &path, const std::string &keys, int lines = 24,
                     const std::vector<std::string> &words = {}, int columns = 0) {
  std::vector<std::string> all = {path};
  all.insert(all.end(), words.begin(), words.end());
  SessionOptions options;
  options.lines = lines;
  options.columns = columns;
  Seen seen;
  seen.result = run_session(all, START + keys + std::string(1, '\0'), options);
  EXPECT_FALSE(seen.result.timed_out);
  seen.screen = render_screen(seen.result.output, lines, columns > 0 ? columns : 80);
  return seen;
}

// The number of times needle occurs in text.
inline int count_of(const std::string &text, const std::string &needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The output after the last occurrence of marker ("" when it does not occur).
inline std::string after_last(const std::string &text, const std::string &marker) {
  size_t at = text.rfind(marker);
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}
