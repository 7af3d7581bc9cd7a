// Hiring, dismissal, promotion, notice and theft. Hiring, notice and theft live on the
// employer's machine only (restricted): they change shared state by commands and draw from
// this machine's own stream.
#include "actions/handlers/he_personal.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"

namespace {

constexpr int32_t kRequestSlots = 32768;
constexpr int32_t kProfessions = 6;
constexpr int kProtHalle = 253;
constexpr int kProtLager = 42, kProtLager2 = 278;
constexpr int32_t kGoodsLooked = 32;
constexpr int32_t kGunstLimit = -25;
constexpr char kDummy[] = "dummy_EINGANG";
constexpr char kLabel[] = "Entlassen";

// Null gives false, so callers can pass an employer that may be missing.
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// Strictly later: at exactly next_run the action is not due yet.
bool due(const HE* a) { return gm_CompareDate(&gm_CurrentDate, &a->next_run) > 0; }

// Counts from the current date, not from the old next_run, so a late run doesn't shorten the wait
// that follows.
void after(HE* a, int32_t minutes, int32_t seconds) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, minutes, seconds);
}

gm_Character* employer(const HE* a) { return gm_CharacterAt(a->character_slot); }

// Looks the person up anew from the id in the type data. An id that finds nobody and a person
// without a slot both give null, so callers have a single case to test.
gm_Character* person_of(const HE* a, int32_t offset) {
  gm_Character* p = gm_FindCharacter(he_GetData32(a, offset));
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

// Converting a float outside the int32_t range is undefined, so the ends are caught first and NaN
// becomes 0. 2147483520 is the largest float below 2^31. Values in between are cut towards zero:
// 12.9 gives 12, -12.9 gives -12.
int32_t trunc32(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The wage of a hire: the slot value of the building's operator; 0 without one.
int32_t wage(gm_GebaeudeInst* geb, int beruf_slot, int grad_slot) {
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  return op ? trunc32(eval_CalcSlotWert(op, geb->prototype, beruf_slot, grad_slot)) : 0;
}

// Without an operator this is false, although wage() then gives 0. Having exactly the wage is
// enough.
bool can_pay(gm_GebaeudeInst* geb, int32_t w) {
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  return op && eval_GetCharGeld(op) >= w;
}

int32_t room_id(const gm_ObjektInst* o) { return o ? o->id : -1; }

// A request slot kept in the type data; -1 for none or one outside the slot table.
int32_t kept_slot(const HE* a, int32_t offset) { return he_CheckedIndex(he_GetData32(a, offset), kRequestSlots); }

// The person a finished hire command produced, or null.
gm_Character* hired(int32_t slot) {
  if (cm_GetRequestState(slot) != CM_STATE_DONE) return nullptr;
  const uint32_t r = cm_GetRequestResult(slot);
  // The result is the new person's slot plus 1, which leaves 0 free to mean nobody: a result of 5
  // is slot 4.
  return r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
}

void population_limit(const HE* a, int32_t icon) {
  if (gm_Character* e = employer(a)) he_MessageBox(e->id, -1, HE_TXT_POPULATION_LIMIT, 0, icon);
}

// The person the hire command kept at that offset produced, kept at last: null while it is
// pending, and when there is none (the order then ends; a hire that came to nothing reports
// the town's limit with the icon).
gm_Character* take_hire(HE* a, int32_t request, int32_t last, int32_t icon) {
  // After a null the caller must return at once without touching the action: it may have been
  // freed here, and the caller can't tell that from a command still pending.
  const int32_t slot = kept_slot(a, request);
  if (slot < 0) {
    he_Free(a);
    return nullptr;
  }
  if (cm_GetRequestState(slot) == CM_STATE_PENDING) return nullptr;
  gm_Character* p = hired(slot);
  if (!p) {
    population_limit(a, icon);
    he_Free(a);
    return nullptr;
  }
  // The id is kept, not the pointer, so a later phase finds out through person_of whether he still
  // exists.
  he_SetData32(a, last, p->id);
  return p;
}

// Adds in 64 bits and caps the result: 2147483000 plus 1000 would pass the 32-bit limit and is
// stored as 2147483647. A person without a dynasty has no such account and is skipped.
void add_expense(gm_Character* who, int32_t amount) {
  gm_Dynastie* d = gm_GetDynastie(who);
  if (!d) return;
  const int64_t sum = int64_t(d->worte[GM_DYN_INVESTITIONEN]) + amount;
  d->worte[GM_DYN_INVESTITIONEN] = sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                             : int32_t(sum);
}

// Type 6's counters: the first above 0 (negative ones count as 0), -1 when none.
int32_t open_counter(const HE* a) {
  // The counters lie 4 bytes apart from COUNTERS on, so counter 2 is read at offset 4 + 4 * 2 =
  // 12.
  for (int32_t i = 0; i < he_hire::COUNTER_N; ++i)
    if (he_GetData32(a, he_hire::COUNTERS + 4 * i) > 0) return i;
  return -1;
}

// The room a new master enters: 0 the default room, -1 the hall, else a room of that id.
int32_t master_room(gm_GebaeudeInst* geb, int32_t wanted) {
  // Gives -1 in all three cases when the room doesn't exist.
  if (wanted == 0) {
    gm_ObjektInst* r = gm_GetDefaultRaum(geb);
    return room_id(r);
  }
  if (wanted == -1) return room_id(gm_FindInTree(gm_FirstObjekt(geb), kProtHalle));
  return room_id(gm_FindObjekt(wanted));
}

// Off the payroll: no current action, the script stopped, no workplace, and away to where he
// belongs now.
void send_away(gm_Character* p, bool clear_workplace) {
  cm_RequestChangePlayerHe(p->id, 0, 0);
  cm_RequestStopChrScript(p->id);
  // he_RunEntlassen passes false because it has already sent this change itself for a person with
  // a workplace; he_RunPersonalKuendigen leaves it to this step.
  if (clear_workplace && cm_BeginDeltaPacket(p, p->id)) {
    cm_AddValue(4, 1, int(offsetof(gm_Character, arbeitsplatz)), 0);
    cm_SendValuePacket();
  }
  int32_t b = -1, r = -1;
  if (ew_GetArbeitsplatz(p, &b, &r)) cm_RequestChrGotoBuilding(p->id, b, r, nullptr, r == -1, kLabel);
}

// Notice and theft act while the employer's favour towards the worker is below -25.
gm_Character* unhappy_worker(const HE* a, gm_GebaeudeInst** work) {
  // The workplace is written out even when the result is null, so callers must go by the returned
  // person and not by *work. A returned person guarantees that both the employer and the workplace
  // exist.
  gm_Character* w = person_of(a, HE_STAFF_PERSON);
  gm_Character* e = employer(a);
  *work = w ? gm_GetArbeitsplatz(w) : nullptr;
  if (!w || !e || !*work || eval_GetGunst(e, w) >= kGunstLimit) return nullptr;
  return w;
}

// Rejects 0 and negative prototypes before the lookup.
bool is_good(int prototype) { return prototype > 0 && gm_ObjProt(prototype) != nullptr; }

} // namespace

void he_AllocArbeiterEinstellen(HE* a) {
  a->next_run = a->start_date;
  gm_AddTime(&a->next_run, 0, 15, 0);
}

void he_RunArbeiterEinstellen(HE* a) {
  switch (a->phase) {
  case 0:
    // An order with nothing to hire ends at its first run.
    if (open_counter(a) < 0) {
      he_End(a);
      return;
    }
    // next_run is left alone: phase 1 does its own waiting through due(), so the first hire still
    // comes no sooner than 15 minutes after the start date.
    a->phase = 1;
    return;
  case 1: {
    if (!due(a)) return;
    gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
    if (!geb) {
      he_End(a);
      return;
    }
    const int32_t w = wage(geb, -1, 1);
    // Tested again before every hire, since the order comes back to phase 1 for each worker. If
    // the money runs out halfway, the whole order ends, whatever the counters still hold.
    if (!can_pay(geb, w)) {
      if (const gm_Character* op = gm_CharacterAt(geb->betreiber))
        he_MessageBoxQuickjump(op->id, geb->id, HE_TXT_HIRE_NO_WAGE, 0, HE_ICON_STAFF, geb->id,
                               he_GetData32(a, he_hire::ROOM), nullptr, nullptr, {io_Geb(geb)});
      he_End(a);
      return;
    }
    if (open_counter(a) < 0) {
      he_End(a);
      return;
    }
    // The person exists only once this command is done, so its slot is kept in the type data and
    // phase 2 polls it.
    const int32_t slot = cm_RequestHireArbeiter(geb->id, 0, a->data[he_hire::GROUP], 0);
    if (slot < 0) {
      he_Free(a);
      return;
    }
    he_SetData32(a, he_hire::REQUEST, slot);
    after(a, 0, 1);
    a->phase = 2;
    return;
  }
  case 2: {
    gm_Character* p = take_hire(a, he_hire::REQUEST, he_hire::LAST, HE_ICON_STAFF);
    if (!p) return;
    gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
    if (!geb) {
      he_End(a);
      return;
    }
    // The work room is looked up once and written back, so this newcomer, the message in phase 3
    // and the later hires of this order use the same room. Without a work room the value stays -1.
    if (he_GetData32(a, he_hire::ROOM) == -1)
      if (gm_ObjektInst* room = gm_GetWerkstatt(geb)) he_SetData32(a, he_hire::ROOM, room->id);
    cm_RequestChrMoveToUniverse(p->id, geb->id, he_GetData32(a, he_hire::ROOM), kDummy);
    after(a, 0, 1);
    a->phase = 3;
    return;
  }
  case 3: {
    gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
    if (!geb) {
      he_End(a);
      return;
    }
    // The counter goes down only now, after the hire succeeded, and before the employer and the
    // person are looked up, so a newcomer who has vanished meanwhile still counts. Counters are
    // used up in order: with 0, 2, 1 two hires come from the second and one from the third.
    const int32_t open = open_counter(a);
    if (open >= 0) {
      const int32_t at = he_hire::COUNTERS + 4 * open;
      he_SetData32(a, at, he_GetData32(a, at) - 1);
    }
    // Worked out anew rather than kept from phase 1, so a change of operator in between changes
    // the amount, down to 0 without one.
    const int32_t w = wage(geb, -1, 1);
    gm_Character* e = employer(a);
    gm_Character* p = person_of(a, he_hire::LAST);
    if (e && p) {
      // Only the message depends on the employer's kind; the wage and the expense are booked for
      // any employer.
      if (head(e))
        he_MessageBoxQuickjump(e->id, geb->id, HE_TXT_HIRED, 0, HE_ICON_STAFF, geb->id, he_GetData32(a, he_hire::ROOM),
                               nullptr, "_NACHRICHTEN_HS_00", {io_Int(w), io_Int(p->slot), io_Geb(geb)});
      cm_RequestTransferGeldUnchecked(p->id, e->id, sv_CurrentStadt, w);
      add_expense(e, w);
    }
    if (open_counter(a) < 0) {
      he_End(a);
      return;
    }
    // The next worker follows 30 to 39 minutes from now, as the draw gives 0 to 9.
    after(a, 30 + rnd_LocalGet(10), 0);
    a->phase = 1;
    return;
  }
  default:
    // A negative phase ends the order; a positive one not handled above does nothing.
    if (a->phase < 0) he_End(a);
    return;
  }
}

void he_AllocMeisterEinstellen(HE* a) {
  a->next_run = a->start_date;
  gm_AddTime(&a->next_run, 0, 15, 0);
}

void he_RunMeisterEinstellen(HE* a) {
  using namespace he_hire_master;
  switch (a->phase) {
  case 0:
    if (he_GetData32(a, COUNT) <= 0) {
      he_End(a);
      return;
    }
    a->phase = 1;
    return;
  case 1: {
    if (!due(a)) return;
    gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
    const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
    // The index comes from the type data and reaches into the prototype's berufe, so anything
    // outside 0 to 5 becomes -1 and ends the order below.
    const int32_t index = he_CheckedIndex(he_GetData32(a, PROFESSION), kProfessions);
    if (!geb || !prot || index < 0) {
      he_End(a);
      return;
    }
    const int32_t w = wage(geb, index, -1);
    if (!can_pay(geb, w)) {
      if (const gm_Character* op = gm_CharacterAt(geb->betreiber))
        he_MessageBoxQuickjump(op->id, geb->id, HE_TXT_HIRE_MASTER_NO_WAGE, 0, HE_ICON_STAFF, geb->id,
                               he_GetData32(a, ROOM), nullptr, nullptr, {io_Geb(geb)});
      he_End(a);
      return;
    }
    // No profession in that entry: the order could only hire a plain worker.
    if (he_GetData32(a, COUNT) <= 0 || prot->berufe[index] <= 0) {
      he_End(a);
      return;
    }
    const int32_t slot = cm_RequestHireArbeiter(geb->id, 1, 0, uint8_t(prot->berufe[index]));
    if (slot < 0) {
      he_Free(a);
      return;
    }
    he_SetData32(a, REQUEST, slot);
    a->phase = 2;
    return;
  }
  case 2: {
    // Works as for workers but with its own icon for the limit message.
    gm_Character* p = take_hire(a, REQUEST, LAST, HE_ICON_MASTER_LIMIT);
    if (!p) return;
    gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
    if (!geb) {
      // COUNT stays as it is here. The order then goes back to phase 1 if COUNT is above 0, and
      // the missing building ends it there.
      err_Message("he_RunMeisterEinstellen(): Could not find he->Besitzer_Id!");
    } else {
      if (he_GetData32(a, COUNT) > 0) {
        he_SetData32(a, COUNT, he_GetData32(a, COUNT) - 1);
        const int32_t index = he_CheckedIndex(he_GetData32(a, PROFESSION), kProfessions);
        // This step has no way out for a bad index, so it falls back to the first profession.
        const int32_t w = wage(geb, index < 0 ? 0 : index, -1);
        if (gm_Character* e = employer(a)) {
          if (head(e))
            he_MessageBoxQuickjump(e->id, geb->id, HE_TXT_MASTER_HIRED, 0, HE_ICON_STAFF, geb->id, he_GetData32(a, ROOM),
                                   nullptr, "_NACHRICHTEN_HS_03", {io_Int(w), io_Int(p->slot), io_Geb(geb)});
          cm_RequestTransferGeldUnchecked(p->id, e->id, sv_CurrentStadt, w);
        }
      }
      // Outside the COUNT test and the employer test: the new master is sent to his room even if
      // nobody is left to pay or be told.
      cm_RequestChrMoveToUniverse(p->id, geb->id, master_room(geb, he_GetData32(a, ROOM)), kDummy);
    }
    if (he_GetData32(a, COUNT) > 0) {
      // 10 to 19 minutes until the next master.
      after(a, 10 + rnd_LocalGet(10), 0);
      a->phase = 1;
      return;
    }
    he_End(a);
    return;
  }
  default:
    if (a->phase < 0) he_End(a);
    return;
  }
}

// Runs one second from now; the start date plays no part.
void he_AllocEntlassen(HE* a) { after(a, 0, 1); }

void he_RunEntlassen(HE* a) {
  if (a->phase < 0) {
    he_End(a);
    return;
  }
  if (a->phase > 0) return;
  gm_Character* p = person_of(a, HE_STAFF_PERSON);
  if (!p || !p->active) {
    // Only marks the action here; he_End is not called in this run.
    a->phase = HE_PHASE_ENDED;
    return;
  }
  if (gm_GebaeudeInst* work = gm_GetArbeitsplatz(p)) {
    if (cm_BeginDeltaPacket(p, p->id)) {
      cm_AddValue(4, 1, int(offsetof(gm_Character, arbeitsplatz)), 0);
      cm_SendValuePacket();
    }
    // The favour lost is that between the building's owner and the worker, and the owner need not
    // be the employer this action was made for. Someone without a workplace loses none.
    if (const gm_Character* boss = gm_CharacterAt(work->besitzer)) cm_RequestChangeGunst(boss->id, p->id, -25, 1);
  }
  send_away(p, false);
  he_End(a);
}

void he_AllocBefoerdern(HE* a) {
  // One promotion at a time in the whole game.
  for (HE* other = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_BEFOERDERN)); other; other = he_fn_Handlung()) {
    // The search can return this action itself, which must not count as another. Once a different
    // one is found this action is freed, so the return has to come before after() would write to
    // it.
    if (other == a) continue;
    he_Free(a);
    return;
  }
  after(a, 0, 1);
}

void he_RunBefoerdern(HE* a) {
  if (a->phase == 0)
    if (gm_Character* p = person_of(a, HE_STAFF_PERSON)) gm_UpdateCharStand(p);
  // One run is all it takes: phase 0 and negative phases end here, and a missing person just skips
  // the update.
  if (a->phase <= 0) he_End(a);
}

void he_AllocPersonalKuendigen(HE* a) { a->next_run = a->start_date; }

void he_RunPersonalKuendigen(HE* a) {
  if (a->phase == 0) {
    gm_GebaeudeInst* work = nullptr;
    if (gm_Character* w = unhappy_worker(a, &work)) {
      // Needs no null test, because unhappy_worker returns a person only if the employer exists.
      gm_Character* e = employer(a);
      // The workplace was fetched before this call asks for it to be cleared, so the message below
      // can still name the building and its work room.
      send_away(w, true);
      cm_RequestChangeGunst(e->id, w->id, -5, 1);
      he_MessageBoxQuickjump(e->id, -1, HE_TXT_NOTICE, 0, HE_ICON_STAFF, work->id, room_id(gm_GetWerkstatt(work)),
                             nullptr, "_NACHRICHTEN_HS_01", {io_Int(w->slot), io_Geb(work)});
    }
  }
  if (a->phase <= 0) he_Free(a);
}

void he_AllocPersonalStehlen(HE* a) { a->next_run = a->start_date; }

void he_RunPersonalStehlen(HE* a) {
  if (a->phase == 0) {
    gm_GebaeudeInst* work = nullptr;
    gm_ObjektInst* store = nullptr;
    if (unhappy_worker(a, &work)) {
      // The second store prototype is tried only when the building has none of the first.
      store = gm_FindInTree(gm_FirstObjekt(work), kProtLager);
      if (!store) store = gm_FindInTree(gm_FirstObjekt(work), kProtLager2);
    }
    gm_ObjektInst* goods[kGoodsLooked];
    int32_t n = 0, looked = 0;
    // Counts every object looked at, not just the goods, so at most 32 entries reach the array and
    // it can't overflow. Without a store the loop doesn't run and n stays 0.
    for (gm_ObjektInst* o = store ? gm_Children(store) : nullptr; o && looked < kGoodsLooked; o = gm_Next(o), ++looked)
      if (is_good(o->prototype)) goods[n++] = o;
    if (n > 0) {
      // The draw is over objects, not kinds of goods: a good that lies there three times is three
      // times as likely as one that lies there once. n above 0 also means that store and work are
      // set.
      const int16_t good = goods[rnd_LocalGet(uint32_t(n))]->prototype;
      // Goes into the message only; no money moves for the theft.
      const int32_t price = trunc32(eval_GetMarktPreis(good, sv_CurrentStadt));
      cm_RequestSellObjekt(-1, store->id, good, 1, sv_CurrentStadt, 0);
      if (gm_Character* e = employer(a))
        he_MessageBoxQuickjump(e->id, -1, HE_TXT_THEFT, 0, HE_ICON_STAFF, work->id, room_id(gm_GetWerkstatt(work)),
                               nullptr, "_NACHRICHTEN_HS_09",
                               {io_Geb(work), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * good), io_Int(price)});
    }
  }
  if (a->phase <= 0) he_End(a);
}
