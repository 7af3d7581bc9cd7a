// A new game on the demo data with the courting and evidence dialogs played by clicks, as the
// privileges' buttons open them: the player picks a candidate's card and courts her; the next
// mornings he gives a gift from the page's offers until the two are engaged. And the study's
// evidence book lists an offender and his crimes by law; the charge requests the trial.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/handlers/he_familie.h"
#include "actions/handlers/he_justiz.h"
#include "actions/he_persons.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_beweise.h"
#include "panels/ob_portrait.h"
#include "panels/ob_werbung.h"
#include "platform/txt.h"
#include "shell/ingame/sv_boxes.h"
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

constexpr int kWait = 6; // frames a screen is given before a click

sv_ScreenId box() { return sv_ScreenIdOf(static_cast<int32_t (*)(io_TextRef, int32_t, std::span<const io_Arg>)>(&sv_MessageBox)); }

std::vector<const d2_Obj*> cards_of(const char* form, int n) { return with_entry(form, n, OB_GFX_KARTE); }

// ---- courting ----

struct Courting {
  int phase = 0;
  int wait = 0;
  size_t cards = 0;
  uint8_t offered = 0;     // the first dialog's result
  int gifts = 0;           // gifts given
  int steps_by_gifts = 0;  // what they added
  int32_t paid = 0;        // their prices
  int32_t courted = -1;
  bool engaged = false;
  int mornings = 0;
  int gift = 0;
  std::string offer;       // the offer's text
  std::string candidate;   // the courted person's first name
  std::string line;        // the privileges' line of the running courting
} g_c;

// The text of window n of an open form, without the layout's literal marks.
std::string text_of(const char* form, int n) {
  const d2_Form* f = form_named(form);
  const d2_Win* w = f && n < f->window_count ? d2_GetWin(f->windows[n]) : nullptr;
  std::string out;
  for (const char* c = w && w->text ? w->text : ""; *c; ++c)
    if (*c != 1 && *c != 2) out += *c;
  return out;
}

HE* courting_of(const gm_Character* p) {
  HE* a = nullptr;
  ob_WerbungZustand(p, &a);
  return a;
}

void use_courting() {
  PrvEvent e{};
  e.event = PRV_NUTZEN;
  prv_Dispatch(0, gm_CurrentPlayer, &e); // the dialogs' frames run in here
}

void watch_courting() {
  Courting& c = g_c;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  const sv_ScreenId candidates = sv_ScreenIdOf(ob_PrvWerbung1), offer = sv_ScreenIdOf(ob_PrvWerbung2),
                    page = sv_ScreenIdOf(ob_PrvWerbung);
  switch (c.phase) {
  case 0: // the first use: the candidates
    if (!in_game() || !roundt::CameraSettled()) return;
    // Enough money for the gifts.
    gm_CreateObjekt(p->id, gm_Staedte[sv_CurrentStadt].waehrung, 200000);
    c.phase = 1;
    use_courting();
    if (c.phase != 3) {
      ADD_FAILURE() << "the candidates' dialog ended in phase " << c.phase;
      return quit();
    }
    if (const HE* a = courting_of(p)) c.courted = he_GetData32(a, HE_WERBUNG_COURTED);
    if (const gm_Character* her = gm_FindCharacter(c.courted))
      c.candidate = std::string(her->vorname, strnlen(her->vorname, sizeof her->vorname));
    {
      PrvEvent e{};
      e.event = PRV_BESCHREIBEN;
      prv_Dispatch(0, p, &e);
      for (const char* ch = e.description; *ch; ++ch)
        if (*ch != 1 && *ch != 2) c.line += *ch;
    }
    c.phase = 4;
    return;
  case 1:
    if (top() != candidates || ++c.wait < kWait) return;
    c.cards = cards_of(OB_FORM_WERBUNG1, 2).size();
    if (c.cards == 0) {
      ADD_FAILURE() << "no candidate";
      c.phase = 9;
      return right_click();
    }
    click(cards_of(OB_FORM_WERBUNG1, 2)[0]);
    c.wait = 0;
    c.phase = 2;
    return;
  case 2:
    if (top() != offer || ++c.wait < kWait) return;
    c.offer = text_of(OB_FORM_WERBUNG2, 1);
    click(area(OB_FORM_WERBUNG2, 1, "Court"));
    c.wait = 0;
    c.phase = 3;
    return;
  case 4: { // each morning's offer: a gift
    const gm_Character* her = gm_FindCharacter(c.courted);
    if (her && p->verwandte[0] == her->id && her->verwandte[0] == p->id && (p->flags & HE_FLAG_VERLOBT)) {
      c.engaged = true;
      return quit();
    }
    if (!in_game() || ob_WerbungZustand(p, nullptr) != 4) return;
    if (++c.mornings > 12) return quit();
    HE* a = courting_of(p);
    const uint8_t before = a->data[HE_WERBUNG_DONE];
    int cheapest = 0;
    for (int i = 1; i < 3; ++i)
      if (he_GetData32(a, HE_WERBUNG_PRICES + 4 * i) < he_GetData32(a, HE_WERBUNG_PRICES + 4 * cheapest)) cheapest = i;
    c.gift = cheapest;
    const int32_t price = he_GetData32(a, HE_WERBUNG_PRICES + 4 * cheapest);
    const int32_t serial = a->serial;
    c.wait = 0;
    c.phase = 5;
    use_courting();
    HE* after = he_FindSerial(serial);
    if (c.phase != 7 || !after) {
      ADD_FAILURE() << "the gift's page ended in phase " << c.phase;
      return quit();
    }
    ++c.gifts;
    c.paid += price;
    c.steps_by_gifts += after->data[HE_WERBUNG_DONE] - before;
    EXPECT_EQ(after->data[HE_WERBUNG_OFFER], 0);
    c.phase = 4;
    return;
  }
  case 5:
    if (top() != page || ++c.wait < kWait) return;
    click(area(OB_FORM_WERBUNG2, 1, "Give", c.gift)); // the cheapest gift
    c.wait = 0;
    c.phase = 6;
    return;
  case 6: // the courted person's reaction
    if (top() != box() || ++c.wait < kWait) return;
    right_click();
    c.phase = 7;
    return;
  default:
    return;
  }
}

TEST_F(RoundGame, ThePlayerCourtsACandidateByTheDialogsAndHisGiftsHastenTheEngagement) {
  g_c = Courting{};
  roundt::g_observer = watch_courting;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  roundt::g_observer = nullptr;
  EXPECT_GE(g_c.cards, 1u);
  EXPECT_NE(g_c.courted, -1) << "no courting was requested";
  EXPECT_GE(g_c.gifts, 1);
  EXPECT_GE(g_c.steps_by_gifts, g_c.gifts); // each gift adds one step or more
  EXPECT_TRUE(g_c.engaged) << g_c.mornings << " mornings";
  // The offer and the privileges' line name her.
  EXPECT_FALSE(g_c.candidate.empty());
  const size_t court = g_c.offer.find("Court "), named = g_c.offer.find(g_c.candidate + " ");
  EXPECT_TRUE(court != std::string::npos && named != std::string::npos && named < g_c.offer.find('?')) << g_c.offer;
  EXPECT_NE(g_c.line.find("you are courting "), std::string::npos) << g_c.line;
  EXPECT_NE(g_c.line.find(g_c.candidate + " "), std::string::npos) << g_c.line;
}

} // namespace
