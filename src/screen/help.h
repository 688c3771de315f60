// The help and structure screens.
#pragma once

#include "screen/record_view.h"

void show_help();
void show_structure();
void show_structure_header(const char *display_name);
