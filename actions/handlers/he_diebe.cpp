// Thieves' and robbers' takings. The pickpockets, the burglary, the espionage and the raid
// live on the requester's machine only and change their phases in place; the protection money
// is decided by the requester's copy, which alone draws and sends commands, while the followers
// keep their copies from the broadcasts; its demand message lives on the owner's machine.
// Every id, index and count of the type data may come from a peer: it is looked up or bounded
// before use. A person without a figure counts as idle and at the door. Every draw takes the
// local stream; money, flags, goods, evidence and reports go by command, and the income
// counters and dynasty totals are this machine's own.
#include "actions/handlers/he_diebe.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "actions/handlers/he_wache.h"
#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "actions/he_zustand.h"
#include "ai/ai_meister.h"
#include "ai/ai_persons.h"
#include "display/io_text.h"
#include "engine3d/d3_figure.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/clamp.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"
#include "town/gs.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kIconPerson = 1416, kIconSchutz = 1420;
constexpr int kLawEinbruch = 22;
// Limit on the pickpockets' round: the run that finds more than this many game minutes since the
// start closes the round.
constexpr int32_t kDayMinutes = 480;
constexpr int kVictimTries = 32;
// Building classes the pickpockets are sent to, drawn with equal weight. Class 10 is also the
// fallback when the drawn class has no building in town.
constexpr int kClasses[5] = {10, 5, 7, 22, 15};
// Candidates per class: the first four matches in table order, so later buildings of a class are
// not visited.
constexpr int kClassBuildings = 4;
// Goods prototypes 449 to 455, both ends included, that a burglary leaves behind and a raid may
// take.
constexpr int16_t kNoLootFirst = 449, kNoLootLast = 455;
constexpr float kBurglaryRange = 5000.0f, kRaidRange = 2500.0f;
// Upper limit, in minutes, of the time a band spends watching a building.
constexpr int32_t kMaxWatch = 240;

constexpr int32_t kTxtWord = 5584, kTxtEinbruchBoss = 5621, kTxtEinbruchFehl = 5622, kTxtEinbruchOpfer = 5623,
                  kTxtEinbruchFehlOpfer = 5624, kTxtStrafeBoss = 5625, kTxtStrafeWache = 5626, kTxtKeinLager = 5627;
constexpr int32_t kTxtGeklaut = 5633, kTxtBemerkt = 5634, kTxtTagesbeute = 5635, kTxtSpionage = 5639;
constexpr int32_t kTxtRaubBoss = 5778, kTxtRaubOpfer = 5779;
constexpr int32_t kTxtForderung = 5785, kTxtBezahlt = 5786, kTxtVerweigert = 5787, kTxtKeineAntwort = 5788,
                  kTxtSchutzEnde = 5789;
constexpr char kFormSchutzgeld[] = "Berufe\\Messagebox_SCHUTZGELD";
// The literal is split after \xfc because a hex escape takes in as many hex digits as follow, and
// the next letter, c, is one.
constexpr char kKeinLager[] = "Leider besitzt Ihr keinen Lagerraum und m\xfc\xdft einiges Diebsgut zur\xfc" "cklassen!";
constexpr const char* kRaidGestures[3] = {"gestik/mit_faust_droh", "gestik/herranwinken", "spezial/meckern"};

// A range of zero or less gives 0 and does not reach the generator. Results run from 0 to n - 1,
// so they can serve as an array index.
int32_t rnd(int32_t n) { return n > 0 ? rnd_LocalGet(uint32_t(n)) : 0; }
bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool ended(const HE* a) { return a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE; }
uint8_t town() { return sv_CurrentStadt; }

// Turns an id into a usable person. The id -1, an unknown id, a record without a slot and kind 15
// all give null, so callers need a single null test.
gm_Character* living(int32_t id) {
  if (id == -1) return nullptr;
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE && p->kind != 15 ? p : nullptr;
}
gm_Character* person_at(const HE* a, int32_t offset) { return living(he_GetData32(a, offset)); }
// A record with prototype 0 counts as no building, so an id that still finds an emptied record
// gives null.
gm_GebaeudeInst* geb_of(int32_t id) {
  gm_GebaeudeInst* g = id == -1 ? nullptr : gm_FindGebaeude(id);
  return g && g->prototype ? g : nullptr;
}
gm_GebaeudeInst* geb_at(const HE* a, int32_t offset) { return geb_of(he_GetData32(a, offset)); }
gm_Character* employer(const HE* a) { return gm_CharacterAt(a->character_slot); }
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
int32_t slot_of(const gm_Character* p) { return p ? int32_t(p->slot) : -1; }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
// Operator and owner are two different persons of a building. Burglary and espionage deal with the
// operator, while protection money is asked of the owner.
gm_Character* operator_of(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->betreiber) : nullptr; }
gm_Character* owner_of(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->besitzer) : nullptr; }

// Counts from the current time, whereas add below counts from the time the action was due. An
// action due at 10:00 but run at 10:03 gets 10:09 from later(a, 6) and 10:06 from add(a, 6).
void later(HE* a, int32_t minutes, int32_t seconds = 0) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, minutes, seconds);
}
void add(HE* a, int32_t minutes) { gm_AddTime(&a->next_run, 0, minutes, 0); }
// Steps a copy of the date forward minute by minute until it reaches now. A date in the future
// gives 0, a begun minute counts as one (10 min 30 s gives 11), and the result stops at 481,
// enough for the test against 480.
int32_t minutes_since(const gm_Date& d) {
  int32_t n = 0;
  gm_Date t = d;
  // Whole minutes, counted up to the day's length and a little past it.
  while (n <= kDayMinutes && gm_CompareDate(&t, &gm_CurrentDate) < 0) {
    gm_AddTime(&t, 0, 1, 0);
    ++n;
  }
  return n;
}

// Slot -1 means that no request was made, so there is nothing to wait for.
bool pending(int32_t slot) { return slot != -1 && cm_GetRequestState(slot) == CM_STATE_PENDING; }

ch_Character* figure_of(const gm_Character* p) { return p ? gm_GetCharFigur(p) : nullptr; }
bool busy(const gm_Character* p) {
  ch_Character* f = figure_of(p);
  return f && !ch_QueueEmpty(f);
}

// Every action here is decided on one machine: a shared one's worker changes by command.
void bind(const gm_Character* p, gm_GebaeudeInst* g, HE* a) {
  // Ties the person to the action and the building. release is the same request with null for
  // both.
  if (p) he_RequestChangePlayerHE(g, nullptr, p->slot, a);
}
void release(const gm_Character* p, const HE*) {
  if (p) he_RequestChangePlayerHE(nullptr, nullptr, p->slot, nullptr);
}
// The stop is requested ahead of the walk, so that it ends the old movement and not the new one.
// Room -1 with outside set sends the person to the building's door. A person without a figure is
// left alone.
void go(const gm_Character* p, int32_t building, int32_t room, uint8_t outside, const char* label) {
  if (!p || !figure_of(p)) return;
  cm_RequestChrStop(p->id);
  cm_RequestChrGotoBuilding(p->id, building, room, nullptr, outside, label);
}
// Gives -1 when the building is null or has no default room; go passes that on as "no room named".
int32_t default_room(gm_GebaeudeInst* g) {
  gm_ObjektInst* r = g ? gm_GetDefaultRaum(g) : nullptr;
  return r ? r->id : -1;
}

// Drops the message for null and for persons who are not of kind 6 or 7, so callers pass whoever
// is concerned without testing first.
void box(const gm_Character* to, io_TextRef text, int32_t flags, int32_t icon, const char* speech,
         std::initializer_list<io_Arg> args) {
  if (human(to)) he_MessageBox(to->id, -1, text, flags, icon, speech, args);
}
void jump_box(const gm_Character* to, io_TextRef text, int32_t flags, int32_t icon, int32_t target,
              const char* speech, std::initializer_list<io_Arg> args) {
  if (human(to)) he_MessageBoxQuickjump(to->id, -1, text, flags, icon, target, -1, nullptr, speech, args);
}
std::string expand(io_TextRef text, std::initializer_list<io_Arg> args) {
  char buf[IO_MAX_TEXT + 1] = {};
  io_TextBuffer(buf, int32_t(sizeof buf), text, args);
  return buf;
}

// The sum is made in 64 bits and then held at the 32-bit limits, so a counter stops at its limit
// instead of wrapping: 2147483600 + 100 gives 2147483647.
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
void add_dynasty(const gm_Character* p, int word, int32_t amount) {
  if (gm_Dynastie* d = p ? gm_GetDynastie(p) : nullptr) add_clamped(d->worte[word], amount);
}
// A class-area word raised by a field-change command, so that every machine adds it.
void add_class_word(gm_GebaeudeInst* g, int offset, int32_t amount) {
  // An amount of 0 sends nothing, which lets fine call this even when nobody paid.
  if (!g || amount == 0 || !cm_BeginDeltaPacket(g, g->id)) return;
  // v becomes the new total, not the amount. The building's own word is not written here; the
  // change arrives through the command.
  int32_t v = gm_GetInt32(g->klassen_daten, offset);
  add_clamped(v, amount);
  cm_AddDelta(4, 1, int(offsetof(gm_GebaeudeInst, klassen_daten)) + offset, &v);
  cm_SendDeltaPacket();
}
void set_protected(const gm_GebaeudeInst* g, bool on) {
  if (g) cm_RequestSetBits(g->id, int32_t(offsetof(gm_GebaeudeInst, status)), 2, on ? HE_GEB_PROTECTED : 0,
                           HE_GEB_PROTECTED);
}

// Gives the first match in table order, or null when the table is not there or the class has no
// building.
gm_GebaeudeInst* first_of_class(int klasse) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == klasse) return &lpGebaeudeINST[i];
  return nullptr;
}

// ---- the band of the participant words ----

gm_Character* member(const HE* a, int i) { return living(a->participant[i]); }
// Tells whether the band is still on its way to the target's door. With busy_too, a member who is
// away but has nothing left in the figure's queue no longer counts, so one who stopped short does
// not hold the band up.
bool any_away(const HE* a, gm_GebaeudeInst* target, bool busy_too) {
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    gm_Character* p = member(a, i);
    if (p && figure_of(p) && !he_AtDoor(p, target) && (!busy_too || busy(p))) return true;
  }
  return false;
}
void band_out(HE* a, gm_GebaeudeInst* target, const char* label) {
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (gm_Character* p = member(a, i)) {
      bind(p, target, a);
      go(p, target->id, -1, 1, label);
    }
}
// Every member stops, walks into the base's default room and leaves the action; the count.
int band_home(HE* a, gm_GebaeudeInst* base, const char* label) {
  // Clears the participant words, so member finds nobody afterwards. Whatever depends on the
  // members, such as their talents or the loss of vitality, has to be done before this call.
  int n = 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    gm_Character* p = member(a, i);
    // Cleared before the test, so the word of a person who no longer exists is dropped as well.
    a->participant[i] = -1;
    if (!p) continue;
    ++n;
    go(p, base ? base->id : -1, base ? default_room(base) : -1, 0, label);
    // A member who meanwhile belongs to another action keeps that tie; releasing them here would
    // pull them out of it.
    if (p->handlung == he_ToRef(a)) release(p, a);
  }
  return n;
}

// ---- spy reports, stores and loot ----

gm_ObjektInst* report_of(gm_GebaeudeInst* base, const gm_GebaeudeInst* target) {
  // Walks the objects of the base for the report whose stored target is this building and takes
  // the first one. Without a base there is no report.
  for (gm_ObjektInst* o = base ? gm_FirstObjekt(base) : nullptr; o; o = gm_Next(o))
    if (o->prototype == HE_PROT_ROUTE && gm_GetInt32(o->class_data, HE_SPY_TARGET) == target->id) return o;
  return nullptr;
}
gm_ObjektInst* store_of(gm_GebaeudeInst* g, int prototype) {
  return g ? gm_FindInTree(gm_FirstObjekt(g), prototype) : nullptr;
}
// Stock times market price over the goods in the target's store. The running sum is cut to a whole
// number after each good: 10 at 2.5 and then 3 at 1.3 give 25, then 28.9, kept as 28. No store
// gives 0.
int32_t goods_value(gm_GebaeudeInst* target) {
  int32_t sum = 0;
  gm_ObjektInst* store = store_of(target, GM_GOODS_STORE);
  for (gm_ObjektInst* w = store ? gm_Children(store) : nullptr; w; w = gm_Next(w))
    sum = trunc32(float(eval_GetLagerBestand(store, w)) * eval_GetMarktPreis(w->prototype, town()) + float(sum));
  return sum;
}

// Money and goods out of the target into the base: the report text and the total taken.
int32_t take_loot(int32_t money, gm_GebaeudeInst* target, gm_GebaeudeInst* base, int n, bool any_good,
                  std::string* report, io_TextRef no_store) {
  *report = expand("$Z%T$A", {io_Int(money)});
  // The total starts with the money, and the goods add their market value below. The money itself
  // is not transferred here; the callers do that.
  int32_t e = money;
  gm_ObjektInst* store = store_of(target, GM_GOODS_STORE);
  gm_ObjektInst* loot = store_of(base, HE_PROT_LOOT_STORE);
  // Goods move only between two stores. If the target has one but the base does not, the report
  // gets the no_store text instead; a target without a store adds nothing to the report.
  if (store && loot) {
    for (gm_ObjektInst* w = gm_Children(store); w; w = gm_Next(w)) {
      // Draws 0 to 50 leave the good alone, so each good is taken in 49 of 100 cases.
      if (rnd(100) <= 50) continue;
      if (!any_good && w->prototype >= kNoLootFirst && w->prototype <= kNoLootLast) continue;
      const int32_t stock = eval_GetLagerBestand(store, w);
      // Has to come before the minimum of one unit below, which would otherwise take a unit out of
      // an empty stock.
      if (stock <= 0) continue;
      // Each band member carries off a tenth of the stock, with at least one unit in total: 3
      // members and 45 units give 13, 1 member and 4 units give 1.
      const int32_t k = std::max(1, trunc32(float(n) * 0.1f * float(stock)));
      *report += expand("%i %s$A", {io_Int(k), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * w->prototype)});
      cm_RequestSellObjekt(loot->id, store->id, w->prototype, k, town(), 0);
      e = trunc32(eval_GetMarktPreis(w->prototype, town()) * float(k) + float(e));
    }
  } else if (store) {
    *report += expand(no_store, {});
  }
  return e;
}

// ---- the patrol that sees a band ----

int32_t crime_of_result(int32_t slot) {
  // The result of the finished request is a position in the crime table counted from 1. Zero, a
  // number past the table and an unfinished request give -1, meaning no crime.
  if (slot == -1 || cm_GetRequestState(slot) != CM_STATE_DONE) return -1;
  const uint32_t r = cm_GetRequestResult(slot);
  return r >= 1 && r <= uint32_t(GS_STRAFTATEN) ? Straftat[r - 1].st_id : -1;
}
// The type is tested as well as the serial, because the offsets read from the result hold only for
// a patrol.
HE* patrol_of(const HE* a) {
  HE* p = he_FindSerial(he_GetData32(a, he_einbruch::PATROL));
  return p && p->type == HE_STREIFE ? p : nullptr;
}
// On a sighting this moves the action to phase 3 itself, so a caller that gets true must return
// without setting a phase or a time.
bool detected(HE* a, gm_GebaeudeInst* target, float range, const gm_Character* offender) {
  HE* patrol = nullptr;
  if (!he_CheckPatrolDetection(target, range, a, &patrol) || !patrol) return false;
  // The crime is registered by request, and its number is not known yet. The slot is kept so that
  // phase 3 can fetch the result.
  he_SetData32(a, he_einbruch::SLOT,
               gs_CheckStraftat(kLawEinbruch, 1, offender, id_of(operator_of(target)), target->id));
  he_SetData32(a, he_einbruch::PATROL, patrol->serial);
  // The patrol's home building is copied now, so the fine can be booked there without asking the
  // patrol again.
  he_SetData32(a, he_einbruch::PATROL_HOME, he_GetData32(patrol, he_streife::START));
  a->next_run = gm_CurrentDate;
  a->phase = 3;
  return true;
}
// Phase 3: the evidence to the patrol's person. 0 waiting, 1 done, -1 the case is lost.
int evidence(HE* a, gm_GebaeudeInst* target) {
  // Called on each run of phase 3. While the crime's request is open it gives 0, and the phase
  // stays as it is.
  const int32_t slot = he_GetData32(a, he_einbruch::SLOT);
  if (pending(slot)) return 0;
  HE* patrol = patrol_of(a);
  // The patrol must still have this action marked as its detected one. If it has turned to
  // something else, the case is dropped.
  if (!target || !patrol || he_GetData32(patrol, he_streife::DETECTED) != a->serial) return -1;
  const int32_t crime = crime_of_result(slot);
  gm_Character* witness = gm_CharacterAt(patrol->character_slot);
  if (crime == -1 || !witness) return -1;
  cm_RequestAddBeweis(witness->id, crime);
  return 1;
}
// Phase 4: the fine, paid by the payer to the patrol's person and added to the guard house's
// fine total; the band is hurt, sent home and the action freed (1). 0 while the patrol
// still chases the band, -1 when the patrol is gone.
int fine(HE* a, gm_GebaeudeInst* target, gm_Character* payer) {
  HE* patrol = patrol_of(a);
  if (!patrol || patrol->phase < 0) return -1;
  // The patrol's mark on this action is the sign that the chase goes on. The action looks again in
  // steps of six minutes until the mark is gone.
  if (he_GetData32(patrol, he_streife::DETECTED) == a->serial) {
    add(a, 6);
    return 0;
  }
  // Without a target no fine is raised, but the band is still hurt and sent home.
  if (target) {
    int32_t f = 0;
    gm_Character* witness = gm_CharacterAt(patrol->character_slot);
    if (witness && payer) {
      // A base of 550 to 749, converted into the town's money.
      f = gm_Waehrung2Geld(550 + rnd(200), town());
      box(payer, kTxtStrafeBoss, 1, kIconPerson, "_NACHRICHTEN_HS_76",
          {io_Geb(target), io_Int(f), io_Int(witness->slot)});
      box(witness, kTxtStrafeWache, 1, kIconPerson, "_NACHRICHTEN_HS_77", {io_Geb(target), io_Int(f)});
      // The receiver comes first and the payer second. Elsewhere in these actions -1 in either
      // place means that there is no such party.
      cm_RequestTransferGeldUnchecked(witness->id, payer->id, town(), f);
    }
    add_class_word(geb_at(a, he_einbruch::PATROL_HOME), GM_GEB_STRAFEN, f);
  }
  // Has to run before band_home, which empties the words that member reads. Each member loses 100
  // to 199.
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (gm_Character* p = member(a, i)) ew_ChangeVitalitaet(p->slot, -float(100 + rnd(100)));
  band_home(a, geb_at(a, he_einbruch::BASE), "Entdeckt");
  // The action is gone after this; the result 1 tells the callers to return without touching it.
  he_Free(a);
  return 1;
}

// ---- the pickpockets ----

gm_Character* thief(const HE* a, int i) { return living(a->participant[i]); }
// Turns the talent into a grade from 1 up, one more for each full 42 points: 41 gives 1, 42 gives
// 2, 126 gives 4.
int32_t skill(const gm_Character* t) { return int32_t(t->talente[2] / 42 + 1); }

// Tries up to 32 random table places and gives null if none fits. Empty or inactive records, kinds
// from 10 up, professions 1 and 2 and the boss are passed over.
gm_Character* victim_for(const gm_Character* boss) {
  for (int i = 0; i < kVictimTries; ++i) {
    gm_Character& c = gm_Characters[rnd(GM_MAX_CHARACTERS)];
    if (c.slot == GM_SLOT_NONE || !c.active || c.kind >= 10 || c.beruf == 1 || c.beruf == 2) continue;
    if (&c == boss) continue;
    return &c;
  }
  return nullptr;
}

void steal(HE* a, gm_Character* t, const gm_Character* boss) {
  const int32_t d = skill(t);
  // For grade 3 this is 12 plus twice a draw of 0 to 11, so 12 to 34 before conversion.
  const int32_t take = gm_Waehrung2Geld(4 * d + 2 * rnd(d + d * d), town());
  const int32_t left = he_CheckedIndex(a->data[he_tasche::LEFT], he_tasche::THIEVES + 1);
  if (left <= 0) return;
  // Counted down before a victim is sought, so an attempt that finds nobody or is noticed also
  // uses up one of the round's thefts.
  he_SetDataByte(a, he_tasche::LEFT, uint8_t(left - 1));
  gm_Character* v = victim_for(boss);
  if (!v) return;
  // The further the victim's talent lies above the thief's, the likelier the theft is noticed. A
  // lead of 60 is noticed on draws 0 to 59 out of 126; without a lead it is not noticed at all.
  if (int32_t(v->talente[2]) - int32_t(t->talente[2]) > rnd(126)) {
    box(v, kTxtBemerkt, 0, kIconPerson, nullptr, {});
    return;
  }
  // The money leaves the victim but goes to nobody. What the boss earns is worked out separately
  // in day_end.
  cm_RequestTransferGeldUnchecked(-1, v->id, town(), take);
  box(v, kTxtGeklaut, 0, kIconPerson, "_NACHRICHTEN_HS_19", {io_Int(take)});
}

// The theft takes place at the building chosen on the previous turn, and then the next one is
// picked. On the first turn the stored building is -1, so the thief just sets out.
void send_thief(HE* a, int i, gm_Character* t, const gm_Character* boss) {
  gm_GebaeudeInst* at = geb_at(a, he_tasche::LAST + 4 * i);
  if (at) steal(a, t, boss);
  int klasse = kClasses[rnd(5)];
  // Draws again while the class is that of the present building, so the thief moves on to another
  // kind of place. The limit of 64 tries keeps the loop finite.
  for (int tries = 0; at && klasse == gm_GebKlasse(at) && tries < 64; ++tries) klasse = kClasses[rnd(5)];
  gm_GebaeudeInst* found[kClassBuildings];
  int n = 0;
  for (int g = 0; lpGebaeudeINST && g < GM_MAX_GEBAEUDE && n < kClassBuildings; ++g)
    if (lpGebaeudeINST[g].prototype && gm_GebKlasse(&lpGebaeudeINST[g]) == klasse) found[n++] = &lpGebaeudeINST[g];
  gm_GebaeudeInst* to = n ? found[rnd(n)] : first_of_class(10);
  if (!to) return;
  he_RequestChangePlayerHE(to, nullptr, t->slot, a);
  go(t, to->id, default_room(to), 0, "Taschendieb");
  // Kept for the thief's next turn, which steals there.
  he_SetData32(a, he_tasche::LAST + 4 * i, to->id);
}

// Sends the thieves home, pays the boss and frees the action. Without a den or a boss nothing is
// earned, but the thieves are still sent off and released.
void day_end(HE* a, gm_GebaeudeInst* den, gm_Character* boss) {
  int64_t haul = 0;
  for (int i = 0; i < he_tasche::THIEVES; ++i) {
    gm_Character* t = thief(a, i);
    if (!t) continue;
    if (den && boss) {
      const int32_t d = skill(t);
      // Three to six purses per thief, each in the same range as a single theft: 12 to 34 for
      // grade 3.
      for (int n = rnd(4) + 3; n > 0; --n) haul += 2 * (rnd(d + d * d) + 2 * d);
    }
    go(t, den ? den->id : -1, den ? default_room(den) : -1, 0, "Taschendieb");
    if (t->handlung == he_ToRef(a)) he_RequestChangePlayerHE(nullptr, nullptr, t->slot, nullptr);
  }
  if (den && boss) {
    // The haul is summed in 64 bits and cut to the 32-bit maximum before conversion.
    const int32_t base = gm_Waehrung2Geld(int32_t(std::min<int64_t>(haul, INT32_MAX)), town());
    // Each point of the den's capacity adds one percent: 1000 at capacity 25 pays 1250.
    const int32_t paid = trunc32(float(base) * (1.0f + 0.01f * float(eval_CalcKapazitaet(den, 1, 1))));
    cm_RequestTransferGeldUnchecked(boss->id, -1, town(), paid);
    add_income(den, paid);
    if (boss == gm_CurrentPlayer) {
      add_dynasty(boss, GM_DYN_DIEBE_EINNAHMEN, paid);
      const gm_Character* master = operator_of(den);
      // The day's report is left out when the den is run by an operator whose work flag is active.
      if (!master || !(master->arbeit_block1[AI_WORK_FLAGS] & AI_WORK_ACTIVE))
        box(boss, kTxtTagesbeute, 0, kIconPerson, "", {io_Int(paid)});
    }
  }
  he_Free(a);
}

// The start of a burglary or a raid: no crime registered, no patrol seen, the first run soon.
void band_start(HE* a) {
  // Here -1 means "none". A 0 would not do, since pending and crime_of_result would look it up as
  // a request slot.
  he_SetData32(a, he_einbruch::SLOT, -1);
  he_SetData32(a, he_einbruch::PATROL, -1);
  later(a, 0, 1);
}

// Phases 0 and 1 of a burglary or a raid: the band goes out, then gathers at the door.
void band_gather(HE* a, gm_GebaeudeInst* target, const char* what) {
  if (a->phase == 0) {
    band_out(a, target, what);
    later(a, 4);
    a->phase = 1;
    return;
  }
  // Members who stopped short of the door still count as away here, so the band looks again every
  // four minutes until they have arrived or are no longer living persons.
  if (any_away(a, target, false)) return later(a, 4);
  later(a, 0, 1);
  a->phase = 2;
}

// Phases 3 and 4 of a band a patrol caught: the evidence, then the fine the payer owes; false
// when the action ends.
bool band_caught(HE* a, gm_GebaeudeInst* target, gm_Character* payer) {
  if (a->phase == 3) {
    const int r = evidence(a, target);
    if (r < 0) return false;
    if (r > 0) {
      // The wait is added to the due time, so the fine is first looked at ten minutes later.
      add(a, 10);
      a->phase = 4;
    }
    return true;
  }
  // A result of true also covers the case in which fine has freed the action. The callers
  // therefore return at once on true and use the action again only on false.
  return fine(a, target, payer) >= 0;
}

} // namespace

// Keeps the first THIEVES words, clears the rest and counts the living. An action without a thief
// is freed straight away.
void he_AllocTaschendieb(HE* a) {
  int n = 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    if (i >= he_tasche::THIEVES) a->participant[i] = -1;
    else if (thief(a, i)) ++n;
  }
  if (n == 0) return he_Free(a);
  for (int i = 0; i < he_tasche::THIEVES; ++i) he_SetData32(a, he_tasche::LAST + 4 * i, -1);
  he_SetDataDate(a, he_tasche::START, &gm_CurrentDate);
  he_SetDataByte(a, he_tasche::NEXT, 0);
  // The number of thefts in the round equals the number of thieves at the start.
  he_SetDataByte(a, he_tasche::LEFT, uint8_t(n));
  later(a, 2);
}

// Each run serves one thief. NEXT goes round the band, so the members take turns six minutes
// apart, and the round ends through day_end on time, on an ended phase or when no boss is left.
void he_RunTaschendieb(HE* a) {
  gm_GebaeudeInst* den = geb_of(a->owner);
  gm_Character* boss = owner_of(den);
  if (!boss) boss = person_at(a, he_tasche::BOSS);
  if (ended(a) || !boss) return day_end(a, den, boss);
  // The remainder keeps the stored byte inside the band, whatever value it holds.
  const int from = a->data[he_tasche::NEXT] % he_tasche::THIEVES;
  int i = from;
  gm_Character* t = nullptr;
  int at = -1;
  // Skips members who are gone. Afterwards at is the place of the thief found and i the one behind
  // it, from which the next run goes on.
  while (i < he_tasche::THIEVES && !t) {
    t = thief(a, i);
    at = i++;
  }
  if (!t) {
    // A band whose every thief is gone goes home rather than wait for ever.
    if (from == 0) return day_end(a, den, boss);
    // Nobody is left from this place to the end of the band; the next run starts again at the
    // first word.
    he_SetDataByte(a, he_tasche::NEXT, 0);
    return;
  }
  a->phase = minutes_since(he_GetDataDate(a, he_tasche::START)) > kDayMinutes ? 1 : 0;
  later(a, 6);
  he_SetDataByte(a, he_tasche::NEXT, uint8_t(i % he_tasche::THIEVES));
  if (a->phase == 1) return day_end(a, den, boss);
  // A thief who is still walking misses this turn. NEXT has already moved on, so the others are
  // not held up.
  if (busy(t)) return;
  send_thief(a, at, t, boss);
}

// ---- protection money ----

void he_AllocSchutzgeld(HE* a) {
  a->pending_change = -1;
  // Copies that do not decide stop here and take their phase and times from the broadcasts.
  if (!deciding(a)) return;
  he_SetData32(a, he_schutz::ANSWER, -1);
  later(a, 2);
  a->phase = 1;
  he_SendPhase(a, 1);
}

// A chain of phases: send the collector (1), make the demand (2), act on the answer (3), close
// (4). Data and next_run are set before he_SendPhase, and this order must be kept, since the
// followers' copies live on what is sent.
void he_RunSchutzgeld(HE* a) {
  using namespace he_schutz;
  gm_GebaeudeInst* target = geb_at(a, TARGET);
  if (ended(a)) {
    // Runs on every kind of ending, so the protected mark does not outlast the action. Only the
    // deciding copy sends the change.
    if (deciding(a)) set_protected(target, false);
    return he_End(a);
  }
  if (!deciding(a) || he_Waiting(a)) return;
  gm_Character* collector = person_at(a, COLLECTOR);
  gm_Character* owner = owner_of(target);
  gm_Character* boss = employer(a);
  // If the collector, the target or its owner is gone, the action is closed with the same phase
  // that ends phase 4.
  if (!collector || !target || !owner) {
    later(a, 2);
    return he_SendPhase(a, 255);
  }
  switch (a->phase) {
    case 1:
      bind(collector, target, a);
      go(collector, target->id, default_room(target), 0, "Schutzgeld");
      later(a, 10);
      return he_SendPhase(a, 2);
    case 2: {
      if (busy(collector)) {
        later(a, 4);
        return he_SendPhase(a, 2);
      }
      // The demand is 6.5 percent of the building's value: 10000 gives about 650.
      he_SetData32(a, DEMAND, int32_t(float(eval_CalcGebWert(target, 100)) * 0.065f));
      if (human(owner)) {
        HE_request r = he_NewRequest(HE_SCHUTZGELD_MSG, owner->id, HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR);
        r.owner = target->id;
        for (int32_t& p : r.participant) p = -1;
        const int32_t serial = a->serial;
        // The message action carries this serial and uses it to find its way back to the demand.
        std::memcpy(r.data + he_schutzmsg::SERIAL, &serial, 4);
        cm_RequestAllocHE(&r);
        later(a, 3 * 60);
        // 2 stands for "no answer". It is set in advance, so if three hours pass without a reply,
        // phase 3 finds it.
        he_SetData32(a, ANSWER, 2);
        return he_SendPhase(a, 3);
      }
      later(a, 2 + rnd(16));
      // Owners who are not asked by message decide here: 0 refuses, 1 pays, 2 gives no answer. An
      // owner whose main desire is safety pays; otherwise the strength of that desire is the
      // chance, and a failed draw is followed by an even one. A strength of 400 gives 0.4 + 0.6 x
      // 0.5, so 70 percent pay.
      int32_t answer;
      if (!he_CheckSchutzgeld(target)) answer = 2;
      else if (ai_MainDesire(owner) == AI_SICHERHEIT) answer = 1;
      else if (rnd_LocalGetFloat() < ai_DesireValue(owner, AI_SICHERHEIT) * 0.001f) answer = 1;
      else answer = rnd(2);
      he_SetData32(a, ANSWER, answer);
      return he_SendPhase(a, 3);
    }
    case 3: {
      // A negative amount is raised to 0, as it would turn the payment round.
      const int32_t demand = std::max(0, he_GetData32(a, DEMAND));
      if (he_GetData32(a, ANSWER) == 1) {
        set_protected(target, true);
        if (boss) cm_RequestTransferGeldUnchecked(boss->id, owner->id, 0, demand);
        add_income(geb_at(a, CAMP), demand);
        a->start_date = gm_CurrentDate;
        // The protection lasts 48 hours; phase 4 then reports its end.
        later(a, 48 * 60);
        box(boss, kTxtBezahlt, 0, kIconSchutz, "_NACHRICHTEN_HS_84",
            {io_Int(owner->slot), io_Geb(target), io_Int(demand)});
        return he_SendPhase(a, 4);
      }
      // A refusal, no answer, or a value no owner gives.
      const bool refused = he_GetData32(a, ANSWER) == 0;
      add(a, 5);
      box(boss, refused ? kTxtVerweigert : kTxtKeineAntwort, 0, kIconSchutz, "_NACHRICHTEN_HS_85",
          {io_Int(owner->slot), io_Geb(target)});
      return he_SendPhase(a, 4);
    }
    case 4:
      // The end of the protection is announced only if it was paid for.
      if (he_GetData32(a, ANSWER) == 1) {
        box(boss, kTxtSchutzEnde, 0, kIconSchutz, nullptr, {io_Geb(target)});
        box(owner, kTxtSchutzEnde, 0, kIconSchutz, nullptr, {io_Geb(target)});
      }
      release(collector, a);
      if (gm_GebaeudeInst* camp = geb_at(a, CAMP)) {
        // A stored room of -1 means the camp's default room.
        const int32_t room = he_GetData32(a, ROOM);
        go(collector, camp->id, room != -1 ? room : default_room(camp), 0, "Schutzgeld");
      }
      later(a, 2);
      return he_SendPhase(a, 255);
    default: later(a, 2); return he_SendPhase(a, 255);
  }
}

void he_AllocSchutzgeldMsg(HE* a) { later(a, 2); }

// Shows the demand in the event bar and waits for the owner's click. It closes without an answer
// when the deadline passes or the demand or its target is gone.
void he_RunSchutzgeldMsg(HE* a) {
  HE* prot = he_FindSerial(he_GetData32(a, he_schutzmsg::SERIAL));
  if (prot && prot->type != HE_SCHUTZGELD) prot = nullptr;
  gm_GebaeudeInst* target = prot ? geb_at(prot, he_schutz::TARGET) : nullptr;
  // The entry is taken off the event bar first, because the action may not be used once it is
  // freed.
  auto leave = [&] {
    he_RemoveFromEventBar(a);
    he_Free(a);
  };
  if (ended(a) || !prot || ended(prot) || !target) return leave();
  if (a->phase == 0) {
    if (a->flags & HE_FLAG_EVENTBAR) he_AddToEventBar(a, 0, 0, kFormSchutzgeld, kIconSchutz);
    he_EventBarSlot* slot = (a->flags & HE_FLAG_EVENTBAR) ? he_EventBarSlotOf(a) : nullptr;
    if (!slot) return he_Free(a);
    d2_Form* f = d2_GetForm(slot->form);
    if (f && f->window_count > 0) {
      // Makes the entry's form the current one, so that the text below is written into it.
      d2_SetForm(slot->form, 0);
      io_Text(io_TextRef(kTxtForderung), {io_Int(slot_of(employer(prot))),
                                         io_Int(std::max(0, he_GetData32(prot, he_schutz::DEMAND))), io_Geb(target)});
    }
    a->start_date = gm_CurrentDate;
    later(a, 3 * 60);
    gm_Hook.snd_QueueSpeech(0, nullptr, "_NACHRICHTEN_HS_34", 0, 0);
    a->phase = 1;
    return;
  }
  // Past the deadline nothing is sent, and the demand keeps its "no answer" value.
  if (gm_CompareDate(&gm_CurrentDate, &a->next_run) > 0) return leave();
  const int32_t id = he_EventBarAnswer(he_EventBarSlotOf(a));
  // Other results, such as no click yet, leave the message open.
  if (id != HE_CLICK_CONFIRM && id != HE_CLICK_CLOSE) return;
  uint8_t data[HE_TYPE_DATA_SIZE];
  std::memcpy(data, prot->data, sizeof data);
  const int32_t answer = id == HE_CLICK_CONFIRM ? 1 : 0;
  // The answer goes into a copy of the type data and is sent with phase 3. The data of the local
  // action is not changed directly.
  std::memcpy(data + he_schutz::ANSWER, &answer, 4);
  // Makes the demand due at once, so the answer is acted on without waiting out the rest of the
  // three hours.
  prot->next_run = gm_CurrentDate;
  const int32_t slot = cm_RequestSetHE(3, prot, data);
  if (deciding(prot)) prot->pending_change = slot;
  leave();
}

// ---- the burglary ----


void he_AllocEinbruch(HE* a) {
  const int32_t target = he_GetData32(a, he_einbruch::TARGET);
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* o = he_OrderAt(rank);
    // One running burglary per target: a second one is freed at the start. Actions with a negative
    // phase do not count.
    if (o != a && o->type == HE_EINBRUCH && o->phase >= 0 && he_GetData32(o, he_einbruch::TARGET) == target)
      return he_Free(a);
  }
  band_start(a);
}

// Phases 0 to 2 bring the band to the door and check for a patrol. From there it goes to 5, the
// break-in, or to 3 and 4, the arrest. Leaving the switch by break sends the band home and ends
// the action; a return means that the phase took care of everything.
void he_RunEinbruch(HE* a) {
  using namespace he_einbruch;
  gm_GebaeudeInst* target = geb_at(a, TARGET);
  gm_GebaeudeInst* base = geb_at(a, BASE);
  gm_Character* boss = operator_of(base);
  gm_Character* victim = operator_of(target);
  switch (a->phase) {
    case 0:
    case 1:
      if (!target) break;
      return band_gather(a, target, "Einbruch");
    case 2:
      if (!target) break;
      if (detected(a, target, kBurglaryRange, employer(a))) return;
      later(a, 15);
      a->phase = 5;
      return;
    case 3:
    case 4:
      if (band_caught(a, target, boss)) return;
      break;
    case 5: {
      if (!target || !base || !boss || !victim) break;
      // The band goes home first; its head count decides how much of the goods is carried off.
      const int n = band_home(a, base, "Einbruch");
      gm_ObjektInst* report = report_of(base, target);
      // Without a spy report the quality counts as almost nothing, so a burglary needs espionage
      // first to have a real chance.
      const float b = std::max(0.001f, report ? float(report->class_data[HE_SPY_QUALITY]) * 0.01f : 0.0f);
      // Report quality in hundredths, less 0.35 percent per point of the target's defence: quality
      // 80 against defence 60 gives 0.80 - 0.21 = 0.59.
      const float chance = b - float(eval_CalcKapazitaet(target, 7, 1)) * 0.01f * 0.35f;
      const bool success = rnd_LocalGetFloat() < chance && he_CheckSchutzgeld(target) == 1;
      // The crime is registered whether the burglary succeeds or fails.
      gs_CheckStraftat(kLawEinbruch, 1, boss, victim->id, target->id);
      if (success) {
        int32_t out[2] = {0, 0};
        eval_CalcBeute(target, out);
        // A random bonus of 0 to 4.9 percent, then a quarter percent per point of the base's
        // capacity. 1000 with a draw of 25 gives about 1025, and capacity 40 makes that about
        // 1127.
        int32_t e = trunc32(float(out[0]) * (float(rnd(50)) * 0.001f + 1.0f));
        e = std::max(0, trunc32(float(e) * (float(eval_CalcKapazitaet(base, 1, 1)) * 0.0025f + 1.0f)));
        std::string text;
        const int32_t money = e;
        cm_RequestTransferGeldUnchecked(boss->id, victim->id, town(), money);
        // Money alone is counted here; the dynasty total and the income below also take in the
        // value of the goods.
        add_class_word(base, GM_GEB_BEUTE, money);
        e = take_loot(money, target, base, n, false, &text, io_TextRef(kTxtKeinLager));
        add_dynasty(boss, GM_DYN_EINBRUCH_SUMME, e);
        add_income(base, e);
        // The heading is put in front afterwards, because take_loot starts the text afresh.
        text = expand(kTxtEinbruchBoss, {io_Id(kTxtWord), io_Int(victim->slot), io_Geb(target)}) + text;
        jump_box(boss, text.c_str(), 1, kIconPerson, target->id, "_NACHRICHTEN_HS_74", {});
        jump_box(victim, kTxtEinbruchOpfer, 0, kIconPerson, target->id, "_NACHRICHTEN_HS_27",
                 {io_Geb(target), io_Int(e)});
      } else {
        jump_box(boss, kTxtEinbruchFehl, 1, kIconPerson, target->id, "_NACHRICHTEN_HS_75",
                 {io_Int(victim->slot), io_Geb(target), io_Id(kTxtWord)});
        box(victim, kTxtEinbruchFehlOpfer, 1, kIconPerson, nullptr, {io_Geb(target)});
      }
      // The report is used up by the attempt, successful or not.
      if (report) cm_RequestDeleteObjekt(base->id, -1, report->id);
      return he_End(a);
    }
    default: break;
  }
  band_home(a, base, "Einbruch");
  he_End(a);
}

// ---- the building espionage ----

void he_AllocGebSpionage(HE* a) { later(a, 0, 1); }

void he_RunGebSpionage(HE* a) {
  using namespace he_einbruch;
  gm_GebaeudeInst* target = geb_at(a, TARGET);
  gm_GebaeudeInst* base = geb_at(a, BASE);
  switch (a->phase) {
    case 0:
      if (!target) break;
      band_out(a, target, "GebSpionage");
      later(a, 10);
      a->phase = 1;
      return;
    case 1: {
      if (!target) break;
      // Here members who have stopped moving no longer hold the band up, even if they are not at
      // the door.
      if (any_away(a, target, true)) return later(a, 5);
      int32_t sum = 0, c = 0;
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* p = member(a, i)) {
          sum += gm_GetTalentInt(p, 2);
          ++c;
        }
      if (c == 0) return he_End(a);
      const int32_t avg = std::max(1, sum / c);
      const int32_t level = eval_GetGebLevel(target);
      // Higher talent and more members shorten the watch, a higher building level lengthens it.
      // Talent 126, level 2 and two members give 2 x 2 x 60 / 2 = 120 minutes; the result is
      // capped at 240.
      const float t = std::min(float(kMaxWatch), 252.0f / float(avg) * float(level) * 60.0f / float(c));
      a->start_date = gm_CurrentDate;
      later(a, int32_t(t));
      a->phase = 2;
      return;
    }
    case 2: {
      if (!base) break;
      int32_t sum = 0, c = 0;
      gm_Character* last = nullptr;
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* p = member(a, i)) {
          sum += gm_GetTalentInt(p, 2);
          ++c;
          last = p;
        }
      // Talents, head count and the last member were read above, because this call empties the
      // participant words.
      band_home(a, base, "GebSpionage");
      if (c == 0) return he_End(a);
      if (!target) break;
      const int32_t avg = std::max(42, sum / c);
      const int32_t level = std::max(1, eval_GetGebLevel(target));
      // A quarter of the band's summed talent, divided by the building's level, plus a draw from
      // -2 to 1. Talent 126, two members and level 2 give 31, so 29 to 32. The report holds it
      // within 2 to 100.
      const int32_t q = int32_t(float(avg * c) * 0.25f / float(level)) + rnd(4) - 2;
      gm_Character* victim = operator_of(target);
      he_SpyReport r{};
      r.date = gm_CurrentDate;
      r.target = target->id;
      // A tenth of the operator's fortune, which is capped first, so the report shows at most
      // about 160000.
      r.wealth = int32_t(float(std::min<int32_t>(victim ? eval_GetVermoegen(victim) : 0, 1600000)) * 0.1f);
      r.goods = goods_value(target);
      r.defence = uint8_t(eval_CalcKapazitaet(target, 7, 1) & 0xff);
      r.quality = uint8_t(std::clamp(q, 2, 100));
      cm_RequestHandelsroute(base->id, &r);
      jump_box(operator_of(base), kTxtSpionage, 1, kIconPerson, base->id, "_NACHRICHTEN_HS_78",
               {io_Int(slot_of(last)), io_Int(slot_of(victim)), io_Geb(target)});
      return he_Free(a);
    }
    default: break;
  }
  band_home(a, base, "GebSpionage");
  he_End(a);
}

// ---- the raid ----

void he_AllocRaubzug(HE* a) { band_start(a); }

// Runs through the same phases and data offsets as the burglary, but needs no spy report and makes
// no draw for success. In phase 5 the outcome hangs on the base and on he_CheckSchutzgeld.
void he_RunRaubzug(HE* a) {
  using namespace he_einbruch;
  gm_GebaeudeInst* target = geb_at(a, TARGET);
  gm_GebaeudeInst* base = geb_at(a, BASE);
  gm_Character* organizer = employer(a);
  gm_Character* victim = operator_of(target);
  switch (a->phase) {
    case 0:
    case 1:
      if (!target) break;
      return band_gather(a, target, "Raubzug");
    case 2:
      if (!target) break;
      if (detected(a, target, kRaidRange, organizer)) return;
      // The members go into the building and make a random gesture each; the loot is settled 15
      // minutes later.
      for (int i = 0; i < HE_PARTICIPANTS; ++i)
        if (gm_Character* p = member(a, i)) {
          go(p, target->id, -1, 0, "Raubzug");
          cm_RequestChrAnimation(p->id, kRaidGestures[rnd(3)], 1);
        }
      later(a, 15);
      a->phase = 5;
      return;
    case 3:
    case 4:
      if (band_caught(a, target, organizer)) return;
      break;
    case 5: {
      if (!target || !organizer) break;
      int n = 0;
      if (base) {
        n = band_home(a, base, "Raubzug");
        gs_CheckStraftat(kLawEinbruch, 1, organizer, id_of(victim), target->id);
      }
      // The band may already be on its way home here. The second band_home after the switch then
      // finds empty words and does nothing twice.
      if (!base || he_CheckSchutzgeld(target) == 0) {
        jump_box(organizer, kTxtEinbruchFehl, 1, kIconPerson, target->id, "",
                 {io_Int(slot_of(victim)), io_Geb(target), io_Id(kTxtWord)});
        box(victim, kTxtEinbruchFehlOpfer, 1, kIconPerson, nullptr, {io_Geb(target)});
        break;
      }
      int32_t out[2] = {0, 0};
      eval_CalcBeute(target, out);
      // A raid takes 35 percent of the money the loot calculation gives: 1000 becomes 350.
      const int32_t money = std::max(0, int32_t(float(out[0]) * 0.35f));
      std::string text;
      if (victim) cm_RequestTransferGeld(organizer->id, victim->id, town(), money);
      add_class_word(base, GM_GEB_BEUTE, money);
      // Unlike the burglary, the raid lets the goods 449 to 455 be taken as well.
      const int32_t e = take_loot(money, target, base, n, true, &text, io_TextRef(kKeinLager));
      add_dynasty(organizer, GM_DYN_EINBRUCH_SUMME, e);
      text = expand(kTxtRaubBoss, {io_Int(slot_of(victim)), io_Geb(target)}) + text;
      jump_box(organizer, text.c_str(), 1, kIconPerson, target->id, "", {});
      box(victim, kTxtRaubOpfer, 0, kIconPerson, nullptr, {io_Geb(target), io_Int(e)});
      return he_Free(a);
    }
    default: break;
  }
  band_home(a, base, "Raubzug");
  he_End(a);
}

// ---- request helpers ----

namespace {

// Fills the band's words from the list up to n and most. The remaining words become -1, which
// member reads as nobody; a null list gives an empty band.
HE_request band_request(uint8_t type, int32_t person, int32_t owner, const int32_t* band, int n, int most) {
  HE_request r = he_NewRequest(type, person, HE_FLAG_RESTRICTED);
  r.owner = owner;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) r.participant[i] = band && i < n && i < most ? band[i] : -1;
  return r;
}
// Copies the bytes, since the type data is a byte field and the offset is not a typed member.
void put(HE_request& r, int32_t offset, int32_t v) { std::memcpy(r.data + offset, &v, 4); }

} // namespace

// Gives the request's slot, or -1 when the den or a person to answer for it is missing. The den's
// operator is preferred, then its owner.
int32_t he_RequestTaschendieb(int32_t den_id, const int32_t* thieves, int n) {
  gm_GebaeudeInst* den = geb_of(den_id);
  gm_Character* boss = operator_of(den);
  if (!boss) boss = owner_of(den);
  if (!den || !boss) return -1;
  HE_request r = band_request(HE_TASCHENDIEB, boss->id, den->id, thieves, n, he_tasche::THIEVES);
  put(r, he_tasche::BOSS, boss->id);
  return cm_RequestAllocHE(&r);
}

// The action starts with the deciding flag, which the run tests before it draws or sends a
// command. The camp and room are not checked here; they are looked up when the collector goes
// back.
int32_t he_RequestSchutzgeld(int32_t boss, int32_t collector, int32_t target, int32_t camp, int32_t room) {
  if (!living(boss) || !living(collector) || !geb_of(target)) return -1;
  HE_request r = he_NewRequest(HE_SCHUTZGELD, boss, HE_FLAG_DECIDING);
  r.owner = camp;
  for (int32_t& p : r.participant) p = -1;
  put(r, he_schutz::COLLECTOR, collector);
  put(r, he_schutz::TARGET, target);
  put(r, he_schutz::ANSWER, -1);
  put(r, he_schutz::CAMP, camp);
  put(r, he_schutz::ROOM, room);
  return cm_RequestAllocHE(&r);
}

// The den is not checked here. If it cannot be found later, phase 5 breaks off without loot.
int32_t he_RequestEinbruch(int32_t organizer, int32_t target, int32_t den, const int32_t* band, int n) {
  if (!living(organizer) || !geb_of(target)) return -1;
  HE_request r = band_request(HE_EINBRUCH, organizer, -1, band, n, HE_PARTICIPANTS);
  put(r, he_einbruch::TARGET, target);
  put(r, he_einbruch::BASE, den);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestGebSpionage(int32_t organizer, int32_t target, int32_t den, const int32_t* band, int n) {
  if (!living(organizer) || !geb_of(target)) return -1;
  HE_request r = band_request(HE_GEB_SPIONAGE, organizer, -1, band, n, HE_PARTICIPANTS);
  put(r, he_einbruch::TARGET, target);
  put(r, he_einbruch::BASE, den);
  return cm_RequestAllocHE(&r);
}

// Organizer and target must exist for the request to be sent. The camp is looked up again on each
// run, and without it the raid fails.
int32_t he_RequestRaubzug(int32_t organizer, int32_t target, int32_t camp, const int32_t* band, int n) {
  if (!living(organizer) || !geb_of(target)) return -1;
  HE_request r = band_request(HE_RAUBZUG, organizer, -1, band, n, HE_PARTICIPANTS);
  put(r, he_einbruch::TARGET, target);
  put(r, he_einbruch::BASE, camp);
  return cm_RequestAllocHE(&r);
}
