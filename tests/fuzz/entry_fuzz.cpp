// Typed entry of numeric, date, character and logical values: the pure checks and
// layouts on arbitrary answers, field lengths and decimals, and the entry routines
// themselves with the answers typed through the scripted caller.
//
// Input: byte 0 the field length, byte 1 the decimals, byte 2 chooses the routine,
// the question number, the character set, the screen's width (bits 4-5: 80, 40, 57,
// 79) and where the routine starts (bit 6: after a field's name, as in Add); the rest
// is what the caller types.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "edit/entry.h"
#include "fuzz_common.h"
#include "host/host_start.h"
#include "host/host_core.h"
#include "screen/host_services.h"
#include "screen/output.h"

namespace {

int output_fd = -1;
bool in_routine = false;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The answers as the pure functions take them: the input up to its first NUL, one
// answer per line (CR), any bytes, as long as the input. host_input could never
// give most of them, but the functions must take them.
std::vector<std::string> answers_of(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    size_t cr = text.find('\r', at);
    lines.push_back(text.substr(at, cr == std::string::npos ? std::string::npos : cr - at));
    if (cr == std::string::npos) break;
    at = cr + 1;
  }
  while (lines.size() < 3) lines.push_back("");
  return lines;
}

// The decimal digits of a number without its leading zeros ("" for zero).
std::string significant(const std::string &digits) {
  size_t i = 0;
  while (i < digits.size() && digits[i] == '0') i++;
  return digits.substr(i);
}

void check_numeric(const std::string &answer, int length, int decimals) {
  char out[ENTRY_VALUE_SIZE];
  memset(out, 'x', sizeof out);
  bool ok = numeric_layout(answer.c_str(), length, decimals, out, sizeof out);
  size_t used = strnlen(out, sizeof out);
  FUZZ_CHECK(used < sizeof out, "a numeric layout without its NUL");
  std::string laid(out, used);
  if (!ok) {
    FUZZ_CHECK(laid.empty(), "a refused number left text behind", laid);
  } else {
    // Spaces, then a minus where the number is negative, then digits with at most one
    // point: nothing else.
    size_t i = 0;
    while (i < laid.size() && laid[i] == ' ') i++;
    std::string number = laid.substr(i);
    if (!number.empty() && number[0] == '-') number.erase(0, 1);
    FUZZ_CHECK(!number.empty(), "an accepted number laid out as blanks", fuzz::printable(answer));
    if (i > 0) FUZZ_CHECK(laid.size() == size_t(length), "a padded number of another width", laid);
    size_t point = number.find('.');
    std::string integer = number.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    for (char c : integer) FUZZ_CHECK(is_digit(c), "a non-digit in a laid-out number", laid);
    for (char c : fraction) FUZZ_CHECK(is_digit(c), "a non-digit in a laid-out fraction", laid);
    FUZZ_CHECK(!integer.empty(), "a laid-out number without an integer part", laid);
    FUZZ_CHECK(integer.size() == 1 || integer[0] != '0', "a laid-out number with a leading zero", laid);
    if (decimals > 0) {
      FUZZ_CHECK(point != std::string::npos && fraction.size() == size_t(decimals),
                 "a laid-out fraction of another length than the decimals",
                 laid + " decimals " + std::to_string(decimals));
    } else {
      FUZZ_CHECK(point == std::string::npos, "a point in a number without decimals", laid);
    }
    // The same number as typed: the integer digits, and the fraction filled with zeros.
    std::string work = answer;
    for (char &c : work)
      if (c == ',') c = '.';
    size_t typed_point = work.find('.');
    std::string typed_integer = work.substr(0, typed_point);
    std::string typed_fraction = typed_point == std::string::npos ? "" : work.substr(typed_point + 1);
    bool digits_only = true;
    for (char c : typed_integer + typed_fraction) digits_only = digits_only && is_digit(c);
    if (digits_only) {
      FUZZ_CHECK(significant(integer) == significant(typed_integer),
                 "a number laid out with other integer digits", fuzz::printable(answer) + " -> " + laid);
      std::string filled = fraction;
      FUZZ_CHECK(
          filled.compare(0, typed_fraction.size(), typed_fraction) == 0 || significant(typed_integer).empty(),
          "a number laid out with another fraction", fuzz::printable(answer) + " -> " + laid);
    }
    int places = numeric_integer_places(length, decimals);
    if (significant(integer).size() > 0)
      FUZZ_CHECK(int(integer.size()) <= places, "a number with more integer digits than places", laid);
  }

  // Tiny output buffers: never a byte beyond them, always terminated.
  for (size_t size : {size_t(1), size_t(2), size_t(5)}) {
    char small[8];
    memset(small, 'x', sizeof small);
    bool same = numeric_layout(answer.c_str(), length, decimals, small, size);
    FUZZ_CHECK(same == ok, "a numeric check that depends on the output buffer");
    FUZZ_CHECK(strnlen(small, size) < size, "a cut numeric layout without its NUL");
    FUZZ_CHECK(fuzz::untouched(small, size, sizeof small), "a numeric layout written beyond its buffer");
  }
}

void check_date(const std::vector<std::string> &answers) {
  // leading_number saturates instead of wrapping.
  for (const std::string &answer : answers) {
    uint64_t expect = 0;
    for (char c : answer) {
      if (!is_digit(c)) break;
      expect = expect * 10 + uint64_t(c - '0');
      if (expect > UINT32_MAX) {
        expect = UINT32_MAX;
        break;
      }
    }
    FUZZ_CHECK(leading_number(answer.c_str()) == expect, "leading_number misread a number",
               fuzz::printable(answer));
  }

  std::string year = answers[0], month = answers[1], day = answers[2];
  bool year_ok = year_answer_ok(year.c_str());
  bool month_ok = month_answer_ok(month.c_str());
  if (year_ok && !year.empty())
    FUZZ_CHECK((is_digit(year[0]) && is_digit(year[1]) && leading_number(year.c_str()) <= 99) ||
                   (leading_number(year.c_str()) >= 1000 && leading_number(year.c_str()) <= 9999 &&
                    is_digit(year[2]) && is_digit(year[3])),
               "a year answer passed that is neither two digits nor four", fuzz::printable(year));
  if (month_ok && !month.empty())
    FUZZ_CHECK(leading_number(month.c_str()) <= 12, "a month above 12 passed", fuzz::printable(month));

  const char today[] = "20240229";
  char month_piece[ENTRY_VALUE_SIZE], day_piece[ENTRY_VALUE_SIZE];
  date_piece(month.c_str(), month_piece, sizeof month_piece);
  date_piece(day.c_str(), day_piece, sizeof day_piece);
  bool day_ok = day_answer_ok(day.c_str(), year.c_str(), month_piece, today);
  if (day_ok && !day.empty()) {
    FUZZ_CHECK(leading_number(day.c_str()) <= 31, "a day above 31 passed", fuzz::printable(day));
    if (leading_number(month_piece) == 2)
      FUZZ_CHECK(leading_number(day.c_str()) <= 29, "a day above 29 passed in February");
  }
  for (const char *piece : {month_piece, day_piece})
    FUZZ_CHECK(strnlen(piece, ENTRY_VALUE_SIZE) < size_t(ENTRY_VALUE_SIZE), "a date piece without its NUL");

  char value[ENTRY_VALUE_SIZE];
  memset(value, 'x', sizeof value);
  assemble_date(year.c_str(), month_piece, day_piece, today, value, sizeof value);
  FUZZ_CHECK(strnlen(value, sizeof value) < sizeof value, "an assembled date without its NUL");
  check_date_digits(value);
  if (strcmp(value, " ") != 0) {
    for (int i = 0; i < 8; i++)
      FUZZ_CHECK(is_digit(value[i]), "a date of other than eight digits kept", fuzz::printable(value));
  }
  if (year_ok && month_ok && day_ok && year.empty() && month.empty() && day.empty())
    FUZZ_CHECK(strcmp(value, today) == 0, "empty answers did not give today", value);

  // Small buffers for the pieces and the date.
  for (size_t size_small : {size_t(1), size_t(3), size_t(9)}) {
    char small[16];
    memset(small, 'x', sizeof small);
    date_piece(day.c_str(), small, size_small);
    FUZZ_CHECK(strnlen(small, size_small) < size_small, "a cut date piece without its NUL");
    FUZZ_CHECK(fuzz::untouched(small, size_small, sizeof small), "a date piece written beyond its buffer");
    memset(small, 'x', sizeof small);
    assemble_date(year.c_str(), month_piece, day_piece, today, small, size_small);
    FUZZ_CHECK(strnlen(small, size_small) < size_small, "a cut date without its NUL");
    FUZZ_CHECK(fuzz::untouched(small, size_small, sizeof small), "a date written beyond its buffer");
  }
}

void check_character(const std::string &answer, int length) {
  int width = character_ruler_width(length);
  FUZZ_CHECK(width >= 0 && width <= 78, "a ruler wider than the screen", std::to_string(width));
  for (size_t size : {size_t(ENTRY_VALUE_SIZE), size_t(1), size_t(10)}) {
    std::string buffer(size + 4, 'x');
    size_t keep = answer.size() < size ? answer.size() : size - 1;
    memcpy(buffer.data(), answer.data(), keep);
    buffer[keep] = '\0';
    pad_character_value(buffer.data(), size, length);
    size_t used = strnlen(buffer.data(), size);
    FUZZ_CHECK(used < size, "a padded value without its NUL");
    size_t want = length > 0 ? size_t(length) : 0;
    if (want > size - 1) want = size - 1;
    FUZZ_CHECK(used == (keep > want ? keep : want), "a padded value of another length");
    FUZZ_CHECK(fuzz::untouched(buffer.data(), size, buffer.size()),
               "a padded value written beyond its buffer");
  }
  for (int key = 0; key < 256; key += 37) {
    char v = logical_value(char(key));
    FUZZ_CHECK(v == 'Y' || v == 'T' || v == 'N' || v == 'F' || v == ' ', "a logical value of its own");
  }
}

void ran_out(void *, const char *) {
  if (in_routine) fuzz::fail("an entry routine asked for more than the answers that end it");
}

// The routines as the caller meets them: the input's keys, then Enter after a pause
// (so that no half key can swallow it) often enough to end any routine.
void run_routine(int which, int length, int decimals, int16_t question, HostCharset charset,
                 const EntryScreen &screen, const uint8_t *keys, size_t key_count) {
  std::string typed(reinterpret_cast<const char *>(keys), key_count);
  for (int i = 0; i < 4; i++) typed += std::string("\0\r", 2);
  HostSettings settings{charset, "/dev/null", 0, 0};
  script_host_start(typed.data(), typed.size(), output_fd, &settings);
  host_set_hangup_handler(ran_out, nullptr);

  char value[ENTRY_VALUE_SIZE + 8];
  memset(value, 'x', sizeof value);
  value[0] = '\0';
  in_routine = true;
  switch (which) {
    case 0: enter_numeric_field(value, length, decimals, question, screen); break;
    case 1: enter_date_field(value, question, screen); break;
    case 2: enter_character_field(value, length, question, screen); break;
    default: enter_logical_field(value, screen); break;
  }
  in_routine = false;
  host_core_flush();
  std::string shown = fuzz::take_file(output_fd);
  std::string fault = fuzz::terminal_fault(shown, charset == HOST_CHARSET_UTF8);
  FUZZ_CHECK(fault.empty(), "an entry routine sent the terminal a control sequence", fault);
  // On a narrow screen nothing reaches the last column, however long the answers.
  if (screen.columns > 0 && screen.columns < 80) {
    fault = fuzz::width_fault(shown, charset == HOST_CHARSET_UTF8, screen.columns, screen.start);
    FUZZ_CHECK(fault.empty(), "an entry routine wrote into the screen's last column", fault);
  }
  size_t used = strnlen(value, ENTRY_VALUE_SIZE);
  FUZZ_CHECK(used < size_t(ENTRY_VALUE_SIZE), "an entry value without its NUL");
  FUZZ_CHECK(fuzz::untouched(value, ENTRY_VALUE_SIZE, sizeof value),
             "an entry value written beyond its buffer");
  std::string v(value, used);
  if (v.empty())
    FUZZ_CHECK((question < 2 && which != 3) || (which == 2 && length == 0),
               "an empty value at a later question");
  switch (which) {
    case 0:
      if (!v.empty())
        FUZZ_CHECK(v.find_first_not_of(" -0123456789.") == std::string::npos,
                   "a numeric value of other characters", fuzz::printable(v));
      break;
    case 1:
      if (!v.empty() && v != " ") {
        for (int i = 0; i < 8; i++)
          FUZZ_CHECK(is_digit(v[size_t(i)]), "a date value of other than eight digits", fuzz::printable(v));
      }
      break;
    case 2:
      if (!v.empty()) {
        FUZZ_CHECK(
            v.size() >= size_t(length > 0 ? (length < ENTRY_VALUE_SIZE ? length : ENTRY_VALUE_SIZE - 1) : 0),
            "a character value shorter than its field");
        for (char c : v)
          FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte in a typed value",
                     fuzz::printable(v));
      }
      break;
    default:
      FUZZ_CHECK(v.size() == 1 && std::string("YTNF ").find(v[0]) != std::string::npos,
                 "a logical value of its own", fuzz::printable(v));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  output_fd = memfd_create("rowlex-fuzz-output", MFD_CLOEXEC);
  if (output_fd < 0) fuzz::fail("cannot make the output file", strerror(errno));
  HostUser user{};
  snprintf(user.name, sizeof user.name, "Fuzz Caller");
  user.screen_lines = 24;
  host_set_caller(&user);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  int length = data[0];
  int decimals = data[1];
  uint8_t mode = data[2];
  const uint8_t *rest = data + 3;
  size_t rest_size = size - 3;

  std::vector<std::string> answers = answers_of(rest, rest_size);
  check_numeric(answers[0], length, decimals);
  check_date(answers);
  check_character(answers[0], length);

  int which = mode & 3;
  int16_t question = (mode & 4) ? 2 : 1;
  HostCharset charset = (mode & 8) ? HOST_CHARSET_CP437 : HOST_CHARSET_UTF8;
  static const uint16_t WIDTHS[4] = {80, 40, 57, 79};
  const EntryScreen screen = {WIDTHS[(mode >> 4) & 3], (mode & 0x40) ? 11 : 0};
  run_routine(which, length, decimals, question, charset, screen, rest, rest_size);
  return 0;
}
