// Find: its state, the hit display, and the pure part of the scan (the matcher that
// looks at a record's raw bytes, dates in their display form).
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/session.h"
#include "table/dbf.h"

constexpr int FIND_TEXT_SIZE = 78;     // the search text: at most 77 characters
constexpr int FIND_ANSWER_SIZE = 254;  // a field-number answer
constexpr int FIND_SHOWN_SLOTS = 5;

enum FindMode { FIND_FIELDS_ONLY, FIND_WHOLE_RECORDS, FIND_SELECTED_FIELDS };

// What the scan does after a hit was shown.
enum HitOutcome {
  HIT_GO_ON,        // the next field of this record
  HIT_NEXT_RECORD,  // the next record
  HIT_TO_VIEW,      // leave Find for the record view of the hit's record
  HIT_TO_GOTO,      // leave Find for the Goto prompt
};

// The state of one use of Find; nothing of it survives the command.
struct find_state {
  char search_text[FIND_TEXT_SIZE];
  int16_t first_field;
  int16_t last_field;
  char search_field_name[12];  // empty when all fields are searched
  FindMode find_mode;
  int16_t shown_fields[FIND_SHOWN_SLOTS];  // 0 is an empty slot
  // Wide, so that the summary and the log line show the true numbers of a large table.
  int64_t fields_found;
  int64_t records_found;
  int32_t hits_in_record;
  int32_t page_lines;
  char count_text[24];
  // The last key Find's prompts read (0 after a scan step that found none waiting),
  // or -1 (no key) before the first: what Find leaves for the loop.
  int last_key;
};

// find_hits.cpp
// Shows one hit: value is the field's display text. Keeps the counts and pages the
// output.
HitOutcome report_hit(Session &s, find_state *state, uint32_t record_number,
                      int16_t field_number, const char *value);

// find_match.cpp

// --- The matcher -------------------------------------------------------------------

enum FindFieldKind : uint8_t {
  FIND_KIND_RAW,   // compared as stored
  FIND_KIND_DATE,  // compared in its display form
  FIND_KIND_MEMO,  // compared as "MEMO"
};

struct FindScanField {
  int16_t number;   // field number, from 1
  uint8_t kind;     // FindFieldKind
  uint32_t place;   // where the field's bytes begin in the record
  uint32_t length;  // bytes compared: the field's length, cut to what the display holds
};

// What a scan compares, worked out once from the table and the search text. The
// record's bytes are searched where they lie; only a date field is turned into its
// display form, and a memo field's display text is the same in every record.
struct FindScan {
  const char *text;
  size_t text_length;
  size_t anchor;          // the character of the text looked for first
  FindScanField fields[DBF_MAX_FIELDS];  // the searched fields, in field order
  int field_count;
  int special_count;  // date and memo fields among them
  bool memo_matches;  // the text is part of "MEMO"
  uint32_t span_place;   // the bytes every raw field lies in
  uint32_t span_length;
};

// Prepares a scan of fields first..last of the table for text (not empty).
void find_scan_prepare(FindScan *scan, const DbfTable *table, int16_t first, int16_t last,
                       const char *text);
// Puts into matches, in field order, the field numbers whose display value holds the
// text (a capacity of scan->field_count is enough); returns how many there are.
int find_scan_record(const FindScan *scan, const uint8_t *record, int16_t *matches);

