// The Add, Edit and Delete commands. Each works on the session's table and current
// record and ends in the record view.

#pragma once

#include "screen/record_view.h"
#include "screen/session.h"

// add_edit.cpp
CommandEnd add_command(Session &s);
CommandEnd edit_command(Session &s);

// delete.cpp
CommandEnd delete_command(Session &s);
