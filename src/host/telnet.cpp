// Telnet on the caller's own socket through libtelnet: options, window size,
// and the bytes in and out.
#include "host/telnet.h"

#include "host/host_send.h"

#include <libtelnet.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the door agrees to when the caller's client asks: binary both ways, the
// door echoes (the client must not), no go-aheads, and window size reports.
// libtelnet refuses everything else.
const telnet_telopt_t TELOPTS[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Writes all of it or marks the peer gone, and never writes to a gone peer again.
void write_all(TelnetLink *link, const char *bytes, size_t n) {
  if (link->peer_gone) return;
  if (!host_send_all({link->fd, true, link->send_wait, link->ending}, bytes, n)) link->peer_gone = true;
}

// Data for the caller. Enter comes as CR LF or CR NUL from most clients and as
// a bare CR from some; each is one CR here. The CR may end one read and its
// partner begin the next.
void take_data(TelnetLink *link, const char *bytes, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (link->cr_seen && (byte == '\n' || byte == '\0')) {
      link->cr_seen = false;
      continue;
    }
    link->cr_seen = byte == '\r';
    if (link->out != nullptr && link->out_length < link->out_capacity) link->out[link->out_length++] = byte;
  }
}

// NAWS: width and height, 16 bits each, high byte first (RFC 1073).
void take_window_size(TelnetLink *link, const char *bytes, size_t n) {
  if (n != 4) return;
  const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
  uint16_t cols = static_cast<uint16_t>(b[0] << 8 | b[1]);
  uint16_t rows = static_cast<uint16_t>(b[2] << 8 | b[3]);
  if (cols != 0) link->cols = cols;
  if (rows != 0) link->rows = rows;
  link->size_reports++;
}

void on_event(telnet_t *, telnet_event_t *event, void *user_data) {
  TelnetLink *link = static_cast<TelnetLink *>(user_data);
  switch (event->type) {
    case TELNET_EV_DATA: take_data(link, event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND:
      if (link->gathering && link->offer_length + event->data.size <= sizeof link->offer) {
        memcpy(link->offer + link->offer_length, event->data.buffer, event->data.size);
        link->offer_length += event->data.size;
      } else {
        write_all(link, event->data.buffer, event->data.size);
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event->sub.telopt == TELNET_TELOPT_NAWS) take_window_size(link, event->sub.buffer, event->sub.size);
      break;
    default:
      // Other commands (NOP, AYT, GA, BRK ...), the answers to our offer,
      // other subnegotiations and libtelnet's warnings carry nothing for the
      // caller's keys.
      break;
  }
}

// libtelnet answers a WONT to the door's own DO without telling, so the input
// is watched for IAC WONT NAWS outside subnegotiations: once the client has
// refused, the door need not wait for a window size.
//
// The same look-out keeps libtelnet's subnegotiation buffer from overflowing:
// when it does, libtelnet gives up the subnegotiation and hands its remaining
// bytes on as data, which would be typed as keys. A subnegotiation's bytes past
// TELNET_SUB_LIMIT are never passed on; its IAC SE still ends it.
enum ScanState : uint8_t { SCAN_DATA, SCAN_IAC, SCAN_WONT, SCAN_OPTION, SCAN_SB, SCAN_SB_IAC };

// Writes to kept the bytes of in that libtelnet is to see; returns their count.
size_t scan_input(TelnetLink *link, const unsigned char *in, size_t n, unsigned char *kept) {
  uint8_t state = link->scan_state;
  size_t count = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char byte = in[i];
    bool over = state == SCAN_SB && link->sub_length >= TELNET_SUB_LIMIT;
    switch (state) {
      case SCAN_DATA: state = byte == TELNET_IAC ? SCAN_IAC : SCAN_DATA; break;
      case SCAN_IAC:
        if (byte == TELNET_WONT)
          state = SCAN_WONT;
        else if (byte == TELNET_SB)
          state = SCAN_SB;
        else if (byte == TELNET_WILL || byte == TELNET_DO || byte == TELNET_DONT)
          state = SCAN_OPTION;
        else
          state = SCAN_DATA;  // IAC IAC (a data byte) or a command of its own
        if (state == SCAN_SB) link->sub_length = 0;
        break;
      case SCAN_WONT:
        if (byte == TELNET_TELOPT_NAWS) link->naws_refused = true;
        state = SCAN_DATA;
        break;
      case SCAN_OPTION: state = SCAN_DATA; break;
      case SCAN_SB:
        state = byte == TELNET_IAC ? SCAN_SB_IAC : SCAN_SB;
        link->sub_length++;
        // Past the limit an IAC is held back until the byte after it says
        // whether it ends the subnegotiation.
        if (over) continue;
        break;
      case SCAN_SB_IAC:
        // Only an IAC held back goes on with the byte after it: one passed on before
        // the limit has its byte passed on as well, to make the pair whole.
        over = link->sub_length > TELNET_SUB_LIMIT;
        state = byte == TELNET_SE ? SCAN_DATA : SCAN_SB;
        link->sub_length++;
        if (over) {
          if (state == SCAN_DATA) {
            kept[count++] = TELNET_IAC;
            kept[count++] = byte;
          }
          continue;
        }
        break;
    }
    kept[count++] = byte;
  }
  link->scan_state = state;
  return count;
}

}  // namespace

bool telnet_link_is_socket(int fd) {
  struct stat info;
  return fd >= 0 && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

const char *telnet_link_not_a_connection(int fd) {
  int value = 0;
  socklen_t size = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &size) == 0 && value != 0)
    return "a listening socket";
  size = sizeof value;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &size) == 0 && value == SOCK_DGRAM)
    return "a datagram socket";
  sockaddr_storage peer;
  socklen_t peer_size = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_size) != 0 && errno == ENOTCONN)
    return "a socket with no connection";
  return nullptr;
}

namespace {

// What came is acknowledged now rather than with the door's next bytes. A
// client whose Nagle's rule holds its next bytes until the ones before are
// acknowledged (the terminal's answer after its replies to the door's offer,
// a key after a key that drew no output) would otherwise wait out the delayed
// acknowledgement, 40 ms. Linux leaves quick acknowledgement on its own again,
// so it is asked for after every read. Not a TCP socket: nothing to do.
void acknowledge_at_once(int fd) {
#ifdef TCP_QUICKACK
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  (void)fd;
#endif
}

void start_link(TelnetLink *link, int fd, bool raw) {
  memset(link, 0, sizeof *link);
  link->fd = fd;
  link->raw = raw;
  // Not a TCP socket (a socket pair, a Unix socket): nothing to turn off.
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

bool telnet_link_start(TelnetLink *link, int fd) {
  start_link(link, fd, false);
  link->telnet = telnet_init(TELOPTS, on_event, 0, link);
  if (link->telnet == nullptr) return false;
  link->gathering = true;
  telnet_negotiate(link->telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(link->telnet, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(link->telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(link->telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(link->telnet, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(link->telnet, TELNET_DO, TELNET_TELOPT_NAWS);
  link->gathering = false;
  write_all(link, link->offer, link->offer_length);
  return !link->peer_gone;
}

bool telnet_link_start_raw(TelnetLink *link, int fd) {
  start_link(link, fd, true);
  // No window size comes on a raw link.
  link->naws_refused = true;
  pollfd gone{fd, POLLIN, 0};
  if (poll(&gone, 1, 0) == 1 && (gone.revents & (POLLHUP | POLLERR | POLLNVAL))) link->peer_gone = true;
  return !link->peer_gone;
}

size_t telnet_link_input(TelnetLink *link, const void *bytes, size_t n, unsigned char *out,
                         size_t out_capacity, size_t *consumed) {
  size_t fed = n < out_capacity ? n : out_capacity;
  if (consumed != nullptr) *consumed = fed;
  if ((!link->raw && link->telnet == nullptr) || fed == 0) return 0;
  link->out = out;
  link->out_capacity = out_capacity;
  link->out_length = 0;
  if (link->raw) {
    take_data(link, static_cast<const char *>(bytes), fed);
  } else {
    const unsigned char *in = static_cast<const unsigned char *>(bytes);
    for (size_t at = 0; at < fed;) {
      // Room for each byte, and for an IAC held back from the chunk before.
      unsigned char kept[4096 + 1];
      size_t chunk = fed - at < 4096 ? fed - at : 4096;
      size_t count = scan_input(link, in + at, chunk, kept);
      if (count > 0) telnet_recv(link->telnet, reinterpret_cast<const char *>(kept), count);
      at += chunk;
    }
  }
  size_t length = link->out_length;
  link->out = nullptr;
  link->out_capacity = 0;
  link->out_length = 0;
  return length;
}

TelnetReadResult telnet_link_read(TelnetLink *link, unsigned char *out, size_t out_capacity,
                                  size_t *data_count) {
  *data_count = 0;
  if (link->peer_gone || (!link->raw && link->telnet == nullptr)) return TELNET_READ_GONE;
  char buffer[4096];
  size_t want = out_capacity < sizeof buffer ? out_capacity : sizeof buffer;
  if (want == 0) return TELNET_READ_NOTHING;
  ssize_t got = recv(link->fd, buffer, want, MSG_DONTWAIT);
  if (got < 0 && errno == ENOTSOCK) got = read(link->fd, buffer, want);
  if (got == 0) {
    link->peer_gone = true;
    return TELNET_READ_GONE;
  }
  if (got < 0) {
    if (errno == EINTR) return TELNET_READ_NOTHING;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return TELNET_READ_WOULD_BLOCK;
    link->peer_gone = true;
    return TELNET_READ_GONE;
  }
  *data_count = telnet_link_input(link, buffer, static_cast<size_t>(got), out, out_capacity, nullptr);
  acknowledge_at_once(link->fd);
  return *data_count > 0 ? TELNET_READ_DATA : TELNET_READ_NOTHING;
}

bool telnet_link_send(TelnetLink *link, const void *bytes, size_t n) {
  if (link->peer_gone || (!link->raw && link->telnet == nullptr)) return false;
  if (n > 0 && link->raw) write_all(link, static_cast<const char *>(bytes), n);
  if (n > 0 && !link->raw) telnet_send(link->telnet, static_cast<const char *>(bytes), n);
  return !link->peer_gone;
}
