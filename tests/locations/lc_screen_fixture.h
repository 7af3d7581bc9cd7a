// The game screen and its visits without the shell: prototypes of a few building classes
// opened from a temporary folder, the local player and a stranger, and a frame driver fake
// in gm_Hook that keeps a screen stack, runs a per-frame script and records its calls, the
// boxes, the quick jumps and the contacts.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "tests/fixtures/proto_writer.h"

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

struct FrameCall {
  sv_ScreenId identity;
  int32_t word;
};

// The frame driver fake: a stack as MASTER keeps it (push on the first call, refuse a second
// registration, pop on a pending close), a frame limit that closes everything, and a script
// run on every frame that goes on.
struct FakeMaster {
  std::vector<sv_ScreenId> stack;
  int32_t close = 0;
  int32_t base = 0;
  int frames = 0;
  int limit = 400;
  int refused = 0;
  std::vector<FrameCall> calls;
  std::function<void(sv_ScreenId top)> script;
  bool Call(sv_ScreenId identity, int32_t word);
  sv_ScreenId Top() const { return stack.empty() ? 0 : stack.back(); }
  bool OnStack(sv_ScreenId id) const;
  // Closes every screen above the bottom one (the game screen).
  void CloseToBottom() { close = int32_t(stack.size()) - 1; }
  int Count(int32_t word) const;
};

struct Box {
  int32_t title;
  int32_t flags;
};
struct Jump {
  gm_GebaeudeInst* geb;
  int32_t room;
};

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
extern FakeMaster* fm;
extern std::vector<Box> boxes;
extern std::vector<Jump> jumps;
extern int cleared_jumps;
extern std::vector<std::string> contacts;
extern int restores;
// The pending quick jump the fake answers (null building: none).
extern gm_GebaeudeInst* pending_geb;
extern gm_ObjektInst* pending_room;
extern gm_GebaeudeInst* under_mouse;
extern int32_t hover_state;
extern d3_Object* clicked;

} // namespace lcs
