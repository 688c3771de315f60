// Runs a real program (by default build/rowlex) in a pseudo-terminal and watches its
// screen through libvterm, as a caller at a terminal would see it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/screen.h"

struct PtyOptions {
  std::string program = ROWLEX_BINARY;
  std::vector<std::string> args;  // the words after the program name
  // "NAME=value" entries laid over a small fixed environment (PATH, HOME,
  // TERM=xterm-256color, LANG=C.UTF-8, and the sanitizer options when set).
  std::vector<std::string> env;
  std::string cwd;  // "" = the test's own working directory
  int rows = 24;
  int cols = 80;
  bool keep_output = true;  // keep every byte received in output()
  // The terminal answers the program's questions (cursor position reports and
  // the like); false: a client that never answers.
  bool answers = true;
  // A client that shows single bytes as CP437 characters, one column each, as
  // BBS clients do, rather than decoding UTF-8.
  bool cp437_client = false;
  // The pseudo-terminal tells its size (rows x cols); false: it says 0 x 0, as
  // a line whose size nobody set, while the client still has rows lines.
  bool tells_size = true;
  // Descriptors of the test the program inherits under their own numbers (a
  // caller's socket that a BBS leaves open in the door).
  std::vector<int> inherit;
};

struct PtyRun {
  PtyRun() = default;
  ~PtyRun();  // hangs up and kills a child that still runs
  PtyRun(const PtyRun &) = delete;
  PtyRun &operator=(const PtyRun &) = delete;

  // Starts the program; false (with a test failure) when the terminal or fork fails.
  // A program that cannot be executed ends at once with status 127.
  bool start(const PtyOptions &options);
  // Types the bytes, reading output meanwhile so neither side can block.
  bool send(const std::string &keys);
  // Reads output until the screen contains text (true) or timeout_ms pass (false).
  bool wait_for_text(const std::string &text, int timeout_ms = 5000);
  // Reads output until the screen satisfies the test (true) or timeout_ms pass.
  bool wait_for(const std::function<bool(const Screen &)> &test, int timeout_ms = 5000);
  // Reads output until none has come for quiet_ms, or timeout_ms pass in all.
  void settle(int quiet_ms = 200, int timeout_ms = 5000);
  // Reads whatever arrives within timeout_ms (0: only what is there now).
  void pump(int timeout_ms = 0);

  Screen screen() const;
  const std::string &output() const { return received; }
  size_t bytes_received() const { return received_count; }

  // Closes the master side: the caller hangs up (the program gets SIGHUP and EOF).
  void hang_up();
  // Waits for the program to end, reading its output meanwhile while the terminal is
  // open. Returns the exit status (128 + signal when one killed it), or -1 when it
  // is still running after timeout_ms.
  int wait_exit(int timeout_ms = 10000);
  bool running() const { return pid > 0 && !exited; }

  pid_t pid = -1;
  int master = -1;
  bool eof = false;  // the terminal reported end (the program closed its side)
  bool exited = false;
  int status = -1;

 private:
  bool read_available(int timeout_ms);
  void check_exit();
  std::unique_ptr<VtermScreen> term;
  std::string received;
  size_t received_count = 0;
  bool keep = true;
  bool answers = true;
  bool cp437_client = false;
  int pid_fd = -1;
};
