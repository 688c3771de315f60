// The short notices that end a change to the table.
#pragma once

// Each clears nothing and waits for nothing; the caller pauses after it.
void show_saved_notice();
void show_not_saved_notice();
// In place of the saved notice when the record did not reach the disk whole.
void show_write_failed_notice();
