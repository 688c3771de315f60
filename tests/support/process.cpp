#include "support/process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

long long monotonic_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int decode_status(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// A pid descriptor becomes readable when the process ends, so poll can wait for it.
int open_pid_fd(pid_t pid) {
#ifdef SYS_pidfd_open
  return int(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

bool wait_for_child(pid_t pid, int timeout_ms, int *status) {
  long long deadline = timeout_ms < 0 ? -1 : monotonic_ms() + timeout_ms;
  int pid_fd = open_pid_fd(pid);
  bool ended = false;
  for (;;) {
    int raw = 0;
    pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      *status = decode_status(raw);
      ended = true;
      break;
    }
    if (done < 0 && errno != EINTR) {
      *status = -1;
      ended = true;  // not our child any more (already reaped)
      break;
    }
    long long left = deadline < 0 ? 1000 : deadline - monotonic_ms();
    if (left <= 0) break;
    if (pid_fd >= 0) {
      pollfd p{pid_fd, POLLIN, 0};
      poll(&p, 1, int(left));
    } else {
      // Without pid descriptors: sleep in short steps.
      long long step = left < 5 ? left : 5;
      timespec pause{0, long(step) * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }
  if (pid_fd >= 0) close(pid_fd);
  return ended;
}

void kill_child(pid_t pid) {
  kill(pid, SIGKILL);
  int status;
  wait_for_child(pid, -1, &status);
}
