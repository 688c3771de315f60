#include "support/tables.h"

std::string make_grid_table(const TempDir &dir, const std::string &name, int fields,
                            int records) {
  TableSpec spec;
  for (int i = 1; i <= fields; i++) spec.fields.push_back({"F" + std::to_string(i), 'C', 10});
  for (int r = 1; r <= records; r++) {
    std::vector<std::string> values;
    for (int i = 1; i <= fields; i++)
      values.push_back("R" + std::to_string(r) + "F" + std::to_string(i));
    spec.records.push_back(record_bytes(spec, values));
  }
  std::string path = dir.file(name);
  write_file(path, table_bytes(spec));
  return path;
}
