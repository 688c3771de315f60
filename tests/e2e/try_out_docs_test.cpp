// The try-outs of the README, the sysop guide and the manual page copy the sample
// table with its memo file, so that a newcomer's first session shows the notes and
// can change them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/dbf_builder.h"
#include "support/pty_run.h"

namespace {

const std::string EXAMPLES = "/usr/share/doc/rowlex/examples/";

// The commands of a document, a line each, the manual page's continued lines
// ("\e" at the end) joined.
std::vector<std::string> command_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    start = end + 1;
    if (part.size() >= 2 && part.compare(part.size() - 2, 2, "\\e") == 0) {
      line += part.substr(0, part.size() - 2);
      continue;
    }
    lines.push_back(line + part);
    line.clear();
  }
  return lines;
}

TEST(TryOutDocs, EveryCopyOfTheSampleTableTakesItsMemoFile) {
  for (const char *doc : {"README.md", "docs/SYSOP.md", "docs/rowlex.1"}) {
    SCOPED_TRACE(doc);
    const std::string text = read_file(std::string(ROWLEX_SOURCE_DIR) + "/" + doc);
    ASSERT_FALSE(text.empty());
    int copies = 0;
    for (const std::string &line : command_lines(text)) {
      if (line.find("cp ") == std::string::npos || line.find(EXAMPLES + "PHONES.DBF") == std::string::npos)
        continue;
      copies++;
      EXPECT_NE(line.find(EXAMPLES + "PHONES.DBT"), std::string::npos) << line;
    }
    EXPECT_GE(copies, 1);
  }
}

// The README's try-out, run as printed on the source tree's examples: the first
// record with a note shows it.
TEST(TryOutDocs, TheReadmesTryOutShowsTheNotes) {
  const std::string readme = read_file(std::string(ROWLEX_SOURCE_DIR) + "/README.md");
  std::string copy;
  for (const std::string &line : command_lines(readme))
    if (line.find("cp " + EXAMPLES + "PHONES.DBF") != std::string::npos) copy = line;
  ASSERT_FALSE(copy.empty());
  TempDir dir;
  // /tmp/ is the test's own directory; the package's examples are the source tree's
  // (in that order: the source tree may itself lie under /tmp).
  std::string command = copy;
  for (size_t at = 0; (at = command.find(" /tmp/", at)) != std::string::npos; at += dir.path.size())
    command.replace(at, 6, " " + dir.path + "/");
  for (size_t at; (at = command.find(EXAMPLES)) != std::string::npos;)
    command.replace(at, EXAMPLES.size(), std::string(ROWLEX_SOURCE_DIR) + "/examples/");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  PtyOptions o;
  o.args = {"--user", "Test Caller", "--log", dir.file("rowlex.log"), dir.file("PHONES.DBF"), "add", "edit"};
  o.cwd = dir.path;
  PtyRun run;
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  ASSERT_TRUE(run.send(" N"));
  ASSERT_TRUE(run.wait_for_text("Record  2/40")) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text("NOTES      : Prefers calls after 6 pm")) << run.screen().text();
  EXPECT_FALSE(run.screen().contains("memo file not found")) << run.screen().text();
  run.hang_up();
  run.wait_exit();
}

}  // namespace
