// A caller who takes no ANSI, as the drop file or --plain says: the real door in a
// pseudo-terminal sends every screen as plain lines, with no escape sequence at
// all, and the same keys work.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/drop_files.h"
#include "support/pty_run.h"

namespace {

const int WAIT_MS = 10000;

std::string join_lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> with(std::vector<std::string> lines, size_t number, const std::string &text) {
  lines.at(number - 1) = text;
  return lines;
}

std::vector<std::string> door32(const std::string &emulation) {
  return {"0", "-1", "38400", "Test BBS", "1", "Rick Greer", "Ricky", "20", "60", emulation, "1"};
}

// The GAP sample's 31-line form on COM0:, an hour left, with this graphics line.
std::vector<std::string> door_sys(const std::string &graphics) {
  std::vector<std::string> lines = first_lines(gap_door_sys(), 31);
  for (auto [number, text] :
       {std::pair<size_t, std::string>{1, "COM0:"}, {18, "3600"}, {19, "60"}, {20, graphics}, {21, "24"}})
    lines = with_line(lines, number, text);
  return lines;
}

std::vector<std::string> dorinfo(const std::string &graphics) {
  return {"The Board", "Pat", "Marr", "COM0",   "0 BAUD,N,8,1", "0",
          "Ann",       "Lee", "Town", graphics, "10",           "30"};
}

std::vector<std::string> chain_txt(const std::string &ansi) {
  return with({"27",       "EDITOR",
               "BOB MARX", "",
               "25",       "M",
               "100",      "10/14/91",
               "80",       "24",
               "255",      "0",
               "0",        "1",
               "1",        "3600",
               "/bbs/",    "/bbs/data/",
               "node.log", "38400",
               "0",        "B.U.G. Bytes BBS",
               "Pat Marr"},
              14, ansi);
}

struct Session {
  PtyRun run;
  size_t from = 0;  // where in the output the next text is looked for

  // Waits for text in what the door sent since the last text found, which
  // then starts after it: the screens' texts come in order.
  bool next(const std::string &text) {
    bool found = run.wait_for(
        [&](const Screen &) { return run.output().find(text, from) != std::string::npos; }, WAIT_MS);
    if (found) from = run.output().find(text, from) + text.size();
    return found;
  }
};

TEST(PlainText, NoEscapeIsSentWhereTheDropFileSaysNoAnsi) {
  struct Case {
    const char *name;
    const char *file;
    std::vector<std::string> lines;
    std::vector<std::string> options;
    bool plain;
  };
  const Case cases[] = {
      {"DOOR32.SYS emulation 0 (ASCII)", "DOOR32.SYS", door32("0"), {}, true},
      {"DOOR.SYS graphics NG", "DOOR.SYS", door_sys("NG"), {}, true},
      {"DORINFO1.DEF graphics 0", "DORINFO1.DEF", dorinfo("0"), {}, true},
      {"CHAIN.TXT ANSI 0", "CHAIN.TXT", chain_txt("0"), {}, true},
      {"--plain over a drop file that says ANSI", "DOOR32.SYS", door32("1"), {"--plain"}, true},
      {"--plain without a drop file", "", {}, {"--PLAIN", "--user", "Ann Lee"}, true},
      // The same session with ANSI: colours and clears are sent.
      {"DOOR32.SYS emulation 1 (ANSI)", "DOOR32.SYS", door32("1"), {}, false},
      {"DOOR.SYS graphics GR", "DOOR.SYS", door_sys("GR"), {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string examples = std::string(ROWLEX_SOURCE_DIR) + "/examples/";
    ASSERT_TRUE(write_file(dir.file("PHONES.DBF"), read_file(examples + "PHONES.DBF")));
    ASSERT_TRUE(write_file(dir.file("PHONES.DBT"), read_file(examples + "PHONES.DBT")));
    PtyOptions o;
    o.args = c.options;
    if (c.file[0]) {
      ASSERT_TRUE(write_file(dir.file(c.file), join_lines(c.lines)));
      o.args.insert(o.args.end(), {"--dropfile", dir.file(c.file)});
    }
    o.args.insert(o.args.end(), {"--log", dir.file("bbs.log"), dir.file("PHONES.DBF")});
    o.cwd = dir.path;
    Session s;
    ASSERT_TRUE(s.run.start(o));
    if (!c.plain) {
      ASSERT_TRUE(s.run.wait_for_text("press a key", WAIT_MS)) << s.run.screen().text();
      EXPECT_NE(s.run.output().find('\x1b'), std::string::npos);
      s.run.hang_up();
      s.run.wait_exit();
      continue;
    }
    // The start-up screen, the record view with its menu bar, help, Structure,
    // a memo, Find with a typing mistake erased and a letter put in, Goto (once
    // with its line emptied) and the way out.
    const char *const bar = " Next Previous List Top Bottom Goto Find Info Structure O=memo ? eXit";
    ASSERT_TRUE(s.next("ROWLEX 1.1")) << s.run.output();
    ASSERT_TRUE(s.next("Number of Records: 40")) << s.run.output();
    ASSERT_TRUE(s.next("press a key")) << s.run.output();
    ASSERT_TRUE(s.run.send(" "));
    ASSERT_TRUE(s.next("Record  1/40")) << s.run.output();
    ASSERT_TRUE(s.next("NOTES      :")) << s.run.output();
    ASSERT_TRUE(s.run.send("N"));
    ASSERT_TRUE(s.next("Record  2/40")) << s.run.output();
    ASSERT_TRUE(s.next("Prefers calls after 6 pm.")) << s.run.output();
    ASSERT_TRUE(s.run.send("?"));
    ASSERT_TRUE(s.next("COMMANDS    DESCRIPTION")) << s.run.output();
    ASSERT_TRUE(s.next("press a key")) << s.run.output();
    ASSERT_TRUE(s.run.send(" "));
    ASSERT_TRUE(s.next("Record  2/40")) << s.run.output();
    ASSERT_TRUE(s.run.send("S"));
    ASSERT_TRUE(s.next("FileStructure of: PHONES.DBF")) << s.run.output();
    ASSERT_TRUE(s.next("8 NOTES        M")) << s.run.output();
    ASSERT_TRUE(s.next("press a key")) << s.run.output();
    ASSERT_TRUE(s.run.send(" "));
    ASSERT_TRUE(s.next("Record  2/40")) << s.run.output();
    ASSERT_TRUE(s.run.send("O"));
    ASSERT_TRUE(s.next("NOTES:")) << s.run.output();
    ASSERT_TRUE(s.next("press a key")) << s.run.output();
    ASSERT_TRUE(s.run.send(" "));
    ASSERT_TRUE(s.next("Record  2/40")) << s.run.output();
    ASSERT_TRUE(s.run.send("F"));
    ASSERT_TRUE(s.next("Enter Searchstring")) << s.run.output();
    // A mistake erased at the end, then a letter put in before the last one.
    ASSERT_TRUE(
        s.run.send("Kx\x7f"
                   "al\x1b[Dr\r"));
    ASSERT_TRUE(s.next("Enter Fieldnumber")) << s.run.output();
    ASSERT_TRUE(s.run.send("\r"));
    ASSERT_TRUE(s.next("ENTER = list Fields")) << s.run.output();
    ASSERT_TRUE(s.run.send("\r"));
    ASSERT_TRUE(s.next("FIRSTNAME  : Karl")) << s.run.output();
    ASSERT_TRUE(s.next("Found 1 field(s) in 1 record(s)")) << s.run.output();
    ASSERT_TRUE(s.next("press a key")) << s.run.output();
    ASSERT_TRUE(s.run.send(" "));
    ASSERT_TRUE(s.next("Record  1/40")) << s.run.output();
    ASSERT_TRUE(s.run.send("G"));
    ASSERT_TRUE(s.next("Goto Recordnumber:")) << s.run.output();
    ASSERT_TRUE(s.run.send("3\r"));
    ASSERT_TRUE(s.next("Record  3/40")) << s.run.output();
    // A typed line emptied with Ctrl-Y: what is typed next starts a line of its own.
    ASSERT_TRUE(s.run.send("G"));
    ASSERT_TRUE(s.next("Goto Recordnumber:")) << s.run.output();
    ASSERT_TRUE(
        s.run.send("17\x19"
                   "5\r"));
    ASSERT_TRUE(s.next("Record  5/40")) << s.run.output();
    ASSERT_TRUE(s.run.send("X"));
    ASSERT_TRUE(s.next("press a key")) << s.run.output();
    ASSERT_TRUE(s.run.send(" "));
    EXPECT_EQ(s.run.wait_exit(), 0);
    const std::string &out = s.run.output();
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // Each of these is a whole line of its own, as the caller reads it.
    for (const std::string &line :
         {std::string(bar), std::string("Record  2/40"), std::string("1   NAME       : Andersen"),
          std::string("Enter Searchstring (case-sensitive): Kx\\x/al"), std::string("Karl"),
          std::string("Goto Recordnumber: 3"), std::string("Goto Recordnumber: 17"), std::string("5"),
          std::string("Prefers calls after 6 pm. Speaks German and English."),
          std::string("-------------------------------------------------------------------------------")}) {
      EXPECT_NE(out.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << out;
    }
    // Nothing goes back over a row: every CR starts the next line, no BS is sent.
    for (size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 1))
      ASSERT_EQ(out.substr(at, 2), "\r\n") << out.substr(at > 40 ? at - 40 : 0, 80);
    EXPECT_EQ(out.find('\b'), std::string::npos) << out;
    // The sysop's log says how the caller was served.
    EXPECT_NE(read_file(dir.file("bbs.log")).find("Terminal: plain text (no ANSI), CP437 (not asked)"),
              std::string::npos)
        << read_file(dir.file("bbs.log"));
  }
}

}  // namespace
