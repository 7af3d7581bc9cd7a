// The id field table of the creating command types.
#include "server/wire.h"

#include <cstddef>

namespace {

constexpr std::array<srv_IdField, SRV_TYPES> make_table() {
  std::array<srv_IdField, SRV_TYPES> t{};
  auto set = [&t](int type, uint8_t offset, srv_Counter counter, uint32_t stride) {
    t[std::size_t(type)] = {offset, uint8_t(counter), stride};
  };
  for (int type : {11, 12, 45, 73, 94}) set(type, 16, SRV_CNT_OBJECTS, SRV_STRIDE_OTHER);
  set(10, 16, SRV_CNT_OBJECTS, SRV_STRIDE_BUILDING);
  set(76, 20, SRV_CNT_OBJECTS, SRV_STRIDE_BUILDING);
  set(58, 20, SRV_CNT_OBJECTS, SRV_STRIDE_UPGRADE);
  set(15, 24, SRV_CNT_OBJECTS, SRV_STRIDE_OTHER);
  set(16, 24, SRV_CNT_OBJECTS, SRV_STRIDE_OTHER);
  set(17, 26, SRV_CNT_OBJECTS, SRV_STRIDE_SALE);
  set(18, 26, SRV_CNT_OBJECTS, SRV_STRIDE_OTHER);
  set(61, 31, SRV_CNT_OBJECTS, SRV_STRIDE_OTHER);
  set(21, 53, SRV_CNT_OBJECTS, SRV_STRIDE_OTHER);
  set(28, 16, SRV_CNT_ACTIONS, SRV_STRIDE_OTHER);
  set(39, 16, SRV_CNT_CUTSCENES, SRV_STRIDE_OTHER);
  set(44, 16, SRV_CNT_PLANTS, SRV_STRIDE_OTHER);
  // Type 34 carries the requester's crime id and is relayed as it came.
  return t;
}

constexpr std::array<srv_IdField, SRV_TYPES> kTable = make_table();

// The command layer's wire lengths of these types; each field lies inside its record.
constexpr bool fits(int type, int length) { return kTable[std::size_t(type)].offset + 4 <= length; }
static_assert(fits(10, 80) && fits(11, 42) && fits(12, 73) && fits(15, 33) && fits(16, 145) && fits(17, 39) &&
              fits(18, 30) && fits(21, 57) && fits(28, 20) && fits(39, 24) && fits(44, 33) && fits(45, 31) &&
              fits(58, 24) && fits(61, 39) && fits(73, 55) && fits(76, 53) && fits(94, 52));
static_assert(SRV_CUTSCENE_SEED + 4 <= 24);

} // namespace

const std::array<srv_IdField, SRV_TYPES>& srv_IdFields() { return kTable; }
