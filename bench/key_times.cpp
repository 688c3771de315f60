// rowlex-key-times: how long the door takes to answer, as the caller's client
// sees it, on the caller's own socket (started as a BBS starts a socket door)
// and on standard I/O in a pseudo-terminal.
//
//   rowlex-key-times ROWLEX TABLE socket|socket-split|stdio [RUNS]
//
// socket: a listener on 127.0.0.1 takes the caller's connection, trades a few
//         screens and keys with it as a BBS's login and menus do, writes a
//         DOOR32.SYS with comm type 2 and the accepted socket's handle, and
//         execs the door with the socket open (the listener keeps its own copy,
//         as a BBS does). The caller is a telnet client that answers the
//         door's offer (window 80x24) and the terminal question (as a UTF-8
//         terminal does): the telnet replies to one read in one write, as
//         telnet clients send them, then the terminal's answer in another,
//         Nagle's rule left on as clients leave it. The clock starts before
//         the connect.
// socket-split: the same with a client that sends each telnet reply in a
//         write of its own.
// stdio:  the door in an 80x24 pseudo-terminal whose terminal answers the
//         question; the clock starts before the fork.
//
// Then, each key typed as one write: the start-up screen's key, Next five
// times, Goto with the digits 1 and 2 (each echoed) and Enter, and Find's
// prompt. A key's answer ends when nothing more comes for QUIET_MS; its time
// is to the last byte of the answer. Prints one line for the first screen and
// one for each kind of key, each with the best, median and worst of all runs,
// the answer's bytes and how many reads they took (the median run's).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char ASK[] = "\x1b[6n";
const char TO_LAST_CELL[] = "\x1b[999;999H";
const char FIRST_SCREEN[] = "press a key";
// Longer than any pause inside one of the door's answers (it flushes at every
// key wait, and at least every 50 ms while it works).
const int QUIET_MS = 150;

const unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
const unsigned char BINARY = 0, ECHO_OPT = 1, SGA = 3, NAWS = 31;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Caller {
  int fd = -1;
  int bbs_fd = -1;  // the listener's copy of the door's socket
  pid_t pid = -1;
  bool telnet = false;
  // Telnet parser: 0 data, 1 after IAC, 2 after WILL/WONT/DO/DONT, 3 in SB, 4 IAC in SB.
  int state = 0;
  unsigned char verb = 0;
  std::string seen;    // the data bytes so far (telnet stripped)
  size_t asked = 0;    // terminal questions answered so far
  size_t scanned = 0;  // where the look-out for questions stands in seen
  // The telnet replies to what one read brought, sent together in one write,
  // as telnet clients send them.
  std::string replies;
  bool split_replies = false;  // each answer a write of its own instead
};

void send_bytes(Caller &c, const void *bytes, size_t n) {
  const char *p = static_cast<const char *>(bytes);
  while (n > 0) {
    ssize_t sent = write(c.fd, p, n);
    if (sent <= 0) return;
    p += sent;
    n -= size_t(sent);
  }
}

void send_replies(Caller &c) {
  if (!c.replies.empty()) send_bytes(c, c.replies.data(), c.replies.size());
  c.replies.clear();
}

// What a telnet client answers: binary, suppress go-ahead and the window size
// are agreed to, the server's echo too; everything else refused.
void answer_option(Caller &c, unsigned char verb, unsigned char option) {
  unsigned char reply[3] = {IAC, 0, option};
  if (verb == DO) {
    bool yes = option == BINARY || option == SGA || option == NAWS;
    reply[1] = yes ? WILL : WONT;
    c.replies.append(reinterpret_cast<const char *>(reply), 3);
    if (c.split_replies) send_replies(c);
    if (option == NAWS) {
      const unsigned char window[] = {IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE};
      c.replies.append(reinterpret_cast<const char *>(window), sizeof window);
    }
  } else if (verb == WILL) {
    bool yes = option == BINARY || option == SGA || option == ECHO_OPT;
    reply[1] = yes ? DO : DONT;
    c.replies.append(reinterpret_cast<const char *>(reply), 3);
    if (c.split_replies) send_replies(c);
  }
}

void take(Caller &c, const unsigned char *bytes, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char b = bytes[i];
    if (!c.telnet) {
      c.seen.push_back(char(b));
      continue;
    }
    switch (c.state) {
      case 0:
        if (b == IAC)
          c.state = 1;
        else
          c.seen.push_back(char(b));
        break;
      case 1:
        if (b == IAC) {
          c.seen.push_back(char(b));
          c.state = 0;
        } else if (b == WILL || b == WONT || b == DO || b == DONT) {
          c.verb = b;
          c.state = 2;
        } else {
          c.state = b == SB ? 3 : 0;
        }
        break;
      case 2:
        answer_option(c, c.verb, b);
        c.state = 0;
        break;
      case 3: c.state = b == IAC ? 4 : 3; break;
      case 4: c.state = b == SE ? 0 : 3; break;
    }
  }
  // The client's telnet replies go first; the terminal answers after them, in
  // a write of its own (it is another program than the client's telnet part).
  send_replies(c);
  // The terminal's answers: the one after the move to the last cell gives the
  // last row, the other the column after the two-byte test character.
  size_t at;
  while ((at = c.seen.find(ASK, c.scanned)) != std::string::npos) {
    bool at_bottom =
        c.seen.rfind(TO_LAST_CELL, at) != std::string::npos && c.seen.rfind(TO_LAST_CELL, at) >= c.scanned;
    c.replies += at_bottom ? "\x1b[24;80R" : "\x1b[1;2R";
    c.asked++;
    c.scanned = at + sizeof ASK - 1;
  }
  send_replies(c);
}

// Reads what comes within timeout_ms; false at the end of the connection.
bool read_some(Caller &c, int timeout_ms, size_t *reads) {
  struct pollfd p = {c.fd, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return true;
  unsigned char buffer[65536];
  ssize_t n = read(c.fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  if (reads) (*reads)++;
  take(c, buffer, size_t(n));
  return true;
}

bool start_stdio(Caller &c, const char *rowlex, const char *table) {
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  c.pid = forkpty(&c.fd, nullptr, nullptr, &size);
  if (c.pid < 0) return false;
  if (c.pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(rowlex, rowlex, "--log", "/dev/null", table, static_cast<char *>(nullptr));
    _exit(127);
  }
  return true;
}

// The BBS's side: accepts the caller, then runs the door on the accepted socket.
bool start_socket(Caller &c, const char *rowlex, const char *table, const std::string &dir) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    close(listener);
    return false;
  }
  c.telnet = true;
  c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.fd < 0 || connect(c.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    close(listener);
    return false;
  }
  int accepted = accept(listener, nullptr, nullptr);  // inherited by the door
  close(listener);
  if (accepted < 0) return false;
  // The BBS's own screens and the caller's keys before the door (the login, the
  // menus): by then the connection acknowledges as one in conversation does.
  for (const char *screen : {"Login: ", "Password: ", "Doors menu: "}) {
    char buffer[64];
    if (write(accepted, screen, strlen(screen)) < 0 || read(c.fd, buffer, sizeof buffer) <= 0 ||
        write(c.fd, "x\r", 2) != 2 || read(accepted, buffer, sizeof buffer) <= 0) {
      close(accepted);
      return false;
    }
  }
  c.pid = fork();
  if (c.pid < 0) return false;
  if (c.pid == 0) {
    std::string drop = dir + "/DOOR32.SYS";
    FILE *f = fopen(drop.c_str(), "w");
    if (!f) _exit(126);
    fprintf(f, "2\r\n%d\r\n115200\r\nkey-times\r\n1\r\nBench Caller\r\nBench\r\n10\r\n60\r\n1\r\n1\r\n",
            accepted);
    if (fclose(f) != 0) _exit(126);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(126);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execl(rowlex, rowlex, "--dropfile", drop.c_str(), "--log", "/dev/null", table,
          static_cast<char *>(nullptr));
    _exit(127);
  }
  c.bbs_fd = accepted;
  return true;
}

void finish(Caller &c) {
  if (c.pid > 0) kill(c.pid, SIGTERM);
  if (c.fd >= 0) close(c.fd);
  if (c.bbs_fd >= 0) close(c.bbs_fd);
  int status;
  if (c.pid > 0) waitpid(c.pid, &status, 0);
}

struct Answer {
  double last_ms = -1;  // to the last byte of the answer
  size_t bytes = 0;
  size_t reads = 0;
};

// Types key (one write) and takes the answer until QUIET_MS pass with nothing.
Answer type_key(Caller &c, const char *key) {
  Answer a;
  size_t before = c.seen.size();
  auto start = Clock::now();
  send_bytes(c, key, strlen(key));
  auto last = start;
  for (;;) {
    struct pollfd p = {c.fd, POLLIN, 0};
    if (poll(&p, 1, QUIET_MS) <= 0) break;
    size_t had = c.seen.size();
    if (!read_some(c, 0, &a.reads)) break;
    if (c.seen.size() > had) last = Clock::now();
  }
  a.bytes = c.seen.size() - before;
  if (a.bytes > 0) a.last_ms = std::chrono::duration<double, std::milli>(last - start).count();
  return a;
}

struct Step {
  const char *kind;
  const char *key;
};

const Step STEPS[] = {
    {"startup-key", " "}, {"next", "n"},        {"next", "n"},        {"next", "n"},
    {"next", "n"},        {"next", "n"},        {"goto-prompt", "g"}, {"goto-digit", "1"},
    {"goto-digit", "2"},  {"goto-enter", "\r"}, {"find-prompt", "f"},
};

struct Figures {
  std::vector<double> times;
  std::vector<std::pair<size_t, size_t>> sizes;  // bytes and reads, in the order of times
};

void print(const char *mode, const char *kind, Figures &f) {
  std::vector<size_t> order(f.times.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return f.times[a] < f.times[b]; });
  size_t median = order[order.size() / 2];
  printf("mode=%s what=%s samples=%zu best_ms=%.2f median_ms=%.2f worst_ms=%.2f bytes=%zu reads=%zu\n", mode,
         kind, order.size(), f.times[order.front()], f.times[median], f.times[order.back()],
         f.sizes[median].first, f.sizes[median].second);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string mode = argc > 3 ? argv[3] : "";
  if (mode != "socket" && mode != "socket-split" && mode != "stdio") {
    fprintf(stderr, "usage: rowlex-key-times ROWLEX TABLE socket|socket-split|stdio [RUNS]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const bool on_socket = mode != "stdio";
  int runs = argc > 4 ? atoi(argv[4]) : 9;
  if (runs < 1) runs = 1;
  char dir_template[] = "/tmp/rowlex-key-times-XXXXXX";
  if (!mkdtemp(dir_template)) {
    perror("rowlex-key-times: mkdtemp");
    return 1;
  }
  const std::string dir = dir_template;
  std::vector<std::string> kinds = {"first-screen"};
  for (const Step &s : STEPS) {
    if (std::find(kinds.begin(), kinds.end(), s.kind) == kinds.end()) kinds.push_back(s.kind);
  }
  std::map<std::string, Figures> figures;
  int status = 0;
  for (int run = 0; run < runs && status == 0; run++) {
    Caller c;
    c.split_replies = mode == "socket-split";
    auto start = Clock::now();
    bool started = on_socket ? start_socket(c, argv[1], argv[2], dir) : start_stdio(c, argv[1], argv[2]);
    if (!started) {
      perror("rowlex-key-times: start");
      status = 1;
      break;
    }
    size_t reads = 0;
    double first = -1;
    while (ms_since(start) < 10000) {
      if (!read_some(c, 100, &reads)) break;
      if (c.seen.find(FIRST_SCREEN) != std::string::npos) {
        first = ms_since(start);
        break;
      }
    }
    if (first < 0) {
      fprintf(stderr, "rowlex-key-times: no first screen in run %d\n", run + 1);
      finish(c);
      status = 1;
      break;
    }
    // The rest of the start-up screen, if any, before the first key.
    while (true) {
      size_t had = c.seen.size();
      if (!read_some(c, QUIET_MS, nullptr) || c.seen.size() == had) break;
    }
    figures["first-screen"].times.push_back(first);
    figures["first-screen"].sizes.push_back({c.seen.size(), reads});
    for (const Step &s : STEPS) {
      Answer a = type_key(c, s.key);
      if (a.last_ms < 0) {
        fprintf(stderr, "rowlex-key-times: no answer to %s in run %d\n", s.kind, run + 1);
        status = 1;
        break;
      }
      figures[s.kind].times.push_back(a.last_ms);
      figures[s.kind].sizes.push_back({a.bytes, a.reads});
    }
    finish(c);
  }
  unlink((dir + "/DOOR32.SYS").c_str());
  rmdir(dir.c_str());
  if (status != 0) return status;
  for (const std::string &kind : kinds) print(argv[3], kind.c_str(), figures[kind]);
  return 0;
}
