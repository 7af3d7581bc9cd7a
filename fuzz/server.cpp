// The game server: the host and one joiner connect on loopback and send the input, split in
// two at its first byte, as their byte streams; what comes back is read until the server
// closes or goes quiet.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "server/relay.h"
#include "server/server_api.h"

namespace {

void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

int connect_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

void send_all(int fd, const uint8_t* data, size_t size) {
  size_t sent = 0;
  while (fd >= 0 && sent < size) {
    ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
}

// Reads what the server sends until it closes or is quiet for 20 ms (at most 200 reads).
void drain(int fd) {
  uint8_t buffer[4096];
  for (int i = 0; fd >= 0 && i < 200; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0 || recv(fd, buffer, sizeof buffer, 0) <= 0) return;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The start-up echo (type 3) of each machine, then a clock tick of the host.
  std::vector<uint8_t> echo(17, 0), tick(145, 0);
  echo[0] = 17, echo[2] = 3;
  tick[0] = 145, tick[2] = 30;
  std::vector<uint8_t> seed = {uint8_t(echo.size() + tick.size())};
  seed.insert(seed.end(), echo.begin(), echo.end());
  seed.insert(seed.end(), tick.begin(), tick.end());
  seed.insert(seed.end(), echo.begin(), echo.end());
  fz_SeedCorpus(*argc, *argv, {seed});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz_StartServices();
  if (size < 1 || size > 64 * 1024) return 0;
  uint8_t params[SRV_PARAMS_SIZE] = {};
  put16(params + SRV_PARAM_MAGIC, 1);
  put16(params + SRV_PARAM_KIND, SRV_KIND_NEW);
  put16(params + SRV_PARAM_SIZE, SRV_PARAMS_SIZE);
  memcpy(params + SRV_PARAM_NAME, "AUGSBURG", 9);
  params[SRV_PARAM_PLAYERS] = 2;
  srv_Options options{};
  memcpy(options.broadcast, "127.0.0.1", 10);
  options.announce_port = 1; // nobody listens there
  srv_SetOptions(options);
  if (!srv_Start(params)) return 0;
  size_t split = 1 + std::min<size_t>(data[0] * 4u, size - 1);
  int host = connect_loopback(srv_Port());
  send_all(host, data + 1, split - 1);
  int joiner = connect_loopback(srv_Port());
  send_all(joiner, data + split, size - split);
  drain(host);
  drain(joiner);
  if (host >= 0) close(host);
  if (joiner >= 0) close(joiner);
  srv_Stop();
  return 0;
}
