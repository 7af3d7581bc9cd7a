// The state dump: every record the state checksum hashes (its part, its key and its canonical
// bytes), written by a driver machine for a round whose checksum differs from another
// machine's, read back and compared by vobra_statediff. The reader checks the magic, every
// part, size and count against the file before it takes a record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct drv_DumpRecord {
  uint8_t part;
  int32_t key; // slot, serial or index; -1 for a whole table
  std::vector<uint8_t> bytes;
};

struct drv_Dump {
  int32_t round = 0;
  int32_t machine = 0;
  uint32_t checksum = 0;
  std::vector<drv_DumpRecord> records;
};

constexpr uint32_t DRV_DUMP_MAGIC = 0x44545356; // "VSTD"
constexpr uint32_t DRV_DUMP_VERSION = 1;
constexpr uint32_t DRV_DUMP_RECORD_MAX = 1u << 24; // the largest record a reader takes
constexpr uint32_t DRV_DUMP_RECORDS_MAX = 1u << 20;

// The running game's records as the checksum sees them now.
drv_Dump drv_DumpState(int32_t round, int32_t machine);
// The dump as bytes, and back: false for a file that is cut, oversized or not a dump.
std::vector<uint8_t> drv_DumpBytes(const drv_Dump& dump);
bool drv_DumpParse(const uint8_t* data, size_t size, drv_Dump* out);
bool drv_DumpWrite(const char* path, const std::vector<uint8_t>& bytes);
bool drv_DumpRead(const char* path, drv_Dump* out);

// One differing field: the part's name, the record's key, the field's name (or its byte) and
// both values as text; a record only one dump holds reads "(none)" on the other side.
struct drv_DumpDiff {
  std::string part;
  int32_t key;
  std::string field;
  std::string a, b;
};
// The first `max` differences in part order, records in the first dump's order, fields in
// offset order.
std::vector<drv_DumpDiff> drv_DumpCompare(const drv_Dump& a, const drv_Dump& b, size_t max);
// "part KEY field: A | B", one line.
std::string drv_DumpDiffText(const drv_DumpDiff& d);
