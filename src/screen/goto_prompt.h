// The Goto prompt: the G command, and where Find and List go when the caller answers
// G at their More? prompt.
#pragma once

#include "screen/record_view.h"
#include "screen/session.h"

// Asks for a record number, makes it current and shows it. Too long an answer, or an
// empty one, shows the current record again; a number beyond the table (or a negative
// one) leads to the last record, 0 to the first.
CommandEnd goto_prompt(Session &s);
