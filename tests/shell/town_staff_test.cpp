// A new game on the demo town played headless as a user plays it: the player enters his
// joinery's work room, clicks the personnel book, clicks a free slot on the open book's page
// and its hire text, and a hiring action for the joinery searches for that slot; then he
// clicks the master's certificate, switches a work option and moves the budget slider, and
// closing the panel sends the budget. The page clicks come as the 2D layer's click of a
// frame: the test writes the clicked object after the frame's input dispatch.
#include <cstring>
#include <vector>

#include "actions/handlers/he_personal.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai_meister.h"
#include "engine3d/d3_types.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "panels/ob_frame.h"
#include "panels/ob_meisterbrief.h"
#include "panels/ob_personal.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_status.h"
#include "shell/sv_ops.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"

namespace {

using roundt::RoundGame;

constexpr int16_t kWorkRoom = 133; // ob_TISCHLEREI
constexpr uint8_t kCarpentryGroup = 3;
constexpr char kPage[] = "Buch\\Personalbuch_2";

// The 2D click the next frame reports, set after the frame's input dispatch.
struct PageClick {
  int32_t id = -1, handle = -1;
} g_click;
void (*g_run_event_bar)() = nullptr;
void run_event_bar_then_click() {
  g_run_event_bar();
  if (g_click.handle < 0) return;
  d2_ClickId = g_click.id;
  d2_MouseObj = g_click.handle;
  g_click = {};
}

d3_Object* contact(const char* name) {
  for (const sv_Contact& c : sv_StatusText)
    if (c.object && std::strcmp(c.object->name, name) == 0) return c.object;
  return nullptr;
}

int32_t listed(const gm_GebaeudeInst* geb) {
  uint16_t list[GM_BEWOHNER_SIZE];
  gm_ListGebBewohner(geb, list);
  int32_t n = 0;
  for (int i = 1; i <= 2 * OB_BUCH_SLOTS; ++i) n += list[i] != GM_SLOT_NONE;
  return n;
}

struct Play {
  int phase = 0, wait = 0, frames = 0, stuck = -1;
  sv_ScreenId room = 0;
  gm_GebaeudeInst* werk = nullptr;
  int32_t slot = -1;
  bool book = false, hire_text = false, hired = false, panel = false, options = false;
  bool toggled = false, copied = false, budget = false, seek = false, master = false;
  uint8_t flags_before = 0;
  int32_t copy_before = 0, budget_want = 0, bit = 0;
}* g_play = nullptr;

void step(Play& s) {
  // The work room's screen: the top one once the player stands in the room.
  if (!s.room && lc_CurrentRaum && fprobe::top() != sv_ScreenIdOf(lc_EnterGebaeude) && !fprobe::in_game())
    s.room = fprobe::top();
  const sv_ScreenId room = s.room;
  switch (s.phase) {
  case 0:
    if (!fprobe::in_game() || !gm_CurrentPlayer || !roundt::CameraSettled()) return;
    s.werk = roundt::WorkshopOf(gm_CurrentPlayer);
    if (!s.werk) return void(ADD_FAILURE() << "no workshop"), void(s.phase = 20);
    s.phase = 1; // the room's screen runs its frames inside the call
    lc_EnterGebaeude(s.werk, kWorkRoom);
    return;
  case 1: // the book's spot, clicked
    if (!room || fprobe::top() != room || ++s.wait < 5) return;
    if (d3_Object* spot = contact("ob_PERSONALBUCH")) sv_SetTestClick(spot);
    s.phase = 2, s.wait = 0;
    return;
  case 2: { // the first free slot of the open book
    if (fprobe::top() != sv_ScreenIdOf(ob_OpenPersonalbuch)) {
      if (++s.wait > 60) s.phase = 1, s.wait = 0;
      return;
    }
    s.book = true;
    if (++s.wait < 5) return;
    s.slot = listed(s.werk);
    const std::vector<const d2_Obj*> frames = fprobe::with_entry(kPage, 0, OB_GFX_BUCH_SLOT);
    if (s.slot >= int32_t(frames.size())) return void(ADD_FAILURE() << "no free slot"), void(s.phase = 20);
    g_click = {OB_GFX_BUCH_SLOT, frames[size_t(s.slot)]->index};
    s.phase = 3, s.wait = 0;
    return;
  }
  case 3: { // its hire text
    if (++s.wait < 3) return;
    const d2_Obj* hire = fprobe::area(kPage, 2, "Hire");
    if (!hire) {
      if (s.wait > 30) s.phase = 20;
      return;
    }
    s.hire_text = true;
    g_click = {OB_CLICK_TEXT_BUTTON, hire->index};
    s.phase = 4, s.wait = 0;
    return;
  }
  case 4: { // the hiring action searches for that slot
    const HE* a = ob_FindHire(s.werk, HE_ARBEITER_EINSTELLEN);
    if (!a || !ob_HireSucht(a, s.slot)) {
      if (++s.wait > 200) s.phase = 5;
      return;
    }
    s.hired = true;
    fprobe::right_click();
    s.phase = 5, s.wait = 0;
    return;
  }
  case 5: // back in the room: the certificate
    if (fprobe::top() != room || ++s.wait < 5) return;
    if (d3_Object* spot = contact("ob_MEISTERBRIEF")) sv_SetTestClick(spot);
    s.phase = 6, s.wait = 0;
    return;
  case 6: { // a work option switched
    if (fprobe::top() != sv_ScreenIdOf(ob_OpenMeisterbrief)) {
      if (++s.wait > 60) s.phase = 5, s.wait = 0;
      return;
    }
    s.panel = true;
    if (++s.wait < 5) return;
    const gm_Character* m = eval_GetGebMeister(s.werk);
    if (!m) { // no master yet: the certificate has one sought
      s.seek = fprobe::area(OB_FORM_MEISTERBRIEF_1, 1, "Seek a master") != nullptr;
      if (!s.seek) return void(s.phase = 20);
      g_click = {OB_CLICK_TEXT_BUTTON, fprobe::area(OB_FORM_MEISTERBRIEF_1, 1, "Seek a master")->index};
      s.phase = 9, s.wait = 0;
      return;
    }
    std::vector<const d2_Obj*> toggles;
    for (const d2_Obj* o : fprobe::objects_of(OB_FORM_MEISTERBRIEF_2, 2))
      if (o->toggle) toggles.push_back(o);
    s.options = toggles.size() == size_t(OB_MEISTER_OPTIONEN);
    if (!s.options) return void(s.phase = 20);
    s.flags_before = m->arbeit_block1[AI_WORK_FLAGS];
    s.copy_before = s.werk->wert7;
    // An option that is off: switched on, the master's flags and the copy hold it.
    s.bit = 0;
    while (s.bit < OB_MEISTER_OPTIONEN - 1 && ((s.flags_before >> s.bit) & 1)) ++s.bit;
    g_click = {OB_GFX_MB_TOGGLE, toggles[size_t(s.bit)]->index};
    s.phase = 7, s.wait = 0;
    return;
  }
  case 7: { // the flags and the copy change; the budget slider is moved and the panel closed
    const gm_Character* m = eval_GetGebMeister(s.werk);
    s.toggled = m && ((m->arbeit_block1[AI_WORK_FLAGS] >> s.bit) & 1) && !((s.flags_before >> s.bit) & 1);
    s.copied = ((s.werk->wert7 >> s.bit) & 1) && !((s.copy_before >> s.bit) & 1);
    if (!s.toggled || !s.copied) {
      if (++s.wait > 200) s.phase = 20;
      return;
    }
    const std::vector<const d2_Obj*> sliders = fprobe::objects_of(OB_FORM_MEISTERBRIEF_2, 3);
    if (sliders.empty()) return void(s.phase = 20);
    d2_SliderSet(d2_GetObj(sliders[0]->index), OB_MEISTER_BUDGET_MIN, OB_MEISTER_BUDGET_MAX, 2000, 0);
    s.budget_want = ob_ReadGeld(2000);
    fprobe::right_click();
    s.phase = 8, s.wait = 0;
    return;
  }
  case 8:
    s.budget = s.werk->budget_wert == s.budget_want;
    if (!s.budget && ++s.wait < 200) return;
    s.phase = 20;
    return;
  case 9: // the search's message closes by itself; the master comes, then the certificate again
    if (eval_GetGebMeister(s.werk) && fprobe::top() == room) {
      s.master = true;
      s.phase = 5, s.wait = 0;
    } else if (fprobe::top() != room && fprobe::top() != sv_ScreenIdOf(ob_OpenMeisterbrief) && ++s.wait % 50 == 0) {
      fprobe::right_click(); // a box over the room
    }
    return;
  case 20:
    main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
    fprobe::quit();
    s.phase = 21;
    return;
  default: return;
  }
}

TEST_F(RoundGame, ThePersonnelBookHiresIntoAFreeSlotAndTheCertificateSwitchesAnOptionAndSendsTheBudget) {
  Play p;
  g_play = &p;
  g_click = {};
  g_run_event_bar = sv_Op.he_RunEventBar;
  sv_Op.he_RunEventBar = run_event_bar_then_click;
  roundt::g_observer = [] {
    Play& s = *g_play;
    ticks_per_frame = s.phase == 0 || s.phase == 9 ? roundt::kTicksPerFrame : 1;
    if (s.phase < 20 && ++s.frames > 4000 && s.stuck < 0) {
      s.stuck = s.phase, s.phase = 20;
      fprintf(stderr, "stuck %d: room %p top %lld enter %lld game %d werk %p wait %d\n", s.stuck, (void*)lc_CurrentRaum,
              (long long)fprobe::top(), (long long)sv_ScreenIdOf(lc_EnterGebaeude), int(fprobe::in_game()),
              (void*)s.werk, s.wait);
    }
    step(s);
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(kCarpentryGroup, 1);
  sv_ResetPick();
  main_RunGame(0);
  sv_Op.he_RunEventBar = g_run_event_bar;
  g_play = nullptr;
  sv_ResetPick();
  EXPECT_EQ(p.stuck, -1);
  EXPECT_TRUE(p.book);
  EXPECT_TRUE(p.hire_text);
  EXPECT_TRUE(p.hired);
  EXPECT_TRUE(p.panel);
  EXPECT_TRUE(p.seek);
  EXPECT_TRUE(p.master);
  EXPECT_TRUE(p.options);
  EXPECT_TRUE(p.toggled);
  EXPECT_TRUE(p.copied);
  EXPECT_TRUE(p.budget);
}

} // namespace
