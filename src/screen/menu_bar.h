// The menu bar above the record view: the commands the caller's rights allow, in
// full or, for an expert, as one bracketed line of letters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/commands.h"

// The most columns the normal bar takes: one short of the screen's 80, so that the
// terminal never wraps it. A narrower screen gets a bar one short of its width.
constexpr size_t MENU_BAR_WIDTH = 79;

void show_menu_bar(const CommandOffer &offer, bool expert, uint16_t columns);
