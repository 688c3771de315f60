// rowlex [host options] <path>filename [add] [edit] [del] [f]
// Wires the host to the door: options, the drop file, the caller's
// connection (the terminal or the socket the BBS hands over), the limits,
// door_main.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "control/control.h"
#include "front/dropfile.h"
#include "host/host_log.h"
#include "host/host_probe.h"
#include "host/host_start.h"
#include "front/options.h"
#include "host/telnet.h"
#include "screen/host_services.h"
#include "table/dbf_codepage.h"

namespace {

int terminal_rows() {
  struct winsize size;
  for (int fd : {1, 0}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  }
  return 0;
}

int terminal_columns() {
  struct winsize size;
  for (int fd : {1, 0}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 0;
}

// The locale's character set is the default only for a door without a table to
// show, which asks the terminal nothing (with a table, a terminal that does not
// answer gets CP437): it is looked up only then, since loading the locale's data
// costs the door memory it has no other use for. The door itself runs in the "C"
// locale, where every byte is one character.
bool locale_is_utf8() {
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "")) {
    const char *codeset = nl_langinfo(CODESET);
    utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  }
  setlocale(LC_CTYPE, "C");
  return utf8;
}

// The config file --config names: a regular file, read whole up to size bytes
// (a larger one gives size bytes, which the options take for too large); -2 for
// a file that is not a regular one (a FIFO is never waited on).
long read_config_file(const char *path, char *buffer, size_t size) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return -2;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      close(fd);
      errno = saved;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return static_cast<long>(got);
}

bool codepage_known(const char *name) {
  DbfCodepage codepage;
  return dbf_codepage_from_name(name, strlen(name), &codepage);
}

// Asks the caller's terminal what the command line, the drop file and the
// connection left open: the character set without --charset, the screen
// length when nothing gave one. A terminal that does not answer gets CP437
// (the terminals that answer nothing are the old CP437 ones, on a socket as on
// standard I/O) and 24 lines. What was found is noted for the log's line after
// Open.
//
// On a socket whose length nothing gave, the caller's telnet window is awaited
// in the same wait as the terminal's answers, and wins over the cursor's row.
//
// A caller who takes plain text is asked nothing, the questions being escape
// sequences: the character set is CP437 unless --charset named one, as for a
// terminal that does not answer; on a socket the telnet window still tells the
// length.
void ask_terminal(const HostOptions &options, bool on_socket, bool lines_open, bool plain) {
  if (plain) {
    if (options.charset_auto) host_set_charset(HOST_CHARSET_CP437);
    if (on_socket && lines_open) {
      uint16_t window = host_reported_lines(socket_host_window_rows(HOST_PROBE_WAIT_MS, true));
      host_set_caller_lines(window > 0 ? window : 24);
    }
    const HostCharset charset = options.charset_auto ? HOST_CHARSET_CP437 : options.charset;
    char line[160];
    snprintf(line, sizeof line, "Terminal: plain text (no ANSI), %s (%s)",
             charset == HOST_CHARSET_UTF8 ? "UTF-8" : "CP437",
             options.charset_auto ? "not asked" : "--charset");
    host_set_terminal_note(line);
    return;
  }
  HostProbe probe = {};
  probe.ask_charset = options.charset_auto;
  probe.ask_lines = lines_open;
  if (on_socket && lines_open) probe.also_awaited = socket_host_window_awaited;
  if (!probe.ask_charset && !probe.ask_lines) return;
  host_probe_terminal(&probe, HOST_PROBE_WAIT_MS);
  if (probe.also_awaited) {
    uint16_t window = host_reported_lines(socket_host_window_rows(0, true));
    if (window > 0) {
      host_set_caller_lines(window);
      probe.ask_lines = false;
      probe.lines = 0;
    }
  }
  HostCharset charset = options.charset;
  if (probe.ask_charset) {
    charset = probe.charset_answered ? probe.charset : HOST_CHARSET_CP437;
    host_set_charset(charset);
  }
  uint16_t lines = host_caller().screen_lines;
  if (probe.ask_lines) {
    lines = probe.lines > 0 ? probe.lines : 24;
    host_set_caller_lines(lines);
    if (probe.columns > 0 && host_caller().screen_columns == 0) host_set_caller_columns(probe.columns);
  }
  // A length nobody answered is 24, the VT100's that every screen of the door
  // is laid out for: the log is told of it only with the character set, or
  // when an answer came that could not be used.
  if (!probe.ask_charset && probe.lines == 0 && !probe.lines_unusable) return;
  char line[160];
  host_probe_describe(&probe, charset, lines, line, sizeof line);
  host_set_terminal_note(line);
}

}  // namespace

int main(int argc, char **argv) {
  HostEnvironment env = {getenv("USER"), terminal_rows(), false, codepage_known, read_config_file};
  static HostOptions options;
  char error[256];
  switch (host_options_parse(argc, argv, &env, &options, error, sizeof error)) {
    case HOST_OPTIONS_HELP: fputs(host_options_help(), stdout); return 0;
    case HOST_OPTIONS_VERSION: puts(HOST_VERSION_TEXT); return 0;
    case HOST_OPTIONS_ERROR: fprintf(stderr, "%s\n", error); return 2;
    case HOST_OPTIONS_BAD_CONFIG: {
      // The sysop looks for a door that would not start in the log too: the one
      // the command line or the file named, else the default.
      host_set_log(options.log_path, 0);
      const char prefix[] = "rowlex: ";
      bool prefixed = strncmp(error, prefix, sizeof prefix - 1) == 0;
      host_error_logged("%s", prefixed ? error + sizeof prefix - 1 : error);
      return 2;
    }
    case HOST_OPTIONS_RUN: break;
  }

  // From here on an error of the start may have to go to the log (where standard
  // error is the caller's screen).
  host_set_log(options.log_path, 0);
  static DropFile drop;
  bool have_drop = false;
  if (options.dropfile[0]) {
    char drop_error[512];
    if (dropfile_read(options.dropfile, options.real_name, &drop, drop_error, sizeof drop_error) !=
        DROPFILE_OK) {
      host_error("%s", drop_error);
      return 2;
    }
    host_options_apply_dropfile(&options, &drop);
    have_drop = true;
    host_set_log(options.log_path, drop.node);
  }
  bool on_socket = false;
  if (have_drop && !options.stdio) {
    switch (dropfile_link(&drop, telnet_link_is_socket(drop.comm_handle))) {
      case DROPFILE_LINK_STDIO: break;
      case DROPFILE_LINK_SOCKET:
        // The BBS's listening socket or a datagram socket carries no caller: the door
        // would take the absence of one for a hang-up and end at once, saying nothing.
        if (const char *what = telnet_link_not_a_connection(drop.comm_handle)) {
          host_error("%s: line 2: comm type 2 (telnet) but handle %ld is %s, not a caller's connection",
                     options.dropfile, static_cast<long>(drop.comm_handle), what);
          return 2;
        }
        on_socket = true;
        break;
      case DROPFILE_LINK_BAD_HANDLE:
        host_error("%s: line 2: comm type 2 (telnet) but handle %ld is not an open socket", options.dropfile,
                   static_cast<long>(drop.comm_handle));
        return 2;
    }
  }

  // A log that cannot be appended to costs the sysop the door's lines, not the
  // caller the door: said once here, then each line is tried again.
  int log_fd = host_log_open(options.log_path);
  if (log_fd < 0) {
    host_error("%s: cannot open for appending: %s; the door goes on without it", options.log_path,
               strerror(errno));
  } else {
    close(log_fd);
  }

  HostUser user{};
  snprintf(user.name, sizeof user.name, "%s", options.user);
  user.screen_lines = options.lines;
  host_set_caller(&user);
  HostConfig system{};
  snprintf(system.system_name, sizeof system.system_name, "%s", options.bbs);
  snprintf(system.sysop_name, sizeof system.sysop_name, "%s", options.sysop);
  host_set_system(&system);

  // Without a table path the door only prints its usage line: the terminal is
  // asked nothing, so that a pipe or a log gets that line alone.
  bool have_table = options.first_word < argc;
  if (!have_table && options.charset_auto && locale_is_utf8()) options.charset = HOST_CHARSET_UTF8;
  HostSettings settings = {options.charset, options.log_path, have_drop ? drop.node : 0u, 0};
  const bool plain = options.plain;
  if (on_socket) {
    // The caller left before the door came up: nothing to open, nothing to log.
    if (!socket_host_start(drop.comm_handle, &settings, options.raw_socket)) return 0;
    host_set_plain(plain);
    // The door's own terminal, if it has one, is not the caller's: without a
    // length from the command line or the drop file, the caller's telnet
    // window tells it, then 24.
    bool from_window = have_table && options.lines_source != HOST_LINES_OPTION &&
                       options.lines_source != HOST_LINES_DROPFILE;
    if (from_window) host_set_caller_lines(24);
    if (have_table) ask_terminal(options, true, from_window, plain);
  } else {
    tty_host_start(0, 1, &settings);
    host_set_plain(plain);
    // A length the command line or the drop file gave stays; one the terminal
    // gave follows it when it is resized.
    tty_host_follow_size(options.lines_source != HOST_LINES_OPTION &&
                         options.lines_source != HOST_LINES_DROPFILE);
    host_set_caller_columns(host_reported_columns(terminal_columns()));
    if (have_table) ask_terminal(options, false, options.lines_source == HOST_LINES_DEFAULT, plain);
  }
  host_start_limits(options.time_limit_ms, options.idle_seconds);

  // The door's words: the program name, then the path and the words after it.
  int first = options.first_word;
  argv[first - 1] = argv[0];
  host_exit(door_main(argc - first + 1, argv + first - 1, options.door));
}
