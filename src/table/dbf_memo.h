// Memo text: the file beside a table that holds its memo fields' text, read and
// appended to.
//
// Three layouts are known. dBASE III .DBT: 512-byte blocks, block 0 the header
// (bytes 0..3 the next free block, little-endian), a memo's text from the start of
// its block up to a 0x1A. dBASE IV .DBT: the block size in header bytes 20..21, each
// memo led by FF FF 08 00 and its length (the 8 leading bytes included), both
// little-endian. FoxPro .FPT: header bytes 0..3 the next free block and 6..7 the
// block size, each memo led by its type and the length of its text, all big-endian.
// A record's memo field holds the number of the memo's first block as ASCII digits
// (blank: no memo), in Visual FoxPro as 4 binary bytes, little-endian.
//
// Reading never trusts the file: whatever the field and the memo file hold, a read
// gives at most the buffer's size and DBF_MEMO_TEXT_LIMIT bytes, from the block the
// field points to or nothing, with a result saying what was wrong. (A dBASE III text
// without its end mark, or a FoxPro length too long, that runs into the next memo's
// blocks cannot be told from a longer text; only the end of the file and the bound
// stop it.) Appending never overwrites a block in use: the text goes in new blocks
// behind every block a record can point to (behind the file's last block, and behind
// the header's next free block, which a file cut inside its blocks still counts), and
// the header's next free block is moved behind it; both are synced before the caller
// writes the block number into the record. A pointer beyond the file's end reads as a
// bad pointer, and the blocks between a cut and a new memo as empty memos, never as
// the text written behind them. A kill at any moment leaves at worst blocks nobody
// points to. The one allocation (the read-ahead) and all file access go through the
// I/O services the memo file was opened with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"
#include "table/dbf_io.h"

enum DbfMemoKind : uint8_t {
  DBF_MEMO_NONE = 0,  // no memo file open
  DBF_MEMO_DBASE3,    // .DBT, 512-byte blocks, text ended by 0x1A
  DBF_MEMO_DBASE4,    // .DBT, block size in the header, memos led by FF FF 08 00
  DBF_MEMO_FOXPRO,    // .FPT, big-endian header and memo heads
};

// The most bytes of one memo's text that are read or appended: 64 KiB. Memos other
// programs wrote are shown up to there, and what one read costs stays bounded
// whatever the file claims. A longer memo reads as DBF_MEMO_PART.
constexpr size_t DBF_MEMO_TEXT_LIMIT = 64 * 1024;
// The header's size in dBASE IV and FoxPro memo files; no memo starts inside it.
constexpr uint32_t DBF_MEMO_HEADER_SIZE = 512;
// dBASE III's block size, which its header does not hold.
constexpr uint32_t DBF_MEMO_DBASE3_BLOCK = 512;

// Results of reading and appending besides the table's own (DBF_OK, DBF_CANNOT_OPEN,
// DBF_LOCKED, DBF_WRITE_FAILED, DBF_WRITE_DAMAGED).
enum DbfMemoResult : int {
  DBF_MEMO_PART = 201,         // the text is longer than the buffer or the bound: its first part
  DBF_MEMO_NO_END = 202,       // the text runs beyond the end of the file (no end mark, or a
                               // length the file does not hold): the part the file holds
  DBF_MEMO_BAD_POINTER = 203,  // the field holds no memo of this file (not a number, a block
                               // beyond the file or inside its header, a block that is no
                               // memo's start): no text
  DBF_MEMO_BAD_FILE = 204,     // the memo file's header is unusable (cut short, block size 0):
                               // no text, no append
  DBF_MEMO_READ_FAILED = 205,  // the system failed a read: no text
  DBF_MEMO_NOT_OPEN = 206,     // no memo file is open
  DBF_MEMO_MISSING = 207,      // open: there is no memo file beside the table
  DBF_MEMO_TOO_LONG = 208,     // append: the text is over DBF_MEMO_TEXT_LIMIT, or the field
                               // cannot hold the block number; nothing written
  DBF_MEMO_BAD_TEXT = 209,     // append: a dBASE III text holding its end mark 0x1A
};

// How many bytes of the memo file reading takes at once. Find over memos of 1 KB runs
// about 15% faster with 64 KB than with 32 KB (half the reads, and half the memos read
// again from their start because they ran past the end of the bytes held); more
// gains nothing measurable.
constexpr size_t DBF_MEMO_READ_AHEAD = 64 * 1024;

// The forms of the one pass over a memo's bytes that finds where its text ends and
// where a search's bytes stand: 64 or 32 bytes a compare with the CPU's vector
// instructions where it has them, memchr for each byte in turn otherwise.
enum DbfMemoScanForm : uint8_t {
  DBF_MEMO_SCAN_PORTABLE = 0,
  DBF_MEMO_SCAN_AVX2,
  DBF_MEMO_SCAN_AVX512,
};

// The best form this CPU runs.
DbfMemoScanForm dbf_memo_scan_form();

// The first place in bytes[0..length) that holds one of want[0..count) (1 to 4
// bytes), or length, found in form (one this CPU runs).
size_t dbf_memo_first_of(const uint8_t *bytes, size_t length, const uint8_t *want, int count,
                         DbfMemoScanForm form);

struct DbfMemo {
  char name[DBF_NAME_SIZE];  // the memo file as found beside the table
  int fd;                    // -1 while none is open
  DbfFileId file_id;         // which file fd is
  // The system's reason for the first write, sync or cut that failed since the last
  // dbf_memo_mark (ENOSPC for a write that made no progress), 0 when none did.
  mutable int change_errno;
  int open_errno;  // after DBF_CANNOT_OPEN: the system's reason, or 0
  DbfMemoKind kind;
  bool binary_pointers;  // Visual FoxPro: a 4-byte field holds the block number in binary
  bool read_only;
  const DbfIo *io;  // the services every read and write goes through
  // What reading has learned of the file, so that a scan over many memos asks for it
  // once: the header's block size (a file keeps it for life) and the size the file
  // had, asked again whenever a memo is not read whole within it (another node may
  // have appended since).
  mutable uint32_t known_block_size;  // 0: the header not read yet
  mutable uint32_t known_first_block;
  mutable uint64_t known_size;
  // Bytes read ahead, so that the memos of a scan, which follow each other in the
  // file, come from few reads; kept no longer than the table's read-ahead keeps its
  // records (another program may rewrite a memo in place), dropped at every write.
  // DBF_MEMO_READ_AHEAD bytes, taken at the first read and given back at close, so
  // that a memo file that is never read costs no memory (nullptr: none taken, or
  // none to be had, and every read goes to the file).
  mutable uint8_t *ahead;
  mutable uint64_t ahead_offset;
  mutable size_t ahead_size;  // 0: nothing held
  mutable uint64_t ahead_at;  // when it was read (the io's clock)
  DbfMemoScanForm scan_form;  // how reading in place passes over a memo's bytes
};

// What a read found.
struct DbfMemoText {
  size_t length;   // bytes of text in the buffer, a NUL behind them
  uint32_t block;  // the memo's first block; 0 for a field that points to none
  uint32_t type;   // FoxPro's memo type (1 text, 0 picture, 2 object); 1 otherwise
};

// The memo layout of a table of this kind (dbf_kind_of). Whether the table has a
// memo file is for its memo fields and the open to tell: the kind's memo flag is not
// relied on, since writers leave it out (python3-dbf's Visual FoxPro tables with
// memos, a dBASE III table written as 0x03), and every DBF reader looks for the file
// by name all the same.
DbfMemoKind dbf_memo_kind(const DbfTableKind &kind);

// The memo file of table_path: the same name with .DBT (dBASE) or .FPT (FoxPro) for
// its extension, in the extension's case, or when that does not exist the one file
// that differs from it in case only. DBF_OK with the name in out; DBF_MEMO_MISSING
// (out holds the name looked for); DBF_MEMO_TOO_LONG when it does not fit.
int dbf_memo_path(const char *table_path, DbfMemoKind kind, char *out, size_t size);

// Opens the memo file of a table whose path and kind are given, for reading only or
// for reading and writing, doing its I/O through io (nullptr: the system's). DBF_OK;
// DBF_MEMO_MISSING (memo->name says which file); DBF_CANNOT_OPEN with open_errno (0:
// not a regular file). The memo is closed (fd -1) on every result but DBF_OK. Called
// for a table that has memo fields, on a memo closed or never opened.
int dbf_memo_open(DbfMemo *memo, const char *table_path, const DbfTableKind &kind, bool read_only,
                  const DbfIo *io);
// The same for an open table: its name, kind, read_only and I/O services.
int dbf_memo_open_for(DbfMemo *memo, const DbfTable *table);
// Whether the memo file's name still names the file held open (one stat); where it
// names another memo file with blocks of the same size (a copy renamed over it, a
// restore), that one is taken up in place of the one held, which is closed. DBF_OK
// (the name names the file held now), DBF_REPLACED (it names none, or one that is no
// memo file of this size: the one held stays, for reading), DBF_MEMO_NOT_OPEN. Called
// with the table's lock held before a memo is appended, so that no text goes into a
// file the name no longer names.
int dbf_memo_follow(DbfMemo *memo);
// Closes the memo file; closing a closed one does nothing.
void dbf_memo_close(DbfMemo *memo);

// The block number a memo field's field_length bytes hold: DBF_OK with *block (0 for
// a blank field: no memo), or DBF_MEMO_BAD_POINTER.
int dbf_memo_field_block(const DbfMemo *memo, const char *field, size_t field_length, uint32_t *block);

// Reads the text of the memo that a memo field (its field_length bytes as the record
// holds them) points to into buffer (size bytes, at least 1), NUL-terminated, with
// dBASE's soft line breaks (0x8D 0x0A) made one space each. DBF_OK with the whole
// text (empty for a blank field); DBF_MEMO_PART, DBF_MEMO_NO_END with a part; other
// results with no text. info is filled in on every result.
int dbf_memo_read(const DbfMemo *memo, const char *field, size_t field_length, char *buffer, size_t size,
                  DbfMemoText *info);

// The same text with the same result, left where it lies where that can be: when the
// memo lies whole in the bytes read ahead and holds no soft line break, *text points
// to it there (no NUL behind it; good until the next call on this memo file), else it
// is read into buffer as dbf_memo_read reads it and *text is buffer. info->length is
// its length either way. A scan over many memos so reads each once, copying none.
//
// With look (what a search looks for), the one pass over the memo that finds its end
// also finds where the search can begin, and a memo's soft line breaks are looked
// for only where they can touch a hit: *from is the first place of the text where
// one of look's anchors stands (info->length: none; 0 with no anchors named or a
// memo read into buffer), and a memo whose text can hold no hit across a soft line
// break (look's bytes hold neither a break's bytes, 0x8D 0x0A, nor the space it is
// joined into) is given where it lies with its breaks as they are. A search for a
// text whose every place holds one of look's bytes finds the same there as in the
// joined text, from *from on less the anchor's place in the searched text.
struct DbfMemoLook {
  uint64_t bytes[4];     // every byte that can stand in a hit: bit b % 64 of bytes[b / 64]
  uint8_t anchors[2];    // every hit holds one of these at the same place of it
  uint8_t anchor_count;  // 1 or 2; 0: none named, the whole text is searched
};
int dbf_memo_read_in_place(const DbfMemo *memo, const char *field, size_t field_length, char *buffer,
                           size_t size, const char **text, DbfMemoText *info,
                           const DbfMemoLook *look = nullptr, size_t *from = nullptr);

// Appends text (length bytes, at most DBF_MEMO_TEXT_LIMIT) as a new memo in blocks
// behind every block a record can point to (behind the file's last block and the
// header's next free block), moves the header's next free block behind it, and syncs
// both at once; then lays the
// block number out in field (field_length bytes: right-aligned digits, or 4 binary
// bytes for Visual FoxPro) for the caller to write into the record. An empty text
// writes nothing and makes the field blank. DBF_OK; DBF_WRITE_FAILED (the
// memo file is as it was: cut back to its old size, its header put back);
// DBF_WRITE_DAMAGED when putting it back failed too (the header may point behind
// blocks that are not all there, which costs nothing but unused blocks: no field
// points to them); DBF_MEMO_TOO_LONG, DBF_MEMO_BAD_TEXT, DBF_MEMO_BAD_FILE,
// DBF_MEMO_NOT_OPEN with nothing written. field is changed on DBF_OK only.
// The caller holds the table's write lock (dbf_lock), which keeps other writers of the
// memo file out, and writes the record under the same lock.
int dbf_memo_append_locked(DbfMemo *memo, const char *text, size_t length, char *field, size_t field_length);

// Where a memo file stands before appends (its size and its header's next free
// block), so that the change they were made for can be given up. Taken and used with
// the table's lock held throughout. DBF_OK, or DBF_WRITE_FAILED when it cannot be read.
struct DbfMemoMark {
  uint64_t size;
  uint8_t next_free[4];
};
int dbf_memo_mark(const DbfMemo *memo, DbfMemoMark *mark);
// Puts the memo file back as the mark found it: cut to its size, the header's next
// free block put back, synced. DBF_OK, or DBF_WRITE_DAMAGED when that fails (which
// leaves at worst blocks no field points to).
int dbf_memo_put_back(DbfMemo *memo, const DbfMemoMark *mark);
