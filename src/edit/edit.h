// The Add, Edit and Delete commands. Each works on the session's table and current
// record and ends in the record view.

#pragma once

#include "screen/record_view.h"
#include "screen/session.h"

// add_edit.cpp
// Whether Add and Edit have an entry routine for fields of the type (a memo is kept
// as it stands).
bool entry_routine_for(char type);
CommandEnd add_command(Session &s);
CommandEnd edit_command(Session &s);

// delete.cpp
CommandEnd delete_command(Session &s);
