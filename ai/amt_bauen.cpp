// Method helpers for building and goods: sites, permission, the construction request, the
// next extension, the item check and the price situation.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "actions/he.h"
#include "ai/ai.h"
#include "ai/amt_bauen.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_town_scene.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_items.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_commands.h"
#include "platform/vfs.h"
#include "town/prv.h"

namespace {

constexpr uint8_t kHeGebaeudeBauen = 13;
constexpr uint8_t kNeedBuilding = 5;
constexpr uint8_t kTargetSite = 12;
constexpr uint8_t kWohnKlasse = 2;
constexpr uint8_t kSkipKlasse = 33;
constexpr int kEingangshalle = 253;

// Type data of the construction action.
constexpr int kDataPayer = 0;
// Byte offsets into the request's data. Whoever reads the action needs the same ones, so a field
// cannot be moved here alone. The path runs from 68 to 68 + 64 = 132, which the assertion holds
// against the size of the data.
constexpr int kDataPrototype = 4;
constexpr int kDataCost = 8;
constexpr int kDataPosition = 40;
constexpr int kDataAngles = 56;
constexpr int kDataPath = 68;
static_assert(kDataPath + AMT_GROUP_PATH <= HE_TYPE_DATA_SIZE);


d3_Vec3 world_pos(d3_Object* obj) {
  d3_Vec3 out{};
  d3_GetWorldPos(obj, &obj->pos, &out);
  return out;
}

// The draw per site lets a farther one win now and then: a site at 100 counts as 75 to 125, one at
// 150 as 112.5 to 187.5, while one at 200 starts at 150 and cannot beat the first. Null when the
// list holds nothing but holes.
d3_Object* nearest(d3_Object* const* sites, int count, d3_Object* to) {
  const d3_Vec3 at = world_pos(to);
  d3_Object* best = nullptr;
  float best_d = 1e21f;
  for (int i = 0; i < count; ++i) {
    if (!sites[i]) continue;
    const d3_Vec3 p = world_pos(sites[i]);
    const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * (ai_RndFloat() * 0.5f + 0.75f);
    if (d < best_d) {
      best_d = d;
      best = sites[i];
    }
  }
  return best;
}

// The free sites of a prototype's site name in the town scene (the caller switches to it).
int free_sites(int prototype, d3_Object** out) {
  char name[LC_BAUPLATZ_NAME] = {};
  if (!lc_GetBauplatzName(prototype, name) || !name[0]) return 0;
  int n = lc_FindFreeBauplaetze(name, out, AMT_BAUPLAETZE);
  // Callers index their arrays up to this number, so a negative or too large count is clamped.
  return n < 0 ? 0 : n > AMT_BAUPLAETZE ? AMT_BAUPLAETZE : n;
}

// The group file of a prototype below the file system's root: "gb_" and the name upper-cased,
// else the variant with "_A"; false when neither exists.
bool group_path(const gm_GebaeudeProt* prot, char* out) {
  if (!vfs_Root) return false;
  char upper[GM_NAME_LEN + 1] = {};
  // The length ends the loop as well as a terminator, and the extra zeroed byte of upper closes
  // the string. The cast keeps characters above 127 from reaching toupper as negative values.
  for (int i = 0; i < GM_NAME_LEN && prot->name[i]; ++i) upper[i] = char(std::toupper(uint8_t(prot->name[i])));
  int len = std::snprintf(out, AMT_GROUP_PATH, "gebaeude/*gb_%s.ogr", upper);
  // snprintf returns the length it needed, so AMT_GROUP_PATH or more means a cut-off path, which
  // is not looked up.
  if (len > 0 && len < AMT_GROUP_PATH && vfs_FindPath(out, vfs_Root, nullptr)) return true;
  len = std::snprintf(out, AMT_GROUP_PATH, "gebaeude/*gb_%s_%c.ogr", upper, 'A');
  if (len > 0 && len < AMT_GROUP_PATH && vfs_FindPath(out, vfs_Root, nullptr)) return true;
  out[0] = 0;
  return false;
}

// Dwellings 4 to 7 need privilege 1, 5, 9 or 12.
bool dwelling_allowed(gm_Character* p, int prototype) {
  // Indexed by prototype - 4: prototype 6 takes entry 2 and needs privilege 9.
  static constexpr int kPrivileg[4] = {1, 5, 9, 12};
  if (prototype < 4 || prototype > 7) return true;
  PrvEvent e{};
  e.event = PRV_BESCHREIBEN;
  return (prv_Dispatch(kPrivileg[prototype - 4], p, &e) & (PRV_GEHALTEN | PRV_UEBERHOLT)) != 0;
}

// Follows the gm_Next chain without descending, so the contents of a room are searched by passing
// that room's children. An empty chain gives null.
gm_ObjektInst* find_in(gm_ObjektInst* first, int prototype) {
  for (gm_ObjektInst* o = first; o; o = gm_Next(o))
    if (o->prototype == prototype) return o;
  return nullptr;
}

} // namespace

d3_Object* amt_ChooseBauplatz(gm_Character* person, d3_Object* const* sites, int count) {
  if (!sites || count <= 0) return nullptr;
  if (count > AMT_BAUPLAETZE) count = AMT_BAUPLAETZE;
  const bool near_home = ai_Rnd(3) != 0;
  // When this yields no object, by the draw or for want of one, the market building is tried and
  // then the random choice.
  d3_Object* home = near_home ? gm_GetGeb3DObjekt(gm_GetWohnsitz(person)) : nullptr;
  if (home) return nearest(sites, count, home);
  if (d3_Object* markt = gm_GetGeb3DObjekt(gm_GetMarktGebaeude())) return nearest(sites, count, markt);
  // A random start with wrap-around passes over the holes: 5 entries and start 3 give the order 3,
  // 4, 0, 1, 2.
  const int start = ai_Rnd(uint32_t(count));
  for (int i = 0; i < count; ++i)
    if (d3_Object* s = sites[(start + i) % count]) return s;
  return nullptr;
}

d3_Object* amt_FindBauplatz(gm_Character* person, int prototype) {
  if (!person || !gm_GebProt(prototype)) return nullptr;
  // Must stand before the search and last until the choice is made, since sites and world
  // positions are both read in the town scene.
  d3_TownScene town;
  d3_Object* sites[AMT_BAUPLAETZE] = {};
  const int n = free_sites(prototype, sites);
  return n ? amt_ChooseBauplatz(person, sites, n) : nullptr;
}

int amt_CanBauen(gm_Character* p, const am_PlanNeed* need, am_PlanTarget* target, bool with_site) {
  if (!p || !need || need->kind != kNeedBuilding) return 0;
  const int prototype = need->w[0];
  const gm_GebaeudeProt* prot = prototype > 0 ? gm_GebProt(prototype) : nullptr;
  if (!prot) return 0;
  if (prot->klasse == kWohnKlasse) {
    const gm_GebaeudeInst* home = gm_GetWohnsitz(p);
    const gm_GebaeudeProt* home_prot = home ? gm_GebProt(home->prototype) : nullptr;
    // A person living in a dwelling of level 3 is refused another of level 3 or lower; level 4
    // passes. A home of another class does not block.
    if (home_prot && home_prot->klasse == kWohnKlasse && home_prot->level >= prot->level) return 0;
    if (!dwelling_allowed(p, prototype)) return 0;
  } else if (gm_CheckBerufGebaeude(prototype, p->slot) != 1) {
    return 0;
  }
  if (!with_site) return 1;
  d3_Object* site = amt_FindBauplatz(p, prototype);
  if (!site || !target) return 0;
  std::memset(target, 0, sizeof *target);
  target->kind = kTargetSite;
  // The serial is stored instead of the pointer, so that amt_ExecGebaeudeBauen can find the site
  // again in a new list.
  target->w[0] = int32_t(site->serial);
  target->w[1] = 1;
  return 1;
}

int amt_ExecGebaeudeBauen(gm_Character* p, const am_PlanNeed* need, const am_PlanTarget* target) {
  if (!p || !need || !target || need->kind != kNeedBuilding || target->kind != kTargetSite) return 0;
  const int prototype = need->w[0];
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  if (!prot) return 0;
  d3_TownScene town;
  d3_Object* sites[AMT_BAUPLAETZE] = {};
  // Listing the sites again is the test that the chosen one is still free: its serial must turn up
  // among them.
  const int n = free_sites(prototype, sites);
  for (int i = 0; i < n; ++i)
    if (sites[i] && int32_t(sites[i]->serial) == target->w[0]) return amt_RequestGebaeudeBau(p, prototype, sites[i]);
  return 0; // taken since it was chosen
}

int amt_RequestGebaeudeBau(gm_Character* p, int prototype, d3_Object* site) {
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  char path[AMT_GROUP_PATH] = {};
  if (!p || !prot || !site || !group_path(prot, path)) return 0;
  d3_Vec3 pos{}, angles{};
  {
    d3_TownScene town;
    pos = world_pos(site);
    angles = {0.0f, lc_GetObjektYaw(site), 0.0f};
  }
  HE_request r;
  // Fields not set below, and gaps between the data offsets, go out as zero.
  std::memset(&r, 0, sizeof r);
  r.type = kHeGebaeudeBauen;
  r.person_id = p->id;
  r.owner = p->id;
  r.start_date = gm_CurrentDate;
  r.flags = 2;
  const int32_t words[3][2] = {
      {kDataPayer, p->id}, {kDataPrototype, prototype}, {kDataCost, eval_GetBaukosten(p, prototype)}};
  for (const auto& w : words) std::memcpy(r.data + w[0], &w[1], 4);
  std::memcpy(r.data + kDataPosition, &pos, sizeof pos);
  std::memcpy(r.data + kDataAngles, &angles, sizeof angles);
  std::memcpy(r.data + kDataPath, path, AMT_GROUP_PATH);
  return cm_RequestAllocHE(&r) >= 0 ? 1 : 0;
}

// Goes through the prototype's slots in order. A room slot decides where the object slots after it
// are searched, and the first lacking entry whose prerequisites stand is the answer. With slots A,
// x, y and a room A that holds x, the search moves to A's children, finds x and returns y with A's
// id. The outputs are written only on success and must not be null.
int amt_FindNextAusbau(int* prototype_out, int32_t* room_out, gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) return 0;
  gm_ObjektInst* searched = gm_FirstObjekt(geb);
  int32_t room_id = -1;
  bool room_missing = false;
  const int n = prot->slot_count < GM_PROT_SLOTS ? prot->slot_count : GM_PROT_SLOTS;
  for (int i = 0; i < n; ++i) {
    // Bit 15 is not part of the prototype number: 0x8005 gives 5. A result of 0 is an empty slot.
    const int p = prot->slots[i] & 0x7fff;
    if (p == 0) continue;
    const uint8_t klasse = gm_ObjKlasse(p);
    if (klasse == kSkipKlasse) continue;
    if (klasse == 2 || klasse == 6) {
      gm_ObjektInst* room = nullptr;
      int rooms = 0;
      for (uint8_t k : {uint8_t(2), uint8_t(6)})
        for (gm_ObjektInst* o = gm_FirstObjekt(geb); o; o = gm_Next(o)) {
          if (gm_ObjKlasse(o->prototype) != k) continue;
          if (o->prototype != kEingangshalle) ++rooms;
          if (!room && o->prototype == p) room = o;
        }
      if (room) {
        searched = gm_Children(room);
        room_id = room->id;
        room_missing = false;
        continue;
      }
      // The objects listed after a room that is not there cannot be placed yet.
      room_missing = true;
      // At the room limit this room cannot be proposed, but the loop goes on, because a later slot
      // may name a room that stands and still lacks an object.
      if (rooms >= prot->raeume) continue;
      bool ready = true;
      for (int k = 0; k < 2; ++k)
        if (const int16_t pre = prot->slot_werte[i][k]; pre != 0 && !find_in(gm_FirstObjekt(geb), pre)) ready = false;
      if (!ready) continue;
      *prototype_out = p;
      *room_out = -1;
      return 1;
    }
    if (room_missing || find_in(searched, p)) continue;
    bool ready = true;
    // An object's prerequisites must stand in the same chain as the object itself; one in another
    // room does not count.
    for (int k = 0; k < 2; ++k)
      if (const int16_t pre = prot->slot_werte[i][k]; pre != 0 && !find_in(searched, pre)) ready = false;
    if (!ready) continue;
    *prototype_out = p;
    *room_out = room_id;
    return 1;
  }
  return 0;
}

uint32_t amt_ItemMask(const gm_Character* p) { return p ? uint32_t(ai_RoundPermits(p)) : 0; }

float amt_ItemUseStrength(const ob_ItemUse* entry) { return entry ? entry->value : 0.0f; }

uint32_t amt_ItemUseMask(const ob_ItemUse* entry) { return entry ? entry->once : 0; }

int amt_CheckItems(gm_Character* p, int n, amt_ItemWunsch* list, amt_ItemZahlen* counts) {
  if (!p || !counts || n < 0 || (n > 0 && !list)) return 0;
  *counts = {};
  for (int k = 0; k < n; ++k) {
    list[k].state = 0;
    list[k].id = -1;
  }
  const uint32_t mask = amt_ItemMask(p);
  for (gm_ObjektInst* o = gm_CharObjekte(p); o; o = gm_Next(o)) {
    if (gm_ObjKlasse(o->prototype) == 9) continue;
    ++counts->held;
    for (int k = 0; k < n; ++k) {
      if (list[k].prototype != o->prototype) continue;
      // Set for blocked items too, which keeps the second pass from counting them again. With
      // several objects of one prototype the last one's id and state remain, while the counts take
      // in each.
      list[k].id = o->id;
      const ob_ItemUse* use = gm_Hook.ob_FindItemUse(o->prototype);
      if (!use || (amt_ItemUseMask(use) & mask) || gm_Hook.ob_HasActiveItem(p, o->prototype)) {
        list[k].state = -1;
        ++counts->unusable;
      } else {
        list[k].state = o->amount;
        ++counts->usable;
      }
    }
  }
  // Now the items not carried: a once-only bit already set makes them blocked, which tells them
  // from items merely missing, whose state stays 0.
  for (int k = 0; k < n; ++k) {
    if (list[k].id != -1) continue;
    if (amt_ItemUseMask(gm_Hook.ob_FindItemUse(list[k].prototype)) & mask) {
      list[k].state = -1;
      ++counts->unusable;
    }
  }
  return 1;
}

namespace {

// The goods each workshop prototype of the demo data set makes (the rest of the 23 rows
// free): the garden line makes herbs, the carpentry line its items by level, every other
// line its first good and two items.
struct ProduktionsZeile {
  uint8_t prototype;
  int16_t waren[AMT_WAREN];
};
constexpr int kProduktionsZeilen = 23;
// Twelve rows are given; the other 11 carry prototype 0, so the look-ups turn 0 away before they
// reach the table.
constexpr ProduktionsZeile kProduktion[kProduktionsZeilen] = {
    {30, {455}},
    {31, {455}},
    {32, {455}},
    {41, {341, 342}},
    {42, {341, 342, 344, 343}},
    {43, {341, 342, 344, 343, 345, 346}},
    {20, {474, 359, 360}},
    {23, {472, 371, 372}},
    {33, {471, 365, 366}},
    {47, {470, 353, 354}},
    {50, {469, 347, 348}},
    {53, {473, 377, 378}},
};

} // namespace

int amt_GetProduktionsWaren(int prototype, int16_t* out) {
  if (!out) return 0;
  for (int i = 0; i < AMT_WAREN; ++i) out[i] = 0;
  if (prototype <= 0) return 0;
  for (const ProduktionsZeile& z : kProduktion)
    if (z.prototype == prototype) {
      int n = 0;
      while (n < AMT_WAREN && z.waren[n]) out[n] = z.waren[n], ++n;
      return n;
    }
  return 0;
}

bool amt_IsProduktionsWare(int prototype) {
  // Without this, 0 would match the padding of the rows.
  if (prototype <= 0) return false;
  for (const ProduktionsZeile& z : kProduktion)
    for (int16_t w : z.waren)
      if (w == prototype) return true;
  return false;
}

int amt_GetWarenPreisLage(amt_PreisLage* rec) {
  if (!rec || rec->prototype == 0) return 0;
  const ProduktionsZeile* row = nullptr;
  for (const ProduktionsZeile& z : kProduktion)
    if (z.prototype == rec->prototype) row = &z;
  if (!row) return 0;
  // Saved because clearing the record wipes the caller's prototype too.
  const uint8_t prototype = rec->prototype;
  *rec = {};
  rec->prototype = prototype;
  float sum = 0.0f;
  for (int i = 0; i < AMT_WAREN && row->waren[i]; ++i) {
    const int16_t g = row->waren[i];
    // Both prices are cut to whole numbers before the division, so the ratio fits the stored
    // figures: 120 against 100 gives 1.2.
    const int32_t markt = int32_t(eval_GetMarktPreis(g, sv_CurrentStadt));
    const int32_t basis = int32_t(eval_ObjektPreis2Credits(g, 100));
    const float ratio = basis > 0 ? float(markt) / float(basis) : 1.0f;
    const int k = rec->count++;
    rec->waren[k] = g;
    rec->markt[k] = markt;
    rec->basis[k] = basis;
    rec->verhaeltnis[k] = ratio;
    // Both indices start at 0, so the first ratio must be stored before it is compared with
    // itself. Ratios 1.2, 0.8 and 1.2 give highest 0, lowest 1 and a mean of about 1.07.
    if (ratio > rec->verhaeltnis[rec->hoechste]) rec->hoechste = k;
    if (ratio < rec->verhaeltnis[rec->niedrigste]) rec->niedrigste = k;
    sum += ratio;
  }
  if (rec->count == 0) return 0;
  rec->mittel = sum / float(rec->count);
  return 1;
}
