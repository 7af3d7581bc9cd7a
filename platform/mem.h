// Tagged memory allocator with guard words and usage groups, element pools, and the
// call tracker's table. Every allocation of the game goes through m_alloc_debug.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t M_GUARD = 0xDEADBEEF;
// The data of a block lies this far into its raw heap block, so that it stays aligned for any
// type; the start guard is the word just before the data, the end guard right after it.
constexpr uint32_t M_DATA_OFFSET = 16;
// Bytes a block counts beyond the caller's size: the two guard words.
constexpr int32_t M_BLOCK_EXTRA = 8;
// Group names hold at most 15 characters and the terminating zero.
constexpr int M_GROUP_NAME = 16;

// Usage of one group: the tag's text up to and including its first colon.
struct tp_m_group {
  char name[M_GROUP_NAME];
  int32_t cur_bytes;
  int32_t cur_blocks;
  int32_t max_bytes;
  int32_t max_blocks;
  int32_t calls; // m_alloc_debug calls, failed ones included
  tp_m_group* next;
};

// Global counters.
struct tp_m_stats {
  int32_t table_size;
  int32_t cur_bytes;
  int32_t cur_blocks;
  int32_t max_bytes;
  int32_t max_blocks;
};

void m_init(int32_t entries);
void* m_alloc_debug(uint32_t size, const char* tag); // zeroed, or null
void m_free_debug(void* data);
int m_is_valid(const void* data); // 1 for null or a live block's data pointer
void m_shutdown();

tp_m_stats m_GetStats();
const tp_m_group* m_FindGroup(const char* name); // exact name, e.g. "vfs:"; null when unknown

// Element pools: a chain of blocks, newest first; the owner keeps the head.
// Each element is an owner word (its block while in use, null while free) and the caller's data.
struct tp_m_pool {
  int32_t used;
  int32_t capacity;
  int32_t stride; // element size rounded up to 8, plus the owner word
  int32_t reserved;
  tp_m_pool* next;
  // capacity * stride bytes of elements follow
};
static_assert(sizeof(tp_m_pool) == 24);

struct tp_m_pooliter {
  tp_m_pool* block;
  int32_t next;
  int32_t left;
};
void* m_pool_alloc(tp_m_pool** head, uint32_t size, int32_t per_block);
void m_pool_free(tp_m_pool** head, void* element);
void* m_pool_first(tp_m_pool* head, tp_m_pooliter* it);
void* m_pool_next(tp_m_pooliter* it);
void m_pool_free_all(tp_m_pool** head);

// Call tracker.
struct tp_tr_entry {
  char sentinel_start[14]; // "*bRaIn DeaD%&"
  char source[48];
  char function[48];
  uint16_t zero;
  int32_t line;
  char sentinel_end[16]; // "%aRscH Ab :-)"
};
static_assert(sizeof(tp_tr_entry) == 132);
static_assert(offsetof(tp_tr_entry, line) == 112 && offsetof(tp_tr_entry, sentinel_end) == 116);

int tr_startup(uint32_t entries); // 0, or -1 bad size, -2 started, -3 no memory
void tr_shutdown();
// The table, or null when the tracker is not started; entries and depth (entries on the stack)
// are written when not null.
const tp_tr_entry* tr_GetTable(int32_t* entries, int32_t* depth);
