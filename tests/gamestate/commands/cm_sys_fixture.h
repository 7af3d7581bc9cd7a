// Set-up shared by the person, building and system executor tests: the layer with its own
// executors, a small model written to a temporary directory, and helpers that run one
// command as this machine's request or as another machine's.
#pragma once
#include <string>

#include "gamestate/gm.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace cms {

// Prototypes of the small model.
constexpr int kHaus = 1;   // dwelling house, class 1, room for two
constexpr int kVilla = 2;  // residence, class 2
constexpr int kWerk1 = 3;  // workshop line: level 1 of 2
constexpr int kWerk2 = 4;  // level 2 of 2
constexpr int kAnders = 5; // a prototype whose group file exists

class Executors : public cmt::Layer {
 protected:
  void SetUp() override;
  void TearDown() override;
  void OpenModel();
  // Queues the record as this machine's request and runs the pump; its slot.
  int32_t Run(const cm_Command& cmd);
  // The record arrives from another machine (slot -1) and runs.
  void Arrive(cm_Command cmd);
  gm_Character* NewPerson(uint8_t kind = 3);
  std::string dir;
};

// A record of 32-bit words from offset 16.
cm_Command words(uint8_t type, int32_t a, int32_t b = 0, int32_t c = 0);
// A system message with its sub-type and up to four data words.
cm_Command sys(uint8_t sub, int32_t w0 = 0, int32_t w1 = 0, int32_t w2 = 0, int32_t w3 = 0);

} // namespace cms
