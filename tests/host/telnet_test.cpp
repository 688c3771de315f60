// The telnet layer of socket mode on a real socket pair: the door's end is the
// link, the other end plays the caller's telnet client byte by byte.
#include "host/telnet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A TCP socket listening on a free port of the loopback address, filled into
// address for connecting; -1 when there is none to be had.
int loopback_listener(sockaddr_in *address) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return -1;
  *address = {};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof *address;
  if (bind(listener, reinterpret_cast<sockaddr *>(address), sizeof *address) != 0 ||
      listen(listener, 2) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(address), &length) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// The door's link lives for the whole run; a test's ends with the test.
void end_link(TelnetLink *link) {
  if (link->telnet) telnet_free(link->telnet);
  link->telnet = nullptr;
}

const std::string IAC = "\xff";
const std::string WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string SB = "\xfa", SE = "\xf0";
const std::string BINARY = std::string(1, '\0'), ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

std::string naws(int cols, int rows) {
  std::string body = bytes({cols >> 8, cols & 0xff, rows >> 8, rows & 0xff});
  std::string escaped;
  for (char ch : body) escaped += ch == '\xff' ? IAC + IAC : std::string(1, ch);
  return IAC + SB + NAWS + escaped + IAC + SE;
}

struct Pair : ::testing::Test {
  int door = -1;    // the door's end, owned by the link in these tests
  int client = -1;  // the caller's telnet client
  TelnetLink link{};

  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door = fds[0];
    client = fds[1];
    ASSERT_TRUE(telnet_link_start(&link, door));
    // The offer is checked by its own test; the others start after it.
    drain();
  }
  void TearDown() override {
    end_link(&link);
    if (door >= 0) close(door);
    if (client >= 0) close(client);
  }

  // Everything the door has sent so far, without waiting for more.
  std::string drain() {
    std::string got;
    char buffer[65536];
    for (;;) {
      ssize_t n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  void client_sends(const std::string &text) {
    ASSERT_EQ(send(client, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }

  // Sends each chunk as its own write and reads it as its own read, so that a
  // sequence split between chunks reaches the link split.
  std::string keys_from(const std::vector<std::string> &chunks) {
    std::string data;
    for (const std::string &chunk : chunks) {
      client_sends(chunk);
      unsigned char out[4096];
      size_t count = 0;
      TelnetReadResult result = telnet_link_read(&link, out, sizeof out, &count);
      EXPECT_TRUE(result == TELNET_READ_DATA || result == TELNET_READ_NOTHING) << int(result);
      EXPECT_EQ(result == TELNET_READ_DATA, count > 0);
      data.append(reinterpret_cast<char *>(out), count);
    }
    return data;
  }
};

TEST(TelnetLinkOffer, ServerNegotiationIsSentAtStart) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  TelnetLink link;
  ASSERT_TRUE(telnet_link_start(&link, fds[0]));
  char buffer[256];
  ssize_t n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), IAC + WILL + BINARY + IAC + DO + BINARY + IAC +
                                                             WILL + ECHO_ + IAC + WILL + SGA + IAC + DO +
                                                             SGA + IAC + DO + NAWS);
  end_link(&link);
  close(fds[0]);
  close(fds[1]);
}

// The offer leaves in one write (a packet socket keeps each write apart), so
// that a client's answer never waits on delayed acknowledgement; on TCP the
// link turns Nagle's rule off for every later write too.
TEST(TelnetLink, TheOfferIsOneWriteAndTcpSendsAtOnce) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  TelnetLink link;
  ASSERT_TRUE(telnet_link_start(&link, fds[0]));
  char buffer[256];
  ssize_t n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
            IAC + WILL + BINARY + IAC + DO + BINARY + IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + DO + SGA +
                IAC + DO + NAWS);
  end_link(&link);
  close(fds[0]);
  close(fds[1]);

  sockaddr_in address = {};
  int listener = loopback_listener(&address);
  ASSERT_GE(listener, 0);
  int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  int door = accept(listener, nullptr, nullptr);
  ASSERT_GE(door, 0);
  for (bool raw : {false, true}) {
    int off = 0, on = -1;
    socklen_t size = sizeof on;
    ASSERT_EQ(setsockopt(door, IPPROTO_TCP, TCP_NODELAY, &off, sizeof off), 0);
    ASSERT_TRUE(raw ? telnet_link_start_raw(&link, door) : telnet_link_start(&link, door));
    ASSERT_EQ(getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &on, &size), 0);
    EXPECT_NE(on, 0) << raw;
    end_link(&link);
  }
  close(door);
  close(client);
  close(listener);
}

// Every read on TCP leaves the socket acknowledging at once. Linux delays the
// acknowledgement once the door answers what it reads (as it does every key),
// and a client whose Nagle's rule holds its next bytes until the ones before are
// acknowledged (a terminal's answer after its replies to the offer) would wait
// those 40 ms; the socket's own setting says which way it acknowledges.
TEST(TelnetLink, WhatIsReadOnTcpIsAcknowledgedAtOnce) {
  sockaddr_in address = {};
  int listener = loopback_listener(&address);
  ASSERT_GE(listener, 0);
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "telnet");
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    int door = accept(listener, nullptr, nullptr);
    ASSERT_GE(door, 0);
    TelnetLink link;
    ASSERT_TRUE(raw ? telnet_link_start_raw(&link, door) : telnet_link_start(&link, door));
    char buffer[256];
    if (!raw) {
      ASSERT_GT(recv(client, buffer, sizeof buffer, 0), 0);  // the offer
    }
    // Two keys, each answered by a screen at once.
    for (int key = 0; key < 2; key++) {
      ASSERT_EQ(send(client, "n", 1, 0), 1);
      unsigned char out[16];
      size_t count = 0;
      TelnetReadResult result = TELNET_READ_WOULD_BLOCK;
      for (int tries = 0; tries < 200 && result == TELNET_READ_WOULD_BLOCK; tries++) {
        pollfd ready{door, POLLIN, 0};
        poll(&ready, 1, 10);
        result = telnet_link_read(&link, out, sizeof out, &count);
      }
      ASSERT_EQ(result, TELNET_READ_DATA);
      int quick = -1;
      socklen_t size = sizeof quick;
      ASSERT_EQ(getsockopt(door, IPPROTO_TCP, TCP_QUICKACK, &quick, &size), 0);
      EXPECT_EQ(quick, 1) << "after key " << key;
      ASSERT_TRUE(telnet_link_send(&link, "Record  2/40", 12));
      ASSERT_GT(recv(client, buffer, sizeof buffer, 0), 0);
    }
    end_link(&link);
    close(door);
    close(client);
  }
  close(listener);
}

// A raw link: nothing offered, every byte is data (0xFF too), Enter arrives
// once, and data goes out as it is.
TEST(TelnetLink, ARawLinkCarriesTheBytesAsTheyAre) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  TelnetLink link;
  ASSERT_TRUE(telnet_link_start_raw(&link, fds[0]));
  char buffer[256];
  EXPECT_EQ(recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT), -1);
  std::string in = "a" + IAC + WILL + NAWS + "\r\nb\r";
  unsigned char out[64];
  size_t got = telnet_link_input(&link, in.data(), in.size(), out, sizeof out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), got), "a" + IAC + WILL + NAWS + "\rb\r");
  ASSERT_TRUE(telnet_link_send(&link, "x\xffy", 3));
  ssize_t n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "x\xffy");
  EXPECT_TRUE(link.naws_refused);  // no window size is waited for
  close(fds[0]);
  close(fds[1]);
}

TEST_F(Pair, AgreeingClientGetsNoFurtherReplies) {
  EXPECT_EQ(keys_from({IAC + DO + BINARY + IAC + WILL + BINARY + IAC + DO + ECHO_ + IAC + DO + SGA + IAC +
                       WILL + SGA + IAC + WILL + NAWS}),
            "");
  EXPECT_EQ(drain(), "");
}

TEST_F(Pair, RequestsTheDoorDoesNotSupportAreRefused) {
  struct Case {
    const char *name;
    std::string request;
    std::string reply;
  } cases[] = {
      {"the client may not echo", IAC + WILL + ECHO_, IAC + DONT + ECHO_},
      {"no terminal type from the door", IAC + DO + TTYPE, IAC + WONT + TTYPE},
      {"no terminal type from the client", IAC + WILL + TTYPE, IAC + DONT + TTYPE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_from({"a" + c.request + "b"}), "ab");
    EXPECT_EQ(drain(), c.reply);
  }
}

TEST_F(Pair, CommandsAndSubnegotiationsAreStrippedFromInput) {
  struct Case {
    const char *name;
    std::vector<std::string> chunks;
    std::string keys;
  } cases[] = {
      {"plain keys", {"abc"}, "abc"},
      {"IAC IAC is one 0xFF byte",
       {"a" + IAC + IAC + "b"},
       "a\xff"
       "b"},
      {"IAC IAC split between reads",
       {"a" + IAC, IAC + "b"},
       "a\xff"
       "b"},
      {"NOP, AYT and GA vanish", {"x" + IAC + "\xf1" + IAC + "\xf6" + IAC + "\xf9" + "y"}, "xy"},
      {"a negotiation split between reads", {"a" + IAC, DO + SGA + "b"}, "ab"},
      {"a subnegotiation inside data",
       {"a" + IAC + SB + TTYPE + std::string("\x00VT100", 6) + IAC + SE + "b"},
       "ab"},
      {"a subnegotiation split over three reads",
       {"ab" + IAC + SB + TTYPE, std::string("\x00VT1", 4), "00" + IAC + SE + "cd"},
       "abcd"},
      {"an escaped IAC inside a subnegotiation does not end it",
       {"a" + IAC + SB + TTYPE + "x" + IAC + IAC + "y" + IAC + SE + "b"},
       "ab"},
      {"nothing but protocol", {IAC + DO + SGA + IAC + "\xf1"}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_from(c.chunks), c.keys);
  }
}

// A subnegotiation longer than libtelnet's buffer is thrown away, never typed:
// neither one that ends nor one that never does. A window report after it
// is still read.
TEST_F(Pair, AnOverlongSubnegotiationIsThrownAway) {
  std::string endless = IAC + SB + TTYPE + std::string(70000, 'A');
  std::string ended = endless + IAC + SE + "ok" + IAC + SB + NAWS + std::string("\0\x50\0\x1e", 4) + IAC + SE;
  for (const std::string &input : {ended, endless}) {
    TelnetLink fresh;
    ASSERT_TRUE(telnet_link_start(&fresh, door));
    std::vector<unsigned char> out(input.size());
    size_t got = telnet_link_input(&fresh, input.data(), input.size(), out.data(), out.size(), nullptr);
    bool ends = input.size() == ended.size();
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data()), got), ends ? "ok" : "");
    EXPECT_EQ(fresh.rows, ends ? 30 : 0);
    end_link(&fresh);
  }
  drain();
  // Its IAC SE where the limit falls, whole or split between reads after the IAC,
  // still ends it and nothing of it is typed.
  for (size_t length = TELNET_SUB_LIMIT - 3; length <= TELNET_SUB_LIMIT + 2; ++length) {
    SCOPED_TRACE(length);
    const std::string body = TTYPE + std::string(length - 1, 'A');
    EXPECT_EQ(keys_from({"a" + IAC + SB + body + IAC + SE + "b"}), "ab");
    EXPECT_EQ(keys_from({"a" + IAC + SB + body + IAC, SE + "b"}), "ab");
  }
}

TEST_F(Pair, EnterArrivesOnce) {
  struct Case {
    const char *name;
    std::vector<std::string> chunks;
    std::string keys;
  } cases[] = {
      {"CR LF", {"a\r\nb"}, "a\rb"},
      {"CR NUL", {std::string("a\r\0b", 4)}, "a\rb"},
      {"bare CR", {"a\rb"}, "a\rb"},
      {"CR, then LF in the next read", {"a\r", "\nb"}, "a\rb"},
      {"CR, then NUL in the next read", {"a\r", std::string("\0b", 2)}, "a\rb"},
      {"two Enters", {"\r\n\r\n"}, "\r\r"},
      {"CR CR LF", {"\r\r\n"}, "\r\r"},
      {"LF alone is kept", {"a\nb"}, "a\nb"},
      {"NUL alone is kept", {std::string("a\0b", 3)}, std::string("a\0b", 3)},
      {"only the byte after CR is dropped", {"\r\n\n"}, "\r\n"},
      {"a command between CR and LF", {"\r" + IAC + "\xf1" + "\n"}, "\r"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_from(c.chunks), c.keys);
    keys_from({"."});  // whatever CR the case left pending is settled
  }
}

TEST_F(Pair, WindowSizeReportsSetRows) {
  EXPECT_EQ(link.rows, 0);
  EXPECT_EQ(link.size_reports, 0u);
  EXPECT_EQ(keys_from({"a" + naws(80, 25) + "b"}), "ab");
  EXPECT_EQ(link.cols, 80);
  EXPECT_EQ(link.rows, 25);
  EXPECT_EQ(link.size_reports, 1u);

  std::string report = naws(132, 50);
  EXPECT_EQ(keys_from({report.substr(0, 4), report.substr(4)}), "");
  EXPECT_EQ(link.cols, 132);
  EXPECT_EQ(link.rows, 50);

  // 255 is sent as IAC IAC inside the report.
  EXPECT_EQ(keys_from({naws(255, 255)}), "");
  EXPECT_EQ(link.cols, 255);
  EXPECT_EQ(link.rows, 255);

  // 0 means "unknown": the last known size stays.
  EXPECT_EQ(keys_from({naws(0, 0)}), "");
  EXPECT_EQ(link.cols, 255);
  EXPECT_EQ(link.rows, 255);

  // A report of the wrong length is not a window size.
  EXPECT_EQ(keys_from({IAC + SB + NAWS + std::string("\x00\x50", 2) + IAC + SE}), "");
  EXPECT_EQ(link.rows, 255);
  EXPECT_EQ(link.size_reports, 4u);
}

TEST_F(Pair, OutputDoublesIac) {
  ASSERT_TRUE(telnet_link_send(&link,
                               "a\xff"
                               "b\xff\xff",
                               5));
  EXPECT_EQ(drain(),
            "a\xff\xff"
            "b\xff\xff\xff\xff");
}

TEST_F(Pair, LargeOutputArrivesWholeThroughPartialWrites) {
  std::string screen;
  for (int i = 0; i < 3 * 1024 * 1024; i++) screen += static_cast<char>(i % 251);
  std::string received;
  std::thread reader([&] {
    char buffer[8192];
    for (;;) {
      ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<size_t>(n));
    }
  });
  bool sent = telnet_link_send(&link, screen.data(), screen.size());
  shutdown(door, SHUT_WR);
  reader.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(link.peer_gone);
  std::string expected;
  for (char ch : screen) expected += ch == '\xff' ? std::string("\xff\xff") : std::string(1, ch);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

TEST_F(Pair, ReadWithNothingWaitingDoesNotBlock) {
  unsigned char out[16];
  size_t count = 99;
  EXPECT_EQ(telnet_link_read(&link, out, sizeof out, &count), TELNET_READ_WOULD_BLOCK);
  EXPECT_EQ(count, 0u);
}

TEST_F(Pair, InputLargerThanTheBufferIsFedInPart) {
  unsigned char out[3];
  size_t consumed = 0;
  EXPECT_EQ(telnet_link_input(&link, "abcdef", 6, out, sizeof out, &consumed), 3u);
  EXPECT_EQ(consumed, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 3), "abc");
}

TEST_F(Pair, HangUpIsDetectedOnReadAndSend) {
  client_sends("x");
  close(client);
  client = -1;
  unsigned char out[16];
  size_t count = 0;
  EXPECT_EQ(telnet_link_read(&link, out, sizeof out, &count), TELNET_READ_DATA);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(telnet_link_read(&link, out, sizeof out, &count), TELNET_READ_GONE);
  EXPECT_TRUE(link.peer_gone);
  EXPECT_FALSE(telnet_link_send(&link, "after", 5));
  EXPECT_EQ(telnet_link_read(&link, out, sizeof out, &count), TELNET_READ_GONE);
}

TEST_F(Pair, SendToAClosedPeerFailsWithoutSigpipe) {
  close(client);
  client = -1;
  // The first write may still land in the buffer of a dying socket; by the
  // second the door knows, and no SIGPIPE has ended the test program.
  std::string text(1000, 'x');
  bool first = telnet_link_send(&link, text.data(), text.size());
  bool second = telnet_link_send(&link, text.data(), text.size());
  EXPECT_FALSE(first && second);
  EXPECT_TRUE(link.peer_gone);
}

// The owner's rule decides how long a stalled write waits: here, 200 ms from the
// last byte that went.
uint64_t longest_stall = 0;
int wait_200_ms(uint64_t stalled_ms) {
  if (stalled_ms > longest_stall) longest_stall = stalled_ms;
  return stalled_ms >= 200 ? 0 : 20;
}

TEST_F(Pair, PeerThatTakesNoDataIsLetGo) {
  longest_stall = 0;
  link.send_wait = wait_200_ms;
  std::string screen(8 * 1024 * 1024, 'x');
  EXPECT_FALSE(telnet_link_send(&link, screen.data(), screen.size()));
  EXPECT_TRUE(link.peer_gone);
  EXPECT_FALSE(telnet_link_send(&link, "x", 1));
  EXPECT_GE(longest_stall, 200u);
  EXPECT_LT(longest_stall, 2000u);
}

TEST_F(Pair, ClientThatRefusesWindowSizeIsNoted) {
  // Look-alikes first: a WONT of another option, the bytes of one inside a
  // subnegotiation or as escaped data, a WONT split from its option.
  EXPECT_EQ(keys_from({IAC + WONT + TTYPE, IAC + SB + TTYPE + IAC + WONT + NAWS + IAC + SE,
                       "x" + IAC + IAC + WONT + NAWS, IAC + DO + NAWS}),
            "x\xff\xfc\x1f");
  EXPECT_FALSE(link.naws_refused);
  EXPECT_EQ(keys_from({"a" + IAC, WONT, NAWS + "b"}), "ab");
  EXPECT_TRUE(link.naws_refused);
  EXPECT_EQ(link.size_reports, 0u);
}

volatile sig_atomic_t stop_flag = 0;
void raise_stop(int) { stop_flag = 1; }
// Waits for ever but for the stop flag.
int wait_until_stopped(uint64_t) { return stop_flag ? 0 : 1 << 30; }

// The BBS ends the door while a write waits for a caller who takes no data:
// the signal, not the (here endless) timeout, ends the wait.
TEST_F(Pair, AStopSignalEndsAWaitForAStalledPeer) {
  struct sigaction action = {}, previous = {};
  action.sa_handler = raise_stop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the signal breaks the wait
  ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
  stop_flag = 0;
  link.send_wait = wait_until_stopped;
  struct itimerval timer = {};
  timer.it_value.tv_usec = 200 * 1000;
  ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
  std::string screen(8 * 1024 * 1024, 'x');
  EXPECT_FALSE(telnet_link_send(&link, screen.data(), screen.size()));
  EXPECT_TRUE(link.peer_gone);
  EXPECT_EQ(stop_flag, 1);
  sigaction(SIGALRM, &previous, nullptr);
}

// Once the door is ending (the BBS sent SIGTERM or SIGHUP), nothing more goes to
// the caller, on the socket as on a terminal: the caller may no longer read.
TEST_F(Pair, NothingIsSentOnceTheDoorIsEnding) {
  static volatile sig_atomic_t ending = 0;
  link.ending = &ending;
  EXPECT_TRUE(telnet_link_send(&link, "before", 6));
  EXPECT_EQ(drain(), "before");
  ending = SIGTERM;
  EXPECT_FALSE(telnet_link_send(&link, "after", 5));
  EXPECT_TRUE(link.peer_gone);
  EXPECT_EQ(drain(), "");
  ending = 0;
}

TEST(TelnetLinkSocket, OnlySocketsCount) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_TRUE(telnet_link_is_socket(fds[0]));
  EXPECT_FALSE(telnet_link_is_socket(pipe_fds[0]));
  EXPECT_FALSE(telnet_link_is_socket(-1));
  int closed = fds[1];
  close(closed);
  EXPECT_FALSE(telnet_link_is_socket(closed));
  close(fds[0]);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
