// The command loop: one key per turn from the set the rights allow, dispatch,
// and the commands that only move through the table.
#include "control/loop.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/module.h"
#include "control/state.h"
#include "edit/edit.h"
#include "screen/help.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "search/search.h"

namespace {
const char BASE_KEYS[] = "NnPpMmTtBbLlIiGgSsXxFf?+- \r";

void build_command_keys(char *keys, size_t size) {
  const char *prefix = "";
  if (module.delete_right == 1 || (module.add_right == 1 && module.edit_right == 1))
    prefix = "AaEeDd";
  else if (module.add_right == 1)
    prefix = "Aa";
  else if (module.edit_right == 1)
    prefix = "Ee";
  snprintf(keys, size, "%s%s", prefix, BASE_KEYS);
}

uint32_t record_count() { return module.table->header.record_count; }

ViewOutcome next_command() {
  if (module.current_record < record_count())
    module.current_record++;
  else
    module.current_record = record_count();
  return show_record(module.current_record, STOP_S_Q);
}

ViewOutcome previous_command() {
  if (int64_t(module.current_record) - 1 >= 1) {
    module.current_record--;
    return show_record(module.current_record, STOP_S);
  }
  module.current_record = 1;
  return show_record(module.current_record, STOP_S_Q);
}

ViewOutcome run_command(char key) {
  switch (toupper(static_cast<unsigned char>(key))) {
    case 'N':
    case '+':
      return next_command();
    case 'P':
    case '-':
      return previous_command();
    case 'T':
      module.current_record = 1;
      return show_record(module.current_record, STOP_S_Q);
    case 'B':
      module.current_record = record_count();
      return show_record(module.current_record, STOP_S_Q);
    case 'G':
      return goto_command();
    case 'M':
      module.expert = int16_t(1 - module.expert);
      return show_record(module.current_record, STOP_S_Q);
    case 'I':
      return info_command();
    case 'L':
      return list_command();
    case 'F':
      return find_command();
    case 'S':
      show_structure();
      return show_record(module.current_record, STOP_S_Q);
    case '?':
      show_help();
      return show_record(module.current_record, STOP_S_Q);
    case 'A':
      return add_command();
    case 'E':
      return edit_command();
    case 'D':
      return delete_command();
    default:
      return show_record(module.current_record, STOP_S_Q);
  }
}
}  // namespace

ViewOutcome goto_command() {
  set_colour(3, 0);
  if (module.delete_right == 0) host_printf("\n");
  host_printf("\rGoto Recordnumber: ");
  host_printf(" \b");
  set_colour(14, 0);
  char answer[80];
  host_input(answer, 78);
  if (strlen(answer) > 8) return show_record(module.current_record, STOP_S_Q);
  if (answer[0] == '\0') {
    erase_cursor();
    return show_record(module.current_record, STOP_S_Q);
  }
  // A negative number counts as beyond the table and leads to the last record.
  int64_t number = answer_number(answer);
  uint32_t n = number < 0 || number > int64_t(record_count()) ? record_count() : uint32_t(number);
  if (n == 0) n = 1;
  module.current_record = n;
  return show_record(module.current_record, STOP_S);
}

void command_loop() {
  char keys[40];
  for (;;) {
    build_command_keys(keys, sizeof keys);
    set_colour(0, 0);
    module.last_key = get_key_from(keys);
    char key = module.last_key == '\r' ? 'N' : module.last_key;
    if (module.delete_right == 1) host_printf("\r\n");
    if (toupper(static_cast<unsigned char>(key)) == 'X') break;
    ViewOutcome outcome = run_command(key);
    if (module.table == nullptr) return;  // the command ended the run
    if (outcome == VIEW_COMPLETED && toupper(static_cast<unsigned char>(module.last_key)) == 'Q')
      break;
  }
  finish_module();
}
