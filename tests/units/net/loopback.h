// Loopback helpers for the network tests: listeners, raw peers and framed records on
// 127.0.0.1 with ephemeral ports. Every wait is bounded.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace lb {

constexpr int kWaitMs = 3000;

inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline uint16_t port_of(int fd) {
  sockaddr_in a;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

inline int listen_tcp(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  *port = port_of(fd);
  return fd;
}

inline bool wait_readable(int fd, int ms = kWaitMs) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

inline int accept_one(int listen_fd) {
  if (!wait_readable(listen_fd)) return -1;
  return accept(listen_fd, nullptr, nullptr);
}

// A free UDP port on loopback (taken and given back).
inline uint16_t free_udp_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = loopback(0);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  uint16_t port = port_of(fd);
  close(fd);
  return port;
}

inline int connect_tcp(uint16_t port, int rcvbuf = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (rcvbuf) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in a = loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool send_all(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

inline bool recv_exact(int fd, uint8_t* into, size_t n, int ms = kWaitMs) {
  while (n) {
    if (!wait_readable(fd, ms)) return false;
    ssize_t r = recv(fd, into, n, 0);
    if (r <= 0) return false;
    into += r;
    n -= size_t(r);
  }
  return true;
}

// One framed record into rec (145 bytes, zero behind it); its length, or 0 on failure.
inline int recv_record(int fd, uint8_t* rec, int ms = kWaitMs) {
  memset(rec, 0, 145);
  if (!recv_exact(fd, rec, 3, ms)) return 0;
  int length = rec[1] | (rec[2] << 8);
  if (length < 3 || length > 145 || !recv_exact(fd, rec + 3, size_t(length - 3), ms)) return 0;
  return length;
}

// True when the peer closed the connection (within the wait).
inline bool sees_close(int fd, int ms = kWaitMs) {
  uint8_t b[512];
  for (int i = 0; i < 100000; ++i) {
    if (!wait_readable(fd, ms)) return false;
    ssize_t r = recv(fd, b, sizeof b, 0);
    if (r <= 0) return true;
  }
  return false;
}

inline void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }
inline int32_t get32(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}

// A record of the command stream: type, length, request slot and running number.
inline void make_record(uint8_t* rec, uint8_t type, uint16_t length, int32_t slot, int32_t count) {
  memset(rec, 0, 145);
  rec[0] = type;
  put16(rec + 1, length);
  put32(rec + 4, slot);
  put32(rec + 8, count);
}

} // namespace lb
