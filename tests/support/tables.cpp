#include "support/tables.h"

std::string make_grid_table(const TempDir &dir, const std::string &name, int fields, int records) {
  TableSpec spec;
  for (int i = 1; i <= fields; i++) spec.fields.push_back({"F" + std::to_string(i), 'C', 10});
  for (int r = 1; r <= records; r++) {
    std::vector<std::string> values;
    for (int i = 1; i <= fields; i++) values.push_back("R" + std::to_string(r) + "F" + std::to_string(i));
    spec.records.push_back(record_bytes(spec, values));
  }
  std::string path = dir.file(name);
  write_file(path, table_bytes(spec));
  return path;
}

std::string make_memo_grid_table(const TempDir &dir, const std::string &name, int records) {
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"F1", 'C', 10}, {"F2", 'C', 10}, {"NOTES", 'M', 10}};
  for (int r = 1; r <= records; r++) {
    const std::string row = "R" + std::to_string(r);
    spec.records.push_back(record_bytes(spec, {row + "F1", row + "F2", ""}));
  }
  std::string path = dir.file(name);
  write_file(path, table_bytes(spec));
  // An empty memo file beside it: its header alone, the next free block 1.
  std::string memo(512, '\0');
  memo[0] = 1;
  const size_t dot = name.rfind('.');
  write_file(dir.file(name.substr(0, dot) + ".DBT"), memo);
  return path;
}
