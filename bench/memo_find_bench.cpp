// Find in all fields of a table with memos: 100,000 records, each with a memo of
// 1 KiB in a dBASE III memo file, searched for a text no record holds (so that
// every memo is read whole), against the floor of reading the table and the memo
// file once, sequentially.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "search/find.h"
#include "table/dbf.h"
#include "table/dbf_memo.h"

namespace {

constexpr uint32_t MEMO_RECORDS = 100000;
constexpr size_t MEMO_BYTES = 1024;

struct MemoBench {
  std::string dir, table_path, memo_path;
  DbfTable table{};
  DbfMemo memo{};
  bool ready = false;
};

void remove_memo_bench();

void put_le(std::string &s, size_t at, uint32_t v, int bytes) {
  for (int b = 0; b < bytes; b++) s[at + size_t(b)] = char((v >> (8 * b)) & 0xFF);
}

// The table (NAME C 20, NOTES M 10) and its memo file, written by hand.
bool write_memo_tables(const MemoBench &t) {
  const uint32_t record_length = 1 + 20 + 10;
  std::string header(32 + 2 * 32 + 1, '\0');
  header[0] = char(0x83);
  header[1] = 124, header[2] = 5, header[3] = 17;
  put_le(header, 4, MEMO_RECORDS, 4);
  put_le(header, 8, uint32_t(header.size()), 2);
  put_le(header, 10, record_length, 2);
  const struct {
    const char *name;
    char type;
    uint8_t length;
  } fields[] = {{"NAME", 'C', 20}, {"NOTES", 'M', 10}};
  for (int f = 0; f < 2; f++) {
    memcpy(&header[size_t(32 + 32 * f)], fields[f].name, strlen(fields[f].name));
    header[size_t(32 + 32 * f + 11)] = fields[f].type;
    header[size_t(32 + 32 * f + 16)] = char(fields[f].length);
  }
  header.back() = 0x0D;
  FILE *dbf = fopen(t.table_path.c_str(), "wb");
  FILE *dbt = fopen(t.memo_path.c_str(), "wb");
  if (!dbf || !dbt) return false;
  bool ok = fwrite(header.data(), 1, header.size(), dbf) == header.size();
  const size_t blocks = (MEMO_BYTES + 2 + 511) / 512;
  std::string memo_header(512, '\0');
  put_le(memo_header, 0, uint32_t(1 + blocks * MEMO_RECORDS), 4);
  ok = ok && fwrite(memo_header.data(), 1, 512, dbt) == 512;
  std::string memo(blocks * 512, '\0');
  for (size_t i = 0; i < MEMO_BYTES; i++) memo[i] = "abcdefgh ijklmnop qrstuvw\r\n"[i % 27];
  memo[MEMO_BYTES] = memo[MEMO_BYTES + 1] = 0x1A;
  for (uint32_t r = 0; r < MEMO_RECORDS && ok; r++) {
    char record[64];
    snprintf(record, sizeof record, " Name %-15u%10u", r, uint32_t(1 + blocks * r));
    ok = fwrite(record, 1, record_length, dbf) == record_length &&
         fwrite(memo.data(), 1, memo.size(), dbt) == memo.size();
  }
  ok = ok && fputc(0x1A, dbf) != EOF;
  return fclose(dbf) == 0 && fclose(dbt) == 0 && ok;
}

MemoBench &memo_bench() {
  static MemoBench t;
  if (t.ready || !t.dir.empty()) return t;
  char dir[] = "/tmp/rowlex-memo-bench-XXXXXX";
  if (!mkdtemp(dir)) return t;
  t.dir = dir;
  t.table_path = t.dir + "/MEMOS.DBF";
  t.memo_path = t.dir + "/MEMOS.DBT";
  atexit(remove_memo_bench);
  if (!write_memo_tables(t)) return t;
  snprintf(t.table.name, sizeof t.table.name, "%s", t.table_path.c_str());
  t.ready = dbf_open(&t.table) == DBF_OK && t.table.header.record_count == MEMO_RECORDS &&
            dbf_memo_open_for(&t.memo, &t.table) == DBF_OK;
  return t;
}

void remove_memo_bench() {
  MemoBench &t = memo_bench();
  dbf_memo_close(&t.memo);
  dbf_close(&t.table);
  unlink(t.table_path.c_str());
  unlink(t.memo_path.c_str());
  rmdir(t.dir.c_str());
}

// Every byte of both files read once, in 1 MiB reads: the floor a search stands on.
void BM_memo_read_floor(benchmark::State &state) {
  MemoBench &t = memo_bench();
  if (!t.ready) return state.SkipWithError("no memo bench table");
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    long total = 0;
    for (const std::string *path : {&t.table_path, &t.memo_path}) {
      int fd = open(path->c_str(), O_RDONLY);
      ssize_t got;
      while ((got = read(fd, buffer.data(), buffer.size())) > 0) total += got;
      close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_memo_read_floor)->Unit(benchmark::kMillisecond);

// Find's matcher over every record, its memo read through the memo layer.
void BM_memo_find_all_fields(benchmark::State &state) {
  MemoBench &t = memo_bench();
  if (!t.ready) return state.SkipWithError("no memo bench table");
  FindScan scan;
  find_scan_prepare(&scan, &t.table, 1, int16_t(t.table.field_count), "zzqx", &t.memo);
  int16_t matches[2];
  for (auto _ : state) {
    long found = 0;
    for (uint32_t r = 1; r <= MEMO_RECORDS; ++r) {
      if (dbf_read_record(&t.table, r) != DBF_OK) return state.SkipWithError("read failed");
      found += find_scan_record(&scan, t.table.record, matches);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * MEMO_RECORDS);
}
BENCHMARK(BM_memo_find_all_fields)->Unit(benchmark::kMillisecond);

}  // namespace
