// The privilege dialogs. A head confirms in a form of the privileges' folder (its first click
// area OK, the second cancel) after the checks of points and money; a computer person's use
// is checked against its points and money and sent at once. Every id a computer caller hands
// in is looked up and its kind checked before anything is sent.
#include "panels/ob_prv_dialoge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_justiz.h"
#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "actions/he_zustand.h"
#include "ai/ai_antworten.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_packets.h"
#include "panels/ob_amt.h"
#include "panels/ob_frame.h"
#include "platform/rnd.h"
#include "shell/ingame/sv_boxes.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/gs.h"
#include "town/stadt_abrechnung.h"
#include "town/town_services.h"
#include "panels/ob_portrait.h"
#include "panels/ob_stats.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/d2_widget.h"

namespace {

// Several of these ids are bases the code adds to: a title, law, talent or profession number is
// added to the first id of its run, so the text table must keep those runs in order. The M and W
// bases differ by the person's sex.
enum : int32_t {
  kTxtSchonBenutzt = 6368, kTxtZurueck = 126,
  kTxtMedicus = 6459, kTxtMedicusVersuch = 6460, kTxtMedicusGut = 6461, kTxtMedicusSchlecht = 6462,
  kTxtFurchtTitel = 6497, kTxtFurcht = 6498, kTxtFurchtGetan = 6499,
  kTxtBeleidigungTitel = 6502, kTxtBeleidigung = 6503, kTxtIhn = 6504, kTxtSie = 6505, kTxtBeleidigt = 6506,
  kTxtSchonBeleidigt = 6527,
  kTxtScheidung = 6543, kTxtGeschieden = 6544,
  kTxtAbsetzenTitel = 6552, kTxtAbsetzenZweit = 6553, kTxtAbsetzenNicht = 6554, kTxtAbgesetzt = 6555,
  kTxtBecircenTitel = 6574, kTxtBecircenIhn = 6575 /* a lady for a man */, kTxtBecircenSie = 6576, kTxtGleich = 6577,
  kTxtGleichMann = 6578, kTxtGleichFrau = 6579, kTxtBecircen = 6580, kTxtBecirct = 6581,
  kTxtSpionage = 6583, kTxtSpioneKopf = 6584, kTxtSpion = 6585, kTxtKeinSpion = 6586,
  kTxtUnterschlagung = 6594, kTxtUnterschlagen = 6595,
  kTxtSessel = 6601, kTxtSesselGut = 6602, kTxtSesselNicht = 6603,
  kTxtHassA = 6607, kTxtHassB = 6608, kTxtHass = 6609, kTxtHassGetan = 6610, kTxtHassNews = 6611,
  kTxtVerhoerTitel = 6615, kTxtVerhoer = 6616, kTxtVerhoert = 6617, kTxtVerhoerNews = 6618,
  kTxtBekehren = 6625, kTxtBekehrt = 6626,
  kTxtFriedenA = 6628, kTxtFriedenB = 6629, kTxtFrieden = 6630, kTxtFriedenGetan = 6631, kTxtFriedenNews = 6632,
  kTxtAbbitte = 6634, kTxtAbbitteGetan = 6635,
  kTxtWunder = 6646, kTxtWunderKopf = 6647, kTxtWunderGeld = 6648, kTxtWunderKrank = 6649,
  kTxtWunderGeheilt = 6650, kTxtWunderNicht = 6651, kTxtWunderVerfall = 6652, kTxtWunderAmt = 6653,
  kTxtWunderTalent = 6654, kTxtWunderArm = 6655,
  kTxtGesetz = 6070, kTxtGesetzWert = 4100, kTxtGesetzName = 4145, kTxtGesetzKnoepfe = 4103,
  kTxtGesetzStufe = 4110, kTxtGesetzStufe0 = 4113, kTxtGesetzSchalter = 4119, kTxtGesetzAn = 4122,
  kTxtGesetzGlaube = 4125, kTxtGesetzGlaube0 = 4128,
  kTxtTitelM = 272, kTxtTitelW = 279, kTxtTalent = 4810,
  kTxtAusweisenTitel = 6620, kTxtAusweisen = 6621, kTxtAusgewiesen = 6622, kTxtAusweisenNews = 6623,
  kTxtBerufWahl = 6454, kTxtBerufFrage = 6455, kTxtMeisterLaeuft = 4560, kTxtBerufM = 294, kTxtBerufW = 370,
};
// One bit per building class: class k is allowed when bit k is set. The head's map choice takes it
// as its class mask, and a computer caller's building is tested against it by hand, so both paths
// accept the same classes.
constexpr uint32_t kKlassenAusweisen = 0x7C43A0;
constexpr int kGruppen = 12;
// The picture of profession group g is this id plus g - 1, so the twelve pictures have to be
// consecutive.
constexpr int32_t kGfxGruppe = 1350;
constexpr int32_t kFtBeruf = 9;
constexpr uint32_t kBitsStadtKi = 0x100800, kBitsDynastie = 0xC0000;
constexpr uint8_t kHeMeisterBestanden = 38;
constexpr int32_t kNewsIcon = 1412;
constexpr char kNewsSpeech[] = "_NACHRICHTEN_HS_20";
constexpr int32_t kSliderGfx = 1090;
constexpr int kTalentGlaube = 4;
constexpr int8_t kTalentBeleidigung = 4;
constexpr uint8_t kGesetzBeleidigung = 4;
// The favour an office holder loses towards the user who has him deposed; a computer user is
// charged twice what a head is.
constexpr int32_t kGunstAbsetzen = -20, kGunstAbsetzenKi = -40;

using P = gm_Character*;

// Turns an id into a person and gives null for an unknown id or a freed slot. Whether he is active
// is not asked here, so callers follow up with living() or grown_target().
gm_Character* person(int32_t id) {
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}
// Accepts null, so the result of person() can be passed straight in. Kinds from 10 up do not count
// as living persons here.
bool living(const gm_Character* p) { return p && p->active && p->kind < 10; }
// Besides living persons this only rules out the town's own character, which also sits behind a
// character pointer; no age is looked at.
bool grown_target(const gm_Character* p) { return living(p) && p != gm_StadtCharacter; }
// Decides between dialog and computer path. Kind 6 always gets the dialog, kind 7 only where the
// caller passes seven; with false a kind 7 user runs through the computer path. One privilege has
// to pass the same flag at each of its tests, or it would mix the two paths.
bool head(const gm_Character* p, bool seven) { return p && (p->kind == 6 || (seven && p->kind == 7)); }
bool dynasty_head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
// Zero for null, so a missing person fails each check of points instead of crashing.
int32_t points(const gm_Character* p) { return p ? p->aktion[1] : 0; }
// Money at hand in the current town, which is what a payment is checked against; wealth() is the
// valuation the percentages are taken from.
int32_t cash(gm_Character* p) { return p ? gm_GetGeld(gm_CharListe(p), sv_CurrentStadt) : 0; }
// A negative valuation counts as 0. Otherwise a percentage of it would be a negative price and the
// transfer would run the wrong way.
int32_t wealth(const gm_Character* p) {
  const int32_t v = p ? eval_GetVermoegen(p) : 0;
  return v > 0 ? v : 0;
}
// Multiplies in 64 bits: 8% of 300,000,000 passes through 2,400,000,000, which no int32_t holds,
// and comes out as 24,000,000. Fractions are cut off, so 2% of 149 is 2.
int32_t percent(int32_t amount, int pct) { return int32_t(int64_t(amount) * pct / 100); }
// Sends the cost as a negative change and checks nothing, so callers test points() or go through
// confirm() first.
void spend(const gm_Character* p, int32_t n) { cm_RequestChangeAP(p->id, -n); }
// Sets one used-up bit in the person's flags by request. The person marked is the subject, which
// may be the blackmail victim while the user pays the points.
void mark(const gm_Character* p, uint32_t bit) {
  cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, int32_t(bit), 0);
}
void message(io_TextRef text, std::initializer_list<io_Arg> args = {}) { sv_MessageBox(text, 0, args); }
// Silently does nothing for null and for anyone who is no dynasty head, so callers may pass each
// person concerned without asking what he is.
void news(const gm_Character* to, io_TextRef text, std::initializer_list<io_Arg> args, bool speech = true) {
  if (dynasty_head(to)) he_MessageBox(to->id, to->id, text, 0, kNewsIcon, speech ? kNewsSpeech : nullptr, args);
}

// The subject: the user, or for a use through the victim the victim (null when gone).
gm_Character* subject(gm_Character* user, const PrvEvent* e) {
  // Every event other than the use through the victim acts on the user himself, and the victim
  // field is then not looked at.
  if (e->event != PRV_NUTZEN_OPFER) return user;
  gm_Character* v = e->victim;
  // The event holds a bare pointer, so it is compared with the addresses in the character table
  // before anything is read through it. Null or a pointer from outside the table matches no entry
  // and ends in the null below.
  for (gm_Character& c : gm_Characters)
    if (&c == v) return living(v) ? v : nullptr;
  return nullptr;
}

// Starts with every exclusion entry at 0xffff, which stands for no slot. A caller that wants to
// bar someone overwrites entries with his slot, as the deposition does.
ob_TargetFilter person_filter() {
  ob_TargetFilter f{};
  f.character_bits = OB_PRV_FILTER_BITS;
  f.class_mask = OB_PRV_FILTER_KLASSEN;
  f.owner_mode = OB_PRV_FILTER_BESITZ;
  for (uint16_t& s : f.excluded) s = 0xffff;
  return f;
}

// Null means nobody was chosen. The person returned is not checked again here, unlike the ids of a
// computer caller.
gm_Character* choose(int32_t title) {
  const ob_TargetFilter f = person_filter();
  return gm_Hook.ob_ChoosePerson(&f, title, nullptr);
}

// The confirmation form: true on OK once the points and the money (in the current town) are
// there; a failing check leaves the form open. An optional slider of 1..most at start 1.
bool confirm(const char* form, io_TextRef text, std::initializer_list<io_Arg> args, gm_Character* user, int32_t ap,
             int32_t money, int32_t slider_most = 0, int32_t* slider_value = nullptr,
             void (*fill)(int32_t form) = nullptr) {
  // The screen id comes from this function's address, so all confirmations share one id, whichever
  // form they load.
  ob_Panel p;
  p.self = sv_ScreenIdOf(&confirm);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, form);
  // The extra drawing runs only once the form is really open, since it needs a valid form number.
  if (fill && p.form >= 0) fill(p.form);
  // The text carries the click areas; its return value is the base from which area 0 (OK) and area
  // 1 (cancel) are made into buttons.
  const int32_t base = ob_Text(&p, 1, text, args);
  const int32_t buttons[2] = {ob_Button(&p, 1, base, 0), ob_Button(&p, 1, base, 1)};
  int32_t slider = -1;
  // Set before the slider exists, so the caller has a usable 1 even if the slider cannot be
  // created.
  if (slider_value) *slider_value = 1;
  if (slider_most > 0 && p.form >= 0)
    slider = d2_AddSlider(20, 120, 200, 1, slider_most, kSliderGfx, D2_SF_HORIZONTAL, d2_GetFormWin(p.form, 1));
  // The minimum is set after creation, because the call above takes only the start value and the
  // maximum. The index is tested against 0 to 511 before the slider table is touched.
  if (slider >= 0 && slider < 512) d2_Sliders[slider].minimum = 1;
  bool ok = false;
  while (ob_Frame(&p)) {
    // The value is copied on every frame, so at the moment of the OK click it already matches what
    // the slider shows.
    if (slider >= 0 && slider < 512 && slider_value)
      *slider_value = std::clamp(d2_Sliders[slider].value, 1, slider_most);
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 1, buttons[1], &which);
    if (a == OB_NOTHING) continue;
    if (a == OB_BUTTON) {
      // With a slider the chosen number replaces ap as the points needed: a dialog that passes ap
      // 1 and has its slider at 4 is checked for 4 points.
      const int32_t need = slider_value && slider_most > 0 ? *slider_value : ap;
      if (!ob_CheckAP(user, need) || !ob_CheckGeld(user, money, sv_CurrentStadt)) continue;
      ok = true;
    }
    // Reached by a passed OK and by cancel alike; only the first has set ok. The loop then ends
    // through ob_Frame, and the form is closed once below it.
    ob_Close();
  }
  ob_CloseForm(&p, false);
  return ok;
}

// The insult's law and the player's talent beside the roll's text.
void insult_law_and_talent(int32_t form) {
  ob_GesetzTalent d;
  d.form = form;
  d.gesetz_win = 2, d.name_win = 3, d.bar_win = 4;
  d.talent = kTalentBeleidigung;
  d.gesetz = kGesetzBeleidigung;
  ob_DrawGesetzTalent(&d);
}

// Two texts in a row, as one message.
void message2(int32_t first, int32_t second) {
  char a[1024] = "", b[1024] = "";
  io_TextBuffer(a, sizeof a, first);
  io_TextBuffer(b, sizeof b, second);
  // The length given to strncat is the room left less one for the terminator, so a long second
  // text is cut off rather than written past the buffer.
  std::strncat(a, b, sizeof a - std::strlen(a) - 1);
  message(io_TextRef(static_cast<const char*>(a)));
}

// ---- the physician ----

void heal(gm_Character* user, int32_t cost, bool computer) {
  // The first id receives and the second pays; -1 on the receiving side means the money goes to no
  // person. It is paid here, so an attempt that does not cure costs points only.
  cm_RequestTransferGeld(-1, user->id, sv_CurrentStadt, cost);
  gm_HealKrankheit(user, rnd_LocalRand);
  // A computer person also regains vitality, by half the size of his modifier in whole numbers:
  // -37 gives 18. The modifier is read through its byte offset, hence the memcpy.
  if (computer) {
    int32_t mod = 0;
    std::memcpy(&mod, reinterpret_cast<const uint8_t*>(user) + GM_CHR_VITALITY_MOD, 4);
    ew_ChangeVitalitaet(user->slot, float(std::abs(mod) / 2));
  }
}

// The spouse: both ids cleared by field deltas, the 8% paid to the spouse.
int32_t divorce(gm_Character* user, gm_Character* spouse, int32_t amount) {
  // A delta of -1 minus the present id always lands on -1: for spouse id 57 it sends -58. Both
  // sides are cleared, as a marriage is recognised by the two ids pointing at each other. The
  // returned request slot is that of the payment, for the caller to wait on.
  const int32_t at = int32_t(offsetof(gm_Character, verwandte));
  gm_SendDeltaField(user->id, at, 4, -1 - user->verwandte[0]);
  gm_SendDeltaField(spouse->id, at, 4, -1 - spouse->verwandte[0]);
  return cm_RequestTransferGeld(spouse->id, user->id, sv_CurrentStadt, amount);
}

// The men's run starts at 272 and the women's at 279, so titles 0 to 6 fit before one run reaches
// the other.
int32_t titel_text(const gm_Character* p) { return (p->sex == 0 ? kTxtTitelM : kTxtTitelW) + p->titel; }

// The favour of a towards b brought to value - current.
void hatred(const gm_Character* a, const gm_Character* b) {
  // Subtracting the present favour makes the outcome independent of it: with a favour of 20 and a
  // draw of 10 this sends -134, which leads to -114. Both directions aim at draw - 124, since 3 -
  // 127 is the same offset, but each has its own draw.
  const int32_t ab = rnd_LocalGet(30) - eval_GetGunst(a, b) - 124;
  const int32_t ba = rnd_LocalGet(30) + 3 - eval_GetGunst(b, a) - 127;
  cm_RequestChangeGunst(a->id, b->id, ab, 1);
  cm_RequestChangeGunst(b->id, a->id, ba, 1);
}

// Unlike hatred() this adds to whatever favour there is and does not aim at a fixed level, so deep
// enemies only move closer. Each direction draws its own gain of at least 15.
void peace(const gm_Character* a, const gm_Character* b) {
  const int32_t ab = 15 + rnd_LocalGet(40);
  const int32_t ba = 15 + rnd_LocalGet(40);
  cm_RequestChangeGunst(a->id, b->id, ab, 1);
  cm_RequestChangeGunst(b->id, a->id, ba, 1);
}

// Every living person of another faith whose faith talent with a draw stays below the
// user's; dynasty heads only when a head converts. The count.
int convert(gm_Character* user, bool heads_too) {
  int n = 0;
  // The field klasse holds the faith here: it is compared with the others' and written to them
  // through the faith offset.
  const uint8_t faith = user->klasse;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || c.kind >= 10 || &c == user || c.klasse == faith) continue;
    if (!heads_too && dynasty_head(&c)) continue;
    // A user with talent 100 against a person with 40 succeeds on draws below 60. Someone whose
    // talent equals or exceeds the user's can never be converted.
    if (int32_t(c.talente[kTalentGlaube]) + rnd_LocalGet(126) >= int32_t(user->talente[kTalentGlaube])) continue;
    // The difference is sent, not the new faith, so the value arrives right only when added to the
    // faith just read.
    gm_SendDeltaField(c.id, int32_t(GM_CHR_FAITH), 1, int32_t(faith) - int32_t(c.klasse));
    ++n;
  }
  return n;
}

// The embezzled sum, from the subject's office salary.
int32_t embezzled(const gm_Character* s) {
  stadt_AmtsGehalt pay{};
  stadt_CalcAmtsGehalt(s->slot, 0, &pay);
  // The share runs from 25 to 200 steps of 0.005, from an eighth of the salary up to all of it. A
  // draw of 75 gives 100 steps, so a salary of 1000 yields 500.
  return int32_t(double(25 + rnd_LocalGet(176)) * 0.005 * double(pay.gehaltAmt));
}

// What the current town's name field holds behind the name: its shown name.
const char* town_tail() {
  // The buffer is static and overwritten by the next call, so the text must be used at once. The
  // extra byte ends a name that fills the whole field.
  static char tail[GM_NAME_LEN + 1];
  std::memcpy(tail, gm_Staedte[sv_CurrentStadt].anzeige_name, GM_NAME_LEN);
  tail[GM_NAME_LEN] = 0;
  return tail;
}

// Puts the target filter to work on one known person instead of a choice: only the character bits
// are set, and no slot is excluded.
bool matches(const gm_Character* chooser, const gm_Character* c, uint32_t bits) {
  ob_TargetFilter f{};
  f.character_bits = bits;
  for (uint16_t& x : f.excluded) x = 0xffff;
  return gm_Hook.ob_MatchCharacterFilter(chooser->slot, c->slot, &f, nullptr) != 0;
}

// A master's examination of the person runs.
bool running_meister(const gm_Character* p) {
  // A negative phase marks an order that no longer runs, and empty places in the list are skipped.
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    const HE* a = he_OrderAt(r);
    if (a && a->type == kHeMeisterBestanden && a->phase >= 0 && a->owner == p->id) return true;
  }
  return false;
}

} // namespace

// The two offices directly below the holder's: 15 gives 14 as upper and 13 as lower. Any other
// office returns 0 and leaves the outputs untouched; either output may be null.
int ob_PrvSesselAemter(int amt, int* upper, int* lower) {
  if (amt != 15 && amt != 21 && amt != 27) return 0;
  if (upper) *upper = amt - 1;
  if (lower) *lower = amt - 2;
  return 1;
}

// The pattern of the handlers that follow: check the arguments, then split into the computer path,
// which answers with a code alone, and the head's path with form, wait and message. The points go
// and the used bit is set whether or not the cure works; a draw of 1 out of two heals.
uint8_t ob_PrvMedicus(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  const int32_t cost = percent(wealth(user), 2);
  if (!head(user, true)) {
    if (points(user) < 2) return OB_PRV_KNAPP;
    spend(user, 2);
    mark(user, PRV_BIT_MEDICUS);
    if (rnd_LocalGet(2) == 1) heal(user, cost, true);
    return OB_PRV_GETAN_ALT;
  }
  if (!confirm(OB_FORM_PRV_MEDICUS, kTxtMedicus, {io_Int(2), io_Int(ob_ShowGeld(cost))}, user, 2, 0)) return 2;
  spend(user, 2);
  const bool cured = rnd_LocalGet(2) == 1;
  if (cured) heal(user, cost, false);
  mark(user, PRV_BIT_MEDICUS);
  message2(kTxtMedicusVersuch, cured ? kTxtMedicusGut : kTxtMedicusSchlecht);
  return OB_PRV_BENUTZT;
}

uint8_t ob_PrvScheidung(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* spouse = person(user->verwandte[0]);
  // The marriage has to hold from both sides. A stale id that points to someone married elsewhere,
  // or to nobody, gives no target.
  if (!living(spouse) || spouse->verwandte[0] != user->id) return OB_PRV_KEIN_ZIEL;
  const int32_t w = wealth(user), eight = percent(w, 8);
  if (!head(user, true)) {
    if (points(user) < 8 || cash(user) < percent(w, 12)) return OB_PRV_KNAPP;
    spend(user, 8);
    divorce(user, spouse, eight);
    return OB_PRV_GETAN_ALT;
  }
  const int32_t titel = titel_text(user);
  if (!confirm(OB_FORM_PRV_SCHEIDUNG, kTxtScheidung,
               {io_Id(titel), io_Int(8), io_Int(ob_ShowGeld(percent(w, 12))), io_Int(spouse->slot),
                io_Int(spouse->slot)},
               user, 8, eight))
    return 2;
  spend(user, 8);
  const int32_t slot = divorce(user, spouse, eight);
  // The message is shown only when the payment request came back as executed. The result is the
  // same either way, because the points and the separation have already been sent.
  if (slot >= 0 && ob_WaitRequest(slot) == 1) message(kTxtGeschieden, {io_Int(spouse->slot)});
  return OB_PRV_BENUTZT;
}

uint8_t ob_PrvBeleidigung(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  if (!head(user, true)) {
    gm_Character* t = person(e->first_target);
    if (!grown_target(t) || t == user) return OB_PRV_KEIN_ZIEL;
    if (points(user) < 2) return OB_PRV_KNAPP;
    if (t->flags & PRV_BIT_BELEIDIGUNG) return OB_PRV_KEIN_ZIEL;
    // The request goes out before the points are spent, so a refused insult costs a computer
    // person nothing.
    if (he_RequestBeleidigung(user->id, t->id) < 0) return OB_PRV_KEIN_ZIEL;
    spend(user, 2);
    return OB_PRV_GETAN;
  }
  gm_Character* t = choose(kTxtBeleidigungTitel);
  if (!t) return OB_PRV_KNAPP;
  // One insult per target at a time: the bit sits on the insulted person, not on the user, so
  // others can still be chosen.
  if (t->flags & PRV_BIT_BELEIDIGUNG) {
    message(kTxtSchonBeleidigt, {io_Int(t->slot)});
    return 2;
  }
  if (!confirm(OB_FORM_PERGA_ROLLE, kTxtBeleidigung,
               {io_Int(t->slot), io_Int(2), io_Int(t->slot), io_Id(t->sex == 0 ? kTxtIhn : kTxtSie), io_Int(t->slot)},
               user, 2, 0, 0, nullptr, insult_law_and_talent))
    return 2;
  const int32_t slot = he_RequestBeleidigung(user->id, t->id);
  // Waits until the request is through, because the search below needs the finished order in the
  // list.
  if (slot >= 0) ob_WaitRequest(slot);
  spend(user, 2);
  // The two lines the action was given, as it holds them.
  int32_t first = 0, second = 0;
  // Looks for the order by both persons, since the request only returned a slot. The loop does not
  // stop at a match, so with several the texts of the last one are shown.
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    const HE* a = he_OrderAt(r);
    if (!a || a->type != HE_BELEIDIGUNG || he_GetData32(a, he_beleid::INSULTER) != user->id ||
        he_GetData32(a, he_beleid::INSULTED) != t->id)
      continue;
    uint16_t w1 = 0, w2 = 0;
    std::memcpy(&w1, a->data + he_beleid::TEXT, 2);
    std::memcpy(&w2, a->data + he_beleid::TEXT2, 2);
    first = w1, second = w2;
  }
  // A text id of 0 means no line was found and becomes an empty string, so the number of arguments
  // stays the same.
  message(kTxtBeleidigt, {first ? io_Id(first) : io_Str(""), io_Int(t->slot), second ? io_Id(second) : io_Str("")});
  // The bit is not set in this function; it is read back after the wait, and so tells whether the
  // insult took effect.
  return (t->flags & PRV_BIT_BELEIDIGUNG) ? OB_PRV_BENUTZT : 2;
}

// The computer path needs a living target other than the user and two points. The head's path
// leaves both the choice of person and the check of points to the dialogs.
uint8_t ob_PrvFurcht(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  if (!head(user, true)) {
    gm_Character* t = person(e->first_target);
    if (!grown_target(t) || t == user) return OB_PRV_KEIN_ZIEL;
    if (points(user) < 2) return OB_PRV_KNAPP;
    spend(user, 2);
    he_RequestFurcht(user->id, t->id);
    return OB_PRV_GETAN;
  }
  gm_Character* t = choose(kTxtFurchtTitel);
  if (!t) return OB_PRV_KNAPP;
  if (!confirm(OB_FORM_PRV_FURCHT, kTxtFurcht, {io_Int(t->slot), io_Int(t->slot), io_Int(2), io_Int(t->slot)}, user,
               2, 0))
    return 1;
  spend(user, 2);
  he_RequestFurcht(user->id, t->id);
  // Works on a copy of the current date, so only the date shown in the message moves forward, not
  // the game's clock.
  gm_Date until = gm_CurrentDate;
  gm_AddTime(&until, 24, 0, 0);
  message(kTxtFurchtGetan, {io_Dat(&until), io_Int(t->slot)});
  return 1;
}

uint8_t ob_PrvBecircen(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  if (!head(user, true)) {
    gm_Character* t = person(e->first_target);
    if (!grown_target(t) || t == user) return OB_PRV_KEIN_ZIEL;
    // Forces the wish into 1 to 5 and then down to the points at hand: a wish of 8 with 3 points
    // becomes 3, a wish of 0 becomes 1. Only someone without points falls below 1 and is turned
    // away.
    const int32_t n = std::min({std::max(e->number, 1), 5, points(user)});
    if (n < 1) return OB_PRV_KNAPP;
    // The gain is worked out before any request is sent, so neither the spending nor the favour
    // change can influence it.
    const int32_t gain = ai_CalcBecircenGain(user, t, n);
    spend(user, n);
    cm_RequestChangeGunst(user->id, t->id, gain, 1);
    return OB_PRV_GETAN;
  }
  gm_Character* t = choose(user->sex == 0 ? kTxtBecircenIhn : kTxtBecircenSie);
  if (!t) return OB_PRV_KNAPP;
  if (t->sex == user->sex) {
    message(kTxtGleich, {io_Id(user->sex == 0 ? kTxtGleichMann : kTxtGleichFrau)});
    return 2;
  }
  int32_t n = 1;
  // Kept at 1 or more so the slider has a valid range even without points; the OK button then
  // fails on the check of points and the form stays open.
  const int32_t most = std::clamp(points(user), 1, 5);
  if (!confirm(OB_FORM_PRV_BECIRCEN, kTxtBecircen, {io_Int(t->slot), io_Int(t->slot)}, user, 1, 0, most, &n))
    return 2;
  const int32_t gain = ai_CalcBecircenGain(user, t, n);
  spend(user, n);
  cm_RequestChangeGunst(user->id, t->id, gain, 1);
  message(kTxtBecirct, {io_Int(t->slot)});
  return OB_PRV_BENUTZT;
}

uint8_t ob_PrvAbsetzen(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* s = subject(user, e);
  if (!s || s->amt == 0) return OB_PRV_KEIN_ZIEL;
  // Office and group belong to the subject, which may be the blackmail victim: the user needs no
  // office of his own when he acts through him.
  const int group = amt_GetGruppe(s->amt);
  gm_Character* holder = nullptr;
  if (!head(user, false)) {
    holder = person(e->first_target);
    // An id from a computer caller must name a living holder in the same office group who is
    // neither the user nor the subject.
    if (!living(holder) || holder == user || holder == s || holder->amt == 0 || amt_GetGruppe(holder->amt) != group)
      return OB_PRV_KEIN_ZIEL;
    amt_Slot slot{};
    if (!amt_GetAmtOfCharacter(holder, &slot, nullptr) || slot.status != AMT_BESETZT) return OB_PRV_KEIN_ZIEL;
    // The motion, the used bit and the loss of favour travel as one group, so the privilege cannot
    // be marked as used while the motion itself is refused.
    ob_SendGroup("absetzen", [&] {
      amt_RequestAbsetzung(holder, s);
      mark(s, PRV_BIT_ABSETZUNG);
      cm_RequestChangeGunst(user->id, holder->id, kGunstAbsetzenKi, 1);
    });
    return OB_PRV_GETAN;
  }
  ob_TargetFilter f = person_filter();
  f.options = OB_FO_EXCLUDE_OWNERS | OB_FO_EXCLUDE_PERSONS;
  // The user is barred from the list, and so is the victim when he is the one acting; nobody can
  // depose himself this way.
  f.excluded[0] = user->slot;
  if (s != user) f.excluded[1] = s->slot;
  holder = ob_ShowAmtInhaber(group, &f, kTxtAbsetzenTitel, kTxtAbsetzenZweit, nullptr);
  if (!holder) return OB_PRV_KNAPP;
  amt_Slot slot{};
  if (!amt_GetAmtOfCharacter(holder, &slot, nullptr) || slot.status != AMT_BESETZT) {
    message(kTxtAbsetzenNicht, {io_Int(holder->slot)});
    return OB_PRV_KNAPP;
  }
  // Filled inside the lambda, which captures by reference, so the motion's own request can be
  // waited on after the group is sent. It stays -1 if the group is never built.
  int32_t motion = -1;
  const int32_t begin = ob_SendGroup("absetzen", [&] {
    motion = amt_RequestAbsetzung(holder, s);
    mark(s, PRV_BIT_ABSETZUNG);
    cm_RequestChangeGunst(user->id, holder->id, kGunstAbsetzen, 1);
  });
  // A refused group executes none of it: the motion's request fails.
  if (begin < 0 || motion < 0 || ob_WaitRequest(motion) != 1) {
    message(kTxtAbsetzenNicht, {io_Int(holder->slot)});
    return OB_PRV_KNAPP;
  }
  message(kTxtAbgesetzt, {io_Int(holder->slot), io_Int(holder->slot)});
  return OB_PRV_AMT_BENUTZT;
}

namespace {

// The head's choice of a law's new value by its display kind: a slider (0), a choice among
// the step texts (1 and 3) or the toggle (2). OK is enabled only for a value other than the
// current one and checks the points. The value chosen, the current one without a choice.
int32_t ob_PrvGesetzWahl(P user, int n, const int32_t law[TOWN_GESETZ_WORTE]) {
  // The display kind is the second byte of the first word: 0x0203 means kind 2. Words 1 and 2 are
  // the lower and upper bound, and word 6 is the value in force.
  const int kind = (law[0] >> 8) & 0xff;
  const int32_t lo = law[1], hi = law[2], current = law[6];
  // Law names lie five ids apart: law 3 has its name at 4145 + 15 = 4160.
  const int32_t name = kTxtGesetzName + 5 * n;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvGesetz);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_PRV_GESETZ);
  ob_Text(&p, 1, kTxtGesetz);
  int32_t chosen = current, slider = -1;
  int32_t steps[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  const int32_t first = kind == 3 ? kTxtGesetzGlaube0 : kTxtGesetzStufe0;
  if (kind == 0) {
    ob_Text(&p, 2, kTxtGesetzWert, {io_Id(name), io_Int(current)});
    if (p.form >= 0)
      slider = d2_AddSlider(20, 80, 200, current, hi, kSliderGfx, D2_SF_HORIZONTAL, d2_GetFormWin(p.form, 2));
    if (slider >= 0 && slider < 512) d2_Sliders[slider].minimum = lo;
  } else if (kind == 2) {
    ob_Text(&p, 2, kTxtGesetzSchalter,
            {io_Id(name), io_Id(kTxtGesetzAn + current), io_Id(kTxtGesetzAn + 1 - current)});
  } else {
    if (kind == 3) ob_Text(&p, 2, kTxtGesetzGlaube, {io_Id(first + current)});
    else ob_Text(&p, 2, kTxtGesetzStufe, {io_Id(name), io_Id(first + current)});
    // Each step is a text with one click area, turned into a button at once. At most eight fit the
    // array; unused entries stay -1 and can never match a click.
    for (int32_t v = lo; v <= hi && v - lo < 8; ++v)
      steps[v - lo] = ob_Button(&p, 2, ob_Text(&p, 2, "$A%ia[%s]", {io_Id(first + v)}), 0);
  }
  const int32_t base = ob_Text(&p, 2, kTxtGesetzKnoepfe);
  const int32_t buttons[2] = {ob_Button(&p, 2, base, 0), ob_Button(&p, 2, base, 1)};
  int32_t result = current;
  while (ob_Frame(&p)) {
    if (slider >= 0 && slider < 512) chosen = std::clamp(d2_Sliders[slider].value, lo, hi);
    // A toggle has only one other value, so it counts as chosen from the first frame and OK is
    // enabled at once.
    if (kind == 2) chosen = 1 - current;
    int which = -1;
    if (kind == 1 || kind == 3) {
      // The steps are polled before OK and cancel, with -1 for no cancel button. A hit only
      // changes the choice and starts the next frame, so the same click is not evaluated twice.
      ob_Step(&p, steps, 8, -1, &which);
      if (which >= 0) {
        chosen = lo + which;
        continue;
      }
    }
    if (p.form >= 0 && buttons[0] >= 0) d2_EnableObj(buttons[0], chosen != current ? 1 : 0);
    // Passing a count of 0 leaves OK out of the step while nothing differs from the current value;
    // cancel keeps working.
    const ob_Answer a = ob_Step(&p, buttons, chosen != current ? 1 : 0, buttons[1], &which);
    if (a == OB_NOTHING) continue;
    if (a == OB_BUTTON && !ob_CheckAP(user, 2)) continue;
    // Only OK hands the choice over. Cancel leaves the current value in result, which the caller
    // reads as no change.
    if (a == OB_BUTTON) result = chosen;
    ob_Close();
  }
  ob_CloseForm(&p, false);
  return result;
}

} // namespace

uint8_t ob_PrvGesetz(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* s = subject(user, e);
  if (!s || e->number < 0 || e->number > 25) return OB_PRV_KEIN_ZIEL;
  int32_t law[TOWN_GESETZ_WORTE] = {};
  if (!gs_GetGesetz(e->number, law)) return OB_PRV_KEIN_ZIEL;
  const int32_t lo = law[1], hi = law[2], current = law[6];
  // The law privilege exists in two variants with separate used bits, so using one leaves the
  // other available.
  const uint32_t used = e->variant == 2 ? PRV_BIT_GESETZ2 : PRV_BIT_GESETZ1;
  int32_t value = e->value;
  if (!head(user, false)) {
    // A computer caller brings its value along, so range and change are tested here; for a head
    // the choice form keeps to both.
    if (value == current || value < lo || value > hi || lo >= hi) return OB_PRV_KEIN_ZIEL;
    if (points(user) < 2) return OB_PRV_KNAPP;
  } else {
    if (lo >= hi) {
      message(kTxtSchonBenutzt);
      return 2;
    }
    const int32_t chosen = ob_PrvGesetzWahl(user, e->number, law);
    if (chosen == current) return 2;
    value = chosen;
  }
  // Asked before anything is paid. A head waits for the answer and keeps his points when the
  // change is refused; a computer person pays as soon as the request is accepted for sending.
  const int32_t slot = gs_RequestGesetzAenderung(user, e->number, value);
  if (slot < 0) return head(user, false) ? uint8_t(2) : uint8_t(OB_PRV_KEIN_ZIEL);
  if (head(user, false) && ob_WaitRequest(slot) != 1) return 2;
  spend(user, 2);
  mark(s, used);
  return head(user, false) ? uint8_t(PRV_NEU_ZEICHNEN) : uint8_t(OB_PRV_GETAN);
}

uint8_t ob_PrvUnterschlagung(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* s = subject(user, e);
  if (!s) return OB_PRV_KEIN_ZIEL;
  // Drawn once before the form opens and used for both payment and message. The form names only
  // the person, so the sum is a surprise until it is paid.
  const int32_t amount = embezzled(s);
  if (!head(user, false)) {
    if (points(user) < 4) return OB_PRV_KNAPP;
  } else if (!confirm(OB_FORM_PRV_UNTERSCHLAGUNG, kTxtUnterschlagung, {io_Int(s->slot)}, user, 4, 0)) {
    return 2;
  }
  // Paid in the first town's money, whichever town is current.
  const int32_t slot = cm_RequestTransferGeldUnchecked(user->id, -1, 0, amount);
  spend(user, 4);
  mark(s, PRV_BIT_UNTERSCHLAGUNG);
  if (!head(user, false)) return OB_PRV_GETAN;
  if (slot >= 0) ob_WaitRequest(slot);
  // Converted with town 0 because the sum was paid in that town's money; the current town would
  // show another figure.
  message(kTxtUnterschlagen, {io_Int(gm_Geld2Waehrung(amount, 0))});
  return OB_PRV_AMT_BENUTZT;
}

uint8_t ob_PrvGegenspionage(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  if (!head(user, true)) {
    if (points(user) < 4) return OB_PRV_KNAPP;
  } else if (!confirm(OB_FORM_PRV_GEGENSPIONAGE, kTxtSpionage, {io_Int(4)}, user, 4, 0)) {
    return 2;
  }
  // The points go before the search, so finding no spy costs just as much as finding several.
  spend(user, 4);
  char text[2048] = "";
  io_TextBuffer(text, sizeof text, kTxtSpioneKopf);
  int found = 0;
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    HE* a = he_OrderAt(r);
    // Only running spy actions directed at the user himself count; a victim in the event plays no
    // part here.
    if (!a || a->type != HE_SPIONAGE || a->phase < 0 || he_GetData32(a, he_spion::VICTIM) != user->id) continue;
    ++found;
    a->pending_change = cm_RequestSetHE(255, a); // the spy's action ends on every machine
    // The spy may be gone while his action still runs. It is ended and counted all the same and
    // only its line is missing, which is why found is kept apart from the text.
    if (const gm_Character* spy = person(he_GetData32(a, he_spion::SPY))) {
      char line[256] = "";
      io_TextBuffer(line, sizeof line, kTxtSpion, {io_Int(spy->slot)});
      std::strncat(text, line, sizeof text - std::strlen(text) - 1);
    }
  }
  // The computer path leaves only now, since the actions must be ended for it as well; from here
  // on there is only text.
  if (!head(user, true)) return OB_PRV_GETAN;
  char back[128] = "$A$A";
  // Written behind the four characters of line breaks already in the buffer, with the size reduced
  // to match.
  io_TextBuffer(back + 4, sizeof back - 4, kTxtZurueck);
  std::strncat(text, back, sizeof text - std::strlen(text) - 1);
  if (found) message(io_TextRef(static_cast<const char*>(text)));
  else message(kTxtKeinSpion);
  return OB_PRV_BENUTZT;
}

int ob_SesselTauschen(P user, P upper, P lower) {
  if (!user || !upper || !lower) return 0;
  const int32_t slot = amt_RequestSesselTausch(user, upper, lower);
  if (slot < 0) return 0;
  // A computer person does not wait: 1 then means the request was sent. For a head it means the
  // swap was executed, and he sees a message for either outcome.
  if (!head(user, true)) return 1;
  const bool done = ob_WaitRequest(slot) == 1;
  message(done ? kTxtSesselGut : kTxtSesselNicht);
  return done ? 1 : 0;
}

uint8_t ob_PrvSesselTausch(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* s = subject(user, e);
  int up = 0, low = 0;
  // The privilege hangs on the subject's office: without one of the three that control a pair of
  // seats there is nothing to swap.
  if (!s || !ob_PrvSesselAemter(s->amt, &up, &low)) return OB_PRV_KNAPP;
  gm_Character* upper = amt_GetInhaberByTyp(up);
  gm_Character* lower = amt_GetInhaberByTyp(low);
  if (!head(user, true)) {
    if (!living(upper) || !living(lower)) return OB_PRV_KEIN_ZIEL;
    if (points(user) <= 5) return OB_PRV_KNAPP;
    spend(user, 6);
    return ob_SesselTauschen(user, upper, lower) ? OB_PRV_GETAN : OB_PRV_KEIN_ZIEL;
  }
  if (!living(upper) || !living(lower)) {
    message("$Z%s", {io_Id(kTxtSesselNicht)});
    return 2;
  }
  if (!confirm(OB_FORM_PRV_SESSEL, kTxtSessel, {io_Int(6), io_Int(upper->slot), io_Int(lower->slot)}, user, 6, 0))
    return 2;
  spend(user, 6);
  return ob_SesselTauschen(user, upper, lower) ? uint8_t(OB_PRV_AMT_BENUTZT) : uint8_t(2);
}

uint8_t ob_PrvHassErzeugen(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character *a = nullptr, *b = nullptr;
  if (!head(user, false)) {
    a = person(e->first_target), b = person(e->second_target);
    // The computer path needs two different targets and bars the user as either of them, as he
    // would otherwise stir up hatred against himself.
    if (!grown_target(a) || !grown_target(b) || a == b || a == user || b == user) return OB_PRV_KEIN_ZIEL;
  } else {
    a = choose(kTxtHassA);
    if (!a) return OB_PRV_KNAPP;
    b = choose(kTxtHassB);
    if (!b || b == a) return OB_PRV_KNAPP;
  }
  // Two percent of both fortunes together, so rich enemies cost more: 30,000 and 20,000 make a
  // price of 1,000.
  const int32_t cost = percent(wealth(a) + wealth(b), 2);
  if (!head(user, false)) {
    if (points(user) < 4 || cash(user) < cost) return OB_PRV_KNAPP;
  } else if (!confirm(OB_FORM_PRV_HASS, kTxtHass,
                      {io_Int(4), io_Int(ob_ShowGeld(cost)), io_Int(a->slot), io_Int(b->slot)},
                      user, 4, cost)) {
    return 2;
  }
  hatred(a, b);
  cm_RequestTransferGeld(-1, user->id, sv_CurrentStadt, cost);
  spend(user, 4);
  if (head(user, false)) message(kTxtHassGetan);
  // Each of the two learns the other's name but not who was behind it; the user's slot is not
  // among the arguments.
  news(a, kTxtHassNews, {io_Int(b->slot)});
  news(b, kTxtHassNews, {io_Int(a->slot)});
  return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_GETAN;
}

uint8_t ob_PrvVerhoer(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* s = subject(user, e);
  if (!s) return OB_PRV_KEIN_ZIEL;
  // The bit sits on the subject, so a victim whose privilege is used up cannot be used again, even
  // though the points come from the user.
  if (s->flags & PRV_BIT_VERHOER) {
    if (head(user, false)) message(kTxtSchonBenutzt);
    return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_KEIN_ZIEL;
  }
  gm_Character* t = nullptr;
  if (!head(user, false)) {
    t = person(e->first_target);
    if (!grown_target(t) || t == user) return OB_PRV_KEIN_ZIEL;
    if (points(user) < 2) return OB_PRV_KNAPP;
  } else {
    t = choose(kTxtVerhoerTitel);
    if (!t) return OB_PRV_KNAPP;
    if (!confirm(OB_FORM_PRV_VERHOER, kTxtVerhoer, {io_Int(2), io_Int(t->slot), io_Int(t->slot), io_Int(3), io_Int(2)},
                 user, 2, 0))
      return 2;
  }
  spend(user, 2);
  // The target loses three points while the user pays two. The slot is kept so that a head sees
  // the message only after the change is through.
  const int32_t slot = cm_RequestChangeAP(t->id, -3);
  mark(s, PRV_BIT_VERHOER);
  if (head(user, false)) {
    if (slot >= 0) ob_WaitRequest(slot);
    message(kTxtVerhoert, {io_Int(t->slot), io_Int(t->slot), io_Int(3), io_Int(t->slot), io_Int(3)});
  }
  news(t, kTxtVerhoerNews, {io_Int(user->slot), io_Int(3)});
  return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_GETAN;
}

uint8_t ob_PrvBekehren(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  const int32_t cost = percent(wealth(user), 6);
  if (!head(user, false)) {
    if (points(user) < 6 || cash(user) < cost) return OB_PRV_KNAPP;
  } else if (!confirm(OB_FORM_PRV_BEKEHREN, kTxtBekehren, {io_Int(6), io_Int(ob_ShowGeld(cost))}, user, 6, cost)) {
    return 2;
  }
  cm_RequestTransferGeld(-1, user->id, sv_CurrentStadt, cost);
  spend(user, 6);
  // The second argument lets only a kind 6 user convert dynasty heads; a computer person's use
  // passes them by. The count serves the message alone.
  const int n = convert(user, head(user, false));
  if (!head(user, false)) return OB_PRV_GETAN;
  message(kTxtBekehrt, {io_Int(n)});
  return OB_PRV_BENUTZT;
}

uint8_t ob_PrvFriedenStiften(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character *a = nullptr, *b = nullptr;
  if (!head(user, false)) {
    a = person(e->first_target), b = person(e->second_target);
    // Unlike with hatred, the user himself may be one of the two here, so a computer person can
    // make his own peace with someone.
    if (!grown_target(a) || !grown_target(b) || a == b) return OB_PRV_KEIN_ZIEL;
    if (points(user) < 3) return OB_PRV_KNAPP;
  } else {
    a = choose(kTxtFriedenA);
    if (!a) return OB_PRV_KNAPP;
    b = choose(kTxtFriedenB);
    if (!b || b == a) return OB_PRV_KNAPP;
    if (!confirm(OB_FORM_PRV_FRIEDEN, kTxtFrieden, {io_Int(3), io_Int(a->slot), io_Int(b->slot)}, user, 3, 0)) return 2;
  }
  peace(a, b);
  spend(user, 3);
  if (head(user, false)) message(kTxtFriedenGetan);
  news(a, kTxtFriedenNews, {io_Int(b->slot), io_Int(user->slot)}, false);
  news(b, kTxtFriedenNews, {io_Int(a->slot), io_Int(user->slot)}, false);
  return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_GETAN;
}

uint8_t ob_PrvAbbitte(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  if (!head(user, false)) {
    // The same limiting as with charming, but up to nine: a wish of 12 with 4 points spends 4.
    const int32_t n = std::min({std::max(e->number, 1), 9, points(user)});
    if (n < 1) return OB_PRV_KNAPP;
    spend(user, n);
    gs_Ablass(user->id, n);
    return 0;
  }
  int32_t n = 1;
  const int32_t most = std::clamp(points(user), 1, 9);
  if (!confirm(OB_FORM_PRV_ABBITTE, kTxtAbbitte, {}, user, 1, 0, most, &n)) return 2;
  spend(user, n);
  const int closed = gs_Ablass(user->id, n);
  message(kTxtAbbitteGetan, {io_Int(closed)});
  return OB_PRV_BENUTZT;
}

// Carries out one of six effects and gathers the news in one text. An effect that finds no fitting
// person or building leaves found false; then 0 is returned and nobody is told anything.
int ob_PrvWunderEffekt(P user, int effect) {
  if (!user) return 0;
  char text[2048] = "", line[1024] = "";
  io_TextBuffer(text, sizeof text, kTxtWunderKopf, {io_Int(user->slot)});
  // Formats into the shared line buffer and appends, cutting off at the end of text. Each call
  // overwrites line, so nothing may be kept in it.
  auto add = [&](io_TextRef t, std::initializer_list<io_Arg> args) {
    io_TextBuffer(line, sizeof line, t, args);
    std::strncat(text, line, sizeof text - std::strlen(text) - 1);
  };
  bool found = false;
  switch (effect) {
  case 0: {
    int32_t id = -1;
    if (!amt_FindTargetGebaeude(user, 2, 0x80, 0, 0, &id)) break;
    const gm_GebaeudeInst* g = gm_FindGebaeude(id);
    gm_Character* owner = g ? gm_CharacterAt(g->besitzer) : nullptr;
    if (!owner) break;
    // Two to four percent of the owner's wealth: at 50,000 a draw of 1 gives 3%, or 1,500. The
    // payer is -1, so nobody loses the money.
    const int32_t amount = int32_t((2 + rnd_LocalGet(3)) * double(wealth(owner)) * 0.01);
    cm_RequestTransferGeldUnchecked(owner->id, -1, sv_CurrentStadt, amount);
    add(kTxtWunderGeld, {io_Int(owner->slot), io_Geb(g), io_Int(owner->slot), io_Int(ob_ShowGeld(amount)),
                         io_Str(town_tail())});
    found = true;
    break;
  }
  case 1: {
    add(kTxtWunderKrank, {});
    bool healed = false, ill = false;
    for (gm_Character& c : gm_Characters) {
      if (c.slot == GM_SLOT_NONE || !c.active || c.kind >= 10) continue;
      int32_t mod = 0;
      std::memcpy(&mod, reinterpret_cast<const uint8_t*>(&c) + GM_CHR_VITALITY_MOD, 4);
      // Only modifiers below -20 count as illness; each sick person then has his own even chance
      // of a cure.
      if (mod >= -20) continue;
      ill = true;
      if (rnd_LocalGet(2) == 1) {
        // The delta turns the penalty into half as large a bonus: for -41 it sends 20 + 41 = 61,
        // which ends at +20.
        gm_SendDeltaField(c.id, int32_t(GM_CHR_VITALITY_MOD), 4, std::abs(mod) / 2 - mod);
        healed = true;
      }
    }
    if (ill) add(healed ? kTxtWunderGeheilt : kTxtWunderNicht, {});
    // Counts as an effect even when nobody is ill; the news then consists of the opening lines
    // only.
    found = true;
    break;
  }
  case 2: {
    int32_t id = -1;
    if (!amt_FindTargetGebaeude(user, 2, 0x7C43B0, 0, 0, &id)) break;
    gm_GebaeudeInst* g = gm_FindGebaeude(id);
    if (!g) break;
    const int32_t loss = 10 + rnd_LocalGet(16), left = int32_t(g->zustand) - loss;
    // The damage must leave a condition of 1 to 127, so it never destroys a building: 30 less 22
    // is fine, 15 less 20 drops the effect.
    if (left < 1 || left > 127) break;
    gm_SendDeltaField(g->id, int32_t(offsetof(gm_GebaeudeInst, zustand)), 1, -loss);
    const gm_Character* owner = gm_CharacterAt(g->besitzer);
    add(kTxtWunderVerfall, {io_Int(owner ? owner->slot : 0), io_Geb(g)});
    found = true;
    break;
  }
  case 3: {
    for (gm_Character& c : gm_Characters) {
      if (c.slot == GM_SLOT_NONE || !c.active || c.kind >= 10 || c.amt == 0 || !matches(user, &c, kBitsStadtKi))
        continue;
      amt_Slot slot{};
      if (!amt_GetAmtOfCharacter(&c, &slot, nullptr)) continue;
      amt_RequestAmtChange(slot.index, &c, user, AMT_GESCHLOSSEN, 0);
      add(kTxtWunderAmt, {io_Int(c.slot)});
      found = true;
      // Takes the first fitting office holder in table order, and only one; holders without a
      // found office slot are passed over.
      break;
    }
    break;
  }
  case 4: {
    for (gm_Character& c : gm_Characters) {
      if (c.slot == GM_SLOT_NONE || !c.active || c.kind >= 10 || !matches(user, &c, kBitsDynastie)) continue;
      const int start = rnd_LocalGet(5);
      // Starts at a drawn talent and goes round once, for example 3, 4, 0, 1, 2, until one is
      // below 231. That limit leaves room for the increase: 230 plus the highest draw of 20 is
      // 250.
      for (int k = 0; k < 5 && !found; ++k) {
        const int t = (start + k) % 5;
        if (c.talente[t] >= 231) continue;
        cm_RequestChangeTalent(c.id, t, rnd_LocalGet(21));
        add(kTxtWunderTalent, {io_Int(c.slot), io_Int(c.slot), io_Id(kTxtTalent + t)});
        found = true;
      }
      // Only the first matching person is tried. If all his talents are at the limit, the effect
      // comes to nothing.
      break;
    }
    break;
  }
  case 5: {
    gm_Character* poorest = nullptr;
    int seen = 0;
    for (gm_Character& c : gm_Characters) {
      // Compares only the first eight persons of kinds 5 to 7 in the table; on equal wealth the
      // earlier one stays.
      if (seen >= 8) break;
      if (c.slot == GM_SLOT_NONE || c.kind < 5 || c.kind > 7) continue;
      ++seen;
      if (!poorest || wealth(&c) < wealth(poorest)) poorest = &c;
    }
    int32_t id = -1;
    // The search is made for the poorest person, not for the user, so the building fits the one
    // who receives the money.
    if (!poorest || !amt_FindTargetGebaeude(poorest, 4, 0x107D43B4, 0, 0, &id)) break;
    const gm_GebaeudeInst* g = gm_FindGebaeude(id);
    const int32_t amount = int32_t((3 + rnd_LocalGet(5)) * double(wealth(poorest)) * 0.01);
    cm_RequestTransferGeldUnchecked(poorest->id, -1, sv_CurrentStadt, amount);
    add(kTxtWunderArm, {io_Int(poorest->slot), io_Geb(g), io_Int(poorest->slot), io_Int(ob_ShowGeld(amount))});
    found = true;
    break;
  }
  default: break;
  }
  if (!found) return 0;
  // Sent to each active dynasty head separately, after the effect's own requests.
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && dynasty_head(&c))
      he_MessageBox(c.id, -1, io_TextRef(static_cast<const char*>(text)), 1, kNewsIcon, nullptr, {});
  return 1;
}

uint8_t ob_PrvWunder(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  if (!head(user, false)) {
    if (points(user) < 4) return OB_PRV_KNAPP;
  } else if (!confirm(OB_FORM_PRV_WUNDER, kTxtWunder, {io_Int(4)}, user, 4, 0)) {
    return 2;
  }
  spend(user, 4);
  // The effect is drawn at random and its result ignored: the points are spent even if nothing
  // happens.
  ob_PrvWunderEffekt(user, rnd_LocalGet(6));
  return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_GETAN;
}

uint8_t ob_PrvArbeiterAusweisen(P user, PrvEvent* e) {
  if (!user || !e) return OB_PRV_KEIN_ZIEL;
  gm_Character* s = subject(user, e);
  if (!s) return OB_PRV_KEIN_ZIEL;
  if (s->flags & PRV_BIT_AUSWEISUNG) {
    if (head(user, false)) message(kTxtSchonBenutzt);
    return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_KEIN_ZIEL;
  }
  gm_GebaeudeInst* g = nullptr;
  if (!head(user, false)) {
    g = gm_FindGebaeude(e->second_target);
    // The mask with 31 keeps the shift within the width of the word; a building without a
    // prototype is rejected before its class is asked.
    if (!g || g->prototype == 0 || !((1u << (gm_GebKlasse(g) & 31)) & kKlassenAusweisen)) return OB_PRV_KEIN_ZIEL;
  } else {
    ob_TargetFilter f{};
    f.character_bits = 0x410;
    f.class_mask = kKlassenAusweisen;
    f.owner_mode = OB_PRV_FILTER_BESITZ;
    for (uint16_t& x : f.excluded) x = 0xffff;
    g = gm_Hook.ob_ChooseGebaeudeOnMap(1, &f, io_TextRef(kTxtAusweisenTitel), nullptr).building;
    if (!g) return OB_PRV_KNAPP;
  }
  gm_Character* owner = gm_CharacterAt(g->besitzer);
  if (!owner) return head(user, false) ? uint8_t(2) : uint8_t(OB_PRV_KEIN_ZIEL);
  if (!head(user, false)) {
    if (points(user) < 5) return OB_PRV_KNAPP;
  } else if (!confirm(OB_FORM_PRV_AUSWEISEN, kTxtAusweisen, {io_Int(5), io_Int(owner->slot), io_Geb(g)}, user, 5, 0)) {
    return 2;
  }
  spend(user, 5);
  // Sent directly and not through mark(), because the request slot is needed for a head to wait
  // on.
  const int32_t slot = cm_RequestSetBits(s->id, int32_t(GM_CHR_FLAGS), 4, int32_t(PRV_BIT_AUSWEISUNG), 0);
  if (head(user, false)) {
    if (slot >= 0) ob_WaitRequest(slot);
    message(kTxtAusgewiesen);
  }
  // From a drawn slot on, the first worker of the building.
  const int start = rnd_LocalGet(GM_MAX_CHARACTERS);
  // The remainder wraps the walk round the table, so each slot is visited once whatever the start.
  // Only persons of kind 0 who work in this building qualify, and at most one is expelled.
  for (int k = 0; k < GM_MAX_CHARACTERS; ++k) {
    gm_Character& c = gm_Characters[(start + k) % GM_MAX_CHARACTERS];
    if (c.slot == GM_SLOT_NONE || c.kind != 0 || gm_GetArbeitsplatz(&c) != g) continue;
    cm_RequestRemoveChr(c.id, 1);
    news(owner, kTxtAusweisenNews, {io_Int(user->slot), io_Geb(g), io_Int(c.slot)});
    break;
  }
  return head(user, false) ? OB_PRV_BENUTZT : OB_PRV_GETAN;
}

// A profession already held in the group makes the change cost 4 points, a new one 8. Null counts
// as holding none.
int ob_PrvBerufKosten(const gm_Character* p, int group) {
  return p && gm_GetCharBeruf(p->slot, uint8_t(group)) != 0 ? 4 : 8;
}

uint8_t ob_PrvBerufwechsel(P user, PrvEvent* e) {
  // There is no computer path: anyone but a kind 6 user is turned away before the form opens.
  if (!user || !e || !head(user, false)) return OB_PRV_KEIN_ZIEL;
  // Reported with 0 here and with 1 after the form has closed; since the loop has no early return,
  // the two calls stay paired.
  gm_Hook.FTReportEvent(kFtBeruf, nullptr, 0, 0);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_PrvBerufwechsel);
  p.word = PRV_PANEL_WORD;
  ob_OpenForm(&p, OB_FORM_PRV_BERUF);
  ob_Text(&p, 1, kTxtBerufWahl);
  int32_t buttons[kGruppen] = {};
  const int32_t win = p.form >= 0 ? d2_GetFormWin(p.form, 2) : -1;
  const d2_Win* w = d2_GetWin(win);
  // Three columns within margins of 32 on each side: a width of 640 gives 192 per column. Group 5
  // then lies in the second column and second row, at x 224 and y 139.
  const int32_t column = ((w ? w->width : 640) - 64) / 3;
  for (int g = 1; g <= kGruppen; ++g) {
    int32_t& b = buttons[g - 1];
    b = -1;
    if (win < 0) continue;
    const int32_t x = 32 + column * ((g - 1) % 3), y = 32 + 107 * ((g - 1) / 3);
    b = d2_AddObj(x, y, kGfxGruppe + g - 1, win);
    const uint8_t held = gm_GetCharBeruf(user->slot, uint8_t(g));
    // The profession practised at present cannot be clicked; other held ones and groups still
    // without a profession can.
    ob_MakeButton(b, held == 0 || held != user->beruf);
    char label[128] = "";
    if (held != 0) {
      char name[96] = "";
      ob_TextOf(name, sizeof name, (user->sex == 0 ? kTxtBerufM : kTxtBerufW) + held, {});
      std::snprintf(label, sizeof label, "%d. %s", int(gm_GetBerufGrad(held)), name);
    } else if (d2_Obj* o = d2_GetObj(b)) {
      // A group without a held profession has no label, so the name of its first profession
      // appears on hovering instead.
      ob_TextOf(o->hover_text, sizeof o->hover_text, kTxtBerufM + gm_GetBerufId(uint8_t(g), 1), {});
    }
    ob_AddTextMitte(label, x - 40, y + 60, 144, 'E', win);
  }
  uint8_t result = 2;
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    if (d2_ClickId < 0 || !d2_ClickObj) continue;
    int group = 0;
    for (int g = 1; g <= kGruppen; ++g)
      if (buttons[g - 1] >= 0 && buttons[g - 1] == d2_ClickObj->index) group = g;
    // A click on anything that is no group button leaves group at 0 and is ignored.
    if (group == 0) continue;
    if (running_meister(user)) {
      const int32_t next = (user->sex == 0 ? kTxtBerufM - 1 : kTxtBerufW - 1) + user->beruf;
      sv_MessageBox(kTxtMeisterLaeuft, SV_MB_AUTOCLOSE, {io_Int(user->slot), io_Id(next)});
      continue;
    }
    const int cost = ob_PrvBerufKosten(user, group);
    if (!ob_CheckAP(user, cost)) continue;
    uint8_t beruf = gm_GetCharBeruf(user->slot, uint8_t(group));
    // Someone new to the group begins with its first profession; otherwise he returns to the one
    // he already holds there.
    if (beruf == 0) beruf = gm_GetBerufId(uint8_t(group), 1);
    if (beruf == 0) continue;
    const int32_t name = (user->sex == 0 ? kTxtBerufM : kTxtBerufW) + beruf;
    // Only the answer 1 carries on. Points are checked before the question but spent after it, so
    // declining costs nothing and returns to the choice.
    if (sv_MessageBox(kTxtBerufFrage, 0, {io_Int(cost), io_Id(name)}) != 1) continue;
    cm_RequestSetBeruf(user->id, beruf);
    spend(user, cost);
    result = OB_PRV_BERUF_GEWECHSELT;
    ob_Close();
  }
  ob_CloseForm(&p, false);
  gm_Hook.FTReportEvent(kFtBeruf, nullptr, 1, 0);
  return result;
}

// Maps privilege numbers to handlers. Numbers 19 and 20 share the law handler, which tells its two
// used bits apart by the event's variant and not by the number.
const ob_PrvDialogZeile ob_PrvDialogTabelle[] = {
    {2, ob_PrvMedicus},       {6, ob_PrvBerufwechsel},   {40, ob_PrvArbeiterAusweisen},
          {7, ob_PrvFurcht},         {8, ob_PrvBeleidigung},    {14, ob_PrvScheidung},
    {18, ob_PrvAbsetzen},     {19, ob_PrvGesetz},        {20, ob_PrvGesetz},        {28, ob_PrvBecircen},
    {29, ob_PrvGegenspionage}, {33, ob_PrvUnterschlagung}, {36, ob_PrvSesselTausch}, {37, ob_PrvHassErzeugen},
    {39, ob_PrvVerhoer},      {41, ob_PrvBekehren},      {42, ob_PrvFriedenStiften}, {43, ob_PrvAbbitte},
    {45, ob_PrvWunder},
};
const int ob_PrvDialogAnzahl = int(sizeof ob_PrvDialogTabelle / sizeof ob_PrvDialogTabelle[0]);

// Enters the same handlers into the hook table, where other code reaches them without knowing this
// module. A new handler needs its line here as well as its row in the table above.
void ob_InstallPrvDialogHooks() {
  gm_Hook.ob_PrvMedicus = ob_PrvMedicus;
  gm_Hook.ob_PrvScheidung = ob_PrvScheidung;
  gm_Hook.ob_PrvBeleidigung = ob_PrvBeleidigung;
  gm_Hook.ob_PrvFurcht = ob_PrvFurcht;
  gm_Hook.ob_PrvBecircen = ob_PrvBecircen;
  gm_Hook.ob_PrvAbsetzen = ob_PrvAbsetzen;
  gm_Hook.ob_PrvGesetz = ob_PrvGesetz;
  gm_Hook.ob_PrvUnterschlagung = ob_PrvUnterschlagung;
  gm_Hook.ob_PrvGegenspionage = ob_PrvGegenspionage;
  gm_Hook.ob_PrvSesselTausch = ob_PrvSesselTausch;
  gm_Hook.ob_PrvHassErzeugen = ob_PrvHassErzeugen;
  gm_Hook.ob_PrvVerhoer = ob_PrvVerhoer;
  gm_Hook.ob_PrvBekehren = ob_PrvBekehren;
  gm_Hook.ob_PrvFriedenStiften = ob_PrvFriedenStiften;
  gm_Hook.ob_PrvAbbitte = ob_PrvAbbitte;
  gm_Hook.ob_PrvWunder = ob_PrvWunder;
  gm_Hook.ob_PrvArbeiterAusweisen = ob_PrvArbeiterAusweisen;
  gm_Hook.ob_PrvBerufwechsel = ob_PrvBerufwechsel;
}
