// The memo tables made by tests/table/memo_tables.py with python3-dbf (and read back
// with python3-dbfread), for the tests of memo reading and writing.
#pragma once

#include <string>

namespace memo_tables {

// The bytes a text of hexadecimal digits stands for.
std::string unhex(const std::string &hex);
// Runs the tables script in mode on argument; its standard output in *out, and
// whether it ended well.
bool run_script(const std::string &mode, const std::string &argument, std::string *out);

}  // namespace memo_tables
