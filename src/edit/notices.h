// The short notices that end a change to the table.
#pragma once

#include <cstdint>

// Each clears nothing and waits for nothing; the caller pauses after it.
void show_saved_notice();
void show_not_saved_notice();
// In place of the saved notice when the record did not reach the disk whole.
void show_write_failed_notice();
// In place of the saved notice, by the engine's result for a change of record (the
// number an added record would have had): the table locked by another program past
// the wait, the record perhaps damaged (also logged, for the sysop), or not saved;
// on a screen of columns columns (words wrapped where it is narrower than 80).
void show_change_failed(int result, uint32_t record, uint16_t columns);
