// What the caller sees while a save waits for the lock another node or program holds
// on the table, and how a hang-up ends that wait.
#pragma once

#include <cstdint>

#include "screen/session.h"
#include "table/dbf.h"

// A wait longer than this is told to the caller, once per wait.
constexpr uint64_t LOCK_NOTICE_AFTER_MS = 1000;

// The table's lock_wait hook, with the session as its context. A hang-up or a stop
// signal ends the session at once, in order, with nothing written; while the session
// is already ending (the close of the hang-up handler), the wait is given up. After
// LOCK_NOTICE_AFTER_MS the caller reads that the save waits for another caller; the
// engine gives the save up after DBF_LOCK_WAIT_LIMIT_MS.
DbfWaitAnswer wait_for_other_caller(void *context, uint64_t waited_ms);
// Sets the hook on the session's table.
void set_lock_wait(Session &s);
