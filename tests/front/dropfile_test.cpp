// Drop files as BBS packages write them, and broken ones.
#include "front/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/dbf_builder.h"
#include "support/drop_files.h"

namespace {

// Puts the line end after the last line too, so a joined file ends in one. The test of a missing
// last line end relies on that when it cuts the final two bytes of a CR LF file. No lines give an
// empty string.
std::string join(const std::vector<std::string> &lines, const std::string &eol) {
  std::string text;
  for (const std::string &line : lines) text += line + eol;
  return text;
}

// What a parse should give; the fields not named keep the cleared defaults.
struct Expected {
  // Has no default, so a case must name it. The cases fill this struct by position: a member added
  // or moved in the middle shifts the values behind it, and between two strings or two ints the
  // compiler does not notice.
  DropFileKind kind;
  std::string caller_name;
  std::string real_name;
  std::string alias;
  int screen_lines = 0;
  // In seconds whichever unit the format uses, so 58 minutes in a DOOR32.SYS is expected as 3480.
  int time_left = 0;
  std::string bbs_name;
  std::string sysop_name;
  // -1 stands for a format that carries no comm type, which differs from type 0, a local caller.
  // Only the DOOR32.SYS cases give a real value here and in the handle.
  int comm_type = -1;
  int comm_handle = -1;
  // The number behind "COM", so COM1 gives 1 and COM0 gives 0. DOOR32.SYS names no port and keeps
  // -1.
  int com_port = -1;
  // 0 means that the file names no node.
  int node = 0;
  std::string software;
  bool no_ansi = false;
};

// Uses EXPECT throughout, so one run reports every field that differs. The texts are compared as C
// strings, up to their NUL. The line count and the security level are not compared here; the line
// count is checked by the caller and the level has a test of its own.
void expect_fields(const DropFile &got, const Expected &want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_STREQ(got.caller_name, want.caller_name.c_str());
  EXPECT_STREQ(got.real_name, want.real_name.c_str());
  EXPECT_STREQ(got.alias, want.alias.c_str());
  EXPECT_EQ(got.screen_lines, want.screen_lines);
  EXPECT_EQ(got.time_left, want.time_left);
  EXPECT_STREQ(got.bbs_name, want.bbs_name.c_str());
  EXPECT_STREQ(got.sysop_name, want.sysop_name.c_str());
  EXPECT_EQ(got.comm_type, want.comm_type);
  EXPECT_EQ(got.comm_handle, want.comm_handle);
  EXPECT_EQ(got.com_port, want.com_port);
  EXPECT_EQ(got.node, want.node);
  EXPECT_STREQ(got.software, want.software.c_str());
  EXPECT_EQ(got.no_ansi, want.no_ansi);
}


// What Synchronet writes for a native door in socket mode.
std::vector<std::string> synchronet_door32() {
  // The tests replace lines of this by number, counted from 1: 1 is the comm type, 2 the handle, 4
  // the software, 6 the real name, 7 the alias, 8 the security level, 9 the time left, 10 the
  // graphics and 11 the node. Adding or dropping a line here shifts what those tests change.
  return {"2",  "7",          "115200",     "Synchronet BBS for Linux Version 3.20a",
          "14", "Rick Greer", "Sysop Rick", "90",
          "58", "1",          "3"};
}

// RBBS/QuickBBS layout with the optional 13th line.
std::vector<std::string> dorinfo13() {
  return {"DIX BATES GATES BBS",
          "DICK",
          "DENNISON",
          "COM1",
          "2400 BAUD,N,8,1",
          "0",
          "JOSE",
          "CANSECO",
          "MIDDLETOWN NY",
          "1",
          "10",
          "60",
          "-1"};
}

// The directories in front are ignored and the rest must match as a whole: a suffix, a prefix or
// one letter missing makes the name unknown. "DOOR.SYS/" is refused too, because nothing follows
// its last slash.
TEST(DropFileKind, ChosenByBaseNameWithoutRegardToCase) {
  struct Case {
    const char *path;
    bool known;
    // Only a filler in the rows whose name is unknown; it is not compared there.
    DropFileKind kind;
  } cases[] = {
      {"DOOR32.SYS", true, DROPFILE_DOOR32},
      {"/sbbs/node1/door32.sys", true, DROPFILE_DOOR32},
      {"Door32.Sys", true, DROPFILE_DOOR32},
      {"DOOR.SYS", true, DROPFILE_DOOR_SYS},
      {"temp/3/door.sys", true, DROPFILE_DOOR_SYS},
      {"DORINFO1.DEF", true, DROPFILE_DORINFO},
      {"dorinfoa.def", true, DROPFILE_DORINFO},
      {"node12/DORINFO12.DEF", true, DROPFILE_DORINFO},
      {"CHAIN.TXT", true, DROPFILE_CHAIN_TXT},
      {"chain.txt", true, DROPFILE_CHAIN_TXT},
      {"DOOR.SYS.bak", false, DROPFILE_DOOR32},
      {"MYDOOR.SYS", false, DROPFILE_DOOR32},
      {"XTRN.DAT", false, DROPFILE_DOOR32},
      {"DORINFO1.DEFX", false, DROPFILE_DOOR32},
      {"DORINF1.DEF", false, DROPFILE_DOOR32},
      {"DOOR.SYS/", false, DROPFILE_DOOR32},
      {"", false, DROPFILE_DOOR32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    // Starts as a kind that the DOOR32, DOOR.SYS and DORINFO rows do not expect, so those rows
    // pass only if the call stores its answer.
    DropFileKind kind = DROPFILE_CHAIN_TXT;
    ASSERT_EQ(dropfile_kind_of(c.path, &kind), c.known);
    if (c.known) {
      EXPECT_EQ(kind, c.kind);
    }
  }
}

// Compares the whole result, not just a success code, because the formats keep the same facts on
// different lines and in different units. Variants are made by changing single lines of a complete
// file, so a row shows what that one line decides.
TEST(DropFileParse, FilesAsBbsPackagesWriteThem) {
  struct Case {
    const char *name;
    const char *path;
    std::vector<std::string> lines;
    bool real_name;
    Expected want;
  };
  std::vector<Case> cases = {
      {"DOOR32.SYS from Synchronet, socket mode: the alias",
       "node1/door32.sys",
       synchronet_door32(),
       false,
       {DROPFILE_DOOR32, "Sysop Rick", "Rick Greer", "Sysop Rick", 0, 58 * 60, "", "", 2, 7, -1, 3,
        "Synchronet BBS for Linux Version 3.20a"}},
      {"DOOR32.SYS with --real-name: line 6",
       "DOOR32.SYS",
       synchronet_door32(),
       true,
       {DROPFILE_DOOR32, "Rick Greer", "Rick Greer", "Sysop Rick", 0, 58 * 60, "", "", 2, 7, -1, 3,
        "Synchronet BBS for Linux Version 3.20a"}},
      {"DOOR32.SYS for a stdio door: comm type 0, handle 0",
       "DOOR32.SYS",
       {"0", "0", "115200", "My ENiGMA BBS", "42", "Jane Doe", "nuskooler", "30", "546", "1", "2"},
       false,
       {DROPFILE_DOOR32, "nuskooler", "Jane Doe", "nuskooler", 0, 546 * 60, "", "", 0, 0, -1, 2,
        "My ENiGMA BBS"}},
      {"DOOR32.SYS with telnet and handle -1",
       "door32.sys",
       {"2", "-1", "115200", "My ENiGMA BBS", "42", "Jane Doe", "nuskooler", "30", "546", "1", "2"},
       false,
       {DROPFILE_DOOR32, "nuskooler", "Jane Doe", "nuskooler", 0, 546 * 60, "", "", 2, -1, -1, 2,
        "My ENiGMA BBS"}},
      {"DOOR32.SYS with a blank alias falls back to the real name",
       "DOOR32.SYS",
       with_line(synchronet_door32(), 7, "   "),
       false,
       {DROPFILE_DOOR32, "Rick Greer", "Rick Greer", "", 0, 58 * 60, "", "", 2, 7, -1, 3,
        "Synchronet BBS for Linux Version 3.20a"}},
      {"DOOR32.SYS from WWIV, stdio: line 9 in seconds",
       "temp1/door32.sys",
       {"0", "0", "38400", "WWIV 5.9.0.development", "1", "Sysop Real", "SYSOP", "255", "3540", "1", "1"},
       false,
       {DROPFILE_DOOR32, "SYSOP", "Sysop Real", "SYSOP", 0, 3540, "", "", 0, 0, -1, 1,
        "WWIV 5.9.0.development"}},
      {"DOOR32.SYS from a package whose name only starts like WWIV: minutes",
       "DOOR32.SYS",
       with_line(synchronet_door32(), 4, "WWIVX 1.0"),
       false,
       {DROPFILE_DOOR32, "Sysop Rick", "Rick Greer", "Sysop Rick", 0, 58 * 60, "", "", 2, 7, -1, 3,
        "WWIVX 1.0"}},
      {"DOOR.SYS, 52 lines",
       "DOOR.SYS",
       gap_door_sys(),
       false,
       {DROPFILE_DOOR_SYS, "Rick Greer", "Rick Greer", "Stud", 23, 7560, "", "Michael", -1, -1, 1, 1, ""}},
      {"DOOR.SYS, 31 lines, local caller",
       "door.sys",
       with_line(first_lines(gap_door_sys(), 31), 1, "COM0:"),
       false,
       {DROPFILE_DOOR_SYS, "Rick Greer", "Rick Greer", "", 23, 7560, "", "", -1, -1, 0, 1, ""}},
      {"DOOR.SYS with both time lines capped at 32767: minutes win",
       "DOOR.SYS",
       with_line(with_line(gap_door_sys(), 18, "32767"), 19, "600"),
       false,
       {DROPFILE_DOOR_SYS, "Rick Greer", "Rick Greer", "Stud", 23, 36000, "", "Michael", -1, -1, 1, 1, ""}},
      {"DOOR.SYS with screen length 0 and blanks around values",
       "DOOR.SYS",
       with_line(with_line(gap_door_sys(), 21, "0"), 10, "  Rick Greer  "),
       false,
       {DROPFILE_DOOR_SYS, "Rick Greer", "Rick Greer", "Stud", 0, 7560, "", "Michael", -1, -1, 1, 1, ""}},
      {"DORINFO1.DEF, 13 lines",
       "DORINFO1.DEF",
       dorinfo13(),
       false,
       {DROPFILE_DORINFO, "JOSE CANSECO", "JOSE CANSECO", "", 0, 3600, "DIX BATES GATES BBS", "DICK DENNISON",
        -1, -1, 1, 0, ""}},
      {"DORINFOA.DEF, 12 lines, one-word names, COM0",
       "node10/dorinfoa.def",
       with_line(with_line(with_line(first_lines(dorinfo13(), 12), 8, ""), 3, ""), 4, "COM0"),
       false,
       {DROPFILE_DORINFO, "JOSE", "JOSE", "", 0, 3600, "DIX BATES GATES BBS", "DICK", -1, -1, 0, 0, ""}},
      {"CHAIN.TXT from Synchronet: the real name",
       "CHAIN.TXT",
       synchronet_chain(),
       false,
       {DROPFILE_CHAIN_TXT, "BOB MARX", "BOB MARX", "EDITOR", 25, 86220, "B.U.G. Bytes BBS", "Pat Marr", -1,
        -1, 0, 0, ""}},
      {"CHAIN.TXT from WWIV: seconds with a fraction, 32 lines",
       "chain.txt",
       {"1",
        "MRBILL",
        "Bill",
        "",
        "21",
        "M",
        "   16097.00",
        "05/19/89",
        "80",
        "25",
        "255",
        "1",
        "1",
        "1",
        "0",
        "   2225.78",
        "F:\\WWIV\\GFILES\\",
        "F:\\WWIV\\DATA\\",
        "890519.LOG",
        "2400",
        "2",
        "MrBill's Abode",
        "MrBill",
        "83680",
        "554",
        "5050",
        "22",
        "42",
        "1",
        "8N1",
        "2400",
        "7400"},
       false,
       {DROPFILE_CHAIN_TXT, "Bill", "Bill", "MRBILL", 25, 2225, "MrBill's Abode", "MrBill", -1, -1, 2, 0,
        ""}},
  };
  for (const Case &c : cases) {
    // Both line ends must give the same fields and the same line count; a CR left on a value would
    // show up in the text comparisons.
    for (const char *eol : {"\r\n", "\n"}) {
      SCOPED_TRACE(std::string(c.name) + (eol[0] == '\r' ? ", CR LF" : ", LF"));
      std::string bytes = join(c.lines, eol);
      DropFile got;
      // Filled beforehand so that the check for an empty text below proves that a successful parse
      // clears the buffer, and does not merely leave it alone.
      char error[200] = "untouched";
      // ASSERT, since the fields mean nothing after a failed parse. It leaves the whole test, so
      // the cases behind a failing one are not run.
      ASSERT_EQ(dropfile_parse(c.path, bytes.data(), bytes.size(), c.real_name, &got, error, sizeof error),
                DROPFILE_OK)
          << error;
      EXPECT_STREQ(error, "");
      // The line end that closes the last line must not count as the start of another one.
      EXPECT_EQ(got.line_count, c.lines.size());
      expect_fields(got, c.want);
    }
  }
}

// The graphics line of each format: only the value that says the caller takes no
// ANSI turns it off; the others, a garbled one and a blank one leave it on.
TEST(DropFileParse, GraphicsLineSaysWhetherTheCallerTakesAnsi) {
  struct Case {
    const char *path;
    std::vector<std::string> lines;
    size_t line;
    const char *value;
    bool no_ansi;
  };
  // Blanks around the value do not matter, so " 0 " counts as 0, and neither does the case of
  // "NG". "00x" is no number and is not read as the 0 it starts with, so ANSI stays on.
  const Case cases[] = {
      {"DOOR32.SYS", synchronet_door32(), 10, "0", true},
      {"DOOR32.SYS", synchronet_door32(), 10, " 0 ", true},
      {"DOOR32.SYS", synchronet_door32(), 10, "1", false},
      {"DOOR32.SYS", synchronet_door32(), 10, "2", false},
      {"DOOR32.SYS", synchronet_door32(), 10, "3", false},
      {"DOOR32.SYS", synchronet_door32(), 10, "00x", false},
      {"DOOR32.SYS", synchronet_door32(), 10, "", false},
      {"DOOR.SYS", gap_door_sys(), 20, "NG", true},
      {"DOOR.SYS", first_lines(gap_door_sys(), 31), 20, "ng", true},
      {"DOOR.SYS", gap_door_sys(), 20, "GR", false},
      {"DOOR.SYS", gap_door_sys(), 20, "7E", false},
      {"DORINFO1.DEF", dorinfo13(), 10, "0", true},
      {"DORINFO1.DEF", dorinfo13(), 10, "1", false},
      {"DORINFO1.DEF", dorinfo13(), 10, "2", false},
      {"CHAIN.TXT", synchronet_chain(), 14, "0", true},
      {"CHAIN.TXT", synchronet_chain(), 14, "1", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " line " + std::to_string(c.line) + " \"" + c.value + "\"");
    // The lines are replaced before they are joined, so a row differs from a complete, valid file
    // in its graphics line alone.
    std::string bytes = join(with_line(c.lines, c.line, c.value), "\r\n");
    DropFile got;
    char error[200];
    ASSERT_EQ(dropfile_parse(c.path, bytes.data(), bytes.size(), false, &got, error, sizeof error),
              DROPFILE_OK)
        << error;
    EXPECT_EQ(got.no_ansi, c.no_ansi);
  }
}

// The caller's security level, from the line each format keeps it on; a line
// that is no level the door takes gives none, and the file is read as before.
TEST(DropFileParse, SecurityLevel) {
  struct Case {
    const char *path;
    std::vector<std::string> lines;
    // -1 means that no level was had, which must stay apart from 0, a real level. The largest
    // level taken is 65535; 65536 gives -1 and does not wrap round to 0.
    int level;
  };
  const Case cases[] = {
      {"DOOR32.SYS", synchronet_door32(), 90},
      {"DOOR32.SYS", with_line(synchronet_door32(), 8, " 0 "), 0},
      {"DOOR32.SYS", with_line(synchronet_door32(), 8, "65535"), 65535},
      {"DOOR32.SYS", with_line(synchronet_door32(), 8, "65536"), -1},
      {"DOOR32.SYS", with_line(synchronet_door32(), 8, "-5"), -1},
      {"DOOR32.SYS", with_line(synchronet_door32(), 8, "high"), -1},
      {"DOOR32.SYS", with_line(synchronet_door32(), 8, ""), -1},
      {"DOOR.SYS", gap_door_sys(), 110},
      {"DOOR.SYS", with_line(first_lines(gap_door_sys(), 31), 15, "20"), 20},
      {"DORINFO1.DEF", dorinfo13(), 10},
      {"DORINFO1.DEF", with_line(dorinfo13(), 11, "N/A"), -1},
      {"CHAIN.TXT", synchronet_chain(), 255},
      {"CHAIN.TXT", with_line(synchronet_chain(), 11, "30"), 30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.level));
    std::string bytes = join(c.lines, "\r\n");
    DropFile got;
    char error[200];
    // Success is required of the rows with a bad level too. A garbled time left or screen length
    // refuses the file; a garbled level only leaves the level unknown.
    ASSERT_EQ(dropfile_parse(c.path, bytes.data(), bytes.size(), false, &got, error, sizeof error),
              DROPFILE_OK)
        << error;
    EXPECT_EQ(got.security_level, c.level);
  }
}

// The end-of-file mark must not count as a twelfth line, and a last line without its line end must
// not be lost. The node is on that last line, so reading 3 shows that it arrived whole.
TEST(DropFileParse, EndOfFileMarkAndMissingLastLineEnd) {
  std::string bytes = join(synchronet_door32(), "\r\n");
  // The second variant drops exactly the two bytes of the final CR LF, which is why the file is
  // joined with CR LF here and not with LF.
  for (const std::string &variant : {bytes + "\x1a", bytes.substr(0, bytes.size() - 2)}) {
    DropFile got;
    char error[200];
    ASSERT_EQ(dropfile_parse("DOOR32.SYS", variant.data(), variant.size(), false, &got, error, sizeof error),
              DROPFILE_OK)
        << error;
    EXPECT_EQ(got.line_count, 11);
    EXPECT_EQ(got.node, 3);
  }
}

TEST(DropFileParse, LongNamesAreCutToFit) {
  std::string long_name(200, 'x');
  std::string bytes = join(with_line(synchronet_door32(), 7, long_name), "\n");
  DropFile got;
  char error[200];
  ASSERT_EQ(dropfile_parse("DOOR32.SYS", bytes.data(), bytes.size(), false, &got, error, sizeof error),
            DROPFILE_OK);
  // One byte of the field is kept for the closing NUL. The long name must stay longer than the
  // field for this to test the cut, so 200 has to grow if DROPFILE_TEXT_SIZE ever goes beyond it.
  EXPECT_EQ(std::string(got.caller_name), long_name.substr(0, DROPFILE_TEXT_SIZE - 1));
}

// A last name that starts with a NUL adds nothing to the joined name.
TEST(DropFileParse, DorinfoLastNameStartingWithNulAddsNoBlank) {
  std::string bytes = join(with_line(dorinfo13(), 8, std::string("\0x", 2)), "\r\n");
  DropFile got;
  char error[200];
  ASSERT_EQ(dropfile_parse("DORINFO1.DEF", bytes.data(), bytes.size(), false, &got, error, sizeof error),
            DROPFILE_OK)
      << error;
  // Read up to the first NUL, a name joined without regard to this would be "JOSE " with a blank
  // at its end.
  EXPECT_EQ(std::string(got.caller_name), "JOSE");
}

// The node of a DORINFOn.DEF is in its name; DORINFO1.DEF, which boards write
// on every node, names none (the log then gives the process id).
TEST(DropFileParse, DorinfoNodeFromTheName) {
  const struct {
    const char *path;
    // 16 bits wide, so 99999 in the name does not fit. It must give 0, no node, and not the 34463
    // that would be left after wrapping. A letter in place of the number gives 0 as well.
    uint16_t node;
  } cases[] = {{"node3/DORINFO3.DEF", 3}, {"dorinfo12.def", 12}, {"DORINFO1.DEF", 0},
               {"DORINFOA.DEF", 0},       {"DORINFO0.DEF", 0},   {"DORINFO99999.DEF", 0}};
  // The same contents serve for every name, so a difference in the node can only come from the
  // path.
  std::string bytes = join(dorinfo13(), "\r\n");
  for (const auto &c : cases) {
    DropFile got;
    char error[200];
    ASSERT_EQ(dropfile_parse(c.path, bytes.data(), bytes.size(), false, &got, error, sizeof error),
              DROPFILE_OK)
        << c.path << ": " << error;
    EXPECT_EQ(got.node, c.node) << c.path;
  }
}

// "N/A" where a name belongs (ENiGMA½ writes it for the sysop) is no name.
TEST(DropFileParse, NotApplicableIsNoName) {
  // The second half of the sysop's name is blanked as well, so that the joined name is "N/A" and
  // nothing more.
  std::vector<std::string> dorinfo = with_line(with_line(dorinfo13(), 2, "N/A"), 3, "");
  std::vector<std::string> gap = with_line(with_line(gap_door_sys(), 35, "n/a"), 36, "N/A");
  const struct {
    const char *path;
    std::string bytes;
    const char *sysop, *alias;
  } cases[] = {{"DORINFO1.DEF", join(dorinfo, "\r\n"), "", ""}, {"DOOR.SYS", join(gap, "\r\n"), "", ""}};
  for (const auto &c : cases) {
    DropFile got;
    char error[200];
    ASSERT_EQ(dropfile_parse(c.path, c.bytes.data(), c.bytes.size(), false, &got, error, sizeof error),
              DROPFILE_OK)
        << c.path << ": " << error;
    EXPECT_STREQ(got.sysop_name, c.sysop) << c.path;
    EXPECT_STREQ(got.alias, c.alias) << c.path;
  }
  // A caller named only "N/A" has no name.
  std::string bytes = join(with_line(with_line(dorinfo13(), 7, "N/A"), 8, ""), "\r\n");
  DropFile got;
  char error[200];
  // The caller's name is required, unlike the sysop's or the alias, so here "N/A" refuses the file
  // with the same message as a blank name.
  EXPECT_EQ(dropfile_parse("DORINFO1.DEF", bytes.data(), bytes.size(), false, &got, error, sizeof error),
            DROPFILE_BAD);
  EXPECT_STREQ(error, "DORINFO1.DEF: line 7: the caller's name is blank");
}

// The messages are compared word for word: they carry the path as it was given, and the number of
// the line at fault where there is one. Changing a text in the parser means changing it here.
TEST(DropFileParse, BrokenFilesNameTheFileAndTheLine) {
  struct Case {
    const char *name;
    const char *path;
    // Whole bytes instead of lines, since some rows are empty, hold only an end-of-file mark or
    // have no line end.
    std::string bytes;
    bool real_name;
    DropFileResult result;
    const char *error;
  };
  std::vector<std::string> door32 = synchronet_door32();
  std::vector<std::string> gap = gap_door_sys();
  std::vector<Case> cases = {
      {"empty", "node1/DOOR32.SYS", "", false, DROPFILE_BAD, "node1/DOOR32.SYS: the file is empty"},
      {"only an end-of-file mark", "DOOR.SYS", "\x1a", false, DROPFILE_BAD, "DOOR.SYS: the file is empty"},
      {"unknown name", "node1/XTRN.DAT", join(door32, "\n"), false, DROPFILE_UNKNOWN_NAME,
       "node1/XTRN.DAT: not a drop file name; the door reads DOOR32.SYS, DOOR.SYS, DORINFO*.DEF "
       "and CHAIN.TXT"},
      {"DOOR32.SYS cut after 8 lines", "node1/DOOR32.SYS", join(first_lines(door32, 8), "\r\n"), false,
       DROPFILE_BAD, "node1/DOOR32.SYS: line 9: missing (a DOOR32.SYS file has 11 lines)"},
      {"DOOR32.SYS time left in words", "DOOR32.SYS", join(with_line(door32, 9, "an hour"), "\n"), false,
       DROPFILE_BAD, "DOOR32.SYS: line 9: time left is not a number of minutes"},
      {"DOOR32.SYS negative time left", "DOOR32.SYS", join(with_line(door32, 9, "-5"), "\n"), false,
       DROPFILE_BAD, "DOOR32.SYS: line 9: time left is not a number of minutes"},
      // A number, but out of range: said so, with the range.
      {"DOOR32.SYS time left beyond reason", "DOOR32.SYS",
       join(with_line(door32, 9, "99999999999999999999"), "\n"), false, DROPFILE_BAD,
       "DOOR32.SYS: line 9: time left 99999999999999999999 is out of range (0 to 1000000 minutes)"},
      {"DOOR32.SYS time left of 32 bits", "DOOR32.SYS", join(with_line(door32, 9, "4294967295"), "\n"), false,
       DROPFILE_BAD, "DOOR32.SYS: line 9: time left 4294967295 is out of range (0 to 1000000 minutes)"},
      {"DOOR32.SYS handle beyond 32 bits", "DOOR32.SYS", join(with_line(door32, 2, "4294967296"), "\n"),
       false, DROPFILE_BAD,
       "DOOR32.SYS: line 2: comm handle 4294967296 is out of range (-2147483648 to 2147483647)"},
      {"DOOR.SYS seconds beyond reason", "DOOR.SYS", join(with_line(gap, 18, "99999999999"), "\r\n"), false,
       DROPFILE_BAD, "DOOR.SYS: line 18: time left 99999999999 is out of range (0 to 60000000 seconds)"},
      {"DOOR.SYS screen length beyond 16 bits", "DOOR.SYS", join(with_line(gap, 21, "99999"), "\r\n"), false,
       DROPFILE_BAD, "DOOR.SYS: line 21: screen length 99999 is more than 999"},
      {"DOOR32.SYS comm type 3", "DOOR32.SYS", join(with_line(door32, 1, "3"), "\n"), false, DROPFILE_BAD,
       "DOOR32.SYS: line 1: comm type is not 0, 1 or 2"},
      {"DOOR32.SYS handle not a number", "DOOR32.SYS", join(with_line(door32, 2, "7x"), "\n"), false,
       DROPFILE_BAD, "DOOR32.SYS: line 2: comm handle is not a number"},
      {"DOOR32.SYS without names", "DOOR32.SYS", join(with_line(with_line(door32, 6, ""), 7, ""), "\n"),
       false, DROPFILE_BAD, "DOOR32.SYS: line 7: the caller's name is blank"},
      {"DOOR32.SYS without names, real name asked for", "DOOR32.SYS",
       join(with_line(with_line(door32, 6, ""), 7, ""), "\n"), true, DROPFILE_BAD,
       "DOOR32.SYS: line 6: the caller's name is blank"},
      {"DOOR.SYS of 30 lines", "DOOR.SYS", join(first_lines(gap, 30), "\r\n"), false, DROPFILE_BAD,
       "DOOR.SYS: line 31: missing (a DOOR.SYS file has 31 or 52 lines)"},
      {"DOOR.SYS seconds garbled", "DOOR.SYS", join(with_line(gap, 18, "75 60"), "\r\n"), false, DROPFILE_BAD,
       "DOOR.SYS: line 18: time left is not a number of seconds"},
      {"DOOR.SYS screen length garbled", "DOOR.SYS", join(with_line(gap, 21, "xx"), "\r\n"), false,
       DROPFILE_BAD, "DOOR.SYS: line 21: screen length is not a number"},
      {"DOOR.SYS screen length too large", "DOOR.SYS", join(with_line(gap, 21, "1000"), "\r\n"), false,
       DROPFILE_BAD, "DOOR.SYS: line 21: screen length 1000 is more than 999"},
      {"DOOR.SYS blank name, 31 lines", "DOOR.SYS", join(with_line(first_lines(gap, 31), 10, ""), "\r\n"),
       false, DROPFILE_BAD, "DOOR.SYS: line 10: the caller's name is blank"},
      {"DORINFO1.DEF of 11 lines", "DORINFO1.DEF", join(first_lines(dorinfo13(), 11), "\r\n"), false,
       DROPFILE_BAD, "DORINFO1.DEF: line 12: missing (a DORINFO file has 12 or 13 lines)"},
      {"DORINFO1.DEF minutes in words", "DORINFO1.DEF", join(with_line(dorinfo13(), 12, "sixty"), "\r\n"),
       false, DROPFILE_BAD, "DORINFO1.DEF: line 12: time left is not a number of minutes"},
      {"DORINFO1.DEF without the caller's name", "DORINFO1.DEF",
       join(with_line(with_line(dorinfo13(), 7, ""), 8, " "), "\r\n"), false, DROPFILE_BAD,
       "DORINFO1.DEF: line 7: the caller's name is blank"},
      {"CHAIN.TXT of 22 lines", "CHAIN.TXT", join(first_lines(synchronet_chain(), 22), "\n"), false,
       DROPFILE_BAD, "CHAIN.TXT: line 23: missing (a CHAIN.TXT file has at least 23 lines)"},
      {"CHAIN.TXT seconds garbled", "CHAIN.TXT", join(with_line(synchronet_chain(), 16, "1.2.3"), "\n"),
       false, DROPFILE_BAD, "CHAIN.TXT: line 16: time left is not a number of seconds"},
      {"CHAIN.TXT rows blank", "CHAIN.TXT", join(with_line(synchronet_chain(), 10, ""), "\n"), false,
       DROPFILE_BAD, "CHAIN.TXT: line 10: screen length is not a number"},
      {"binary bytes under a drop file's name", "CHAIN.TXT", std::string("\x00\xff\x13\x37", 4), false,
       DROPFILE_BAD, "CHAIN.TXT: line 2: missing (a CHAIN.TXT file has at least 23 lines)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DropFile got;
    char error[200] = "";
    EXPECT_EQ(dropfile_parse(c.path, c.bytes.data(), c.bytes.size(), c.real_name, &got, error, sizeof error),
              c.result);
    EXPECT_STREQ(error, c.error);
    EXPECT_STREQ(got.caller_name, "");
    EXPECT_EQ(got.time_left, 0);
  }
}

TEST(DropFileParse, ErrorTextIsCutToItsBuffer) {
  DropFile got;
  // Just room for the 11 characters of "DOOR32.SYS:" and the closing NUL; the full message goes on
  // with " the file is empty".
  char error[12];
  // Leaves no NUL in the buffer, so the comparison below can succeed only if the call closes the
  // cut text itself.
  memset(error, 'x', sizeof error);
  EXPECT_EQ(dropfile_parse("DOOR32.SYS", "", 0, false, &got, error, sizeof error), DROPFILE_BAD);
  EXPECT_STREQ(error, "DOOR32.SYS:");
}

TEST(DropFileRead, FilesOnDisk) {
  TempDir dir;
  std::string good = dir.file("door32.sys");
  std::string text = join(synchronet_door32(), "\n");
  ASSERT_TRUE(write_file(good, text));
  std::string big = dir.file("CHAIN.TXT");
  // One byte over the limit, the smallest size that must be refused.
  ASSERT_TRUE(write_file(big, std::string(DROPFILE_MAX_BYTES + 1, '1')));
  std::string folder = dir.file("DOOR.SYS");
  // The directory and the FIFO bear valid drop file names on purpose: under another name they
  // would be refused by name, before the check for a regular file is reached.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  std::string fifo = dir.file("DORINFO1.DEF");
  // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does here,
  // so a reader that opened it that way would hang this test instead of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Never created. It differs from the good file only in case, so the test needs a file system
  // that tells the two apart.
  std::string missing = dir.file("DOOR32.SYS");

  struct Case {
    const char *name;
    std::string path;
    DropFileResult result;
    // A std::string and not a literal, because the messages begin with the path in the temporary
    // directory, known only at run time.
    std::string error;
  } cases[] = {
      {"a good file", good, DROPFILE_OK, ""},
      {"missing", missing, DROPFILE_CANNOT_READ, missing + ": cannot open: No such file or directory"},
      {"a directory", folder, DROPFILE_CANNOT_READ, folder + ": not a regular file"},
      {"a FIFO with no writer does not hang the door", fifo, DROPFILE_CANNOT_READ,
       fifo + ": not a regular file"},
      {"too large", big, DROPFILE_CANNOT_READ, big + ": too large for a drop file (over 65536 bytes)"},
      {"an unknown name is refused before opening", dir.file("nothing.here"), DROPFILE_UNKNOWN_NAME,
       dir.file("nothing.here") +
           ": not a drop file name; the door reads DOOR32.SYS, DOOR.SYS, DORINFO*.DEF and "
           "CHAIN.TXT"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DropFile got;
    // Larger than in the parse tests, since these messages hold a full path; a cut text would fail
    // the comparison. The filling shows that success empties the buffer.
    char error[400] = "untouched";
    EXPECT_EQ(dropfile_read(c.path.c_str(), false, &got, error, sizeof error), c.result);
    EXPECT_EQ(std::string(error), c.error);
    if (c.result == DROPFILE_OK) {
      EXPECT_STREQ(got.caller_name, "Sysop Rick");
      EXPECT_EQ(got.comm_handle, 7);
    }
  }
}

TEST(DropFileRead, UnreadableFile) {
  // Permission bits do not stop root from opening the file, so as root the expected refusal would
  // not come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  std::string path = dir.file("DOOR.SYS");
  ASSERT_TRUE(write_file(path, join(gap_door_sys(), "\r\n")));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  DropFile got;
  char error[400];
  EXPECT_EQ(dropfile_read(path.c_str(), false, &got, error, sizeof error), DROPFILE_CANNOT_READ);
  EXPECT_EQ(std::string(error), path + ": cannot open: Permission denied");
}

// The fuzzing seeds are real-format files; each must parse under its own format.
TEST(DropFileRead, FuzzSeedsParse) {
  struct Seed {
    const char *file;
    // The name to parse under. The format is chosen by the file's name, and the seeds' own names
    // on disk are not drop file names.
    const char *as;
    const char *caller;
    int time_left;
  } seeds[] = {
      {"door32-synchronet-socket", "DOOR32.SYS", "Sysop Rick", 58 * 60},
      {"door-sys-52-lines", "DOOR.SYS", "Rick Greer", 7560},
      {"door-sys-31-lines", "DOOR.SYS", "Rick Greer", 7560},
      {"dorinfo1-def-13-lines", "DORINFO1.DEF", "JOSE CANSECO", 3600},
      {"chain-txt-synchronet", "CHAIN.TXT", "BOB MARX", 86220},
  };
  for (const Seed &seed : seeds) {
    SCOPED_TRACE(seed.file);
    std::string bytes = read_file(std::string(ROWLEX_SOURCE_DIR) + "/tests/fuzz/dropfile/" + seed.file);
    // Stops at a seed that came back empty, before the parser would report it as an empty drop
    // file.
    ASSERT_FALSE(bytes.empty());
    DropFile got;
    char error[200];
    ASSERT_EQ(dropfile_parse(seed.as, bytes.data(), bytes.size(), false, &got, error, sizeof error),
              DROPFILE_OK)
        << error;
    EXPECT_STREQ(got.caller_name, seed.caller);
    EXPECT_EQ(got.time_left, seed.time_left);
  }
}

}  // namespace

// Only comm type 2 looks at the handle. If it is a socket it is used, 0 included; if not, 0 and -1
// mean a door on stdin and stdout, and anything else, such as 5, 1 or -7, is a bad handle. Types 0
// and 1 and the formats without a comm type give stdio, even when the handle happens to be a
// socket.
TEST(DropFileLink, TelnetOnlyOnAnOpenSocketAndNeverOnAStrayHandle) {
  struct Case {
    DropFileKind kind;
    int comm_type;
    int handle;
    // Handed to the call as a ready answer, so the rows can use handle numbers that are not open
    // in the test.
    bool is_socket;
    DropFileLink link;
  };
  const Case cases[] = {
      {DROPFILE_DOOR32, 2, 5, true, DROPFILE_LINK_SOCKET},
      {DROPFILE_DOOR32, 2, 0, true, DROPFILE_LINK_SOCKET},   // socat's connection on stdin
      {DROPFILE_DOOR32, 2, 0, false, DROPFILE_LINK_STDIO},   // stdio door, handle 0
      {DROPFILE_DOOR32, 2, -1, false, DROPFILE_LINK_STDIO},  // stdio door, handle -1
      {DROPFILE_DOOR32, 2, 5, false, DROPFILE_LINK_BAD_HANDLE},
      {DROPFILE_DOOR32, 2, 1, false, DROPFILE_LINK_BAD_HANDLE},
      {DROPFILE_DOOR32, 2, -7, false, DROPFILE_LINK_BAD_HANDLE},
      {DROPFILE_DOOR32, 0, 5, false, DROPFILE_LINK_STDIO},  // local: the handle is not used
      {DROPFILE_DOOR32, 1, 5, false, DROPFILE_LINK_STDIO},  // serial: neither
      {DROPFILE_DOOR32, 0, 5, true, DROPFILE_LINK_STDIO},
      {DROPFILE_DOOR_SYS, -1, -1, false, DROPFILE_LINK_STDIO},
      {DROPFILE_CHAIN_TXT, -1, -1, false, DROPFILE_LINK_STDIO},
  };
  for (const Case &c : cases) {
    // The braces clear the fields that the rows do not set, so no leftover value can sway the
    // result.
    DropFile drop{};
    drop.kind = c.kind;
    // The field is narrower than the int of the table, hence the cast; the values used, -1 to 2,
    // fit in it.
    drop.comm_type = static_cast<int8_t>(c.comm_type);
    drop.comm_handle = c.handle;
    EXPECT_EQ(dropfile_link(&drop, c.is_socket), c.link)
        << "kind " << int(c.kind) << " comm type " << c.comm_type << " handle " << c.handle
        << (c.is_socket ? " (a socket)" : "");
  }
}
