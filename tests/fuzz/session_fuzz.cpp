// A whole session: arbitrary bytes as the caller's keys and answers against a small
// table with every right (DEL gives Add, Edit and Delete; Find, List and Goto are
// always there), in a forked child, since the caller hanging up when the keys run
// out ends the process. Afterwards the table must still open, its header count must
// agree with its length and end marks, every record must hold values of its fields'
// types, and neither the terminal nor the log may have received a control sequence.
//
// Byte 0 chooses the character set (bit 0), the caller's screen length (bits 1-3),
// an empty table (bit 4: the caller goes straight into Add), the rights ADD EDIT
// instead of DEL (bit 5) and the screen's width (bits 6-7: not known, 40, 60, 79
// columns); the rest are the keys.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "fuzz_common.h"
#include "host/host_start.h"
#include "screen/host_services.h"
#include "table/dbf.h"
#include "table/dbf_format.h"

namespace {

constexpr int SESSION_TIMEOUT_MS = 10000;
const int SCREEN_LINES[8] = {24, 24, 25, 43, 50, 12, 2, 0};

struct Field {
  const char *name;
  char type;
  int length;
  int decimals;
};

const Field FIELDS[] = {
    {"NAME", 'C', 12, 0}, {"BORN", 'D', 8, 0},   {"PRICE", 'N', 8, 2}, {"COUNT", 'N', 3, 0},
    {"OK", 'L', 1, 0},    {"NOTES", 'M', 10, 0}, {"TINY", 'N', 2, 1},
};
constexpr int FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];

// Flag, NAME, BORN, PRICE, COUNT, OK, NOTES, TINY.
const char *const RECORDS[] = {
    " "
    "Alice       "
    "19700101"
    "   12.50"
    "  7"
    "T"
    "0000000001"
    " 0",
    " "
    "Bob         "
    "19801231"
    "    3.00"
    " 12"
    "F"
    "          "
    "  ",
    "*"
    "Carol       "
    "        "
    "    0.00"
    "  0"
    " "
    "          "
    "  ",
    " "
    "Dan \x81\x94      "
    "19991231"
    "99999.99"
    "999"
    "Y"
    "          "
    "0.",
};

std::string table_path, log_path;
std::string full_table, empty_table;
std::string original;  // the one this input starts from
int output_fd = -1;
uint16_t header_length = 0, record_length = 0;

std::string build_table(bool empty) {
  header_length = uint16_t(32 + 32 * FIELD_COUNT + 1);
  record_length = 1;
  for (const Field &f : FIELDS) record_length = uint16_t(record_length + f.length);
  uint32_t count = empty ? 0 : sizeof RECORDS / sizeof RECORDS[0];
  std::string bytes(32, '\0');
  bytes[0] = 0x03;
  bytes[1] = 96;
  bytes[2] = 3;
  bytes[3] = 15;
  uint8_t raw[4];
  dbf_encode_count(count, raw);
  bytes.replace(4, 4, reinterpret_cast<char *>(raw), 4);
  bytes[8] = char(header_length & 0xFF);
  bytes[9] = char(header_length >> 8);
  bytes[10] = char(record_length & 0xFF);
  bytes[11] = char(record_length >> 8);
  for (const Field &f : FIELDS) {
    std::string d(32, '\0');
    memcpy(d.data(), f.name, strlen(f.name));
    d[11] = f.type;
    d[16] = char(f.length);
    d[17] = char(f.decimals);
    bytes += d;
  }
  bytes += '\r';
  for (uint32_t n = 0; n < count; n++) {
    std::string record(RECORDS[n]);
    if (record.size() != record_length) fuzz::fail("a seed record of the wrong length", record);
    bytes += record;
  }
  bytes += '\x1a';
  return bytes;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a value of each type may hold after any session.
std::string value_fault(const Field &f, const std::string &v) {
  switch (f.type) {
    case 'N': {
      size_t i = v.find_first_not_of(' ');
      if (i == std::string::npos) return "";
      std::string number = v.substr(i);
      // A minus right in front of the digits.
      if (number[0] == '-') number = number.substr(1);
      size_t point = number.find('.');
      for (size_t k = 0; k < number.size(); k++)
        if (k != point && !is_digit(number[k])) return "a numeric value of other characters";
      if (point != std::string::npos && number.find('.', point + 1) != std::string::npos)
        return "a numeric value with two points";
      // A field with places in front of the point holds the number laid out whole.
      if (f.length - f.decimals - 1 > 0 || f.decimals == 0) {
        if (f.decimals > 0 && (point == std::string::npos || number.size() - point - 1 != size_t(f.decimals)))
          return "a numeric value without its decimals";
        if (f.decimals == 0 && point != std::string::npos) return "a point in a field without decimals";
      }
      return "";
    }
    case 'D': {
      if (v == std::string(size_t(f.length), ' ')) return "";
      for (char c : v)
        if (!is_digit(c)) return "a date of other than eight digits";
      return "";
    }
    case 'L': return std::string("YTNF ").find(v[0]) == std::string::npos ? "a logical value of its own" : "";
    default:
      for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "a control byte in a typed value";
      return "";
  }
}

// The table as the session left it.
void check_table() {
  std::string after = fuzz::read_whole(table_path);
  FUZZ_CHECK(after.size() >= size_t(header_length), "the table lost its header");
  FUZZ_CHECK(after.compare(8, 4, original, 8, 4) == 0, "the header and record lengths changed");
  FUZZ_CHECK(after.compare(12, header_length - 12u, original, 12, header_length - 12u) == 0,
             "the descriptors changed");
  uint32_t count = dbf_decode_count(reinterpret_cast<const uint8_t *>(after.data()) + DBF_COUNT_AT);
  uint32_t before = dbf_decode_count(reinterpret_cast<const uint8_t *>(original.data()) + DBF_COUNT_AT);
  FUZZ_CHECK(count >= before, "the record count went down");
  uint64_t records_end = uint64_t(header_length) + uint64_t(count) * record_length;
  FUZZ_CHECK(records_end <= after.size(), "the header counts records the file does not hold",
             std::to_string(count) + " records, " + std::to_string(after.size()) + " bytes");
  for (size_t i = records_end; i < after.size(); i++)
    FUZZ_CHECK(after[i] == '\x1a', "bytes other than end marks behind the last record",
               fuzz::printable(after.substr(records_end)));
  if (after != original) {
    FUZZ_CHECK(after.size() > records_end, "a changed table without its end mark");
  }
  for (uint32_t n = 0; n < count; n++) {
    std::string record = after.substr(header_length + size_t(n) * record_length, record_length);
    FUZZ_CHECK(record[0] == ' ' || record[0] == '*', "a record with another deletion flag",
               "record " + std::to_string(n + 1) + ": " + fuzz::printable(record));
    size_t place = 1;
    for (const Field &f : FIELDS) {
      std::string v = record.substr(place, size_t(f.length));
      std::string fault = value_fault(f, v);
      FUZZ_CHECK(
          fault.empty(), "a record holds a value its field cannot take",
          fault + ": record " + std::to_string(n + 1) + " field " + f.name + " '" + fuzz::printable(v) + "'");
      place += size_t(f.length);
    }
  }

  DbfTable table;
  memset(&table, 0, sizeof table);
  snprintf(table.name, sizeof table.name, "%s", table_path.c_str());
  FUZZ_CHECK(dbf_open(&table) == DBF_OK, "the table no longer opens");
  FUZZ_CHECK(table.header.record_count == count && table.field_count == FIELD_COUNT,
             "the table opens with another count");
  dbf_close(&table);
}

// In the child: one session with byte 0 the settings and the rest the keys.
void run_session(const uint8_t *data, size_t size) {
  HostCharset charset = (data[0] & 1) ? HOST_CHARSET_CP437 : HOST_CHARSET_UTF8;
  HostUser user{};
  snprintf(user.name, sizeof user.name, "Fuzz Caller");
  user.screen_lines = uint16_t(SCREEN_LINES[(data[0] >> 1) & 7]);
  static const uint16_t SCREEN_COLUMNS[4] = {0, 40, 60, 79};
  user.screen_columns = SCREEN_COLUMNS[(data[0] >> 6) & 3];
  host_set_caller(&user);
  HostConfig system{};
  snprintf(system.system_name, sizeof system.system_name, "Fuzz BBS");
  snprintf(system.sysop_name, sizeof system.sysop_name, "The Sysop");
  host_set_system(&system);
  HostSettings settings{charset, log_path.c_str(), 0, 0};
  script_host_start(reinterpret_cast<const char *>(data + 1), size - 1, output_fd, &settings);
  std::string path = table_path;
  char program[] = "rowlex", del[] = "del", add[] = "add", edit[] = "edit", f[] = "f";
  char *all_rights[] = {program, path.data(), del, f, nullptr};
  char *add_edit[] = {program, path.data(), add, edit, f, nullptr};
  int status =
      (data[0] & 0x20) ? door_main(5, add_edit, DoorSettings{}) : door_main(4, all_rights, DoorSettings{});
  host_exit(status);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  output_fd = memfd_create("rowlex-fuzz-output", MFD_CLOEXEC);
  if (output_fd < 0) fuzz::fail("cannot make the output file", strerror(errno));
  table_path = fuzz::work_dir() + "/SESSION.DBF";
  log_path = fuzz::work_dir() + "/rowlex.log";
  full_table = build_table(false);
  empty_table = build_table(true);
  fuzz::start_children(run_session, SESSION_TIMEOUT_MS);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  HostCharset charset = (data[0] & 1) ? HOST_CHARSET_CP437 : HOST_CHARSET_UTF8;
  original = (data[0] & 0x10) ? empty_table : full_table;
  fuzz::write_whole(table_path, original.data(), original.size());
  fuzz::write_whole(log_path, "", 0);
  fuzz::take_file(output_fd);

  fuzz::ChildResult result = fuzz::run_in_child(data, size);
  FUZZ_CHECK(!result.timed_out, "the session did not end when the keys ran out");
  FUZZ_CHECK(result.exited && result.status == 0, "the session ended otherwise than with status 0",
             "status " + std::to_string(result.status) + " signal " + std::to_string(result.signal));

  check_table();
  std::string shown = fuzz::take_file(output_fd);
  std::string fault = fuzz::terminal_fault(shown, charset == HOST_CHARSET_UTF8);
  FUZZ_CHECK(fault.empty(), "the session sent the terminal a control sequence", fault);
  std::string log = fuzz::read_whole(log_path);
  std::string log_problem = fuzz::log_fault(log);
  FUZZ_CHECK(log_problem.empty(), "the log holds a line of another form", log_problem);
  FUZZ_CHECK(log.find(" ROWLEX < Close ") != std::string::npos, "the session closed without its Close line",
             fuzz::printable(log));
  // Every record added is logged, and every one logged is in the table.
  size_t added = 0;
  for (size_t at = log.find(" ADDed\n"); at != std::string::npos; at = log.find(" ADDed\n", at + 1)) added++;
  std::string after = fuzz::read_whole(table_path);
  uint32_t count = dbf_decode_count(reinterpret_cast<const uint8_t *>(after.data()) + DBF_COUNT_AT);
  uint32_t before = dbf_decode_count(reinterpret_cast<const uint8_t *>(original.data()) + DBF_COUNT_AT);
  FUZZ_CHECK(count == before + added, "records added other than the log says",
             std::to_string(before) + " + " + std::to_string(added) + " logged, " + std::to_string(count) +
                 " counted");
  return 0;
}
