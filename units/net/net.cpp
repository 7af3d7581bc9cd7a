// Socket layer on POSIX sockets: the command connection, the broadcast socket and the search.
#include "units/net/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/err.h"

// Carries length-framed records over one non-blocking TCP connection and, separately, sends and
// collects UDP announcements. A caller connects, hands a record to the send or receive pointer and
// polls nt_Send and nt_Recv, which resume from the byte counts and null the pointer once the
// record is whole. Errors, a close by the peer and broken framing note a cause before they reach
// nt_Disconnect, so the first cause survives until the next connect or reset. Whole records also
// feed the traffic counters and a running-number check that finds lost commands. Broadcast and
// search use sockets of their own.
int nt_Socket = -1;
int nt_ConnLost = 0;
cm_Command* nt_SendCmd = nullptr;
uint16_t nt_SendCount = 0;
cm_Command* nt_RecvCmd = nullptr;
uint16_t nt_RecvCount = 0;
int32_t nt_LastRequCount = 0;
int32_t nt_LostCommands = 0;
int nt_LostCause = NT_LOST_NONE;
uint32_t nt_LostError = 0;
nt_Traffic nt_TypeStats[NT_TYPES];
nt_Traffic nt_TotalStats;

namespace {

constexpr const char* kSource = "..\\units\\net\\net";
constexpr int kRecvBuf = 0x40000;
constexpr int kSendBuf = 0x20000;
// Bounds one drain of the search socket, so that a flood of datagrams cannot keep nt_SearchServers
// from looking at the clock.
constexpr int kDatagramsPerWake = 64;
constexpr int kLogSize = 256;
constexpr char kDefaultBroadcast[] = "255.255.255.255";
constexpr uint8_t kTypeClaim = 4;
constexpr int kClaimLength = 17;
constexpr uint8_t kTypeSysMessage = 32;
constexpr uint8_t kSysValue = 7;
constexpr int kSysLength = 141;

int g_started;                 // the connection's start flag
const int32_t* g_sync_count;   // the command layer's last sync count
// Running numbers of own sync messages sent and not yet back: the server holds a sync until
// every machine has sent one, so own records queued behind it come back before it.
constexpr int kSyncsOut = 16;
int32_t g_syncs_out[kSyncsOut];
int g_syncs_out_count;
int g_bcast = -1;
sockaddr_in g_bcast_target;
char g_bcast_address[NT_ADDR_SIZE] = "255.255.255.255";
char g_stats_text[NT_STATS_TEXT_SIZE];
// Static because nt_SendCmd points into it while the claim goes out; aligned because it is handed
// on as a cm_Command.
alignas(8) uint8_t g_claim[NT_RECORD_SIZE];

uint8_t* bytes(cm_Command* c) { return reinterpret_cast<uint8_t*>(c); }

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Copies instead of casting: the words at offsets 17 and 21 of a system message are not aligned.
int32_t rd32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4); // little-endian host
  return int32_t(v);
}

void log_text(uint32_t line, const char* text, uint32_t channel) { err_Log(kSource, line, text, channel); }

// Must run before nt_Disconnect, which notes NT_LOST_LOCAL itself; the other way round each
// failure would read as a local close.
void lose(int cause, uint32_t error = 0) {
  if (nt_LostCause != NT_LOST_NONE) return; // the first cause is the one that counts
  nt_LostCause = cause;
  nt_LostError = error;
}

// Sets the caller's descriptor to -1, so a second call does nothing and a number the system has
// since reused is not closed by mistake.
void close_socket(int& fd) {
  if (fd >= 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
  }
}

// EINTR counts as "nothing moved": the record keeps its byte count and the next poll carries on
// from there.
bool would_block(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINTR; }

bool set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Receives up to n bytes: the count, 0 for "would block", -1 when the connection was closed.
int receive(uint8_t* into, int n) {
  // n must be above 0: a zero-length recv returns 0, which the code below takes for a close by the
  // peer.
  ssize_t r = recv(nt_Socket, into, size_t(n), 0);
  if (r > 0) return int(r);
  if (r == 0) { // the peer closed: no log entry
    lose(NT_LOST_CLOSED);
    nt_Disconnect();
    return -1;
  }
  int e = errno;
  if (would_block(e)) return 0;
  nt_LogWSAError(nt_ErrorCode(e));
  lose(NT_LOST_ERROR, nt_ErrorCode(e));
  nt_Disconnect();
  return -1;
}

void count(nt_Traffic& t, bool recv, uint32_t length) {
  if (recv) {
    ++t.recv_packets;
    t.recv_bytes += length;
  } else {
    ++t.send_packets;
    t.send_bytes += length;
  }
}

void count_record(uint8_t type, bool recv, uint32_t length) {
  // nt_Recv refuses types from NT_TYPES up, but nt_Send does not look at the type; such a record
  // counts in the total alone.
  if (type < NT_TYPES) count(nt_TypeStats[type], recv, length);
  count(nt_TotalStats, recv, length);
}

// The length test comes before byte 16 is read, as a shorter record has no sub-type there.
bool is_sync_record(const uint8_t* rec) { return rec[0] == kTypeSysMessage && rd16(rec + 1) > 16 && rec[16] == 14; }

// Called once a record has gone out whole. A -1 at offset 4 marks a record that takes no part in
// the counting; check_count skips the same ones.
void note_sync_out(const uint8_t* rec) {
  if (rd32(rec + 4) == -1 || !is_sync_record(rec)) return;
  if (g_syncs_out_count == kSyncsOut) { // the oldest is forgotten: at worst a gap is told
    memmove(g_syncs_out, g_syncs_out + 1, sizeof(int32_t) * (kSyncsOut - 1));
    --g_syncs_out_count;
  }
  g_syncs_out[g_syncs_out_count++] = rd32(rec + 8);
}

bool sync_out(int32_t c) {
  for (int i = 0; i < g_syncs_out_count; ++i)
    if (g_syncs_out[i] == c) return true;
  return false;
}

// Removes one match and closes the hole, which keeps the list in sending order, so that
// note_sync_out drops the oldest at index 0.
void sync_back(int32_t c) {
  for (int i = 0; i < g_syncs_out_count; ++i)
    if (g_syncs_out[i] == c) {
      memmove(g_syncs_out + i, g_syncs_out + i + 1, sizeof(int32_t) * size_t(g_syncs_out_count - i - 1));
      --g_syncs_out_count;
      return;
    }
}

// True when every running number after the last one back and before c is an own sync the
// server still holds.
bool gap_is_held_syncs(int32_t c) {
  // 64-bit arithmetic, since the last count plus 1 would overflow at the top of the int32_t range.
  int64_t from = int64_t(nt_LastRequCount) + 1;
  // c - from is the number of missing counts; more than the list can hold cannot all be held
  // syncs. This also keeps the loop short when a peer sends a wild count.
  if (int64_t(c) - from > kSyncsOut) return false;
  for (int64_t k = from; k < int64_t(c); ++k)
    if (!sync_out(int32_t(k))) return false;
  return true;
}

// Diagnostics on the running numbers of this machine's own commands.
void check_count(const uint8_t* rec) {
  if (rd32(rec + 4) == -1) return;
  int32_t c = rd32(rec + 8);
  char text[kLogSize];
  const bool sync = is_sync_record(rec);
  // Looked up before sync_back removes the entry, because the branches below still need to know
  // that it was held.
  const bool held = sync && sync_out(c);
  if (held) sync_back(c);
  if (int64_t(c) == int64_t(nt_LastRequCount) + 1) { // a peer may send any count
    nt_LastRequCount = c;
  } else if (held && int64_t(c) <= int64_t(nt_LastRequCount)) {
    // The sync the server held comes back behind what was queued after it.
  } else if (int64_t(c) > int64_t(nt_LastRequCount) + 1 && gap_is_held_syncs(c)) {
    // The skipped syncs stay in the list, so their late return is recognised by the branch above.
    nt_LastRequCount = c;
  } else if (sync) {
    // An unexpected sync is logged, but neither counts as a loss nor moves the last count.
    snprintf(text, sizeof text, "nt_Recv(): Received Sync, cmd->Count is %li, LastRequCnt is %li", long(c),
             long(nt_LastRequCount));
    log_text(__LINE__, text, ERR_CH_DBG);
  } else if (g_sync_count && c == *g_sync_count) {
    snprintf(text, sizeof text,
             "nt_Recv(): Received a Command with Count == cm_LastSyncCount, cmd->Count is %li, LastRequCnt is %li",
             long(c), long(nt_LastRequCount));
    log_text(__LINE__, text, ERR_CH_DBG);
  } else {
    snprintf(text, sizeof text, "nt_Recv(): Lost a Command, cmd->Count is %li, nt_LastRequCount is %li", long(c),
             long(nt_LastRequCount));
    log_text(__LINE__, text, ERR_CH_DBG);
    // Counts one loss per gap, however wide: from 5 to 9 adds 1. Taking over the new count keeps
    // the following commands from being reported again.
    ++nt_LostCommands;
    nt_LastRequCount = c;
  }
}

// Stops at the terminator or at size. A single dot passes, as in "game.sav", while two in a row
// are refused anywhere in the name, as in "a..b".
bool has_bad_path_char(const uint8_t* name, int size) {
  for (int i = 0; i < size && name[i]; ++i) {
    uint8_t ch = name[i];
    if (ch == '/' || ch == '\\' || ch == ':') return true;
    if (ch == '.' && i + 1 < size && name[i + 1] == '.') return true;
  }
  return false;
}

// Checks one datagram and enters it; true when an entry was filled.
bool take_datagram(const uint8_t* d, int n, const sockaddr_in& from, nt_ServerEntry* table, int& filled) {
  // Six bytes cover the three 16-bit fields read here. The third must be NT_ANNOUNCE_LONG for both
  // kinds, even though kind 1 uses just the first 42 bytes.
  if (n < 6 || rd16(d) != 1 || rd16(d + 4) != NT_ANNOUNCE_LONG) return false;
  uint16_t kind = rd16(d + 2);
  if (kind != 1 && kind != 4) return false;
  char address[NT_ADDR_SIZE];
  if (!inet_ntop(AF_INET, &from.sin_addr, address, sizeof address)) return false;
  // One entry per sender address: the first accepted announcement wins and repeats do not refresh
  // it. A refused datagram enters nothing, so a later good one from that address still gets in.
  for (int i = 0; i < filled; ++i)
    if (strcmp(table[i].address, address) == 0) return false;
  nt_ServerEntry e;
  // Zeroing first makes the bytes a short datagram lacks read as 0; a kind 4 datagram that ends
  // before its save name is then refused below as having an empty one.
  memset(&e, 0, sizeof e);
  memcpy(e.address, address, sizeof address);
  int want = kind == 1 ? NT_ANNOUNCE_SHORT : NT_ANNOUNCE_LONG;
  memcpy(e.data, d, size_t(n < want ? n : want)); // only the bytes that arrived
  // Forces an end on the name at data byte 37 (6 + 32 - 1), as the sender may have filled all 32
  // bytes.
  e.data[NT_ANNOUNCE_NAME + NT_ANNOUNCE_TEXT - 1] = 0;
  if (kind == 4) {
    e.data[NT_ANNOUNCE_SAVE + NT_ANNOUNCE_TEXT - 1] = 0;
    // The save name becomes a file path on this machine.
    const uint8_t* save = e.data + NT_ANNOUNCE_SAVE;
    if (save[0] == 0 || has_bad_path_char(save, NT_ANNOUNCE_TEXT)) return false;
  }
  e.kind = kind == 1 ? NT_ENTRY_NEW : NT_ENTRY_SAVED;
  table[filled++] = e;
  return true;
}

// One known code with its log text; line is the number handed to err_Log in place of the place in
// this source.
struct ErrorName {
  uint32_t code;
  const char* name;
  const char* text;
  uint32_t line;
};

constexpr ErrorName kErrors[] = {
    {10004, "WSAEINTR", "A blocking call was interrupted.", 65},
    {10014, "WSAEFAULT", "An address given to the call is not valid.", 61},
    {10022, "WSAEINVAL", "An argument given to the call is not valid.", 81},
    {10035, "WSAEWOULDBLOCK", "The operation would block on a non-blocking socket.", 77},
    {10036, "WSAEINPROGRESS", "An operation is already in progress.", 67},
    {10038, "WSAENOTSOCK", "The descriptor is not a socket.", 71},
    {10040, "WSAEMSGSIZE", "The message is larger than the buffer or the protocol allows.", 79},
    {10045, "WSAEOPNOTSUPP", "The operation is not supported on this socket.", 73},
    {10050, "WSAENETDOWN", "The network is down.", 59},
    {10052, "WSAENETRESET", "The connection was broken by a network reset.", 69},
    {10053, "WSAECONNABORTED", "The connection was aborted on this machine.", 83},
    {10054, "WSAECONNRESET", "The connection was reset by the peer.", 87},
    {10057, "WSAENOTCONN", "The socket is not connected.", 63},
    {10058, "WSAESHUTDOWN", "The socket was shut down for this direction.", 75},
    {10060, "WSAETIMEDOUT", "The connection timed out.", 85},
    {10061, "WSAECONNREFUSED", "The connection was refused.", 91},
    {10065, "WSAEHOSTUNREACH", "The host cannot be reached.", 93},
    {11001, "WSAHOST_NOT_FOUND", "The host name is not known.", 95},
};

const ErrorName* find_error(uint32_t code) {
  for (const ErrorName& e : kErrors)
    if (e.code == code) return &e;
  return nullptr;
}

} // namespace

// Closes through close_socket rather than nt_Disconnect, so no loss is noted. The registered sync
// count source is dropped too and has to be set again afterwards.
void nt_Reset() {
  close_socket(nt_Socket);
  close_socket(g_bcast);
  nt_ConnLost = 0;
  nt_SendCmd = nullptr;
  nt_RecvCmd = nullptr;
  nt_SendCount = 0;
  nt_RecvCount = 0;
  nt_LastRequCount = 0;
  nt_LostCommands = 0;
  g_syncs_out_count = 0;
  nt_LostCause = NT_LOST_NONE;
  nt_LostError = 0;
  g_started = 0;
  g_sync_count = nullptr;
  memcpy(g_bcast_address, kDefaultBroadcast, sizeof kDefaultBroadcast);
  memset(&g_bcast_target, 0, sizeof g_bcast_target);
  nt_ResetStats();
}

// Keeps the pointer, not the value: check_count reads through it at each mismatch, so the variable
// must live as long as it is registered.
void nt_SetSyncCountSource(const int32_t* last_sync_count) { g_sync_count = last_sync_count; }

// Starts from a clean state even when it then fails. A null host returns -1 with no cause noted,
// after the old connection has been closed. On success the socket is non-blocking and its number
// is also the return value.
int nt_Connect(const char* host, uint16_t port) {
  nt_ResetStats();
  close_socket(nt_Socket); // a connection still open is not leaked
  nt_Socket = -1;
  nt_ConnLost = 0;
  nt_SendCmd = nullptr;
  nt_RecvCmd = nullptr;
  nt_SendCount = 0;
  nt_RecvCount = 0;
  nt_LastRequCount = 0; // a new connection's running numbers start again
  nt_LostCommands = 0;
  g_syncs_out_count = 0;
  nt_LostCause = NT_LOST_NONE;
  nt_LostError = 0;
  if (!host) return -1;

  g_started = 1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = fd >= 0;
  int error = ok ? 0 : errno;
  if (ok) {
    // The buffer sizes are set before connect, because TCP agrees on its window scaling during the
    // handshake.
    int one = 1, rcv = kRecvBuf, snd = kSendBuf;
    linger dont = {0, 0};
    ok = setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_LINGER, &dont, sizeof dont) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &snd, sizeof snd) == 0 && set_nonblocking(fd);
    if (!ok) error = errno;
  }
  sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Dotted IPv4 text is used directly; other text goes to the resolver, which blocks for as long
  // as it needs. NT_CONNECT_WAIT_MS limits just the connect below.
  if (ok && inet_pton(AF_INET, host, &to.sin_addr) != 1) {
    addrinfo hints, *found = nullptr;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    ok = getaddrinfo(host, nullptr, &hints, &found) == 0 && found;
    if (!ok) {
      // Noted here because resolver failures do not come through errno; clearing error skips the
      // general note at the end.
      lose(NT_LOST_ERROR, 11001);
      error = 0;
    }
    if (ok) to.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    if (found) freeaddrinfo(found);
  }
  if (ok && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    error = errno;
    // A non-blocking connect normally reports EINPROGRESS; the handshake then finishes during the
    // poll. Other errors fail at once.
    ok = error == EINPROGRESS;
    if (ok) {
      pollfd p = {fd, POLLOUT, 0};
      ok = poll(&p, 1, NT_CONNECT_WAIT_MS) == 1;
      error = ok ? 0 : ETIMEDOUT;
      // A refused connect also polls writable: the socket's error tells.
      int err = 0;
      // Examples: no answer within 500 ms leaves ETIMEDOUT, noted as 10060; a refusal wakes the
      // poll, SO_ERROR gives ECONNREFUSED, and 10061 is noted.
      socklen_t len = sizeof err;
      if (ok && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
      if (ok && err != 0) error = err;
      ok = ok && err == 0;
    }
  }
  if (ok) {
    nt_Socket = fd;
    return fd;
  }
  if (error) lose(NT_LOST_ERROR, nt_ErrorCode(error));
  if (fd >= 0) {
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
  g_started = 0;
  return -1;
}

// Does nothing to nt_ConnLost or the cause when no socket is open. The record pointers and byte
// counts stay as they were; nt_Connect and nt_Reset clear them.
void nt_Disconnect() {
  if (nt_Socket >= 0) {
    lose(NT_LOST_LOCAL);
    close_socket(nt_Socket);
    nt_ConnLost = 1;
  }
  g_started = 0;
}

// Makes at most one send call. The record must stay unchanged until nt_SendCmd is null, since its
// length is read again on each call and the rest is sent from the same memory.
int nt_Send() {
  if (nt_Socket < 0) return 1;
  if (!nt_SendCmd) return 0;
  uint8_t* rec = bytes(nt_SendCmd);
  uint16_t length = rd16(rec + 1);
  if (length < NT_HEADER_SIZE || length > NT_WIRE_MAX) {
    // A record the layer cannot frame never goes out.
    char text[kLogSize];
    snprintf(text, sizeof text, "nt_Send(): record of type %u with length %u not sent", rec[0], length);
    log_text(__LINE__, text, ERR_CH_ERROR);
    nt_SendCmd = nullptr;
    nt_SendCount = 0;
    return 0;
  }
  if (nt_SendCount < length) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it the SIGPIPE signal
    // would end the process by default.
    ssize_t r = send(nt_Socket, rec + nt_SendCount, size_t(length - nt_SendCount), MSG_NOSIGNAL);
    if (r < 0) {
      int e = errno;
      if (would_block(e)) return 0;
      nt_LogWSAError(nt_ErrorCode(e));
      lose(NT_LOST_ERROR, nt_ErrorCode(e));
      nt_Disconnect();
      return 1;
    }
    nt_SendCount = uint16_t(nt_SendCount + r);
  }
  if (nt_SendCount >= length) {
    // Noted after the last byte is out and while rec is still the current record, so a sync that
    // failed halfway never excuses a gap.
    note_sync_out(rec);
    count_record(rec[0], false, length);
    nt_SendCmd = nullptr;
    nt_SendCount = 0;
  }
  return 0;
}

void nt_WaitIo(int ms) {
  if (nt_Socket < 0 || ms <= 0) return;
  // POLLOUT is asked for just while a record waits: an idle socket is nearly always writable, and
  // the wait would end at once.
  pollfd p = {nt_Socket, short(POLLIN | (nt_SendCmd ? POLLOUT : 0)), 0};
  poll(&p, 1, ms);
}

// Reads the 3 header bytes first and then exactly the rest, so no byte of the next record is
// taken. A record of length 17 needs 3 bytes, then 14; either part may be spread over several
// calls. The buffer must hold NT_WIRE_MAX bytes, because the tail is cleared up to there.
int nt_Recv() {
  if (nt_Socket < 0) return 1;
  if (!nt_RecvCmd) return 0;
  uint8_t* rec = bytes(nt_RecvCmd);
  if (nt_RecvCount < NT_HEADER_SIZE) {
    int r = receive(rec + nt_RecvCount, NT_HEADER_SIZE - nt_RecvCount);
    if (r < 0) return 1;
    nt_RecvCount = uint16_t(nt_RecvCount + r);
    if (nt_RecvCount < NT_HEADER_SIZE) return 0;
    uint16_t length = rd16(rec + 1);
    // Checked before the body is read, because this length sets how much is written into the
    // caller's buffer.
    if (rec[0] >= NT_TYPES || length < NT_HEADER_SIZE || length > NT_WIRE_MAX) {
      // The stream has lost its framing: nothing more of it can be trusted.
      char text[kLogSize];
      snprintf(text, sizeof text, "nt_Recv(): bad record header, type %u length %u", rec[0], length);
      log_text(__LINE__, text, ERR_CH_ERROR);
      lose(NT_LOST_FRAMING);
      nt_Disconnect();
      return 1;
    }
  }
  uint16_t length = rd16(rec + 1);
  // A record of length 3 is complete already; asking for 0 more bytes would look like a close by
  // the peer.
  if (nt_RecvCount < length) {
    int r = receive(rec + nt_RecvCount, length - nt_RecvCount);
    if (r < 0) return 1;
    nt_RecvCount = uint16_t(nt_RecvCount + r);
    if (nt_RecvCount < length) return 0;
  }
  // Must precede check_count, which reads fixed offsets up to byte 16 even when the record is
  // shorter.
  memset(rec + length, 0, size_t(NT_WIRE_MAX - length)); // nothing of an older record stays behind
  check_count(rec);
  count_record(rec[0], true, length);
  nt_RecvCmd = nullptr;
  nt_RecvCount = 0;
  return 0;
}

// Unlike nt_Send this blocks, for up to NT_CONNECT_WAIT_MS. It refuses to start while another
// record is going out, as replacing nt_SendCmd halfway would break the framing, and it takes just
// counts that fit the one flag byte.
int nt_SendPlayerClaim(int players) {
  if (nt_Socket < 0 || nt_SendCmd || players < 0 || players > 255) return 0;
  memset(g_claim, 0, sizeof g_claim);
  g_claim[0] = kTypeClaim;
  // The high length byte stays 0 from the memset, so the length reads as 17 and the count at
  // offset 16 is the last byte sent.
  g_claim[1] = kClaimLength;
  g_claim[16] = uint8_t(players);
  nt_SendCmd = reinterpret_cast<cm_Command*>(g_claim);
  nt_SendCount = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(NT_CONNECT_WAIT_MS);
  for (;;) {
    nt_Send();
    // The result of nt_Send is not needed: a null nt_SendCmd means sent, and a closed socket ends
    // the loop below.
    if (!nt_SendCmd) return 1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (nt_Socket < 0 || left.count() <= 0) break;
    pollfd p = {nt_Socket, POLLOUT, 0};
    poll(&p, 1, int(left.count()));
  }
  // A claim sent only in part would leave the stream without framing.
  if (nt_Socket >= 0) nt_Disconnect();
  // After a failure the pointer would otherwise still name g_claim and block the next claim.
  nt_SendCmd = nullptr;
  nt_SendCount = 0;
  return 0;
}

// Example: claimed 2, and data word 0 says 4 while word 1 says 2: returns 4. A wrong length,
// another claimed count, a game count outside 2 to 8 or one equal to the claim gives 0.
int32_t nt_RefusedPlayers(const cm_Command* cmd, int claimed) {
  if (!cmd) return 0;
  const uint8_t* rec = reinterpret_cast<const uint8_t*>(cmd);
  if (rec[0] != kTypeSysMessage || rd16(rec + 1) != kSysLength || rec[3] != 0 || rec[16] != kSysValue ||
      rd32(rec + 21) != claimed)
    return 0;
  int32_t players = rd32(rec + 17);
  return players >= 2 && players <= 8 && players != claimed ? players : 0;
}

// Null or empty text restores the default. The text is not checked here; nt_OpenBroadcast parses
// it and opens nothing if it is no IPv4 address.
void nt_SetBroadcastAddress(const char* address) {
  const char* a = address && address[0] ? address : kDefaultBroadcast;
  snprintf(g_bcast_address, sizeof g_bcast_address, "%s", a);
}

void nt_OpenBroadcast(uint16_t port) {
  // An open socket keeps its target, so a new address or port needs nt_CloseBroadcast first.
  if (g_bcast >= 0) return;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    nt_LogWSAError(nt_ErrorCode(errno));
    return;
  }
  int one = 1;
  sockaddr_in any;
  memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  memset(&g_bcast_target, 0, sizeof g_bcast_target);
  g_bcast_target.sin_family = AF_INET;
  g_bcast_target.sin_port = htons(port);
  // Without SO_BROADCAST the system refuses to send to a broadcast address. The bind uses port 0,
  // so the system picks the local port; the given port is the receivers'.
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      inet_pton(AF_INET, g_bcast_address, &g_bcast_target.sin_addr) != 1) {
    nt_LogWSAError(nt_ErrorCode(errno));
    close(fd);
    return;
  }
  g_bcast = fd;
}

void nt_SendBroadcast(const void* data, int length) {
  // The upper limit equals the receive buffer of nt_SearchServers, so an announcement is not cut
  // there. Send failures are ignored.
  if (g_bcast < 0 || !data || length <= 0 || length > NT_DATAGRAM_MAX) return;
  sendto(g_bcast, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&g_bcast_target),
         sizeof g_bcast_target);
}

void nt_CloseBroadcast() { close_socket(g_bcast); }

// Blocks the caller until the time is up or the table is full, whichever comes first. Entries
// stand in order of arrival, and the unused ones stay zero.
int nt_SearchServers(uint16_t port, uint32_t duration_ms, nt_ServerEntry* table, int capacity) {
  if (capacity <= 0 || !table) return -2;
  memset(table, 0, size_t(capacity) * sizeof(nt_ServerEntry));
  auto start = std::chrono::steady_clock::now();

  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fprintf(stderr, "WSAStartup failed with error %d\n", errno);
    return -1;
  }
  int one = 1; // several copies on one machine may search at once
  sockaddr_in any;
  memset(&any, 0, sizeof any);
  any.sin_family = AF_INET;
  any.sin_port = htons(port);
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || !set_nonblocking(fd)) {
    nt_LogWSAError(nt_ErrorCode(errno));
    close(fd);
    return -1;
  }
  int filled = 0;
  uint8_t d[NT_DATAGRAM_MAX];
  while (filled < capacity) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (elapsed.count() >= int64_t(duration_ms)) break;
    pollfd p = {fd, POLLIN, 0};
    int left = int(int64_t(duration_ms) - elapsed.count());
    // A timeout or an interrupted wait goes back to the clock test, which alone ends the search by
    // time.
    if (poll(&p, 1, left) <= 0) continue;
    for (int i = 0; i < kDatagramsPerWake && filled < capacity; ++i) {
      sockaddr_in from;
      socklen_t from_len = sizeof from;
      ssize_t n = recvfrom(fd, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n < 0) break; // drained, or a failed receive: ignored
      if (from_len >= sizeof from && from.sin_family == AF_INET) take_datagram(d, int(n), from, table, filled);
    }
  }
  close(fd);
  return filled;
}

void nt_ResetStats() {
  memset(nt_TypeStats, 0, sizeof nt_TypeStats);
  memset(&nt_TotalStats, 0, sizeof nt_TotalStats);
}

const char* nt_StatsText() {
  const nt_Traffic& t = nt_TotalStats;
  // A total of 0 gives 0 percent instead of a division by zero; 25 of 200 gives 12.5.
  auto share = [](uint32_t part, uint32_t whole) { return whole ? 100.0 * part / whole : 0.0; };
  // The text lives in one static buffer, so the next call overwrites what an earlier one returned.
  size_t n = size_t(snprintf(g_stats_text, sizeof g_stats_text, "Recv: %u Packets w/ %u bytes, Send: %u Packets w/ %u bytes\n",
                             t.recv_packets, t.recv_bytes, t.send_packets, t.send_bytes));
  for (int i = 0; i < NT_TYPES && n < sizeof g_stats_text; ++i) {
    const nt_Traffic& s = nt_TypeStats[i];
    int w = snprintf(g_stats_text + n, sizeof g_stats_text - n,
                     "%u. Recv: %u Packets (%02f%%) w/ %u bytes (%02f%%), Send: %u Packets (%02f%%) w/ %u bytes (%02f%%)\n",
                     unsigned(i), s.recv_packets, share(s.recv_packets, t.recv_packets), s.recv_bytes,
                     share(s.recv_bytes, t.recv_bytes), s.send_packets, share(s.send_packets, t.send_packets),
                     s.send_bytes, share(s.send_bytes, t.send_bytes));
    if (w < 0) break;
    // snprintf returns the length it wanted, so n can pass the buffer size when the text is cut;
    // the loop condition then stops before the remaining size would wrap round.
    n += size_t(w);
  }
  return g_stats_text;
}

// Several errno values may share a code, as EPIPE and ECONNRESET both give 10054. An unlisted
// value passes through unchanged and is later logged as unknown.
uint32_t nt_ErrorCode(int e) {
  switch (e) {
    case EINTR: return 10004;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EAGAIN: return 10035;
    case EINPROGRESS:
    case EALREADY: return 10036;
    case ENOTSOCK:
    case EBADF: return 10038;
    case EMSGSIZE: return 10040;
    case EOPNOTSUPP: return 10045;
    case ENETDOWN:
    case ENETUNREACH: return 10050;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET:
    case EPIPE: return 10054;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    default: return uint32_t(e);
  }
}

void nt_LogWSAError(uint32_t code) {
  // Handled apart from kErrors, so nt_ErrorName and nt_ErrorText return null for this code.
  if (code == 10093) {
    log_text(57, "WSANOTINITIALISED", ERR_CH_ERROR);
    return;
  }
  char text[kLogSize];
  if (const ErrorName* e = find_error(code)) {
    snprintf(text, sizeof text, "%s: %s", e->name, e->text);
    log_text(e->line, text, ERR_CH_ERROR);
    return;
  }
  snprintf(text, sizeof text, "Unknown winsock error %u!!!", code);
  log_text(89, text, ERR_CH_ERROR);
}

const char* nt_ErrorName(uint32_t code) {
  const ErrorName* e = find_error(code);
  return e ? e->name : nullptr;
}

const char* nt_ErrorText(uint32_t code) {
  const ErrorName* e = find_error(code);
  return e ? e->text : nullptr;
}
