// The door's commands, one row each: the keys that call it, the right it needs, its
// entry on the menu bar in its forms and its line on the help screen. The keys the
// command loop accepts, both menu bars and the help screen are all built from this
// table; the loop finds the function that runs a row by the row's first key.
#pragma once

#include <string>

#include "screen/host_services.h"
#include "screen/screen_width.h"
#include "screen/session.h"

// What brings a command (onto the menu bar, into help, into the keys): one of the
// caller's rights, or the memo command being offered.
enum CommandRight {
  RIGHT_NONE,    // everyone
  RIGHT_ADD,     // may_add
  RIGHT_EDIT,    // may_edit
  RIGHT_DELETE,  // may_delete
  // Taken as a key where Delete is offered, and also with ADD and EDIT both given,
  // where all three editing keys are taken; Delete itself then tells the caller
  // nothing happened.
  RIGHT_DELETE_OR_ADD_AND_EDIT,
  RIGHT_MEMO,  // where the memo command is offered (CommandOffer::memo)
};

// What the session offers the caller: the rights, whether the memo command is
// offered (memo_command_offered), and whether it is offered for the values the record
// view cuts alone, in a table without memo fields: then it is named for them.
struct CommandOffer {
  Rights rights;
  bool memo;
  bool values_only = false;
};

struct CommandRow {
  // The keys that call the command, case-sensitive (both cases of a letter); the
  // first names the row.
  const char *keys;
  CommandRight shown;     // what puts it on the menu bar and into help
  CommandRight accepted;  // what has its keys taken
  // The normal menu bar's entry: the key text (red) and the rest (dark grey);
  // nullptr for a command the bar does not name.
  const char *menu_key;
  const char *menu_rest;
  // The expert bar's letters; nullptr where the normal bar has no entry either.
  const char *expert;
  // The help screen's line; nullptr for a command help does not list.
  const char *help;
  // The line in words that fit 40 columns, for a screen too narrow for help's own;
  // nullptr where that fits 40 columns already.
  const char *help_narrow = nullptr;
  // The rest in the normal bar's shorter words, used where the whole words do not
  // fit; nullptr where the word stays whole.
  const char *menu_short = nullptr;
  // The bar's rest, the help line and its narrow form where the command is offered
  // for the values the record view cuts alone (CommandOffer::values_only), as wide
  // as the memo words they stand for; nullptr where the row has no such form.
  const char *menu_rest_values = nullptr;
  const char *help_values = nullptr;
  const char *help_narrow_values = nullptr;
};

// The row's bar rest, help line and narrow help line as the offer names them.
constexpr const char *command_menu_rest(const CommandRow &row, const CommandOffer &offer) {
  return offer.values_only && row.menu_rest_values ? row.menu_rest_values : row.menu_rest;
}
constexpr const char *command_help(const CommandRow &row, const CommandOffer &offer) {
  return offer.values_only && row.help_values ? row.help_values : row.help;
}
constexpr const char *command_help_narrow(const CommandRow &row, const CommandOffer &offer) {
  return offer.values_only && row.help_values ? row.help_narrow_values : row.help_narrow;
}

// In the order of the menu bar and of the help screen.
inline constexpr CommandRow COMMANDS[] = {
    {"Nn+\r", RIGHT_NONE, RIGHT_NONE, " N", "ext ", "N", "\r\n [N]ext      (or +) Goto next record"},
    {"Pp-", RIGHT_NONE, RIGHT_NONE, "P", "revious ", "P", "\r\n [P]revious  (or -) Goto previous record",
     "\r\n [P]revious  (or -) Previous record", "rev "},
    {"Ll", RIGHT_NONE, RIGHT_NONE, "L", "ist ", "L",
     "\r\n [L]ist      List records (FROM number or from current recordnumber)",
     "\r\n [L]ist      List records from a number"},
    // Home and End (HOST_KEY_HOME, HOST_KEY_END) go to the first and the last record.
    {"Tt\x01", RIGHT_NONE, RIGHT_NONE, "T", "op ", "T", "\r\n [T]op       Goto first record"},
    {"Bb\x05", RIGHT_NONE, RIGHT_NONE, "B", "ottom ", "B", "\r\n [B]ottom    Goto last record"},
    {"Gg", RIGHT_NONE, RIGHT_NONE, "G", "oto ", "G", "\r\n [G]oto      Goto recordnumber"},
    {"Ff", RIGHT_NONE, RIGHT_NONE, "F", "ind ", "F",
     "\r\n [F]ind      Find 'searchstring' (exact case; C: any case)",
     "\r\n [F]ind      Find text (any case: C)"},
    {"Ii", RIGHT_NONE, RIGHT_NONE, "I", "nfo ", "I",
     "\r\n [I]nfo      Info on this program and the currently opened DBF file",
     "\r\n [I]nfo      Info on program and table"},
    {"Ss", RIGHT_NONE, RIGHT_NONE, "S", "tructure ", "S",
     "\r\n [S]tructure List structure of the currently opened DBF file",
     "\r\n [S]tructure Structure of the table", "truct "},
    {"Aa", RIGHT_ADD, RIGHT_ADD, "A", "dd ", "A", "\r\n [A]dd       Add a record"},
    {"Ee", RIGHT_EDIT, RIGHT_EDIT, "E", "dit ", "E", "\r\n [E]dit      Edit current record"},
    {"Dd", RIGHT_DELETE, RIGHT_DELETE_OR_ADD_AND_EDIT, "D", "elete ", "D",
     "\r\n [D]elete    Mark current record for Deletion", "\r\n [D]elete    Mark record for Deletion"},
    // In a table without memo fields it shows the values the record view cuts.
    {"Oo", RIGHT_MEMO, RIGHT_MEMO, "O", "=memo ", "O",
     "\r\n [O]         Show the memo text of current record (all memo fields)",
     "\r\n [O]         Show the record's memos", nullptr, "=long ",
     "\r\n [O]         Show the long values of current record whole",
     "\r\n [O]         Show the long values whole"},
    {"Mm", RIGHT_NONE, RIGHT_NONE, nullptr, nullptr, nullptr,
     "\r\n [M]         Toggle menubar: expert <-> normal", "\r\n [M]         Menubar: expert <-> normal"},
    // The bar's last two entries read "? eXit".
    {"?", RIGHT_NONE, RIGHT_NONE, "?", " e", "?", nullptr},
    {"Xx", RIGHT_NONE, RIGHT_NONE, "X", "it ", "X", "\r\n e[X]it      Return to the BBS\r\n"},
    // The space shows the record again.
    {" ", RIGHT_NONE, RIGHT_NONE, nullptr, nullptr, nullptr, nullptr},
};

inline constexpr int COMMAND_COUNT = sizeof COMMANDS / sizeof COMMANDS[0];

// Every help line has a form that leaves the last of 40 columns free.
constexpr bool command_help_fits_40() {
  for (const CommandRow &row : COMMANDS) {
    const char *line = row.help_narrow ? row.help_narrow : row.help;
    if (line && text_widest_line(line) > screen_room(HOST_MIN_SCREEN_COLUMNS)) return false;
    line = row.help_narrow_values ? row.help_narrow_values : row.help_values;
    if (line && text_widest_line(line) > screen_room(HOST_MIN_SCREEN_COLUMNS)) return false;
    // The values' words take no more room on the bar than the memo's.
    if (row.menu_rest_values &&
        std::char_traits<char>::length(row.menu_rest_values) > std::char_traits<char>::length(row.menu_rest))
      return false;
  }
  return true;
}
static_assert(command_help_fits_40(), "help has a line for 40 columns");

bool command_right_held(CommandRight right, const CommandOffer &offer);
// Whether the O command (its bar entries, help line and keys) is offered in this
// session: where the table has a memo field, or a field whose value the record view
// can cut at the caller's width (the O pages show it whole).
bool memo_command_offered(const Session &s);
// Whether the table has a memo field.
bool table_has_memo_fields(const DbfTable *table);
CommandOffer command_offer(const Session &s);
// The row whose keys hold key (exactly), or nullptr.
const CommandRow *command_for_key(char key);
// Room for every row's keys and the NUL.
inline constexpr int COMMAND_KEYS_SIZE = 64;
constexpr int command_key_total() {
  int total = 0;
  for (const CommandRow &row : COMMANDS) {
    for (const char *k = row.keys; *k; k++) total++;
  }
  return total;
}
static_assert(command_key_total() < COMMAND_KEYS_SIZE, "every row's keys fit the key set");

constexpr bool command_row_takes(char name, char key) {
  for (const CommandRow &row : COMMANDS) {
    if (row.keys[0] != name) continue;
    for (const char *k = row.keys; *k; k++)
      if (*k == key) return true;
  }
  return false;
}
static_assert(command_row_takes('T', HOST_KEY_HOME) && command_row_takes('B', HOST_KEY_END),
              "Home is Top and End is Bottom");

// The keys the caller's rights allow, rows in table order, into keys (NUL-ended).
void command_keys(const CommandOffer &offer, char (&keys)[COMMAND_KEYS_SIZE]);
