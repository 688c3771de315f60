// The sysop guide's trial on one machine, run as the guide prints it: its commands
// are taken from docs/SYSOP.md, with the installed paths turned into this tree's,
// a free port for 2323 and a temporary directory for /tmp. Debian's telnet and
// PuTTY's plink connect to it as they come, in a pseudo-terminal each, the way a
// sysop would try the door before putting it on the BBS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/dbf_builder.h"
#include "support/process.h"
#include "support/pty_run.h"

namespace {

const char GUIDE_SECTION[] = "## Trying it over telnet on one machine";
const char INSTALLED_EXAMPLES[] = "/usr/share/doc/rowlex/examples/";

// The commands of the guide's section: its lines indented as code, unindented.
std::vector<std::string> guide_commands() {
  std::vector<std::string> commands;
  bool inside = false;
  for (const std::string &line : lines_of(read_file(std::string(ROWLEX_SOURCE_DIR) + "/docs/SYSOP.md"))) {
    if (line.rfind("## ", 0) == 0) inside = line == GUIDE_SECTION;
    if (inside && line.rfind("    ", 0) == 0) commands.push_back(line.substr(4));
  }
  return commands;
}

void replace_all(std::string *text, const std::string &from, const std::string &to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// The first command that begins with start, made to run here.
std::string command_here(const std::vector<std::string> &commands, const std::string &start,
                         const std::string &dir, int port) {
  for (std::string command : commands) {
    if (command.rfind(start, 0) != 0) continue;
    // The guide's own words first, the paths put in last: the checkout itself may
    // lie under /tmp, and a path may hold the digits of the guide's port.
    replace_all(&command, "2323", std::to_string(port));
    replace_all(&command, "/tmp/", dir + "/");
    replace_all(&command, INSTALLED_EXAMPLES, std::string(ROWLEX_SOURCE_DIR) + "/examples/");
    return command;
  }
  return "";
}

std::vector<std::string> words_of(const std::string &command) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < command.size()) {
    size_t end = command.find(' ', start);
    if (end == std::string::npos) end = command.size();
    if (end > start) words.push_back(command.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The program's full path, looked up where Debian installs it; "" when absent.
std::string installed(const std::string &program) {
  for (const char *dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    std::string path = dir + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

int free_port() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = -1;
  if (bind(s, (sockaddr *)&a, sizeof a) == 0 && getsockname(s, (sockaddr *)&a, &length) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

// True once the kernel lists a socket listening on the port. Asking by
// connecting would start a door and take a node of its own.
bool listening(int port) {
  for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    for (const std::string &line : lines_of(read_file(table))) {
      // "  0: 0100007F:0917 00000000:0000 0A ...": local address, remote, state.
      std::vector<std::string> fields = words_of(line);
      if (fields.size() < 4 || fields[3] != "0A") continue;
      size_t colon = fields[1].rfind(':');
      if (colon != std::string::npos && strtol(fields[1].c_str() + colon + 1, nullptr, 16) == port)
        return true;
    }
  }
  return false;
}

// The listener, started from the guide's line in a process group of its own, as
// the sysop's shell would run it in a terminal (the line holds no quotes).
struct Listener {
  pid_t pid = -1;
  ~Listener() { stop(); }
  bool start(const std::string &command, const std::string &dir) {
    std::string out = dir + "/listener.out";
    std::string rowlex = ROWLEX_BINARY;
    std::vector<std::string> words = words_of(command);
    if (words.empty()) return false;
    std::string program = installed(words[0]);
    std::vector<char *> argv;
    for (std::string &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    fflush(nullptr);
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      setpgid(0, 0);
      FILE *f = freopen(out.c_str(), "w", stdout);
      if (!f || dup2(fileno(stdout), 2) < 0) _exit(126);
      setenv("ROWLEX", rowlex.c_str(), 1);
      setenv("TMPDIR", dir.c_str(), 1);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    setpgid(pid, pid);
    return true;
  }
  // Ctrl-C in the sysop's terminal: SIGINT to the whole group. Status of the shell.
  int stop() {
    if (pid <= 0) return -1;
    kill(-pid, SIGINT);
    int status = -1;
    if (!wait_for_child(pid, 5000, &status)) {
      kill(-pid, SIGKILL);
      wait_for_child(pid, 5000, &status);
      status = -1;
    }
    pid = -1;
    return status;
  }
};

struct Client {
  const char *name;
  const char *guide_start;  // how the guide's line for it begins
};

TEST(GuideTrial, TelnetAndPlinkAsTheyComeEachOnANodeOfItsOwn) {
  const Client clients[] = {{"telnet", "telnet "}, {"plink", "plink "}};
  for (const Client &c : clients) {
    if (installed(c.name).empty()) GTEST_SKIP() << c.name << " is not installed (scripts/test installs it)";
  }
  if (installed("socat").empty()) GTEST_SKIP() << "socat is not installed (scripts/test installs it)";

  TempDir dir;
  int port = free_port();
  ASSERT_GT(port, 0);
  std::vector<std::string> commands = guide_commands();
  std::string copy = command_here(commands, "cp ", dir.path, port);
  std::string listen = command_here(commands, "sh ", dir.path, port);
  ASSERT_NE(copy, "") << "the guide copies no sample table";
  ASSERT_NE(listen.find("examples/try-door.sh"), std::string::npos) << "the guide's listener: " << listen;
  ASSERT_EQ(system(copy.c_str()), 0) << copy;

  Listener listener;
  ASSERT_TRUE(listener.start(listen, dir.path));
  long long deadline = monotonic_ms() + 5000;
  while (!listening(port) && monotonic_ms() < deadline) usleep(20000);
  ASSERT_TRUE(listening(port)) << read_file(dir.file("listener.out"));

  // Both callers stay connected, so that the second finds the first's node taken.
  PtyRun runs[2];
  for (size_t i = 0; i < 2; i++) {
    SCOPED_TRACE(clients[i].name);
    std::vector<std::string> words = words_of(command_here(commands, clients[i].guide_start, dir.path, port));
    ASSERT_FALSE(words.empty()) << "the guide has no " << clients[i].name << " line";
    PtyOptions o;
    o.program = installed(words[0]);
    o.args.assign(words.begin() + 1, words.end());
    o.rows = 25;
    ASSERT_TRUE(runs[i].start(o));
    ASSERT_TRUE(runs[i].wait_for_text("press a key")) << runs[i].screen().text();
    // The client's own negotiation is no key: the start-up screen waits.
    runs[i].settle(300, 2000);
    ASSERT_GE(runs[i].screen().find_row("press a key"), 0) << runs[i].screen().text();
    ASSERT_TRUE(runs[i].send(" "));
    ASSERT_TRUE(runs[i].wait_for_text("Record  1/40")) << runs[i].screen().text();
    // One key, no Enter: the client is in character mode.
    ASSERT_TRUE(runs[i].send("n"));
    ASSERT_TRUE(runs[i].wait_for_text("Record  2/40")) << runs[i].screen().text();
  }
  for (PtyRun &run : runs) {
    ASSERT_TRUE(run.send("X"));
    ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
    ASSERT_TRUE(run.send(" "));
    EXPECT_GE(run.wait_exit(), 0) << "the client stays after the door ended";
  }

  std::string log = read_file(dir.file("rowlex.log"));
  EXPECT_NE(log.find("[node 1] ROWLEX > Open " + dir.file("PHONES.DBF") + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[node 2] ROWLEX > Open " + dir.file("PHONES.DBF") + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[node 1] ROWLEX < Close PHONES.DBF\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[node 2] ROWLEX < Close PHONES.DBF\n"), std::string::npos) << log;

  // A third caller after both left gets node 1 again.
  {
    PtyOptions o;
    o.program = installed("telnet");
    o.args = {"localhost", std::to_string(port)};
    PtyRun again;
    ASSERT_TRUE(again.start(o));
    ASSERT_TRUE(again.wait_for_text("press a key")) << again.screen().text();
    again.hang_up();
  }
  deadline = monotonic_ms() + 5000;
  while (read_file(dir.file("rowlex.log")).find("(hang-up)") == std::string::npos &&
         monotonic_ms() < deadline)
    usleep(20000);
  log = read_file(dir.file("rowlex.log"));
  EXPECT_NE(log.find("[node 1] ROWLEX < Close PHONES.DBF (hang-up)\n"), std::string::npos) << log;

  // Ctrl-C ends the listener, which takes its drop files with it.
  EXPECT_EQ(listener.stop(), 0) << read_file(dir.file("listener.out"));
  std::string left;
  FILE *pipe = popen(("ls -A " + dir.path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) left.append(buffer, n);
  pclose(pipe);
  EXPECT_EQ(left.find("rowlex-try."), std::string::npos) << left;
}

}  // namespace
