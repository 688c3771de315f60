// The door once the front end has wired it: start-up, Info screen, command loop and
// shutdown.
#pragma once

#include "screen/record_view.h"
#include "screen/session.h"

// startup.cpp
// The system services one use of the door runs on: the table's file I/O and the
// pages of the commands' own stores. A member left nullptr is the system's.
struct DoorServices {
  const DbfIo *table_io;
  const SessionPages *pages;
};

// What the sysop set for this door (its options): everything the door takes from
// them comes here, apart from what the host does (the connection, the terminal,
// the log). {} is a door with every default.
struct DoorSettings {
  // The code page the sysop named for this door's tables (--codepage), "" for none.
  char codepage[32];
  // The sysop lets callers change a table that other programs keep indexes of, and
  // rebuilds those indexes afterwards (--allow-stale-indexes).
  bool allow_stale_indexes;
  // The least security level that gives each right (--add-level, --edit-level,
  // --del-level, --find-log-level), 0 where no level gives it.
  uint32_t least_level[4];  // by DoorRight
  // The caller's security level from the drop file, where it gave one.
  bool has_level;
  uint32_t security_level;
};

// The rights a level may give, in the order the door line's words name them.
enum DoorRight : uint8_t { DOOR_RIGHT_ADD, DOOR_RIGHT_EDIT, DOOR_RIGHT_DEL, DOOR_RIGHT_FIND_LOG };
constexpr int DOOR_RIGHT_COUNT = 4;

// What the caller may do: the rights the door line's words give, and those the
// caller's security level reaches by the sysop's least levels. why gets the log's
// account of them ("at security level 60: add (door line), edit (level 50 and
// up), not del (level 100 and up)"), "" when no least level is set: then the
// words alone give rights, as they always did.
struct CallerRights {
  Rights rights;
  bool find_log;
};
CallerRights caller_rights(const DoorSettings &settings, int word_count, char **words, char *why,
                           size_t why_size);

// Runs one use of the door: words[0] is the program name, words[1] the table path,
// the rest option words; services nullptr: the system's. Returns the exit status: 1
// after the usage line or a table that cannot be opened, else 0.
int door_main(int word_count, char **words, const DoorSettings &settings,
              const DoorServices *services = nullptr);
// The rights the option words give: ADD, EDIT and DEL among the first three words
// after the path, in any case.
Rights rights_from_words(int word_count, char **words);
// The I command: the start-up screen again, then the record view.
CommandEnd info_command(Session &s);
// The Close log line, the table closed, the elapsed time and a last key.
void finish_door(Session &s);
// Whether a screen of the given width shows the door's screens. When it does not,
// the caller is told the width the door needs and the log why the door ends.
bool screen_wide_enough(uint16_t columns);
// The end of a use whose screen became too narrow: the Close log line with the
// reason, the table closed, then the notice held (hold_narrow_notice).
void finish_door_too_narrow(Session &s);
// How long the too-narrow notice stays when no key comes.
constexpr int NARROW_NOTICE_MS = 5000;
// Keeps the too-narrow notice on the caller's screen until a key or NARROW_NOTICE_MS,
// so that the caller can read it before the BBS takes the screen back.
void hold_narrow_notice();

// loop.cpp
// Runs turns until the caller leaves with X, or with Q at the end of a completed
// record view, or a screen made narrower than the door's screens fit (told before
// the command its key asked for).
void command_loop(Session &s);
