// Find's scan: every record read a block at a time and matched where it lies, the
// spinner and the look for a key between slices, and each hit handed to the display.
#include <cstring>

#include "screen/host_services.h"
#include "screen/memo_view.h"
#include "screen/output.h"
#include "screen/prompts.h"
#include "screen/record_view.h"
#include "screen/value_display.h"
#include "search/find.h"

namespace {

// Whole records are read a block at a time into one buffer of the scan's own and
// matched where they lie. It is static, as the door keeps its memory: one Find runs
// at a time.
alignas(64) uint8_t scan_block[FIND_BLOCK_SIZE];
static_assert(FIND_BLOCK_SIZE > UINT16_MAX, "a block holds any record whole");

// What the filter is tuned on: a few records from each of 32 places spread over the
// table (at the golden ratio's steps, so that they fall on no round numbers), so that
// a table sorted or numbered in order is counted as it is all through. A table whose
// records are too long for it is tuned on its first block.
constexpr size_t SAMPLE_SIZE = 16 * 1024;
constexpr uint32_t SAMPLE_PIECES = 32;
alignas(64) uint8_t sample_block[SAMPLE_SIZE];

uint32_t read_sample(const DbfTable *table) {
  const uint32_t count = table->header.record_count;
  const size_t length = table->header.record_length;
  const size_t piece = length == 0 ? 0 : SAMPLE_SIZE / SAMPLE_PIECES / length * length;
  if (piece == 0) return 0;
  uint32_t held = 0;
  uint64_t step = 0;
  for (uint32_t i = 0; i < SAMPLE_PIECES; ++i) {
    const uint32_t first = 1 + uint32_t((step >> 32) * count >> 32);
    held += dbf_read_records(table, first, sample_block + size_t(held) * length, piece);
    step += 0x9E3779B97F4A7C15ull;  // 2^64 divided by the golden ratio
  }
  return held;
}

// Records spread over a block read, put in the sample: the filter is tuned again on
// them when it stopped too often in the block. 0 when the records are too long for it.
uint32_t block_sample(const uint8_t *block, uint32_t got, size_t length) {
  const uint32_t room = uint32_t(SAMPLE_SIZE / length);
  if (room == 0) return 0;
  const uint32_t taken = got < room ? got : room;
  for (uint32_t i = 0; i < taken; ++i) {
    const size_t from = size_t(uint64_t(i) * got / taken) * length;
    memcpy(sample_block + size_t(i) * length, block + from, length);
  }
  return taken;
}

// A filter that stopped at more than one record in this many of a block without a
// hit is tuned again on that block, at most once in so many blocks.
constexpr uint32_t RETUNE_STOPS = 32;
constexpr uint32_t RETUNE_BLOCKS = 16;

// The spinner steps and a key is looked for once per block, and every millisecond
// within one: a block is matched in slices of this many bytes, with a look at the
// clock between them.
constexpr size_t SCAN_SLICE_SIZE = 64 * 1024;
constexpr uint64_t SCAN_POLL_MS = 1;

// Shows the hits of record number, which the block showed to have one. The record is
// read again through the table, so that what is shown and counted is what the file
// holds now. False when the scan goes on, else *end says how it ends.
bool show_hits(Session &s, find_state *state, const FindScan *scan, uint32_t number, int16_t *matches,
               ScanEnd *end) {
  DbfTable *table = &s.table;
  s.current_record = number;
  // A record the file no longer holds whole ends the scan as if the table ended there.
  if (dbf_read_record(table, number) != DBF_OK) {
    *end = SCAN_FINISHED;
    return true;
  }
  state->hits_in_record = 0;
  const int found = find_scan_record(scan, table->record, matches);
  for (int k = 0; k < found; ++k) {
    char value[FIELD_TEXT_SIZE];
    if (field_display_value(table, matches[k], value).memo_text)
      memo_hit_line(s, matches[k], scan->text, value, size_t(hit_memo_width(s, number)),
                    scan->ignore_case ? scan->fold : nullptr);
    HitOutcome outcome = report_hit(s, state, number, matches[k], value);
    if (outcome == HIT_NEXT_RECORD) break;
    if (outcome == HIT_TO_VIEW || outcome == HIT_TO_GOTO) {
      *end = outcome == HIT_TO_VIEW ? SCAN_TO_VIEW : SCAN_TO_GOTO;
      return true;
    }
  }
  return false;
}

}  // namespace

ScanEnd scan_table(Session &s, find_state *state, FindScan *scan, int16_t *matches) {
  DbfTable *table = &s.table;
  set_colour(0, 0);
  clear_screen();
  search_header(state->search_text, state->search_field_name, s.screen_columns);
  Spinner spinner;
  spinner_start(&spinner, &s.spinner_index);
  const uint32_t count = table->header.record_count;
  const size_t length = table->header.record_length;
  const uint32_t slice = length < SCAN_SLICE_SIZE ? uint32_t(SCAN_SLICE_SIZE / length) : 1;
  const uint32_t sampled = read_sample(table);
  if (sampled > 0) find_scan_tune(scan, sample_block, sampled);
  uint64_t first = 1;
  uint32_t calm_blocks = 0;  // blocks to go before the filter may be tuned again
  while (first <= count) {
    // A record the file no longer holds whole ends the scan as if the table ended there.
    const uint32_t got = dbf_read_records(table, uint32_t(first), scan_block, sizeof scan_block);
    if (got == 0) break;
    if (first == 1 && sampled == 0) find_scan_tune(scan, scan_block, got);
    bool due = true;
    uint64_t polled = 0;
    uint32_t at = 0;
    while (at < got) {
      const uint64_t now = spinner_clock_ms();
      if (due || now - polled >= SCAN_POLL_MS) {
        s.current_record = uint32_t(first + at);
        spinner_step(&spinner, now);
        polled = now;
        state->last_key = key_code(host_peek_key());
        if (state->last_key != 0) {
          repeat_text("\b", 8);
          stopped_notice();
          return SCAN_CANCELLED;
        }
        due = false;
      }
      const uint32_t stop = got - at > slice ? at + slice : got;
      int found = 0;
      const uint32_t hit = find_scan_block(scan, scan_block, at, stop, matches, &found);
      if (hit == stop) {
        at = stop;
        continue;
      }
      ScanEnd end;
      if (show_hits(s, state, scan, uint32_t(first + hit), matches, &end)) return end;
      // The record after a hit is looked at only after a look for a key, as after
      // any prompt the hit brought.
      at = hit + 1;
      due = true;
    }
    if (calm_blocks > 0) {
      calm_blocks -= 1;
    } else if (scan->stops > got / RETUNE_STOPS) {
      // The new choice is kept only where it stops less often in this block's records.
      uint32_t taken = block_sample(scan_block, got, length);
      const uint8_t *sample = taken > 0 ? sample_block : scan_block;
      if (taken == 0) taken = got;
      const FindScan before = *scan;
      find_scan_tune(scan, sample, taken);
      if (find_scan_standing(scan, sample, taken) > find_scan_standing(&before, sample, taken))
        *scan = before;
      calm_blocks = RETUNE_BLOCKS;
    }
    scan->stops = 0;
    first += got;
  }
  return SCAN_FINISHED;
}
