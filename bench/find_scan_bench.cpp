// Find's scan measured in-process, per record, on a table of the benchmark layout
// written by rowlex-gen: the matcher alone (record by record, and over whole blocks in
// both filter forms), the plain way of fetching and formatting every field for
// comparison, the scan loop as Find runs it (blocks read, spinner and key test, match),
// and the whole command through the scripted host. The table is removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/host_start.h"
#include "screen/host_services.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/session.h"
#include "screen/value_display.h"
#include "search/find.h"
#include "search/search.h"

namespace {

constexpr uint32_t RECORDS = 100000;

// The generator lies next to this program.
std::string generator_path() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "rowlex-gen";
  self[n] = '\0';
  std::string path(self);
  return path.substr(0, path.rfind('/') + 1) + "rowlex-gen";
}

struct BenchTable {
  std::string dir;
  std::string path;
  DbfTable table{};
  bool ready = false;
};

void remove_bench_table();

// The table, written and opened once for all benchmarks.
BenchTable &bench_table() {
  static BenchTable t;
  if (t.ready || !t.path.empty()) return t;
  char dir[] = "/tmp/rowlex-bench-XXXXXX";
  if (!mkdtemp(dir)) return t;
  t.dir = dir;
  t.path = std::string(dir) + "/BENCH.DBF";
  atexit(remove_bench_table);
  std::string command = generator_path() + " bench " + std::to_string(RECORDS) + " " + t.path;
  if (system(command.c_str()) != 0) return t;
  snprintf(t.table.name, sizeof t.table.name, "%s", t.path.c_str());
  t.ready = dbf_open(&t.table) == DBF_OK && t.table.header.record_count == RECORDS;
  return t;
}

void remove_bench_table() {
  BenchTable &t = bench_table();
  dbf_close(&t.table);
  unlink(t.path.c_str());
  rmdir(t.dir.c_str());
}

// Every record's bytes, for the matcher alone.
const std::vector<uint8_t> &all_records() {
  static std::vector<uint8_t> bytes;
  BenchTable &t = bench_table();
  if (!bytes.empty() || !t.ready) return bytes;
  const size_t length = t.table.header.record_length;
  bytes.resize(length * RECORDS);
  for (uint32_t r = 1; r <= RECORDS; ++r) {
    dbf_read_record(&t.table, r);
    memcpy(bytes.data() + (r - 1) * length, t.table.record, length);
  }
  return bytes;
}

struct Search {
  const char *name;
  int16_t field;  // 0: all fields
  const char *text;
};

const Search SEARCHES[] = {
    {"all fields, no hit", 0, "zzqq"},
    {"one field", 4, "record 7777 "},
    {"date display form, all fields", 0, "75/06/15"},
    {"date display form, its field only", 5, "99/12/31"},
    {"a rare text, all fields", 0, "Zebra"},
    {"a phone number, all fields", 0, "(480) 739-0000"},
    {"a phone number, its field only", 3, "(480) 739-0000"},
    {"an all-digit date, all fields", 0, "18990101"},
    {"a record number, all fields", 0, "record 7777 "},
    {"every byte in every record, a field without it", 1, "record"},
};
constexpr int SEARCH_COUNT = int(sizeof SEARCHES / sizeof SEARCHES[0]);

// Tunes the filter as the scan does: on a few records from each of 32 places spread
// over the table.
void tune_like_the_scan(FindScan *scan, const std::vector<uint8_t> &bytes, size_t length) {
  const size_t piece = 16 * 1024 / 32 / length;
  std::vector<uint8_t> sample;
  uint64_t step = 0;
  for (int i = 0; i < 32; ++i, step += 0x9E3779B97F4A7C15ull) {
    const size_t first = size_t(((step >> 32) * RECORDS) >> 32);
    sample.insert(sample.end(), bytes.begin() + long(first * length),
                  bytes.begin() + long((first + piece) * length));
  }
  find_scan_tune(scan, sample.data(), uint32_t(sample.size() / length));
}

void start_quiet_host() {
  static int null_fd = open("/dev/null", O_WRONLY);
  static HostSettings settings = {HOST_CHARSET_UTF8, "/dev/null", 0, 0};
  script_host_start("", 0, null_fd, &settings);
}

void BM_match_records(benchmark::State &state) {
  BenchTable &t = bench_table();
  if (!t.ready) return state.SkipWithError("no bench table (rowlex-gen next to this program?)");
  const Search &s = SEARCHES[state.range(0)];
  state.SetLabel(s.name);
  const std::vector<uint8_t> &bytes = all_records();
  const size_t length = t.table.header.record_length;
  FindScan scan;
  int16_t first = s.field ? s.field : 1;
  int16_t last = s.field ? s.field : int16_t(t.table.field_count);
  find_scan_prepare(&scan, &t.table, first, last, s.text);
  std::vector<int16_t> matches(size_t(t.table.field_count));
  for (auto _ : state) {
    long found = 0;
    for (uint32_t r = 0; r < RECORDS; ++r)
      found += find_scan_record(&scan, bytes.data() + r * length, matches.data());
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}
BENCHMARK(BM_match_records)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The matcher over whole blocks, as the scan calls it; range(1) 1 for the vector
// filter, 0 for the byte-by-byte one.
void BM_match_blocks(benchmark::State &state) {
  BenchTable &t = bench_table();
  if (!t.ready) return state.SkipWithError("no bench table");
  const Search &s = SEARCHES[state.range(0)];
  state.SetLabel(std::string(s.name) + (state.range(1) ? ", vector" : ", scalar"));
  const std::vector<uint8_t> &bytes = all_records();
  const size_t length = t.table.header.record_length;
  const uint32_t per_block = uint32_t(FIND_BLOCK_SIZE / length);
  FindScan scan;
  int16_t first = s.field ? s.field : 1;
  int16_t last = s.field ? s.field : int16_t(t.table.field_count);
  find_scan_prepare(&scan, &t.table, first, last, s.text);
  scan.vector_filter = state.range(1) != 0;
  tune_like_the_scan(&scan, bytes, length);
  std::vector<int16_t> matches(size_t(t.table.field_count));
  for (auto _ : state) {
    long found = 0;
    for (uint32_t start = 0; start < RECORDS; start += per_block) {
      const uint32_t n = RECORDS - start < per_block ? RECORDS - start : per_block;
      const uint8_t *block = bytes.data() + size_t(start) * length;
      int hits = 0;
      for (uint32_t r = 0; (r = find_scan_block(&scan, block, r, n, matches.data(), &hits)) < n; ++r)
        found += hits;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
  // The records the filter stopped at without a hit, a pass over the table.
  state.counters["stops"] = double(scan.stops) / double(state.iterations());
}
BENCHMARK(BM_match_blocks)
    ->ArgsProduct({benchmark::CreateDenseRange(0, SEARCH_COUNT - 1, 1), {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The plain way, for comparison: every field fetched, formatted and searched.
void BM_plain_fetch_and_compare(benchmark::State &state) {
  BenchTable &t = bench_table();
  if (!t.ready) return state.SkipWithError("no bench table");
  const Search &s = SEARCHES[state.range(0)];
  state.SetLabel(s.name);
  int16_t first = s.field ? s.field : 1;
  int16_t last = s.field ? s.field : int16_t(t.table.field_count);
  for (auto _ : state) {
    long found = 0;
    for (uint32_t r = 1; r <= RECORDS; ++r) {
      dbf_read_record(&t.table, r);
      for (int16_t f = first; f <= last; ++f) {
        char value[FIELD_TEXT_SIZE];
        field_display_value(&t.table, f, value);
        if (strstr(value, s.text)) ++found;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}
BENCHMARK(BM_plain_fetch_and_compare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The scan loop as Find runs it: blocks of records read through the engine, one
// spinner step and one look for a key per block, then the matcher over the block.
void BM_scan_loop(benchmark::State &state) {
  BenchTable &t = bench_table();
  if (!t.ready) return state.SkipWithError("no bench table");
  const Search &s = SEARCHES[state.range(0)];
  state.SetLabel(s.name);
  start_quiet_host();
  FindScan scan;
  int16_t first = s.field ? s.field : 1;
  int16_t last = s.field ? s.field : int16_t(t.table.field_count);
  find_scan_prepare(&scan, &t.table, first, last, s.text);
  tune_like_the_scan(&scan, all_records(), t.table.header.record_length);
  std::vector<int16_t> matches(size_t(t.table.field_count));
  static std::vector<uint8_t> block(FIND_BLOCK_SIZE);
  int16_t spinner_index = 0;
  for (auto _ : state) {
    long found = 0;
    Spinner spinner;
    spinner_start(&spinner, &spinner_index);
    for (uint32_t r = 1; r <= RECORDS;) {
      const uint32_t n = dbf_read_records(&t.table, r, block.data(), block.size());
      if (n == 0) break;
      spinner_step(&spinner, spinner_clock_ms());
      if (host_peek_key() != 0) break;
      int hits = 0;
      for (uint32_t at = 0; (at = find_scan_block(&scan, block.data(), at, n, matches.data(), &hits)) < n;
           ++at)
        found += hits;
      r += n;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}
BENCHMARK(BM_scan_loop)->DenseRange(0, SEARCH_COUNT - 1)->Unit(benchmark::kMillisecond);

// The whole command, dialogue to record view, through the scripted host; the
// search in all fields finds nothing.
void BM_find_command(benchmark::State &state) {
  BenchTable &t = bench_table();
  if (!t.ready) return state.SkipWithError("no bench table");
  static int null_fd = open("/dev/null", O_WRONLY);
  static HostSettings settings = {HOST_CHARSET_UTF8, "/dev/null", 0, 0};
  // Text, all fields, fields only; the key for the pause after the summary waits
  // until the command waits for it.
  static const char keys[] = "zzqq\r\r\r\0k";
  // The session borrows the open table: its descriptor and buffers stay the bench's.
  Session session{};
  session.table = t.table;
  session.screen_extra = 0;
  session.find_log = false;
  for (auto _ : state) {
    script_host_start(keys, sizeof keys - 1, null_fd, &settings);
    session.current_record = 1;
    benchmark::DoNotOptimize(find_command(session));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}
BENCHMARK(BM_find_command)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
