/*
 * Checks the tracked allocator, the element pools and the call tracker by running them and
 * comparing counters, group records, guard words and the texts of recorded message boxes. Pools
 * and tracker take their memory from the same allocator, so their tests also look at its groups,
 * "m:" for pool blocks and "_main_:" for the tracker table. The allocator state is global: a test
 * that needs another table size calls m_init again, and one that shuts the allocator down early
 * relies on a second m_shutdown doing no harm. Tests that provoke several messages clear the boxes
 * in between, because the list only grows.
 */
#include "platform/mem.h"

#include "host/system.h"
#include "platform/err.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void no_exit() {}
void no_crash(int) {}

// Copies the bytes because the guard behind a block of 10 or 333 bytes is not aligned for a
// uint32_t read.
uint32_t word_at(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

// Every test starts the error handler with message boxes only (recorded, never shown) and a
// fresh allocator, so that the messages of the allocator can be read back.
struct Mem : ::testing::Test {
  // Headless mode comes first so that no message can open a real box, and the error handler runs
  // before the allocator that reports through it. The boxes are cleared last, so a test starts
  // with an empty list.
  void SetUp() override {
    host_SetHeadless(true);
    err_Start(no_exit, no_crash, nullptr, ERR_FLAG_MSGBOX);
    m_init(64);
    host_ClearMessageBoxes();
  }
  // The tracker table is a block of the allocator, so the tracker goes first; otherwise m_shutdown
  // would report the table as not freed. err_Stop waits until m_shutdown has had its chance to
  // report.
  void TearDown() override {
    tr_shutdown();
    m_shutdown();
    err_Stop();
    host_ClearMessageBoxes();
  }
  // Copies the texts, so the result stays usable after host_ClearMessageBoxes.
  static std::vector<std::string> boxes() {
    std::vector<std::string> texts;
    for (int i = 0; i < host_MessageBoxCount(); ++i) texts.emplace_back(host_MessageBoxText(i));
    return texts;
  }
  // -1 means that the group does not exist, which 0 could not tell from a group whose blocks are
  // all released.
  static int32_t group_bytes(const char* name) {
    const tp_m_group* g = m_FindGroup(name);
    return g ? g->cur_bytes : -1;
  }
  static int32_t group_blocks(const char* name) {
    const tp_m_group* g = m_FindGroup(name);
    return g ? g->cur_blocks : -1;
  }
};

TEST_F(Mem, BlockCountsSizePlusEightUnderItsGroup) {
  struct Case {
    uint32_t size;
    const char* tag;
    const char* group;
  };
  // The group is the tag up to and including its first colon, so
  // "txt_txt:txt_ReloadTextFile:PointerTable" counts under "txt_txt:". A tag without a colon, or a
  // null one, falls to the built-in "_main_:".
  const Case cases[] = {
      {10, "vfs:AddFile(sorted, insert)", "vfs:"},
      {10, "tr_startup", "_main_:"},
      {10, nullptr, "_main_:"},
      {1, "txt_txt:txt_ReloadTextFile:PointerTable", "txt_txt:"},
      {333, "d3:SpawnObject", "d3:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag ? c.tag : "(null)");
    const tp_m_stats before = m_GetStats();
    const int32_t group_before = m_FindGroup(c.group) ? group_bytes(c.group) : 0;
    auto* data = static_cast<uint8_t*>(m_alloc_debug(c.size, c.tag));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    for (uint32_t i = 0; i < c.size; ++i) ASSERT_EQ(data[i], 0);
    // One 4-byte guard sits directly before the data and one directly behind the requested size,
    // with no padding between. These are the 8 bytes added to each count: a block of 10 counts as
    // 18.
    EXPECT_EQ(word_at(data - 4), M_GUARD);
    EXPECT_EQ(word_at(data + c.size), M_GUARD);
    EXPECT_EQ(m_GetStats().cur_bytes, before.cur_bytes + int32_t(c.size) + 8);
    EXPECT_EQ(m_GetStats().cur_blocks, before.cur_blocks + 1);
    EXPECT_EQ(group_bytes(c.group), group_before + int32_t(c.size) + 8);
    EXPECT_EQ(m_is_valid(data), 1);
    m_free_debug(data);
    EXPECT_EQ(m_GetStats().cur_bytes, before.cur_bytes);
    EXPECT_EQ(m_GetStats().cur_blocks, before.cur_blocks);
    EXPECT_EQ(group_bytes(c.group), group_before);
  }
  EXPECT_EQ(m_FindGroup("_main_:")->calls, 2);
  // Each block is released before the next is taken, so the highest value is that of the largest
  // single block, 341 bytes, and not a sum.
  EXPECT_EQ(m_GetStats().max_bytes, 333 + 8);
  EXPECT_EQ(m_GetStats().max_blocks, 1);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Mem, HighestValuesAndCallsHoldAfterRelease) {
  void* a = m_alloc_debug(10, "ch:a");
  void* b = m_alloc_debug(20, "ch:b");
  m_free_debug(a);
  m_free_debug(b);
  const tp_m_group* ch = m_FindGroup("ch:");
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->calls, 2);
  // Both blocks were alive together, 10 + 8 and 20 + 8, which makes 46 the highest value. The
  // releases bring down the current counts alone.
  EXPECT_EQ(ch->max_bytes, 18 + 28);
  EXPECT_EQ(ch->max_blocks, 2);
  EXPECT_EQ(ch->cur_bytes, 0);
  const tp_m_stats s = m_GetStats();
  EXPECT_EQ(s.table_size, 64);
  EXPECT_EQ(s.max_bytes, 46);
  EXPECT_EQ(s.max_blocks, 2);
  EXPECT_EQ(s.cur_blocks, 0);
}

// A size of 0 is turned away before its tag creates a group. After m_shutdown there is no table,
// and allocation gives null instead of an untracked block.
TEST_F(Mem, ZeroSizeAndNoTableGiveNullAndCountNothing) {
  EXPECT_EQ(m_alloc_debug(0, "zero:"), nullptr);
  EXPECT_EQ(m_FindGroup("zero:"), nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
  m_shutdown();
  EXPECT_EQ(m_alloc_debug(10, "late:"), nullptr);
  EXPECT_EQ(m_GetStats().table_size, 0);
  m_free_debug(reinterpret_cast<void*>(16));  // no table: nothing is touched
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Mem, DoubleAndForeignReleasesAreHarmless) {
  void* a = m_alloc_debug(10, "t:a");
  void* b = m_alloc_debug(10, "t:b");
  int on_stack = 0;
  m_free_debug(a);
  m_free_debug(a);
  m_free_debug(&on_stack);
  // A pointer into a live block is not its start, so it is unknown to the table and b stays
  // counted.
  m_free_debug(static_cast<char*>(b) + 1);
  m_free_debug(nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, 1);
  EXPECT_EQ(m_GetStats().cur_bytes, 18);
  EXPECT_EQ(group_blocks("t:"), 1);
  // Null counts as valid by rule, although it is not in the table.
  EXPECT_EQ(m_is_valid(nullptr), 1);
  EXPECT_EQ(m_is_valid(a), 0);
  EXPECT_EQ(m_is_valid(b), 1);
  EXPECT_EQ(m_is_valid(&on_stack), 0);
  m_free_debug(b);
  EXPECT_EQ(m_GetStats().cur_bytes, 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Mem, DamagedGuardsAreReportedAndTheBlockStillReleased) {
  struct Case {
    int32_t at;  // offset from the data of the damaged byte; the size stands for the end
    const char* text;
  };
  constexpr uint32_t size = 10;
  // The offset -1 hits the last byte of the front guard and 10 the first byte of the end guard, so
  // an overrun by a single byte is enough for a report.
  const Case cases[] = {
      {-1, "Memory overwritten (start):\nguard:start"},
      {int32_t(size), "Memory overwritten (end):\nguard:start"},
  };
  for (const Case& c : cases) {
    host_ClearMessageBoxes();
    auto* data = static_cast<uint8_t*>(m_alloc_debug(size, "guard:start"));
    ASSERT_NE(data, nullptr);
    data[c.at] = 0x55;
    m_free_debug(data);
    EXPECT_EQ(boxes(), std::vector<std::string>{c.text});
    EXPECT_EQ(m_GetStats().cur_blocks, 0);
    EXPECT_EQ(m_is_valid(data), 0);
  }
}

TEST_F(Mem, GroupNamesHoldFifteenCharacters) {
  struct Case {
    const char* tag;
    const char* group;
    bool too_long;
  };
  const Case cases[] = {
      {"abcdefghijklmn:x", "abcdefghijklmn:", false},  // 15 characters fit
      {"abcdefghijklmno:x", "abcdefghijklmno", true},  // 16 are cut
      {"abcdefghijklmnopqrst:y", "abcdefghijklmno", true},
      {"vfs:x", "vfs:", false},
      {"VFS:x", "VFS:", false},  // case counts
      {"nocolon", "_main_:", false},
  };
  std::vector<void*> blocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    host_ClearMessageBoxes();
    // A group may exist from an earlier case: the two tags that are cut to "abcdefghijklmno" share
    // one, so the second finds a count of 1 and raises it to 2.
    const int32_t before = m_FindGroup(c.group) ? group_blocks(c.group) : 0;
    blocks.push_back(m_alloc_debug(8, c.tag));
    ASSERT_NE(blocks.back(), nullptr);
    EXPECT_EQ(group_blocks(c.group), before + 1);
    std::vector<std::string> want;
    // The message carries the whole tag, not the shortened group name.
    if (c.too_long) want.push_back(std::string("m_alloc_debug: GroupInformation too long: ") + c.tag);
    EXPECT_EQ(boxes(), want);
  }
  // New groups are appended in order of first use, after the built-in one.
  std::vector<std::string> order;
  for (const tp_m_group* g = m_FindGroup("_main_:"); g; g = g->next) order.emplace_back(g->name);
  EXPECT_EQ(order, (std::vector<std::string>{"_main_:", "abcdefghijklmn:", "abcdefghijklmno", "vfs:", "VFS:"}));
  EXPECT_EQ(group_blocks("abcdefghijklmno"), 2);
  for (void* b : blocks) m_free_debug(b);
}

TEST_F(Mem, FullTableHandsOutUntrackedBlocks) {
  m_init(2);
  void* a = m_alloc_debug(10, "full:a");
  void* b = m_alloc_debug(10, "full:b");
  // The third block finds both entries taken. It is still handed out and counted in the group's
  // calls, but not in the current blocks.
  auto* c = static_cast<uint8_t*>(m_alloc_debug(10, "full:c"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
  EXPECT_EQ(word_at(c - 4), 0u);  // no guards
  EXPECT_EQ(m_GetStats().cur_blocks, 2);
  EXPECT_EQ(m_FindGroup("full:")->calls, 3);
  EXPECT_EQ(m_is_valid(c), 0);
  m_free_debug(c);  // never released by the allocator
  EXPECT_EQ(m_GetStats().cur_blocks, 2);
  // The allocator does not know this block, so the test frees it, from the start of the underlying
  // allocation, which lies M_DATA_OFFSET before the data.
  std::free(c - M_DATA_OFFSET);
  m_free_debug(a);
  void* d = m_alloc_debug(10, "full:d");  // takes the freed entry
  EXPECT_EQ(m_is_valid(d), 1);
  m_free_debug(b);
  m_free_debug(d);
}

// Many blocks taken and released in a mixed order, against a model of the table: each block
// takes the lowest free entry, the table full hands blocks out untracked, every tracked block
// is found and every released one is not, and the shutdown names the blocks left in entry order.
TEST_F(Mem, EntriesAreTakenLowestFirstAndFoundAfterManyReleases) {
  constexpr int32_t ENTRIES = 48;
  m_init(ENTRIES);
  // Each entry has its own tag, so the messages at shutdown show which entry a block was in.
  static const char* const kTags[ENTRIES] = {
#define T(n) "e:" #n
      T(0),  T(1),  T(2),  T(3),  T(4),  T(5),  T(6),  T(7),  T(8),  T(9),  T(10), T(11),
      T(12), T(13), T(14), T(15), T(16), T(17), T(18), T(19), T(20), T(21), T(22), T(23),
      T(24), T(25), T(26), T(27), T(28), T(29), T(30), T(31), T(32), T(33), T(34), T(35),
      T(36), T(37), T(38), T(39), T(40), T(41), T(42), T(43), T(44), T(45), T(46), T(47),
#undef T
  };
  std::vector<void*> entry(ENTRIES, nullptr); // the model: the block of each entry
  std::vector<void*> released, untracked;
  // The fixed start value gives the same sequence of steps on each run, and the unsigned
  // arithmetic wraps by definition.
  uint32_t x = 12345;
  for (int step = 0; step < 4000; ++step) {
    x = x * 1103515245u + 12345u;
    // Remainders 0 to 2 of 5 take a block and 3 or 4 release one, so the table tends to fill up
    // and the untracked path gets its turn.
    const bool take = (x >> 16) % 5 < 3;
    if (take) {
      int32_t lowest = 0;
      while (lowest < ENTRIES && entry[lowest]) ++lowest;
      void* p = m_alloc_debug(1 + (x >> 8) % 200, lowest < ENTRIES ? kTags[lowest] : "e:untracked");
      ASSERT_NE(p, nullptr);
      if (lowest < ENTRIES) {
        entry[lowest] = p;
      } else {
        EXPECT_EQ(m_is_valid(p), 0);
        untracked.push_back(p);
      }
    } else {
      std::vector<int32_t> used;
      for (int32_t i = 0; i < ENTRIES; ++i)
        if (entry[i]) used.push_back(i);
      if (used.empty()) continue;
      const int32_t i = used[(x >> 12) % used.size()];
      m_free_debug(entry[i]);
      released.push_back(entry[i]);
      entry[i] = nullptr;
    }
    // After a step the whole model is compared, so a lookup broken by one release shows at once
    // and not at the end of the run.
    int32_t live = 0;
    for (void* p : entry) {
      if (!p) continue;
      ++live;
      ASSERT_EQ(m_is_valid(p), 1);
    }
    ASSERT_EQ(m_GetStats().cur_blocks, live);
  }
  // Addresses of released blocks may have been handed out again; those that were not are unknown.
  for (void* p : released)
    if (std::find(entry.begin(), entry.end(), p) == entry.end()) EXPECT_EQ(m_is_valid(p), 0);
  for (void* p : untracked) std::free(static_cast<uint8_t*>(p) - M_DATA_OFFSET);
  std::vector<std::string> expected;
  for (int32_t i = 0; i < ENTRIES; ++i)
    if (entry[i]) expected.push_back(std::string("-> Pointer not freed:") + kTags[i]);
  host_ClearMessageBoxes();
  m_shutdown();
  std::vector<std::string> got = boxes();
  // The first box holds totals that the model does not follow, so it is dropped before the list is
  // compared.
  ASSERT_FALSE(got.empty()); // the anomaly first
  got.erase(got.begin());
  EXPECT_EQ(got, expected);
}

TEST_F(Mem, SizeBeyondTheCountersFailsAndCountsTheCall) {
  // With the guards the size is 2147483648 + 8 = 2147483656, the number in the message, which is
  // above what the int32_t counters can hold. The call is counted although no block comes of it.
  EXPECT_EQ(m_alloc_debug(0x80000000u, "big:x"), nullptr);
  EXPECT_EQ(m_FindGroup("big:")->calls, 1);
  EXPECT_EQ(m_GetStats().cur_bytes, 0);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Out of Memory Error: Malloc - Failed big:x for 2147483656 bytes"});
}

TEST_F(Mem, ShutdownReportsTheAnomalyAndFreesTheRest) {
  void* a = m_alloc_debug(10, "a:left");
  void* b = m_alloc_debug(20, "b:left");
  void* c = m_alloc_debug(30, "c:freed");
  ASSERT_TRUE(a && b && c);
  m_free_debug(c);
  m_shutdown();
  // The three blocks were alive together, 18 + 28 + 38 = 84 bytes; after the release of c, 18 + 28
  // = 46 remain. The summary comes first, then one box for each block left.
  EXPECT_EQ(boxes(), (std::vector<std::string>{
                         "[*] Memory-Shutdown-Anomaly: [*]\nUsed 3 blocks in 84 bytes.\n\n"
                         "2 block(s) left in 46 bytes.",
                         "-> Pointer not freed:a:left",
                         "-> Pointer not freed:b:left",
                     }));
  const tp_m_stats s = m_GetStats();
  // The OR is 0 only if each of the values is 0.
  EXPECT_EQ(s.table_size | s.cur_bytes | s.cur_blocks | s.max_bytes | s.max_blocks, 0);
  EXPECT_EQ(m_FindGroup("a:"), nullptr);
  EXPECT_EQ(m_FindGroup("_main_:")->calls, 0);
  EXPECT_EQ(m_is_valid(a), 0);

  host_ClearMessageBoxes();
  m_init(8);
  // With nothing left over the shutdown is silent, and so is a second one without a table.
  m_free_debug(m_alloc_debug(4, "clean:"));
  m_shutdown();
  m_shutdown();
  EXPECT_TRUE(boxes().empty());
}

// m_init over a live table drops the old records without a message, unlike m_shutdown, which
// reports the blocks left.
TEST_F(Mem, InitAgainStartsFromNothing) {
  m_alloc_debug(10, "old:block");
  m_init(16);
  EXPECT_TRUE(boxes().empty());
  const tp_m_stats s = m_GetStats();
  EXPECT_EQ(s.table_size, 16);
  EXPECT_EQ(s.cur_blocks | s.max_blocks | s.cur_bytes, 0);
  EXPECT_EQ(m_FindGroup("old:"), nullptr);
}

// Pools.

uint8_t* bytes(void* p) { return static_cast<uint8_t*>(p); }

TEST_F(Mem, PoolChainsBlocksNewestFirstAndReleasesEmptyOnes) {
  tp_m_pool* head = nullptr;
  void* a = m_pool_alloc(&head, 10, 2);
  void* b = m_pool_alloc(&head, 10, 2);
  ASSERT_TRUE(a && b);
  tp_m_pool* first = head;
  EXPECT_EQ(first->used, 2);
  EXPECT_EQ(first->capacity, 2);
  EXPECT_EQ(first->stride % 8, 0);
  EXPECT_EQ(first->next, nullptr);
  // The first pool block is full with 2 elements, so a new one is put in front of it and head
  // changes. This is why the calls take the address of head.
  void* c = m_pool_alloc(&head, 10, 2);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(head, first);
  EXPECT_EQ(head->next, first);
  EXPECT_EQ(head->used, 1);
  EXPECT_EQ(group_blocks("m:"), 2);
  for (void* e : {a, b, c}) EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % 8, 0u);

  m_pool_free(&head, c);  // the newer block empties and goes at once
  EXPECT_EQ(head, first);
  EXPECT_EQ(group_blocks("m:"), 1);
  m_pool_free(&head, c);  // its block is gone: nothing happens

  // Fills the element with a pattern first, so the zeros found after it is taken again must come
  // from m_pool_alloc.
  std::memset(a, 0xAB, 10);
  m_pool_free(&head, a);
  // The second release of the same element is ignored; counted, it would have emptied the block
  // while b is still in use.
  m_pool_free(&head, a);
  EXPECT_EQ(head->used, 1);
  void* again = m_pool_alloc(&head, 10, 2);  // lowest free element, zeroed
  EXPECT_EQ(again, a);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes(again)[i], 0);

  m_pool_free(&head, a);
  m_pool_free(&head, b);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(group_blocks("m:"), 0);
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
}

TEST_F(Mem, PoolBlocksServeOnlyTheirOwnStride) {
  tp_m_pool* head = nullptr;
  void* a = m_pool_alloc(&head, 4, 4);
  void* b = m_pool_alloc(&head, 12, 4);  // other stride: a block of its own
  void* c = m_pool_alloc(&head, 7, 4);   // rounds to a's stride
  EXPECT_EQ(group_blocks("m:"), 2);
  // The newest block is the one of the 12-byte request. c passes over it, though it has room, and
  // joins a in the older block with the matching stride.
  EXPECT_EQ(head->used, 1);
  EXPECT_EQ(head->next->used, 2);
  EXPECT_EQ(bytes(c) - bytes(a), head->next->stride);
  m_pool_free(&head, b);
  EXPECT_EQ(group_blocks("m:"), 1);
  m_pool_free_all(&head);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
}

TEST_F(Mem, PoolIterationVisitsChainOrderAndSurvivesReleases) {
  tp_m_pool* head = nullptr;
  std::vector<void*> elements;
  // Elements 0 to 2 fill the oldest block, 3 to 5 the next, and 6 stands alone in the newest.
  // Without 1 and 4 the walk gives 6, then 3 and 5, then 0 and 2.
  for (int i = 0; i < 7; ++i) elements.push_back(m_pool_alloc(&head, 16, 3));  // blocks of 1, 3, 3
  m_pool_free(&head, elements[1]);  // holes in the oldest block
  m_pool_free(&head, elements[4]);
  // Newest block first, index order within a block.
  const std::vector<void*> want = {elements[6], elements[3], elements[5], elements[0], elements[2]};
  std::vector<void*> seen;
  tp_m_pooliter it;
  for (void* e = m_pool_first(head, &it); e; e = m_pool_next(&it)) seen.push_back(e);
  EXPECT_EQ(seen, want);

  seen.clear();
  // Releasing the current element may release its whole block, as happens at once with element 6,
  // and m_pool_next must still find the way to the next block.
  for (void* e = m_pool_first(head, &it); e; e = m_pool_next(&it)) {
    seen.push_back(e);
    m_pool_free(&head, e);
  }
  EXPECT_EQ(seen, want);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
  EXPECT_EQ(m_pool_first(nullptr, &it), nullptr);
}

TEST_F(Mem, PoolRefusesBadRequestsAndForeignElements) {
  tp_m_pool* head = nullptr;
  EXPECT_EQ(m_pool_alloc(nullptr, 8, 4), nullptr);
  EXPECT_EQ(m_pool_alloc(&head, 0, 4), nullptr);
  EXPECT_EQ(m_pool_alloc(&head, 8, 0), nullptr);
  EXPECT_EQ(m_pool_alloc(&head, 8, -1), nullptr);
  // 0x10000000 times 16 is 2 to the power of 32, which wraps to 0 in 32 bits, so the size has to
  // be checked before it is used.
  EXPECT_EQ(m_pool_alloc(&head, 0x10000000u, 16), nullptr);  // beyond the counters
  EXPECT_EQ(head, nullptr);

  void* a = m_pool_alloc(&head, 8, 4);
  int on_stack = 0;
  m_pool_free(&head, &on_stack);
  m_pool_free(&head, bytes(a) + 4);  // inside an element, not at its start
  m_pool_free(&head, bytes(a) + head->stride);  // a free element
  m_pool_free(nullptr, a);
  EXPECT_EQ(head->used, 1);
  m_pool_free_all(&head);
  m_pool_free_all(&head);
  m_pool_free_all(nullptr);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(m_GetStats().cur_blocks, 0);
}

// Call tracker.

TEST_F(Mem, TrackerStartupResults) {
  struct Case {
    uint32_t entries;
    int result;
  };
  // The order matters. The count is taken from its low 16 bits, so 65536 and 0x30000 are 0 and
  // refused like 0. The first 128 starts the tracker, and starting it again gives -2 whatever the
  // count.
  const Case cases[] = {{0, -1}, {65536, -1}, {0x30000, -1}, {128, 0}, {128, -2}, {5, -2}};
  for (const Case& c : cases) EXPECT_EQ(tr_startup(c.entries), c.result) << c.entries;

  int32_t entries = 0, depth = -1;
  const tp_tr_entry* t = tr_GetTable(&entries, &depth);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(entries, 128);
  EXPECT_EQ(depth, 0);
  const auto* raw = reinterpret_cast<const uint8_t*>(t);
  // Looks at the first and last entry of 132 bytes: 14 bytes of marker, zeros up to offset 115,
  // and 16 bytes of marker from 116 to the end.
  for (int i : {0, 127}) {
    const uint8_t* e = raw + i * 132;
    EXPECT_EQ(std::memcmp(e, "*bRaIn DeaD%&", 14), 0);
    EXPECT_EQ(std::memcmp(e + 116, "%aRscH Ab :-)\0\0", 16), 0);
    for (int k = 14; k < 116; ++k) ASSERT_EQ(e[k], 0);
  }
  EXPECT_EQ(group_bytes("_main_:"), 128 * 132 + 8);

  tr_shutdown();
  EXPECT_EQ(tr_GetTable(&entries, nullptr), nullptr);
  EXPECT_EQ(entries, 0);
  EXPECT_EQ(group_bytes("_main_:"), 0);
  tr_shutdown();  // not started: left alone

  // 65539 keeps 3 in its low 16 bits, so the table has three entries.
  EXPECT_EQ(tr_startup(65536 + 3), 0);  // the count is a 16-bit word
  tr_GetTable(&entries, nullptr);
  EXPECT_EQ(entries, 3);
  tr_shutdown();

  m_shutdown();
  EXPECT_EQ(tr_startup(128), -3);  // no allocator
  tr_shutdown();
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Mem, ShutdownOfTheAllocatorTakesTheTrackerTable) {
  ASSERT_EQ(tr_startup(128), 0);
  m_shutdown();
  EXPECT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes().back(), "-> Pointer not freed:tr_startup");
  // The tracker must forget a table that went with the allocator. The start below then gives 0,
  // where a table still held would give -2.
  EXPECT_EQ(tr_GetTable(nullptr, nullptr), nullptr);
  tr_shutdown();
  m_init(64);
  EXPECT_EQ(tr_startup(128), 0);
}

}  // namespace
