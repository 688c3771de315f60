// One story about the options: --help, README.md, the manual page and the sysop
// guide list every option the parser takes, and no other.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/options.h"
#include "support/dbf_builder.h"

namespace {

std::set<std::string> parser_options() {
  std::set<std::string> names;
  for (size_t i = 0; i < OPTION_COUNT; i++) names.insert(OPTIONS[i].name);
  return names;
}

// Every "--name" in text (the man page's "\-\-name" is given as plain text here).
std::set<std::string> options_in(const std::string &text) {
  std::set<std::string> names;
  for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && ((text[end] >= 'a' && text[end] <= 'z') || text[end] == '-')) end++;
    if (end > at + 2) names.insert(text.substr(at + 2, end - at - 2));
    at = end - 2;
  }
  return names;
}

// The options a Markdown table of options lists: the first cell of each row that
// starts with an option.
std::set<std::string> markdown_table_options(const std::string &doc) {
  std::string cells;
  for (const std::string &line : lines_of(doc)) {
    if (line.rfind("| `--", 0) != 0) continue;
    cells += line.substr(0, line.find(" |", 2)) + "\n";
  }
  return options_in(cells);
}

// The options the manual page's OPTIONS section gives an entry (.B, .BI, .BR after .TP).
std::set<std::string> man_page_options(const std::string &page) {
  std::string entries;
  bool in_options = false, after_tp = false;
  for (const std::string &line : lines_of(page)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (in_options && after_tp) {
      std::string plain;
      for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') continue;
        plain += line[i];
      }
      entries += plain + "\n";
    }
    after_tp = line == ".TP";
  }
  return options_in(entries);
}

// --help: the lines that start with an option, and the options they name first.
std::set<std::string> help_options(const std::string &help) {
  std::string entries;
  for (const std::string &line : lines_of(help)) {
    if (line.rfind("  --", 0) != 0) continue;
    size_t gap = line.find("  ", 4);
    entries += line.substr(0, gap) + "\n";
  }
  return options_in(entries);
}

TEST(OptionDocs, HelpReadmeManPageAndGuideListEveryOptionAndNoOther) {
  const std::set<std::string> options = parser_options();
  ASSERT_GE(options.size(), 10u);
  std::string source = ROWLEX_SOURCE_DIR;
  struct Doc {
    const char *name;
    std::set<std::string> listed;
  };
  const Doc docs[] = {
      {"--help", help_options(host_options_help())},
      {"README.md", markdown_table_options(read_file(source + "/README.md"))},
      {"docs/SYSOP.md", markdown_table_options(read_file(source + "/docs/SYSOP.md"))},
      {"docs/rowlex.1", man_page_options(read_file(source + "/docs/rowlex.1"))},
  };
  for (const Doc &doc : docs) {
    SCOPED_TRACE(doc.name);
    for (const std::string &option : options)
      EXPECT_EQ(doc.listed.count(option), 1u) << doc.name << " does not list --" << option;
    for (const std::string &listed : doc.listed)
      EXPECT_EQ(options.count(listed), 1u) << doc.name << " lists --" << listed << ", no option";
  }
}

// Whether each entry shows its option with a value, as the parser takes one or
// none: a Markdown cell "`--lines N`" against "`--raw`", the manual page's .BI or
// .BR against .B, --help's "--lines N" against "--raw".
std::map<std::string, bool> markdown_values(const std::string &doc) {
  std::map<std::string, bool> values;
  for (const std::string &line : lines_of(doc)) {
    if (line.rfind("| `--", 0) != 0) continue;
    size_t end = 5;
    while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '-')) end++;
    values[line.substr(5, end - 5)] = end < line.size() && line[end] == ' ';
  }
  return values;
}

std::map<std::string, bool> man_page_values(const std::string &page) {
  std::map<std::string, bool> values;
  bool in_options = false, after_tp = false;
  for (const std::string &line : lines_of(page)) {
    if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
    if (in_options && after_tp && line.rfind(".B", 0) == 0) {
      std::string name;
      size_t at = line.find("\\-\\-");
      for (size_t i = at == std::string::npos ? line.size() : at + 4; i < line.size(); i++) {
        if (line[i] == '\\') continue;
        if (!((line[i] >= 'a' && line[i] <= 'z') || line[i] == '-')) break;
        name += line[i];
      }
      values[name] = line.rfind(".B ", 0) != 0;
    }
    after_tp = line == ".TP";
  }
  return values;
}

std::map<std::string, bool> help_values(const std::string &help) {
  std::map<std::string, bool> values;
  for (const std::string &line : lines_of(help)) {
    if (line.rfind("  --", 0) != 0) continue;
    size_t end = 4;
    while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '-')) end++;
    values[line.substr(4, end - 4)] = end + 1 < line.size() && line[end] == ' ' && line[end + 1] != ' ';
  }
  return values;
}

TEST(OptionDocs, EachEntryShowsAValueWhereTheOptionTakesOne) {
  std::string source = ROWLEX_SOURCE_DIR;
  struct Doc {
    const char *name;
    std::map<std::string, bool> values;
  };
  const Doc docs[] = {
      {"--help", help_values(host_options_help())},
      {"README.md", markdown_values(read_file(source + "/README.md"))},
      {"docs/SYSOP.md", markdown_values(read_file(source + "/docs/SYSOP.md"))},
      {"docs/rowlex.1", man_page_values(read_file(source + "/docs/rowlex.1"))},
  };
  for (const Doc &doc : docs) {
    for (size_t i = 0; i < OPTION_COUNT; i++) {
      auto entry = doc.values.find(OPTIONS[i].name);
      if (entry == doc.values.end()) continue;  // the entry shares a line: the test above
      EXPECT_EQ(entry->second, OPTIONS[i].argument != nullptr)
          << doc.name << ": --" << OPTIONS[i].name
          << (OPTIONS[i].argument ? " takes a value" : " takes none");
    }
  }
}

// The check itself finds what is missing and what is too much.
TEST(OptionDocs, TheListsAreReadAsTheDocumentsWriteThem) {
  EXPECT_EQ(markdown_table_options("| `--user NAME` | x |\n| `--help`, `--version` | y |\n"
                                   "text about `--lines`\n"),
            (std::set<std::string>{"user", "help", "version"}));
  EXPECT_EQ(man_page_options(".SH OPTIONS\n.TP\n.BI \\-\\-real\\-name\nText \\-\\-user.\n"
                             ".TP\n.B \\-\\-idle\n.SH LOG\n.TP\n.B \\-\\-log\n"),
            (std::set<std::string>{"real-name", "idle"}));
  EXPECT_EQ(help_options("Usage: rowlex --x\n  --time MINUTES   the --lines option\n"
                         "  --help, --version  show\n"),
            (std::set<std::string>{"time", "help", "version"}));
  EXPECT_EQ(markdown_values("| `--user NAME` | x |\n| `--raw` | y |\n| `--charset utf8\\|auto` | z |\n"),
            (std::map<std::string, bool>{{"user", true}, {"raw", false}, {"charset", true}}));
  EXPECT_EQ(man_page_values(".SH OPTIONS\n.TP\n.BI \\-\\-log \" file\"\n.TP\n.B \\-\\-real\\-name\n"
                            ".TP\n.BR \\-\\-charset \" \" utf8\n"),
            (std::map<std::string, bool>{{"log", true}, {"real-name", false}, {"charset", true}}));
  EXPECT_EQ(help_values("  --time MINUTES   the\n  --raw            no\n  --help, --version  x\n"),
            (std::map<std::string, bool>{{"time", true}, {"raw", false}, {"help", false}}));
}

}  // namespace
