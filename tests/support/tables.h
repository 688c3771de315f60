// Small tables that screen tests share.
#pragma once

#include <string>

#include "support/dbf_builder.h"

// A table of `fields` character fields F1..Fn (length 10) and `records` records whose
// field i of record r holds "R<r>F<i>". Returns the path of the file in dir.
std::string make_grid_table(const TempDir &dir, const std::string &name, int fields,
                            int records);
