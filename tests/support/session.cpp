#include "support/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "control/control.h"
#include "host/host_start.h"
#include "support/dbf_builder.h"
#include "support/process.h"

static void copy_text(char *to, size_t size, const std::string &from) {
  snprintf(to, size, "%s", from.c_str());
}

[[noreturn]] static void run_child(const std::vector<std::string> &words, const std::string &keys,
                                   const SessionOptions &opts, const std::string &log_path, int out_fd,
                                   int error_fd) {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
  if (error_fd >= 0) dup2(error_fd, 2);
  HostUser user{};
  copy_text(user.name, sizeof user.name, opts.user);
  user.screen_lines = uint16_t(opts.lines);
  user.screen_columns = uint16_t(opts.columns);
  host_set_caller(&user);
  HostConfig system{};
  copy_text(system.system_name, sizeof system.system_name, opts.bbs);
  copy_text(system.sysop_name, sizeof system.sysop_name, opts.sysop);
  host_set_system(&system);

  HostSettings settings{};
  settings.charset = opts.charset;
  settings.log_path = log_path.c_str();
  script_host_start(keys.data(), keys.size(), out_fd, &settings);

  std::vector<std::string> storage;
  storage.push_back("rowlex");
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (auto &w : storage) argv.push_back(w.data());
  argv.push_back(nullptr);
  int result = door_main(int(storage.size()), argv.data(), opts.door, &opts.services);
  host_exit(result);
}

SessionResult run_session(const std::vector<std::string> &words, const std::string &keys,
                          const SessionOptions &opts) {
  SessionResult result;
  std::string log_path = opts.log_path;
  bool temporary_log = false;
  if (log_path.empty()) {
    char tmpl[] = "/tmp/rowlex-log-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) {
      ADD_FAILURE() << "cannot create a temporary log file";
      return result;
    }
    close(fd);
    log_path = tmpl;
    temporary_log = true;
  }

  // Standard error goes to a file of its own, read when the child has ended.
  char error_name[] = "/tmp/rowlex-stderr-XXXXXX";
  int error_fd = mkstemp(error_name);
  if (error_fd >= 0) unlink(error_name);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    if (error_fd >= 0) close(error_fd);
    return result;
  }
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    if (error_fd >= 0) close(error_fd);
    return result;
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    run_child(words, keys, opts, log_path, pipe_fds[1], error_fd);
  }
  close(pipe_fds[1]);

  // Read while the child writes: the output may be far larger than the pipe holds.
  long long deadline = monotonic_ms() + opts.timeout_ms;
  char buffer[65536];
  for (;;) {
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    int ready = poll(&p, 1, int(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, size_t(n));
  }
  close(pipe_fds[0]);

  // The pipe can close before the child ends (it may close its descriptor itself).
  if (!result.timed_out) {
    long long left = deadline - monotonic_ms();
    if (!wait_for_child(pid, left > 0 ? int(left) : 0, &result.status)) result.timed_out = true;
  }
  if (result.timed_out) {
    kill_child(pid);
    result.status = -1;
  }
  if (result.timed_out) ADD_FAILURE() << "the session did not end within " << opts.timeout_ms << " ms";

  result.log = read_file(log_path);
  if (temporary_log) unlink(log_path.c_str());
  if (error_fd >= 0) {
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(error_fd, chunk, sizeof chunk, at)) > 0; at += n)
      result.errors.append(chunk, size_t(n));
    close(error_fd);
  }
  return result;
}
