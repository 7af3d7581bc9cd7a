// The game screen and its visits without the shell: prototypes of a few building classes
// opened from a temporary folder, the local player and a stranger, and the screen fakes of
// tests/fixtures/screen in gm_Hook.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/fixtures/screen/fx_screen.h"

#include <gtest/gtest.h>

namespace lcs {

// Building prototypes by class.
constexpr int kTaverne = 50;  // class 22, open 12 to 23
constexpr int kKerker = 51;   // class 6, the prison
constexpr int kDiebe = 52;    // class 4, the thieves' location
constexpr int kHaus = 53;     // class 2, a dwelling
constexpr int kRathaus = 54;  // class 15, kind 3, open 6 to 22
constexpr int kMarkt = 55;    // class 10
constexpr int kAmt = 56;      // class 11, public
constexpr int kWerk = 57;     // class 21, a carpentry
constexpr int kKontor = 71;   // class 16, a public trading post
// Object prototypes.
constexpr int kTischlerei = 133, kWerkstatt = 84, kZelle = 186, kDiebesZelle = 101, kHalle = 253, kRegal = 45;

using FakeMaster = fx_FakeMaster;

class Screens : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A building of the prototype operated (and owned) by that person slot, active.
  gm_GebaeudeInst* Building(int prototype, uint16_t slot);
  // A room object of that prototype in the building's list; its id.
  gm_ObjektInst* Room(gm_GebaeudeInst* geb, int prototype);

  std::unique_ptr<fx_ProtoSet> set;
  std::string dir;
  gm_Character* me = nullptr;
  uint16_t stranger = 0;
};

// The fake and the recorders of the running test.
inline fx_FakeMaster* const fm = &fx_Screen.master;
inline auto& boxes = fx_Screen.boxes;
inline auto& jumps = fx_Screen.jumps;
inline int& cleared_jumps = fx_Screen.cleared_jumps;
inline auto& contacts = fx_Screen.contacts;
inline int& restores = fx_Screen.restores;
inline gm_GebaeudeInst*& pending_geb = fx_Screen.pending_geb;
inline gm_ObjektInst*& pending_room = fx_Screen.pending_room;
inline gm_GebaeudeInst*& under_mouse = fx_Screen.under_mouse;
inline int32_t& hover_state = fx_Screen.hover_state;
inline d3_Object*& clicked = fx_Screen.clicked;

} // namespace lcs
