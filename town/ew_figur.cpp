// The bodies of the persons. A figure record is chosen in a fixed order (children, a kept
// model, spies, the profession, the figure type); the figure is made from the record's model
// in the universe of the place it stands in and bound to its person, so that the pointer and
// the scene set-up find him through it.
#include "town/ew_figur.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/path.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_walk.h"
#include "town/ew_persons.h"
#include "town/town_commands.h"

namespace {

constexpr uint8_t N = EW_NO_HEAD;

// A selector range of a table row: the profession or figure type ids it takes.
struct Row {
  uint8_t from, to;
  int figure; // index into the row's table of records
};

// Professions, male: the records and the ranges that choose them, in search order.
const ew_Figur kBerufMann[] = {
    {31, "feldarbeiter_SOLDAT", {51, 52, 53, N}}, {46, "arbeiter_MANN", {4, N, N, N}},
    {70, "wirt2_DICKER", {109, 110, N, N}},       {13, "abt_KUTTE", {3, 1, 2, 0}},
    {19, "bauer_MANN2", {12, 13, 14, N}},         {1, "dieb4_KUTTE", {43, N, N, N}},
    {40, "raeubermeister_SOLDAT", {85, 86, 69, 70}}, {52, "offizier_SOLDAT", {85, 86, 69, 70}},
    {7, "buerger3_DICKER", {27, 28, 29, 30}},     {0, "bettler_KUTTE", {19, N, N, N}},
};
const Row kBerufMannRows[] = {{31, 33, 0}, {46, 51, 1}, {58, 69, 1}, {70, 75, 2}, {13, 18, 3}, {19, 24, 4},
                              {34, 39, 4}, {1, 6, 5},   {40, 45, 6}, {52, 57, 7}, {7, 12, 8},  {25, 30, 8}};
// Professions, female.
const ew_Figur kBerufFrau[] = {
    {32, "feldarbeiterin_FRAU", {54, 55, N, N}}, {31, "holzfaellerin_FRAU", {73, N, N, N}},
    {46, "handwerkerin3_FRAU", {67, 68, N, N}},  {70, "magd_FRAU", {77, 78, N, N}},
    {19, "bauerin_FRAU", {18, 8, N, N}},         {1, "zigeunerin_FRAU", {116, 117, 118, N}},
    {40, "minerin2_FRAU", {83, N, N, N}},        {52, "buergerin_FRAU", {31, 32, 33, N}},
    {7, "buergerin2_FRAU", {34, 35, 36, N}},     {0, "minerin_FRAU", {82, N, N, N}},
};
const Row kBerufFrauRows[] = {{32, 33, 0}, {31, 31, 1}, {46, 51, 2}, {58, 69, 2}, {70, 75, 3}, {19, 24, 4},
                              {34, 39, 4}, {1, 6, 5},   {40, 45, 6}, {52, 57, 7}, {7, 12, 8},  {25, 30, 8}};
// Figure types, male.
const ew_Figur kTypMann[] = {
    {12, "bergmann3_MANN", {81, N, N, N}},          {10, "bergmann2_MANN", {80, N, N, N}},
    {9, "holzfaeller_SOLDAT", {71, 72, N, N}},      {17, "handwerker2_MANN", {57, 58, 59, 60}},
    {18, "handwerker_MANN", {59, 60, 57, 58}},      {25, "wirt_DICKER", {107, 108, N, N}},
    {4, "priester_KUTTE", {93, 94, 95, N}},         {3, "abt_KUTTE", {3, 1, 2, 0}},
    {14, "buerger2_MANN", {25, 26, N, N}},          {1, "zigeuner_MANN2", {113, 114, 115, N}},
    {2, "dieb_MANN2", {41, 42, 21, 22}},            {15, "raeubergeselle_SOLDAT", {124, N, N, N}},
    {16, "raeuberlehrling_SOLDAT", {123, N, N, N}}, {19, "fechter_SOLDAT", {49, 50, N, N}},
    {20, "musketenschuetze_SOLDAT", {84, N, N, N}}, {8, "stallbursche_MANN", {102, 103, N, N}},
    {0, "bettler3_MANN2", {21, 22, N, N}},
};
const Row kTypMannRows[] = {{12, 12, 0}, {10, 10, 1}, {11, 11, 0}, {9, 9, 2},   {7, 7, 2},   {17, 17, 3},
                            {23, 23, 3}, {21, 21, 3}, {18, 18, 4}, {24, 24, 4}, {22, 22, 4}, {26, 26, 4},
                            {25, 25, 5}, {4, 4, 6},   {3, 3, 7},   {14, 14, 8}, {13, 13, 8}, {1, 1, 9},
                            {2, 2, 10},  {15, 15, 11}, {16, 16, 12}, {19, 19, 13}, {20, 20, 14}, {8, 8, 15}};
// Figure types, female.
const ew_Figur kTypFrau[] = {
    {14, "handwerkerin_FRAU", {63, 64, 116, 117}},
    {13, "arbeiterin_FRAU", {8, 63, 83, N}},
    {0, "minerin_FRAU", {82, N, N, N}},
};
const Row kTypFrauRows[] = {{14, 14, 0}, {5, 5, 0}, {25, 25, 0}, {13, 13, 1}, {6, 6, 1}, {26, 26, 1}};
// Children, and the spies of kind 17.
const ew_Figur kKind[2] = {{0, "holzfaeller_SOLDAT", {119, 120, N, N}}, {0, "Magd_FRAU", {121, 122, N, N}}};
const ew_Figur kSpion[3] = {
    {0, "spion_MEDIUM", {123, N, N, N}}, {0, "spion2_MEDIUM", {124, N, N, N}}, {0, "spion2_MEDIUM", {4, N, N, N}}};

// Eight records for persons that keep their own model, handed out in turn.
constexpr int kRotating = 8;
ew_Figur rotating[kRotating];
int rotating_next = 0;

constexpr uint8_t kSpyKind = 17;
constexpr int32_t kAgePeak = 4; // the vitality figure: the age from which it falls
constexpr const char* kWalk = "bewegung/gehen";

template <size_t R, size_t F>
const ew_Figur* search(const Row (&rows)[R], const ew_Figur (&figures)[F], uint8_t id) {
  for (const Row& r : rows)
    if (id >= r.from && id <= r.to) return &figures[r.figure];
  return &figures[F - 1];
}

bool young(const gm_Character* p) { return float(p->age) < p->vitalitaet[kAgePeak]; }

// The model loads: a model that the data lacks makes no figure (and no message per person).
bool model_exists(const char* model) {
  if (!d3_EngineOpen) return true; // the figure library answers itself
  return d3_FindStockObject(model) || d3_FindOrLoadStockObject(model, model);
}

void universe(int32_t n) { d3_Hook.d3_SetUniverse(n, false); }

// The head variant of a mesh name: a name with "kopf" (or else "KOPF") in it that is one of
// the head meshes, ignoring case; -1 for any other.
int head_index(const char* name) {
  if (!std::strstr(name, "kopf") && !std::strstr(name, "KOPF")) return -1;
  for (int i = 0; i < EW_KOPF_NAMEN; ++i)
    if (path_CompareNoCase(name, ew_KopfNamen[i]) == 0) return i;
  return -1;
}

int32_t find_head(d3_Object* o, void* user) {
  char name[D3_NAME_SIZE + 1] = {};
  std::memcpy(name, o->name, D3_NAME_SIZE);
  const int i = head_index(name);
  if (i < 0) return 1;
  *static_cast<int*>(user) = i;
  return 0; // the first one found
}

// A mesh with more than one texture set takes the variant: the id's low two bits past four
// sets, else the id modulo their number.
int32_t select_set(d3_Object* o, void* user) {
  d3_LOD* lod = o->lod;
  const int32_t rows = lod && lod->geometry ? lod->geometry->tex_rows : 0;
  const int32_t id = *static_cast<int32_t*>(user);
  if (rows > 1) SelectTextureSet(o, lod, rows > 4 ? (id & 3) : id % rows, true);
  return 1;
}

constexpr uint32_t kSubObjects = D3_WALK_ALL | D3_WALK_NOSIBLINGS;

} // namespace

const char* const ew_KopfNamen[EW_KOPF_NAMEN] = {
    "abt_kopf", "abt_kopf1", "abt_kopf2", "abt_kopf3", "arbeiter_kopf", "arbeiter_kopf1", "arbeiter_kopf2",
    "arbeiter_kopf3", "arbeiterin_kopf", "arbeiterin_kopf1", "armbrustschuetze_kopf", "armbrustschuetze_kopf1",
    "bauer_kopf", "bauer_kopf1", "bauer_kopf2", "bauer1_kopf", "bauerin_kopf", "bauerin_kopf1", "bauerin_kopf3",
    "bettler_kopf", "bettler2_kopf", "bettler3_kopf", "bettler3_kopf1", "buerger_kopf", "buerger_kopf1",
    "buerger2_kopf", "buerger2_kopf1", "buerger3_kopf", "buerger3_kopf1", "buerger3_kopf2", "buerger3_kopf3",
    "buergerin_kopf", "buergerin_kopf1", "buergerin_kopf2", "buergerin2_kopf", "buergerin2_kopf1",
    "buergerin2_kopf2", "buergerin3_kopf", "buergerin3_kopf1", "dick1kopf", "dieb2kopf", "dieb3_kopf",
    "dieb3_kopf1", "dieb4_kopf", "diebkopf", "domherr_kopf", "domherr_kopf1", "domherr_kopf2", "domherr_kopf3",
    "fechter_kopf", "fechter_kopf1", "feldarbeiter_kopf", "feldarbeiter_kopf1", "feldarbeiter_kopf2",
    "feldarbeiterin_kopf3", "feldarbeiterin_kopf3_1", "feldarbeiterin_kopf4", "handwerker_kopf",
    "handwerker_kopf1", "handwerker2_kopf", "handwerker2_kopf1", "handwerker3_kopf", "handwerker3_kopf1",
    "handwerkerin_kopf", "handwerkerin_kopf1", "handwerkerin2_kopf", "handwerkerin2_kopf1",
    "handwerkerin3_kopf", "handwerkerin3_kopf1", "hellebardentraeger_kopf", "hellebardentraeger_kopf1",
    "holzfaeller_kopf", "holzfaeller_kopf1", "holzfaellerin_kopf", "kanonier_kopf", "kanonier_kopf1",
    "kanonier_kopf3", "magd_kopf3e", "magd_kopf3e1", "miner1kopf", "miner2kopf", "miner3_kopf", "minerin_kopf",
    "minerin2_kopf", "musketenschuetze_kopf", "offizier_kopf", "offizier_kopf1", "patrizier_kopf",
    "patrizier_kopf1", "patrizier_kopf2", "patrizier_kopf3", "patrizierin_kopf", "patrizierin_kopf1",
    "priester_kopf", "priester_kopf1", "priester_kopf2", "ratsherr_kopf", "ratsherr_kopf1", "ratsherr_kopf2",
    "ratsherr2_kopf", "ratsherr2_kopf1", "ratsherr2_kopf2", "stallbursche_kopf", "stallbursche_kopf1",
    "waschfrau_kopf", "waschfrau_kopf1", "waschfrau_kopf2", "wirt_kopf", "wirt_kopf1", "wirt2_kopf",
    "wirt2_kopf1", "wirt3_kopf", "wirt3_kopf1", "zigeuner_kopf", "zigeuner_kopf1", "zigeuner_kopf2",
    "zigeunerin_kopf", "zigeunerin_kopf1", "zigeunerin_kopf2", "junge_kopf", "junge2_kopf", "maedchen_kopf",
    "maedchen2_kopf",
};

void ew_SelectTextur(gm_Character* p) {
  d3_Object* body = p ? ch_GetObject(gm_GetCharFigur(p)) : nullptr;
  if (!body) return;
  int32_t id = p->id < 0 ? -p->id : p->id;
  d3_WalkObjects(nullptr, body, kSubObjects, select_set, &id);
}

void ew_SelectKopf(gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE) return;
  if (d3_Object* body = ch_GetObject(gm_GetCharFigur(p))) {
    int head = -1;
    d3_WalkObjects(nullptr, body, kSubObjects, find_head, &head);
    if (head >= 0) p->portrait = EW_PORTRAIT_BASE + head;
    return;
  }
  // Without a figure the record decides; a spy's record by his id, so that every machine
  // gives him the same portrait.
  const ew_Figur* rec = p->kind == kSpyKind && !(p->modell[0] && p->portrait >= EW_PORTRAIT_BASE)
                            ? &kSpion[uint32_t(p->id) % 3]
                            : ew_GetFigur(p);
  if (!rec) return;
  int n = 0;
  while (n < EW_FIGUR_HEADS && rec->heads[n] != EW_NO_HEAD) ++n;
  if (n == 0) return;
  p->portrait = EW_PORTRAIT_BASE + rec->heads[uint32_t(p->id) % uint32_t(n)];
}

const ew_Figur* ew_GetBerufFigur(uint8_t sex, uint8_t beruf) {
  if (sex > 1 || beruf == 0 || beruf > 75) return nullptr;
  return sex == 0 ? search(kBerufMannRows, kBerufMann, beruf) : search(kBerufFrauRows, kBerufFrau, beruf);
}

const ew_Figur* ew_GetFigur(const gm_Character* p) {
  if (!p) return nullptr;
  const uint8_t sex = p->sex == 1 ? 1 : 0;
  if (p->beruf == 0 && young(p)) return &kKind[sex];
  if (p->modell[0] && p->portrait >= EW_PORTRAIT_BASE) {
    ew_Figur& r = rotating[rotating_next];
    rotating_next = (rotating_next + 1) % kRotating;
    r = {};
    std::snprintf(r.model, sizeof r.model, "%.*s", int(sizeof p->modell), p->modell);
    std::memset(r.heads, uint8_t(p->portrait - EW_PORTRAIT_BASE), sizeof r.heads);
    return &r;
  }
  // A spy's model goes into his record, which every machine keeps alike: chosen by his id,
  // as his portrait is without a figure.
  if (p->kind == kSpyKind) return &kSpion[uint32_t(p->id) % 3];
  if (const ew_Figur* f = ew_GetBerufFigur(sex, p->beruf)) return f;
  if (p->job) return sex == 0 ? search(kTypMannRows, kTypMann, p->job) : search(kTypFrauRows, kTypFrau, p->job);
  return sex == 0 ? &kTypMann[0] : &kTypFrau[0];
}

ch_Character* ew_CreateFigur(gm_Character* p, int32_t n, const d3_Vec3* pos, const d3_Vec3* angles, d3_Object* parent,
                             const char* dummy) {
  if (!p || gm_GetCharFigur(p)) return nullptr;
  const ew_Figur* rec = ew_GetFigur(p);
  if (!rec || n < 0 || n >= D3_MAX_UNIVERSES) return nullptr;
  const int32_t before = d3_CurrentUniverse;
  universe(n);
  d3_Vec3 at = pos ? *pos : d3_Vec3{};
  if (dummy)
    if (d3_Object* d = d3_FindObject(parent, D3_WALK_ALL, dummy, nullptr)) {
      d3_GetWorldPos(d, &d->pos, &at);
    }
  ch_Character* fig = model_exists(rec->model) ? d3_Hook.ch_CreateWithMesh(rec->model, &at) : nullptr;
  if (fig) {
    d3_Object* body = ch_GetObject(fig);
    char name[32];
    std::snprintf(name, sizeof name, "sp_%d", p->id);
    if (body) {
      d3_SetObjectName(body, name);
      init_BindPersonObject(body, p);
      if (angles) d3_SetObjectAngles(body, angles);
    }
    std::snprintf(p->modell, sizeof p->modell, "%.*s", int(sizeof p->modell - 1), rec->model);
    gm_SetCharFigur(p, fig);
    ew_SelectTextur(p);
    ew_SelectKopf(p);
  }
  universe(before);
  return fig;
}

ch_Character* ew_PlaceFigurAtGebaeude(int32_t person_id, int32_t building_id, int32_t room_id, int32_t, int32_t) {
  gm_Character* p = gm_FindCharacter(person_id);
  gm_GebaeudeInst* geb = gm_FindGebaeude(building_id);
  if (!p || gm_GetCharFigur(p) || !geb) return nullptr;
  gm_ObjektInst* room = nullptr;
  if (room_id != -1 && !(room = gm_FindObjekt(room_id))) return nullptr;
  int32_t n = 0;
  if (gm_IsOeffentlich(geb))
    n = init_GetGebaeudeUniverse(geb);
  else if (room)
    n = init_GetObjektUniverse(room);
  if (n < 0) return nullptr;

  ch_Character* fig = nullptr;
  if (room) {
    // The room's scene: a waiting place of it, else its entrance.
    const int32_t before = d3_CurrentUniverse;
    universe(n);
    d3_Object* wait = d3_Hook.ch_GetRndWaitDummy();
    d3_Vec3 at{};
    if (wait) {
      d3_GetWorldPos(wait, &wait->pos, &at);
    }
    universe(before);
    fig = ew_CreateFigur(p, n, &at, nullptr, nullptr, wait ? nullptr : "dummy_EINGANG");
  } else {
    fig = ew_CreateFigur(p, n, nullptr, nullptr, gm_GetGeb3DObjekt(geb), "dummy_TUER");
  }
  if (!fig) return nullptr;
  const char* walk[1] = {kWalk};
  d3_Hook.ch_PreloadAnims(fig, 1, walk);
  ch_SetLocation(fig, geb->id, room ? room->id : -1);
  gm_GebaeudeInst* shown = lc_OpenBuilding();
  if (shown && shown != geb) d3_Hook.ch_SetVisible(fig, 0);
  return fig;
}

gm_ObjektInst* ew_GetArbeitsraum(gm_GebaeudeInst* geb) {
  if (!geb) return nullptr;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  gm_ObjektInst* room = gm_GebKlasse(geb) == 2 ? gm_FindInTree(first, 19) : nullptr;
  if (!room) room = gm_FindInTree(first, 18);
  if (!room) room = gm_FindInTree(first, 288);
  return room;
}
