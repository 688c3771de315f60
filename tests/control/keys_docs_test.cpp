// The sysop guide and the manual page list the keys of every command in the table
// of commands, and no command it lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "screen/commands.h"

namespace {

std::string read_doc(const char *name) {
  std::ifstream in(std::string(ROWLEX_SOURCE_DIR) + "/docs/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A key as the documents name it; "" for a key they need not name (the other case
// of a letter, which "a letter in either case" covers).
std::string doc_name(char key, const char *row_keys) {
  if (key >= 'a' && key <= 'z') {
    for (const char *k = row_keys; *k; k++)
      if (*k == key - 'a' + 'A') return "";
  }
  switch (key) {
    case ' ': return "Space";
    case '\r': return "Enter";
    case HOST_KEY_HOME: return "Home";
    case HOST_KEY_END: return "End";
  }
  return std::string(1, key);
}

// The words of an entry: split at blanks, commas and quotes.
bool names(const std::string &entry, const std::string &name) {
  std::string word;
  for (size_t i = 0; i <= entry.size(); i++) {
    const char c = i < entry.size() ? entry[i] : ' ';
    if (c == ' ' || c == ',' || c == '"' || c == '`' || c == '|') {
      if (word == name) return true;
      word.clear();
    } else {
      word += c;
    }
  }
  return false;
}

// SYSOP.md: the rows of the table under "## Keys", by their first cell.
std::map<std::string, std::string> guide_entries() {
  std::map<std::string, std::string> entries;
  std::istringstream in(read_doc("SYSOP.md"));
  std::string line;
  bool in_keys = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) in_keys = line == "## Keys";
    if (!in_keys || line.rfind("| ", 0) != 0 || line.rfind("| key", 0) == 0) continue;
    std::string first = line.substr(2, line.find(" |", 2) - 2);
    if (first.size() == 3 && first[0] == '`') first = first.substr(1, 1);
    // The first two cells: the key and the keys that mean the same.
    size_t second_end = line.find(" |", line.find(" |", 2) + 2);
    entries[first] = line.substr(0, second_end);
  }
  return entries;
}

// rowlex.1: the tags of the entries under ".SH KEYS", by their first word.
std::map<std::string, std::string> manual_entries() {
  std::map<std::string, std::string> entries;
  std::istringstream in(read_doc("rowlex.1"));
  std::string line;
  bool in_keys = false, tag_next = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH ", 0) == 0) in_keys = line == ".SH KEYS";
    if (!in_keys) continue;
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    if (!tag_next) continue;
    tag_next = false;
    std::string tag = line.substr(line.find(' ') + 1);
    for (size_t at; (at = tag.find("\\-")) != std::string::npos;) tag.replace(at, 2, "-");
    entries[tag.substr(0, tag.find(' '))] = tag;
  }
  return entries;
}

TEST(KeysDocs, GuideAndManualListTheKeysOfEveryCommand) {
  const std::map<std::string, std::string> docs[] = {guide_entries(), manual_entries()};
  for (const auto &entries : docs) {
    EXPECT_EQ(entries.size(), size_t(COMMAND_COUNT));
    for (const CommandRow &row : COMMANDS) {
      const std::string name = doc_name(row.keys[0], row.keys);
      SCOPED_TRACE(name);
      auto entry = entries.find(name);
      ASSERT_NE(entry, entries.end());
      for (const char *k = row.keys + 1; *k; k++) {
        const std::string other = doc_name(*k, row.keys);
        if (!other.empty()) {
          EXPECT_TRUE(names(entry->second, other)) << other << " in " << entry->second;
        }
      }
    }
  }
}

}  // namespace
