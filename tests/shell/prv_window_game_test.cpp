// The privileges window in a new game of the demo town, opened by a click on the game
// screen's first window button: the head, ill, holds the physician's privilege; its line's
// button opens the physician's form, OK sends the points and the used mark, the message box
// closes on a click and the window on a right click. The demo data holds the window's and the
// dialogs' forms, texts and the profession groups' graphics.
#include <set>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "panels/ob_frame.h"
#include "panels/ob_privilegien.h"
#include "panels/ob_prv_dialoge.h"
#include "platform/txt.h"
#include "shell/ingame/sv_hud.h"
#include "tests/shell/drawn_game.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

// Drives a real game from a per-frame observer that works as a small state machine: each phase
// waits for a screen or form, lets it stand for some frames, injects the next click and moves on.
// main_RunGame blocks until the game ends, so the observer leaves its findings in the Script that
// g_s points to, and the test checks them afterwards. The helpers look up the live forms, windows
// and objects anew for each click. A separate data test loads the forms, texts and graphics
// directly, without playing a game.
constexpr int32_t kButtonPrivilegien = 0;
constexpr int kMedicus = 2;

struct Script {
  // Runs from 0 to 5 in a good run; 99 marks a failed step.
  int phase = 0;
  int wait = 0;
  std::set<std::string> forms_seen;
  int32_t points_before = 0, points_after = 0;
  bool listed = false, used_bit = false;
  uint8_t status_after = 0;
  bool done = false;
};
// Points to a local of the running test, so it is null outside of it.
Script* g_s = nullptr;

// Stack entries count from 1; a top of 0 means no screen is open and gives the id 0.
sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

// Called in each frame of the script, so a form that has closed again by the end still counts as
// seen.
void note_forms() {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use) g_s->forms_seen.insert(f.name);
}

const d2_Form* form_named(const char* name) {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::string(f.name) == name) return &f;
  return nullptr;
}

// A failing step ends the game at once.
void fail(const char* what) {
  ADD_FAILURE() << what;
  g_s->phase = 99;
  // Makes the observer return at once in whatever frames are left.
  g_s->done = true;
  main_QuitGame = 1;
  sv_CloseTopScreens(sv_MasterTop);
}

void click_obj(int32_t handle) {
  const d2_Obj* o = d2_GetObj(handle);
  if (!o) {
    fail("no object to click");
    return;
  }
  // Eight pixels in from the left edge, at half height: an object at 100, 200 that is 20 high is
  // clicked at 108, 210.
  roundt::Click(o->x + 8, o->y + o->height / 2);
}

// The first click area of the text in a form's window.
int32_t first_button(const d2_Form* f, int32_t window) {
  // A null form or a window index past its count leaves w null; the loop is then skipped and the
  // answer is -1.
  const d2_Win* w = f && window < f->window_count ? d2_GetWin(f->windows[window]) : nullptr;
  for (int32_t i = 0; w && i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind != D2_OBJ_WINDOW) return w->objects[i];
  return -1;
}

// Sends press and release without moving the pointer, so the click lands where the last one did.
void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

using PrvData = Shell;

TEST_F(PrvData, HoldsTheFormsTextsAndGraphicsOfThePrivileges) {
  const char* kForms[] = {OB_FORM_PRIVILEGIEN,     OB_FORM_PRV_MEDICUS,   OB_FORM_PRV_SCHEIDUNG,
                          OB_FORM_PRV_FURCHT,      OB_FORM_PRV_BECIRCEN,  OB_FORM_PRV_GESETZ,
                          OB_FORM_PRV_UNTERSCHLAGUNG, OB_FORM_PRV_GEGENSPIONAGE, OB_FORM_PRV_SESSEL,
                          OB_FORM_PRV_HASS,        OB_FORM_PRV_VERHOER,   OB_FORM_PRV_AUSWEISEN,
                          OB_FORM_PRV_BEKEHREN,    OB_FORM_PRV_FRIEDEN,   OB_FORM_PRV_ABBITTE,
                          OB_FORM_PRV_WUNDER,      OB_FORM_PRV_BERUF,     OB_FORM_PERGA_ROLLE};
  for (const char* name : kForms) {
    SCOPED_TRACE(name);
    const int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0);
    // Window 1 has to exist: the game test below looks for the physician's OK button there.
    EXPECT_GE(d2_GetForm(form)->window_count, 2);
    d2_CloseForm(form);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {142,  6070, 4100, 4103, 4110, 4119, 4125, 6363, 6364, 6365, 6366, 6368, 6454,
                              6455, 6497, 6498, 6499, 6502, 6503, 6506, 6527, 6543, 6544, 6553, 6554, 6555,
                              6594, 6595, 6601, 6602, 6603, 6634, 6635, 4560};
  for (int32_t id = 6459; id <= 6462; ++id) ids.push_back(id);
  for (int32_t id = 6574; id <= 6586; ++id) ids.push_back(id);
  for (int32_t id = 6607; id <= 6611; ++id) ids.push_back(id);
  for (int32_t id = 6615; id <= 6632; ++id) ids.push_back(id);
  for (int32_t id = 6646; id <= 6655; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    // Fatal, because the next line reads the first character through this pointer.
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (int32_t entry = 1350; entry <= 1361; ++entry) EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  EXPECT_NE(d2_GetGfx(1747), nullptr);
}

class PrvGame : public roundt::DrawnGame {};

TEST_F(PrvGame, TheWindowButtonOpensThePrivilegesAndThePhysicianIsUsedThroughIt) {
  Script s;
  g_s = &s;
  const sv_ScreenId window = sv_ScreenIdOf(ob_OpenPrivilegien);
  roundt::g_drawn_until = &s.done;
  roundt::g_observer = [=] {
    // Reached through g_s because [=] would capture s as a copy, and the test would never see what
    // the phases record.
    Script& t = *g_s;
    if (t.done) return;
    // One tick a frame in place of the round fixture's 71, so little game time passes while the
    // script counts frames.
    ticks_per_frame = 1;
    note_forms();
    gm_Character* me = gm_CurrentPlayer;
    switch (t.phase) {
    case 0:
      if (!InGameScreen() || !me || !sv_GamePanelOpen() || ++t.wait < 20) return;
      me->zustand |= 0x10; // an illness for the physician
      // Cleared so that a bit found set in phase 4 must have been set during the script.
      me->flags &= ~PRV_BIT_MEDICUS;
      t.points_before = me->aktion[1];
      roundt::Click(d2_GetObj(sv_Hud.buttons[kButtonPrivilegien])->x + 4,
                    d2_GetObj(sv_Hud.buttons[kButtonPrivilegien])->y + 4);
      t.phase = 1, t.wait = 0;
      return;
    case 1: // the window lists the physician
      // With the window on top, a waiting frame adds two to the count, otherwise one. If it is
      // there from the first frame, the count goes 2, 4, 6 and the fourth frame passes with 7; a
      // window that comes later may pass at once.
      if (top() != window || ++t.wait < 6) {
        if (++t.wait > 400) fail("the window did not open");
        return;
      }
      roundt::Shot("privilegien.png");
      t.listed = ob_Privilegien.buttons[kMedicus] >= 0;
      if (!t.listed) {
        fail("the physician is not listed");
        return;
      }
      click_obj(ob_Privilegien.buttons[kMedicus]);
      t.phase = 2, t.wait = 0;
      return;
    case 2: { // the physician's form: OK
      const d2_Form* f = form_named(OB_FORM_PRV_MEDICUS);
      if (!f || ++t.wait < 4) {
        if (t.wait > 200) fail("the physician's form did not open");
        return;
      }
      roundt::Shot("medicus.png");
      click_obj(first_button(f, 1));
      t.phase = 3, t.wait = 0;
      return;
    }
    case 3: // the message box of the outcome: its OK closes it
      if (!form_named("misc\\Messagebox") || ++t.wait < 4) {
        if (++t.wait > 400) fail("no message of the outcome");
        return;
      }
      roundt::Shot("medicus_ergebnis.png");
      click_obj(first_button(form_named("misc\\Messagebox"), 0));
      t.phase = 4, t.wait = 0;
      return;
    case 4: // back in the window, the requests executed
      // Only frames with the window on top count, so the points and flags are read on the 30th of
      // them.
      if (top() != window || ++t.wait < 30) return;
      t.points_after = me->aktion[1];
      t.used_bit = (me->flags & PRV_BIT_MEDICUS) != 0;
      // Read while the window is still open; the right click that closes it comes after.
      t.status_after = ob_Privilegien.status[kMedicus];
      right_click();
      t.phase = 5;
      return;
    default:
      if (!InGameScreen()) return;
      t.done = true;
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  // Dropped before g_s is cleared, since the observer dereferences it.
  roundt::g_observer = nullptr;
  g_s = nullptr;
  ASSERT_EQ(s.phase, 5) << "the script stopped at phase " << s.phase;
  EXPECT_TRUE(s.forms_seen.count(OB_FORM_PRIVILEGIEN));
  EXPECT_TRUE(s.forms_seen.count(OB_FORM_PRV_MEDICUS));
  EXPECT_TRUE(s.listed);
  EXPECT_TRUE(s.used_bit) << "the used mark went through the command stream";
  EXPECT_EQ(s.points_after, s.points_before - 2);
  // The mask 0xA keeps bits 1 and 3; 0x81 has neither of them, so 0 remains.
  EXPECT_EQ(s.status_after, PRV_NICHT & 0xA) << "the use's result 0x81 stored";
}

} // namespace
