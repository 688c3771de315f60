// The Find and List commands.
#pragma once

#include "screen/record_view.h"

ViewOutcome find_command();
ViewOutcome list_command();
