// The output encoder: program text and data to the caller's character set, colours
// as SGR sequences sent only when they change.
#include "host/host_output.h"

#include <cstdio>
#include <cstring>

#include "host/cp437.h"
#include "screen/host_services.h"

namespace {

// PC colour number to ANSI colour number.
const uint8_t ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const char CLEAR_AND_HOME[] = "\x1b[2J\x1b[H";

// The longest piece appended in one go: an SGR with every parameter.
const size_t LONGEST_PIECE = 16;

void make_room(HostOutput *out, size_t count) {
  if (out->length + count > HOST_OUTPUT_CAPACITY) host_output_flush(out);
}

void append(HostOutput *out, const char *bytes, size_t count) {
  memcpy(out->data + out->length, bytes, count);
  out->length += count;
}

// Plain mode: the row's bookkeeping around each character sent.

void plain_row_start(HostPlainRow *row, bool blank) {
  row->column = 0;
  row->pending_spaces = 0;
  row->back = 0;
  row->ended_by_cr = false;
  row->erasing = false;
  row->blank = blank;
  row->bytes_length = 0;
  row->count = 0;
}

void plain_send(HostOutput *out, char byte) {
  make_room(out, 1);
  out->data[out->length++] = static_cast<uint8_t>(byte);
}

// Ends the row with CR LF; held spaces are dropped.
void plain_end_row(HostOutput *out) {
  const bool blank = out->row.column == 0;
  plain_send(out, '\r');
  plain_send(out, '\n');
  plain_row_start(&out->row, blank);
}

// Takes back the row's last character: shown again after a '\' that starts a run of
// erased ones. Nothing on the row (a line input's prompt is never erased; the
// row's start is) shows nothing.
void plain_erase(HostOutput *out) {
  HostPlainRow *row = &out->row;
  row->back = 0;
  if (row->count == 0) return;
  row->count--;
  const uint16_t start = row->count > 0 ? row->ends[row->count - 1] : 0;
  const uint16_t end = row->ends[row->count];
  if (!row->erasing) {
    plain_send(out, '\\');
    row->column++;
    row->erasing = true;
  }
  for (uint16_t i = start; i < end; i++) plain_send(out, static_cast<char>(row->bytes[i]));
  row->column++;
  row->bytes_length = start;
}

// Before a character: a space is held back (true: nothing more to send); any other
// character first gets the held spaces, or the '/' after erased ones.
bool plain_hold(HostOutput *out, bool space) {
  HostPlainRow *row = &out->row;
  if (row->back == 1 && space) {
    row->back = 2;
    return true;
  }
  if (row->back != 0) {
    // "\b" and a character, or "\b " and one: the last character is replaced.
    const bool blanked = row->back == 2;
    plain_erase(out);
    if (blanked) row->pending_spaces++;
  }
  if (space) {
    if (row->pending_spaces < UINT16_MAX) row->pending_spaces++;
    return true;
  }
  if (row->erasing) {
    plain_send(out, '/');
    row->column++;
    row->erasing = false;
  }
  for (; row->pending_spaces > 0; row->pending_spaces--) {
    plain_send(out, ' ');
    row->column++;
    if (row->count < HOST_PLAIN_ROW_CHARACTERS && row->bytes_length < HOST_PLAIN_ROW_BYTES) {
      row->bytes[row->bytes_length++] = ' ';
      row->ends[row->count++] = row->bytes_length;
    }
  }
  row->ended_by_cr = false;
  return false;
}

// After a character went out as the bytes from first on.
void plain_sent(HostOutput *out, size_t first) {
  HostPlainRow *row = &out->row;
  row->column++;
  const size_t n = out->length - first;
  if (row->count < HOST_PLAIN_ROW_CHARACTERS && row->bytes_length + n <= HOST_PLAIN_ROW_BYTES) {
    memcpy(row->bytes + row->bytes_length, out->data + first, n);
    row->bytes_length = static_cast<uint16_t>(row->bytes_length + n);
    row->ends[row->count++] = row->bytes_length;
  } else if (row->count > 0) {
    // Beyond the room: what an erase would show is no longer known.
    row->count = 0;
    row->bytes_length = 0;
  }
}

// The program's "\b" in plain mode.
void plain_backspace(HostOutput *out) {
  HostPlainRow *row = &out->row;
  if (row->pending_spaces > 0) {
    row->pending_spaces--;
    row->back = 0;
  } else if (row->back == 2) {
    plain_erase(out);
  } else {
    if (row->back == 1) plain_erase(out);
    row->back = 1;
  }
}

// The program's control bytes in plain mode; false for one it does not use.
bool plain_control(HostOutput *out, uint8_t byte) {
  HostPlainRow *row = &out->row;
  switch (byte) {
    case '\n':
      if (row->ended_by_cr) {
        row->ended_by_cr = false;
      } else {
        plain_end_row(out);
      }
      return true;
    case '\r':
      if (row->column > 0) {
        plain_end_row(out);
        row->ended_by_cr = true;
      } else {
        row->pending_spaces = 0;
        row->back = 0;
        row->count = 0;
        row->bytes_length = 0;
      }
      return true;
    case '\b': plain_backspace(out); return true;
    case 0x0C:
      if (row->column > 0) plain_end_row(out);
      if (!row->blank) plain_end_row(out);
      row->pending_spaces = 0;
      return true;
    default: return false;
  }
}

// The ASCII a plain row shows for a CP437 box character of the program's text.
uint8_t plain_box(uint8_t byte) {
  if (byte == 0xB3 || byte == 0xBA) return '|';
  if (byte == 0xC4) return '-';
  if (byte == 0xCD) return '=';
  if (byte >= 0xB4 && byte <= 0xDA) return '+';
  return byte;
}

// One CP437 byte 0x20-0xFF, or a data byte's stand-in, as the terminal gets it.
void append_char(HostOutput *out, uint8_t byte) {
  if (out->plain && plain_hold(out, byte == ' ' || byte == 0)) return;
  make_room(out, 4);
  const size_t first = out->length;
  if (out->charset == HOST_CHARSET_CP437) {
    if (byte == 0) {
      byte = ' ';
    } else if (text_is_control(byte)) {
      byte = HOST_OUTPUT_CP437_STAND_IN;
    }
    out->data[out->length++] = byte;
  } else if (byte >= 0x20 && byte < 0x7F) {
    out->data[out->length++] = byte;
  } else {
    char utf8[4];
    size_t n = cp437_utf8_encode(cp437_to_unicode(byte), utf8);
    append(out, utf8, n);
  }
  out->after_cr = false;
  if (out->plain) plain_sent(out, first);
}

// A character of the data, decoded from its code page, as the terminal gets it.
void append_code_point(HostOutput *out, uint32_t cp) {
  if (cp < 0x80) {
    // ASCII and the control bytes: the stand-ins are CP437's own.
    append_char(out, static_cast<uint8_t>(cp));
    return;
  }
  if (out->plain && plain_hold(out, false)) return;
  make_room(out, 4);
  const size_t first = out->length;
  bool none = !host_codepage_is_text(cp);
  if (out->charset == HOST_CHARSET_CP437) {
    uint8_t byte = HOST_OUTPUT_CP437_STAND_IN;
    if (!none && !cp437_from_unicode(cp, &byte)) byte = HOST_OUTPUT_CP437_STAND_IN;
    out->data[out->length++] = byte;
  } else {
    char utf8[4];
    size_t n = cp437_utf8_encode(none ? HOST_OUTPUT_UTF8_STAND_IN : cp, utf8);
    append(out, utf8, n);
  }
  out->after_cr = false;
  if (out->plain) plain_sent(out, first);
}

void program_byte(HostOutput *out, uint8_t byte) {
  if (out->plain) {
    if (plain_control(out, byte)) return;
    if (byte >= 0x80) byte = plain_box(byte);
  }
  switch (byte) {
    case '\n':
      make_room(out, 2);
      if (!out->after_cr) out->data[out->length++] = '\r';
      out->data[out->length++] = '\n';
      out->after_cr = false;
      return;
    case '\r':
      make_room(out, 1);
      out->data[out->length++] = '\r';
      out->after_cr = true;
      return;
    case '\b':
      make_room(out, 1);
      out->data[out->length++] = '\b';
      out->after_cr = false;
      return;
    case 0x0C:
      make_room(out, sizeof CLEAR_AND_HOME - 1);
      append(out, CLEAR_AND_HOME, sizeof CLEAR_AND_HOME - 1);
      out->after_cr = false;
      return;
    default: break;
  }
  // Host codes (0x01, 0x03, 0x06) and the other control bytes have no meaning
  // on this terminal.
  if (text_is_control(byte)) return;
  append_char(out, byte);
}

}  // namespace

void host_output_init(HostOutput *out, HostCharset charset, HostOutputDrain drain, void *drain_context) {
  out->charset = charset;
  out->length = 0;
  out->attr = -1;
  out->after_cr = false;
  out->drain = drain;
  out->drain_context = drain_context;
  out->codepage = nullptr;
  out->plain = false;
  plain_row_start(&out->row, true);
}

void host_output_set_plain(HostOutput *out, bool plain) {
  out->plain = plain;
  plain_row_start(&out->row, true);
}

void host_output_set_codepage(HostOutput *out, const HostCodepage *codepage) {
  out->codepage = codepage && codepage->kind != HOST_CODEPAGE_CP437 ? codepage : nullptr;
}

void host_output_raw(HostOutput *out, const char *bytes, size_t count) {
  while (count > 0) {
    make_room(out, 1);
    size_t room = HOST_OUTPUT_CAPACITY - out->length;
    size_t n = count < room ? count : room;
    append(out, bytes, n);
    bytes += n;
    count -= n;
  }
  out->after_cr = false;
}

void host_output_program(HostOutput *out, const char *text, size_t count) {
  for (size_t i = 0; i < count; i++) program_byte(out, static_cast<uint8_t>(text[i]));
}

void host_output_data(HostOutput *out, const char *text, size_t count) {
  const HostCodepage *codepage = out->codepage;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(text);
  if (!codepage) {
    for (size_t i = 0; i < count; i++) append_char(out, bytes[i]);
  } else if (codepage->kind == HOST_CODEPAGE_SINGLE && out->charset == HOST_CHARSET_CP437) {
    for (size_t i = 0; i < count; i++) {
      uint8_t byte = bytes[i];
      if (byte < 0x80) {
        append_char(out, byte);
      } else {
        uint8_t shown = codepage->cp437[byte];
        if (out->plain && plain_hold(out, false)) continue;
        make_room(out, 1);
        const size_t first = out->length;
        out->data[out->length++] = shown ? shown : static_cast<uint8_t>(HOST_OUTPUT_CP437_STAND_IN);
        out->after_cr = false;
        if (out->plain) plain_sent(out, first);
      }
    }
  } else {
    size_t i = 0;
    while (i < count) {
      uint32_t cp;
      i += host_codepage_decode(codepage, bytes + i, count - i, &cp);
      append_code_point(out, cp);
    }
  }
}

void host_output_attr(HostOutput *out, uint8_t attr) {
  attr &= 0x7F;
  if (out->attr == attr) return;
  if (out->plain) {
    out->attr = attr;
    return;
  }
  uint8_t foreground = attr & 7;
  bool bold = (attr & 8) != 0;
  uint8_t background = (attr >> 4) & 7;
  const bool known = out->attr >= 0;
  const uint8_t was = known ? uint8_t(out->attr) : 0;
  const bool was_bold = (was & 8) != 0;

  char sgr[LONGEST_PIECE];
  size_t n = 0;
  auto add = [&](const char *param) {
    if (n == 0) {
      sgr[n++] = '\x1b';
      sgr[n++] = '[';
    } else {
      sgr[n++] = ';';
    }
    while (*param) sgr[n++] = *param++;
  };
  char fg_param[3] = {'3', static_cast<char>('0' + ANSI_COLOUR[foreground]), 0};
  char bg_param[3] = {'4', static_cast<char>('0' + ANSI_COLOUR[background]), 0};
  // Bold can only be taken back by a reset, which takes the colours with it.
  if (!known || (was_bold && !bold)) {
    add("0");
    if (bold) add("1");
    add(fg_param);
    add(bg_param);
  } else {
    if (bold && !was_bold) add("1");
    if (foreground != (was & 7)) add(fg_param);
    if (background != ((was >> 4) & 7)) add(bg_param);
  }
  out->attr = attr;
  sgr[n++] = 'm';
  make_room(out, n);
  append(out, sgr, n);
  out->after_cr = false;
}

void host_output_reset_attr(HostOutput *out) {
  if (out->attr < 0) return;
  if (out->plain) {
    out->attr = -1;
    return;
  }
  make_room(out, 4);
  append(out, "\x1b[0m", 4);
  out->attr = -1;
  out->after_cr = false;
}

void host_output_flush(HostOutput *out) {
  if (out->length > 0 && out->drain) out->drain(out->drain_context, out->data, out->length);
  out->length = 0;
}
