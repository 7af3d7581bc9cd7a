// The round's accounts: taxes by laws 8 to 12 into the treasury, the housing charge of law 5
// with the removal of the destitute, office salaries scaled by law 14, the wealth trend, the
// religion law and a church service's collection. The deciding machine requests every
// change as commands; the others only move the tax history and book it from the same state.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/gs.h"
#include "town/stadt_abrechnung.h"
#include "town/town_services.h"

// Settles a round's money person by person, in separate passes for taxes, housing charge,
// salaries, wealth trend, religion and collection. Each tax goes through one_tax, which fills a
// receipt and, depending on the flags, requests the payment, books it into the history, or both;
// without flags it is a mere preview. The passes read the state directly but send most changes as
// requests, counted in g_geld_ops so that long passes pause. stadt_RundenAbrechnung clears
// stadt_LetzteAbrechnung, so it has to run before stadt_Wohnabgabe and stadt_ZahleGehaelter, which
// add their figures to it.
stadt_Abrechnung stadt_LetzteAbrechnung = {};

namespace {

constexpr int kSchatz = 277;
constexpr int32_t kTextPfaendung = 7337;
constexpr int32_t kIcon = 1412;

// Money requests of the running pass; past 64 the stream is served and the pass pauses.
int32_t g_geld_ops = 0;
void count_op() { ++g_geld_ops; }
void after_person() {
  // Commands are served after each person, but the pause comes only once more than 64 operations
  // have piled up, so short passes run without delay.
  gm_Hook.sv_PollCommands();
  if (g_geld_ops > 64) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g_geld_ops = 0;
  }
}

int32_t trunc32(double v) {
  // Written as a negated comparison so that a NaN also ends here; converting a NaN or a value out
  // of range to an integer would be undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

float getf(const gm_Character* p, size_t offset) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + offset, 4);
  return v;
}
uint8_t get8(const gm_Character* p, size_t offset) { return reinterpret_cast<const uint8_t*>(p)[offset]; }

// A slot beyond the table and an unoccupied entry both give null, so callers need only one test.
gm_Character* person_at(uint16_t slot) {
  if (slot >= GM_MAX_CHARACTERS) return nullptr;
  gm_Character* p = &gm_Characters[slot];
  return p->slot == GM_SLOT_NONE ? nullptr : p;
}

// The first free receipt entry, -1 when full.
int free_entry(const stadt_SteuerBeleg* b) {
  // Kind 0 marks a free entry, so a receipt must be zeroed before its first tax, as
  // stadt_CalcSteuern does.
  for (int i = 0; i < STADT_BELEG_POSTEN; ++i)
    if (b->art[i] == 0) return i;
  return -1;
}

// The tax kinds' rows of the history, by kind 1 to 5.
int32_t& history(uint8_t kind) { return stadt_State.steuern[kind - 1][16]; }

enum Payee { kTreasury, kNobody };

// One tax: amount = trunc(max(0, v x 0.01 x base)); nothing for a base of 0 or less.
int one_tax(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags, int law, uint8_t kind, int32_t base, Payee payee) {
  gm_Character* p = person_at(slot);
  if (!p || !b) return 0;
  // Nothing to tax counts as success and leaves no entry; 0 is returned only for a missing person
  // or receipt or for a full receipt.
  if (base <= 0) return 1;
  int e = free_entry(b);
  if (e < 0) return 0;
  int32_t v = gs_GesetzWert(law);
  // A law value of 12 on a base of 2555 gives 306.6, cut to 306. A negative law value yields 0,
  // not a payment to the person.
  int32_t amount = trunc32(std::max(0.0, double(v) * 0.01 * double(base)));
  b->art[e] = kind;
  b->betrag[e] = amount;
  b->satz[e] = v;
  // The receipt is complete before the treasury is looked up, so a preview works without a town
  // hall.
  gm_ObjektInst* schatz = (flags & (STADT_ZAHLEN | STADT_BUCHEN)) ? stadt_GetSchatz() : nullptr;
  if (!schatz) return 1; // no town hall or treasury: nothing requested, nothing booked
  if (flags & STADT_ZAHLEN) {
    // Only kind 3 is checked against the person's money. If it falls short, property is seized for
    // the treasury and the person is told; the other kinds are transferred without such a test.
    if (kind == 3 && eval_GetCharGeld(p) < amount) {
      gm_Hook.ob_Pfaenden(p, schatz->id, amount, sv_CurrentStadt, nullptr, 0);
      he_MessageBox(p->id, p->id, kTextPfaendung, 1, kIcon, "_NACHRICHTEN_HS_69", {io_Int(amount)});
    } else {
      uint8_t town = kind == 3 ? uint8_t(sv_CurrentStadt) : 0;
      cm_RequestTransferGeldUnchecked(payee == kTreasury ? schatz->id : -1, p->id, town, amount);
    }
    count_op();
  }
  if (flags & STADT_BUCHEN) {
    // Booked whether or not the money had a receiver, so the tax of law 10 also appears in the
    // history.
    history(kind) += amount;
    stadt_LetzteAbrechnung.steuern += amount;
    // The base of law 12 is used up once it is booked; otherwise the next round would tax it
    // again.
    if (kind == 3) p->aktion[GM_AKTION_STEUER_C] = 0;
  }
  return 1;
}

// The law-14 factor of salaries, by its value 0 to 4.
double gehalt_faktor() {
  static constexpr double kFaktor[5] = {1.1, 1.05, 1.0, 0.95, 0.9};
  int32_t v = gs_GesetzWert(14);
  // Value 0 pays 10 % more and value 4 pays 10 % less; a value outside the table counts as the
  // neutral 2.
  return kFaktor[v >= 0 && v <= 4 ? v : 2];
}

int32_t gehalt(uint8_t type) {
  amt_AmtTyp t;
  if (type == 0 || !amt_GetAmtTyp(type, &t)) return 0;
  // An office with a salary of 2 under law 14 at value 1 yields 2 x 3200 x 1.05 = 6720.
  return trunc32(double(t.gehalt) * 100.0 * 32.0 * gehalt_faktor());
}

// The richest person, remembered for one round. The wealth of 3200 is what callers get when nobody
// is found, so those who divide by it still have a usable figure.
struct Reichster {
  uint16_t slot = GM_SLOT_NONE;
  int32_t round = -1;
  int32_t wealth = 3200;
  bool found = false;
};
Reichster g_reichster;

bool lebt(const gm_Character& c) { return c.slot != GM_SLOT_NONE && c.kind < 10 && c.active; }

} // namespace

gm_ObjektInst* stadt_GetSchatz() {
  gm_GebaeudeInst* rathaus = eval_FindSonderGeb(1);
  return rathaus ? gm_FindFirstObjekt(gm_FirstObjekt(rathaus), 2, GM_OQ_PROT, kSchatz, GM_OQ_RECURSE) : nullptr;
}

int stadt_SteuerGesetz8(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags) {
  gm_Character* p = person_at(slot);
  return p ? one_tax(slot, b, flags, 8, 1, p->aktion[GM_AKTION_EINNAHMEN], kTreasury) : 0;
}
int stadt_SteuerGesetz9(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags) {
  gm_Character* p = person_at(slot);
  return p ? one_tax(slot, b, flags, 9, 2, p->aktion[GM_AKTION_EINNAHMEN], kTreasury) : 0;
}
int stadt_SteuerGesetz10(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags) {
  gm_Character* p = person_at(slot);
  return p ? one_tax(slot, b, flags, 10, 5, p->aktion[GM_AKTION_EINNAHMEN], kNobody) : 0;
}
int stadt_SteuerGesetz11(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags) {
  gm_Character* p = person_at(slot);
  if (!p) return 0;
  // The two bases are added in 64 bits and clamped, because their sum can overflow 32 bits.
  int64_t base = int64_t(p->aktion[GM_AKTION_STEUER_A]) + p->aktion[GM_AKTION_STEUER_B];
  return one_tax(slot, b, flags, 11, 4, int32_t(std::clamp<int64_t>(base, INT32_MIN, INT32_MAX)), kTreasury);
}
int stadt_SteuerGesetz12(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags) {
  gm_Character* p = person_at(slot);
  return p ? one_tax(slot, b, flags, 12, 3, p->aktion[GM_AKTION_STEUER_C], kTreasury) : 0;
}

int stadt_CalcSteuern(uint16_t slot, stadt_SteuerBeleg* b, int32_t flags) {
  if (!b) return 0;
  std::memset(b, 0, sizeof *b);
  gm_Character* p = person_at(slot);
  // Inactive persons and those below the age stored in their own record pay nothing. They return 0
  // with an empty receipt.
  if (!p || !p->active || float(p->age) < getf(p, GM_CHR_PEAK_AGE)) return 0;
  // Income is taxed by law 9 or by law 8, never by both; the person's trade group decides.
  int ok = amt_CheckZunfthaus(gm_GetBerufGruppe(p->beruf)) ? stadt_SteuerGesetz9(slot, b, flags)
                                                            : stadt_SteuerGesetz8(slot, b, flags);
  // A failure stops the remaining taxes, but entries and requests already made stand.
  if (!ok || !stadt_SteuerGesetz10(slot, b, flags)) return 0;
  if (p->aktion[GM_AKTION_STEUER_C] > 0 && !stadt_SteuerGesetz12(slot, b, flags)) return 0;
  return stadt_SteuerGesetz11(slot, b, flags);
}

void stadt_RundenAbrechnung(int32_t flags) {
  // The history moves on whatever the flags are, so every machine that calls this keeps the same
  // columns.
  for (auto& row : stadt_State.steuern) {
    std::memmove(row, row + 1, sizeof row - sizeof row[0]);
    row[16] = 0;
  }
  stadt_LetzteAbrechnung = {};
  bool zahlen = flags & STADT_ZAHLEN;
  g_geld_ops = 0;
  for (uint16_t s = 0; s < GM_MAX_CHARACTERS; ++s) {
    gm_Character* p = person_at(s);
    if (!p) continue;
    stadt_SteuerBeleg b;
    stadt_CalcSteuern(s, &b, flags);
    // The round's counters: cleared by field changes from the deciding machine, so every
    // machine clears them at the same place in the stream.
    if (zahlen && (p->aktion[GM_AKTION_EINNAHMEN] || p->aktion[GM_AKTION_AUSGABEN]) && cm_BeginDeltaPacket(p, p->id)) {
      cm_AddValue(4, 2, int(offsetof(gm_Character, aktion) + 4 * GM_AKTION_AUSGABEN), 0);
      cm_SendValuePacket();
      count_op();
    }
    if (zahlen) after_person();
  }
  if (zahlen && gm_CurrentDate.round % 4 == 0) stadt_ApplyReligionsgesetz();
  if (zahlen) {
    char line[160];
    std::snprintf(line, sizeof line, "round %d: taxes booked %d", int(gm_CurrentDate.round),
                  int(stadt_LetzteAbrechnung.steuern));
    err_Log("stadt", __LINE__, line, ERR_CH_SIM);
  }
}

void stadt_Wohnabgabe() {
  gm_ObjektInst* schatz = stadt_GetSchatz();
  // A higher law 5 makes housing cheaper: value 4 leaves a charge of 10 units of currency,
  // converted for this town.
  int32_t a = gm_Waehrung2Geld(14 - gs_GesetzWert(5), sv_CurrentStadt);
  g_geld_ops = 0;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || c.kind != 0) continue;
    gm_GebaeudeInst* home = gm_GetWohnsitz(&c);
    if (!home) continue;
    int32_t m = eval_GetCharGeld(&c);
    gm_GebaeudeInst* work = gm_GetArbeitsplatz(&c);
    // Removal needs all four: debt, no work, no first relative, and a debt above twice the charge.
    // With a charge of 1000, -2000 may stay and -2001 goes. The 64-bit casts keep negating and
    // doubling from overflowing.
    if (m < 0 && !work && c.verwandte[0] == -1 && -int64_t(m) > 2 * int64_t(a)) {
      cm_RequestRemoveChr(c.id, 1);
      ++stadt_LetzteAbrechnung.entfernt;
      count_op();
      after_person();
      continue;
    }
    // Someone in debt who does have work costs favour between the workplace's operator and that
    // person instead.
    if (m < 0 && work) {
      gm_Character* op = person_at(work->betreiber);
      if (op) {
        cm_RequestChangeGunst(op->id, c.id, -10, 1);
        count_op();
      }
    }
    // Only homes of class 1 are charged, and only when there is a treasury; removals and favour go
    // on without one.
    if (schatz && gm_GebKlasse(home) == 1) {
      cm_RequestTransferGeldUnchecked(schatz->id, c.id, 0, a);
      count_op();
    }
    after_person();
  }
}

int stadt_CalcAmtsGehalt(uint16_t slot, int pay, stadt_AmtsGehalt* out) {
  if (!out) return 0;
  *out = {};
  gm_Character* p = person_at(slot);
  if (!p) return 0;
  // Both offices are entered before the tests, so a caller can read them even when the result is
  // 0.
  out->amt = p->amt;
  out->zunftAmt = ai_ZunftAmt(p);
  if (p->kind >= 10 || !p->active || (out->amt == 0 && out->zunftAmt == 0)) return 0;
  out->gehaltAmt = gehalt(out->amt);
  out->gehaltZunft = gehalt(out->zunftAmt);
  if (!pay) return 1;
  // Salaries name -1 as payer, not the treasury, yet without a treasury none are paid.
  if (!stadt_GetSchatz()) return 0;
  for (int32_t g : {out->gehaltAmt, out->gehaltZunft})
    if (g != 0) {
      cm_RequestTransferGeldUnchecked(p->id, -1, 0, g);
      stadt_LetzteAbrechnung.gehaelter += g;
      count_op();
    }
  amt_AmtTyp t;
  // Persons of kind 3 in a town office get a bonus on top and action points equal to its level. At
  // level 2 the draw is 0 to 3, so the bonus lies between 12800 and 32000. It is not counted in
  // gehaelter.
  if (p->kind == 3 && out->amt != 0 && amt_GetAmtTyp(out->amt, &t)) {
    int32_t l = t.level;
    // A local draw of the deciding machine; the amount travels in the request.
    cm_RequestTransferGeldUnchecked(p->id, -1, 0, 6400 * (l + rnd_LocalGet(uint32_t(l + 2))));
    cm_RequestChangeAP(p->id, l);
    count_op();
  }
  return 1;
}

void stadt_ZahleGehaelter() {
  g_geld_ops = 0;
  // Only the salary total starts afresh; the number of removed persons from stadt_Wohnabgabe must
  // survive for the log line below.
  stadt_LetzteAbrechnung.gehaelter = 0;
  for (uint16_t s = 0; s < GM_MAX_CHARACTERS; ++s) {
    stadt_AmtsGehalt g;
    if (stadt_CalcAmtsGehalt(s, 1, &g)) after_person();
  }
  char line[160];
  std::snprintf(line, sizeof line, "round %d: salaries %d, removed %d", int(gm_CurrentDate.round),
                int(stadt_LetzteAbrechnung.gehaelter), int(stadt_LetzteAbrechnung.entfernt));
  err_Log("stadt", __LINE__, line, ERR_CH_SIM);
}

void stadt_UpdateVermoegensTrend() {
  uint16_t richest;
  int32_t r = 0;
  // Taken once before the loop, so everybody is measured against the same fortune.
  stadt_GetReichster(&richest, &r);
  g_geld_ops = 0;
  for (gm_Character& c : gm_Characters) {
    if (!lebt(c)) continue;
    int32_t v = eval_GetVermoegen(&c);
    int32_t h[4];
    std::memcpy(h, reinterpret_cast<const uint8_t*>(&c) + GM_CHR_WEALTH_HISTORY, sizeof h);
    // The oldest value drops out and the current one joins. Zeros in the history count as not yet
    // filled: 0, 200, 300 and a current 400 give 900 / 3 = 300.
    int64_t sum = int64_t(h[1]) + h[2] + h[3] + v;
    int64_t n = 1 + (h[1] != 0) + (h[2] != 0) + (h[3] != 0);
    int32_t m = int32_t(sum / n);
    int32_t neu[4] = {h[1], h[2], h[3], v};
    if (cm_BeginDeltaPacket(&c, c.id)) {
      cm_AddValueArray(4, 4, int(GM_CHR_WEALTH_HISTORY), neu);
      cm_SendValuePacket();
    }
    double trend = v == 0 ? 1.0 : std::min(double(m) / double(v), 1.0);
    double anteil = r == 0 ? 0.0 : double(v) / double(r);
    // Half comes from the trend, half from the distance to the richest. With a mean of 300, a
    // wealth of 400 and a richest of 800 it is 0.375 + 0.25 = 0.625. The richest has no distance
    // and gets at most 0.5.
    float faktor = float(0.5 * trend + 0.5 * (1.0 - anteil));
    // The command adds, so the difference to the present factor is sent to arrive at the new one.
    cm_RequestAddFloat(c.id, int32_t(GM_CHR_MONEY_FACTOR), faktor - ai_MoneyFactor(&c));
    cm_BeginDesirePacket(&c);
    // The packet moves the desire's first float: it falls by 5 %.
    cm_AddDesireChange(AI_GELD, -0.05f * ai_GetDesire(&c, AI_GELD).rate);
    cm_SendDesirePacket();
    count_op();
    after_person();
  }
}

void stadt_ResetReichster() { g_reichster = {}; }

int stadt_GetReichster(uint16_t* slot, int32_t* wealth) {
  const Reichster& c = g_reichster;
  gm_Character* cached = c.found ? person_at(c.slot) : nullptr;
  // The remembered person holds only within the same round and while still alive and active;
  // otherwise everyone is searched again. Changes of wealth within the round are not noticed
  // unless stadt_ResetReichster is called.
  if (!(cached && lebt(*cached) && c.round == gm_CurrentDate.round)) {
    Reichster neu;
    int32_t best = -100000;
    for (const gm_Character& p : gm_Characters) {
      if (!lebt(p)) continue;
      int32_t w = eval_GetVermoegen(&p);
      // On equal wealth the earlier slot stays. If everyone is at -100000 or below, nobody is
      // found, and the next call searches again.
      if (w > best) {
        best = w;
        neu.slot = p.slot;
        neu.wealth = w;
        neu.found = true;
      }
    }
    neu.round = gm_CurrentDate.round;
    g_reichster = neu;
  }
  if (slot) *slot = g_reichster.found ? g_reichster.slot : GM_SLOT_NONE;
  if (wealth) *wealth = g_reichster.wealth;
  return g_reichster.found ? 1 : 0;
}

void stadt_ApplyReligionsgesetz() {
  if (gm_CurrentDate.round % 4 != 0) return;
  int32_t l2 = gs_GesetzWert(2);
  for (gm_Character& c : gm_Characters) {
    // Leaves kinds 1 to 5 and 9.
    if (c.slot == GM_SLOT_NONE || c.kind < 1 || c.kind > 9 || c.kind == 6 || c.kind == 7 || c.kind == 8) continue;
    uint8_t faith = get8(&c, GM_CHR_FAITH);
    float strength = getf(&c, GM_CHR_FAITH_STRENGTH);
    if (l2 == 2) {
      // Local draws of the deciding machine; the results travel in the requests.
      if (strength < rnd_LocalGetFloat() * 0.2f) {
        // Switches between faiths 0 and 1. Only weak believers, below a random bound of at most
        // 0.2, convert, and their strength then rises by 0.25 to 0.75.
        cm_RequestSetBits(c.id, int32_t(GM_CHR_FAITH), 1, faith == 0 ? 1 : 0, 0xff);
        cm_RequestAddFloat(c.id, int32_t(GM_CHR_FAITH_STRENGTH), rnd_LocalGetFloat() * 0.5f + 0.25f);
        count_op();
      }
    } else if ((l2 == 0 || l2 == 1) && faith != uint8_t(l2)) {
      gm_GebaeudeInst* home = gm_GetWohnsitz(&c);
      // With law 2 at 0 or 1 that value is the permitted faith. Followers of another are checked
      // for an offence and lose 0.1 of strength as long as they have more than that.
      gs_CheckStraftat(2, faith, &c, -1, home ? home->id : -1);
      if (strength > 0.1f) {
        cm_RequestAddFloat(c.id, int32_t(GM_CHR_FAITH_STRENGTH), -0.1f);
        count_op();
      }
    }
    after_person();
  }
}

int stadt_Kollekte(gm_GebaeudeInst* church, stadt_KollekteInfo* info) {
  gm_Character* priest = church ? person_at(church->betreiber) : nullptr;
  if (!priest || !info) return 0;
  int32_t r = 0;
  stadt_GetReichster(nullptr, &r);
  // A capacity of 40 raises the willingness to give by half.
  double e = 1.0 + 0.0125 * double(eval_CalcKapazitaet(church, 9, 1));
  int32_t l2 = gs_GesetzWert(2);
  uint8_t priest_faith = get8(priest, GM_CHR_FAITH);
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind >= 10 || c.kind == 6 || c.kind == 7 || c.kind == 8 || &c == priest) continue;
    double o = double(get8(&c, GM_CHR_PIETY)) * 0.25;
    float change;
    if (get8(&c, GM_CHR_FAITH) == priest_faith) {
      o *= e;
      change = 0.05f;
    } else {
      // Other believers give less readily: factor 0.8 when law 2 is at 2, 0.7 when it favours the
      // priest's faith and 0.6 otherwise.
      o *= e * (l2 == 2 ? 0.8 : l2 == int32_t(priest_faith) ? 0.7 : 0.6);
      change = -0.05f;
    }
    // A willingness of 0.5 gives a chance of one in four; from 2 on the person gives for certain.
    if (double(rnd_LocalGetFloat()) * 2.0 > o) continue;
    double w = double(eval_GetVermoegen(&c));
    // Everyone who gives starts from 160, plus up to 160 by wealth relative to the richest. Half
    // the richest's wealth and a willingness of 0.5 give (80 + 160) x 0.5 = 120. Negative wealth
    // adds nothing.
    int32_t gift = trunc32((std::max(0.0, r != 0 ? w / double(r) * 160.0 : 0.0) + 160.0) * o);
    cm_RequestTransferGeldUnchecked(-1, c.id, uint8_t(sv_CurrentStadt), gift);
    // Count and sum are added to what info already holds, so the caller must set them to 0
    // beforehand.
    ++info->count;
    info->sum += gift;
    float strength = getf(&c, GM_CHR_FAITH_STRENGTH);
    // The margins keep the strength between 0 and 1 after a step of 0.05.
    if (strength > 0.05f && strength < 0.95f) cm_RequestAddFloat(c.id, int32_t(GM_CHR_FAITH_STRENGTH), change);
    if (info->person)
      cm_RequestChangeGunst(info->person->id, c.id, trunc32(gm_CompareTalent(priest, &c, 4) * 10.0 + 1.0), 1);
    count_op();
    after_person();
  }
  return 1;
}
