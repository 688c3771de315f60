// The output encoder: the program's bytes in, the terminal's bytes out, into one
// buffer. Pure apart from the drain it is given for a full buffer.
//
// Program text (formats, host_putc) is the program's own: "\n" becomes CR LF
// ("\r\n" stays), "\r" and "\b" pass, the form feed clears the screen and homes
// the cursor, the host codes 0x01, 0x03, 0x06 and every other control byte are
// dropped. Data (%s and %c arguments, echoed typing) never reaches the terminal
// as a control byte: 0x01-0x1F and 0x7F show as a visible stand-in, 0x00 blank.
// Bytes 0x80-0xFF of the program's text are CP437: raw in cp437 mode, the same
// character in UTF-8 in utf8 mode. Data is in the data code page (CP437 until one
// is set): in utf8 mode each character is sent exactly; in cp437 mode as its
// CP437 byte, or the stand-in where CP437 has none. A unit of the data that is no
// character (a byte the code page leaves undefined, broken or cut UTF-8) shows as
// the stand-in in both modes, as do the C1 control characters U+0080-U+009F.
//
// Plain mode, for a caller who takes no ANSI (a teletype, a screen reader, a
// simple client), sends no escape sequence at all and nothing that moves the
// cursor but the line end, so that what is sent reads top to bottom: colours
// are dropped; the form feed ends the line and leaves one blank line; a "\r"
// that would go back over a row's text ends the row instead (a "\n" straight
// after it adds nothing); spaces are held back and dropped at a line end, and
// "\b" takes back a held space; "\b \b" (or "\b" and a character), erasing the
// row's last character, shows the erased character after a '\' as a hardcopy
// terminal does ("abc\cb/d": "ab" erased, "d" typed), '/' ending the run; and
// the program's CP437 box characters become '-', '=', '|' and '+'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/codepage.h"
#include "host/host_start.h"

enum { HOST_OUTPUT_CAPACITY = 32768 };

// In cp437 mode a control byte of the data shows as CP437 0xFE (a small square):
// the terminal would act on the byte itself.
enum { HOST_OUTPUT_CP437_STAND_IN = 0xFE };
// The same small square in utf8 mode, for data that is no character.
constexpr uint32_t HOST_OUTPUT_UTF8_STAND_IN = 0x25A0;

// Receives the buffered bytes when the buffer is full or flushed.
using HostOutputDrain = void (*)(void *context, const uint8_t *bytes, size_t count);

// The row being written in plain mode.
enum { HOST_PLAIN_ROW_BYTES = 512, HOST_PLAIN_ROW_CHARACTERS = 256 };
struct HostPlainRow {
  uint16_t column;          // characters sent on the row
  uint16_t pending_spaces;  // spaces held back: sent before the next character
  uint8_t back;             // 0; 1 after a "\b" that took no space back; 2 after "\b "
  bool ended_by_cr;         // a "\r" ended the row: a "\n" straight after adds nothing
  bool erasing;             // erased characters were shown: the next typed one gets '/'
  bool blank;               // the last row sent was empty (or nothing was sent yet)
  // The characters on the row that are not erased, for an erase to show: their
  // bytes as sent, and where each ends. One beyond the room is erased unseen.
  uint16_t bytes_length;
  uint16_t count;
  uint16_t ends[HOST_PLAIN_ROW_CHARACTERS];
  uint8_t bytes[HOST_PLAIN_ROW_BYTES];
};

struct HostOutput {
  HostCharset charset;
  bool plain;  // plain mode, above
  HostPlainRow row;
  uint8_t data[HOST_OUTPUT_CAPACITY];
  size_t length;
  // The attribute the terminal was last told (bits 0-6), -1 before the first colour
  // and after a reset. The screens ask for one before every piece of text, so the
  // same one again must be cheap to pass over.
  int16_t attr;
  bool after_cr;  // the last byte out is the program's "\r"
  HostOutputDrain drain;
  void *drain_context;
  // The code page of the data; null for CP437.
  const HostCodepage *codepage;
};

void host_output_init(HostOutput *out, HostCharset charset, HostOutputDrain drain, void *drain_context);
// Plain mode on or off (off after init); the row starts anew.
void host_output_set_plain(HostOutput *out, bool plain);
void host_output_program(HostOutput *out, const char *text, size_t count);
void host_output_data(HostOutput *out, const char *text, size_t count);
// The code page of the data from now on (null: CP437); it must outlive its use.
void host_output_set_codepage(HostOutput *out, const HostCodepage *codepage);
// Bytes that go to the terminal exactly as given (the terminal queries of the
// start), outside the encoder's rules.
void host_output_raw(HostOutput *out, const char *bytes, size_t count);
// Background (bits 4-6) and foreground (bits 0-3) in PC colours; bit 7 is ignored.
// Sends ANSI SGR for what changed only; foregrounds 8-15 are bright through bold.
void host_output_attr(HostOutput *out, uint8_t attr);
// Whether attr is the attribute last asked for and shown, so that sending it again
// would send nothing.
inline bool host_output_shows_attr(const HostOutput *out, uint8_t attr) { return out->attr == (attr & 0x7F); }
// Sends SGR 0 when a colour was set, so the terminal is left in its own colours.
void host_output_reset_attr(HostOutput *out);
// Hands every buffered byte to the drain and empties the buffer.
void host_output_flush(HostOutput *out);
