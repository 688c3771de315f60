// The short notices that end a change: saved, not saved, write error.
#include "edit/notices.h"

#include "screen/host_services.h"
#include "screen/output.h"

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
