// State of one run of the module, created at start-up and ended at shutdown.
#pragma once

#include <cstdint>

#include "table/dbf.h"

struct ModuleState {
  int32_t start_time;
  DbfTable *table;
  char path[DBF_NAME_SIZE * 4];  // the table path as typed
  char display_name[DBF_NAME_SIZE * 4 + 8];
  int16_t add_right;
  int16_t edit_right;
  int16_t delete_right;
  int16_t find_log;  // the F word: Find writes its log line
  int16_t screen_extra;
  int16_t expert;
  uint32_t current_record;
  char last_key;
  int word_count;  // command-line words, as module_main received them
  char **words;
};

extern ModuleState module;
