// Octree colour quantiser. Each call allocates the six levels of the tree, the heap and the
// mapping tables, and frees them before it returns; only the palette stays. All integer.
#include "display/oct.h"

#include <cstring>

#include "platform/mem.h"

// Reduces a picture of byte triples to a small palette and one index per pixel. oct_Quantise
// drives it: count_cells fills the tree and a min-heap, reduce folds the lightest nodes upward,
// number_palette turns the surviving nodes into averaged entries, and map_plain or map_diffused
// picks an entry for each pixel. The palette must be complete before mapping, because nearest
// searches the palette and not the tree. Palette, entry count and lookup tables are shared
// globals, so two calls must not run at once.
uint8_t oct_Palette[3][OCT_MAX_COLOURS];
int32_t oct_PaletteUsed = 0;

namespace {

constexpr int32_t LEAF = OCT_LEVELS - 1;
constexpr int32_t FAR_AWAY = 200000; // above any sum of three squared differences
constexpr uint16_t NO_ENTRY = 0xFFFF;

// Names a tree node. The children of number n are n * 8 ... n * 8 + 7 one level down, so the
// parent is number >> 3.
struct HeapEntry {
  int32_t level;
  int32_t number;
};

// Cell bits of each channel (bit 7 ... 3 of channel ch at 14 - ch, 11 - ch, ... 2 - ch), and the
// squares of the differences -255 ... 255. Built on the first call.
uint16_t spread[3][256];
int32_t squares[511];
bool tables_built = false;

void build_tables() {
  if (tables_built) return;
  for (int32_t ch = 0; ch < 3; ch++)
    for (int32_t v = 0; v < 256; v++) {
      uint16_t bits = 0;
      // Interleaving puts one bit of each channel into every group of three, so each group is the
      // child number at one level and shifting a cell right by 3 gives its parent.
      for (int32_t b = 0; b < 5; b++)
        if (v & (0x80 >> b)) bits = uint16_t(bits | (1u << (14 - ch - 3 * b)));
      spread[ch][v] = bits;
    }
  for (int32_t d = -255; d <= 255; d++) squares[d + 255] = d * d;
  tables_built = true;
}

uint32_t cell_of(const uint8_t* p) { return uint32_t(spread[0][p[0]] | spread[1][p[1]] | spread[2][p[2]]); }

// The channel value at the middle of a cell: its five bits followed by 100.
int32_t cell_centre(uint32_t cell, int32_t ch) {
  int32_t v = 0;
  for (int32_t b = 0; b < 5; b++) v = (v << 1) | int32_t((cell >> (14 - ch - 3 * b)) & 1u);
  // The centre stands for all eight values of the step: 200 has top bits 25, giving 25 * 8 + 4 =
  // 204.
  return (v << 3) | 4;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// One call's work: the levels of the tree and the heap.
struct Tree {
  oct_Node* level[OCT_LEVELS];
  HeapEntry* heap; // 1-based
  int32_t size;

  oct_Node& node(const HeapEntry& e) { return level[e.level][e.number]; }
  uint32_t weight(int32_t k) { return node(heap[k]).weight; }

  // Restores the min-heap below k. It only moves entries down, so the entry placed at k must not
  // be lighter than the one it replaced.
  void sift_down(int32_t k) {
    HeapEntry moving = heap[k];
    uint32_t w = node(moving).weight;
    while (k <= size / 2) {
      int32_t c = 2 * k;
      if (c + 1 <= size && weight(c + 1) < weight(c)) c++;
      if (!(weight(c) < w)) break;
      heap[k] = heap[c];
      k = c;
    }
    heap[k] = moving;
  }
};

// Nearest used palette entry of a colour, measured from the colour's cell centre; the first
// of equal entries wins.
int32_t nearest(int32_t c0, int32_t c1, int32_t c2) {
  int32_t x0 = (c0 & ~7) + 4, x1 = (c1 & ~7) + 4, x2 = (c2 & ~7) + 4;
  int32_t best = FAR_AWAY, found = 0;
  for (int32_t i = 0; i < oct_PaletteUsed; i++) {
    int32_t d = squares[x0 - oct_Palette[0][i] + 255] + squares[x1 - oct_Palette[1][i] + 255] +
                squares[x2 - oct_Palette[2][i] + 255];
    if (d < best) best = d, found = i;
  }
  return found;
}

// Depth first, highest child first, the node after its children.
void number_palette(Tree& t, int32_t lv, int32_t n) {
  oct_Node& node = t.level[lv][n];
  if (lv < LEAF)
    for (int32_t c = 7; c >= 0; c--)
      if (node.child_mask & (1u << c)) number_palette(t, lv + 1, n * 8 + c);
  // A node can hold colours of its own while some children survive, so it may get an entry besides
  // theirs.
  if (!node.count || oct_PaletteUsed >= OCT_MAX_COLOURS) return;
  int32_t i = oct_PaletteUsed++;
  node.palette_index = uint8_t(i);
  // Half the count is added to round to nearest: two pixels at 204 and one at 212 give (620 + 1) /
  // 3 = 207.
  for (int32_t ch = 0; ch < 3; ch++) oct_Palette[ch][i] = uint8_t((node.sum[ch] + node.count / 2) / node.count);
}

// Adds to counts, weights and masks without clearing them, so the node blocks must come zeroed
// from the allocator.
void count_cells(Tree& t, const uint8_t* pixels, int64_t n) {
  oct_Node* leaves = t.level[LEAF];
  for (int64_t i = 0; i < n; i++) leaves[cell_of(pixels + 3 * i)].count++;
  t.size = 0;
  for (uint32_t cell = 0; cell < uint32_t(OCT_CELLS); cell++) {
    oct_Node& leaf = leaves[cell];
    uint32_t a = leaf.count;
    if (!a) continue;
    leaf.weight = a;
    for (int32_t ch = 0; ch < 3; ch++) leaf.sum[ch] = uint64_t(a) * uint64_t(cell_centre(cell, ch));
    t.heap[++t.size] = HeapEntry{LEAF, int32_t(cell)};
    // Every ancestor gets its full subtree weight now. Later folds leave weights alone, so heap
    // keys never change while queued.
    for (int32_t lv = LEAF - 1; lv >= 0; lv--) {
      oct_Node& up = t.level[lv][cell >> (3 * (LEAF - lv))];
      up.weight += a;
      up.child_mask = uint8_t(up.child_mask | (1u << ((cell >> (3 * (LEAF - lv - 1))) & 7u)));
    }
  }
  for (int32_t k = t.size; k >= 1; k--) t.sift_down(k);
}

void reduce(Tree& t, int32_t colours) {
  while (t.size > colours) {
    HeapEntry top = t.heap[1];
    if (top.level == 0) break; // the root absorbs everything; nothing above it
    oct_Node& node = t.node(top);
    HeapEntry up = {top.level - 1, top.number >> 3};
    oct_Node& parent = t.node(up);
    // A parent with a count is already queued, so the child's slot is dropped and the colours fall
    // by one. Otherwise the parent takes the slot and the number stays. A parent outweighs any
    // child still queued beside it, so it cannot fold first.
    if (parent.count) {
      t.heap[1] = t.heap[t.size];
      t.size--;
    } else {
      t.heap[1] = up;
    }
    parent.count += node.count;
    for (int32_t ch = 0; ch < 3; ch++) parent.sum[ch] += node.sum[ch];
    // The folded node keeps its count; only the cleared bit stops number_palette from giving it an
    // entry.
    parent.child_mask = uint8_t(parent.child_mask & ~(1u << (top.number & 7)));
    t.sift_down(1);
  }
}

bool map_plain(Tree& t, const uint8_t* pixels, uint8_t* indices, int64_t n) {
  auto* table = static_cast<uint8_t*>(m_alloc_debug(OCT_CELLS, "!oct:oct_Quantise:map"));
  if (!table) return false;
  const oct_Node* leaves = t.level[LEAF];
  // Only occupied cells are searched, and no pixel can look up another, so the remaining table
  // bytes are never read.
  for (uint32_t cell = 0; cell < uint32_t(OCT_CELLS); cell++)
    if (leaves[cell].count)
      table[cell] = uint8_t(nearest(cell_centre(cell, 0), cell_centre(cell, 1), cell_centre(cell, 2)));
  for (int64_t i = 0; i < n; i++) indices[i] = table[cell_of(pixels + 3 * i)];
  m_free_debug(table);
  return true;
}

// Floyd-Steinberg, serpentine; errors in sixteenths, clamped per step.
bool map_diffused(const uint8_t* pixels, uint8_t* indices, int32_t w, int32_t h) {
  // One spare pixel at each end lets errors spill past the row's edges without bounds checks,
  // hence the x + 1 offset below.
  const int32_t row_entries = (w + 2) * 3;
  auto* rows = static_cast<int16_t*>(m_alloc_debug(uint32_t(2 * row_entries) * sizeof(int16_t), "!oct:oct_Quantise:rows"));
  auto* cache = static_cast<uint16_t*>(m_alloc_debug(OCT_CELLS * sizeof(uint16_t), "!oct:oct_Quantise:cache"));
  if (!rows || !cache) {
    m_free_debug(rows);
    m_free_debug(cache);
    return false;
  }
  for (int32_t i = 0; i < OCT_CELLS; i++) cache[i] = NO_ENTRY;
  int16_t* cur = rows;
  int16_t* next = rows + row_entries;
  for (int32_t y = 0; y < h; y++) {
    // After the swap this row still holds errors already used, so it is cleared before new ones
    // are added.
    memset(next, 0, size_t(row_entries) * sizeof(int16_t));
    const int32_t dir = (y % 2 == 0) ? 1 : -1;
    for (int32_t i = 0; i < w; i++) {
      const int32_t x = dir > 0 ? i : w - 1 - i;
      const int64_t at = int64_t(y) * w + x;
      const uint8_t* p = pixels + 3 * at;
      const int32_t e = (x + 1) * 3;
      int32_t v[3];
      // Adding 8 rounds the sixteenths: an error of 20 passed ahead is stored as 140 and returns
      // as 148 >> 4 = 9.
      for (int32_t ch = 0; ch < 3; ch++) v[ch] = clamp(p[ch] + ((cur[e + ch] + 8) >> 4), 0, 255);
      const int32_t key = ((v[0] >> 3) << 10) | ((v[1] >> 3) << 5) | (v[2] >> 3);
      // Caching by five bits per channel is exact, since nearest ignores the lower three bits.
      if (cache[key] == NO_ENTRY) cache[key] = uint16_t(nearest(v[0], v[1], v[2]));
      const int32_t index = cache[key];
      indices[at] = uint8_t(index);
      for (int32_t ch = 0; ch < 3; ch++) {
        const int32_t err = clamp(v[ch] - oct_Palette[ch][index], -OCT_ERROR_LIMIT, OCT_ERROR_LIMIT);
        // The shares 7, 3, 5 and 1 add up to 16. With errors limited to 20, an entry stays within
        // 320 either way and fits 16 bits. Multiplying by dir mirrors the pattern on right-to-left
        // rows.
        cur[e + dir * 3 + ch] = int16_t(cur[e + dir * 3 + ch] + 7 * err);
        next[e - dir * 3 + ch] = int16_t(next[e - dir * 3 + ch] + 3 * err);
        next[e + ch] = int16_t(next[e + ch] + 5 * err);
        next[e + dir * 3 + ch] = int16_t(next[e + dir * 3 + ch] + err);
      }
    }
    int16_t* done = cur;
    cur = next;
    next = done;
  }
  m_free_debug(rows);
  m_free_debug(cache);
  return true;
}

void free_tree(Tree& t) {
  for (oct_Node*& lv : t.level) {
    m_free_debug(lv);
    lv = nullptr;
  }
  m_free_debug(t.heap);
  t.heap = nullptr;
}

} // namespace

void oct_Reset() {
  memset(oct_Palette, 0, sizeof oct_Palette);
  oct_PaletteUsed = 0;
}

int32_t oct_Quantise(const uint8_t* pixels, uint8_t* indices, int32_t width, int32_t height, int32_t colours,
                     int32_t diffuse, uint8_t* palette) {
  if (!pixels || !indices || width <= 0 || height <= 0) return 0;
  const int64_t n = int64_t(width) * height;
  if (n > OCT_MAX_PIXELS) return 0;
  colours = clamp(colours, 1, OCT_MAX_COLOURS);
  build_tables();

  Tree t = {};
  bool ok = true;
  uint32_t nodes = 1;
  // Level sizes run 1, 8, 64 ... 32768; the first failed allocation ends the loop.
  for (int32_t lv = 0; lv < OCT_LEVELS && ok; lv++, nodes *= 8) {
    t.level[lv] = static_cast<oct_Node*>(m_alloc_debug(nodes * uint32_t(sizeof(oct_Node)), "!oct:oct_Quantise:level"));
    ok = t.level[lv] != nullptr;
  }
  if (ok) {
    t.heap = static_cast<HeapEntry*>(m_alloc_debug((OCT_CELLS + 1) * sizeof(HeapEntry), "!oct:oct_Quantise:heap"));
    ok = t.heap != nullptr;
  }
  if (ok) {
    count_cells(t, pixels, n);
    reduce(t, colours);
    // number_palette appends, so the count restarts here. If mapping then fails, the shared
    // palette has already changed, though the caller's copy is not written.
    oct_PaletteUsed = 0;
    number_palette(t, 0, 0);
    ok = diffuse ? map_diffused(pixels, indices, width, height) : map_plain(t, pixels, indices, n);
  }
  free_tree(t);
  if (ok && palette) memcpy(palette, oct_Palette, OCT_PALETTE_BYTES);
  return ok ? 1 : 0;
}
