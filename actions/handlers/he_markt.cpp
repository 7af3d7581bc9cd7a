// The market supervisor (type 59). It works on a copy of each good's record and sends the
// differences, never the record itself: the counters and floats are added on every machine
// as they arrive. Only this machine runs it, so its draws come from the local stream.
// A difference is only as good as the record it is taken from: while the requests of the
// last run have not come back, a run waits (its minutes go to the next one), so no two runs
// send a change from the same record.
#include "actions/handlers/he_markt.h"

#include <algorithm>
#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/clamp.h"
#include "platform/rnd.h"

namespace {

constexpr int kFirstHour = 5, kStartHour = 6, kLastHour = 20;
constexpr int kOutposts = 3;
// The running numbers of the last run's requests (begin inclusive, end exclusive), kept in
// the action's data: it lives on this machine only.
constexpr int32_t kSentBegin = 0, kSentEnd = 4;

// True while a request the last run sent is pending. A range the counter has not reached
// (a game loaded under another count) holds nothing.
bool in_flight(const HE* a) {
  const int32_t begin = he_GetData32(a, kSentBegin), end = he_GetData32(a, kSentEnd);
  const int32_t next = cm_RequestCount + 1;
  if (begin >= end || end > next || int64_t(next) - begin > CM_REQUEST_SLOTS) return false;
  return cm_GetRequestRangeState(begin, end) == 0;
}

float carry(const gm_MarktWare& w) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&w) + HE_MARKT_CARRY, 4);
  return v;
}
void set_carry(gm_MarktWare& w, float v) { std::memcpy(reinterpret_cast<uint8_t*>(&w) + HE_MARKT_CARRY, &v, 4); }

bool rate_good(int prototype) {
  const uint8_t k = gm_ObjKlasse(prototype);
  return k == 23 || k == 37;
}

bool has_market_building() {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == GM_MARKT_KLASSE) return true;
  return false;
}

// A swing: the change applies when a draw lands above the share p (so with probability 1 - p).
// A share without a positive base is taken as 0.
bool swing(float part, float whole) {
  const float p = whole > 0 ? part / whole : 0.0f;
  return rnd_LocalGetFloat() > p;
}

// The band swing of the stock steps: above hi x N the demand falls to the low value, below
// lo x N it jumps to the high one.
void band_swing(float& l, float n, float lo, float hi, float to_low, float to_high) {
  if (l > n * hi) {
    if (swing(n * hi, l)) l = to_low;
  } else if (l < n * lo) {
    if (swing(l, n * lo)) l = to_high;
  }
}

// Due units of a per-hour consumption: the carry grows by c and gives up its whole units.
int32_t take_due(gm_MarktWare& w, float c) {
  float a = carry(w) + c;
  int32_t due = 0;
  if (a >= 1.0f) {
    due = int32_t(a);
    a -= float(due);
  }
  set_carry(w, a);
  return due;
}

void enter(const gm_ObjektInst* store, int16_t ware, int32_t n) {
  if (n > 0) cm_RequestSellObjekt(store->id, -1, ware, n, sv_CurrentStadt, 0);
}
void leave(const gm_ObjektInst* store, int16_t ware, int32_t n) {
  if (n > 0) cm_RequestSellObjekt(-1, store->id, ware, n, sv_CurrentStadt, 0);
}

int32_t stock_of(const gm_ObjektInst* store, const gm_ObjektInst* obj) { return obj ? eval_GetLagerBestand(store, obj) : 0; }

// The price roll and the command of one good of the current town.
void send_current(gm_MarktWare& w, int k) {
  const bool roll = rnd_LocalGet(100) > 10;
  if (roll || gm_CurrentDate.hour == 12) w.preis = gm_CalcMarktPreis(sv_CurrentStadt, k);
  cm_RequestChangeMarktWare(&w, sv_CurrentStadt);
}

void send_outpost(gm_MarktWare& w, int town, int k) {
  if (rnd_LocalGet(100) > 75) w.preis = gm_CalcMarktPreis(town, k);
  cm_RequestChangeMarktWare(&w, uint8_t(town));
}

void rate_step(gm_MarktWare w, int k, float hours) {
  gm_ObjektInst* s = gm_FindMarktstandLager(w.ware);
  if (!s) return;
  const int32_t stock = stock_of(s, gm_FindInTree(gm_Children(s), w.ware));
  const float n = w.referenz;
  float& l = w.normal;
  const float inflow = float(w.bestand) / 14.0f * hours;
  float q = inflow * float(80 + rnd_LocalGet(100)) / 100.0f;
  if (q != 0.0f) q = std::max(q, 1.0f);
  const float r = float(w.bestand);
  if (float(stock) < r * 0.5f) {
    w.produziert = trunc32(float(w.produziert) + q);
    if (l > n * 0.5f) enter(s, w.ware, int32_t(q));
    l += inflow * 0.8f;
  } else if (float(stock) > r * 0.75f) {
    const float o = inflow;
    l -= o * 0.6f;
    l = std::max(l, n * 0.25f);
    l = std::max(l, 1.0f);
    const float m = std::max(o, 1.0f);
    leave(s, w.ware, int32_t(m));
    w.verbraucht = trunc32(float(w.verbraucht) + m);
  }
  band_swing(l, n, 0.4f, 1.5f, n * 0.4f, n * 1.5f);
  send_current(w, k);
}

void consumer_step(gm_MarktWare w, int k, float hours) {
  gm_ObjektInst* s = gm_FindMarktstandLager(w.ware);
  if (!s) return;
  const int32_t stock = stock_of(s, gm_FindInListe(gm_Children(s), w.ware));
  const float n = w.referenz;
  float& l = w.normal;
  const float c = n / 14.0f * hours;
  const int32_t due = take_due(w, c);
  const int32_t amount = std::min(stock, due);
  if (amount > 0) {
    l -= c * 0.6f;
    w.verbraucht = clamp32(int64_t(w.verbraucht) + amount);
    l = std::max(l, 1.0f);
    const int32_t taken = std::max(1, int32_t(float(amount) * 0.33f));
    if (!(main_GameMode & MAIN_MODE_TUTORIAL)) leave(s, w.ware, taken);
  } else {
    l += c * 0.8f;
    if (rnd_LocalGetFloat() < 0.25f) {
      const int32_t more = 1 + rnd_LocalGet(3);
      enter(s, w.ware, more);
      l += float(more) * c * 0.6f;
    }
    l = std::min(l, n * 3.0f);
  }
  const float high = amount == 0 ? n * 1.5f : n * 1.2f;
  const float low = float(amount) > n * 0.5f ? n * 0.4f : n * 0.8f;
  band_swing(l, n, 0.4f, 1.5f, low, high);
  send_current(w, k);
}

void intake_step(gm_ObjektInst* t, gm_MarktWare w, int town, int k, float hours) {
  gm_ObjektInst* obj = gm_FindInListe(gm_Children(t), w.ware);
  if (!obj) return;
  const int32_t stock = stock_of(t, obj);
  const float n = w.referenz;
  float& l = w.normal;
  const float c = n / 14.0f * hours;
  const int32_t due = take_due(w, c);
  int32_t amount = stock;
  if (stock != 0 && stock > due) amount = due;
  if (amount > 0) leave(t, w.ware, std::max(amount, 1));
  if (float(amount) < c) {
    l += (c - float(amount)) * 0.4f;
    l = std::min(l, n * 3.0f);
  } else {
    l -= c * 0.5f;
    l = std::max(l, n * 0.25f);
    l = std::max(l, 1.0f);
  }
  band_swing(l, n, 0.8f, 2.5f, n * 0.8f, n * 2.5f);
  send_outpost(w, town, k);
}

void offer_step(gm_ObjektInst* u, gm_MarktWare w, int town, int k, float hours) {
  gm_ObjektInst* obj = gm_FindInListe(gm_Children(u), w.ware);
  if (!obj) return;
  const float n = w.referenz;
  float& l = w.normal;
  const float c = n / 14.0f * hours;
  const float q = std::max(float(rnd_LocalGet(3)) + c, 1.0f);
  const int32_t f = eval_GetLagerFrei(u, w.ware, int32_t(q));
  if (float(stock_of(u, obj)) < n * 0.5f) {
    enter(u, w.ware, f);
    l += c * 0.5f;
    l = std::min(l, n * 3.0f);
  } else {
    l -= c * 0.1f;
    l = std::max(l, n * 0.25f);
    l = std::max(l, 1.0f);
  }
  send_outpost(w, town, k);
}

void outposts(float hours) {
  for (int t = 1; t <= kOutposts && t < GM_MAX_MAERKTE; ++t) {
    if (!gm_Staedte[t].name[0]) break;
    gm_GebaeudeInst* geb = gm_FindSupervisorGeb(t);
    if (!geb) continue;
    gm_ObjektInst* intake = gm_FindInTree(gm_FirstObjekt(geb), GM_FREMD_LAGER_A);
    gm_ObjektInst* offer = gm_FindInTree(gm_FirstObjekt(geb), GM_FREMD_LAGER_B);
    const gm_MarktWare* goods = gm_Maerkte[t].waren;
    if (intake)
      for (int k = 0; k < GM_MARKT_WAREN; ++k)
        if (goods[k].ware) intake_step(intake, goods[k], t, k, hours);
    if (offer)
      for (int k = 0; k < GM_MARKT_WAREN; ++k)
        if (goods[k].ware) offer_step(offer, goods[k], t, k, hours);
  }
}

} // namespace

void he_AllocMarktSupervisor(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, kFirstHour, 0, 0);
  a->work_date = a->next_run;
  gm_SetTimeOfDay(&a->next_run, kStartHour, 0, 0);
}

void he_RunMarktSupervisor(HE* a) {
  if (!has_market_building()) return he_Free(a);
  const int32_t minutes = gm_DiffMinutes(&a->work_date, &gm_CurrentDate);
  if (gm_CurrentDate.hour > kLastHour) return he_Free(a);
  if (minutes == 0 || in_flight(a)) return;
  a->work_date = gm_CurrentDate;
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    // The player is gone: the town person carries on with the town's economy.
    if (gm_StadtCharacter) he_SetCharacter(a, gm_StadtCharacter->slot);
    a->phase = 0;
    return;
  }
  if (a->phase > 0) return;
  he_SetData32(a, kSentBegin, cm_RequestCount + 1);
  const uint8_t town = sv_CurrentStadt;
  if (gm_StadtCharacter && eval_GetCharWaehrung(gm_StadtCharacter, town) < HE_MARKT_STADTGELD)
    cm_RequestTransferGeld(gm_StadtCharacter->id, -1, town, HE_MARKT_STADTGELD);
  const float hours = float(minutes) / 60.0f;
  if (town < GM_MAX_MAERKTE) {
    const gm_MarktWare* goods = gm_Maerkte[town].waren;
    for (int k = 0; k < GM_MARKT_WAREN; ++k)
      if (goods[k].ware && goods[k].vorraetig && rate_good(goods[k].ware)) rate_step(goods[k], k, hours);
    for (int k = 0; k < GM_MARKT_WAREN; ++k)
      if (goods[k].ware && goods[k].vorraetig && !rate_good(goods[k].ware)) consumer_step(goods[k], k, hours);
  }
  outposts(hours);
  he_SetData32(a, kSentEnd, cm_RequestCount + 1);
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 1, 0, 0);
  a->phase = 0;
}
