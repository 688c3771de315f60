#include "support/memo_tables.h"

#include <cstdio>

namespace memo_tables {

std::string unhex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

bool run_script(const std::string &mode, const std::string &argument, std::string *out) {
  std::string command = std::string(ROWLEX_PYTHON3) + " " ROWLEX_SOURCE_DIR "/tests/table/memo_tables.py " +
                        mode + " '" + argument + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out->append(chunk, got);
  return pclose(pipe) == 0;
}

}  // namespace memo_tables
