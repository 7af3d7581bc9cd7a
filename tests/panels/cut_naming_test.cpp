// The birth's naming field on the demo data's form: the typed name is taken on Enter, an
// empty field waits on, and a closed screen keeps the name that was shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamestate/gm_hooks.h"
#include "platform/inp.h"
#include "scripts/cut.h"
#include "scripts/cut_typen.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"

namespace {

// What the player does in each frame: the text typed into the focused field and the key.
struct Step {
  const char* typed; // null: nothing typed
  int32_t key;
};
const Step* g_steps = nullptr;
int g_count = 0, g_frame = 0;

struct Naming : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(reopen_on(VOBRA_GAMEDATA_BASE));
    gm_ResetHooks();
    cut_Init();
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) {
      if (g_frame >= g_count) return false;
      const Step& s = g_steps[g_frame++];
      const d2_Obj* o = d2_GetObj(d2_FocusObj);
      d2_InputIcon* f = o && o->kind == D2_OBJ_INPUT ? d2_GetInputIcon(o->kind_value) : nullptr;
      if (s.typed && f) d2_CopyInputText(f, s.typed);
      inp_LastKey = s.key;
      return true;
    };
  }
  void TearDown() override {
    cut_Init();
    gm_ResetHooks();
    d2_ResetForms();
    vfs_exit(0);
    D2Test::TearDown();
  }
  static std::string Ask(const Step* steps, int n, int* frames) {
    g_steps = steps, g_count = n, g_frame = 0;
    const int32_t form = d2_LoadForm(0, 0, "cutscenes\\geburt");
    EXPECT_GE(form, 0);
    char name[16] = "Konrad";
    cut_AskGeburtName(form, name);
    if (form >= 0) d2_CloseForm(form);
    *frames = g_frame;
    return std::string(name, strnlen(name, 16));
  }
};

TEST_F(Naming, EnterWithANameTakesItAndAClosedScreenKeepsTheShownOne) {
  int frames = 0;
  const Step typed[] = {{"Ul", 0}, {"Ulrich", 0}, {nullptr, D2_KEY_RETURN}, {nullptr, 0}};
  EXPECT_EQ(Ask(typed, 4, &frames), "Ulrich");
  EXPECT_EQ(frames, 3);
  // An empty field does not end on Enter; the name typed afterwards does.
  const Step empty[] = {{"", D2_KEY_RETURN}, {"Anna", 0}, {nullptr, D2_KEY_RETURN}};
  EXPECT_EQ(Ask(empty, 3, &frames), "Anna");
  EXPECT_EQ(frames, 3);
  // Longer than fifteen characters: the field holds fifteen.
  const Step longer[] = {{"Bartholomaeus_der_Zweite", D2_KEY_RETURN}};
  EXPECT_EQ(Ask(longer, 1, &frames).size(), 15u);
  // The screen closed before Enter: the name shown stays.
  EXPECT_EQ(Ask(nullptr, 0, &frames), "Konrad");
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(d2_FocusObj, -1);
}

} // namespace
