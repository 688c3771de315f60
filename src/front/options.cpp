// The door's command line: the host options on getopt_long, the drop file's values
// merged in, the table path and the words after it left for the door.
#include "front/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "rowlex_version.h"
#include "table/text.h"

const char HOST_VERSION_TEXT[] = "rowlex " ROWLEX_VERSION;

namespace {

const char USAGE_TEXT[] =
    "Usage: rowlex [options] <path>filename [add] [edit] [del] [f]\n"
    "Shows one dBASE or FoxPro table to a BBS caller; add, edit, del give those\n"
    "rights, f writes each search to the log. Options (before the table path):\n";

// A word of the command line as an error shows it: control characters as '?',
// cut at 40 bytes (or at most), so the error stays one line.
void shown_word(char *out, size_t size, const char *word, size_t length, size_t most = 40) {
  size_t n = 0;
  for (size_t i = 0; i < length && word[i] && n + 1 < size && n < most; i++) {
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

// Each option's own function: it takes the value into its place.

bool take_user(const char *value, const HostEnvironment *, HostOptions *options) {
  options->user_given = true;
  return copy_text(options->user, sizeof options->user, value);
}

bool take_lines(const char *value, const HostEnvironment *, HostOptions *options) {
  options->lines_source = HOST_LINES_OPTION;
  return parse_lines(value, &options->lines);
}

bool take_bbs(const char *value, const HostEnvironment *, HostOptions *options) {
  options->bbs_given = true;
  return copy_text(options->bbs, sizeof options->bbs, value);
}

bool take_sysop(const char *value, const HostEnvironment *, HostOptions *options) {
  options->sysop_given = true;
  return copy_text(options->sysop, sizeof options->sysop, value);
}

bool take_log(const char *value, const HostEnvironment *, HostOptions *options) {
  return copy_text(options->log_path, sizeof options->log_path, value);
}

bool take_charset(const char *value, const HostEnvironment *, HostOptions *options) {
  if (strcasecmp(value, "auto") == 0) {
    options->charset_auto = true;
    return true;
  }
  if (!parse_charset(value, &options->charset)) return false;
  options->charset_auto = false;
  return true;
}

bool take_codepage(const char *value, const HostEnvironment *env, HostOptions *options) {
  if (env && env->codepage_known && !env->codepage_known(value)) return false;
  return copy_text(options->door.codepage, sizeof options->door.codepage, value);
}

bool take_dropfile(const char *value, const HostEnvironment *, HostOptions *options) {
  return copy_text(options->dropfile, sizeof options->dropfile, value);
}

bool take_real_name(const char *, const HostEnvironment *, HostOptions *options) {
  options->real_name = true;
  return true;
}

bool take_stdio(const char *, const HostEnvironment *, HostOptions *options) {
  options->stdio = true;
  return true;
}

bool take_raw(const char *, const HostEnvironment *, HostOptions *options) {
  options->raw_socket = true;
  return true;
}

bool take_plain(const char *, const HostEnvironment *, HostOptions *options) {
  options->plain = true;
  return true;
}

bool take_allow_stale_indexes(const char *, const HostEnvironment *, HostOptions *options) {
  options->door.allow_stale_indexes = true;
  return true;
}

bool take_time(const char *value, const HostEnvironment *, HostOptions *options) {
  options->time_given = true;
  return parse_minutes(value, &options->time_limit_ms);
}

bool take_idle(const char *value, const HostEnvironment *, HostOptions *options) {
  return parse_count(value, HOST_OPTIONS_MAX_IDLE, &options->idle_seconds);
}

// A least security level for a right: 1 to the highest a drop file gives.
bool take_least_level(const char *value, DoorRight right, HostOptions *options) {
  uint32_t level = 0;
  if (!parse_count(value, DROPFILE_MAX_SECURITY_LEVEL, &level) || level == 0) return false;
  options->door.least_level[right] = level;
  return true;
}

bool take_add_level(const char *value, const HostEnvironment *, HostOptions *options) {
  return take_least_level(value, DOOR_RIGHT_ADD, options);
}

bool take_edit_level(const char *value, const HostEnvironment *, HostOptions *options) {
  return take_least_level(value, DOOR_RIGHT_EDIT, options);
}

bool take_del_level(const char *value, const HostEnvironment *, HostOptions *options) {
  return take_least_level(value, DOOR_RIGHT_DEL, options);
}

bool take_find_log_level(const char *value, const HostEnvironment *, HostOptions *options) {
  return take_least_level(value, DOOR_RIGHT_FIND_LOG, options);
}

bool take_config(const char *value, const HostEnvironment *, HostOptions *options) {
  return copy_text(options->config, sizeof options->config, value);
}

bool take_help(const char *, const HostEnvironment *, HostOptions *options) {
  if (options->shows == HOST_OPTIONS_RUN) options->shows = HOST_OPTIONS_HELP;
  return true;
}

bool take_version(const char *, const HostEnvironment *, HostOptions *options) {
  if (options->shows == HOST_OPTIONS_RUN) options->shows = HOST_OPTIONS_VERSION;
  return true;
}

}  // namespace

// The options, in --help's order: adding one is a row here and its take function.
const HostOption OPTIONS[] = {
    {"config", "FILE", "read options from FILE (name = value); the command line wins", take_config,
     "a file name", HOST_OPTION_START},
    {"dropfile", "FILE", "caller from DOOR32.SYS, DOOR.SYS, DORINFO*.DEF or CHAIN.TXT", take_dropfile,
     "a file name", HOST_OPTION_HOST},
    {"real-name", nullptr, "greet the caller by DOOR32.SYS's real name, not the alias", take_real_name,
     nullptr, HOST_OPTION_HOST},
    {"stdio", nullptr, "stay on standard I/O even where DOOR32.SYS names a socket", take_stdio, nullptr,
     HOST_OPTION_HOST},
    {"raw", nullptr, "DOOR32.SYS's socket is no telnet: nothing is negotiated", take_raw, nullptr,
     HOST_OPTION_HOST},
    {"user", "NAME", "the caller's name (default: drop file, $USER, Sysop)", take_user, "1 to 79 characters",
     HOST_OPTION_HOST},
    {"lines", "N", "screen length, 0 to 999 (default: drop file, terminal, 24)", take_lines, "0 to 999",
     HOST_OPTION_HOST},
    {"bbs", "NAME", "the BBS's name (default: drop file, its software, Local BBS)", take_bbs,
     "1 to 79 characters", HOST_OPTION_HOST},
    {"sysop", "NAME", "the sysop's name (default: drop file, else none named)", take_sysop,
     "1 to 79 characters", HOST_OPTION_HOST},
    {"time", "MINUTES", "time left, such as 2.5; 0: none (default: drop file, none)", take_time,
     "minutes, such as 60 or 2.5", HOST_OPTION_HOST},
    {"idle", "SECONDS", "leave an idle caller, warned first; 0: never (default: 300)", take_idle,
     "0 to 86400 seconds", HOST_OPTION_HOST},
    {"log", "FILE", "the log to append to (default: rowlex.log)", take_log, "a file name", HOST_OPTION_HOST},
    {"charset", "SET", "utf8, cp437 or auto (default: auto, the terminal is asked)", take_charset,
     "utf8, cp437 or auto", HOST_OPTION_HOST},
    {"plain", nullptr, "plain text, no ANSI codes (default: as the drop file says)", take_plain, nullptr,
     HOST_OPTION_HOST},
    {"codepage", "NAME", "the table's: 1252, latin1, ... (default: .cpg, header, 437)", take_codepage,
     "a code page such as 1252, 850, latin1 or utf-8", HOST_OPTION_DOOR},
    {"allow-stale-indexes", nullptr, "allow changes to tables other programs index", take_allow_stale_indexes,
     nullptr, HOST_OPTION_DOOR},
    {"add-level", "N", "least drop-file security level for add, edit", take_add_level, "1 to 65535",
     HOST_OPTION_DOOR},
    {"edit-level", "N", nullptr, take_edit_level, "1 to 65535", HOST_OPTION_DOOR},
    {"del-level", "N", "for del, for f (default: door words only)", take_del_level, "1 to 65535",
     HOST_OPTION_DOOR},
    {"find-log-level", "N", nullptr, take_find_log_level, "1 to 65535", HOST_OPTION_DOOR},
    {"help", nullptr, "show this text, or the version", take_help, nullptr, HOST_OPTION_START},
    {"version", nullptr, nullptr, take_version, nullptr, HOST_OPTION_START},
};

const size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];
static_assert(sizeof OPTIONS / sizeof OPTIONS[0] <= 64, "HostOptions::given_rows has a bit per row");

namespace {

// getopt_long's value for a row: above every byte, so that none is taken for
// its '?' and ':'.
constexpr int ROW_VALUE = 256;

// getopt_long's table, made from OPTIONS and ended by a null name.
const struct option *long_options() {
  static struct option table[sizeof OPTIONS / sizeof OPTIONS[0] + 1];
  if (!table[0].name) {
    for (size_t i = 0; i < OPTION_COUNT; i++) {
      table[i] = {OPTIONS[i].name, OPTIONS[i].argument ? required_argument : no_argument, nullptr,
                  ROW_VALUE + static_cast<int>(i)};
    }
  }
  return table;
}

// Appends to text, which holds *at bytes of size; what does not fit is cut.
__attribute__((format(printf, 4, 5))) void append(char *text, size_t size, size_t *at, const char *format,
                                                  ...) {
  if (*at + 1 >= size) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text + *at, size - *at, format, args);
  va_end(args);
  if (n > 0) *at = *at + size_t(n) < size ? *at + size_t(n) : size - 1;
}

const HostOption *row_of(int value) {
  if (value < ROW_VALUE || static_cast<size_t>(value - ROW_VALUE) >= OPTION_COUNT) return nullptr;
  return &OPTIONS[value - ROW_VALUE];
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

HostOptionsResult parse_words(int argc, char *const *argv, const HostEnvironment *env, HostOptions *options,
                              char *error, size_t error_size, int *first_word) {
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
    int found = getopt_long(argc, words.argv, "+:", long_options(), &index);
    next = optind;
    if (found == -1) break;

    // Only a name spelt out whole counts: getopt_long also takes a unique
    // beginning ("--us" for --user), which a sysop's typing error must not be.
    size_t typed = name_length_of(word);
    int value_of_match = found == '?' || found == ':' ? optopt : found;
    const HostOption *row = row_of(value_of_match);
    const char *matched = row ? row->name : nullptr;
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
    if (!row->take(row->argument ? optarg : nullptr, env, options)) {
      result = fail_value(error, error_size, row->name, optarg, row->expected);
      break;
    }
    options->given_rows |= uint64_t{1} << (row - OPTIONS);
  }
  if (result == HOST_OPTIONS_RUN) result = options->shows;
  words_free(&words);
  *first_word = next < argc ? next : argc;
  return result;
}

// The config file's lines: what is wrong with the first bad one goes to error.
struct ConfigRead {
  const char *path;
  const HostEnvironment *env;
  HostOptions *options;
  char *error;
  size_t error_size;
  bool bad;
};

__attribute__((format(printf, 3, 4))) void config_fail(ConfigRead *c, unsigned line, const char *format,
                                                       ...) {
  if (c->bad || c->error_size == 0) return;
  c->bad = true;
  char shown_path[104];
  shown_word(shown_path, sizeof shown_path, c->path, strlen(c->path), 100);
  char reason[160];
  va_list args;
  va_start(args, format);
  vsnprintf(reason, sizeof reason, format, args);
  va_end(args);
  if (line > 0)
    snprintf(c->error, c->error_size, "rowlex: %s: line %u: %s", shown_path, line, reason);
  else
    snprintf(c->error, c->error_size, "rowlex: %s: %s", shown_path, reason);
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

// The text from start to end without blanks around it, as a string in out.
bool trimmed_copy(const char *start, const char *end, char *out, size_t size) {
  while (start < end && is_blank(*start)) start++;
  while (end > start && is_blank(end[-1])) end--;
  size_t length = static_cast<size_t>(end - start);
  if (length >= size) return false;
  memcpy(out, start, length);
  out[length] = 0;
  return true;
}

const HostOption *row_named(const char *name) {
  for (size_t i = 0; i < OPTION_COUNT; i++)
    if (strcasecmp(OPTIONS[i].name, name) == 0) return &OPTIONS[i];
  return nullptr;
}

// One line of the config file ("name = value"), its number given.
void config_line(ConfigRead *c, unsigned number, const char *start, const char *end) {
  const char *first = start;
  while (first < end && is_blank(*first)) first++;
  if (first == end || *first == '#') return;
  if (memchr(start, 0, static_cast<size_t>(end - start))) {
    config_fail(c, number, "a NUL byte: this is no text");
    return;
  }
  const char *equals = static_cast<const char *>(memchr(start, '=', static_cast<size_t>(end - start)));
  if (!equals) {
    config_fail(c, number, "no '=' (each line is name = value)");
    return;
  }
  char name[48], value[HOST_OPTIONS_PATH_SIZE + 8];
  char shown[48];
  if (!trimmed_copy(start, equals, name, sizeof name)) {
    shown_word(shown, sizeof shown, first, static_cast<size_t>(equals - first));
    config_fail(c, number, "unknown option '%s'", shown);
    return;
  }
  const HostOption *row = row_named(name);
  shown_word(shown, sizeof shown, name, strlen(name));
  if (!row) {
    config_fail(c, number, "unknown option '%s'", shown);
    return;
  }
  if (row->part == HOST_OPTION_START) {
    config_fail(c, number, "'%s' is taken on the command line only", row->name);
    return;
  }
  if (!trimmed_copy(equals + 1, end, value, sizeof value)) {
    config_fail(c, number, "the value for %s is too long", row->name);
    return;
  }
  // The command line's value stands; the file's is still checked.
  static HostOptions unused;
  bool given = c->options->given_rows & (uint64_t{1} << (row - OPTIONS));
  if (given) unused = *c->options;
  HostOptions *into = given ? &unused : c->options;
  bool taken = true;
  if (!row->argument) {
    if (strcasecmp(value, "yes") == 0)
      taken = row->take(nullptr, c->env, into);
    else
      taken = strcasecmp(value, "no") == 0;
  } else {
    taken = row->take(value, c->env, into);
  }
  if (!taken) {
    shown_word(shown, sizeof shown, value, strlen(value));
    config_fail(c, number, "bad value '%s' for %s (%s)", shown, row->name,
                row->argument ? row->expected : "yes or no");
  }
}

// Reads the config file and takes its lines. Every line is read even after a
// bad one, so that the log the file names hears of it.
HostOptionsResult read_config(const HostEnvironment *env, HostOptions *options, char *error,
                              size_t error_size) {
  ConfigRead c{options->config, env, options, error, error_size, false};
  static char text[HOST_CONFIG_MAX_BYTES + 1];
  long length = env && env->read_file ? env->read_file(options->config, text, sizeof text) : -1;
  if (length == -2) {
    config_fail(&c, 0, "not a regular file");
    return HOST_OPTIONS_BAD_CONFIG;
  }
  if (length < 0) {
    config_fail(&c, 0, "cannot read: %s", env && env->read_file ? strerror(errno) : "no files here");
    return HOST_OPTIONS_BAD_CONFIG;
  }
  if (static_cast<size_t>(length) > HOST_CONFIG_MAX_BYTES) {
    config_fail(&c, 0, "more than %zu bytes: no config file", HOST_CONFIG_MAX_BYTES);
    return HOST_OPTIONS_BAD_CONFIG;
  }
  const char *at = text, *end = text + length;
  for (unsigned number = 1; at < end; number++) {
    const char *line_end = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)));
    if (!line_end) line_end = end;
    config_line(&c, number, at, line_end);
    at = line_end + 1;
  }
  return c.bad ? HOST_OPTIONS_BAD_CONFIG : HOST_OPTIONS_RUN;
}

}  // namespace

const char *host_options_help() {
  // The usage, then a line per row: its name and value, its words from column 19
  // (two blanks after a longer name); a row without words of its own shares the
  // line of the row before.
  static char text[4096];
  if (text[0]) return text;
  size_t at = 0;
  append(text, sizeof text, &at, "%s", USAGE_TEXT);
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    const HostOption &row = OPTIONS[i];
    char names[96];
    size_t used = 0;
    append(names, sizeof names, &used, "--%s%s%s", row.name, row.argument ? " " : "",
           row.argument ? row.argument : "");
    for (; i + 1 < OPTION_COUNT && !OPTIONS[i + 1].help; i++) {
      const HostOption &next = OPTIONS[i + 1];
      append(names, sizeof names, &used, ", --%s%s%s", next.name, next.argument ? " " : "",
             next.argument ? next.argument : "");
    }
    append(text, sizeof text, &at, "  %-*s", used <= 15 ? 17 : int(used) + 2, names);
    for (const char *line = row.help; *line;) {
      const char *end = strchr(line, '\n');
      int length = end ? int(end - line) : int(strlen(line));
      append(text, sizeof text, &at, "%.*s\n", length, line);
      line += length;
      if (*line) {
        line++;
        append(text, sizeof text, &at, "%19s", "");
      }
    }
  }
  return text;
}

HostOptionsResult host_options_parse(int argc, char *const *argv, const HostEnvironment *env,
                                     HostOptions *options, char *error, size_t error_size) {
  if (error_size > 0) error[0] = 0;
  memset(options, 0, sizeof *options);
  options->lines_source = HOST_LINES_DEFAULT;
  options->charset = env && env->utf8_locale ? HOST_CHARSET_UTF8 : HOST_CHARSET_CP437;
  options->charset_auto = true;
  options->idle_seconds = HOST_OPTIONS_DEFAULT_IDLE;
  copy_text(options->log_path, sizeof options->log_path, "rowlex.log");

  HostOptionsResult result = parse_words(argc, argv, env, options, error, error_size, &options->first_word);
  if (result == HOST_OPTIONS_ERROR) return result;
  if (result == HOST_OPTIONS_RUN && options->config[0]) {
    result = read_config(env, options, error, error_size);
    if (result == HOST_OPTIONS_BAD_CONFIG) return result;
  }
  // The words after the path are the rights words, none of which starts with a
  // dash: such a word is an option put after the path, which would otherwise be
  // lost (and its value taken for a rights word).
  for (int i = options->first_word + 1; i < argc; i++) {
    if (argv[i][0] != '-') continue;
    char shown[48];
    shown_word(shown, sizeof shown, argv[i], name_length_of_word(argv[i]));
    if (error_size > 0) {
      snprintf(error, error_size, "rowlex: option '%s' after the table path (options come first)", shown);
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
    copy_text(options->bbs, sizeof options->bbs, drop->bbs_name[0] ? drop->bbs_name : drop->software);
  }
  if (!options->sysop_given && drop->sysop_name[0]) {
    copy_text(options->sysop, sizeof options->sysop, drop->sysop_name);
  }
  if (options->lines_source != HOST_LINES_OPTION && drop->screen_lines > 0) {
    options->lines = drop->screen_lines;
    options->lines_source = HOST_LINES_DROPFILE;
  }
  if (drop->security_level >= 0) {
    options->door.has_level = true;
    options->door.security_level = static_cast<uint32_t>(drop->security_level);
  }
  if (!options->time_given) {
    options->time_limit_ms = drop->time_left > 0 ? static_cast<uint64_t>(drop->time_left) * 1000 : 0;
  }
  if (drop->no_ansi) options->plain = true;
}
