/*
 * Runs the town hall's dialogs for buying a listed building, buying citizenship, applying for an
 * office and viewing the town's cash. Each dialog loops on ob_Frame, lets ob_Step interpret the
 * input and leaves through ob_Close, after which ob_CloseForm removes the form. The game can
 * change while a window is open, so the sale and office dialogs check or read their lists again
 * inside the loop, and prices are tested again at the click. Citizenship and applications go out
 * as requests, and success is reported only after the answer has been awaited.
 */
#include "panels/lc_rathaus.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_amt.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr uint8_t kHeTitel = 105;
constexpr uint8_t kTitelFlags = 9;
constexpr uint8_t kTitelBuerger = 2;
constexpr int kTitelEmpfaenger = 4; // the notice's type data: the title, then the receiver's id
constexpr uint8_t kTitelAemter = 2; // the lowest title that may apply for offices
constexpr int kSaleBuilding = 0, kSalePrice = 4; // the sale action's type data
constexpr int32_t kCardGap = 10, kCardRow = 130, kCardTop = 40;

// A null building gives null, which money_in reads as 0 and lc_KaufeBuergerrecht turns into the
// receiver id -1.
gm_ObjektInst* kasse_of(gm_GebaeudeInst* geb, int prototype) {
  return geb ? gm_FindInTree(gm_FirstObjekt(geb), prototype) : nullptr;
}

int32_t money_in(gm_ObjektInst* kasse) {
  return kasse ? gm_GetGeld(gm_ObjListe(kasse), sv_CurrentStadt) : 0;
}

// Gives -1 while no form is open, so callers test the result before they clear, scroll or draw.
int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

// The first three objects of a text written at base: its click area, or the icon before it.
int row_clicked(const ob_Panel& p, int window, const int32_t* bases, int n) {
  // A negative d2_MouseObj must be rejected here: ob_Button can also return a negative number for
  // an object that does not exist, and the two would compare equal.
  if (d2_ClickId != OB_CLICK_TEXT_BUTTON || d2_MouseObj < 0) return -1;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      if (bases[i] >= 0 && ob_Button(&p, window, bases[i], k) == d2_MouseObj) return i;
  return -1;
}

void message(io_TextRef text, std::initializer_list<io_Arg> args = {}) { sv_MessageBox(text, 0, args); }

// The title notices: now plus one to three hours (five minutes in the tutorial), drawn on this
// machine; the start goes out inside the requests.
void send_titel(const gm_Character* buyer) {
  gm_Date start = gm_CurrentDate;
  if (gm_Hook.FTIsOff()) gm_AddTime(&start, rnd_LocalGet(3) + 1, 0, 0);
  else gm_AddTime(&start, 0, 5, 0);
  // The start is drawn once, outside this lambda, so the notices of one purchase share the same
  // time. The request is addressed to the receiver, while its data carries the buyer's id.
  auto notice = [&](const gm_Character* to) {
    HE_request r = he_NewRequest(kHeTitel, to->id, kTitelFlags);
    r.start_date = start;
    r.data[0] = kTitelBuerger;
    std::memcpy(r.data + kTitelEmpfaenger, &buyer->id, 4);
    cm_RequestAllocHE(&r);
  };
  // The buyer is served separately because the loop takes kinds 6 and 7 only. The loop then skips
  // the buyer's id, so nobody gets two notices.
  notice(buyer);
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7) && c.id != buyer->id) notice(&c);
}

void draw_bewerber(const ob_Panel& p, const uint16_t* slots, int n) {
  const int32_t win = window_of(p, 2);
  if (win < 0) return;
  d2_ClearWin(win, 0);
  ob_Text(&p, 2, LC_TXT_BEWERBER_KOPF);
  if (n == 0) {
    ob_Text(&p, 2, LC_TXT_KEIN_BEWERBER);
    return;
  }
  int32_t cw = 0, ch = 0;
  ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
  const d2_Win* w = d2_GetWin(win);
  const int32_t width = w ? w->width : 0;
  // Two cards stand in a row, and the width they leave is split into three gaps, with half the
  // remainder added on the left. Width 400 and card width 100 give g = 66 and r = 1, so the cards
  // start at x = 57 and 233. The third applicant opens the second row at y = 130 + 40 = 170.
  const int32_t g = (width - 2 * cw) / 3, r = ((width - 2 * cw) % 3) / 2;
  for (int k = 0; k < n; ++k) {
    PortraitCard card;
    card.person = slots[k];
    ob_CalcPortraitIcons(&card);
    const int32_t x = (k % 2) * (cw + kCardGap) + g * (k % 2 + 1) + r - kCardGap;
    const int32_t y = kCardRow * (k / 2) + kCardTop;
    ob_DrawPortraitText(x, y, 'E', &card, 0, win);
  }
}

} // namespace

// Joins two sources: the building's status says that it is for sale, while the price stands in the
// sale action. A marked building without a matching action therefore gets no row. Returns the
// number of rows, at most max, and 0 when there is no building table.
int lc_ListVerkauf(lc_VerkaufZeile* rows, int max) {
  int n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && n < max; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->prototype || !(g->status & LC_GEB_ZU_VERKAUFEN)) continue;
    // Actions with a negative phase are passed over, and the search stops at the first match, so a
    // building appears once.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_GEB_VERKAUFEN)); a; a = he_fn_Handlung())
      if (a->phase >= 0 && he_GetData32(a, kSaleBuilding) == g->id) {
        // The serial is kept instead of the action's pointer, so that a later lookup can tell
        // whether the action still exists. The status is a snapshot for lc_VerkaufGeaendert.
        rows[n++] = {g, a->serial, g->status, he_GetData32(a, kSalePrice)};
        break;
      }
  }
  return n;
}

// A row is stale when its building is gone, its action can no longer be found or its status
// differs in any bit, even one unrelated to the sale. The price is not compared.
bool lc_VerkaufGeaendert(const lc_VerkaufZeile* rows, int n) {
  for (int i = 0; i < n; ++i) {
    const gm_GebaeudeInst* g = rows[i].geb;
    if (!g->prototype || g->status != rows[i].status || !he_FindSerial(rows[i].aktion)) return true;
  }
  return false;
}

// The player cannot buy a building he already runs. The field betreiber holds a character slot, so
// it is compared with slot and not with id.
bool lc_VerkaufInert(const lc_VerkaufZeile& row, const gm_Character* player) {
  return !player || row.geb->betreiber == player->slot;
}

// The title texts must lie in order of office type, since the type is simply added to the base.
// Without a person the base for the other sex value is used.
int32_t lc_AmtTitel(const gm_Character* p, int32_t type) {
  return (p && p->sex == 1 ? LC_TXT_AMT_TITEL_FRAU : LC_TXT_AMT_TITEL) + type;
}

int lc_ListBewerber(int32_t type, uint16_t* slots, int max) {
  int n = 0;
  // Type 0 must not reach the loop: amt_extra[1] is 0 for a person without an application, so all
  // of those would be listed as applicants.
  if (type <= 0) return 0;
  for (const gm_Character& c : gm_Characters)
    if (n < max && c.slot != GM_SLOT_NONE && c.amt_extra[1] == type) slots[n++] = c.slot;
  return n;
}

// A person can have one application at a time, and an office takes no more than LC_BEWERBER_MAX
// applicants.
bool lc_BewerbenMoeglich(const gm_Character* p, int applicants) {
  return p && applicants < LC_BEWERBER_MAX && p->amt_extra[1] == 0;
}

int32_t lc_KaufeBuergerrecht(gm_Character* buyer, const gm_ObjektInst* kasse) {
  if (!buyer) return 0;
  // Checked, so that money spent meanwhile refuses the group: no bit without the fee.
  cm_MarkRequestsBegin();
  ob_SendGroup("buergerrecht", [&] {
    // The fee and the citizen's bit travel in one group. Without a cash box the receiver is -1.
    cm_RequestTransferGeld(kasse ? kasse->id : -1, buyer->id, sv_CurrentStadt, LC_BUERGERRECHT_PREIS);
    cm_RequestSetBits(buyer->id, int32_t(GM_CHR_FLAGS), 4, 0, int32_t(0x4000));
  });
  cm_MarkRequestsEnd();
  // Any answer but 1 counts as not bought. Returning here keeps the title notices from announcing
  // a refused purchase.
  if (ob_WaitMarked() != 1) return 0;
  send_titel(buyer);
  return 1;
}

void lc_GebaeudeVerkauf(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_GebaeudeVerkauf);
  ob_OpenForm(&p, LC_FORM_GEB_INFO);
  const int32_t scroll = window_of(p, 0) >= 0 ? d2_AddObj(8, 8, LC_GFX_SCROLL, window_of(p, 0)) : -1;
  if (scroll >= 0) ob_MakeButton(scroll, true);
  ob_Text(&p, 1, LC_TXT_VERKAUF_KOPF);
  lc_VerkaufZeile rows[LC_VERKAUF_MAX];
  int32_t bases[LC_VERKAUF_MAX];
  // A count of -1 means that the list must be read; the first frame and a finished purchase
  // question both use it.
  int n = -1;
  while (ob_Frame(&p)) {
    if (n < 0 || lc_VerkaufGeaendert(rows, n)) {
      if (window_of(p, 2) >= 0) d2_ClearWin(window_of(p, 2), 0);
      ob_Text(&p, 2, "$C");
      n = lc_ListVerkauf(rows, LC_VERKAUF_MAX);
      for (int i = 0; i < n; ++i) {
        bases[i] = ob_Text(&p, 2, LC_TXT_VERKAUF_ZEILE,
                           {io_Int(LC_GFX_GEBAEUDE + rows[i].geb->prototype), io_Int(rows[i].geb->betreiber),
                            io_Geb(rows[i].geb), io_Int(rows[i].preis)});
        // The row's icon is its button (the inert rows' too: they answer nothing).
        if (const int32_t icon = ob_Button(&p, 2, bases[i], 0); icon >= 0) ob_MakeButton(icon, true);
      }
    }
    if (scroll >= 0 && d2_ClickId == OB_CLICK_TEXT_BUTTON && d2_MouseObj == scroll && window_of(p, 2) >= 0)
      d2_ScrollWin(0, 20, window_of(p, 2));
    const int k = row_clicked(p, 2, bases, n);
    if (k >= 0 && !lc_VerkaufInert(rows[k], me)) {
      char line[96];
      std::snprintf(line, sizeof line, "sale list: building %d for %d chosen", int(rows[k].geb->id), int(rows[k].preis));
      err_Log("lc_GebaeudeVerkauf", 0, line, ERR_CH_DBG);
    }
    // The money is checked last, so a click on an inert row never gets that far.
    if (k >= 0 && !lc_VerkaufInert(rows[k], me) && ob_CheckGeld(me, rows[k].preis, sv_CurrentStadt)) {
      // The question works on a copy of the row. The action is looked up again by its serial after
      // the answer, because the sale may have ended meanwhile; then nothing is bought.
      const lc_VerkaufZeile row = rows[k];
      if (sv_MessageBox(LC_TXT_VERKAUF_FRAGE, 0, {io_Int(row.geb->besitzer), io_Geb(row.geb), io_Int(row.preis)}) == 1)
        if (HE* a = he_FindSerial(row.aktion)) gm_BuyGebaeude(row.geb->id, me->id, row.preis, a, 0);
      // Reads the list again whatever the answer was, so a sold building leaves it.
      n = -1;
    }
    if (ob_Step(&p, nullptr, 0, -1, nullptr) == OB_CLOSE) ob_Close();
  }
  ob_CloseForm(&p, true);
}

void lc_Buergerrecht(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  // An early refusal before the form opens. The money is tested again at the click and once more
  // by the checked group, since it can be spent in between.
  if (gm_GetGeld(gm_CharListe(me), sv_CurrentStadt) < LC_BUERGERRECHT_PREIS) {
    message(LC_TXT_BUERGER_ZU_ARM);
    return;
  }
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Buergerrecht);
  ob_OpenForm(&p, LC_FORM_BUERGERRECHT);
  const int32_t base = ob_Text(&p, 1, LC_TXT_BUERGER_ANGEBOT,
                               {io_Int(me->slot), io_Int(LC_BUERGERRECHT_PREIS), io_Str(gm_Staedte[sv_CurrentStadt].name)});
  const int32_t accept = ob_Button(&p, 1, base, 0);
  bool bought = false;
  int frames = 0;
  while (ob_Frame(&p)) {
    if (++frames < 2) continue; // the click that opened the dialog
    int which = -1;
    const ob_Answer answer = ob_Step(&p, &accept, 1, -1, &which);
    const bool event = answer != OB_NOTHING || d2_ClickId != OB_CLICK_NONE || inp_Frame.left_released ||
                       inp_Frame.right_released || inp_LastKey != 0;
    // Frames without input end here. Whatever gets past this line closes the dialog, so a click
    // beside the button or any key counts as declining.
    if (!event) continue;
    if (answer == OB_BUTTON && ob_CheckGeld(me, LC_BUERGERRECHT_PREIS, sv_CurrentStadt)) {
      // Reported with 0 when the purchase is tried and with 1 after the form has closed, and the
      // latter only if it succeeded.
      gm_Hook.FTReportEvent(LC_FT_BUERGERRECHT, geb, 0, 0);
      bought = lc_KaufeBuergerrecht(me, kasse_of(geb, LC_PROT_STADTKASSE)) == 1;
      if (bought) message(LC_TXT_BUERGER_DANK);
    }
    ob_Close();
  }
  ob_CloseForm(&p, true);
  if (bought) gm_Hook.FTReportEvent(LC_FT_BUERGERRECHT, geb, 1, 0);
}

void lc_AmtsBewerbung(gm_GebaeudeInst*) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  if (me->titel < kTitelAemter) {
    message(LC_TXT_TITEL_ZU_NIEDRIG);
    return;
  }
  // Someone who has already applied skips the list and goes straight to the window of that office.
  if (me->amt_extra[1] != 0) {
    lc_AmtsBewerbung2(me, me->amt_extra[1]);
    return;
  }
  amt_BewerbEintrag list[LC_AEMTER_MAX] = {};
  int full = 0;
  // With nothing to list, full decides which of two messages explains why.
  int n = amt_ListBewerbbarEx(me, LC_AEMTER_MAX, list, &full);
  if (n <= 0) {
    message(full ? LC_TXT_AMT_VOLL : LC_TXT_KEIN_AMT);
    return;
  }
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_AmtsBewerbung);
  ob_OpenForm(&p, LC_FORM_AMTSBEWERBUNG);
  int32_t buttons[LC_AEMTER_MAX] = {-1, -1, -1, -1, -1, -1};
  int shown = -1;
  while (ob_Frame(&p)) {
    // Read again in each frame, because offices can open or fill up while the window is shown. A
    // negative result is treated as an empty list.
    n = amt_ListBewerbbar(me, LC_AEMTER_MAX, list);
    if (n < 0) n = 0;
    if (n != shown) {
      if (window_of(p, 1) >= 0) d2_ClearWin(window_of(p, 1), 0);
      ob_Text(&p, 1, LC_TXT_AEMTER_KOPF);
      // Entries from n upward are reset to -1, so buttons from a longer earlier list cannot be
      // matched.
      for (int i = 0; i < LC_AEMTER_MAX; ++i)
        buttons[i] = i < n ? ob_Button(&p, 1, ob_Text(&p, 1, LC_TXT_AMT_ZEILE, {io_Id(lc_AmtTitel(me, list[i].typ))}), 0)
                           : -1;
      shown = n;
    }
    int which = -1;
    const ob_Answer answer = ob_Step(&p, buttons, n, -1, &which);
    if (answer == OB_BUTTON && which < n) {
      // The office window runs inside this loop. Unless it returns 1 the list stays open and
      // another office can be chosen.
      if (lc_AmtsBewerbung2(me, list[which].typ) == 1) {
        message(LC_TXT_BEWORBEN);
        ob_Close();
      }
    } else if (answer == OB_CLOSE || answer == OB_CANCEL) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// Shows one office with its applicants and returns 1 only when an application made here was
// accepted. The form is opened in the first frame that finds the office, so an office that no
// longer exists never shows a window.
int32_t lc_AmtsBewerbung2(gm_Character* person, int32_t type) {
  if (!person) return 0;
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_AmtsBewerbung2);
  int32_t buttons[3] = {-1, -1, -1};
  int shown = -1;
  int32_t result = 0;
  while (ob_Frame(&p)) {
    amt_Slot slot{};
    // Looked up in each frame, so the dialog ends by itself when the office disappears.
    if (!amt_FindSlotByTyp(type, &slot)) {
      ob_Close();
      continue;
    }
    uint16_t slots[LC_BEWERBER_MAX] = {};
    const int n = lc_ListBewerber(type, slots, LC_BEWERBER_MAX);
    if (n != shown) {
      if (shown < 0) {
        ob_OpenForm(&p, LC_FORM_AMTSBEWERBUNG2);
        ob_Text(&p, 1, LC_TXT_AMT_KOPF, {io_Id(lc_AmtTitel(person, type))});
        const int32_t texts[3] = {LC_TXT_BEWERBEN, LC_TXT_INHABER, LC_TXT_INFO};
        for (int i = 0; i < 3; ++i) buttons[i] = ob_Button(&p, 3, ob_Text(&p, 3, texts[i]), 0);
      }
      draw_bewerber(p, slots, n);
      shown = n;
    }
    // Set in each frame, not just on a redraw, because the player's own application state counts
    // as well as the number of applicants.
    if (buttons[0] >= 0) d2_EnableObj(buttons[0], lc_BewerbenMoeglich(person, n) ? 1 : 0);
    int which = -1;
    switch (ob_Step(&p, buttons, 3, -1, &which)) {
    case OB_BUTTON:
      if (which == 0 && lc_BewerbenMoeglich(person, n)) {
        const int32_t req = amt_RequestBewerbung(person, type);
        // A negative request number means that there is nothing to wait for. In that case, or when
        // the answer is not 1, the window stays open and the player can try again.
        if (req >= 0 && ob_WaitRequest(req) == 1) {
          result = 1;
          gm_Hook.FTReportEvent(LC_FT_BEWERBUNG, nullptr, 0, type);
          ob_Close();
        }
      } else if (which == 1) {
        ob_ShowAmtInhaber(amt_GetGruppe(type), nullptr, 0, 0, nullptr);
      } else if (which == 2) {
        ob_ShowAmtInfo(type, nullptr);
      }
      break;
    case OB_CLOSE:
    case OB_CANCEL: ob_Close(); break;
    default: break;
    }
  }
  ob_CloseForm(&p, true);
  // The closing event follows ob_CloseForm and is sent only after an accepted application, paired
  // with the 0 event above.
  if (result == 1) gm_Hook.FTReportEvent(LC_FT_BEWERBUNG, nullptr, 1, type);
  return result;
}

void lc_Stadtkasse(gm_GebaeudeInst* geb) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Stadtkasse);
  ob_OpenForm(&p, LC_FORM_KASSE);
  // The amount is read once at opening; a missing building or cash box shows 0.
  ob_Text(&p, 1, LC_TXT_STADTKASSE, {io_Int(money_in(kasse_of(geb, LC_PROT_STADTKASSE)))});
  while (ob_Frame(&p))
    if (ob_Step(&p, nullptr, 0, -1, nullptr) == OB_CLOSE) ob_Close();
  ob_CloseForm(&p, true);
}

// Must run before these dialogs are called through gm_Hook. The last two entries are ob_ functions
// that this call also puts into the table.
void lc_InstallRathausHooks() {
  gm_Hook.lc_GebaeudeVerkauf = lc_GebaeudeVerkauf;
  gm_Hook.lc_Buergerrecht = lc_Buergerrecht;
  gm_Hook.lc_AmtsBewerbung = lc_AmtsBewerbung;
  gm_Hook.lc_Stadtkasse = lc_Stadtkasse;
  gm_Hook.ob_OpenTagesordnung = ob_OpenTagesordnung;
  gm_Hook.ob_OpenAmtsinformationen = ob_OpenAmtsinformationen;
}
