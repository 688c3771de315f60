// Memo files: finding, reading and appending (the layouts are told in dbf_memo.h).
#include "table/dbf_memo.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MEMO_VECTOR_SCAN 1
#endif

#include "table/dbf_name.h"
#include "table/dbf_rawfile.h"

namespace {

constexpr uint8_t MEMO_END = 0x1A;    // dBASE III's end of text
constexpr uint8_t SOFT_BREAK = 0x8D;  // dBASE's soft line break, before a 0x0A
constexpr uint8_t DBASE4_MARK[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr size_t MEMO_HEAD = 8;      // a dBASE IV or FoxPro memo's leading bytes
constexpr uint32_t FOXPRO_TEXT = 1;  // FoxPro's memo type for text
// Readers that look for an end mark in dBASE IV memos find one behind the text.
constexpr uint8_t DBASE4_END = 0x1F;

const DbfIo *io_of(const DbfMemo *memo) { return memo->io ? memo->io : &DBF_SYSTEM_IO; }

size_t read_fully(const DbfMemo *memo, void *buffer, size_t size, uint64_t offset, bool *failed) {
  return dbf_file_read(io_of(memo), memo->fd, buffer, size, offset, failed);
}

// Makes the bytes read ahead hold offset and the size bytes behind it, where the file
// has them: kept where they are fresh and hold the whole range, refilled from offset
// otherwise. False when there are none to be had (no memory for them, or a failed
// read: *failed). size is at most half of them.
bool hold_ahead(const DbfMemo *memo, size_t size, uint64_t offset, bool *failed) {
  if (memo->ahead == nullptr)
    memo->ahead = static_cast<uint8_t *>(io_of(memo)->allocate(DBF_MEMO_READ_AHEAD));
  if (memo->ahead == nullptr) return false;
  const uint64_t now = io_of(memo)->clock_ms();
  const bool hit = memo->ahead_size > 0 && now - memo->ahead_at < DBF_CACHE_LIFETIME_MS &&
                   offset >= memo->ahead_offset && offset + size <= memo->ahead_offset + memo->ahead_size;
  if (!hit) {
    memo->ahead_size = 0;
    const size_t got = read_fully(memo, memo->ahead, DBF_MEMO_READ_AHEAD, offset, failed);
    if (*failed) return false;
    memo->ahead_offset = offset;
    memo->ahead_size = got;
    memo->ahead_at = now;
  }
  return true;
}

// Serves reading from the bytes read ahead where they hold the whole range and are
// fresh; refills them from offset otherwise. A range larger than half of them is
// read as it is.
size_t read_ahead(const DbfMemo *memo, void *buffer, size_t size, uint64_t offset, bool *failed) {
  if (size > DBF_MEMO_READ_AHEAD / 2 || !hold_ahead(memo, size, offset, failed)) {
    if (*failed) return 0;
    return read_fully(memo, buffer, size, offset, failed);
  }
  const size_t from = size_t(offset - memo->ahead_offset);
  const size_t held = memo->ahead_size - from;
  const size_t n = held < size ? held : size;
  memcpy(buffer, memo->ahead + from, n);
  return n;
}

// The first failure of a save is the one the sysop is told of.
void note_failure(const DbfMemo *memo, int error) {
  if (memo->change_errno == 0) memo->change_errno = error != 0 ? error : ENOSPC;
}

size_t write_fully(const DbfMemo *memo, const void *buffer, size_t size, uint64_t offset) {
  memo->ahead_size = 0;
  errno = 0;
  size_t done = dbf_file_write(io_of(memo), memo->fd, buffer, size, offset);
  if (done < size) note_failure(memo, errno);
  return done;
}

bool sync_file(const DbfMemo *memo) {
  if (dbf_file_sync(io_of(memo), memo->fd)) return true;
  note_failure(memo, errno);
  return false;
}

bool file_size(const DbfMemo *memo, uint64_t *size) { return dbf_file_size(io_of(memo), memo->fd, size); }

bool truncate_file(const DbfMemo *memo, uint64_t size) {
  if (dbf_file_truncate(io_of(memo), memo->fd, size)) return true;
  note_failure(memo, errno);
  return false;
}

uint32_t get_le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t get_be32(const uint8_t *p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
void put_le32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
void put_be32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[3 - i] = uint8_t(v >> (8 * i));
}

// What reading and appending take from the header.
struct MemoHeader {
  uint32_t block_size;
  uint32_t first_block;  // the first block behind the header
  uint32_t next_free;    // the header's next free block (bytes 0..3)
};

// Reads the header: DBF_OK, DBF_MEMO_BAD_FILE or DBF_MEMO_READ_FAILED.
int read_header(const DbfMemo *memo, MemoHeader *header) {
  uint8_t bytes[24];
  bool failed = false;
  size_t got = read_fully(memo, bytes, sizeof bytes, 0, &failed);
  if (failed) return DBF_MEMO_READ_FAILED;
  if (got < sizeof bytes) return DBF_MEMO_BAD_FILE;
  switch (memo->kind) {
    case DBF_MEMO_DBASE3: header->block_size = DBF_MEMO_DBASE3_BLOCK; break;
    case DBF_MEMO_DBASE4: header->block_size = uint32_t(bytes[20]) | uint32_t(bytes[21]) << 8; break;
    case DBF_MEMO_FOXPRO: header->block_size = uint32_t(bytes[6]) << 8 | bytes[7]; break;
    default: return DBF_MEMO_NOT_OPEN;
  }
  if (header->block_size == 0) return DBF_MEMO_BAD_FILE;
  header->next_free = memo->kind == DBF_MEMO_FOXPRO ? get_be32(bytes) : get_le32(bytes);
  // No memo starts inside the header: block 0 at least, the whole 512 bytes where
  // blocks are smaller.
  header->first_block = (DBF_MEMO_HEADER_SIZE + header->block_size - 1) / header->block_size;
  if (memo->kind == DBF_MEMO_DBASE3) header->first_block = 1;
  return DBF_OK;
}

// Joins soft line breaks (0x8D 0x0A) into one space each, in place; the new length.
// Each 0x8D is found with memchr, and the text between them moved whole.
size_t join_soft_breaks(char *text, size_t length) {
  const char *end = text + length;
  const char *in = static_cast<const char *>(memchr(text, SOFT_BREAK, length));
  if (in == nullptr) return length;
  char *out = text + (in - text);
  while (in != nullptr) {
    if (in + 1 < end && in[1] == '\n') {
      *out++ = ' ';
      in += 2;
    } else {
      *out++ = *in++;
    }
    const char *next = static_cast<const char *>(memchr(in, SOFT_BREAK, size_t(end - in)));
    const size_t run = size_t((next ? next : end) - in);
    memmove(out, in, run);
    out += run;
    in = next;
  }
  return size_t(out - text);
}

// The bytes a memo's text may take in the buffer: one is kept for the NUL.
size_t room_of(size_t size) {
  size_t room = size - 1;
  return room < DBF_MEMO_TEXT_LIMIT ? room : DBF_MEMO_TEXT_LIMIT;
}

// A text up to its 0x1A end mark, from offset on, read straight into the buffer.
int read_to_end_mark(const DbfMemo *memo, uint64_t offset, uint64_t file, char *buffer, size_t size,
                     size_t *length) {
  const size_t room = room_of(size);
  size_t held = 0;
  // Reads in block-sized steps, so that a short memo costs one small read.
  while (held < room) {
    size_t step = room - held < DBF_MEMO_DBASE3_BLOCK ? room - held : DBF_MEMO_DBASE3_BLOCK;
    bool failed = false;
    size_t got = read_ahead(memo, buffer + held, step, offset + held, &failed);
    if (failed) return DBF_MEMO_READ_FAILED;
    if (void *end = memchr(buffer + held, MEMO_END, got)) {
      *length = size_t(static_cast<char *>(end) - buffer);
      return DBF_OK;
    }
    held += got;
    if (got < step) {
      *length = held;
      return DBF_MEMO_NO_END;
    }
  }
  *length = held;
  // Full: the text goes on, unless the file ends or the end mark comes next.
  if (offset + held >= file) return DBF_MEMO_NO_END;
  uint8_t next = 0;
  bool failed = false;
  if (read_ahead(memo, &next, 1, offset + held, &failed) == 1 && next == MEMO_END) return DBF_OK;
  return failed ? DBF_MEMO_READ_FAILED : DBF_MEMO_PART;
}

// A text of a known length from offset on.
int read_counted(const DbfMemo *memo, uint64_t offset, uint64_t text_length, uint64_t file, char *buffer,
                 size_t size, size_t *length) {
  const size_t room = room_of(size);
  const uint64_t there = offset >= file ? 0 : file - offset;
  uint64_t want = text_length < there ? text_length : there;
  if (want > room) want = room;
  bool failed = false;
  size_t got = read_ahead(memo, buffer, size_t(want), offset, &failed);
  if (failed) return DBF_MEMO_READ_FAILED;
  *length = got;
  if (got < want || text_length > there) return DBF_MEMO_NO_END;
  return text_length > got ? int(DBF_MEMO_PART) : int(DBF_OK);
}

// Without vector forms of its own, each byte is looked for with memchr (the C
// library's own vector code), each within the bytes before the first found so far.
size_t first_of_portable(const uint8_t *bytes, size_t length, const uint8_t *want, int count) {
  size_t first = length;
  for (int k = 0; k < count && first > 0; ++k) {
    if (const void *at = memchr(bytes, want[k], first))
      first = size_t(static_cast<const uint8_t *>(at) - bytes);
  }
  return first;
}

#ifdef MEMO_VECTOR_SCAN
// Where a vector of 64 bytes holds one of the N wanted bytes (v[0..N)).
template <int N>
__attribute__((target("avx512bw"), always_inline)) inline __mmask64 places_512(__m512i bytes,
                                                                               const __m512i (&v)[4]) {
  __mmask64 m = _mm512_cmpeq_epi8_mask(bytes, v[0]);
  if (N > 1) m |= _mm512_cmpeq_epi8_mask(bytes, v[1]);
  if (N > 2) m |= _mm512_cmpeq_epi8_mask(bytes, v[2]);
  if (N > 3) m |= _mm512_cmpeq_epi8_mask(bytes, v[3]);
  return m;
}

// The same as a vector with a zero byte where bytes holds a wanted one: the least
// of its differences from each (its XOR with it).
template <int N>
__attribute__((target("avx512bw"), always_inline)) inline __m512i apart_512(__m512i bytes,
                                                                            const __m512i (&v)[4]) {
  __m512i d = _mm512_xor_si512(bytes, v[0]);
  if (N > 1) d = _mm512_min_epu8(d, _mm512_xor_si512(bytes, v[1]));
  if (N > 2) d = _mm512_min_epu8(d, _mm512_xor_si512(bytes, v[2]));
  if (N > 3) d = _mm512_min_epu8(d, _mm512_xor_si512(bytes, v[3]));
  return d;
}

// 128 bytes a turn, tested at once for a zero among their differences; the end
// through a masked load that reads no byte past it.
template <int N>
__attribute__((target("avx512bw"))) size_t first_of_avx512(const uint8_t *bytes, size_t length,
                                                           const uint8_t *want) {
  __m512i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm512_set1_epi8(char(want[k < N ? k : 0]));
  size_t i = 0;
  for (; i + 128 <= length; i += 128) {
    const __m512i x = _mm512_loadu_si512(bytes + i), y = _mm512_loadu_si512(bytes + i + 64);
    const __m512i d = _mm512_min_epu8(apart_512<N>(x, v), apart_512<N>(y, v));
    if (_mm512_testn_epi8_mask(d, d) == 0) continue;
    const __mmask64 a = places_512<N>(x, v);
    if (a != 0) return i + size_t(__builtin_ctzll(a));
    return i + 64 + size_t(__builtin_ctzll(places_512<N>(y, v)));
  }
  for (; i < length; i += 64) {
    const size_t left = length - i;
    const __mmask64 inside = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
    const __mmask64 m = places_512<N>(_mm512_maskz_loadu_epi8(inside, bytes + i), v) & inside;
    if (m != 0) return i + size_t(__builtin_ctzll(m));
  }
  return length;
}

// Where a vector of 32 bytes holds one of the N wanted bytes.
template <int N>
__attribute__((target("avx2"), always_inline)) inline uint32_t places_256(__m256i bytes,
                                                                          const __m256i (&v)[4]) {
  __m256i m = _mm256_cmpeq_epi8(bytes, v[0]);
  if (N > 1) m = _mm256_or_si256(m, _mm256_cmpeq_epi8(bytes, v[1]));
  if (N > 2) m = _mm256_or_si256(m, _mm256_cmpeq_epi8(bytes, v[2]));
  if (N > 3) m = _mm256_or_si256(m, _mm256_cmpeq_epi8(bytes, v[3]));
  return uint32_t(_mm256_movemask_epi8(m));
}

// 64 bytes a turn, the last bytes of all one by one.
template <int N>
__attribute__((target("avx2"))) size_t first_of_avx2(const uint8_t *bytes, size_t length,
                                                     const uint8_t *want) {
  __m256i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm256_set1_epi8(char(want[k < N ? k : 0]));
  size_t i = 0;
  for (; i + 64 <= length; i += 64) {
    const uint64_t a = places_256<N>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i)), v);
    const uint64_t b =
        places_256<N>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i + 32)), v);
    const uint64_t m = a | b << 32;
    if (m != 0) return i + size_t(__builtin_ctzll(m));
  }
  for (; i + 32 <= length; i += 32) {
    const uint32_t m = places_256<N>(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + i)), v);
    if (m != 0) return i + size_t(__builtin_ctz(m));
  }
  return i + first_of_portable(bytes + i, length - i, want, N);
}
#endif

}  // namespace

DbfMemoScanForm dbf_memo_scan_form() {
#ifdef MEMO_VECTOR_SCAN
  if (__builtin_cpu_supports("avx512bw")) return DBF_MEMO_SCAN_AVX512;
  if (__builtin_cpu_supports("avx2")) return DBF_MEMO_SCAN_AVX2;
#endif
  return DBF_MEMO_SCAN_PORTABLE;
}

namespace {

template <int N>
size_t first_of_bytes(const uint8_t *bytes, size_t length, const uint8_t *want) {
  return first_of_portable(bytes, length, want, N);
}

// Each form's pass for 1 to 4 wanted bytes, taken once a memo.
using FirstOf = size_t (*)(const uint8_t *, size_t, const uint8_t *);
const FirstOf FIRST_OF[3][4] = {
    {first_of_bytes<1>, first_of_bytes<2>, first_of_bytes<3>, first_of_bytes<4>},
#ifdef MEMO_VECTOR_SCAN
    {first_of_avx2<1>, first_of_avx2<2>, first_of_avx2<3>, first_of_avx2<4>},
    {first_of_avx512<1>, first_of_avx512<2>, first_of_avx512<3>, first_of_avx512<4>},
#else
    {first_of_bytes<1>, first_of_bytes<2>, first_of_bytes<3>, first_of_bytes<4>},
    {first_of_bytes<1>, first_of_bytes<2>, first_of_bytes<3>, first_of_bytes<4>},
#endif
};

}  // namespace

size_t dbf_memo_first_of(const uint8_t *bytes, size_t length, const uint8_t *want, int count,
                         DbfMemoScanForm form) {
  if (length == 0) return 0;
  return FIRST_OF[form][count < 1 ? 0 : count > 4 ? 3 : count - 1](bytes, length, want);
}

DbfMemoKind dbf_memo_kind(const DbfTableKind &kind) {
  switch (kind.kind) {
    case DBF_KIND_DBASE3: return DBF_MEMO_DBASE3;
    case DBF_KIND_DBASE4: return DBF_MEMO_DBASE4;
    case DBF_KIND_FOXPRO:
    case DBF_KIND_VISUAL_FOXPRO: return DBF_MEMO_FOXPRO;
  }
  return DBF_MEMO_NONE;
}

int dbf_memo_path(const char *table_path, DbfMemoKind kind, char *out, size_t size) {
  if (size == 0) return DBF_MEMO_TOO_LONG;
  out[0] = 0;
  if (kind == DBF_MEMO_NONE) return DBF_MEMO_MISSING;
  const char *file = dbf_name_file_part(table_path);
  const char *dot = strrchr(file, '.');
  size_t base = dot ? size_t(dot - table_path) : strlen(table_path);
  // The extension in the case of the table's: the first letter after the dot tells.
  bool lower = dot && dot[1] >= 'a' && dot[1] <= 'z';
  const char *extension = kind == DBF_MEMO_FOXPRO ? (lower ? ".fpt" : ".FPT") : (lower ? ".dbt" : ".DBT");
  char wanted[DBF_NAME_SIZE];
  if (base + 4 >= sizeof wanted) return DBF_MEMO_TOO_LONG;
  memcpy(wanted, table_path, base);
  memcpy(wanted + base, extension, 5);
  char other[2];
  switch (dbf_name_resolve(wanted, out, size, other, sizeof other)) {
    case DBF_NAME_EXACT:  // there, or not to be looked up: opening tells why
    case DBF_NAME_OTHER_CASE: return DBF_OK;
    case DBF_NAME_TOO_LONG: return DBF_MEMO_TOO_LONG;
    case DBF_NAME_AMBIGUOUS:
    case DBF_NAME_MISSING: break;
  }
  // Not found, or two files in other cases and not the one asked for (taking either
  // could show another table's memos): the name looked for, for the sysop's message.
  snprintf(out, size, "%s", wanted);
  return DBF_MEMO_MISSING;
}

int dbf_memo_open(DbfMemo *memo, const char *table_path, const DbfTableKind &kind, bool read_only,
                  const DbfIo *io) {
  memo->fd = -1;
  memo->open_errno = 0;
  memo->change_errno = 0;
  memo->name[0] = 0;
  memo->known_block_size = 0;
  memo->known_first_block = 0;
  memo->known_size = 0;
  memo->ahead = nullptr;
  memo->ahead_size = 0;
  memo->scan_form = dbf_memo_scan_form();
  memo->kind = dbf_memo_kind(kind);
  memo->binary_pointers = kind.binary_memo_blocks;
  memo->read_only = read_only;
  memo->io = io ? io : &DBF_SYSTEM_IO;
  int found = dbf_memo_path(table_path, memo->kind, memo->name, sizeof memo->name);
  if (found == DBF_MEMO_TOO_LONG) {
    memo->open_errno = ENAMETOOLONG;
    return DBF_CANNOT_OPEN;
  }
  if (found != DBF_OK) return found;
  int fd = -1;
  int result = dbf_file_open(memo->io, memo->name, read_only, &fd, &memo->file_id, &memo->open_errno);
  if (result != DBF_OK) return result;
  memo->fd = fd;
  return DBF_OK;
}

int dbf_memo_open_for(DbfMemo *memo, const DbfTable *table) {
  return dbf_memo_open(memo, table->name, table->kind, table->read_only, table->io);
}

void dbf_memo_close(DbfMemo *memo) {
  if (memo->fd >= 0) close(memo->fd);
  memo->fd = -1;
  free(memo->ahead);
  memo->ahead = nullptr;
  memo->ahead_size = 0;
}

int dbf_memo_field_block(const DbfMemo *memo, const char *field, size_t field_length, uint32_t *block) {
  *block = 0;
  if (memo->binary_pointers && field_length == 4) {
    *block = get_le32(reinterpret_cast<const uint8_t *>(field));
    return DBF_OK;
  }
  // Digits with spaces (or NULs, as some writers leave an unused field) around them.
  size_t i = 0;
  while (i < field_length && (field[i] == ' ' || field[i] == 0)) i++;
  uint64_t number = 0;
  size_t digits = 0;
  for (; i < field_length && field[i] >= '0' && field[i] <= '9'; i++, digits++) {
    number = number * 10 + uint64_t(field[i] - '0');
    if (number > UINT32_MAX) return DBF_MEMO_BAD_POINTER;
  }
  for (; i < field_length; i++)
    if (field[i] != ' ' && field[i] != 0) return DBF_MEMO_BAD_POINTER;
  *block = uint32_t(number);
  return DBF_OK;
}

// The most bytes a memo file of these programs holds: a header's next free block
// beyond it is no count any of them wrote, and is not followed.
constexpr uint64_t MEMO_FILE_LIMIT = uint64_t(1) << 31;

// Where a new memo goes in a file of size bytes: behind every block a record's pointer
// can lead to. That is behind the file's last block (a writer killed before its header
// update leaves blocks behind the header's count) and behind the header's next free
// block (a file cut inside its blocks still has records pointing beyond the cut), the
// larger of the two, in whole blocks; a next free block beyond what such a file can
// hold is no count and is left aside, so that a garbled header makes no file of that
// size.
uint64_t first_free_block(const MemoHeader &header, uint64_t size) {
  const uint64_t bs = header.block_size;
  uint64_t start = (size + bs - 1) / bs;
  if (header.next_free > start && uint64_t(header.next_free) * bs <= MEMO_FILE_LIMIT)
    start = header.next_free;
  return start < header.first_block ? header.first_block : start;
}

// One read of the memo at block (offset in the file) within the first file bytes.
static int read_at(const DbfMemo *memo, uint32_t block, uint64_t offset, const MemoHeader &header,
                   uint64_t file, char *buffer, size_t size, size_t *length, DbfMemoText *info) {
  if (block < header.first_block || offset >= file) return DBF_MEMO_BAD_POINTER;

  int result = DBF_OK;
  *length = 0;
  if (memo->kind == DBF_MEMO_DBASE3) {
    result = read_to_end_mark(memo, offset, file, buffer, size, length);
  } else {
    // Led by its type (FoxPro) or mark (dBASE IV), and its length.
    uint8_t head[MEMO_HEAD];
    bool failed = false;
    size_t got = read_ahead(memo, head, MEMO_HEAD, offset, &failed);
    if (failed) return DBF_MEMO_READ_FAILED;
    if (got < MEMO_HEAD) return DBF_MEMO_BAD_POINTER;
    uint32_t text_length = 0;
    if (memo->kind == DBF_MEMO_FOXPRO) {
      info->type = get_be32(head);
      text_length = get_be32(head + 4);
    } else {
      uint32_t counted = get_le32(head + 4);  // the leading bytes included
      if (memcmp(head, DBASE4_MARK, sizeof DBASE4_MARK) != 0 || counted < MEMO_HEAD)
        return DBF_MEMO_BAD_POINTER;
      text_length = counted - uint32_t(MEMO_HEAD);
    }
    result = read_counted(memo, offset + MEMO_HEAD, text_length, file, buffer, size, length);
  }
  return result;
}

int dbf_memo_read(const DbfMemo *memo, const char *field, size_t field_length, char *buffer, size_t size,
                  DbfMemoText *info) {
  info->length = 0;
  info->block = 0;
  info->type = FOXPRO_TEXT;
  if (size == 0) return DBF_MEMO_PART;
  buffer[0] = 0;
  if (memo->fd < 0) return DBF_MEMO_NOT_OPEN;
  uint32_t block = 0;
  int result = dbf_memo_field_block(memo, field, field_length, &block);
  if (result != DBF_OK) return result;
  info->block = block;
  if (block == 0) return DBF_OK;  // no memo

  if (memo->known_block_size == 0) {
    MemoHeader header;
    result = read_header(memo, &header);
    if (result != DBF_OK) return result;
    memo->known_block_size = header.block_size;
    memo->known_first_block = header.first_block;
  }
  const MemoHeader header = {memo->known_block_size, memo->known_first_block, 0};
  const uint64_t offset = uint64_t(block) * header.block_size;
  // The size known is tried first; a memo not read whole within it is read again
  // within the size the file has now.
  size_t length = 0;
  for (bool asked = false;; asked = true) {
    uint64_t file = memo->known_size;
    if (asked) {
      if (!file_size(memo, &file)) return DBF_MEMO_READ_FAILED;
      memo->known_size = file;
    }
    result = read_at(memo, block, offset, header, file, buffer, size, &length, info);
    if (result == DBF_OK || result == DBF_MEMO_READ_FAILED || asked) break;
  }
  if (result == DBF_MEMO_READ_FAILED) return result;
  length = join_soft_breaks(buffer, length);
  buffer[length] = 0;
  info->length = length;
  return result;
}

// The bytes from from up to to filled with dBASE III's end mark, in writes of a
// few kilobytes.
static bool fill_with_end_marks(const DbfMemo *memo, uint64_t from, uint64_t to) {
  static constexpr auto marks = [] {
    std::array<uint8_t, 4096> bytes{};
    bytes.fill(MEMO_END);
    return bytes;
  }();
  for (uint64_t at = from; at < to;) {
    const size_t n = to - at < marks.size() ? size_t(to - at) : marks.size();
    if (write_fully(memo, marks.data(), n, at) != n) return false;
    at += n;
  }
  return true;
}

namespace {

bool look_holds(const DbfMemoLook *look, uint8_t byte) { return (look->bytes[byte / 64] >> (byte % 64)) & 1; }

// What one pass over a memo's bytes looks for: the bytes that stop it (want[0..stops):
// dBASE III's end mark, a soft line break where joining can change a hit) and then
// the bytes whose first place is wanted (want[stops..count): look's anchors).
struct PassWants {
  uint8_t want[4];
  int stops;
  int count;
  FirstOf all;       // the pass for want[0..count)
  FirstOf stops_of;  // and for want[0..stops)
};

void pass_wants(const DbfMemo *memo, const DbfMemoLook *look, PassWants *w) {
  w->stops = 0;
  if (memo->kind == DBF_MEMO_DBASE3) w->want[w->stops++] = MEMO_END;
  if (look == nullptr || look_holds(look, SOFT_BREAK) || look_holds(look, '\n') || look_holds(look, ' '))
    w->want[w->stops++] = SOFT_BREAK;
  w->count = w->stops;
  for (int k = 0; look != nullptr && k < look->anchor_count && k < 2; ++k)
    w->want[w->count++] = look->anchors[k];
  const auto &forms = FIRST_OF[memo->scan_form];
  w->all = w->count > 0 ? forms[w->count - 1] : nullptr;
  w->stops_of = w->stops > 0 ? forms[w->stops - 1] : nullptr;
}

// The pass over bytes[0..length): *stop the first place of a stopping byte (length:
// none), *anchor the first place of an anchor before it (*stop: none).
void one_pass(const PassWants &w, const uint8_t *bytes, size_t length, size_t *stop, size_t *anchor) {
  *anchor = SIZE_MAX;
  *stop = length;
  if (w.count == 0) {
    *anchor = length;
    return;
  }
  size_t p = w.all(bytes, length, w.want);
  const bool stops = p < length && (bytes[p] == w.want[0] || (w.stops > 1 && bytes[p] == w.want[1]));
  if (p < length && (w.stops == 0 || !stops)) {
    // The first anchor: from here on only the stopping bytes are looked for.
    *anchor = p++;
    if (w.stops > 0) p += w.stops_of(bytes + p, length - p, w.want);
  }
  if (w.stops > 0) *stop = p;
  if (*anchor == SIZE_MAX) *anchor = *stop;
}

// The text of the memo at block where it lies whole in the bytes read ahead, fresh,
// within the file's size known and the room a read gives, and holds no soft line
// break that joining would change for look: DBF_OK with *text and *length there,
// *from the first place of look's anchors, and info->type. -1 otherwise (the memo
// is then read as dbf_memo_read reads it).
int held_text(const DbfMemo *memo, uint32_t block, size_t size, const DbfMemoLook *look, const char **text,
              size_t *length, size_t *from, DbfMemoText *info) {
  if (memo->known_block_size == 0 || block < memo->known_first_block) return -1;
  const uint64_t offset = uint64_t(block) * memo->known_block_size;
  if (offset >= memo->known_size) return -1;
  bool failed = false;
  const size_t want = memo->kind == DBF_MEMO_DBASE3 ? DBF_MEMO_DBASE3_BLOCK : MEMO_HEAD;
  if (!hold_ahead(memo, want, offset, &failed)) return -1;
  const uint8_t *at = memo->ahead + (offset - memo->ahead_offset);
  size_t held = memo->ahead_size - size_t(offset - memo->ahead_offset);
  const size_t room = room_of(size);
  PassWants wants;
  pass_wants(memo, look, &wants);
  const uint8_t *start = at;
  size_t n = 0, stop = 0, anchor = 0;
  if (memo->kind == DBF_MEMO_DBASE3) {
    one_pass(wants, at, held < room ? held : room, &stop, &anchor);
    // A memo that runs on behind the bytes held: read ahead again from its start.
    if (stop == held && held < room && memo->ahead_offset != offset) {
      memo->ahead_size = 0;
      if (!hold_ahead(memo, want, offset, &failed)) return -1;
      at = start = memo->ahead;
      held = memo->ahead_size;
      one_pass(wants, at, held < room ? held : room, &stop, &anchor);
    }
    if (stop == (held < room ? held : room) || at[stop] != MEMO_END) return -1;
    n = stop;
  } else {
    if (MEMO_HEAD <= held && memo->ahead_offset != offset) {
      // The same for a counted memo whose text the bytes held do not hold whole.
      const uint64_t counted = memo->kind == DBF_MEMO_FOXPRO ? get_be32(at + 4) : get_le32(at + 4);
      if (counted <= room && MEMO_HEAD + counted > held) {
        memo->ahead_size = 0;
        if (!hold_ahead(memo, want, offset, &failed)) return -1;
        at = memo->ahead;
        held = memo->ahead_size;
      }
    }
    if (held < MEMO_HEAD) return -1;
    uint64_t counted = 0;
    if (memo->kind == DBF_MEMO_FOXPRO) {
      info->type = get_be32(at);
      counted = get_be32(at + 4);
    } else {
      if (memcmp(at, DBASE4_MARK, sizeof DBASE4_MARK) != 0 || get_le32(at + 4) < MEMO_HEAD) return -1;
      counted = get_le32(at + 4) - MEMO_HEAD;
    }
    if (counted > room || MEMO_HEAD + counted > held || offset + MEMO_HEAD + counted > memo->known_size)
      return -1;
    start = at + MEMO_HEAD;
    n = size_t(counted);
    one_pass(wants, start, n, &stop, &anchor);
    if (stop < n) return -1;  // a soft line break
  }
  *text = reinterpret_cast<const char *>(start);
  *length = n;
  *from = look != nullptr && look->anchor_count > 0 ? anchor : 0;
  return DBF_OK;
}

}  // namespace

int dbf_memo_read_in_place(const DbfMemo *memo, const char *field, size_t field_length, char *buffer,
                           size_t size, const char **text, DbfMemoText *info, const DbfMemoLook *look,
                           size_t *from) {
  *text = buffer;
  info->length = 0;
  info->block = 0;
  info->type = FOXPRO_TEXT;
  size_t first = 0;
  uint32_t block = 0;
  if (size > 0 && memo->fd >= 0 && dbf_memo_field_block(memo, field, field_length, &block) == DBF_OK &&
      block != 0) {
    size_t length = 0;
    if (held_text(memo, block, size, look, text, &length, &first, info) == DBF_OK) {
      info->length = length;
      info->block = block;
      if (from) *from = first;
      return DBF_OK;
    }
    *text = buffer;
    info->type = FOXPRO_TEXT;
  }
  if (from) *from = 0;
  return dbf_memo_read(memo, field, field_length, buffer, size, info);
}

int dbf_memo_append_locked(DbfMemo *memo, const char *text, size_t length, char *field, size_t field_length) {
  if (memo->fd < 0 || memo->kind == DBF_MEMO_NONE) return DBF_MEMO_NOT_OPEN;
  if (length > DBF_MEMO_TEXT_LIMIT) return DBF_MEMO_TOO_LONG;
  const bool binary = memo->binary_pointers && field_length == 4;
  if (!binary && field_length < 1) return DBF_MEMO_TOO_LONG;
  if (length == 0) {
    memset(field, binary ? 0 : ' ', field_length);
    return DBF_OK;
  }
  if (memo->kind == DBF_MEMO_DBASE3 && memchr(text, MEMO_END, length)) return DBF_MEMO_BAD_TEXT;
  if (memo->read_only) return DBF_WRITE_FAILED;

  MemoHeader header;
  int result = read_header(memo, &header);
  if (result == DBF_MEMO_READ_FAILED) return DBF_WRITE_FAILED;
  if (result != DBF_OK) return result;
  uint64_t size = 0;
  if (!file_size(memo, &size)) return DBF_WRITE_FAILED;

  const uint64_t bs = header.block_size;
  const uint64_t start = first_free_block(header, size);
  // What the memo takes: its leading bytes, the text, the end bytes.
  const size_t lead = memo->kind == DBF_MEMO_DBASE3 ? 0 : MEMO_HEAD;
  const size_t tail = memo->kind == DBF_MEMO_DBASE3 ? 2 : memo->kind == DBF_MEMO_DBASE4 ? 1 : 0;
  const uint64_t blocks = (lead + length + tail + bs - 1) / bs;
  const uint64_t next = start + blocks;
  if (next > UINT32_MAX) return DBF_WRITE_FAILED;
  char digits[16];
  int width = snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(start));
  if (!binary && size_t(width) > field_length) return DBF_MEMO_TOO_LONG;

  uint8_t head[MEMO_HEAD];
  if (memo->kind == DBF_MEMO_DBASE4) {
    memcpy(head, DBASE4_MARK, sizeof DBASE4_MARK);
    put_le32(head + 4, uint32_t(MEMO_HEAD + length));
  } else {
    put_be32(head, FOXPRO_TEXT);
    put_be32(head + 4, uint32_t(length));
  }
  const uint8_t ends[2] = {memo->kind == DBF_MEMO_DBASE4 ? DBASE4_END : MEMO_END, MEMO_END};
  // The header's next free block as it is now, to put back.
  uint8_t saved[4];
  bool failed = false;
  if (read_fully(memo, saved, 4, 0, &failed) != 4) return DBF_WRITE_FAILED;
  uint8_t moved[4];
  if (memo->kind == DBF_MEMO_FOXPRO)
    put_be32(moved, uint32_t(next));
  else
    put_le32(moved, uint32_t(next));

  const uint64_t at = start * bs;
  // The bytes between the file's end and the new memo (a file cut inside its blocks)
  // are made empty dBASE III memos, so that a record still pointing there reads no
  // text, never the text written behind them. The other kinds lead each memo with its
  // length, and blocks of zeros read as none.
  const bool cut = at > (size + bs - 1) / bs * bs;
  bool ok = !cut || memo->kind != DBF_MEMO_DBASE3 || fill_with_end_marks(memo, size, at);
  // One sync covers the text and the header's next free block: no record points to
  // the new blocks before it returns (the caller writes the record after it), so a
  // crash before it costs at worst blocks nobody points to, and a header that counts
  // blocks the disk lost only makes the next memo go further on. It is the sync that
  // the order needs: the text on disk before the record that points to it.
  ok = ok && write_fully(memo, head, lead, at) == lead &&
       write_fully(memo, text, length, at + lead) == length &&
       write_fully(memo, ends, tail, at + lead + length) == tail;
  bool header_touched = false;
  if (ok) {
    size_t put = write_fully(memo, moved, 4, 0);
    header_touched = put > 0;
    ok = put == 4;
  }
  ok = ok && sync_file(memo);
  if (!ok) {
    // Back as it was: the header's old next free block, the file its old size.
    bool back = !header_touched || write_fully(memo, saved, 4, 0) == 4;
    memo->ahead_size = 0;
    back = truncate_file(memo, size) && back;
    back = sync_file(memo) && back;
    return back ? DBF_WRITE_FAILED : DBF_WRITE_DAMAGED;
  }
  if (binary) {
    put_le32(reinterpret_cast<uint8_t *>(field), uint32_t(start));
  } else {
    memset(field, ' ', field_length);
    memcpy(field + field_length - size_t(width), digits, size_t(width));
  }
  return DBF_OK;
}

int dbf_memo_mark(const DbfMemo *memo, DbfMemoMark *mark) {
  if (memo->fd < 0) return DBF_MEMO_NOT_OPEN;
  memo->change_errno = 0;
  bool failed = false;
  if (!file_size(memo, &mark->size)) return DBF_WRITE_FAILED;
  if (read_fully(memo, mark->next_free, 4, 0, &failed) != 4) return DBF_WRITE_FAILED;
  return DBF_OK;
}

int dbf_memo_put_back(DbfMemo *memo, const DbfMemoMark *mark) {
  if (memo->fd < 0) return DBF_MEMO_NOT_OPEN;
  bool back = write_fully(memo, mark->next_free, 4, 0) == 4;
  memo->ahead_size = 0;
  back = truncate_file(memo, mark->size) && back;
  back = sync_file(memo) && back;
  return back ? DBF_OK : DBF_WRITE_DAMAGED;
}

int dbf_memo_follow(DbfMemo *memo) {
  if (memo->fd < 0) return DBF_MEMO_NOT_OPEN;
  if (dbf_path_names(io_of(memo), memo->name, memo->file_id)) return DBF_OK;
  int fd = -1;
  DbfFileId id{};
  int error = 0;
  if (dbf_file_open(io_of(memo), memo->name, memo->read_only, &fd, &id, &error) != DBF_OK)
    return DBF_REPLACED;
  // The same kind of file when its blocks are as large: every pointer the table
  // holds means the same place in it.
  MemoHeader held, named;
  const int had = read_header(memo, &held);
  const int held_fd = memo->fd;
  memo->fd = fd;
  const int got = read_header(memo, &named);
  if (had != DBF_OK || got != DBF_OK || held.block_size != named.block_size) {
    memo->fd = held_fd;
    close(fd);
    return DBF_REPLACED;
  }
  close(held_fd);
  memo->file_id = id;
  memo->known_block_size = 0;
  memo->known_size = 0;
  memo->ahead_size = 0;
  return DBF_OK;
}
