// The host's command-line options, the words in front of the table path. Pure:
// what comes from the environment and the drop file is handed in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/control.h"
#include "front/dropfile.h"
#include "host/host_start.h"

enum {
  HOST_OPTIONS_NAME_SIZE = 80,
  HOST_OPTIONS_PATH_SIZE = 4096,
  HOST_OPTIONS_DEFAULT_IDLE = 300,
  HOST_OPTIONS_MAX_IDLE = 86400,
};

// Longest time left --time takes, in minutes (as much as a drop file may say).
constexpr uint32_t HOST_OPTIONS_MAX_MINUTES = 1000000;

struct HostEnvironment {
  const char *user;   // $USER, or null
  int terminal_rows;  // 0 when unknown
  bool utf8_locale;
  // Whether a --codepage value names a code page the table layer knows; null
  // takes any.
  bool (*codepage_known)(const char *name) = nullptr;
  // Reads the file --config names: at most size bytes into buffer, their count
  // back; -1 with errno set when it cannot be read, -2 when it is not a regular
  // file. Null: no file can be read.
  long (*read_file)(const char *path, char *buffer, size_t size) = nullptr;
};

// The largest config file taken; a larger one is no config file.
constexpr size_t HOST_CONFIG_MAX_BYTES = 65536;

// Where the screen length came from: in socket mode a length that no option and
// no drop file gave is taken from the caller's telnet window instead.
enum HostLinesSource : uint8_t {
  HOST_LINES_OPTION,    // --lines
  HOST_LINES_DROPFILE,  // the drop file's screen length
  HOST_LINES_TERMINAL,  // the terminal's rows
  HOST_LINES_DEFAULT,   // 24
};

enum HostOptionsResult {
  HOST_OPTIONS_RUN,
  HOST_OPTIONS_HELP,
  HOST_OPTIONS_VERSION,
  HOST_OPTIONS_ERROR,  // error holds one line naming the option (exit status 2)
  // error holds one line naming the config file, its line and what is wrong
  // with it (exit status 2), for standard error and the log alike.
  HOST_OPTIONS_BAD_CONFIG,
};

struct HostOptions {
  char user[HOST_OPTIONS_NAME_SIZE];
  uint16_t lines;
  HostLinesSource lines_source;
  char bbs[HOST_OPTIONS_NAME_SIZE];
  char sysop[HOST_OPTIONS_NAME_SIZE];
  char log_path[HOST_OPTIONS_PATH_SIZE];
  // What the terminal is sent: charset when --charset names one; with none
  // given, or "--charset auto", charset_auto is set and the door asks the
  // terminal, charset (the locale's rule) standing only for what goes out
  // before the question (the usage line): no answer means CP437.
  HostCharset charset;
  bool charset_auto;
  // --plain, or a drop file that says the caller takes no ANSI: every screen as
  // plain lines, no escape sequence sent.
  bool plain;
  char dropfile[HOST_OPTIONS_PATH_SIZE];  // "" without --dropfile
  bool real_name;                         // --real-name
  // --stdio: the caller is on standard input and output whatever the drop file
  // says of a socket (a BBS that runs the door on a pseudo-terminal but still
  // writes its own socket into DOOR32.SYS).
  bool stdio;
  // --raw: the drop file's socket carries no telnet (an SSH pass-through, a
  // plain TCP listener): nothing is negotiated on it.
  bool raw_socket;
  // The caller's time left in milliseconds, 0 for no limit.
  uint64_t time_limit_ms;
  uint32_t idle_seconds;  // 0: the door never leaves an idle caller
  // The door's own settings, handed to it whole.
  DoorSettings door;
  char config[HOST_OPTIONS_PATH_SIZE];  // "" without --config
  // The rows of OPTIONS the command line gave (bit i for row i): the config
  // file's lines for them are checked, and left.
  uint64_t given_rows;
  // What the command line gave itself; the drop file fills in the rest.
  bool user_given;
  bool bbs_given;
  bool sysop_given;
  bool time_given;
  // HOST_OPTIONS_HELP or HOST_OPTIONS_VERSION for the first of --help and
  // --version given, else HOST_OPTIONS_RUN.
  HostOptionsResult shows;
  // The index in argv of the table path, the first word that is no option
  // (argc when there is none). The words from it on belong to the door.
  int first_word;
};

// Where an option's value goes.
enum HostOptionPart : uint8_t {
  HOST_OPTION_START,  // how this run starts (--help, --config): the command line's alone
  HOST_OPTION_HOST,   // the caller, the connection, the terminal, the log
  HOST_OPTION_DOOR,   // HostOptions::door, the door's settings
};

// One start-up option, a row of OPTIONS: the parser, --help and the
// documentation's check are made from the rows.
struct HostOption {
  const char *name;      // the long option's name, in lower case
  const char *argument;  // its value as --help names it ("FILE"); null for a flag
  // --help's words for it, lines apart by "\n"; null: the row before's words,
  // the two named on one line ("--help, --version").
  const char *help;
  // Takes the value (null for a flag) into options, in the part part names; false
  // for a value it does not take, expected saying what it takes.
  bool (*take)(const char *value, const HostEnvironment *env, HostOptions *options);
  const char *expected;
  HostOptionPart part;
};

extern const HostOption OPTIONS[];
extern const size_t OPTION_COUNT;

// Options start with "--" and are recognised regardless of case, but only when
// spelt out whole; a value comes as the next word or after '=' ("--lines 30",
// "--LINES=30"). "--" alone ends the options; the first word that does not start
// with '-' is the table path. A word with a single '-' before the path, and any
// word starting with '-' after it, is an error. Every option not given gets its
// default, from env where it says so; the sysop not given stays "" (none named).
//
// --config FILE reads more options from FILE (through env->read_file), one a
// line as "name = value" with the long option's name (in any case) and blanks
// around either allowed; a flag's value is "yes" or "no". Blank lines and lines
// whose first character other than a blank is '#' are left out. What the
// command line gives wins over the file. A line that is none of these, names
// no option (or one only the command line takes: config, help, version), or
// carries a value its option does not take stops the start with
// HOST_OPTIONS_BAD_CONFIG, even where the command line gives that option too.
HostOptionsResult host_options_parse(int argc, char *const *argv, const HostEnvironment *env,
                                     HostOptions *options, char *error, size_t error_size);

// Fills in from the drop file what the command line left open: the caller's
// name, the BBS and the sysop where the file has them, the screen length where
// it gives one (not 0), the time left, plain text where it says the caller takes
// no ANSI. Without a BBS name the file's BBS
// software (DOOR32.SYS line 4) names the system. A sysop named nowhere stays "":
// the caller is never taken for the sysop.
void host_options_apply_dropfile(HostOptions *options, const DropFile *drop);

// The usage line and one line per option, for --help.
const char *host_options_help();
extern const char HOST_VERSION_TEXT[];
