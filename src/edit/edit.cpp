#include "edit/edit.h"

#include "control/state.h"

// Placeholders until the editing commands land: each simply redisplays.
ViewOutcome add_command() { return show_record(module.current_record, STOP_S_Q); }
ViewOutcome edit_command() { return show_record(module.current_record, STOP_S_Q); }
ViewOutcome delete_command() { return show_record(module.current_record, STOP_S_Q); }
