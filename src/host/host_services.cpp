// The host services of screen/host_services.h over the shared host core: the same code
// for the real terminal and for the scripted caller.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "rowlex_version.h"

#include "host/codepage.h"
#include "host/cp437.h"
#include "host/host_core.h"
#include "host/host_format.h"
#include "host/host_log.h"
#include "host/host_start.h"
#include "host/line_edit.h"
#include "screen/host_services.h"

namespace {
// What the BBS told the door about its caller and itself, for the length of the run.
HostUser caller;
HostConfig system_data;
}  // namespace

namespace {
const HostCodepage *current_codepage();
void in_data_codepage(char *text, size_t size);
}  // namespace

// The names come as the BBS gave them, in CP437, and are handed out as data is:
// in the data's code page.
HostUser host_caller() {
  HostUser user = caller;
  in_data_codepage(user.name, sizeof user.name);
  return user;
}
HostConfig host_system() {
  HostConfig system = system_data;
  in_data_codepage(system.system_name, sizeof system.system_name);
  in_data_codepage(system.sysop_name, sizeof system.sysop_name);
  return system;
}
void host_set_caller(const HostUser *user) {
  caller = *user;
  host_core_set_screen_columns(caller.screen_columns);
}
void host_set_system(const HostConfig *config) { system_data = *config; }
void host_set_caller_lines(uint16_t lines) { caller.screen_lines = lines; }
void host_set_caller_columns(uint16_t columns) {
  caller.screen_columns = columns;
  host_core_set_screen_columns(columns);
}

namespace {

// The data's code page, set once the table is open; the encoder points at it
// until the host starts again, and means CP437 when it points at none.
HostCodepage data_codepage = {};
HostCodepage cp437_codepage = {};

const HostCodepage *current_codepage() {
  const HostCodepage *codepage = host_core_output()->codepage;
  if (codepage) return codepage;
  if (cp437_codepage.name[0] == 0) host_codepage_init_cp437(&cp437_codepage);
  return &cp437_codepage;
}

// A CP437 text rewritten in the data's code page, cut at a whole character; a
// character the code page lacks becomes '?'.
void in_data_codepage(char *text, size_t size) {
  const HostCodepage *codepage = current_codepage();
  if (codepage->kind == HOST_CODEPAGE_CP437 || size == 0) return;
  char out[sizeof(HostUser::name) * 4];
  size_t n = 0;
  for (const char *p = text; *p && static_cast<size_t>(p - text) < size; p++) {
    uint8_t byte = static_cast<uint8_t>(*p);
    char bytes[4] = {static_cast<char>(byte)};
    size_t count = 1;
    if (byte >= 0x80) {
      count = host_codepage_encode(codepage, cp437_to_unicode(byte), bytes);
      if (count == 0) {
        bytes[0] = '?';
        count = 1;
      }
    }
    if (n + count >= size || n + count >= sizeof out) break;
    memcpy(out + n, bytes, count);
    n += count;
  }
  memcpy(text, out, n);
  text[n] = 0;
}

// A key as one character of the data: its byte in the data's code page when it
// has one there, else its CP437 byte. A key with neither (a character only UTF-8
// tables hold) is no single key; only typed text takes it.
bool single_key_byte(const HostKey &key, char *byte) {
  const HostCodepage *codepage = current_codepage();
  if (key.cp >= 0x80 && codepage->kind == HOST_CODEPAGE_SINGLE) {
    char bytes[4];
    if (host_codepage_encode(codepage, key.cp, bytes) == 1) {
      *byte = bytes[0];
      return true;
    }
  }
  if (key.ch == 0) return false;
  *byte = static_cast<char>(key.ch);
  return true;
}

char wait_single_key() {
  for (;;) {
    char byte;
    if (single_key_byte(host_core_wait_key(), &byte)) return byte;
  }
}

}  // namespace

bool host_set_data_codepage(const char *name) {
  HostCodepage codepage;
  if (!host_codepage_init(&codepage, name)) return false;
  data_codepage = codepage;
  host_output_set_codepage(host_core_output(), &data_codepage);
  host_core_keys()->all_characters = data_codepage.kind != HOST_CODEPAGE_CP437;
  return true;
}

void host_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  host_format_output(host_core_output(), format, args);
  va_end(args);
  host_core_after_output();
}

void host_putc(char ch) {
  host_output_program(host_core_output(), &ch, 1);
  host_core_after_output();
}

// A colour the terminal shows already costs nothing: the screens set one before every
// piece of text.
void host_set_attr(uint8_t attr) {
  HostOutput *out = host_core_output();
  if (host_output_shows_attr(out, attr)) return;
  host_output_attr(out, attr);
  host_core_after_output();
}

char host_get_key() { return wait_single_key(); }

void host_wait_key() { host_core_wait_key(); }

bool host_key_within(int milliseconds) {
  HostKey key;
  return host_core_wait_key_within(milliseconds, &key);
}

char host_peek_key() {
  HostKey key;
  while (host_core_poll_key(&key)) {
    char byte;
    if (single_key_byte(key, &byte)) return byte;
  }
  return 0;
}

namespace {

// One key as text of the data: the bytes of its character in the data's code page
// (none for a character the code page cannot hold, and then *refused is set), or
// Enter, or a backspace (BS and DEL alike), or another control key. The keys of
// escape sequences other than the editing keys (the Up arrow's '-' among them) are no text: false.
bool text_key_of(const HostKey &key, const HostCodepage *codepage, HostTextKey *text, bool *refused) {
  *text = HostTextKey{};
  *refused = false;
  if (key.ch == '\r') {
    text->control = '\r';
    return true;
  }
  // Of the keys of escape sequences only the editing keys (Home, End, Left, Right,
  // Delete: control bytes) are keys of a text; '-' and '+' are none.
  if (key.from_sequence) {
    if (key.ch >= 0x20) return false;
    text->control = static_cast<char>(key.ch);
    return true;
  }
  if (key.ch == 0x08 || key.ch == 0x7F) {
    text->control = '\b';
    return true;
  }
  if (key.ch != 0 && codepage->kind == HOST_CODEPAGE_CP437) {
    // The decoder's own byte: the CP437 character as typed.
    if (key.ch >= 0x20)
      text->bytes[text->count++] = static_cast<char>(key.ch);
    else
      text->control = static_cast<char>(key.ch);
  } else if (key.cp != 0 && key.cp < 0x20) {
    text->control = static_cast<char>(key.cp);
  } else {
    text->count = static_cast<uint8_t>(host_codepage_encode(codepage, key.cp, text->bytes));
    *refused = text->count == 0 && host_codepage_is_text(key.cp);
  }
  return true;
}

// A printable character the table cannot hold would otherwise vanish without a
// trace: the bell tells the caller it was not taken, and the line stays as it was.
void ring_for_refused(HostOutput *out) {
  host_output_raw(out, "\a", 1);
  host_core_after_output();
}

// Typed text sees every character, also those CP437 lacks in a CP437 table, so
// that it can refuse them aloud; single keys keep dropping them unseen.
HostKey wait_text_key() {
  HostKeys *keys = host_core_keys();
  bool all_characters = keys->all_characters;
  keys->all_characters = true;
  HostKey key = host_core_wait_key();
  keys->all_characters = all_characters;
  return key;
}

}  // namespace

namespace {

// Brings the caller's screen up to the line as the line editor has it now.
void send_line_draw(HostOutput *out, const LineEdit *e, const LineDraw &draw) {
  for (size_t i = 0; i < draw.back; i++) host_output_program(out, "\b", 1);
  for (size_t column = draw.from; column < draw.to; column++) {
    const LineCell cell = line_edit_cell(e, column);
    if (cell.mark != 0)
      host_output_program(out, &cell.mark, 1);
    else
      host_output_data(out, e->text + cell.start, cell.count);
  }
  for (size_t i = 0; i < draw.blanks; i++) host_output_program(out, " ", 1);
  for (size_t i = 0; i < draw.back_after; i++) host_output_program(out, "\b", 1);
}

// The line as a plain-text caller was last shown it: no drawing may go back over
// the row, so a character typed at the end is sent, one erased from the end is
// taken back as the encoder shows it ("\\c"), and any other change (a character put
// in or taken out before the end, the whole line cleared) sends the line anew on
// a row of its own. Moving the cursor alone sends nothing.
struct PlainLine {
  char *shown;  // the text shown, capacity bytes; null: not kept (no memory)
  size_t length;
};

void plain_line_start(PlainLine *p, size_t capacity) {
  p->shown = static_cast<char *>(malloc(capacity));
  p->length = 0;
}

void plain_line_end(PlainLine *p) {
  free(p->shown);
  p->shown = nullptr;
}

void plain_line_send(HostOutput *out, PlainLine *p, const LineEdit *e) {
  const size_t common = p->length < e->length ? p->length : e->length;
  const bool kept = p->shown && memcmp(p->shown, e->text, common) == 0;
  if (kept && e->length >= p->length) {
    host_output_data(out, e->text + p->length, e->length - p->length);
  } else if (kept && p->length - host_codepage_last_length(e->codepage, p->shown, p->length) == e->length) {
    // One character (all its bytes) taken back from the end. A line cleared at
    // once goes below: spelt back after a backslash it would read as rubbish.
    host_output_program(out, "\b \b", 3);
  } else {
    host_output_program(out, "\r\n", 2);
    host_output_data(out, e->text, e->length);
  }
  if (p->shown) memcpy(p->shown, e->text, e->length);
  p->length = e->length;
}

}  // namespace

// A line typed at the cursor, stored in the data's code page, through the line
// editor; Enter ends it. A character the code page cannot hold is refused with the
// bell, and so is one whose bytes would go beyond capacity - 1: the line never ends
// in a cut character. Other control keys, and the keys of escape sequences that
// are no editing key, are no text.
void host_edit_line(char *buffer, int capacity, int columns) {
  if (!buffer || capacity <= 0) return;
  HostOutput *out = host_core_output();
  const HostCodepage *codepage = current_codepage();
  // Plain text has no window: its marks and scrolling go back over the row.
  if (out->plain) columns = 0;
  LineEdit line;
  LineDraw draw;
  line_edit_start(&line, codepage, buffer, static_cast<size_t>(capacity),
                  columns <= 0 ? 0 : static_cast<size_t>(columns), &draw);
  PlainLine plain = {};
  if (out->plain) {
    plain_line_start(&plain, static_cast<size_t>(capacity));
    plain_line_send(out, &plain, &line);
  } else {
    send_line_draw(out, &line, draw);
  }
  for (;;) {
    HostTextKey key;
    bool refused;
    if (!text_key_of(wait_text_key(), codepage, &key, &refused)) continue;
    if (refused) ring_for_refused(out);
    const LineEditResult result = line_edit_key(&line, key, &draw);
    if (result == LINE_EDIT_DONE) break;
    if (result == LINE_EDIT_REFUSED) ring_for_refused(out);
    if (out->plain) {
      plain_line_send(out, &plain, &line);
    } else {
      send_line_draw(out, &line, draw);
    }
  }
  plain_line_end(&plain);
}

void host_input(char *buffer, int capacity) { host_input_window(buffer, capacity, 0); }

void host_input_window(char *buffer, int capacity, int columns) {
  if (!buffer || capacity <= 0) return;
  buffer[0] = '\0';
  host_edit_line(buffer, capacity, columns);
}

HostTextKey host_get_text_key() {
  const HostCodepage *codepage = current_codepage();
  for (;;) {
    HostTextKey key;
    bool refused;
    if (!text_key_of(wait_text_key(), codepage, &key, &refused)) continue;
    if (refused) ring_for_refused(host_core_output());
    // A character the code page cannot hold is no key here either.
    if (key.count > 0 || key.control != 0) return key;
  }
}

namespace {

// What the start-up questions found out about the caller's terminal.
char terminal_note[160] = "";

}  // namespace

void host_set_terminal_note(const char *text) { snprintf(terminal_note, sizeof terminal_note, "%s", text); }

const char *host_terminal_note() { return terminal_note; }

void host_set_plain(bool plain) { host_output_set_plain(host_core_output(), plain); }

bool host_plain_text() { return host_core_output()->plain; }

void host_log(const char *format, ...) {
  char text[HOST_LOG_TEXT_MAX];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  host_core_log(text);
}

void host_exit(int status) { host_core_exit(status); }

void host_set_hangup_handler(HostHangupHandler handler, void *context) {
  host_core_set_hangup_handler(handler, context);
}

void host_set_hangup_status(int status) { host_core_set_hangup_status(status); }

namespace {

// Standard error is the caller's own screen when it is the file the caller's screen
// is written to: a door on standard I/O whose BBS does not keep the door's errors
// gives it the same terminal as standard output. A line there would be drawn into
// the caller's screen.
bool errors_reach_the_caller() {
  struct stat errors, screen;
  if (fstat(STDERR_FILENO, &errors) != 0 || fstat(host_core_caller_fd(), &screen) != 0) return false;
  if (S_ISCHR(errors.st_mode) && S_ISCHR(screen.st_mode)) return errors.st_rdev == screen.st_rdev;
  return errors.st_dev == screen.st_dev && errors.st_ino == screen.st_ino;
}

__attribute__((format(printf, 3, 0))) void error_text(char *text, size_t size, const char *format,
                                                      va_list args) {
  vsnprintf(text, size, format, args);
  for (char *p = text; *p; p++) *p = text_shown_byte(static_cast<uint8_t>(*p));
}

void to_standard_error(const char *text) {
  fprintf(stderr, "rowlex: %s\n", text);
  fflush(stderr);
}

void to_the_log(const char *text) {
  char line[HOST_LOG_TEXT_MAX];
  snprintf(line, sizeof line, "%s ! %s", ROWLEX_NAME, text);
  host_core_log(line);
}

}  // namespace

void host_error(const char *format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  error_text(text, sizeof text, format, args);
  va_end(args);
  if (errors_reach_the_caller()) {
    to_the_log(text);
  } else {
    to_standard_error(text);
  }
}

void host_error_logged(const char *format, ...) {
  char text[640];
  va_list args;
  va_start(args, format);
  error_text(text, sizeof text, format, args);
  va_end(args);
  if (!errors_reach_the_caller()) to_standard_error(text);
  to_the_log(text);
}

void host_set_log(const char *log_path, uint32_t node) { host_core_set_log(log_path, node); }

void host_pause(int milliseconds) { host_core_pause(milliseconds); }

bool host_end_if_gone() { return host_core_end_if_gone(); }
