// The hook table: an installed entry replaces its default, the engine calls through it, and
// d3_ResetHooks brings every default back.
#include <cstring>

#include "tests/engine3d/d3_fixture.h"

namespace {

using Hooks = D3Test;

TEST_F(Hooks, InstalledEntriesReplaceTheDefaultsUntilReset) {
  d3_ResetHooks();
  const d3_Hooks defaults = d3_Hook;
  EXPECT_EQ(defaults.d3_SetUniverse, &d3_SetUniverseEngine); // engine-core entries: engine3d's bodies
  EXPECT_EQ(defaults.d3_GetObjectMatrix, &d3_GetObjectMatrixEngine);
  static int32_t calls;
  d3_Hook.d3_InvalidateObjectCb = [](d3_Object*, bool) {
    ++calls;
    return true;
  };
  d3_Object* o = make(D3_TYPE_DUMMY, "o");
  make(D3_TYPE_DUMMY, "c", o);
  o->flags_a &= uint8_t(~D3_A_DIRTY);
  calls = 0;
  d3_SetObjectPos3f(o, 1, 2, 3);
  EXPECT_EQ(calls, 2);                   // the setter's walk went through the entry
  EXPECT_FALSE(o->flags_a & D3_A_DIRTY); // and not through engine3d's body
  install_fake();
  d3_ShowObject(o, false);
  d3_Object* l = make(D3_TYPE_LIGHT, "light");
  d3_ShowObject(l, false);
  d3_ShowObject(l, true);
  EXPECT_EQ(hook_log().light_calcs, std::vector<int32_t>{0});
  d3_ResetHooks();
  EXPECT_EQ(std::memcmp(&d3_Hook, &defaults, sizeof defaults), 0);
  d3_SetObjectPos3f(o, 0, 0, 0);
  EXPECT_TRUE(o->flags_a & D3_A_DIRTY);
}

} // namespace
