// The command loop: one key per turn from the set the rights allow, the function of
// the command row it names, and the commands that only move through the table.
#include <cctype>

#include "control/control.h"
#include "edit/edit.h"
#include "screen/commands.h"
#include "screen/goto_prompt.h"
#include "screen/help.h"
#include "screen/host_services.h"
#include "screen/memo_view.h"
#include "screen/output.h"
#include "search/search.h"

namespace {

CommandEnd next_command(Session &s) {
  const uint32_t count = session_record_count(s);
  if (s.current_record < count)
    s.current_record++;
  else
    s.current_record = count;
  return show_record(s, s.current_record, STOP_S_Q);
}

CommandEnd previous_command(Session &s) {
  if (int64_t(s.current_record) - 1 >= 1) {
    s.current_record--;
    return show_record(s, s.current_record, STOP_S);
  }
  s.current_record = 1;
  return show_record(s, s.current_record, STOP_S_Q);
}

CommandEnd top_command(Session &s) {
  s.current_record = 1;
  return show_current_record(s);
}

CommandEnd bottom_command(Session &s) {
  s.current_record = session_record_count(s);
  return show_current_record(s);
}

CommandEnd menu_command(Session &s) {
  s.expert = !s.expert;
  return show_current_record(s);
}

CommandEnd structure_command(Session &s) {
  const int structure_key = show_structure(s);
  return after_key(show_current_record(s), structure_key);
}

CommandEnd memo_command(Session &s) {
  const int memo_key = show_memos(s);
  return after_key(show_current_record(s), memo_key);
}

CommandEnd help_command(Session &s) {
  show_help(command_offer(s), s.screen_columns, uint16_t(s.screen_extra + 24));
  return show_current_record(s);
}

// X: the loop ends; shutdown follows.
CommandEnd exit_command(Session &) { return {VIEW_LEAVE, NO_KEY}; }

using CommandFunction = CommandEnd (*)(Session &);

// The function of each row of the command table, by the row's first key.
struct CommandRunner {
  char key;
  CommandFunction run;
};

constexpr CommandRunner RUNNERS[] = {
    {'N', next_command},        {'P', previous_command}, {'L', list_command}, {'T', top_command},
    {'B', bottom_command},      {'G', goto_prompt},      {'F', find_command}, {'I', info_command},
    {'S', structure_command},   {'A', add_command},      {'E', edit_command}, {'D', delete_command},
    {'O', memo_command},        {'M', menu_command},     {'?', help_command}, {'X', exit_command},
    {' ', show_current_record},
};

// Every row of the table has exactly one function, and every function a row.
constexpr bool runners_match_commands() {
  if (sizeof RUNNERS / sizeof RUNNERS[0] != COMMAND_COUNT) return false;
  for (const CommandRow &row : COMMANDS) {
    int found = 0;
    for (const CommandRunner &runner : RUNNERS) found += runner.key == row.keys[0];
    if (found != 1) return false;
  }
  return true;
}
static_assert(runners_match_commands(), "one function for each row of COMMANDS");

CommandFunction function_for(const CommandRow *row) {
  for (const CommandRunner &runner : RUNNERS) {
    if (runner.key == row->keys[0]) return runner.run;
  }
  return show_current_record;
}

}  // namespace

void command_loop(Session &s) {
  char keys[COMMAND_KEYS_SIZE];
  for (;;) {
    command_keys(command_offer(s), keys);
    set_colour(0, 0);
    // The key the command's end is judged by: the command key, unless the command's
    // own prompts read a later one.
    char last_key = get_key_from(keys);
    if (may_delete(s.rights)) host_printf("\r\n");
    const CommandRow *row = command_for_key(last_key);
    if (!row) continue;  // get_key_from gives only keys of the table
    // Records other nodes added since come into reach, and the count every screen of
    // the command shows is the file's. A header that cannot be read keeps the count.
    dbf_refresh_count(&s.table);
    // A caller whose screen changed size (a telnet window report, a resized
    // terminal) has the new length from this command's screens on.
    s.screen_extra = int16_t(host_caller().screen_lines - 24);
    s.screen_columns = host_screen_columns(host_caller());
    // Its width, too: a screen made too narrow for them ends the use as the start
    // would have refused it, in order.
    if (!screen_wide_enough(s.screen_columns)) {
      finish_door_too_narrow(s);
      return;
    }
    CommandEnd end = function_for(row)(s);
    if (end.outcome == VIEW_LEAVE) break;
    if (end.last_key != NO_KEY) last_key = static_cast<char>(end.last_key);
    if (end.outcome == VIEW_COMPLETED && toupper(static_cast<unsigned char>(last_key)) == 'Q') break;
  }
  finish_door(s);
}
