// The door's entry: start-up, the Info screen and shutdown.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "control/control.h"
#include "edit/edit.h"
#include "rowlex_version.h"
#include "screen/host_services.h"
#include "screen/lock_wait.h"
#include "screen/output.h"
#include "screen/prompts.h"
#include "screen/value_display.h"
#include "table/dbf_name.h"
#include "table/dbf_types.h"

namespace {

// The widest screen the start-up screen is laid out for; a wider one shows it as
// on 80 columns.
constexpr uint16_t INFO_SCREEN_COLUMNS = 80;

bool word_is(const char *word, const char *upper) {
  for (; *word && *upper; word++, upper++)
    if (toupper(static_cast<unsigned char>(*word)) != *upper) return false;
  return *word == '\0' && *upper == '\0';
}

// The F word counts among the first four words after the path.
bool find_log_from_words(int word_count, char **words) {
  bool find_log = false;
  for (int i = 2; i < word_count && i < 6; i++)
    if (word_is(words[i], "F")) find_log = true;
  return find_log;
}

// The file part of the name opened, as the start-up screen and the Close line show it.
void make_display_name(const char *opened, char *out, size_t size) {
  snprintf(out, size, "%s", dbf_name_file_part(opened));
}

// Closes the session's table. Every change dated the header (and counted its record)
// when it was saved, so closing writes nothing and waits for no lock: a hang-up ends
// at once, and what the log says of the changes is what the file holds.
void close_table(Session &s) {
  if (s.memo_open) dbf_memo_close(&s.memo);
  s.memo_open = false;
  dbf_close(&s.table);
}

// The memo file beside a table with memo fields, opened for reading for the length of
// the use. A memo file that is missing or cannot be opened is told in one log line
// naming it; browsing goes on, the memo lines saying so.
void open_session_memo(Session &s) {
  s.memo.fd = -1;
  bool has_memos = false;
  for (uint16_t i = 0; i < s.table.field_count; i++)
    if (dbf_field_type_of(&s.table, int16_t(i + 1)).memo_text) has_memos = true;
  if (!has_memos) return;
  s.memo_result = dbf_memo_open(&s.memo, s.table.name, s.table.kind, true, s.table.io);
  s.memo_open = s.memo_result == DBF_OK;
  if (s.memo_open) return;
  if (s.memo_result == DBF_MEMO_MISSING)
    host_log("%s ! Memo file %s not found: memo text is not shown", ROWLEX_NAME, s.memo.name);
  else if (s.memo_result == DBF_CANNOT_OPEN && s.memo.open_errno != 0)
    host_log("%s ! Memo file %s can't be opened: %s", ROWLEX_NAME, s.memo.name, strerror(s.memo.open_errno));
  else  // opened, and found to be a FIFO, a directory or a device
    host_log("%s ! Memo file %s can't be opened: not a regular file", ROWLEX_NAME, s.memo.name);
}

// The caller is gone: the Close line with the reason, the table put in order.
void hang_up(void *context, const char *reason) {
  Session &s = *static_cast<Session *>(context);
  if (s.table.state == DBF_CLOSED) return;
  host_log("%s < Close %s%s", ROWLEX_NAME, s.display_name, reason);
  close_table(s);
}

// Why the table named file could not be opened, as the sysop reads it on standard
// error and in the log: "<file>: cannot open: <the system's reason>", "<file>: not a
// dBASE III file".
void open_failure_text(char *out, size_t size, int code, const DbfTable &table, const char *file,
                       const char *other) {
  if (other[0]) {
    snprintf(out, size, "%s: cannot open: ambiguous, %s differ from it in case only", file, other);
  } else if (code == DBF_NOT_DBASE) {
    snprintf(out, size, "%s: not a dBASE III file", file);
  } else if (code == DBF_UNKNOWN_KIND) {
    snprintf(out, size, "%s: version byte 0x%02X: not a table this door opens", file,
             unsigned(table.header.version));
  } else if (code == DBF_NO_MEMORY) {
    snprintf(out, size, "%s: cannot open: not enough memory", file);
  } else if (table.open_errno != 0) {
    snprintf(out, size, "%s: cannot open: %s", file, strerror(table.open_errno));
  } else {
    snprintf(out, size, "%s: cannot open: not a regular file", file);
  }
}

// The table could not be opened: the caller sees why and presses a key; the sysop
// reads one line on standard error and one in the log. The run ends with status 1,
// also when the caller hangs up at the key. On a screen narrower than 80 columns
// the name stands on a line of its own below the reason, cut one short of the
// width, so that nothing wraps.
void open_failed(int code, const DbfTable &table, const char *shown_name, const char *other,
                 uint16_t columns) {
  char reason[4 * SESSION_PATH_SIZE];
  open_failure_text(reason, sizeof reason, code, table, shown_name, other);
  host_error_logged("%s", reason);
  host_set_hangup_status(1);
  host_printf(
      "\x0c"
      "Error: ");
  if (code == DBF_NO_MEMORY) {
    host_printf("Not enough memory\n");
  } else if (columns < INFO_SCREEN_COLUMNS) {
    if (code == DBF_NOT_DBASE)
      host_printf("Not a dBASE III file:\n");
    else if (code == DBF_UNKNOWN_KIND)
      host_printf("Not a table this door opens:\n");
    else
      host_printf("Can not open file\n");
    host_printf("%.*s\n", int(columns) - 1, shown_name);
  } else if (code == DBF_NOT_DBASE) {
    host_printf("File %s is not a dBASE III file\n", shown_name);
  } else if (code == DBF_UNKNOWN_KIND) {
    host_printf("File %s is not a table this door opens\n", shown_name);
  } else {
    host_printf("Can not open file %s\n", shown_name);
  }
  press_a_key();
}

// The name to open: the path with ".DBF" where its file part has no dot, or the one
// file of that name in another case. false when there is none to open: table.name
// then holds the name as made (where it fits) and, when several files differ from it
// in case only, candidates names two of them ("A and B").
bool choose_table_name(const char *path, DbfTable &table, char *candidates, size_t size) {
  candidates[0] = 0;
  char name[SESSION_PATH_SIZE + 8], other[SESSION_PATH_SIZE + 8];
  DbfNameResult found = dbf_name_resolve(path, name, sizeof name, other, sizeof other);
  if (found == DBF_NAME_AMBIGUOUS) {
    snprintf(candidates, size, "%s and %s", name, other);
    dbf_name_with_extension(path, name, sizeof name);
  }
  // A name that does not fit the table's is refused, never cut to another file.
  if (found == DBF_NAME_TOO_LONG || strlen(name) >= sizeof table.name) {
    snprintf(table.name, sizeof table.name, "%.*s", int(sizeof table.name - 1), path);
    table.open_errno = ENAMETOOLONG;
    candidates[0] = 0;
    return false;
  }
  memcpy(table.name, name, strlen(name) + 1);
  return found != DBF_NAME_AMBIGUOUS;
}

constexpr size_t BROWSE_REASON_SIZE = 2 * SESSION_PATH_SIZE;

// Another program's index of the table, by its file name: one beside the table, or
// the production index its header's flag names (dBASE IV's .MDX, FoxPro's .CDX, of
// the table's name). False when there is none.
bool other_programs_index(const DbfTable &table, char *out, size_t size) {
  char found[SESSION_PATH_SIZE];
  if (dbf_name_index_beside(table.name, found, sizeof found)) {
    snprintf(out, size, "index file %s", dbf_name_file_part(found));
    return true;
  }
  if (!(table.table_flags & DBF_TABLE_HAS_INDEX)) return false;
  const char *file = dbf_name_file_part(table.name);
  const char *dot = strrchr(file, '.');
  const bool fox = table.kind.kind == DBF_KIND_FOXPRO || table.kind.kind == DBF_KIND_VISUAL_FOXPRO;
  snprintf(out, size, "production index %.*s%s named by its header",
           dot ? int(dot - file) : int(strlen(file)), file, fox ? ".CDX" : ".MDX");
  return true;
}

// Why this door must not change the table though the caller may: "" when it may.
// Another program's index of it stops changes unless the sysop allowed them
// (allow_stale_indexes); then index_note says what will need rebuilding.
void why_browse_only(const DbfTable &table, bool allow_stale_indexes, char *out, size_t size,
                     char *index_note, size_t note_size) {
  out[0] = '\0';
  index_note[0] = '\0';
  const uint32_t used = dbf_fields_bytes(&table);
  if (used != table.header.record_length) {
    // Bytes of each record that belong to no field: what they hold, and whether a
    // record this door wrote would keep them, nobody can say.
    snprintf(out, size, "record length %u is more than its fields make (%lu bytes)",
             unsigned(table.header.record_length), static_cast<unsigned long>(used));
    return;
  }
  if (!table.kind.dbase3_layout) {
    snprintf(out, size, "a %s table (version byte 0x%02X), laid out otherwise than dBASE III",
             dbf_kind_name(table.kind.kind), unsigned(table.header.version));
    return;
  }
  // A dBASE III table's field of a type it does not know is left as it stands by
  // Add and Edit, as it always was; another program's types are its own.
  for (uint16_t i = 0; table.kind.kind != DBF_KIND_DBASE3 && i < table.field_count; i++) {
    const DbfField &field = table.fields[i];
    if (dbf_field_type(table.kind.kind, field.type).entry == FIELD_ENTRY_NONE) {
      snprintf(out, size, "field %s is of type %c, which this door cannot type", field.name,
               field.type >= 0x20 && field.type < 0x7F ? field.type : '?');
      return;
    }
  }
  // Its owner answers from the index, which a change here leaves without the change,
  // until somebody rebuilds it.
  char index[SESSION_PATH_SIZE + 48];
  if (other_programs_index(table, index, sizeof index)) {
    if (allow_stale_indexes)
      snprintf(index_note, note_size, "%s will need rebuilding after changes", index);
    else
      snprintf(out, size, "%s would not learn of changes", index);
  }
}

// Opens the table: for reading only when the caller may change nothing; with rights,
// a file that can only be read (its mode, a read-only mount), or a table this door
// cannot change safely, is opened for reading and the rights are dropped, with the
// reason in dropped (else ""), which the sysop is to be told. Returns dbf_open's code.
int open_session_table(Session &s, const DoorSettings &settings, const DbfIo *io, char *dropped, size_t size,
                       char *index_note, size_t note_size) {
  dropped[0] = '\0';
  index_note[0] = '\0';
  bool any_right = may_add(s.rights) || may_edit(s.rights) || may_delete(s.rights);
  s.table.read_only = !any_right;
  int code = dbf_open(&s.table, io);
  if (code == DBF_CANNOT_OPEN && any_right &&
      (s.table.open_errno == EACCES || s.table.open_errno == EROFS || s.table.open_errno == EPERM)) {
    snprintf(dropped, size, "can only be read");
  } else if (code == DBF_OK && any_right) {
    why_browse_only(s.table, settings.allow_stale_indexes, dropped, size, index_note, note_size);
    if (dropped[0]) dbf_close(&s.table);  // only read so far: nothing to write
  }
  if (!dropped[0]) return code;
  s.table.read_only = true;
  code = dbf_open(&s.table, io);
  if (code == DBF_OK) {
    s.rights = Rights{false, false, false};
  } else {
    s.table.read_only = false;
    dropped[0] = '\0';
  }
  return code;
}

// The table's text is read and typed in its own code page: the sysop's
// --codepage, a .cpg file beside the table, the header's language byte, else
// CP437. A .cpg file that names none this door knows is told to the sysop.
void use_table_codepage(Session &s, const DoorSettings &settings, const char *file_name) {
  s.codepage =
      dbf_codepage_for_table(&s.table, file_name, settings.codepage[0] ? settings.codepage : nullptr);
  if (s.codepage.cpg_unknown)
    host_error("%s: the .cpg file names no code page known here ('%s'): read as %s", file_name,
               s.codepage.cpg_text, s.codepage.codepage.name);
  if (!host_set_data_codepage(s.codepage.codepage.name)) {
    host_error("%s: code page %s cannot be converted here: read as CP437", file_name,
               s.codepage.codepage.name);
    s.codepage.codepage = DBF_CODEPAGE_CP437;
    s.codepage.source = DBF_CODEPAGE_FROM_DEFAULT;
  }
}

// The record view of the first record rule, or Add straight away for an empty
// table when the caller may add.
CommandEnd enter_table(Session &s, bool at_startup) {
  if (session_record_count(s) == 0 && may_add(s.rights)) {
    dbf_blank_record(&s.table);
    return add_command(s);
  }
  if (at_startup || s.current_record <= 1) s.current_record = 1;
  return show_current_record(s);
}

uint16_t info_columns(uint16_t columns) {
  return columns > 0 && columns < INFO_SCREEN_COLUMNS ? columns : INFO_SCREEN_COLUMNS;
}

// The longest of a line's forms, longest first, that fills no more than room
// columns; the last (shortest) where none does. The forms are the door's own
// ASCII: a byte is a column.
const char *longest_fitting(const char *const *forms, size_t count, size_t room) {
  for (size_t i = 0; i + 1 < count; i++)
    if (strlen(forms[i]) <= room) return forms[i];
  return forms[count - 1];
}

// Text on the band, padded with blanks to room columns and cut there.
void band_text(const char *text, size_t room) { host_printf("%-*.*s", int(room), int(room), text); }

// The title box, one short of the screen's width so that no line of it wraps: on
// 80 columns and more a band of 78 columns, on a narrower screen a band as much
// narrower, with the shorter forms of its lines where the longer ones do not fit.
void show_banner(uint16_t screen_columns, DbfKind kind) {
  // The title and the notice name the table's kind, as Structure does; where the
  // kind's name leaves no room, the title's shortest form names no kind.
  const char *const kind_name = dbf_kind_name(kind);
  static const char *const ABOUT_ENDS[] = {
      " (.DBF) table door for BBS software running on Linux",
      " (.DBF) table door for BBS software",
      " (.DBF) table door",
      " table door",
  };
  char about_forms[std::size(ABOUT_ENDS) + 1][80];
  const char *about[std::size(ABOUT_ENDS) + 1];
  for (size_t i = 0; i < std::size(ABOUT_ENDS); i++) {
    snprintf(about_forms[i], sizeof about_forms[i], "A %s%s", kind_name, ABOUT_ENDS[i]);
    about[i] = about_forms[i];
  }
  about[std::size(ABOUT_ENDS)] = "A table door";
  char notice_first[80];
  snprintf(notice_first, sizeof notice_first, "A door for one %s table: browse, list, find and edit.",
           kind_name);
  const char *const notice[] = {
      notice_first,
      "Browse, list, find and edit the table.",
      "Browse, list, find and edit.",
  };
  static const char *const CONTACT[] = {
      "Questions and reports go to the sysop of this BBS.",
      "Questions and reports go to the sysop.",
      "Questions go to the sysop.",
  };
  const size_t band = info_columns(screen_columns) - 2u;  // after the box's left side
  const size_t indent = 3;
  char title[32];
  snprintf(title, sizeof title, "   %s %s  ", ROWLEX_NAME, ROWLEX_SHORT_VERSION);
  const size_t about_room = band - strlen(title);
  clear_screen();
  set_colour(1, 0);
  host_printf(" ");
  set_colour(1, 1);
  repeat_text(" ", int(band));
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(14, 1);
  host_printf("%s", title);
  set_colour(7, 1);
  band_text(longest_fitting(about, std::size(about), about_room), about_room);
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(7, 1);
  repeat_text(" ", int(indent));
  band_text(longest_fitting(notice, std::size(notice), band - indent), band - indent);
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(7, 1);
  repeat_text(" ", int(indent));
  band_text(longest_fitting(CONTACT, std::size(CONTACT), band - indent), band - indent);
  set_colour(1, 0);
  host_printf("\r\n\xB3");
  set_colour(1, 1);
  repeat_text(" ", int(band));
  set_colour(1, 0);
  host_printf("\r\n\xC0");
  set_colour(1, 0);
  repeat_text("\xC4", int(band) - 1);
}

// A value's format after a label of label_columns columns and its blank: whole, as
// always, on a screen of 80 columns or more; on a narrower one cut where the line
// would reach the screen's last column, so that it never wraps.
// How many columns a value after its label may fill: -1 (no limit) on a screen of
// the full width, else what is left of the line but its last column.
int value_room(uint16_t screen_columns, size_t label_columns) {
  if (info_columns(screen_columns) == INFO_SCREEN_COLUMNS) return -1;
  return int(size_t(screen_columns) - 2u - label_columns);
}

// The caller's lines of the start-up screen; gives back the caller's screen length.
int show_caller_lines(uint16_t screen_columns) {
  const HostUser user = host_caller();
  const HostConfig system = host_system();
  const int room = value_room(screen_columns, strlen(" User  :"));
  set_colour(2, 0);
  host_printf("\n\n\n User  :");
  set_colour(7, 0);
  host_printf(" %.*s", room, user.name);
  set_colour(2, 0);
  host_printf("\n System:");
  set_colour(7, 0);
  host_printf(" %.*s", room, system.system_name);
  set_colour(2, 0);
  host_printf("\n Sysop :");
  set_colour(7, 0);
  // The drop file and the command line may name no sysop: then the line says so,
  // and never takes the caller for the sysop.
  host_printf(" %.*s", room, system.sysop_name[0] ? system.sysop_name : "(not named by this BBS)");
  host_printf("\n");
  set_colour(2, 0);
  return user.screen_lines;
}

void show_info_screen(Session &s) {
  set_colour(0, 0);
  clear_screen();
  s.screen_columns = host_screen_columns(host_caller());
  show_banner(s.screen_columns, s.table.kind.kind);
  s.screen_extra = int16_t(show_caller_lines(s.screen_columns) - 24);
  make_display_name(s.table.name, s.display_name, sizeof s.display_name);
  const int room = value_room(s.screen_columns, strlen(" Filename         :"));

  set_colour(2, 0);
  host_printf("\n Filename         :");
  set_colour(7, 0);
  host_printf(" %.*s", room, s.display_name);
  set_colour(2, 0);
  host_printf("\n Number of Records:");
  set_colour(7, 0);
  host_printf(" %ld", static_cast<long>(s.table.header.record_count));
  set_colour(2, 0);
  host_printf("\n Record Length    :");
  set_colour(7, 0);
  host_printf(" %d", int(s.table.header.record_length));
  set_colour(2, 0);
  host_printf("\n Number of Fields :");
  set_colour(7, 0);
  host_printf(" %d", int(s.table.field_count));
  set_colour(2, 0);
  host_printf("\n Last Update      :");
  set_colour(7, 0);
  // Both dates as every date shows, so that the two lines read alike.
  char last_update[DATE_TEXT_SIZE];
  format_header_date(s.table.header.year, s.table.header.month, s.table.header.day, last_update);
  host_printf(" %.*s", room, last_update);
  set_colour(2, 0);
  host_printf("\r\n Current Date     :");
  set_colour(7, 0);
  char today[9];
  today_text(today);
  char today_shown[FIELD_TEXT_SIZE];
  format_date_display(reinterpret_cast<const uint8_t *>(today), 8, today_shown);
  host_printf(" %.*s", room, today_shown);
  // The caller's time left, where the BBS gave a limit, counted as its notices count.
  uint32_t minutes = 0;
  if (host_minutes_left(&minutes)) {
    char left[24];
    if (minutes == 0)
      snprintf(left, sizeof left, "less than a minute");
    else
      snprintf(left, sizeof left, "%lu minute%s", static_cast<unsigned long>(minutes),
               minutes == 1 ? "" : "s");
    set_colour(2, 0);
    host_printf("\r\n Time Left        :");
    set_colour(7, 0);
    host_printf(" %.*s", room, left);
  }
  host_printf("\n\n");
  press_a_key();
}

}  // namespace

bool screen_wide_enough(uint16_t columns) {
  if (columns >= HOST_MIN_SCREEN_COLUMNS) return true;
  // On a narrower screen every line would wrap: the caller is told what it takes,
  // in lines short enough for the narrowest screens.
  host_printf("\nThis door needs\n%u columns; your\nscreen has %u.\n",
              static_cast<unsigned>(HOST_MIN_SCREEN_COLUMNS), static_cast<unsigned>(columns));
  host_log("%s ! Screen of %u columns, %u needed: the caller was sent back", ROWLEX_NAME,
           static_cast<unsigned>(columns), static_cast<unsigned>(HOST_MIN_SCREEN_COLUMNS));
  return false;
}

void finish_door_too_narrow(Session &s) {
  host_set_hangup_handler(nullptr, nullptr);
  host_log("%s < Close %s (screen too narrow)", ROWLEX_NAME, s.display_name);
  close_table(s);
  hold_narrow_notice();
}

void hold_narrow_notice() { host_key_within(NARROW_NOTICE_MS); }

Rights rights_from_words(int word_count, char **words) {
  Rights rights = {false, false, false};
  for (int i = 2; i < word_count && i < 5; i++) {
    if (word_is(words[i], "ADD")) rights.add = true;
    if (word_is(words[i], "EDIT")) rights.edit = true;
    if (word_is(words[i], "DEL")) rights.del = true;
  }
  if (rights.del) rights.add = rights.edit = false;
  return rights;
}

CallerRights caller_rights(const DoorSettings &settings, int word_count, char **words, char *why,
                           size_t why_size) {
  const Rights by_words = rights_from_words(word_count, words);
  const bool worded[DOOR_RIGHT_COUNT] = {by_words.add, by_words.edit, by_words.del,
                                         find_log_from_words(word_count, words)};
  bool leveled[DOOR_RIGHT_COUNT], given[DOOR_RIGHT_COUNT];
  bool any_least = false;
  for (int i = 0; i < DOOR_RIGHT_COUNT; i++) {
    const uint32_t least = settings.least_level[i];
    any_least = any_least || least > 0;
    leveled[i] = least > 0 && settings.has_level && settings.security_level >= least;
    given[i] = worded[i] || leveled[i];
  }
  CallerRights caller = {{given[DOOR_RIGHT_ADD], given[DOOR_RIGHT_EDIT], given[DOOR_RIGHT_DEL]},
                         given[DOOR_RIGHT_FIND_LOG]};
  // DEL stands alone, from the words or a level alike.
  if (caller.rights.del) caller.rights.add = caller.rights.edit = false;
  if (why_size == 0) return caller;
  why[0] = '\0';
  if (!any_least) return caller;
  static const char *const NAMES[DOOR_RIGHT_COUNT] = {"add", "edit", "del", "search log"};
  size_t at = 0;
  auto add = [&](const char *text) {
    if (at + 1 < why_size) at += size_t(snprintf(why + at, why_size - at, "%s", text));
    if (at >= why_size) at = why_size - 1;
  };
  char item[64];
  if (settings.has_level)
    snprintf(item, sizeof item,
             "at security level %lu:", static_cast<unsigned long>(settings.security_level));
  else
    snprintf(item, sizeof item, "with no security level:");
  add(item);
  bool first = true;
  for (int i = 0; i < DOOR_RIGHT_COUNT; i++) {
    const unsigned long least = settings.least_level[i];
    const bool with_del = (i == DOOR_RIGHT_ADD || i == DOOR_RIGHT_EDIT) && given[DOOR_RIGHT_DEL];
    if (worded[i])
      snprintf(item, sizeof item, "%s (door line)", NAMES[i]);
    else if (leveled[i])
      snprintf(item, sizeof item, "%s (level %lu and up)", NAMES[i], least);
    else if (with_del)
      snprintf(item, sizeof item, "%s (with del)", NAMES[i]);
    else if (least > 0)
      snprintf(item, sizeof item, "not %s (level %lu and up)", NAMES[i], least);
    else
      continue;
    add(first ? " " : ", ");
    add(item);
    first = false;
  }
  return caller;
}

void finish_door(Session &s) {
  host_log("%s < Close %s", ROWLEX_NAME, s.display_name);
  // The Close line is written: a hang-up from here on (in the close's wait for a
  // lock, at the last key) has nothing left to put in order, and ends the run.
  host_set_hangup_handler(nullptr, nullptr);
  close_table(s);

  int32_t elapsed = int32_t(time(nullptr)) - s.start_time;
  if (elapsed < 1) elapsed = 1;
  set_colour(8, 7);
  if (may_delete(s.rights))
    host_printf("\r");
  else
    host_printf("\r\n");
  host_printf(" elapsed time ");
  set_colour(4, 7);
  host_printf("%.2ld:%.2ld:%.2ld ", long(elapsed / 3600), long((elapsed / 60) % 60), long(elapsed % 60));
  erase_cursor();
  set_colour(3, 0);
  host_printf("\r\n press a key..");
  set_colour(7, 0);
  host_printf(" \b");
  get_key();
}

int door_main(int word_count, char **words, const DoorSettings &settings, const DoorServices *services) {
  // The session lives here, for the length of the use; the hang-up handler, which
  // the host calls from inside the use, reaches it through the context it is set with.
  Session s{};
  s.table.fd = -1;
  s.start_time = int32_t(time(nullptr));
  s.codepage.codepage = DBF_CODEPAGE_CP437;
  s.codepage.source = DBF_CODEPAGE_FROM_DEFAULT;
  s.pages = services ? services->pages : nullptr;

  if (word_count < 2) {
    host_printf("Usage: ROWLEX <path>filename [add] [edit] [del] [f]\n");
    return 1;
  }

  const uint16_t columns = host_screen_columns(host_caller());
  if (!screen_wide_enough(columns)) {
    hold_narrow_notice();
    return 1;
  }
  s.screen_columns = columns;

  const char *path = words[1];
  char rights_why[200];
  const CallerRights caller = caller_rights(settings, word_count, words, rights_why, sizeof rights_why);
  s.rights = caller.rights;
  char other[2 * SESSION_PATH_SIZE + 24] = "";
  int code = DBF_CANNOT_OPEN;
  char dropped[BROWSE_REASON_SIZE] = "";
  char index_note[BROWSE_REASON_SIZE] = "";
  if (choose_table_name(path, s.table, other, sizeof other)) {
    set_lock_wait(s);
    code = open_session_table(s, settings, services ? services->table_io : nullptr, dropped, sizeof dropped,
                              index_note, sizeof index_note);
  }
  if (code != DBF_OK) {
    // A name too long for the table is shown whole, as it was made from the path.
    char made[SESSION_PATH_SIZE + 8];
    bool cut = s.table.open_errno == ENAMETOOLONG && dbf_name_with_extension(path, made, sizeof made);
    open_failed(code, s.table, cut ? made : s.table.name, other, s.screen_columns);
    return 1;
  }
  use_table_codepage(s, settings, s.table.name);
  // An empty table shows a blank record to a caller who may not add.
  if (session_record_count(s) == 0) dbf_blank_record(&s.table);
  make_display_name(s.table.name, s.display_name, sizeof s.display_name);
  host_set_hangup_handler(hang_up, &s);

  s.find_log = caller.find_log;
  host_log("%s > Open %s", ROWLEX_NAME, s.table.name);
  open_session_memo(s);
  if (index_note[0]) {
    host_error("%s: %s", s.table.name, index_note);
    host_log("%s ! %s: %s", ROWLEX_NAME, s.table.name, index_note);
  }
  // What the host asked the caller's terminal and found, where the door asked.
  const char *terminal = host_terminal_note();
  if (terminal[0]) host_log("%s > %s", ROWLEX_NAME, terminal);
  // A table cut short: the caller works with the records the file holds whole.
  if (s.table.header_count != session_record_count(s))
    host_log("%s ! Header of %s counts %lu records, the file holds %lu", ROWLEX_NAME, s.display_name,
             static_cast<unsigned long>(s.table.header_count),
             static_cast<unsigned long>(session_record_count(s)));
  host_log("%s > User: %s", ROWLEX_NAME, host_caller().name);
  if (rights_why[0]) host_log("%s > Rights %s", ROWLEX_NAME, rights_why);
  if (dropped[0]) {
    const char *note = "opened for browsing, the rights to change it dropped";
    host_error_logged("%s: %s: %s", s.table.name, dropped, note);
  }

  show_info_screen(s);
  enter_table(s, true);
  command_loop(s);
  host_set_hangup_handler(nullptr, nullptr);
  return 0;
}

CommandEnd info_command(Session &s) {
  show_info_screen(s);
  return enter_table(s, false);
}
