// Small tables that screen tests share.
#pragma once

#include <string>

#include "support/dbf_builder.h"

// A table of `fields` character fields F1..Fn (length 10) and `records` records whose
// field i of record r holds "R<r>F<i>". Returns the path of the file in dir.
std::string make_grid_table(const TempDir &dir, const std::string &name, int fields, int records);
// A dBASE III table with a memo field: F1 and F2 as make_grid_table's, then NOTES
// (type M, every record's blank), and its empty memo file beside it.
std::string make_memo_grid_table(const TempDir &dir, const std::string &name, int records);
