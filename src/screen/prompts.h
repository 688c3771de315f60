// Paging and interruption prompts, and the spinner of a long scan.
#pragma once

#include <cstdint>

// A scan's sign of life: "|/-\" turning at the cursor. It is drawn at most every
// SPINNER_STEP_MS, however often it is stepped, so that a scan may step it as often
// as it likes and the line carries only what a caller can see turn. Output between
// two steps (a hit) may cover it: the next step draws where the cursor then stands,
// when its time has come.
constexpr uint64_t SPINNER_STEP_MS = 100;

struct Spinner {
  int16_t *index;     // the character drawn next: the session's, kept from scan to scan
  bool drawn;         // it was drawn at least once
  uint64_t drawn_ms;  // when it was last drawn
};

// A spinner with nothing drawn yet: its first step draws the character at *index
// (0 to 3), which the steps advance. The session keeps one index for all its scans,
// so that a search's spinner turns on from where the last one stopped.
void spinner_start(Spinner *spinner, int16_t *index);
// One step at now_ms (spinner_clock_ms, or the scan's own clock): draws the next
// character over the one before the cursor ("\b", light grey, the character) on the
// first step and when SPINNER_STEP_MS have passed since the last drawing, else nothing.
void spinner_step(Spinner *spinner, uint64_t now_ms);
// A monotonic clock in milliseconds for a scan and its spinner (a few dozen
// nanoseconds a read: once per slice of records, not once per record).
uint64_t spinner_clock_ms();

void more_prompt();
void scroll_prompt();
void press_a_key();
void stopped_notice();
// The notice on a line of its own, the line blanked before and after it for a
// screen of the given width (clear_line).
void stopped_line(uint16_t columns);
// Clears the screen and heads a page of Find's results; on a narrow screen the text
// is cut so that the line keeps to its row.
void search_header(const char *text, const char *field_name, uint16_t columns);
