// The file layout as plain data: header and descriptor decoding, the header checks,
// places and the date stamp.
#include <gtest/gtest.h>

#include <cstring>

#include "table/dbf_format.h"

namespace {

// Checks the table format functions on structs and byte arrays held in memory, without opening a
// table file. Tests that need a plausible header take a fresh one from good_header, which passes
// dbf_check_header for a 200-byte file, and change only what the case is about, so a different
// result comes from that change. encode_header is the tests' own inverse of dbf_decode_header and
// serves the round trip. The tests share no state and can run in any order.
DbfHeader good_header() {
  DbfHeader h{};
  h.version = 0x03;
  h.year = 96;
  h.month = 12;
  h.day = 31;
  h.record_count = 3;
  // 32 header bytes, 2 * 32 for the descriptors and 1 end byte make 97; the file sizes 96 and 97
  // in HeaderChecks depend on this value.
  h.header_length = 97;  // two descriptors
  h.record_length = 20;
  return h;
}

// The header's first twelve bytes as the engine reads them (it writes only the date
// and the count, each in place).
void encode_header(const DbfHeader *header, uint8_t bytes[12]) {
  bytes[0] = header->version;
  bytes[1] = header->year;
  bytes[2] = header->month;
  bytes[3] = header->day;
  dbf_encode_count(header->record_count, bytes + DBF_COUNT_AT);
  // Low byte first: the cast drops the upper bits, so 0x0581 is stored as 0x81, 0x05.
  bytes[8] = uint8_t(header->header_length);
  bytes[9] = uint8_t(header->header_length >> 8);
  bytes[10] = uint8_t(header->record_length);
  bytes[11] = uint8_t(header->record_length >> 8);
}

TEST(DbfFormat, HeaderBytesRoundTripLittleEndian) {
  // Bytes 4 to 7 are the count, 97 02 01 00, read as 0x00010297; bytes swapped or skipped would
  // give another number.
  const uint8_t bytes[12] = {0x83, 101, 4, 12, 0x97, 0x02, 0x01, 0x00, 0x81, 0x05, 0x63, 0x01};
  DbfHeader h{};
  dbf_decode_header(bytes, &h);
  EXPECT_EQ(h.version, 0x83);
  EXPECT_EQ(h.year, 101);
  EXPECT_EQ(h.month, 4);
  EXPECT_EQ(h.day, 12);
  EXPECT_EQ(h.record_count, 0x00010297u);
  EXPECT_EQ(h.header_length, 0x0581);
  EXPECT_EQ(h.record_length, 0x0163);
  uint8_t again[12];
  encode_header(&h, again);
  EXPECT_EQ(0, memcmp(bytes, again, 12));
}

TEST(DbfFormat, CountUsesAllFourBytes) {
  uint8_t b[4];
  // The top bit is set, so a decoder that sign-extends or loses the high byte fails here.
  dbf_encode_count(0xFEDCBA98u, b);
  EXPECT_EQ(b[0], 0x98);
  EXPECT_EQ(b[3], 0xFE);
  EXPECT_EQ(dbf_decode_count(b), 0xFEDCBA98u);
}

TEST(DbfFormat, FieldCountFromHeaderLength) {
  // The expected count is (length - 33) / 32 rounded down, and 0 for anything shorter: 64 gives 0,
  // 65 gives 1, 98 still 2. 8225 gives 256, which no longer fits in 8 bits.
  struct Case {
    uint16_t header_length;
    uint16_t fields;
  } cases[] = {{0, 0},  {32, 0}, {33, 0},  {64, 0},     {65, 1},      {96, 1},
               {97, 2}, {98, 2}, {129, 3}, {8225, 256}, {65535, 2046}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.header_length);
    DbfHeader h = good_header();
    h.header_length = c.header_length;
    EXPECT_EQ(dbf_field_count(&h), c.fields);
  }
}

TEST(DbfFormat, HeaderChecks) {
  struct Case {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(DbfHeader *);
    // Compared with the header length only: 97 bytes pass although the header counts three
    // records.
    uint64_t file_size;
    int expected;
  } cases[] = {
      {"dBASE III", [](DbfHeader *) {}, 200, DBF_OK},
      {"with memo", [](DbfHeader *h) { h->version = 0x83; }, 200, DBF_OK},
      {"Visual FoxPro", [](DbfHeader *h) { h->version = 0x30; }, 200, DBF_OK},
      {"Visual FoxPro, autoincrement", [](DbfHeader *h) { h->version = 0x31; }, 200, DBF_OK},
      {"Visual FoxPro, varchar", [](DbfHeader *h) { h->version = 0x32; }, 200, DBF_OK},
      {"dBASE IV memo", [](DbfHeader *h) { h->version = 0x8B; }, 200, DBF_OK},
      {"FoxPro 2 memo", [](DbfHeader *h) { h->version = 0xF5; }, 200, DBF_OK},
      {"FoxBASE", [](DbfHeader *h) { h->version = 0xFB; }, 200, DBF_OK},
      {"dBASE 7", [](DbfHeader *h) { h->version = 0x04; }, 200, DBF_UNKNOWN_KIND},
      {"version 0", [](DbfHeader *h) { h->version = 0; }, 200, DBF_UNKNOWN_KIND},
      {"month 0", [](DbfHeader *h) { h->month = 0; }, 200, DBF_NOT_DBASE},
      {"month 13 is not looked at", [](DbfHeader *h) { h->month = 13; }, 200, DBF_OK},
      {"no descriptor", [](DbfHeader *h) { h->header_length = 64; }, 200, DBF_NOT_DBASE},
      {"header shorter than the header", [](DbfHeader *h) { h->header_length = 20; }, 200, DBF_NOT_DBASE},
      {"one descriptor", [](DbfHeader *h) { h->header_length = 65; }, 200, DBF_OK},
      {"record length 0", [](DbfHeader *h) { h->record_length = 0; }, 200, DBF_NOT_DBASE},
      {"record length 1", [](DbfHeader *h) { h->record_length = 1; }, 200, DBF_OK},
      {"file ends inside the header", [](DbfHeader *) {}, 96, DBF_NOT_DBASE},
      {"file ends right after the header", [](DbfHeader *) {}, 97, DBF_OK},
      {"version checked first",
       [](DbfHeader *h) {
         h->version = 2;
         h->month = 0;
       },
       200, DBF_UNKNOWN_KIND},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DbfHeader h = good_header();
    c.change(&h);
    EXPECT_EQ(dbf_check_header(&h, c.file_size), c.expected);
  }
}

TEST(DbfFormat, DescriptorDecoding) {
  uint8_t d[32];
  memset(d, 0xEE, sizeof d);      // reserved bytes are kept as they are
  memcpy(d, "BKG_KEY\0XYZ", 11);  // a writer that left bytes behind the NUL
  d[11] = 'C';
  d[16] = 254;
  d[17] = 2;
  DbfField f;
  dbf_decode_field(d, &f);
  EXPECT_STREQ(f.name, "BKG_KEY");
  EXPECT_EQ(f.type, 'C');
  EXPECT_EQ(f.length, 254);
  EXPECT_EQ(f.decimals, 2);
  // f starts uninitialized, so the decoder itself has to set place to 0; dbf_set_places gives the
  // real value later.
  EXPECT_EQ(f.place, 0u);
  EXPECT_EQ(0, memcmp(f.raw, d, 32));

  memcpy(d, "ELEVENCHARS", 11);  // all 11 bytes used: no NUL in the file
  dbf_decode_field(d, &f);
  // The name needs room for a twelfth byte, the NUL that the decoder adds.
  EXPECT_STREQ(f.name, "ELEVENCHARS");
}

TEST(DbfFormat, FieldsMustFitTheRecord) {
  DbfField f[3] = {};
  f[0].length = 5;
  f[1].length = 3;
  f[2].length = 0;  // a field of length 0 takes no room
  // One byte for the deletion mark plus 5 + 3 + 0 makes exactly 9; a longer record is accepted, a
  // shorter one is not.
  EXPECT_EQ(dbf_check_fields(f, 3, 9), DBF_OK);
  EXPECT_EQ(dbf_check_fields(f, 3, 10), DBF_OK);
  EXPECT_EQ(dbf_check_fields(f, 3, 8), DBF_NOT_DBASE);
  f[0].length = 255;
  f[1].length = 255;
  EXPECT_EQ(dbf_check_fields(f, 2, 511), DBF_OK);  // no 8-bit wrap in the sum
  // The fields need 1 + 255 + 255 = 511 bytes; cut to 8 bits that would be 255 and would wrongly
  // fit.
  EXPECT_EQ(dbf_check_fields(f, 2, 510), DBF_NOT_DBASE);
}

TEST(DbfFormat, PlacesRunBackToBack) {
  DbfField f[3] = {};
  f[0].length = 5;
  f[1].length = 3;
  f[2].length = 8;
  dbf_set_places(f, 3);
  // Place 0 belongs to the deletion mark, so fields start at 1, then 1 + 5 = 6 and 6 + 3 = 9.
  EXPECT_EQ(f[0].place, 1u);
  EXPECT_EQ(f[1].place, 6u);
  EXPECT_EQ(f[2].place, 9u);
}

TEST(DbfFormat, RecordOffsetsDoNotWrap) {
  DbfHeader h = good_header();
  h.header_length = 65535;
  h.record_length = 65535;
  // Records count from 1, so the first lies right behind the header.
  EXPECT_EQ(dbf_record_offset(&h, 1), 65535u);
  // The cast makes the expected product 64 bits wide too; otherwise the test's own arithmetic
  // would wrap.
  EXPECT_EQ(dbf_record_offset(&h, 0xFFFFFFFFu), 65535u + uint64_t(0xFFFFFFFEu) * 65535u);
}

TEST(DbfFormat, DateStamp) {
  struct Case {
    int year, month, day;
    // The year less 1900, modulo 256: 2155 gives 255, and 2156 gives 256, stored as 0.
    uint8_t year_byte;
  } cases[] = {{1996, 12, 31, 96}, {1999, 1, 1, 99},    {2000, 2, 29, 100},
               {2026, 6, 15, 126}, {2155, 12, 31, 255}, {2156, 1, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.year);
    struct tm t {};
    t.tm_year = c.year - 1900;
    // struct tm counts months from 0 and the header from 1, so the stamp has to add the 1 back.
    t.tm_mon = c.month - 1;
    t.tm_mday = c.day;
    DbfHeader h = good_header();
    dbf_stamp_date(&h, &t);
    EXPECT_EQ(h.year, c.year_byte);
    EXPECT_EQ(h.month, c.month);
    EXPECT_EQ(h.day, c.day);
    EXPECT_EQ(h.record_count, 3u);  // nothing else changes
  }
}

}  // namespace
