// The door's command line: the host options on getopt_long, the drop file's values
// merged in, the table path and the words after it left for the door.
#include "front/options.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "rowlex_version.h"
#include "table/text.h"

const char HOST_VERSION_TEXT[] = "rowlex " ROWLEX_VERSION;

const char HOST_OPTIONS_HELP_TEXT[] =
    "Usage: rowlex [options] <path>filename [add] [edit] [del] [f]\n"
    "Shows one dBASE or FoxPro table to a BBS caller; add, edit, del give those\n"
    "rights, f writes each search to the log.\n"
    "\n"
    "Options (before the table path):\n"
    "  --dropfile FILE  read the caller from DOOR32.SYS, DOOR.SYS, DORINFO*.DEF\n"
    "                   or CHAIN.TXT; a DOOR32.SYS socket is used (telnet)\n"
    "  --real-name      greet the caller by DOOR32.SYS's real name, not the alias\n"
    "  --stdio          stay on standard I/O even where DOOR32.SYS names a socket\n"
    "  --raw            DOOR32.SYS's socket is no telnet: nothing is negotiated\n"
    "  --user NAME      the caller's name (default: drop file, $USER, Sysop)\n"
    "  --lines N        screen length, 0 to 999 (default: drop file, terminal, 24)\n"
    "  --bbs NAME       the BBS's name (default: drop file, its software, Local BBS)\n"
    "  --sysop NAME     the sysop's name (default: drop file, else none named)\n"
    "  --time MINUTES   time left, such as 2.5; 0: none (default: drop file, none)\n"
    "  --idle SECONDS   leave a caller who types nothing this long, after a\n"
    "                   warning and 60 seconds more; 0 for never (default: 300)\n"
    "  --log FILE       the log to append to (default: rowlex.log)\n"
    "  --charset SET    utf8, cp437 or auto (default: auto, the terminal is asked)\n"
    "  --codepage NAME  the table's, such as 1252, 850, latin1, utf-8 (default:\n"
    "                   a .cpg file beside the table, its language byte, or 437)\n"
    "  --allow-stale-indexes  allow changes to tables other programs index\n"
    "  --help, --version  show this text, or the version\n";

namespace {

enum Option {
  OPT_USER = 1,
  OPT_LINES,
  OPT_BBS,
  OPT_SYSOP,
  OPT_LOG,
  OPT_CHARSET,
  OPT_CODEPAGE,
  OPT_DROPFILE,
  OPT_REAL_NAME,
  OPT_STDIO,
  OPT_RAW,
  OPT_TIME,
  OPT_IDLE,
  OPT_ALLOW_STALE_INDEXES,
  OPT_HELP,
  OPT_VERSION,
};

const struct option LONG_OPTIONS[] = {
    {"user", required_argument, nullptr, OPT_USER},
    {"lines", required_argument, nullptr, OPT_LINES},
    {"bbs", required_argument, nullptr, OPT_BBS},
    {"sysop", required_argument, nullptr, OPT_SYSOP},
    {"log", required_argument, nullptr, OPT_LOG},
    {"charset", required_argument, nullptr, OPT_CHARSET},
    {"codepage", required_argument, nullptr, OPT_CODEPAGE},
    {"dropfile", required_argument, nullptr, OPT_DROPFILE},
    {"real-name", no_argument, nullptr, OPT_REAL_NAME},
    {"stdio", no_argument, nullptr, OPT_STDIO},
    {"raw", no_argument, nullptr, OPT_RAW},
    {"time", required_argument, nullptr, OPT_TIME},
    {"idle", required_argument, nullptr, OPT_IDLE},
    {"allow-stale-indexes", no_argument, nullptr, OPT_ALLOW_STALE_INDEXES},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

const char *option_name(int value) {
  for (const struct option *o = LONG_OPTIONS; o->name; o++)
    if (o->val == value) return o->name;
  return nullptr;
}

// A word of the command line as an error shows it: control characters as '?',
// cut at 40 bytes, so the error stays one line.
void shown_word(char *out, size_t size, const char *word, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length && word[i] && n + 1 < size && n < 40; i++) {
    out[n++] = text_shown_byte(static_cast<uint8_t>(word[i]));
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

// A whole number of 0 to limit, digits only.
bool parse_count(const char *value, uint32_t limit, uint32_t *count) {
  size_t digits = 0;
  uint64_t number = text_decimal(value, SIZE_MAX, uint64_t{limit} + 1, &digits);
  if (digits == 0 || value[digits] || number > limit) return false;
  *count = static_cast<uint32_t>(number);
  return true;
}

bool parse_lines(const char *value, uint16_t *lines) {
  uint32_t count = 0;
  if (!parse_count(value, HOST_MAX_SCREEN_LINES, &count)) return false;
  *lines = static_cast<uint16_t>(count);
  return true;
}

// Minutes, whole or with a decimal fraction ("60", "2.5", "0.05"), into
// milliseconds. A time above 0 that comes to less than a millisecond is one.
bool parse_minutes(const char *value, uint64_t *ms) {
  const char *dot = strchr(value, '.');
  size_t whole_length = dot ? static_cast<size_t>(dot - value) : strlen(value);
  if (whole_length == 0 && (!dot || !dot[1])) return false;
  size_t digits = 0;
  uint64_t whole = text_decimal(value, whole_length, uint64_t{HOST_OPTIONS_MAX_MINUTES} + 1, &digits);
  if (digits != whole_length || whole > HOST_OPTIONS_MAX_MINUTES) return false;
  // The fraction to nine places; places beyond them cannot matter.
  uint64_t fraction = 0, scale = 1;
  bool nonzero = whole > 0;
  if (dot) {
    if (!dot[1]) return false;
    for (const char *p = dot + 1; *p; p++) {
      if (!text_is_digit(*p)) return false;
      if (*p != '0') nonzero = true;
      if (scale < 1000000000) {
        fraction = fraction * 10 + static_cast<uint64_t>(*p - '0');
        scale *= 10;
      }
    }
  }
  if (whole == HOST_OPTIONS_MAX_MINUTES && fraction > 0) return false;
  *ms = whole * 60000 + fraction * 60000 / scale;
  if (nonzero && *ms == 0) *ms = 1;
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

// The name of an option word ("--Lines=30" gives "Lines"), and its length.
size_t name_length_of(const char *word) {
  const char *equals = strchr(word + 2, '=');
  return equals ? static_cast<size_t>(equals - word - 2) : strlen(word + 2);
}

// A word as far as an error names it: an option up to its '=' (the value may be
// long or private), any other word whole.
size_t name_length_of_word(const char *word) {
  const char *equals = strchr(word, '=');
  return equals ? static_cast<size_t>(equals - word) : strlen(word);
}

// An option word with its name in lower case; the value after '=' as typed.
char *lower_name_copy(const char *word) {
  char *copy = strdup(word);
  if (!copy) return nullptr;
  size_t end = 2 + name_length_of(word);
  for (size_t i = 2; i < end; i++) {
    if (copy[i] >= 'A' && copy[i] <= 'Z') copy[i] = static_cast<char>(copy[i] - 'A' + 'a');
  }
  return copy;
}

// Takes the value of one option that getopt_long has found.
HostOptionsResult take_option(int option, const char *value, const HostEnvironment *env,
                              HostOptions *options, char *error, size_t error_size) {
  switch (option) {
    case OPT_USER:
      if (!copy_text(options->user, sizeof options->user, value))
        return fail_value(error, error_size, "user", value, "1 to 79 characters");
      options->user_given = true;
      break;
    case OPT_LINES:
      if (!parse_lines(value, &options->lines))
        return fail_value(error, error_size, "lines", value, "0 to 999");
      options->lines_source = HOST_LINES_OPTION;
      break;
    case OPT_BBS:
      if (!copy_text(options->bbs, sizeof options->bbs, value))
        return fail_value(error, error_size, "bbs", value, "1 to 79 characters");
      options->bbs_given = true;
      break;
    case OPT_SYSOP:
      if (!copy_text(options->sysop, sizeof options->sysop, value))
        return fail_value(error, error_size, "sysop", value, "1 to 79 characters");
      options->sysop_given = true;
      break;
    case OPT_LOG:
      if (!copy_text(options->log_path, sizeof options->log_path, value))
        return fail_value(error, error_size, "log", value, "a file name");
      break;
    case OPT_CHARSET:
      if (strcasecmp(value, "auto") == 0) {
        options->charset_auto = true;
        break;
      }
      if (!parse_charset(value, &options->charset))
        return fail_value(error, error_size, "charset", value, "utf8, cp437 or auto");
      options->charset_auto = false;
      break;
    case OPT_CODEPAGE:
      if ((env && env->codepage_known && !env->codepage_known(value)) ||
          !copy_text(options->codepage, sizeof options->codepage, value))
        return fail_value(error, error_size, "codepage", value, "a code page such as 1252, 850, latin1 or utf-8");
      break;
    case OPT_DROPFILE:
      if (!copy_text(options->dropfile, sizeof options->dropfile, value))
        return fail_value(error, error_size, "dropfile", value, "a file name");
      break;
    case OPT_REAL_NAME:
      options->real_name = true;
      break;
    case OPT_STDIO:
      options->stdio = true;
      break;
    case OPT_RAW:
      options->raw_socket = true;
      break;
    case OPT_ALLOW_STALE_INDEXES:
      options->allow_stale_indexes = true;
      break;
    case OPT_TIME:
      if (!parse_minutes(value, &options->time_limit_ms))
        return fail_value(error, error_size, "time", value, "minutes, such as 60 or 2.5");
      options->time_given = true;
      break;
    case OPT_IDLE: {
      uint32_t seconds = 0;
      if (!parse_count(value, HOST_OPTIONS_MAX_IDLE, &seconds))
        return fail_value(error, error_size, "idle", value, "0 to 86400 seconds");
      options->idle_seconds = seconds;
      break;
    }
  }
  return HOST_OPTIONS_RUN;
}

// The options as getopt_long sees them: a copy of argv whose option words have
// their names lower-cased just before getopt_long reads them.
struct Words {
  char **argv;
  char **owned;  // the lower-cased copies, to be freed
  int count;
};

bool words_init(Words *words, int argc, char *const *argv) {
  words->count = argc;
  words->argv = static_cast<char **>(calloc(static_cast<size_t>(argc) + 1, sizeof(char *)));
  words->owned = static_cast<char **>(calloc(static_cast<size_t>(argc) + 1, sizeof(char *)));
  if (!words->argv || !words->owned) return false;
  for (int i = 0; i < argc; i++) words->argv[i] = argv[i];
  return true;
}

void words_free(Words *words) {
  if (words->owned) {
    for (int i = 0; i < words->count; i++) free(words->owned[i]);
  }
  free(words->owned);
  free(words->argv);
}

HostOptionsResult parse_words(int argc, char *const *argv, const HostEnvironment *env,
                              HostOptions *options, char *error, size_t error_size, int *first_word) {
  Words words = {};
  if (!words_init(&words, argc, argv)) {
    words_free(&words);
    if (error_size > 0) snprintf(error, error_size, "rowlex: out of memory");
    return HOST_OPTIONS_ERROR;
  }
  HostOptionsResult result = HOST_OPTIONS_RUN;
  // getopt_long starts afresh (optind 0), prints nothing, and stops at the first
  // word that is no option ('+'); ':' tells a missing value from an unknown name.
  optind = 0;
  opterr = 0;
  int next = 1;
  for (;;) {
    if (next >= argc) break;
    const char *word = argv[next];
    // The door has no short options: a word with one dash is a mistyped option
    // ("-u"), not a table. A table whose name starts with '-' comes after "--".
    if (word[0] == '-' && word[1] != '-') {
      char shown[48];
      shown_word(shown, sizeof shown, word, strlen(word));
      if (error_size > 0) snprintf(error, error_size, "rowlex: unknown option '%s'", shown);
      result = HOST_OPTIONS_ERROR;
      break;
    }
    // The first word without dashes is the table path.
    if (word[0] != '-') break;
    if (word[2] == 0) {
      next++;
      break;
    }
    if (!words.owned[next]) {
      words.owned[next] = lower_name_copy(word);
      if (!words.owned[next]) {
        if (error_size > 0) snprintf(error, error_size, "rowlex: out of memory");
        result = HOST_OPTIONS_ERROR;
        break;
      }
      words.argv[next] = words.owned[next];
    }
    int index = -1;
    int found = getopt_long(argc, words.argv, "+:", LONG_OPTIONS, &index);
    next = optind;
    if (found == -1) break;

    // Only a name spelt out whole counts: getopt_long also takes a unique
    // beginning ("--us" for --user), which a sysop's typing error must not be.
    size_t typed = name_length_of(word);
    int value_of_match = found == '?' || found == ':' ? optopt : found;
    const char *matched = value_of_match > 0 ? option_name(value_of_match) : nullptr;
    char shown[48];
    shown_word(shown, sizeof shown, word + 2, typed);
    if (!matched || strlen(matched) != typed) {
      result = fail(error, error_size, "unknown option", shown);
      break;
    }
    if (found == ':') {
      result = fail(error, error_size, "missing value for option", matched);
      break;
    }
    if (found == '?') {
      result = fail(error, error_size, "no value allowed for option", matched);
      break;
    }
    if (found == OPT_HELP || found == OPT_VERSION) {
      if (result == HOST_OPTIONS_RUN) result = found == OPT_HELP ? HOST_OPTIONS_HELP : HOST_OPTIONS_VERSION;
      continue;
    }
    HostOptionsResult taken = take_option(found, optarg, env, options, error, error_size);
    if (taken == HOST_OPTIONS_ERROR) {
      result = taken;
      break;
    }
  }
  words_free(&words);
  *first_word = next < argc ? next : argc;
  return result;
}

}  // namespace

const struct option *const HOST_LONG_OPTIONS = LONG_OPTIONS;

HostOptionsResult host_options_parse(int argc, char *const *argv, const HostEnvironment *env,
                                     HostOptions *options, char *error, size_t error_size) {
  if (error_size > 0) error[0] = 0;
  memset(options, 0, sizeof *options);
  options->lines_source = HOST_LINES_DEFAULT;
  options->charset = env && env->utf8_locale ? HOST_CHARSET_UTF8 : HOST_CHARSET_CP437;
  options->charset_auto = true;
  options->idle_seconds = HOST_OPTIONS_DEFAULT_IDLE;
  copy_text(options->log_path, sizeof options->log_path, "rowlex.log");

  HostOptionsResult result = parse_words(argc, argv, env, options, error, error_size,
                                         &options->first_word);
  if (result == HOST_OPTIONS_ERROR) return result;
  // The words after the path are the rights words, none of which starts with a
  // dash: such a word is an option put after the path, which would otherwise be
  // lost (and its value taken for a rights word).
  for (int i = options->first_word + 1; i < argc; i++) {
    if (argv[i][0] != '-') continue;
    char shown[48];
    shown_word(shown, sizeof shown, argv[i], name_length_of_word(argv[i]));
    if (error_size > 0) {
      snprintf(error, error_size, "rowlex: option '%s' after the table path (options come first)",
               shown);
    }
    return HOST_OPTIONS_ERROR;
  }

  if (!options->user_given) {
    const char *user = env && env->user ? env->user : nullptr;
    if (!user || !copy_text(options->user, sizeof options->user, user)) {
      copy_text(options->user, sizeof options->user, "Sysop");
    }
  }
  if (options->lines_source != HOST_LINES_OPTION) {
    uint16_t rows = host_reported_lines(env ? env->terminal_rows : 0);
    if (rows > 0) {
      options->lines = rows;
      options->lines_source = HOST_LINES_TERMINAL;
    } else {
      options->lines = 24;
    }
  }
  if (!options->bbs_given) copy_text(options->bbs, sizeof options->bbs, "Local BBS");
  return result;
}

void host_options_apply_dropfile(HostOptions *options, const DropFile *drop) {
  if (!options->user_given && drop->caller_name[0]) {
    copy_text(options->user, sizeof options->user, drop->caller_name);
  }
  // The BBS's name, else the name of the BBS software (DOOR32.SYS line 4).
  if (!options->bbs_given && (drop->bbs_name[0] || drop->software[0])) {
    copy_text(options->bbs, sizeof options->bbs,
              drop->bbs_name[0] ? drop->bbs_name : drop->software);
  }
  if (!options->sysop_given && drop->sysop_name[0]) {
    copy_text(options->sysop, sizeof options->sysop, drop->sysop_name);
  }
  if (options->lines_source != HOST_LINES_OPTION && drop->screen_lines > 0) {
    options->lines = drop->screen_lines;
    options->lines_source = HOST_LINES_DROPFILE;
  }
  if (!options->time_given) {
    options->time_limit_ms = drop->time_left > 0 ? static_cast<uint64_t>(drop->time_left) * 1000 : 0;
  }
}
