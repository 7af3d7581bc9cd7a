// The symbol file "<program>.dbg" that the crash report names its frames from: the program's
// functions (start offset from the load base, size, name and an optional second name), sorted
// by start, stored scrambled. tools/symfile writes it after every link; err_Start reads it.
//
// Layout (little-endian): header of 16 bytes, then SYM count entries of 20 bytes, then the
// names, each ending in NUL. Everything after the first 8 bytes is scrambled.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t SYM_MAGIC = 0x4D595356; // "VSYM"
constexpr uint16_t SYM_VERSION = 1;
constexpr size_t SYM_HEADER_SIZE = 16;     // magic, version, reserved, count, names size
constexpr size_t SYM_ENTRY_SIZE = 20;      // start (64), size (32), name, second name (32)
constexpr uint32_t SYM_NO_NAME = 0xFFFFFFFFu;
constexpr uint32_t SYM_MAX_ENTRIES = 4u << 20;
constexpr uint32_t SYM_MAX_NAMES = 256u << 20;

struct sym_Entry {
  uint64_t start;
  uint32_t size;
  uint32_t name;  // offset into the names
  uint32_t name2; // SYM_NO_NAME when the function has no second name
};

// A decoded file; points into the buffer that sym_Decode was given.
struct sym_Table {
  const uint8_t* entries;
  const char* names;
  uint32_t count;
  uint32_t names_size;
};

// Writer side: the file's total size, then the header, each entry and the names go into a
// buffer of that size, then sym_Scramble turns it into the file's bytes.
size_t sym_FileSize(uint32_t count, uint32_t names_size);
void sym_PutHeader(uint8_t* file, uint32_t count, uint32_t names_size);
void sym_PutEntry(uint8_t* file, uint32_t index, const sym_Entry& e);
uint8_t* sym_NamesArea(uint8_t* file, uint32_t count);
void sym_Scramble(uint8_t* file, size_t size);

// Reader side: unscrambles the file in place and checks every count, offset and the order;
// false for a file that is not a whole, sound symbol file. Signal-safe after decoding.
bool sym_Decode(uint8_t* file, size_t size, sym_Table* out);
sym_Entry sym_GetEntry(const sym_Table& t, uint32_t index);
// The function whose range holds offset, or false.
bool sym_Find(const sym_Table& t, uint64_t offset, sym_Entry* out);

// Splits a demangled name at its parameter list: returns the length of the name proper;
// the rest (from the '(' on) is the second name. A name without a list is all name.
size_t sym_SplitName(const char* demangled);
