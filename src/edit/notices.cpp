// The short notices that end a change: saved, not saved, write error.
#include "edit/notices.h"

#include <cstdio>

#include "rowlex_version.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/wrapped_text.h"
#include "table/dbf.h"

// The choice line before them leaves black on black, so each sets its own colour.
void show_saved_notice() {
  set_colour(7, 0);
  host_printf("Record SAVED!");
}

void show_not_saved_notice() {
  set_colour(7, 0);
  host_printf("Record NOT saved! ");
}

void show_write_failed_notice() {
  set_colour(12, 0);
  host_printf("Write error! Record NOT saved! ");
}

void show_change_failed(int result, uint32_t record, uint16_t columns) {
  set_colour(12, 0);
  if (result == DBF_LOCKED) {
    host_printf("Table in use! Record NOT saved! ");
  } else if (result == DBF_WRITE_DAMAGED) {
    char text[80];
    snprintf(text, sizeof text, "Write error! Record %lu may be damaged! ", static_cast<unsigned long>(record));
    print_wrapped(text, columns);
    host_log("%s ! Rec %lu may be damaged: write error", ROWLEX_NAME, static_cast<unsigned long>(record));
  } else {
    show_write_failed_notice();
  }
}
