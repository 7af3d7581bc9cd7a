// The town's everyday simulations. Accidents at work (102) and the tavern guests (104) live
// once on every machine, restricted to it, and visit only the persons it decides; their draws
// come from this machine's own stream and what they change goes out as commands, so the
// machines need not agree on them. Immigration (109) is decided by the copy of the machine
// that requested it, which sends every phase; the other copies wait for those.
#include "actions/handlers/he_sim_town.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "actions/he_start.h"
#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"
#include "town/stadt.h"
#include "town/town_commands.h"

namespace {

constexpr int32_t kSlots = GM_MAX_CHARACTERS;
constexpr int32_t kSlotsGeb = GM_MAX_GEBAEUDE;
// Accidents: cursor, stride and visits; twelve persons a run.
constexpr int kCursor = 0, kStride = 4, kVisits = 8;
// With a run every 30 minutes from 10:00 to 17:30, one day makes 16 runs and 192 visits.
constexpr int kPerRun = 12;
constexpr int kUnfallArt = 2; // the workplace's slot kind that keeps its workers safe
constexpr int32_t kTxtUnfall = 6075, kTxtUnfallHeim = 6076, kTxtUnfallTod = 6077;
constexpr int32_t kIconUnfall = 1413;
// Tavern guests: the batch's first slot; a word cleared each evening.
constexpr int kBatch = 0, kEvening = 4;
// Each evening the person table is worked in two halves, a quarter of an hour apart.
constexpr int32_t kHalf = kSlots / 2;
// Immigration: the count, the threshold P and its step, the pending creation.
constexpr int kCount = 0, kThreshold = 4, kStep = 8, kCreation = 12;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }


// Counts from the present date, not from the old next_run, so an action that ran late does not
// carry its delay along.
void from_clock(HE* a, int32_t h, int32_t m, int32_t s) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, h, m, s);
}

// A round is one day here. The seconds are kept as they are.
void next_day_at(gm_Date* d, int32_t hour, int32_t minute) {
  d->round += 1;
  gm_SetTimeOfDay(d, hour, minute, d->second);
}

// The building a person's figure stands in: -1 outside, -2 without a figure.
int32_t figure_building(const gm_Character& c) {
  ch_Character* f = gm_GetCharFigur(&c);
  if (!f) return -2;
  int32_t scene = -1, building = -1, room = -1;
  d3_Hook.ch_GetLocation(f, &scene, &building, &room);
  return building;
}

// A free entry of the person table carries the sentinel in its own slot field.
bool used(const gm_Character& c) { return c.slot != GM_SLOT_NONE; }

void log_line(const char* text) { err_Log("he_sim_town", __LINE__, text, ERR_CH_SIM); }

// ---- taverns ----

struct Taverne {
  gm_GebaeudeInst* geb;
  // Null when the tavern has no storage object. Both stocks are then -1 and nothing can be sold.
  gm_ObjektInst* store;
  int32_t stock[2]; // units of 377 and 378 left this batch, -1 none
};

// Looks only at the direct children of the storage. No storage and no such good both give -1,
// which the callers treat like an empty stock.
int32_t stock_of(gm_ObjektInst* store, int prototype) {
  gm_ObjektInst* o = store ? gm_FindInListe(gm_Children(store), prototype) : nullptr;
  return o ? o->amount : -1;
}

// The array must hold HE_TAVERNEN_MAX entries. Taverns beyond that number are left out and get no
// guests in this run.
int32_t tavern_table(Taverne* out) {
  int32_t n = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, int(HE_KLASSE_TAVERNE)); g && n < HE_TAVERNEN_MAX;
       g = gm_FindNextGebaeude()) {
    gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(g), HE_PROT_LAGER);
    out[n++] = {g, store, {stock_of(store, HE_WARE_WIRTSHAUS_A), stock_of(store, HE_WARE_WIRTSHAUS_B)}};
  }
  return n;
}

// Gives the tavern in which this person's figure stands now, or null. The person must be active,
// of kind 0 and decided by this machine, and the tavern must have an owner.
Taverne* guest_tavern(const gm_Character& c, Taverne* table, int32_t n) {
  if (!used(c) || !c.active || c.kind != 0 || !gm_GetCharFigur(&c) || !ai_IsLocalCharacter(&c)) return nullptr;
  const int32_t here = figure_building(c);
  for (int32_t i = 0; i < n; ++i)
    if (table[i].geb->id == here && table[i].geb->besitzer != GM_SLOT_NONE) return &table[i];
  return nullptr;
}

// Reads a field of the building record by its byte offset; the offsets are the same ones the delta
// packets name.
int32_t rec32(const gm_GebaeudeInst* g, int offset) {
  return gm_GetInt32(reinterpret_cast<const uint8_t*>(g), offset);
}
int16_t rec16(const gm_GebaeudeInst* g, int offset) {
  int16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(g) + offset, 2);
  return v;
}

void add_visitors(const gm_GebaeudeInst* g, int32_t n) {
  if (!cm_BeginDeltaPacket(g, g->id)) return;
  // The packet carries the new sum, not the increase.
  const int16_t visitors = int16_t(rec16(g, kTavFirst) + n);
  cm_AddDelta(2, 1, kTavFirst, &visitors);
  cm_SendDeltaPacket();
}

// One unit leaves the stock however many guests n stands for; n only raises the served counter.
// The group keeps the sale, both transfers and the counters together.
void sell(Taverne& t, const gm_Character& guest, int ware, int32_t price, int32_t n) {
  const gm_GebaeudeInst* g = t.geb;
  const gm_Character* owner = gm_CharacterAt(g->besitzer);
  cm_RequestGroupBegin("SIM_WIRTSHAUS");
  cm_RequestSellObjekt(-1, t.store->id, int16_t(ware), 1, sv_CurrentStadt, 0);
  // The guest's transfer is 65 percent of the price, the owner's is the full price: at 100 that is
  // 65 and 100.
  cm_RequestTransferGeldUnchecked(-1, guest.id, sv_CurrentStadt, int32_t(double(price) * 0.65));
  if (owner) cm_RequestTransferGeldUnchecked(owner->id, -1, sv_CurrentStadt, price);
  if (cm_BeginDeltaPacket(g, g->id)) {
    const int32_t revenue = rec32(g, kTavTotal) + price;
    const int16_t served = int16_t(rec16(g, kTavSecond) + n);
    cm_AddDelta(4, 1, kTavTotal, &revenue);
    cm_AddDelta(2, 1, kTavSecond, &served);
    cm_SendDeltaPacket();
  }
  cm_RequestGroupEnd("SIM_WIRTSHAUS");
  // The sale itself goes out as a command, so the snapshot is counted down here. Later guests of
  // this batch then cannot choose a good that has run out.
  int32_t& left = t.stock[ware == HE_WARE_WIRTSHAUS_A ? 0 : 1];
  if (left > 0) --left;
}

// ---- homes ----

bool has_room(const gm_GebaeudeInst& g) {
  // Prototype 0 marks an unused building slot. Only dwellings with fewer residents than the first
  // capacity word pass.
  if (g.prototype == 0 || gm_GebKlasse(&g) != GM_DWELLING_KLASSE) return false;
  uint16_t cap[STADT_KAPAZITAET_WERTE] = {};
  if (!stadt_GetGebKapazitaet(g.prototype, cap)) return false;
  return gm_GetBewohner(&g) < cap[0];
}

// When no dwelling has room nothing is requested, and the person stays homeless until housing()
// happens to pick them.
void house(const gm_Character& p) {
  if (gm_GebaeudeInst* home = he_FindFreeWohnung()) cm_RequestSetWohnsitz(p.id, home->id);
}

// The first used slot from a random one on (wrapping) that passes the test.
template <typename F>
gm_Character* person_from_random(F test) {
  // Only the start is random. A person behind a long run of unsuitable slots is therefore picked
  // more often than others.
  const int32_t start = rnd_LocalGet(uint32_t(kSlots));
  for (int32_t i = 0; i < kSlots; ++i) {
    gm_Character& c = gm_Characters[(start + i) % kSlots];
    if (used(c) && test(c)) return &c;
  }
  return nullptr;
}

} // namespace

// ---- accidents ----

bool he_SimUnfallCanHappen(const gm_Character* p) {
  // The figure must stand inside the very building the person works in, so somebody at home or on
  // the way is spared.
  if (!p || !used(*p) || !p->active || p->kind != 0) return false;
  const gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
  if (!work || work->besitzer == GM_SLOT_NONE || figure_building(*p) != work->id) return false;
  return ai_IsLocalWorker(p) != 0;
}

// Returns the damage, 0 for no accident. Capacity 0 gives a 25 percent chance and 50 to 560
// damage; capacity 80 makes k 1.0, so 5 percent and 50 to 305. From capacity 100 on the chance is
// 0.
int32_t he_SimUnfallDraw(const gm_GebaeudeInst* work) {
  const float e = rnd_LocalGetFloat() * 100.0f;
  const float k = float(eval_CalcKapazitaet(work, kUnfallArt, 1)) * 0.0125f;
  if (!(25.0f - 20.0f * k > e)) return 0;
  float s = 2.0f - k;
  // The limits keep the conversion to an unsigned range from meeting a negative or oversized
  // value.
  if (s < 0.0f) s = 0.0f;
  if (s > 2.0f) s = 2.0f;
  return rnd_LocalGet(uint32_t(s * 255.0f + 1.0f)) + 50;
}

// Supplies the accident's own texts and icon; he_HurtStep does the work with the vitality that is
// left.
void he_SimUnfallHurt(HE* a, gm_Character* victim, gm_Character* owner, gm_GebaeudeInst* work, float vitality,
                      bool suppress) {
  static const he_HurtTexts kTexts{kTxtUnfall, kTxtUnfallHeim, kTxtUnfallTod, "_NACHRICHTEN_HS_61",
                                   "_NACHRICHTEN_HS_61", "_NACHRICHTEN_HS_62", kIconUnfall, -1, true};
  he_HurtStep(a, victim, owner, work, vitality, kTexts, suppress);
}

// The zero stride is outside the valid range on purpose: it makes the first run draw a random
// stride and starting person.
void he_AllocSimUnfall(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, 10, 0, 0);
  he_SetData32(a, kCursor, 0);
  he_SetData32(a, kStride, 0);
  he_SetData32(a, kVisits, 0);
}

void RunSimUnfall(HE* a) {
  if (a->phase == HE_PHASE_GONE) {
    he_Free(a);
    return;
  }
  if (a->phase != 0) return;
  int32_t cursor = he_CheckedIndex(he_GetData32(a, kCursor), kSlots);
  int32_t stride = he_GetData32(a, kStride);
  int32_t visits = he_GetData32(a, kVisits);
  // The words are checked at each run because cursor indexes the person table directly. One bad
  // value starts a new sweep.
  if (stride <= 0 || stride >= kSlots || cursor < 0 || visits < 0 || visits >= kSlots) {
    // The sweep meets all persons only if the stride shares no factor with the size of the table.
    stride = HE_ILLNESS_STRIDES[rnd_LocalGet(16)];
    cursor = rnd_LocalGet(uint32_t(kSlots));
    visits = 0;
  }
  int32_t hurt = 0;
  // The end of the sweep is tested only after a full dozen. When the table size is no multiple of
  // twelve, the last run visits some persons twice.
  for (int i = 0; i < kPerRun; ++i) {
    gm_Character* p = &gm_Characters[cursor];
    if (he_SimUnfallCanHappen(p)) {
      gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
      const int32_t damage = he_SimUnfallDraw(work);
      if (damage > 0) {
        cm_RequestGroupBegin("SIM_UNFALL");
        // The vitality is lowered first, because he_SimUnfallHurt needs what is left of it. Both
        // belong to one command group.
        const float left = ew_ChangeVitalitaet(p->slot, -float(damage));
        he_SimUnfallHurt(a, p, gm_CharacterAt(work->besitzer), work, left, false);
        cm_RequestGroupEnd("SIM_UNFALL");
        char line[96];
        std::snprintf(line, sizeof line, "accident: person %d at building %d damage %d vitality %.0f", int(p->id),
                      int(work->id), int(damage), double(left));
        log_line(line);
        ++hurt;
      }
    }
    cursor = (cursor + stride) % kSlots;
    ++visits;
  }
  char line[80];
  std::snprintf(line, sizeof line, "accident sweep: %d visited, %d hurt", int(visits), int(hurt));
  log_line(line);
  if (visits < kSlots) {
    gm_AddTime(&a->next_run, 0, 30, 0);
    if (a->next_run.hour >= 18) next_day_at(&a->next_run, 10, 0);
  } else {
    // A finished sweep clears its words; the zero stride then draws a new order the next morning.
    cursor = stride = visits = 0;
    next_day_at(&a->next_run, 10, 0);
    a->next_run.second = 0;
  }
  he_SetData32(a, kCursor, cursor);
  he_SetData32(a, kStride, stride);
  he_SetData32(a, kVisits, visits);
}

// ---- tavern guests ----

int32_t he_SimWirtshausWahl(int32_t money, int32_t p377, int32_t p378, bool has377, bool has378) {
  const int32_t larger = p377 > p378 ? p377 : p378;
  // With both goods in stock, 65 percent of the dearer price is enough: at prices 100 and 120 a
  // guest needs more than 78. With one good in stock its full price must be exceeded.
  if (double(money) > 0.65 * double(larger) && has377 && has378)
    return rnd_LocalGet(2) == 1 ? HE_WARE_WIRTSHAUS_A : HE_WARE_WIRTSHAUS_B;
  if (money > p377 && has377) return HE_WARE_WIRTSHAUS_A;
  if (money > p378 && has378) return HE_WARE_WIRTSHAUS_B;
  // Reached with money for both only when neither is in stock. Such guests still count as
  // visitors.
  if (money > p378 && money > p377) return 0;
  return -1;
}

void he_AllocSimWirtshaus(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, 22, 30, 0);
  he_SetData32(a, kBatch, 0);
  he_SetData32(a, kEvening, 0);
}

void he_RunSimWirtshaus(HE* a) {
  if (a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  Taverne table[HE_TAVERNEN_MAX];
  const int32_t n = tavern_table(table);
  if (a->phase != 0) return;
  int32_t batch = he_GetData32(a, kBatch);
  // Any other value would let the loop run past the end of the person table.
  if (batch != 0 && batch != kHalf) batch = 0;
  int32_t sales = 0, visits = 0;
  for (int32_t i = batch; i < batch + kHalf; ++i) {
    const gm_Character& c = gm_Characters[i];
    Taverne* t = guest_tavern(c, table, n);
    if (!t) continue;
    // The tavern asks one and a half times the market price, cut to a whole number: 41 becomes 61.
    const int32_t p377 = int32_t(eval_GetMarktPreis(HE_WARE_WIRTSHAUS_A, sv_CurrentStadt) * 1.5);
    const int32_t p378 = int32_t(eval_GetMarktPreis(HE_WARE_WIRTSHAUS_B, sv_CurrentStadt) * 1.5);
    // One person stands for a party of 3 to 6 guests in the tavern's counters.
    const int32_t guests = 3 + rnd_LocalGet(4);
    const int32_t money = eval_GetCharGeld(&c);
    const bool has[2] = {t->store && t->stock[0] > 0, t->store && t->stock[1] > 0};
    const int32_t ware = he_SimWirtshausWahl(money, p377, p378, has[0], has[1]);
    // Someone who can afford nothing leaves no trace; a choice of 0 goes on and is counted as a
    // visit.
    if (ware < 0) continue;
    if (ware > 0) {
      sell(*t, c, ware, ware == HE_WARE_WIRTSHAUS_A ? p377 : p378, guests);
      ++sales;
    }
    add_visitors(t->geb, guests);
    ++visits;
  }
  char line[80];
  std::snprintf(line, sizeof line, "tavern guests: %d taverns, slots %d to %d, guests %d, sales %d", int(n),
                int(batch), int(batch + kHalf - 1), int(visits), int(sales));
  log_line(line);
  batch += kHalf;
  if (batch < kSlots) {
    // The second half follows at 22:45. After it the action waits for the next evening and begins
    // with the first half again.
    gm_AddTime(&a->next_run, 0, 15, 0);
  } else {
    batch = 0;
    he_SetData32(a, kEvening, 0);
    next_day_at(&a->next_run, 22, 30);
  }
  he_SetData32(a, kBatch, batch);
}

// ---- immigration ----

gm_GebaeudeInst* he_FindFreeWohnung() {
  if (!lpGebaeudeINST) return nullptr;
  const int32_t start = rnd_LocalGet(uint32_t(kSlotsGeb));
  for (int32_t i = 0; i < kSlotsGeb; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[(start + i) % kSlotsGeb];
    if (has_room(g)) return &g;
  }
  return nullptr;
}

void he_AllocSimEinwanderung(HE* a) {
  // The other copies stay as they are and receive their phases from the deciding one.
  if (!deciding(a)) return;
  a->next_run = gm_CurrentDate;
  he_SetData32(a, kCount, 0);
  he_SetDataFloat(a, kThreshold, 0.0f);
  he_SetData32(a, kCreation, -1);
  he_SendPhase(a, 0);
}

namespace {

// Compares residents with housing and picks the next phase: arrivals below 10 percent homeless,
// departures above 30, housing rounds in between. It also sets the threshold a random number must
// exceed, and the amount by which that falls in each hour without an event.
void assess(HE* a) {
  stadt_Zensus z{};
  stadt_GetZensus(&z);
  const float possible = z.moeglicheEinwohner;
  const float homeless = z.obdachlosenQuote;
  gm_AddTime(&a->next_run, 1, 0, 0);
  if (!(possible > 0.0f) || !std::isfinite(possible)) {
    // Nobody could live here: no arrivals nor departures, only the housing rounds.
    gm_SetTimeOfDay(&a->next_run, 15, gm_CurrentDate.minute, gm_CurrentDate.second);
    // Adding the hour may have crossed midnight, so the round is set back to today.
    a->next_run.round = gm_CurrentDate.round;
    return he_SendPhase(a, 7);
  }
  // For 200 places, 150 persons, no earlier event and a town index of 1.0, f is 0.25, the
  // threshold 0.75 and the step 0.25 / 2 = 0.125. An arrival then needs a draw above 0.75, an hour
  // later one above 0.625.
  const float f = (possible - float(z.personen)) / possible;
  float p = 1.0f - f;
  const int32_t count = he_GetData32(a, kCount); // a peer's word: never below 0
  // Each arrival or departure of the day makes the step smaller, so further ones come more slowly.
  float step = f / float((count > 0 ? count : 0) + 2);
  uint8_t phase;
  if (double(homeless) < 0.1) {
    p = (2.0f - z.stadtIndex) * p;
    phase = 2;
  } else if (double(homeless) > 0.3) {
    p = std::fabs((1.0f + z.stadtIndex) * p);
    // In an overfull town f is negative. Without the absolute value no_event would raise the
    // threshold hour by hour, and departures would become less likely instead of more.
    step = std::fabs(step);
    phase = 6;
  } else {
    a->next_run.round = gm_CurrentDate.round;
    gm_SetTimeOfDay(&a->next_run, 15, gm_CurrentDate.minute, gm_CurrentDate.second);
    phase = 7;
  }
  he_SetDataFloat(a, kThreshold, p);
  he_SetDataFloat(a, kStep, step);
  he_SendPhase(a, phase);
}

// The threshold falls by its step after an hour without an event.
void no_event(HE* a, uint8_t phase) {
  he_SetDataFloat(a, kThreshold, he_GetDataFloat(a, kThreshold) - he_GetDataFloat(a, kStep));
  from_clock(a, 1, 0, 0);
  he_SendPhase(a, phase);
}

void arrivals(HE* a) {
  // From 20:00 on nobody arrives any more, and the action goes over to the housing rounds a minute
  // later.
  if (gm_CurrentDate.hour >= 20) {
    from_clock(a, 0, 1, 0);
    return he_SendPhase(a, 7);
  }
  if (!(rnd_LocalGetFloat() > he_GetDataFloat(a, kThreshold))) return no_event(a, 2);
  // Newcomers are 15 to 26 years old.
  const uint16_t age = uint16_t(15 + rnd_LocalGet(12));
  // The person does not exist yet when the request returns. Its number is kept in the record, and
  // settle() asks for the outcome from the next second on.
  he_SetData32(a, kCreation, cm_RequestCreateChr(255, -1, -1, age, -1, 0, 0, 2));
  from_clock(a, 0, 0, 1);
  he_SendPhase(a, 3);
}

// Completes an arrival: waits for the creation, then gives the new person a home, money, kind and
// faith.
void settle(HE* a) {
  const int32_t request = he_GetData32(a, kCreation);
  const int32_t state = request >= 0 ? cm_GetRequestState(request) : CM_STATE_FAILED;
  if (state == CM_STATE_PENDING) {
    // While the request is pending the phase stays 3 and nothing is sent; the question is repeated
    // a second later.
    from_clock(a, 0, 0, 1);
    return;
  }
  const uint32_t made = state == CM_STATE_DONE ? cm_GetRequestResult(request) : 0;
  // The result is the slot plus one, so that 0 can mean no person: a result of 8 stands for slot
  // 7.
  gm_Character* p = made ? gm_CharacterAt(uint16_t(made - 1)) : nullptr;
  he_SetData32(a, kCreation, -1);
  if (!p) {
    gm_AddTime(&a->next_run, 1, 0, 0);
    return he_SendPhase(a, 6);
  }
  house(*p);
  // The starting money lies between 1632 and 3200, in steps of 32.
  cm_RequestTransferGeldUnchecked(p->id, -1, sv_CurrentStadt, 1632 + 32 * rnd_LocalGet(50));
  if (cm_BeginDeltaPacket(p, p->id)) {
    // Kind 0 is the kind that accidents, tavern visits and departures look for.
    const uint8_t kind = 0, faith = uint8_t(rnd_LocalGet(2));
    cm_AddDelta(1, 1, int(offsetof(gm_Character, kind)), &kind);
    cm_AddDelta(1, 1, int(GM_CHR_FAITH), &faith);
    cm_SendDeltaPacket();
  }
  char line[64];
  std::snprintf(line, sizeof line, "immigration: person %d arrives", int(p->id));
  log_line(line);
  from_clock(a, 1, 0, 0);
  he_SetData32(a, kCount, he_GetData32(a, kCount) + 1);
  he_SendPhase(a, 1);
}

// Mirrors arrivals() with the same threshold test, but removes a person of kind 0 who has no
// workplace. When there is none, the count stays and the town is still assessed again half an hour
// later.
void departures(HE* a) {
  if (gm_CurrentDate.hour >= 20) {
    from_clock(a, 0, 1, 0);
    return he_SendPhase(a, 7);
  }
  if (!(rnd_LocalGetFloat() > he_GetDataFloat(a, kThreshold))) return no_event(a, 6);
  gm_Character* p = person_from_random(
      [](const gm_Character& c) { return c.active && c.kind == 0 && !gm_GetArbeitsplatz(&c); });
  if (p) {
    cm_RequestRemoveChr(p->id, 1);
    he_SetData32(a, kCount, he_GetData32(a, kCount) + 1);
    char line[64];
    std::snprintf(line, sizeof line, "immigration: person %d leaves", int(p->id));
    log_line(line);
  }
  he_SetData32(a, kCreation, -1);
  from_clock(a, 0, 30, 0);
  he_SendPhase(a, 1);
}

// Each round tries to house one homeless person of kind 0 or 1, then chooses by the time of the
// next run.
void housing(HE* a) {
  gm_Character* p = person_from_random(
      [](const gm_Character& c) { return c.active && (c.kind == 0 || c.kind == 1) && !gm_GetWohnsitz(&c); });
  if (p) house(*p);
  gm_AddTime(&a->next_run, 0, 10, 0);
  // A round at 21:50 gives 22:00 and so moves to 6:00 tomorrow in phase 0. From 15:00 on the
  // rounds repeat every ten minutes; at earlier hours the cycle starts afresh after a minute.
  if (a->next_run.hour >= 22) {
    a->next_run.round = gm_CurrentDate.round + 1;
    gm_SetTimeOfDay(&a->next_run, 6, 0, gm_CurrentDate.second);
    return he_SendPhase(a, 0);
  }
  if (a->next_run.hour >= 15) return he_SendPhase(a, 7);
  from_clock(a, 0, 1, 0);
  he_SendPhase(a, 0);
}

} // namespace

void he_RunSimEinwanderung(HE* a) {
  // Tested before deciding(), so that each machine's copy ends and not just the deciding one.
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_End(a);
    return;
  }
  if (!deciding(a)) return;
  switch (a->phase) {
    // Starts the day: count, threshold and step go back to zero, and the town is assessed five
    // seconds later.
    case 0:
      he_SetDataFloat(a, kStep, 0.0f);
      he_SetDataFloat(a, kThreshold, 0.0f);
      he_SetData32(a, kCount, 0);
      gm_AddTime(&a->next_run, 0, 0, 5);
      return he_SendPhase(a, 1);
    case 1: return assess(a);
    case 2: return arrivals(a);
    case 3: return settle(a);
    case 6: return departures(a);
    case 7: return housing(a);
    default: return;
  }
}
