// Tables and helpers shared by the editing tests.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"

namespace edit_test {

// A table with one field of every type: NAME C 10, BORN D 8, PRICE N 8.2, OK L 1,
// NOTES M 10, and two records.
inline TableSpec people_spec() {
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {
      {"NAME", 'C', 10}, {"BORN", 'D', 8}, {"PRICE", 'N', 8, 2}, {"OK", 'L', 1}, {"NOTES", 'M', 10}};
  spec.records.push_back(record_bytes(spec, {"Alice", "19700101", "   12.50", "T", "0000000001"}));
  spec.records.push_back(record_bytes(spec, {"Bob", "19801231", "    3.00", "F", "0000000002"}));
  return spec;
}

// Keys that start an Add and answer every field of the people table.
inline const std::string ADD_BOB_ANSWERS =
    "A"
    "Bob\r"
    "96\r"
    "3\r"
    "5\r"
    "12.5\r"
    "y\r";
// The same, and the key that reaches the review.
inline const std::string ADD_BOB = ADD_BOB_ANSWERS + " ";

inline std::string write_table(const TempDir &dir, const std::string &name, const TableSpec &spec) {
  std::string path = dir.file(name);
  EXPECT_TRUE(write_file(path, table_bytes(spec)));
  return path;
}

// Today's local date as the table header stores it, and as eight digits.
inline void today(int *year, int *month, int *day) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  *year = local.tm_year + 1900;
  *month = local.tm_mon + 1;
  *day = local.tm_mday;
}

inline std::string today_digits() {
  int y, m, d;
  today(&y, &m, &d);
  char text[40];
  snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
  return text;
}

// The table layout with today as its header date, as a close after a change leaves it.
inline TableSpec dated_today(TableSpec spec) {
  int y, m, d;
  today(&y, &m, &d);
  spec.year = uint8_t((y - 1900) & 0xFF);
  spec.month = uint8_t(m);
  spec.day = uint8_t(d);
  return spec;
}

// Runs a session: a key for the Info pause, then keys. The caller hangs up when the
// keys run out, so the screen is what stood there at that moment.
inline SessionResult session(const std::vector<std::string> &words, const std::string &keys, int lines = 24,
                             DoorServices services = {}, int columns = 0) {
  SessionOptions opts;
  opts.lines = lines;
  opts.columns = columns;
  opts.services = services;
  SessionResult r = run_session(words, " " + keys, opts);
  EXPECT_EQ(r.status, 0) << "the door ended abnormally";
  return r;
}

// The screen as it stood right after the occurrence-th (from 1) appearance of needle
// in the bytes the caller received; an empty screen when it never appeared.
inline Screen screen_at(const std::string &output, const std::string &needle, int occurrence = 1,
                        int lines = 24, int columns = 80) {
  size_t at = std::string::npos;
  size_t from = 0;
  for (int i = 0; i < occurrence; ++i) {
    at = output.find(needle, from);
    if (at == std::string::npos) return render_screen("", lines, columns);
    from = at + 1;
  }
  return render_screen(output.substr(0, at + needle.size()), lines, columns);
}

// Every row of the screen leaves its last column free, so that the terminal wrapped
// nothing (it wraps only a row written to its end). The rows that reach it are named.
inline void expect_rows_fit(const Screen &s) {
  for (int r = 0; r < s.rows; ++r) {
    const Cell last = s.cell(r, s.cols - 1);
    EXPECT_TRUE(last.text == " " || last.text.empty())
        << "row " << r << " reaches the last column: " << s.row(r);
  }
}

inline int count_of(const std::string &text, const std::string &needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// The ruler drawn over a character field's answer of width columns.
inline std::string ruler(int width) {
  std::string line = "┌";
  for (int i = 0; i < width; ++i) line += "─";
  return line + "┐";
}

}  // namespace edit_test
