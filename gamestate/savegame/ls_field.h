// The save game's field engine. Every record a section carries is described by one table of
// fields: where the field lies in the record, its width in the file, the first and last file
// version it exists in, what the reader gives it when the file lacks it, and the rule by
// which it is read. One generic writer and one generic reader walk the tables at the version
// `ls_Version` holds, so an older layout is written and read by the same tables. Every value
// is little-endian in the file: through the put and get helpers, or for plain integers on a
// little-endian machine as the record's own bytes.
// Used by the save-game file and its sections; owns the module's write buffer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/vfs.h"

constexpr int32_t LS_VERSION = 65608;          // the layout this build writes
// Layouts of our own past the last one of the game's: a file of an older layout lacks their
// fields, which its reader skips and leaves at their defaults.
constexpr int32_t LS_VERSION_OWN_DESIRE = 65606; // the person's main desire
constexpr int32_t LS_VERSION_OWN_PLAN = 65607;   // the computer person's goal, step and plan
constexpr int32_t LS_VERSION_OWN_MARKET = 65608; // the market goods' hourly counters and supply phase
constexpr int32_t LS_VERSION_LOAD_MIN = 65574; // the oldest file that loads
constexpr int32_t LS_VERSION_HEADER_MIN = 65573; // the oldest header the load list reads
constexpr int32_t LS_ALWAYS = 0;
constexpr int32_t LS_NEVER = 0x7fffffff;

// The version of the file being written or read (see ls_savegame.h).
extern int32_t ls_Version;

enum : uint8_t {
  LS_INT,     // integers (or a float's bits) of 1, 2 or 4 bytes each
  LS_BYTES,   // bytes as they are
  LS_TEXT,    // text: written terminated within its width, read within it and terminated
  LS_DATE,    // a gm_Date as its 14 packed bytes
  LS_BIAS,    // stored as the value minus `value`; the reader adds it back
  LS_STATE4,  // a state from 0 to 4; one above 4 reads as 2
  LS_SKIP,    // in the file only: written as zeros, read and dropped
  LS_SET,     // not in the file: where the version is in range the reader sets `value`
  LS_SQUARE,  // the top-left count x count bytes of a matrix of rows `stride` bytes apart
  LS_VARIANT, // a nested table the record chooses (the class area of a building)
};

enum : uint8_t {
  LS_KEEP = 0x01, // outside its versions the field keeps what it holds
};

struct ls_Field;

// What a variant row stands for in one record: `count` records of a nested table, `stride`
// bytes apart from `base`. The chooser answers false to refuse the record.
struct ls_Nested {
  const ls_Field* fields;
  size_t field_count;
  uint8_t* base;
  uint32_t stride;
  uint32_t count;
};
using ls_VariantProc = bool (*)(uint8_t* record, bool reading, ls_Nested* out);

struct ls_Field {
  const char* name;
  uint32_t offset;   // in the record
  uint32_t size;     // bytes the field takes in the record (all elements)
  uint8_t rule = LS_INT;
  uint8_t width = 1; // bytes per element in the file and in memory
  uint8_t flags = 0;
  uint16_t stride = 0;
  int32_t first = LS_ALWAYS;
  int32_t last = LS_NEVER;
  int32_t value = 0;            // the default, the bias or the constant
  const char* text = nullptr;   // a text's default
  ls_VariantProc variant = nullptr;

  constexpr uint32_t count() const { return width ? size / width : 0; }
  constexpr bool in(int32_t version) const { return version >= first && version <= last; }
  // Modifiers for the tables.
  constexpr ls_Field from(int32_t v) const { ls_Field f = *this; f.first = v; return f; }
  constexpr ls_Field until(int32_t v) const { ls_Field f = *this; f.last = v; return f; }
  constexpr ls_Field def(int32_t v) const { ls_Field f = *this; f.value = v; return f; }
  constexpr ls_Field def_text(const char* t) const { ls_Field f = *this; f.text = t; return f; }
  constexpr ls_Field keep() const { ls_Field f = *this; f.flags |= LS_KEEP; return f; }
};

// Name, offset and size of a record's member; LS_E takes elements i to i + n - 1 of an array.
#define LS_M(Rec, member) #member, uint32_t(offsetof(Rec, member)), uint32_t(sizeof(static_cast<Rec*>(nullptr)->member))
#define LS_E(Rec, member, i, n)                                                                               \
  #member "[" #i "]", uint32_t(offsetof(Rec, member) + (i) * sizeof(static_cast<Rec*>(nullptr)->member[0])), \
      uint32_t((n) * sizeof(static_cast<Rec*>(nullptr)->member[0]))

// Row builders. `width` 0 takes the whole size as one element.
constexpr ls_Field ls_Int(const char* name, uint32_t offset, uint32_t size, uint8_t width = 0) {
  return ls_Field{name, offset, size, LS_INT, uint8_t(width ? width : size)};
}
constexpr ls_Field ls_Bytes(const char* name, uint32_t offset, uint32_t size) {
  return ls_Field{name, offset, size, LS_BYTES, 1};
}
constexpr ls_Field ls_Text(const char* name, uint32_t offset, uint32_t size) {
  return ls_Field{name, offset, size, LS_TEXT, 1};
}
constexpr ls_Field ls_DateField(const char* name, uint32_t offset, uint32_t size) {
  return ls_Field{name, offset, size, LS_DATE, 14};
}
constexpr ls_Field ls_Bias(const char* name, uint32_t offset, uint32_t size, int32_t bias) {
  ls_Field f{name, offset, size, LS_BIAS, uint8_t(size)};
  f.value = bias;
  return f;
}
constexpr ls_Field ls_State4(const char* name, uint32_t offset, uint32_t size) {
  return ls_Field{name, offset, size, LS_STATE4, uint8_t(size)};
}
// A field of the file alone: `bytes` zeros written, as many read and dropped.
constexpr ls_Field ls_Skip(const char* name, uint32_t bytes) { return ls_Field{name, 0, bytes, LS_SKIP, 1}; }
// Where the version is in range the reader sets each element to `value`.
constexpr ls_Field ls_Set(const char* name, uint32_t offset, uint32_t size, int32_t value, uint8_t width = 0) {
  ls_Field f{name, offset, size, LS_SET, uint8_t(width ? width : size)};
  f.value = value;
  return f;
}
// The side n sits in `value`; outside its versions a square keeps what it holds.
constexpr ls_Field ls_Square(const char* name, uint32_t n, uint16_t stride) {
  ls_Field f{name, 0, (n - 1) * stride + n, LS_SQUARE, 1, LS_KEEP, stride};
  f.value = int32_t(n);
  return f;
}
constexpr ls_Field ls_Variant(const char* name, uint32_t offset, uint32_t size, ls_VariantProc proc) {
  ls_Field f{name, offset, size, LS_VARIANT, 1};
  f.variant = proc;
  return f;
}

// Whether every field that lives in the record lies inside it (checked per table).
template <size_t N>
constexpr bool ls_FitsRecord(const ls_Field (&fields)[N], size_t record_size) {
  for (const ls_Field& f : fields) {
    if (f.rule == LS_SKIP) continue;
    if (f.width == 0 || f.size % f.width != 0) return false;
    if (size_t(f.offset) + f.size > record_size) return false;
  }
  return true;
}

// Little-endian helpers.
void ls_PutLE(uint8_t* out, uint32_t value, int width);
uint32_t ls_GetLE(const uint8_t* in, int width);

// A sink the writer fills: an open file behind a buffer, or a caller's buffer alone.
struct ls_Writer {
  tp_vfs_file* file = nullptr;
  uint8_t* buffer = nullptr; // null: the module's buffer (with a file)
  uint32_t capacity = 0;
  uint32_t fill = 0;
  uint64_t written = 0;      // bytes handed on, the buffer's included
  bool failed = false;
};
// A source the reader takes exact byte counts from: an open file, or a caller's buffer.
struct ls_Reader {
  tp_vfs_file* file = nullptr;
  const uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint32_t pos = 0;
  bool failed = false;
};

void ls_WriterOpen(ls_Writer* w, tp_vfs_file* file);
void ls_WriterMemory(ls_Writer* w, uint8_t* buffer, uint32_t capacity);
// Hands the buffered bytes to the file; false once any write fell short.
bool ls_Flush(ls_Writer* w);
void ls_WriteBytes(ls_Writer* w, const void* data, uint32_t n);
void ls_WriteZeros(ls_Writer* w, uint32_t n);
void ls_WriteU32(ls_Writer* w, uint32_t v);
void ls_WriteU16(ls_Writer* w, uint16_t v);
void ls_WriteU8(ls_Writer* w, uint8_t v);

void ls_ReaderOpen(ls_Reader* r, tp_vfs_file* file);
void ls_ReaderMemory(ls_Reader* r, const void* buffer, uint32_t length);
// Exactly n bytes, or false (and the reader fails).
bool ls_ReadBytes(ls_Reader* r, void* out, uint32_t n);
bool ls_ReadU32(ls_Reader* r, uint32_t* out);
bool ls_ReadU16(ls_Reader* r, uint16_t* out);
bool ls_ReadU8(ls_Reader* r, uint8_t* out);
// A count, refused above max.
bool ls_ReadCount(ls_Reader* r, uint32_t max, uint32_t* out);

// The generic writer and reader of one record of a table at ls_Version.
void ls_WriteFields(ls_Writer* w, const ls_Field* fields, size_t n, const void* record);
bool ls_ReadFields(ls_Reader* r, const ls_Field* fields, size_t n, void* record);
template <size_t N>
void ls_WriteRecord(ls_Writer* w, const ls_Field (&fields)[N], const void* record) {
  ls_WriteFields(w, fields, N, record);
}
template <size_t N>
bool ls_ReadRecord(ls_Reader* r, const ls_Field (&fields)[N], void* record) {
  return ls_ReadFields(r, fields, N, record);
}
// True when the table at ls_Version is the record's bytes from its first to its last, each
// field as it lies in memory: an array of such records is its memory in the file.
bool ls_IsPlainRecord(const ls_Field* fields, size_t n, size_t record_size);

