// A memo file of arbitrary bytes and a memo field pointing into it: the read gives
// at most its buffer and the bound, NUL-terminated, never writes beyond its buffer,
// gives no text where it found no memo, and changes nothing in the file. Then a memo is
// appended: it reads back whole through the field the append laid out, and every
// byte of the file that was there before stays, but for the header's next free
// block.
//
// Input: byte 0 the table's kind (bits 0-1: dBASE III, dBASE IV, FoxPro, Visual
// FoxPro), byte 1 the buffer's size (0: the whole bound, else that many bytes),
// bytes 2..11 the memo field (its first 4 for Visual FoxPro), then the memo file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "table/dbf.h"
#include "table/dbf_format.h"
#include "table/dbf_memo.h"

namespace {

constexpr size_t HEAD = 12;
constexpr size_t INPUT_LIMIT = 1 << 18;
const uint8_t VERSIONS[4] = {0x83, 0x8B, 0xF5, 0x30};

bool known(int result) {
  switch (result) {
    case DBF_OK:
    case DBF_MEMO_PART:
    case DBF_MEMO_NO_END:
    case DBF_MEMO_BAD_POINTER:
    case DBF_MEMO_BAD_FILE:
    case DBF_MEMO_READ_FAILED: return true;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < HEAD || size > INPUT_LIMIT) return 0;
  DbfTableKind kind{};
  if (!dbf_kind_of(VERSIONS[data[0] & 3], DBF_TABLE_HAS_MEMO, &kind)) fuzz::fail("a version byte of no kind");
  const bool binary = (data[0] & 3) == 3;
  const size_t field_length = binary ? 4 : 10;
  const char *field = reinterpret_cast<const char *>(data + 2);
  const size_t buffer_size = data[1] ? data[1] : DBF_MEMO_TEXT_LIMIT + 1;

  const std::string &dir = fuzz::work_dir();
  const std::string table = dir + "/MEMO.DBF";
  const std::string memo_file = dir + (dbf_memo_kind(kind) == DBF_MEMO_FOXPRO ? "/MEMO.FPT" : "/MEMO.DBT");
  unlink((dir + "/MEMO.FPT").c_str());
  unlink((dir + "/MEMO.DBT").c_str());
  fuzz::write_whole(memo_file, data + HEAD, size - HEAD);
  const std::string before = fuzz::read_whole(memo_file);

  DbfMemo memo;
  FUZZ_CHECK(dbf_memo_open(&memo, table.c_str(), kind, false, nullptr) == DBF_OK,
             "a memo file beside its table did not open");
  static std::vector<char> buffer(DBF_MEMO_TEXT_LIMIT + 64);
  memset(buffer.data(), 'x', buffer.size());
  DbfMemoText info;
  int result = dbf_memo_read(&memo, field, field_length, buffer.data(), buffer_size, &info);
  FUZZ_CHECK(known(result), "a read gave an unknown result", std::to_string(result));
  FUZZ_CHECK(info.length < buffer_size && info.length <= DBF_MEMO_TEXT_LIMIT,
             "a read gave more than its buffer or the bound", std::to_string(info.length));
  FUZZ_CHECK(buffer[info.length] == '\0', "a text without its NUL");
  FUZZ_CHECK(std::all_of(buffer.begin() + long(buffer_size), buffer.end(), [](char c) { return c == 'x'; }),
             "a read wrote beyond its buffer");
  if (result != DBF_OK && result != DBF_MEMO_PART && result != DBF_MEMO_NO_END)
    FUZZ_CHECK(info.length == 0, "a read that found no memo gave text");
  if (result == DBF_OK && info.block == 0) FUZZ_CHECK(info.length == 0, "an empty field gave text");
  FUZZ_CHECK(fuzz::read_whole(memo_file) == before, "reading changed the memo file");

  // An append of a text made of the input, read back through the field it gives.
  std::string text(reinterpret_cast<const char *>(data + HEAD), (size - HEAD) % 700);
  // dBASE III's end mark cannot be in a text, and a soft line break reads as a space.
  for (char &c : text)
    if (c == 0x1A || uint8_t(c) == 0x8D) c = '.';
  text += "end";
  char new_field[10];
  memset(new_field, '?', sizeof new_field);
  result = dbf_memo_append_locked(&memo, text.data(), text.size(), new_field, field_length);
  if (result == DBF_OK) {
    // A header whose next free block lies far behind the file's end puts the memo
    // there (no pointer may lead to it): the file, sparse, may then be too large to
    // read whole, and only the bytes that were there are compared.
    struct stat grown;
    FUZZ_CHECK(stat(memo_file.c_str(), &grown) == 0, "the memo file vanished");
    FUZZ_CHECK(uint64_t(grown.st_size) > before.size(), "an append did not grow the file");
    const std::string after = fuzz::read_whole(memo_file, before.size());
    FUZZ_CHECK(before.size() <= 4 || after.compare(4, before.size() - 4, before, 4, before.size() - 4) == 0,
               "an append changed bytes that were there");
    result = dbf_memo_read(&memo, new_field, field_length, buffer.data(), DBF_MEMO_TEXT_LIMIT + 1, &info);
    FUZZ_CHECK(result == DBF_OK, "an appended memo did not read back", std::to_string(result));
    FUZZ_CHECK(std::string(buffer.data(), info.length) == text, "an appended memo read back otherwise");
  } else {
    FUZZ_CHECK(result == DBF_MEMO_BAD_FILE || result == DBF_WRITE_FAILED,
               "an append gave an unexpected result", std::to_string(result));
    FUZZ_CHECK(fuzz::read_whole(memo_file) == before, "a failed append changed the memo file");
    FUZZ_CHECK(memcmp(new_field, "??????????", field_length) == 0, "a failed append changed the field");
  }
  dbf_memo_close(&memo);
  return 0;
}
