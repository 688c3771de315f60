// The Debian package as a sysop gets it: made by CPack from this build, unpacked
// into a temporary root, and the door in it run on the sample table in it.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "front/options.h"
#include "support/dbf_builder.h"
#include "support/pty_run.h"

namespace {

// Runs a shell command; its standard output (and error) in *output.
int run_command(const std::string &command, std::string *output) {
  output->clear();
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string build_dir() {
  std::string binary = ROWLEX_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

std::string door_version() { return std::string(HOST_VERSION_TEXT).substr(sizeof "rowlex " - 1); }

// Packs this build with CPack into dir/out; the path of the .deb, empty on failure
// (with CPack's words in *out).
std::string make_package(const TempDir &dir, std::string *out) {
  if (run_command(std::string(ROWLEX_CPACK) + " -G DEB --config " + build_dir() + "/CPackConfig.cmake -B " +
                      dir.file("out"),
                  out) != 0)
    return "";
  std::string arch;
  if (run_command("dpkg --print-architecture", &arch) != 0) return "";
  std::string deb = dir.file("out/rowlex_" + door_version() + "_" + trimmed(arch) + ".deb");
  return read_file(deb).empty() ? "" : deb;
}

// The repository's README as a reader of the installed one gets it: the passages
// about the source tree taken out, with the blank line after each.
std::string readme_without_source_tree(const std::string &readme) {
  const std::string begin = "<!-- source tree -->\n", end = "<!-- end source tree -->\n";
  std::string text = readme;
  for (;;) {
    size_t from = text.find(begin), to = text.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) break;
    to += end.size();
    if (to < text.size() && text[to] == '\n') ++to;
    text.erase(from, to - from);
  }
  return text;
}

// The words of text with every run of blanks and line ends made one blank.
std::string one_line(const std::string &text) {
  std::string line;
  for (char c : text) {
    if (c == ' ' || c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  if (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// What Debian's changelog entry of version must say, from CHANGELOG.md's section of
// it: each "### Heading" as "* Heading:", each item's words after its "- ", the
// backticks of the Markdown dropped; and the date of its heading. False where
// CHANGELOG.md has no such section.
bool changelog_section(const std::string &markdown, const std::string &version,
                       std::vector<std::string> *changes, std::string *date) {
  const std::string heading = "\n## " + version + " (";
  size_t at = markdown.find(heading);
  if (at == std::string::npos) return false;
  at += heading.size();
  *date = markdown.substr(at, markdown.find(')', at) - at);
  size_t end = markdown.find("\n## ", at);
  std::string section = markdown.substr(at, end == std::string::npos ? std::string::npos : end - at);
  std::string text;
  for (char c : section)
    if (c != '`') text += c;
  changes->clear();
  size_t from = text.find('\n');
  while (from != std::string::npos && from + 1 < text.size()) {
    size_t next = text.find('\n', from + 1);
    std::string line = text.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1);
    if (line.rfind("### ", 0) == 0) changes->push_back("* " + line.substr(4) + ":");
    if (line.rfind("- ", 0) == 0) changes->push_back(line.substr(2));
    if (line.rfind("  ", 0) == 0 && !changes->empty()) changes->back() += " " + one_line(line);
    from = next;
  }
  return true;
}

TEST(Package, TheDebianPackageHoldsARunningDoorWithItsGuide) {
  TempDir dir;
  std::string out;
  std::string version = door_version();
  std::string deb = make_package(dir, &out);
  ASSERT_FALSE(deb.empty()) << out;

  std::string field;
  ASSERT_EQ(run_command("dpkg-deb -f " + deb + " Package Version Depends", &field), 0) << field;
  EXPECT_NE(field.find("Package: rowlex\n"), std::string::npos) << field;
  EXPECT_NE(field.find("Version: " + version + "\n"), std::string::npos) << field;
  // The door is linked with libtelnet, whose runtime package is libtelnet2.
  EXPECT_NE(field.find("libtelnet2"), std::string::npos) << field;

  std::string root = dir.file("root");
  ASSERT_EQ(run_command("dpkg-deb -x " + deb + " " + root, &out), 0) << out;
  std::string doc = root + "/usr/share/doc/rowlex/";
  // Each packed file as it stands in the repository.
  const char *const PACKED[][2] = {{"SYSOP.md", "docs/SYSOP.md"},
                                   {"examples/PHONES.DBF", "examples/PHONES.DBF"},
                                   {"examples/PHONES.DBT", "examples/PHONES.DBT"},
                                   {"examples/DOOR32.SYS", "examples/DOOR32.SYS"},
                                   {"examples/try-door.sh", "examples/try-door.sh"}};
  for (const auto &file : PACKED) {
    std::string packed = read_file(doc + file[0]);
    EXPECT_FALSE(packed.empty()) << file[0];
    EXPECT_TRUE(packed == read_file(std::string(ROWLEX_SOURCE_DIR) + "/" + file[1]))
        << file[0] << " differs from " << file[1];
  }
  // The installed README is the repository's without what only a checkout holds:
  // it sends no one to the scripts, which are not installed.
  std::string readme = read_file(std::string(ROWLEX_SOURCE_DIR) + "/README.md");
  ASSERT_NE(readme.find("scripts/"), std::string::npos) << "the repository's README names no script";
  std::string packed_readme = read_file(doc + "README.md");
  EXPECT_TRUE(packed_readme == readme_without_source_tree(readme)) << packed_readme;
  EXPECT_EQ(packed_readme.find("scripts/"), std::string::npos) << packed_readme;
  EXPECT_EQ(packed_readme.find("<!--"), std::string::npos) << packed_readme;
  EXPECT_NE(packed_readme.find("## Running it as a sysop"), std::string::npos) << packed_readme;
  // Debian's changelog of the package, for this version, by its maintainer.
  std::string changelog;
  EXPECT_EQ(run_command("gzip -dc " + doc + "changelog.gz", &changelog), 0) << changelog;
  EXPECT_EQ(changelog.rfind("rowlex (" + version + ") unstable; urgency=medium\n", 0), 0u) << changelog;
  std::string maintainer;
  ASSERT_EQ(run_command("dpkg-deb -f " + deb + " Maintainer", &maintainer), 0) << maintainer;
  EXPECT_NE(changelog.find("\n -- " + trimmed(maintainer) + "  "), std::string::npos)
      << changelog << maintainer;
  // Its entry for this version carries CHANGELOG.md's changes of this version, and
  // is dated by that version's heading.
  std::vector<std::string> changes;
  std::string released;
  ASSERT_TRUE(changelog_section(read_file(std::string(ROWLEX_SOURCE_DIR) + "/CHANGELOG.md"), version,
                                &changes, &released))
      << "CHANGELOG.md has no section for " << version;
  EXPECT_FALSE(changes.empty()) << "CHANGELOG.md's section for " << version << " says nothing";
  std::string entry = one_line(changelog.substr(0, changelog.find("\n -- ")));
  for (const std::string &change : changes)
    EXPECT_NE(entry.find(change), std::string::npos) << change << "\n---\n" << changelog;
  struct tm day {};
  ASSERT_NE(strptime(released.c_str(), "%Y-%m-%d", &day), nullptr) << released;
  time_t midnight = timegm(&day);
  gmtime_r(&midnight, &day);
  char debian_date[64];
  strftime(debian_date, sizeof debian_date, "%a, %d %b %Y 00:00:00 +0000", &day);
  std::string signature = changelog.substr(changelog.find("\n -- "));
  EXPECT_EQ(signature.substr(0, signature.find('\n', 1)), "\n -- " + trimmed(maintainer) + "  " + debian_date)
      << changelog;
  EXPECT_TRUE(read_file(doc + "copyright") == read_file(std::string(ROWLEX_SOURCE_DIR) + "/LICENSE"))
      << "the package's copyright file is not the MIT licence of the repository";
  EXPECT_NE(read_file(doc + "copyright").find("MIT License"), std::string::npos);
  // The manual page, compressed as Debian has them, is the one of the source tree.
  std::string page;
  EXPECT_EQ(run_command("gzip -dc " + root + "/usr/share/man/man1/rowlex.1.gz", &page), 0) << page;
  EXPECT_TRUE(page == read_file(std::string(ROWLEX_SOURCE_DIR) + "/docs/rowlex.1"));
  // No test program or library comes along.
  std::string listing;
  ASSERT_EQ(run_command("dpkg-deb -c " + deb, &listing), 0) << listing;
  EXPECT_EQ(listing.find("_tests"), std::string::npos) << listing;
  EXPECT_EQ(listing.find(".a\n"), std::string::npos) << listing;

  // The unpacked door on the unpacked sample table, as a caller sees it.
  std::string log = dir.file("rowlex.log");
  PtyRun run;
  PtyOptions o;
  o.program = root + "/usr/bin/rowlex";
  o.args = {"--user", "Packaged", "--log", log, "--charset", "utf8", doc + "examples/PHONES.DBF"};
  o.cwd = dir.path;
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("ROWLEX 1.1")) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text("Number of Records: 40")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  ASSERT_TRUE(run.send("X"));
  ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  EXPECT_EQ(run.wait_exit(), 0);
  std::string logged = read_file(log);
  EXPECT_NE(logged.find("ROWLEX > Open " + doc + "examples/PHONES.DBF\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find("ROWLEX < Close PHONES.DBF\n"), std::string::npos) << logged;
}

// Debian's own check of a package: nothing to report, not even the notes lintian
// gives by default only on request (-I, --pedantic): a real maintainer address, a
// changelog, the hardening flags, no section a stripped binary does not need.
TEST(Package, LintianFindsNothingToReport) {
  std::string where;
  if (run_command("command -v lintian", &where) != 0)
    GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
  TempDir dir;
  std::string out;
  std::string deb = make_package(dir, &out);
  ASSERT_FALSE(deb.empty()) << out;
  // The checked C library calls need the optimiser, and the sanitizers do that
  // checking themselves: a build without them has no fortified calls to find.
  std::string suppressed = ROWLEX_FORTIFIED ? "" : " --suppress-tags hardening-no-fortify-functions";
  std::string report;
  int status = run_command("lintian -I --pedantic" + suppressed + " " + deb, &report);
  // Root is told that lintian prefers an ordinary user; that is no finding.
  std::string findings;
  size_t at = 0;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    if (end == std::string::npos) end = report.size();
    std::string line = report.substr(at, end - at);
    if (!line.empty() && line.find("running with root privileges") == std::string::npos)
      findings += line + "\n";
    at = end + 1;
  }
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(findings, "") << report;
}

}  // namespace
