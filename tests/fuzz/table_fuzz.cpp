// A table file of arbitrary bytes: opened, every record and
// field read (up to a limit, and the last ones of the count however far they lie),
// records and the structure shown through the scripted caller, Find's matcher run
// on each record against what the record view shows, and closed. Reading never
// changes a byte of the file. Then record 1 is written back and a record appended,
// and the file must hold exactly what those writes and the close put there.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "host/host_start.h"
#include "host/host_core.h"
#include "screen/help.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/record_view.h"
#include "screen/session.h"
#include "screen/value_display.h"
#include "search/find.h"
#include "table/dbf.h"
#include "table/dbf_format.h"

namespace {

constexpr uint32_t READ_LIMIT = 48;  // records read from the front of the table
constexpr uint32_t SHOW_LIMIT = 3;   // records shown through the host
constexpr long FIND_LIMIT = 8;       // records Find's matcher is checked on
constexpr size_t INPUT_LIMIT = 1 << 20;

int output_fd = -1;
std::string table_path;

void ran_out(void *, const char *) { fuzz::fail("showing a record waited for more keys than it was given"); }

// What the record view shows of field n of the record buffer.
std::string display_value(const DbfTable *table, int16_t n) {
  char value[FIELD_TEXT_SIZE];
  field_display_value(table, n, value);
  return value;
}

void check_fields(const DbfTable *table) {
  for (int16_t n : {int16_t(0), int16_t(-1), int16_t(table->field_count + 1)}) {
    char out[8] = "xxxxxxx";
    FUZZ_CHECK(dbf_get_field(table, n, out) == 0 && out[0] == '\0', "a field number out of range was read",
               std::to_string(n));
  }
  for (int n = 1; n <= table->field_count; n++) {
    const DbfField &field = table->fields[n - 1];
    char out[256 + 16];
    memset(out, 'x', sizeof out);
    char type = dbf_get_field(table, int16_t(n), out);
    FUZZ_CHECK(type == field.type, "a field read as another type");
    FUZZ_CHECK(strnlen(out, field.length + 1u) <= field.length, "a field text without its NUL");
    FUZZ_CHECK(fuzz::untouched(out, field.length + 1u, sizeof out), "a field text written beyond its length");
    std::string shown = display_value(table, int16_t(n));
    FUZZ_CHECK(shown.size() <= size_t(DBF_MAX_FIELD_TEXT), "a display value longer than its buffer");
  }
}

// Find's matcher against the record view: a field is a hit exactly when the value
// the caller sees holds the text.
void check_find(const DbfTable *table, const std::vector<std::string> &shown, const char *text) {
  if (text[0] == '\0' || table->field_count == 0) return;
  FindScan scan;
  find_scan_prepare(&scan, table, 1, int16_t(table->field_count), text);
  std::vector<int16_t> matches(table->field_count + 1u, 0);
  int found = find_scan_record(&scan, table->record, matches.data());
  FUZZ_CHECK(found >= 0 && found <= int(table->field_count), "a scan found more fields than there are");
  int k = 0;
  for (int n = 1; n <= table->field_count; n++) {
    // A memo is searched in its text, and no memo file lies beside the fuzzed table; a
    // column the caller is never shown (Visual FoxPro's system columns) holds no hit.
    bool seen = table->fields[n - 1].type != 'M' && !field_hidden(table, int16_t(n)) &&
                shown[size_t(n)].find(text) != std::string::npos;
    bool hit = k < found && matches[size_t(k)] == n;
    if (hit) k++;
    FUZZ_CHECK(
        seen == hit,
        seen ? "Find missed a field that shows the text" : "Find hit a field that does not show the text",
        "field " + std::to_string(n) + " '" + fuzz::printable(shown[size_t(n)]) + "' text '" +
            fuzz::printable(text) + "'");
  }
  FUZZ_CHECK(k == found, "Find reported fields out of order");
}

void check_open_table(DbfTable *table, uint64_t file_size, const uint8_t *data) {
  FUZZ_CHECK(table->state == DBF_OPEN && table->current == 0, "an open table in another state");
  FUZZ_CHECK(table->fields != nullptr && table->record != nullptr, "an open table without buffers");
  const DbfHeader &h = table->header;
  FUZZ_CHECK(h.header_length >= DBF_MIN_HEADER_LENGTH && h.record_length >= 1 && table->field_count >= 1,
             "a header that puts fields outside the record was opened");
  FUZZ_CHECK(uint64_t(h.header_length) <= file_size, "a file shorter than its header was opened");
  uint32_t first = 1;
  for (int n = 0; n < table->field_count; n++) {
    const DbfField &f = table->fields[n];
    FUZZ_CHECK(f.place == first, "fields not laid out back to back");
    first += f.length;
    FUZZ_CHECK(strnlen(f.name, sizeof f.name) < sizeof f.name, "a field name without its NUL");
    FUZZ_CHECK(memcmp(f.raw, data + 32 + 32 * n, 32) == 0, "a descriptor not kept as stored");
  }
  FUZZ_CHECK(first <= h.record_length, "fields that run beyond the record",
             std::to_string(first) + " > " + std::to_string(h.record_length));
}

void use_table(Session &session, const uint8_t *data, size_t size) {
  DbfTable *table = &session.table;
  const uint32_t count = table->header.record_count;
  std::vector<uint32_t> numbers;
  for (uint32_t n = 1; n <= count && n <= READ_LIMIT; n++) numbers.push_back(n);
  if (count > READ_LIMIT) {
    numbers.push_back(count - 1);
    numbers.push_back(count);
  }

  for (uint32_t n : {uint32_t(0), count + 1 == 0 ? uint32_t(0) : count + 1}) {
    if (n != 0 && n <= count) continue;
    uint32_t before = table->current;
    FUZZ_CHECK(dbf_read_record(table, n) == DBF_BAD_RECORD, "a record number out of range was read",
               std::to_string(n));
    FUZZ_CHECK(table->current == before, "a refused read moved the current record");
  }

  const char *texts[] = {"a", " ", "0", "/", "MEMO", "EM", "(Y/M/D)", "-19", "  /"};
  uint64_t file_size = size;
  for (const uint32_t &n : numbers) {
    int whole = dbf_read_record(table, n);
    uint64_t end = dbf_record_offset(&table->header, n) + table->header.record_length;
    FUZZ_CHECK((whole == DBF_OK) == (end <= file_size), "a record read whole that the file does not hold",
               "record " + std::to_string(n));
    FUZZ_CHECK(dbf_read_record(table, n) == DBF_OK && table->current == n, "a record in range was not read");
    if (end <= file_size) {
      FUZZ_CHECK(memcmp(table->record, data + dbf_record_offset(&table->header, n),
                        table->header.record_length) == 0,
                 "a record read other than stored", "record " + std::to_string(n));
    }
    check_fields(table);
    if (&n - numbers.data() >= FIND_LIMIT) continue;
    std::vector<std::string> shown(table->field_count + 1u);
    for (int f = 1; f <= table->field_count; f++) shown[size_t(f)] = display_value(table, int16_t(f));
    for (const char *text : texts) check_find(table, shown, text);
    // A text taken from the record itself, so that it is found.
    char own[6] = {};
    for (int k = 0; k < 5 && k + 1 < table->header.record_length; k++) {
      char c = char(table->record[k + 1]);
      if (c == '\0') break;
      own[k] = c;
    }
    check_find(table, shown, own);
  }

  for (uint32_t i = 0; i < numbers.size() && i < SHOW_LIMIT; i++) {
    FUZZ_CHECK(show_record(session, numbers[i], STOP_S_Q).outcome == VIEW_COMPLETED,
               "a record view that did not end");
  }
  show_structure(session);
}

// Record n written from the buffer, every field of it (the deletion flag stays).
int write_record(DbfTable *table, uint32_t n) {
  static bool changed[DBF_MAX_FIELDS];
  for (bool &c : changed) c = true;
  return dbf_write_fields(table, n, changed, table->field_count);
}

// Writes record 1 back as read and appends a record, then closes: every byte of the
// file is what these writes made of it. Each change dates the header at once; a
// rewrite puts an end mark behind the last record where the file ended right behind
// one; an append puts the record, its end mark and the new count; the close writes
// nothing.
void write_pass(const uint8_t *data, size_t size) {
  DbfTable table;
  memset(&table, 0, sizeof table);
  snprintf(table.name, sizeof table.name, "%s", table_path.c_str());
  if (dbf_open(&table) != DBF_OK) return;
  const uint64_t h = table.header.header_length, l = table.header.record_length;
  const uint32_t n = table.header.record_count;
  std::string expect(reinterpret_cast<const char *>(data), size);
  auto put = [&](uint64_t at, const uint8_t *bytes, size_t count) {
    if (expect.size() < at + count) expect.resize(at + count, '\0');
    memcpy(expect.data() + at, bytes, count);
  };

  bool changed = false;
  if (n >= 1) {
    FUZZ_CHECK(dbf_read_record(&table, 1) == DBF_OK, "record 1 of a counted table was not read");
    std::vector<uint8_t> first(table.record, table.record + l);
    // Records of one byte: every size is a whole number of them, and the file ends
    // right behind the last only where it ends behind the last one counted.
    const bool unmarked =
        expect.size() > h && (l > 1 ? (expect.size() - h) % l == 0 : expect.size() == h + n);
    FUZZ_CHECK(write_record(&table, 1) == DBF_OK, "record 1 could not be written back");
    put(h, first.data(), first.size());
    if (unmarked) expect.push_back('\x1a');
    changed = true;
  }
  if (n != UINT32_MAX)
    FUZZ_CHECK(write_record(&table, n + 1) == DBF_BAD_RECORD, "a record beyond the count was written");

  dbf_blank_record(&table);
  std::string text(table.fields[0].length, 'z');
  dbf_put_field(&table, 1, text.data());
  std::vector<uint8_t> added(table.record, table.record + l);
  const uint64_t at = h + uint64_t(n) * l;
  bool may_append = n != UINT32_MAX && at <= expect.size();
  int appended = dbf_append_record(&table);
  FUZZ_CHECK((appended == DBF_OK) == may_append,
             may_append ? "an append to a table that holds its records failed"
                        : "an append behind records the file does not hold",
             "count " + std::to_string(n) + ", records end at " + std::to_string(at) + ", file " +
                 std::to_string(expect.size()));
  if (appended == DBF_OK) {
    FUZZ_CHECK(table.header.record_count == n + 1 && table.current == n + 1, "an append counted otherwise");
    put(at, added.data(), added.size());
    expect.resize(std::max<size_t>(expect.size(), at + l + 1));
    expect[at + l] = '\x1a';
    uint8_t bytes[4];
    dbf_encode_count(n + 1, bytes);
    memcpy(expect.data() + DBF_COUNT_AT, bytes, 4);
    changed = true;
  } else {
    FUZZ_CHECK(table.header.record_count == n, "a failed append was counted");
  }

  FUZZ_CHECK(dbf_close(&table) == DBF_OK, "closing a written table failed");
  std::string after = fuzz::read_whole(table_path);
  if (changed && after.size() >= 4) {
    // The date of the last update is today's, whatever today is.
    FUZZ_CHECK(after[2] >= 1 && after[2] <= 12 && after[3] >= 1 && after[3] <= 31,
               "the header was dated with no calendar date");
    expect.replace(1, 3, after, 1, 3);
  }
  FUZZ_CHECK(after == expect, "the file holds other bytes than the writes put there",
             "size " + std::to_string(after.size()) + ", expected " + std::to_string(expect.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  output_fd = memfd_create("rowlex-fuzz-output", MFD_CLOEXEC);
  if (output_fd < 0) fuzz::fail("cannot make the output file", strerror(errno));
  table_path = fuzz::work_dir() + "/FUZZ.DBF";
  HostUser user{};
  snprintf(user.name, sizeof user.name, "Fuzz Caller");
  user.screen_lines = 24;
  host_set_caller(&user);
  return 0;
}

// Opens the table, checks it and shows it through the scripted caller, and closes.
void read_pass(const uint8_t *data, size_t size, HostCharset charset) {
  DbfTable table;
  memset(&table, 0, sizeof table);
  snprintf(table.name, sizeof table.name, "%s", table_path.c_str());
  int result = dbf_open(&table);
  if (result != DBF_OK) {
    FUZZ_CHECK(result == DBF_NOT_DBASE || result == DBF_UNKNOWN_KIND,
               "a regular file failed to open with another code", std::to_string(result));
    FUZZ_CHECK(table.state == DBF_CLOSED && table.fields == nullptr && table.record == nullptr,
               "a failed open left something behind");
    return;
  }
  check_open_table(&table, size, data);

  // Keys enough for every wait: the structure's last pause (records show on one
  // page of a very long screen).
  static const char KEYS[] = "        ";
  HostSettings settings{charset, "/dev/null", 0, 0};
  script_host_start(KEYS, sizeof KEYS - 1, output_fd, &settings);
  host_set_hangup_handler(ran_out, nullptr);
  // The session takes the open table over for the screens and gives it back.
  Session session{};
  session.table = table;
  session.screen_extra = INT16_MAX;
  snprintf(session.display_name, sizeof session.display_name, "FUZZ.DBF");

  use_table(session, data, size);

  table = session.table;
  FUZZ_CHECK(dbf_close(&table) == DBF_OK, "closing a table that was only read failed");
  FUZZ_CHECK(table.state == DBF_CLOSED && table.fields == nullptr && table.record == nullptr,
             "a closed table kept its buffers");
  host_core_flush();
  std::string shown = fuzz::take_file(output_fd);
  std::string fault = fuzz::terminal_fault(shown, charset == HOST_CHARSET_UTF8);
  FUZZ_CHECK(fault.empty(), "table bytes reached the terminal as control bytes", fault);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > INPUT_LIMIT) return 0;
  fuzz::write_whole(table_path, data, size);
  HostCharset charset = size > 0 && (data[size - 1] & 1) ? HOST_CHARSET_CP437 : HOST_CHARSET_UTF8;

  read_pass(data, size, charset);

  std::string after = fuzz::read_whole(table_path);
  FUZZ_CHECK(after.size() == size && memcmp(after.data(), data, size) == 0,
             "reading a table changed its file");
  write_pass(data, size);
  return 0;
}
