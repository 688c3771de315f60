// The host's command-line options, the words in front of the table path. Pure:
// what comes from the environment is handed in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host.h"

enum { HOST_OPTIONS_NAME_SIZE = 80, HOST_OPTIONS_PATH_SIZE = 4096, HOST_OPTIONS_MAX_LINES = 999 };

struct HostEnvironment {
  const char *user;   // $USER, or null
  int terminal_rows;  // 0 when unknown
  bool utf8_locale;
};

struct HostOptions {
  char user[HOST_OPTIONS_NAME_SIZE];
  uint16_t lines;
  char bbs[HOST_OPTIONS_NAME_SIZE];
  char sysop[HOST_OPTIONS_NAME_SIZE];
  char log_path[HOST_OPTIONS_PATH_SIZE];
  HostCharset charset;
  // The index in argv of the table path, the first word that is no option
  // (argc when there is none). The words from it on belong to the module.
  int first_word;
};

enum HostOptionsResult {
  HOST_OPTIONS_RUN,
  HOST_OPTIONS_HELP,
  HOST_OPTIONS_VERSION,
  HOST_OPTIONS_ERROR,  // error holds one line naming the option (exit status 2)
};

// Options start with "--" and are recognised regardless of case; a value comes
// as the next word or after '=' ("--lines 30", "--LINES=30"). "--" alone ends the
// options. Every option not given gets its default, from env where it says so.
HostOptionsResult host_options_parse(int argc, char *const *argv, const HostEnvironment *env,
                                     HostOptions *options, char *error, size_t error_size);

// The usage line and one line per option, for --help.
extern const char HOST_OPTIONS_HELP_TEXT[];
extern const char HOST_VERSION_TEXT[];
