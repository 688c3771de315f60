// The Goto prompt: the G command, and where Find and List go when the caller answers
// G at their More? prompt.
#pragma once

#include "screen/record_view.h"
#include "screen/session.h"

// Asks for a record number, makes it current and shows it. Too long an answer, or an
// empty one, shows the current record again; a number beyond the table leads to the
// last record with a word that it is the last, a negative one to the last record, 0 to
// the first.
CommandEnd goto_prompt(Session &s);
