// Combat tactics of the computer-run sides: every assignment draws an order class per fighter
// from the situation table, weighted by the strength of the two sides, and turns each class
// into an order through the order builders. The draws are the deciding machine's own (the
// local stream); only the orders travel, as commands.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/ew_persons.h"

// Decides what the fighters of a computer-run side do next and requests their orders.
// cmb_InitTaktik has to fill the cumulative table before cmb_AiBefehle draws from it.
// cmb_AiBefehle takes the row for the situation, gives each drawn class to the best-suited fighter
// left in the pool, keeps it as orderClass in the fighter's side record and then runs
// cmb_AiKlasseAusfuehren for the side. That step searches for the enemy, cell, goods or point the
// class needs and gives no order when it finds none. The searches read the shared fighter list,
// flags, grid and cmb_Waren, the goods' holders.
float cmb_Taktik[CMB_SITUATIONEN][CMB_STUFEN][CMB_KLASSEN];
// An entry ties a scene object to its goods id and to the slot of the leader who holds it, -1 for
// nobody. cmb_AddWare fills from the front, so the first null object marks the end of the used
// part.
cmb_WarenEintrag cmb_Waren[CMB_WAREN];

namespace {

// Percentages by situation and level: attack, fetch goods, conquer, hold, fall back, flee.
constexpr uint8_t kProzente[CMB_SITUATIONEN][CMB_STUFEN][CMB_KLASSEN] = {
    {{10, 10, 0, 0, 30, 50}, {40, 20, 0, 0, 20, 20}, {80, 20, 0, 0, 0, 0}, {70, 30, 0, 0, 0, 0}, {50, 50, 0, 0, 0, 0}},
    {{10, 10, 0, 0, 30, 50}, {80, 20, 0, 0, 0, 0}, {80, 20, 0, 0, 0, 0}, {60, 40, 0, 0, 0, 0}, {50, 50, 0, 0, 0, 0}},
    {{5, 0, 5, 0, 20, 70}, {50, 0, 10, 0, 20, 20}, {80, 0, 20, 0, 0, 0}, {70, 0, 30, 0, 0, 0}, {50, 0, 50, 0, 0, 0}},
    {{20, 0, 80, 0, 0, 0}, {30, 0, 70, 0, 0, 0}, {40, 0, 60, 0, 0, 0}, {60, 0, 40, 0, 0, 0}, {70, 0, 30, 0, 0, 0}},
    {{20, 0, 0, 0, 10, 70}, {30, 0, 0, 0, 20, 50}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}},
    {{20, 0, 0, 0, 10, 70}, {30, 0, 0, 0, 20, 50}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}},
};

// The searches start from this and accept only smaller distances, so an object whose distance
// cannot be worked out is not chosen. cmb_Eignung uses it the other way round, as a very high
// score.
constexpr float kFar = 1000000.0f;

// Null counts as out, so a lookup's result can be passed unchecked. Only active 0 is tested here,
// while cmb_Staerke leaves out active 4 as well.
bool out(const cmb_CombatChar* f) { return !f || f->active == 0; }

// A fighter without a figure object counts as hidden and gets no order.
bool hidden(const cmb_CombatChar* f) {
  const d3_Object* o = ch_GetObject(cmb_Figur(f));
  return !o || o->type == D3_TYPE_HIDDEN;
}

// Leaves the height out, so the threat of a cell does not depend on slopes or floors.
float ground(const d3_Vec3& a, const d3_Vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// From (0,0,0) to (2,3,6) this gives 7, where ground gives about 6.3.
float space(const d3_Vec3& a, const d3_Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The fighter's distance in space to an object's world position.
float to_object(const cmb_CombatChar* f, d3_Object* o) {
  // The fighter's own position is used as it stands, as a world position already; only the
  // object's is converted.
  const d3_Object* fo = ch_GetObject(cmb_Figur(f));
  if (!fo || !o) return kFar;
  d3_Vec3 w;
  d3_GetWorldPos(o, &o->pos, &w);
  return space(fo->pos, w);
}

// Every object of the current scene that matches the mask and the name test.
template <typename Fn>
void each_object(uint32_t mask, Fn fn) {
  d3_Universe* u = d3_CurrentUniversePtr;
  if (!u) return;
  // The walk takes a plain callback and one user pointer, so the lambda captures nothing and fn
  // travels by address. fn lives in this call, so the walk must not keep the pointer.
  d3_WalkObjects(u, nullptr, mask, [](d3_Object* o, void* user) -> int32_t {
    (*static_cast<Fn*>(user))(o);
    return 1;
  }, &fn);
}

// The attacker's or the defender's list of ids, by the leader.
const int32_t* side_ids(const gm_Character* leader) {
  cmb_Daten* d = cmb_DatenOf(cmb_Cutscene ? cmb_Cutscene : cut_Current);
  if (!d || !leader) return nullptr;
  // A leader who is not the attacker gets the defenders' list. cmb_AiBefehle gives up before using
  // it for an outsider, because cmb_GetSituation returns null for him.
  return leader == cmb_Angreifer ? d->attackers : d->defenders;
}

cut_Info* info_of(const gm_Character* leader) {
  const cut_Cutscene* c = cmb_Cutscene ? cmb_Cutscene : cut_Current;
  // A participant's place in teilnehmer is also the place of his record in cut_Infos, hence both
  // bounds.
  for (int i = 0; c && leader && i < c->count && i < CUT_INFOS; ++i)
    if (c->teilnehmer[i] == leader->id) return &cut_Infos[i];
  return nullptr;
}

// The ring scan of the free-cell search over rings 0 to rings - 1, each cell once.
template <typename Fn>
void scan(int32_t x, int32_t y, int32_t rings, Fn fn) {
  const d3sm_SuperMap* m = cmb_Raster;
  if (!m || !m->cells) return;
  for (int32_t r = 0; r < rings; ++r)
    for (int32_t yy = y - r; yy <= y + r; ++yy) {
      if (yy < 0 || yy >= m->n) continue;
      // A ring is a diamond. On ring 2, one row off the centre, d is 1: x - 1 to x + 1 are tried
      // and only the two ends lie on the ring.
      const int32_t d = r - std::abs(yy - y);
      for (int32_t xx = x - d; xx <= x + d; ++xx)
        if ((std::abs(xx - x) + std::abs(yy - y) == r) && cmb_IsZelleFrei(xx, yy)) fn(xx, yy);
    }
}

} // namespace

// ---- the table ----

void cmb_InitTaktik() {
  for (int s = 0; s < CMB_SITUATIONEN; ++s)
    for (int l = 0; l < CMB_STUFEN; ++l) {
      float* row = cmb_Taktik[s][l];
      float sum = 0.0f;
      for (int k = 0; k < CMB_KLASSEN; ++k) {
        // Stores running sums: 10, 10, 0, 0, 30, 50 becomes 0.1, 0.2, 0.2, 0.2, 0.5, 1.0, and the
        // loop below turns the two repeats into 0. Adding a share of 0 leaves the sum bit for bit
        // the same, so the exact comparison there is reliable.
        sum += float(kProzente[s][l][k]) * 0.01f;
        row[k] = sum;
      }
      // A class whose entry repeats an earlier one has no share and cannot be drawn.
      for (int k = CMB_KLASSEN - 1; k > 0; --k)
        for (int j = 0; j < k; ++j)
          if (row[k] == row[j]) {
            row[k] = 0.0f;
            break;
          }
    }
}

// Adds up the weapon factors of the leader's fighters; those with active 0 or 4 no longer count. A
// side with nobody left gives 0.
float cmb_Staerke(const gm_Character* leader) {
  float sum = 0.0f;
  for (const cmb_CombatChar& f : cmb_CombatChars)
    if (f.slot != GM_SLOT_NONE && cmb_Leader(&f) == leader && f.active != 0 && f.active != 4)
      sum += cmb_GetWaffenFaktor(&f);
  return sum;
}

// The lower bounds are inclusive: a strength of 6 against 8 is 0.75 and gives level 2, 5 against 4
// is 1.25 and gives level 3.
int32_t cmb_StaerkeStufe(float b) {
  if (b >= 1.75f) return 4;
  if (b >= 1.25f) return 3;
  if (b >= 0.75f) return 2;
  if (b >= 0.5f) return 1;
  return 0;
}

int32_t cmb_GetSituationIndex(const gm_Character* leader, int32_t* level) {
  const cmb_Daten* d = cmb_DatenOf(cmb_Cutscene ? cmb_Cutscene : cut_Current);
  if (!d || !leader) return -1;
  const bool attacking = leader == cmb_Angreifer, defending = leader == cmb_Verteidiger;
  if (!attacking && !defending) return -1;
  int32_t s = -1;
  // Even rows belong to the attacker, odd ones to the defender. The raid bit is tested first and
  // wins when several bits are set.
  if (d->combatFlags & CMB_UEBERFALL) s = attacking ? 0 : 1;
  else if (d->combatFlags & CMB_GEBAEUDE) s = attacking ? 2 : 3;
  else if (d->combatFlags & CMB_PATROUILLE) s = attacking ? 4 : 5;
  if (s < 0) return -1;
  const gm_Character* enemy = attacking ? cmb_Verteidiger : cmb_Angreifer;
  const float own = cmb_Staerke(leader), other = cmb_Staerke(enemy);
  // A side facing nobody is the strongest.
  int32_t l = other > 0.0f ? cmb_StaerkeStufe(own / other) : 4;
  if (defending) {
    // Conquest points in the attacker's hands replace the level found from strength: a defender
    // twice as strong still plays at level 1 with one point lost and at level 0 with two.
    int held = 0;
    for (int i = 0; i < cmb_FlaggenCount; ++i)
      if (cmb_Flaggen[i].point && std::strncmp(cmb_Flaggen[i].point->name, "sp_CONQUER", 10) == 0 &&
          cmb_Flaggen[i].holder && cmb_Leader(cmb_Flaggen[i].holder) == cmb_Angreifer)
        ++held;
    if (held == 1) l = 1;
    else if (held >= 2) l = 0;
  }
  if (level) *level = l;
  return s;
}

// The pointer leads into the shared cmb_Taktik; null means the leader has no row in this combat.
const float* cmb_GetSituation(const gm_Character* leader) {
  int32_t level = 0;
  const int32_t s = cmb_GetSituationIndex(leader, &level);
  return s < 0 ? nullptr : cmb_Taktik[s][level];
}

float cmb_Eignung(const cmb_CombatChar* F, int32_t klasse) {
  const cmb_Seite* side = cmb_SeiteOf(F);
  // A fighter without a side record is rated as if he were on class 0, attack.
  const int32_t c = side ? side->orderClass : 0;
  const float w = cmb_GetWaffenFaktor(F);
  switch (klasse) {
    // Halving the score for a change of class keeps fighters at their task: with weapon factor 4
    // an attacker scores 4, a fighter on another class 2.
    case CMB_KLASSE_ANGRIFF: return (c == 0 ? 1.0f : 0.5f) * w;
    // Dividing by the weapon factor sends the poorly armed for goods: on class 1, factor 0.5
    // scores 2 and factor 4 only 0.25.
    case CMB_KLASSE_WARE: return w > 0.0f ? (c == 1 ? 1.0f : c == 0 ? 0.4f : 0.5f) / w : kFar;
    case CMB_KLASSE_EROBERN: return c == 2 ? 1.0f : 0.5f;
    case CMB_KLASSE_HALTEN: return 1.0f;
    default: {
      // For falling back and fleeing the lowest health scores highest, but conquerors get a fixed
      // 0.2 whatever their health.
      if (c == 2) return 0.2f;
      const float h = ew_GetGesundheit(F);
      return h > 0.0f ? 1.0f / h : kFar;
    }
  }
}

int32_t cmb_ZieheKlasse(const float* row, float a, int32_t previous) {
  // The first sum not below the draw decides: with 0.1, 0.2, 0, 0, 0.5, 1.0 a draw of 0.35 passes
  // the zeros and stops at index 4. The zeros cannot catch a draw of 0, since the first class has
  // a share in each row.
  for (int32_t l = 0; l < CMB_KLASSEN; ++l)
    if (a <= row[l]) return l;
  // Reached when rounding leaves the last sum just under the draw; the class drawn before is
  // repeated.
  return previous;
}

void cmb_AiBefehle(gm_Character* leader) {
  const float* row = cmb_GetSituation(leader);
  cut_Info* info = info_of(leader);
  const int32_t* ids = side_ids(leader);
  if (!row || !info || !ids) return;
  cmb_CombatChar* pool[CMB_KAEMPFER];
  int j = 0;
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (cmb_CombatChar* f = cmb_FindCombatChar(ids[i]); f && cmb_Leader(f) == leader) pool[j++] = f;
  const int total = j;
  int32_t klasse = 0;
  // There are as many draws as fighters, and a refused one is used up too, so some fighters may
  // keep their old class.
  for (int n = 0; n < total && j > 0; ++n) {
    klasse = cmb_ZieheKlasse(row, rnd_LocalGetFloat(), klasse);
    int best = -1;
    float top = -1.0f;
    for (int k = 0; k < j; ++k)
      if (const float e = cmb_Eignung(pool[k], klasse); e > top) top = e, best = k;
    if (best < 0) break;
    cmb_Seite* s = cmb_SeiteOf(pool[best]);
    // A fighter on class 0 takes the new class at once and costs no second draw. Others refuse at
    // 0.25 or below, keep their class and stay in the pool for later draws.
    if (s->orderClass == 0 || rnd_LocalGetFloat() > 0.25f) {
      s->orderClass = uint8_t(klasse);
      // The pool keeps its order: the earlier fighter wins a tie.
      for (int k = best; k < j - 1; ++k) pool[k] = pool[k + 1];
      --j;
    }
  }
  // Runs for the whole side, so fighters who kept their class get their order renewed as well.
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (cmb_CombatChar* f = cmb_FindCombatChar(ids[i]); f && cmb_Leader(f) == leader) cmb_AiKlasseAusfuehren(info, f);
}

void cmb_AiKlasseAusfuehren(cut_Info* info, cmb_CombatChar* F) {
  if (!info || out(F) || hidden(F)) return;
  switch (cmb_SeiteOf(F)->orderClass) {
    case CMB_KLASSE_ANGRIFF: {
      const cmb_Waffe* W = cmb_GetErsteWaffe(F);
      if (W->kind == 2) {
        int32_t x, y, fx, fy;
        // Looks 500 units around: a cell size of 50 gives 10 rings. Without a cell size it is 0
        // rings, which visits no cell and finds no enemy.
        const int32_t rings = cmb_ZellGroesse > 0.0f ? int32_t(500.0f / cmb_ZellGroesse) : 0;
        if (!cmb_GetWaffenObjekt(F) || !cmb_KaempferZelle(F, &x, &y) || !cmb_FindDichtestenFeind(F, x, y, rings, &fx, &fy))
          return;
        // A throw at the cell: no target fighter, the cell in the record.
        cmb_Kaempfer* live = cmb_GetKaempfer(info, F->id);
        if (!live) return;
        cmb_Kaempfer r;
        std::memset(&r, 0, sizeof r);
        r.fighter = F->id;
        r.order = CMB_ORDER_ATTACK;
        r.pending = -1;
        r.target = -1;
        r.cellX = fx;
        r.cellY = fy;
        // Reset only once a cell is found, so a failed search leaves the running order alone.
        live->stay = 0;
        live->underway = 0;
        cm_RequestSetKaempfer(info->player_id, &r);
        return;
      }
      if (cmb_CombatChar* T = cmb_WaehleZiel(F)) cmb_BefehlAngriff(info, F, T);
      return;
    }
    case CMB_KLASSE_WARE:
      if (d3_Object* w = cmb_FindWare(F)) cmb_BefehlWare(info, F, w);
      return;
    case CMB_KLASSE_EROBERN:
      if (d3_Object* p = cmb_FindEroberungspunkt(F)) cmb_BefehlErobern(info, F, p);
      return;
    case CMB_KLASSE_HALTEN: cmb_BefehlHalten(info, F); return;
    case CMB_KLASSE_RUECKZUG: cmb_BefehlRueckzug(info, F); return;
    case CMB_KLASSE_FLUCHT:
      if (d3_Object* e = cmb_FindFluchtpunkt(F)) cmb_BefehlFlucht(info, F, e);
      return;
    default: return;
  }
}

// ---- targets and places ----

cmb_CombatChar* cmb_WaehleZiel(const cmb_CombatChar* F) {
  const gm_Character* own = cmb_Leader(F);
  cmb_CombatChar* target = nullptr;
  float best = kFar;
  for (int i = 0; i < cmb_AktivCount; ++i) {
    cmb_CombatChar* E = cmb_Aktive[i];
    // Own and fallen fighters are passed over; if nobody else is left the result is null and no
    // attack is ordered.
    if (out(E) || cmb_Leader(E) == own) continue;
    const float d = cmb_DistanzKaempfer(F, E);
    if (ew_GetGesundheit(E) * d < best) {
      target = E;
      best = d;
    }
  }
  return target;
}

float cmb_Bedrohung(const cmb_CombatChar* F, int32_t x, int32_t y, float radius) {
  d3_Vec3 p;
  if (!cmb_ZelleWelt(x, y, &p)) return 0.0f;
  const gm_Character* own = cmb_Leader(F);
  float t = 0.0f;
  for (int i = 0; i < cmb_AktivCount; ++i) {
    const cmb_CombatChar* o = cmb_Aktive[i];
    const d3_Object* fo = ch_GetObject(cmb_Figur(o));
    if (o == F || out(o) || !fo) continue;
    const float d = ground(fo->pos, p);
    if (d > radius) continue;
    // Enemies add and own fighters subtract. An enemy 10 away adds 7, a friend 20 away takes off
    // 3.5. The floor of 1 caps one fighter's share at 70 and avoids dividing by 0.
    const float w = 70.0f / (d > 1.0f ? d : 1.0f);
    t += cmb_Leader(o) == own ? -w : w;
  }
  return t;
}

int32_t cmb_FindSichererPlatz(const cmb_CombatChar* F, int32_t x, int32_t y, int32_t rings, int32_t* fx, int32_t* fy) {
  // Twice the searched reach, so cells on the outer ring still feel fighters beyond it.
  const float radius = float(rings) * cmb_ZellGroesse * 2.0f;
  float best = 1000000000.0f;
  int32_t bx = 0, by = 0;
  scan(x, y, rings, [&](int32_t cx, int32_t cy) {
    const float t = cmb_Bedrohung(F, cx, cy, radius);
    // The threat may be negative near friends. The strict comparison gives ties to the cell
    // visited first, on the inner ring.
    if (t < best) best = t, bx = cx, by = cy;
  });
  // An untouched start value means no free cell was seen; fx and fy are then left unwritten.
  if (best == 1000000000.0f) return 0;
  if (fx) *fx = bx;
  if (fy) *fy = by;
  return 1;
}

int32_t cmb_FindDichtestenFeind(const cmb_CombatChar* F, int32_t x, int32_t y, int32_t rings, int32_t* fx,
                                int32_t* fy) {
  const float radius = float(rings) * cmb_ZellGroesse * 2.0f;
  float best = 0.0f;
  int32_t bx = 0, by = 0;
  scan(x, y, rings, [&](int32_t cx, int32_t cy) {
    const float t = cmb_Bedrohung(F, cx, cy, radius);
    if (t > best) best = t, bx = cx, by = cy;
  });
  // A lone enemy has to be closer than 14 units, as 70 / 14 is 5. Friends nearby lower the sum,
  // which keeps throws away from them.
  if (best == 0.0f || !(best > 5.0f)) return 0;
  if (fx) *fx = bx;
  if (fy) *fy = by;
  return 1;
}

d3_Object* cmb_FindFluchtpunkt(const cmb_CombatChar* F) {
  d3_Object* found = nullptr;
  float best = kFar;
  each_object(D3_WALK_MESH | D3_WALK_HIDDEN | D3_WALK_DUMMY, [&](d3_Object* o) {
    if (strcasecmp(o->name, "sp_ESCAPE") != 0) return;
    if (const float d = to_object(F, o); d < best) best = d, found = o;
  });
  return found;
}

d3_Object* cmb_FindWare(const cmb_CombatChar* F) {
  const gm_Character* leader = cmb_Leader(F);
  const int32_t own = leader ? int32_t(leader->slot) : -1;
  d3_Object* found = nullptr;
  float best = kFar;
  each_object(D3_WALK_MESH | D3_WALK_DUMMY, [&](d3_Object* o) {
    // Goods held by nobody and goods held by the other side both qualify, provided the fighter has
    // a leader.
    if (std::strncmp(o->name, "WARE_", 5) != 0 || cmb_GetHalter(o) == own) return;
    if (const float d = to_object(F, o); d < best) best = d, found = o;
  });
  return found;
}

d3_Object* cmb_FindEroberungspunkt(const cmb_CombatChar* F) {
  const gm_Character* own = cmb_Leader(F);
  d3_Object* found = nullptr;
  const cmb_CombatChar* found_holder = nullptr;
  float best = kFar;
  each_object(D3_WALK_MESH | D3_WALK_DUMMY, [&](d3_Object* o) {
    if (std::strncmp(o->name, "sp_CONQUER", 10) != 0) return;
    const cmb_Flagge* p = cmb_FindFlagge(o->name);
    const cmb_CombatChar* h = p ? p->holder : nullptr;
    // The holder stretches the distance: a free point 900 away beats an enemy-held one 100 away,
    // which counts as 1000.
    float d = to_object(F, o);
    if (h == F) d *= 25.0f;
    else if (h && cmb_Leader(h) == own) d *= 15.0f;
    else if (h) d *= 10.0f;
    if (d < best) best = d, found = o, found_holder = h;
  });
  // When the best point is the one he already holds, null leaves him without a new order.
  return found_holder == F ? nullptr : found;
}

// ---- the goods' holders ----

void cmb_ResetWaren() {
  for (cmb_WarenEintrag& w : cmb_Waren) w = {nullptr, -1, -1};
}

void cmb_AddWare(d3_Object* object, int32_t goods_id) {
  if (!object) return;
  // Adding a known object again renews its entry and forgets the holder. With the table full, a
  // new object is dropped silently.
  for (cmb_WarenEintrag& w : cmb_Waren)
    if (w.object == object || !w.object) {
      w = {object, goods_id, -1};
      return;
    }
}

void cmb_SetHalter(const d3_Object* object, int32_t holder) {
  for (cmb_WarenEintrag& w : cmb_Waren)
    if (object && w.object == object) w.holder = holder;
}

// -1 stands both for goods nobody holds and for an object not in the table.
int32_t cmb_GetHalter(const d3_Object* object) {
  for (const cmb_WarenEintrag& w : cmb_Waren)
    if (object && w.object == object) return w.holder;
  return -1;
}

// The id -1 is refused because it marks an entry without goods.
int32_t cmb_GetHalterById(int32_t goods_id) {
  for (const cmb_WarenEintrag& w : cmb_Waren)
    if (w.object && goods_id != -1 && w.goods == goods_id) return w.holder;
  return -1;
}
