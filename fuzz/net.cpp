// The socket layer's receive side: a peer on loopback sends the input as its byte stream;
// nt_Recv frames it into records until the stream ends or the layer drops the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_util.h"
#include "gamestate/commands/cm_command.h"
#include "units/net/net.h"

namespace {

int listen_loopback(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // One short and one full record: length word, type, sender, then the fields.
  std::vector<uint8_t> a(17, 0), b(145, 0);
  a[0] = 17, a[2] = 3;
  b[0] = 145, b[2] = 30;
  std::vector<uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  fz_SeedCorpus(*argc, *argv, {a, both});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  static int listener = -1;
  static uint16_t port = 0;
  if (listener < 0) listener = listen_loopback(&port);
  if (listener < 0 || size > 64 * 1024) return 0;
  nt_Reset();
  if (nt_Connect("127.0.0.1", port) < 0) return 0;
  int peer = accept(listener, nullptr, nullptr);
  if (peer < 0) {
    nt_Reset();
    return 0;
  }
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = send(peer, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  shutdown(peer, SHUT_WR);
  static cm_Command record;
  for (int i = 0; i < 4096 && !nt_ConnLost; ++i) {
    if (!nt_RecvCmd) nt_RecvCmd = &record;
    if (nt_Recv() != 0) break;
  }
  close(peer);
  nt_Reset();
  return 0;
}
