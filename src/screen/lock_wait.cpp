// The wait for another caller's lock on the table.
#include "screen/lock_wait.h"

#include <cstdio>

#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"

DbfWaitAnswer wait_for_other_caller(void *context, uint64_t waited_ms) {
  Session &s = *static_cast<Session *>(context);
  if (waited_ms == 0) s.lock_notice_shown = false;
  if (!host_end_if_gone()) return DBF_WAIT_GIVE_UP;
  if (waited_ms >= LOCK_NOTICE_AFTER_MS && !s.lock_notice_shown) {
    s.lock_notice_shown = true;
    set_colour(14, 0);
    char text[96];
    snprintf(text, sizeof text, "The table is in use by another caller: waiting up to %u seconds to save...",
             unsigned(DBF_LOCK_WAIT_LIMIT_MS / 1000));
    host_printf("\r\n");
    print_wrapped(text, s.screen_columns);
    host_end_if_gone();  // shows it now
  }
  return DBF_WAIT_GO_ON;
}

void set_lock_wait(Session &s) {
  s.table.lock_wait = wait_for_other_caller;
  s.table.lock_wait_context = &s;
}
