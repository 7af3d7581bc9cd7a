// The relay's one thread: a poll loop over the listening socket, the machines' connections
// and a wake pipe. Records are dispatched in the order this loop reads them; that order is
// the game's global order.
#include "server/relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "server/wire.h"

namespace {

constexpr int kReadChunk = 4096;
constexpr int kInBuffer = kReadChunk + SRV_WIRE_MAX;
constexpr int kAcceptsPerWake = 16;
constexpr int kIdleWaitMs = 1000;
constexpr char kDefaultBroadcast[] = "255.255.255.255";

struct Held {
  uint8_t rec[SRV_WIRE_MAX];
  uint16_t length;
  uint64_t stamp;
};

using Clock = std::chrono::steady_clock;

struct Conn {
  int fd = -1;
  bool dead;
  bool echoed;
  bool refused;            // claimed another player count: it gets no place in the game
  Clock::time_point since; // when it took its place
  int32_t chain_next;      // running number of the part that must come next, 0 for none
  int chain_parts, chain_need;
  uint8_t in[kInBuffer];
  uint32_t in_len;
  uint32_t q_head, q_size; // ring in g_queues
  Held held[SRV_MAX_HELD];
  int held_count;
};

srv_Options g_options;
uint8_t g_params[SRV_PARAMS_SIZE];
int g_players;
int g_announce_len;
sockaddr_in g_announce_to;
uint32_t g_announce_ms;
uint32_t g_echo_ms;

int g_listen = -1;
int g_udp = -1;
int g_wake[2] = {-1, -1};
uint16_t g_port;
Conn g_conns[SRV_MAX_PLAYERS];
uint8_t g_queues[SRV_MAX_PLAYERS][SRV_QUEUE_BYTES];
bool g_host_arrived;
bool g_in_game;
bool g_end;
uint32_t g_next[SRV_COUNTERS];
uint32_t g_seed;
uint64_t g_stamp;

std::thread g_thread;
std::atomic<bool> g_stop;
std::atomic<bool> g_running;

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void wr16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
int32_t rd32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return int32_t(v);
}
void wr32(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }

void close_fd(int& fd) {
  if (fd >= 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
  }
}

bool nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int active_count() {
  int n = 0;
  for (const Conn& c : g_conns) n += c.fd >= 0;
  return n;
}

void reset_conn(Conn& c) {
  close_fd(c.fd);
  c.dead = false;
  c.echoed = false;
  c.refused = false;
  c.chain_next = 0;
  c.chain_parts = c.chain_need = 0;
  c.in_len = 0;
  c.q_head = 0;
  c.q_size = 0;
  c.held_count = 0;
}

// Appends to a machine's queue; a machine whose queue would overflow is dropped.
void enqueue(int i, const uint8_t* data, uint32_t length) {
  Conn& c = g_conns[i];
  if (c.fd < 0 || c.dead) return;
  if (c.q_size + length > SRV_QUEUE_BYTES) {
    c.dead = true;
    return;
  }
  uint8_t* q = g_queues[i];
  uint32_t tail = (c.q_head + c.q_size) % SRV_QUEUE_BYTES;
  uint32_t first = SRV_QUEUE_BYTES - tail < length ? SRV_QUEUE_BYTES - tail : length;
  memcpy(q + tail, data, first);
  memcpy(q, data + first, length - first);
  c.q_size += length;
}

// The requester gets its record as it came; every other machine sees request slot -1.
void relay_to_all(int from, const uint8_t* rec, uint16_t length) {
  uint8_t other[SRV_WIRE_MAX];
  memcpy(other, rec, length);
  wr32(other + SRV_OFF_SLOT, -1);
  for (int j = 0; j < SRV_MAX_PLAYERS; ++j) enqueue(j, j == from ? rec : other, length);
}

void own_record(uint8_t* rec, uint8_t type, uint16_t length) {
  memset(rec, 0, SRV_WIRE_MAX);
  rec[SRV_OFF_TYPE] = type;
  wr16(rec + SRV_OFF_LENGTH, length);
  wr32(rec + SRV_OFF_SLOT, -1);
}

void send_flags(int to, uint8_t flags) {
  uint8_t rec[SRV_WIRE_MAX];
  own_record(rec, SRV_TYPE_FLAGS, SRV_LEN_FLAGS);
  rec[SRV_OFF_PAYLOAD] = flags;
  enqueue(to, rec, SRV_LEN_FLAGS);
}

void send_master(int to, int32_t is_master) {
  uint8_t rec[SRV_WIRE_MAX];
  own_record(rec, SRV_TYPE_SYSMSG, SRV_LEN_SYSMSG);
  rec[SRV_OFF_PAYLOAD] = SRV_SYS_MASTER;
  wr32(rec + SRV_OFF_PAYLOAD + 1, is_master);
  enqueue(to, rec, SRV_LEN_SYSMSG);
}

// Once every place is taken and every machine's start-up echo is back, the roles go out:
// the host is the master; then every machine learns that all players are ready.
void maybe_start_game() {
  if (g_in_game || active_count() < g_players) return;
  for (const Conn& c : g_conns)
    if (c.fd >= 0 && !c.echoed) return;
  for (int j = 0; j < SRV_MAX_PLAYERS; ++j) {
    if (g_conns[j].fd < 0) continue;
    if (j == 0) send_flags(j, SRV_FLAG_MASTER);
    send_master(j, j == 0 ? 1 : 0);
  }
  for (int j = 0; j < SRV_MAX_PLAYERS; ++j)
    if (g_conns[j].fd >= 0) send_flags(j, SRV_FLAG_READY);
  g_in_game = true;
}

// Releases the syncs together once every connected machine has one waiting.
void release_syncs() {
  for (;;) {
    int n = 0;
    for (const Conn& c : g_conns) {
      if (c.fd < 0 || c.dead) continue;
      if (c.held_count == 0) return;
      ++n;
    }
    if (n == 0) return;
    // Oldest first, so the stream keeps the order in which they came.
    for (int k = 0; k < n; ++k) {
      int best = -1;
      for (int j = 0; j < SRV_MAX_PLAYERS; ++j) {
        const Conn& c = g_conns[j];
        if (c.fd < 0 || c.dead || c.held_count == 0 || c.held[0].stamp == 0) continue;
        if (best < 0 || c.held[0].stamp < g_conns[best].held[0].stamp) best = j;
      }
      if (best < 0) break;
      Conn& c = g_conns[best];
      c.held[0].stamp = 0; // marks it released in this round
      relay_to_all(best, c.held[0].rec, c.held[0].length);
    }
    for (Conn& c : g_conns) {
      if (c.fd < 0 || c.dead || c.held_count == 0) continue;
      memmove(&c.held[0], &c.held[1], sizeof(Held) * size_t(c.held_count - 1));
      --c.held_count;
    }
  }
}

bool is_sync(const uint8_t* rec, uint16_t length) {
  return rec[SRV_OFF_TYPE] == SRV_TYPE_SYSMSG && length > SRV_OFF_PAYLOAD && rec[SRV_OFF_PAYLOAD] == SRV_SYS_SYNC;
}

// The chain fields of a machine's record against what its own layer writes: false when they
// cannot be right, and the machine is then cut off as for a lost framing. Parts follow their
// command at once on the machine's connection, so its next record must be the part.
bool chain_ok(Conn& c, const uint8_t* rec, uint16_t length) {
  uint8_t type = rec[SRV_OFF_TYPE];
  int32_t count = rd32(rec + SRV_OFF_COUNT), next = rd32(rec + SRV_OFF_NEXT);
  if (c.chain_next != 0) {
    if (type != SRV_TYPE_PART || count != c.chain_next || length != SRV_WIRE_MAX) return false;
    if (c.chain_parts == 0) {
      uint32_t total = rd16(rec + SRV_OFF_PAYLOAD);
      if (total > SRV_LONG_MAX) return false;
      c.chain_need = int((total + 2 + SRV_PART_BYTES - 1) / SRV_PART_BYTES);
    }
    bool last = ++c.chain_parts == c.chain_need;
    if (last ? next != 0 : (count == INT32_MAX || next != count + 1)) return false;
    c.chain_next = last ? 0 : next;
    if (last) c.chain_parts = c.chain_need = 0;
    return true;
  }
  if (type == SRV_TYPE_PART) return false; // a part that no command claims
  if (next == 0) return true;
  // Records the server answers itself or holds back would come apart from their parts.
  if (type == SRV_TYPE_ECHO || type == SRV_TYPE_FLAGS || is_sync(rec, length)) return false;
  if (count == INT32_MAX || next != count + 1) return false;
  c.chain_next = next;
  c.chain_parts = c.chain_need = 0;
  return true;
}

// Ids are positive 32-bit values, and a command takes its id with the stride behind it.
// false when the counter has no room left for the command.
bool fill_ids(uint8_t* rec, uint16_t length) {
  uint8_t type = rec[SRV_OFF_TYPE];
  const srv_IdField& f = srv_IdFields()[type];
  if (f.offset == 0 || f.offset + 4 > length) return true;
  uint32_t& next = g_next[f.counter];
  const uint32_t last = uint32_t(INT32_MAX) + 1u - f.stride; // the highest id a command may take
  // The builder carries its machine's counter; ids must stay above every one in use. A value
  // outside the id space is not taken, and the counter never goes down.
  int32_t carried = rd32(rec + f.offset);
  if (carried >= 0 && uint32_t(carried) <= last && uint32_t(carried) > next) next = uint32_t(carried);
  if (next > last) return false;
  wr32(rec + f.offset, int32_t(next));
  next += f.stride;
  if (type == SRV_TYPE_CUTSCENE && SRV_CUTSCENE_SEED + 4 <= length) {
    g_seed = g_seed * 1103515245u + 12345u;
    wr32(rec + SRV_CUTSCENE_SEED, int32_t(g_seed));
  }
  return true;
}

// A machine's player count claim, before its echo: another count than the game's is refused.
void take_claim(int i, const uint8_t* rec) {
  Conn& c = g_conns[i];
  if (g_in_game || c.echoed || c.refused) return;
  int32_t claimed = rec[SRV_OFF_PAYLOAD];
  if (claimed == g_players) return;
  c.refused = true;
  uint8_t out[SRV_WIRE_MAX];
  own_record(out, SRV_TYPE_SYSMSG, SRV_LEN_SYSMSG);
  out[SRV_OFF_PAYLOAD] = SRV_SYS_VALUE;
  wr32(out + SRV_OFF_DATA, g_players);
  wr32(out + SRV_OFF_DATA + 4, claimed);
  enqueue(i, out, SRV_LEN_SYSMSG);
}

void dispatch(int i, uint8_t* rec, uint16_t length) {
  Conn& c = g_conns[i];
  if (!chain_ok(c, rec, length)) {
    c.dead = true;
    return;
  }
  rec[SRV_OFF_SENDER] = uint8_t(i + 1); // machines are 1 to 8; the server's own records say 0
  uint8_t type = rec[SRV_OFF_TYPE];
  if (type == SRV_TYPE_FLAGS) {
    take_claim(i, rec);
    return;
  }
  if (type == SRV_TYPE_ECHO) {
    if (c.refused) { // the machine's start fails on the marker
      wr32(rec + SRV_OFF_PAYLOAD, ~rd32(rec + SRV_OFF_PAYLOAD));
      enqueue(i, rec, length);
      return;
    }
    enqueue(i, rec, length);
    c.echoed = true;
    maybe_start_game();
    return;
  }
  if (c.refused) return;
  if (!fill_ids(rec, length)) { // refused alike on every machine; its parts arrive unclaimed
    rec[SRV_OFF_TYPE] = SRV_TYPE_REJECT;
    wr32(rec + SRV_OFF_NEXT, 0);
  }
  if (is_sync(rec, length)) {
    if (c.held_count == SRV_MAX_HELD) {
      c.dead = true;
      return;
    }
    Held& h = c.held[c.held_count++];
    memcpy(h.rec, rec, length);
    h.length = length;
    h.stamp = ++g_stamp;
    release_syncs();
    return;
  }
  relay_to_all(i, rec, length);
}

void read_conn(int i) {
  Conn& c = g_conns[i];
  ssize_t r = recv(c.fd, c.in + c.in_len, size_t(kInBuffer - int(c.in_len)), 0);
  if (r == 0) {
    c.dead = true;
    return;
  }
  if (r < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
    return;
  }
  c.in_len += uint32_t(r);
  uint32_t pos = 0;
  while (!c.dead && c.in_len - pos >= uint32_t(SRV_HEADER)) {
    const uint8_t* p = c.in + pos;
    uint16_t length = rd16(p + SRV_OFF_LENGTH);
    if (p[SRV_OFF_TYPE] >= SRV_TYPES || length < SRV_HEADER || length > SRV_WIRE_MAX) {
      c.dead = true; // the stream has lost its framing
      break;
    }
    if (c.in_len - pos < length) break;
    uint8_t rec[SRV_WIRE_MAX] = {};
    memcpy(rec, p, length);
    pos += length;
    dispatch(i, rec, length);
  }
  memmove(c.in, c.in + pos, c.in_len - pos);
  c.in_len -= pos;
}

void flush_conn(int i) {
  Conn& c = g_conns[i];
  while (c.q_size > 0 && !c.dead) {
    uint32_t chunk = SRV_QUEUE_BYTES - c.q_head < c.q_size ? SRV_QUEUE_BYTES - c.q_head : c.q_size;
    ssize_t r = send(c.fd, g_queues[i] + c.q_head, chunk, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
      return;
    }
    c.q_head = (c.q_head + uint32_t(r)) % SRV_QUEUE_BYTES;
    c.q_size -= uint32_t(r);
  }
}

// A lost machine before the game frees its place; the host, or anyone once the game runs,
// ends it for all.
// A chain a lost machine left open is ended for the others by a record of that sender that
// is not the part: every machine then drops the chain alike.
void close_chain(int i) {
  uint8_t rec[SRV_WIRE_MAX];
  own_record(rec, SRV_TYPE_NONE, SRV_WIRE_MAX);
  rec[SRV_OFF_SENDER] = uint8_t(i + 1);
  relay_to_all(-1, rec, SRV_WIRE_MAX);
}

void reap() {
  for (int i = 0; i < SRV_MAX_PLAYERS; ++i) {
    Conn& c = g_conns[i];
    if (c.fd < 0 || !c.dead) continue;
    if (i == 0 || g_in_game) g_end = true;
    bool open_chain = c.chain_next != 0 && !c.refused;
    reset_conn(c);
    if (open_chain && !g_end) close_chain(i);
  }
  if (!g_end) {
    release_syncs();
    maybe_start_game();
  }
}

bool is_loopback(const sockaddr_in& a) { return (ntohl(a.sin_addr.s_addr) >> 24) == 127; }

void accept_conns() {
  for (int k = 0; k < kAcceptsPerWake; ++k) {
    sockaddr_in from;
    socklen_t len = sizeof from;
    int fd = accept4(g_listen, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // The first machine is the host's own, which connects over loopback.
    int slot = -1;
    if (!g_in_game) {
      if (!g_host_arrived) {
        if (is_loopback(from)) slot = 0;
      } else {
        for (int j = 1; j < g_players && slot < 0; ++j)
          if (g_conns[j].fd < 0) slot = j;
      }
    }
    if (slot < 0) {
      close(fd);
      continue;
    }
    int one = 1, buf = SRV_SOCKET_BUFFER;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    reset_conn(g_conns[slot]);
    g_conns[slot].fd = fd;
    g_conns[slot].since = Clock::now();
    g_host_arrived = true;
  }
}

// A machine that took a place and has not sent its echo in time loses the place.
void expire_echoes(Clock::time_point now) {
  for (Conn& c : g_conns)
    if (c.fd >= 0 && !c.echoed && now - c.since >= std::chrono::milliseconds(g_echo_ms)) c.dead = true;
}

// Milliseconds until the first echo falls due, or the given wait when that is sooner.
int echo_wait(int wait, Clock::time_point now) {
  for (const Conn& c : g_conns) {
    if (c.fd < 0 || c.echoed) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.since + std::chrono::milliseconds(g_echo_ms) -
                                                                      now).count() + 1;
    if (left < wait) wait = left < 0 ? 0 : int(left);
  }
  return wait;
}

void announce() {
  sendto(g_udp, g_params, size_t(g_announce_len), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&g_announce_to),
         sizeof g_announce_to);
}

void run() {
  auto next_announce = Clock::now();
  while (!g_stop.load() && !g_end) {
    pollfd fds[2 + SRV_MAX_PLAYERS];
    int map[2 + SRV_MAX_PLAYERS];
    int n = 0;
    fds[n] = {g_wake[0], POLLIN, 0};
    map[n++] = -1;
    fds[n] = {g_listen, POLLIN, 0};
    map[n++] = -2;
    for (int i = 0; i < SRV_MAX_PLAYERS; ++i) {
      if (g_conns[i].fd < 0) continue;
      fds[n] = {g_conns[i].fd, short(POLLIN | (g_conns[i].q_size ? POLLOUT : 0)), 0};
      map[n++] = i;
    }
    bool announcing = g_host_arrived && !g_in_game;
    int wait = kIdleWaitMs;
    if (announcing) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_announce - Clock::now()).count();
      wait = left < 0 ? 0 : int(left);
    }
    wait = echo_wait(wait, Clock::now());
    int ready = poll(fds, nfds_t(n), wait);
    if (ready < 0 && errno != EINTR) break;
    for (int k = 0; ready > 0 && k < n; ++k) {
      if (!fds[k].revents) continue;
      if (map[k] == -1) {
        uint8_t drain[64];
        while (read(g_wake[0], drain, sizeof drain) > 0) {
        }
      } else if (map[k] == -2) {
        accept_conns();
      } else {
        Conn& c = g_conns[map[k]];
        if (c.fd >= 0 && !c.dead && (fds[k].revents & (POLLIN | POLLHUP | POLLERR))) read_conn(map[k]);
      }
    }
    for (int i = 0; i < SRV_MAX_PLAYERS; ++i)
      if (g_conns[i].fd >= 0 && g_conns[i].q_size) flush_conn(i);
    expire_echoes(Clock::now());
    reap();
    announcing = g_host_arrived && !g_in_game && !g_end;
    if (announcing && Clock::now() >= next_announce) {
      announce();
      next_announce = Clock::now() + std::chrono::milliseconds(g_announce_ms);
    }
  }
  for (Conn& c : g_conns) reset_conn(c);
  close_fd(g_listen);
  close_fd(g_udp);
  g_running.store(false);
}

bool open_sockets(uint16_t port) {
  g_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (g_listen < 0) return false;
  int one = 1;
  sockaddr_in any;
  memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t len = sizeof any;
  if (setsockopt(g_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(g_listen, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(g_listen, SRV_MAX_PLAYERS) != 0 ||
      !nonblocking(g_listen) || getsockname(g_listen, reinterpret_cast<sockaddr*>(&any), &len) != 0)
    return false;
  g_port = ntohs(any.sin_port);

  g_udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (g_udp < 0 || setsockopt(g_udp, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) return false;
  memset(&g_announce_to, 0, sizeof g_announce_to);
  g_announce_to.sin_family = AF_INET;
  g_announce_to.sin_port = htons(g_options.announce_port ? g_options.announce_port : SRV_ANNOUNCE_PORT);
  char address[sizeof g_options.broadcast + 1] = {};
  memcpy(address, g_options.broadcast, sizeof g_options.broadcast);
  if (inet_pton(AF_INET, address[0] ? address : kDefaultBroadcast, &g_announce_to.sin_addr) != 1) return false;

  if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_wake[0] = g_wake[1] = -1;
    return false;
  }
  return true;
}

void close_all() {
  for (Conn& c : g_conns) reset_conn(c);
  close_fd(g_listen);
  close_fd(g_udp);
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// Stops a running thread when the library goes away without Shutdown.
struct StopAtUnload {
  ~StopAtUnload() { srv_Stop(); }
} g_stop_at_unload;

} // namespace

void srv_SetOptions(const srv_Options& options) { g_options = options; }

int srv_Start(const uint8_t* params) {
  srv_Stop();
  if (!params) return 0;
  uint16_t kind = rd16(params + SRV_PARAM_KIND);
  uint8_t players = params[SRV_PARAM_PLAYERS];
  if (rd16(params + SRV_PARAM_MAGIC) != 1 || rd16(params + SRV_PARAM_SIZE) != SRV_PARAMS_SIZE ||
      (kind != SRV_KIND_NEW && kind != SRV_KIND_SAVED) || players < SRV_MIN_PLAYERS || players > SRV_MAX_PLAYERS)
    return 0;
  memcpy(g_params, params, SRV_PARAMS_SIZE);
  g_params[SRV_PARAM_NAME + SRV_PARAM_TEXT - 1] = 0;
  g_params[SRV_PARAM_SAVE + SRV_PARAM_TEXT - 1] = 0;
  g_players = players;
  g_announce_len = kind == SRV_KIND_NEW ? SRV_ANNOUNCE_SHORT : SRV_PARAMS_SIZE;
  g_announce_ms = g_options.announce_ms ? g_options.announce_ms : SRV_ANNOUNCE_MS;
  g_echo_ms = g_options.echo_ms ? g_options.echo_ms : SRV_ECHO_MS;

  if (!open_sockets(rd16(params + SRV_PARAM_PORT))) {
    close_all();
    return 0;
  }
  wr16(g_params + SRV_PARAM_PORT, g_port); // announce the port actually taken
  g_host_arrived = false;
  g_in_game = false;
  g_end = false;
  memset(g_next, 0, sizeof g_next);
  g_stamp = 0;
  g_seed = uint32_t(Clock::now().time_since_epoch().count()) ^ 0x5eed1234u;
  g_stop.store(false);
  g_running.store(true);
  g_thread = std::thread(run);
  return 1;
}

void srv_Stop() {
  if (g_thread.joinable()) {
    g_stop.store(true);
    if (g_wake[1] >= 0) {
      uint8_t b = 1;
      [[maybe_unused]] ssize_t w = write(g_wake[1], &b, 1);
    }
    g_thread.join();
  }
  close_all();
  g_running.store(false);
  g_port = 0;
}

uint16_t srv_Port() { return g_running.load() ? g_port : 0; }

int srv_Running() { return g_running.load() ? 1 : 0; }
