// The command loop and the commands that only move through the table.
#pragma once

#include "screen/record_view.h"

// Runs turns until the caller leaves, then shuts down.
void command_loop();
ViewOutcome info_command();
