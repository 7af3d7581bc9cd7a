// The panel frame on the real frame driver, headless: a small panel built on it closes on a
// right click and its cancel area without a command, sends one named group on OK, is refused
// while it is open, ends with the day, and survives a form that does not load.
#include <gtest/gtest.h>

#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_character.h"
#include "host/system.h"
#include "panels/ob_frame.h"
#include "platform/err.h"
#include "tests/shell/box_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_win.h"

namespace {

using boxt::BoxTest;

const char kForm[] = "special\\testpanel";
const char kButtons[] = "Los? %ia[Ja] %in[Nein]";

struct Result {
  int32_t sent = 0;
  int32_t ok = -1, cancel = -1;
  int32_t slot_a = -1, slot_b = -1;
  int frames = 0;
  bool nested_refused = false;
};
Result g;
const char* g_form = kForm;
int32_t g_payee = -1;
int32_t g_person = -1;
bool g_open_nested = false;
bool g_takes_esc = false;

int32_t test_panel();

// A screen above the panel that tries to open the panel again.
void other_screen() {
  const sv_ScreenId self = sv_ScreenIdOf(other_screen);
  while (MASTER(self, OB_WORD_PANEL)) {
    const int frames = g.frames;
    g.nested_refused = test_panel() == 0 && g.frames == frames;
    ob_Close();
  }
}

int32_t test_panel() {
  ob_Panel p;
  p.self = sv_ScreenIdOf(test_panel);
  p.takes_esc = g_takes_esc;
  ob_OpenForm(&p, g_form);
  const int32_t base = ob_Text(&p, 0, kButtons);
  g.ok = ob_Button(&p, 0, base, 0);
  g.cancel = ob_Button(&p, 0, base, 1);
  int32_t result = 0;
  while (ob_Frame(&p)) {
    ++g.frames;
    if (g_open_nested && g.frames == 2) {
      g_open_nested = false;
      other_screen();
    }
    int which = -1;
    switch (ob_Step(&p, &g.ok, 1, g.cancel, &which)) {
    case OB_BUTTON:
      ob_SendGroup("party", [&] {
        g.slot_a = cm_RequestChangeAP(g_person, -2);
        g.slot_b = cm_RequestTransferGeld(g_payee, g_person, 0, 5);
      });
      ob_WaitRequest(g.slot_b);
      result = 1;
      ob_Close();
      break;
    case OB_CANCEL:
    case OB_CLOSE: ob_Close(); break;
    default: break;
    }
  }
  ob_CloseForm(&p, false);
  return result;
}

struct PanelTest : BoxTest {
  void SetUp() override {
    BoxTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ftree_MakeDirs(dir + "/forms/special"));
    ASSERT_TRUE(formw_WriteFile((dir + "/forms/special/testpanel.form").c_str(),
                                formw_Build({boxt::text_window(400, 200)}, 2)));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    cm_Init();
    g = Result{};
    g_form = kForm;
    g_takes_esc = false;
    ob_ResetFrame();
    const uint16_t slot = gm_CreateCharacter(6, -1, -1, 25, nullptr, 0, 0, 0);
    gm_Character* me = gm_CharacterAt(slot);
    ASSERT_NE(me, nullptr);
    g_person = me->id;
    g_payee = me->id;
  }
  // The clickable object of a handle.
  static const d2_Obj* obj(int32_t handle) { return d2_GetObj(handle); }
};

TEST_F(PanelTest, RightClickCancelAndEscWhereTakenCloseWithoutACommand) {
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    g = Result{};
    g_takes_esc = kind == 2;
    const int32_t before = cm_RequestCount;
    boxt::g_script = [&](int32_t frame) {
      if (kind == 3 && frame == 6) BoxTest::right_click(); // Esc did not close it
      if (frame != 2) return;
      if (kind == 0) BoxTest::right_click();
      else if (kind == 1) BoxTest::click(obj(g.cancel));
      else BoxTest::key(boxt::kKeyEscape);
    };
    boxt::g_frames = 0;
    EXPECT_EQ(test_panel(), 0);
    if (kind == 3) EXPECT_GE(g.frames, 6);
    else EXPECT_LT(g.frames, 6);
    EXPECT_GE(g.ok, 0);
    EXPECT_GE(g.cancel, 0);
    EXPECT_EQ(cm_RequestCount, before);
    EXPECT_EQ(sv_MasterTop, 0);
    EXPECT_EQ(forms_open(), 0);
  }
}

TEST_F(PanelTest, OkSendsOneNamedGroupAllOrNothing) {
  // A member whose payee does not exist is refused: the group is dropped, the points stay.
  gm_Character* me = gm_FindCharacter(g_person);
  ASSERT_NE(me, nullptr);
  for (int32_t payee : {424242, g_person}) {
    SCOPED_TRACE(payee);
    g = Result{};
    g_payee = payee;
    boxt::g_script = [&](int32_t frame) {
      if (frame == 2) BoxTest::click(obj(g.ok));
    };
    boxt::g_frames = 0;
    const int32_t before = cm_RequestCount;
    EXPECT_EQ(test_panel(), 1);
    EXPECT_EQ(cm_RequestCount, before + 4); // begin, two members, end
    const int32_t a = cm_GetRequestState(g.slot_a), b = cm_GetRequestState(g.slot_b);
    if (payee == 424242) {
      EXPECT_EQ(b, CM_STATE_FAILED);
      EXPECT_EQ(a, CM_STATE_FAILED);
    } else {
      EXPECT_NE(b, CM_STATE_PENDING);
    }
  }
  EXPECT_EQ(ob_WaitRequest(-1), -1); // a bad slot ends the wait at once
}

TEST_F(PanelTest, ASecondOpeningIsRefusedAndTheDayEndCloses) {
  g_open_nested = true;
  boxt::g_script = [&](int32_t frame) {
    if (frame == 8) sv_CloseTopScreens(sv_MasterTop); // the frame driver closes everything
  };
  EXPECT_EQ(test_panel(), 0);
  EXPECT_TRUE(g.nested_refused);
  EXPECT_EQ(sv_MasterTop, 0);
  EXPECT_EQ(forms_open(), 0);
}

TEST_F(PanelTest, AFormThatDoesNotLoadFillsNothingAndClosesOnARightClick) {
  // Another window is current before: nothing may be written into it.
  const int32_t other = d2_OpenWin(10, 10, 200, 100, D2_WF_TEXT);
  ASSERT_GE(other, 0);
  d2_CurrentWin = other;
  const int32_t objects = d2_GetWin(other)->object_count;
  host_ClearMessageBoxes();
  g_form = "special\\missing";
  for (int round = 0; round < 2; ++round) {
    g = Result{};
    boxt::g_script = [&](int32_t frame) {
      if (frame == 3) BoxTest::right_click();
    };
    boxt::g_frames = 0;
    EXPECT_EQ(test_panel(), 0);
    EXPECT_EQ(g.ok, -1);
    EXPECT_EQ(g.cancel, -1);
    EXPECT_GT(g.frames, 0);
  }
  EXPECT_EQ(d2_GetWin(other)->object_count, objects);
  EXPECT_EQ(host_MessageBoxCount(), 0); // the log channel only, never a box
  d2_CloseWin(other);
}

} // namespace
