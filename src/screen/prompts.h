// Paging and interruption prompts.
#pragma once

void spinner_step();
void more_prompt();
void scroll_prompt();
void press_a_key();
void stopped_notice();
void stopped_line();
void search_header(const char *text, const char *field_name);
