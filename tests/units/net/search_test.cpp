// The search for announced games: datagrams on a loopback port, one entry per address.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/units/net/loopback.h"
#include "units/net/net.h"

namespace {

// Runs nt_SearchServers against announcements sent over loopback and checks which ones become
// entries and what an entry keeps. announcement builds the bytes, a test may then spoil them or
// shorten the length, and search sends them repeatedly from a second thread while the search
// blocks the calling one.
struct Datagram {
  uint8_t bytes[NT_ANNOUNCE_LONG];
  int length;
};

Datagram announcement(uint16_t kind, const char* name, const char* save = "") {
  Datagram d;
  memset(d.bytes, 0, sizeof d.bytes);
  lb::put16(d.bytes, 1);
  lb::put16(d.bytes + 2, kind);
  // The third word is NT_ANNOUNCE_LONG for every kind, even for kind 1, which goes out with the
  // short length.
  lb::put16(d.bytes + 4, NT_ANNOUNCE_LONG);
  // A text that fills the whole field is copied without a terminator; a shorter one is ended by
  // the zeroed buffer.
  memcpy(d.bytes + NT_ANNOUNCE_NAME, name, strnlen(name, NT_ANNOUNCE_TEXT));
  memcpy(d.bytes + NT_ANNOUNCE_SAVE, save, strnlen(save, NT_ANNOUNCE_TEXT));
  d.bytes[38] = 3;
  d.length = kind == 1 ? NT_ANNOUNCE_SHORT : NT_ANNOUNCE_LONG;
  return d;
}

// Runs a search while a second thread keeps sending the datagrams to its port (the search
// binds its socket inside the call, so the first ones may fall on a closed port).
int search(const std::vector<Datagram>& datagrams, uint32_t duration_ms, nt_ServerEntry* table, int capacity) {
  uint16_t port = lb::free_udp_port();
  std::atomic<bool> done{false};
  std::thread sender([&] {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = lb::loopback(port);
    // 400 rounds with 5 ms pauses last at least 2 seconds, enough to cover the longest search
    // here.
    for (int round = 0; round < 400 && !done.load(); ++round) {
      for (const Datagram& d : datagrams)
        sendto(fd, d.bytes, size_t(d.length), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
  });
  int n = nt_SearchServers(port, duration_ms, table, capacity);
  // Set before the join, which would otherwise wait for the remaining rounds. The join must come
  // before returning because the thread uses these locals by reference.
  done.store(true);
  sender.join();
  return n;
}

TEST(NetSearch, CapacityBelowOneIsRefused) {
  nt_ServerEntry table[1];
  EXPECT_EQ(nt_SearchServers(lb::free_udp_port(), 10, table, 0), -2);
}

TEST(NetSearch, TwoDatagramsFromOneAddressGiveOneEntry) {
  nt_ServerEntry table[4];
  // The table has room for four, so a result of 1 comes from merging by address and not from a
  // full table.
  int n = search({announcement(1, "AUGSBURG"), announcement(1, "BERLIN")}, 300, table, 4);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(table[0].address, "127.0.0.1");
  EXPECT_EQ(table[0].kind, NT_ENTRY_NEW);
}

TEST(NetSearch, AcceptsOnlyWellFormedAnnouncements) {
  struct Case {
    const char* what;
    Datagram d;
    int entries;
  };
  // An empty save name is fine for kind 1 but refuses kind 4, as do names containing path parts.
  std::vector<Case> cases = {
      {"kind 1", announcement(1, "AUGSBURG"), 1},
      {"kind 4", announcement(4, "KOELN", "Spiel1"), 1},
      {"kind 2", announcement(2, "AUGSBURG"), 0},
      {"save name empty", announcement(4, "KOELN", ""), 0},
      {"save name with ..", announcement(4, "KOELN", "..\\x"), 0},
      {"save name with /", announcement(4, "KOELN", "a/b"), 0},
      {"save name with \\", announcement(4, "KOELN", "a\\b"), 0},
      {"save name with :", announcement(4, "KOELN", "c:x"), 0},
  };
  Case third = {"third word 207", announcement(1, "AUGSBURG"), 0};
  lb::put16(third.d.bytes + 4, 207);
  cases.push_back(third);
  Case shorter = {"five bytes", announcement(1, "AUGSBURG"), 0};
  // Only the sent length changes; the bytes themselves remain well formed.
  shorter.d.length = 5;
  cases.push_back(shorter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nt_ServerEntry table[1];
    // An accepted case gets up to 2000 ms for a datagram to arrive, while 150 ms still leaves time
    // for many rounds of one that must be refused.
    EXPECT_EQ(search({c.d}, c.entries ? 2000 : 150, table, 1), c.entries);
    if (c.entries) {
      // put16 stores the low byte first, so byte 2 alone tells kind 1 from kind 4.
      EXPECT_EQ(table[0].kind, c.d.bytes[2] == 1 ? NT_ENTRY_NEW : NT_ENTRY_SAVED);
      EXPECT_EQ(memcmp(table[0].data, c.d.bytes, size_t(c.d.length)), 0);
    }
  }
}

TEST(NetSearch, EntryTakesOnlyWhatArrivedAndTerminatesTexts) {
  Datagram d = announcement(4, "", "Spiel1");
  memset(d.bytes + NT_ANNOUNCE_NAME, 'N', NT_ANNOUNCE_TEXT); // no terminator
  d.length = 60;                                             // cut inside the player ids' place
  nt_ServerEntry table[1];
  ASSERT_EQ(search({d}, 2000, table, 1), 1);
  EXPECT_EQ(table[0].data[NT_ANNOUNCE_NAME + NT_ANNOUNCE_TEXT - 1], 0);
  // Of the 32 letters sent, the last gives way to the terminator, leaving 31.
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(table[0].data + NT_ANNOUNCE_NAME), 32), 31u);
  EXPECT_STREQ(reinterpret_cast<const char*>(table[0].data + NT_ANNOUNCE_SAVE), "Spiel1");
  // The table starts uninitialised, so zeros from byte 60 on must have been written by the search.
  for (int i = 60; i < int(sizeof table[0].data); ++i) ASSERT_EQ(table[0].data[i], 0) << i;
}

} // namespace
