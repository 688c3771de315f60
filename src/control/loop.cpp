// The command loop: one key per turn from the set the rights allow, dispatch, and
// the commands that only move through the table.
#include <cctype>
#include <cstdio>

#include "control/control.h"
#include "edit/edit.h"
#include "screen/goto_prompt.h"
#include "screen/help.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "search/search.h"

namespace {
const char BASE_KEYS[] = "NnPpMmTtBbLlIiGgSsXxFf?+- \r";

// The command keys: the keys of the rights in front of the keys everyone has. With
// both the ADD and EDIT words all three commands are offered; Delete itself then
// tells the caller nothing happened.
void build_command_keys(Rights rights, char *keys, size_t size) {
  const char *prefix = "";
  if (may_delete(rights) || add_and_edit_given(rights))
    prefix = "AaEeDd";
  else if (rights.add)
    prefix = "Aa";
  else if (rights.edit)
    prefix = "Ee";
  snprintf(keys, size, "%s%s", prefix, BASE_KEYS);
}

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

CommandEnd run_command(Session &s, char key) {
  switch (toupper(static_cast<unsigned char>(key))) {
    case 'N':
    case '+':
      return next_command(s);
    case 'P':
    case '-':
      return previous_command(s);
    case 'T':
      s.current_record = 1;
      return show_current_record(s);
    case 'B':
      s.current_record = session_record_count(s);
      return show_current_record(s);
    case 'G':
      return goto_prompt(s);
    case 'M':
      s.expert = !s.expert;
      return show_current_record(s);
    case 'I':
      return info_command(s);
    case 'L':
      return list_command(s);
    case 'F':
      return find_command(s);
    case 'S': {
      const int structure_key = show_structure(s);
      return after_key(show_current_record(s), structure_key);
    }
    case '?':
      show_help(s.rights);
      return show_current_record(s);
    case 'A':
      return add_command(s);
    case 'E':
      return edit_command(s);
    case 'D':
      return delete_command(s);
    default:
      return show_current_record(s);
  }
}
}  // namespace

void command_loop(Session &s) {
  char keys[40];
  for (;;) {
    build_command_keys(s.rights, keys, sizeof keys);
    set_colour(0, 0);
    s.last_key = get_key_from(keys);
    char key = s.last_key == '\r' ? 'N' : s.last_key;
    if (may_delete(s.rights)) host_printf("\r\n");
    if (toupper(static_cast<unsigned char>(key)) == 'X') break;
    // Records other nodes added since come into reach, and the count every screen of
    // the command shows is the file's. A header that cannot be read keeps the count.
    dbf_refresh_count(&s.table);
    CommandEnd end = run_command(s, key);
    if (end.last_key != NO_KEY) s.last_key = static_cast<char>(end.last_key);
    if (end.outcome == VIEW_COMPLETED && toupper(static_cast<unsigned char>(s.last_key)) == 'Q')
      break;
  }
  finish_module(s);
}
