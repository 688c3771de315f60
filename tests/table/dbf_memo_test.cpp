// Memo files: tables of each kind made by independent tools (python3-dbf, and the
// dBASE IV layout by its format) and read by python3-dbfread, checked against what
// the memo reader gives; memos the writer appends read back by python3-dbfread; a
// failing write at each step; memo files that lie.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/lock_holder.h"
#include "support/memo_tables.h"
#include "table/dbf.h"
#include "table/dbf_memo.h"
#include "table_test_util.h"

namespace {

// An append as the door makes it: under the table's write lock.
int append_memo(DbfTable *table, DbfMemo *memo, const char *text, size_t length, char *field,
                size_t field_length) {
  int result = dbf_lock(table);
  if (result != DBF_OK) return result;
  result = dbf_memo_append_locked(memo, text, length, field, field_length);
  dbf_unlock(table);
  return result;
}

const char *const KINDS[] = {"dbase3", "dbase4", "foxpro", "vfp"};

using memo_tables::run_script;
using memo_tables::unhex;


// One memo as python3-dbfread reads it.
struct ToolMemo {
  int record;
  std::string field;  // the memo field's bytes in the record
  std::string text;
};

std::vector<ToolMemo> dbfread_memos(const std::string &table) {
  std::string out;
  EXPECT_TRUE(run_script("read", table, &out)) << out;
  std::vector<ToolMemo> memos;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    at = end + 1;
    size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
    if (c == std::string::npos) continue;
    memos.push_back(
        {std::stoi(line.substr(0, a)), unhex(line.substr(b + 1, c - b - 1)), unhex(line.substr(c + 1))});
  }
  return memos;
}

uint8_t version_of(const std::string &table) { return uint8_t(read_file(table)[0]); }

// The kind of a table of this version byte, with a memo file where the version
// leaves that to the header.
DbfTableKind kind_of(uint8_t version) {
  DbfTableKind kind{};
  EXPECT_TRUE(dbf_kind_of(version, DBF_TABLE_HAS_MEMO, &kind)) << int(version);
  return kind;
}

// Where the NOTES field of record n lies in the table file.
size_t notes_offset(const std::string &bytes, uint32_t n) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(bytes.data());
  size_t header_length = b[8] | b[9] << 8, record_length = b[10] | b[11] << 8;
  size_t place = 1;
  for (size_t d = 32; d < bytes.size() && b[d] != 0x0D; d += 32) {
    if (bytes.compare(d, 6, std::string("NOTES\0", 6)) == 0) break;
    place += b[d + 16];
  }
  return header_length + (n - 1) * record_length + place;
}

struct MemoTest : ::testing::Test {
  TempDir dir;
  DbfMemo memo{};
  std::vector<char> buffer = std::vector<char>(DBF_MEMO_TEXT_LIMIT + 1);
  void TearDown() override { dbf_memo_close(&memo); }

  // Reads the memo a field points to; the result, the text in *text.
  int read(const std::string &field, std::string *text, size_t size = 0) {
    DbfMemoText info;
    int result =
        dbf_memo_read(&memo, field.data(), field.size(), buffer.data(), size ? size : buffer.size(), &info);
    *text = std::string(buffer.data(), info.length);
    EXPECT_EQ(buffer[info.length], '\0');
    return result;
  }
};

// --- Against the independent tools -------------------------------------------------

TEST_F(MemoTest, ReaderAgreesWithDbfreadOnEachKind) {
  std::string out;
  ASSERT_TRUE(run_script("make", dir.path, &out)) << out;
  for (const char *kind : KINDS) {
    SCOPED_TRACE(kind);
    const std::string table = dir.file(std::string(kind) + ".dbf");
    std::vector<ToolMemo> memos = dbfread_memos(table);
    ASSERT_EQ(memos.size(), 8u);
    // The memo file as the open table finds it, by the kind its header tells.
    DbfTable open{};
    ASSERT_EQ(open_path(&open, table), DBF_OK);
    ASSERT_EQ(dbf_memo_open_for(&memo, &open), DBF_OK);
    dbf_close(&open);
    for (const ToolMemo &m : memos) {
      SCOPED_TRACE(m.record);
      std::string text;
      if (m.text.size() > DBF_MEMO_TEXT_LIMIT) {
        // The reader's bound: the first part, said to be a part.
        EXPECT_EQ(read(m.field, &text), DBF_MEMO_PART);
        EXPECT_EQ(text, m.text.substr(0, DBF_MEMO_TEXT_LIMIT));
      } else {
        EXPECT_EQ(read(m.field, &text), DBF_OK);
        EXPECT_EQ(text, m.text);
      }
      // A small buffer takes the start of the text only.
      if (m.text.size() >= 100) {
        EXPECT_EQ(read(m.field, &text, 100), DBF_MEMO_PART);
        EXPECT_EQ(text, m.text.substr(0, 99));
      }
    }
    dbf_memo_close(&memo);
  }
}

// Memos the writer appends read back in python3-dbfread and in the reader; every
// byte that was there before stays, the header's next free block aside.
TEST_F(MemoTest, AppendedMemosReadBackInDbfread) {
  std::string out;
  ASSERT_TRUE(run_script("make", dir.path, &out)) << out;
  const std::string texts[] = {"A new note\r\nwith a second line \x81", std::string(600, 'n'),
                               std::string(DBF_MEMO_TEXT_LIMIT, 'L'), ""};
  for (const char *kind : KINDS) {
    SCOPED_TRACE(kind);
    const std::string table = dir.file(std::string(kind) + ".dbf");
    const std::vector<ToolMemo> before = dbfread_memos(table);
    ASSERT_EQ(before.size(), 8u);
    ASSERT_EQ(dbf_memo_open(&memo, table.c_str(), kind_of(version_of(table)), false, nullptr), DBF_OK);
    const std::string memo_before = read_file(memo.name);
    std::string bytes = read_file(table);
    for (uint32_t n = 1; n <= 4; n++) {
      const std::string &text = texts[n - 1];
      std::string field = before[n - 1].field;
      ASSERT_EQ(dbf_memo_append_locked(&memo, text.data(), text.size(), field.data(), field.size()), DBF_OK);
      std::string back;
      EXPECT_EQ(read(field, &back), DBF_OK);
      EXPECT_EQ(back, text);
      bytes.replace(notes_offset(bytes, n), field.size(), field);
    }
    ASSERT_TRUE(write_file(table, bytes));
    std::vector<ToolMemo> after = dbfread_memos(table);
    ASSERT_EQ(after.size(), 8u);
    for (uint32_t n = 1; n <= 8; n++) {
      SCOPED_TRACE(n);
      EXPECT_EQ(after[n - 1].text, n <= 4 ? texts[n - 1] : before[n - 1].text);
    }
    const std::string memo_after = read_file(memo.name);
    ASSERT_GT(memo_after.size(), memo_before.size());
    EXPECT_EQ(memo_after.substr(4, memo_before.size() - 4), memo_before.substr(4));
    dbf_memo_close(&memo);
  }
}

// --- Finding the memo file ---------------------------------------------------------

TEST_F(MemoTest, FoundBesideTheTableByItsBaseNameInAnyCase) {
  struct Case {
    const char *table, *memo_file;
    uint8_t version;
  } cases[] = {
      {"NOTES.DBF", "NOTES.DBT", 0x83}, {"notes.dbf", "notes.dbt", 0x83}, {"notes.dbf", "NOTES.DBT", 0x83},
      {"Notes.Dbf", "nOTES.dbt", 0x8B}, {"PHONE.DBF", "phone.fpt", 0xF5}, {"phone", "PHONE.FPT", 0x30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.memo_file);
    TempDir here;
    ASSERT_TRUE(write_file(here.file(c.memo_file), std::string(512, '\0')));
    ASSERT_EQ(dbf_memo_open(&memo, here.file(c.table).c_str(), kind_of(c.version), true, nullptr), DBF_OK);
    EXPECT_EQ(std::string(memo.name), here.file(c.memo_file));
    dbf_memo_close(&memo);
  }
  // None there, or only another kind's: the name looked for.
  ASSERT_TRUE(write_file(dir.file("T.FPT"), std::string(512, '\0')));
  EXPECT_EQ(dbf_memo_open(&memo, dir.file("T.DBF").c_str(), kind_of(0x83), true, nullptr), DBF_MEMO_MISSING);
  EXPECT_EQ(std::string(memo.name), dir.file("T.DBT"));
  EXPECT_EQ(memo.fd, -1);
  // Two that differ in case only, neither the name itself: neither is taken.
  ASSERT_TRUE(write_file(dir.file("u.DBT"), std::string(512, '\0')));
  ASSERT_TRUE(write_file(dir.file("U.dbt"), std::string(512, '\0')));
  EXPECT_EQ(dbf_memo_open(&memo, dir.file("U.DBF").c_str(), kind_of(0x83), true, nullptr), DBF_MEMO_MISSING);
  // A table whose version or flags name no memo file still finds the file that is
  // there, as other readers do.
  ASSERT_TRUE(write_file(dir.file("T.DBT"), std::string(512, '\0')));
  DbfTableKind unflagged{};
  ASSERT_TRUE(dbf_kind_of(0x03, 0, &unflagged));
  EXPECT_EQ(dbf_memo_open(&memo, dir.file("T.DBF").c_str(), unflagged, true, nullptr), DBF_OK);
  dbf_memo_close(&memo);
  ASSERT_TRUE(dbf_kind_of(0x30, 0, &unflagged));
  EXPECT_EQ(dbf_memo_open(&memo, dir.file("T.DBF").c_str(), unflagged, true, nullptr), DBF_OK);
  EXPECT_EQ(std::string(memo.name), dir.file("T.FPT"));
  dbf_memo_close(&memo);
  // A directory by that name is no memo file.
  ASSERT_EQ(mkdir(dir.file("D.DBT").c_str(), 0755), 0);
  EXPECT_EQ(dbf_memo_open(&memo, dir.file("D.DBF").c_str(), kind_of(0x83), true, nullptr), DBF_CANNOT_OPEN);
}

// --- Memo files that lie -----------------------------------------------------------

std::string le32(uint32_t v) { return count_bytes(v); }
std::string be32(uint32_t v) {
  std::string s = count_bytes(v);
  return std::string(s.rbegin(), s.rend());
}
std::string digits(uint32_t block) {
  char field[16];
  snprintf(field, sizeof field, "%10u", block);
  return field;
}

// A dBASE III memo file: its header (next free block), then the blocks given.
std::string dbase3_file(const std::vector<std::string> &blocks, uint32_t next_free = 0) {
  std::string out = le32(next_free ? next_free : uint32_t(blocks.size() + 1)) + std::string(508, '\0');
  for (const std::string &b : blocks) {
    std::string block = b;
    if (block.size() % 512) block.resize(block.size() + 512 - block.size() % 512, '\0');
    out += block;
  }
  return out;
}

// A FoxPro memo file with the given block size; memos at the blocks given.
std::string foxpro_file(uint16_t block_size, uint32_t next_free, const std::string &after_header) {
  std::string out = be32(next_free) + std::string(2, '\0') + char(block_size >> 8) + char(block_size & 0xFF);
  out.resize(512, '\0');
  return out + after_header;
}

std::string foxpro_memo(uint32_t length, const std::string &text) { return be32(1) + be32(length) + text; }

std::string dbase4_file(uint16_t block_size, const std::string &after_header) {
  std::string out = le32(2) + std::string(16, '\0') + char(block_size & 0xFF) + char(block_size >> 8);
  out.resize(512, '\0');
  return out + after_header;
}

TEST_F(MemoTest, BadFilesGiveANoticeAndABoundedPartAtMost) {
  const std::string endless(DBF_MEMO_TEXT_LIMIT + 3000, 'q');
  struct Case {
    const char *name;
    uint8_t version;
    std::string file;
    std::string field;
    int result;
    std::string text;
  } cases[] = {
      {"dBASE III memo", 0x83, dbase3_file({"first\x1a\x1a", "second\x1a\x1a"}), digits(2), DBF_OK, "second"},
      {"blank field: no memo", 0x83, dbase3_file({"first\x1a"}), std::string(10, ' '), DBF_OK, ""},
      {"zero: no memo", 0x83, dbase3_file({"first\x1a"}), digits(0), DBF_OK, ""},
      {"soft line breaks join as a space", 0x83, dbase3_file({"one\x8d\ntwo\r\nthree\x8d\nfour\x1a"}),
       digits(1), DBF_OK, "one two\r\nthree four"},
      {"pointer beyond the file", 0x83, dbase3_file({"first\x1a"}), digits(9), DBF_MEMO_BAD_POINTER, ""},
      {"not a number", 0x83, dbase3_file({"first\x1a"}), "        1a", DBF_MEMO_BAD_POINTER, ""},
      {"beyond 32 bits", 0x83, dbase3_file({"first\x1a"}), "4294967297", DBF_MEMO_BAD_POINTER, ""},
      {"text without an end mark", 0x83, dbase3_file({}) + "abc", digits(1), DBF_MEMO_NO_END, "abc"},
      {"no end mark within the bound", 0x83, dbase3_file({}) + endless, digits(1), DBF_MEMO_PART,
       endless.substr(0, DBF_MEMO_TEXT_LIMIT)},
      {"memo file shorter than its header", 0x83, "\x02\0\0\0", digits(1), DBF_MEMO_BAD_FILE, ""},
      {"FoxPro memo", 0xF5, foxpro_file(64, 10, foxpro_memo(5, "hello") + std::string(51, '\0')), digits(8),
       DBF_OK, "hello"},
      {"FoxPro block size 0", 0xF5, foxpro_file(0, 10, foxpro_memo(5, "hello")), digits(8), DBF_MEMO_BAD_FILE,
       ""},
      {"FoxPro length beyond the file", 0xF5, foxpro_file(64, 10, foxpro_memo(0x7FFFFFF0, "hello")),
       digits(8), DBF_MEMO_NO_END, "hello"},
      {"FoxPro pointer into the header", 0xF5, foxpro_file(64, 10, foxpro_memo(5, "hello")), digits(7),
       DBF_MEMO_BAD_POINTER, ""},
      {"FoxPro memo head cut short", 0xF5, foxpro_file(64, 10, be32(1)), digits(8), DBF_MEMO_BAD_POINTER, ""},
      {"Visual FoxPro binary block number", 0x30, foxpro_file(64, 10, foxpro_memo(2, "hi")), le32(8), DBF_OK,
       "hi"},
      {"Visual FoxPro pointer beyond the file", 0x30, foxpro_file(64, 10, foxpro_memo(2, "hi")),
       le32(0x40000000), DBF_MEMO_BAD_POINTER, ""},
      {"dBASE IV memo", 0x8B, dbase4_file(512, std::string("\xff\xff\x08\x00", 4) + le32(13) + "hello\x1f"),
       digits(1), DBF_OK, "hello"},
      {"dBASE IV block that is no memo's start", 0x8B, dbase4_file(512, "hello\x1a"), digits(1),
       DBF_MEMO_BAD_POINTER, ""},
      {"dBASE IV length below its own head", 0x8B,
       dbase4_file(512, std::string("\xff\xff\x08\x00", 4) + le32(3) + "hello"), digits(1),
       DBF_MEMO_BAD_POINTER, ""},
      {"dBASE IV length beyond the file", 0x8B,
       dbase4_file(512, std::string("\xff\xff\x08\x00", 4) + le32(100000) + "hello"), digits(1),
       DBF_MEMO_NO_END, "hello"},
      {"dBASE IV block size 0", 0x8B, dbase4_file(0, std::string("\xff\xff\x08\x00", 4) + le32(13) + "hello"),
       digits(1), DBF_MEMO_BAD_FILE, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const char *extension = dbf_memo_kind(kind_of(c.version)) == DBF_MEMO_FOXPRO ? ".FPT" : ".DBT";
    ASSERT_TRUE(write_file(dir.file(std::string("M") + extension), c.file));
    ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(c.version), true, nullptr), DBF_OK);
    std::string text;
    EXPECT_EQ(read(c.field, &text), c.result);
    EXPECT_EQ(text, c.text);
    dbf_memo_close(&memo);
    unlink(dir.file(std::string("M") + extension).c_str());
  }
}

// --- Appending ---------------------------------------------------------------------

// New blocks go behind the file's last block even where the header, left behind by
// a writer killed before its header update, says less; blocks in use stay.
TEST_F(MemoTest, AppendGoesBehindEveryBlockInUse) {
  const std::string file = dbase3_file({"first\x1a\x1a", "orphan of a killed writer"}, 2);
  ASSERT_TRUE(write_file(dir.file("M.DBT"), file));
  ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(0x83), false, nullptr), DBF_OK);
  std::string field(10, ' ');
  ASSERT_EQ(dbf_memo_append_locked(&memo, "third", 5, field.data(), field.size()), DBF_OK);
  EXPECT_EQ(field, digits(3));
  ASSERT_EQ(dbf_memo_append_locked(&memo, "fourth", 6, field.data(), field.size()), DBF_OK);
  EXPECT_EQ(field, digits(4));
  const std::string after = read_file(dir.file("M.DBT"));
  EXPECT_EQ(after.substr(0, 4), le32(5));
  EXPECT_EQ(after.substr(4, file.size() - 4), file.substr(4));
  EXPECT_EQ(after.substr(3 * 512),
            std::string("third\x1a\x1a", 7) + std::string(505, '\0') + "fourth\x1a\x1a");
  std::string text;
  EXPECT_EQ(read(digits(3), &text), DBF_OK);
  EXPECT_EQ(text, "third");
  dbf_memo_close(&memo);

  // A header whose next free block lies far beyond the end makes no file of that size.
  ASSERT_TRUE(write_file(dir.file("F.FPT"), foxpro_file(64, 4000000000u, foxpro_memo(5, "hello"))));
  ASSERT_EQ(dbf_memo_open(&memo, dir.file("F.DBF").c_str(), kind_of(0xF5), false, nullptr), DBF_OK);
  ASSERT_EQ(dbf_memo_append_locked(&memo, "next", 4, field.data(), field.size()), DBF_OK);
  EXPECT_EQ(field, digits(9));
  EXPECT_EQ(read_file(dir.file("F.FPT")).size(), 9u * 64 + 8 + 4);
  EXPECT_EQ(read_file(dir.file("F.FPT")).substr(0, 4), be32(10));
}

TEST_F(MemoTest, AppendRefusesWhatItCannotWriteWhole) {
  const std::string file = dbase3_file({"first\x1a"});
  ASSERT_TRUE(write_file(dir.file("M.DBT"), file));
  ASSERT_TRUE(write_file(dir.file("F.FPT"), foxpro_file(0, 10, "")));
  const std::string long_text(DBF_MEMO_TEXT_LIMIT + 1, 'x');
  struct Case {
    const char *name, *table;
    uint8_t version;
    bool read_only;
    std::string text;
    size_t field_length;
    int result;
  } cases[] = {
      {"over the bound", "M.DBF", 0x83, false, long_text, 10, DBF_MEMO_TOO_LONG},
      {"dBASE III end mark in the text", "M.DBF", 0x83, false,
       "a\x1a"
       "b",
       10, DBF_MEMO_BAD_TEXT},
      {"a field too short for the number", "M.DBF", 0x83, false, "text", 0, DBF_MEMO_TOO_LONG},
      {"read only", "M.DBF", 0x83, true, "text", 10, DBF_WRITE_FAILED},
      {"block size 0", "F.DBF", 0xF5, false, "text", 10, DBF_MEMO_BAD_FILE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(dbf_memo_open(&memo, dir.file(c.table).c_str(), kind_of(c.version), c.read_only, nullptr),
              DBF_OK);
    std::string field(c.field_length, '?');
    EXPECT_EQ(dbf_memo_append_locked(&memo, c.text.data(), c.text.size(), field.data(), field.size()),
              c.result);
    EXPECT_EQ(field, std::string(c.field_length, '?'));
    dbf_memo_close(&memo);
  }
  EXPECT_EQ(read_file(dir.file("M.DBT")), file);
  // An empty text writes nothing and leaves the field blank.
  ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(0x83), false, nullptr), DBF_OK);
  std::string field = digits(1);
  EXPECT_EQ(dbf_memo_append_locked(&memo, "", 0, field.data(), field.size()), DBF_OK);
  EXPECT_EQ(field, std::string(10, ' '));
  EXPECT_EQ(read_file(dir.file("M.DBT")), file);
  // No memo file open.
  dbf_memo_close(&memo);
  EXPECT_EQ(dbf_memo_append_locked(&memo, "x", 1, field.data(), field.size()), DBF_MEMO_NOT_OPEN);
}

// A write or sync that fails at any step of an append leaves the memo file as it
// was, for each kind: the new blocks cut off, the header put back. The next append
// then works.
TEST_F(MemoTest, AFailingWriteAtEachStepLeavesTheFileAsItWas) {
  struct Kind {
    const char *name;
    uint8_t version;
    const char *file;
    std::string bytes;
    int writes, syncs;  // what one append of a text takes
  } kinds[] = {
      {"dBASE III", 0x83, "M.DBT", dbase3_file({"first\x1a\x1a"}), 3, 1},
      {"dBASE IV", 0x8B, "M.DBT", dbase4_file(512, std::string("\xff\xff\x08\x00", 4) + le32(13) + "hello"),
       4, 1},
      {"FoxPro", 0xF5, "M.FPT", foxpro_file(64, 10, foxpro_memo(5, "hello")), 3, 1},
  };
  const std::string text = "a note of two blocks " + std::string(700, 't');
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.name);
    // Each write failing; each running short, its rest failing (a disk that fills
    // up during the write); each sync failing.
    for (int step = 0; step < 2 * k.writes + k.syncs; step++) {
      SCOPED_TRACE(step);
      ASSERT_TRUE(write_file(dir.file(k.file), k.bytes));
      FakeIo::reset();
      if (step < k.writes) {
        FakeIo::fail_write = step + 1;
      } else if (step < 2 * k.writes) {
        FakeIo::short_write = step - k.writes + 1;
        FakeIo::fail_write = step - k.writes + 2;
      } else {
        FakeIo::fail_sync = step - 2 * k.writes + 1;
      }
      ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(k.version), false, &FakeIo::table),
                DBF_OK);
      std::string field(10, '?');
      EXPECT_EQ(dbf_memo_append_locked(&memo, text.data(), text.size(), field.data(), field.size()),
                DBF_WRITE_FAILED);
      EXPECT_EQ(field, std::string(10, '?'));
      EXPECT_EQ(read_file(dir.file(k.file)), k.bytes);
      FakeIo::reset();
      ASSERT_EQ(dbf_memo_append_locked(&memo, text.data(), text.size(), field.data(), field.size()), DBF_OK);
      std::string back;
      EXPECT_EQ(read(field, &back), DBF_OK);
      EXPECT_EQ(back, text);
      dbf_memo_close(&memo);
    }
    // The count of steps is all of them: with none failing, the first append works.
    ASSERT_TRUE(write_file(dir.file(k.file), k.bytes));
    FakeIo::reset();
    ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(k.version), false, &FakeIo::table),
              DBF_OK);
    std::string field(10, '?');
    ASSERT_EQ(dbf_memo_append_locked(&memo, text.data(), text.size(), field.data(), field.size()), DBF_OK);
    EXPECT_EQ(FakeIo::writes, k.writes);
    EXPECT_EQ(FakeIo::syncs, k.syncs);
    dbf_memo_close(&memo);
  }
  // Putting back failing too: said, and the memos there still read.
  const std::string file = dbase3_file({"first\x1a\x1a"});
  ASSERT_TRUE(write_file(dir.file("M.DBT"), file));
  FakeIo::reset();
  FakeIo::fail_sync = 1;         // the one sync, of the text and the header
  FakeIo::fail_writes_from = 4;  // and the header's putting back
  ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(0x83), false, &FakeIo::table), DBF_OK);
  std::string field(10, '?');
  EXPECT_EQ(dbf_memo_append_locked(&memo, text.data(), text.size(), field.data(), field.size()),
            DBF_WRITE_DAMAGED);
  EXPECT_EQ(field, std::string(10, '?'));
  FakeIo::reset();
  std::string back;
  EXPECT_EQ(read(digits(1), &back), DBF_OK);
  EXPECT_EQ(back, "first");
}

// Through an open table: the append waits for the table's lock, and gives up with
// nothing written when another program keeps it.
TEST_F(MemoTest, AppendUnderTheTablesLock) {
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 10}};
  spec.records = {record_bytes(spec, {"Alice", digits(1)})};
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  const std::string file = dbase3_file({"first\x1a\x1a"});
  ASSERT_TRUE(write_file(dir.file("T.DBT"), file));
  DbfTable table{};
  ASSERT_EQ(open_path(&table, path), DBF_OK);
  ASSERT_EQ(dbf_memo_open_for(&memo, &table), DBF_OK);
  {
    LockHolder holder;
    ASSERT_TRUE(holder.start(path));
    table.lock_wait = [](void *, uint64_t waited) { return waited > 0 ? DBF_WAIT_GIVE_UP : DBF_WAIT_GO_ON; };
    std::string field(10, '?');
    EXPECT_EQ(append_memo(&table, &memo, "new", 3, field.data(), field.size()), DBF_LOCKED);
    EXPECT_EQ(field, std::string(10, '?'));
    EXPECT_EQ(read_file(dir.file("T.DBT")), file);
  }
  table.lock_wait = nullptr;
  // Then the caller writes the pointer into the record, as Edit saves a field.
  ASSERT_EQ(dbf_read_record(&table, 1), DBF_OK);
  char field[11];
  dbf_get_field(&table, 2, field);
  ASSERT_EQ(append_memo(&table, &memo, "new note", 8, field, 10), DBF_OK);
  ASSERT_EQ(dbf_put_field(&table, 2, field), 10);
  const bool changed[2] = {false, true};
  ASSERT_EQ(dbf_write_fields(&table, 1, changed, 2), DBF_OK);
  ASSERT_EQ(dbf_close(&table), DBF_OK);
  std::vector<ToolMemo> memos = dbfread_memos(path);
  ASSERT_EQ(memos.size(), 1u);
  EXPECT_EQ(memos[0].field, digits(2));
  EXPECT_EQ(memos[0].text, "new note");
}

}  // namespace

namespace {

// Writes that take a moment, so that two nodes' appends overlap unless the lock
// keeps them apart.
ssize_t slow_write_at(int fd, const void *buffer, size_t size, off_t offset) {
  usleep(1000);
  return DBF_SYSTEM_IO.write_at(fd, buffer, size, offset);
}
DbfIo slow_io() {
  DbfIo io = DBF_SYSTEM_IO;
  io.write_at = slow_write_at;
  return io;
}
const DbfIo SLOW_IO = slow_io();

// Two nodes saving memos into one table at once, each into its own records: every
// text is kept, in the reader and in python3-dbfread.
TEST_F(MemoTest, TwoNodesSavingAtOnceBothKeepTheirText) {
  constexpr uint32_t PER_NODE = 20;
  TableSpec spec;
  spec.version = 0x83;
  spec.fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 10}};
  for (uint32_t n = 1; n <= 2 * PER_NODE; n++)
    spec.records.push_back(record_bytes(spec, {"R" + std::to_string(n)}));
  const std::string path = dir.file("T.DBF");
  ASSERT_TRUE(write_file(path, table_bytes(spec)));
  ASSERT_TRUE(write_file(dir.file("T.DBT"), dbase3_file({})));
  auto text_of = [](uint32_t n) { return "note of record " + std::to_string(n) + std::string(n * 37, '.'); };
  pid_t nodes[2];
  for (int node = 0; node < 2; node++) {
    nodes[node] = fork();
    ASSERT_GE(nodes[node], 0);
    if (nodes[node] > 0) continue;
    DbfTable table{};
    DbfMemo mine{};
    snprintf(table.name, sizeof table.name, "%s", path.c_str());
    int failures = dbf_open(&table, &SLOW_IO) != DBF_OK || dbf_memo_open_for(&mine, &table) != DBF_OK;
    const bool changed[2] = {false, true};
    for (uint32_t n = 1 + node * PER_NODE; n <= (node + 1) * PER_NODE && !failures; n++) {
      std::string text = text_of(n);
      char field[11];
      failures += dbf_read_record(&table, n) != DBF_OK;
      dbf_get_field(&table, 2, field);
      failures += append_memo(&table, &mine, text.data(), text.size(), field, 10) != DBF_OK;
      dbf_put_field(&table, 2, field);
      failures += dbf_write_fields(&table, n, changed, 2) != DBF_OK;
    }
    dbf_memo_close(&mine);
    failures += dbf_close(&table) != DBF_OK;
    _exit(failures ? 1 : 0);
  }
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<ToolMemo> memos = dbfread_memos(path);
  ASSERT_EQ(memos.size(), 2 * PER_NODE);
  ASSERT_EQ(dbf_memo_open(&memo, path.c_str(), kind_of(0x83), true, nullptr), DBF_OK);
  for (const ToolMemo &m : memos) {
    SCOPED_TRACE(m.record);
    EXPECT_EQ(m.text, text_of(uint32_t(m.record)));
    std::string text;
    EXPECT_EQ(read(m.field, &text), DBF_OK);
    EXPECT_EQ(text, text_of(uint32_t(m.record)));
  }
}

}  // namespace

namespace {

// The killed writer's services: the process dies at its kill_at-th write or sync.
int calls_so_far, kill_at;
void count_or_die() {
  if (++calls_so_far == kill_at) raise(SIGKILL);
}
ssize_t dying_write_at(int fd, const void *buffer, size_t size, off_t offset) {
  count_or_die();
  return DBF_SYSTEM_IO.write_at(fd, buffer, size, offset);
}
int dying_sync(int fd) {
  count_or_die();
  return DBF_SYSTEM_IO.sync(fd);
}
DbfIo dying_io() {
  DbfIo io = DBF_SYSTEM_IO;
  io.write_at = dying_write_at;
  io.sync = dying_sync;
  return io;
}
const DbfIo DYING_IO = dying_io();

// A writer killed at any step of its append, and after it: the memos there read as
// before, and the next append goes behind whatever the killed one left.
TEST_F(MemoTest, AKillAtAnyStepLeavesAtWorstUnusedBlocks) {
  const std::string text = "the killed writer's note " + std::string(900, 'k');
  // dBASE III: the text, its end mark, the header, one sync; then one past all.
  for (int step = 1; step <= 5; step++) {
    SCOPED_TRACE(step);
    const std::string file = dbase3_file({"first\x1a\x1a"});
    ASSERT_TRUE(write_file(dir.file("M.DBT"), file));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      calls_so_far = 0;
      kill_at = step;
      DbfMemo mine{};
      std::string field(10, ' ');
      if (dbf_memo_open(&mine, dir.file("M.DBF").c_str(), kind_of(0x83), false, &DYING_IO) != DBF_OK)
        _exit(2);
      int result = dbf_memo_append_locked(&mine, text.data(), text.size(), field.data(), field.size());
      _exit(result == DBF_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (step <= 4) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string after = read_file(dir.file("M.DBT"));
    EXPECT_EQ(after.substr(4, file.size() - 4), file.substr(4));
    ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(0x83), false, nullptr), DBF_OK);
    std::string back;
    EXPECT_EQ(read(digits(1), &back), DBF_OK);
    EXPECT_EQ(back, "first");
    std::string field(10, ' ');
    ASSERT_EQ(dbf_memo_append_locked(&memo, "next", 4, field.data(), field.size()), DBF_OK);
    uint32_t block = 0;
    ASSERT_EQ(dbf_memo_field_block(&memo, field.data(), field.size(), &block), DBF_OK);
    EXPECT_GE(uint64_t(block) * 512, after.size());
    EXPECT_EQ(read(field, &back), DBF_OK);
    EXPECT_EQ(back, "next");
    dbf_memo_close(&memo);
  }
}

}  // namespace

namespace {

// Putting a memo file back goes through its services: a cut that fails is said, and
// the read-ahead's memory comes from them too (without it, reads go to the file).
TEST_F(MemoTest, PuttingBackAndTheReadAheadGoThroughTheServices) {
  const std::string file = dbase3_file({"first\x1a\x1a"});
  ASSERT_TRUE(write_file(dir.file("M.DBT"), file));
  FakeIoScope io;
  ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(0x83), false, &FakeIo::table), DBF_OK);
  DbfMemoMark mark;
  ASSERT_EQ(dbf_memo_mark(&memo, &mark), DBF_OK);
  std::string field(10, ' ');
  ASSERT_EQ(dbf_memo_append_locked(&memo, "second", 6, field.data(), field.size()), DBF_OK);
  FakeIo::fail_truncate = FakeIo::truncates + 1;
  EXPECT_EQ(dbf_memo_put_back(&memo, &mark), DBF_WRITE_DAMAGED);
  EXPECT_EQ(dbf_memo_put_back(&memo, &mark), DBF_OK);
  EXPECT_EQ(read_file(dir.file("M.DBT")), file);

  FakeIo::fail_allocation = FakeIo::allocations + 1;
  std::string text;
  EXPECT_EQ(read(digits(1), &text), DBF_OK);
  EXPECT_EQ(text, "first");
  EXPECT_EQ(FakeIo::allocations, FakeIo::fail_allocation);
}

}  // namespace

namespace {

// A memo file cut inside its blocks while its header still counts blocks beyond the
// cut (a restore, another program): before a save a pointer beyond the end is a bad
// pointer; a save goes behind the header's count, never where a record still points,
// and every record's memo reads back as before the save but for the one saved, here
// and in python3-dbfread.
TEST_F(MemoTest, AFileCutInsideItsBlocksGetsNoTextWhereARecordPoints) {
  struct Kind {
    const char *name;
    uint8_t version;
    const char *memo_file;
    std::string bytes;  // memos at blocks b, b + 1, b + 2 (b the first block)
    uint32_t first, block_size;
  } kinds[] = {
      {"dBASE III", 0x83, "T.DBT",
       dbase3_file({"first\x1a", "second " + std::string(600, 's') + "\x1a", "third\x1a"}), 1, 512},
      {"FoxPro", 0xF5, "T.FPT",
       foxpro_file(64, 11,
                   foxpro_memo(5, "first") + std::string(51, '\0') + foxpro_memo(6, "second") +
                       std::string(50, '\0') + foxpro_memo(5, "third") + std::string(51, '\0')),
       8, 64},
  };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.name);
    TableSpec spec;
    spec.version = k.version;
    spec.fields = {{"NAME", 'C', 10}, {"NOTES", 'M', 10}};
    for (uint32_t n = 0; n < 3; n++) spec.records.push_back(record_bytes(spec, {"R", digits(k.first + n)}));
    spec.records.push_back(record_bytes(spec, {"NEW"}));
    const std::string path = dir.file("T.DBF");
    ASSERT_TRUE(write_file(path, table_bytes(spec)));
    // Cut 20 bytes into the second memo's first block.
    ASSERT_TRUE(write_file(dir.file(k.memo_file), k.bytes.substr(0, (k.first + 1) * k.block_size + 20)));

    ASSERT_EQ(dbf_memo_open(&memo, path.c_str(), kind_of(k.version), false, nullptr), DBF_OK);
    std::string text;
    EXPECT_EQ(read(digits(k.first + 2), &text), DBF_MEMO_BAD_POINTER);
    DbfTable table{};
    ASSERT_EQ(open_path(&table, path), DBF_OK);
    ASSERT_EQ(dbf_read_record(&table, 4), DBF_OK);
    std::string field(10, ' ');
    ASSERT_EQ(append_memo(&table, &memo, "the new note", 12, field.data(), field.size()), DBF_OK);
    EXPECT_EQ(field, digits(k.first + 3));  // behind the header's count, not the cut
    dbf_put_field(&table, 2, field.data());
    const bool changed[2] = {false, true};
    ASSERT_EQ(dbf_write_fields(&table, 4, changed, 2), DBF_OK);
    dbf_close(&table);

    EXPECT_EQ(read(digits(k.first), &text), DBF_OK);
    EXPECT_EQ(text, "first");
    for (uint32_t block : {k.first + 1, k.first + 2}) {
      read(digits(block), &text);
      EXPECT_EQ(text.find("new"), std::string::npos) << block;
    }
    std::vector<ToolMemo> memos = dbfread_memos(path);
    ASSERT_EQ(memos.size(), 4u);
    for (const ToolMemo &m : memos) {
      SCOPED_TRACE(m.record);
      if (m.record == 4)
        EXPECT_EQ(m.text, "the new note");
      else
        EXPECT_EQ(m.text.find("new"), std::string::npos);
    }
    EXPECT_EQ(memos[0].text, "first");
    dbf_memo_close(&memo);
  }
}

}  // namespace

// --- Reading in place ----------------------------------------------------------------

// A scan reads memo after memo where they lie: the same result and text as a read
// into a buffer, for memos with and without soft line breaks, ones that end or break
// at a block's end or run across the bytes read ahead at once, in each layout; only
// the memos that hold a soft line break (or lie across the read-ahead) are copied.
TEST_F(MemoTest, ReadInPlaceGivesWhatAReadGives) {
  std::vector<std::string> texts;
  for (size_t size :
       {size_t(1), size_t(100), size_t(509), size_t(510), size_t(511), size_t(1024), size_t(3000)}) {
    std::string plain(size, 'x');
    for (size_t i = 0; i < size; i += 7) plain[i] = char('a' + i % 26);
    texts.push_back(plain);
    // A soft line break at the start, the end, and across the end of a block.
    for (size_t at : {size_t(0), size - 1, size_t(510), size_t(511)}) {
      if (at + 1 >= size) continue;
      std::string soft = plain;
      soft[at] = '\x8d';
      soft[at + 1] = '\n';
      texts.push_back(soft);
    }
    std::string lone = plain;  // a 0x8D without its line feed stays as it is
    lone[size / 2] = '\x8d';
    texts.push_back(lone);
  }
  // Enough memos that some lie across the end of the bytes read ahead.
  while (texts.size() < 120) texts.push_back(std::string(700 + texts.size(), 'q'));
  struct Layout {
    const char *name;
    uint8_t version;
    const char *extension;
  };
  for (const Layout &layout : {Layout{"dBASE III", 0x83, ".DBT"}, Layout{"FoxPro", 0xF5, ".FPT"},
                               Layout{"dBASE IV", 0x8B, ".DBT"}}) {
    SCOPED_TRACE(layout.name);
    std::string file;
    std::vector<std::string> fields;
    if (layout.version == 0x83) {
      std::vector<std::string> blocks;
      uint32_t next = 1;
      for (const std::string &t : texts) {
        fields.push_back(digits(next));
        std::string stored = t + "\x1a\x1a";
        next += uint32_t((stored.size() + 511) / 512);
        blocks.push_back(stored);
      }
      file = dbase3_file(blocks, next);
    } else {
      std::string body;
      const size_t block_size = 64;
      for (const std::string &t : texts) {
        fields.push_back(digits(uint32_t(512 + body.size()) / block_size));
        std::string stored = layout.version == 0xF5
                                 ? foxpro_memo(uint32_t(t.size()), t)
                                 : std::string("\xff\xff\x08\x00", 4) + le32(uint32_t(t.size() + 8)) + t;
        stored.resize((stored.size() + block_size - 1) / block_size * block_size, '\0');
        body += stored;
      }
      file = layout.version == 0xF5 ? foxpro_file(64, uint32_t((512 + body.size()) / 64), body)
                                    : dbase4_file(64, body);
    }
    ASSERT_TRUE(write_file(dir.file(std::string("M") + layout.extension), file));
    ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(layout.version), true, nullptr),
              DBF_OK);
    DbfMemo other{};
    ASSERT_EQ(dbf_memo_open(&other, dir.file("M.DBF").c_str(), kind_of(layout.version), true, nullptr),
              DBF_OK);
    std::vector<char> copy(DBF_MEMO_TEXT_LIMIT + 1);
    int in_place = 0;
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t k = 0; k < texts.size(); ++k) {
        const std::string &field = fields[pass == 0 ? k : texts.size() - 1 - k];
        SCOPED_TRACE(testing::Message() << "pass " << pass << " memo " << k);
        DbfMemoText info, expected_info;
        const char *text = nullptr;
        const int result = dbf_memo_read_in_place(&memo, field.data(), field.size(), buffer.data(),
                                                  buffer.size(), &text, &info);
        const int expected =
            dbf_memo_read(&other, field.data(), field.size(), copy.data(), copy.size(), &expected_info);
        EXPECT_EQ(result, expected);
        EXPECT_EQ(info.type, expected_info.type);
        EXPECT_EQ(info.block, expected_info.block);
        ASSERT_EQ(std::string(text, info.length), std::string(copy.data(), expected_info.length));
        if (text != buffer.data()) {
          in_place += 1;
          EXPECT_EQ(memchr(text, 0x8d, info.length), nullptr);
        }
      }
    }
    // Most memos hold no soft line break and are read where they lie.
    EXPECT_GT(in_place, int(texts.size()));
    dbf_memo_close(&other);
    dbf_memo_close(&memo);
  }
}

namespace {

// Every form of the one pass this CPU runs.
std::vector<DbfMemoScanForm> scan_forms() {
  std::vector<DbfMemoScanForm> forms;
  for (int f = DBF_MEMO_SCAN_PORTABLE; f <= dbf_memo_scan_form(); ++f) forms.push_back(DbfMemoScanForm(f));
  return forms;
}

// What a search for wanted looks for, its anchor the character at place anchor.
DbfMemoLook look_for(const std::string &wanted, size_t anchor) {
  DbfMemoLook look{};
  for (char c : wanted) look.bytes[uint8_t(c) / 64] |= uint64_t(1) << (uint8_t(c) % 64);
  look.anchors[0] = uint8_t(wanted[anchor]);
  look.anchor_count = 1;
  return look;
}

}  // namespace

// The one pass finds the first of up to four bytes in each form, wherever it stands
// in a run of any length (the vectors' ends and the bytes behind them).
TEST(MemoScan, EveryFormFindsTheFirstOfTheBytesWanted) {
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245 + 12345, seed >> 16; };
  for (DbfMemoScanForm form : scan_forms()) {
    SCOPED_TRACE(int(form));
    for (size_t length = 0; length <= 300; ++length) {
      for (int count = 1; count <= 4; ++count) {
        const uint8_t want[4] = {0x1A, 0x8D, 'z', 0};
        // Bytes none of which is wanted, then one wanted byte at a place.
        std::vector<uint8_t> bytes(length);
        for (uint8_t &b : bytes) b = uint8_t('a' + next() % 20);
        const size_t place = length > 0 ? next() % (length + 1) : 0;
        if (place < length) bytes[place] = want[next() % uint32_t(count)];
        EXPECT_EQ(dbf_memo_first_of(bytes.data(), length, want, count, form), place)
            << "length " << length << " count " << count;
        // A wanted byte also behind the first.
        if (place + 1 < length) bytes[length - 1] = want[0];
        EXPECT_EQ(dbf_memo_first_of(bytes.data(), length, want, count, form), place);
      }
    }
  }
}

// A search reading memos in place finds what the joined text holds, in each layout
// and each form of the one pass, where the memo's end, an anchor, a soft line break
// or a lone 0x8D stands just before, at or just behind the end of the bytes read
// ahead (the memo then read again from its start), and for texts that a joined break
// can touch (a space, 0x8D, a line feed) and texts it cannot.
TEST(MemoScan, ReadInPlaceForASearchFindsWhatTheJoinedTextHolds) {
  struct Layout {
    const char *name;
    uint8_t version;
    const char *extension;
  };
  const char *const wanted_texts[] = {"z", "xz", "zx", "x z", "x x", "xxz", "x\x8d", "\x8d\n", "\nx"};
  for (const Layout &layout : {Layout{"dBASE III", 0x83, ".DBT"}, Layout{"FoxPro", 0xF5, ".FPT"},
                               Layout{"dBASE IV", 0x8B, ".DBT"}}) {
    SCOPED_TRACE(layout.name);
    const bool dbase3 = layout.version == 0x83;
    const uint32_t block_size = dbase3 ? 512 : 64;
    const size_t head = dbase3 ? 0 : 8;
    // The first memo is read ahead from its start, 512: the bytes held end at 66048.
    const uint64_t held_end = 512 + DBF_MEMO_READ_AHEAD;
    for (uint32_t blocks_before : {1u, 8u}) {
      const uint64_t probe_at = held_end - uint64_t(blocks_before) * block_size;
      const size_t edge = size_t(held_end - probe_at - head);  // the text's first byte not held
      std::vector<std::string> probes;
      for (size_t at : {edge - 1, edge, edge + 1}) {
        probes.push_back(std::string(at, 'x'));  // the end just before, at, behind the edge
        std::string anchor(edge + 40, 'x');
        anchor[at] = 'z';
        probes.push_back(anchor);
        std::string soft(edge + 40, 'x');
        soft.replace(at - 1, 2, "\x8d\n");
        probes.push_back(soft);
        std::string joined_then_anchor(edge + 40, 'x');
        joined_then_anchor.replace(at - 1, 3, "\x8d\nz");
        probes.push_back(joined_then_anchor);
      }
      std::string lone(edge + 40, 'x');
      lone[edge - 1] = '\x8d';
      probes.push_back(lone);
      probes.push_back("z" + std::string(edge + 10, 'x') + "z");
      for (size_t p = 0; p < probes.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "edge " << edge << " probe " << p);
        const std::string &probe = probes[p];
        // A filler memo from block 512 up to the probe, then the probe.
        const size_t filler = size_t(probe_at - 512 - head - (dbase3 ? 2 : 0));
        const std::string filler_text(filler, 'q');
        std::string file;
        if (dbase3) {
          file = dbase3_file({filler_text + "\x1a\x1a", probe + "\x1a\x1a"});
        } else {
          const auto stored = [&](const std::string &t) {
            return layout.version == 0xF5
                       ? foxpro_memo(uint32_t(t.size()), t)
                       : std::string("\xff\xff\x08\x00", 4) + le32(uint32_t(t.size() + 8)) + t;
          };
          std::string body = stored(filler_text) + stored(probe);
          body.resize((body.size() + block_size - 1) / block_size * block_size, '\0');
          file = layout.version == 0xF5 ? foxpro_file(64, uint32_t((512 + body.size()) / 64), body)
                                        : dbase4_file(64, body);
        }
        TempDir dir;
        ASSERT_TRUE(write_file(dir.file(std::string("M") + layout.extension), file));
        const std::string filler_field = digits(512 / block_size);
        const std::string probe_field = digits(uint32_t(probe_at / block_size));
        DbfMemo joined{};
        ASSERT_EQ(dbf_memo_open(&joined, dir.file("M.DBF").c_str(), kind_of(layout.version), true, nullptr),
                  DBF_OK);
        std::vector<char> copy(DBF_MEMO_TEXT_LIMIT + 1), buffer(DBF_MEMO_TEXT_LIMIT + 1);
        DbfMemoText expected_info;
        const int expected = dbf_memo_read(&joined, probe_field.data(), probe_field.size(), copy.data(),
                                           copy.size(), &expected_info);
        ASSERT_EQ(expected, DBF_OK);
        const std::string text_read(copy.data(), expected_info.length);
        for (DbfMemoScanForm form : scan_forms()) {
          DbfMemo memo{};
          ASSERT_EQ(dbf_memo_open(&memo, dir.file("M.DBF").c_str(), kind_of(layout.version), true, nullptr),
                    DBF_OK);
          memo.scan_form = form;
          for (const char *wanted : wanted_texts) {
            const std::string w = wanted;
            for (size_t anchor = 0; anchor < w.size(); ++anchor) {
              SCOPED_TRACE(testing::Message() << "form " << int(form) << " text " << testing::PrintToString(w)
                                              << " anchor " << anchor);
              const DbfMemoLook look = look_for(w, anchor);
              DbfMemoText info;
              const char *text = nullptr;
              size_t from = 0;
              // The filler first, so that the bytes read ahead begin at it.
              dbf_memo_read_in_place(&memo, filler_field.data(), filler_field.size(), buffer.data(),
                                     buffer.size(), &text, &info, &look, &from);
              ASSERT_EQ(info.length, filler);
              const int result =
                  dbf_memo_read_in_place(&memo, probe_field.data(), probe_field.size(), buffer.data(),
                                         buffer.size(), &text, &info, &look, &from);
              EXPECT_EQ(result, expected);
              ASSERT_LE(from, info.length);
              const std::string got(text, info.length);
              if (text != buffer.data() && from < info.length) {
                EXPECT_EQ(got[from], w[anchor]);
                EXPECT_EQ(got.find(w[anchor]), from);
              } else if (text != buffer.data() && from == info.length) {
                EXPECT_EQ(got.find(w[anchor]), std::string::npos);
              }
              const size_t skip = from > anchor ? from - anchor : 0;
              EXPECT_EQ(got.find(w, skip) != std::string::npos, text_read.find(w) != std::string::npos);
            }
          }
          dbf_memo_close(&memo);
        }
        dbf_memo_close(&joined);
      }
    }
  }
}
