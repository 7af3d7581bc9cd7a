// The working day of the town's staff (type 58): one action a day, on the machine that
// decides for the game. In the morning the workers walk to work one at a time, and whoever
// has not gone by the start hour is placed at his work; in the evening they go home, or with
// money in their purse sometimes to a tavern; late at night whoever is still out is put
// away. Everything it changes goes by command; the "sent to work" bit is kept on this
// machine only, and its draws come from the local stream.
#include <cmath>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_start.h"
#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "platform/rnd.h"
#include "town/ew_persons.h"
#include "town/town_commands.h"

namespace {

constexpr int kProtTheke = 55;      // the counter room of a public building
constexpr int kProtHalle = 253;     // a public building's hall
constexpr int kProtWohnraum = 44;   // where the people of a public building live
constexpr int kProtWohnraum2 = 265;
constexpr int kProtTaverne = 288;   // a tavern's guest room
constexpr int kGaesteSlots = 9;     // slot kind of a tavern's guest places
constexpr int kMaxTaverns = 32;
constexpr int kMaxVisible = 32;     // figures in the town above which nobody sets out
constexpr float kMaxWalk = 7000.0f; // the farthest a worker walks to work
constexpr int32_t kHomeWalks = 64;  // walks home of dynasty staff in one run
constexpr int32_t kTavernMoney = 3200;

bool idle_code(uint8_t code) {
  switch (code) {
    case 20: case 24: case 26: case 60: case 63: case 64: case 68: case 72: case 73: case 97: case 98: case 100:
    case 101: case 117:
      return true;
    default: return false;
  }
}
bool counter_code(uint8_t code) { return code == 3 || code == 8 || code == 9; }
bool left_alone(uint8_t klasse) { return klasse == 4 || klasse == 16 || klasse == 19; }
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
bool staff(const gm_Character& p) { return p.beruf || p.job; }

// The type of the action he is part of, and whether he sits in prison.
uint8_t occupation(const gm_Character& p) { return p.handlung ? gm_HandlungTyp(&p) : 0; }
bool held(const gm_Character& p) { return p.handlung_byte != 0; }

void put(int32_t* out, int32_t v) {
  if (out) *out = v;
}

struct Where {
  int32_t scene = -1, building = -1, room = -1;
};
Where where(const gm_Character& p) {
  Where w;
  if (ch_Character* fig = gm_GetCharFigur(&p)) d3_Hook.ch_GetLocation(fig, &w.scene, &w.building, &w.room);
  return w;
}

int season() { return ((gm_CurrentDate.round % 4) + 4) % 4; }
int32_t start_hour() { return eval_Arbeitstage[season()].beginn / 60; }
int32_t end_hour() { return eval_Arbeitstage[season()].ende / 60; }

float distance(const d3_Object* a, const d3_Object* b) {
  d3_Vec3 pa{}, pb{};
  d3_GetObjectPos(a, &pa);
  d3_GetObjectPos(b, &pb);
  const float dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

gm_Character* slot_person(int32_t slot) {
  gm_Character& p = gm_Characters[slot];
  return p.slot == 0xffff ? nullptr : &p;
}

gm_Character* owner_of(const gm_GebaeudeInst* geb) { return gm_CharacterAt(geb->besitzer); }

void stop(const gm_Character& p) { cm_RequestStopChrScript(p.id); }

void place(gm_Character& p, int32_t building, int32_t room) {
  stop(p);
  cm_RequestChrMoveToUniverse(p.id, building, room, "dummy_EINGANG");
  cm_RequestChrWalkToDummy(p.id, building, room, "");
  p.flags |= GM_FLAG_SENT_TO_WORK;
}

// The persons this machine marked "sent home" today whose command may not have run yet: its
// own reading only. The shared mark goes by command alone; a direct write here (on the
// deciding machine) would stand apart from the other machines until the command came.
uint8_t g_home_pending[GM_MAX_CHARACTERS];

bool sent_home(const gm_Character& p) {
  return (p.flags & GM_FLAG_SENT_HOME) || (p.slot < GM_MAX_CHARACTERS && g_home_pending[p.slot]);
}

void mark_home(gm_Character& p) {
  if (p.slot < GM_MAX_CHARACTERS) g_home_pending[p.slot] = 1;
  cm_RequestSetBits(p.id, int32_t(GM_CHR_FLAGS), 4, int32_t(GM_FLAG_SENT_HOME), int32_t(GM_FLAG_SENT_TO_WORK));
}

// A worker to send to work today: his place, or null.
gm_Character* morning_candidate(int32_t slot, int32_t* building, int32_t* room) {
  gm_Character* p = slot_person(slot);
  if (!p || !p->active || !staff(*p) || !gm_GetArbeitsplatz(p) || !gm_GetCharFigur(p)) return nullptr;
  if (p->flags & GM_FLAG_SENT_TO_WORK) return nullptr;
  if (!he_GetWorkPlace(p, building, room)) return nullptr;
  const Where w = where(*p);
  if (w.building == *building && w.room == *room) return nullptr;
  return p;
}

// A worker to send away this evening: where he goes, or null.
gm_Character* evening_candidate(int32_t slot, int32_t* building, int32_t* room) {
  gm_Character* p = slot_person(slot);
  if (!p || !p->active || !staff(*p) || !gm_GetCharFigur(p)) return nullptr;
  const gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
  if (!work || left_alone(gm_GebKlasse(work))) return nullptr;
  if (!he_GetStaffTarget(p, building, room, nullptr)) return nullptr;
  const Where w = where(*p);
  if (w.building == *building && (*room == -1 || w.room == *room)) return nullptr;
  if (sent_home(*p)) return nullptr;
  return p;
}

// The taverns open to guests: class 22 with an owner and a 3D object.
int32_t taverns(gm_GebaeudeInst** out) {
  int32_t n = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && n < kMaxTaverns; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype && gm_GebKlasse(&g) == HE_KLASSE_TAVERNE && owner_of(&g) && gm_GetGeb3DObjekt(&g)) out[n++] = &g;
  }
  return n;
}

bool tavern_evening(const gm_Character& p, int32_t n) {
  return n > 0 && eval_GetCharGeld(&p) > kTavernMoney && rnd_LocalGet(2) == 1;
}

// One person of the evening passes: 1 when a movement was requested (he is then marked and
// counts), 0 when nothing was asked of him.
int send_evening(gm_Character& p, int32_t building, int32_t room, gm_GebaeudeInst** list, int32_t n, bool limit,
                 int32_t handled) {
  if (tavern_evening(p, n)) {
    int32_t tb = -1, tr = -1;
    if (!he_StaffChoose(&p, n, list, &tb, &tr)) return 0;
    stop(p);
    cm_RequestChrGotoBuilding(p.id, tb, tr, nullptr, 0, "Go to wirtshaus");
  } else {
    if (room != -1 && limit && handled >= kHomeWalks) return 0;
    stop(p);
    cm_RequestChrGotoBuilding(p.id, building, room, nullptr, room == -1, "Go home");
  }
  mark_home(p);
  return 1;
}

void morning(HE* a) {
  const int32_t hour = gm_CurrentDate.hour, start = start_hour();
  bool walker = false;
  for (int32_t slot = 0; slot < GM_MAX_CHARACTERS && !walker; ++slot) {
    int32_t b = -1, r = -1;
    gm_Character* p = morning_candidate(slot, &b, &r);
    if (!p) continue;
    gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
    d3_Object* work3d = gm_GetGeb3DObjekt(work);
    if (gm_IsOeffentlich(work) || !work3d) {
      place(*p, b, r);
      continue;
    }
    if (head(owner_of(work))) continue;
    if (d3_Hook.ch_CountCharacters(0, 0) >= kMaxVisible) continue;
    const gm_GebaeudeInst* in = gm_FindGebaeude(where(*p).building);
    const d3_Object* in3d = in ? gm_GetGeb3DObjekt(in) : nullptr;
    if ((in3d ? distance(work3d, in3d) : 0.0f) >= kMaxWalk) continue;
    if (hour >= start - 1) continue;
    stop(*p);
    cm_RequestChrGotoBuilding(p->id, b, r, nullptr, 0, "Go to work");
    p->flags |= GM_FLAG_SENT_TO_WORK;
    walker = true;
  }
  if (walker) {
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 0, 5, 0);
  }
  if (hour < start) return;
  for (int32_t slot = 0; slot < GM_MAX_CHARACTERS; ++slot) {
    int32_t b = -1, r = -1;
    if (gm_Character* p = morning_candidate(slot, &b, &r)) place(*p, b, r);
  }
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, end_hour(), 0, 0);
  a->phase = 1;
}

void night_sweep(gm_GebaeudeInst** list, int32_t n) {
  for (int32_t slot = 0; slot < GM_MAX_CHARACTERS; ++slot) {
    int32_t b = -1, r = -1;
    gm_Character* p = evening_candidate(slot, &b, &r);
    if (!p || !gm_GetWohnsitz(p)) continue;
    if (tavern_evening(*p, n)) {
      int32_t tb = -1, tr = -1;
      if (!he_StaffChoose(p, n, list, &tb, &tr)) continue; // nothing asked of him: he stays unmarked
      stop(*p);
      cm_RequestChrMoveToUniverse(p->id, tb, tr, "dummy_EINGANG");
      cm_RequestChrWalkToDummy(p->id, tb, tr, "");
    } else if (r == -1) {
      stop(*p);
      cm_RequestChrMoveToUniverse(p->id, b, -1, "dummy_TUER");
    } else {
      stop(*p);
      cm_RequestChrMoveToUniverse(p->id, b, r, "dummy_EINGANG");
      cm_RequestChrWalkToDummy(p->id, b, r, "");
    }
    mark_home(*p);
  }
}

void evening(HE* a) {
  if ((main_GameMode & MAIN_MODE_TUTORIAL) || gm_CurrentDate.round != a->start_date.round) {
    he_Free(a);
    return;
  }
  gm_GebaeudeInst* list[kMaxTaverns];
  const int32_t n = taverns(list);
  int32_t handled = 0;
  for (int32_t slot = 0; slot < GM_MAX_CHARACTERS; ++slot) {
    int32_t b = -1, r = -1;
    gm_Character* p = evening_candidate(slot, &b, &r);
    if (!p || !head(owner_of(gm_GetArbeitsplatz(p)))) continue;
    handled += send_evening(*p, b, r, list, n, true, handled);
  }
  for (int32_t slot = 0; slot < GM_MAX_CHARACTERS && !handled; ++slot) {
    int32_t b = -1, r = -1;
    if (gm_Character* p = evening_candidate(slot, &b, &r)) handled += send_evening(*p, b, r, list, n, false, handled);
  }
  if (handled) {
    a->next_run = gm_CurrentDate;
    gm_AddTime(&a->next_run, 0, 5, 0);
  }
  if (gm_CurrentDate.hour > end_hour() + 2) {
    night_sweep(list, n);
    he_Free(a);
  }
}

} // namespace

int he_GetWorkPlace(const gm_Character* person, int32_t* building_id, int32_t* room_id) {
  if (!person || person->kind == 13 || person->kind == 14) return 0;
  gm_GebaeudeInst* work = gm_GetArbeitsplatz(person);
  if (!work || !gm_GetCharFigur(person) || idle_code(occupation(*person)) || held(*person)) return 0;
  const Where w = where(*person);
  if (!gm_IsOeffentlich(work)) {
    if (w.building == work->id) return 0;
    const gm_ObjektInst* room = gm_GetWerkstatt(work);
    if (!room) return 0;
    put(building_id, work->id);
    put(room_id, room->id);
    return 1;
  }
  const int prot = counter_code(occupation(*person)) ? kProtTheke : kProtHalle;
  const gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(work), prot);
  if (room && w.room == room->id) return 0;
  put(building_id, work->id);
  put(room_id, room && room->prototype == kProtTheke ? room->id : -1);
  return 1;
}

int he_GetStaffTarget(const gm_Character* person, int32_t* building_id, int32_t* room_id, int32_t* scene) {
  if (!person || person->kind == 13 || person->kind == 14) return 0;
  gm_GebaeudeInst* work = gm_GetArbeitsplatz(person);
  if (work && (left_alone(gm_GebKlasse(work)) || idle_code(occupation(*person)) || held(*person))) return 0;
  gm_GebaeudeInst* home = gm_GetWohnsitz(person);
  gm_GebaeudeInst* target = nullptr;
  gm_ObjektInst* room = nullptr;
  if (!home) {
    int32_t b = -1, r = -1;
    if (!ew_GetArbeitsplatz(person, &b, &r) || !(target = gm_FindGebaeude(b))) return 0;
    room = r == -1 ? nullptr : gm_FindObjekt(r);
  } else if (work && gm_IsOeffentlich(work)) {
    room = gm_FindInListe(gm_FirstObjekt(work), kProtWohnraum);
    if (!room) room = gm_FindInListe(gm_FirstObjekt(work), kProtWohnraum2);
    if (!room) return 0;
    target = work;
  } else {
    target = home;
    room = ew_GetArbeitsraum(home);
  }
  put(building_id, target->id);
  put(room_id, room ? room->id : -1);
  if (scene) *scene = gm_IsOeffentlich(target) ? init_GetGebaeudeUniverse(target) : room ? init_GetObjektUniverse(room) : -1;
  return 1;
}

int he_StaffChoose(const gm_Character* person, int32_t count, gm_GebaeudeInst* const* list, int32_t* building_id,
                   int32_t* room_id) {
  const gm_GebaeudeInst* home = person ? gm_GetWohnsitz(person) : nullptr;
  const d3_Object* home3d = home ? gm_GetGeb3DObjekt(home) : nullptr;
  if (!home3d || !list || count <= 0) return 0;
  auto takes_part = [&](const gm_GebaeudeInst* t) { return t && !(t->status & 0x01) && gm_GetGeb3DObjekt(t); };
  float scale = 0.01f;
  for (int32_t i = 0; i < count; ++i)
    if (takes_part(list[i])) scale = std::fmax(scale, distance(gm_GetGeb3DObjekt(list[i]), home3d));
  gm_GebaeudeInst* best = nullptr;
  float best_score = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    if (!takes_part(list[i])) continue;
    const float score = (1.0f - distance(gm_GetGeb3DObjekt(list[i]), home3d) / scale) +
                        float(eval_CalcKapazitaet(list[i], kGaesteSlots, 1)) * 0.0125f;
    if (!best || score > best_score) best = list[i], best_score = score;
  }
  const gm_ObjektInst* room = best ? gm_FindInListe(gm_FirstObjekt(best), kProtTaverne) : nullptr;
  if (!room) return 0;
  put(building_id, best->id);
  put(room_id, room->id);
  return 1;
}

void he_AllocSimPersonal(HE* a) {
  std::memset(g_home_pending, 0, sizeof g_home_pending); // a new day's routine
  a->start_date = a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, 6, 15, 0);
  he_SetData32(a, 0, 0);
  he_SetData32(a, 4, 3);
}

void he_RunSimPersonal(HE* a) {
  switch (a->phase) {
    case 0: morning(a); break;
    case 1: evening(a); break;
    case HE_PHASE_ENDED: case HE_PHASE_GONE: he_End(a); break;
    default: break;
  }
}
