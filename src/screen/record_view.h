// The record view and the pieces other screens share with it.
#pragma once

#include <cstdint>

#include "table/dbf.h"

// One buffer for the text of one field at a time, for display, search and editing.
extern char field_value[DBF_MAX_FIELD_TEXT + 1];

enum HeaderMode { HEADER_VIEW, HEADER_EDIT, HEADER_ADD, HEADER_SEARCH };
enum StopKeys { STOP_S, STOP_S_Q };
// How a command ended: in a record view that reached its end marker, in one that
// was stopped at its scroll prompt, or without a record view.
enum ViewOutcome { VIEW_COMPLETED, VIEW_STOPPED, VIEW_NONE };

ViewOutcome show_record(uint32_t number, StopKeys stop_keys);
void show_record_header(uint32_t number, uint32_t count, HeaderMode mode, int add_right,
                        int edit_right);
// Rewrites a date field's text in place: "  /  /  " or "YY/MM/DD (Y/M/D)".
void format_date_value(char *text);
void format_memo_value(char *text);
// Gets field n of the table's record buffer into field_value, cut to 254 bytes,
// and gives back the type letter (0 when out of range).
char fetch_field_value(const DbfTable *table, int16_t n);
