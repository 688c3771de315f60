// The character set a table's text is stored in: from a name the sysop gives, from
// a .cpg file beside the table (as GIS tools write it), or from the language-driver
// byte of the header. Names and bytes to a code page are pure; reading the .cpg
// file and the header byte are the only I/O.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/dbf.h"

// A code page by the name glibc's iconv knows it under ("CP1252", "ISO-8859-1",
// "UTF-8"); the same name is shown to the caller.
struct DbfCodepage {
  const char *name;
  bool utf8;  // UTF-8: several bytes to a character; all others are one byte each
};

extern const DbfCodepage DBF_CODEPAGE_CP437;  // what a table is read as by default

enum DbfCodepageSource : uint8_t {
  DBF_CODEPAGE_FROM_OPTION,    // the door's --codepage
  DBF_CODEPAGE_FROM_CPG,       // the .cpg file beside the table
  DBF_CODEPAGE_FROM_LANGUAGE,  // the header's language-driver byte
  DBF_CODEPAGE_FROM_DEFAULT,   // none of them: CP437
};

struct DbfCodepageChoice {
  DbfCodepage codepage;
  DbfCodepageSource source;
  // A .cpg file was there but named no code page this program knows (the choice
  // is then CP437); what it said, cut to fit and made printable, for the sysop's
  // warning.
  bool cpg_unknown;
  char cpg_text[40];
};

// A code page by one of its common names, regardless of case and of spaces, '-',
// '_' and '.' in it: "UTF-8", "utf8", "65001", "1252", "ANSI 1252", "CP1252",
// "windows-1252", "ISO-8859-1", "8859_1", "latin1", "850", "IBM850", "437",
// "KOI8-R" and the like. Only code pages of one byte to a character and UTF-8
// are known. False for any other text.
bool dbf_codepage_from_name(const char *text, size_t length, DbfCodepage *codepage);
// The code page a language-driver byte names; false for 0 and for bytes that
// name none this program knows (multi-byte Asian code pages among them).
bool dbf_codepage_from_language(uint8_t language, DbfCodepage *codepage);

// The choice in its order: the option (a name dbf_codepage_from_name knows, or
// null), then the .cpg text (null when there is no such file; one that names no
// code page known here gives CP437), then the language byte, then CP437. Pure.
DbfCodepageChoice dbf_codepage_choose(const char *option, const char *cpg_text, size_t cpg_length,
                                      uint8_t language);

// The path of the .cpg file that belongs to a table path ("DATA/PHONES.DBF" gives
// "DATA/PHONES.cpg", or ".CPG" when that one exists and the lower-case one does
// not); false when it does not fit.
bool dbf_codepage_cpg_path(const char *table_path, char *out, size_t size);
// Reads up to size - 1 bytes of the .cpg file beside the table into text; false
// when there is none (or it cannot be read).
bool dbf_codepage_read_cpg(const char *table_path, char *text, size_t size, size_t *length);

// The choice for an open table whose file is table_path: reads the .cpg file and
// the header byte, then dbf_codepage_choose.
DbfCodepageChoice dbf_codepage_for_table(const DbfTable *table, const char *table_path, const char *option);

// How many bytes of text[0..length) to keep so that at most limit bytes remain
// and no character is cut: limit itself for one byte to a character; for UTF-8 a
// character that would be cut at limit is left out whole. Used to cut a typed
// value to a field's length.
size_t dbf_codepage_fit(const DbfCodepage &codepage, const char *text, size_t length, size_t limit);

// Letters of the code page in both cases: fold[b] is the byte of b's letter in one
// case (its small letter where the code page has both), b itself for a byte that is
// no letter or has no other case here. Two bytes are the same letter only where each
// is the other's case, so that each letter has at most two bytes. For UTF-8, whose
// letters beyond ASCII take several bytes, the ASCII letters. The code page's
// characters come from iconv and their cases from the C.UTF-8 locale; without them,
// the ASCII letters.
void dbf_codepage_fold(const DbfCodepage &codepage, uint8_t fold[256]);
