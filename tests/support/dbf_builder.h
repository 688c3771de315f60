// Builds small dBASE III tables byte by byte for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
  // Descriptor bytes 12..15, reserved in dBASE III; some writers keep the field's
  // place in the record there, others leave bytes of their own.
  uint32_t address = 0;
  uint8_t flags = 0;  // descriptor byte 18: Visual FoxPro's field flags
};

struct TableSpec {
  std::vector<FieldSpec> fields;
  // Each record: the deletion flag followed by the fields' bytes back to back
  // (use record_bytes to build one from values).
  std::vector<std::string> records;
  uint8_t version = 0x03;
  uint8_t year = 96, month = 3, day = 15;
  bool end_mark = true;
  int64_t record_count = -1;  // header count; -1 means records.size()
  int header_length = -1;     // -1 means computed
  int record_length = -1;     // -1 means computed
};

// The values are padded with spaces (or cut) to their field lengths.
std::string record_bytes(const TableSpec &spec, const std::vector<std::string> &values, char flag = ' ');
std::string table_bytes(const TableSpec &spec);
// Writes the bytes to path; returns false on failure.
bool write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);
// The lines of text, without their LF; a last line without one counts too.
std::vector<std::string> lines_of(const std::string &text);

// A fresh temporary directory, removed with its files when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string path;
  std::string file(const std::string &name) const { return path + "/" + name; }
};

// Copies a table of the shared corpus into dir; returns "" when the corpus is absent.
// A test that needs it then skips with CORPUS_ABSENT, the words scripts/test counts.
std::string corpus_copy(const TempDir &dir, const std::string &name);
inline constexpr const char *CORPUS_ABSENT =
    "corpus absent: no tables of other programs at " ROWLEX_CORPUS_DIR;
