/*
 * Runs the church's dialogs: donation, indulgence, the list of the greatest buyers, conversion,
 * confession and sermon. Each entry takes the current player, works out prices and limits with
 * small pure functions, then loops over frames until an answer closes its form. Money, favour and
 * field changes leave as requests or packets, and where later steps depend on them the code waits
 * for the request first. The priest is the building's operator, and several rules differ when the
 * player holds that place himself. The sermon keeps its progress in the class data of an object in
 * the church and is paired with a service action owned by the building.
 */
#include "panels/lc_kirche.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_news.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kSliderGfx = 1090;
constexpr int32_t kIcon = 1412;
constexpr int32_t kRelesen = 100; // ticks between two readings of the sermon
// The LC_PREDIGT offsets count from class_data, while a packet addresses bytes from the start of
// the object. kBase must be added when writing through a packet and left out when reading
// class_data directly.
constexpr int kBase = int(offsetof(gm_ObjektInst, class_data));

// -1 when the form did not open. The helpers below test for it, so a dialog can run its loop
// without a window.
int32_t win(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }
int32_t win_width(int32_t w) {
  const d2_Win* d = w >= 0 ? d2_GetWin(w) : nullptr;
  return d ? d->width : 0;
}
void clear(const ob_Panel& p, int n) {
  if (win(p, n) >= 0) d2_ClearWin(win(p, n), 1);
}
void open(ob_Panel* p, sv_ScreenId self, const char* form) {
  p->self = self;
  ob_OpenForm(p, form);
  if (win(*p, 0) >= 0) sv_RestoreWindowPos(win(*p, 0), 0);
}

gm_Character* priest_of(const gm_GebaeudeInst* church) { return church ? gm_CharacterAt(church->betreiber) : nullptr; }
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
int32_t wealth(const gm_Character* p) { return p ? eval_GetVermoegen(p) : 0; }
int32_t konfession_name(int c) { return lc_KonfessionText(c, gm_CurrentDate.round); }

// A number field in the window from min to max, starting at min; its handle.
int32_t number_field(const ob_Panel& p, int n, int32_t min, int32_t max) {
  // The range is set once more through d2_SliderSet because the creating call is given a start
  // value and an upper limit, but no separate lower one.
  const int32_t w = win(p, n);
  if (w < 0) return -1;
  const int32_t field = d2_AddSlider(16, 8, 200, min, max, kSliderGfx, D2_SF_HORIZONTAL, w);
  if (d2_Obj* o = d2_GetObj(field)) d2_SliderSet(o, min, max, min, 0);
  return field;
}
// Gives the fallback when the field was never created or its object is gone, so callers pass the
// least allowed value.
int32_t field_value(int32_t field, int32_t fallback) {
  const d2_Obj* o = field >= 0 ? d2_GetObj(field) : nullptr;
  return o ? d2_SliderValue(o) : fallback;
}

// A dialog of one question: window 1 the text, window 2 the buttons' text; true on the first.
template <typename Fill>
bool ask(sv_ScreenId self, const char* form, Fill fill, io_TextRef buttons_text) {
  ob_Panel p;
  open(&p, self, form);
  fill(p);
  const int32_t base = ob_Text(&p, 2, buttons_text);
  const int32_t buttons[2] = {ob_Button(&p, 2, base, 0), ob_Button(&p, 2, base, 1)};
  bool yes = false;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_NOTHING) continue;
    // Only the first button counts as yes. The second button, cancel and closing all end the loop
    // with false.
    yes = a == OB_BUTTON && which == 0;
    ob_Close();
  }
  ob_CloseForm(&p, true);
  return yes;
}

// Writes the absolute value as one byte. A null person is skipped, which lets lc_TaufePriester
// pass on lookups that found nobody.
void set_konfession(gm_Character* p, int c) {
  if (p && cm_BeginDeltaPacket(p, p->id)) {
    cm_AddValue(1, 1, int(GM_CHR_KONFESSION), c);
    cm_SendValuePacket();
  }
}

// Closes the group opened by cm_MarkRequestsBegin and blocks until it is through. Each call needs
// a begin before it.
void wait_requests() {
  cm_MarkRequestsEnd();
  ob_WaitMarked();
}

} // namespace

int32_t lc_KonfessionText(int c, int32_t round) {
  // There are two blocks of names, chosen by the round; c is the index within the block, so both
  // must list the names in the same order.
  return (round < LC_RUNDE_NEUE_NAMEN ? LC_TXT_KONFESSION : LC_TXT_KONFESSION_NEU) + c;
}

int lc_Konfession(const gm_Character* p) { return p ? p->klasse : 0; }

// ---- donation ----

int64_t lc_SpendenBasis(int32_t a, int32_t b) { return int64_t(a < 1 ? 1 : a) + (b < 1 ? 1 : b); }

// One percent of the basis, cut to a whole number: 2550 gives 25.
int32_t lc_SpendenMinimum(int64_t w) { return int32_t(double(w) * 0.01); }

// The gift's share of the basis on a scale of 255, cut to a whole number: 100 of 1000 is 25.5 and
// gives 25. A gift above the basis goes beyond 255, as nothing is clamped here.
int32_t lc_SpendenGunst(int32_t gift, int64_t w) { return w > 0 ? int32_t(double(gift) * 255.0 / double(w)) : 0; }

// A fifth of the priest's gain, cut down: 24 gives 4, and anything below 5 gives 0.
int32_t lc_SpendenGunstAndere(int32_t f) { return int32_t(double(f) * 0.2); }

int32_t lc_SpendenSenden(gm_Character* player, gm_Character* priest, gm_ObjektInst* box, int32_t gift) {
  if (!player || !priest || !box) return 0;
  // The basis is taken before the transfer is requested, so the gift does not lower the wealth it
  // is measured against.
  const int64_t w = lc_SpendenBasis(wealth(player), wealth(priest));
  cm_RequestTransferGeld(box->id, player->id, sv_CurrentStadt, gift);
  const int32_t f = lc_SpendenGunst(gift, w);
  cm_MarkRequestsBegin();
  cm_RequestChangeGunst(player->id, priest->id, f, 1);
  // The count starts at 1 because the priest's own change is already in the first group. If
  // LC_GUNST_STAPEL were 10, that group would hold the priest and nine others, and later ones up
  // to ten persons. Waiting between groups bounds the number of requests outstanding.
  int batch = 1;
  const int32_t andere = lc_SpendenGunstAndere(f);
  for (const gm_Character& c : gm_Characters) {
    // Beyond the priest, favour rises only with persons of the priest's confession; the giver's
    // own confession plays no part.
    if (c.slot == GM_SLOT_NONE || &c == player || &c == priest || c.klasse != priest->klasse) continue;
    if (batch == LC_GUNST_STAPEL) {
      wait_requests();
      cm_MarkRequestsBegin();
      batch = 0;
    }
    cm_RequestChangeGunst(player->id, c.id, andere, 1);
    ++batch;
  }
  wait_requests();
  return f;
}

void lc_Spenden(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  gm_Character* priest = priest_of(geb);
  gm_ObjektInst* box = geb ? gm_FindInTree(gm_FirstObjekt(geb), LC_PROT_SPENDENKASTEN) : nullptr;
  // Without a donation box there is nothing to pay into, and a priest cannot donate in his own
  // church, so no form opens.
  if (!me || !priest || priest == me || !box) return;
  const int64_t w = lc_SpendenBasis(wealth(me), wealth(priest));
  // Minimum, money and slider are all in the town's shown currency. The chosen value goes back
  // through ob_ReadGeld before it is checked and sent.
  const int32_t min = ob_ShowGeld(lc_SpendenMinimum(w));
  const int32_t money = ob_ShowGeld(gm_GetGeld(gm_CharListe(me), sv_CurrentStadt));
  const int32_t currency = 2151 + 2 * gm_Staedte[sv_CurrentStadt].waehrung;
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_Spenden), LC_FORM_SPENDEN);
  ob_Text(&p, 1, LC_TXT_SPENDEN_KOPF);
  int32_t field = -1;
  int32_t buttons[2] = {-1, -1};
  if (money < min) {
    ob_Text(&p, 1, LC_TXT_SPENDEN_ARM, {io_Int(me->slot), io_Id(currency)});
  } else {
    // The slider ends at the player's money or at LC_SPENDEN_SPANNE above the minimum, whichever
    // is less, so that a rich player still gets a usable range.
    int32_t max = money;
    if (max > min + LC_SPENDEN_SPANNE) max = min + LC_SPENDEN_SPANNE;
    if (max < min) max = min;
    ob_Text(&p, 1, LC_TXT_SPENDEN_FRAGE, {io_Int(me->slot), io_Int(priest->slot), io_Id(1076), io_Id(currency)});
    field = number_field(p, 3, min, max);
    const int32_t base = ob_Text(&p, 2, LC_TXT_SPENDEN_KNOEPFE);
    buttons[0] = ob_Button(&p, 2, base, 0);
    buttons[1] = ob_Button(&p, 2, base, 1);
  }
  bool given = false;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      const int32_t gift = ob_ReadGeld(field_value(field, min));
      // A failed money check keeps the form open, so the player can choose a smaller gift.
      if (!ob_CheckGeld(me, gift, sv_CurrentStadt)) continue;
      lc_SpendenSenden(me, priest, box, gift);
      given = true;
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  if (given) {
    char a[512], b[512];
    ob_TextOf(a, sizeof a, LC_TXT_SPENDEN_KOPF, {});
    ob_TextOf(b, sizeof b, LC_TXT_SPENDEN_DANK, {});
    sv_MessageBox("%s%s", 0, {io_Str(a), io_Str(b)});
  }
}

// ---- indulgence ----

float lc_AblassFaktor(const gm_Character* player, const gm_Character* priest) {
  // Favour lowers the price: 60 gives (200 - 60) * 0.01 = 1.4. The fixed 1.5 for a vacant office
  // or the priest himself equals a favour of 50.
  if (!priest || player == priest) return 1.5f;
  return (200.0f - eval_CalcGunst(player, priest, 1)) * 0.01f;
}

int32_t lc_AblassPreis(int32_t w, int32_t points, float factor) {
  // 0 means there is nothing to buy, and both callers test for a price below 1. This exit must
  // stay ahead of the floor, which would otherwise charge LC_ABLASS_MIN to someone without points.
  if (points <= 0) return 0;
  // Cut once before halving and once after. Wealth 10000, 3 points and factor 1.5 give 450, then
  // 225, unless LC_ABLASS_MIN is higher.
  const double h = std::trunc(double(w) * 0.01 * double(points) * double(factor));
  const double half = h * 0.5;
  return int32_t(half > LC_ABLASS_MIN ? half : LC_ABLASS_MIN);
}

// The priest's part shrinks relative to the price as the price grows: 1000 gives 1000 / 3 = 333,
// while 100 gives 50. Price 1 is excluded because its logarithm is 0 and would be the divisor.
int32_t lc_AblassAnteil(int32_t price) { return price > 1 ? int32_t(double(price) / std::log10(double(price))) : 0; }

int32_t lc_AblassKaufen(gm_Character* me, gm_GebaeudeInst* church) {
  if (!me) return 0;
  gm_Character* priest = priest_of(church);
  // Count and price are worked out afresh instead of being passed in from the form, since offences
  // and wealth may have changed while it stood open. Both must be read before gs_Ablass is called
  // with the count.
  const int n = gs_CountOffeneStraftaten(me->id);
  const int32_t price = lc_AblassPreis(wealth(me), gs_SumStrafpunkte(me), lc_AblassFaktor(me, priest));
  if (price < 1 || !ob_CheckGeld(me, price, sv_CurrentStadt)) return 0;
  // The packet is given the new total, the old aktion[7] plus the price, not the price alone.
  const int32_t total = int32_t(int64_t(me->aktion[7]) + price);
  if (cm_BeginDeltaPacket(me, me->id) && cm_AddDelta(4, 1, int(GM_CHR_ABLASS), &total) == 0) cm_SendDeltaPacket();
  gs_Ablass(me->id, n);
  int32_t last = cm_RequestTransferGeld(-1, me->id, sv_CurrentStadt, price);
  // The buyer pays the full price to -1, and the priest's share comes from -1 in a second
  // transfer, so the buyer is not charged twice. A priest buying in his own church gets no share
  // and no news.
  if (priest && priest != me) {
    const int32_t share = lc_AblassAnteil(price);
    last = cm_RequestTransferGeld(priest->id, -1, sv_CurrentStadt, share);
    main_NachrichtAblass(me, priest, church, share, price);
  }
  // Only the last transfer is waited for. lc_Ablass reads aktion[7] and the rank right after the
  // return.
  if (last >= 0) ob_WaitRequest(last);
  return 1;
}

void lc_Ablass(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  gm_Character* priest = priest_of(geb);
  const int n = gs_CountOffeneStraftaten(me->id);
  const int32_t price = lc_AblassPreis(wealth(me), gs_SumStrafpunkte(me), lc_AblassFaktor(me, priest));
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_Ablass), LC_FORM_ABLASS);
  ob_Text(&p, 1, LC_TXT_ABLASS_KOPF);
  int32_t button = -1;
  if (price < 1) {
    ob_Text(&p, 1, LC_TXT_ABLASS_NICHTS, {io_Int(me->slot)});
  } else {
    ob_Text(&p, 1, LC_TXT_ABLASS_PREIS, {io_Int(n), io_Int(price)});
    button = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_ABLASS_KAUFEN), 0);
  }
  bool bought = false;
  while (ob_Frame(&p)) {
    int which = -1;
    // Without a button the count is 0, so the form can only be closed.
    const ob_Answer a = ob_Step(&p, &button, button >= 0 ? 1 : 0, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      // Anything but 1 means nothing was bought, and the form stays open.
      if (lc_AblassKaufen(me, geb) != 1) continue;
      bought = true;
      sv_MessageBox(LC_TXT_ABLASS_RANG, 256, {io_Int(me->aktion[7]), io_Int(eval_GetRang(me->slot, 0))});
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
  // The list opens only after this form has been closed, so the two panels do not lie on top of
  // each other.
  if (bought) lc_Top5(geb);
}

// ---- the five greatest buyers ----

void lc_Top5(gm_GebaeudeInst*) {
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_Top5), LC_FORM_TOP5);
  uint16_t slots[EVAL_TOP_CHR], shown[EVAL_TOP_CHR];
  int32_t totals[EVAL_TOP_CHR], shown_totals[EVAL_TOP_CHR];
  bool first = true;
  PortraitCard cards[EVAL_TOP_CHR];
  while (ob_Frame(&p)) {
    eval_ListTopChr(slots, totals);
    // The list is read every frame, but the window is rebuilt only when slots or totals differ
    // from those drawn last; first forces the initial drawing.
    const bool changed =
        std::memcmp(slots, shown, sizeof slots) != 0 || std::memcmp(totals, shown_totals, sizeof totals) != 0;
    if (first || changed) {
      first = false;
      std::memcpy(shown, slots, sizeof slots);
      std::memcpy(shown_totals, totals, sizeof totals);
      clear(p, 1);
      ob_Text(&p, 1, LC_TXT_TOP5_KOPF);
      const int32_t w = win(p, 1);
      const int32_t half = win_width(w) / 2;
      int32_t cw = 0, ch = 0;
      ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
      // Entries are 76 pixels apart: for j = 2 the card is at y 196, the name at 204 and the sum
      // at 229. A vacant entry keeps its card and gets a name row but no sum.
      for (int j = 0; j < EVAL_TOP_CHR && w >= 0; ++j) {
        const bool vacant = slots[j] == GM_SLOT_NONE;
        cards[j] = {};
        cards[j].person = slots[j];
        ob_DrawPortrait(half - cw - 135, 76 * j + 44, &cards[j], w);
        char text[256];
        if (vacant) std::strcpy(text, "Niemand");
        else ob_TextOf(text, sizeof text, LC_TXT_TOP5_NAME, {io_Int(slots[j])});
        // Text starts 100 left of the middle and ends 20 before the right edge: a window 600 wide
        // gives x 200 and a row of 380.
        const int32_t x = half - 100, row = win_width(w) - x - 20;
        ob_AddListRow(text, x, 52 + 76 * j, row, 'B', w);
        if (!vacant) {
          ob_TextOf(text, sizeof text, LC_TXT_TOP5_SUMME, {io_Int(totals[j])});
          ob_AddListRow(text, x, 77 + 76 * j, row, 'B', w);
        }
      }
    }
    int which = -1;
    if (ob_Step(&p, nullptr, 0, -1, &which) != OB_NOTHING) ob_Close();
  }
  ob_CloseForm(&p, true);
}

// ---- conversion ----

int32_t lc_TaufeKosten(int32_t w, bool priest) {
  // The percentage is cut before it is multiplied: wealth 1250 gives a guest 12 and the priest
  // 180, not 187.
  const int32_t c = int32_t(double(w) * 0.01);
  return priest ? c * 15 : c;
}

void lc_TaufePriester(gm_Character* me, gm_GebaeudeInst* church, int32_t cost) {
  // The switch relies on the confession being 0 or 1. It is worked out before any packet is sent,
  // so that the player, his relatives and the messages all get the same value.
  const int neu = 1 - lc_Konfession(me);
  cm_RequestTransferGeldUnchecked(-1, me->id, sv_CurrentStadt, cost);
  set_konfession(me, neu);
  // The relatives in entries 3 to 7 change along with the priest, whatever they held before.
  for (int i = 3; i < 8; ++i) set_konfession(gm_FindCharacter(me->verwandte[i]), neu);
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && head(&c) && &c != me)
      he_MessageBox(c.id, -1, LC_TXT_TAUFE_NACHRICHT, 0, kIcon, nullptr,
                    {io_Int(me->slot), io_Geb(church), io_Id(konfession_name(neu))});
}

void lc_TaufeGast(gm_Character* me, gm_Character* priest, int32_t cost) {
  // The transfer is the unchecked kind, so the caller must have tested the money; lc_Taufe does so
  // just before. Here the fee goes to the priest, while a converting priest pays -1.
  cm_RequestTransferGeldUnchecked(priest->id, me->id, sv_CurrentStadt, cost);
  set_konfession(me, lc_Konfession(priest));
  if (head(priest))
    he_MessageBox(priest->id, -1, LC_TXT_TAUFE_GAST_NACHRICHT, 0, kIcon, nullptr, {io_Int(me->slot), io_Int(cost)});
}

void lc_Taufe(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  gm_Character* priest = priest_of(geb);
  if (!me || !priest) return;
  const bool selbst = priest == me;
  // A guest can only take the priest's confession, so having it already ends the matter. The
  // priest himself always has the other one to turn to.
  if (!selbst && lc_Konfession(me) == lc_Konfession(priest)) {
    sv_MessageBox(LC_TXT_TAUFE_GLEICH);
    return;
  }
  const int32_t cost = lc_TaufeKosten(wealth(me), selbst);
  // Fixed before the conversion because the closing message names it. Working out 1 -
  // lc_Konfession(me) afterwards could give the old confession.
  const int neu = selbst ? 1 - lc_Konfession(me) : lc_Konfession(priest);
  const bool yes = ask(
      sv_ScreenIdOf(lc_Taufe), LC_FORM_TAUFE,
      [&](const ob_Panel& p) {
        ob_Text(&p, 1, selbst ? LC_TXT_TAUFE_PRIESTER : LC_TXT_TAUFE_GAST,
                {io_Int(me->slot), io_Int(cost), io_Id(konfession_name(selbst ? neu : lc_Konfession(priest)))});
      },
      selbst ? LC_TXT_TAUFE_PRIESTER_FRAGE : LC_TXT_TAUFE_GAST_FRAGE);
  // The money is tested only after a yes and before anything is sent, so a refusal leaves
  // confession and money as they were.
  if (!yes || !ob_CheckGeld(me, cost, sv_CurrentStadt)) return;
  if (selbst) lc_TaufePriester(me, geb, cost);
  else lc_TaufeGast(me, priest, cost);
  sv_MessageBox(selbst ? LC_TXT_TAUFE_FERTIG : LC_TXT_TAUFE_GAST_FERTIG, 0, {io_Id(konfession_name(neu))});
}

// ---- confession ----

int lc_BeichteSchliesst(int k) { return k / 2; }

// k action points are spent and half as many offences, rounded down, are passed to gs_Ablass: 5
// points cover 2. The field's range of 2 to 6 therefore covers 1 to 3. A separate priest gains one
// point whatever k is. The points are not tested here; the caller does that.
void lc_Beichten(gm_Character* me, gm_Character* priest, gm_GebaeudeInst* church, int k) {
  eval_ChangeAP(me, -k);
  if (priest && priest != me) {
    eval_ChangeAP(priest, 1);
    main_NachrichtBeichte(me, priest, church);
  }
  gs_Ablass(me->id, lc_BeichteSchliesst(k));
}

void lc_Beichte(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  gm_Character* priest = priest_of(geb);
  if (!me || !priest) return;
  const int n = gs_CountOffeneStraftaten(me->id);
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_Beichte), LC_FORM_BEICHTE);
  ob_Text(&p, 1, LC_TXT_BEICHTE_KOPF);
  int32_t field = -1;
  int32_t buttons[2] = {-1, -1};
  if (n == 0) {
    ob_Text(&p, 1, LC_TXT_BEICHTE_NICHTS);
  } else {
    ob_Text(&p, 1, LC_TXT_BEICHTE_FRAGE, {io_Int(n)});
    field = number_field(p, 3, 2, 6);
    // Each button comes from a text of its own, so both have index 0 within their text.
    buttons[0] = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_BEICHTE_BEICHTEN), 0);
    buttons[1] = ob_Button(&p, 2, ob_Text(&p, 2, LC_TXT_BEICHTE_SCHLIESSEN), 0);
  }
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      const int k = field_value(field, 2);
      // Too few action points leave the form open for a smaller number.
      if (!sv_CheckAP(me, k)) continue;
      lc_Beichten(me, priest, geb, k);
      sv_MessageBox(LC_TXT_BEICHTE_FERTIG);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// ---- sermon ----

gm_ObjektInst* lc_PredigtObjekt(gm_GebaeudeInst* church) {
  return church ? gm_FindInTree(gm_FirstObjekt(church), LC_PROT_PREDIGT) : nullptr;
}

// 3 means the dialog must not run, 0 not yet prepared, 1 prepared without a complete target, 2
// ready. State 2 needs both topics set (255 is unset) and a target that can still be found, so a
// target who disappears brings the sermon back to 1.
int lc_PredigtZustand(gm_GebaeudeInst* church, const gm_Character* player) {
  const gm_ObjektInst* s = lc_PredigtObjekt(church);
  // s is null for a null church, so church may be read after that test.
  if (!s || !player || church->betreiber != player->slot) return 3;
  if (!s->class_data[LC_PREDIGT_BEREIT]) return 0;
  const bool topics = s->class_data[LC_PREDIGT_THEMA1] != 255 && s->class_data[LC_PREDIGT_THEMA2] != 255;
  return topics && gm_FindCharacter(gm_GetInt32(s->class_data, LC_PREDIGT_ZIEL)) ? 2 : 1;
}

// Looks the action up by type and by the church's id as owner, which is why lc_Predigt must set
// r.owner when it creates one.
HE* lc_Gottesdienst(const gm_GebaeudeInst* church) {
  return church ? he_FindFirst(2, HE_KEY_TYPE, int32_t(LC_HE_GOTTESDIENST), HE_KEY_OWNER, church->id) : nullptr;
}

void lc_PredigtVorbereiten(gm_Character* player, gm_ObjektInst* sermon) {
  if (!player || !sermon) return;
  // Takes the action point without a test; lc_Predigt calls sv_CheckAP first.
  eval_ChangeAP(player, -1);
  if (cm_BeginDeltaPacket(sermon, sermon->id)) {
    cm_AddValue(1, 1, kBase + LC_PREDIGT_BEREIT, 1);
    cm_SendValuePacket();
  }
}

void lc_PredigtZiel(gm_ObjektInst* sermon, int32_t target_id, int topic1, int topic2) {
  if (!sermon || !cm_BeginDeltaPacket(sermon, sermon->id)) return;
  // Target and topics travel in one packet, since lc_PredigtZustand judges them together.
  cm_AddValue(4, 1, kBase + LC_PREDIGT_ZIEL, target_id);
  cm_AddValue(1, 1, kBase + LC_PREDIGT_THEMA1, topic1);
  cm_AddValue(1, 1, kBase + LC_PREDIGT_THEMA2, topic2);
  cm_SendValuePacket();
}

// Clears the target and topics but leaves the prepared byte set, so the state falls to 1 and
// choosing again costs no further action point.
void lc_PredigtZurueck(gm_ObjektInst* sermon) { lc_PredigtZiel(sermon, -1, 255, 255); }

void lc_Predigt(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!me || !geb || geb->betreiber != me->slot) return;
  // The sermon object and the service action are created on demand, and each creation is waited
  // for, because the loop looks both up again.
  if (!lc_PredigtObjekt(geb)) {
    const int32_t slot = cm_RequestCreateSpecialObjekt(geb->id, -1, -1, 0);
    if (slot >= 0) ob_WaitRequest(slot);
  }
  if (!lc_Gottesdienst(geb)) {
    HE_request r = he_NewRequest(LC_HE_GOTTESDIENST, me->id, HE_FLAG_DECIDING);
    r.owner = geb->id;
    r.start_date = gm_CurrentDate;
    gm_SetInt32(r.data, 0, 0);
    const int32_t slot = cm_RequestAllocHE(&r);
    if (slot >= 0) ob_WaitRequest(slot);
  }
  ob_Panel p;
  open(&p, sv_ScreenIdOf(lc_Predigt), LC_FORM_PREDIGT);
  int shown = -1;
  uint32_t read_at = tb_Ticks.load();
  int state = lc_PredigtZustand(geb, me);
  int32_t buttons[2] = {-1, -1};
  PortraitCard card;
  while (ob_Frame(&p)) {
    // The stored state is read again only every kRelesen ticks. In between, the clicks below set
    // state themselves, so the form moves on without waiting for the packet to take effect.
    // Subtracting before the signed cast keeps the comparison right when the tick counter wraps.
    if (int32_t(tb_Ticks.load() - read_at) >= kRelesen) {
      read_at = tb_Ticks.load();
      state = lc_PredigtZustand(geb, me);
    }
    if (state == 3) {
      ob_Close();
      continue;
    }
    const HE* service = lc_Gottesdienst(geb);
    // Target and topics can be set or withdrawn only while the service is in a phase below 1;
    // later the buttons in states 1 and 2 do nothing.
    const bool changeable = service && service->phase < 1;
    gm_ObjektInst* sermon = lc_PredigtObjekt(geb);
    // Text and buttons are rebuilt only when the state changes. The button handles belong to the
    // cleared texts, so they must be fetched again each time.
    if (state != shown) {
      shown = state;
      clear(p, 1);
      clear(p, 2);
      const gm_Date date = service ? service->next_run : gm_CurrentDate;
      int32_t base = -1;
      if (state == 0) {
        ob_Text(&p, 1, LC_TXT_PREDIGT_OFFEN, {io_Int(1), io_Dat(&date)});
        base = ob_Text(&p, 2, LC_TXT_PREDIGT_OFFEN_KNOEPFE);
      } else if (state == 1) {
        ob_Text(&p, 1, LC_TXT_PREDIGT_ZIEL, {io_Dat(&date)});
        base = ob_Text(&p, 2, LC_TXT_PREDIGT_ZIEL_KNOEPFE);
      } else {
        // The target may vanish between two readings of the state, so a missing person is drawn as
        // an empty card.
        const gm_Character* target = gm_FindCharacter(gm_GetInt32(sermon->class_data, LC_PREDIGT_ZIEL));
        const int32_t topic1 = LC_TXT_PREDIGT_THEMA1 + sermon->class_data[LC_PREDIGT_THEMA1];
        const int32_t topic2 = LC_TXT_PREDIGT_THEMA2 + sermon->class_data[LC_PREDIGT_THEMA2];
        ob_Text(&p, 1, LC_TXT_PREDIGT_BEREIT,
                {io_Dat(&date), io_Id(topic1), io_Id(topic2), io_Int(target ? target->slot : 0)});
        card = {};
        card.person = target ? target->slot : GM_SLOT_NONE;
        int32_t cw = 0, ch = 0;
        ob_GfxSize(OB_GFX_KARTE, &cw, &ch);
        if (win(p, 1) >= 0) ob_DrawPortrait((win_width(win(p, 1)) - cw) / 2, 195, &card, win(p, 1));
        base = ob_Text(&p, 2, LC_TXT_PREDIGT_BEREIT_KNOEPFE);
      }
      buttons[0] = ob_Button(&p, 2, base, 0);
      buttons[1] = ob_Button(&p, 2, base, 1);
    }
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      if (state == 0) {
        if (!sv_CheckAP(me, 1)) continue;
        lc_PredigtVorbereiten(me, sermon);
        state = 1;
      } else if (state == 1 && changeable) {
        ob_TargetFilter f{};
        f.character_bits = LC_PREDIGT_ZIEL_BITS;
        f.class_mask = LC_PREDIGT_ZIEL_KLASSEN;
        f.owner_mode = 6;
        for (uint16_t& e : f.excluded) e = 0xffff;
        gm_Character* target = gm_Hook.ob_ChoosePerson(&f, LC_TXT_PREDIGT_WAHL, nullptr);
        if (target) {
          // Both topics are drawn independently when the target is picked, and the results are
          // sent with it, so the text shown later comes from the stored bytes.
          const int t1 = int(rnd_LocalGet(8)), t2 = int(rnd_LocalGet(8));
          lc_PredigtZiel(sermon, target->id, t1, t2);
          state = 2;
        }
        // Forces a redraw after the chooser, even when nobody was picked and the state is still 1.
        shown = -1;
      } else if (state == 2 && changeable) {
        lc_PredigtZurueck(sermon);
        state = 1;
      }
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, true);
}

// Until this has run, these entries of gm_Hook do not lead to the dialogs above.
void lc_InstallKircheHooks() {
  gm_Hook.lc_Spenden = lc_Spenden;
  gm_Hook.lc_Ablass = lc_Ablass;
  gm_Hook.lc_Top5 = lc_Top5;
  gm_Hook.lc_Taufe = lc_Taufe;
  gm_Hook.lc_Beichte = lc_Beichte;
  gm_Hook.lc_Predigt = lc_Predigt;
}
