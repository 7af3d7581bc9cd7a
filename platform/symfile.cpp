// Encoding and decoding of the symbol file; the one copy both the writer tool and the crash
// report use.
#include "platform/symfile.h"

#include <cstring>

namespace {

// Shifting byte by byte gives the little-endian layout on any host and needs no alignment: entry 1
// begins at file offset 36, so its 64-bit start is not 8-byte aligned.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

// Keeping these bytes plain lets sym_Decode turn away a wrong magic or version before it has
// changed the buffer.
constexpr size_t kPlainPrefix = 8; // magic and version stay readable
constexpr uint32_t kSeed = 0x5EB0B1A5u;

} // namespace

size_t sym_FileSize(uint32_t count, uint32_t names_size) {
  return SYM_HEADER_SIZE + size_t(count) * SYM_ENTRY_SIZE + names_size;
}

void sym_PutHeader(uint8_t* file, uint32_t count, uint32_t names_size) {
  put32(file, SYM_MAGIC);
  file[4] = uint8_t(SYM_VERSION);
  file[5] = uint8_t(SYM_VERSION >> 8);
  file[6] = file[7] = 0;
  put32(file + 8, count);
  put32(file + 12, names_size);
}

// The entry goes in unchecked: index must be below the header's count, and starts must ascend with
// index or sym_Decode refuses the file.
void sym_PutEntry(uint8_t* file, uint32_t index, const sym_Entry& e) {
  uint8_t* p = file + SYM_HEADER_SIZE + size_t(index) * SYM_ENTRY_SIZE;
  put64(p, e.start);
  put32(p + 8, e.size);
  put32(p + 12, e.name);
  put32(p + 16, e.name2);
}

uint8_t* sym_NamesArea(uint8_t* file, uint32_t count) {
  return file + SYM_HEADER_SIZE + size_t(count) * SYM_ENTRY_SIZE;
}

// A byte stream of a linear congruential generator, xored over everything but the prefix;
// applying it twice gives the plain bytes back.
void sym_Scramble(uint8_t* file, size_t size) {
  uint32_t state = kSeed;
  for (size_t i = kPlainPrefix; i < size; ++i) {
    // The sequence restarts from kSeed on each call, so the whole file must go through in one
    // call; scrambling it in pieces would give different bytes.
    state = state * 1103515245u + 12345u;
    file[i] ^= uint8_t(state >> 16);
  }
}

// Works in place: once the magic and version match, the buffer stays unscrambled even on failure,
// so a second call on it would scramble it again. out is written only on success, and its pointers
// last as long as the buffer.
bool sym_Decode(uint8_t* file, size_t size, sym_Table* out) {
  if (size < SYM_HEADER_SIZE) return false;
  if (get32(file) != SYM_MAGIC || (file[4] | file[5] << 8) != SYM_VERSION) return false;
  sym_Scramble(file, size);
  uint32_t count = get32(file + 8);
  uint32_t names_size = get32(file + 12);
  if (count > SYM_MAX_ENTRIES || names_size > SYM_MAX_NAMES) return false;
  if (sym_FileSize(count, names_size) != size) return false;
  const char* names = reinterpret_cast<const char*>(sym_NamesArea(file, count));
  // With a final NUL, a string starting at any offset below names_size ends inside the names.
  if (names_size == 0 || names[names_size - 1] != 0) return false;
  sym_Table t{file + SYM_HEADER_SIZE, names, count, names_size};
  uint64_t last_end = 0;
  for (uint32_t i = 0; i < count; ++i) {
    sym_Entry e = sym_GetEntry(t, i);
    if (e.name >= names_size) return false;
    if (e.name2 != SYM_NO_NAME && e.name2 >= names_size) return false;
    // Adjacent ranges pass, since start may equal last_end; the second test catches a 64-bit wrap
    // of the end.
    if (e.start < last_end || e.start + e.size < e.start) return false; // sorted, no overlap
    last_end = e.start + e.size;
  }
  *out = t;
  return true;
}

sym_Entry sym_GetEntry(const sym_Table& t, uint32_t index) {
  const uint8_t* p = t.entries + size_t(index) * SYM_ENTRY_SIZE;
  return sym_Entry{get64(p), get32(p + 8), get32(p + 12), get32(p + 16)};
}

bool sym_Find(const sym_Table& t, uint64_t offset, sym_Entry* out) {
  uint32_t lo = 0, hi = t.count; // first entry whose start is above offset
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (sym_GetEntry(t, mid).start <= offset) lo = mid + 1;
    else hi = mid;
  }
  // Zero means an empty table or an offset below the first start.
  if (lo == 0) return false;
  sym_Entry e = sym_GetEntry(t, lo - 1);
  // Offsets in a gap miss: for start 0x100 and size 0x20, 0x11F matches and 0x120 does not.
  if (offset - e.start >= e.size) return false;
  *out = e;
  return true;
}

// Matches brackets backwards from the last ')', so "operator()(int)" splits at 10, not at the
// first '('.
size_t sym_SplitName(const char* demangled) {
  size_t n = strlen(demangled);
  size_t end = n;
  // Trailing qualifiers after the list (" const", " &", " volatile", " &&").
  while (end > 0 && demangled[end - 1] != ')') {
    char c = demangled[end - 1];
    bool qualifier = (c >= 'a' && c <= 'z') || c == ' ' || c == '&';
    // Text such as "::Bar" after the last ')' means it closes no trailing list, so the whole
    // string is the name.
    if (!qualifier) return n;
    --end;
  }
  if (end == 0) return n;
  int depth = 0;
  for (size_t i = end; i-- > 0;) {
    if (demangled[i] == ')') ++depth;
    else if (demangled[i] == '(' && --depth == 0) return i == 0 ? n : i;
  }
  return n;
}
