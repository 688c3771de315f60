// The table generator: the shipped sample stays in step with it, and the benchmark
// and wide layouts are what the benchmarks and paging tests expect.
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"

namespace {

// Hands the arguments to the shell unquoted, so the shell splits them at blanks, and a path
// containing a blank would arrive as two arguments. Returns the generator's exit status, or -1
// when the command did not exit normally.
int run_gen(const std::string &arguments) {
  std::string command = std::string(ROWLEX_GEN) + " " + arguments + " 2>/dev/null";
  int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each byte goes through uint8_t first: where char is signed, a byte such as 0xC4 would otherwise
// widen to a negative number and set all the higher bits. Bytes C4 09 00 00 give 196 + 9 * 256 =
// 2500.
uint32_t le32(const std::string &b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
unsigned le16(const std::string &b, size_t at) {
  return unsigned(uint8_t(b[at])) | unsigned(uint8_t(b[at + 1])) << 8;
}

struct Layout {
  int version;
  uint32_t count;
  unsigned header_length;
  unsigned record_length;
  std::string types;   // one letter per field
  // The extra 1 is the deletion flag before the fields, so in a consistent table this equals
  // record_length.
  unsigned field_sum;  // 1 + the field lengths
};

Layout layout_of(const std::string &b) {
  Layout l{};
  // Too short for the fixed header part: the layout stays all zeros, with no types.
  if (b.size() < 32) return l;
  l.version = uint8_t(b[0]);
  l.count = le32(b, 4);
  l.header_length = le16(b, 8);
  l.record_length = le16(b, 10);
  l.field_sum = 1;
  // Field descriptors are 32 bytes each and start right after the 32-byte fixed part. With five
  // fields the header is 193 bytes: the last descriptor starts at 160, and at 192 the bound ends
  // the loop.
  for (size_t at = 32; at + 32 <= l.header_length && b[at] != '\r'; at += 32) {
    l.types += b[at + 11];
    l.field_sum += uint8_t(b[at + 16]);
  }
  return l;
}

// n counts from 1; the deletion flag is kept as byte 0 of the result.
std::string record_of(const std::string &b, const Layout &l, uint32_t n) {
  return b.substr(l.header_length + size_t(n - 1) * l.record_length, l.record_length);
}

TEST(GenTable, SampleMatchesTheShippedFile) {
  TempDir dir;
  // Only the DBF path is given; the memo file is expected beside it as PHONES.DBT and compared
  // below.
  ASSERT_EQ(run_gen("sample " + dir.file("PHONES.DBF")), 0);
  std::string made = read_file(dir.file("PHONES.DBF"));
  std::string shipped = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
  ASSERT_FALSE(shipped.empty());
  EXPECT_TRUE(made == shipped)
      << "examples/PHONES.DBF differs from what rowlex-gen sample writes; regenerate it";
  std::string memos = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBT");
  ASSERT_FALSE(memos.empty());
  EXPECT_TRUE(read_file(dir.file("PHONES.DBT")) == memos)
      << "examples/PHONES.DBT differs from what rowlex-gen sample writes; regenerate it";
}

TEST(GenTable, SampleIsAPhoneListWithEveryFieldKind) {
  std::string b = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
  Layout l = layout_of(b);
  EXPECT_EQ(l.version, 0x83);  // has a memo field
  EXPECT_GE(l.count, 35u);
  EXPECT_LE(l.count, 45u);
  EXPECT_EQ(l.header_length, 32 + 32 * l.types.size() + 1);
  EXPECT_EQ(l.record_length, l.field_sum);
  for (char t : std::string("CNDLM")) EXPECT_NE(l.types.find(t), std::string::npos) << t;
  // The 1 is the end-of-file byte 0x1A. This must hold before the loop below slices the records by
  // these lengths.
  ASSERT_EQ(b.size(), l.header_length + size_t(l.count) * l.record_length + 1);
  EXPECT_EQ(b.back(), '\x1a');

  int deleted = 0, accented = 0;
  for (uint32_t n = 1; n <= l.count; n++) {
    std::string r = record_of(b, l, n);
    ASSERT_TRUE(r[0] == ' ' || r[0] == '*') << "record " << n;
    if (r[0] == '*') deleted++;
    for (char c : r)
      if (uint8_t(c) >= 0x80) accented++;
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_GE(accented, 3);
  EXPECT_EQ(record_of(b, l, 1)[0], ' ') << "record 1 is shown first and should be a plain one";
  // CP437, not UTF-8 or Latin-1: the u-umlaut of the second record is 0x81.
  EXPECT_NE(record_of(b, l, 2).find("M\x81ller"), std::string::npos);
}

TEST(GenTable, BenchLayoutHas144ByteRecordsAndTheCountAsked) {
  TempDir dir;
  ASSERT_EQ(run_gen("bench 2500 " + dir.file("B.DBF")), 0);
  std::string b = read_file(dir.file("B.DBF"));
  Layout l = layout_of(b);
  EXPECT_EQ(l.version, 0x03);
  EXPECT_EQ(l.count, 2500u);
  EXPECT_EQ(l.record_length, 144u);
  EXPECT_EQ(l.field_sum, 144u);
  EXPECT_EQ(l.types, "CCCCDNL");
  ASSERT_EQ(b.size(), l.header_length + 2500u * 144u + 1);
  EXPECT_EQ(b.back(), '\x1a');
  // Varied content, and dates of eight digits.
  std::string first = record_of(b, l, 1), second = record_of(b, l, 2);
  EXPECT_NE(first.substr(1), second.substr(1));
  // The date follows the flag and four character fields, so it starts at 1 + 30 + 20 + 14 + 60 =
  // 125.
  std::string date = record_of(b, l, 2500).substr(1 + 30 + 20 + 14 + 60, 8);
  EXPECT_EQ(date.find_first_not_of("0123456789"), std::string::npos) << date;

  // The same arguments write the same bytes.
  ASSERT_EQ(run_gen("bench 2500 " + dir.file("C.DBF")), 0);
  EXPECT_TRUE(read_file(dir.file("C.DBF")) == b);
}

TEST(GenTable, WideTableAndEmptyTable) {
  TempDir dir;
  ASSERT_EQ(run_gen("wide 120 " + dir.file("W.DBF") + " 4"), 0);
  std::string w = read_file(dir.file("W.DBF"));
  Layout l = layout_of(w);
  EXPECT_EQ(l.types.size(), 120u);
  EXPECT_EQ(l.count, 4u);
  EXPECT_EQ(l.record_length, l.field_sum);
  EXPECT_EQ(w.size(), l.header_length + 4u * l.record_length + 1);

  ASSERT_EQ(run_gen("bench 0 " + dir.file("E.DBF")), 0);
  std::string e = read_file(dir.file("E.DBF"));
  EXPECT_EQ(layout_of(e).count, 0u);
  // With no records, only the header and the end byte are left.
  EXPECT_EQ(e.size(), layout_of(e).header_length + 1u);
}

TEST(GenTable, BadArgumentsAreRefused) {
  TempDir dir;
  for (const char *args :
       {"", "sample", "bench x OUT", "bench -1 OUT", "wide 0 OUT", "wide 5000 OUT", "nonsense OUT"}) {
    SCOPED_TRACE(args);
    std::string a = args;
    // OUT becomes a path in the temporary folder; the first two cases have none and so test a
    // missing argument.
    size_t at = a.find("OUT");
    if (at != std::string::npos) a.replace(at, 3, dir.file("X.DBF"));
    EXPECT_EQ(run_gen(a), 2);
  }
  // The arguments are well formed but the folder does not exist, so any status except 0 will do.
  EXPECT_NE(run_gen("sample " + dir.file("no/such/dir/X.DBF")), 0);
}

}  // namespace
