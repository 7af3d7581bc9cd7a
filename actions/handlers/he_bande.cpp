// Captivity and armed bands. The drinking bout, the bribe, the kidnapping, the ransom demand
// and the attack live on one machine and change their phases in place; the captivity runs at
// every round start on every machine, where only the deciding copy draws and sends; the
// robbery is decided by its deciding copy, the followers keep theirs from the broadcasts.
// Every id of the type data may come from a peer: it is looked up before use, sums below 0
// drop the demand. A person without a figure counts as idle and at the door. Every draw takes
// the local stream; money, favour, prison counters, cells and takings go by command, a ransom's
// income counter and dynasty total by the captivity's copies, the other income counters are
// this machine's own.
#include "actions/handlers/he_bande.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "actions/handlers/he_diebe.h"
#include "actions/handlers/he_prod.h"
#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "actions/he_apevent.h"
#include "actions/he_behavior.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "actions/he_zustand.h"
#include "ai/ai_meister.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/ew_persons.h"
#include "units/d2.v1/d2_form.h"

namespace {

constexpr int32_t kIconNews = 1412, kIconPerson = 1416;
constexpr uint8_t kCutKampf = 3, kCutFlags = 162;
constexpr uint8_t kRaubritter = 81;
// The band code collects at most kSides fighters per side, while the fight data has kSideSlots
// places per side; request_fight fills the rest with -1.
constexpr int kSides = 6, kSideSlots = 16, kCarts = 3;
// kSpotRange is how far a robber may stand from the ambush spot and still count as there;
// kCartRange is how close a cart must be to be taken whatever its worth.
constexpr float kSpotRange = 25000.0f, kCartRange = 1500.0f;
constexpr int32_t kWaitHours = 48;

constexpr int32_t kTxtSchutz = 3257, kTxtGelage = 5562, kTxtBestechen = 5569, kTxtFrei = 5570, kTxtNein = 5571;
constexpr int32_t kTxtEntfBoss = 5579, kTxtEntfFehl = 5580, kTxtEntfOpfer = 5581, kTxtEntfFehlOpfer = 5582,
                  kTxtEntfAlle = 5583, kTxtWort = 5584, kTxtErinnerung = 5585;
constexpr int32_t kTxtForderung = 5594, kTxtBezahlt = 5603, kTxtVerweigert = 5604, kTxtFreigelassen = 5609;
constexpr int32_t kTxtApHaft = 7341;
constexpr int32_t kTxtSzene = 3464, kTxtAbgewehrt = 3502, kTxtBeuteOpfer = 6241, kTxtBeute = 6242,
                  kTxtAbgewehrtOpfer = 6243;
constexpr char kFormBestechen[] = "Berufe\\Messagebox_Meisterpruefung";
constexpr char kFormLoesegeld[] = "locations\\diebesvobra\\Diebesvobra_Loesegeld_Msg";
constexpr char kZelle[] = "dummy_EINGANG_ZELLE";
constexpr char kLabelEntf[] = "Entführen", kLabelLoese[] = "Lösegeld", kLabelUeber[] = "Überfall",
               kLabelAngriff[] = "Angriff";

// Draws from 0 to n - 1. For n of 0 or less it returns 0 without drawing, so callers may pass a
// value that was rounded down to nothing.
int32_t rnd(int32_t n) { return n > 0 ? rnd_LocalGet(uint32_t(n)) : 0; }
bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool ended(const HE* a) { return a->phase < 0; }
uint8_t town() { return sv_CurrentStadt; }

// Handlers keep ids and look the person up again on every run, because he may be gone between two
// runs. An id of -1, a free slot and kind 15 all give nullptr.
gm_Character* living(int32_t id) {
  if (id == -1) return nullptr;
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE && p->kind != 15 ? p : nullptr;
}
gm_Character* person_at(const HE* a, int32_t offset) { return living(he_GetData32(a, offset)); }
// A building instance without a prototype counts as no building, so callers need only the null
// check.
gm_GebaeudeInst* geb_of(int32_t id) {
  gm_GebaeudeInst* g = id == -1 ? nullptr : gm_FindGebaeude(id);
  return g && g->prototype ? g : nullptr;
}
gm_GebaeudeInst* geb_at(const HE* a, int32_t offset) { return geb_of(he_GetData32(a, offset)); }
gm_Character* employer(const HE* a) { return gm_CharacterAt(a->character_slot); }
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
int32_t slot_of(const gm_Character* p) { return p ? int32_t(p->slot) : -1; }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
gm_Character* operator_of(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->betreiber) : nullptr; }

// The delay counts from now and not from the old next_run, so a late run does not shorten the next
// wait.
void later(HE* a, int32_t minutes, int32_t seconds = 0) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, minutes, seconds);
}
bool before_run(const HE* a) { return gm_CompareDate(&gm_CurrentDate, &a->next_run) < 0; }
// One hour less 20 plus up to 29 minutes: 40 to 69 minutes.
void answer_delay(HE* a) { later(a, 60 + rnd(30) - 20); }

// A slot of -1 is not pending. A request that never got a slot therefore falls through to
// cutscene_of_result, which answers -1 for it.
bool pending(int32_t slot) { return slot != -1 && cm_GetRequestState(slot) == CM_STATE_PENDING; }
// Gives -1 unless the request is done and its cutscene still exists. The id is kept instead of the
// pointer, so later phases can notice through cut_FindCutscene that the scene is over.
int32_t cutscene_of_result(int32_t slot) {
  if (slot == -1 || cm_GetRequestState(slot) != CM_STATE_DONE) return -1;
  cut_Cutscene* c = cut_FromRef(cm_GetRequestResult(slot));
  return c ? cut_GetId(c) : -1;
}

ch_Character* figure_of(const gm_Character* p) { return p ? gm_GetCharFigur(p) : nullptr; }
// Accepts null: an empty place in the band is not busy and holds nobody up.
bool busy(const gm_Character* p) {
  ch_Character* f = figure_of(p);
  return f && !ch_QueueEmpty(f);
}
HE* current(const gm_Character* p) { return he_FromRef(p->handlung); }

// Every action here is decided on one machine: a shared one's worker changes by command.
void bind(const gm_Character* p, gm_GebaeudeInst* g, HE* a) {
  if (p) he_RequestChangePlayerHE(g, nullptr, p->slot, a);
}
// Clears the person's action only while it is still this one. Someone who has taken up another
// action in the meantime keeps it.
void release(const gm_Character* p, const HE* a, gm_GebaeudeInst* g = nullptr) {
  if (p && current(p) == a) he_RequestChangePlayerHE(g, nullptr, p->slot, nullptr);
}
// The stop has to be requested before the walk; the other way round it would cancel the walk just
// asked for. A person without a figure gets neither.
void go(const gm_Character* p, int32_t building, int32_t room, const char* dummy, uint8_t outside, const char* label) {
  if (!figure_of(p)) return;
  cm_RequestChrStop(p->id);
  cm_RequestChrGotoBuilding(p->id, building, room, dummy, outside, label);
}
int32_t default_room(gm_GebaeudeInst* g) {
  gm_ObjektInst* r = g ? gm_GetDefaultRaum(g) : nullptr;
  return r ? r->id : -1;
}
// The freed person walks on to where his day takes him.
void send_on(const gm_Character* p) {
  int32_t building = -1, room = -1;
  if (!figure_of(p) || !he_GetStaffTarget(p, &building, &room, nullptr)) return;
  go(p, building, room, nullptr, 0, kLabelLoese);
}

// Only persons of kind 6 or 7 get a message. Null is accepted too, so callers pass an operator or
// organizer without checking first.
void box(const gm_Character* to, int32_t owner, io_TextRef text, int32_t flags, int32_t icon, const char* speech,
         std::initializer_list<io_Arg> args) {
  if (human(to)) he_MessageBox(to->id, owner, text, flags, icon, speech, args);
}
void jump_box(const gm_Character* to, io_TextRef text, int32_t flags, int32_t icon, int32_t target,
              const char* speech, std::initializer_list<io_Arg> args) {
  if (human(to)) he_MessageBoxQuickjump(to->id, -1, text, flags, icon, target, -1, nullptr, speech, args);
}
// Selects window 0 of the slot's form before writing, because io_Text is not told where to print.
// A missing form or one without windows prints nothing.
void print(const he_EventBarSlot* slot, io_TextRef text, std::initializer_list<io_Arg> args) {
  d2_Form* f = slot ? d2_GetForm(slot->form) : nullptr;
  if (!f || f->window_count <= 0) return;
  d2_SetForm(slot->form, 0);
  io_Text(text, args);
}
// The event bar entry goes first, while the action it belongs to still exists.
void leave(HE* a) {
  he_RemoveFromEventBar(a);
  he_Free(a);
}

// Adds in 64 bits and then clamps, so a full counter stops at its limit and does not wrap:
// 2147483000 plus 1000 gives 2147483647.
void add_clamped(int32_t& word, int64_t amount) {
  word = int32_t(std::clamp<int64_t>(int64_t(word) + amount, INT32_MIN, INT32_MAX));
}
// The building's income counter: this machine's own.
void add_income(gm_GebaeudeInst* g, int32_t amount) {
  if (!g) return;
  int32_t v = gm_GetInt32(g->konten, 0);
  add_clamped(v, amount);
  gm_SetInt32(g->konten, 0, v);
}

// ---- the hideout's cell ----

int32_t occupant(const gm_GebaeudeInst* den) { return gm_GetInt32(den->klassen_daten, GM_GEB_GEFANGENER); }
// Occupied: the field names a living person.
bool cell_occupied(const gm_GebaeudeInst* den) { return living(occupant(den)) != nullptr; }
// Sends the new occupant as an absolute value; -1 empties the cell. A null hideout is ignored,
// which pay_ransom relies on when the building is gone.
void set_occupant(gm_GebaeudeInst* den, int32_t id) {
  if (!den || !cm_BeginDeltaPacket(den, den->id)) return;
  cm_AddValue(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)) + GM_GEB_GEFANGENER, id);
  cm_SendValuePacket();
}
// The new total is worked out in a local copy and handed to the packet; nothing is written to the
// building here. A null building or an amount of 0 sends nothing.
void add_takings(gm_GebaeudeInst* g, int32_t amount) {
  if (!g || amount == 0 || !cm_BeginDeltaPacket(g, g->id)) return;
  int32_t v = gm_GetInt32(g->klassen_daten, GM_GEB_BEUTE);
  add_clamped(v, amount);
  cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)) + GM_GEB_BEUTE, &v);
  cm_SendDeltaPacket();
}
// Takes off the whole counter as it stands now: a prisoner at 3 gets a change of -3. The captivity
// itself is not ended here, it sees the 0 at its next run.
void free_prisoner(const gm_Character* p) { cm_RequestChangeKerker(p->id, -int32_t(p->handlung_byte), 0); }

// ---- the band of the participant words ----

gm_Character* member(const HE* a, int i) { return living(a->participant[i]); }

// The fight request: the two sides (-1 padded).
int32_t request_fight(int32_t subject, int32_t minutes, int32_t first, int32_t second, uint8_t combat,
                      const int32_t* defenders, int nd, const int32_t* attackers, int na, const int32_t* carts,
                      int32_t base, void (*guards)(cut_Cutscene*, void*), void* ctx) {
  gm_Date start = gm_CurrentDate;
  gm_AddTime(&start, 0, minutes, 0);
  cut_Cutscene c = cut_NewRequest(kCutKampf, {first, second}, start, kCutFlags, subject);
  cmb_Daten* d = cmb_DatenOf(&c);
  d->combatFlags = combat;
  // Unused places must hold -1, because the data has no separate count per side. Entries beyond
  // kSideSlots would be dropped.
  for (int i = 0; i < kSideSlots; ++i) {
    d->defenders[i] = i < nd ? defenders[i] : -1;
    d->attackers[i] = i < na ? attackers[i] : -1;
  }
  for (int i = 0; i < kCarts; ++i) d->carts[i] = carts ? carts[i] : -1;
  d->base = base;
  // The callback runs when the sides and carts are filled in but before the request is sent, so
  // fighters it adds travel with the request.
  if (guards) guards(&c, ctx);
  return cm_RequestCutscene(&c);
}

} // namespace

// The share of the victim's wealth asked for, by prison counter: 1 gives 2%, 2 gives 4%, 3 gives
// 6%, 4 and above 10%. A fresh captive stands at 5 and is capped to the last entry. The ransom
// thus gets cheaper as the counter falls.
float he_LoesegeldRate(int32_t counter) {
  if (counter <= 0) return 0.0f;
  static constexpr float kRates[4] = {0.02f, 0.04f, 0.06f, 0.1f};
  return kRates[std::min(counter, 4) - 1];
}

// A near cart is taken at any level, even one outside the table. Otherwise the value must lie
// strictly between the level's bounds: level 1 takes 201 to 749 but neither 200 nor 750. Level 5
// has no upper bound.
bool he_UeberfallNimmt(int32_t level, int32_t d, bool near) {
  if (near) return true;
  struct Band {
    int32_t low, high;
  };
  static constexpr Band kBands[6] = {{100, 500}, {200, 750}, {300, 1000}, {500, 1500}, {600, 1750}, {700, INT32_MAX}};
  if (level < 0 || level > 5) return false;
  return d > kBands[level].low && (level == 5 || d < kBands[level].high);
}

// The mean factor of the band grows by 10% per kidnapper and 1% per point of capacity; then the
// victim's factor comes off and 0.3 is added. Factors 0.5 and 0.7 with capacity 20 against 0.5:
// 0.6 * 1.2 * 1.2 = 0.864, less 0.5 plus 0.3 = 0.664. The caller succeeds when its draw is below
// this.
float he_EntfuehrenSchwelle(const float* factors, int n, int32_t capacity, float victim) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += factors[i];
  float s = n > 0 ? sum / float(n) : 0.0f;
  s *= float(n) * 0.1f + 1.0f;
  s *= float(capacity) * 0.01f + 1.0f;
  return s - victim + 0.3f;
}

// The comparison is strict, so a tie goes to the defender. Attacker 60 with spy factor 1.2 and
// draw 10 makes 82, defender 50 with defence 1.1 and draw 20 makes 75: the attack succeeds.
bool he_AngriffGelingt(int32_t attacker, float spy, int32_t ra, int32_t defender, float defence, int32_t rv) {
  return float(attacker) * spy + float(ra) > float(defender) * defence + float(rv);
}

// ---- the drinking bout ----

void he_AllocGelage(HE* a) { later(a, 4 * 60); }

// Runs once; every path ends the action, and the handler never sets another phase.
void he_RunGelage(HE* a) {
  if (ended(a) || a->phase != 0) return he_End(a);
  gm_Character* host = employer(a);
  gm_GebaeudeInst* g = geb_of(a->owner);
  if (g && host) {
    // Only whole units of the converted 1000 count. If the unit comes to 1000, money of 3500 gives
    // n = 3 and 60 favour per worker; the rest buys nothing. Negative money counts as 0, and a
    // unit of 0 is caught before the division.
    const int32_t unit = gm_Waehrung2Geld(1000, town());
    const int32_t n = unit > 0 ? std::max(0, he_GetData32(a, he_gelage::MONEY)) / unit : 0;
    if (n > 0)
      for (const gm_Character& c : gm_Characters)
        if (c.slot != GM_SLOT_NONE && &c != host && gm_GetArbeitsplatz(&c) == g)
          cm_RequestChangeGunst(host->id, c.id, 20 * n, 0);
    // The host is told even when the money was too little to change any favour.
    jump_box(host, io_TextRef(kTxtGelage), 0, kIconNews, g->id, nullptr, {io_Geb(g)});
  }
  he_End(a);
}

// ---- the jailer's bribe ----

void he_AllocKerkerMeisterBestechen(HE* a) { answer_delay(a); }

// A jailer played by the computer decides once, after the delay set at creation. A human one gets
// a form in phase 0, and phase 1 polls it for his click.
void he_RunKerkerMeisterBestechen(HE* a) {
  using namespace he_bestechen;
  if (ended(a)) return leave(a);
  gm_Character* briber = person_at(a, BRIBER);
  gm_Character* jailer = person_at(a, JAILER);
  const int32_t sum = he_GetData32(a, SUM);
  // Checked on every run, since either person may vanish while the form is open. The bribe is then
  // dropped without an answer, and leave also takes down the form.
  if (!briber || !jailer || sum < 0) return leave(a);
  auto yes = [&] {
    box(briber, -1, io_TextRef(kTxtFrei), 0, kIconNews, nullptr, {io_Int(jailer->slot)});
    free_prisoner(briber);
  };
  auto no = [&] { box(briber, -1, io_TextRef(kTxtNein), 0, kIconNews, nullptr, {io_Int(jailer->slot), io_Int(sum)}); };
  if (!human(jailer)) {
    if (before_run(a)) return;
    // The offer is weighed against 16000 per point left on the briber's prison counter, so with 2
    // points left the amount compared is 32000.
    if (eval_CheckGunstChance(briber, jailer, sum, int32_t(briber->handlung_byte) * 16000)) {
      yes();
    } else {
      no();
      cm_RequestChangeGunst(briber->id, jailer->id, 10, 1);
    }
    return leave(a);
  }
  if (a->phase == 0) {
    // Without the event bar flag there is no form to answer, so the action would wait for good.
    // Nothing is in the bar yet, hence he_Free and not leave.
    if (!(a->flags & HE_FLAG_EVENTBAR)) return he_Free(a);
    he_AddToEventBar(a, 0, 0, kFormBestechen, kIconNews);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) return he_Free(a);
    print(slot, io_TextRef(kTxtBestechen),
          {io_Int(briber->slot), io_Int(sum), io_Int(briber->slot), io_Int(briber->slot)});
    a->phase = 1;
    return;
  }
  const int32_t id = he_EventBarAnswer(he_EventBarSlotOf(a));
  // No click yet: the action stays in phase 1 and asks again at its next run.
  if (id == 0) return;
  // Another nonzero answer than these two closes the bribe without telling the briber anything.
  if (id == HE_CLICK_CONFIRM) yes();
  else if (id == HE_CLICK_CLOSE) no();
  leave(a);
}

// ---- the kidnapping ----

namespace {

// Every kidnapper still here walks to the building (into its default room, or to its door)
// and leaves the action; free.
void entf_end(HE* a, gm_GebaeudeInst* to, bool outside_first) {
  // With no building to go to, the kidnappers are released where they stand. The walk is requested
  // before the release.
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    gm_Character* p = member(a, i);
    if (!p) continue;
    if (to && !outside_first) go(p, to->id, default_room(to), nullptr, 0, kLabelEntf);
    release(p, a, to);
  }
  he_Free(a);
}

// Settles the kidnapping in a single run, and each way out releases the band and frees the action.
// Order matters: the draw comes first, a protected victim overrides its result, and only then is
// the cell looked at.
void entf_contest(HE* a, gm_GebaeudeInst* place) {
  using namespace he_entf;
  gm_Character* victim = person_at(a, VICTIM);
  gm_Character* boss = employer(a);
  gm_GebaeudeInst* den = geb_at(a, DEN);
  // The victim may have been locked up by someone else while the band was walking; a nonzero
  // prison counter calls the attempt off.
  if (!victim || !boss || !den || victim->handlung_byte != 0) return entf_end(a, place, false);
  float factors[HE_PARTICIPANTS];
  int n = 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (gm_Character* p = member(a, i)) {
      // The band is sent to the hideout before the outcome is known, as both a success and a
      // failed seizure end there. If the attempt is called off further down, entf_end replaces
      // this walk with one to the meeting place.
      go(p, den->id, default_room(den), nullptr, 0, kLabelEntf);
      // Factors are packed without gaps, so n counts the living kidnappers and not the places in
      // the band.
      factors[n++] = cmb_GetWaffenFaktor(p);
    }
  const float threshold =
      he_EntfuehrenSchwelle(factors, n, eval_CalcKapazitaet(den, 15, 1), cmb_GetWaffenFaktor(victim));
  const bool seized = rnd_LocalGetFloat() < threshold;
  // An active protection item saves the victim whatever the draw said. Only the organizer hears of
  // it.
  if (gm_Hook.ob_HasActiveItem(victim, HE_PROT_SCHUTZ)) {
    box(boss, -1, io_TextRef(kTxtSchutz), 0, kIconPerson, nullptr, {io_Int(victim->slot)});
    return entf_end(a, place, false);
  }
  if (seized) {
    // Checked again although he_AllocEntfuehren did so: the cell can have been filled in the
    // meantime.
    if (cell_occupied(den)) return entf_end(a, place, false);
    // A hideout without a cell object still works; the room is then passed as -1.
    gm_ObjektInst* cell = gm_FindInListe(gm_FirstObjekt(den), HE_PROT_ZELLE);
    if (figure_of(victim)) {
      cm_RequestChrStop(victim->id);
      cm_RequestChrMoveToUniverse(victim->id, den->id, cell ? cell->id : -1, kZelle);
    }
    if (human(boss))
      he_MessageBoxQuickjump(boss->id, -1, io_TextRef(kTxtEntfBoss), 0, kIconPerson, den->id, cell ? cell->id : -1,
                             nullptr, "_NACHRICHTEN_HS_71",
                             {io_Id(kTxtWort), io_Int(victim->slot), io_Int(victim->slot), io_Geb(den)});
    box(victim, -1, io_TextRef(kTxtEntfOpfer), 0, kIconPerson, "_NACHRICHTEN_HS_26", {io_Int(boss->slot)});
    // For a victim of kind 5 or 6 the other human players get the news as well. The victim and the
    // organizer are left out, since they have their own messages.
    if (victim->kind == 5 || victim->kind == 6)
      for (const gm_Character& c : gm_Characters)
        if (c.slot != GM_SLOT_NONE && human(&c) && &c != victim && &c != boss)
          he_MessageBox(c.id, -1, io_TextRef(kTxtEntfAlle), 0, kIconNews, "_NACHRICHTEN_HS_73",
                        {io_Int(victim->slot)});
    set_occupant(den, victim->id);
    // The captivity lasts until this counter is back at 0; he_RunSpielerEntfuehrt tests it at each
    // round start.
    cm_RequestChangeKerker(victim->id, 5, 0);
    // The captivity is a separate action that exists on every machine and outlives this one. The
    // organizer is its person and the hideout its owner.
    HE_request r = he_NewRequest(HE_SPIELER_ENTFUEHRT, boss->id, HE_FLAG_DECIDING | HE_FLAG_ROUND);
    r.owner = den->id;
    // -1 marks a place as empty; any other value could be looked up as a person.
    for (int32_t& p : r.participant) p = -1;
    std::memcpy(r.data + he_haft::VICTIM, &victim->id, 4);
    std::memcpy(r.data + he_haft::DEN, &den->id, 4);
    cm_RequestAllocHE(&r);
  } else {
    box(boss, -1, io_TextRef(kTxtEntfFehl), 1, kIconPerson, "_NACHRICHTEN_HS_72",
        {io_Int(victim->slot), io_Id(kTxtWort)});
    box(victim, -1, io_TextRef(kTxtEntfFehlOpfer), 1, kIconPerson, nullptr, {io_Int(boss->slot)});
    for (int i = 0; i < HE_PARTICIPANTS; ++i)
      if (gm_Character* p = member(a, i)) {
        const float v = ew_GetVitalitaet(p);
        // Each kidnapper loses half his vitality plus a random part. With 100 the loss runs from
        // 50 to 119 points, so it can be more than he has.
        const float hurt = v * 0.5f + float(rnd(int32_t(v))) * 0.7f;
        ew_ChangeVitalitaet(p->slot, -float(int32_t(hurt)));
      }
  }
  // On success and on failure alike the band is handed to the hideout. release accepts the null of
  // an empty place.
  for (int i = 0; i < HE_PARTICIPANTS; ++i) release(member(a, i), a, den);
  he_Free(a);
}

} // namespace

// Refuses a second running kidnapping of the same victim or for the same hideout by freeing the
// new one at once. Ended actions still in the table do not block, hence the phase test. A missing
// person or building is not refused here; the run handler deals with that.
void he_AllocEntfuehren(HE* a) {
  using namespace he_entf;
  const int32_t victim = he_GetData32(a, VICTIM), den = he_GetData32(a, DEN);
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* o = he_OrderAt(rank);
    if (o != a && o->type == HE_ENTFUEHREN && o->phase >= 0 &&
        (he_GetData32(o, VICTIM) == victim || he_GetData32(o, DEN) == den))
      return he_Free(a);
  }
  gm_GebaeudeInst* g = geb_of(den);
  gm_Character* v = living(victim);
  if ((g && cell_occupied(g)) || (v && v->handlung_byte != 0)) return he_Free(a);
  later(a, 0, 1);
}

// Phase 0 sends the band to the meeting place, phase 1 waits until all are at its door, phase 2
// decides. The place is looked up on each run; if it disappears, or the phase is any other, the
// band is released and the action freed.
void he_RunEntfuehren(HE* a) {
  gm_GebaeudeInst* place = geb_at(a, he_entf::PLACE);
  switch (a->phase) {
    case 0:
      if (!place || default_room(place) == -1) break;
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* p = member(a, i)) {
          bind(p, place, a);
          // Outside is set to 1 because phase 1 waits for the kidnappers at the door, not in the
          // room.
          go(p, place->id, default_room(place), nullptr, 1, kLabelEntf);
        }
      later(a, 30);
      a->phase = 1;
      return;
    case 1:
      if (!place) break;
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* p = member(a, i); p && !he_AtDoor(p, place)) return later(a, 10);
      later(a, 0, 1);
      a->phase = 2;
      return;
    case 2: return entf_contest(a, place);
    default: break;
  }
  entf_end(a, place, false);
}

// ---- the captivity ----

namespace {

// A ransom paid reaches every copy of the captivity by command; each books it at one place of
// the stream: the payee's dynasty total and the hideout's income counter.
void book_ransom(HE* a, gm_GebaeudeInst* den) {
  const int32_t sum = he_GetData32(a, he_haft::SUM);
  if (sum == 0) return;
  // Cleared before booking, so the same ransom is not booked again at the next round start.
  he_SetData32(a, he_haft::SUM, 0);
  if (gm_Character* payee = living(he_GetData32(a, he_haft::PAYEE)))
    if (gm_Dynastie* d = gm_GetDynastie(payee)) add_clamped(d->worte[GM_DYN_LOESEGELD_SUMME], sum);
  // The hideout's income is booked even if the payee or his dynasty no longer exists.
  add_income(den, sum);
}

} // namespace

void he_AllocSpielerEntfuehrt(HE* a) {
  a->next_run = gm_CurrentDate;
  // Keeps the day of the capture; the victim's reminder quotes it each round.
  he_SetDataDate(a, he_haft::DATE, &gm_CurrentDate);
}

void he_RunSpielerEntfuehrt(HE* a) {
  using namespace he_haft;
  gm_Character* victim = person_at(a, VICTIM);
  gm_GebaeudeInst* den = geb_at(a, DEN);
  // Must come before the end test: the command that delivers a ransom may also end the captivity,
  // and a copy that left first would never book it.
  book_ransom(a, den);
  if (ended(a) || a->phase != 0 || !victim || !den) {
    // Every copy runs this alike at the same round start.
    if (victim) victim->handlung_byte = 0;
    return he_End(a);
  }
  // Written directly and not by command, because each copy does the same at the same round start.
  // It only fills a field that names no living person.
  if (!living(occupant(den))) gm_SetInt32(den->klassen_daten, GM_GEB_GEFANGENER, victim->id);
  if (victim->handlung_byte != 0) {
    // The other copies have done their share. Messages and the ransom demand below would come once
    // per machine if they went on.
    if (!deciding(a)) return;
    if (gm_Character* op = operator_of(den)) {
      char line[IO_MAX_TEXT + 1] = {};
      io_TextBuffer(line, int32_t(sizeof line), io_TextRef(kTxtApHaft), {io_Int(victim->slot)});
      he_RegisterApEvent(op->slot, line, -2, 0);
    }
    const gm_Date date = he_GetDataDate(a, DATE);
    box(victim, -1, io_TextRef(kTxtErinnerung), 0, kIconPerson, nullptr, {io_Dat(&date)});
    const gm_Character* master = eval_GetGebMeister(den);
    // Only a hideout master whose AI work is active demands a ransom here, and he does so again
    // each round while the captivity lasts.
    if (master && (master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_ACTIVE)) {
      const float rate = he_LoesegeldRate(victim->handlung_byte);
      // Debts count as no wealth, and the cap limits what the rich are asked for. With a counter
      // of 5, wealth of 50000 below the cap leads to a demand of 5000.
      const int32_t x = std::clamp(eval_GetVermoegen(victim), 0, HE_LOESEGELD_KAPPE);
      he_RequestLoesegeld(victim->id, id_of(employer(a)), den->id, int32_t(float(x) * rate));
    }
    return;
  }
  // The counter is at 0, by time or by ransom. The deciding copy sends the release, and then every
  // copy ends.
  if (deciding(a)) {
    box(victim, -1, io_TextRef(kTxtFreigelassen), 0, kIconPerson, nullptr, {io_Int(victim->slot)});
    send_on(victim);
    set_occupant(den, -1);
  }
  he_End(a);
}

// ---- the ransom ----

namespace {

// The victim's running captivity, else one that has ended and books at its last run.
HE* captivity_of(const gm_Character* victim) {
  HE* ended_one = nullptr;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    HE* h = he_OrderAt(rank);
    if (h->type != HE_SPIELER_ENTFUEHRT || he_GetData32(h, he_haft::VICTIM) != victim->id) continue;
    // A running captivity wins at once, whatever its place in the order; the first ended one is
    // only the fallback.
    if (h->phase >= 0) return h;
    if (!ended_one) ended_one = h;
  }
  return ended_one;
}

// The demand lives on one machine: the totals go to every copy of the victim's captivity by
// command, which each books at its next run; with end, every copy frees itself then as well.
void pay_ransom(HE* a, gm_Character* victim, gm_Character* boss, int32_t ransom, int32_t owner, bool end) {
  // May be null when the hideout is gone. The ransom still changes hands then, as set_occupant and
  // add_takings ignore null.
  gm_GebaeudeInst* den = geb_of(a->owner);
  box(boss, owner, io_TextRef(kTxtBezahlt), 0, kIconPerson, nullptr,
      {io_Int(victim->slot), io_Int(ransom), io_Int(victim->slot)});
  set_occupant(den, -1);
  free_prisoner(victim);
  cm_RequestTransferGeldUnchecked(boss->id, victim->id, town(), ransom);
  send_on(victim);
  add_takings(den, ransom);
  HE* h = captivity_of(victim);
  // Without a captivity there is nobody to book the totals, but the victim has already been freed
  // and the money moved.
  if (!h) return;
  uint8_t data[HE_TYPE_DATA_SIZE];
  // The command carries the whole data block, so the current one is copied and only two fields are
  // changed. The victim, hideout and date must arrive as they were.
  std::memcpy(data, h->data, sizeof data);
  int32_t sum = gm_GetInt32(data, he_haft::SUM);
  // Adds to what is not yet booked instead of replacing it: 3000 still waiting and 2000 paid now
  // are booked as 5000.
  add_clamped(sum, ransom);
  gm_SetInt32(data, he_haft::SUM, sum);
  gm_SetInt32(data, he_haft::PAYEE, boss->id);
  cm_RequestSetHE(end ? uint8_t(255) : uint8_t(h->phase), h, data); // an ended one stays ended
}

} // namespace

void he_AllocLoesegeld(HE* a) { answer_delay(a); }

// Same scheme as the jailer's bribe: a computer victim answers once after the delay, a human one
// through a form that is polled in phase 1.
void he_RunLoesegeld(HE* a) {
  using namespace he_loese;
  if (ended(a)) return leave(a);
  gm_Character* victim = person_at(a, VICTIM);
  gm_Character* boss = person_at(a, ORGANIZER);
  const int32_t ransom = he_GetData32(a, RANSOM);
  if (!victim || !boss || ransom < 0) return leave(a);
  gm_GebaeudeInst* den = geb_of(a->owner);
  if (!human(victim)) {
    if (before_run(a)) return;
    // Draws 0 to 20 refuse, so 21 of 100 computer victims do not pay.
    if (rnd(100) <= 20) {
      box(boss, -1, io_TextRef(kTxtVerweigert), 0, kIconPerson, nullptr, {io_Int(victim->slot)});
    } else {
      pay_ransom(a, victim, boss, ransom, den ? den->id : -1, true);
    }
    return leave(a);
  }
  if (a->phase == 0) {
    if (!(a->flags & HE_FLAG_EVENTBAR)) return he_Free(a);
    he_AddToEventBar(a, 0, 0, kFormLoesegeld, kIconNews);
    he_EventBarSlot* slot = he_EventBarSlotOf(a);
    if (!slot) return he_Free(a);
    print(slot, io_TextRef(kTxtForderung), {io_Int(ransom)});
    a->phase = 1;
    return;
  }
  const int32_t id = he_EventBarAnswer(he_EventBarSlotOf(a));
  if (id == 0) return;
  // With end false the captivity keeps its phase. It stops by itself at its next run, because the
  // payment has brought the prison counter to 0.
  if (id == HE_CLICK_CONFIRM) pay_ransom(a, victim, boss, ransom, -1, false);
  else if (id == HE_CLICK_CLOSE)
    jump_box(boss, io_TextRef(kTxtVerweigert), 0, kIconPerson, den ? den->id : -1, nullptr, {io_Int(victim->slot)});
  leave(a);
}

// ---- the robbery ----

namespace {

void spot_of(const HE* a, char* out) {
  std::memcpy(out, a->data + he_ueberfall::SPOT, he_ueberfall::SPOT_SIZE);
  // The name may come from a peer and fill the whole field, so the last byte is forced to 0 before
  // it is used as a string.
  out[he_ueberfall::SPOT_SIZE - 1] = 0;
}

// False without a figure object; the caller then leaves out its distance test.
bool figure_pos(const gm_Character* p, d3_Vec3* out) {
  d3_Object* o = ch_GetObject(figure_of(p));
  if (!o) return false;
  d3_GetWorldPos(o, &o->pos, out);
  return true;
}

// transport and cart run in parallel and only the first n entries hold a choice. The remaining
// cart ids are -1, as the fight request expects.
struct Chosen {
  HE* transport[kCarts];
  int32_t cart[kCarts];
  int n;
};

bool robber_knights() {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank)
    if (he_OrderAt(rank)->type == kRaubritter && he_OrderAt(rank)->phase >= 0) return true;
  return false;
}

// The carts of one owner the band takes at the spot, flagged on this copy.
Chosen choose_carts(const HE* a, const d3_Vec3* spot) {
  Chosen c{};
  for (int32_t& id : c.cart) id = -1;
  // A strength of 100 gives level 2, which takes cargo worth 301 to 999. The division is unsigned,
  // so a negative strength lands far above level 5 and leaves only near carts.
  const int32_t level = int32_t(uint32_t(he_GetData32(a, he_ueberfall::STRENGTH)) / 42u);
  for (int32_t rank = 0; rank < he_OrderCount() && c.n < kCarts; ++rank) {
    HE* t = he_OrderAt(rank);
    // A cart already marked is passed over, so two bands do not pick the same one.
    if (t->type != HE_TRANSPORT || t->phase < 0 || t->data[he_trans::AMBUSH]) continue;
    if (t->character_slot == a->character_slot) continue;
    // The first cart taken fixes the owner; the fight has room for one opposing party only.
    if (c.n && t->character_slot != c.transport[0]->character_slot) continue;
    gm_ObjektInst* cart = gm_FindObjekt(he_GetData32(t, he_trans::CART));
    if (!cart) continue;
    eval_LagerInfo info{};
    eval_GetLager477(cart, &info);
    // An empty cart is not worth a fight, even when it passes close by.
    if (info.gesamt_wert <= 0) continue;
    bool near = false;
    if (d3_Object* o = ch_GetObject(gm_GetObjektFigur(cart))) {
      d3_Vec3 at{};
      d3_GetWorldPos(o, &o->pos, &at);
      near = d3_IsNear(&at, spot, kCartRange) != 0;
    }
    if (!he_UeberfallNimmt(level, info.gesamt_wert, near)) continue;
    // Marked as soon as it is chosen, before lookout draws whether to strike. A cart that is let
    // pass is therefore not picked again while the mark stands.
    he_SetDataByte(t, he_trans::AMBUSH, 1);
    c.transport[c.n] = t;
    c.cart[c.n++] = cart->id;
  }
  return c;
}

// Carries the choice through the void pointer of request_fight. It lives on lookout's stack, which
// is enough because the callback runs before request_fight returns.
struct Escort {
  const Chosen* chosen;
};
void add_escort(cut_Cutscene* c, void* ctx) {
  const Chosen& ch = *static_cast<Escort*>(ctx)->chosen;
  for (int i = 0; i < ch.n; ++i) {
    const int32_t kind = he_GetData32(ch.transport[i], he_trans::ESCORT);
    // A lone cart with escort kind 2 gets an additional fighter of kind 1. With several carts each
    // adds just its own kind.
    if (ch.n == 1 && kind == 2) {
      cmb_AddUeberfallKaempfer(c, 2);
      cmb_AddUeberfallKaempfer(c, 1);
    } else {
      cmb_AddUeberfallKaempfer(c, kind);
    }
  }
}

// Phase 1 on the deciding copy: true when a fight was requested.
bool lookout(HE* a, const char* spot) {
  // The spot is looked up in universe 0, so the current one is switched for the search and put
  // back below. Nothing in between may return early, or the display would stay in the wrong
  // universe.
  const int32_t previous = d3_CurrentUniverse;
  if (previous != 0) d3_Hook.d3_SetUniverse(0, false);
  d3_Object* o = d3_CurrentUniversePtr ? d3_FindObjectNoCase(nullptr, 0xffffffffu, spot, nullptr) : nullptr;
  d3_Vec3 at{};
  if (o) d3_GetWorldPos(o, &o->pos, &at);
  bool possible = o != nullptr;
  for (int i = 0; i < HE_PARTICIPANTS && possible; ++i) {
    d3_Vec3 p{};
    // One robber with a figure too far from the spot is enough to hold off the strike.
    if (gm_Character* r = member(a, i); r && figure_pos(r, &p) && !d3_IsNear(&p, &at, kSpotRange)) possible = false;
  }
  he_CharacterBehavior(a, o ? &at : nullptr);
  Chosen chosen{};
  if (possible) chosen = choose_carts(a, &at);
  if (previous != 0) d3_Hook.d3_SetUniverse(previous, false);
  // Only one robbery fight at a time: the request below uses the same subject of -1.
  if (chosen.n == 0 || cut_FindByTypeAndSubject(kCutKampf, -1)) return false;
  // Usually the band strikes on draws 81 to 99, 19 times in 100. While an action of type
  // kRaubritter runs it strikes on 31 to 99, 69 times in 100.
  if (rnd(100) <= (robber_knights() ? 30 : 80)) return false;
  gm_GebaeudeInst* camp = geb_of(a->owner);
  if (!camp) {
    he_SendPhase(a, 255);
    // True although no fight was requested: the phase has been sent, and the caller must not send
    // phase 1 after it.
    return true;
  }
  int32_t robbers[kSides];
  int nr = 0;
  for (int i = 0; i < HE_PARTICIPANTS && nr < kSides; ++i)
    if (gm_Character* r = member(a, i)) robbers[nr++] = r->id;
  gm_Character* victim = gm_CharacterAt(chosen.transport[0]->character_slot);
  uint8_t combat = CMB_UEBERFALL;
  if (std::strstr(spot, "STADT")) combat |= CMB_IN_STADT;
  Escort e{&chosen};
  const int32_t slot = request_fight(-1, 15, id_of(employer(a)), id_of(victim), combat, nullptr, 0, robbers, nr,
                                     chosen.cart, camp->id, add_escort, &e);
  // The slot and the new due time are set before the phase goes out, and phase 2 can poll the
  // request without delay.
  he_SetData32(a, he_ueberfall::SLOT, slot);
  a->next_run = gm_CurrentDate;
  he_SendPhase(a, 2);
  return true;
}

// The end on the deciding copy: the robbers go home and leave the action.
void robbers_home(HE* a) {
  gm_GebaeudeInst* camp = geb_of(a->owner);
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (gm_Character* r = member(a, i)) {
      if (camp) go(r, camp->id, -1, nullptr, 0, kLabelUeber);
      release(r, a);
    }
}

} // namespace

// The band waits 48 hours at most, counted from creation. SLOT and CUT start at -1, the value that
// stands for no request and no cutscene.
void he_AllocUeberfall(HE* a) {
  a->pending_change = -1;
  gm_Date end = gm_CurrentDate;
  gm_AddTime(&end, kWaitHours, 0, 0);
  he_SetDataDate(a, he_ueberfall::END, &end);
  he_SetData32(a, he_ueberfall::SLOT, -1);
  he_SetData32(a, he_ueberfall::CUT, -1);
  later(a, 0, 1);
}

// The followers only wait for the end. The deciding copy goes from gathering (0) to watching (1),
// requesting the fight (2) and sitting it out (3); a rejected fight leads back to watching.
void he_RunUeberfall(HE* a) {
  using namespace he_ueberfall;
  if (!deciding(a)) {
    if (ended(a)) he_End(a);
    return;
  }
  if (ended(a)) {
    // Phase 255 reads as negative, so each path that sends it comes through here at a later run.
    // That is the one place where the robbers are sent home and released.
    robbers_home(a);
    return he_End(a);
  }
  if (he_Waiting(a)) return;
  // A camp that has changed hands since (sold, inherited) takes its band home: the robbery
  // stays its planner's and never becomes the new holder's.
  if (const gm_GebaeudeInst* camp = geb_of(a->owner);
      camp && a->phase <= 1 && camp->betreiber != a->character_slot && camp->besitzer != a->character_slot)
    return he_SendPhase(a, 255);
  char spot[SPOT_SIZE];
  spot_of(a, spot);
  switch (a->phase) {
    case 0: {
      uint32_t sum = 0, n = 0;
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* r = member(a, i)) {
          bind(r, nullptr, a);
          go(r, -1, -1, spot, 1, kLabelUeber);
          sum += r->talente[2];
          ++n;
        }
      // Nobody of the band is alive; leaving here also keeps the division below from a zero count.
      if (n == 0) return he_SendPhase(a, 255);
      // Strength is the rounded-down mean of the living robbers: 90, 120 and 150 make 120.
      he_SetData32(a, STRENGTH, int32_t(sum / n));
      later(a, 30);
      return he_SendPhase(a, 1);
    }
    case 1: {
      // The band looks once more before the deadline is tested, so a cart passing at the last
      // moment can still be attacked. When lookout has sent a phase itself, nothing more may be
      // sent in this run.
      if (lookout(a, spot)) return;
      const gm_Date end = he_GetDataDate(a, END);
      if (gm_CompareDate(&gm_CurrentDate, &end) >= 0) return he_SendPhase(a, 255);
      // The next look comes in 10 to 14 minutes.
      later(a, rnd(5) + 10);
      return he_SendPhase(a, 1);
    }
    case 2: {
      const int32_t slot = he_GetData32(a, SLOT);
      if (pending(slot)) return;
      const int32_t id = cutscene_of_result(slot);
      // The fight was refused or its scene is already gone, so the band goes back to watching. The
      // deadline set at creation still holds.
      if (id == -1) {
        later(a, rnd(5) + 10);
        return he_SendPhase(a, 1);
      }
      he_SetData32(a, CUT, id);
      later(a, 1);
      return he_SendPhase(a, 3);
    }
    case 3: {
      const int32_t id = he_GetData32(a, CUT);
      // The robbers stay with the action until the scene has disappeared, checked every 5 minutes.
      if (id != -1 && cut_FindCutscene(id)) return later(a, 5);
      later(a, 0, 1);
      return he_SendPhase(a, 255);
    }
    default: later(a, 0, 1); return he_SendPhase(a, 255);
  }
}

// ---- the attack ----

namespace {

gm_ObjektInst* spy_report(gm_GebaeudeInst* base, const gm_GebaeudeInst* target) {
  // Takes the first report in the base that names this target. A null base simply has none.
  for (gm_ObjektInst* o = base ? gm_FirstObjekt(base) : nullptr; o; o = gm_Next(o))
    if (o->prototype == HE_PROT_ROUTE && gm_GetInt32(o->class_data, HE_SPY_TARGET) == target->id) return o;
  return nullptr;
}

// First the strengths decide whether the attackers get through at all. If they do, a target with
// defenders leads to a fight scene, while an empty one is plundered at once.
void angriff_decide(HE* a, gm_GebaeudeInst* target, gm_GebaeudeInst* base) {
  gm_Character* defender = operator_of(target);
  gm_Character* attacker = employer(a);
  gm_ObjektInst* report = spy_report(base, target);
  // Each point of capacity adds 1% to the defence, each point of report quality 1% to the attack:
  // capacity 20 gives 1.2, quality 30 gives 1.3, no report 1.0.
  const float d = float(eval_CalcKapazitaet(target, 5, 1)) * 0.01f + 1.0f;
  const float s = report ? float(int32_t(report->class_data[HE_SPY_QUALITY]) + 100) * 0.01f : 1.0f;
  // The attacker can draw up to 49, the defender only up to 29, so chance leans towards the
  // attack.
  const int32_t ra = rnd(50), rv = rnd(30);
  later(a, 0, 1);
  // A building without an operator defends itself with a talent of 0.
  if (!he_AngriffGelingt(attacker ? attacker->talente[2] : 0, s, ra, defender ? defender->talente[2] : 0, d, rv)) {
    const int32_t k = cmb_GetSzenarioTyp(base) + kTxtSzene;
    if (attacker)
      he_MessageBoxQuickjump(attacker->id, -1, io_TextRef(kTxtAbgewehrt), 0, kIconPerson, target->id, -1, nullptr,
                             nullptr, {io_Id(k), io_Int(slot_of(defender)), io_Geb(target), io_Id(k)});
    jump_box(defender, io_TextRef(kTxtAbgewehrtOpfer), 0, kIconPerson, target->id, nullptr, {io_Geb(target)});
    // Phase 5 has no case of its own in he_RunAngriff; it reaches the default, which sends the
    // band home and ends the action.
    a->phase = 5;
    return;
  }
  int32_t defenders[kSides], attackers[kSides];
  int nd = 0, na = 0;
  for (const gm_Character& c : gm_Characters)
    if (nd < kSides && c.slot != GM_SLOT_NONE && c.active && gm_GetArbeitsplatz(&c) == target) defenders[nd++] = c.id;
  for (int i = 0; i < HE_PARTICIPANTS && na < kSides; ++i)
    if (gm_Character* p = member(a, i)) attackers[na++] = p->id;
  // A fight needs somebody on both sides. Otherwise the loot is calculated directly and booked to
  // the base.
  if (nd && na) {
    const int32_t carts[kCarts] = {-1, -1, -1};
    he_SetData32(a, he_angriff::SLOT,
                 request_fight(target->id, 30, id_of(attacker), id_of(defender), CMB_GEBAEUDE, defenders, nd,
                               attackers, na, carts, base ? base->id : -1, nullptr, nullptr));
    a->phase = 3;
  } else {
    const int32_t w = cmb_CalcBeute(target, base, id_of(attacker), id_of(defender));
    add_income(base, w);
    if (defender)
      he_MessageBoxQuickjump(defender->id, -1, io_TextRef(kTxtBeuteOpfer), 0, kIconPerson, target->id, -1, nullptr,
                             nullptr, {io_Geb(target), io_Int(w)});
    if (attacker)
      he_MessageBox(attacker->id, -1, io_TextRef(kTxtBeute), 0, kIconPerson, nullptr,
                    {io_Int(slot_of(defender)), io_Geb(target), io_Int(w)});
    a->phase = 5;
  }
  // The report is used up once the attackers have got through. After a repelled attack the early
  // return above keeps it for another try.
  if (report && base) cm_RequestDeleteObjekt(base->id, -1, report->id);
}

} // namespace

void he_AllocAngriff(HE* a) {
  he_SetData32(a, he_angriff::SLOT, -1);
  he_SetData32(a, he_angriff::CUT, -1);
  later(a, 0, 1);
}

// Phases run from the walk (0) over arrival (1), decision (2) and request (3) to the end of the
// scene (4). Whatever breaks out of the switch sends the band back to the base and ends the
// action.
void he_RunAngriff(HE* a) {
  using namespace he_angriff;
  gm_GebaeudeInst* target = geb_at(a, TARGET);
  gm_GebaeudeInst* base = geb_at(a, BASE);
  switch (a->phase) {
    case 0:
      // Nobody has been bound to the action yet, so it can end without releasing anyone.
      if (!target || !base) return he_End(a);
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* p = member(a, i)) {
          go(p, target->id, -1, nullptr, 0, kLabelAngriff);
          bind(p, target, a);
        }
      later(a, 10);
      a->phase = 1;
      return;
    case 1:
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (busy(member(a, i))) return later(a, 10);
      later(a, 0, 1);
      a->phase = 2;
      return;
    case 2:
      // The target may have gone during the walk; the band then turns back without a decision.
      if (!target) break;
      return angriff_decide(a, target, base);
    case 3: {
      const int32_t slot = he_GetData32(a, SLOT);
      if (pending(slot)) return;
      // A failed request leaves -1 here, and phase 4 then passes straight on to the way home.
      he_SetData32(a, CUT, cutscene_of_result(slot));
      later(a, 1);
      a->phase = 4;
      return;
    }
    case 4: {
      const int32_t id = he_GetData32(a, CUT);
      if (id != -1 && cut_FindCutscene(id)) return later(a, 5);
      later(a, 0, 1);
      a->phase = 5;
      return;
    }
    default: break;
  }
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (gm_Character* p = member(a, i)) {
      // Without a base the members are only released and stay where they are.
      if (base) go(p, base->id, default_room(base), nullptr, 0, kLabelAngriff);
      release(p, a, base);
    }
  he_End(a);
}

// ---- request helpers ----

namespace {

// Fills the places after n with -1 and ignores entries beyond HE_PARTICIPANTS. A null band gives
// an action without participants.
HE_request band_request(uint8_t type, int32_t person, int32_t owner, uint8_t flags, const int32_t* band, int n) {
  HE_request r = he_NewRequest(type, person, flags);
  r.owner = owner;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) r.participant[i] = band && i < n ? band[i] : -1;
  return r;
}
// Copied bytewise, because an offset into the byte array need not be aligned for an int32_t.
void put(HE_request& r, int32_t offset, int32_t v) { std::memcpy(r.data + offset, &v, 4); }

} // namespace

// Like the other request helpers it returns -1 when a person or building it needs is missing, and
// no request is sent.
int32_t he_RequestGelage(int32_t host, int32_t building, int32_t money) {
  if (!living(host) || !geb_of(building)) return -1;
  HE_request r = band_request(HE_GELAGE, host, building, HE_FLAG_RESTRICTED, nullptr, 0);
  put(r, he_gelage::MONEY, money);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestKerkerBestechen(int32_t briber, int32_t jailer, int32_t sum) {
  if (!living(briber) || !living(jailer)) return -1;
  // The jailer is the action's person, because he is the one who has to answer. The briber travels
  // in the data.
  HE_request r = band_request(HE_KERKER_MEISTER_BESTECHEN, jailer, -1, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR,
                              nullptr, 0);
  put(r, he_bestechen::BRIBER, briber);
  put(r, he_bestechen::JAILER, jailer);
  put(r, he_bestechen::SUM, sum);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestEntfuehren(int32_t organizer, int32_t victim, int32_t place, int32_t den, const int32_t* band,
                             int n) {
  // The meeting place is not checked here; phase 0 does that and calls the kidnapping off if it
  // does not exist.
  if (!living(organizer) || !living(victim) || !geb_of(den)) return -1;
  HE_request r = band_request(HE_ENTFUEHREN, organizer, -1, HE_FLAG_RESTRICTED, band, n);
  put(r, he_entf::VICTIM, victim);
  put(r, he_entf::PLACE, place);
  put(r, he_entf::DEN, den);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestLoesegeld(int32_t victim, int32_t organizer, int32_t den, int32_t ransom) {
  // The hideout is not required: the ransom handlers can do without it.
  if (!living(victim) || !living(organizer)) return -1;
  HE_request r = band_request(HE_LOESEGELD, victim, den, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR, nullptr, 0);
  put(r, he_loese::VICTIM, victim);
  put(r, he_loese::ORGANIZER, organizer);
  put(r, he_loese::RANSOM, ransom);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestUeberfall(int32_t camp_id, const char* spot, const int32_t* band, int n) {
  gm_GebaeudeInst* camp = geb_of(camp_id);
  gm_Character* boss = operator_of(camp);
  if (!camp || !boss || !spot) return -1;
  // Marked as deciding instead of restricted, since the robbery exists on every machine and only
  // one copy leads it.
  HE_request r = band_request(HE_UEBERFALL, boss->id, camp->id, HE_FLAG_DECIDING, band, n);
  // A longer name is cut to SPOT_SIZE - 1 characters; spot_of sets the end when reading.
  std::strncpy(reinterpret_cast<char*>(r.data + he_ueberfall::SPOT), spot, he_ueberfall::SPOT_SIZE - 1);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestAngriff(int32_t base_id, int32_t target, const int32_t* band, int n) {
  gm_GebaeudeInst* base = geb_of(base_id);
  gm_Character* boss = operator_of(base);
  // The operator leads the attack, so a base without one cannot send anybody.
  if (!base || !boss || !geb_of(target)) return -1;
  HE_request r = band_request(HE_ANGRIFF, boss->id, base->id, HE_FLAG_RESTRICTED, band, n);
  put(r, he_angriff::TARGET, target);
  put(r, he_angriff::BASE, base->id);
  return cm_RequestAllocHE(&r);
}
