// The Debian package as a sysop gets it: made by CPack from this build, unpacked
// into a temporary root, and the door in it run on the sample table in it.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

TEST(Package, TheDebianPackageHoldsARunningDoorWithItsGuide) {
  TempDir dir;
  std::string out;
  std::string version = std::string(HOST_VERSION_TEXT).substr(sizeof "rowlex " - 1);
  ASSERT_EQ(run_command(std::string(ROWLEX_CPACK) + " -G DEB --config " + build_dir() +
                            "/CPackConfig.cmake -B " + dir.file("out"),
                        &out),
            0)
      << out;
  std::string arch;
  ASSERT_EQ(run_command("dpkg --print-architecture", &arch), 0) << arch;
  std::string deb = dir.file("out/rowlex_" + version + "_" + trimmed(arch) + ".deb");
  ASSERT_FALSE(read_file(deb).empty()) << "no " << deb << "\n" << out;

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
                                   {"README.md", "README.md"},
                                   {"examples/PHONES.DBF", "examples/PHONES.DBF"},
                                   {"examples/DOOR32.SYS", "examples/DOOR32.SYS"}};
  for (const auto &file : PACKED) {
    std::string packed = read_file(doc + file[0]);
    EXPECT_FALSE(packed.empty()) << file[0];
    EXPECT_TRUE(packed == read_file(std::string(ROWLEX_SOURCE_DIR) + "/" + file[1]))
        << file[0] << " differs from " << file[1];
  }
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
  EXPECT_NE(logged.find("ROWLEX > Open " + doc + "examples/PHONES.DBF\n"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("ROWLEX < Close PHONES.DBF\n"), std::string::npos) << logged;
}

}  // namespace
