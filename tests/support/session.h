// Runs one whole use of the door in a forked child with the scripted caller: the
// keys go in, every byte the caller would receive and the BBS log come out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/control.h"
#include "host/host_start.h"

struct SessionOptions {
  int lines = 24;   // screen_lines of the caller
  int columns = 0;  // screen_columns of the caller (0: not known, 80)
  std::string user = "Test Caller";
  std::string bbs = "Test BBS";
  std::string sysop = "The Sysop";
  HostCharset charset = HOST_CHARSET_UTF8;
  DoorSettings door{};      // the door's options (--codepage ...); {}: their defaults
  std::string log_path;     // "" = a temporary file, removed afterwards
  int timeout_ms = 20000;   // the child is killed after this and the test fails
  DoorServices services{};  // the table's I/O and the commands' pages; {}: the system's
};

struct SessionResult {
  std::string output;  // the bytes the caller received
  std::string log;     // the whole log file after the run
  std::string errors;  // what the door wrote to standard error
  int status = -1;     // exit status of the child; 128 + signal when one killed it; -1 after a time-out
  bool timed_out = false;
};

// words: the words after the program name (the table path, then option words).
// When the keys run out the caller has hung up.
SessionResult run_session(const std::vector<std::string> &words, const std::string &keys,
                          const SessionOptions &opts = {});
