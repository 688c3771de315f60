// The help and structure screens.
#pragma once

#include "screen/commands.h"
#include "screen/session.h"

// The commands the session offers the caller, one line each, laid out for the
// screen's width; on a screen of fewer lines than help has, paged under its heading
// with the scroll prompt (S stops).
void show_help(const CommandOffer &offer, uint16_t columns, uint16_t lines);
// The table's fields, paged; gives back the key read at its last scroll prompt, or
// -1 when it showed none.
int show_structure(const Session &s);
void show_structure_header(const char *display_name, const DbfCodepageChoice &codepage, DbfKind kind,
                           uint16_t columns);
