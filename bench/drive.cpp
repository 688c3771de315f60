// rowlex-drive: runs the door in a pseudo-terminal as a caller would, types one Find
// or List, and reports how long it took from the last answer to its end, how many
// bytes reached the terminal meanwhile, and the door's peak memory.
//
//   rowlex-drive ROWLEX TABLE find FIELD TEXT    FIELD "" for all fields
//   rowlex-drive ROWLEX TABLE findcase FIELD TEXT   the same, case ignored (C)
//   rowlex-drive ROWLEX TABLE list START
//   rowlex-drive ROWLEX TABLE cancel FIELD TEXT AFTER_MS
//   rowlex-drive floor TABLE [MEMOFILE]
//
// Every More? on the way is answered with Enter. Prints one line:
//   seconds=S bytes=B prompts=P maxrss_kb=K
// maxrss_kb is the door's own peak resident size, read from the kernel's high-water
// mark of its image while it still runs (wait4's figure would also count the copy of
// this driver that the child was before it started the door).
// cancel starts the Find, types a key AFTER_MS later and reports in seconds the time
// from that key to "Stopped! " (stop_seconds=S, or found=1 when the scan ended first).
// floor reads the whole table (and the memo file, where given) with read() into a
// 1 MB buffer, as fast as the files can be read at all, and prints seconds=S.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Door {
  pid_t pid = -1;
  int master = -1;
  std::string window;  // the latest output, enough to see a marker split across reads
  long long received = 0;
};

constexpr size_t WINDOW_KEEP = 64;
constexpr int TIMEOUT_MS = 120000;

bool start(Door *door, const char *rowlex, const char *table, const char *log_path) {
  struct winsize size = {};
  size.ws_row = 24;
  size.ws_col = 80;
  door->pid = forkpty(&door->master, nullptr, nullptr, &size);
  if (door->pid < 0) {
    perror("forkpty");
    return false;
  }
  if (door->pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(rowlex, rowlex, "--lines", "24", "--log", log_path, table, static_cast<char *>(nullptr));
    _exit(127);
  }
  return true;
}

// The peak resident size of a running process's image in KB (VmHWM), or -1.
long high_water_kb(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE *f = fopen(path, "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f) != nullptr)
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  fclose(f);
  return kb;
}

void send(Door *door, const std::string &keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(door->master, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

// Reads what has arrived (waiting up to timeout_ms for something). False at the end
// of the terminal.
bool read_some(Door *door, int timeout_ms) {
  struct pollfd p = {door->master, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char buffer[65536];
  ssize_t n = read(door->master, buffer, sizeof buffer);
  if (n <= 0) return false;
  door->received += n;
  door->window.append(buffer, size_t(n));
  return true;
}

// Keeps only the tail of the window (after a marker was handled, from past it).
void forget_until(Door *door, size_t position) { door->window.erase(0, position); }

void trim(Door *door) {
  if (door->window.size() > WINDOW_KEEP) door->window.erase(0, door->window.size() - WINDOW_KEEP);
}

// Waits for marker; true when it came. The window then holds what followed it.
bool wait_for(Door *door, const char *marker) {
  auto deadline = Clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
  for (;;) {
    size_t at = door->window.find(marker);
    if (at != std::string::npos) {
      forget_until(door, at + strlen(marker));
      return true;
    }
    trim(door);
    if (Clock::now() > deadline) return false;
    if (!read_some(door, 100)) return false;
  }
}

// Reads until one of the end markers, answering every More? with Enter on the way.
// Returns the index of the end marker that came, or -1.
int run_to_end(Door *door, const char *const *ends, int end_count, int *prompts) {
  auto deadline = Clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
  for (;;) {
    size_t first = std::string::npos;
    int which = -1;
    size_t length = 0;
    for (int i = 0; i < end_count; ++i) {
      size_t at = door->window.find(ends[i]);
      if (at < first) {
        first = at;
        which = i;
        length = strlen(ends[i]);
      }
    }
    size_t more = door->window.find("More? ");
    if (more != std::string::npos && more < first) {
      // The prompt is drawn whole before its answer is read.
      size_t end = door->window.find("oto ", more);
      if (end != std::string::npos) {
        forget_until(door, end + 4);
        *prompts += 1;
        send(door, "\r");
        continue;
      }
    } else if (which >= 0) {
      forget_until(door, first + length);
      return which;
    }
    trim(door);
    if (Clock::now() > deadline) return -1;
    if (!read_some(door, 100)) return -1;
  }
}

[[noreturn]] void fail(Door *door, const char *what) {
  fprintf(stderr, "rowlex-drive: %s\n", what);
  if (door->pid > 0) kill(door->pid, SIGKILL);
  exit(1);
}


// The floor: each file (the table, and its memo file where given) read once from
// start to end into one buffer.
int read_floor(char **files, int count) {
  static char buffer[1 << 20];
  auto begun = Clock::now();
  long long total = 0;
  for (int i = 0; i < count; ++i) {
    int fd = open(files[i], O_RDONLY);
    if (fd < 0) {
      perror(files[i]);
      return 1;
    }
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        perror(files[i]);
        close(fd);
        return 1;
      }
      if (n == 0) break;
      total += n;
    }
    close(fd);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  printf("seconds=%.4f bytes=%lld\n", seconds, total);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "floor") == 0) return read_floor(argv + 2, argc - 2);
  if (argc < 5 || ((strcmp(argv[3], "find") == 0 || strcmp(argv[3], "findcase") == 0) && argc != 6) ||
      (strcmp(argv[3], "list") == 0 && argc != 5) || (strcmp(argv[3], "cancel") == 0 && argc != 7)) {
    fprintf(stderr,
            "usage: rowlex-drive ROWLEX TABLE find FIELD TEXT\n"
            "       rowlex-drive ROWLEX TABLE findcase FIELD TEXT\n"
            "       rowlex-drive ROWLEX TABLE list START\n"
            "       rowlex-drive ROWLEX TABLE cancel FIELD TEXT AFTER_MS\n"
            "       rowlex-drive floor TABLE [MEMOFILE]\n");
    return 2;
  }
  const bool cancel = strcmp(argv[3], "cancel") == 0;
  const bool any_case = strcmp(argv[3], "findcase") == 0;
  const bool find = cancel || any_case || strcmp(argv[3], "find") == 0;
  char log_path[] = "/tmp/rowlex-drive-log-XXXXXX";
  int log_fd = mkstemp(log_path);
  if (log_fd < 0) {
    perror("mkstemp");
    return 1;
  }
  close(log_fd);

  Door door;
  if (!start(&door, argv[1], argv[2], log_path)) return 1;
  // The start-up screen waits for a key; then the record view of record 1.
  if (!wait_for(&door, "press a key")) fail(&door, "no start-up screen");
  send(&door, " ");
  if (!wait_for(&door, "Record ")) fail(&door, "no record view");

  int prompts = 0;
  long long bytes_before = 0;
  Clock::time_point begun;
  if (find) {
    send(&door, "F");
    if (!wait_for(&door, "(case-sensitive): ")) fail(&door, "no search question");
    send(&door, std::string(argv[5]) + "\r");
    if (!wait_for(&door, "(Empty = All fields): ")) fail(&door, "no field question");
    send(&door, std::string(argv[4]) + "\r");
    if (!wait_for(&door, "PRESS a KEY to cancel!)")) fail(&door, "no display question");
    if (any_case) {
      send(&door, "C");
      if (!wait_for(&door, "(any case)")) fail(&door, "no choice of case");
    }
    bytes_before = door.received;
    begun = Clock::now();
    send(&door, "\r");
    if (cancel) {
      // Whatever the scan sends meanwhile is read on the way, as a caller's terminal
      // would, so that the door never waits for the line.
      auto key_at = begun + std::chrono::milliseconds(atoi(argv[6]));
      while (Clock::now() < key_at) read_some(&door, 0);
      key_at = Clock::now();
      send(&door, "c");
      const char *const ends[] = {"Stopped! ", " NOT found!", "record(s) containing: "};
      const int end = run_to_end(&door, ends, 3, &prompts);
      if (end < 0) fail(&door, "no end of the scan");
      const double stop = std::chrono::duration<double>(Clock::now() - key_at).count();
      if (end == 0) {
        printf("stop_seconds=%.5f\n", stop);
      } else {
        printf("found=1\n");
      }
      kill(door.pid, SIGKILL);
      waitpid(door.pid, nullptr, 0);
      close(door.master);
      unlink(log_path);
      return 0;
    }
    const char *const ends[] = {" NOT found!", "record(s) containing: "};
    if (run_to_end(&door, ends, 2, &prompts) < 0) fail(&door, "no summary");
  } else {
    send(&door, "L");
    if (!wait_for(&door, "(Empty = from current): ")) fail(&door, "no list question");
    bytes_before = door.received;
    begun = Clock::now();
    send(&door, std::string(argv[4]) + "\r");
    const char *const ends[] = {"-EOF-"};
    if (run_to_end(&door, ends, 1, &prompts) < 0) fail(&door, "no end of the list");
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  const long long bytes = door.received - bytes_before - static_cast<long long>(door.window.size());

  // The pause, the record view, then X and the last key.
  if (!wait_for(&door, "press a key")) fail(&door, "no pause after the end");
  send(&door, " ");
  if (!wait_for(&door, "Record ")) fail(&door, "no record view after the end");
  send(&door, "X");
  if (!wait_for(&door, "press a key..")) fail(&door, "no leaving");
  const long peak_kb = high_water_kb(door.pid);
  if (peak_kb <= 0) fail(&door, "no peak memory of the door");
  send(&door, " ");

  int status = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    pid_t done = waitpid(door.pid, &status, WNOHANG);
    if (done == door.pid) break;
    if (Clock::now() > deadline) fail(&door, "the door does not end");
    read_some(&door, 50);
  }
  close(door.master);
  unlink(log_path);
  printf("seconds=%.4f bytes=%lld prompts=%d maxrss_kb=%ld\n", seconds, bytes, prompts, peak_kb);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
