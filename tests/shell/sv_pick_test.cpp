// The contact table of the location screens: rows by name in the current scene, the first
// registration's text and value kept, 32 rows, and the pick bits that make a contact
// clickable until it is released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/d3.h"
#include "gamestate/gm_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "shell/ingame/sv_pick.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace {

constexpr int kObjects = 34; // more than the table holds

class Contacts : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    sv_ResetPick();
    for (int i = 0; i < kObjects; ++i) names.push_back("ob_SPOT_" + std::to_string(i));
    std::vector<scf_Object> objects;
    for (const std::string& n : names) objects.push_back({n.c_str(), D3_TYPE_DUMMY, nullptr, {0, 0, 0}, 10.0f});
    ASSERT_EQ(scf_Build(objects.data(), int32_t(objects.size())), kObjects);
  }
  void TearDown() override {
    sv_ResetPick();
    d3_StartCore();
    err_Stop();
  }
  std::vector<std::string> names;
};

TEST_F(Contacts, TheFirstRegistrationOfANameHoldsItsRowAndMakesItClickable) {
  d3_Object* spot = scf_Find("ob_SPOT_0");
  ASSERT_NE(spot, nullptr);
  spot->pick_bits = 0;
  EXPECT_EQ(RegisterStatusText("ob_SPOT_0", 0, 14), spot);
  EXPECT_EQ(spot->pick_bits, SV_PICK_BITS);
  EXPECT_EQ(RegisterStatusText("ob_SPOT_0", 0, 19), spot); // found by name, value kept
  EXPECT_EQ(sv_StatusText[0].value, 14);
  EXPECT_EQ(sv_StatusText[1].object, nullptr);
  // A name not in the scene takes no row.
  EXPECT_EQ(RegisterStatusText("ob_NOT_THERE", 0, 11), nullptr);
  EXPECT_EQ(sv_StatusText[1].object, nullptr);
}

TEST_F(Contacts, TheThirtyThirdNameIsRefusedAndChangesNothing) {
  for (int i = 0; i < SV_CONTACTS; ++i) ASSERT_NE(RegisterStatusText(names[i].c_str(), 0, i), nullptr) << i;
  d3_Object* last = scf_Find(names[SV_CONTACTS].c_str());
  last->pick_bits = 0;
  EXPECT_EQ(RegisterStatusText(names[SV_CONTACTS].c_str(), 0, 99), nullptr);
  EXPECT_EQ(last->pick_bits, 0u);
  for (int i = 0; i < SV_CONTACTS; ++i) EXPECT_EQ(sv_StatusText[i].value, i);
}

TEST_F(Contacts, ClearingKeepsAContactClickableUntilItIsReleased) {
  d3_Object* a = RegisterStatusText("ob_SPOT_1", 0, 12);
  ASSERT_NE(a, nullptr);
  sv_ClearStatusTexts();
  EXPECT_EQ(a->pick_bits, SV_PICK_BITS);
  EXPECT_EQ(sv_StatusText[0].object, nullptr);
  EXPECT_EQ(RegisterStatusText("ob_SPOT_2", 0, 21), scf_Find("ob_SPOT_2")); // a new row
  EXPECT_EQ(RegisterStatusText("ob_SPOT_1", 0, 22), a);                     // and another
  EXPECT_EQ(sv_StatusText[1].value, 22);
  sv_ResetStatusTexts();
  EXPECT_EQ(a->pick_bits, 0u);
  EXPECT_EQ(scf_Find("ob_SPOT_2")->pick_bits, 0u);
  EXPECT_EQ(sv_StatusText[0].object, nullptr);
}

// The hooks the location screens reach the table through.
TEST_F(Contacts, TheWorldReachesTheTableThroughItsHooks) {
  gm_ResetHooks();
  EXPECT_EQ(gm_Hook.RegisterStatusText("ob_SPOT_3", 0, 1), nullptr); // the default: none
  sv_InstallPickHooks();
  EXPECT_EQ(gm_Hook.RegisterStatusText("ob_SPOT_3", 0, 1), scf_Find("ob_SPOT_3"));
  gm_Hook.sv_ResetStatusTexts();
  EXPECT_EQ(sv_StatusText[0].object, nullptr);
  gm_ResetHooks();
}

} // namespace
