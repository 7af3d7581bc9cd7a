// The input fields of the cutscenes on the demo data's forms: the birth's naming field takes
// the typed name on Enter, an empty field waits on, a closed screen keeps the name shown; the
// auction's number field holds the bid within its range when the player answers.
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
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"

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

// The auction's question: a number typed into the focused field, then the time runs out.
int32_t g_typed = 0;
struct Bid : Naming {
  static int32_t Ask(int32_t typed, cut_NumberField* n) {
    g_typed = typed, g_frame = 0;
    gm_Hook.MASTER = [](sv_ScreenId, int32_t) {
      ++g_frame;
      if (g_frame == 1 && d2_FocusObj >= 0) d2_SetObjValue(d2_FocusObj, 0, 1 << 30, g_typed);
      if (g_frame == 2) cut_TimeUp = 1;
      return true;
    };
    const int32_t pick = cut_AskInline("cutscenes\\pacht", 5811, {io_Int(n->minimum)}, 2, 1, 1500, n);
    cut_TimeUp = 0;
    return pick;
  }
};

TEST_F(Bid, TheNumberFieldHoldsTheTypedBidWithinItsRange) {
  struct Case {
    int32_t typed, value;
  } cases[] = {{1500, 1500}, {9000, 2000}, {10, 1000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    cut_NumberField n{1000, 2000, -1};
    EXPECT_EQ(Ask(k.typed, &n), 1); // the time ran out: no bid
    EXPECT_EQ(g_frame, 2);
    EXPECT_EQ(n.value, k.value);
    EXPECT_EQ(d2_FocusObj, -1);
  }
  cut_NumberField none{1000, 2000, -1};
  EXPECT_EQ(cut_AskInline(nullptr, 5811, {}, 2, 1, 1500, &none), 1);
  EXPECT_EQ(none.value, 1000);
}

} // namespace
