// Guards at work and hired agents. The patrol, the raid, the countryside patrol and the spy
// are decided by the requester's copy, which alone draws, tests the figures and sends
// commands; the followers keep their copies from the broadcasts and free themselves at the
// end. The inspection, the saboteur and the thugs live on the requester's machine only and
// change their phases in place. Every id of the type data may come from a peer: it is looked
// up before use. A person without a figure counts as idle and at the door, so that a game
// without figures still runs these actions to their end. Every draw takes the local stream.
#include "actions/handlers/he_wache.h"

#include "actions/handlers/he_diebe.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "actions/he.h"
#include "actions/he_behavior.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "ai/ai_antworten.h"
#include "ai/amt_helpers.h"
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
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/gs.h"
#include "town/prv.h"

namespace {

constexpr int32_t kIconNews = 1412, kIconPerson = 1416;
constexpr uint8_t kCutKampf = 3, kCutFlags = 162;
constexpr int32_t kCutRaid = 0x02, kCutCountry = 0x04;
constexpr int kCutDefenders = 4, kCutAttackers = 68, kCutHome = 144; // daten offsets (+124 in the record)
constexpr int kSides = 6, kSideSlots = 16;
constexpr int kWaypointsMax = 8;
constexpr float kWaypointRange = 950.0f;
constexpr int32_t kTourMinutes = 480, kLurkMinutes = 24 * 60;
constexpr int32_t kProtStadtlink = 71, kWorkClass = 29;
constexpr int kLawSabotage = 23, kLawPruegel = 20;
constexpr int kPrvSpionage = 38;
constexpr int kSpiesShown = 8;
constexpr int32_t kVolume = 107;
constexpr float kSoundRange = 12200.0f;

constexpr int32_t kTxtGeschuetzt = 3256, kTxtSzene = 3464, kTxtRazziaFehl = 3502;
constexpr int32_t kTxtSpionBericht = 4935, kTxtSabotEmployer = 4936, kTxtSabotOpfer = 4937, kTxtSabotAlle = 4938,
                  kTxtSabotFehl = 4939, kTxtSabotFehlOpfer = 4940, kTxtPruegelEmployer = 4941,
                  kTxtPruegelOpfer = 4942, kTxtPruegelFehl = 4943, kTxtPruegelFehlOpfer = 4944;
constexpr int32_t kTxtSold = 5751, kTxtStrafe = 5762, kTxtSauber = 5763, kTxtStrafeOpfer = 5764,
                  kTxtSauberOpfer = 5765;
constexpr int32_t kTxtBeuteOpfer = 6241, kTxtBeute = 6242, kTxtRazziaFehlOpfer = 6243;

constexpr const char* kGestures[3] = {"gestik/kopf_kratzen", "gestik/durch_haar_fahr", "gestik/kinn_kratzen"};
constexpr char kAbfaellig[] = "gestik/abfaellig", kWinken[] = "gestik/herranwinken";
constexpr char kBueck[] = "spezial/einhaendig_vom_boden_nehmen";
constexpr uint32_t class_mask(std::initializer_list<int> classes) {
  uint32_t m = 0;
  for (int k : classes) m |= 1u << k;
  return m;
}
// Building classes a spy walks past, and those a computer's target choice offers.
constexpr uint32_t kSpyWalk = class_mask({1, 2, 5, 7, 8, 9, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25, 26});
constexpr uint32_t kSpyTarget =
    class_mask({1, 2, 4, 5, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26});

int32_t rnd(int32_t n) { return n > 0 ? rnd_LocalGet(uint32_t(n)) : 0; }
bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool ended(const HE* a) { return a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE; }

// A person by an id of the type data: null for an unknown id or a dead person.
gm_Character* living(int32_t id) {
  if (id == -1) return nullptr;
  gm_Character* p = gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE && p->kind != 15 ? p : nullptr;
}
gm_Character* person_at(const HE* a, int32_t offset) { return living(he_GetData32(a, offset)); }
gm_GebaeudeInst* geb_at(const HE* a, int32_t offset) {
  const int32_t id = he_GetData32(a, offset);
  gm_GebaeudeInst* g = id == -1 ? nullptr : gm_FindGebaeude(id);
  return g && g->prototype ? g : nullptr;
}
gm_Character* employer(const HE* a) { return gm_CharacterAt(a->character_slot); }
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }
int32_t slot_of(const gm_Character* p) { return p ? int32_t(p->slot) : -1; }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
gm_Character* operator_of(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->betreiber) : nullptr; }
gm_Character* owner_of(const gm_GebaeudeInst* g) { return g ? gm_CharacterAt(g->besitzer) : nullptr; }

void later(HE* a, int32_t minutes, int32_t seconds = 0) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, minutes, seconds);
}
void add(HE* a, int32_t minutes) { gm_AddTime(&a->next_run, 0, minutes, 0); }
bool before(const gm_Date& d) { return gm_CompareDate(&gm_CurrentDate, &d) < 0; }

// The deciding copy waits for its last broadcast.
bool pending(int32_t slot) { return slot != -1 && cm_GetRequestState(slot) == CM_STATE_PENDING; }

ch_Character* figure_of(const gm_Character* p) { return p ? gm_GetCharFigur(p) : nullptr; }
bool busy(const gm_Character* p) {
  ch_Character* f = figure_of(p);
  return f && !ch_QueueEmpty(f);
}
HE* current(const gm_Character* p) { return he_FromRef(p->handlung); }
// A shared action's worker goes by command, so that every copy lists him; a restricted
// action's is set here alone, and never takes him out of a shared action: that one lists him
// on every machine.
void bind(const gm_Character* p, gm_GebaeudeInst* g, HE* a) {
  if (!p) return;
  if (deciding(a)) return void(cm_RequestChangePlayerHe(p->id, a->serial, 0));
  const HE* now = current(p);
  if (now && now != a && !(now->flags & HE_FLAG_RESTRICTED)) return;
  gm_Hook.sv_ChangePlayerHE(g, nullptr, p->slot, a);
}
// Only from this action: whatever took him since keeps him.
void release(const gm_Character* p, const HE* a) {
  if (!p || current(p) != a) return;
  if (deciding(a)) cm_RequestChangePlayerHe(p->id, 0, 0);
  else gm_Hook.sv_ChangePlayerHE(nullptr, nullptr, p->slot, nullptr);
}
void go(const gm_Character* p, int32_t building, int32_t room, uint8_t walking, const char* label) {
  if (!figure_of(p)) return;
  cm_RequestChrStop(p->id);
  cm_RequestChrGotoBuilding(p->id, building, room, nullptr, walking, label);
}

int32_t room_of(gm_GebaeudeInst* g, int prototype) {
  gm_ObjektInst* r = g ? gm_FindInListe(gm_FirstObjekt(g), prototype) : nullptr;
  return r ? r->id : -1;
}
int32_t guard_room(gm_GebaeudeInst* g) { return room_of(g, HE_PROT_WACHRAUM); }

bool scene_pos(gm_GebaeudeInst* g, d3_Vec3* out) {
  d3_Object* o = g ? gm_GetGeb3DObjekt(g) : nullptr;
  if (!o) return false;
  d3_GetWorldPos(o, &o->pos, out);
  return true;
}
bool figure_pos(const gm_Character* p, d3_Vec3* out) {
  d3_Object* o = ch_GetObject(figure_of(p));
  if (!o) return false;
  d3_GetWorldPos(o, &o->pos, out);
  return true;
}
float distance(const d3_Vec3& a, const d3_Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

gm_GebaeudeInst* first_of_class(int klasse) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == klasse) return &lpGebaeudeINST[i];
  return nullptr;
}
// The agent's base: the given building, else the first tavern, else the town hall.
int32_t base_of(int32_t owner) {
  if (owner != -1 && gm_FindGebaeude(owner)) return owner;
  gm_GebaeudeInst* g = first_of_class(22);
  if (!g) g = first_of_class(15);
  return g ? g->id : -1;
}

bool holds(gm_Character* p, int privilege) {
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return p && (prv_Dispatch(privilege, p, &e) & PRV_GEHALTEN) != 0;
}

void pay_fee(gm_Character* who, int32_t fee) {
  if (who && fee > 0) cm_RequestTransferGeldUnchecked(-1, who->id, uint8_t(sv_CurrentStadt), fee);
}

gm_Character* person_of_result(int32_t slot) {
  if (slot == -1 || cm_GetRequestState(slot) != CM_STATE_DONE) return nullptr;
  const uint32_t r = cm_GetRequestResult(slot);
  return r ? gm_CharacterAt(uint16_t(r - 1)) : nullptr;
}
int32_t crime_of_result(int32_t slot) {
  if (slot == -1 || cm_GetRequestState(slot) != CM_STATE_DONE) return -1;
  const uint32_t r = cm_GetRequestResult(slot);
  return r >= 1 && r <= uint32_t(GS_STRAFTATEN) ? Straftat[r - 1].st_id : -1;
}
int32_t cutscene_of_result(int32_t slot) {
  if (slot == -1 || cm_GetRequestState(slot) != CM_STATE_DONE) return -1;
  cut_Cutscene* c = cut_FromRef(cm_GetRequestResult(slot));
  return c ? cut_GetId(c) : -1;
}

void message(int32_t to, int32_t text, const char* speech, std::initializer_list<io_Arg> args) {
  if (to != -1) he_MessageBox(to, -1, io_TextRef(text), 0, kIconPerson, speech, args);
}
void jump_message(int32_t to, int32_t text, int32_t icon, int32_t target, const char* speech,
                  std::initializer_list<io_Arg> args) {
  if (to != -1) he_MessageBoxQuickjump(to, -1, io_TextRef(text), 0, icon, target, -1, nullptr, speech, args);
}

// A combat request: the two sides (-1 padded), the flag word and the guards' home.
void request_fight(int32_t subject, int32_t first, int32_t second, const int32_t* defenders, int nd,
                   const int32_t* attackers, int na, int32_t flag, int32_t home, int32_t* slot) {
  gm_Date start = gm_CurrentDate;
  gm_AddTime(&start, 0, 30, 0);
  cut_Cutscene c = cut_NewRequest(kCutKampf, {first, second}, start, kCutFlags, subject);
  std::memcpy(c.daten, &flag, 4);
  for (int i = 0; i < kSideSlots; ++i) {
    const int32_t d = i < nd ? defenders[i] : -1, t = i < na ? attackers[i] : -1;
    std::memcpy(c.daten + kCutDefenders + 4 * i, &d, 4);
    std::memcpy(c.daten + kCutAttackers + 4 * i, &t, 4);
  }
  std::memcpy(c.daten + kCutHome, &home, 4);
  *slot = cm_RequestCutscene(&c);
}

HE_request request(uint8_t type, int32_t person, int32_t owner, uint8_t flags) {
  HE_request r = he_NewRequest(type, person, flags);
  r.owner = owner;
  for (int32_t& p : r.participant) p = -1;
  return r;
}
void put(HE_request& r, int32_t offset, int32_t v) { std::memcpy(r.data + offset, &v, 4); }

// ---- the patrol ----

gm_Character* guard(const HE* a, int i) { return person_at(a, he_streife::GUARDS + 4 * i); }
bool any_guard(const HE* a) {
  for (int i = 0; i < he_streife::COUNT; ++i)
    if (guard(a, i)) return true;
  return false;
}
bool any_busy(const HE* a) {
  for (int i = 0; i < he_streife::COUNT; ++i)
    if (busy(guard(a, i))) return true;
  return false;
}
// Every guard with a figure bound and sent; a missing guard's word becomes -1.
void send_guards(HE* a, gm_GebaeudeInst* to, int32_t room, uint8_t walking) {
  for (int i = 0; i < he_streife::COUNT; ++i) {
    gm_Character* g = guard(a, i);
    if (!g) {
      he_SetData32(a, he_streife::GUARDS + 4 * i, -1);
      continue;
    }
    if (!figure_of(g)) continue;
    bind(g, nullptr, a);
    go(g, to->id, room, walking, "Streife");
  }
}

// A guard's pay for the day: skill d from the talent byte, 3 to 6 draws.
int32_t guard_pay(const gm_Character* g) {
  const int32_t d = int32_t(g->talente[2] / 42 + 1);
  int32_t sum = 0;
  for (int n = rnd(4) + 3; n > 0; --n) sum += rnd(d + d * d) + 2 * d;
  return sum;
}

// The guards released and sent back to the start.
void guards_home(HE* a) {
  gm_GebaeudeInst* start = geb_at(a, he_streife::START);
  for (int i = 0; i < he_streife::COUNT; ++i) {
    gm_Character* g = guard(a, i);
    if (!g) continue;
    release(g, a);
    if (start && figure_of(g)) go(g, start->id, guard_room(start), 0, "Streife");
  }
}

void patrol_home(HE* a) {
  gm_GebaeudeInst* start = geb_at(a, he_streife::START);
  int32_t total = 0;
  bool returned = false;
  for (int i = 0; i < he_streife::COUNT; ++i) {
    gm_Character* g = guard(a, i);
    if (!g) {
      he_SetData32(a, he_streife::GUARDS + 4 * i, -1);
      continue;
    }
    total += guard_pay(g);
    returned = true;
  }
  guards_home(a);
  gm_Character* boss = employer(a);
  if (returned && boss && total > 0) {
    const int32_t money = gm_Waehrung2Geld(total, sv_CurrentStadt);
    cm_RequestTransferGeld(boss->id, -1, uint8_t(sv_CurrentStadt), money);
    jump_message(boss->id, kTxtSold, kIconNews, start ? start->id : -1, nullptr, {io_Int(money)});
  }
  later(a, 2);
  he_SendPhase(a, 255);
}

void patrol_tour(HE* a) {
  const int32_t next = he_CheckedIndex(he_GetData32(a, he_streife::NEXT), he_streife::COUNT + 1);
  const int32_t minutes = gm_DiffMinutes(&a->start_date, &gm_CurrentDate);
  if (minutes > kTourMinutes || next < 0) {
    later(a, 2);
    return he_SendPhase(a, 1);
  }
  gm_GebaeudeInst* w = next < he_streife::COUNT ? geb_at(a, he_streife::WAYPOINTS + 4 * next) : nullptr;
  if (next < he_streife::COUNT && he_GetData32(a, he_streife::WAYPOINTS + 4 * next) != -1 && w) {
    he_SetData32(a, he_streife::NEXT, next + 1);
    for (int i = 0; i < he_streife::COUNT; ++i) {
      gm_Character* g = guard(a, i);
      if (!g || !figure_of(g)) continue;
      bind(g, nullptr, a);
      go(g, w->id, -1, 1, "Streife");
      cm_RequestChrAnimation(g->id, kGestures[rnd(3)], uint8_t(rnd(2) + 1));
    }
    later(a, 2);
    return he_SendPhase(a, 2);
  }
  he_SetData32(a, he_streife::NEXT, 0);
  he_SetDataByte(a, he_streife::TOURS, uint8_t(he_GetDataByte(a, he_streife::TOURS) + 1));
  later(a, 2);
  he_SendPhase(a, 0);
}

} // namespace

void he_AllocStreife(HE* a) {
  if (!deciding(a)) return;
  a->start_date = gm_CurrentDate;
  gm_GebaeudeInst* target = geb_at(a, he_streife::TARGET);
  const int32_t start_id = he_GetData32(a, he_streife::START);
  d3_Vec3 at{};
  if (target && scene_pos(target, &at) && lpGebaeudeINST) {
    int32_t found[kWaypointsMax];
    int n = 0;
    for (int i = 0; i < GM_MAX_GEBAEUDE && n < kWaypointsMax; ++i) {
      gm_GebaeudeInst* g = &lpGebaeudeINST[i];
      d3_Vec3 p{};
      if (!g->prototype || g == target || g->id == start_id || g->prototype == kProtStadtlink) continue;
      if (scene_pos(g, &p) && distance(p, at) < kWaypointRange) found[n++] = g->id;
    }
    if (n) {
      for (int i = 0; i < he_streife::COUNT; ++i) he_SetData32(a, he_streife::WAYPOINTS + 4 * i, -1);
      int32_t order[kWaypointsMax];
      rnd_LocalShuffleInts(uint32_t(n), order);
      for (int i = 0; i < n && i < he_streife::COUNT; ++i) he_SetData32(a, he_streife::WAYPOINTS + 4 * i, found[order[i]]);
    }
  } else {
    for (int i = 0; i < he_streife::COUNT; ++i) he_SetData32(a, he_streife::WAYPOINTS + 4 * i, -1);
  }
  later(a, 0, 1);
  he_SetData32(a, he_streife::NEXT, 0);
  he_SetDataByte(a, he_streife::TOURS, 0);
  he_SetData32(a, he_streife::DETECTED, -1);
  he_SendPhase(a, 0);
}

void he_RunStreife(HE* a) {
  if (a->phase == HE_PHASE_ENDED) return he_End(a);
  // The person check finds the person gone on every copy at one place of the stream: every
  // copy ends there, the deciding one after sending the guards home, whatever change of its
  // own is still on its way (it finds no copy).
  if (a->phase == HE_PHASE_GONE) {
    if (deciding(a)) guards_home(a);
    return he_End(a);
  }
  if (!deciding(a) || he_Waiting(a)) return;
  if (!any_guard(a)) {
    add(a, 1);
    return he_SendPhase(a, 255);
  }
  int32_t phase = a->phase;
  if (he_GetData32(a, he_streife::DETECTED) != -1) phase = 1024;
  switch (phase) {
    case 0: {
      gm_GebaeudeInst* target = geb_at(a, he_streife::TARGET);
      if (!target) {
        add(a, 1);
        return he_SendPhase(a, 255);
      }
      send_guards(a, target, -1, 1);
      later(a, 2);
      return he_SendPhase(a, 2);
    }
    case 2:
      if (any_busy(a)) return;
      later(a, 2);
      return he_SendPhase(a, 3);
    case 3: return patrol_tour(a);
    case 1: return patrol_home(a);
    case 1024:
      if (any_busy(a)) {
        add(a, 4);
        return he_SendPhase(a, 0);
      }
      he_SetData32(a, he_streife::DETECTED, -1);
      add(a, 2);
      return he_SendPhase(a, 3);
    default: return;
  }
}

int he_CheckPatrolDetection(gm_GebaeudeInst* building, float range, const HE* crime, HE** patrol) {
  if (patrol) *patrol = nullptr;
  d3_Vec3 at{};
  if (!building || !crime || !scene_pos(building, &at)) return 0;
  HE* seen = nullptr;
  int first = -1;
  for (int32_t rank = 0; rank < he_OrderCount() && !seen; ++rank) {
    HE* p = he_OrderAt(rank);
    if (p->type != HE_STREIFE || p->phase < 0 || he_GetData32(p, he_streife::DETECTED) != -1) continue;
    if (p->character_slot == crime->character_slot) continue;
    for (int i = 0; i < he_streife::COUNT; ++i) {
      d3_Vec3 g{};
      if (figure_pos(guard(p, i), &g) && distance(g, at) < range) {
        seen = p;
        first = i;
        break;
      }
    }
  }
  if (!seen) return 0;
  for (int i = 0; i < he_streife::COUNT; ++i) {
    gm_Character* g = guard(seen, i);
    if (!g) continue;
    if (figure_of(g)) {
      cm_RequestChrStop(g->id);
      cm_RequestChrGotoBuilding(g->id, building->id, -1, nullptr, 1, "Detected");
    }
    if (i == first) cm_RequestChrAnimation(g->id, kWinken, 2);
    else cm_RequestChrAnimation(g->id, kAbfaellig, uint8_t(rnd(2) + 1));
  }
  he_SetData32(seen, he_streife::DETECTED, crime->serial);
  later(seen, 8);
  const int32_t slot = cm_RequestSetHE(0, seen);
  if (deciding(seen)) seen->pending_change = slot;
  if (patrol) *patrol = seen;
  return 1;
}

// ---- the raid ----

namespace {

gm_Character* raider(const HE* a, int i) { return living(a->participant[i]); }
bool raiders_busy(const HE* a) {
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (busy(raider(a, i))) return true;
  return false;
}
void raiders_home(HE* a, bool free_them) {
  gm_GebaeudeInst* home = geb_at(a, he_razzia::HOME);
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    gm_Character* g = raider(a, i);
    if (!g) continue; // the participant words stay: every copy counts them alike
    if (free_them) {
      if (home) go(g, home->id, -1, 0, "Razzia");
      release(g, a);
    } else if (g->active) {
      if (home) go(g, home->id, guard_room(home), 0, "Razzia");
      bind(g, nullptr, a);
    }
  }
}

// R: the guards' home holds a spy report on the raided building.
float raid_bonus(gm_GebaeudeInst* home, const gm_GebaeudeInst* raided) {
  for (gm_ObjektInst* o = home ? gm_FirstObjekt(home) : nullptr; o; o = gm_Next(o))
    if (o->prototype == HE_PROT_SPIONAGEBERICHT && gm_GetInt32(o->class_data, HE_SPY_TARGET) == raided->id)
      return float(100 + o->class_data[HE_SPY_QUALITY]) * 0.01f;
  return 1.0f;
}

void raid_decide(HE* a, gm_GebaeudeInst* raided) {
  gm_GebaeudeInst* home = geb_at(a, he_razzia::HOME);
  gm_Character* boss = employer(a);
  gm_Character* owner = owner_of(raided);
  const float d = 1.0f + 0.01f * float(eval_CalcKapazitaet(raided, 5, 1));
  const float r = raid_bonus(home, raided);
  if (125.0f * d >= float(rnd(50)) + 100.0f * r) {
    const int32_t scene = kTxtSzene; // the demo town knows one combat scene kind
    message(id_of(boss), kTxtRazziaFehl, nullptr,
            {io_Id(scene), io_Int(slot_of(owner)), io_Geb(raided), io_Id(scene)});
    if (human(owner)) jump_message(owner->id, kTxtRazziaFehlOpfer, kIconPerson, raided->id, nullptr, {io_Geb(raided)});
    // Every copy must learn the end, or the followers would live on.
    later(a, 0, 1);
    return he_SendPhase(a, 255);
  }
  int32_t defenders[kSides], attackers[kSides];
  int nd = 0, na = 0;
  for (const gm_Character& c : gm_Characters)
    if (nd < kSides && c.slot != GM_SLOT_NONE && c.active && gm_GetArbeitsplatz(&c) == raided) defenders[nd++] = c.id;
  for (int i = 0; i < HE_PARTICIPANTS && na < kSides; ++i)
    if (gm_Character* g = raider(a, i)) attackers[na++] = g->id;
  if (nd && na) {
    int32_t slot = -1;
    request_fight(raided->id, id_of(boss), id_of(owner), defenders, nd, attackers, na, kCutRaid,
                  home ? home->id : -1, &slot);
    he_SetData32(a, he_razzia::SLOT, slot);
    a->phase = 4;
  } else {
    const int32_t loot = cmb_CalcBeute(raided, home, id_of(boss), id_of(owner));
    if (human(owner))
      jump_message(owner->id, kTxtBeuteOpfer, kIconPerson, raided->id, nullptr, {io_Geb(raided), io_Int(loot)});
    if (boss)
      jump_message(boss->id, kTxtBeute, kIconPerson, raided->id, nullptr,
                   {io_Int(slot_of(owner)), io_Geb(raided), io_Int(loot)});
    a->phase = 1;
  }
  later(a, 0, 1);
}

} // namespace

void he_AllocRazzia(HE* a) {
  if (!deciding(a)) return;
  later(a, 2);
  he_SendPhase(a, geb_at(a, he_razzia::TARGET) ? 0 : 255);
}

void he_RunRazzia(HE* a) {
  // Every copy ends at one place of the stream, whatever change of the deciding copy is still
  // on its way: the person check's end comes to every copy at once.
  if (ended(a)) {
    if (deciding(a)) raiders_home(a, true);
    return he_End(a);
  }
  if (!deciding(a) || he_Waiting(a)) return;
  switch (a->phase) {
    case 0: {
      gm_GebaeudeInst* raided = geb_at(a, he_razzia::TARGET);
      if (!raided || !owner_of(raided)) {
        add(a, 1);
        return he_SendPhase(a, 255);
      }
      for (int i = 0; i < HE_PARTICIPANTS; ++i) {
        gm_Character* g = raider(a, i);
        if (!g) continue;
        bind(g, nullptr, a);
        go(g, raided->id, -1, 0, "Razzia");
      }
      later(a, 2);
      return he_SendPhase(a, 2);
    }
    case 2:
      later(a, 2);
      return he_SendPhase(a, raiders_busy(a) ? 2 : 3);
    case 3: {
      gm_GebaeudeInst* raided = geb_at(a, he_razzia::TARGET);
      if (!raided) {
        add(a, 1);
        return he_SendPhase(a, 255);
      }
      return raid_decide(a, raided);
    }
    case 4: {
      const int32_t slot = he_GetData32(a, he_razzia::SLOT);
      if (pending(slot)) return;
      he_SetData32(a, he_razzia::CUT, cutscene_of_result(slot));
      later(a, 1);
      a->phase = 5;
      return;
    }
    case 5: {
      const int32_t id = he_GetData32(a, he_razzia::CUT);
      if (id != -1 && cut_FindCutscene(id)) return later(a, 5);
      later(a, 0, 1);
      a->phase = 1;
      return;
    }
    case 1:
      raiders_home(a, false);
      later(a, 2);
      return he_SendPhase(a, 255);
    default: return;
  }
}

// ---- the inspection ----

void he_AllocBetriebsPruefung(HE* a) {
  using namespace he_pruef;
  later(a, 2);
  if (gm_GebaeudeInst* g = geb_at(a, TARGET))
    cm_RequestSetBits(g->id, int32_t(offsetof(gm_GebaeudeInst, status)), 2, 0x800, 0x800);
}

void he_RunBetriebsPruefung(HE* a) {
  using namespace he_pruef;
  gm_Character* inspector = person_at(a, INSPECTOR);
  gm_GebaeudeInst* g = geb_at(a, TARGET);
  gm_Character* owner = owner_of(g);
  if (a->phase < 0 || !inspector || !g || !owner) return he_End(a);
  gm_Character* boss = employer(a);
  switch (a->phase) {
    case 0:
      bind(inspector, g, a);
      go(inspector, g->id, -1, 1, "BetriebsPrüfung");
      later(a, 10);
      a->phase = 1;
      return;
    case 1: {
      later(a, 4);
      if (busy(inspector)) return;
      const float f = float(100 - std::min<int>(g->zustand, 100)) * 0.01f;
      bool defective = false;
      for (int i = 0; i < GM_MAX_OBJEKTE && lpObjekteINST && !defective; ++i) {
        const gm_ObjektInst& o = lpObjekteINST[i];
        defective = o.prototype && gm_ObjKlasse(o.prototype) == kWorkClass && o.holder_id == g->id && o.condition < 80;
      }
      if (f > 0.2f || defective) {
        const int32_t fine = int32_t(std::trunc(float(eval_CalcGebWert(g, 100)) * f * 0.07f));
        if (boss) cm_RequestTransferGeldUnchecked(boss->id, owner->id, 0, fine);
        message(id_of(boss), kTxtStrafe, "_NACHRICHTEN_HS_87", {io_Int(fine), io_Int(owner->slot), io_Geb(g)});
        if (human(owner))
          he_MessageBoxQuickjump(owner->id, -1, io_TextRef(kTxtStrafeOpfer), 0, kIconPerson, g->id, -1, nullptr,
                                 "_NACHRICHTEN_HS_86", {io_Int(slot_of(boss)), io_Geb(g), io_Int(fine)});
      } else {
        message(id_of(boss), kTxtSauber, "_NACHRICHTEN_HS_88", {io_Int(owner->slot), io_Geb(g)});
        if (human(owner))
          he_MessageBoxQuickjump(owner->id, -1, io_TextRef(kTxtSauberOpfer), 0, kIconPerson, g->id, -1, nullptr,
                                 "_NACHRICHTEN_HS_86", {io_Int(slot_of(boss)), io_Geb(g)});
      }
      a->phase = 2;
      return;
    }
    case 2:
      release(inspector, a);
      if (gm_FindGebaeude(he_GetData32(a, BACK)))
        go(inspector, he_GetData32(a, BACK), he_GetData32(a, BACK_ROOM), 0, "BetriebsPrüfung");
      return he_End(a);
    default: return he_End(a);
  }
}

// ---- the countryside patrol ----

namespace {

// The place name, read up to its 32 bytes with a zero forced at the end.
void spot_of(const HE* a, char* out) {
  std::memcpy(out, a->data + he_umland::SPOT, he_umland::SPOT_SIZE);
  out[he_umland::SPOT_SIZE - 1] = 0;
}

gm_Character* patroller(const HE* a, int i) { return i < kSides ? living(a->participant[i]) : nullptr; }
bool patrollers_busy(const HE* a) {
  for (int i = 0; i < kSides; ++i)
    if (busy(patroller(a, i))) return true;
  return false;
}

// A live robbery of another person at the same place.
HE* robbery_at(const HE* a, const char* spot) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    HE* r = he_OrderAt(rank);
    if (r->type != HE_UEBERFALL || r->phase < 0 || r->character_slot == a->character_slot) continue;
    char other[he_umland::SPOT_SIZE];
    spot_of(r, other);
    if (spot[0] && std::strcmp(other, spot) == 0) return r;
  }
  return nullptr;
}

void lurk(HE* a, const char* spot) {
  if (d3_CurrentUniverse != 0) return;
  d3_Object* o = d3_CurrentUniversePtr ? d3_FindObjectNoCase(nullptr, 0xffffffffu, spot, nullptr) : nullptr;
  d3_Vec3 at{};
  if (o) d3_GetWorldPos(o, &o->pos, &at);
  he_CharacterBehavior(a, o ? &at : nullptr);
}

void patrollers_home(const HE* a) {
  const int32_t home = gm_FindGebaeude(he_GetData32(a, he_umland::HOME)) ? he_GetData32(a, he_umland::HOME) : -1;
  for (int i = 0; i < kSides; ++i) {
    gm_Character* g = patroller(a, i);
    if (!g || !figure_of(g)) continue;
    release(g, a);
    if (home != -1) go(g, home, he_GetData32(a, he_umland::HOME_ROOM), 0, "Patrol");
  }
}

} // namespace

void he_AllocUmlandPatrol(HE* a) {
  if (!deciding(a)) return;
  he_SetData32(a, he_umland::CUT, -1);
  he_SetData32(a, he_umland::SLOT, -1);
  a->start_date = gm_CurrentDate;
  later(a, 1);
  he_SendPhase(a, 0);
}

void he_RunUmlandPatrol(HE* a) {
  if (a->phase == HE_PHASE_ENDED) return he_End(a);
  // As the patrol's: every copy ends at the person check's place of the stream.
  if (a->phase == HE_PHASE_GONE) {
    if (deciding(a)) patrollers_home(a);
    return he_End(a);
  }
  if (!deciding(a) || he_Waiting(a)) return;
  char spot[he_umland::SPOT_SIZE];
  spot_of(a, spot);
  a->next_run = gm_CurrentDate;
  switch (a->phase) {
    case 0:
      for (int i = 0; i < kSides; ++i) {
        gm_Character* g = patroller(a, i);
        if (!g || !figure_of(g)) continue;
        bind(g, nullptr, a);
        cm_RequestChrStop(g->id);
        cm_RequestChrGotoBuilding(g->id, -1, -1, spot, 1, "Patrol");
      }
      add(a, 5);
      return he_SendPhase(a, 1);
    case 1:
      if (patrollers_busy(a)) {
        add(a, 4);
        return he_SendPhase(a, 1);
      }
      a->start_date = gm_CurrentDate;
      add(a, 10);
      return he_SendPhase(a, 2);
    case 2: {
      if (gm_DiffMinutes(&a->start_date, &gm_CurrentDate) > kLurkMinutes) {
        add(a, 2);
        return he_SendPhase(a, 5);
      }
      HE* robbery = robbery_at(a, spot);
      if (robbery && rnd(2) == 0) {
        int32_t robbers[kSides], guards[kSides];
        int nr = 0, ng = 0;
        for (int i = 0; i < HE_PARTICIPANTS && nr < kSides; ++i)
          if (gm_Character* p = living(robbery->participant[i])) robbers[nr++] = p->id;
        for (int i = 0; i < kSides; ++i)
          if (gm_Character* g = patroller(a, i)) guards[ng++] = g->id;
        gm_Character* boss = employer(a);
        gm_Character* chief = gm_CharacterAt(robbery->character_slot);
        int32_t slot = -1;
        request_fight(-1, id_of(boss), id_of(chief), robbers, nr, guards, ng, kCutCountry,
                      he_GetData32(a, he_umland::HOME), &slot);
        he_SetData32(a, he_umland::SLOT, slot);
        add(a, 10);
        return he_SendPhase(a, 3);
      }
      add(a, 10);
      lurk(a, spot);
      return he_SendPhase(a, 2);
    }
    case 3: {
      add(a, 1);
      const int32_t slot = he_GetData32(a, he_umland::SLOT);
      if (pending(slot)) return;
      const int32_t id = cutscene_of_result(slot);
      he_SetData32(a, he_umland::CUT, id);
      return he_SendPhase(a, id == -1 ? 5 : 4);
    }
    case 4: {
      add(a, 5);
      const int32_t id = he_GetData32(a, he_umland::CUT);
      if (id != -1 && cut_FindCutscene(id)) return;
      return he_SendPhase(a, 5);
    }
    case 5:
      patrollers_home(a);
      add(a, 2);
      return he_SendPhase(a, 255);
    default: return;
  }
}

// ---- spying ----

namespace {

bool spy_walk_class(const gm_GebaeudeInst* g) {
  const uint8_t k = gm_GebKlasse(g);
  return k < 32 && (kSpyWalk >> k) & 1u;
}

// Spying actions of others that show a spy.
int spies_shown(const HE* self) {
  int n = 0;
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* s = he_OrderAt(rank);
    if (s != self && s->type == HE_SPIONAGE && s->phase >= 0 && he_GetData32(s, he_spion::SPY) != -1) ++n;
  }
  return n;
}
bool spied_already(const HE* self) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* s = he_OrderAt(rank);
    if (s != self && s->type == HE_SPIONAGE && s->phase >= 0 && s->character_slot == self->character_slot &&
        he_GetData32(s, he_spion::VICTIM) == he_GetData32(self, he_spion::VICTIM))
      return true;
  }
  return false;
}

// The spy once made: word +44 holds a request slot before that, so the id must name a
// temporary person.
constexpr uint8_t kTemporaryKind = 13;
gm_Character* spy_of(const HE* a) {
  gm_Character* p = person_at(a, he_spion::SPY);
  return p && p->kind == kTemporaryKind ? p : nullptr;
}

} // namespace

void he_AllocSpionage(HE* a) {
  if (!deciding(a)) return;
  gm_Character* victim = person_at(a, he_spion::VICTIM);
  gm_Character* boss = employer(a);
  he_SetData32(a, he_spion::WALK, rnd(256));
  he_SetData32(a, he_spion::STRIDE, amt_Strides256[rnd(16)]);
  he_SetData32(a, he_spion::GOING, -1);
  he_SetData32(a, he_spion::ZERO, 0);
  later(a, 1);
  const int32_t asked_spy = he_GetData32(a, he_spion::SPY);
  he_SetData32(a, he_spion::SPY, -1);
  (void)asked_spy;
  if (!victim || !boss || spied_already(a)) return he_SendPhase(a, 255);
  if (!geb_at(a, he_spion::TARGET)) {
    int32_t id = -1;
    amt_FindTargetGebaeude(boss, 6, kSpyTarget, 0.0f, 100.0f, &id);
    if (!gm_FindGebaeude(id)) return he_SendPhase(a, 255);
    he_SetData32(a, he_spion::TARGET, id);
  }
  gm_Date end = gm_CurrentDate;
  gm_AddTime(&end, holds(boss, kPrvSpionage) ? 96 : 72, 0, 0);
  he_SetDataDate(a, he_spion::END, &end);
  const bool own = gm_CurrentPlayer && boss == gm_CurrentPlayer && boss->kind == 6;
  if (own || human(victim) || spies_shown(a) < kSpiesShown) {
    cm_RequestGroupBegin("Spionage");
    he_SetData32(a, he_spion::SPY, cm_RequestCreateNamedChr(17, he_GetData32(a, he_spion::TARGET), -1, 0, 0, 0, "SPIONAGE"));
    cm_RequestGroupEnd("Spionage");
    return he_SendPhase(a, 0);
  }
  a->next_run = end;
  he_SendPhase(a, 4);
}

void he_RunSpionage(HE* a) {
  if (!deciding(a)) {
    if (ended(a)) he_End(a);
    return;
  }
  if (ended(a)) {
    if (gm_Character* spy = spy_of(a)) {
      cm_RequestChrStop(spy->id);
      cm_RequestRemoveChr(spy->id, 0);
    }
    return he_End(a);
  }
  if (he_Waiting(a)) return;
  gm_Character* boss = employer(a);
  const gm_Date end = he_GetDataDate(a, he_spion::END);
  switch (a->phase) {
    case 0: {
      const int32_t slot = he_GetData32(a, he_spion::SPY);
      if (pending(slot)) return;
      gm_Character* spy = person_of_result(slot);
      if (!spy) {
        he_SetData32(a, he_spion::SPY, -1);
        a->next_run = end;
        return he_SendPhase(a, 4);
      }
      he_SetData32(a, he_spion::SPY, spy->id);
      pay_fee(boss, he_GetData32(a, he_spion::FEE));
      bind(spy, nullptr, a);
      a->next_run = gm_CurrentDate;
      return he_SendPhase(a, 1);
    }
    case 1: {
      gm_Character* spy = spy_of(a);
      const int32_t stride = he_GetData32(a, he_spion::STRIDE) & 0xff;
      int32_t at = he_GetData32(a, he_spion::WALK) & 0xff;
      gm_GebaeudeInst* next = nullptr;
      for (int k = 0; k < GM_MAX_GEBAEUDE && lpGebaeudeINST && !next; ++k) {
        gm_GebaeudeInst* g = &lpGebaeudeINST[at];
        if (g->prototype && spy_walk_class(g) && g->id != he_GetData32(a, he_spion::TARGET)) next = g;
        at = (at + stride) & 0xff;
      }
      if (!next || !spy) {
        add(a, 1);
        return he_SendPhase(a, 255);
      }
      he_SetData32(a, he_spion::WALK, at);
      cm_RequestChrGotoBuilding(spy->id, next->id, -1, nullptr, 1, "Spionage");
      add(a, 5);
      he_SetData32(a, he_spion::GOING, next->id);
      return he_SendPhase(a, 2);
    }
    case 2: {
      add(a, 5);
      gm_Character* spy = spy_of(a);
      gm_GebaeudeInst* going = geb_at(a, he_spion::GOING);
      if (!spy || !going) return he_SendPhase(a, 255);
      if (!he_AtDoor(spy, going)) return;
      gm_GebaeudeInst* target = geb_at(a, he_spion::TARGET);
      if (!target || !operator_of(target)) return he_SendPhase(a, 255);
      if (!before(end)) {
        cm_RequestChrGotoBuilding(spy->id, target->id, -1, nullptr, 1, "Spionage");
        return he_SendPhase(a, 3);
      }
      return he_SendPhase(a, 1);
    }
    case 3: {
      add(a, 5);
      gm_Character* spy = spy_of(a);
      gm_GebaeudeInst* target = geb_at(a, he_spion::TARGET);
      if (!spy || !target) return he_SendPhase(a, 255);
      if (!he_AtDoor(spy, target)) return;
      message(id_of(boss), kTxtSpionBericht, nullptr, {io_Int(slot_of(person_at(a, he_spion::VICTIM)))});
      return he_SendPhase(a, 255);
    }
    case 4:
      add(a, 1);
      return he_SendPhase(a, 255);
    default: return;
  }
}

// ---- the saboteur and the thugs ----

namespace {

// Waits for the crime request; gives its crime evidence held by the patrol's person.
// 1 done, 0 waiting, -1 the case is lost.
int evidence(HE* a, int32_t slot_at, int32_t patrol_at, gm_GebaeudeInst* place) {
  const int32_t slot = he_GetData32(a, slot_at);
  if (pending(slot)) return 0;
  HE* patrol = he_FindSerial(he_GetData32(a, patrol_at));
  if (!place || !patrol || patrol->type != HE_STREIFE || he_GetData32(patrol, he_streife::DETECTED) != a->serial)
    return -1;
  const int32_t crime = crime_of_result(slot);
  gm_Character* witness = gm_CharacterAt(patrol->character_slot);
  if (crime == -1 || !witness) return -1;
  cm_RequestAddBeweis(witness->id, crime);
  return 1;
}

// 1 while the patrol is busy with this crime, 0 once it is done with it, -1 when it is gone.
int patrol_state(const HE* a, int32_t patrol_at) {
  HE* patrol = he_FindSerial(he_GetData32(a, patrol_at));
  if (!patrol || patrol->type != HE_STREIFE || patrol->phase < 0) return -1;
  return he_GetData32(patrol, he_streife::DETECTED) == a->serial ? 1 : 0;
}

void walk(const gm_Character* p, int32_t building, const char* label, HE* a, int32_t slot_at) {
  if (!p) return;
  const int32_t slot = cm_RequestChrGotoBuilding(p->id, building, -1, nullptr, 1, label);
  if (slot_at >= 0) he_SetData32(a, slot_at, figure_of(p) ? slot : -1);
}

void remove_agent(HE* a, int32_t agent_at) {
  if (gm_Character* p = person_at(a, agent_at)) {
    cm_RequestChrStop(p->id);
    cm_RequestRemoveChr(p->id, 0);
  }
  he_Free(a);
}

void explode(gm_GebaeudeInst* g) {
  const int32_t previous = d3_CurrentUniverse;
  if (previous != 0) d3_Hook.d3_SetUniverse(0, false);
  d3_Object* obj = gm_GetGeb3DObjekt(g);
  if (previous == 0 && obj) {
    d3_Vec3 at{};
    d3_GetWorldPos(obj, &obj->pos, &at);
    d3_Vec3 p = at;
    p.x += float(rnd(64));
    p.y += float(rnd(64));
    p.z += float(rnd(64));
    if (sb_IsActive()) sb_PlaySample(nullptr, "Explosion", 1, 63, kVolume, 0, 0);
    (void)kSoundRange;
    d3_Hook.d3t_CreateSmoke(nullptr, &p, 40, 60.0f, 0.5f, 400.0f, 0.8f, 80.0f, nullptr, 6000, 40, 0x404040u);
    d3_Hook.d3t_CreateDirtClods(nullptr, &p, 30, 8.0f, 20.0f, 0.5f, 0.9f, at.y, 6.0f, 10.0f, 6.0f, 0x503820u);
    d3_Hook.d3t_CreateExplosion(nullptr, &p, 30, 120.0f, 80.0f, 2.0f, 40.0f, 1500);
  }
  if (previous != 0) d3_Hook.d3_SetUniverse(previous, false);
}

void request_fire(const gm_Character* boss, const gm_GebaeudeInst* g) {
  HE_request r = request(79, id_of(boss), -1, HE_FLAG_DECIDING);
  put(r, 0, g->id);
  put(r, 4, 20 + rnd(16));
  cm_RequestAllocHE(&r);
}

} // namespace

void he_AllocSabotage(HE* a) {
  using namespace he_sabot;
  later(a, 1);
  a->owner = base_of(a->owner);
  he_SetData32(a, AGENT, -1);
  he_SetData32(a, SLOT, cm_RequestCreateNamedChr(0, a->owner, -1, 0, 1, 372, "SABOTAGE"));
}

void he_RunSabotage(HE* a) {
  using namespace he_sabot;
  if (ended(a)) return remove_agent(a, AGENT);
  if (pending(he_GetData32(a, SLOT))) return;
  gm_Character* boss = employer(a);
  gm_Character* agent = person_at(a, AGENT);
  gm_GebaeudeInst* target = geb_at(a, TARGET);
  switch (a->phase) {
    case 0: {
      gm_Character* p = person_of_result(he_GetData32(a, SLOT));
      he_SetData32(a, SLOT, -1);
      if (!p) {
        he_SetData32(a, AGENT, -1);
        a->phase = -1;
        return;
      }
      he_SetData32(a, AGENT, p->id);
      pay_fee(boss, he_GetData32(a, FEE));
      bind(p, nullptr, a);
      a->phase = 1;
      return;
    }
    case 1:
      if (!target || !agent) {
        a->phase = -1;
        return;
      }
      walk(agent, target->id, "Sabotage", a, SLOT);
      a->phase = 2;
      return;
    case 2:
      if (!agent) {
        a->phase = -1;
      } else if (busy(agent)) {
        later(a, 4);
      } else {
        a->phase = 3;
      }
      return;
    case 3: {
      gm_Character* op = operator_of(target);
      if (!op || !agent) {
        a->phase = -1;
        return;
      }
      HE* patrol = nullptr;
      if (he_CheckPatrolDetection(target, HE_DETECTION_RANGE, a, &patrol)) {
        he_SetData32(a, SLOT, gs_CheckStraftat(kLawSabotage, 1, boss, op->id, target->id));
        he_SetData32(a, PATROL, patrol->serial);
        a->next_run = gm_CurrentDate;
        a->phase = 7;
        return;
      }
      cm_RequestChrAnimation(agent->id, kBueck, 1);
      walk(agent, a->owner, "Sabotage", a, -1);
      a->phase = 4;
      return;
    }
    case 4: {
      he_SetDataByte(a, BLASTS, 0);
      gm_Character* op = operator_of(target);
      if (!op) {
        a->phase = -1;
        return;
      }
      const bool success = rnd_LocalGetFloat() + gm_CompareTalent(boss, op, 2) >= 1.0f;
      auto tell = [&](int32_t to, int32_t text, const char* speech, std::initializer_list<io_Arg> args) {
        jump_message(to, text, kIconPerson, target->id, speech, args);
      };
      if (success) {
        tell(id_of(boss), kTxtSabotEmployer, nullptr, {io_Int(op->slot), io_Geb(target)});
        if (human(op)) tell(op->id, kTxtSabotOpfer, "_NACHRICHTEN_HS_18", {io_Geb(target)});
        else if (boss) cm_RequestChangeGunst(boss->id, op->id, -25, 1);
        gs_CheckStraftat(kLawSabotage, 1, boss, op->id, target->id);
        for (const gm_Character& c : gm_Characters)
          if (c.slot != GM_SLOT_NONE && human(&c) && &c != op && &c != boss)
            tell(c.id, kTxtSabotAlle, nullptr, {io_Int(op->slot), io_Geb(target)});
        later(a, 10);
        a->phase = 5;
      } else {
        tell(id_of(boss), kTxtSabotFehl, nullptr, {io_Int(op->slot), io_Geb(target)});
        tell(op->id, kTxtSabotFehlOpfer, nullptr, {io_Geb(target)});
        gs_CheckStraftat(kLawSabotage, 1, boss, op->id, target->id);
        a->phase = -1;
      }
      return;
    }
    case 5:
      if (he_GetDataByte(a, BLASTS) >= 1) {
        a->phase = 6;
        return;
      }
      if (target) {
        explode(target);
        request_fire(boss, target);
      }
      later(a, rnd(2));
      he_SetDataByte(a, BLASTS, 1);
      return;
    case 6:
      if (!agent || !busy(agent)) a->phase = -1;
      else later(a, 4);
      return;
    case 7: {
      const int r = evidence(a, SLOT, PATROL, target);
      if (r == 0) return;
      if (r < 0) {
        a->phase = -1;
        return;
      }
      add(a, 10);
      a->phase = 8;
      return;
    }
    case 8: {
      const int s = patrol_state(a, PATROL);
      if (s == 1) return add(a, 6);
      if (s < 0) {
        a->phase = -1;
        return;
      }
      walk(agent, a->owner, "Sabotage", a, -1);
      later(a, 4);
      a->phase = 6;
      return;
    }
    default: a->phase = -1; return;
  }
}

void he_AllocPruegel(HE* a) {
  using namespace he_pruegel;
  a->next_run = gm_CurrentDate;
  a->owner = base_of(a->owner);
  he_SetData32(a, AGENT, -1);
  he_SetData32(a, SLOT, cm_RequestCreateNamedChr(17, a->owner, -1, 0, 2, 340, "PRUEGEL"));
  gm_Character* victim = person_at(a, VICTIM);
  int32_t goal = -1;
  if (gm_GebaeudeInst* home = victim ? gm_GetWohnsitz(victim) : nullptr) goal = home->id;
  if (goal == -1 && victim && lpGebaeudeINST)
    for (int i = 0; i < GM_MAX_GEBAEUDE && goal == -1; ++i)
      if (lpGebaeudeINST[i].prototype && lpGebaeudeINST[i].betreiber == victim->slot) goal = lpGebaeudeINST[i].id;
  if (goal == -1 && employer(a)) amt_FindTargetGebaeude(employer(a), 6, kSpyTarget, 0.0f, 100.0f, &goal);
  he_SetData32(a, GOAL, goal);
}

void he_RunPruegel(HE* a) {
  using namespace he_pruegel;
  if (ended(a)) return remove_agent(a, AGENT);
  if (pending(he_GetData32(a, SLOT))) return;
  gm_Character* boss = employer(a);
  gm_Character* agent = person_at(a, AGENT);
  gm_Character* victim = person_at(a, VICTIM);
  gm_GebaeudeInst* goal = geb_at(a, GOAL);
  if (a->phase > 0 && !agent) {
    a->phase = HE_PHASE_GONE;
    return;
  }
  switch (a->phase) {
    case 0: {
      gm_Character* p = person_of_result(he_GetData32(a, SLOT));
      he_SetData32(a, SLOT, -1);
      if (!p) {
        a->phase = -1;
        return;
      }
      he_SetData32(a, AGENT, p->id);
      pay_fee(boss, he_GetData32(a, FEE));
      bind(p, nullptr, a);
      a->phase = 1;
      return;
    }
    case 1:
      if (!goal) {
        a->phase = 4;
        return;
      }
      walk(agent, goal->id, "Prügel", a, SLOT);
      a->phase = 2;
      return;
    case 2:
      he_SetData32(a, SLOT, -1);
      if (busy(agent)) later(a, 4);
      else a->phase = 7;
      return;
    case 7: {
      if (!goal || !victim) {
        a->phase = 4;
        return;
      }
      HE* patrol = nullptr;
      if (he_CheckPatrolDetection(goal, HE_DETECTION_RANGE, a, &patrol)) {
        he_SetData32(a, SLOT, gs_CheckStraftat(kLawPruegel, 1, boss, victim->id, goal->id));
        he_SetData32(a, PATROL, patrol->serial);
        a->next_run = gm_CurrentDate;
        a->phase = 8;
        return;
      }
      a->phase = 4;
      return;
    }
    case 4: {
      if (!victim) {
        a->phase = -1;
        return;
      }
      if (gm_Hook.ob_HasActiveItem(victim, HE_PROT_PRUEGEL_SCHUTZ)) {
        if (human(boss)) message(boss->id, kTxtGeschuetzt, nullptr, {});
        a->phase = 5;
        return;
      }
      int32_t code = 0;
      if (ai_CalcPruegelSieg(boss, victim, &code)) {
        if (human(victim)) message(victim->id, kTxtPruegelOpfer, "_NACHRICHTEN_HS_17", {io_Int(2)});
        if (human(boss)) message(boss->id, kTxtPruegelEmployer, nullptr, {io_Int(victim->slot)});
        cm_RequestChangeAP(victim->id, -2);
      } else {
        if (human(victim)) message(victim->id, kTxtPruegelFehlOpfer, nullptr, {});
        if (human(boss)) message(boss->id, kTxtPruegelFehl, nullptr, {io_Int(victim->slot)});
      }
      gs_CheckStraftat(kLawPruegel, 1, boss, victim->id, he_GetData32(a, PLACE));
      if (!human(victim) && boss) cm_RequestChangeGunst(boss->id, victim->id, -25, 1);
      a->phase = 5;
      return;
    }
    case 8: {
      const int r = evidence(a, SLOT, PATROL, goal);
      if (r == 0) return;
      if (r < 0) {
        a->phase = -1;
        return;
      }
      add(a, 10);
      a->phase = 9;
      return;
    }
    case 9: {
      const int s = patrol_state(a, PATROL);
      if (s == 1) return add(a, 6);
      if (s < 0) {
        a->phase = -1;
        return;
      }
      walk(agent, a->owner, "Prügel", a, -1);
      later(a, 4);
      a->phase = 5;
      return;
    }
    case 5:
      if (!busy(agent)) a->phase = -1;
      else later(a, 4);
      return;
    default: a->phase = -1; return;
  }
}

// ---- request helpers ----

namespace {

void put_guards(HE_request& r, int32_t offset, const int32_t* guards, int n, int most) {
  for (int i = 0; i < most; ++i) put(r, offset + 4 * i, guards && i < n ? guards[i] : -1);
}
void put_participants(HE_request& r, const int32_t* guards, int n, int most) {
  for (int i = 0; i < most; ++i) r.participant[i] = guards && i < n ? guards[i] : -1;
}

} // namespace

int32_t he_RequestStreife(int32_t employer_id, int32_t target, int32_t start, const int32_t* guards, int n) {
  if (!living(employer_id) || !gm_FindGebaeude(target)) return -1;
  HE_request r = request(HE_STREIFE, employer_id, -1, HE_FLAG_DECIDING);
  put(r, he_streife::TARGET, target);
  put(r, he_streife::START, start);
  for (int i = 0; i < he_streife::COUNT; ++i) put(r, he_streife::WAYPOINTS + 4 * i, -1);
  put_guards(r, he_streife::GUARDS, guards, n, he_streife::COUNT);
  put(r, he_streife::DETECTED, -1);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestRazzia(int32_t employer_id, int32_t target, int32_t home, const int32_t* guards, int n) {
  if (!living(employer_id) || !gm_FindGebaeude(target)) return -1;
  HE_request r = request(HE_RAZZIA, employer_id, -1, HE_FLAG_DECIDING);
  put(r, he_razzia::TARGET, target);
  put(r, he_razzia::HOME, home);
  put(r, he_razzia::SLOT, -1);
  put(r, he_razzia::CUT, -1);
  put_participants(r, guards, n, HE_PARTICIPANTS);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestBetriebsPruefung(int32_t employer_id, int32_t inspector, int32_t target, int32_t back,
                                   int32_t back_room) {
  if (!living(employer_id) || !living(inspector) || !gm_FindGebaeude(target)) return -1;
  HE_request r = request(HE_BETRIEBS_PRUEFUNG, employer_id, -1, HE_FLAG_RESTRICTED);
  put(r, he_pruef::INSPECTOR, inspector);
  put(r, he_pruef::TARGET, target);
  put(r, he_pruef::BACK, back);
  put(r, he_pruef::BACK_ROOM, back_room);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestUmlandPatrol(int32_t employer_id, const char* spot, int32_t home, int32_t home_room,
                               const int32_t* guards, int n) {
  if (!living(employer_id) || !spot) return -1;
  HE_request r = request(HE_UMLAND_PATROL, employer_id, home, HE_FLAG_DECIDING);
  std::strncpy(reinterpret_cast<char*>(r.data + he_umland::SPOT), spot, he_umland::SPOT_SIZE - 1);
  put(r, he_umland::HOME, home);
  put(r, he_umland::HOME_ROOM, home_room);
  put(r, he_umland::CUT, -1);
  put(r, he_umland::SLOT, -1);
  put_participants(r, guards, n, kSides);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestSpionage(int32_t employer_id, int32_t victim, int32_t building, int32_t fee) {
  if (!living(employer_id) || !living(victim)) return -1;
  HE_request r = request(HE_SPIONAGE, employer_id, -1, HE_FLAG_DECIDING);
  put(r, he_spion::TARGET, building);
  put(r, he_spion::VICTIM, victim);
  put(r, he_spion::SPY, -1);
  put(r, he_spion::FEE, fee);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestSabotage(int32_t employer_id, int32_t target, int32_t base, int32_t fee) {
  if (!living(employer_id) || !gm_FindGebaeude(target)) return -1;
  HE_request r = request(HE_SABOTAGE, employer_id, base, HE_FLAG_RESTRICTED);
  put(r, he_sabot::TARGET, target);
  put(r, he_sabot::AGENT, -1);
  put(r, he_sabot::SLOT, -1);
  put(r, he_sabot::PATROL, -1);
  put(r, he_sabot::FEE, fee);
  return cm_RequestAllocHE(&r);
}

int32_t he_RequestPruegel(int32_t employer_id, int32_t victim, int32_t place, int32_t base, int32_t fee) {
  if (!living(employer_id) || !living(victim)) return -1;
  HE_request r = request(HE_PRUEGEL, employer_id, base, HE_FLAG_RESTRICTED);
  put(r, he_pruegel::PLACE, place);
  put(r, he_pruegel::VICTIM, victim);
  put(r, he_pruegel::AGENT, -1);
  put(r, he_pruegel::SLOT, -1);
  put(r, he_pruegel::GOAL, -1);
  put(r, he_pruegel::PATROL, -1);
  put(r, he_pruegel::FEE, fee);
  return cm_RequestAllocHE(&r);
}
