// The menu bar above the record view: the commands the caller's rights allow, in
// full or, for an expert, as one bracketed line of letters.
#pragma once

#include "screen/session.h"

void show_menu_bar(Rights rights, bool expert);
