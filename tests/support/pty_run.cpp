#include "support/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "host/cp437.h"
#include "support/process.h"

static void set_entry(std::vector<std::string> &env, const std::string &entry) {
  size_t eq = entry.find('=');
  std::string name = entry.substr(0, eq == std::string::npos ? entry.size() : eq + 1);
  for (auto &e : env) {
    if (e.compare(0, name.size(), name) == 0) {
      e = entry;
      return;
    }
  }
  env.push_back(entry);
}

static std::vector<std::string> build_environment(const std::vector<std::string> &extra) {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8"};
  const char *home = getenv("HOME");
  env.push_back(std::string("HOME=") + (home ? home : "/tmp"));
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char *value = getenv(name);
    if (value) env.push_back(std::string(name) + "=" + value);
  }
  for (const auto &e : extra) set_entry(env, e);
  return env;
}

bool PtyRun::start(const PtyOptions &options) {
  keep = options.keep_output;
  answers = options.answers;
  cp437_client = options.cp437_client;
  term = std::make_unique<VtermScreen>(options.rows, options.cols);

  // Everything the child needs is built before the fork.
  std::vector<std::string> argv_storage;
  argv_storage.push_back(options.program);
  argv_storage.insert(argv_storage.end(), options.args.begin(), options.args.end());
  std::vector<char *> argv;
  for (auto &a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = build_environment(options.env);
  std::vector<char *> envp;
  for (auto &e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char *cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const char *program = options.program.c_str();

  winsize size{};
  size.ws_row = options.tells_size ? (unsigned short)options.rows : 0;
  size.ws_col = options.tells_size ? (unsigned short)options.cols : 0;
  fflush(nullptr);
  int fd = -1;
  pid_t child = forkpty(&fd, nullptr, nullptr, &size);
  if (child < 0) {
    ADD_FAILURE() << "forkpty: " << strerror(errno);
    return false;
  }
  if (child == 0) {
    for (int kept : options.inherit)
      if (fcntl(kept, F_SETFD, 0) != 0) _exit(126);
    if (cwd && chdir(cwd) != 0) _exit(126);
    execve(program, argv.data(), envp.data());
    _exit(127);
  }
  master = fd;
  fcntl(master, F_SETFD, FD_CLOEXEC);
  pid = child;
  pid_fd = open_pid_fd(pid);
  if (pid_fd >= 0) fcntl(pid_fd, F_SETFD, FD_CLOEXEC);
  return true;
}

PtyRun::~PtyRun() {
  if (master >= 0) close(master);
  master = -1;
  if (running()) {
    int s;
    if (!wait_for_child(pid, 500, &s)) kill_child(pid);
  }
  if (pid_fd >= 0) close(pid_fd);
}

bool PtyRun::read_available(int timeout_ms) {
  if (master < 0 || eof) return false;
  pollfd p{master, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return false;
  char buffer[16384];
  ssize_t n = read(master, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    // EIO: every slave descriptor is closed, the program is gone.
    eof = true;
    return false;
  }
  received_count += size_t(n);
  if (keep) received.append(buffer, size_t(n));
  if (cp437_client) {
    // Each byte is one character: what a CP437 client draws for it.
    std::string shown;
    for (ssize_t i = 0; i < n; i++) {
      unsigned char byte = static_cast<unsigned char>(buffer[i]);
      if (byte < 0x80) {
        shown += char(byte);
      } else {
        char utf8[4];
        shown.append(utf8, cp437_utf8_encode(cp437_to_unicode(byte), utf8));
      }
    }
    term->feed(shown);
  } else {
    term->feed(buffer, size_t(n));
  }
  std::string replies = term->take_replies();
  if (!answers) replies.clear();
  if (!replies.empty() && write(master, replies.data(), replies.size()) < 0) {
    // The program is going away; its answers no longer matter.
  }
  return true;
}

void PtyRun::pump(int timeout_ms) {
  if (read_available(timeout_ms))
    while (read_available(0)) {
    }
}

bool PtyRun::send(const std::string &keys) {
  size_t done = 0;
  while (done < keys.size()) {
    if (master < 0) return false;
    pollfd p{master, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    if (p.revents & POLLIN) read_available(0);
    if (p.revents & POLLOUT) {
      ssize_t n = write(master, keys.data() + done, keys.size() - done);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      done += size_t(n);
    } else if (p.revents & (POLLERR | POLLHUP)) {
      return false;
    }
  }
  return true;
}

bool PtyRun::wait_for(const std::function<bool(const Screen &)> &test, int timeout_ms) {
  long long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    if (test(screen())) return true;
    long long left = deadline - monotonic_ms();
    if (left <= 0 || eof || master < 0) break;
    // Take in everything that is there before looking again.
    if (read_available(int(left)))
      while (read_available(0)) {
      }
  }
  return test(screen());
}

bool PtyRun::wait_for_text(const std::string &text, int timeout_ms) {
  return wait_for([&](const Screen &s) { return s.contains(text); }, timeout_ms);
}

void PtyRun::settle(int quiet_ms, int timeout_ms) {
  long long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    long long left = deadline - monotonic_ms();
    if (left <= 0) return;
    if (!read_available(int(left < quiet_ms ? left : quiet_ms))) return;
  }
}

Screen PtyRun::screen() const {
  if (!term) return Screen{};
  return term->snapshot();
}

void PtyRun::hang_up() {
  if (master >= 0) close(master);
  master = -1;
}

void PtyRun::check_exit() {
  if (exited || pid <= 0) return;
  int s;
  if (wait_for_child(pid, 0, &s)) {
    exited = true;
    status = s;
    // Output written just before the end is still in the terminal.
    while (read_available(0)) {
    }
  }
}

int PtyRun::wait_exit(int timeout_ms) {
  long long deadline = monotonic_ms() + timeout_ms;
  for (;;) {
    check_exit();
    if (exited) return status;
    long long left = deadline - monotonic_ms();
    if (left <= 0) return -1;
    if (master >= 0 && !eof) {
      pollfd p[2] = {{master, POLLIN, 0}, {pid_fd, POLLIN, 0}};
      int count = pid_fd >= 0 ? 2 : 1;
      int wait = pid_fd >= 0 ? int(left) : int(left < 10 ? left : 10);
      int ready = poll(p, nfds_t(count), wait);
      if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) read_available(0);
    } else {
      int s;
      if (wait_for_child(pid, int(left), &s)) {
        exited = true;
        status = s;
      }
    }
  }
}
