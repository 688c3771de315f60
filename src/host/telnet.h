// The telnet side of socket mode: when the BBS hands the door the caller's
// socket (DOOR32.SYS comm type 2), the door is the telnet server and does the
// protocol itself, over libtelnet.
//
// - telnet_link_start sends the server's offer in one write: WILL BINARY, DO
//   BINARY, WILL ECHO (the door echoes), WILL SGA, DO SGA and DO NAWS. The
//   socket gets TCP_NODELAY: a screen or an echo goes out when it is ready,
//   never held back for the acknowledgement of the one before. What is read
//   is acknowledged at once (TCP_QUICKACK after every read), so that a client
//   that holds its next bytes for that acknowledgement does not wait either.
// - Input: commands and subnegotiations are stripped (also when split across
//   reads), IAC IAC is one 0xFF data byte, and CR LF and CR NUL become one CR so
//   that Enter arrives once. A NAWS report sets cols and rows.
// - Output: data bytes go out with 0xFF doubled; partial writes and EINTR are
//   handled, and a peer that is gone (closed, reset, or taking no data for as
//   long as send_wait allows) is noted in peer_gone and never written to again.
//
// A raw link (telnet_link_start_raw) is the same connection with no telnet:
// nothing is offered, every byte read is data (Enter still arrives once), and
// data goes out as it is.
//
// Only the link's own state is touched: the socket's flags are left as the BBS
// set them (reads and writes never block), and the socket is not closed here.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

struct telnet_t;  // libtelnet's parser

// The longest subnegotiation passed on whole; what a client sends beyond it
// (no option the door takes needs a tenth of it) is thrown away.
constexpr uint32_t TELNET_SUB_LIMIT = 1024;

struct TelnetLink {
  int fd;
  bool raw;          // no telnet on this connection
  telnet_t *telnet;  // libtelnet's state; null before start and on a raw link

  bool peer_gone;  // the connection is closed, reset or stalled
  // Set after start: asked, when a write finds the peer taking no data, how long
  // to wait for room given the time since the last byte went (0: give up, the
  // peer counting as gone). It is asked again after each wait and after a signal.
  // Null: a write waits for room as long as it takes.
  int (*send_wait)(uint64_t stalled_ms);
  // Set after start: once it holds a signal, nothing more is sent (see host_send.h).
  // Null: no such signal.
  const volatile sig_atomic_t *ending;
  bool cr_seen;  // the last data byte was CR: a following LF or NUL is dropped

  // The caller's window from the latest NAWS report; 0 until one arrives (and
  // a report of 0, "unknown", leaves the value as it was).
  uint16_t cols;
  uint16_t rows;
  uint32_t size_reports;  // NAWS reports taken so far
  bool naws_refused;      // the client answered WONT NAWS: no report will come
  uint8_t scan_state;     // where the look-out for that answer stands in the input
  uint32_t sub_length;    // bytes of the subnegotiation the input is in

  // The offer, gathered while start makes it so that it goes out in one write.
  bool gathering;
  char offer[32];
  size_t offer_length;

  // Where a feed puts its data bytes (valid only during telnet_link_input).
  unsigned char *out;
  size_t out_capacity;
  size_t out_length;
};

enum TelnetReadResult : uint8_t {
  TELNET_READ_DATA,         // data bytes arrived for the caller's keys
  TELNET_READ_NOTHING,      // bytes arrived but were all protocol, or a signal came
  TELNET_READ_WOULD_BLOCK,  // nothing waits on the socket now
  TELNET_READ_GONE          // the peer closed or reset the connection
};

// True when fd is an open socket (what DOOR32.SYS comm type 2 must hand over).
bool telnet_link_is_socket(int fd);
// Why a socket is no caller's connection: "a listening socket" (the BBS's own, on
// which callers arrive), "a datagram socket", "a socket with no connection"; nullptr
// for a connected stream socket (TCP, or a local one as socat hands over).
const char *telnet_link_not_a_connection(int fd);

// Sets up the link on fd and sends the negotiation. Returns false when
// libtelnet cannot be set up or the peer is already gone (peer_gone says which).
// libtelnet keeps the link's address: it must not move or be copied while the
// link is in use (the door's link lives for the whole run).
bool telnet_link_start(TelnetLink *link, int fd);
// Sets up a raw link on fd: nothing is sent. Returns false when the peer is gone.
bool telnet_link_start_raw(TelnetLink *link, int fd);

// Feeds bytes read from the socket; writes the caller's data bytes to out and
// returns how many. Replies the protocol calls for are written to the socket.
// out must hold n bytes (data never outgrows its input); when out_capacity is
// smaller only the first out_capacity bytes are fed, and *consumed (when not
// null) says how many were.
size_t telnet_link_input(TelnetLink *link, const void *bytes, size_t n, unsigned char *out,
                         size_t out_capacity, size_t *consumed);

// Reads what waits on the socket (at most out_capacity bytes, never blocking)
// and feeds it; *data_count is set to the data bytes put in out.
TelnetReadResult telnet_link_read(TelnetLink *link, unsigned char *out, size_t out_capacity,
                                  size_t *data_count);

// Sends data to the caller, 0xFF doubled. Returns false when the peer is gone
// (now or before); what could not be sent is dropped.
bool telnet_link_send(TelnetLink *link, const void *bytes, size_t n);
