/*
 * Runs the options panel of a building and the smaller panels opened from it, and seizes a
 * debtor's money and goods. ob_GebaeudeInhalt decides which buttons appear, build draws them, and
 * act carries out the one clicked, often by running another panel's loop inside the first. Changes
 * to the world mostly leave as cm_ requests that are executed later, so the loops look at the
 * building again each frame instead of assuming a result. Amounts typed by the player are in the
 * current town's currency and are converted to base money before they are sent.
 */
#include "panels/ob_gebaeude.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_gebwerk.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "panels/ob_bauwerk.h"
#include "panels/ob_frame.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_hud.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_focus.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int kKindStadt = 3, kKindZunft = 5, kKindPacht = 2;
constexpr uint8_t kKlasseHaus = 1, kKlasseWohnsitz = 2, kKlasseBrunnen = 3, kKlasseKontor = 16;
constexpr uint16_t kRechtAmt = 16;
constexpr int32_t kFensterEigen = 256, kFensterFremd = 16384;
constexpr int32_t kEventOptionen = 16;
constexpr int32_t kTechTreeSeite = 253;
constexpr uint8_t kFlagsVerkauf = 2, kFlagsAbriss = 1, kFlagsAngebot = 9;
constexpr int32_t kBoxFrage = 1, kBoxSelbst = 4;
constexpr int32_t kNameLaenge = 16;
constexpr int32_t kFeldX = 24, kFeldW = 120, kFeldH = 22;
constexpr int kLager = 42, kStandLager = 278;
constexpr uint8_t kKlasseRoh = 23, kKlasseErstes = 37;
// Limit of distinct store and goods pairs that one seizure can track; further pairs are passed
// over.
constexpr int32_t kGepfaendetMax = 256;
constexpr int kPaesseMax = 64; // each pass that seizes takes at least one piece

// Indexed by the OB_KNOPF_ values, like da, aktiv and knopf, so a new button needs its text at the
// matching position.
constexpr int32_t kTexte[OB_KNOEPFE] = {OB_TXT_GEB_KAUFEN,     OB_TXT_GEB_ANGEBOT,  OB_TXT_GEB_RUECKGABE,
                                        OB_TXT_GEB_ZURUECKZIEHEN, OB_TXT_GEB_VERKAUFEN, OB_TXT_GEB_RENOVIEREN,
                                        OB_TXT_GEB_ABREISSEN,  OB_TXT_GEB_TECHTREE, OB_TXT_GEB_RAEUME,
                                        OB_TXT_GEB_UPGRADE,    OB_TXT_GEB_BRAND,    OB_TXT_GEB_EINZIEHEN};

uint8_t town() { return sv_CurrentStadt; }

int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

void message(io_TextRef text, int32_t flags, std::initializer_list<io_Arg> args = {}) { sv_MessageBox(text, flags, args); }

// Finds the first action of the type that has a non-negative phase and whose first data word is
// the building's id. he_fn_Handlung continues the search begun by he_FindFirst without being
// handed a position, so keep other action searches out of the loop.
HE* find_of(int32_t type, const gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, type); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData32(a, 0) == geb->id) return a;
  return nullptr;
}

bool tutorial() { return (main_GameMode & MAIN_MODE_TUTORIAL) != 0; }

int32_t status_field() { return int32_t(offsetof(gm_GebaeudeInst, status)); }

// The position is a byte offset into the request data; memcpy makes the write independent of
// alignment.
void put32(HE_request& r, int at, int32_t v) { std::memcpy(r.data + at, &v, 4); }

// The number field of the action panels, preset to the value within its range.
int32_t number_field(const ob_Panel& p, int32_t value, float lo, float hi) {
  const d2_Win* w = d2_GetWin(window_of(p, 2));
  if (!w) return -1;
  const int32_t f = d2_AddInputIcon(kFeldX, w->height - kFeldH - 8, kFeldW, kFeldH, D2_IF_NUMBER, window_of(p, 2));
  // The bounds are fractions of the value: 1000 with 0.5 and 1.5 allows 500 to 1500 and starts at
  // 1000.
  if (f >= 0) d2_SetObjValue(f, int32_t(float(value) * lo), int32_t(float(value) * hi), value);
  return f;
}

// Without a field, for example when the form did not load, the preset value stands in for the
// typed one.
int32_t typed(int32_t field, int32_t fallback) { return field >= 0 ? int32_t(d2_GetObjValue(field)) : fallback; }

// The panel of one building as the frame shows it: its form, the heading's base and buttons.
struct Optionen {
  ob_Panel p;
  gm_GebaeudeInst* geb = nullptr;
  bool reduced = false;
  int32_t knopf[OB_KNOEPFE];
  ob_GebInhalt inhalt;
  int32_t name = -1;
  uint16_t status = 0;
  bool brand = false;
};

// Rewrites window 1 from the building's present state and renews the snapshot in status and brand.
// It runs at opening, after a change and after an action that leaves the panel open, so nothing in
// that window may be kept across a call. The name field is in window 2 and survives.
void build(Optionen& o, bool sale) {
  gm_GebaeudeInst* geb = o.geb;
  const gm_Character* me = gm_CurrentPlayer;
  o.status = geb->status;
  o.brand = ob_FindBrand(geb) != nullptr;
  o.inhalt = ob_GebaeudeInhalt(geb, me, sale, o.brand, o.reduced);
  // The old handles belong to text that is about to be cleared; -1 makes ob_Step skip buttons that
  // are not written again.
  for (int32_t& k : o.knopf) k = -1;
  if (window_of(o.p, 1) >= 0) d2_ClearWin(window_of(o.p, 1), 0);
  const int32_t index = ob_ZustandIndex(geb->zustand, o.reduced);
  const int32_t wert = eval_CalcGebWert(geb, geb->zustand);
  const io_Arg a = io_Id(OB_TXT_ZUSTAND_A + index), b = io_Id(OB_TXT_ZUSTAND_B + index);
  if (o.inhalt.fremd) ob_Text(&o.p, 1, OB_TXT_GEB_FREMD, {io_Int(geb->besitzer), io_Geb(geb), a, b, io_Int(wert)});
  // A reduced panel for a building the viewer neither owns nor runs gets both headings, this one
  // after the foreign one.
  if (!o.inhalt.fremd || o.reduced) ob_Text(&o.p, 1, OB_TXT_GEB_EIGEN, {io_Geb(geb), a, b, io_Int(wert)});
  if (o.inhalt.klasse1) ob_Text(&o.p, 1, OB_TXT_GEB_KLASSE1, {io_Int(geb->klassen_daten[0])});
  // The heading as the player reads it, for scripted visits.
  if (const d2_Win* w = d2_GetWin(window_of(o.p, 1)); w && w->text) {
    char line[160];
    std::snprintf(line, sizeof line, "building options: building %d: %.120s", int(geb->id), w->text);
    err_Log("ob_gebaeude", __LINE__, line, ERR_CH_DBG);
  }
  for (int k = 0; k < OB_KNOEPFE; ++k) {
    if (!o.inhalt.da[k]) continue;
    o.knopf[k] = ob_Button(&o.p, 1, ob_Text(&o.p, 1, kTexte[k]), 0);
    // A disabled button stays visible and keeps its handle.
    if (o.knopf[k] >= 0 && !o.inhalt.aktiv[k]) d2_EnableObj(o.knopf[k], 0);
  }
}

void open_tech_tree(gm_GebaeudeInst* geb) { gm_Hook.lc_OpenTechTree(geb, kTechTreeSeite); }

void kaufen(gm_GebaeudeInst* geb, gm_Character* me) {
  HE* sale = ob_FindVerkauf(geb);
  if (!sale) return;
  // Anything but 1 means the player's profession does not permit this building, and the purchase
  // ends with a message.
  if (gm_CheckBerufGebaeude(geb->prototype, me->slot) != 1) {
    message(OB_TXT_KAUF_BERUF, 0);
    return;
  }
  const int32_t price = he_GetData32(sale, he_verk::PRICE);
  // With no more money than the price the click does nothing.
  if (gm_GetGeld(gm_CharListe(me), town()) <= price) return;
  // Only answer 1 of the question box buys. The sale action is handed on along with the price read
  // from it.
  if (sv_MessageBox(OB_TXT_KAUF_FRAGE, kBoxFrage, {io_Int(geb->besitzer), io_Geb(geb), io_Int(price)}) == 1)
    gm_BuyGebaeude(geb->id, me->id, price, sale, 0);
}

// A button's action; true when the panel is to close after it.
bool act(Optionen& o, int k) {
  gm_GebaeudeInst* geb = o.geb;
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return true;
  switch (k) {
  case OB_KNOPF_TECHTREE: open_tech_tree(geb); return false;
  case OB_KNOPF_VERKAUFEN: ob_GebaeudeVerkaufen(geb); return false;
  case OB_KNOPF_ZURUECKZIEHEN: ob_GebaeudeVerkaufAbbrechen(geb); return false;
  case OB_KNOPF_ANGEBOT: ob_GebaeudeKaufangebot(geb); return false;
  case OB_KNOPF_BRAND: ob_BrandLoeschen(geb); return false;
  case OB_KNOPF_RENOVIEREN: ob_GebaeudeRenovieren(geb); return false;
  case OB_KNOPF_RAEUME: ob_RaumErweitern(geb); return false;
  case OB_KNOPF_UPGRADE: ob_GebaeudeUpgrade(geb); return false;
  case OB_KNOPF_EINZIEHEN: cm_RequestSetWohnsitz(me->id, geb->id); return false;
  case OB_KNOPF_KAUFEN: kaufen(geb, me); return false;
  case OB_KNOPF_ABREISSEN:
    if (sv_MessageBox(OB_TXT_ABRISS_FRAGE, kBoxFrage, {io_Geb(geb)}) != 1) return false;
    ob_SendAbriss(geb, me);
    return true;
  case OB_KNOPF_RUECKGABE:
    if (sv_MessageBox(OB_TXT_RUECKGABE_FRAGE, kBoxFrage, {io_Geb(geb), io_Geb(geb), io_Int(ob_RueckgabePreis(geb))}) != 1)
      return false;
    ob_SendRueckgabe(geb);
    return true;
  default: return false;
  }
}

// Lists the buttons that do nothing during the tutorial. Those left out, such as the tech tree and
// fire fighting, keep working; the reduced panel does not ask here at all.
bool gesperrt(int k) {
  switch (k) {
  case OB_KNOPF_VERKAUFEN:
  case OB_KNOPF_ZURUECKZIEHEN:
  case OB_KNOPF_RENOVIEREN:
  case OB_KNOPF_ANGEBOT:
  case OB_KNOPF_RAEUME:
  case OB_KNOPF_UPGRADE:
  case OB_KNOPF_ABREISSEN:
  case OB_KNOPF_KAUFEN: return tutorial();
  default: return false;
  }
}

// Sends the name field's content as a delta packet for the building. It has to run before the form
// is closed, because the text is read from the field.
void send_name(gm_GebaeudeInst* geb, int32_t field) {
  const char* text = reinterpret_cast<const char*>(d2_GetObjValue(field));
  // Zeroed in full because all GM_NAME_LEN bytes go into the packet, not just those up to the
  // terminator.
  char name[GM_NAME_LEN] = {};
  // A text field returns its value as a pointer, with -1 for none; both null and -1 lead to an
  // empty name.
  if (text && text != reinterpret_cast<const char*>(-1)) std::snprintf(name, sizeof name, "%.*s", kNameLaenge, text);
  if (cm_BeginDeltaPacket(geb, geb->id) && cm_AddValueArray(1, GM_NAME_LEN, int(offsetof(gm_GebaeudeInst, name)), name) == 0)
    cm_SendValuePacket();
}

// Shared loop of the full and the reduced panel. The full one checks the window permission,
// reports opening and closing of an own building and lets the owner edit its name; the reduced one
// skips all of this and sets the tech tree page instead. A building already marked as vanishing is
// not opened.
void run_optionen(gm_GebaeudeInst* geb, bool reduced) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me || (geb->status & OB_GEB_VERSCHWINDET)) return;
  const bool own = geb->besitzer == me->slot;
  if (!reduced) {
    if (!ob_CheckWindow(own ? kFensterEigen : kFensterFremd)) return;
    if (own) gm_Hook.FTReportEvent(kEventOptionen, geb, 0, 0);
  }
  Optionen o;
  o.geb = geb;
  o.reduced = reduced;
  // The address of the public entry function serves as the panel's identity, so the two variants
  // count as different screens.
  o.p.self = reduced ? sv_ScreenIdOf(ob_GebaeudeOptionenFremd) : sv_ScreenIdOf(ob_GebaeudeOptionen);
  ob_OpenForm(&o.p, OB_FORM_GEB_OPTIONEN);
  if (reduced) sv_SetTechTreePage(geb);
  const bool sale = !own && (geb->status & OB_GEB_ZU_VERKAUFEN) && ob_FindVerkauf(geb);
  build(o, sale);
  if (!reduced && own && window_of(o.p, 2) >= 0) {
    o.name = d2_AddInputIcon(kFeldX, 4, 2 * kFeldW, kFeldH, D2_IF_TEXT, window_of(o.p, 2));
    if (o.name >= 0) {
      d2_SetInputMax(o.name, kNameLaenge);
      // One byte longer than the stored name, so the copy is terminated even if the name fills its
      // whole array.
      char name[GM_NAME_LEN + 1] = {};
      std::memcpy(name, geb->name, GM_NAME_LEN);
      d2_SetObjValue(o.name, name);
    }
  }
  while (ob_Frame(&o.p)) {
    // The building can vanish while the panel is open. After the close request, continue leads
    // back to ob_Frame, which ends the loop before any button is handled.
    if (geb->status & OB_GEB_VERSCHWINDET) {
      ob_Close();
      continue;
    }
    const bool brand = ob_FindBrand(geb) != nullptr;
    const bool zweiter = geb->betreiber == me->slot;
    // Rebuilds when the status word has changed, or when a fire has begun or ended and the player
    // is the building's betreiber. Rebuilding every frame would replace the button handles under
    // the mouse.
    if (geb->status != o.status || (zweiter && brand != o.brand))
      build(o, !own && (geb->status & OB_GEB_ZU_VERKAUFEN) && ob_FindVerkauf(geb));
    int which = -1;
    const ob_Answer a = ob_Step(&o.p, o.knopf, OB_KNOEPFE, -1, &which);
    // A right click while the name field has the focus does not close the panel.
    if (a == OB_CLOSE && !(o.name >= 0 && d2_FocusObj == o.name)) {
      ob_Close();
    } else if (a == OB_BUTTON) {
      if (!reduced && gesperrt(which)) continue;
      // Hidden while the action runs, since that may open a panel of its own, and shown again
      // afterwards.
      d2_ShowForm(o.p.form, 0);
      const bool close = act(o, which);
      if (o.p.form >= 0) d2_ShowForm(o.p.form, 1);
      if (close) ob_Close();
      else build(o, !own && (geb->status & OB_GEB_ZU_VERKAUFEN) && ob_FindVerkauf(geb));
    }
  }
  // The name goes out at every closing of a panel with a name field, changed or not.
  if (o.name >= 0) send_name(geb, o.name);
  ob_CloseForm(&o.p, false);
  if (!reduced && own) gm_Hook.FTReportEvent(kEventOptionen, geb, 1, 0);
}

} // namespace

// Decides the panel's content from the building and the viewer without drawing or sending
// anything. da says that a button is shown, aktiv that it can be clicked. A null building or an
// unknown prototype gives the default, empty content.
ob_GebInhalt ob_GebaeudeInhalt(const gm_GebaeudeInst* geb, const gm_Character* viewer, bool sale, bool fire,
                               bool reduced) {
  ob_GebInhalt c;
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) return c;
  const uint8_t klasse = prot->klasse;
  const int kind = gm_GetGebaeudeArt(geb->prototype);
  const uint16_t s = geb->status;
  const bool owner = viewer && geb->besitzer == viewer->slot;
  const bool second = viewer && geb->betreiber == viewer->slot;
  c.klasse1 = klasse == kKlasseHaus;
  c.fremd = !owner && !second;
  auto show = [&](int k, bool on = true) {
    c.da[k] = true;
    c.aktiv[k] = on;
  };
  const bool busy = s & OB_GEB_BESCHAEFTIGT;
  // Comes before the ownership test, so the reduced set is the same for every viewer and never
  // holds sale, purchase or demolition.
  if (reduced) {
    show(OB_KNOPF_RENOVIEREN, !busy);
    if (klasse != kKlasseBrunnen) show(OB_KNOPF_TECHTREE, !busy);
    if (prot->raeume >= 2) show(OB_KNOPF_RAEUME);
    show(OB_KNOPF_UPGRADE, !(s & OB_GEB_KEIN_UPGRADE));
    return c;
  }
  if (c.fremd) {
    // Town and guild buildings and class 1 offer a stranger no button. Others show the purchase
    // while a sale runs; otherwise an offer, which for public buildings is limited to class 16 and
    // is greyed out while one is already pending.
    if (kind != kKindStadt && kind != kKindZunft && klasse != kKlasseHaus) {
      if (sale) show(OB_KNOPF_KAUFEN);
      else if (!gm_IsOeffentlich(geb) || klasse == kKlasseKontor) show(OB_KNOPF_ANGEBOT, !(s & OB_GEB_ANGEBOT));
    }
    return c;
  }
  c.besitzer = owner;
  // Kind 2 is handed back instead of sold, which is why demolition and upgrade are left out for it
  // further down.
  if (kind == kKindPacht) show(OB_KNOPF_RUECKGABE);
  else if (s & OB_GEB_ZU_VERKAUFEN) show(OB_KNOPF_ZURUECKZIEHEN);
  else show(OB_KNOPF_VERKAUFEN, !busy);
  show(OB_KNOPF_RENOVIEREN, !busy);
  if (!(s & (OB_GEB_KEIN_ABRISS_A | OB_GEB_KEIN_ABRISS_B)) && kind != kKindPacht && klasse != kKlasseKontor)
    show(OB_KNOPF_ABREISSEN, !busy);
  if (klasse != kKlasseBrunnen) show(OB_KNOPF_TECHTREE, !busy);
  if (prot->raeume >= 2) show(OB_KNOPF_RAEUME);
  if (kind != kKindPacht) show(OB_KNOPF_UPGRADE, !(s & OB_GEB_KEIN_UPGRADE));
  if (fire) show(OB_KNOPF_BRAND);
  // Moving in is for the betreiber of a class 2 building that is not already the viewer's
  // residence.
  if (second && klasse == kKlasseWohnsitz && gm_GetWohnsitz(viewer) != geb) show(OB_KNOPF_EINZIEHEN);
  return c;
}

int32_t ob_ZustandIndex(int32_t zustand, bool reduced) {
  const int32_t z = std::clamp(zustand, 0, 100);
  // Turns a condition of 0 to 100 into a text index, 0 for the best and 9 for the worst. The two
  // panels round differently: 78 gives int(9 - 7 + 0.5) = 2 in the reduced one and int(9.5 - 7.8)
  // = 1 in the full one. At 100 both reach -0.5, which truncates to 0.
  const int32_t i = reduced ? int32_t(double(9 - z / 10) + 0.5) : int32_t(9.5 - double(z) / 10.0);
  return std::clamp(i, 0, 9);
}

int32_t ob_GebaeudeWert(const gm_GebaeudeInst* geb) {
  return geb ? ob_ShowGeld(eval_CalcGebWert(geb, geb->zustand)) : 0;
}

int32_t ob_RueckgabePreis(const gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  // Half the sum of the two 32-bit amounts at bytes 0 and 4, added in 64 bits so that the sum
  // cannot overflow. 3000 and 1001 give 2000; a negative sum gives 0.
  const int64_t sum = int64_t(gm_GetInt32(geb->klassen_daten, 0)) + gm_GetInt32(geb->klassen_daten, 4);
  return int32_t(std::clamp<int64_t>(int64_t(double(sum) * 0.5), 0, INT32_MAX));
}

// Limits the typed amount while it is still in shown currency and converts afterwards: for a value
// of 1000 with 0.5 and 1.5, a typed 2000 becomes 1500 before ob_ReadGeld. The bounds must match
// those given to number_field. min and max keep them in order for a negative value, as std::clamp
// requires.
int32_t ob_PreisInBasis(int32_t typed_amount, int32_t value, float lo, float hi) {
  const int32_t low = int32_t(float(value) * lo), high = int32_t(float(value) * hi);
  return ob_ReadGeld(std::clamp(typed_amount, std::min(low, high), std::max(low, high)));
}

HE* ob_FindVerkauf(const gm_GebaeudeInst* geb) { return find_of(HE_GEB_VERKAUFEN, geb); }
HE* ob_FindBrand(const gm_GebaeudeInst* geb) { return find_of(HE_EVT_BRAND, geb); }

// The price must already be in base money. Returns the request's result, or -1 without building or
// player.
int32_t ob_SendVerkauf(const gm_GebaeudeInst* geb, const gm_Character* player, int32_t price) {
  if (!geb || !player) return -1;
  HE_request r = he_NewRequest(HE_GEB_VERKAUFEN, player->id, kFlagsVerkauf);
  r.start_date = gm_Date{};
  put32(r, he_verk::BUILDING, geb->id);
  put32(r, he_verk::PRICE, price);
  return cm_RequestAllocHE(&r);
}

int32_t ob_SendVerkaufAbbrechen(const gm_GebaeudeInst* geb, HE* sale) {
  if (!geb || !sale) return -1;
  // Value 0 under the mask clears just the sale bit and leaves the other status bits alone; the
  // request for the sale action itself follows.
  cm_RequestSetBits(geb->id, status_field(), 2, 0, OB_GEB_ZU_VERKAUFEN);
  return cm_RequestSetHE(255, sale);
}

int32_t ob_SendKaufangebot(const gm_GebaeudeInst* geb, const gm_Character* bidder, int32_t offer) {
  const gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!geb || !bidder) return -1;
  // The offer is addressed to the owner, or to -1 if the building has none, while the bidder
  // travels in the data.
  HE_request r = he_NewRequest(HE_GEB_KAUFANGEBOT, owner ? owner->id : -1, kFlagsAngebot);
  r.start_date = gm_Date{};
  put32(r, he_gakt::BUILDING, geb->id);
  put32(r, he_gakt::PRICE, offer);
  put32(r, he_gakt::BUYER, bidder->id);
  const int32_t slot = cm_RequestAllocHE(&r);
  // Marks the building as having an offer, which greys out the offer button in ob_GebaeudeInhalt.
  cm_RequestSetBits(geb->id, status_field(), 2, OB_GEB_ANGEBOT, OB_GEB_ANGEBOT);
  return slot;
}

int32_t ob_SendAbriss(const gm_GebaeudeInst* geb, const gm_Character* player) {
  if (!geb || !player) return -1;
  HE_request r = he_NewRequest(HE_GEB_ABREISSEN, player->id, kFlagsAbriss);
  r.owner = geb->id;
  put32(r, he_gakt::BUILDING, geb->id);
  return cm_RequestAllocHE(&r);
}

// Gives the building back to the town: the betreiber, if there is one, is paid, and the town
// character takes over both roles.
int32_t ob_SendRueckgabe(gm_GebaeudeInst* geb) {
  if (!geb || !gm_StadtCharacter) return -1;
  // Must be computed first, because the packet below replaces the first of the two amounts it is
  // derived from.
  const int32_t price = ob_RueckgabePreis(geb);
  const gm_Character* second = gm_CharacterAt(geb->betreiber);
  if (second) cm_RequestTransferGeld(second->id, -1, town(), price);
  const int32_t slot = cm_RequestChangeGebOwner(geb->id, gm_StadtCharacter->id, gm_StadtCharacter->id);
  if (cm_BeginDeltaPacket(geb, geb->id) &&
      cm_AddValueArray(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)), &price) == 0)
    cm_SendValuePacket();
  return slot;
}

// One attempt to put out a fire: 1 for success, 0 for failure, -1 when nothing was tried. The
// caller supplies the draw, so the outcome depends on the arguments alone.
int32_t ob_BrandVersuch(HE* fire, gm_Character* player, int32_t choice, float draw) {
  if (!fire || !player || choice < 0 || choice >= OB_BRAND_WAHLEN) return -1;
  const int32_t cost = OB_BRAND_KOSTEN[choice];
  if (!ob_CheckAP(player, cost)) return -1;
  // The points are charged before the draw is looked at, so a failed attempt costs as much as a
  // successful one.
  cm_RequestChangeAP(player->id, -cost);
  // The draw must be below the chance: with a chance of 0.25, a draw of 0.25 already fails.
  if (draw >= OB_BRAND_CHANCE[choice]) return 0;
  cm_RequestSetHE(255, fire);
  return 1;
}

void ob_GebaeudeOptionen(gm_GebaeudeInst* geb) { run_optionen(geb, false); }
void ob_GebaeudeOptionenFremd(gm_GebaeudeInst* geb) { run_optionen(geb, true); }

void ob_OpenGebaeudeOptionen(gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return;
  const int kind = gm_GetGebaeudeArt(geb->prototype);
  // Holders of the office right see the reduced panel for town and guild buildings; everyone else
  // gets the full one, which shows strangers little.
  if ((kind == kKindStadt || kind == kKindZunft) && (gm_GetGebRechte(me->slot, geb, nullptr, me) & kRechtAmt))
    ob_GebaeudeOptionenFremd(geb);
  else
    ob_GebaeudeOptionen(geb);
}

void ob_GebaeudeVerkaufen(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return;
  // In shown currency. The field's range, its preset and the later conversion all rest on this one
  // number, so a change of the building's value while the panel is open does not shift them.
  const int32_t value = ob_GebaeudeWert(geb);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_GebaeudeVerkaufen);
  ob_OpenForm(&p, OB_FORM_GEB_VERKAUFEN);
  const int32_t waehrung = gm_Staedte[town()].waehrung;
  // The second argument is the name of the town's currency, found by stepping through the object
  // name texts.
  const int32_t base = ob_Text(&p, 2, OB_TXT_VERKAUF_PREIS, {io_Geb(geb), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * waehrung)});
  // Area 0 of the text confirms and area 1 cancels; the withdrawal and offer panels use the same
  // order. Without a form both handles are -1 and a right click closes the panel.
  int32_t ok[1] = {ob_Button(&p, 2, base, 0)};
  const int32_t cancel = ob_Button(&p, 2, base, 1);
  const int32_t field = number_field(p, value, 0.5f, 1.5f);
  MASTER(0, p.word); // the first frame drawn before the loop
  while (ob_Frame(&p)) {
    const ob_Answer a = ob_Step(&p, ok, 1, cancel, nullptr);
    if (a == OB_BUTTON) {
      ob_SendVerkauf(geb, me, ob_PreisInBasis(typed(field, value), value, 0.5f, 1.5f));
      message(OB_TXT_VERKAUF_GESENDET, 0);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}

void ob_GebaeudeVerkaufAbbrechen(gm_GebaeudeInst* geb) {
  HE* sale = ob_FindVerkauf(geb);
  if (!sale) return;
  // The serial is kept across the loop because the action behind the pointer may be gone by the
  // time the player confirms.
  const int32_t serial = sale->serial;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_GebaeudeVerkaufAbbrechen);
  ob_OpenForm(&p, OB_FORM_GEB_VERKAUFEN);
  const int32_t base = ob_Text(&p, 2, OB_TXT_VERKAUF_ABBRECHEN, {io_Geb(geb), io_Int(he_GetData32(sale, he_verk::PRICE))});
  int32_t ok[1] = {ob_Button(&p, 2, base, 0)};
  const int32_t cancel = ob_Button(&p, 2, base, 1);
  while (ob_Frame(&p)) {
    const ob_Answer a = ob_Step(&p, ok, 1, cancel, nullptr);
    if (a == OB_BUTTON) {
      // The sale may have ended meanwhile: only a live one is withdrawn.
      if (HE* still = he_FindSerial(serial)) ob_SendVerkaufAbbrechen(geb, still);
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}

void ob_GebaeudeKaufangebot(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return;
  if (gm_CheckBerufGebaeude(geb->prototype, me->slot) != 1) {
    message(OB_TXT_ANGEBOT_BERUF, 0);
    return;
  }
  const int32_t value = ob_GebaeudeWert(geb);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_GebaeudeKaufangebot);
  ob_OpenForm(&p, OB_FORM_GEB_VERKAUFEN);
  const int32_t base = ob_Text(&p, 2, OB_TXT_ANGEBOT_PREIS, {io_Int(geb->besitzer), io_Geb(geb), io_Int(town())});
  int32_t ok[1] = {ob_Button(&p, 2, base, 0)};
  const int32_t cancel = ob_Button(&p, 2, base, 1);
  // Offers may run from half the value to ten times it, a wider range than for a sale. The
  // conversion below repeats the same two factors.
  const int32_t field = number_field(p, value, 0.5f, 10.0f);
  while (ob_Frame(&p)) {
    const ob_Answer a = ob_Step(&p, ok, 1, cancel, nullptr);
    if (a == OB_BUTTON) {
      ob_SendKaufangebot(geb, me, ob_PreisInBasis(typed(field, value), value, 0.5f, 10.0f));
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}

// Lets the player choose among the ways of fighting the fire. A failed attempt leaves the panel
// open for another, as long as the action points last.
void ob_BrandLoeschen(gm_GebaeudeInst* geb) {
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_BrandLoeschen);
  ob_OpenForm(&p, OB_FORM_GEB_BRAND);
  ob_Text(&p, 1, OB_TXT_BRAND_KOPF, {io_Geb(geb)});
  const int32_t base = ob_Text(&p, 2, OB_TXT_BRAND_WAHL,
                               {io_Int(OB_BRAND_KOSTEN[0]), io_Int(OB_BRAND_KOSTEN[1]), io_Int(OB_BRAND_KOSTEN[2])});
  int32_t choices[OB_BRAND_WAHLEN];
  for (int i = 0; i < OB_BRAND_WAHLEN; ++i) choices[i] = ob_Button(&p, 2, base, i);
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, choices, OB_BRAND_WAHLEN, -1, &which);
    if (a == OB_BUTTON) {
      // Searched again at each click, since the fire may have ended since the panel opened; in
      // that case the panel just closes.
      HE* fire = ob_FindBrand(geb);
      if (!fire) {
        ob_Close();
        continue;
      }
      // Tested ahead of ob_BrandVersuch so that a player short of points does not use up a random
      // number.
      if (!ob_CheckAP(me, OB_BRAND_KOSTEN[which])) continue;
      // This machine's own draw decides which request goes out.
      const int32_t r = ob_BrandVersuch(fire, me, which, rnd_LocalGetFloat());
      if (r == 1) {
        message(OB_TXT_BRAND_GELOESCHT, kBoxSelbst);
        ob_Close();
      } else if (r == 0) {
        message(OB_TXT_BRAND_WEITER, kBoxSelbst);
      }
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
}

// Collects a debt in three stages: cash, then goods at half their market price, and if no goods
// could be taken, an unchecked transfer of the remainder. Returns cash plus goods value; the
// unchecked transfer is not part of it. The result can exceed the amount, since goods are taken in
// whole pieces.
int32_t ob_Pfaenden(gm_Character* debtor, int32_t creditor_id, int32_t amount, int32_t town_index, char* report,
                    int32_t report_size) {
  if (!debtor || amount <= 0) return 0;
  const uint8_t t = uint8_t(town_index);
  // A negative balance counts as no cash, which keeps the transfer from running backwards.
  const int32_t cash = std::max(0, gm_GetGeld(gm_CharListe(debtor), t));
  const int32_t bar = std::min(cash, amount);
  if (bar > 0) cm_RequestTransferGeld(creditor_id, debtor->id, t, bar);
  int64_t rest = int64_t(amount) - bar;
  // What this call has taken already: the requests are executed later, the stock stays.
  struct Taken {
    int32_t store;
    int16_t prot;
    int32_t n;
  };
  Taken taken[kGepfaendetMax];
  int32_t taken_n = 0;
  // Returns the running count for a store and prototype, adding an entry at 0 on first use. Null
  // means that the table is full, and seize then skips the goods.
  auto already = [&](int32_t store, int16_t prot) -> int32_t* {
    for (int32_t i = 0; i < taken_n; ++i)
      if (taken[i].store == store && taken[i].prot == prot) return &taken[i].n;
    if (taken_n >= kGepfaendetMax) return nullptr;
    taken[taken_n] = {store, prot, 0};
    return &taken[taken_n++].n;
  };
  int64_t seized = 0;
  auto seize = [&](gm_ObjektInst* store, bool raw) {
    bool any = false;
    for (gm_ObjektInst* w = gm_Children(store); w && rest > 0; w = gm_Next(w)) {
      const uint8_t k = gm_ObjKlasse(w->prototype);
      // Takes classes 23 and 37 when raw is set and everything else when it is not, so the two
      // passes never compete for the same goods.
      if ((k == kKlasseRoh || k == kKlasseErstes) != raw) continue;
      // Half the price is truncated, so goods priced at 1 come to 0 and are skipped; this also
      // guards the division below.
      const int32_t unit = int32_t(eval_GetMarktPreis(w->prototype, t) * 0.5f);
      if (unit <= 0) continue;
      int32_t* had = already(store->id, w->prototype);
      if (!had) continue;
      const int32_t stock = eval_GetLagerBestand(store, w) - *had;
      if (stock <= 0) continue;
      // At least one piece is taken even if it is worth more than the rest. With 100 owed and a
      // unit of 30, three pieces leave 10; one more piece makes the rest -20 and the seized total
      // 120.
      const int32_t n = int32_t(std::clamp<int64_t>(rest / unit, 1, stock));
      cm_RequestSellObjekt(-1, store->id, w->prototype, n, t, 0);
      *had += n;
      rest -= int64_t(n) * unit;
      seized += int64_t(n) * unit;
      any = true;
    }
    return any;
  };
  // The first pass spares classes 23 and 37; the second touches them if something is still owed.
  for (int pass = 0; pass < 2; ++pass) {
    const bool raw = pass == 1;
    // Rounds repeat because rounding down can leave a small rest while stock remains. A round that
    // takes nothing ends the pass early.
    for (int round = 0; round < kPaesseMax && rest > 0; ++round) {
      bool any = false;
      for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && rest > 0; ++i) {
        gm_GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prototype || g.betreiber != debtor->slot) continue;
        const int kind = gm_GetGebaeudeArt(g.prototype);
        if (kind != 1 && kind != 2 && kind != 8) continue;
        gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(&g), kLager);
        // Store 42 is preferred. The stall store is a fallback in the first pass only, so classes
        // 23 and 37 are not taken from it.
        if (!store && !raw) store = gm_FindInTree(gm_FirstObjekt(&g), kStandLager);
        if (store && seize(store, raw)) any = true;
      }
      if (!any) break;
    }
  }
  const int32_t s = int32_t(std::min<int64_t>(seized, INT32_MAX));
  if (s > 0) {
    // The goods are credited in one sum with -1 as payer, so the debtor's cash is not charged for
    // them.
    cm_RequestTransferGeld(creditor_id, -1, t, s);
    if (report && report_size > 0) {
      char line[512] = {};
      io_TextBuffer(line, sizeof line, OB_TXT_GEPFAENDET, {io_Int(s)});
      // Appends to what the report already holds, so the caller must pass a terminated string. A
      // full buffer gets no addition, and the last byte is forced to 0.
      const size_t used = strnlen(report, size_t(report_size));
      if (used < size_t(report_size)) std::snprintf(report + used, size_t(report_size) - used, "%s", line);
      report[report_size - 1] = 0;
    }
  } else if (rest > 0) {
    // Reached when not a single piece was seized: the whole remainder is then moved without the
    // check.
    cm_RequestTransferGeldUnchecked(creditor_id, debtor->id, t, int32_t(rest));
  }
  return int32_t(std::min<int64_t>(int64_t(bar) + s, INT32_MAX));
}

void ob_InstallGebaeudeHooks() {
  // Lets code that knows gm_Hook start a seizure without including the panels; it must run before
  // the hook is first used.
  gm_Hook.ob_Pfaenden = ob_Pfaenden;
}
