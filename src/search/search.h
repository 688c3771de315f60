// The Find and List commands. Each works on the session's table and ends in the
// record view or hands over to the Goto prompt.
#pragma once

#include "screen/record_view.h"
#include "screen/session.h"

// find.cpp
CommandEnd find_command(Session &s);

// list.cpp
CommandEnd list_command(Session &s);
