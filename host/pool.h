// A table of records (each with an in_use field) that grows in chunks up to a fixed capacity.
// Records never move, so pointers into the table stay valid until it is cleared, and a pointer
// handed back by a caller is checked against the chunks before it is read.
#pragma once
#include <cstdint>
#include <new>

template <typename T, int32_t CHUNK, int32_t CHUNKS> class host_Pool {
 public:
  static constexpr int32_t CAPACITY = CHUNK * CHUNKS;

  host_Pool() = default;
  host_Pool(const host_Pool&) = delete;
  host_Pool& operator=(const host_Pool&) = delete;
  ~host_Pool() { clear(); }

  // True when p points at a record of the table that is in use.
  bool live(const T* p) const {
    if (!p) return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (int32_t i = 0; i < chunks_; i++) {
      const uintptr_t lo = reinterpret_cast<uintptr_t>(chunk_[i]);
      if (a >= lo && a < lo + sizeof(T) * CHUNK) return (a - lo) % sizeof(T) == 0 && p->in_use;
    }
    return false;
  }

  // A record not in use (the caller fills it); a new chunk when every record is taken; null
  // when the table is full or the memory is missing.
  T* take() {
    const int32_t n = chunks_ * CHUNK;
    for (int32_t k = 0; k < n; k++) {
      const int32_t i = (hint_ + k) % n;
      T& r = at(i);
      if (!r.in_use) {
        hint_ = i + 1;
        return &r;
      }
    }
    if (chunks_ == CHUNKS) return nullptr;
    T* c = new (std::nothrow) T[CHUNK]();
    if (!c) return nullptr;
    chunk_[chunks_++] = c;
    hint_ = n + 1;
    return c;
  }

  // Frees every chunk; the records must have been released.
  void clear() {
    for (int32_t i = 0; i < chunks_; i++) delete[] chunk_[i];
    chunks_ = 0;
    hint_ = 0;
  }

  class iterator {
   public:
    iterator(host_Pool* pool, int32_t i) : pool_(pool), i_(i) {}
    T& operator*() const { return pool_->at(i_); }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return i_ != o.i_; }

   private:
    host_Pool* pool_;
    int32_t i_;
  };
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, chunks_ * CHUNK); }

 private:
  T& at(int32_t i) { return chunk_[i / CHUNK][i % CHUNK]; }

  T* chunk_[CHUNKS] = {};
  int32_t chunks_ = 0;
  int32_t hint_ = 0;
};
