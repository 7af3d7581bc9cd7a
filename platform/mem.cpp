// Tagged memory. Every block of the game comes from m_alloc_debug: zero-filled, bracketed by
// guard words, recorded in one fixed tracking table and counted in the group its tag names.
// The raw block is M_DATA_OFFSET + size + 4 bytes so that the data sits at a 16-byte boundary;
// the counters still count size + 8 (the data and its two guards). Pools and the call
// tracker's table are ordinary tagged blocks. Main thread only, no locks.
#include "platform/mem.h"

#include "platform/err.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct tp_m_block {
  tp_m_group* group;
  const char* tag; // the caller's text, not copied
  uint8_t* block;  // the raw heap block; null marks a free entry
  int32_t size;
};

static_assert(alignof(std::max_align_t) >= M_DATA_OFFSET, "the C heap must give 16-byte blocks");

constexpr char MAIN_GROUP[] = "_main_:";
constexpr uint32_t GUARD_SIZE = sizeof(uint32_t);
// Largest size whose count (size + 8) still fits the signed 32-bit counters.
constexpr uint32_t MAX_SIZE = INT32_MAX - M_BLOCK_EXTRA;

bool started = false;
tp_m_block* table = nullptr;
tp_m_stats stats{};

// The entries' index, so that neither a free nor the search for a free entry walks the table:
// an open-addressed hash from a block's data address to its entry, and the free entries
// below `fresh` in a min-heap (every entry from `fresh` on is free), so that an allocation
// still takes the lowest free entry.
constexpr int32_t NO_ENTRY = -1;
int32_t* slots = nullptr; // hash slots: an entry, or NO_ENTRY
uint32_t slot_mask = 0;
int32_t* free_heap = nullptr;
int32_t free_count = 0;
int32_t fresh = 0;
tp_m_group main_group{};

tp_tr_entry* tr_start = nullptr;
tp_tr_entry* tr_end = nullptr;
tp_tr_entry* tr_top = nullptr;

const char* tag_text(const char* tag) { return tag ? tag : ""; }

void raise_to(int32_t& highest, int32_t value) {
  if (value > highest) highest = value;
}

void reset_groups() {
  tp_m_group* g = main_group.next;
  while (g) {
    tp_m_group* next = g->next;
    std::free(g);
    g = next;
  }
  main_group = tp_m_group{};
  std::memcpy(main_group.name, MAIN_GROUP, sizeof MAIN_GROUP);
}

// Frees every block still tracked and the table itself; the tracker's table goes with them.
void drop_table(bool report) {
  if (table) {
    for (int32_t i = 0; i < stats.table_size; ++i) {
      tp_m_block& e = table[i];
      if (!e.block) continue;
      if (report) err_Messagef("-> Pointer not freed:%s", tag_text(e.tag));
      std::free(e.block);
      e = tp_m_block{};
    }
    std::free(table);
  }
  table = nullptr;
  std::free(slots);
  std::free(free_heap);
  slots = free_heap = nullptr;
  slot_mask = 0;
  free_count = fresh = 0;
  started = false;
  stats = tp_m_stats{};
  reset_groups();
  tr_start = tr_end = tr_top = nullptr;
}

// The group of a tag: its text up to and including the first colon, cut to 15 characters.
tp_m_group* group_for(const char* tag) {
  const char* colon = tag ? std::strchr(tag, ':') : nullptr;
  if (!colon) return &main_group;
  size_t length = static_cast<size_t>(colon - tag) + 1;
  if (length >= static_cast<size_t>(M_GROUP_NAME)) {
    err_Messagef("m_alloc_debug: GroupInformation too long: %s", tag);
    length = M_GROUP_NAME - 1;
  }
  char name[M_GROUP_NAME] = {};
  std::memcpy(name, tag, length);
  tp_m_group* last = nullptr;
  for (tp_m_group* g = &main_group; g; g = g->next) {
    if (std::strcmp(g->name, name) == 0) return g;
    last = g;
  }
  auto* g = static_cast<tp_m_group*>(std::calloc(1, sizeof(tp_m_group)));
  if (!g) return &main_group;
  std::memcpy(g->name, name, sizeof name);
  last->next = g;
  return g;
}

const void* data_of(int32_t entry) { return table[entry].block + M_DATA_OFFSET; }

uint32_t home_slot(const void* data) {
  const uint64_t key = reinterpret_cast<uintptr_t>(data) >> 4;
  return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & slot_mask;
}

// The slot holding data's entry, or the empty slot where it would go.
uint32_t find_slot(const void* data) {
  uint32_t at = home_slot(data);
  while (slots[at] != NO_ENTRY && data_of(slots[at]) != data) at = (at + 1) & slot_mask;
  return at;
}

void index_entry(int32_t entry) { slots[find_slot(data_of(entry))] = entry; }

// Empties a slot, moving later entries of its run back so that every lookup still finds them.
void unindex_slot(uint32_t hole) {
  for (uint32_t at = (hole + 1) & slot_mask; slots[at] != NO_ENTRY; at = (at + 1) & slot_mask) {
    const uint32_t home = home_slot(data_of(slots[at]));
    // The entry may fill the hole when its home is not inside (hole, at].
    if (((at - home) & slot_mask) >= ((at - hole) & slot_mask)) {
      slots[hole] = slots[at];
      hole = at;
    }
  }
  slots[hole] = NO_ENTRY;
}

void push_free(int32_t entry) {
  int32_t i = free_count++;
  while (i > 0 && free_heap[(i - 1) / 2] > entry) {
    free_heap[i] = free_heap[(i - 1) / 2];
    i = (i - 1) / 2;
  }
  free_heap[i] = entry;
}

// The lowest free entry; the caller knows one is free.
int32_t take_free() {
  if (free_count == 0) return fresh++;
  const int32_t lowest = free_heap[0];
  const int32_t last = free_heap[--free_count];
  int32_t i = 0;
  for (;;) {
    int32_t child = 2 * i + 1;
    if (child >= free_count) break;
    if (child + 1 < free_count && free_heap[child + 1] < free_heap[child]) ++child;
    if (free_heap[child] >= last) break;
    free_heap[i] = free_heap[child];
    i = child;
  }
  if (free_count > 0) free_heap[i] = last;
  return lowest;
}

tp_m_block* find_entry(const void* data) {
  if (!table || !data || !slots) return nullptr;
  const int32_t entry = slots[find_slot(data)];
  return entry == NO_ENTRY ? nullptr : &table[entry];
}

uint32_t read_word(const uint8_t* at) {
  uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

void m_init(int32_t entries) {
  drop_table(false);
  if (entries < 0) entries = 0;
  table = static_cast<tp_m_block*>(std::calloc(entries > 0 ? entries : 1, sizeof(tp_m_block)));
  if (!table) return;
  uint64_t slot_count = 2;
  while (slot_count < 2 * uint64_t(entries)) slot_count *= 2; // at most half full
  if (slot_count > UINT32_MAX) slot_count = 0; // no index: the table could not be made either
  slots = slot_count ? static_cast<int32_t*>(std::malloc(size_t(slot_count) * sizeof(int32_t))) : nullptr;
  free_heap = static_cast<int32_t*>(std::malloc((entries > 0 ? size_t(entries) : 1) * sizeof(int32_t)));
  if (!slots || !free_heap) {
    std::free(table);
    std::free(slots);
    std::free(free_heap);
    table = nullptr;
    slots = free_heap = nullptr;
    return;
  }
  for (uint64_t i = 0; i < slot_count; ++i) slots[i] = NO_ENTRY;
  slot_mask = uint32_t(slot_count - 1);
  stats.table_size = entries;
  started = true;
}

void* m_alloc_debug(uint32_t size, const char* tag) {
  if (!started || size == 0) return nullptr;
  tp_m_group* group = group_for(tag);
  group->calls = static_cast<int32_t>(static_cast<uint32_t>(group->calls) + 1u);

  const int32_t counted = static_cast<int32_t>(size <= MAX_SIZE ? size + M_BLOCK_EXTRA : 0);
  uint8_t* raw = nullptr;
  if (size <= MAX_SIZE && stats.cur_bytes <= INT32_MAX - counted)
    raw = static_cast<uint8_t*>(std::calloc(1, M_DATA_OFFSET + size + GUARD_SIZE));
  if (!raw) {
    err_Messagef("Out of Memory Error: Malloc - Failed %s for %lu bytes", tag_text(tag),
                 static_cast<unsigned long>(size) + M_BLOCK_EXTRA);
    return nullptr;
  }
  uint8_t* data = raw + M_DATA_OFFSET;

  // A full table hands the block out untracked: no entry, no counters, no guards.
  if (stats.cur_blocks < stats.table_size) {
    const int32_t i = take_free();
    table[i] = tp_m_block{group, tag, raw, static_cast<int32_t>(size)};
    index_entry(i);
    stats.cur_bytes += counted;
    stats.cur_blocks += 1;
    group->cur_bytes += counted;
    group->cur_blocks += 1;
    raise_to(stats.max_bytes, stats.cur_bytes);
    raise_to(stats.max_blocks, stats.cur_blocks);
    raise_to(group->max_bytes, group->cur_bytes);
    raise_to(group->max_blocks, group->cur_blocks);
    std::memcpy(data - GUARD_SIZE, &M_GUARD, GUARD_SIZE);
    std::memcpy(data + size, &M_GUARD, GUARD_SIZE);
  }
  return data;
}

void m_free_debug(void* data) {
  tp_m_block* e = find_entry(data);
  if (!e) return;  // null, untracked, freed already or foreign
  const uint8_t* bytes = e->block + M_DATA_OFFSET;
  if (read_word(bytes - GUARD_SIZE) != M_GUARD)
    err_Messagef("Memory overwritten (start):\n%s", tag_text(e->tag));
  if (read_word(bytes + e->size) != M_GUARD)
    err_Messagef("Memory overwritten (end):\n%s", tag_text(e->tag));

  const int32_t counted = e->size + M_BLOCK_EXTRA;
  tp_m_group* group = e->group;
  unindex_slot(find_slot(data));
  push_free(int32_t(e - table));
  std::free(e->block);
  *e = tp_m_block{};
  stats.cur_bytes -= counted;
  stats.cur_blocks -= 1;
  group->cur_bytes -= counted;
  group->cur_blocks -= 1;
}

int m_is_valid(const void* data) {
  if (!data) return 1;
  return find_entry(data) ? 1 : 0;
}

void m_shutdown() {
  if (stats.cur_blocks != 0 || stats.cur_bytes != 0)
    err_Messagef("[*] Memory-Shutdown-Anomaly: [*]\nUsed %i blocks in %i bytes.\n\n%i block(s) left in %i bytes.",
                 stats.max_blocks, stats.max_bytes, stats.cur_blocks, stats.cur_bytes);
  drop_table(true);
}

tp_m_stats m_GetStats() { return stats; }

const tp_m_group* m_FindGroup(const char* name) {
  if (!name) return nullptr;
  for (const tp_m_group* g = &main_group; g; g = g->next)
    if (std::strcmp(g->name, name) == 0) return g;
  return nullptr;
}

// Pools. An element is a pointer-sized owner word followed by the caller's data; strides are
// multiples of 8 so that every element's data stays 8-aligned.

namespace {

constexpr uint32_t OWNER_SIZE = sizeof(tp_m_pool*);

uint8_t* elements(tp_m_pool* block) { return reinterpret_cast<uint8_t*>(block) + sizeof(tp_m_pool); }

tp_m_pool* owner_of(const uint8_t* element) {
  tp_m_pool* owner;
  std::memcpy(&owner, element, sizeof owner);
  return owner;
}

void set_owner(uint8_t* element, tp_m_pool* owner) { std::memcpy(element, &owner, sizeof owner); }

tp_m_pool* new_pool_block(const char* tag, int32_t capacity, int32_t stride) {
  const uint64_t bytes = sizeof(tp_m_pool) + static_cast<uint64_t>(capacity) * static_cast<uint64_t>(stride);
  auto* block = static_cast<tp_m_pool*>(m_alloc_debug(static_cast<uint32_t>(bytes), tag));
  if (!block) return nullptr;
  block->capacity = capacity;
  block->stride = stride;
  return block;
}

// Moves the iterator to the block after its current one.
void next_block(tp_m_pooliter* it) {
  it->block = it->block->next;
  it->next = 0;
  it->left = it->block ? it->block->used : 0;
}

}  // namespace

void* m_pool_alloc(tp_m_pool** head, uint32_t size, int32_t per_block) {
  if (!head || size == 0 || per_block <= 0) return nullptr;
  const uint64_t stride = ((static_cast<uint64_t>(size) + 7) & ~uint64_t{7}) + OWNER_SIZE;
  if (sizeof(tp_m_pool) + stride * static_cast<uint64_t>(per_block) > MAX_SIZE) return nullptr;
  const auto stride32 = static_cast<int32_t>(stride);

  tp_m_pool* block = nullptr;
  if (!*head) {
    block = new_pool_block("m:pool_get_free(tp_m_pool)", per_block, stride32);
    if (!block) return nullptr;
    *head = block;
  } else {
    for (tp_m_pool* p = *head; p && !block; p = p->next)
      if (p->used < p->capacity && p->stride == stride32) block = p;
    if (!block) {
      block = new_pool_block("m:pool_alloc(tp_m_pool)", per_block, stride32);
      if (!block) return nullptr;
      block->next = *head;
      *head = block;
    }
  }

  for (int32_t i = 0; i < block->capacity; ++i) {
    uint8_t* element = elements(block) + static_cast<size_t>(i) * block->stride;
    if (owner_of(element)) continue;
    set_owner(element, block);
    block->used += 1;
    std::memset(element + OWNER_SIZE, 0, block->stride - OWNER_SIZE);
    return element + OWNER_SIZE;
  }
  return nullptr;
}

void m_pool_free(tp_m_pool** head, void* element) {
  if (!head || !element) return;
  // The block is found in the chain, not read from the owner word, so that an element of a
  // block released already is never touched.
  const auto at = reinterpret_cast<uintptr_t>(element);
  tp_m_pool* previous = nullptr;
  for (tp_m_pool* block = *head; block; previous = block, block = block->next) {
    const auto first = reinterpret_cast<uintptr_t>(elements(block)) + OWNER_SIZE;
    const uint64_t area = static_cast<uint64_t>(block->capacity) * block->stride;
    if (at < first || at - first >= area) continue;
    if ((at - first) % block->stride != 0) return;
    uint8_t* word = static_cast<uint8_t*>(element) - OWNER_SIZE;
    if (owner_of(word) != block) return;  // free already
    set_owner(word, nullptr);
    block->used -= 1;
    if (block->used == 0) {
      if (previous)
        previous->next = block->next;
      else
        *head = block->next;
      m_free_debug(block);
    }
    return;
  }
}

void* m_pool_first(tp_m_pool* head, tp_m_pooliter* it) {
  if (!it) return nullptr;
  it->block = head;
  it->next = 0;
  it->left = head ? head->used : 0;
  return m_pool_next(it);
}

// Moves on to the next block before handing out a block's last element in use, so that the
// caller may release every element it receives.
void* m_pool_next(tp_m_pooliter* it) {
  if (!it) return nullptr;
  while (it->block) {
    tp_m_pool* block = it->block;
    for (int32_t i = it->next; it->left > 0 && i < block->capacity; ++i) {
      uint8_t* element = elements(block) + static_cast<size_t>(i) * block->stride;
      if (!owner_of(element)) continue;
      it->next = i + 1;
      it->left -= 1;
      if (it->left == 0) next_block(it);
      return element + OWNER_SIZE;
    }
    next_block(it);
  }
  return nullptr;
}

void m_pool_free_all(tp_m_pool** head) {
  if (!head) return;
  tp_m_pool* block = *head;
  while (block) {
    tp_m_pool* next = block->next;
    m_free_debug(block);
    block = next;
  }
  *head = nullptr;
}

// Call tracker.

namespace {
constexpr char TR_SENTINEL_START[] = "*bRaIn DeaD%&";
constexpr char TR_SENTINEL_END[] = "%aRscH Ab :-)";
static_assert(sizeof TR_SENTINEL_START == 14 && sizeof TR_SENTINEL_END == 14);
}  // namespace

int tr_startup(uint32_t entries) {
  // The entry count is a 16-bit word.
  const uint32_t count = entries & 0xFFFFu;
  if (count == 0) return -1;
  if (tr_start) return -2;
  auto* t = static_cast<tp_tr_entry*>(m_alloc_debug(count * sizeof(tp_tr_entry), "tr_startup"));
  if (!t) return -3;
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(t[i].sentinel_start, TR_SENTINEL_START, sizeof TR_SENTINEL_START);
    std::memcpy(t[i].sentinel_end, TR_SENTINEL_END, sizeof TR_SENTINEL_END);
  }
  tr_start = t;
  tr_end = t + count;
  tr_top = t;
  return 0;
}

void tr_shutdown() {
  // Not started, or entries still on the stack: a caller error, left alone.
  if (!tr_start || tr_top > tr_start) return;
  m_free_debug(tr_start);
  tr_start = tr_end = tr_top = nullptr;
}

const tp_tr_entry* tr_GetTable(int32_t* entries, int32_t* depth) {
  if (entries) *entries = tr_start ? static_cast<int32_t>(tr_end - tr_start) : 0;
  if (depth) *depth = tr_start ? static_cast<int32_t>(tr_top - tr_start) : 0;
  return tr_start;
}
