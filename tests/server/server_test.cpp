// The game server library, loaded and started as the hosting program does, with machines on
// loopback: announcement, roles, one global order, ids, the sync barrier and the ends.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "server/relay.h"
#include "server/wire.h"
#include "tests/units/net/loopback.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace {

constexpr int kPlayers = 3;
constexpr const char* kServerPath = "Server\\Server.dll";

struct Params {
  uint8_t bytes[SRV_PARAMS_SIZE];
};

Params params(uint16_t kind, int players, const char* name, const char* save = "") {
  Params p;
  memset(p.bytes, 0, sizeof p.bytes);
  lb::put16(p.bytes + SRV_PARAM_MAGIC, 1);
  lb::put16(p.bytes + SRV_PARAM_KIND, kind);
  lb::put16(p.bytes + SRV_PARAM_SIZE, SRV_PARAMS_SIZE);
  snprintf(reinterpret_cast<char*>(p.bytes + SRV_PARAM_NAME), SRV_PARAM_TEXT, "%s", name);
  p.bytes[SRV_PARAM_PLAYERS] = uint8_t(players);
  lb::put16(p.bytes + SRV_PARAM_PORT, 0); // a free port of the system
  snprintf(reinterpret_cast<char*>(p.bytes + SRV_PARAM_SAVE), SRV_PARAM_TEXT, "%s", save);
  for (int i = 0; i < 8; ++i) lb::put32(p.bytes + SRV_PARAM_IDS + 4 * i, -1);
  return p;
}

// How the game set-up applies the server's role messages to its network-game flags.
struct Machine {
  int fd = -1;
  int32_t count = 0;
  uint8_t flags = 0;
  uint8_t sender = 0;

  void send(uint8_t* rec) {
    uint16_t length = uint16_t(rec[1] | (rec[2] << 8));
    lb::put32(rec + SRV_OFF_COUNT, ++count);
    ASSERT_TRUE(lb::send_all(fd, rec, length));
  }
  void send_type(uint8_t type, uint16_t length, int32_t slot = 1) {
    uint8_t rec[145];
    lb::make_record(rec, type, length, slot, 0);
    send(rec);
  }
  int recv(uint8_t* rec) { return lb::recv_record(fd, rec); }
  void apply_role(const uint8_t* rec) {
    if (rec[0] == SRV_TYPE_FLAGS) flags |= rec[16];
    if (rec[0] == SRV_TYPE_SYSMSG && rec[16] == SRV_SYS_MASTER)
      flags = lb::get32(rec + 17) ? uint8_t((flags & ~0x10) | 0x08) : uint8_t((flags | 0x10) & ~0x08);
  }
  // The player count claim a machine may send before its echo.
  void claim(int players) {
    uint8_t rec[145];
    lb::make_record(rec, SRV_TYPE_FLAGS, SRV_LEN_FLAGS, 1, 0);
    rec[SRV_OFF_PAYLOAD] = uint8_t(players);
    send(rec);
  }
  // Joins with the start-up echo (after the claim when players is given) and waits for it.
  void join(uint16_t port, int players = 0) {
    fd = lb::connect_tcp(port);
    ASSERT_GE(fd, 0);
    if (players) claim(players);
    uint8_t rec[145];
    lb::make_record(rec, SRV_TYPE_ECHO, 20, 1, 0);
    lb::put32(rec + 16, 0x0BADF00D);
    send(rec);
    uint8_t back[145];
    ASSERT_EQ(recv(back), 20);
    EXPECT_EQ(back[0], SRV_TYPE_ECHO);
    EXPECT_EQ(lb::get32(back + 16), 0x0BADF00D);
    EXPECT_EQ(lb::get32(back + SRV_OFF_SLOT), 1);
    sender = back[SRV_OFF_SENDER];
  }
};

class Server : public ::testing::Test {
 protected:
  void SetUp() override {
    nt_Reset();
    announce_port_ = lb::free_udp_port();
  }
  void TearDown() override {
    for (Machine& m : machines_)
      if (m.fd >= 0) close(m.fd);
    nt_StopServer();
    nt_Reset();
  }
  int start(const Params& p, const char* path = kServerPath, const char* entry = SRV_ENTRY_DDRAW,
            uint32_t echo_ms = 0) {
    nt_ServerSettings s = {"127.0.0.1", announce_port_, 20, echo_ms};
    return nt_StartServer(path, VOBRA_BUILD_DIR, entry, p.bytes, &s);
  }
  // Starts a game of three and reads every machine's role messages.
  void start_game() {
    ASSERT_EQ(start(params(SRV_KIND_NEW, kPlayers, "AUGSBURG")), 1);
    machines_.resize(kPlayers);
    for (Machine& m : machines_) {
      m.join(nt_ServerPort());
      ASSERT_FALSE(HasFatalFailure());
    }
    for (int i = 0; i < kPlayers; ++i) {
      Machine& m = machines_[size_t(i)];
      int expected = i == 0 ? 3 : 2; // the host also gets the master bit
      for (int k = 0; k < expected; ++k) {
        uint8_t rec[145];
        int n = m.recv(rec);
        ASSERT_GT(n, 0);
        EXPECT_EQ(lb::get32(rec + SRV_OFF_SLOT), -1);
        EXPECT_EQ(rec[SRV_OFF_SENDER], 0);
        EXPECT_EQ(n, rec[0] == SRV_TYPE_FLAGS ? SRV_LEN_FLAGS : SRV_LEN_SYSMSG);
        m.apply_role(rec);
      }
    }
  }
  // Every machine's next n records.
  std::vector<std::vector<std::vector<uint8_t>>> receive_all(int n) {
    std::vector<std::vector<std::vector<uint8_t>>> got(machines_.size());
    for (size_t i = 0; i < machines_.size(); ++i)
      for (int k = 0; k < n; ++k) {
        uint8_t rec[145];
        int len = machines_[i].recv(rec);
        EXPECT_GT(len, 0);
        if (len <= 0) return got;
        got[i].emplace_back(rec, rec + len);
      }
    return got;
  }
  uint16_t announce_port_ = 0;
  std::vector<Machine> machines_;
};

TEST_F(Server, LoadsThroughTheConfiguredPathAndEntryPoint) {
  struct Case {
    const char* path;
    const char* entry;
  };
  const Case cases[] = {{"Server\\Server.dll", SRV_ENTRY_DDRAW}, {"Server\\Server_TL.dll", SRV_ENTRY_D3D8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(start(params(SRV_KIND_NEW, 2, "AUGSBURG"), c.path, c.entry), 1);
    EXPECT_EQ(nt_ServerRunning(), 1);
    // The hosting machine connects through the socket layer and gets its echo back.
    ASSERT_GE(nt_Connect("127.0.0.1", nt_ServerPort()), 0);
    alignas(8) uint8_t out[NT_RECORD_SIZE] = {}, in[NT_RECORD_SIZE] = {};
    lb::make_record(out, SRV_TYPE_ECHO, 20, 1, 1);
    lb::put32(out + 16, 0x12345678);
    nt_SendCmd = reinterpret_cast<cm_Command*>(out);
    nt_RecvCmd = reinterpret_cast<cm_Command*>(in);
    for (int i = 0; i < 1000 && nt_RecvCmd; ++i) {
      ASSERT_EQ(nt_Send(), 0);
      lb::wait_readable(nt_Socket, 10);
      ASSERT_EQ(nt_Recv(), 0);
    }
    ASSERT_EQ(nt_RecvCmd, nullptr);
    EXPECT_EQ(lb::get32(in + 16), 0x12345678);
    EXPECT_EQ(lb::get32(in + SRV_OFF_SLOT), 1);
    // The host leaving ends the server.
    nt_Disconnect();
    for (int i = 0; i < 300 && nt_ServerRunning(); ++i) lb::wait_readable(-1, 10);
    EXPECT_EQ(nt_ServerRunning(), 0);
    nt_StopServer();
  }
}

TEST_F(Server, RefusesWhatItCannotStart) {
  Params bad_count = params(SRV_KIND_NEW, 9, "AUGSBURG");
  Params bad_kind = params(2, 2, "AUGSBURG");
  EXPECT_EQ(start(bad_count), 0);
  EXPECT_EQ(start(bad_kind), 0);
  EXPECT_EQ(start(params(SRV_KIND_NEW, 2, "AUGSBURG"), "Server\\Missing.dll"), 0);
  EXPECT_EQ(start(params(SRV_KIND_NEW, 2, "AUGSBURG"), "..\\Server\\Server.dll"), 0);
  EXPECT_EQ(start(params(SRV_KIND_NEW, 2, "AUGSBURG"), kServerPath, "NoSuchEntry"), 0);
  EXPECT_EQ(nt_ServerRunning(), 0);
}

TEST_F(Server, AnnouncesOnlyOnceTheHostHasArrived) {
  struct Case {
    uint16_t kind;
    int32_t entry_kind;
  };
  for (const Case& c : {Case{SRV_KIND_NEW, NT_ENTRY_NEW}, Case{SRV_KIND_SAVED, NT_ENTRY_SAVED}}) {
    ASSERT_EQ(start(params(c.kind, 2, "KOELN", "Spiel1")), 1);
    nt_ServerEntry table[1];
    EXPECT_EQ(nt_SearchServers(announce_port_, 150, table, 1), 0);
    Machine host;
    host.join(nt_ServerPort());
    ASSERT_EQ(nt_SearchServers(announce_port_, 2000, table, 1), 1);
    EXPECT_EQ(table[0].kind, c.entry_kind);
    EXPECT_STREQ(reinterpret_cast<const char*>(table[0].data + SRV_PARAM_NAME), "KOELN");
    EXPECT_EQ(table[0].data[SRV_PARAM_PLAYERS], 2);
    EXPECT_EQ(table[0].data[SRV_PARAM_PORT] | (table[0].data[SRV_PARAM_PORT + 1] << 8), nt_ServerPort());
    if (c.kind == SRV_KIND_SAVED) {
      EXPECT_STREQ(reinterpret_cast<const char*>(table[0].data + SRV_PARAM_SAVE), "Spiel1");
    }
    close(host.fd);
    nt_StopServer();
  }
}

TEST_F(Server, EveryMachineSeesItsRoleAndTheReadyBit) {
  start_game();
  EXPECT_EQ(machines_[0].flags, 0x01 | 0x04 | 0x08);
  EXPECT_EQ(machines_[1].flags, 0x04 | 0x10);
  EXPECT_EQ(machines_[2].flags, 0x04 | 0x10);
}

TEST_F(Server, OneGlobalOrderWithSlotsAndSenders) {
  start_game();
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < machines_.size(); ++i) machines_[i].send_type(30, 30, int32_t(100 + i));
  auto got = receive_all(9);
  ASSERT_FALSE(HasFailure());
  std::set<uint8_t> senders;
  for (size_t i = 0; i < machines_.size(); ++i) {
    for (size_t k = 0; k < 9; ++k) {
      const std::vector<uint8_t>& r = got[i][k];
      const std::vector<uint8_t>& first = got[0][k];
      EXPECT_EQ(r[SRV_OFF_SENDER], first[SRV_OFF_SENDER]); // the same order everywhere
      EXPECT_EQ(lb::get32(&r[SRV_OFF_COUNT]), lb::get32(&first[SRV_OFF_COUNT]));
      bool own = r[SRV_OFF_SENDER] == machines_[i].sender;
      EXPECT_EQ(lb::get32(&r[SRV_OFF_SLOT]), own ? int32_t(100 + i) : -1);
      senders.insert(r[SRV_OFF_SENDER]);
    }
  }
  EXPECT_EQ(senders.size(), machines_.size());
  EXPECT_EQ(senders.count(0), 0u);
}

TEST_F(Server, FillsIdsThatNeverMeet) {
  start_game();
  uint8_t rec[145];
  // A building and a person requested before either comes back.
  lb::make_record(rec, 76, 53, 1, 0);
  lb::put32(rec + 20, 1000); // the builder carries its machine's counter
  machines_[0].send(rec);
  lb::make_record(rec, 11, 42, 2, 0);
  lb::put32(rec + 16, 0);
  machines_[0].send(rec);
  // Another machine loaded ids up to 50000.
  lb::make_record(rec, 17, 39, 3, 0);
  lb::put32(rec + 26, 50000);
  machines_[1].send(rec);
  lb::make_record(rec, 34, 61, 4, 0);
  lb::put32(rec + 16, 77); // the crime id is the requester's and stays
  machines_[1].send(rec);
  lb::make_record(rec, 39, 24, 5, 0);
  machines_[2].send(rec);
  lb::make_record(rec, 28, 20, 6, 0);
  machines_[2].send(rec);
  auto got = receive_all(6);
  ASSERT_FALSE(HasFailure());
  auto field = [&](size_t machine, uint8_t type, int offset) {
    for (const auto& r : got[machine])
      if (r[0] == type) return lb::get32(&r[size_t(offset)]);
    ADD_FAILURE() << "type " << int(type) << " missing";
    return -1;
  };
  for (size_t i = 0; i < machines_.size(); ++i) {
    SCOPED_TRACE(i);
    int32_t building = field(i, 76, 20), person = field(i, 11, 16), sale = field(i, 17, 26);
    EXPECT_EQ(building, 1000);
    EXPECT_GE(person, building + int32_t(SRV_STRIDE_BUILDING)); // the building's rooms keep their ids
    EXPECT_EQ(sale, 50000);
    EXPECT_EQ(field(i, 34, 16), 77);
    EXPECT_EQ(field(i, 39, 16), field(0, 39, 16));
    EXPECT_EQ(field(i, 39, SRV_CUTSCENE_SEED), field(0, 39, SRV_CUTSCENE_SEED));
    EXPECT_EQ(field(i, 28, 16), 0); // the action serial counts apart
  }
  // The next creating command stays above the highest counter seen.
  lb::make_record(rec, 45, 31, 7, 0);
  machines_[0].send(rec);
  got = receive_all(1);
  ASSERT_FALSE(HasFailure());
  for (size_t i = 0; i < machines_.size(); ++i) {
    EXPECT_GE(lb::get32(&got[i][0][16]), 50000 + int32_t(SRV_STRIDE_SALE));
    EXPECT_EQ(lb::get32(&got[i][0][16]), lb::get32(&got[0][0][16]));
  }
}

TEST_F(Server, HoldsSyncsUntilEveryMachineHasSentOne) {
  start_game();
  uint8_t sync[145];
  lb::make_record(sync, SRV_TYPE_SYSMSG, 17, 9, 0);
  sync[16] = SRV_SYS_SYNC;
  machines_[0].send(sync);
  machines_[1].send(sync);
  machines_[0].send_type(30, 30); // other commands keep flowing
  auto got = receive_all(1);
  ASSERT_FALSE(HasFailure());
  for (auto& m : got) EXPECT_EQ(m[0][0], 30);
  machines_[2].send(sync);
  got = receive_all(3);
  ASSERT_FALSE(HasFailure());
  for (size_t i = 0; i < machines_.size(); ++i) {
    std::set<uint8_t> from;
    for (const auto& r : got[i]) {
      EXPECT_EQ(r[0], SRV_TYPE_SYSMSG);
      EXPECT_EQ(r[16], SRV_SYS_SYNC);
      EXPECT_EQ(r.size(), 17u);
      from.insert(r[SRV_OFF_SENDER]);
      EXPECT_EQ(lb::get32(&r[SRV_OFF_SLOT]), r[SRV_OFF_SENDER] == machines_[i].sender ? 9 : -1);
    }
    EXPECT_EQ(from.size(), 3u);
    EXPECT_EQ(got[i][0][SRV_OFF_SENDER], machines_[0].sender); // in the order they came
  }
}

TEST_F(Server, LostMachineEndsTheGameForAll) {
  start_game();
  close(machines_[1].fd);
  machines_[1].fd = -1;
  EXPECT_TRUE(lb::sees_close(machines_[0].fd));
  EXPECT_TRUE(lb::sees_close(machines_[2].fd));
  for (int i = 0; i < 300 && nt_ServerRunning(); ++i) lb::wait_readable(-1, 10);
  EXPECT_EQ(nt_ServerRunning(), 0);
}

TEST_F(Server, BadFramingClosesOnlyThatMachineBeforeTheGame) {
  ASSERT_EQ(start(params(SRV_KIND_NEW, kPlayers, "AUGSBURG")), 1);
  machines_.resize(2);
  machines_[0].join(nt_ServerPort());
  machines_[1].join(nt_ServerPort());
  const uint8_t bad[3] = {200, 20, 0};
  ASSERT_TRUE(lb::send_all(machines_[1].fd, bad, sizeof bad));
  EXPECT_TRUE(lb::sees_close(machines_[1].fd));
  close(machines_[1].fd);
  machines_[1].fd = -1;
  // The host goes on, and the free place can be taken again.
  machines_[0].send_type(30, 30);
  uint8_t rec[145];
  EXPECT_EQ(machines_[0].recv(rec), 30);
  machines_[1].join(nt_ServerPort());
}

TEST_F(Server, SlowMachineIsDroppedWithoutStallingTheOthers) {
  ASSERT_EQ(start(params(SRV_KIND_NEW, 2, "AUGSBURG")), 1);
  machines_.resize(2);
  machines_[0].join(nt_ServerPort());
  machines_[1].fd = lb::connect_tcp(nt_ServerPort(), 4096); // a small buffer, and it reads nothing
  ASSERT_GE(machines_[1].fd, 0);
  // Far more than its queue and both socket buffers hold; the host reads its records back.
  constexpr int kRecords = 2 * SRV_QUEUE_RECORDS + 4000;
  uint8_t rec[145];
  lb::make_record(rec, 9, 145, 1, 0);
  int back = 0;
  for (int sent = 1; sent <= kRecords; ++sent) {
    machines_[0].send(rec);
    while (back < sent && lb::wait_readable(machines_[0].fd, back + 64 < sent ? lb::kWaitMs : 0)) {
      uint8_t in[145];
      ASSERT_EQ(machines_[0].recv(in), 145);
      ++back;
    }
    ASSERT_GE(back + 64, sent) << "the host stalled";
  }
  EXPECT_EQ(nt_ServerRunning(), 1);
  EXPECT_TRUE(lb::sees_close(machines_[1].fd)); // what was sent before the drop, then the close
}

// The counter only goes up; a carried value outside the id space is not taken, and a command
// for which the space has no room left is refused alike on every machine.
TEST_F(Server, IdCounterNeverGoesDownAndRefusesWhatPassesTheIdSpace) {
  start_game();
  struct Case {
    const char* what;
    uint8_t type;
    uint16_t length;
    int offset;
    int32_t carried;
    int32_t id; // -1: refused
  };
  const Case cases[] = {
      {"a negative value is not taken", 11, 42, 16, -5, 0},
      {"a value whose ids pass the space is not taken", 11, 42, 16, 0x7FFFFFF8, 16},
      {"a building that just fits", 76, 53, 20, 0x7FFFC000, 0x7FFFC000},
      {"the space is used up", 11, 42, 16, 5, -1},
      {"and stays so", 11, 42, 16, 5, -1},
      {"another counter goes on", 28, 20, 16, 3, 3},
  };
  int32_t slot = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t rec[145];
    lb::make_record(rec, c.type, c.length, ++slot, 0);
    lb::put32(rec + c.offset, c.carried);
    machines_[1].send(rec);
    auto got = receive_all(1);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < machines_.size(); ++i) {
      const std::vector<uint8_t>& r = got[i][0];
      ASSERT_EQ(r.size(), c.length);
      EXPECT_EQ(lb::get32(&r[SRV_OFF_SLOT]), i == 1 ? slot : -1);
      if (c.id < 0) {
        EXPECT_EQ(r[0], SRV_TYPE_REJECT);
        EXPECT_EQ(lb::get32(&r[SRV_OFF_NEXT]), 0);
      } else {
        EXPECT_EQ(r[0], c.type);
        EXPECT_EQ(lb::get32(&r[size_t(c.offset)]), c.id);
      }
    }
  }
}

// A record of a chain test: its type, length, next part relative to its own running number
// (0: none), a gap in the running numbers before it, the first part's data length (-1: none).
struct ChainRec {
  uint8_t type;
  uint16_t length;
  int32_t next;
  int32_t skip;
  int32_t total;
};

void send_chain(Machine& m, const ChainRec& r) {
  uint8_t rec[145];
  lb::make_record(rec, r.type, r.length, 1, 0);
  if (r.type == SRV_TYPE_SYSMSG) rec[SRV_OFF_PAYLOAD] = SRV_SYS_SYNC;
  if (r.total >= 0) lb::put16(rec + SRV_OFF_PAYLOAD, uint16_t(r.total));
  m.count += r.skip;
  lb::put32(rec + SRV_OFF_NEXT, r.next ? m.count + 1 + r.next : 0);
  m.send(rec);
}

// A machine whose chain fields cannot be right is cut off; a chain it left open is ended for
// the others by a record of its sender that is not the part.
TEST_F(Server, ChainFieldsAreCheckedAndALostMachinesChainIsEnded) {
  ASSERT_EQ(start(params(SRV_KIND_NEW, kPlayers, "AUGSBURG")), 1);
  machines_.resize(2);
  machines_[0].join(nt_ServerPort());
  struct Case {
    const char* what;
    std::vector<ChainRec> records;
    size_t relayed; // records that reach the others
    bool cut;
  };
  const ChainRec cmd = {38, 24, 1, 0, -1}, other = {30, 30, 0, 0, -1};
  const Case cases[] = {
      {"a whole chain", {cmd, {7, 145, 1, 0, 200}, {7, 145, 0, 0, -1}, other}, 4, false},
      {"a part that no command claims", {{7, 145, 0, 0, 50}}, 0, true},
      {"a command naming another first part", {{38, 24, 5, 0, -1}}, 0, true},
      {"a sync with parts", {{SRV_TYPE_SYSMSG, 17, 1, 0, -1}}, 0, true},
      {"another record where the part must come", {cmd, other}, 1, true},
      {"a part with another running number", {cmd, {7, 145, 0, 1, 50}}, 1, true},
      {"a short part", {cmd, {7, 40, 0, 0, 50}}, 1, true},
      {"longer than 1022", {cmd, {7, 145, 1, 0, 1023}}, 1, true},
      {"a part naming another past the length", {cmd, {7, 145, 1, 0, 100}}, 1, true},
      {"the chain ends before the length", {cmd, {7, 145, 0, 0, 200}}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine& m = machines_[1];
    m = Machine{};
    m.join(nt_ServerPort());
    ASSERT_FALSE(HasFatalFailure());
    for (const ChainRec& r : c.records) send_chain(m, r);
    if (c.cut) {
      EXPECT_TRUE(lb::sees_close(m.fd));
    } else {
      uint8_t back[145];
      for (size_t k = 0; k < c.records.size(); ++k) EXPECT_GT(m.recv(back), 0);
    }
    // The host's probe comes back behind whatever the server relayed of the machine.
    machines_[0].send_type(30, 30, 77);
    std::vector<std::vector<uint8_t>> seen;
    for (int k = 0; k < 16; ++k) {
      uint8_t rec[145];
      int n = machines_[0].recv(rec);
      ASSERT_GT(n, 0);
      if (rec[0] == 30 && lb::get32(rec + SRV_OFF_SLOT) == 77) break;
      seen.emplace_back(rec, rec + n);
    }
    size_t closing = c.cut && c.relayed > 0 ? 1 : 0;
    ASSERT_EQ(seen.size(), c.relayed + closing);
    for (const auto& r : seen) EXPECT_EQ(r[SRV_OFF_SENDER], m.sender);
    if (closing) {
      EXPECT_EQ(seen.back()[0], SRV_TYPE_NONE);
      EXPECT_EQ(seen.back().size(), 145u);
      EXPECT_EQ(lb::get32(&seen.back()[SRV_OFF_SLOT]), -1);
    }
    close(m.fd);
    m.fd = -1;
  }
}

// A machine that takes a place and never sends its echo loses the place once the set time has
// passed; the place then takes another machine and the game starts.
TEST_F(Server, ALobbyMachineWithoutItsEchoLosesItsPlace) {
  ASSERT_EQ(start(params(SRV_KIND_NEW, 2, "AUGSBURG"), kServerPath, SRV_ENTRY_DDRAW, 250), 1);
  machines_.resize(2);
  machines_[0].join(nt_ServerPort());
  int silent = lb::connect_tcp(nt_ServerPort());
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(lb::sees_close(silent, 10000));
  close(silent);
  machines_[1].join(nt_ServerPort());
  ASSERT_FALSE(HasFatalFailure());
  for (Machine& m : machines_) {
    uint8_t rec[145];
    while (!(m.flags & SRV_FLAG_READY) && m.recv(rec) > 0) m.apply_role(rec);
  }
  EXPECT_EQ(machines_[0].flags, 0x01 | 0x04 | 0x08);
  EXPECT_EQ(machines_[1].flags, 0x04 | 0x10);
}

// A machine started for another player count than the game's is told so and gets no place;
// its claim never reaches the others, and machines with the game's count start it.
TEST_F(Server, AnotherPlayerCountIsRefusedAtTheStart) {
  ASSERT_EQ(start(params(SRV_KIND_NEW, kPlayers, "AUGSBURG")), 1);
  machines_.resize(kPlayers);
  machines_[0].join(nt_ServerPort(), kPlayers);
  ASSERT_FALSE(HasFatalFailure());
  for (int claimed : {2, 4, 0, 200}) {
    SCOPED_TRACE(claimed);
    Machine m;
    m.fd = lb::connect_tcp(nt_ServerPort());
    ASSERT_GE(m.fd, 0);
    m.claim(claimed);
    uint8_t rec[145];
    lb::make_record(rec, SRV_TYPE_ECHO, 20, 1, 0);
    lb::put32(rec + 16, 0x0BADF00D);
    m.send(rec);
    m.send_type(30, 30); // nothing of it is relayed
    uint8_t back[145];
    ASSERT_EQ(m.recv(back), SRV_LEN_SYSMSG);
    EXPECT_EQ(back[0], SRV_TYPE_SYSMSG);
    EXPECT_EQ(back[SRV_OFF_SENDER], 0);
    EXPECT_EQ(back[SRV_OFF_PAYLOAD], SRV_SYS_VALUE);
    EXPECT_EQ(lb::get32(back + SRV_OFF_DATA), kPlayers);
    EXPECT_EQ(lb::get32(back + SRV_OFF_DATA + 4), claimed);
    ASSERT_EQ(m.recv(back), 20);
    EXPECT_EQ(back[0], SRV_TYPE_ECHO);
    EXPECT_NE(lb::get32(back + 16), 0x0BADF00D);
    EXPECT_FALSE(lb::wait_readable(m.fd, 100)); // the 30 stays with the server
    close(m.fd);
  }
  machines_[1].join(nt_ServerPort(), kPlayers);
  machines_[2].join(nt_ServerPort()); // a machine that claims nothing is taken as before
  ASSERT_FALSE(HasFatalFailure());
  // The host's first records are its role messages: nothing of the refused machines.
  for (int k = 0; k < 3; ++k) {
    uint8_t rec[145];
    ASSERT_GT(machines_[0].recv(rec), 0);
    EXPECT_TRUE(rec[0] == SRV_TYPE_FLAGS || (rec[0] == SRV_TYPE_SYSMSG && rec[16] == SRV_SYS_MASTER)) << int(rec[0]);
    machines_[0].apply_role(rec);
  }
  EXPECT_EQ(machines_[0].flags, 0x01 | 0x04 | 0x08);
}

} // namespace
