// The Add, Edit and Delete commands.
#pragma once

#include "screen/record_view.h"

ViewOutcome add_command();
ViewOutcome edit_command();
ViewOutcome delete_command();
