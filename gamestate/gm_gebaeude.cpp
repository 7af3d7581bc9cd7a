// Buildings. The executors of the command layer create, change and delete them; everyone
// else reads them. Rooms come with their stores; names are drawn alike on every machine.
#include "gamestate/gm_gebaeude.h"

#include "actions/he.h"
#include "actions/he_zustand.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "locations/lc.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

// Manages the building table and what hangs on its records. A record is free while its prototype
// is 0; gm_CreateGebaeude fills the first free one from the prototype table with rooms, stores and
// class data, and gm_DeleteGebaeude takes all of it down again. 3D objects and plant maps are kept
// in side tables by slot, and the record holds only slot + 1 as a mark that its entry is valid.
// Searches run through one shared query, so a new gm_FindFirstGebaeude ends the walk before it.
// Ownership, purchase, rights and store sizes build on these records.
int16_t gm_ProduzierbarListe[GM_MAX_OBJ_PROT];
uint16_t gm_ProduzierbarCount = 0;

namespace {

constexpr int PLANT_ENTRIES = GM_PLANT_ENTRIES;
constexpr int PLANT_ENTRY_SIZE = GM_PLANT_ENTRY_SIZE;
constexpr int PLANT_STAGE = 13; // 0xff marks a free entry
constexpr int PLANT_MAP_PLACE = 8; // third 32-bit place of the class area

// An entry counts only while the record's objekt3d holds slot + 1, which gm_GetGeb3DObjekt checks.
d3_Object* geb3d[GM_MAX_GEBAEUDE];
// This table owns the maps: free_plant_map releases one, gm_ResetGebaeudeSideTables all of them.
uint8_t* plant_maps[GM_MAX_GEBAEUDE];

// The objects gm_InitWerkstattObjekte puts into the production store of one building prototype.
// Unused places are zero and get skipped.
struct WerkstattRow {
  uint8_t prototype;
  int16_t objekte[10];
};
constexpr WerkstattRow WERKSTATT[] = {
    {41, {468, 341, 342}}, {42, {468, 341, 342, 344, 343}}, {43, {468, 341, 342, 344, 343, 345, 346}},
    {50, {469, 347, 348}}, {51, {469, 347, 348, 349, 350}}, {52, {469, 347, 348, 349, 350, 352, 351}},
    {33, {471, 365, 366}}, {34, {471, 365, 366, 367, 368}}, {35, {471, 365, 366, 367, 368, 369, 370}},
    {23, {472, 371, 372}}, {24, {472, 371, 372, 373, 375}}, {25, {472, 371, 372, 373, 375, 376, 374}},
    {47, {470, 353, 354}}, {48, {470, 353, 354, 355, 356}}, {49, {470, 353, 354, 355, 356, 357, 358}},
    {53, {473, 377, 378}}, {54, {473, 377, 378, 379, 380}}, {55, {473, 377, 378, 379, 380, 381, 382}},
    {20, {474, 359, 360}}, {21, {474, 359, 360, 361, 362}}, {22, {474, 359, 360, 361, 362, 363, 364}},
    {31, {461}},        {0, {}},
};
static_assert(sizeof(WERKSTATT) / sizeof(WERKSTATT[0]) == 23);

// Maps a room to its picture as an offset from 1427: prototype 24 with 13 gives 1440.
struct RaumBild {
  int16_t prototype;
  int8_t wert;
};
constexpr RaumBild RAUM_BILDER[] = {
    {19, 1},   {84, 2},   {21, 4},   {24, 13},  {20, 9},   {22, 24},  {23, 15},  {55, 0},   {18, 25},
    {9, 1},    {207, 32}, {214, 27}, {221, 31}, {288, 10}, {302, 28}, {270, 29}, {272, 1},  {276, 30},
    {313, 30}, {312, 1},  {311, 29}, {242, 14}, {230, 33}, {229, 33}, {240, 11}, {247, 28}, {183, 21},
    {186, 26}, {187, 5},  {77, 7},   {92, 20},  {96, 18},  {101, 26}, {325, 2},  {326, 21}, {332, 22},
    {116, 32}, {133, 32}, {280, 32}, {155, 32}, {165, 28}, {243, 34}};

// A filter is off while its field holds 0xff, -1 or 0x7fff, according to its type;
// gm_ResetGebaeudeQuery sets these values. pos is the index of the last hit.
struct Query {
  uint8_t prot;
  int32_t id;
  uint16_t owner, op;
  uint8_t klasse;
  bool all, active, first;
  int32_t pos;
  int32_t counter;
};
Query query;

// In a prototype's slot list an object of either class begins a new room, and the entries after it
// are that room's contents.
bool is_room(int prototype) {
  uint8_t k = gm_ObjKlasse(prototype);
  return k == 2 || k == 6;
}

uint8_t at_least(uint8_t v, uint8_t min) { return v < min ? min : v; }

gm_ObjektInst* first_room(gm_GebaeudeInst* geb) {
  gm_ObjektInst* o = gm_FirstObjekt(geb);
  // The step limit ends the walk even if the list should run in a circle.
  for (int steps = 0; o && steps < GM_MAX_OBJEKTE; ++steps, o = gm_Next(o))
    if (o->prototype != GM_ENTRANCE_HALL && gm_ObjKlasse(o->prototype) == GM_OBJ_ROOM_KLASSE) return o;
  return nullptr;
}

// The first candidate name of the town's list no building carries yet, drawn from the
// shared generator seeded by the building's id so every machine names it alike.
void choose_name(gm_GebaeudeInst* geb) {
  std::memset(geb->name, 0, sizeof(geb->name));
  const lc_GebaeudeNamen* names = lc_GetGebaeudeNamen(geb->prototype);
  // Without candidates the name stays empty, because it was cleared just before.
  if (!names || names->kandidat[0][0] == 0) return;
  // The standard name stands if every candidate turns out to be in use.
  std::memcpy(geb->name, names->standard, strnlen(names->standard, GM_NAME_LEN - 1));
  const char* found[LC_NAME_CANDIDATES];
  int n = 0;
  for (const char* c : names->kandidat) {
    size_t len = strnlen(c, LC_NAME_LEN);
    // A name that would not fit with its terminator is passed over, not cut.
    if (len == 0 || len >= size_t(GM_NAME_LEN)) continue;
    bool taken = false;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !taken; ++i) {
      const gm_GebaeudeInst& g = lpGebaeudeINST[i];
      // Free records and the building itself do not block a name.
      taken = g.prototype != 0 && &g != geb && strncmp(g.name, c, GM_NAME_LEN) == 0;
    }
    if (!taken) found[n++] = c;
  }
  if (n == 0) return;
  // The shared generator's state is saved and put back around the draw, so naming a building does
  // not shift the random numbers that follow.
  uint32_t state = rnd_GetState();
  rnd_Seed(uint32_t(geb->id));
  int pick = rnd_Get(uint32_t(n));
  rnd_Seed(state);
  std::memset(geb->name, 0, sizeof(geb->name));
  std::strncpy(geb->name, found[pick], GM_NAME_LEN - 1);
}

void make_plant_map(gm_GebaeudeInst* geb) {
  int slot = gm_GebaeudeSlot(geb);
  auto* map = static_cast<uint8_t*>(m_alloc_debug(PLANT_ENTRIES * PLANT_ENTRY_SIZE, "q7_gm:PlantMap"));
  if (!map) return;
  // The stage byte alone decides whether an entry holds a plant, so it has to be set in each new
  // entry.
  for (int e = 0; e < PLANT_ENTRIES; ++e) map[e * PLANT_ENTRY_SIZE + PLANT_STAGE] = 0xff;
  init_ForgetPflanzenObjekte(slot);
  plant_maps[slot] = map;
  // Stored as slot + 1, so a zeroed class area means no map. If the allocation fails, the place is
  // not written.
  gm_SetInt32(geb->klassen_daten, PLANT_MAP_PLACE, slot + 1);
}

// The entry a plant reference names while it holds a plant, or null.
uint8_t* plant_entry(uint32_t ref) {
  // References count from 1 through all slots: 1 is the first entry of slot 0, PLANT_ENTRIES + 1
  // the first of slot 1, and 0 means no plant.
  if (ref == 0 || ref > uint32_t(GM_MAX_GEBAEUDE * PLANT_ENTRIES) || !lpGebaeudeINST) return nullptr;
  uint32_t slot = (ref - 1) / PLANT_ENTRIES, e = (ref - 1) % PLANT_ENTRIES;
  uint8_t* map = gm_GetPlantMap(&lpGebaeudeINST[slot]);
  if (!map || map[e * PLANT_ENTRY_SIZE + PLANT_STAGE] == 0xff) return nullptr;
  return map + e * PLANT_ENTRY_SIZE;
}

void free_plant_map(gm_GebaeudeInst* geb) {
  int slot = gm_GebaeudeSlot(geb);
  // A building without a map is left alone, so a second call does nothing.
  if (slot < 0 || !plant_maps[slot]) return;
  m_free_debug(plant_maps[slot]);
  plant_maps[slot] = nullptr;
  init_ForgetPflanzenObjekte(slot);
  gm_SetInt32(geb->klassen_daten, PLANT_MAP_PLACE, 0);
}

void set_store_sizes(gm_ObjektInst* store, const gm_GebaeudeProt& p, uint8_t min) {
  store->class_data[0] = at_least(p.lager1, min);
  store->class_data[1] = at_least(p.lager2, min);
  // The third size steps in when the first two are 0. Sizes 0, 0 and 4 with a minimum of 2 give 4
  // and 2; with a minimum of 6 they give 6 and 6.
  if (p.lager1 == 0 && p.lager2 == 0 && p.lager3 != 0) store->class_data[0] = at_least(p.lager3, min);
}

// All filters that are set must hold. A query without one matches nothing unless GM_GQ_ALL was
// given, so forgetting a filter does not return the whole table.
bool match(const gm_GebaeudeInst& g) {
  bool any_filter = false;
  if (query.prot != 0xff) {
    if (g.prototype != query.prot) return false;
    any_filter = true;
  }
  if (query.id != -1) {
    if (g.id != query.id) return false;
    any_filter = true;
  }
  if (query.owner != 0x7fff) {
    if (g.besitzer != query.owner) return false;
    any_filter = true;
  }
  if (query.op != 0x7fff) {
    if (g.betreiber != query.op) return false;
    any_filter = true;
  }
  if (query.klasse != 0xff) {
    if (gm_GebKlasse(&g) != query.klasse) return false;
    any_filter = true;
  }
  return any_filter || query.all;
}

// Shared by both nearest searches: the building itself, public buildings, markets and buildings
// without a 3D object are out.
bool nearest_candidate(const gm_GebaeudeInst& g, const gm_GebaeudeInst* from) {
  return g.prototype != 0 && &g != from && !gm_IsOeffentlich(&g) && !gm_IsMarkt(&g) && gm_GetGeb3DObjekt(&g);
}

float distance(const d3_Vec3& a, const d3_Vec3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Carries the five decorations to show into the object walk and counts the decorations met.
struct TalentWalk {
  int32_t protos[5];
  int seen;
};

int show_talent(d3_Object* obj, void* user) {
  auto* w = static_cast<TalentWalk*>(user);
  int32_t p = int32_t(d3_GetUserWord(obj));
  if (gm_ObjKlasse(p) != 33) return 1;
  // Each decoration is hidden first and shown again only if it is one of the five, so those of an
  // earlier talent value disappear.
  d3_ShowObjectTree(obj, 0);
  for (int32_t t : w->protos)
    if (t == p) d3_ShowObjectTree(obj, 1);
  // The count limits the work: the 64th decoration returns 0.
  return ++w->seen < 64;
}

} // namespace

// Null for a prototype out of range or a full table. The id is taken from the counter only after a
// free record was found, so a refused call uses none up. The order of the steps matters: the name
// needs the id, the entrance needs the rooms, and the store sizes need the stores.
gm_GebaeudeInst* gm_CreateGebaeude(int prototype, uint16_t slot) {
  if (!lpGebaeudePROT || !lpGebaeudeINST || prototype <= 0 || prototype >= GM_MAX_GEB_PROT) return nullptr;
  gm_GebaeudeInst* geb = nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE && !geb; ++i)
    if (lpGebaeudeINST[i].prototype == 0) geb = &lpGebaeudeINST[i];
  if (!geb) return nullptr;
  const gm_GebaeudeProt& p = lpGebaeudePROT[prototype];

  std::memset(geb, 0, sizeof(*geb));
  geb->prototype = uint8_t(prototype);
  geb->budget_wert = 32000;
  geb->wert13 = 100;
  geb->zustand14 = 2;
  geb->wert15 = 100;
  geb->faktor = 1.0f;
  geb->zustand = 100;
  geb->wert23 = -1;
  geb->flags[0] = 1;
  geb->script_id = -1;
  geb->id = gm_IdCounter++;
  geb->besitzer = slot;
  geb->betreiber = slot;
  int gslot = gm_GebaeudeSlot(geb);
  // The slot may have had another building before, whose entries must not pass to this one.
  geb3d[gslot] = nullptr;
  plant_maps[gslot] = nullptr;
  choose_name(geb);

  bool rooms_begun = false;
  // 0 ends the list and -1 is an empty place, tested first because its bits would read as an
  // object to create. Bit 15 marks what exists from the start and the low 15 bits are the
  // prototype: 0x8013 creates object 19, 0x0013 does not.
  for (int s = 0; s < GM_PROT_SLOTS; ++s) {
    int16_t v = p.slots[s];
    if (v == 0) break;
    if (v == -1) continue;
    int obj = v & 0x7fff;
    bool room = is_room(obj);
    // Set for rooms not built yet as well, because the entries behind such a room belong to it and
    // not to the building.
    if (room) rooms_begun = true;
    if ((uint16_t(v) & 0x8000) == 0) continue;
    // A room brings its own contents through gm_AllocRaum, so the loop itself creates only objects
    // listed ahead of the first room.
    if (room)
      gm_AllocRaum(geb, obj);
    else if (!rooms_begun)
      gm_CreateObjekt(geb->id, obj, 1);
  }

  // The first room is the fallback; the default room replaces it where there is one.
  if (gm_ObjektInst* r = first_room(geb)) geb->eingang = r->prototype;
  if (gm_ObjektInst* r = gm_GetDefaultRaum(geb)) geb->eingang = r->prototype;
  if (gm_IsOeffentlich(geb)) geb->figur = 5000;

  uint8_t* area = geb->klassen_daten;
  switch (prototype) {
  case 4: case 5: case 6: case 7: {
    // The class area begins with the owner's id, or -1 without one, followed by the date of
    // creation.
    const gm_Character* c = gm_CharacterAt(slot);
    gm_SetInt32(area, 0, c ? c->id : -1);
    std::memcpy(area + 4, &gm_CurrentDate, sizeof(gm_Date));
    break;
  }
  case 11: case 12: case 13: gm_SetInt32(area, GM_KD_GEFANGENER, -1); break;
  case 14: case 15: case 16:
    gm_SetInt32(area, GM_KD_BANK_ZINS, 10);
    gm_SetInt32(area, 4, 3);
    gm_SetInt32(area, 8, 5);
    break;
  case 20: case 21: case 22:
    // This object starts with -1 or 0xff in its places, as zero would be a possible value there.
    if (gm_ObjektInst* o = gm_CreateObjekt(geb->id, 437, 1)) {
      o->class_data[0] = 0xff;
      o->class_data[1] = 0xff;
      gm_SetInt32(o->class_data, 2, -1);
      o->class_data[6] = 0;
    }
    break;
  case GM_GARDEN:
    make_plant_map(geb);
    geb->figur = 100;
    geb->faktor = 0.8f;
    break;
  case 31: case 32:
    geb->figur = 100;
    geb->faktor = 0.8f;
    break;
  case 71: geb->figur = 80000; break;
  default: break; // 53 to 55: the class area stays zero
  }
  // Comes after the general choice of entrance, which it overrides.
  if (prototype == 38) geb->eingang = 270;
  // Runs after all rooms are built, so its sizes replace those gm_AllocRaum gave the stores.
  gm_SetLagerGroessen(geb);
  gm_InitWerkstattObjekte(geb);
  return geb;
}

// Returns -1 for a pointer outside the table, -2 for a free record and 0 when done. Whatever is
// reached through the record goes first: the plant map, the persons' references and the object
// list. Clearing the record then frees the slot.
int gm_DeleteGebaeude(gm_GebaeudeInst* geb) {
  if (!geb || gm_GebaeudeSlot(geb) < 0) return -1;
  if (geb->prototype == 0) return -2;
  if (geb->prototype == GM_GARDEN) free_plant_map(geb);
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    // Homes and workplaces point at this record; left standing, they would refer to whatever
    // building takes the slot next.
    if (gm_GetArbeitsplatz(&c) == geb) c.arbeitsplatz = 0;
    if (gm_GetWohnsitz(&c) == geb) c.wohnsitz = 0;
  }
  gm_DeleteObjektListe(gm_GebListe(geb));
  int slot = gm_GebaeudeSlot(geb);
  geb3d[slot] = nullptr;
  plant_maps[slot] = nullptr;
  std::memset(geb, 0, sizeof(*geb));
  return 0;
}

// count is the number of keys that follow, each with one value except GM_GQ_ALL, which has none.
// Values must be passed in the type read here, so slots and classes go in as int. Several keys
// narrow the search together.
gm_GebaeudeInst* gm_FindFirstGebaeude(int count, ...) {
  gm_ResetGebaeudeQuery();
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) {
    switch (va_arg(ap, int)) {
    case GM_GQ_PROT: query.prot = uint8_t(va_arg(ap, int)); break;
    case GM_GQ_ID: query.id = va_arg(ap, int32_t); break;
    case GM_GQ_NAME: (void)va_arg(ap, const char*); break;
    case GM_GQ_OWNER: query.owner = uint16_t(va_arg(ap, int)); break;
    case GM_GQ_OPERATOR: query.op = uint16_t(va_arg(ap, int)); break;
    case GM_GQ_KLASSE: query.klasse = uint8_t(va_arg(ap, int)); break;
    case GM_GQ_ALL: query.all = true; break;
    default: break;
    }
  }
  va_end(ap);
  query.active = lpGebaeudeINST != nullptr;
  query.first = true;
  query.pos = 0;
  return gm_FindNextGebaeude();
}

// Continues by index after the last hit, so the caller may change that building, or even free it,
// between two calls.
gm_GebaeudeInst* gm_FindNextGebaeude() {
  if (!query.active || !lpGebaeudeINST) return nullptr;
  int32_t i = query.first ? 0 : query.pos + 1;
  query.first = false;
  for (; i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0) continue;
    ++query.counter;
    if (match(g)) {
      query.pos = i;
      return &lpGebaeudeINST[i];
    }
  }
  // With the position at the end, further calls keep returning null.
  query.pos = GM_MAX_GEBAEUDE;
  return nullptr;
}

int32_t gm_GebBauzeit(int prototype) {
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  if (!p) return 0;
  // The price doubles as the building time, limited to 0 to GM_MAX_BAUZEIT.
  return p->preis < 0 ? 0 : p->preis > GM_MAX_BAUZEIT ? GM_MAX_BAUZEIT : p->preis;
}

int gm_GetGebaeudeArt(int prototype) {
  const gm_GebaeudeProt* p = gm_GebProt(prototype);
  // An unknown prototype counts as class 0 and gives 0. Result 2 covers classes 11 to 13 only,
  // while gm_IsOeffentlich also accepts 16 and 28.
  switch (p ? p->klasse : 0) {
  case 1: case 3: case 15: return 3;
  case 2: return 6;
  case 4: case 5: case 9: return 8;
  case 6: case 19: return 7;
  case 7: return 4;
  case 8: case 14: case 18: case 20: case 21: case 22: return 1;
  case 11: case 12: case 13: return 2;
  case 23: case 24: case 25: case 26: return 5;
  default: return 0;
  }
}

int gm_IsMarkt(const gm_GebaeudeInst* geb) { return geb && gm_GebKlasse(geb) == 10 ? 1 : 0; }

int gm_IsOeffentlich(const gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  switch (gm_GebKlasse(geb)) {
  case 11: case 12: case 13: case 16: case 28: return 1;
  default: return 0;
  }
}

gm_ObjektInst* gm_GetWerkstatt(gm_GebaeudeInst* geb) {
  if (!geb || !gm_GebProt(geb->prototype)) return nullptr;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  switch (gm_GetGebaeudeArt(geb->prototype)) {
  case 1: case 7: case 8: {
    uint8_t k = gm_GebKlasse(geb);
    // Classes 22 and 4 have a work room of their own that takes precedence over the first listed
    // room.
    gm_ObjektInst* o = k == 22 ? gm_FindInListe(first, GM_WORK_ROOM_K22)
                       : k == 4 ? gm_FindInListe(first, GM_WORK_ROOM)
                                : nullptr;
    if (o) return o;
    const gm_GebaeudeProt& p = *gm_GebProt(geb->prototype);
    // Goes by the prototype's order, not by the order of the building's object list. The first
    // listed room other than the hall decides, and the result is null if the building does not
    // have it.
    for (int s = 0; s < GM_PROT_SLOTS; ++s) {
      if (p.slots[s] == -1) continue;
      int obj = p.slots[s] & 0x7fff;
      if (obj != GM_ENTRANCE_HALL && gm_ObjKlasse(obj) == GM_OBJ_ROOM_KLASSE) return gm_FindInListe(first, obj);
    }
    return nullptr;
  }
  case 4: return gm_FindInListe(first, GM_WORK_ROOM_KIND4);
  default: return gm_IsOeffentlich(geb) ? gm_FindInListe(first, GM_ENTRANCE_HALL) : nullptr;
  }
}

// Public buildings answer with their entrance hall and class 4 with its work room, null if that is
// missing. The rest give the first room that is not the hall.
gm_ObjektInst* gm_GetDefaultRaum(gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  if (gm_IsOeffentlich(geb)) return gm_FindInListe(gm_FirstObjekt(geb), GM_ENTRANCE_HALL);
  if (gm_GebKlasse(geb) == 4) return gm_FindInListe(gm_FirstObjekt(geb), GM_WORK_ROOM);
  return first_room(geb);
}

// Null if the building has no 3D object to measure from. At equal distance the lower slot wins.
gm_GebaeudeInst* gm_FindNearestGebaeude(gm_GebaeudeInst* geb, int klasse) {
  d3_Object* own = gm_GetGeb3DObjekt(geb);
  if (!lpGebaeudeINST || !own) return nullptr;
  d3_Vec3 from{}, to{};
  d3_GetWorldPos(own, &own->pos, &from);
  gm_GebaeudeInst* best = nullptr;
  float best_d = 100000000.0f;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (!nearest_candidate(g, geb) || gm_GebKlasse(&g) != klasse) continue;
    d3_Object* other = gm_GetGeb3DObjekt(&g);
    if (!other) continue; // no place in the town to measure from
    d3_GetWorldPos(other, &other->pos, &to);
    float d = distance(from, to);
    if (d < best_d) {
      best_d = d;
      best = &g;
    }
  }
  return best;
}

gm_GebaeudeInst* gm_FindNearestFreeGebaeude(gm_GebaeudeInst* geb, int prototype) {
  if (!lpGebaeudeINST) return nullptr;
  d3_Vec3 from{}, to{};
  // Without a 3D object of its own the start stays at the origin, and the search goes on from
  // there.
  if (d3_Object* own = gm_GetGeb3DObjekt(geb)) d3_GetObjectPos(own, &from);
  gm_GebaeudeInst* best = nullptr;
  float best_d = 100000000.0f;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    // Free means without an operator; an owner alone does not rule a building out.
    if (!nearest_candidate(g, geb) || g.prototype != prototype || g.betreiber != GM_SLOT_NONE) continue;
    d3_GetObjectPos(gm_GetGeb3DObjekt(&g), &to);
    float d = distance(from, to);
    if (d < best_d) {
      best_d = d;
      best = &g;
    }
  }
  return best;
}

// With a null list it only counts. Otherwise the list must have room for every matching prototype,
// at most GM_MAX_GEB_PROT.
int gm_ListGebProtByKlasse(int klasse, uint8_t* out) {
  if (!lpGebaeudePROT) return 0;
  int n = 0;
  for (int i = 0; i < GM_MAX_GEB_PROT; ++i)
    if (lpGebaeudePROT[i].klasse == klasse) {
      if (out) out[n] = uint8_t(i);
      ++n;
    }
  return n;
}

// A good is producible when its lowest producing prototype lies in this building's class
// line at or below this building's level.
int gm_ListProduzierbar(const gm_GebaeudeInst* geb) {
  // Emptied before the checks, so a failed call leaves no goods of the building asked about
  // before. Missing tables return 1, a missing building 0.
  gm_ProduzierbarCount = 0;
  if (!lpObjektePROT || !lpGebaeudePROT) return 1;
  if (!geb || !gm_GebProt(geb->prototype)) return 0;
  uint8_t k = gm_GebKlasse(geb);
  // Prototypes of one class stand side by side in rising level. If 41 to 43 share a class,
  // building 42 starts at 41 and gets the goods of levels 41 and 42, not those of 43.
  int start = geb->prototype;
  while (start > 0 && lpGebaeudePROT[start - 1].klasse == k) --start;
  for (int o = 1; o < GM_MAX_OBJ_PROT; ++o) {
    int level = gm_ObjektLevel[o];
    if (level >= start && level <= geb->prototype && level != 0)
      gm_ProduzierbarListe[gm_ProduzierbarCount++] = int16_t(o);
  }
  return 0;
}

// With GM_SLOT_NONE as operator only the owner changes. Otherwise the operator's home, the
// master's job, the building's carts and its look follow the new operator.
void gm_ChangeGebOwner(gm_GebaeudeInst* geb, uint16_t owner, uint16_t op) {
  if (!geb || geb->prototype == 0) return;
  geb->besitzer = owner;
  if (op == GM_SLOT_NONE) return;
  // Done while betreiber still names the old operator. If he is also the new one, the residence
  // step below can give him the home back.
  if (gm_Character* old = gm_CharacterAt(geb->betreiber))
    if (gm_GetWohnsitz(old) == geb) old->wohnsitz = 0;
  geb->betreiber = op;
  gm_Character* neu = gm_CharacterAt(op);
  if (gm_GebKlasse(geb) == 2) {
    gm_UpdateWohnhaus(geb);
    if (neu) {
      gm_GebaeudeInst* home = gm_GetWohnsitz(neu);
      // The prototype number serves as rank: someone living in prototype 5 does not move to a 4,
      // but moves to a 5 or 6.
      if (!home || geb->prototype >= home->prototype) gm_SetWohnsitz(neu, geb);
    }
  }
  // A player runs the house himself, so the master loses his post; in classes 5 and 9 he leaves
  // the building altogether.
  if (neu && (neu->kind == 6 || neu->kind == 7)) {
    if (gm_Character* master = eval_GetGebMeister(geb)) {
      master->job = 0;
      master->arbeit_flags &= uint8_t(~1u);
      uint8_t k = gm_GebKlasse(geb);
      if (k == 5 || k == 9) master->arbeitsplatz = 0;
    }
  }
  int32_t op_id = neu ? neu->id : -1;
  // The texture set follows the dynasty's colour: 1344 gives set 3. Operators without a colour, or
  // of another kind, get set 0.
  int32_t set = neu && neu->kind >= 5 && neu->kind <= 7 && neu->farbe != 0 ? neu->farbe - 1341 : 0;
  if (lpObjekteINST) {
    for (int i = 0; i < GM_MAX_OBJEKTE; ++i) {
      gm_ObjektInst& cart = lpObjekteINST[i];
      if (cart.prototype == 0 || gm_ObjKlasse(cart.prototype) != GM_OBJ_CART_KLASSE) continue;
      // Carts name their building by id in their class data, so the whole object table has to be
      // searched for them.
      if (gm_GetInt32(cart.class_data, 0) != geb->id) continue;
      cart.holder_id = op_id;
      if (gm_ObjektInst* animal = gm_FindInListe(gm_Children(&cart), GM_OBJ_DRAUGHT_ANIMAL)) animal->holder_id = op_id;
      if (ch_Character* fig = gm_GetObjektFigur(&cart)) {
        if (d3_Object* model = ch_GetTransport(fig)) {
          // The textures are chosen in the universe the figure belongs to, and the current one is
          // restored afterwards.
          int32_t saved = d3_CurrentUniverse;
          d3_Hook.d3_SetUniverse(ch_GetUniverse(fig), false);
          if (model->draw)
            for (int32_t l = 0; l < model->draw->lod_count; ++l) SelectTextureSet(model, &model->draw->lods[l], set, false);
          d3_Hook.d3_SetUniverse(saved, false);
        }
      }
    }
  }
  // The town's view is brought up to date only while universe 0 is current; the town's person
  // gives a building no colours.
  if (d3_CurrentUniverse == 0) {
    gm_Hook.sv_UpdateGebaeudeQuadtree(geb);
    if (neu && neu->kind >= 5 && neu->kind <= 7 && neu != gm_StadtCharacter && gm_GetGeb3DObjekt(geb))
      gm_Hook.sv_ApplyOwnerColours(geb);
  }
}

void gm_UpdateWohnhaus(gm_GebaeudeInst* geb) {
  if (!geb || gm_GebKlasse(geb) != 2) return;
  gm_ObjektInst* o = gm_FirstObjekt(geb);
  for (int steps = 0; o && steps < GM_MAX_OBJEKTE; ++steps, o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_ROOM_KLASSE) gm_ShowTalentObjekte(geb, o, geb->betreiber);
}

// Each talent has a block of six prototypes from 383 on. Index 1 with talent 84 is 389 + 2 - 0.5 =
// 390.5, cut to 390.
int32_t gm_GetTalentDekoration(int index, uint8_t talent) {
  // One sum truncated toward zero: a talent below 21 shows the decoration below the first.
  return int32_t(float(383 + 6 * index) + float(talent) / 42.0f - 0.5f);
}

void gm_ShowTalentObjekte(gm_GebaeudeInst*, gm_ObjektInst* room, uint16_t slot) {
  const gm_Character* c = gm_CharacterAt(slot);
  // The decorations are searched in the current universe, which fits only the room being shown.
  if (!room || room != lc_CurrentRaum || !c) return;
  TalentWalk walk{};
  for (int i = 0; i < 5; ++i) walk.protos[i] = gm_GetTalentDekoration(i, c->talente[i]);
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, 511, show_talent, &walk);
}

// The count is the first byte of the class area, which in prototypes 4 to 7 is part of a person's
// id.
uint8_t gm_GetBewohner(const gm_GebaeudeInst* geb) { return geb ? geb->klassen_daten[0] : 0; }

void gm_SetBewohner(gm_GebaeudeInst* geb, uint8_t count) {
  if (geb) geb->klassen_daten[0] = count;
}

// Place 0 holds the number of people working here, 1 to 12 and 13 to 24 those with the two jobs of
// the prototype, 25 to 36 the others and 37 one with a fitting profession. Unused places hold
// GM_SLOT_NONE. The list needs GM_BEWOHNER_SIZE places even without a building.
int gm_ListGebBewohner(const gm_GebaeudeInst* geb, uint16_t* out) {
  for (int i = 0; i < GM_BEWOHNER_SIZE; ++i) out[i] = GM_SLOT_NONE;
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!p) return out[0] = 0;
  int count = 0, g1 = 0, g2 = 0, others = 0;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || gm_GetArbeitsplatz(&c) != geb) continue;
    // Counted before sorting, so 14 people in the first job give 14 although only 12 are listed.
    ++count;
    if (c.job == p->arbeiter[0]) {
      if (g1 < 12) out[1 + g1++] = c.slot;
    } else if (c.job == p->arbeiter[1]) {
      if (g2 < 12) out[13 + g2++] = c.slot;
    } else if (c.beruf != 0 && (c.beruf == uint8_t(p->berufe[0]) || c.beruf == uint8_t(p->berufe[1]))) {
      // There is one place here, so a later match replaces an earlier one.
      out[37] = c.slot;
    } else if (others < 12) {
      out[25 + others++] = c.slot;
    }
  }
  out[0] = uint16_t(count);
  return count;
}

// Payment, change of owner, move and the action's next run go out as one group, so they belong
// together as a single purchase. Nothing is sent if the building does not exist.
void gm_BuyGebaeude(int32_t building_id, int32_t buyer_id, int32_t price, HE* action, int move_in) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(building_id);
  if (!geb) return;
  // The owner's news goes out ahead of the group: a message refused on a machine that is not
  // the owner's must not count against the sale.
  if (const gm_Character* owner = gm_CharacterAt(geb->besitzer)) {
    const gm_Character* buyer = gm_FindCharacter(buyer_id);
    he_MessageBoxQuickjump(owner->id, -1, GM_TXT_VERKAUFT, 0, GM_ICON_VERKAUFT, building_id, -1, nullptr,
                           "_NACHRICHTEN_HS_30", {io_Geb(geb), io_Int(buyer ? buyer->slot : -1), io_Int(price)});
  }
  cm_RequestGroupBegin("buy_building");
  // The owner is paid by the buyer; without an owner the buyer still pays, with -1 as receiver.
  if (const gm_Character* owner = gm_CharacterAt(geb->besitzer))
    cm_RequestTransferGeldUnchecked(owner->id, buyer_id, sv_CurrentStadt, price);
  else
    cm_RequestTransferGeld(-1, buyer_id, sv_CurrentStadt, price);
  cm_RequestChangeGebOwner(building_id, buyer_id, buyer_id);
  // Only a residence can become the buyer's home, whatever move_in says.
  if (move_in && gm_GebKlasse(geb) == 2) cm_RequestSetWohnsitz(buyer_id, building_id);
  if (action) {
    // The action goes on one second from now, worked out on a copy so the clock itself stays
    // untouched.
    gm_Date next = gm_CurrentDate;
    gm_AddTime(&next, 0, 0, 1);
    he_SetNextRun(action, &next);
    he_SetRequest(action, cm_RequestSetHE(0, action));
  }
  cm_RequestSetBits(building_id, int32_t(offsetof(gm_GebaeudeInst, status)), 2, 2, 2);
  cm_RequestGroupEnd("buy_building");
}

gm_ObjektInst* gm_AllocRaum(gm_GebaeudeInst* geb, int room) {
  // Refuses ahead of time unless 64 places and more are left, so that a room is not begun that its
  // contents could no longer fill.
  if (!geb || !lpGebaeudePROT || !lpObjektePROT || gm_ObjektCount + 64 >= GM_MAX_OBJEKTE) return nullptr;
  const gm_GebaeudeProt* pp = gm_GebProt(geb->prototype);
  if (!pp) return nullptr;
  const gm_GebaeudeProt& p = *pp;
  gm_ObjektInst* r = gm_CreateObjekt(geb->id, room, 1);
  if (!r) return nullptr;
  // Looks for the room's place in the prototype's slot list; what stands between it and the next
  // room or the end is its furnishing. A room that is not listed is created empty.
  int s = 0;
  while (s < GM_PROT_SLOTS && (p.slots[s] == -1 || (p.slots[s] & 0x7fff) != room)) ++s;
  for (++s; s < GM_PROT_SLOTS; ++s) {
    int16_t v = p.slots[s];
    if (v == 0) break;
    if (v == -1) continue;
    int obj = v & 0x7fff;
    if (is_room(obj)) break;
    if (uint16_t(v) & 0x8000) gm_CreateObjekt(r->id, obj, 1);
  }
  if (gm_ObjektInst* store = gm_FindInListe(gm_Children(r), GM_GOODS_STORE)) {
    // The goods store serves the whole building, so its parent id names the building and not the
    // room.
    store->parent_id = geb->id;
    store->amount = 2;
    set_store_sizes(store, p, 2);
  }
  // Searched through all levels, as this store may stand inside another object. It gets at least 6
  // places per size, the goods store 2.
  gm_ObjektInst* general = gm_FindInTree(gm_Children(r), GM_GENERAL_STORE);
  if (general) {
    general->parent_id = r->id;
    general->amount = 2;
    set_store_sizes(general, p, 6);
  }
  if (room >= 146 && room <= 151) {
    if (general) {
      // Market stands have fixed sizes, which replace those just taken from the prototype.
      general->class_data[0] = 12;
      general->class_data[1] = 0;
      general->amount = 3;
    } else {
      err_Message("gm_AllocRaum(): ob_LAGERFLAECHE_ALLGEMEIN is missing in ob_MARKTSTAND!");
    }
    if (gm_ObjektInst* prod = gm_CreateObjekt(r->id, GM_PRODUCTION_STORE, 1)) {
      // The remainder keeps the index inside the market table.
      const gm_Markt& m = gm_Maerkte[sv_CurrentStadt % GM_MAX_MAERKTE];
      int made = 0;
      for (const gm_MarktWare& w : m.waren) {
        if (made >= 16) break;
        // A stand takes the goods the town's market assigns to this room and has available, up to
        // 16; a failed creation does not count.
        if (w.ware == 0 || w.stand != room || w.vorraetig == 0) continue;
        if (gm_CreateObjekt(prod->id, w.ware, 1)) ++made;
      }
    }
  }
  return r;
}

// Builds a mask of rights for one slot from the building's class, ownership, operation, profession
// and office. Bits are mostly added, so owning and operating together give the union of both sets.
// The scenario rule and the check for an operator come last because they replace the result.
uint16_t gm_GetGebRechte(uint16_t slot, const gm_GebaeudeInst* geb, const gm_ObjektInst* obj,
                         const gm_Character* person) {
  if (!geb) {
    // Without a building, a person answers with 0x800 if his workplace is run by this slot, and an
    // object by its prototype alone.
    if (person) {
      const gm_GebaeudeInst* work = gm_GetArbeitsplatz(person);
      return work && work->betreiber == slot ? 0x800 : 0;
    }
    if (obj) return obj->prototype >= 145 && obj->prototype <= 151 ? 1 : 0x3fff;
    return 0;
  }
  const gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
  if (!p) return 0;
  const gm_Character* me = gm_CharacterAt(slot);
  uint8_t k = p->klasse;
  uint8_t beruf = gm_GetCharBeruf(slot, gm_GetGebKlasseBeruf(k));
  bool listed = false;
  // The list of professions ends at 0, and a person without the profession for this class is never
  // listed.
  for (int i = 0; i < 6 && p->berufe[i] != 0 && beruf != 0; ++i) listed = listed || uint8_t(p->berufe[i]) == beruf;
  uint8_t office = me ? me->amt : 0;
  bool own = geb->besitzer == slot, run = geb->betreiber == slot;
  int16_t op = obj ? obj->prototype : 0;
  uint32_t m = 0;
  switch (k) {
  case 1: case 15:
    // Office 15 gets 0x1081 with 0x702 and 0x30 added, which is 0x17b3.
    m = 0x1081;
    if (office >= 13 && office <= 15) m |= 0x702;
    if (office == 15) m |= 0x30;
    // Object 276 is closed to persons without an office: bit 0 is taken away.
    if (op == 276 && office == 0) m &= ~1u;
    break;
  case 3:
    if (office >= 13 && office <= 15) m |= 0x702;
    if (office == 10) m |= 0x30;
    if (op == 276 && office == 0) m &= ~1u;
    break;
  case 2:
    if (own) m |= 0x3c;
    if (run) m |= 0x1661;
    break;
  case 4: case 19:
    if (own) m |= 0x10bd;
    // Someone who owns and operates with a listed profession reaches 0x36fd; operating without it
    // adds only 0x4e1.
    if (run) m |= listed ? 0x10bd | 0x26e1 : 0x4e1;
    break;
  case 5: case 8: case 14: case 18: case 20: case 21: case 22:
    m = 0x81;
    if (own) m |= 0x10bd;
    if (run) m |= listed ? 0x10bd | 0x2660 : 0x460;
    if (op == 288) m |= 0x1000;
    break;
  case 6:
    m = 0x1001;
    if (own) m |= 0x103d;
    if (run) m |= 0x1660;
    if (office == 15) m |= 0x30;
    break;
  case 7:
    m = op == 229 || op == 230 ? 0x1001 : 1;
    if (own) m |= 0x103c;
    if (run) m |= listed ? 0x103c | 0x2660 : 0x460;
    break;
  case 9:
    m = 1;
    if (own) m |= 0x3d;
    if (run) {
      m |= 0x14e1;
      // A listed profession gives an operator who is not the owner 0x36e1.
      if (listed) m = (m & 0xff) | 0x3600;
    }
    break;
  case 10: m = 1; break;
  case 11: case 12: case 13: case 17:
    if (!obj) m = 0x81;
    if (own) m |= 0x3c;
    if (run) m |= 0x1670;
    break;
  case 16:
    if (run) m |= listed ? 0x36e1 : 0x14e1;
    if (own) m |= 0x3c;
    break;
  case 23: case 24: case 25: case 26:
    // Each of these classes belongs to one extra office: class 25 needs 32.
    m = me && me->amt_extra[2] == 30 + (k - 23) ? 0x12f1 : 0x1081;
    break;
  case 28: {
    // Class 28 is open to professions of group 8 and to anyone operating a class 9 building.
    bool runs_k9 = false;
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && !runs_k9; ++i)
      runs_k9 = lpGebaeudeINST[i].prototype != 0 && lpGebaeudeINST[i].betreiber == slot &&
                gm_GebKlasse(&lpGebaeudeINST[i]) == 9;
    if ((me && gm_GetBerufGruppe(me->beruf) == 8) || runs_k9) m = 1;
    break;
  }
  default: break;
  }
  if (cmb_ScenarioRunning()) m = k == 3 ? 0x3ffe : 0x3fff;
  // Stands last, so a building without an operator gives no rights even in a scenario.
  if (geb->betreiber == GM_SLOT_NONE) m = 0;
  return uint16_t(m);
}

int gm_GetRaumBild(const gm_ObjektInst* obj) {
  // -1 for anything that is not a room and, further down, for a room without a picture.
  if (!obj || gm_ObjKlasse(obj->prototype) != GM_OBJ_ROOM_KLASSE) return -1;
  for (const RaumBild& r : RAUM_BILDER)
    if (r.prototype == obj->prototype) return 1427 + r.wert;
  return -1;
}

void gm_InitWerkstattObjekte(gm_GebaeudeInst* geb) {
  if (!geb) return;
  const WerkstattRow* row = nullptr;
  // The last row has prototype 0 and serves as an end mark, so it must not match.
  for (const WerkstattRow& w : WERKSTATT)
    if (w.prototype != 0 && w.prototype == geb->prototype) row = &w;
  if (!row) return;
  // An existing production store is used wherever it stands; otherwise one is created directly in
  // the building.
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(geb), GM_PRODUCTION_STORE);
  if (!store) store = gm_CreateObjekt(geb->id, GM_PRODUCTION_STORE, 1);
  if (!store) return;
  // Objects already in the store are not created again, so repeated calls add nothing.
  for (int16_t o : row->objekte)
    if (o != 0 && !gm_FindInListe(gm_Children(store), o)) gm_CreateObjekt(store->id, o, 2);
}

// Unlike set_store_sizes it takes the third size without a minimum. Sizes 0, 0 and 4 give the
// goods store 4 and 2 and set the general store's first size to 4, replacing the 6 from
// gm_AllocRaum.
void gm_SetLagerGroessen(gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!p) return;
  if (gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(geb), GM_GOODS_STORE)) {
    store->class_data[0] = at_least(p->lager1, 2);
    store->class_data[1] = at_least(p->lager2, 2);
    if (p->lager1 == 0 && p->lager2 == 0 && p->lager3 != 0) store->class_data[0] = p->lager3;
  }
  if (gm_ObjektInst* general = gm_FindInTree(gm_FirstObjekt(geb), GM_GENERAL_STORE))
    if (p->lager1 == 0 && p->lager2 == 0 && p->lager3 != 0) general->class_data[0] = p->lager3;
}

// Both halves must agree: a record that was cleared gives null even if the side table still has a
// pointer.
d3_Object* gm_GetGeb3DObjekt(const gm_GebaeudeInst* geb) {
  int slot = gm_GebaeudeSlot(geb);
  return slot >= 0 && geb->objekt3d == uint32_t(slot + 1) ? geb3d[slot] : nullptr;
}

void gm_SetGeb3DObjekt(gm_GebaeudeInst* geb, d3_Object* obj) {
  int slot = gm_GebaeudeSlot(geb);
  if (slot < 0) return;
  // The table entry and the record's mark are written together; either one alone would not be
  // found again.
  geb3d[slot] = obj;
  geb->objekt3d = obj ? uint32_t(slot + 1) : 0;
}

uint8_t* gm_GetPlantMap(const gm_GebaeudeInst* geb) {
  int slot = gm_GebaeudeSlot(geb);
  // The mark must name this very slot, so a record copied from another slot does not reach a map.
  if (slot < 0 || gm_GetInt32(geb->klassen_daten, PLANT_MAP_PLACE) != slot + 1) return nullptr;
  return plant_maps[slot];
}

// An existing map is kept and linked to the record again, which helps when the class area was
// rewritten. Null if memory runs out.
uint8_t* gm_AllocPlantMap(gm_GebaeudeInst* geb) {
  int slot = gm_GebaeudeSlot(geb);
  if (slot < 0) return nullptr;
  if (!plant_maps[slot]) make_plant_map(geb);
  if (plant_maps[slot]) gm_SetInt32(geb->klassen_daten, PLANT_MAP_PLACE, slot + 1);
  return plant_maps[slot];
}

// -1 if the reference is 0, out of range or names an entry without a plant.
int32_t gm_PlantIdFromRef(uint32_t ref) {
  const uint8_t* e = plant_entry(ref);
  return e ? gm_GetInt32(e, 0) : -1;
}

// The reverse of gm_PlantIdFromRef, by searching all maps: the first entry of slot 2 gives 2 *
// PLANT_ENTRIES + 1, an unknown id 0.
uint32_t gm_FindPlantRef(int32_t id) {
  for (int slot = 0; lpGebaeudeINST && slot < GM_MAX_GEBAEUDE; ++slot) {
    const uint8_t* map = gm_GetPlantMap(&lpGebaeudeINST[slot]);
    for (int e = 0; map && e < PLANT_ENTRIES; ++e)
      if (map[e * PLANT_ENTRY_SIZE + PLANT_STAGE] != 0xff && gm_GetInt32(map + e * PLANT_ENTRY_SIZE, 0) == id)
        return uint32_t(slot * PLANT_ENTRIES + e + 1);
  }
  return 0;
}

// The records keep their marks, but gm_GetPlantMap and gm_GetGeb3DObjekt then find empty entries
// and return null.
void gm_ResetGebaeudeSideTables() {
  for (uint8_t*& m : plant_maps) {
    if (m) m_free_debug(m);
    m = nullptr;
  }
  init_ForgetPflanzenObjekte(-1);
  std::memset(geb3d, 0, sizeof(geb3d));
}

void gm_ResetGebaeudeQuery() {
  // Zero also switches the walk off, so gm_FindNextGebaeude returns null until a new search
  // begins. The filters then need their own off values, since 0 could be a real slot or class.
  std::memset(&query, 0, sizeof(query));
  query.prot = 0xff;
  query.id = -1;
  query.owner = 0x7fff;
  query.op = 0x7fff;
  query.klasse = 0xff;
}
