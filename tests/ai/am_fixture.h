// Set-up of the method tests: the computer characters' fixture with a town currency (money
// for the persons), the action types the methods wait for registered by stand-in handlers,
// a fixed local stream and helpers for blocks and recorded action requests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "tests/ai/ai_fixture.h"
#include "tests/fixtures/proto_writer.h"

namespace amt_test {

constexpr int kGeld = 1;      // the currency prototype the fixture makes
constexpr uint8_t kAllocHe = 28; // the action request command

inline void stand_in(HE*) {}

class Methods : public ait::Ai {
 protected:
  void SetUp() override {
    Ai::SetUp();
    gm_ObjProt(kGeld)->klasse = 9;
    gm_KurvenPunkt kurve[2] = {{1400, 1000}, {1420, 2000}};
    fx_MakeStadt(&gm_Staedte[0], "Testburg", kGeld, kurve, 2, kurve, 2);
    sv_CurrentStadt = 0;
    std::memset(kept, 0, sizeof kept);
    std::memcpy(kept, he_Types, sizeof kept);
  }
  void TearDown() override {
    std::memcpy(he_Types, kept, sizeof kept);
    Ai::TearDown();
  }
  // The action types with handlers of their own (built) or freed at once (not built).
  void Built(std::initializer_list<int> types) {
    for (int t : types) he_Types[t] = {stand_in, stand_in};
  }
  void FreedAtOnce(std::initializer_list<int> types) {
    for (int t : types) he_Types[t] = {he_FreeAtOnce, he_FreeAtOnce};
  }
  void Money(gm_Character* p, int32_t amount) { ASSERT_NE(gm_CreateObjekt(p->id, kGeld, amount), nullptr); }
  static am_PlanBlock Block(uint8_t kind, std::initializer_list<int32_t> words = {}) {
    am_PlanBlock b{};
    b.kind = kind;
    int i = 0;
    for (int32_t w : words) b.w[i++] = w;
    return b;
  }
  // The recorded action requests (command 28) in order.
  std::vector<HE_request> Requests() const {
    std::vector<HE_request> out;
    for (const ait::Seen& s : Of(kAllocHe)) {
      HE_request r{};
      if (s.payload.size() >= sizeof r) std::memcpy(&r, s.payload.data(), sizeof r);
      out.push_back(r);
    }
    return out;
  }
  static int32_t Word(const HE_request& r, int offset) {
    int32_t v;
    std::memcpy(&v, r.data + offset, 4);
    return v;
  }
  he_TypeEntry kept[136];
};

} // namespace amt_test
