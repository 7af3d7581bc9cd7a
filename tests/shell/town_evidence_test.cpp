// A new game on the demo data: the player holds evidence of crimes of two townspeople (and of
// one who has left the town). The study's evidence book lists the two, the first's crimes by
// law, the second as protected by his office; through the accusation right the second, whose
// crimes are all before the court, cannot be charged, the first can, and the charge requests
// the trial with its people in order.
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_justiz.h"
#include "actions/he_persons.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_beweise.h"
#include "panels/ob_portrait.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "town/gs.h"
#include "town/prv.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr uint8_t kLaws[3] = {7, 2, 5}; // committed in this order
constexpr int32_t kUnderTrial = 77;     // the serial of a trial the second's crimes are before

std::string window_text(const char* form, int n) {
  const d2_Form* f = form_named(form);
  const d2_Win* w = f && n < f->window_count ? d2_GetWin(f->windows[n]) : nullptr;
  return w && w->text ? std::string(w->text) : std::string();
}

std::string text(int32_t id) {
  char s[256] = {};
  io_TextBuffer(s, sizeof s, io_TextRef(id), {});
  return s;
}

struct Evidence {
  int phase = 0;
  int wait = 0;
  gm_Character* first = nullptr;
  gm_Character* second = nullptr;
  size_t cards = 0;
  std::vector<std::string> counts, rows;
  size_t points = 0, read_only_buttons = 0;
  bool protected_shown = false;
  bool second_disabled = false;
  std::vector<int32_t> trial;
  int32_t player_id = -1, first_id = -1;
  int sixth_amt = -1; // the office of the trial's sixth, -1 without one
  int frames_after = 0;
} g_e;

void crime(int row, const gm_Character* offender, uint8_t law, int32_t status, const gm_Character* holder) {
  gs_Straftat& s = Straftat[row];
  s = gs_Straftat{};
  s.st_id = 900 + row;
  s.date = gm_CurrentDate;
  s.opfer = -1;
  s.taeter = offender ? offender->id : 987654; // 987654: one who has left
  s.law = law;
  s.lifetime = 50;
  s.place = -1;
  s.status = status;
  gs_AddBeweis(s.st_id, holder->id);
}

bool stage() {
  gm_Character* p = gm_CurrentPlayer;
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && (c.kind == 3 || c.kind == 4) && &c != p && c.amt == 0) {
      if (!g_e.first) g_e.first = &c;
      else if (!g_e.second) g_e.second = &c;
    }
  if (!g_e.first || !g_e.second) return false;
  g_e.player_id = p->id;
  g_e.first_id = g_e.first->id;
  for (int i = 0; i < 3; ++i) crime(400 + i, g_e.first, kLaws[i], 1, p);
  crime(403, g_e.second, 1, kUnderTrial, p);
  crime(404, g_e.second, 3, kUnderTrial, p);
  crime(405, nullptr, 4, 1, p);
  return true;
}

// One script step once the screen is on top and has had its frames.
bool due(sv_ScreenId screen) {
  if (top() != screen || ++g_e.wait < kWait) return false;
  g_e.wait = 0;
  return true;
}

void watch() {
  Evidence& e = g_e;
  const sv_ScreenId list = sv_ScreenIdOf(ob_BeweisListe), details = sv_ScreenIdOf(ob_PrvBeweisDetails);
  switch (e.phase) {
  case 0: {
    if (!in_game() || !gm_CurrentPlayer || !roundt::CameraSettled()) return;
    if (!stage()) {
      ADD_FAILURE() << "the town has too few townspeople";
      return quit();
    }
    e.second->amt = 15; // an office that protects from a charge
    e.phase = 1;
    gm_Hook.ob_ShowBeweise(nullptr); // as the study's evidence book opens it
    if (e.phase != 6) {
      ADD_FAILURE() << "the evidence book ended in phase " << e.phase;
      return quit();
    }
    e.second->amt = 0;
    e.phase = 11;
    PrvEvent use{};
    use.event = PRV_NUTZEN;
    prv_Dispatch(3, gm_CurrentPlayer, &use);
    if (e.phase != 15) {
      ADD_FAILURE() << "the accusation ended in phase " << e.phase;
      return quit();
    }
    e.phase = 20;
    return;
  }
  case 1:
    if (!due(list)) return;
    e.cards = with_entry(OB_FORM_BEWEISE, 2, OB_GFX_KARTE).size();
    for (const std::string& t : texts_of(OB_FORM_BEWEISE, 2))
      if (t.find('(') != std::string::npos) e.counts.push_back(t);
    if (e.cards < 2) {
      right_click();
      e.phase = 6;
      return;
    }
    click(with_entry(OB_FORM_BEWEISE, 2, OB_GFX_KARTE)[0]);
    e.phase = 2;
    return;
  case 2:
    if (!due(details)) return;
    for (const std::string& t : texts_of(OB_FORM_BEWEIS_DETAILS, 2)) e.rows.push_back(t);
    e.points = with_entry(OB_FORM_BEWEIS_DETAILS, 2, OB_GFX_STRAFPUNKT).size();
    e.read_only_buttons = objects_of(OB_FORM_BEWEIS_DETAILS, 3).size();
    right_click();
    e.phase = 3;
    return;
  case 3:
    if (!due(list)) return;
    click(with_entry(OB_FORM_BEWEISE, 2, OB_GFX_KARTE)[1]);
    e.phase = 4;
    return;
  case 4:
    if (!due(details)) return;
    e.protected_shown = window_text(OB_FORM_BEWEIS_DETAILS, 3).find(text(4957)) != std::string::npos;
    right_click();
    e.phase = 5;
    return;
  case 5:
    if (!due(list)) return;
    right_click();
    e.phase = 6;
    return;
  case 11: // the accusation right's list: the second first
    if (!due(list)) return;
    click(with_entry(OB_FORM_BEWEISE, 2, OB_GFX_KARTE)[1]);
    e.phase = 12;
    return;
  case 12: {
    if (!due(details)) return;
    const d2_Obj* b = area(OB_FORM_BEWEIS_DETAILS, 3, "Bring a charge");
    e.second_disabled = b && b->disabled;
    right_click();
    e.phase = 13;
    return;
  }
  case 13:
    if (!due(list)) return;
    click(with_entry(OB_FORM_BEWEISE, 2, OB_GFX_KARTE)[0]);
    e.phase = 14;
    return;
  case 14: {
    if (!due(details)) return;
    click(area(OB_FORM_BEWEIS_DETAILS, 3, "Bring a charge"));
    e.phase = 15;
    return;
  }
  case 20:
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_PROZESS)); a; a = he_fn_Handlung())
      if (he_GetData32(a, he_proz::ACCUSER) == gm_CurrentPlayer->id) {
        for (int32_t at : {he_proz::ACCUSER, he_proz::ACCUSED, he_proz::JUDGE, he_proz::JUROR1, he_proz::JUROR2,
                           he_proz::SIXTH})
          e.trial.push_back(he_GetData32(a, at));
        if (const gm_Character* sixth = gm_FindCharacter(e.trial[5])) e.sixth_amt = sixth->amt;
        e.phase = 21;
        return quit();
      }
    if (++e.frames_after > 200) quit();
    return;
  default:
    return;
  }
}

TEST_F(RoundGame, TheEvidenceBookListsTheOffendersAndTheChargeRequestsTheTrial) {
  g_e = Evidence{};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  roundt::g_observer = nullptr;
  gs_ResetStraftaten();
  ASSERT_GE(g_e.phase, 6);
  EXPECT_EQ(g_e.cards, 2u) << "the one who left is not listed";
  EXPECT_EQ(g_e.counts, (std::vector<std::string>{"3 (3) " + text(4956), "0 (2) " + text(4956)}));
  const std::vector<std::string> by_law = {text(4145 + 5 * 2), text(4145 + 5 * 5), text(4145 + 5 * 7)};
  EXPECT_EQ(g_e.rows, by_law);
  EXPECT_GT(g_e.points, 0u);
  EXPECT_EQ(g_e.read_only_buttons, 0u);
  EXPECT_TRUE(g_e.protected_shown);
  EXPECT_TRUE(g_e.second_disabled);
  ASSERT_EQ(g_e.trial.size(), 6u) << "no trial was requested";
  EXPECT_EQ(g_e.trial[0], g_e.player_id);
  EXPECT_EQ(g_e.trial[1], g_e.first_id);
  for (int i = 2; i < 5; ++i) EXPECT_NE(g_e.trial[i], -1);
  // Three crimes bring the holder of office 17 when the town has one.
  if (g_e.trial[5] != -1) {
    EXPECT_EQ(g_e.sixth_amt, OB_AMT_SECHSTER);
  }
}

} // namespace
