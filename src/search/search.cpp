#include "search/search.h"

#include "control/state.h"

// Placeholders until Find and List land: each simply redisplays.
ViewOutcome find_command() { return show_record(module.current_record, STOP_S_Q); }
ViewOutcome list_command() { return show_record(module.current_record, STOP_S_Q); }
