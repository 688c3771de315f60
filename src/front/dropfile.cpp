// Reading the drop files BBS packages write for a door: pure parsing of the text,
// with the one file read apart.
#include "front/dropfile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "table/text.h"

namespace {

// The highest line any format is read from (DOOR.SYS line 36); lines past it are
// counted but not kept.
constexpr unsigned KEPT_LINES = 40;

struct Line {
  const char *text;
  size_t length;
};

struct Lines {
  Line line[KEPT_LINES + 1];  // line[1] is the first line
  unsigned count;
};

// What a parse needs to know to word its errors.
struct Parse {
  const char *path;
  const Lines *lines;
  char *error;
  size_t error_size;
};

__attribute__((format(printf, 2, 3))) void fail(const Parse &p, const char *format, ...) {
  if (p.error == nullptr || p.error_size == 0) return;
  int used = snprintf(p.error, p.error_size, "%s: ", p.path);
  if (used < 0 || static_cast<size_t>(used) >= p.error_size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(p.error + used, p.error_size - used, format, args);
  va_end(args);
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

char upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool same_text(const char *a, size_t a_length, const char *b) {
  size_t b_length = strlen(b);
  if (a_length != b_length) return false;
  for (size_t i = 0; i < a_length; i++)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Splits the file into lines: LF ends a line, a CR before it is dropped, a last
// line without LF still counts. DOS editors and BBS packages of that lineage end
// text files with ^Z; a run of them at the very end is not content.
void split_lines(const char *bytes, size_t size, Lines *lines) {
  while (size > 0 && bytes[size - 1] == '\x1a') size--;
  lines->count = 0;
  size_t start = 0;
  while (start < size) {
    const void *lf = memchr(bytes + start, '\n', size - start);
    size_t end = lf ? static_cast<size_t>(static_cast<const char *>(lf) - bytes) : size;
    size_t length = end - start;
    if (length > 0 && bytes[start + length - 1] == '\r') length--;
    lines->count++;
    if (lines->count <= KEPT_LINES) lines->line[lines->count] = Line{bytes + start, length};
    start = end + 1;
  }
}

// The line without surrounding blanks.
Line trimmed(const Line &line) {
  const char *text = line.text;
  size_t length = line.length;
  while (length > 0 && is_blank(*text)) {
    text++;
    length--;
  }
  while (length > 0 && is_blank(text[length - 1])) length--;
  return Line{text, length};
}

Line line_at(const Parse &p, unsigned number) {
  if (number > p.lines->count || number > KEPT_LINES) return Line{"", 0};
  return trimmed(p.lines->line[number]);
}

// Copies text into a field, cut to fit; a NUL inside the text ends it there.
void copy_text(char *field, const Line &line) {
  size_t length = line.length < DROPFILE_TEXT_SIZE - 1 ? line.length : DROPFILE_TEXT_SIZE - 1;
  memcpy(field, line.text, length);
  field[length] = '\0';
}

// A text line of the file; "N/A", which some BBS packages write where they
// have no name (ENiGMA½ for the sysop), is none.
Line text_at(const Parse &p, unsigned number) {
  Line line = line_at(p, number);
  if (line.length == 3 && upper(line.text[0]) == 'N' && line.text[1] == '/' && upper(line.text[2]) == 'A')
    return Line{"", 0};
  return line;
}

void copy_line(const Parse &p, unsigned number, char *field) { copy_text(field, text_at(p, number)); }

// Two lines joined by one space; a blank part adds nothing. Cut to fit.
void join_lines(const Parse &p, unsigned first, unsigned second, char *field) {
  const Line parts[2] = {text_at(p, first), text_at(p, second)};
  char joined[2 * DROPFILE_TEXT_SIZE];
  size_t length = 0;
  for (const Line &part : parts) {
    // A name ends at a NUL, so a part that starts with one adds nothing.
    size_t part_length = strnlen(part.text, part.length);
    if (part_length == 0) continue;
    if (length > 0) joined[length++] = ' ';
    size_t take = part_length < DROPFILE_TEXT_SIZE - 1 ? part_length : DROPFILE_TEXT_SIZE - 1;
    memcpy(joined + length, part.text, take);
    length += take;
  }
  copy_text(field, Line{joined, length});
}

enum CountRead : uint8_t { COUNT_OK, COUNT_NOT_A_NUMBER, COUNT_OUT_OF_RANGE };

// A whole number of 0 to limit, digits only after trimming. allow_fraction lets
// a decimal part follow ("2225.78", as WWIV writes its seconds); it is dropped.
// A number that is one but lies beyond limit is out of range.
CountRead read_number(const Line &raw, uint32_t limit, bool allow_fraction, uint32_t *value) {
  Line line = trimmed(raw);
  size_t i = 0;
  uint64_t number = text_decimal(line.text, line.length, uint64_t{limit} + 1, &i);
  if (i == 0) return COUNT_NOT_A_NUMBER;
  if (i < line.length) {
    if (!allow_fraction || line.text[i] != '.') return COUNT_NOT_A_NUMBER;
    for (i++; i < line.length; i++)
      if (!text_is_digit(line.text[i])) return COUNT_NOT_A_NUMBER;
  }
  if (number > limit) return COUNT_OUT_OF_RANGE;
  *value = static_cast<uint32_t>(number);
  return COUNT_OK;
}

bool read_count(const Line &raw, uint32_t limit, bool allow_fraction, uint32_t *value) {
  return read_number(raw, limit, allow_fraction, value) == COUNT_OK;
}

// A number line as an error shows it: trimmed, cut so that the error stays short.
void shown_number(const Line &raw, char *out, size_t size) {
  Line line = trimmed(raw);
  size_t length = line.length < size - 1 ? line.length : size - 1;
  for (size_t i = 0; i < length; i++) out[i] = text_shown_byte(static_cast<uint8_t>(line.text[i]));
  out[length] = 0;
}

// A signed number such as a DOOR32.SYS handle ("-1").
CountRead read_signed(const Line &raw, int32_t *value) {
  Line line = trimmed(raw);
  bool negative = line.length > 0 && line.text[0] == '-';
  Line digits = negative ? Line{line.text + 1, line.length - 1} : line;
  uint32_t magnitude = 0;
  CountRead read = read_number(digits, negative ? 2147483648u : 2147483647u, false, &magnitude);
  if (read != COUNT_OK) return read;
  *value =
      negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return COUNT_OK;
}

// "COM1:", "COM0", "COM2" or a bare "1"; -1 when it is none of those.
int16_t read_com_port(const Line &raw) {
  Line line = trimmed(raw);
  if (line.length >= 3 && upper(line.text[0]) == 'C' && upper(line.text[1]) == 'O' &&
      upper(line.text[2]) == 'M') {
    line.text += 3;
    line.length -= 3;
  }
  if (line.length > 0 && line.text[line.length - 1] == ':') line.length--;
  uint32_t port = 0;
  if (!read_count(line, 255, false, &port)) return -1;
  return static_cast<int16_t>(port);
}

uint16_t read_node(const Line &line) {
  uint32_t node = 0;
  return read_count(line, 65535, false, &node) ? static_cast<uint16_t>(node) : 0;
}

// The caller's security level: a number of 0 to 65535, else -1 (none read).
int32_t read_level(const Line &line) {
  uint32_t level = 0;
  return read_count(line, DROPFILE_MAX_SECURITY_LEVEL, false, &level) ? static_cast<int32_t>(level) : -1;
}

// Time left no BBS would grant; a value past it is taken as garbled.
constexpr uint32_t MAX_MINUTES = 1000000;
constexpr uint32_t MAX_SECONDS = MAX_MINUTES * 60;

bool need_lines(const Parse &p, unsigned count, const char *shape) {
  if (p.lines->count >= count) return true;
  fail(p, "line %u: missing (%s)", p.lines->count + 1, shape);
  return false;
}

// The caller's time left on line number, in minutes or in seconds (with a fraction
// where the format allows one), into out->time_left in seconds.
enum TimeUnit { MINUTES, SECONDS };

bool time_left(const Parse &p, unsigned number, TimeUnit unit, bool allow_fraction, DropFile *out) {
  const uint32_t most = unit == MINUTES ? MAX_MINUTES : MAX_SECONDS;
  const char *unit_name = unit == MINUTES ? "minutes" : "seconds";
  uint32_t value = 0;
  switch (read_number(line_at(p, number), most, allow_fraction, &value)) {
    case COUNT_OK: break;
    case COUNT_NOT_A_NUMBER:
      fail(p, "line %u: time left is not a number of %s", number, unit_name);
      return false;
    case COUNT_OUT_OF_RANGE: {
      char shown[24];
      shown_number(line_at(p, number), shown, sizeof shown);
      fail(p, "line %u: time left %s is out of range (0 to %u %s)", number, shown,
           static_cast<unsigned>(most), unit_name);
      return false;
    }
  }
  out->time_left = static_cast<int32_t>(unit == MINUTES ? value * 60 : value);
  return true;
}

bool screen_length(const Parse &p, unsigned number, DropFile *out) {
  uint32_t lines = 0;
  CountRead read = read_number(line_at(p, number), HOST_MAX_SCREEN_LINES, false, &lines);
  if (read == COUNT_NOT_A_NUMBER) {
    fail(p, "line %u: screen length is not a number", number);
    return false;
  }
  if (read == COUNT_OUT_OF_RANGE) {
    char shown[24];
    shown_number(line_at(p, number), shown, sizeof shown);
    fail(p, "line %u: screen length %s is more than %u", number, shown,
         static_cast<unsigned>(HOST_MAX_SCREEN_LINES));
    return false;
  }
  out->screen_lines = static_cast<uint16_t>(lines);
  return true;
}

// The chosen name, or the other one when the chosen is blank; an error naming
// the chosen line when both are.
bool choose_name(const Parse &p, const char *chosen, const char *other, unsigned line, DropFile *out) {
  const char *name = chosen[0] != '\0' ? chosen : other;
  if (name[0] == '\0') {
    fail(p, "line %u: the caller's name is blank", line);
    return false;
  }
  snprintf(out->caller_name, sizeof out->caller_name, "%s", name);
  return true;
}

// Whether line number holds exactly word (without regard to case): the drop files'
// graphics lines, where only the one value that says "no ANSI" is taken.
bool line_is(const Parse &p, unsigned number, const char *word) {
  Line line = line_at(p, number);
  return same_text(line.text, line.length, word);
}

// WWIV names itself on DOOR32.SYS line 4 ("WWIV 5.9.0.1234") and writes the time
// left on line 9 in seconds, where the format and every other package have
// minutes.
bool software_is_wwiv(const char *software) {
  const char name[] = "WWIV";
  const size_t length = sizeof name - 1;
  return strlen(software) >= length && same_text(software, length, name) &&
         (software[length] == '\0' || is_blank(software[length]));
}

bool parse_door32(const Parse &p, bool real_name, DropFile *out) {
  if (!need_lines(p, 11, "a DOOR32.SYS file has 11 lines")) return false;
  int32_t comm_type = 0;
  if (read_signed(line_at(p, 1), &comm_type) != COUNT_OK || comm_type < 0 || comm_type > 2) {
    fail(p, "line 1: comm type is not 0, 1 or 2");
    return false;
  }
  out->comm_type = static_cast<int8_t>(comm_type);
  switch (read_signed(line_at(p, 2), &out->comm_handle)) {
    case COUNT_OK: break;
    case COUNT_NOT_A_NUMBER: fail(p, "line 2: comm handle is not a number"); return false;
    case COUNT_OUT_OF_RANGE: {
      char shown[24];
      shown_number(line_at(p, 2), shown, sizeof shown);
      fail(p, "line 2: comm handle %s is out of range (-2147483648 to 2147483647)", shown);
      return false;
    }
  }
  copy_line(p, 4, out->software);
  copy_line(p, 6, out->real_name);
  copy_line(p, 7, out->alias);
  bool chose = real_name ? choose_name(p, out->real_name, out->alias, 6, out)
                         : choose_name(p, out->alias, out->real_name, 7, out);
  if (!chose) return false;
  out->security_level = read_level(line_at(p, 8));
  if (!time_left(p, 9, software_is_wwiv(out->software) ? SECONDS : MINUTES, false, out)) return false;
  out->no_ansi = line_is(p, 10, "0");
  out->node = read_node(line_at(p, 11));
  return true;
}

bool parse_door_sys(const Parse &p, DropFile *out) {
  if (!need_lines(p, 31, "a DOOR.SYS file has 31 or 52 lines")) return false;
  out->com_port = read_com_port(line_at(p, 1));
  out->node = read_node(line_at(p, 4));
  copy_line(p, 10, out->real_name);
  if (p.lines->count >= 36) {
    copy_line(p, 35, out->sysop_name);
    copy_line(p, 36, out->alias);
  }
  if (!choose_name(p, out->real_name, out->alias, 10, out)) return false;
  out->security_level = read_level(line_at(p, 15));
  if (!time_left(p, 18, SECONDS, false, out)) return false;
  // Synchronet and others cap both lines at 32767; for a caller with more than
  // nine hours the minutes of line 19 are the better figure.
  uint32_t minutes = 0;
  if (read_count(line_at(p, 19), MAX_MINUTES, false, &minutes) &&
      static_cast<int64_t>(minutes) * 60 > static_cast<int64_t>(out->time_left) + 59)
    out->time_left = static_cast<int32_t>(minutes * 60);
  out->no_ansi = line_is(p, 20, "NG");
  return screen_length(p, 21, out);
}

bool parse_dorinfo(const Parse &p, DropFile *out) {
  if (!need_lines(p, 12, "a DORINFO file has 12 or 13 lines")) return false;
  copy_line(p, 1, out->bbs_name);
  join_lines(p, 2, 3, out->sysop_name);
  out->com_port = read_com_port(line_at(p, 4));
  join_lines(p, 7, 8, out->real_name);
  if (!choose_name(p, out->real_name, "", 7, out)) return false;
  out->no_ansi = line_is(p, 10, "0");
  out->security_level = read_level(line_at(p, 11));
  return time_left(p, 12, MINUTES, false, out);
}

bool parse_chain_txt(const Parse &p, DropFile *out) {
  if (!need_lines(p, 23, "a CHAIN.TXT file has at least 23 lines")) return false;
  copy_line(p, 2, out->alias);
  copy_line(p, 3, out->real_name);
  if (!choose_name(p, out->real_name, out->alias, 3, out)) return false;
  if (!screen_length(p, 10, out)) return false;
  out->no_ansi = line_is(p, 14, "0");
  out->security_level = read_level(line_at(p, 11));
  if (!time_left(p, 16, SECONDS, true, out)) return false;
  out->com_port = read_com_port(line_at(p, 21));
  copy_line(p, 22, out->bbs_name);
  copy_line(p, 23, out->sysop_name);
  return true;
}

const char *base_name(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The node a DORINFOn.DEF name carries (DORINFO3.DEF: 3), 0 for none. A 1 is
// none: single-line boards and BBS packages that write the one name on every
// node (Magicka) call it DORINFO1.DEF whatever the node, and a wrong node in
// the log is worse than the process id.
uint16_t dorinfo_node(const char *path) {
  const char *name = base_name(path);
  size_t length = strlen(name);
  if (length < 12) return 0;
  Line mark{name + 7, length - 11};
  uint32_t node = 0;
  if (!read_count(mark, 65535, false, &node) || node < 2) return 0;
  return static_cast<uint16_t>(node);
}

void clear(DropFile *out) {
  memset(out, 0, sizeof *out);
  out->comm_type = -1;
  out->comm_handle = -1;
  out->com_port = -1;
  out->security_level = -1;
}

__attribute__((format(printf, 3, 4))) void fail_path(char *error, size_t error_size, const char *format,
                                                     ...) {
  if (error == nullptr || error_size == 0) return;
  va_list args;
  va_start(args, format);
  vsnprintf(error, error_size, format, args);
  va_end(args);
}

}  // namespace

bool dropfile_kind_of(const char *path, DropFileKind *kind) {
  const char *name = base_name(path);
  size_t length = strlen(name);
  if (same_text(name, length, "DOOR32.SYS")) {
    *kind = DROPFILE_DOOR32;
  } else if (same_text(name, length, "DOOR.SYS")) {
    *kind = DROPFILE_DOOR_SYS;
  } else if (same_text(name, length, "CHAIN.TXT")) {
    *kind = DROPFILE_CHAIN_TXT;
  } else if (length >= 11 && same_text(name, 7, "DORINFO") && same_text(name + length - 4, 4, ".DEF")) {
    // DORINFO1.DEF, DORINFOA.DEF, DORINFO12.DEF: whatever node mark sits between.
    *kind = DROPFILE_DORINFO;
  } else {
    return false;
  }
  return true;
}

DropFileResult dropfile_parse(const char *path, const char *bytes, size_t size, bool real_name, DropFile *out,
                              char *error, size_t error_size) {
  clear(out);
  if (error != nullptr && error_size > 0) error[0] = '\0';
  DropFileKind kind;
  if (!dropfile_kind_of(path, &kind)) {
    fail_path(error, error_size,
              "%s: not a drop file name; the door reads DOOR32.SYS, DOOR.SYS, DORINFO*.DEF "
              "and CHAIN.TXT",
              path);
    return DROPFILE_UNKNOWN_NAME;
  }
  Lines lines;
  split_lines(bytes, size, &lines);
  Parse p{path, &lines, error, error_size};
  if (lines.count == 0) {
    fail(p, "the file is empty");
    return DROPFILE_BAD;
  }
  DropFile parsed;
  clear(&parsed);
  parsed.kind = kind;
  parsed.line_count = lines.count > 65535 ? 65535 : static_cast<uint16_t>(lines.count);
  bool ok = false;
  switch (kind) {
    case DROPFILE_DOOR32: ok = parse_door32(p, real_name, &parsed); break;
    case DROPFILE_DOOR_SYS: ok = parse_door_sys(p, &parsed); break;
    case DROPFILE_DORINFO:
      ok = parse_dorinfo(p, &parsed);
      parsed.node = dorinfo_node(path);
      break;
    case DROPFILE_CHAIN_TXT: ok = parse_chain_txt(p, &parsed); break;
  }
  if (!ok) return DROPFILE_BAD;
  *out = parsed;
  return DROPFILE_OK;
}

DropFileResult dropfile_read(const char *path, bool real_name, DropFile *out, char *error,
                             size_t error_size) {
  clear(out);
  if (error != nullptr && error_size > 0) error[0] = '\0';
  DropFileKind kind;
  if (!dropfile_kind_of(path, &kind)) return dropfile_parse(path, "", 0, real_name, out, error, error_size);
  // O_NONBLOCK so that a FIFO put in the drop file's place cannot hang the door.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    fail_path(error, error_size, "%s: cannot open: %s", path, strerror(errno));
    return DROPFILE_CANNOT_READ;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    fail_path(error, error_size, "%s: not a regular file", path);
    close(fd);
    return DROPFILE_CANNOT_READ;
  }
  char buffer[DROPFILE_MAX_BYTES + 1];
  size_t size = 0;
  for (;;) {
    ssize_t got = read(fd, buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      fail_path(error, error_size, "%s: cannot read: %s", path, strerror(errno));
      close(fd);
      return DROPFILE_CANNOT_READ;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
    if (size > DROPFILE_MAX_BYTES) {
      fail_path(error, error_size, "%s: too large for a drop file (over %zu bytes)", path,
                DROPFILE_MAX_BYTES);
      close(fd);
      return DROPFILE_CANNOT_READ;
    }
  }
  close(fd);
  return dropfile_parse(path, buffer, size, real_name, out, error, error_size);
}

DropFileLink dropfile_link(const DropFile *drop, bool handle_is_socket) {
  if (drop->kind != DROPFILE_DOOR32 || drop->comm_type != 2) return DROPFILE_LINK_STDIO;
  if (handle_is_socket && drop->comm_handle >= 0) return DROPFILE_LINK_SOCKET;
  if (drop->comm_handle == -1 || drop->comm_handle == 0) return DROPFILE_LINK_STDIO;
  return DROPFILE_LINK_BAD_HANDLE;
}
