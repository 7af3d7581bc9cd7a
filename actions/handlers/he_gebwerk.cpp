// Works on a building or an object over game time: the upgrade object bought for a room (2),
// the repair of an object (16), storage slots (18), store extensions (19), the sale of a
// building on the open market (27) and its renovation (28). All but the sale live on the
// machine of the person who ordered them and change the game only through commands; the
// sale runs on every machine, and only its deciding copy looks for a buyer. Every id and
// count of the type data may come from another machine: ids are looked up, counts bounded.
#include "actions/handlers/he_gebwerk.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_stammtisch.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "platform/err.h"
#include "platform/rnd.h"

namespace {

constexpr int kObjFlag = int(offsetof(gm_ObjektInst, flag));
constexpr int kObjClassData = int(offsetof(gm_ObjektInst, class_data));
constexpr int kObjAmount = int(offsetof(gm_ObjektInst, amount));
constexpr int kGebFlag = int(offsetof(gm_GebaeudeInst, status));
constexpr int32_t kMaxPerPoint = 24 * 60; // minutes per point read from a request
constexpr int32_t kMaxOrder = 255;        // slots or extensions one order may ask for
constexpr uint8_t kKlasseVerkaufGeld = 5; // its money goes to a computer owner at the sale
constexpr uint8_t kInitBetrieb = 110;      // a buyer's business start
constexpr int32_t kMaxRuns = 1 << 30;     // a sale's run counter stops counting there

bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

int32_t work_room(gm_GebaeudeInst* geb) {
  gm_ObjektInst* r = geb ? gm_GetWerkstatt(geb) : nullptr;
  return r ? r->id : -1;
}

void geb_bits(const gm_GebaeudeInst* geb, uint16_t set, uint16_t mask) {
  if (geb) cm_RequestSetBits(geb->id, kGebFlag, 2, set, mask);
}

bool unverkaeuflich(const gm_GebaeudeInst* geb) {
  const uint8_t k = gm_GebKlasse(geb);
  return k >= HE_GEB_KLASSE_UNVERKAEUFLICH_MIN && k <= HE_GEB_KLASSE_UNVERKAEUFLICH_MAX;
}

// The master who runs the building himself tells nobody of its storage works.
bool master_runs(const gm_GebaeudeInst* geb) {
  const gm_Character* m = eval_GetGebMeister(geb);
  return m && (m->arbeit_block1[0] & 1);
}

void end(HE* a) {
  he_LogWorkEnd(a);
  he_Free(a);
}

// One line of a work's step to the simulation log.
void log_step(const HE* a, const char* what, int32_t id, int32_t value) {
  char line[96];
  std::snprintf(line, sizeof line, "work step: type %d serial %d %s %d now %d", int(a->type), int(a->serial), what,
                int(id), int(value));
  err_Log("he_gebwerk", __LINE__, line, ERR_CH_SIM);
}

// ---- type 16 ----

void repair_flag(const gm_ObjektInst* o, bool on) {
  cm_RequestSetBits(o->id, kObjFlag, 1, on ? HE_OBJ_REPARATUR : 0, HE_OBJ_REPARATUR);
}

bool repair_runs(const HE* a, int32_t object_id) {
  for (HE* b = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_REPARATUR)); b; b = he_fn_Handlung())
    if (b != a && b->phase >= 0 && he_GetData32(b, he_rep::OBJECT) == object_id) return true;
  return false;
}

void repair_notice(const HE* a, const gm_ObjektInst* o) {
  if (!he_GetData32(a, he_rep::NOTICE)) return;
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  he_MessageBoxQuickjump(a->character_id, -1, HE_TXT_REPARIERT, 0, HE_ICON_REPARATUR, geb ? geb->id : -1,
                         work_room(geb), nullptr, "_NACHRICHTEN_HS_55",
                         {io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * o->prototype)});
}

// ---- types 18 and 19 ----

void storage_notice(const HE* a, gm_GebaeudeInst* geb, int32_t text) {
  if (!geb || master_runs(geb)) return;
  he_MessageBoxQuickjump(a->character_id, -1, text, 0, HE_ICON_GEBAEUDE, geb->id, work_room(geb), nullptr, nullptr,
                         {io_Geb(geb)});
}

void set_store_byte(gm_ObjektInst* store, int index, int32_t value) {
  if (!cm_BeginDeltaPacket(store, store->id)) return;
  cm_AddValue(1, 1, kObjClassData + index, value);
  cm_SendValuePacket();
}

// Phase 0 moves on; true when the run goes on into phase 1.
bool storage_due(HE* a) {
  if (a->phase < 0) {
    end(a);
    return false;
  }
  if (a->phase == 0) a->phase = 1;
  return a->phase == 1;
}

// ---- type 27 ----

// Every copy draws the next run from the shared generator alike.
void next_sale_run(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 4 + rnd_Get(3), 0, 0);
}

} // namespace

void he_LogWorkEnd(const HE* a) {
  char line[96];
  std::snprintf(line, sizeof line, "work end: type %d serial %d phase %d", int(a->type), int(a->serial),
                int(a->phase));
  err_Log("he_gebwerk", __LINE__, line, ERR_CH_SIM);
}

// ---- type 2: the upgrade object of a room ----

void he_AllocUpgradeDummy(HE* a) {
  const int32_t prot = he_GetData16(a, he_upd::PROT);
  const gm_ObjektProt* p = he_GoodsProt(prot) ? gm_ObjProt(prot) : nullptr;
  if (!p) {
    he_Free(a);
    return;
  }
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, int32_t(std::min(uint32_t(p->zeit), 30u * 24 * 60)), 0);
  he_SetData32(a, he_upd::REQUEST, -1);
}

void he_RunUpgradeDummy(HE* a) {
  if (a->phase < 0) return end(a);
  if (a->phase == 0) a->phase = 1;
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  const int32_t prot = he_GetData16(a, he_upd::PROT);
  if (!geb || !he_GoodsProt(prot)) return end(a);
  if (a->phase == 1) {
    if (gm_CompareDate(&a->next_run, &gm_CurrentDate) >= 0) return;
    he_SetData32(a, he_upd::REQUEST,
                 cm_RequestSellObjekt(he_GetData32(a, he_upd::ROOM), -1, int16_t(prot), 1, sv_CurrentStadt, 0));
    a->phase = 2;
    return;
  }
  if (a->phase != 2) return;
  const int32_t request = he_GetData32(a, he_upd::REQUEST);
  if (cm_GetRequestState(request) == CM_STATE_PENDING) return;
  gm_ObjektInst* neu = cm_GetRequestState(request) == CM_STATE_DONE
                           ? gm_ObjektFromHandle(cm_GetRequestResult(request))
                           : nullptr;
  if (neu && neu->prototype != prot) neu = nullptr;
  gm_ObjektInst* room = gm_FindObjekt(he_GetData32(a, he_upd::ROOM));
  if (room && gm_FindObjektGebaeude(room) != geb) room = nullptr;
  if (neu && prot == HE_PROT_STAMMTISCH) {
    HE_request r = he_NewRequest(HE_STAMMTISCH, gm_StadtCharacter ? gm_StadtCharacter->id : -1, HE_FLAG_DECIDING);
    r.owner = geb->id;
    std::memcpy(r.data, &geb->id, 4);
    cm_RequestAllocHE(&r);
  }
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  if (neu && op && op->kind == 6 && op == gm_CurrentPlayer) {
    const io_Arg args[] = {io_Geb(geb), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * prot)};
    if (room && room->prototype != GM_ENTRANCE_HALL) {
      char contact[HE_MSG_CONTACT_SIZE] = "ob_";
      const gm_ObjektProt* p = gm_ObjProt(prot);
      for (size_t i = 0; p && i < GM_NAME_LEN && p->name[i] && i + 4 < sizeof contact; ++i)
        contact[3 + i] = char(std::toupper(static_cast<unsigned char>(p->name[i])));
      he_MessageBoxQuickjump(op->id, geb->id, HE_TXT_RAUM, 0, HE_ICON_GEBAEUDE, geb->id, room->id, contact,
                             "_NACHRICHTEN_HS_53", args);
    } else {
      he_MessageBoxQuickjump(op->id, geb->id, HE_TXT_UPGRADE_OBJEKT, 0, HE_ICON_GEBAEUDE, geb->id, -1, nullptr,
                             "_NACHRICHTEN_HS_54", args);
    }
    // This machine's marks for the upgrade effect; the checksum leaves them out.
    neu->flag = uint8_t(neu->flag | HE_OBJ_NEU | HE_OBJ_REPARATUR);
  }
  int32_t words[CM_SYSMSG_DATA / 4] = {geb->id, room ? room->id : -1};
  cm_RequestSysMessage(4, words);
  end(a);
}

// ---- type 16: the repair of an object ----

void he_AllocReparatur(HE* a) {
  const int32_t points = he_GetData32(a, he_rep::POINTS);
  gm_ObjektInst* o = gm_FindObjekt(he_GetData32(a, he_rep::OBJECT));
  // A second repair of one object is refused, also while the first one's flag is on its way.
  if (points < 0 || !o || (o->flag & HE_OBJ_REPARATUR) || repair_runs(a, o->id)) {
    he_Free(a);
    return;
  }
  const int32_t add = std::min(points, int32_t(GM_ZUSTAND_MAX));
  const int32_t per = std::clamp(he_GetData32(a, he_rep::PER_POINT), 1, kMaxPerPoint);
  he_SetData32(a, he_rep::POINTS, add);
  he_SetData32(a, he_rep::PER_POINT, per);
  gm_Date planned = a->start_date;
  gm_AddTime(&planned, 0, add * per, 0);
  he_SetDataDate(a, he_rep::END, &planned);
  a->next_run = a->start_date;
  gm_AddTime(&a->next_run, 0, 0, 1);
  repair_flag(o, true);
  a->work_date = gm_CurrentDate;
  he_SetData32(a, he_rep::TARGET, std::min(int32_t(o->condition) + add, int32_t(GM_ZUSTAND_MAX)));
}

void he_RunReparatur(HE* a) {
  gm_ObjektInst* o = gm_FindObjekt(he_GetData32(a, he_rep::OBJECT));
  if (a->phase < 0) {
    if (o) repair_flag(o, false);
    return end(a);
  }
  if (!o) return end(a);
  const int32_t target = std::clamp(he_GetData32(a, he_rep::TARGET), 0, int32_t(GM_ZUSTAND_MAX));
  if (a->phase == 0) {
    const int32_t per = std::clamp(he_GetData32(a, he_rep::PER_POINT), 1, kMaxPerPoint);
    if (int32_t(o->condition) < target) {
      const int32_t gain = std::min(gm_DiffMinutes(&a->work_date, &gm_CurrentDate) / per, int32_t(GM_ZUSTAND_MAX));
      if (gain > 0) {
        gm_ChangeObjektZustand(o->id, int8_t(gain));
        log_step(a, "object", o->id, std::min(int32_t(o->condition) + gain, target));
      }
      a->next_run = gm_CurrentDate;
      gm_AddTime(&a->next_run, 0, 2 * per, 0);
      if (gain > 0) a->work_date = gm_CurrentDate; // the minutes short of a point carry over
      return;
    }
    a->phase = 1;
    a->work_date = gm_CurrentDate;
  }
  repair_notice(a, o);
  repair_flag(o, false);
  const int32_t change = target - int32_t(o->condition);
  if (change) gm_ChangeObjektZustand(o->id, int8_t(change));
  end(a);
}

// ---- type 18: storage slots ----

void he_AllocLagerslotsBauen(HE* a) {
  he_SetData32(a, he_lag::ORDINARY, std::clamp(he_GetData32(a, he_lag::ORDINARY), 0, kMaxOrder));
  he_SetData32(a, he_lag::SECOND, std::clamp(he_GetData32(a, he_lag::SECOND), 0, kMaxOrder));
  a->next_run = a->start_date;
  gm_AddTime(&a->next_run, 2, 0, 0);
}

void he_RunLagerslotsBauen(HE* a) {
  if (!storage_due(a)) return;
  gm_ObjektInst* store = gm_FindObjekt(he_GetData32(a, he_lag::STORE));
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!store || !p) return end(a);
  const bool stall = store->prototype == GM_GENERAL_STORE;
  const int32_t limit[2] = {stall ? p->lager3 : p->lager1, stall ? p->lager3 : p->lager2};
  const int32_t at[2] = {he_lag::ORDINARY, he_lag::SECOND};
  for (int k = 0; k < 2; ++k) {
    const int32_t left = std::clamp(he_GetData32(a, at[k]), 0, kMaxOrder);
    if (left <= 0) continue;
    he_SetData32(a, at[k], left - 1);
    // An order past the limit is used up all the same.
    if (store->class_data[k] < limit[k]) {
      set_store_byte(store, k, store->class_data[k] + 1);
      log_step(a, k ? "second slots of" : "slots of", store->id, store->class_data[k] + 1);
    }
    break;
  }
  if (he_GetData32(a, he_lag::ORDINARY) > 0 || he_GetData32(a, he_lag::SECOND) > 0) {
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 0, 15, 0);
    return;
  }
  storage_notice(a, geb, HE_TXT_LAGERSLOTS);
  end(a);
}

// ---- type 19: store extensions ----

void he_AllocLagerErweitern(HE* a) {
  he_SetData32(a, he_lag::ORDINARY, std::clamp(he_GetData32(a, he_lag::ORDINARY), 0, kMaxOrder));
  a->next_run = a->start_date;
  gm_AddTime(&a->next_run, 2, 0, 0);
}

void he_RunLagerErweitern(HE* a) {
  if (!storage_due(a)) return;
  gm_ObjektInst* store = gm_FindObjekt(he_GetData32(a, he_lag::STORE));
  if (!store) {
    err_Message("he_RunLagerErweitern():Wrong LagerID...");
    return end(a);
  }
  const int32_t left = std::clamp(he_GetData32(a, he_lag::ORDINARY), 0, kMaxOrder);
  if (left > 0 && cm_BeginDeltaPacket(store, store->id)) {
    cm_AddValue(4, 1, kObjAmount, store->amount + 1);
    cm_SendValuePacket();
  }
  he_SetData32(a, he_lag::ORDINARY, std::max(left - 1, 0));
  if (left - 1 > 0) {
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 0, 15, 0);
    return;
  }
  storage_notice(a, gm_FindGebaeude(a->owner), HE_TXT_LAGER_ERWEITERT);
  end(a);
}

// ---- type 27: the sale of a building ----

bool he_VerkaufKaeufer(int32_t price, int32_t value, int32_t roll) {
  const double q = double(price) / (double(value) + 256.0);
  return q * 50.0 < double(roll);
}

void he_AllocGebVerkaufen(HE* a) {
  next_sale_run(a);
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, he_verk::BUILDING));
  if (!geb || unverkaeuflich(geb)) {
    he_Free(a);
    return;
  }
  geb_bits(geb, HE_GEB_WECHSEL, HE_GEB_WECHSEL);
  he_SetData32(a, he_verk::RUNS, 0);
  const gm_Character* owner = gm_CharacterAt(geb->besitzer);
  if ((a->flags & HE_FLAG_DECIDING) && geb->prototype != HE_GEB_OHNE_KAEUFER) {
    const int32_t price = he_GetData32(a, he_verk::PRICE);
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && head(&c) && &c != owner)
        he_MessageBoxQuickjump(c.id, -1, HE_TXT_ZU_VERKAUFEN, 0, HE_ICON_VERKAUF, geb->id, -1, "",
                               "_NACHRICHTEN_HS_43", {io_Int(owner ? owner->slot : -1), io_Geb(geb), io_Int(price)});
  }
  // Every copy asks; once the money has moved the checked transfer refuses the others.
  if (gm_GebKlasse(geb) == kKlasseVerkaufGeld && owner && !head(owner)) {
    const int32_t geld = eval_GetAllGeld(gm_FirstObjekt(geb));
    if (geld > 0) cm_RequestTransferGeld(owner->id, geb->id, sv_CurrentStadt, geld);
  }
}

void he_RunGebVerkaufen(HE* a) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, he_verk::BUILDING));
  if (a->phase < 0) {
    geb_bits(geb, 0, HE_GEB_WECHSEL);
    return end(a);
  }
  if (a->phase != 0) return;
  const int32_t runs = std::clamp(he_GetData32(a, he_verk::RUNS), 0, kMaxRuns);
  if (runs >= 2) {
    if (!geb || unverkaeuflich(geb)) return end(a);
    // The wait for the pending change holds back the buyer test only: the run counter and
    // the shared draw go on alike on every copy.
    const bool waiting = cm_GetRequestState(a->pending_change) == CM_STATE_PENDING;
    if ((a->flags & HE_FLAG_DECIDING) && !waiting && geb->prototype != HE_GEB_OHNE_KAEUFER) {
      const int32_t roll = rnd_LocalGet(100);
      if (he_VerkaufKaeufer(he_GetData32(a, he_verk::PRICE), eval_CalcGebWert(geb, geb->zustand), roll)) {
        HE_request r = he_NewRequest(kInitBetrieb, a->character_id, HE_FLAG_RESTRICTED);
        r.owner = -1;
        const int32_t price = he_GetData32(a, he_verk::PRICE);
        std::memcpy(r.data + 8, &geb->id, 4);
        std::memcpy(r.data + 16, &price, 4);
        cm_RequestAllocHE(&r);
        a->pending_change = cm_RequestSetHE(255, a);
        geb_bits(geb, 0, HE_GEB_WECHSEL);
      }
    }
  }
  he_SetData32(a, he_verk::RUNS, runs + 1);
  next_sale_run(a);
}

// ---- type 28: the renovation of a building ----

void he_AllocGebRenovieren(HE* a) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(he_GetData32(a, he_reno::BUILDING));
  if (!geb) {
    he_Free(a);
    return;
  }
  const int32_t points = std::clamp(he_GetData32(a, he_reno::POINTS), 0, int32_t(GM_ZUSTAND_MAX));
  he_SetData32(a, he_reno::POINTS, points);
  a->owner = geb->id;
  geb_bits(geb, HE_GEB_RENOVIERT, HE_GEB_RENOVIERT);
  // The renovation total is this machine's own figure of its player's dynasty: a machine that
  // starts the action (restricted: the requester, or every machine for a player's head) adds
  // the cost when the orderer's dynasty is its player's.
  const gm_Character* p = gm_CharacterAt(a->character_slot);
  gm_Dynastie* dyn = p ? gm_GetDynastie(p) : nullptr;
  const int32_t cost = he_GetData32(a, he_reno::COST);
  if (dyn && cost > 0 && gm_CurrentPlayer && dyn == gm_GetDynastie(gm_CurrentPlayer))
    dyn->runde.tag[GM_RUNDE_RENOVIERUNG] =
        int32_t(std::min<int64_t>(int64_t(dyn->runde.tag[GM_RUNDE_RENOVIERUNG]) + cost, INT32_MAX));
  a->work_date = a->start_date = a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 10, 0);
  gm_Date planned = a->next_run;
  gm_AddTime(&planned, 0, int32_t(double(points) * 10.0), 0);
  he_SetDataDate(a, he_reno::END, &planned);
}

void he_RunGebRenovieren(HE* a) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  if (a->phase < 0) {
    geb_bits(geb, 0, HE_GEB_RENOVIERT);
    return end(a);
  }
  if (!geb) return end(a);
  if (a->phase != 0) return;
  const int32_t m = std::max(gm_DiffMinutes(&a->work_date, &gm_CurrentDate), 0);
  const int32_t left = std::clamp(he_GetData32(a, he_reno::POINTS), 0, int32_t(GM_ZUSTAND_MAX));
  const int32_t step = std::min(int32_t(double(m) * 0.1 + 0.5), int32_t(GM_ZUSTAND_MAX));
  he_SetData32(a, he_reno::POINTS, left - step);
  if (step > 0) eval_ChangeGebZustand(geb, int8_t(step));
  if (left - step <= 0) {
    const gm_Character* p = gm_CharacterAt(a->character_slot);
    if (head(p))
      he_MessageBoxQuickjump(p->id, -1, HE_TXT_RENOVIERT, 0, HE_ICON_GEBAEUDE, geb->id, -1, nullptr,
                             "_NACHRICHTEN_HS_68", {io_Id(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * geb->prototype)});
    a->phase = HE_PHASE_ENDED;
    return;
  }
  a->work_date = gm_CurrentDate;
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 10, 0);
}
