// Table bytes never reach the caller's terminal as control codes. A table whose
// values (and one field name and type) hold escape sequences, BEL, backspaces, form
// feeds, CR, LF, NUL, DEL and telnet IAC bytes is shown on every screen that shows
// table data, in both character sets. The session's bytes must equal those of the
// same session on a twin table that holds, in place of each control byte, a plain
// character the host shows just as it shows that control byte (so that nothing but
// the stand-ins can differ); the escape sequences in them must be the host's own;
// and the terminal must show the stand-ins in the columns of the bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/terminal_check.h"
#include "host/cp437.h"
#include "host/host_start.h"
#include "host/host_output.h"
#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"

namespace {

bool is_control(unsigned char c) { return (c >= 0x01 && c <= 0x1F) || c == 0x7F; }

// The twin's byte for a control byte: in cp437 mode the host's stand-in itself; in
// utf8 mode a CP437 letter used nowhere else, a different one for each control byte.
unsigned char twin_byte(unsigned char c, HostCharset charset) {
  if (charset == HOST_CHARSET_CP437) return HOST_OUTPUT_CP437_STAND_IN;
  return c == 0x7F ? 0xA0 : static_cast<unsigned char>(0x80 + c);
}

std::string twin_text(const std::string &text, HostCharset charset) {
  std::string out = text;
  for (char &c : out)
    if (is_control(static_cast<unsigned char>(c)))
      c = static_cast<char>(twin_byte(static_cast<unsigned char>(c), charset));
  return out;
}

std::string utf8_of(uint32_t cp) {
  char bytes[4];
  size_t n = cp437_utf8_encode(cp, bytes);
  return std::string(bytes, n);
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The hostile table: NUL ends a value where other software pads with it; the rest
// are bytes a terminal would act on.
const std::string NAME_1 = std::string("\x1b[31mred\x07\x08\x0c\r\n\xff!", 15);
const std::string NAME_2 = std::string(
    "\x1b[2Kred\x1b[1A\x1b[H\x1b"
    "c",
    16);
const std::string CODES_1 = std::string(
    "\x1b]0;t\x07\x7f\x1b"
    "c\x01\x1f",
    11);
const std::string TELNET_1 = std::string(
    "\xff\xfb\x01\xff\xfd\x03"
    "ab",
    8);
const std::string NULS_1 = std::string("ab\0\x1b[J\0\0", 8);
const std::string CODED_NAME = std::string("N\x1b[2J\x07", 6);

TableSpec hostile_spec() {
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 24},  {"PLAIN", 'C', 6}, {CODED_NAME, 'C', 12}, {"BORN", 'D', 8},
                 {"TELNET", 'C', 8}, {"NULS", 'C', 8},  {"ODD", '\x1b', 4}};
  spec.records.push_back(
      record_bytes(spec, {NAME_1, "abc", CODES_1, "19961231", TELNET_1, NULS_1, std::string("\x1b[1m", 4)}));
  spec.records.push_back(
      record_bytes(spec, {NAME_2, "abc", std::string("\x08\x08\x08\x7f", 4), "", "\xff\xff", "", "\x0c"}));
  return spec;
}

TableSpec twin_spec(HostCharset charset) {
  TableSpec spec = hostile_spec();
  for (FieldSpec &f : spec.fields) {
    f.name = twin_text(f.name, charset);
    if (is_control(static_cast<unsigned char>(f.type)))
      f.type = static_cast<char>(twin_byte(static_cast<unsigned char>(f.type), charset));
  }
  for (std::string &r : spec.records) r = twin_text(r, charset);
  return spec;
}

// What the twin's session must turn into: in utf8 mode each twin letter becomes the
// glyph of its control byte.
std::string expected_from_twin(const std::string &twin_output, HostCharset charset) {
  if (charset == HOST_CHARSET_CP437) return twin_output;
  std::string out = twin_output;
  for (int c = 1; c <= 0x7F; c++) {
    if (!is_control(static_cast<unsigned char>(c))) continue;
    out = replace_all(out, utf8_of(cp437_to_unicode(twin_byte(static_cast<unsigned char>(c), charset))),
                      utf8_of(cp437_to_unicode(static_cast<unsigned char>(c))));
  }
  return out;
}

size_t count_byte(const std::string &text, char byte) {
  size_t n = 0;
  for (char c : text) n += c == byte;
  return n;
}

std::string first_difference(const std::string &a, const std::string &b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  size_t from = i > 30 ? i - 30 : 0;
  return "at byte " + std::to_string(i) + ":\n  got      " + fuzz::printable(a.substr(from, 90)) +
         "\n  expected " + fuzz::printable(b.substr(from, 90));
}

// What a CP437 terminal shows of the bytes, in UTF-8 for libvterm: every byte
// 0x80-0xFF is its CP437 character; escape sequences and ASCII pass.
std::string as_cp437_terminal(const std::string &bytes) {
  std::string out;
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    out += u < 0x80 ? std::string(1, c) : utf8_of(cp437_to_unicode(u));
  }
  return out;
}

struct Shown {
  std::string output;
  Screen screen;
};

// Runs the keys on the hostile table and on its twin, checks the bytes the caller
// received, and gives the hostile session's last screen.
Shown show(const std::string &keys, HostCharset charset, const std::vector<std::string> &rights) {
  TempDir dir;
  std::string hostile = dir.file("HOSTILE.DBF");
  std::string twin = dir.file("HOSTWIN.DBF");
  EXPECT_TRUE(write_file(hostile, table_bytes(hostile_spec())));
  EXPECT_TRUE(write_file(twin, table_bytes(twin_spec(charset))));
  SessionOptions options;
  options.charset = charset;
  std::vector<std::string> words_h = {hostile}, words_t = {twin};
  words_h.insert(words_h.end(), rights.begin(), rights.end());
  words_t.insert(words_t.end(), rights.begin(), rights.end());
  SessionResult h = run_session(words_h, keys, options);
  SessionResult t = run_session(words_t, keys, options);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(t.status, 0);

  // The file names differ in the Info and structure screens only.
  std::string expected = replace_all(expected_from_twin(t.output, charset), "HOSTWIN.DBF", "HOSTILE.DBF");
  EXPECT_TRUE(h.output == expected) << first_difference(h.output, expected);
  std::string fault = fuzz::terminal_fault(h.output, charset == HOST_CHARSET_UTF8);
  EXPECT_EQ(fault, "");
  EXPECT_EQ(count_byte(h.output, '\x07'), 0u);
  EXPECT_EQ(count_byte(h.output, '\b'), count_byte(t.output, '\b'));
  EXPECT_EQ(count_byte(h.output, '\r'), count_byte(t.output, '\r'));
  EXPECT_EQ(count_byte(h.output, '\n'), count_byte(t.output, '\n'));
  EXPECT_EQ(count_byte(h.output, '\x1b'), count_byte(t.output, '\x1b'));
  if (charset == HOST_CHARSET_UTF8) {
    EXPECT_EQ(count_byte(h.output, '\xff'), 0u);
  }
  return {h.output, render_screen(charset == HOST_CHARSET_CP437 ? as_cp437_terminal(h.output) : h.output)};
}

// The cells of row r from column c as the caller sees them.
std::vector<std::string> cells(const Screen &s, int r, int c, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back(s.cell(r, c + i).text);
  return out;
}

// How the first value shows from its first column: in utf8 mode the PC's glyphs of
// the control bytes (ESC an arrow, BEL a bullet, BS an inverse bullet, FF the female
// sign, CR a note, LF an inverse circle), in cp437 mode the host's one stand-in, a
// small square; IAC is the CP437 no-break space in both.
std::vector<std::string> name_1_cells(HostCharset charset) {
  if (charset == HOST_CHARSET_UTF8)
    return {"←", "[", "3", "1", "m", "r", "e", "d", "•", "◘", "♀", "♪", "◙", "\u00a0", "!"};
  return {"■", "[", "3", "1", "m", "r", "e", "d", "■", "■", "■", "■", "■", "\u00a0", "!"};
}

std::vector<std::string> coded_name_cells(HostCharset charset) {
  if (charset == HOST_CHARSET_UTF8) return {"N", "←", "[", "2", "J", "•"};
  return {"N", "■", "[", "2", "J", "■"};
}

// The stand-in of an ESC.
std::string escape_cell(HostCharset charset) { return charset == HOST_CHARSET_UTF8 ? "←" : "■"; }

class TerminalStandIns : public testing::TestWithParam<HostCharset> {};

TEST_P(TerminalStandIns, RecordView) {
  HostCharset charset = GetParam();
  Shown shown = show(" ", charset, {});
  const Screen &s = shown.screen;
  int row = s.find_row("1   NAME       : ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(cells(s, row, 17, 15), name_1_cells(charset));
  EXPECT_EQ(s.cell(row, 17).fg, 7);  // in the value's colour, not red
  EXPECT_EQ(cells(s, row + 2, 4, 6), coded_name_cells(charset));
  EXPECT_EQ(s.cell(row + 5, 17).text, "a");  // NULS: "ab", the NUL ends the value
  EXPECT_EQ(s.cell(row + 5, 18).text, "b");
  EXPECT_EQ(s.cell(row + 5, 19).text, " ");
}

TEST_P(TerminalStandIns, List) {
  HostCharset charset = GetParam();
  Shown shown = show(" L1\r", charset, {});
  const Screen &s = shown.screen;
  // The header names the fields; the third name holds control bytes.
  ASSERT_EQ(s.row(0).substr(0, 12), "RECORD NAME ") << s.text();
  EXPECT_EQ(cells(s, 0, 53, 6), coded_name_cells(charset));
  int row = s.find_row("1     ");
  ASSERT_EQ(row, 1) << s.text();
  // The first value, cut to its column's 22 characters.
  EXPECT_EQ(cells(s, row, 7, 15), name_1_cells(charset));
  EXPECT_EQ(s.row(2).substr(0, 7), "2      ");
}

TEST_P(TerminalStandIns, FindHits) {
  HostCharset charset = GetParam();
  // Find "red" in every field, showing the fields that hold it; the scan runs to
  // its end before the caller hangs up.
  Shown shown = show(std::string(" Fred\r\r\r\0", 9), charset, {});
  const Screen &s = shown.screen;
  int row = s.find_row("1     NAME       : ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(cells(s, row, 19, 15), name_1_cells(charset));
  int second = s.find_row("2     NAME       : ");
  ASSERT_GT(second, row) << s.text();
  EXPECT_EQ(s.cell(second, 19).text, escape_cell(charset));
}

TEST_P(TerminalStandIns, FindWholeRecords) {
  HostCharset charset = GetParam();
  Shown shown = show(std::string(" Fred\r\rR\0", 9), charset, {});
  const Screen &s = shown.screen;
  int row = s.find_row("1   NAME       : ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(cells(s, row, 17, 15), name_1_cells(charset));
  EXPECT_EQ(cells(s, row + 2, 4, 6), coded_name_cells(charset));
}

TEST_P(TerminalStandIns, EditReview) {
  HostCharset charset = GetParam();
  // Edit the plain field of record 1; the review shows the whole record.
  Shown shown = show(" E2\r\x19xyz\r", charset, {"edit"});
  const Screen &s = shown.screen;
  ASSERT_GE(s.find_row("EDITing:"), 0) << s.text();
  int row = s.find_row("1   NAME       : ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(cells(s, row, 17, 15), name_1_cells(charset));
  EXPECT_EQ(s.row(row + 1), "2   PLAIN      : xyz");
  EXPECT_EQ(cells(s, row + 2, 4, 6), coded_name_cells(charset));
}

TEST_P(TerminalStandIns, StructureScreen) {
  HostCharset charset = GetParam();
  Shown shown = show(" S", charset, {});
  const Screen &s = shown.screen;
  int row = s.find_row("  3 ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(cells(s, row, 4, 6), coded_name_cells(charset));
  EXPECT_EQ(s.cell(row, 17).text, "C");
  EXPECT_EQ(s.span(row, 20, 11), "  12      0");
  // The seventh field's type is an ESC: a stand-in in the type column.
  int odd = s.find_row("  7 ODD");
  ASSERT_GE(odd, 0) << s.text();
  std::string type = s.cell(odd, 17).text;
  EXPECT_EQ(type, escape_cell(charset));
}

TEST_P(TerminalStandIns, DeleteMenu) {
  HostCharset charset = GetParam();
  // The record stands above the Delete menu.
  Shown shown = show(" D", charset, {"del"});
  const Screen &s = shown.screen;
  ASSERT_GE(s.find_row("Not marked for Deletion  Delete Undelete Back"), 0) << s.text();
  int row = s.find_row("1   NAME       : ");
  ASSERT_GE(row, 0) << s.text();
  EXPECT_EQ(cells(s, row, 17, 15), name_1_cells(charset));
  EXPECT_EQ(cells(s, row + 2, 4, 6), coded_name_cells(charset));
}

INSTANTIATE_TEST_SUITE_P(Charsets, TerminalStandIns, testing::Values(HOST_CHARSET_UTF8, HOST_CHARSET_CP437),
                         [](const testing::TestParamInfo<HostCharset> &charset) {
                           return charset.param == HOST_CHARSET_UTF8 ? "Utf8" : "Cp437";
                         });

}  // namespace
