// Find: its state, the hit display, the scan, the summary, and the pure part of the scan (the matcher that
// looks at a record's raw bytes, dates in their display form).
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/session.h"
#include "table/dbf.h"

constexpr int FIND_TEXT_SIZE = 78;     // the search text: at most 77 characters
constexpr int FIND_ANSWER_SIZE = 254;  // a field-number answer
constexpr int FIND_SHOWN_SLOTS = 5;
// The scan reads this many bytes of whole records at a time.
constexpr size_t FIND_BLOCK_SIZE = 128 * 1024;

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
  bool ignore_case;  // letters found in either case (the caller's choice; exact by default)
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
HitOutcome report_hit(Session &s, find_state *state, uint32_t record_number, int16_t field_number,
                      const char *value);
// The columns a memo's line is taken in around a hit of record_number, for the
// value report_hit shows: those of the hit line's value, at every width.
int hit_memo_width(const Session &s, uint32_t record_number);

// find_summary.cpp
// The summary of a scan that ran to its end (the count of what it found, or that it
// found nothing), with the count Find's log line gives.
void show_summary(const Session &s, find_state *state);
// The search's log line, where the F word asks for it.
void log_search(const Session &s, const find_state &state);

// find_match.cpp

// --- The matcher -------------------------------------------------------------------

enum FindFieldKind : uint8_t {
  FIND_KIND_RAW,    // compared as stored
  FIND_KIND_DATE,   // compared in its display form
  FIND_KIND_MEMO,   // its text read from the memo file, in every record
  FIND_KIND_SHOWN,  // compared in its display form, made for every record
};

struct FindScanField {
  int16_t number;   // field number, from 1
  uint8_t kind;     // FindFieldKind
  uint32_t place;   // where the field's bytes begin in the record
  uint32_t length;  // bytes compared: the field's length, cut to what the display holds
};

// Stored bytes a date field must hold for its display form to hold the text at one
// place of one form: its first eight bytes, masked, equal value (both laid out as the
// bytes are, so that one load of the stored date is compared whole).
struct FindDateRule {
  uint64_t mask;
  uint64_t value;
};

// Places a text of at least one character can take in the two display forms of a
// date (16 and 18 characters long).
constexpr int FIND_DATE_RULES = 16 + 18;

// The most places of the text the block filter looks at.
constexpr int FIND_ANCHORS = 4;

// What a scan compares, worked out once from the table and the search text. The
// record's bytes are searched where they lie; only a date field is turned into its
// display form, and a memo field's display text is the same in every record.
struct FindScan {
  const DbfTable *table;
  const char *text;
  size_t text_length;
  // The places in the text of its two rarest characters (the same place for a text
  // of one character): a block is searched for where both stand at their distance.
  // find_scan_tune chooses them again from how often each byte occurs in the table.
  size_t anchor;
  size_t second_anchor;
  // The places the filter looks at, anchor and second_anchor first (one place when
  // they are the same) and up to two more: a block is searched for the first
  // fast_anchors of them, and where those stand, all of them must.
  size_t anchors[FIND_ANCHORS];
  int anchor_count;
  int fast_anchors;
  // Each anchor's byte and the byte of its other case (the same byte for exact case).
  uint8_t anchor_bytes[FIND_ANCHORS][2];
  bool anchors_two_cased;  // some anchor has two bytes: the filter compares both
  // Case ignored: each byte as the letter it is in either case (fold), and the text so.
  bool ignore_case;
  uint8_t fold[256];
  uint8_t folded_text[FIND_TEXT_SIZE];
  FindScanField fields[DBF_MAX_FIELDS];  // the searched fields, in field order
  int field_count;
  int special_count;    // date and memo fields among them
  bool memo_matches;    // the text is part of "MEMO"
  const DbfMemo *memo;  // the memo file searched memo fields are read from, or nullptr
  // What a memo's one pass looks for: the bytes a hit can hold, and the bytes of the
  // text's rarest character, at memo_anchor in it.
  DbfMemoLook memo_look;
  size_t memo_anchor;
  uint32_t span_place;  // the bytes every raw field lies in
  uint32_t span_length;
  // The bytes every searched raw or date field lies in: a hit in a record's stored
  // bytes begins here.
  uint32_t filter_place;
  uint32_t filter_end;
  uint32_t record_length;
  // Where the text could stand in a date's display: a date field is turned into its
  // display form only in a record whose stored date satisfies one of the rules, or
  // is blank when the text is part of the blank date's form.
  int16_t date_fields[DBF_MAX_FIELDS];  // places in fields[] of the date fields
  int date_field_count;
  FindDateRule date_rules[FIND_DATE_RULES];
  int date_rule_count;
  // The stored bytes on which every rule agrees: a stored date without them satisfies
  // no rule, so one compare rules out nearly every record (mask 0 where the rules
  // share no byte).
  FindDateRule date_common;
  bool blank_date_matches;
  // One date field of eight bytes or more whose blank form cannot show the text: only
  // its rules are looked at, at this place of the record (UINT32_MAX otherwise).
  uint32_t single_date_place;
  bool every_record;  // a searched field (a memo) is looked at in every record
  // The searched bytes are so few beside the record (a short field alone) that each
  // record's few places are looked at in turn, rather than the whole block searched.
  bool narrow;
  // A text of eight bytes or more: eight of its bytes, from window_place, as one word
  // laid out as the bytes are, and the bits of them that are the same in every case
  // of each (all of them in exact case). Where the text stands at a place, the eight
  // bytes from window_place on, masked, are these: one compare looks at a place.
  bool windowed;
  uint32_t window_place;
  uint64_t window;
  uint64_t window_mask;
  // The block is searched with the CPU's vector instructions (false: byte by byte,
  // with the same hits).
  bool vector_filter;
  // Which of the CPU's vector instructions the filter takes (find_vector_isa: the
  // widest it has; a smaller one gives the same hits).
  int vector_isa;
  // How often the filter stopped at a record without a hit, counted on by every
  // search of a block: a scan whose filter stops often is tuned again.
  mutable uint64_t stops;
};

// The vector instructions a filter may take: the compiler's portable vectors, AVX2,
// AVX-512 (with its byte compares), AVX-512 with its byte permutes too.
enum : int { FIND_PORTABLE = 0, FIND_AVX2 = 1, FIND_AVX512 = 2, FIND_AVX512_VBMI = 3 };
// The widest of them this CPU runs.
int find_vector_isa();

// Prepares a scan of fields first..last of the table for text (not empty).
// A memo field is searched in its text, read from memo for each record looked at
// (nullptr: no memo file open, and a memo never holds a hit, as its line shows none).
// fold (nullptr: exact case) gives each byte of the table's code page the byte of the
// same letter in one case, as dbf_codepage_fold makes it: the text is then found in
// either case.
void find_scan_prepare(FindScan *scan, const DbfTable *table, int16_t first, int16_t last, const char *text,
                       const DbfMemo *memo = nullptr, const uint8_t *fold = nullptr);
// Chooses the filter's places again from the table's own data: count whole records
// as stored (the first block a scan reads) are counted, so that the bytes of the text
// rarest in this table, and the pairs of them rarest at their distance, carry the
// filter, and whether records are looked at place by place in the searched fields
// or the block is searched whole. The hits are the same with any choice.
void find_scan_tune(FindScan *scan, const uint8_t *block, uint32_t count);
// How many places of count whole records hold every anchor of the scan's filter.
uint32_t find_scan_standing(const FindScan *scan, const uint8_t *block, uint32_t count);
// Puts into matches, in field order, the field numbers whose display value holds the
// text (a capacity of scan->field_count is enough); returns how many there are.
int find_scan_record(const FindScan *scan, const uint8_t *record, int16_t *matches);
// Whether the display value of one searched field of the record holds the text.
bool find_scan_field(const FindScan *scan, const FindScanField *field, const uint8_t *record);
// Looks through records from..count - 1 of a block (count whole records back to back,
// as stored) for the first with a hit. Returns its index, with its matching fields in
// matches and their number in *found, as find_scan_record gives them; count when
// none of them has a hit.
uint32_t find_scan_block(const FindScan *scan, const uint8_t *block, uint32_t from, uint32_t count,
                         int16_t *matches, int *found);
// The first place p from from up to end - 1 where the block holds the text's anchor
// characters (block[p + anchors[k]] for each k, in either case where case is
// ignored), or end; the block holds at least end - 1 + text_length bytes.
size_t find_scan_candidate(const FindScan *scan, const uint8_t *block, size_t from, size_t end);

// find_scan.cpp
enum ScanEnd { SCAN_FINISHED, SCAN_CANCELLED, SCAN_TO_VIEW, SCAN_TO_GOTO };
// Scans every record for the prepared text (its filter tuned to the first block read),
// showing each record with a hit as it is
// found; a key stops it. matches holds DBF_MAX_FIELDS field numbers.
ScanEnd scan_table(Session &s, find_state *state, FindScan *scan, int16_t *matches);
