// rowlex-first-screen: how long the door takes from its start to its first screen
// (the start-up screen's "press a key") in a pseudo-terminal, as a caller's
// terminal sees it, with and without the questions to the terminal.
//
//   rowlex-first-screen ROWLEX TABLE MODE [RUNS]
//
// MODE: "option"   --charset utf8 and a size on the line: nothing is asked
//       "answers"  a terminal that answers at once, as a UTF-8 one does
//       "silent"   a terminal that never answers
//       "lines"    a line that tells no size; the terminal answers both questions
// Prints one line: mode=M runs=N best_ms=B median_ms=D worst_ms=W
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char ASK[] = "\x1b[6n";
const char FIRST_SCREEN[] = "press a key";

// One run: the milliseconds to the first screen, or -1.
double one_run(const char *rowlex, const char *table, const std::string &mode) {
  struct winsize size = {};
  bool tells_size = mode != "lines";
  size.ws_row = tells_size ? 24 : 0;
  size.ws_col = tells_size ? 80 : 0;
  int master = -1;
  auto start = Clock::now();
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (mode == "option")
      execl(rowlex, rowlex, "--charset", "utf8", "--log", "/dev/null", table, static_cast<char *>(nullptr));
    else
      execl(rowlex, rowlex, "--log", "/dev/null", table, static_cast<char *>(nullptr));
    _exit(127);
  }
  std::string seen;
  int answered = 0;
  double ms = -1;
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buffer[65536];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
    if (mode != "silent" && mode != "option") {
      // Answer each request: the first after the test character (UTF-8: column
      // 2), the one after the move to row 999 with the last row.
      size_t at = 0;
      int asked = 0;
      while ((at = seen.find(ASK, at)) != std::string::npos) {
        asked++;
        at += sizeof ASK - 1;
      }
      while (answered < asked) {
        bool at_bottom = seen.find("\x1b[999;999H") != std::string::npos && answered == asked - 1 &&
                         (asked == 2 || mode == "lines");
        const char *reply = at_bottom ? "\x1b[24;80R" : "\x1b[1;2R";
        if (write(master, reply, strlen(reply)) < 0) break;
        answered++;
      }
    }
    if (seen.find(FIRST_SCREEN) != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  kill(pid, SIGTERM);
  close(master);
  int status;
  waitpid(pid, &status, 0);
  return ms;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: rowlex-first-screen ROWLEX TABLE option|answers|silent|lines [RUNS]\n");
    return 2;
  }
  int runs = argc > 4 ? atoi(argv[4]) : 9;
  if (runs < 1) runs = 1;
  std::vector<double> times;
  for (int i = 0; i < runs; i++) {
    double ms = one_run(argv[1], argv[2], argv[3]);
    if (ms < 0) {
      fprintf(stderr, "rowlex-first-screen: no first screen in run %d\n", i + 1);
      return 1;
    }
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  printf("mode=%s runs=%d best_ms=%.1f median_ms=%.1f worst_ms=%.1f\n", argv[3], runs, times.front(),
         times[times.size() / 2], times.back());
  return 0;
}
