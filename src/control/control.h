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

// Runs one use of the door: words[0] is the program name, words[1] the table path,
// the rest option words; services nullptr: the system's. Returns the exit status: 1
// after the usage line or a table that cannot be opened, else 0.
int door_main(int word_count, char **words, const DoorServices *services = nullptr);
// The rights the option words give: ADD, EDIT and DEL among the first three words
// after the path, in any case.
Rights rights_from_words(int word_count, char **words);
// The I command: the start-up screen again, then the record view.
CommandEnd info_command(Session &s);
// The Close log line, the table closed, the elapsed time and a last key.
void finish_door(Session &s);

// loop.cpp
// Runs turns until the caller leaves with X, or with Q at the end of a completed
// record view.
void command_loop(Session &s);
