#include "support/dbfread.h"

#include <gtest/gtest.h>

#include <cstdio>

std::vector<std::string> dbfread_records(const std::string &path) {
  std::string command =
      std::string(ROWLEX_PYTHON3) + " " ROWLEX_SOURCE_DIR "/tests/e2e/dbf_values.py '" + path + "'";
  std::vector<std::string> lines;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string out;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0) << out;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}
