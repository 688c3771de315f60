#include "support/dbf_builder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string record_bytes(const TableSpec &spec, const std::vector<std::string> &values, char flag) {
  std::string out(1, flag);
  for (size_t i = 0; i < spec.fields.size(); i++) {
    std::string v = i < values.size() ? values[i] : std::string();
    v.resize(spec.fields[i].length, ' ');
    out += v;
  }
  return out;
}

static void put16(std::string &s, size_t at, uint32_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}

std::string table_bytes(const TableSpec &spec) {
  int header_length = spec.header_length >= 0 ? spec.header_length : int(32 + 32 * spec.fields.size() + 1);
  int record_length = 1;
  for (const auto &f : spec.fields) record_length += f.length;
  if (spec.record_length >= 0) record_length = spec.record_length;
  uint32_t count = spec.record_count >= 0 ? uint32_t(spec.record_count) : uint32_t(spec.records.size());

  std::string out(32, '\0');
  out[0] = char(spec.version);
  out[1] = char(spec.year);
  out[2] = char(spec.month);
  out[3] = char(spec.day);
  put16(out, 4, count & 0xFFFF);
  put16(out, 6, count >> 16);
  put16(out, 8, uint32_t(header_length));
  put16(out, 10, uint32_t(record_length));
  for (const auto &f : spec.fields) {
    std::string d(32, '\0');
    for (size_t i = 0; i < f.name.size() && i < 11; i++) d[i] = f.name[i];
    d[11] = f.type;
    for (int i = 0; i < 4; i++) d[12 + i] = char(f.address >> (8 * i));
    d[16] = char(f.length & 0xFF);
    d[17] = char(f.decimals);
    d[18] = char(f.flags);
    out += d;
  }
  out += '\r';
  // An explicit header_length may leave a gap (or cut the descriptors short).
  if (int(out.size()) < header_length) out.resize(header_length, '\0');
  if (int(out.size()) > header_length && spec.header_length >= 0) out.resize(header_length);
  for (const auto &r : spec.records) out += r;
  if (spec.end_mark) out += '\x1a';
  return out;
}

bool write_file(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/rowlex-test-XXXXXX";
  char *p = mkdtemp(tmpl);
  path = p ? p : "/tmp";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (path != "/tmp") std::filesystem::remove_all(path, ec);
}

std::string corpus_copy(const TempDir &dir, const std::string &name) {
  std::string from = std::string(ROWLEX_CORPUS_DIR) + "/" + name;
  std::error_code ec;
  if (!std::filesystem::exists(from, ec)) return "";
  std::string to = dir.file(name);
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return ec ? "" : to;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
