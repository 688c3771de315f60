// From the table path on a door's command line to the file that is opened.
//
// DOS-era door lines name a table without its extension and in upper case, while
// the copy on a Linux disk is often in lower case. So: ".DBF" is added when the
// file part of the path (after the last '/') holds no dot, and when the name so
// made does not exist, the one file in the same directory whose name differs from
// it in case only is taken. Two or more such files are refused as ambiguous.
#pragma once

#include <cstddef>

enum DbfNameResult : int {
  DBF_NAME_EXACT,       // the name as made exists (or could not be looked up: opening it tells why)
  DBF_NAME_OTHER_CASE,  // the name as made does not exist; one file differs in case only
  DBF_NAME_MISSING,     // neither the name nor a file differing in case only exists
  DBF_NAME_AMBIGUOUS,   // the name does not exist; two or more files differ in case only
  DBF_NAME_TOO_LONG,    // the name as made does not fit out
};

// The file part of path: what follows the last '/', or all of it.
const char *dbf_name_file_part(const char *path);

// path with ".DBF" added when its file part holds no dot (and is not empty), into
// out. False when it does not fit (out is then "").
bool dbf_name_with_extension(const char *path, char *out, size_t size);

// Whether a and b are the same name but for the case of ASCII letters.
bool dbf_name_same_but_case(const char *a, const char *b);

// Another program's index of the table: the first file beside it of the table's base
// name with .MDX, .NDX, .NTX, .CDX or .IDX, in any case, into out (size bytes). False
// when there is none (out is then "").
bool dbf_name_index_beside(const char *table_path, char *out, size_t size);

// The extension rule, then the lookup in the file's directory. out (size bytes)
// receives the name to open: the name as made for DBF_NAME_EXACT and
// DBF_NAME_MISSING, the file found for DBF_NAME_OTHER_CASE, and for
// DBF_NAME_AMBIGUOUS the first of the candidates in byte order, with the second
// in other (other_size bytes; "" otherwise). Names keep the directory as typed.
DbfNameResult dbf_name_resolve(const char *path, char *out, size_t size, char *other, size_t other_size);
