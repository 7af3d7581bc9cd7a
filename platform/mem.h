// Tagged memory allocator with guard words and usage groups, element pools, and the
// call tracker's table. Every allocation of the game goes through m_alloc_debug.
#pragma once
#include <cstdint>

void m_init(int32_t entries);
void* m_alloc_debug(uint32_t size, const char* tag); // zeroed, or null
void m_free_debug(void* data);
int m_is_valid(const void* data); // 1 for null or a live block's data pointer
void m_shutdown();

// Element pools: a chain of blocks, newest first; the owner keeps the head.
struct tp_m_pool;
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
int tr_startup(uint32_t entries); // 0, or -1 bad size, -2 started, -3 no memory
void tr_shutdown();
