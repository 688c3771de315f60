// Drop files as BBS packages write them, for the tests that start the door from one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The 52 lines of the GAP sample DOOR.SYS (the 31-line form is its first 31): Rick
// Greer on COM1:, level 110, 7,560 seconds (126 minutes) left, ANSI graphics ("GR"),
// 23 screen lines.
std::vector<std::string> gap_door_sys();

// What Synchronet writes for a native WWIV-type door (CHAIN.TXT): 30 lines, names
// upper-cased.
std::vector<std::string> synchronet_chain();

// The first count lines.
std::vector<std::string> first_lines(std::vector<std::string> lines, size_t count);

// The lines with line number (from 1) made text.
std::vector<std::string> with_line(std::vector<std::string> lines, size_t number, std::string text);
