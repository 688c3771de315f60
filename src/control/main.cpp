// rowlex [host options] <path>filename [add] [edit] [del] [f]
// Wires the host to the module: options, caller data, the terminal, module_main.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "control/module.h"
#include "host/host.h"
#include "host/options.h"
#include "screen/host.h"

namespace {

int terminal_rows() {
  struct winsize size;
  for (int fd : {1, 0}) {
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  }
  return 0;
}

// The locale's character set decides only the default; the module itself runs
// in the "C" locale, where every byte is one character.
bool locale_is_utf8() {
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "")) {
    const char *codeset = nl_langinfo(CODESET);
    utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  }
  setlocale(LC_CTYPE, "C");
  return utf8;
}

}  // namespace

int main(int argc, char **argv) {
  HostEnvironment env = {getenv("USER"), terminal_rows(), locale_is_utf8()};
  static HostOptions options;
  char error[256];
  switch (host_options_parse(argc, argv, &env, &options, error, sizeof error)) {
    case HOST_OPTIONS_HELP:
      fputs(HOST_OPTIONS_HELP_TEXT, stdout);
      return 0;
    case HOST_OPTIONS_VERSION:
      puts(HOST_VERSION_TEXT);
      return 0;
    case HOST_OPTIONS_ERROR:
      fprintf(stderr, "%s\n", error);
      return 2;
    case HOST_OPTIONS_RUN:
      break;
  }

  snprintf(host_user.name, sizeof host_user.name, "%s", options.user);
  host_user.screen_lines = options.lines;
  host_user.flags = 0;
  snprintf(host_config.system_name, sizeof host_config.system_name, "%s", options.bbs);
  snprintf(host_config.sysop_name, sizeof host_config.sysop_name, "%s", options.sysop);

  HostSettings settings = {options.charset, options.log_path};
  tty_host_start(0, 1, &settings);

  // The module's words: the program name, then the path and the words after it.
  int first = options.first_word;
  argv[first - 1] = argv[0];
  host_exit(module_main(argc - first + 1, argv + first - 1));
}
