// The Goto prompt.
#include "screen/goto_prompt.h"

#include <cstring>

#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"

namespace {
// "Goto Recordnumber: ", after which the answer starts.
constexpr int GOTO_QUESTION_COLUMNS = 19;
}  // namespace

CommandEnd goto_prompt(Session &s) {
  set_colour(3, 0);
  if (!may_delete(s.rights)) host_printf("\n");
  host_printf("\rGoto Recordnumber: ");
  host_printf(" \b");
  set_colour(14, 0);
  // On a screen narrower than 80 columns the answer scrolls in the room the line
  // has left after the question.
  char answer[80];
  if (screen_narrow(s.screen_columns))
    host_input_window(answer, 78, int(s.screen_columns) - 1 - GOTO_QUESTION_COLUMNS);
  else
    host_input(answer, 78);
  if (strlen(answer) > 8) return show_current_record(s);
  if (answer[0] == '\0') {
    erase_cursor();
    return show_current_record(s);
  }
  const uint32_t count = session_record_count(s);
  int64_t number = answer_number(answer);
  if (number > int64_t(count) && count > 0) return show_last_for(s, uint64_t(number));
  uint32_t n = number < 0 || number > int64_t(count) ? count : uint32_t(number);
  if (n == 0) n = 1;
  s.current_record = n;
  return show_record(s, s.current_record, STOP_S);
}
