// Times a hang-up during a memo save on a slow disk: the door runs in a child on
// keys typed ahead (an Edit of a memo, then its save) with the table's syncs slowed
// through its I/O services; at the save's first sync the child tells this process,
// which sends SIGHUP, as a BBS does when the caller drops. Printed: the time from the
// hang-up to the child's exit, the syncs the save made, and whether the memo reached
// the file (the save is never given up half way).
//
//   rowlex-hangup-save DIR SYNC_MS RUNS     (DIR: a scratch directory)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/control.h"
#include "host/host_start.h"
#include "table/dbf_io.h"

namespace {

int notify_fd = -1;
int sync_ms = 300;
int syncs_made = 0;

uint64_t now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_nsec) / 1000;
}

// A sync that takes sync_ms, the whole of it even when a signal comes meanwhile;
// each tells the parent its count.
int slow_sync(int fd) {
  syncs_made++;
  const char count = char(syncs_made);
  if (write(notify_fd, &count, 1) != 1) return -1;
  timespec left = {sync_ms / 1000, long(sync_ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return fdatasync(fd);
}

bool write_file(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::string read_file(const std::string &path) {
  std::string out;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, got);
  fclose(f);
  return out;
}

// NAME C 10, NOTES M 10, one record whose memo is block 1 of a dBASE III memo file.
void make_table(const std::string &dir) {
  std::string h(32, '\0');
  h[0] = 0x83;
  h[1] = 124;
  h[2] = 1;
  h[3] = 1;
  h[4] = 1;                  // one record
  h[8] = char(32 + 64 + 1);  // header length 97
  h[10] = 21;                // record length 1 + 10 + 10
  auto field = [](const char *name, char type, int length) {
    std::string d(32, '\0');
    memcpy(d.data(), name, strlen(name));
    d[11] = type;
    d[16] = char(length);
    return d;
  };
  std::string table = h + field("NAME", 'C', 10) + field("NOTES", 'M', 10) + "\r";
  table += std::string(" Ann       ") + "         1" + "\x1a";
  std::string memo(512, '\0');
  memo[0] = 2;
  memo += std::string("First note\x1a\x1a");
  memo.resize(1024, '\0');
  write_file(dir + "/T.DBF", table);
  write_file(dir + "/T.DBT", memo);
}

[[noreturn]] void run_door(const std::string &dir, int notify) {
  notify_fd = notify;
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, 2);
  static DbfIo io = DBF_SYSTEM_IO;
  io.sync = slow_sync;
  DoorServices services{};
  services.table_io = &io;
  HostUser user{};
  snprintf(user.name, sizeof user.name, "Bench Caller");
  user.screen_lines = 24;
  host_set_caller(&user);
  HostConfig system{};
  host_set_system(&system);
  const std::string log = dir + "/bench.log";
  HostSettings settings{};
  settings.charset = HOST_CHARSET_UTF8;
  settings.log_path = log.c_str();
  // The Info pause, an Edit of the memo, its save; then keys that would go on
  // browsing, were the caller still there.
  static const std::string keys =
      std::string(" E2\r") + "Added line\r" + "\r" + "S" + "S" + std::string(200, 'N');
  // The keys typed ahead on a pipe the door reads as its standard input, kept open
  // so that only the hang-up ends the call; the real host, which takes SIGHUP as a
  // hang-up.
  int key_pipe[2];
  if (pipe(key_pipe) != 0 || write(key_pipe[1], keys.data(), keys.size()) != ssize_t(keys.size())) _exit(1);
  tty_host_start(key_pipe[0], null_fd, &settings);
  std::string table = dir + "/T.DBF";
  char *words[] = {const_cast<char *>("rowlex"), table.data(), const_cast<char *>("edit"), nullptr};
  host_exit(door_main(3, words, DoorSettings{}, &services));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s DIR SYNC_MS RUNS\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  sync_ms = atoi(argv[2]);
  const int runs = atoi(argv[3]);
  std::vector<double> times;
  int syncs = 0;
  bool saved = true;
  for (int run = 0; run < runs; run++) {
    make_table(dir);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return 1;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      run_door(dir, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    char count = 0;
    if (read(pipe_fds[0], &count, 1) != 1) {
      fprintf(stderr, "the save made no sync\n");
      return 1;
    }
    const uint64_t hang_up = now_us();
    kill(pid, SIGHUP);
    while (read(pipe_fds[0], &count, 1) == 1) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    times.push_back(double(now_us() - hang_up) / 1000.0);
    close(pipe_fds[0]);
    syncs = count;
    saved = saved && read_file(dir + "/T.DBT").find("Added line") != std::string::npos &&
            read_file(dir + "/T.DBF").find("         2") != std::string::npos;
  }
  std::sort(times.begin(), times.end());
  printf(
      "hang-up during a memo save, syncs of %d ms: %d syncs, hang-up to exit best %.0f ms, median %.0f ms, "
      "worst %.0f ms; the memo saved in every run: %s\n",
      sync_ms, syncs, times.front(), times[times.size() / 2], times.back(), saved ? "yes" : "NO");
  return saved ? 0 : 1;
}
