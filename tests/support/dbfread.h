// What an independent reader, python3-dbfread, makes of a table the door wrote.
#pragma once

#include <string>
#include <vector>

// The table's records, one line each, in the door's display forms (fields separated
// by tabs), as tests/e2e/dbf_values.py prints them; a failure of the reader is a test
// failure.
std::vector<std::string> dbfread_records(const std::string &path);
