// The menu bar, help and structure screens as the caller sees them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "screen/commands.h"
#include "screen/menu_bar.h"
#include "support/dbf_builder.h"
#include "support/screen.h"
#include "support/session.h"
#include "support/tables.h"

namespace {

Screen screen_after(const std::vector<std::string> &words, const std::string &keys, int lines = 24,
                    int columns = 0) {
  SessionOptions opts;
  opts.lines = lines;
  opts.columns = columns;
  SessionResult r = run_session(words, keys, opts);
  EXPECT_EQ(r.status, 0);
  return render_screen(r.output, lines, columns > 0 ? columns : 80);
}

struct BarCase {
  bool memo;  // the table has a memo field
  std::vector<std::string> words;
  const char *normal;
  const char *expert;
};

// A table without memo fields has the original bars; one with them names O on both,
// beside every combination of rights, the normal bar within 79 columns.
TEST(MenuBar, EntriesFollowTheRightsInBothForms) {
  const BarCase cases[] = {
      {false, {}, " Next Previous List Top Bottom Goto Find Info Structure ? eXit", "[NPLTBGFIS?X]"},
      {false,
       {"add"},
       " Next Previous List Top Bottom Goto Find Info Structure Add ? eXit",
       "[NPLTBGFISA?X]"},
      {false,
       {"edit"},
       " Next Previous List Top Bottom Goto Find Info Structure Edit ? eXit",
       "[NPLTBGFISE?X]"},
      {false,
       {"add", "edit"},
       " Next Previous List Top Bottom Goto Find Info Structure Add Edit ? eXit",
       "[NPLTBGFISAE?X]"},
      {false,
       {"del"},
       " Next Previous List Top Bottom Goto Find Info Structure Add Edit Delete ? eXit",
       "[NPLTBGFISAED?X]"},
      {true, {}, " Next Previous List Top Bottom Goto Find Info Structure O=memo ? eXit", "[NPLTBGFISO?X]"},
      {true,
       {"add"},
       " Next Previous List Top Bottom Goto Find Info Structure Add O=memo ? eXit",
       "[NPLTBGFISAO?X]"},
      {true,
       {"edit"},
       " Next Previous List Top Bottom Goto Find Info Structure Edit O=memo ? eXit",
       "[NPLTBGFISEO?X]"},
      {true,
       {"add", "edit"},
       " Next Previous List Top Bottom Goto Find Info Structure Add Edit O=memo ? eXit",
       "[NPLTBGFISAEO?X]"},
      // Beside every editing command two words are shorter, so that O fits.
      {true,
       {"del"},
       " Next Prev List Top Bottom Goto Find Info Struct Add Edit Delete O=memo ? eXit",
       "[NPLTBGFISAEDO?X]"},
  };
  TempDir dir;
  const std::string plain = make_grid_table(dir, "GRID.DBF", 2, 3);
  const std::string memo = make_memo_grid_table(dir, "MEMO.DBF", 3);
  for (const BarCase &c : cases) {
    std::vector<std::string> words{c.memo ? memo : plain};
    words.insert(words.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(c.normal);
    Screen normal = screen_after(words, " ");
    EXPECT_EQ(normal.row(0), c.normal);
    // The band's last space too, the last of 80 columns free.
    EXPECT_EQ(normal.span(0, 0, int(strlen(c.normal)) + 1), std::string(c.normal) + " ");
    EXPECT_LE(strlen(c.normal) + 1, MENU_BAR_WIDTH);
    // Key letters red on light grey, the rest dark grey on light grey.
    EXPECT_EQ(normal.cell(0, 1).text, "N");
    EXPECT_EQ(normal.cell(0, 1).fg, 4);
    EXPECT_EQ(normal.cell(0, 1).bg, 7);
    EXPECT_EQ(normal.cell(0, 2).fg, 8);
    EXPECT_EQ(normal.cell(0, 2).bg, 7);
    int x = normal.find_col(0, "eXit");
    EXPECT_EQ(normal.cell(0, x + 1).fg, 4);
    EXPECT_EQ(normal.cell(0, x).fg, 8);
    EXPECT_EQ(normal.row(2).rfind("Record", 0), 0u);

    Screen expert = screen_after(words, " M");
    EXPECT_EQ(expert.row(0), c.expert);
    EXPECT_EQ(expert.cell(0, 0).fg, 14);
    EXPECT_EQ(expert.cell(0, 1).fg, 7);
    EXPECT_EQ(expert.row(2).rfind("Record", 0), 0u);

    Screen back = screen_after(words, " MM");
    EXPECT_EQ(back.row(0), c.normal);
  }
}

// On a screen narrower than the bar the bar still takes one row and leaves the
// last column free: shorter words first, then the keys alone.
TEST(MenuBar, FitsTheScreensWidth) {
  struct Case {
    bool memo;
    std::vector<std::string> words;
    int columns;
    const char *normal;
  };
  const Case cases[] = {
      {false, {}, 64, " Next Previous List Top Bottom Goto Find Info Structure ? eXit"},
      {false, {}, 63, " Next Prev List Top Bottom Goto Find Info Struct ? eXit"},
      {false, {}, 56, " N P L T B G F I S ? X"},
      {false, {}, 40, " N P L T B G F I S ? X"},
      {false, {"del"}, 40, " N P L T B G F I S A E D ? X"},
      {true, {}, 71, " Next Previous List Top Bottom Goto Find Info Structure O=memo ? eXit"},
      {true, {}, 70, " Next Prev List Top Bottom Goto Find Info Struct O=memo ? eXit"},
      {true, {}, 63, " N P L T B G F I S O ? X"},
      {true, {}, 40, " N P L T B G F I S O ? X"},
      {true, {"add", "edit"}, 60, " N P L T B G F I S A E O ? X"},
      {true, {"del"}, 40, " N P L T B G F I S A E D O ? X"},
      {true, {"del"}, 132, " Next Prev List Top Bottom Goto Find Info Struct Add Edit Delete O=memo ? eXit"},
  };
  TempDir dir;
  const std::string plain = make_grid_table(dir, "GRID.DBF", 2, 3);
  const std::string memo = make_memo_grid_table(dir, "MEMO.DBF", 3);
  for (const Case &c : cases) {
    std::vector<std::string> words{c.memo ? memo : plain};
    words.insert(words.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(std::string(c.normal) + " at " + std::to_string(c.columns));
    Screen normal = screen_after(words, " ", 24, c.columns);
    EXPECT_EQ(normal.row(0), c.normal);
    // The band's last space is on the row too, the screen's last column free.
    EXPECT_EQ(normal.span(0, 0, int(strlen(c.normal)) + 1), std::string(c.normal) + " ");
    EXPECT_LT(strlen(c.normal) + 1, size_t(c.columns));
    // One row: the header stands where it stands on 80 columns.
    EXPECT_EQ(normal.row(1), "");
    EXPECT_EQ(normal.row(2).rfind("Record", 0), 0u) << normal.text();
    EXPECT_EQ(normal.cell(0, 1).fg, 4);
    EXPECT_EQ(normal.cell(0, 1).bg, 7);
    EXPECT_EQ(normal.cell(0, 2).bg, 7);
    // The expert bar is short enough for any screen the door takes.
    Screen expert = screen_after(words, " M", 24, c.columns);
    EXPECT_EQ(expert.row(0).front(), '[');
    EXPECT_EQ(expert.row(1), "");
    EXPECT_EQ(expert.row(2).rfind("Record", 0), 0u) << expert.text();
  }
}

// Each rights combination as the option words give it, with the rights it means.
struct RightsCase {
  std::vector<std::string> words;
  // Filled by position: add, edit, del.
  Rights rights;
};
const RightsCase RIGHTS_CASES[] = {
    {{}, {false, false, false}},      {{"add"}, {true, false, false}},
    {{"edit"}, {false, true, false}}, {{"add", "edit"}, {true, true, false}},
    {{"del"}, {false, false, true}},
};

// A text of the program's own without its line ends, as it stands on the screen.
std::string without_line_ends(const char *text) {
  std::string out;
  // Drops each CR and LF wherever it stands, not just at the end, because a screen row holds
  // neither.
  for (const char *p = text; *p; p++)
    if (*p != '\r' && *p != '\n') out += *p;
  return out;
}

// Both bars and the help screen hold the rows of the command table the rights and
// the table bring, in the table's order, and nothing else.
TEST(CommandTable, MenuBarsAndHelpAreTheTablesRows) {
  TempDir dir;
  const std::string plain = make_grid_table(dir, "GRID.DBF", 2, 3);
  const std::string memo_table = make_memo_grid_table(dir, "MEMO.DBF", 3);
  for (const bool memo : {false, true})
    for (const RightsCase &c : RIGHTS_CASES) {
      std::vector<std::string> words{memo ? memo_table : plain};
      words.insert(words.end(), c.words.begin(), c.words.end());
      SCOPED_TRACE(testing::PrintToString(words));
      const CommandOffer offer = {c.rights, memo};
      std::string normal_bar, expert_bar = "[";
      std::vector<std::string> help_lines;
      size_t full = 0;
      for (const CommandRow &row : COMMANDS)
        if (row.menu_key && command_right_held(row.shown, offer))
          full += strlen(row.menu_key) + strlen(row.menu_rest);
      const bool room = full <= MENU_BAR_WIDTH;
      for (const CommandRow &row : COMMANDS) {
        if (!command_right_held(row.shown, offer)) continue;
        if (row.menu_key)
          normal_bar +=
              std::string(row.menu_key) + (room || !row.menu_short ? row.menu_rest : row.menu_short);
        if (row.expert) expert_bar += row.expert;
        if (row.help) help_lines.push_back(without_line_ends(row.help));
      }
      expert_bar += "]";

      EXPECT_LE(normal_bar.size(), MENU_BAR_WIDTH);
      Screen normal = screen_after(words, " ");
      // The bar's last space is on the band too, nothing after it.
      EXPECT_EQ(normal.span(0, 0, int(normal_bar.size())), normal_bar);
      EXPECT_EQ(normal.row(0), normal_bar.substr(0, normal_bar.size() - 1));
      int col = 0;
      for (const CommandRow &row : COMMANDS) {
        if (!row.menu_key || !command_right_held(row.shown, offer)) continue;
        SCOPED_TRACE(row.keys);
        const char *rest = room || !row.menu_short ? row.menu_rest : row.menu_short;
        for (size_t i = 0; row.menu_key[i]; i++, col++) EXPECT_EQ(normal.cell(0, col).fg, 4);
        for (size_t i = 0; rest[i]; i++, col++) EXPECT_EQ(normal.cell(0, col).fg, 8);
      }
      EXPECT_EQ(normal.cell(0, col - 1).bg, 7);
      EXPECT_EQ(screen_after(words, " M").row(0), expert_bar);

      Screen help = screen_after(words, " ?");
      for (size_t i = 0; i < help_lines.size(); i++) EXPECT_EQ(help.row(int(2 + i)), help_lines[i]);
      // The end markers follow the last command, then the pause.
      EXPECT_EQ(help.row(int(2 + help_lines.size())), " --          end of Record");
    }
}

// The help screen of a table without memo fields is the original one, byte for
// byte, under every combination of rights; a table with them has O's line too.
TEST(Help, IsTheOriginalScreenWithoutMemoFields) {
  enum Shown { ALWAYS, WITH_ADD, WITH_EDIT, WITH_DEL, WITH_MEMO };
  struct Line {
    const char *text;
    Shown shown;
  };
  const Line lines[] = {
      {"\r\n [N]ext      (or +) Goto next record", ALWAYS},
      {"\r\n [P]revious  (or -) Goto previous record", ALWAYS},
      {"\r\n [L]ist      List records (FROM number or from current recordnumber)", ALWAYS},
      {"\r\n [T]op       Goto first record", ALWAYS},
      {"\r\n [B]ottom    Goto last record", ALWAYS},
      {"\r\n [G]oto      Goto recordnumber", ALWAYS},
      {"\r\n [F]ind      Find 'searchstring' (exact case; C: any case)", ALWAYS},
      {"\r\n [I]nfo      Info on this program and the currently opened DBF file", ALWAYS},
      {"\r\n [S]tructure List structure of the currently opened DBF file", ALWAYS},
      {"\r\n [A]dd       Add a record", WITH_ADD},
      {"\r\n [E]dit      Edit current record", WITH_EDIT},
      {"\r\n [D]elete    Mark current record for Deletion", WITH_DEL},
      {"\r\n [O]         Show the memo text of current record (all memo fields)", WITH_MEMO},
      {"\r\n [M]         Toggle menubar: expert <-> normal", ALWAYS},
      {"\r\n e[X]it      Return to the BBS\r\n", ALWAYS},
      {" --          end of Record", ALWAYS},
      {"\r\n -EOF-       end of File, last record", ALWAYS},
      // Beyond the original: the keys of a typed answer.
      {"\r\n Answers     Left Right Home End Del Backspace, Ctrl-Y empties\r\n\n", ALWAYS},
  };
  TempDir dir;
  const std::string plain = make_grid_table(dir, "GRID.DBF", 2, 3);
  const std::string memo_table = make_memo_grid_table(dir, "MEMO.DBF", 3);
  for (const bool memo : {false, true})
    for (const RightsCase &c : RIGHTS_CASES) {
      std::vector<std::string> words{memo ? memo_table : plain};
      words.insert(words.end(), c.words.begin(), c.words.end());
      SCOPED_TRACE(testing::PrintToString(words));
      std::string expected;
      for (const Line &line : lines) {
        if (line.shown == WITH_ADD && !may_add(c.rights)) continue;
        if (line.shown == WITH_EDIT && !may_edit(c.rights)) continue;
        if (line.shown == WITH_DEL && !may_delete(c.rights)) continue;
        if (line.shown == WITH_MEMO && !memo) continue;
        expected += line.text;
      }
      // The text the caller is sent between the rule and the pause, the colour
      // changes taken out: the commands' lines and the end markers, in light grey.
      const std::string help = run_session(words, " ?").output;
      std::string rule;
      for (int i = 0; i < 79; i++) rule += "\u2500";
      const size_t start = help.find(" COMMANDS    DESCRIPTION\r\n");
      ASSERT_NE(start, std::string::npos);
      const size_t rule_at = help.find(rule, start);
      ASSERT_NE(rule_at, std::string::npos);
      const size_t pause = help.find("press a key", rule_at);
      ASSERT_NE(pause, std::string::npos);
      std::string text;
      for (size_t i = rule_at + rule.size(); i < pause; i++) {
        if (help[i] != '\x1b') {
          text += help[i];
          continue;
        }
        while (i < pause && !isalpha(static_cast<unsigned char>(help[i]))) i++;
      }
      // The caller's line ends are CR LF.
      std::string sent;
      for (size_t i = 0; i < expected.size(); i++) {
        if (expected[i] == '\n' && (i == 0 || expected[i - 1] != '\r')) sent += '\r';
        sent += expected[i];
      }
      EXPECT_EQ(text.substr(0, sent.size()), sent);
      // Then only the pause's own spacing.
      for (char ch : text.substr(sent.size())) EXPECT_FALSE(isalnum(static_cast<unsigned char>(ch))) << text;
      Screen shown = render_screen(help);
      EXPECT_EQ(shown.cell(2, 2).fg, 7);
    }
}

TEST(Help, ListsTheCommandsOfTheCallersRights) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 2, 3);
  struct Case {
    std::vector<std::string> words;
    bool add, edit, del;
  } cases[] = {
      {{}, false, false, false},
      {{"add", "edit"}, true, true, false},
      {{"del"}, true, true, true},
  };
  for (const Case &c : cases) {
    std::vector<std::string> words{path};
    words.insert(words.end(), c.words.begin(), c.words.end());
    Screen s = screen_after(words, " ?");
    EXPECT_EQ(s.row(0), " COMMANDS    DESCRIPTION");
    EXPECT_EQ(s.cell(0, 1).fg, 3);
    for (int col = 0; col < 79; col++) ASSERT_EQ(s.cell(1, col).text, "\u2500");
    EXPECT_EQ(s.cell(1, 0).fg, 4);
    EXPECT_EQ(s.row(2), " [N]ext      (or +) Goto next record");
    EXPECT_EQ(s.contains(" [A]dd       Add a record"), c.add);
    EXPECT_EQ(s.contains(" [E]dit      Edit current record"), c.edit);
    EXPECT_EQ(s.contains(" [D]elete    Mark current record for Deletion"), c.del);
    int exit_row = s.find_row(" e[X]it      Return to the BBS");
    ASSERT_GT(exit_row, 0);
    EXPECT_EQ(s.row(exit_row + 1), " --          end of Record");
    EXPECT_EQ(s.row(exit_row + 2), " -EOF-       end of File, last record");
    EXPECT_EQ(s.row(exit_row + 3), " Answers     Left Right Home End Del Backspace, Ctrl-Y empties");
    EXPECT_EQ(s.row(exit_row + 5), "  press a key");
    // After the pause the record view comes back.
    Screen after = screen_after(words, " ? ");
    EXPECT_GE(after.find_row("Record  1/3"), 0);
  }
}

// On a screen shorter than help, help pages under its heading with the scroll
// prompt; S stops it, another key shows the rest under the heading again.
TEST(Help, PagesOnAShortScreen) {
  TempDir dir;
  std::string path = make_grid_table(dir, "GRID.DBF", 2, 3);
  const int lines = 20;
  // Page one: the heading, lines and the prompt after them, within the screen.
  Screen first = screen_after({path, "del"}, " ?", lines);
  EXPECT_EQ(first.row(0), " COMMANDS    DESCRIPTION");
  EXPECT_EQ(first.row(2), " [N]ext      (or +) Goto next record");
  const int prompt = first.find_row("Press ANY key to scroll S=Stop");
  EXPECT_GT(prompt, 10) << first.text();
  EXPECT_LT(prompt, lines);
  EXPECT_EQ(first.cursor_row, prompt);
  // Page two: the heading again, the rest of the lines and the pause.
  Screen second = screen_after({path, "del"}, " ? ", lines);
  EXPECT_EQ(second.row(0), " COMMANDS    DESCRIPTION");
  int eof_row = second.find_row(" Answers     Left Right Home End Del Backspace, Ctrl-Y empties");
  ASSERT_GT(eof_row, 1) << second.text();
  EXPECT_EQ(second.row(eof_row + 2), "  press a key");
  // Every line of help is on one of the pages, once, in order.
  std::vector<std::string> shown;
  for (int row = 2; row < prompt; ++row) shown.push_back(first.row(row));
  for (int row = 2; row <= eof_row; ++row) shown.push_back(second.row(row));
  const Screen whole = screen_after({path, "del"}, " ?");
  std::vector<std::string> all;
  const int whole_end = whole.find_row(" Answers     Left Right Home End Del Backspace, Ctrl-Y empties");
  for (int row = 2; row <= whole_end; ++row) all.push_back(whole.row(row));
  EXPECT_EQ(shown, all);
  EXPECT_EQ(all.size(), 17u);
  // S at the prompt stops help; the record view comes back after it.
  Screen stopped = screen_after({path, "del"}, " ?S", lines);
  EXPECT_GE(stopped.find_row("Record  1/3"), 0) << stopped.text();
}

// On a screen narrower than 80 columns the rule is one short of the width, and a
// command whose line would reach the last column is told in fewer words.
TEST(Help, FitsTheScreensWidth) {
  TempDir dir;
  std::string path = make_memo_grid_table(dir, "MEMO.DBF", 3);
  const std::vector<std::string> at_40 = {
      " [N]ext      (or +) Goto next record",    " [P]revious  (or -) Previous record",
      " [L]ist      List records from a number", " [T]op       Goto first record",
      " [B]ottom    Goto last record",           " [G]oto      Goto recordnumber",
      " [F]ind      Find text (any case: C)",    " [I]nfo      Info on program and table",
      " [S]tructure Structure of the table",     " [A]dd       Add a record",
      " [E]dit      Edit current record",        " [D]elete    Mark record for Deletion",
      " [O]         Show the record's memos",    " [M]         Menubar: expert <-> normal",
      " e[X]it      Return to the BBS",
  };
  const std::vector<std::string> at_60 = {
      " [N]ext      (or +) Goto next record",
      " [P]revious  (or -) Goto previous record",
      " [L]ist      List records from a number",
      " [T]op       Goto first record",
      " [B]ottom    Goto last record",
      " [G]oto      Goto recordnumber",
      " [F]ind      Find 'searchstring' (exact case; C: any case)",
      " [I]nfo      Info on program and table",
      " [S]tructure Structure of the table",
      " [A]dd       Add a record",
      " [E]dit      Edit current record",
      " [D]elete    Mark current record for Deletion",
      " [O]         Show the record's memos",
      " [M]         Toggle menubar: expert <-> normal",
      " e[X]it      Return to the BBS",
  };
  const std::vector<std::string> at_80 = {
      " [N]ext      (or +) Goto next record",
      " [P]revious  (or -) Goto previous record",
      " [L]ist      List records (FROM number or from current recordnumber)",
      " [T]op       Goto first record",
      " [B]ottom    Goto last record",
      " [G]oto      Goto recordnumber",
      " [F]ind      Find 'searchstring' (exact case; C: any case)",
      " [I]nfo      Info on this program and the currently opened DBF file",
      " [S]tructure List structure of the currently opened DBF file",
      " [A]dd       Add a record",
      " [E]dit      Edit current record",
      " [D]elete    Mark current record for Deletion",
      " [O]         Show the memo text of current record (all memo fields)",
      " [M]         Toggle menubar: expert <-> normal",
      " e[X]it      Return to the BBS",
  };
  struct Case {
    int columns;
    int rule;
    const std::vector<std::string> *lines;
  };
  const Case cases[] = {{40, 39, &at_40}, {60, 59, &at_60}, {80, 79, &at_80}, {132, 79, &at_80}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Screen s = screen_after({path, "del"}, " ?", 24, c.columns);
    EXPECT_EQ(s.row(0), " COMMANDS    DESCRIPTION");
    std::string rule;
    for (int i = 0; i < c.rule; i++) rule += "\u2500";
    EXPECT_EQ(s.row(1), rule);
    EXPECT_EQ(s.cell(1, 0).fg, 4);
    for (size_t i = 0; i < c.lines->size(); i++) EXPECT_EQ(s.row(int(2 + i)), (*c.lines)[i]) << i;
    const int end = 2 + int(c.lines->size());
    EXPECT_EQ(s.row(end), " --          end of Record");
    EXPECT_EQ(s.row(end + 1), " -EOF-       end of File, last record");
    EXPECT_EQ(s.row(end + 2), c.columns < 80
                                  ? " Answers     <- -> Home End ^Y=empty"
                                  : " Answers     Left Right Home End Del Backspace, Ctrl-Y empties");
    EXPECT_EQ(s.row(end + 4), "  press a key");
    for (int r = 0; r < s.rows; r++) EXPECT_EQ(s.cell(r, s.cols - 1).text, " ") << r;
  }
}

// On a screen narrower than 80 columns the lines of the structure's head that would
// wrap are laid out for 40 columns: every line on its own row, the last column free.
TEST(Structure, FitsTheScreensWidth) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 30}, {"AMOUNT", 'N', 10, 2}};
  spec.records = {record_bytes(spec, {"x"})};
  std::string path = dir.file("PEOPLE.DBF");
  write_file(path, table_bytes(spec));
  // The code page file makes the second line of the head longer than 40 characters, which the
  // narrow case needs in order to have something to cut; the check on code_page's size below makes
  // sure of it.
  ASSERT_TRUE(write_file(dir.file("PEOPLE.cpg"), "1252"));
  const std::string code_page = screen_after({path}, " S").row(1);
  ASSERT_GT(code_page.size(), 40u) << code_page;
  struct Case {
    int columns;
    std::string types;
  };
  // The long form is 52 characters and would fit on 60 columns, yet the short one is expected
  // there: the switch is at 80 columns, not at the length of the line.
  const Case cases[] = {
      {40, "Types: C=chr N=num D=date L=log M=memo"},
      {60, "Types: C=chr N=num D=date L=log M=memo"},
      {80, "Types: C=character N=numeric D=date L=logical M=memo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.columns);
    Screen s = screen_after({path}, " S", 24, c.columns);
    EXPECT_EQ(s.row(0), "FileStructure of: PEOPLE.DBF");
    EXPECT_EQ(s.row(1), code_page.substr(0, size_t(c.columns) - 1)) << s.text();
    EXPECT_EQ(s.row(2), c.types);
    EXPECT_EQ(s.row(4), "  # FIELD-NAME TYPE LENGTH DECIMALS");
    EXPECT_EQ(s.row(5), "  1 NAME         C    30      0");
    EXPECT_EQ(s.row(6), "  2 AMOUNT       N    10      2");
    EXPECT_EQ(s.row(8), "  press a key");
    for (int r = 0; r < s.rows; r++) EXPECT_LT(s.row(r).size(), size_t(c.columns)) << r;
  }
}

// A long file name is cut where it would reach the last column; at 80 columns it
// stands whole, however long.
TEST(Structure, ALongFileNameIsCutToTheWidth) {
  TempDir dir;
  TableSpec spec;
  spec.fields = {{"NAME", 'C', 30}};
  spec.records = {record_bytes(spec, {"x"})};
  const std::string name = "MEMBERS_OF_THE_CLUB_SINCE_1990.DBF";
  std::string path = dir.file(name);
  write_file(path, table_bytes(spec));
  for (int columns : {40, 60, 80}) {
    SCOPED_TRACE(columns);
    Screen s = screen_after({path}, " S", 24, columns);
    // The label "FileStructure of: " takes 18 columns and the last one stays free, which leaves
    // columns - 19. At 40 that is 21 characters, "MEMBERS_OF_THE_CLUB_S"; at 60 it is 41, more
    // than the 34 of the name, so substr gives it whole.
    const size_t room = columns < 80 ? size_t(columns) - 19 : name.size();
    EXPECT_EQ(s.row(0), "FileStructure of: " + name.substr(0, room));
    EXPECT_EQ(s.row(1).rfind("Code page:", 0), 0u);
    EXPECT_EQ(s.row(5), "  1 NAME         C    30      0");
    for (int r = 0; r < s.rows; r++) EXPECT_EQ(s.cell(r, s.cols - 1).text, " ") << r;
  }
}

TEST(Structure, ListsFieldsPageByPage) {
  TempDir dir;
  TableSpec spec;
  // The type X is none of those named in the head; it must be listed with its own letter and
  // length like the others.
  spec.fields = {{"NAME", 'C', 30}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8}, {"ODD", 'X', 3}};
  spec.records = {record_bytes(spec, {"x"})};
  std::string path = dir.file("PEOPLE.DBF");
  write_file(path, table_bytes(spec));
  Screen s = screen_after({path}, " S");
  EXPECT_EQ(s.row(0), "FileStructure of: PEOPLE.DBF");
  EXPECT_EQ(s.cell(0, 0).fg, 2);
  EXPECT_EQ(s.cell(0, 18).bg, 1);
  EXPECT_EQ(s.row(2), "Types: C=character N=numeric D=date L=logical M=memo");
  EXPECT_EQ(s.row(4), "  # FIELD-NAME TYPE LENGTH DECIMALS");
  EXPECT_EQ(s.cell(4, 2).bg, 1);
  EXPECT_EQ(s.row(5), "  1 NAME         C    30      0");
  EXPECT_EQ(s.row(6), "  2 AMOUNT       N    10      2");
  EXPECT_EQ(s.row(8), "  4 ODD          X     3      0");
  EXPECT_EQ(s.row(10), "  press a key");

  struct Case {
    int fields;
    int lines;
    int first_page;  // fields on the first page
  } cases[] = {{17, 24, 17}, {18, 24, 17}, {20, 30, 20}, {2, 8, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fields);
    std::string wide = make_grid_table(dir, "WIDE" + std::to_string(c.fields) + ".DBF", c.fields, 1);
    Screen first = screen_after({wide}, " S", c.lines);
    int prompt = first.find_row("Press ANY key to scroll S=Stop");
    // Only a page with room to spare goes without the prompt. 20 fields on 30 lines end here, but
    // 17 on 24 fill the page exactly and are prompted although no field follows.
    if (c.first_page == c.fields && c.fields < c.lines - 7) {
      EXPECT_EQ(prompt, -1);
      continue;
    }
    ASSERT_GE(prompt, 0) << first.text();
    std::string last = std::to_string(c.first_page);
    // The last field stands two rows above the prompt, with a blank row between. Numbers are set
    // right in three columns, so 17 reads " 17 F", the F being the start of the field's name.
    EXPECT_EQ(first.row(prompt - 2).substr(0, 5), std::string(3 - last.size(), ' ') + last + " F");
    Screen second = screen_after({wide}, " Sx", c.lines);
    EXPECT_EQ(second.row(0), "FileStructure of: WIDE" + std::to_string(c.fields) + ".DBF");
    if (c.first_page == c.fields) {
      // A fresh heading without field lines, then the pause.
      EXPECT_EQ(second.row(5), "");
      EXPECT_EQ(second.row(6), "  press a key");
    } else {
      // The second page goes on with the next number: 18 after 17, or 2 after 1 on the screen of 8
      // lines.
      EXPECT_EQ(second.row(5).substr(0, 4), std::string(3 - std::to_string(c.first_page + 1).size(), ' ') +
                                                std::to_string(c.first_page + 1) + " ");
    }
    // S stops the listing without the pause; the next key shows the record view.
    Screen stopped = screen_after({wide}, " Ss", c.lines);
    EXPECT_EQ(stopped.find_row("press a key"), -1);
    EXPECT_GE(stopped.find_row("Record  1/1"), 0);
  }
}

}  // namespace
