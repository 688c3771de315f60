// The module's entry, start-up, Info screen, command loop and shutdown.
#pragma once

#include "screen/record_view.h"

// Runs one use of the module: words[0] is the program name, words[1] the table
// path, the rest option words. Returns the exit status for the host.
int module_main(int word_count, char **words);
void show_info_screen();
void show_banner();
int show_caller_lines();
void set_caller_flag();
void finish_module();
// The Goto prompt; also entered from the More? prompts of Find and List.
ViewOutcome goto_command();
