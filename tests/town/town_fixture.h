// The town tests' model: the command layer's small model with every executed command
// recorded (type and payload) before it runs.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/gamestate/commands/cm_ex_fixture.h"

namespace twt {

struct Sent {
  uint8_t type;
  std::vector<uint8_t> data; // from record offset 16 (the joined payload of a long record)
  int32_t word(int offset) const { // at a record offset
    int32_t v = 0;
    if (offset >= 16 && size_t(offset - 16 + 4) <= data.size()) std::memcpy(&v, data.data() + offset - 16, 4);
    return v;
  }
};

class Town : public cmx::Model {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A living person of 30 (grown at 12) with no relatives.
  gm_Character* Living(uint16_t slot, uint8_t kind = 3);
  // The commands executed so far of one type.
  std::vector<Sent> Of(uint8_t type) const;
  // Pumps the layer until nothing is left to run.
  void Drain();
  // The town hall (class 15) with its room and the treasury in it; the treasury object.
  gm_ObjektInst* Rathaus(bool with_room = true, bool with_treasury = true);
  gm_GebaeudeInst* rathaus = nullptr;
};

std::vector<Sent>& sent();

} // namespace twt
