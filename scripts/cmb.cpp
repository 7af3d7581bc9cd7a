// Combat: the fighter copies and their side records, the order records in the answer blocks,
// the combat's walk grid with its free-cell search, and distances between fighters, cells and
// objects. The set-up, the fight and the orders are cmb_setup.cpp, cmb_kampf.cpp and
// cmb_befehl.cpp.
#include "scripts/cmb.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "scripts/cut.h"

// Stores the fighters of a combat and answers where they stand, whom they follow and what they
// were ordered. A copy and its side record share one array index, and position queries go from the
// copy through that record to the figure's 3D object. Order records lie as raw bytes in the answer
// blocks and are found by fighter id. Cell queries work on cmb_Raster, which must be set first;
// without it they report failure.
cmb_CombatChar cmb_CombatChars[CMB_COMBAT_CHARS];
cmb_Seite cmb_Seiten[CMB_COMBAT_CHARS];
cmb_CombatChar* cmb_Aktive[CMB_COMBAT_CHARS];
int32_t cmb_AktivCount = 0;
d3sm_SuperMap* cmb_Raster = nullptr;
float cmb_ZellGroesse = 1.0f;

// Turns the pointer into an index by its byte offset, so the third copy yields side record 2.
// Null, an address outside the array or one inside an element yields null, so a person who is no
// copy has no side record.
cmb_Seite* cmb_SeiteOf(const cmb_CombatChar* fighter) {
  if (!fighter) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(fighter), first = reinterpret_cast<uintptr_t>(&cmb_CombatChars[0]);
  if (at < first || at - first >= sizeof cmb_CombatChars || (at - first) % sizeof(cmb_CombatChar) != 0) return nullptr;
  return &cmb_Seiten[(at - first) / sizeof(cmb_CombatChar)];
}

ch_Character* cmb_Figur(const cmb_CombatChar* fighter) {
  const cmb_Seite* s = cmb_SeiteOf(fighter);
  return s ? s->figure : nullptr;
}

gm_Character* cmb_Leader(const cmb_CombatChar* fighter) {
  const cmb_Seite* s = cmb_SeiteOf(fighter);
  return s ? s->leader : nullptr;
}

cmb_CombatChar* cmb_FindCombatChar(int32_t person_id) {
  if (person_id == -1) return nullptr;
  for (cmb_CombatChar& c : cmb_CombatChars)
    if (c.slot != GM_SLOT_NONE && c.id == person_id) return &c;
  return nullptr;
}

void cmb_UpdateAktive() {
  cmb_AktivCount = 0;
  for (cmb_CombatChar*& a : cmb_Aktive) a = nullptr;
  // Stops at 31 entries, so the last place stays null and the list always ends with a null
  // pointer.
  for (int i = 0; i < CMB_COMBAT_CHARS && cmb_AktivCount < CMB_COMBAT_CHARS - 1; ++i) {
    cmb_CombatChar& c = cmb_CombatChars[i];
    const ch_Character* f = cmb_Seiten[i].figure;
    if (c.slot == GM_SLOT_NONE || !f || ch_GetUniverse(f) != d3_CurrentUniverse) continue;
    cmb_Aktive[cmb_AktivCount++] = &c;
  }
}

float cmb_GrownVitalitaet(const gm_Character* p) {
  if (!p) return 0.0f;
  const float a = float(p->age), peak_age = p->vitalitaet[4];
  // Past the peak age the full value holds; a peak of zero or less also takes this way out and
  // never reaches the division.
  if (a > peak_age || peak_age <= 0.0f) return p->vitalitaet[3];
  // Grows linearly from entry 0 at birth to entry 3 at the peak age. From 20 to 100 with peak 40,
  // age 10 gives 20 + 80 * 10 / 40 = 40.
  return p->vitalitaet[0] + (p->vitalitaet[3] - p->vitalitaet[0]) * a / peak_age;
}

int32_t cmb_GetModifier(const gm_Character* p) {
  int32_t v = 0;
  // The value sits at a byte offset inside the person; memcpy reads it without relying on
  // alignment or a declared field.
  if (p) std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_VITALITY_MOD, 4);
  return v;
}

void cmb_SetModifier(gm_Character* p, int32_t value) {
  if (p) std::memcpy(reinterpret_cast<uint8_t*>(p) + GM_CHR_VITALITY_MOD, &value, 4);
}

void cmb_GetPosition(const cmb_CombatChar* fighter, d3_Vec3* out) {
  if (!out) return;
  const d3_Object* o = ch_GetObject(cmb_Figur(fighter));
  *out = o ? o->pos : d3_Vec3{0.0f, 0.0f, 0.0f};
}

void cmb_GetAngles(const cmb_CombatChar* fighter, d3_Vec3* out) {
  if (!out) return;
  const d3_Object* o = ch_GetObject(cmb_Figur(fighter));
  *out = o ? o->angles : d3_Vec3{0.0f, 0.0f, 0.0f};
}

// ---- order records ----

char* cmb_Name(cmb_Kaempfer* r) { return reinterpret_cast<char*>(&r->target); }
// Starts at offset 32, just behind the 16 name bytes at offset 16, so order 6 can hold a name and
// its cell bytes together.
uint8_t* cmb_Bytes(cmb_Kaempfer* r) { return reinterpret_cast<uint8_t*>(&r->hit); }

cmb_Kaempfer* cmb_GetKaempfer(cut_Info* block, int32_t fighter_id) {
  if (!block) return nullptr;
  auto* records = reinterpret_cast<cmb_Kaempfer*>(block->antwort);
  static_assert(CMB_KAEMPFER * sizeof(cmb_Kaempfer) <= sizeof block->antwort);
  // The whole block is searched for the fighter's own record first; taking a free one on the way
  // could give him two.
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (records[i].fighter == fighter_id && fighter_id != -1) return &records[i];
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (records[i].fighter == -1) {
      // Clearing removes the previous user's data and leaves the order at CMB_ORDER_NONE.
      memset(&records[i], 0, sizeof records[i]);
      records[i].fighter = fighter_id;
      return &records[i];
    }
  return nullptr;
}

// Only looks and never claims a record. Blocks are searched in participant order and the first
// match wins; without a current cutscene the count is 0 and the result null.
cmb_Kaempfer* cmb_FindKaempfer(int32_t fighter_id) {
  if (fighter_id == -1) return nullptr;
  const int n = cut_Current ? cut_Current->count : 0;
  for (int p = 0; p < n && p < CUT_INFOS; ++p) {
    auto* records = reinterpret_cast<cmb_Kaempfer*>(cut_Infos[p].antwort);
    for (int i = 0; i < CMB_KAEMPFER; ++i)
      if (records[i].fighter == fighter_id) return &records[i];
  }
  return nullptr;
}

// ---- walk grid and distances ----

int32_t cmb_IsZelleFrei(int32_t x, int32_t y) {
  const d3sm_SuperMap* m = cmb_Raster;
  // The bounds test comes before the cell access, so callers may pass coordinates off the grid and
  // get 0.
  if (!m || !m->cells || x < 0 || y < 0 || x >= m->n || y >= m->n) return 0;
  const uint8_t t = m->cells[y * m->n + x].terrain;
  return t != D3SM_NO_GROUND && t != D3SM_BORDER ? 1 : 0;
}

// Searches growing diamonds around the start cell, so the result has the fewest steps |dx| + |dy|,
// up to 63. Ties go to the smaller y, then the smaller x. On failure fx and fy stay untouched.
int32_t cmb_FindFreieZelle(int32_t x, int32_t y, int32_t* fx, int32_t* fy) {
  const d3sm_SuperMap* m = cmb_Raster;
  if (!m || !m->cells) return 0;
  for (int32_t r = 0; r <= 63; ++r)
    for (int32_t yy = y - r; yy <= y + r; ++yy) {
      if (yy < 0 || yy >= m->n) continue;
      // Half the width of this row: with r = 1 the rows above and below test only x, the middle
      // row x - 1 to x + 1.
      const int32_t d = r - std::abs(yy - y);
      for (int32_t xx = x - d; xx <= x + d; ++xx)
        if (cmb_IsZelleFrei(xx, yy)) {
          if (fx) *fx = xx;
          if (fy) *fy = yy;
          return 1;
        }
    }
  return 0;
}

void cmb_SetzeRand(int32_t width) {
  d3sm_SuperMap* m = cmb_Raster;
  if (!m || !m->cells) return;
  for (int32_t y = 0; y < m->n; ++y)
    for (int32_t x = 0; x < m->n; ++x)
      if (x < width || y < width || x >= m->n - width || y >= m->n - width) m->cells[y * m->n + x].terrain = D3SM_BORDER;
}

bool cmb_ZelleWelt(int32_t x, int32_t y, d3_Vec3* out) {
  return cmb_Raster && d3sm_SuperMap2_3D(cmb_Raster, x, y, out);
}

bool cmb_KaempferZelle(const cmb_CombatChar* fighter, int32_t* x, int32_t* y) {
  const d3_Object* o = ch_GetObject(cmb_Figur(fighter));
  return o && cmb_Raster && d3sm_3D2SuperMap(cmb_Raster, &o->pos, x, y, nullptr);
}

namespace {
// Height is left out: points 3 apart in x and 4 in z are 5 apart, whatever their y.
float ground(const d3_Vec3& a, const d3_Vec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
} // namespace

float cmb_Distanz(const cmb_CombatChar* fighter, d3_Object* object) {
  const d3_Object* o = ch_GetObject(cmb_Figur(fighter));
  // A missing figure or object counts as very far away, so it loses a search for the nearest.
  if (!o || !object) return 1e9f;
  d3_Vec3 w;
  // The object may hang below a parent, so its own position is converted to world space before
  // measuring.
  d3_GetWorldPos(object, &object->pos, &w);
  return ground(o->pos, w);
}

float cmb_DistanzZelle(const cmb_CombatChar* fighter, int32_t x, int32_t y) {
  const d3_Object* o = ch_GetObject(cmb_Figur(fighter));
  d3_Vec3 w;
  // w is read only after the conversion succeeded, as it has no value before.
  if (!o || !cmb_ZelleWelt(x, y, &w)) return 1e9f;
  return ground(o->pos, w);
}

float cmb_DistanzKaempfer(const cmb_CombatChar* a, const cmb_CombatChar* b) {
  const d3_Object* oa = ch_GetObject(cmb_Figur(a));
  const d3_Object* ob = ch_GetObject(cmb_Figur(b));
  return oa && ob ? ground(oa->pos, ob->pos) : 1e9f;
}

// Compares the leader's id, not his pointer, with the local player's. Yes is 0x800, so test for
// non-zero, not for 1.
int32_t cmb_IsSteuerbar(const cmb_CombatChar* fighter) {
  const gm_Character* leader = cmb_Leader(fighter);
  return leader && gm_CurrentPlayer && leader->id == gm_CurrentPlayer->id ? 0x800 : 0;
}
