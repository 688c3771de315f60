// One story about the options: --help, README.md, the manual page and the sysop
// guide list every option the parser takes, and no other.
#include <getopt.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/options.h"
#include "support/dbf_builder.h"

namespace {

std::set<std::string> parser_options() {
  std::set<std::string> names;
  for (const option *o = HOST_LONG_OPTIONS; o->name; o++) names.insert(o->name);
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
      {"--help", help_options(HOST_OPTIONS_HELP_TEXT)},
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
}

}  // namespace
