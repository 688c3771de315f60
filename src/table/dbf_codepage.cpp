#include "table/dbf_codepage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

#include "table/dbf_name.h"
#include "table/text.h"

const DbfCodepage DBF_CODEPAGE_CP437 = {"CP437", false};

namespace {

const DbfCodepage UTF8 = {"UTF-8", true};

// The numbered code pages, by the number DOS and Windows give them. CP864 is
// left out: glibc's table of it puts an Arabic sign where ASCII has '%'.
struct Numbered {
  uint16_t number;
  const char *name;
};
const Numbered NUMBERED[] = {
    {437, "CP437"},
    {737, "CP737"},
    {775, "CP775"},
    {850, "CP850"},
    {852, "CP852"},
    {855, "CP855"},
    {857, "CP857"},
    {860, "CP860"},
    {861, "CP861"},
    {862, "CP862"},
    {863, "CP863"},
    {865, "CP865"},
    {866, "CP866"},
    {869, "CP869"},
    {874, "CP874"},
    {1250, "CP1250"},
    {1251, "CP1251"},
    {1252, "CP1252"},
    {1253, "CP1253"},
    {1254, "CP1254"},
    {1255, "CP1255"},
    {1256, "CP1256"},
    {1257, "CP1257"},
    {1258, "CP1258"},
    // Windows' numbers for the ISO and KOI8 sets.
    {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},
    {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},
    {20866, "KOI8-R"},
    {21866, "KOI8-U"},
    {10000, "MACINTOSH"},
};

// ISO 8859 parts by number (12 was never published).
const char *const ISO_8859[17] = {
    nullptr,      "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",  "ISO-8859-5",
    "ISO-8859-6", "ISO-8859-7",  "ISO-8859-8",  "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
    nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16",
};
// Latin-1 to Latin-10 as ISO 8859 part numbers.
const uint8_t LATIN_PART[11] = {0, 1, 2, 3, 4, 9, 10, 13, 14, 15, 16};

// The language-driver bytes of dBASE IV, FoxPro and the Borland and ESRI tools,
// for the code pages of one byte to a character. 0x57 is what ESRI writes for
// "the system's ANSI code page", which on the machines that write it is CP1252.
struct Language {
  uint8_t byte;
  uint16_t number;
};
const Language LANGUAGES[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},  {0x0A, 850},
    {0x0B, 437},  {0x0D, 437},  {0x0E, 850},  {0x0F, 437},   {0x10, 850},  {0x11, 437},  {0x12, 850},
    {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},   {0x18, 437},  {0x19, 437},  {0x1A, 850},
    {0x1B, 437},  {0x1C, 863},  {0x1D, 850},  {0x1F, 852},   {0x22, 852},  {0x23, 852},  {0x24, 860},
    {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},   {0x50, 874},  {0x57, 1252}, {0x58, 1252},
    {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},   {0x67, 861},  {0x6A, 737},  {0x6B, 857},
    {0x6C, 863},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256},  {0x86, 737},  {0x87, 852},  {0x88, 857},
    {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253},  {0xCC, 1257},
};

bool by_number(unsigned long number, DbfCodepage *codepage) {
  if (number == 65001) {
    *codepage = UTF8;
    return true;
  }
  for (const Numbered &n : NUMBERED) {
    if (n.number == number) {
      *codepage = {n.name, false};
      return true;
    }
  }
  return false;
}

// A whole run of 1 to 5 decimal digits; false for anything else.
bool read_number(const char *text, unsigned long *number) {
  size_t n = strlen(text);
  if (n == 0 || n > 5 || strspn(text, "0123456789") != n) return false;
  *number = static_cast<unsigned long>(text_decimal(text, n, UINT64_MAX, nullptr));
  return true;
}

bool starts_with(const char *text, const char *prefix, const char **rest) {
  size_t n = strlen(prefix);
  if (strncmp(text, prefix, n) != 0) return false;
  *rest = text + n;
  return true;
}

// The words the numbered code pages come with: "ANSI 1252", "windows-1252",
// "CP850", "IBM437", "OEM 866", "DOS 850", "MS 1252".
const char *const NUMBER_PREFIXES[] = {"codepage", "windows", "ansi", "ibm", "oem",
                                       "dos",      "win",     "cp",   "ms",  ""};

}  // namespace

bool dbf_codepage_from_name(const char *text, size_t length, DbfCodepage *codepage) {
  // Lower case without the spaces and punctuation that the spellings differ in.
  char name[32] = {};
  size_t n = 0;
  for (size_t i = 0; i < length; i++) {
    unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '-' || ch == '_' || ch == '.') continue;
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<unsigned char>(ch - 'A' + 'a');
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
    if (n + 1 >= sizeof name) return false;
    name[n++] = static_cast<char>(ch);
  }
  name[n] = 0;
  if (n == 0) return false;

  if (strcmp(name, "utf8") == 0) {
    *codepage = UTF8;
    return true;
  }
  if (strcmp(name, "koi8r") == 0) return by_number(20866, codepage);
  if (strcmp(name, "koi8u") == 0) return by_number(21866, codepage);
  if (strcmp(name, "macintosh") == 0 || strcmp(name, "macroman") == 0) return by_number(10000, codepage);
  const char *rest = nullptr;
  unsigned long number = 0;
  if (starts_with(name, "iso8859", &rest) || starts_with(name, "8859", &rest)) {
    if (!read_number(rest, &number) || number > 16 || !ISO_8859[number]) return false;
    *codepage = {ISO_8859[number], false};
    return true;
  }
  if (starts_with(name, "latin", &rest) || starts_with(name, "l", &rest)) {
    if (!read_number(rest, &number) || number < 1 || number > 10) return false;
    *codepage = {ISO_8859[LATIN_PART[number]], false};
    return true;
  }
  for (const char *prefix : NUMBER_PREFIXES) {
    if (starts_with(name, prefix, &rest) && read_number(rest, &number)) return by_number(number, codepage);
  }
  return false;
}

bool dbf_codepage_from_language(uint8_t language, DbfCodepage *codepage) {
  for (const Language &l : LANGUAGES) {
    if (l.byte == language) return by_number(l.number, codepage);
  }
  return false;
}

DbfCodepageChoice dbf_codepage_choose(const char *option, const char *cpg_text, size_t cpg_length,
                                      uint8_t language) {
  DbfCodepageChoice choice = {};
  if (option && dbf_codepage_from_name(option, strlen(option), &choice.codepage)) {
    choice.source = DBF_CODEPAGE_FROM_OPTION;
    return choice;
  }
  if (cpg_text) {
    if (dbf_codepage_from_name(cpg_text, cpg_length, &choice.codepage)) {
      choice.source = DBF_CODEPAGE_FROM_CPG;
      return choice;
    }
    choice.cpg_unknown = true;
    size_t shown = 0;
    for (size_t i = 0; i < cpg_length && shown + 1 < sizeof choice.cpg_text; i++) {
      unsigned char ch = static_cast<unsigned char>(cpg_text[i]);
      if (ch == '\r' || ch == '\n') break;
      // A code page's name is ASCII: a byte above it is in no code page known
      // (the one the file meant to name is what is unknown), and shows as a
      // control byte does.
      choice.cpg_text[shown++] = ch >= 0x80 ? '?' : text_shown_byte(ch);
    }
    choice.cpg_text[shown] = 0;
    // The file meant to say and did not: the language byte, which it was
    // written to stand in for, is not trusted either.
    choice.codepage = DBF_CODEPAGE_CP437;
    choice.source = DBF_CODEPAGE_FROM_DEFAULT;
    return choice;
  }
  if (dbf_codepage_from_language(language, &choice.codepage)) {
    choice.source = DBF_CODEPAGE_FROM_LANGUAGE;
    return choice;
  }
  choice.codepage = DBF_CODEPAGE_CP437;
  choice.source = DBF_CODEPAGE_FROM_DEFAULT;
  return choice;
}

bool dbf_codepage_cpg_path(const char *table_path, char *out, size_t size) {
  // The extension is replaced: after the last dot of the file's own name.
  const char *base = dbf_name_file_part(table_path);
  const char *dot = strrchr(base, '.');
  size_t stem = dot ? static_cast<size_t>(dot - table_path) : strlen(table_path);
  for (const char *extension : {".cpg", ".CPG"}) {
    int n = snprintf(out, size, "%.*s%s", static_cast<int>(stem), table_path, extension);
    if (n < 0 || static_cast<size_t>(n) >= size) return false;
    if (access(out, F_OK) == 0) return true;
  }
  // Neither is there: the lower-case name stands for the missing file.
  int n = snprintf(out, size, "%.*s.cpg", static_cast<int>(stem), table_path);
  return n >= 0 && static_cast<size_t>(n) < size;
}

bool dbf_codepage_read_cpg(const char *table_path, char *text, size_t size, size_t *length) {
  *length = 0;
  if (size == 0) return false;
  char path[4096];
  if (!dbf_codepage_cpg_path(table_path, path, sizeof path)) return false;
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  size_t total = 0;
  while (total + 1 < size) {
    ssize_t n = read(fd, text + total, size - 1 - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  close(fd);
  text[total] = 0;
  // A byte-order mark in front of the name, as some Windows editors write it.
  if (total >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    memmove(text, text + 3, total - 3 + 1);
    total -= 3;
  }
  *length = total;
  return true;
}

DbfCodepageChoice dbf_codepage_for_table(const DbfTable *table, const char *table_path, const char *option) {
  char cpg[64];
  size_t cpg_length = 0;
  bool have_cpg = dbf_codepage_read_cpg(table_path, cpg, sizeof cpg, &cpg_length);
  return dbf_codepage_choose(option, have_cpg ? cpg : nullptr, cpg_length, table->language);
}

size_t dbf_codepage_fit(const DbfCodepage &codepage, const char *text, size_t length, size_t limit) {
  if (length <= limit) return length;
  if (!codepage.utf8) return limit;
  size_t n = limit;
  // Back over the continuation bytes to the first byte of the character cut.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  return n;
}

namespace {

// The character byte stands for in the code page (0: none, or no converter).
uint32_t code_point_of(iconv_t to_utf32, uint8_t byte) {
  char in[1] = {char(byte)};
  uint8_t out[4] = {};
  char *from = in;
  char *to = reinterpret_cast<char *>(out);
  size_t in_left = 1, out_left = sizeof out;
  iconv(to_utf32, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_utf32, &from, &in_left, &to, &out_left) == size_t(-1) || out_left != 0) return 0;
  return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 | uint32_t(out[3]) << 24;
}

}  // namespace

void dbf_codepage_fold(const DbfCodepage &codepage, uint8_t fold[256]) {
  for (int b = 0; b < 256; ++b) fold[b] = uint8_t(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
  if (codepage.utf8) return;
  iconv_t to_utf32 = iconv_open("UTF-32LE", codepage.name);
  if (to_utf32 == iconv_t(-1)) return;
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (utf8 == locale_t(0)) {
    iconv_close(to_utf32);
    return;
  }
  uint32_t points[256];
  for (int b = 0; b < 256; ++b) points[b] = b < 0x80 ? uint32_t(b) : code_point_of(to_utf32, uint8_t(b));
  for (int b = 0x80; b < 256; ++b) {
    const uint32_t point = points[b];
    if (point == 0) continue;
    const uint32_t lower = uint32_t(towlower_l(wint_t(point), utf8));
    if (lower == point || uint32_t(towupper_l(wint_t(lower), utf8)) != point) continue;
    for (int c = 0; c < 256; ++c) {
      if (c != b && points[c] == lower) {
        fold[b] = uint8_t(c);
        break;
      }
    }
  }
  freelocale(utf8);
  iconv_close(to_utf32);
}
