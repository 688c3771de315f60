// Reading the BBS log the door wrote: the texts of its lines, from "ROWLEX" on.
#pragma once

#include <string>
#include <vector>

// The text of each line after the host's date, time and node (or process) part; a
// line not in that form comes back as "(badly formed) " and the line.
std::vector<std::string> log_texts(const std::string &log);
