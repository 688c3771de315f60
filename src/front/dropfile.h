// Drop files: the small text files a BBS writes for a door, telling it who the
// caller is, how long they may stay and how they are connected. The format is
// chosen by the file's base name, compared without regard to case:
//
//   DOOR32.SYS     11 lines: comm type and handle, real name (6), alias (7),
//                  security level (8), minutes left (9; seconds where line 4
//                  names WWIV, which writes them there), emulation (10: 0
//                  ASCII, 1 ANSI, ...)
//   DOOR.SYS       GAP, 31 or 52 lines: COMn: (1, COM0: local), node (4), name
//                  (10), security level (15), seconds left (18), minutes left
//                  (19), graphics (20: GR, NG none), screen length (21); the
//                  52-line form adds the sysop (35) and the alias (36)
//   DORINFO*.DEF   12 or 13 lines (DORINFO1.DEF, DORINFOA.DEF, ...): BBS (1),
//                  sysop first and last name (2, 3), COM port (4), caller first
//                  and last name (7, 8), graphics (10: 0 none), security level
//                  (11), minutes left (12); the node from the name
//                  (DORINFO3.DEF: node 3; DORINFO1.DEF names none)
//   CHAIN.TXT      WWIV: alias (2), real name (3), screen rows (10), security
//                  level (11), ANSI (14: 1 or 0), seconds left (16, may carry
//                  a fraction), COM port (21), BBS (22), sysop (23)
//
// Lines end in CR LF or LF. A DOS end-of-file mark (0x1A) at the end is ignored.
// Text fields are trimmed of surrounding blanks and cut to fit their buffer; a
// field of "N/A" is blank.
// Parsing is pure: bytes in, a DropFile or an error text out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screen/host_services.h"

enum DropFileKind : uint8_t {
  DROPFILE_DOOR32,    // DOOR32.SYS
  DROPFILE_DOOR_SYS,  // DOOR.SYS
  DROPFILE_DORINFO,   // DORINFO*.DEF
  DROPFILE_CHAIN_TXT  // CHAIN.TXT
};

enum DropFileResult : uint8_t {
  DROPFILE_OK,
  DROPFILE_UNKNOWN_NAME,  // the base name is none of the four formats
  DROPFILE_CANNOT_READ,   // missing, unreadable, not a regular file, too large
  DROPFILE_BAD            // empty, short or garbled
};

// Room for one text field, as much as HostUser's name holds.
constexpr size_t DROPFILE_TEXT_SIZE = 80;
// No drop file comes near this; anything larger is not one.
constexpr size_t DROPFILE_MAX_BYTES = 65536;
// The highest security level taken from a drop file (BBS packages use 0 to 255,
// or 0 to 99); a line beyond it, or no number, gives none.
constexpr uint32_t DROPFILE_MAX_SECURITY_LEVEL = 65535;

struct DropFile {
  DropFileKind kind;
  uint16_t line_count;  // lines in the file, end-of-file mark not counted

  // The name the door greets and logs: DOOR32.SYS the alias (the real name with
  // real_name set), DOOR.SYS line 10, DORINFO lines 7 and 8 joined by a space,
  // CHAIN.TXT the real name. When that field is blank the other name is taken.
  char caller_name[DROPFILE_TEXT_SIZE];
  char real_name[DROPFILE_TEXT_SIZE];  // "" where the format has none
  char alias[DROPFILE_TEXT_SIZE];      // "" where the format has none

  // 0: the file gives no screen length (or gives 0); more than
  // HOST_MAX_SCREEN_LINES is taken as garbled.
  uint16_t screen_lines;
  int32_t time_left;  // seconds the caller has left
  // The caller's security level, -1 where the line is no number of 0 to
  // DROPFILE_MAX_SECURITY_LEVEL: the BBS's level of trust, by which the sysop
  // may give rights.
  int32_t security_level;

  char bbs_name[DROPFILE_TEXT_SIZE];    // "" where the format has none
  char sysop_name[DROPFILE_TEXT_SIZE];  // "" where the format has none
  char software[DROPFILE_TEXT_SIZE];    // DOOR32.SYS line 4: the BBS software

  // DOOR32.SYS only: 0 local, 1 serial, 2 telnet (a socket), and the handle of
  // line 2 (-1 and 0 are what BBS packages write when the door runs on stdio).
  // Other formats: -1 and -1.
  int8_t comm_type;
  int32_t comm_handle;

  // DOOR.SYS line 1, DORINFO line 4, CHAIN.TXT line 21: 0 means a local
  // caller; -1 when the file has none or it cannot be read.
  int16_t com_port;
  uint16_t node;  // node number where the file gives one, else 0

  // The file says the caller takes no ANSI: DOOR32.SYS emulation 0, DOOR.SYS
  // "NG", DORINFO graphics 0, CHAIN.TXT ANSI 0. Any other value, or none, leaves
  // ANSI on, as the packages that write no such line expect.
  bool no_ansi;
};

// The format named by the base name of path (the part after the last '/').
// Returns false for a name that is none of the four.
bool dropfile_kind_of(const char *path, DropFileKind *kind);

// Parses the bytes of the drop file at path (path chooses the format and names
// the file in errors). On DROPFILE_OK fills *out; otherwise writes one line,
// such as "node1/DOOR.SYS: line 18: time left is not a number of seconds", to
// error (always NUL-terminated when error_size > 0) and leaves *out cleared.
// real_name picks DOOR32.SYS line 6 instead of line 7 for caller_name.
DropFileResult dropfile_parse(const char *path, const char *bytes, size_t size, bool real_name, DropFile *out,
                              char *error, size_t error_size);

// Reads the file at path and parses it as above. A missing, unreadable or
// oversized file, or one that is not a regular file, gives DROPFILE_CANNOT_READ
// with an error naming the file. Never blocks on a FIFO.
DropFileResult dropfile_read(const char *path, bool real_name, DropFile *out, char *error, size_t error_size);

// How the door reaches the caller, by the drop file. DOOR32.SYS with comm type 2
// (telnet) and a handle that is an open socket means the socket; a handle of -1,
// or of 0 that is no socket (standard input a terminal or a pipe), is what BBS
// packages write for a door on standard I/O. Any other handle with comm type 2
// is a mistake in the set-up: the door would draw its screens on its own
// standard output. Every other drop file means standard I/O. Pure:
// handle_is_socket says whether comm_handle is an open socket.
enum DropFileLink : uint8_t {
  DROPFILE_LINK_STDIO,
  DROPFILE_LINK_SOCKET,
  DROPFILE_LINK_BAD_HANDLE,  // telnet on a handle that is no open socket
};
DropFileLink dropfile_link(const DropFile *drop, bool handle_is_socket);
