// The real door as BBS packages start it: from a drop file, on standard I/O in a
// pseudo-terminal or on the caller's socket, which the "BBS" of these tests
// accepts on loopback and hands over in DOOR32.SYS as an inherited handle. The
// caller is a telnet client on the other end (libtelnet here, or the real
// telnet program), and the screen is read through libvterm.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libtelnet.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/cp437.h"
#include "support/dbf_builder.h"
#include "support/drop_files.h"
#include "support/process.h"
#include "support/door_log.h"
#include "support/pty_run.h"
#include "support/screen.h"
#include "support/tables.h"

namespace {

const char *const BANNER = "ROWLEX 1.1";
const int WAIT_MS = 10000;

std::string join_lines(const std::vector<std::string> &lines, const std::string &eol) {
  std::string text;
  for (const std::string &line : lines) text += line + eol;
  return text;
}

size_t count_of(const std::string &text, const std::string &needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

// DOOR32.SYS as Synchronet writes it for a native door.
std::string door32(int comm_type, int handle, const std::string &real_name, const std::string &alias,
                   int minutes) {
  return join_lines(
      {std::to_string(comm_type), std::to_string(handle), "115200", "Synchronet BBS for Linux Version 3.20a",
       "14", real_name, alias, "90", std::to_string(minutes), "1", "3"},
      "\r\n");
}

// The GAP sample on COM0: with so many screen lines and seconds left (no minutes).
std::vector<std::string> gap_door_sys(const std::string &screen_lines, const std::string &seconds) {
  return with_line(with_line(with_line(with_line(::gap_door_sys(), 1, "COM0:"), 18, seconds), 19, "0"), 21,
                   screen_lines);
}


// The environment the door runs in: as small as the pseudo-terminal runner's.
std::vector<std::string> door_environment() {
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8", "TERM=xterm-256color",
                                  "HOME=/tmp"};
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char *value = getenv(name);
    if (value) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// build/rowlex started by fork and exec, as a BBS starts a door: standard
// input from stdin_fd (or /dev/null), standard output and error into pipes the
// test reads, and one descriptor, the caller's socket, inherited under its own
// number.
struct DoorProcess {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
  std::string out_text, err_text;

  DoorProcess() = default;
  DoorProcess(const DoorProcess &) = delete;
  DoorProcess &operator=(const DoorProcess &) = delete;
  ~DoorProcess() {
    if (pid > 0) kill_child(pid);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }

  bool start(const std::vector<std::string> &args, const std::string &cwd, int stdin_fd = -1,
             int inherited_fd = -1) {
    std::vector<std::string> argv_storage = {ROWLEX_BINARY};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = door_environment();
    std::vector<char *> envp;
    for (std::string &e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return false;
    fflush(nullptr);
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
      if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0) _exit(126);
      if (inherited_fd >= 0 && fcntl(inherited_fd, F_SETFD, 0) != 0) _exit(126);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    out = out_pipe[0];
    err = err_pipe[0];
    return true;
  }

  // Waits for the end, reading both pipes; the exit status, or -1 after timeout_ms.
  int wait(int timeout_ms = WAIT_MS) {
    long long deadline = monotonic_ms() + timeout_ms;
    int status = -1;
    for (;;) {
      drain(0);
      if (wait_for_child(pid, 0, &status)) {
        pid = -1;
        drain(0);
        return status;
      }
      long long left = deadline - monotonic_ms();
      if (left <= 0) return -1;
      drain(static_cast<int>(left < 50 ? left : 50));
    }
  }

  void drain(int timeout_ms) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return;
    for (int i = 0; i < 2; i++) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? out_text : err_text).append(buffer, static_cast<size_t>(n));
    }
  }
};

// The caller's telnet client, on libtelnet: agrees to binary, the door's echo
// and suppress-go-ahead, and reports its window (or refuses to).
struct TelnetCaller {
  int fd = -1;
  telnet_t *telnet = nullptr;
  std::unique_ptr<VtermScreen> term;
  int rows = 24;
  int cols = 80;
  bool report_window = true;
  bool eof = false;
  bool door_will_echo = false;  // the door offered to echo, as a telnet server does
  std::string data;             // everything received, protocol taken out
  // The client answers the door's cursor position requests (most BBS clients
  // and terminals do; this one by default does not), and shows each byte as its
  // CP437 character instead of decoding UTF-8.
  bool answers = false;
  bool cp437_client = false;

  TelnetCaller() = default;
  TelnetCaller(const TelnetCaller &) = delete;
  TelnetCaller &operator=(const TelnetCaller &) = delete;
  ~TelnetCaller() {
    if (telnet) telnet_free(telnet);
    if (fd >= 0) close(fd);
  }

  void start(int socket_fd, int window_rows, bool report) {
    fd = socket_fd;
    rows = window_rows;
    report_window = report;
    term = std::make_unique<VtermScreen>(rows, cols);
    static const telnet_telopt_t reporting[] = {{TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                                {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                                {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                                {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
                                                {-1, 0, 0}};
    static const telnet_telopt_t silent[] = {{TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                             {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                             {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                             {-1, 0, 0}};
    telnet = telnet_init(report ? reporting : silent, on_event, 0, this);
  }

  void send_window(int new_rows) {
    rows = new_rows;
    unsigned char size[4] = {static_cast<unsigned char>(cols >> 8), static_cast<unsigned char>(cols),
                             static_cast<unsigned char>(rows >> 8), static_cast<unsigned char>(rows)};
    telnet_subnegotiation(telnet, TELNET_TELOPT_NAWS, reinterpret_cast<char *>(size), 4);
  }

  static void on_event(telnet_t *, telnet_event_t *event, void *user) {
    TelnetCaller *self = static_cast<TelnetCaller *>(user);
    switch (event->type) {
      case TELNET_EV_DATA: {
        self->data.append(event->data.buffer, event->data.size);
        if (self->cp437_client) {
          std::string shown;
          for (size_t i = 0; i < event->data.size; i++) {
            unsigned char byte = static_cast<unsigned char>(event->data.buffer[i]);
            char utf8[4];
            if (byte < 0x80)
              shown += char(byte);
            else
              shown.append(utf8, cp437_utf8_encode(cp437_to_unicode(byte), utf8));
          }
          self->term->feed(shown);
        } else {
          self->term->feed(event->data.buffer, event->data.size);
        }
        std::string replies = self->term->take_replies();
        if (self->answers && !replies.empty()) self->type(replies);
        break;
      }
      case TELNET_EV_SEND: {
        const char *bytes = event->data.buffer;
        size_t left = event->data.size;
        while (left > 0) {
          ssize_t n = send(self->fd, bytes, left, MSG_NOSIGNAL);
          if (n <= 0) break;
          bytes += n;
          left -= static_cast<size_t>(n);
        }
        break;
      }
      case TELNET_EV_DO:
        if (event->neg.telopt == TELNET_TELOPT_NAWS && self->report_window) self->send_window(self->rows);
        break;
      case TELNET_EV_WILL:
        if (event->neg.telopt == TELNET_TELOPT_ECHO) self->door_will_echo = true;
        break;
      default: break;
    }
  }

  bool read_some(int timeout_ms) {
    if (eof) return false;
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[16384];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      eof = true;
      return false;
    }
    telnet_recv(telnet, buffer, static_cast<size_t>(n));
    return true;
  }

  Screen screen() const { return term->snapshot(); }

  bool wait_for_text(const std::string &text, int timeout_ms = WAIT_MS) {
    long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
      if (screen().contains(text)) return true;
      long long left = deadline - monotonic_ms();
      if (left <= 0 || eof) return screen().contains(text);
      read_some(static_cast<int>(left));
    }
  }

  // Reads until the door has sent nothing for quiet_ms.
  void settle(int quiet_ms = 150) {
    while (read_some(quiet_ms)) {
    }
  }

  void type(const std::string &keys) { telnet_send(telnet, keys.data(), keys.size()); }
};

// The BBS's side of one call: a listening socket on loopback, the caller's
// connection to it, and the accepted socket the door gets. Both ends are
// close-on-exec; the door's start clears that for its own handle only.
struct Call {
  int listener = -1;
  int caller = -1;
  int door = -1;
  uint16_t port = 0;

  Call() = default;
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;
  ~Call() {
    for (int fd : {listener, caller, door})
      if (fd >= 0) close(fd);
  }

  bool listen_on_loopback() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      return false;
    port = ntohs(address.sin_port);
    return true;
  }

  // The caller's client connects from this process (with a small receive
  // buffer when asked); the BBS accepts.
  bool connect_caller(int receive_buffer = 0) {
    if (!listen_on_loopback()) return false;
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (caller < 0) return false;
    if (receive_buffer > 0) setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(caller, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return false;
    return accept_caller(WAIT_MS);
  }

  bool accept_caller(int timeout_ms) {
    pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return door >= 0;
  }
};

uint32_t header_count(const std::string &bytes) {
  if (bytes.size() < 8) return 0;
  auto b = [&](int i) { return uint32_t(uint8_t(bytes[i])); };
  return b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24;
}

struct DoorFixture : ::testing::Test {
  TempDir dir;
  std::string table = dir.file("PHONES.DBF");
  std::string log = dir.file("bbs.log");
  std::string dropfile;
  std::string original;
  std::string charset = "utf8";  // the door's --charset; "" for none

  void SetUp() override {
    original = read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBF");
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(write_file(table, original));
    ASSERT_TRUE(write_file(dir.file("PHONES.DBT"),
                           read_file(std::string(ROWLEX_SOURCE_DIR) + "/examples/PHONES.DBT")));
  }

  void write_dropfile(const std::string &name, const std::string &text) {
    dropfile = dir.file(name);
    ASSERT_TRUE(write_file(dropfile, text));
  }

  // The door's words: the drop file, the log, the character set, then extra
  // options, then the table and its rights words.
  std::vector<std::string> words(const std::vector<std::string> &options,
                                 const std::vector<std::string> &rights = {},
                                 const std::string &table_path = "") {
    std::vector<std::string> w = {"--dropfile", dropfile, "--log", log};
    if (!charset.empty()) {
      w.push_back("--charset");
      w.push_back(charset);
    }
    w.insert(w.end(), options.begin(), options.end());
    w.push_back(table_path.empty() ? table : table_path);
    w.insert(w.end(), rights.begin(), rights.end());
    return w;
  }
};

// ---------------------------------------------------------------------------
// Socket mode

struct SocketDoor : DoorFixture {
  Call call;
  TelnetCaller caller;
  DoorProcess door;

  // The BBS accepts the caller, writes DOOR32.SYS with the socket's handle, and
  // starts the door with that handle inherited (or, as_stdin, as its input,
  // handle 0, the way socat starts a program on a connection).
  void start(const std::vector<std::string> &options, const std::vector<std::string> &rights = {},
             int window_rows = 24, bool report_window = true, bool as_stdin = false,
             const std::string &table_path = "", int receive_buffer = 0) {
    ASSERT_TRUE(call.connect_caller(receive_buffer));
    write_dropfile("DOOR32.SYS", door32(2, as_stdin ? 0 : call.door, "Rick Greer", "Tester", 60));
    caller.start(call.caller, window_rows, report_window);
    call.caller = -1;  // the caller owns it now
    ASSERT_TRUE(door.start(words(options, rights, table_path), dir.path, as_stdin ? call.door : -1,
                           as_stdin ? -1 : call.door));
  }

  void open_first_record() {
    ASSERT_TRUE(caller.wait_for_text("press a key")) << caller.screen().text() << door.err_text;
    caller.type(" ");
    ASSERT_TRUE(caller.wait_for_text("Record  1/")) << caller.screen().text();
  }

  std::vector<std::string> log_lines() { return log_texts(read_file(log)); }
};

TEST_F(SocketDoor, CallerBrowsesOverTelnet) {
  start({}, {}, 24);
  ASSERT_TRUE(caller.wait_for_text(BANNER)) << caller.screen().text() << door.err_text;
  EXPECT_TRUE(caller.door_will_echo);
  ASSERT_TRUE(caller.wait_for_text("press a key")) << caller.screen().text();
  Screen s = caller.screen();
  int r = s.find_row(BANNER);
  EXPECT_EQ(s.cell(r, s.find_col(r, BANNER)).fg, 14);  // yellow on the blue band
  EXPECT_EQ(s.cell(r, s.find_col(r, BANNER)).bg, 1);
  EXPECT_GE(s.find_row("User  : Tester"), 0) << s.text();  // the alias of line 7
  // DOOR32.SYS names no BBS, only the BBS software (line 4), and no sysop.
  EXPECT_GE(s.find_row("System: Synchronet BBS for Linux Version 3.20a"), 0) << s.text();
  EXPECT_GE(s.find_row("Sysop : (not named by this BBS)"), 0) << s.text();

  caller.type(" ");
  ASSERT_TRUE(caller.wait_for_text("Record  1/40")) << caller.screen().text();
  caller.type("N");
  ASSERT_TRUE(caller.wait_for_text("Record  2/40")) << caller.screen().text();
  EXPECT_TRUE(caller.wait_for_text("M\u00fcller")) << caller.screen().text();
  // Enter as telnet clients send it, CR NUL and CR LF: one Next each.
  caller.type(std::string("\r\0", 2));
  ASSERT_TRUE(caller.wait_for_text("Record  3/40")) << caller.screen().text();
  caller.type("\r\n");
  ASSERT_TRUE(caller.wait_for_text("Record  4/40")) << caller.screen().text();
  caller.type("\x1b[B");  // Down
  ASSERT_TRUE(caller.wait_for_text("Record  5/40")) << caller.screen().text();
  caller.settle();
  EXPECT_FALSE(caller.screen().contains("Record  6/40"));

  caller.type("X");
  ASSERT_TRUE(caller.wait_for_text("press a key..")) << caller.screen().text();
  caller.type(" ");
  EXPECT_EQ(door.wait(), 0) << door.err_text;
  EXPECT_EQ(door.out_text, "");  // nothing went to the door's own standard output

  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[0], "ROWLEX > Open " + table);
  EXPECT_EQ(lines[1], "ROWLEX > User: Tester");
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF");
  EXPECT_TRUE(read_file(table) == original);
  // The socket is the BBS's again: still open, the door's telnet gone from it.
  char byte;
  ssize_t got = recv(call.door, &byte, 1, MSG_DONTWAIT);
  int error = errno;
  EXPECT_EQ(got, -1);
  EXPECT_EQ(error, EAGAIN);
}

// SyncTERM's ANSI-BBS keys, as it sends them over telnet: PgDn "ESC [ U", PgUp
// "ESC [ V", End "ESC [ K", Home "ESC [ H", each read whole and moving as the keys
// of the xterm forms do.
TEST_F(SocketDoor, SyncTermsPageAndEndKeys) {
  start({}, {}, 24);
  open_first_record();
  struct Step {
    const char *bytes;
    const char *shown;
  };
  const Step steps[] = {
      {"\x1b[U", "Record  2/40"},  {"\x1b[U", "Record  3/40"}, {"\x1b[V", "Record  2/40"},
      {"\x1b[K", "Record  40/40"}, {"\x1b[H", "Record  1/40"}, {"\x1b[K", "Record  40/40"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(testing::PrintToString(std::string(step.bytes)) + " " + step.shown);
    caller.type(step.bytes);
    ASSERT_TRUE(caller.wait_for_text(step.shown)) << caller.screen().text();
  }
  caller.settle();
  // No byte of a sequence came through as a key of its own ('K' is no command,
  // 'U' and 'V' neither: nothing but the moves happened).
  EXPECT_TRUE(caller.screen().contains("Record  40/40")) << caller.screen().text();
  caller.type("X");
  ASSERT_TRUE(caller.wait_for_text("press a key..")) << caller.screen().text();
  caller.type(" ");
  EXPECT_EQ(door.wait(), 0) << door.err_text;
}

// A socket that carries no telnet (an SSH pass-through, a plain TCP listener):
// with --raw nothing is negotiated, the caller's bytes are keys as they come,
// and the screen length is the terminal's answer.
TEST_F(DoorFixture, ARawSocketGetsNoTelnet) {
  Call call;
  ASSERT_TRUE(call.connect_caller());
  write_dropfile("DOOR32.SYS", door32(2, call.door, "Rick Greer", "Tester", 60));
  DoorProcess door;
  ASSERT_TRUE(door.start(words({"--raw"}), dir.path, -1, call.door));
  VtermScreen term(30, 80);
  std::string received;
  // Reads what the door sent within timeout_ms, answering the terminal's questions.
  auto read_for = [&](const std::string &text, int timeout_ms) {
    long long deadline = monotonic_ms() + timeout_ms;
    while (!term.snapshot().contains(text)) {
      long long left = deadline - monotonic_ms();
      pollfd p = {call.caller, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[4096];
      ssize_t n = recv(call.caller, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      received.append(buffer, static_cast<size_t>(n));
      term.feed(buffer, static_cast<size_t>(n));
      std::string replies = term.take_replies();
      if (!replies.empty()) {
        EXPECT_EQ(send(call.caller, replies.data(), replies.size(), 0), ssize_t(replies.size()));
      }
    }
    return true;
  };
  ASSERT_TRUE(read_for("press a key", WAIT_MS)) << term.snapshot().text() << door.err_text;
  EXPECT_EQ(received.find('\xff'), std::string::npos) << "telnet went to a raw socket";
  // Keys as they come: a CR LF is one Enter, a 0xFF byte no telnet command.
  ASSERT_EQ(send(call.caller, " ", 1, 0), 1);
  ASSERT_TRUE(read_for("Record  1/40", WAIT_MS)) << term.snapshot().text();
  ASSERT_EQ(send(call.caller, "\r\n", 2, 0), 2);
  ASSERT_TRUE(read_for("Record  2/40", WAIT_MS)) << term.snapshot().text();
  ASSERT_EQ(send(call.caller, "X", 1, 0), 1);
  ASSERT_TRUE(read_for("press a key..", WAIT_MS)) << term.snapshot().text();
  ASSERT_EQ(send(call.caller, " ", 1, 0), 1);
  EXPECT_EQ(door.wait(), 0) << door.err_text;
  EXPECT_EQ(received.find('\xff'), std::string::npos);
  EXPECT_NE(read_file(log).find("ROWLEX < Close PHONES.DBF"), std::string::npos) << read_file(log);
}

// Magicka's stdio doors: the door runs on a pseudo-terminal while DOOR32.SYS
// still names the caller's socket, which the BBS reads itself. With --stdio the
// screens go to the terminal and the socket is never touched.
TEST_F(DoorFixture, StdioKeepsTheDoorOffTheSocketTheDropFileNames) {
  Call call;
  ASSERT_TRUE(call.connect_caller());
  write_dropfile("DOOR32.SYS", door32(2, call.door, "Rick Greer", "Tester", 60));
  PtyRun run;
  PtyOptions o;
  o.args = words({"--stdio"});
  o.cwd = dir.path;
  o.inherit = {call.door};
  ASSERT_TRUE(run.start(o));
  ASSERT_TRUE(run.wait_for_text("press a key")) << run.screen().text();
  EXPECT_GE(run.screen().find_row("User  : Tester"), 0) << run.screen().text();
  // The caller's socket is the BBS's: the door's keys come from the terminal.
  ASSERT_EQ(send(call.caller, "NNNN", 4, 0), 4);
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40")) << run.screen().text();
  for (int i = 2; i <= 5; i++) {
    ASSERT_TRUE(run.send("n"));
    ASSERT_TRUE(run.wait_for_text("Record  " + std::to_string(i) + "/40")) << run.screen().text();
  }
  ASSERT_TRUE(run.send("X"));
  ASSERT_TRUE(run.wait_for_text("press a key..")) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  EXPECT_EQ(run.wait_exit(), 0);
  char bytes[8];
  EXPECT_EQ(recv(call.caller, bytes, sizeof bytes, MSG_DONTWAIT), -1) << "the door wrote to the socket";
  EXPECT_EQ(recv(call.door, bytes, sizeof bytes, MSG_DONTWAIT), 4) << "the door read the BBS's keys";
}

// The telnet window's width decides whether the caller's screen can show the door:
// below 40 columns the caller is told so, and the log says why the door ended.
TEST_F(SocketDoor, ScreenWidthFromTheTelnetWindow) {
  struct Case {
    const char *name;
    int window_cols;
    bool let_in;
  };
  const Case cases[] = {
      {"39 columns is too narrow", 39, false},
      {"40 columns is enough", 40, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Call this_call;
    TelnetCaller this_caller;
    DoorProcess this_door;
    ASSERT_TRUE(write_file(log, ""));
    ASSERT_TRUE(this_call.connect_caller());
    write_dropfile("DOOR32.SYS", door32(2, this_call.door, "Rick Greer", "Tester", 60));
    this_caller.cols = c.window_cols;
    this_caller.start(this_call.caller, 24, true);
    this_call.caller = -1;
    ASSERT_TRUE(this_door.start(words({}), dir.path, -1, this_call.door));
    if (c.let_in) {
      ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
      kill(this_door.pid, SIGTERM);
      EXPECT_EQ(this_door.wait(), 0);
      EXPECT_EQ(read_file(log).find("columns"), std::string::npos) << read_file(log);
    } else {
      ASSERT_TRUE(this_caller.wait_for_text("screen has 39.")) << this_caller.screen().text();
      EXPECT_EQ(this_door.wait(), 1);
      Screen s = this_caller.screen();
      EXPECT_GE(s.find_row("40 columns; your"), 0) << s.text();
      EXPECT_EQ(s.find_row(BANNER), -1) << s.text();
      EXPECT_NE(read_file(log).find("ROWLEX ! Screen of 39 columns, 40 needed: the caller was sent back"),
                std::string::npos)
          << read_file(log);
    }
  }
}

// A telnet window made narrower than 40 columns after the start: the next command
// key is answered with the width the door needs, and the door ends in order, its
// Close line saying why; one made 40 columns wide goes on.
TEST_F(SocketDoor, AWindowNarrowedAfterTheStart) {
  for (int narrowed : {39, 40}) {
    SCOPED_TRACE(narrowed);
    Call this_call;
    TelnetCaller this_caller;
    DoorProcess this_door;
    ASSERT_TRUE(write_file(log, ""));
    ASSERT_TRUE(this_call.connect_caller());
    write_dropfile("DOOR32.SYS", door32(2, this_call.door, "Rick Greer", "Tester", 60));
    this_caller.start(this_call.caller, 24, true);
    this_call.caller = -1;
    ASSERT_TRUE(this_door.start(words({}), dir.path, -1, this_call.door));
    ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
    this_caller.type(" ");
    ASSERT_TRUE(this_caller.wait_for_text("Record  1/")) << this_caller.screen().text();
    this_caller.settle();
    this_caller.cols = narrowed;
    this_caller.send_window(24);
    this_caller.type("N");
    if (narrowed >= 40) {
      ASSERT_TRUE(this_caller.wait_for_text("Record  2/")) << this_caller.screen().text();
      kill(this_door.pid, SIGTERM);
      EXPECT_EQ(this_door.wait(), 0);
      EXPECT_EQ(read_file(log).find("columns"), std::string::npos) << read_file(log);
      continue;
    }
    ASSERT_TRUE(this_caller.wait_for_text("screen has 39.")) << this_caller.screen().text();
    EXPECT_EQ(this_door.wait(), 0);
    Screen s = this_caller.screen();
    int row = s.find_row("This door needs");
    ASSERT_GE(row, 0) << s.text();
    EXPECT_EQ(s.row(row + 1), "40 columns; your");
    EXPECT_EQ(s.find_row("Record  2/"), -1) << s.text();
    const std::string logged = read_file(log);
    size_t told = logged.find("ROWLEX ! Screen of 39 columns, 40 needed: the caller was sent back\n");
    ASSERT_NE(told, std::string::npos) << logged;
    EXPECT_NE(logged.find("ROWLEX < Close PHONES.DBF (screen too narrow)\n", told), std::string::npos)
        << logged;
  }
}

// The record view pages at the caller's screen length: 30 fields stop after
// field L - 7 at L lines.
TEST_F(SocketDoor, ScreenLengthFromTheTelnetWindow) {
  struct Case {
    const char *name;
    std::vector<std::string> options;
    int window_rows;
    bool report;
    int prompt_after;
  };
  const Case cases[] = {
      {"the window's rows", {}, 30, true, 23},
      {"a client that reports no window gets 24", {}, 30, false, 17},
      {"--lines wins over the window", {"--lines", "26"}, 30, true, 19},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Call this_call;
    TelnetCaller this_caller;
    DoorProcess this_door;
    std::string grid = make_grid_table(dir, "GRID.DBF", 30, 2);
    ASSERT_TRUE(this_call.connect_caller());
    write_dropfile("DOOR32.SYS", door32(2, this_call.door, "Rick Greer", "Tester", 60));
    this_caller.start(this_call.caller, c.window_rows, c.report);
    this_call.caller = -1;
    ASSERT_TRUE(this_door.start(words(c.options, {}, grid), dir.path, -1, this_call.door));
    ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
    this_caller.type(" ");
    ASSERT_TRUE(this_caller.wait_for_text("Press ANY key to scroll")) << this_caller.screen().text();
    Screen s = this_caller.screen();
    int prompt = s.find_row("Press ANY key to scroll");
    std::string last = std::to_string(c.prompt_after) + " ";
    EXPECT_EQ(s.row(prompt - 2).substr(0, last.size()), last) << s.text();

    if (c.report && c.options.empty()) {
      // The caller's window shrinks: the next start-up screen (I) takes the new
      // length, as every page after it does.
      this_caller.type("S");
      this_caller.settle();
      this_caller.send_window(26);
      this_caller.type("I");
      ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
      this_caller.type(" ");
      this_caller.settle();
      Screen again = this_caller.screen();
      int prompt_again = again.find_row("Press ANY key to scroll");
      ASSERT_GE(prompt_again, 0) << again.text();
      EXPECT_EQ(again.row(prompt_again - 2).substr(0, 3), "19 ") << again.text();
    }
    kill(this_door.pid, SIGTERM);
    EXPECT_EQ(this_door.wait(), 0);
  }
}

// Without --charset the door asks the caller's client: a UTF-8 terminal and a
// CP437 BBS client each get what they show, and a client that does not answer
// gets CP437, what BBS clients show. The table's accented names and the box come
// out right on each.
TEST_F(SocketDoor, TheCallersClientIsAskedForItsCharacterSet) {
  struct Case {
    const char *name;
    bool answers;
    bool cp437_client;
    const char *logged;
  };
  const Case cases[] = {
      {"UTF-8 terminal", true, false, "ROWLEX > Terminal: UTF-8 (answered) in "},
      {"CP437 client", true, true, "ROWLEX > Terminal: CP437 (answered) in "},
      {"client that does not answer", false, true, "ROWLEX > Terminal: CP437 (no answer) in "},
  };
  charset = "";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(log, ""));
    Call this_call;
    TelnetCaller this_caller;
    DoorProcess this_door;
    ASSERT_TRUE(this_call.connect_caller());
    write_dropfile("DOOR32.SYS", door32(2, this_call.door, "Rick Greer", "Tester", 60));
    this_caller.answers = c.answers;
    this_caller.cp437_client = c.cp437_client;
    this_caller.start(this_call.caller, 24, true);
    this_call.caller = -1;
    ASSERT_TRUE(this_door.start(words({}), dir.path, -1, this_call.door));
    ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
    Screen s = this_caller.screen();
    EXPECT_TRUE(s.contains("\u2514\u2500\u2500\u2500")) << s.text();      // └───
    EXPECT_EQ(s.cell(s.find_row(BANNER), 0).text, "\u2502") << s.text();  // │
    EXPECT_EQ(this_caller.data.find("\xe2\x94") == std::string::npos, c.cp437_client);
    this_caller.type(" N");
    ASSERT_TRUE(this_caller.wait_for_text("Record  2/40")) << this_caller.screen().text();
    EXPECT_TRUE(this_caller.wait_for_text("M\u00fcller")) << this_caller.screen().text();
    this_caller.type("X");
    ASSERT_TRUE(this_caller.wait_for_text("press a key..")) << this_caller.screen().text();
    this_caller.type(" ");
    EXPECT_EQ(this_door.wait(), 0);
    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_GE(lines.size(), 2u) << read_file(log);
    EXPECT_EQ(lines[1].rfind(c.logged, 0), 0u) << lines[1];
  }
}

// A client that reports no window but answers the cursor request: its length
// comes from the cursor sent to row 999.
TEST_F(SocketDoor, ScreenLengthFromTheCursorWhenNoWindowComes) {
  std::string grid = make_grid_table(dir, "GRID.DBF", 30, 2);
  ASSERT_TRUE(call.connect_caller());
  write_dropfile("DOOR32.SYS", door32(2, call.door, "Rick Greer", "Tester", 60));
  caller.answers = true;
  caller.start(call.caller, 30, false);
  call.caller = -1;
  ASSERT_TRUE(door.start(words({}, {}, grid), dir.path, -1, call.door));
  ASSERT_TRUE(caller.wait_for_text("press a key")) << caller.screen().text();
  caller.type(" ");
  ASSERT_TRUE(caller.wait_for_text("Press ANY key to scroll")) << caller.screen().text();
  Screen s = caller.screen();
  int prompt = s.find_row("Press ANY key to scroll");
  EXPECT_EQ(s.row(prompt - 2).substr(0, 3), "23 ") << s.text();
  kill(door.pid, SIGTERM);
  EXPECT_EQ(door.wait(), 0);
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("ROWLEX > Terminal: UTF-8 (--charset), 30 lines (answered) in ", 0), 0u)
      << lines[1];
}

// A client that answers nothing (no window, no cursor report) waits for both
// questions at once: one wait of 0.6 s, as the door's log line tells it, never
// the 1.0 s for the window and then 0.5 s for the terminal one after the other.
// Each wait runs to its end, so the time the door tells is at least its one wait,
// and two waits in turn would tell 1.6 s or more whatever the machine's speed.
TEST_F(SocketDoor, ASilentClientWaitsOnceForBothQuestions) {
  charset = "";
  start({}, {}, 24, false);
  ASSERT_TRUE(caller.wait_for_text("press a key")) << caller.screen().text() << door.err_text;
  kill(door.pid, SIGTERM);
  EXPECT_EQ(door.wait(), 0);
  std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 2u);
  const std::string head = "ROWLEX > Terminal: CP437 (no answer), 24 lines (no answer) in ";
  const size_t at = lines[1].find(head);
  ASSERT_NE(at, std::string::npos) << lines[1];
  const long told = atol(lines[1].c_str() + at + head.size());
  EXPECT_GE(told, 600) << lines[1];
  EXPECT_LT(told, 1600) << "the door waited for its questions one after the other: " << lines[1];
}

// socat's EXEC gives the program the connection as its standard input:
// DOOR32.SYS then says handle 0, and standard input being a socket means
// socket mode.
TEST_F(SocketDoor, HandleZeroIsASocketOnStandardInput) {
  start({}, {}, 24, true, true);
  ASSERT_TRUE(caller.wait_for_text(BANNER)) << caller.screen().text() << door.err_text;
  EXPECT_TRUE(caller.door_will_echo);
  open_first_record();
  caller.type("X");
  ASSERT_TRUE(caller.wait_for_text("press a key..")) << caller.screen().text();
  caller.type(" ");
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(door.out_text, "");
}

// The caller goes: by closing the connection, by a reset, or the BBS ends the
// door. The session ends in order: a record added before is in the file, and the
// close brings the header up to date (today's date), with " (hang-up)" in the log.
TEST_F(SocketDoor, HangUpClosesTheTableInOrder) {
  enum How { CLOSE, RESET, SIGNAL_TERM, SIGNAL_HUP };
  const struct {
    How how;
    const char *name;
  } cases[] = {{CLOSE, "the caller closes"},
               {RESET, "the connection is reset"},
               {SIGNAL_TERM, "the BBS sends SIGTERM"},
               {SIGNAL_HUP, "the BBS sends SIGHUP"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TableSpec spec;
    spec.fields = {{"NAME", 'C', 10}, {"TOWN", 'C', 8}};
    spec.records.push_back(record_bytes(spec, {"seed", "here"}));
    std::string names = dir.file("NAMES.DBF");
    ASSERT_TRUE(write_file(names, table_bytes(spec)));
    ASSERT_TRUE(write_file(log, ""));

    Call this_call;
    TelnetCaller this_caller;
    DoorProcess this_door;
    ASSERT_TRUE(this_call.connect_caller());
    write_dropfile("DOOR32.SYS", door32(2, this_call.door, "Rick Greer", "Tester", 60));
    this_caller.start(this_call.caller, 24, true);
    int caller_fd = this_call.caller;
    this_call.caller = -1;
    ASSERT_TRUE(this_door.start(words({}, {"add"}, names), dir.path, -1, this_call.door));
    ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
    this_caller.type(" ");
    ASSERT_TRUE(this_caller.wait_for_text("Record  1/1")) << this_caller.screen().text();
    this_caller.type("A");
    ASSERT_TRUE(this_caller.wait_for_text("Character(s),10")) << this_caller.screen().text();
    this_caller.type("Zed\r");
    ASSERT_TRUE(this_caller.wait_for_text("Character(s),8")) << this_caller.screen().text();
    this_caller.type("There\r");
    ASSERT_TRUE(this_caller.wait_for_text("press a key")) << this_caller.screen().text();
    this_caller.type(" ");
    ASSERT_TRUE(this_caller.wait_for_text("ancel")) << this_caller.screen().text();
    this_caller.type("S");
    ASSERT_TRUE(this_caller.wait_for_text("Record  2/2")) << this_caller.screen().text();
    this_caller.settle();

    switch (c.how) {
      case CLOSE: shutdown(caller_fd, SHUT_RDWR); break;
      case RESET: {
        struct linger abort_on_close = {1, 0};
        setsockopt(caller_fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
        telnet_free(this_caller.telnet);
        this_caller.telnet = nullptr;
        close(caller_fd);
        this_caller.fd = -1;
        break;
      }
      case SIGNAL_TERM: kill(this_door.pid, SIGTERM); break;
      case SIGNAL_HUP: kill(this_door.pid, SIGHUP); break;
    }
    EXPECT_EQ(this_door.wait(), 0) << this_door.err_text;

    std::vector<std::string> lines = log_lines();
    ASSERT_EQ(lines.size(), 4u) << read_file(log);
    EXPECT_EQ(lines[2], "ROWLEX + Rec 2 ADDed");
    EXPECT_EQ(lines[3], "ROWLEX < Close NAMES.DBF (hang-up)");
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    TableSpec after = spec;
    after.year = uint8_t(local.tm_year & 0xFF);
    after.month = uint8_t(local.tm_mon + 1);
    after.day = uint8_t(local.tm_mday);
    after.records.push_back(record_bytes(spec, {"Zed", "There"}));
    std::string bytes = read_file(names);
    EXPECT_EQ(header_count(bytes), 2u);
    EXPECT_TRUE(bytes == table_bytes(after)) << "the table is not as a close leaves it";
  }
}

// A caller whose client stops taking data leaves the door stuck in a write;
// the BBS's SIGTERM still ends it in order.
TEST_F(SocketDoor, StalledCallerStillEndsOnTheBbsSignal) {
  start({}, {}, 24, true, false, "", 4096);
  int send_buffer = 4096;
  setsockopt(call.door, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  open_first_record();
  // Keys, but no more reading: the screens they ask for fill the buffers.
  for (int i = 0; i < 200; i++) caller.type("NP");
  usleep(500 * 1000);
  ASSERT_EQ(kill(door.pid, SIGTERM), 0);
  EXPECT_EQ(door.wait(WAIT_MS), 0);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF (hang-up)");
  EXPECT_TRUE(read_file(table) == original);
}

// The same caller with no signal from the BBS: the caller's time still runs out
// while the door's writes wait.
TEST_F(SocketDoor, StalledCallerStillEndsAtTheTimeLimit) {
  start({"--time", "0.05"}, {}, 24, true, false, "", 4096);  // 3 seconds
  int send_buffer = 4096;
  setsockopt(call.door, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  open_first_record();
  for (int i = 0; i < 200; i++) caller.type("NP");
  EXPECT_EQ(door.wait(WAIT_MS), 0);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF (time limit)");
  EXPECT_TRUE(read_file(table) == original);
}

TEST_F(SocketDoor, TimeLimitEndsTheSessionInOrder) {
  start({"--time", "0.05"});  // 3 seconds
  // Less than a minute from the start: the notice at the first key wait, saying so.
  ASSERT_TRUE(caller.wait_for_text("Your time is nearly up: less than a minute left."))
      << caller.screen().text() << door.err_text;
  Screen s = caller.screen();
  int r = s.find_row("Your time is nearly up");
  EXPECT_EQ(s.cell(r, 0).fg, 14);
  ASSERT_TRUE(caller.wait_for_text("Your time is up. Goodbye!")) << caller.screen().text();
  EXPECT_EQ(door.wait(), 0);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF (time limit)");
  EXPECT_TRUE(read_file(table) == original);
}

// The real telnet client in a pseudo-terminal of 30 rows: it negotiates
// character mode and reports its window, and its Enter is one Next.
TEST_F(SocketDoor, RealTelnetClient) {
  if (access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client";
  std::string grid = make_grid_table(dir, "GRID.DBF", 30, 3);
  ASSERT_TRUE(call.listen_on_loopback());
  PtyRun client;
  PtyOptions o;
  o.program = "/usr/bin/telnet";
  o.args = {"127.0.0.1", std::to_string(call.port)};
  o.rows = 30;
  ASSERT_TRUE(client.start(o));
  ASSERT_TRUE(call.accept_caller(WAIT_MS));
  write_dropfile("door32.sys", door32(2, call.door, "Rick Greer", "Tester", 60));
  ASSERT_TRUE(door.start(words({"--real-name"}, {}, grid), dir.path, -1, call.door));

  ASSERT_TRUE(client.wait_for_text(BANNER, WAIT_MS)) << client.screen().text() << door.err_text;
  ASSERT_TRUE(client.wait_for_text("User  : Rick Greer", WAIT_MS)) << client.screen().text();
  ASSERT_TRUE(client.send("\r"));
  ASSERT_TRUE(client.wait_for_text("Press ANY key to scroll", WAIT_MS)) << client.screen().text();
  Screen s = client.screen();
  int prompt = s.find_row("Press ANY key to scroll");
  EXPECT_EQ(s.row(prompt - 2).substr(0, 3), "23 ") << s.text();  // 30 rows reported
  ASSERT_TRUE(client.send("S"));
  client.settle();
  ASSERT_TRUE(client.send("\r"));  // Enter: Next, once
  ASSERT_TRUE(client.wait_for_text("Record  2/3", WAIT_MS)) << client.screen().text();
  ASSERT_TRUE(client.send("S"));
  client.settle();
  EXPECT_FALSE(client.screen().contains("Record  3/3"));
  ASSERT_TRUE(client.send("X"));
  ASSERT_TRUE(client.wait_for_text("press a key..", WAIT_MS)) << client.screen().text();
  ASSERT_TRUE(client.send(" "));
  EXPECT_EQ(door.wait(), 0);
  close(call.door);  // the BBS hangs up
  call.door = -1;
  EXPECT_NE(client.wait_exit(WAIT_MS), -1) << client.screen().text();
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[1], "ROWLEX > User: Rick Greer");
  EXPECT_EQ(lines[2], "ROWLEX < Close GRID.DBF");
}

// ---------------------------------------------------------------------------
// Standard I/O in a pseudo-terminal, the way most BBS packages run a door

struct StdioDoor : DoorFixture {
  PtyRun run;

  void start(const std::vector<std::string> &w, int rows = 24) {
    PtyOptions o;
    o.args = w;
    o.cwd = dir.path;
    o.rows = rows;
    ASSERT_TRUE(run.start(o));
  }
};

// A terminal resized while the door runs (SIGWINCH) gives the new length from
// the next screen on; one the command line gave stays.
TEST_F(StdioDoor, AResizedTerminalGivesTheNewLength) {
  std::string grid = make_grid_table(dir, "GRID.DBF", 30, 2);
  for (bool given : {false, true}) {
    SCOPED_TRACE(given);
    PtyRun pty;
    PtyOptions o;
    o.args = {"--log", log, "--charset", "utf8"};
    if (given) o.args.insert(o.args.end(), {"--lines", "24"});
    o.args.push_back(grid);
    o.cwd = dir.path;
    o.rows = 24;
    ASSERT_TRUE(pty.start(o));
    ASSERT_TRUE(pty.wait_for_text("press a key")) << pty.screen().text();
    ASSERT_TRUE(pty.send(" "));
    ASSERT_TRUE(pty.wait_for_text("Press ANY key to scroll")) << pty.screen().text();
    ASSERT_TRUE(pty.send(" "));
    pty.settle();
    winsize size = {};
    size.ws_row = 40;
    size.ws_col = 80;
    ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
    pty.settle();
    size_t mark = pty.output().size();
    // Next, at 40 lines, shows all 30 fields without the scroll prompt.
    ASSERT_TRUE(pty.send("N"));
    ASSERT_TRUE(pty.wait_for([](const Screen &screen) {
      return screen.contains("R2F30") || screen.contains("Press ANY key to scroll");
    })) << pty.screen().text();
    pty.settle();
    bool prompted = pty.output().find("Press ANY key to scroll", mark) != std::string::npos;
    EXPECT_EQ(prompted, given) << pty.screen().text();
    kill(pty.pid, SIGTERM);
    EXPECT_EQ(pty.wait_exit(), 0);
  }
}

// Each format as the BBS packages write it: the caller, the BBS and the sysop on
// the start-up screen and in the log, the screen length in the paging.
TEST_F(StdioDoor, EachDropFileFormat) {
  struct Case {
    const char *name;
    const char *file;
    std::string text;
    std::vector<std::string> options;
    const char *user, *system, *sysop;
    int prompt_after;  // at 30 terminal rows unless the file or options say
    int node;          // in each log line; 0: the file names none, the process id instead
  };
  const Case cases[] = {
      {"DOOR32.SYS local",
       "DOOR32.SYS",
       join_lines({"0", "-1", "0", "Mystic BBS", "1", "Rick Greer", "Ricky", "20", "60", "1", "1"}, "\n"),
       {},
       "Ricky",
       "Mystic BBS",
       "",
       23,
       1},
      {"DOOR32.SYS telnet on handle 0 while standard input is a terminal",
       "door32.sys",
       door32(2, 0, "Rick Greer", "Ricky", 60),
       {"--real-name"},
       "Rick Greer",
       "Synchronet BBS for Linux Version 3.20a",
       "",
       23,
       3},
      {"DOOR32.SYS telnet with handle -1",
       "DOOR32.SYS",
       door32(2, -1, "Rick Greer", "Ricky", 60),
       {},
       "Ricky",
       "Synchronet BBS for Linux Version 3.20a",
       "",
       23,
       3},
      {"DOOR.SYS, 31 lines, CR LF",
       "DOOR.SYS",
       join_lines(first_lines(gap_door_sys("26", "7560"), 31), "\r\n"),
       {},
       "Rick Greer",
       "Local BBS",
       "",
       19,
       1},
      {"DOOR.SYS, 52 lines, LF",
       "door.sys",
       join_lines(gap_door_sys("25", "7560"), "\n"),
       {},
       "Rick Greer",
       "Local BBS",
       "Michael",
       18,
       1},
      {"DORINFO1.DEF, 13 lines",
       "DORINFO1.DEF",
       join_lines({"DIX BATES GATES BBS", "DICK", "DENNISON", "COM0", "2400 BAUD,N,8,1", "0", "JOSE",
                   "CANSECO", "MIDDLETOWN NY", "1", "10", "60", "-1"},
                  "\r\n"),
       {},
       "JOSE CANSECO",
       "DIX BATES GATES BBS",
       "DICK DENNISON",
       23,
       0},
      {"dorinfoa.def, 12 lines",
       "dorinfoa.def",
       join_lines(
           {"The Board", "Pat", "Marr", "COM0", "0 BAUD,N,8,1", "0", "Ann", "Lee", "Town", "1", "10", "30"},
           "\n"),
       {},
       "Ann Lee",
       "The Board",
       "Pat Marr",
       23,
       0},
      {"CHAIN.TXT",
       "CHAIN.TXT",
       join_lines(synchronet_chain(), "\r\n"),
       {},
       "BOB MARX",
       "B.U.G. Bytes BBS",
       "Pat Marr",
       18,
       0},
      {"the command line wins",
       "DOOR.SYS",
       join_lines(gap_door_sys("26", "7560"), "\r\n"),
       {"--user", "Override", "--bbs", "Mine", "--lines", "24"},
       "Override",
       "Mine",
       "Michael",
       17,
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string grid = make_grid_table(dir, "GRID.DBF", 30, 2);
    ASSERT_TRUE(write_file(log, ""));
    write_dropfile(c.file, c.text);
    PtyRun p;
    PtyOptions o;
    o.args = words(c.options, {}, grid);
    o.cwd = dir.path;
    o.rows = 30;
    ASSERT_TRUE(p.start(o));
    ASSERT_TRUE(p.wait_for_text("press a key", WAIT_MS)) << p.screen().text();
    Screen s = p.screen();
    EXPECT_GE(s.find_row(std::string("User  : ") + c.user), 0) << s.text();
    EXPECT_GE(s.find_row(std::string("System: ") + c.system), 0) << s.text();
    // Where neither the file nor the command line names a sysop, the line says so.
    EXPECT_GE(s.find_row(std::string("Sysop : ") + (c.sysop[0] ? c.sysop : "(not named by this BBS)")), 0)
        << s.text();
    ASSERT_TRUE(p.send(" "));
    ASSERT_TRUE(p.wait_for_text("Press ANY key to scroll", WAIT_MS)) << p.screen().text();
    s = p.screen();
    int prompt = s.find_row("Press ANY key to scroll");
    std::string last = std::to_string(c.prompt_after) + " ";
    EXPECT_EQ(s.row(prompt - 2).substr(0, last.size()), last) << s.text();
    ASSERT_TRUE(p.send("SX"));
    ASSERT_TRUE(p.wait_for_text("press a key..", WAIT_MS)) << p.screen().text();
    ASSERT_TRUE(p.send(" "));
    EXPECT_EQ(p.wait_exit(), 0);
    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_EQ(lines.size(), 3u) << read_file(log);
    EXPECT_EQ(lines[1], std::string("ROWLEX > User: ") + c.user);
    // The host's part of each line tells this caller's lines from other nodes'.
    std::string origin = c.node ? "[node " + std::to_string(c.node) + "] ROWLEX "
                                : "[pid " + std::to_string(p.pid) + "] ROWLEX ";
    EXPECT_EQ(count_of(read_file(log), origin), 3u) << origin << "\n" << read_file(log);
  }
}

// DOOR.SYS gives the time left in seconds (line 18): 4 seconds here.
TEST_F(StdioDoor, TimeLimitFromTheDropFile) {
  write_dropfile("DOOR.SYS", join_lines(gap_door_sys("24", "4"), "\r\n"));
  start(words({}));
  ASSERT_TRUE(run.wait_for_text("Your time is nearly up: less than a minute left.", WAIT_MS))
      << run.screen().text();
  ASSERT_TRUE(run.send(" "));  // on to the record view; the time runs on
  ASSERT_TRUE(run.wait_for_text("Record  1/40", WAIT_MS)) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text("Your time is up. Goodbye!", WAIT_MS)) << run.screen().text();
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(count_of(run.output(), "Your time is nearly up"), 1u);
  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[1], "ROWLEX > User: Rick Greer");
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF (time limit)");
}

// --idle 2: the warning after two seconds without a key, once; a key starts the
// count again; then, with no key, the end 60 seconds after the second warning.
TEST_F(StdioDoor, IdleCallerIsWarnedThenLeft) {
  write_dropfile("DOOR32.SYS", door32(0, -1, "Rick Greer", "Ricky", 60));
  start(words({"--idle", "2"}));
  const std::string warning = "Are you still there?";
  ASSERT_TRUE(run.wait_for_text(warning, WAIT_MS)) << run.screen().text();
  ASSERT_TRUE(run.send(" "));
  ASSERT_TRUE(run.wait_for_text("Record  1/40", WAIT_MS)) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text(warning, WAIT_MS)) << run.screen().text();
  ASSERT_TRUE(run.wait_for_text("Goodbye!", 90000)) << run.screen().text();
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(count_of(run.output(), warning), 2u);
  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[2], "ROWLEX < Close PHONES.DBF (idle)");
  EXPECT_TRUE(read_file(table) == original);
}

// ---------------------------------------------------------------------------
// A drop file the door cannot use: one line on standard error naming the file
// (and the line), exit status 2, and the table never opened (no log at all).

TEST_F(DoorFixture, BrokenDropFileStopsTheDoorBeforeTheTable) {
  struct Case {
    const char *name;
    const char *file;
    const char *text;  // null: no such file
    std::string error_tail;
  };
  const Case cases[] = {
      {"missing", "DOOR32.SYS", nullptr, ": cannot open: No such file or directory"},
      {"short", "DOOR32.SYS", "2\n7\n115200\nSBBS\n14\n",
       ": line 6: missing (a DOOR32.SYS file has 11 lines)"},
      {"garbled time", "DOOR32.SYS", "0\n0\n0\nX\n1\nA B\nAB\n1\nsoon\n1\n1\n",
       ": line 9: time left is not a number of minutes"},
      {"garbled comm type", "door32.sys", "telnet\n0\n0\nX\n1\nA B\nAB\n1\n60\n1\n1\n",
       ": line 1: comm type is not 0, 1 or 2"},
      {"not a drop file name", "DOOR.TXT", "whatever\n",
       ": not a drop file name; the door reads DOOR32.SYS, DOOR.SYS, DORINFO*.DEF and CHAIN.TXT"},
      // Telnet on a handle the BBS did not pass on, or on the door's own output:
      // the door would draw its screens where the caller never sees them.
      {"telnet on a handle that is not open", "DOOR32.SYS", "2\n250\n0\nX\n1\nA B\nAB\n1\n60\n1\n1\n",
       ": line 2: comm type 2 (telnet) but handle 250 is not an open socket"},
      {"telnet on standard output", "DOOR32.SYS", "2\n1\n0\nX\n1\nA B\nAB\n1\n60\n1\n1\n",
       ": line 2: comm type 2 (telnet) but handle 1 is not an open socket"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    dropfile = dir.file(c.file);
    unlink(dropfile.c_str());
    if (c.text) {
      ASSERT_TRUE(write_file(dropfile, c.text));
    }
    unlink(log.c_str());
    DoorProcess door;
    ASSERT_TRUE(door.start(words({}, {"add"}), dir.path));
    EXPECT_EQ(door.wait(), 2);
    EXPECT_EQ(door.err_text, "rowlex: " + dropfile + c.error_tail + "\n");
    EXPECT_EQ(door.out_text, "");
    struct stat info;
    EXPECT_NE(stat(log.c_str(), &info), 0) << "the log was written";
    EXPECT_TRUE(read_file(table) == original);
  }
}

// A DOOR32.SYS handle that is a socket but no caller's connection (the BBS's
// listening socket, a datagram socket, local or not, a socket never connected): a
// start-up error like that of a handle that is no socket, exit status 2, the table
// never opened.
TEST_F(DoorFixture, ASocketThatIsNoCallersConnectionStopsTheDoor) {
  struct Case {
    const char *name;
    int domain, type;
    bool listen;
    const char *what;
  } cases[] = {
      {"a listening TCP socket", AF_INET, SOCK_STREAM, true, "a listening socket"},
      {"a listening local socket", AF_UNIX, SOCK_STREAM, true, "a listening socket"},
      {"a UDP socket", AF_INET, SOCK_DGRAM, false, "a datagram socket"},
      {"a local datagram socket", AF_UNIX, SOCK_DGRAM, false, "a datagram socket"},
      {"a TCP socket never connected", AF_INET, SOCK_STREAM, false, "a socket with no connection"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int fd = socket(c.domain, c.type | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (c.domain == AF_UNIX && c.listen) {
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.file("bbs.sock").c_str());
      unlink(address.sun_path);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    if (c.listen) {
      ASSERT_EQ(listen(fd, 1), 0);
    }
    write_dropfile("DOOR32.SYS", door32(2, fd, "Rick Greer", "Tester", 60));
    unlink(log.c_str());
    DoorProcess door;
    ASSERT_TRUE(door.start(words({}, {"add"}), dir.path, -1, fd));
    EXPECT_EQ(door.wait(), 2);
    EXPECT_EQ(door.err_text, "rowlex: " + dropfile + ": line 2: comm type 2 (telnet) but handle " +
                                 std::to_string(fd) + " is " + c.what + ", not a caller's connection\n");
    EXPECT_EQ(door.out_text, "");
    struct stat info;
    EXPECT_NE(stat(log.c_str(), &info), 0) << "the log was written";
    close(fd);
  }
}

// ---------------------------------------------------------------------------
// Start-up failures: what the caller sees, the one line on standard error, the
// one line in the log (with the node of the drop file), and exit status 1 even
// though standard input is at its end at the key pause.

TEST_F(DoorFixture, StartUpFailuresReachTheCallerTheSysopAndTheLog) {
  write_dropfile(
      "DOOR32.SYS",
      join_lines({"0", "0", "0", "Test BBS", "1", "Rick Greer", "Ricky", "20", "60", "1", "4"}, "\n"));
  ASSERT_TRUE(write_file(dir.file("DBASE7.DBF"), "\x04" + original.substr(1)));
  // dBASE III's version byte, then a header that holds no table.
  ASSERT_TRUE(write_file(dir.file("BAD.DBF"), "\x03" + std::string(63, 'x')));
  ASSERT_EQ(mkdir(dir.file("FOLDER.DBF").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("lower").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(dir.file("lower/phones.dbf"), original));
  ASSERT_TRUE(write_file(dir.file("lower/Phones.DBF"), original));
  struct Case {
    const char *name;
    std::string path;    // the word on the command line
    std::string shown;   // the caller's screen
    std::string reason;  // standard error after "rowlex: ", and the log after "ROWLEX ! "
  };
  const Case cases[] = {
      {"missing", dir.file("NOSUCH"), "Error: Can not open file " + dir.file("NOSUCH.DBF"),
       dir.file("NOSUCH.DBF") + ": cannot open: No such file or directory"},
      {"not dBASE III", dir.file("BAD.DBF"),
       "Error: File " + dir.file("BAD.DBF") + " is not a dBASE III file",
       dir.file("BAD.DBF") + ": not a dBASE III file"},
      {"a version byte of no kind known", dir.file("DBASE7.DBF"),
       "Error: File " + dir.file("DBASE7.DBF") + " is not a table this door opens",
       dir.file("DBASE7.DBF") + ": version byte 0x04: not a table this door opens"},
      {"a directory", dir.file("FOLDER.DBF"), "Error: Can not open file " + dir.file("FOLDER.DBF"),
       dir.file("FOLDER.DBF") + ": cannot open: Is a directory"},
      {"two names in another case", dir.file("lower/PHONES"),
       "Error: Can not open file " + dir.file("lower/PHONES.DBF"),
       dir.file("lower/PHONES.DBF") + ": cannot open: ambiguous, " + dir.file("lower/Phones.DBF") + " and " +
           dir.file("lower/phones.dbf") + " differ from it in case only"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_file(log, ""));
    DoorProcess door;
    ASSERT_TRUE(door.start(words({}, {"add"}, c.path), dir.path));
    EXPECT_EQ(door.wait(), 1);
    Screen screen = render_screen(door.out_text);
    EXPECT_EQ(screen.row(0), c.shown) << screen.text();
    EXPECT_EQ(door.err_text, "rowlex: " + c.reason + "\n");
    std::vector<std::string> lines = log_texts(read_file(log));
    ASSERT_EQ(lines.size(), 1u) << read_file(log);
    EXPECT_EQ(lines[0], "ROWLEX ! " + c.reason);
    EXPECT_NE(read_file(log).find(" [node 4] ROWLEX ! "), std::string::npos) << read_file(log);
  }
  EXPECT_TRUE(read_file(dir.file("lower/phones.dbf")) == original);
}

// Mistakes on the command line stop the door before anything is shown or logged.
TEST_F(DoorFixture, CommandLineMistakesStopTheDoorWithStatusTwo) {
  write_dropfile("DOOR32.SYS", door32(0, -1, "Rick Greer", "Ricky", 60));
  std::string other_log = dir.file("x.log");
  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {"an option after the path",
       {"--log", log, table, "--log", other_log, "add", "edit"},
       "rowlex: option '--log' after the table path (options come first)"},
      {"a short option", {"--log", log, "-u", table}, "rowlex: unknown option '-u'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unlink(log.c_str());
    DoorProcess door;
    ASSERT_TRUE(door.start(c.args, dir.path));
    EXPECT_EQ(door.wait(), 2);
    EXPECT_EQ(door.err_text, c.error + "\n");
    EXPECT_EQ(door.out_text, "");
    struct stat info;
    EXPECT_NE(stat(log.c_str(), &info), 0) << "the log was written";
    EXPECT_NE(stat(other_log.c_str(), &info), 0);
  }
  EXPECT_TRUE(read_file(table) == original);
}

// Without a table the door sends its usage line and nothing else: no question
// to the terminal goes before it, into a pipe or a log.
TEST_F(DoorFixture, TheUsageLineAloneWithoutATable) {
  write_dropfile("DOOR32.SYS", door32(0, -1, "Rick Greer", "Ricky", 60));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, std::vector<std::string>{"--log", log},
        std::vector<std::string>{"--dropfile", dropfile, "--log", log}}) {
    SCOPED_TRACE(args.size());
    DoorProcess door;
    ASSERT_TRUE(door.start(args, dir.path));
    EXPECT_EQ(door.wait(), 1);
    EXPECT_EQ(door.out_text, "Usage: ROWLEX <path>filename [add] [edit] [del] [f]\r\n");
    EXPECT_EQ(door.err_text, "");
  }
}

// A log that cannot be opened is said on standard error; the caller still gets the door.
TEST_F(DoorFixture, ALogThatCannotBeOpenedIsToldAndTheDoorGoesOn) {
  write_dropfile("DOOR32.SYS", door32(0, -1, "Rick Greer", "Ricky", 60));
  log = dir.file("no/such/dir/bbs.log");
  DoorProcess door;
  ASSERT_TRUE(door.start(words({}), dir.path));
  EXPECT_EQ(door.wait(), 0);  // the caller hangs up at the start-up screen
  EXPECT_EQ(door.err_text, "rowlex: " + log +
                               ": cannot open for appending: No such file or directory; the door "
                               "goes on without it\n");
  EXPECT_NE(render_screen(door.out_text).find_row("Number of Records: 40"), -1)
      << render_screen(door.out_text).text();
}

// The table given in upper case, the copy on disk in lower case: the one file of
// that name is opened, and the screen and the log show its real name.
TEST_F(DoorFixture, ATableNamedInAnotherCaseIsOpenedUnderItsRealName) {
  write_dropfile("DOOR32.SYS", door32(0, -1, "Rick Greer", "Ricky", 60));
  ASSERT_EQ(mkdir(dir.file("lower").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(dir.file("lower/phones.dbf"), original));
  ASSERT_TRUE(write_file(dir.file("lower/phones.dbt"), read_file(dir.file("PHONES.DBT"))));
  DoorProcess door;
  ASSERT_TRUE(door.start(words({}, {}, dir.file("lower/PHONES")), dir.path));
  EXPECT_EQ(door.wait(), 0);
  EXPECT_EQ(door.err_text, "");
  Screen screen = render_screen(door.out_text);
  EXPECT_GE(screen.find_row(" Filename         : phones.dbf"), 0) << screen.text();
  std::vector<std::string> lines = log_texts(read_file(log));
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  EXPECT_EQ(lines[0], "ROWLEX > Open " + dir.file("lower/phones.dbf"));
  EXPECT_EQ(lines[2], "ROWLEX < Close phones.dbf (hang-up)");
}

}  // namespace
