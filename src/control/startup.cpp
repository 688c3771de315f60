// The module's entry: start-up, the Info screen and shutdown.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "control/loop.h"
#include "control/module.h"
#include "control/state.h"
#include "edit/edit.h"
#include "screen/host_services.h"
#include "screen/output.h"
#include "screen/prompts.h"

ModuleState module;

namespace {
const char PROGRAM_NAME[] = "ROWLEX";

bool word_is(const char *word, const char *upper) {
  for (; *word && *upper; word++, upper++)
    if (toupper(static_cast<unsigned char>(*word)) != *upper) return false;
  return *word == '\0' && *upper == '\0';
}

// Reads the option words: the rights from the first three words after the path,
// the F word from the first four.
void read_rights(int word_count, char **words) {
  module.add_right = module.edit_right = module.delete_right = module.find_log = 0;
  for (int i = 2; i < word_count && i < 5; i++) {
    if (word_is(words[i], "ADD")) module.add_right = 1;
    if (word_is(words[i], "EDIT")) module.edit_right = 1;
    if (word_is(words[i], "DEL")) module.delete_right = 1;
  }
  for (int i = 2; i < word_count && i < 6; i++)
    if (word_is(words[i], "F")) module.find_log = 1;
  if (module.delete_right == 1) module.add_right = module.edit_right = 0;
}

// The file part of a path: a drive prefix up to the first ':' goes, then every
// directory up to the last '\' or '/'. ".DBF" is added when the path has no dot.
void make_display_name(const char *path, char *out, size_t size) {
  const char *rest = strchr(path, ':');
  rest = rest ? rest + 1 : path;
  const char *cut = nullptr;
  for (const char *p = rest; *p; p++)
    if (*p == '\\' || *p == '/') cut = p;
  if (cut) {
    rest = cut + 1;
  } else if (const char *colon = strchr(rest, ':')) {
    rest = colon + 1;
  }
  snprintf(out, size, "%s%s", rest, strchr(path, '.') ? "" : ".DBF");
}

void hang_up(const char *reason) {
  if (module.table == nullptr) return;
  host_log(0, "%s < Close %s%s", PROGRAM_NAME, module.display_name, reason);
  dbf_close(module.table);
  free(module.table);
  module.table = nullptr;
}

void open_failed(int code, const char *file_name) {
  host_printf("\x0c" "Error: ");
  if (code == DBF_NO_MEMORY)
    host_printf("Not enough memory\n");
  else if (code == DBF_NOT_DBASE)
    host_printf("File %s is not a dBASE III file\n", file_name);
  else
    host_printf("Can not open file %s\n", file_name);
  press_a_key();
}

// The record view of the first record rule, or Add straight away for an empty
// table when the caller may add.
ViewOutcome enter_table(bool at_startup) {
  if (module.table->header.record_count == 0 &&
      (module.add_right == 1 || module.delete_right == 1)) {
    dbf_blank_record(module.table);
    return add_command();
  }
  if (at_startup || module.current_record <= 1) module.current_record = 1;
  return show_record(module.current_record, STOP_S_Q);
}
}  // namespace

void set_caller_flag() { host_user.flags |= 8u; }

void show_banner() {
  clear_screen();
  set_colour(1, 0);
  host_printf(" ");
  set_colour(1, 1);
  repeat_text(" ", 78);
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(14, 1);
  host_printf("   ROWLEX 1.1  ");
  set_colour(7, 1);
  host_printf("A dBase3/4 compatible *.dbf-Viewer for ProBoard v2.1x          ");
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(7, 1);
  host_printf("   %-71.71s    ", "A door for one dBASE III table: browse, list, find and edit.");
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(7, 1);
  host_printf("   %-54.54s", "Questions and reports go to the sysop of this BBS.");
  repeat_text(" ", 21);
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(1, 1);
  repeat_text(" ", 78);
  set_colour(1, 0);
  host_printf("\r\n\xC0");
  set_colour(1, 0);
  repeat_text("\xC4", 77);
}

int show_caller_lines() {
  set_colour(2, 0);
  host_printf("\n\n\n User  :");
  set_colour(7, 0);
  host_printf(" %s", host_user.name);
  set_colour(2, 0);
  host_printf("\n System:");
  set_colour(7, 0);
  host_printf(" %s", host_config.system_name);
  set_colour(2, 0);
  host_printf("\n Sysop :");
  set_colour(7, 0);
  host_printf(" %s\n", host_config.sysop_name);
  set_colour(2, 0);
  return host_user.screen_lines;
}

void show_info_screen() {
  const DbfTable *table = module.table;
  set_colour(0, 0);
  clear_screen();
  show_banner();
  module.screen_extra = int16_t(show_caller_lines() - 24);
  make_display_name(module.path, module.display_name, sizeof module.display_name);

  set_colour(2, 0);
  host_printf("\n Filename         :");
  set_colour(7, 0);
  host_printf(" %s", module.display_name);
  set_colour(2, 0);
  host_printf("\n Number of Records:");
  set_colour(7, 0);
  host_printf(" %ld", static_cast<long>(table->header.record_count));
  set_colour(2, 0);
  host_printf("\n Record Length    :");
  set_colour(7, 0);
  host_printf(" %d", int(table->header.record_length));
  set_colour(2, 0);
  host_printf("\n Number of Fields :");
  set_colour(7, 0);
  host_printf(" %d", int(table->field_count));
  set_colour(2, 0);
  host_printf("\n Last Update      :");
  set_colour(7, 0);
  host_printf(" %d/%02d/%02d (y/m/d)", int(table->header.year), int(table->header.month),
              int(table->header.day));
  set_colour(2, 0);
  host_printf("\r\n Current Date     :");
  set_colour(7, 0);
  char today[9];
  today_text(today);
  host_printf(" %c%c/", today[2], today[3]);
  host_printf("%c%c/", today[4], today[5]);
  host_printf("%c%c", today[6], today[7]);
  host_printf("\n\n");
  press_a_key();
}

void finish_module() {
  host_log(0, "%s < Close %s", PROGRAM_NAME, module.display_name);
  dbf_close(module.table);
  free(module.table);
  module.table = nullptr;

  int32_t elapsed = int32_t(time(nullptr)) - module.start_time;
  if (elapsed < 1) elapsed = 1;
  set_colour(8, 7);
  if (module.delete_right == 1)
    host_printf("\r");
  else
    host_printf("\r\n");
  host_printf(" elapsed time ");
  set_colour(4, 7);
  host_printf("%.2ld:%.2ld:%.2ld ", long(elapsed / 3600), long((elapsed / 60) % 60),
              long(elapsed % 60));
  erase_cursor();
  set_colour(3, 0);
  host_printf("\r\n press a key..");
  set_colour(7, 0);
  host_printf(" \b");
  get_key();
}

int module_main(int word_count, char **words) {
  memset(&module, 0, sizeof module);
  reset_colour();
  module.start_time = int32_t(time(nullptr));
  module.word_count = word_count;
  module.words = words;

  if (word_count < 2) {
    host_printf("Usage: ROWLEX <path>filename [add] [edit] [del] [f]\n");
    host_exit(1);
  }

  const char *path = words[1];
  snprintf(module.path, sizeof module.path, "%s", path);
  char file_name[sizeof module.path + 8];
  snprintf(file_name, sizeof file_name, "%s%s", path, strchr(path, '.') ? "" : ".DBF");

  DbfTable *table = static_cast<DbfTable *>(calloc(1, sizeof(DbfTable)));
  if (table == nullptr) {
    open_failed(DBF_NO_MEMORY, file_name);
    host_exit(1);
  }
  // A path that does not fit the table's name is refused, never cut to another file.
  int code = DBF_CANNOT_OPEN;
  size_t name_length = strlen(file_name);
  if (name_length < sizeof table->name) {
    memcpy(table->name, file_name, name_length + 1);
    code = dbf_open(table);
  }
  if (code != DBF_OK) {
    open_failed(code, file_name);
    free(table);
    host_exit(1);
  }
  module.table = table;
  // An empty table shows a blank record to a caller who may not add.
  if (table->header.record_count == 0) dbf_blank_record(table);
  make_display_name(module.path, module.display_name, sizeof module.display_name);
  host_set_hangup_handler(hang_up);

  read_rights(word_count, words);
  set_caller_flag();
  host_log(0, "%s > Open %s", PROGRAM_NAME, path);
  host_log(0, "%s > User: %s", PROGRAM_NAME, host_user.name);

  show_info_screen();
  enter_table(true);
  command_loop();
  return 0;
}

ViewOutcome info_command() {
  show_info_screen();
  return enter_table(false);
}
