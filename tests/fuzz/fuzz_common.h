// Helpers the fuzz targets share: running a piece of work in a forked child with
// its coverage handed back to libFuzzer, files in a private temporary directory,
// and the checks of what reaches the caller's terminal and the log.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "terminal_check.h"

// The coverage counters of every instrumented object of the program
// (fuzz_counters.cpp).
uint8_t *fuzz_counters_begin();
uint8_t *fuzz_counters_end();

// A finding unless ok holds; the detail (a string) is worked out only then.
#define FUZZ_CHECK(ok, what, ...)                             \
  do {                                                        \
    if (!(ok)) ::fuzz::fail(what __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

namespace fuzz {

[[noreturn]] inline void fail(const char *what, const std::string &detail = std::string()) {
  fprintf(stderr, "\n==fuzz== FINDING: %s\n", what);
  if (!detail.empty()) fprintf(stderr, "%s\n", detail.c_str());
  fflush(stderr);
  abort();
}


// Whether bytes[from..to) still hold the 'x' a buffer was filled with before use.
inline bool untouched(const char *bytes, size_t from, size_t to) {
  static const std::string xs(65536, 'x');
  return to <= from || memcmp(bytes + from, xs.data(), to - from) == 0;
}

// ---- Files --------------------------------------------------------------------

// A private directory for the target's files, made once and removed at exit.
inline const std::string &work_dir() {
  static std::string dir;
  if (dir.empty()) {
    // Memory-backed where there is such a place: the table engine syncs every write.
    const char *base = getenv("TMPDIR");
    if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/rowlex-fuzz-XXXXXX";
    std::string buffer = tmpl;
    if (!mkdtemp(buffer.data())) fail("cannot make a temporary directory", strerror(errno));
    dir = buffer;
    static pid_t owner = getpid();
    atexit([] {
      if (getpid() != owner) return;
      std::string command = "rm -rf '" + dir + "'";
      if (system(command.c_str()) != 0) {
      }
    });
  }
  return dir;
}

inline void write_whole(const std::string &path, const void *bytes, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot write a work file", path + ": " + strerror(errno));
  const char *p = static_cast<const char *>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("cannot write a work file", path + ": " + strerror(errno));
    p += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
}

// The file's bytes, at most limit of them from its start.
inline std::string read_whole(const std::string &path, size_t limit = SIZE_MAX) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buffer[65536];
  while (out.size() < limit) {
    const size_t want = limit - out.size() < sizeof buffer ? limit - out.size() : sizeof buffer;
    ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// Everything written to fd from its start; the file is emptied afterwards.
inline std::string take_file(int fd) {
  std::string out;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  if (ftruncate(fd, 0) != 0) fail("cannot empty a work file", strerror(errno));
  lseek(fd, 0, SEEK_SET);
  return out;
}

// ---- Work in a child ------------------------------------------------------------
//
// Work that ends the process (the door exits when the caller hangs up) runs in a
// child. Children are forked by a small helper process that was itself forked when
// the target started, while the process was small: forking the fuzzer with its
// grown corpus costs far more than the work. A child hands its coverage counters
// back through shared memory when it reaches exit(), and they are merged into this
// process's, so libFuzzer sees what the child covered.

using ChildWork = void (*)(const uint8_t *data, size_t size);

struct ChildResult {
  bool exited;     // it reached exit(); status says with what
  int status;      // exit status, -1 if it did not exit
  int signal;      // the signal that ended it, 0 if none
  bool timed_out;  // it was still running after the time allowed and was killed
};

struct ChildShare {
  volatile int done;    // the child reached exit()
  volatile int status;  // the status it gave to exit()
  uint8_t counters[1];  // the child's coverage counters, as many as the program has
};

inline size_t counter_count() {
  uint8_t *begin = fuzz_counters_begin(), *end = fuzz_counters_end();
  return begin && end > begin ? static_cast<size_t>(end - begin) : 0;
}

struct Zygote {
  ChildShare *share = nullptr;
  pid_t pid = -1;
  int to_zygote = -1;    // inputs: size, then the bytes
  int from_zygote = -1;  // results: a ChildResult
};

inline Zygote &zygote() {
  static Zygote z;
  return z;
}

// Runs in the child at exit(), before anything registered earlier (libFuzzer's own
// handler among them, which would take any exit for a finding): hands the coverage
// back and ends the child with the status it asked for.
inline void child_at_exit(int status, void *) {
  ChildShare *share = zygote().share;
  size_t n = counter_count();
  if (n > 0) memcpy(share->counters, fuzz_counters_begin(), n);
  share->status = status;
  share->done = 1;
  _exit(status);
}

inline bool read_all(int fd, void *buffer, size_t size) {
  char *p = static_cast<char *>(buffer);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

inline bool write_all(int fd, const void *buffer, size_t size) {
  const char *p = static_cast<const char *>(buffer);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The helper's life: one child per input, waited for at most timeout_ms.
[[noreturn]] inline void zygote_loop(ChildWork work, int timeout_ms, int in, int out) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::string input;
  for (;;) {
    uint64_t size = 0;
    if (!read_all(in, &size, sizeof size)) _exit(0);
    input.resize(size);
    if (size > 0 && !read_all(in, input.data(), size)) _exit(0);
    ChildShare *share = zygote().share;
    share->done = 0;
    share->status = -1;
    pid_t pid = fork();
    if (pid < 0) _exit(3);
    if (pid == 0) {
      close(in);
      close(out);
      on_exit(child_at_exit, nullptr);
      work(reinterpret_cast<const uint8_t *>(input.data()), input.size());
      exit(0);
    }
    ChildResult result{false, -1, 0, false};
    int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int wstatus = 0;
    for (;;) {
      pid_t got = waitpid(pid, &wstatus, WNOHANG);
      if (got == pid) break;
      if (got < 0 && errno != EINTR) _exit(4);
      struct timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed > timeout_ms) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        result.timed_out = true;
        break;
      }
      if (pid_fd >= 0) {
        pollfd p{pid_fd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(timeout_ms - elapsed) + 1);
      } else {
        struct timespec nap = {0, 200000};
        nanosleep(&nap, nullptr);
      }
    }
    if (pid_fd >= 0) close(pid_fd);
    if (!result.timed_out) {
      result.exited = share->done && WIFEXITED(wstatus);
      result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
      result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
    if (!write_all(out, &result, sizeof result)) _exit(0);
  }
}

// Starts the helper; call from LLVMFuzzerInitialize, once.
inline void start_children(ChildWork work, int timeout_ms) {
  Zygote &z = zygote();
  size_t size = sizeof(ChildShare) + counter_count();
  void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) fail("cannot map memory shared with the children", strerror(errno));
  z.share = static_cast<ChildShare *>(memory);
  int down[2], up[2];
  if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) fail("pipe failed", strerror(errno));
  fflush(nullptr);
  z.pid = fork();
  if (z.pid < 0) fail("fork failed", strerror(errno));
  if (z.pid == 0) {
    close(down[1]);
    close(up[0]);
    zygote_loop(work, timeout_ms, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  z.to_zygote = down[1];
  z.from_zygote = up[0];
}

// Runs the work on one input in a fresh child and merges the coverage it reached.
inline ChildResult run_in_child(const uint8_t *data, size_t size) {
  Zygote &z = zygote();
  if (z.pid <= 0) fail("run_in_child before start_children");
  uint64_t length = size;
  if (!write_all(z.to_zygote, &length, sizeof length) || !write_all(z.to_zygote, data, size))
    fail("the helper that forks the children is gone");
  ChildResult result;
  if (!read_all(z.from_zygote, &result, sizeof result)) fail("the helper that forks the children is gone");
  size_t n = counter_count();
  if (z.share->done && n > 0) {
    uint8_t *counters = fuzz_counters_begin();
    for (size_t i = 0; i < n; i++) {
      if (z.share->counters[i] > counters[i]) counters[i] = z.share->counters[i];
    }
  }
  return result;
}

}  // namespace fuzz
