#include "host/options.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

const char HOST_VERSION_TEXT[] = "rowlex 1.1.0";

const char HOST_OPTIONS_HELP_TEXT[] =
    "Usage: rowlex [options] <path>filename [add] [edit] [del] [f]\n"
    "Shows one dBASE III table to a BBS caller. The words add, edit and del give\n"
    "the caller those rights; f writes each search to the log.\n"
    "\n"
    "Options (before the table path):\n"
    "  --user NAME      the caller's name (default: $USER, else Sysop)\n"
    "  --lines N        the caller's screen length, 0 to 999\n"
    "                   (default: the terminal's rows, else 24)\n"
    "  --bbs NAME       the BBS's name (default: Local BBS)\n"
    "  --sysop NAME     the sysop's name (default: the caller's name)\n"
    "  --log FILE       the log to append to (default: rowlex.log)\n"
    "  --charset SET    utf8 or cp437: how CP437 text reaches the terminal\n"
    "                   (default: utf8 in a UTF-8 locale, else cp437)\n"
    "  --help           show this text\n"
    "  --version        show the version\n";

namespace {

enum Option { OPT_USER, OPT_LINES, OPT_BBS, OPT_SYSOP, OPT_LOG, OPT_CHARSET, OPT_HELP, OPT_VERSION };

struct OptionName {
  const char *name;
  Option option;
  bool takes_value;
};

const OptionName OPTIONS[] = {
    {"user", OPT_USER, true},   {"lines", OPT_LINES, true},     {"bbs", OPT_BBS, true},
    {"sysop", OPT_SYSOP, true}, {"log", OPT_LOG, true},         {"charset", OPT_CHARSET, true},
    {"help", OPT_HELP, false},  {"version", OPT_VERSION, false},
};

// A word of the command line as an error shows it: control characters as '?',
// cut at 40 bytes, so the error stays one line.
void shown_word(char *out, size_t size, const char *word, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length && word[i] && n + 1 < size && n < 40; i++) {
    unsigned char ch = static_cast<unsigned char>(word[i]);
    out[n++] = ch < 0x20 || ch == 0x7F ? '?' : static_cast<char>(ch);
  }
  out[n] = 0;
}

HostOptionsResult fail(char *error, size_t error_size, const char *what, const char *option) {
  if (error_size > 0) snprintf(error, error_size, "rowlex: %s '--%s'", what, option);
  return HOST_OPTIONS_ERROR;
}

HostOptionsResult fail_value(char *error, size_t error_size, const char *option, const char *value,
                             const char *expected) {
  char shown[48];
  shown_word(shown, sizeof shown, value, strlen(value));
  if (error_size > 0) {
    snprintf(error, error_size, "rowlex: bad value '%s' for --%s (%s)", shown, option, expected);
  }
  return HOST_OPTIONS_ERROR;
}

// Copies a name value; false when it is empty or does not fit.
bool copy_text(char *to, size_t size, const char *value) {
  size_t length = strlen(value);
  if (length == 0 || length >= size) return false;
  memcpy(to, value, length + 1);
  return true;
}

bool parse_lines(const char *value, uint16_t *lines) {
  if (!*value || strlen(value) > 3) return false;
  int number = 0;
  for (const char *p = value; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
  }
  *lines = static_cast<uint16_t>(number);
  return true;
}

bool parse_charset(const char *value, HostCharset *charset) {
  if (strcasecmp(value, "utf8") == 0 || strcasecmp(value, "utf-8") == 0) {
    *charset = HOST_CHARSET_UTF8;
  } else if (strcasecmp(value, "cp437") == 0) {
    *charset = HOST_CHARSET_CP437;
  } else {
    return false;
  }
  return true;
}

}  // namespace

HostOptionsResult host_options_parse(int argc, char *const *argv, const HostEnvironment *env,
                                     HostOptions *options, char *error, size_t error_size) {
  if (error_size > 0) error[0] = 0;
  bool user_set = false, lines_set = false, bbs_set = false, sysop_set = false, log_set = false,
       charset_set = false;
  HostOptionsResult result = HOST_OPTIONS_RUN;
  int i = 1;
  for (; i < argc; i++) {
    const char *word = argv[i];
    if (strncmp(word, "--", 2) != 0) break;
    if (word[2] == 0) {
      i++;
      break;
    }
    const char *name = word + 2;
    const char *equals = strchr(name, '=');
    size_t name_length = equals ? static_cast<size_t>(equals - name) : strlen(name);
    const OptionName *found = nullptr;
    for (const OptionName &candidate : OPTIONS) {
      if (strlen(candidate.name) == name_length && strncasecmp(candidate.name, name, name_length) == 0) {
        found = &candidate;
      }
    }
    char shown[48];
    shown_word(shown, sizeof shown, name, name_length);
    if (!found) return fail(error, error_size, "unknown option", shown);
    const char *value = nullptr;
    if (found->takes_value) {
      if (equals) {
        value = equals + 1;
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return fail(error, error_size, "missing value for option", found->name);
      }
    } else if (equals) {
      return fail(error, error_size, "no value allowed for option", found->name);
    }
    switch (found->option) {
      case OPT_USER:
        if (!copy_text(options->user, sizeof options->user, value)) {
          return fail_value(error, error_size, "user", value, "1 to 79 characters");
        }
        user_set = true;
        break;
      case OPT_LINES:
        if (!parse_lines(value, &options->lines)) {
          return fail_value(error, error_size, "lines", value, "0 to 999");
        }
        lines_set = true;
        break;
      case OPT_BBS:
        if (!copy_text(options->bbs, sizeof options->bbs, value)) {
          return fail_value(error, error_size, "bbs", value, "1 to 79 characters");
        }
        bbs_set = true;
        break;
      case OPT_SYSOP:
        if (!copy_text(options->sysop, sizeof options->sysop, value)) {
          return fail_value(error, error_size, "sysop", value, "1 to 79 characters");
        }
        sysop_set = true;
        break;
      case OPT_LOG:
        if (!copy_text(options->log_path, sizeof options->log_path, value)) {
          return fail_value(error, error_size, "log", value, "a file name");
        }
        log_set = true;
        break;
      case OPT_CHARSET:
        if (!parse_charset(value, &options->charset)) {
          return fail_value(error, error_size, "charset", value, "utf8 or cp437");
        }
        charset_set = true;
        break;
      case OPT_HELP:
        if (result == HOST_OPTIONS_RUN) result = HOST_OPTIONS_HELP;
        break;
      case OPT_VERSION:
        if (result == HOST_OPTIONS_RUN) result = HOST_OPTIONS_VERSION;
        break;
    }
  }
  options->first_word = i < argc ? i : argc;

  if (!user_set) {
    const char *user = env && env->user ? env->user : nullptr;
    if (!user || !copy_text(options->user, sizeof options->user, user)) {
      copy_text(options->user, sizeof options->user, "Sysop");
    }
  }
  if (!lines_set) {
    int rows = env ? env->terminal_rows : 0;
    options->lines = rows > 0 && rows <= HOST_OPTIONS_MAX_LINES ? static_cast<uint16_t>(rows) : 24;
  }
  if (!bbs_set) copy_text(options->bbs, sizeof options->bbs, "Local BBS");
  if (!sysop_set) copy_text(options->sysop, sizeof options->sysop, options->user);
  if (!log_set) copy_text(options->log_path, sizeof options->log_path, "rowlex.log");
  if (!charset_set) options->charset = env && env->utf8_locale ? HOST_CHARSET_UTF8 : HOST_CHARSET_CP437;
  return result;
}
