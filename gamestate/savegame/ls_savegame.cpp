// The save-game file. The header and the globals are tables of fields over staging records;
// the sections follow one order table with version ranges, which the writer and the reader
// both walk. A save goes into a temporary file that takes the target's place only once it is
// whole; a load checks every count and reference before it uses it, and refuses (0) a file
// that names an id twice, a cycle of parents, or a slot or prototype outside its table.
#include "gamestate/savegame/ls_savegame.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include "actions/he.h"
#include "gamestate/gm_auftrag.h"
#include "actions/he_persons.h"
#include "ai/ai_tick.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_avatar.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "gamestate/gm_zustand.h"
#include "gamestate/savegame/ls_running.h"
#include "gamestate/savegame/ls_sections.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/dd_vesa/dd_pixel.h"

int32_t ls_Version = LS_VERSION;
ls_Header ls_CurrentHeader;
char ls_Description[LS_DESC_SIZE];
uint16_t ls_Thumbnail[LS_THUMB_W * LS_THUMB_H];
uint8_t ls_SaveKind = 0;
gm_Date ls_LoadTime;
int32_t ls_Reserved = 0;

namespace {

constexpr int32_t ST_ID_OLD = 1000000; // the crime id counter of files below 65597
constexpr uint32_t MASK_BUILDINGS = 448;
constexpr uint32_t MASK_MESHES = 192; // meshes and hidden objects
constexpr uint8_t FLAG_BOUND = 0x04; // cleared on those objects after a scene load
constexpr int BIND_BUILDING = 2;
constexpr int32_t FLOOR_SMALL = 64;  // a floor of this kind gets a grid of 128 cells
constexpr uint8_t HE_EVENT_BAR = 0x08;
constexpr int32_t HE_RUN_MODE = 2;
constexpr const char* TEMP_SUFFIX = ".tmp";

// ---- the header ----

struct HeaderRec {
  ls_Header h;
  uint8_t rgb[LS_THUMB_BYTES];
};

#define LS_H(member) LS_M(HeaderRec, h.member)

constexpr ls_Field kHeader[] = {
    ls_Int(LS_H(flags)),
    ls_Text(LS_H(stadt)),
    ls_Int(LS_H(stadt_info), 4),
    ls_Int(LS_H(stadt_byte)),
    ls_Int(LS_H(spieler_anzahl)).from(65587).def(1),
    ls_DateField(LS_H(datum)).from(65576),
    ls_Text(LS_H(spieler)).from(65576),
    ls_Int(LS_H(beruf)).from(65576),
    ls_Int(LS_H(amt)).from(65576),
    ls_Int(LS_H(titel)).from(65576),
    ls_Int(LS_H(vermoegen)).from(65576),
    ls_Int(LS_H(geschlecht)).from(65576),
    ls_Int(LS_H(art)).from(65576),
    ls_Int(LS_H(gebaeude_id)).from(65579).def(-1),
    ls_Int(LS_H(objekt_id)).from(65579).def(-1),
    // Fields 1 to 16 end here: the network save's checksum covers them.
    ls_Int(LS_H(checks), 4).from(65588),
    ls_Bytes(LS_M(HeaderRec, rgb)).from(65576),
    ls_Int(LS_H(spielmodus)).from(65592).def(2),
    ls_Text(LS_H(beschreibung)).from(65593).def_text("Savegame"),
};
static_assert(ls_FitsRecord(kHeader, sizeof(HeaderRec)));
constexpr size_t HEADER_CHECKED_FIELDS = 15;
static_assert(kHeader[HEADER_CHECKED_FIELDS].offset == offsetof(HeaderRec, h.checks));

HeaderRec header_rec;

// ---- the globals ----

struct Globals {
  int32_t id_counter;
  int32_t he_serial;
  gm_Date datum;
  uint8_t stadt;
  int32_t stadt_character; // id, -1 none
  int32_t running_number;
  int32_t dynastie_count;
  int32_t character_count;
  int32_t reserved;
  int32_t ai_next;
  gm_Date ai_last;
  float ai_carry;
  int32_t cut_next;
  int32_t st_id;
};

constexpr ls_Field kGlobals[] = {
    ls_Int(LS_M(Globals, id_counter)),
    ls_Int(LS_M(Globals, he_serial)),
    ls_DateField(LS_M(Globals, datum)),
    ls_Int(LS_M(Globals, stadt)),
    ls_Int(LS_M(Globals, stadt_character)),
    ls_Int(LS_M(Globals, running_number)),
    ls_Int(LS_M(Globals, dynastie_count)),
    ls_Int(LS_M(Globals, character_count)),
    ls_Int(LS_M(Globals, reserved)).from(65570),
    ls_Int(LS_M(Globals, ai_next)),
    ls_DateField(LS_M(Globals, ai_last)),
    ls_Skip("spare", 2),
    ls_Int(LS_M(Globals, ai_carry)),
    ls_Int(LS_M(Globals, cut_next)).from(65584).keep(),
    ls_Int(LS_M(Globals, st_id)).from(65597).def(ST_ID_OLD),
};
static_assert(ls_FitsRecord(kGlobals, sizeof(Globals)));

Globals current_globals() {
  Globals g{};
  g.id_counter = gm_IdCounter;
  g.he_serial = he_NextSerial;
  g.datum = gm_CurrentDate;
  g.stadt = sv_CurrentStadt;
  g.stadt_character = gm_StadtCharacter ? gm_StadtCharacter->id : -1;
  g.running_number = gm_RunningNumber;
  g.dynastie_count = gm_DynastieCount;
  g.character_count = gm_CharacterCount;
  g.reserved = ls_Reserved;
  g.ai_next = ai_Slice.next_slot;
  g.ai_last = ai_Slice.last;
  g.ai_carry = ai_Slice.carry;
  g.cut_next = cut_NextId;
  g.st_id = st_id;
  return g;
}

int write_globals(tp_vfs_file* file) {
  Globals g = current_globals();
  ls_Writer w;
  ls_WriterOpen(&w, file);
  ls_WriteRecord(&w, kGlobals, &g);
  return ls_Flush(&w) ? 1 : 0;
}

int read_globals(tp_vfs_file* file) {
  Globals g = current_globals(); // the values a gate keeps
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  if (!ls_ReadRecord(&r, kGlobals, &g)) return 0;
  if (g.stadt >= GM_MAX_STAEDTE || g.dynastie_count < 0 || g.dynastie_count > GM_MAX_HUMAN_DYNASTIEN ||
      g.ai_next < 0 || g.ai_next >= GM_MAX_CHARACTERS)
    return 0;
  gm_IdCounter = g.id_counter;
  he_NextSerial = g.he_serial;
  gm_CurrentDate = g.datum;
  ls_LoadTime = g.datum;
  sv_CurrentStadt = g.stadt;
  ls_Refs.stadt_id = g.stadt_character;
  gm_RunningNumber = g.running_number;
  gm_DynastieCount = g.dynastie_count;
  gm_CharacterCount = g.character_count;
  ls_Reserved = g.reserved;
  ai_Slice.next_slot = g.ai_next;
  ai_Slice.last = g.ai_last;
  ai_Slice.carry = g.ai_carry;
  ai_CheckSlice(&ai_Slice);
  cut_NextId = g.cut_next;
  st_id = g.st_id;
  return 1;
}

// ---- the order of sections ----

int save_missions(tp_vfs_file* f) { return main_SaveAuftraege(f); }
int load_missions(tp_vfs_file* f) { return main_LoadAuftraege(f); }
// The shell's section, reached through the world's hook table.
int save_hotkeys(tp_vfs_file* f) { return gm_Hook.main_SaveHotkeys(f); }
int load_hotkeys(tp_vfs_file* f) { return gm_Hook.main_LoadHotkeys(f); }

enum : uint8_t { STEP_SECTION, STEP_TEMPLATE_END, STEP_FIXUPS, STEP_JUDGES };
enum : uint8_t { STEP_SCENE = 0x01, STEP_COMMANDS = 0x02 };

struct Step {
  const char* name;
  uint8_t kind;
  uint8_t flags;
  int32_t first;
  int32_t last;
  int (*save)(tp_vfs_file*);
  int (*load)(tp_vfs_file*);
  constexpr bool in(int32_t v) const { return v >= first && v <= last; }
};

constexpr Step kOrder[] = {
    {"objects", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveObjekte, ls_LoadObjekte},
    {"buildings", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveGebaeude, ls_LoadGebaeude},
    {"dynasties", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveDynastien, ls_LoadDynastien},
    {"person slots", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveCharacterSlots, ls_LoadCharacterSlots},
    {"markets and towns", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveStaedte, ls_LoadStaedte},
    {"offices", STEP_SECTION, 0, 65605, LS_NEVER, amt_fio_SaveAemter, amt_fio_LoadAemter},
    {"scene", STEP_SECTION, STEP_SCENE, LS_ALWAYS, LS_NEVER, ls_SaveScene, ls_LoadScene},
    {"template end", STEP_TEMPLATE_END, 0, LS_ALWAYS, LS_NEVER, nullptr, nullptr},
    {"offices", STEP_SECTION, 0, LS_ALWAYS, 65604, amt_fio_SaveAemter, amt_fio_LoadAemter},
    {"laws", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, gs_fio_SaveGesetze, gs_fio_LoadGesetze},
    {"favour", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveGunst, ls_LoadGunst},
    {"town state", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveStadtStatus, ls_LoadStadtStatus},
    {"avatars", STEP_SECTION, 0, 65578, LS_NEVER, gm_SaveAvatare, gm_LoadAvatare},
    {"actions", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveHandlungen, ls_LoadHandlungen},
    {"cutscenes", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveCutscenes, ls_LoadCutscenes},
    {"history", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveHistorie, ls_LoadHistorie},
    {"commands", STEP_SECTION, STEP_COMMANDS, LS_ALWAYS, LS_NEVER, ls_SaveCommands, ls_LoadCommands},
    {"weather", STEP_SECTION, 0, 65582, LS_NEVER, ls_SaveWetter, ls_LoadWetter},
    {"fix-ups", STEP_FIXUPS, 0, LS_ALWAYS, LS_NEVER, nullptr, nullptr},
    {"figures", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, ls_SaveCharacter, ls_LoadCharacter},
    {"judges", STEP_JUDGES, 0, LS_ALWAYS, LS_NEVER, nullptr, nullptr},
    {"missions", STEP_SECTION, 0, LS_ALWAYS, LS_NEVER, save_missions, load_missions},
    {"hotkeys", STEP_SECTION, 0, 65577, LS_NEVER, save_hotkeys, load_hotkeys},
};

// ---- ids of the tables, for the checks and the fix-ups ----

enum : uint8_t { KIND_OBJEKT, KIND_GEBAEUDE, KIND_PERSON };

struct IdEntry {
  int32_t id;
  uint8_t kind;
  uint16_t slot;
};
constexpr int MAX_IDS = GM_MAX_OBJEKTE + GM_MAX_GEBAEUDE + GM_MAX_CHARACTERS;
IdEntry ids[MAX_IDS];
int id_count = 0;

// Every id in use, sorted; false when one is used twice. gm_IdCounter goes past the highest.
bool index_ids() {
  id_count = 0;
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i)
    if (lpObjekteINST[i].prototype != 0) ids[id_count++] = {lpObjekteINST[i].id, KIND_OBJEKT, uint16_t(i)};
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0) ids[id_count++] = {lpGebaeudeINST[i].id, KIND_GEBAEUDE, uint16_t(i)};
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i)
    if (gm_Characters[i].slot != GM_SLOT_NONE) ids[id_count++] = {gm_Characters[i].id, KIND_PERSON, uint16_t(i)};
  std::sort(ids, ids + id_count, [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
  for (int i = 1; i < id_count; ++i)
    if (ids[i].id == ids[i - 1].id) return false;
  if (id_count > 0 && ids[id_count - 1].id >= gm_IdCounter)
    gm_IdCounter = ids[id_count - 1].id == INT32_MAX ? INT32_MAX : ids[id_count - 1].id + 1;
  return true;
}

const IdEntry* find_id(int32_t id) {
  const IdEntry* end = ids + id_count;
  const IdEntry* e = std::lower_bound(static_cast<const IdEntry*>(ids), end, id, [](const IdEntry& a, int32_t v) { return a.id < v; });
  return e != end && e->id == id ? e : nullptr;
}

gm_GebaeudeInst* building_by_id(int32_t id) {
  const IdEntry* e = id == -1 ? nullptr : find_id(id);
  return e && e->kind == KIND_GEBAEUDE ? &lpGebaeudeINST[e->slot] : nullptr;
}

// False when an object's chain of parents comes back to an object of the chain.
bool parents_acyclic() {
  static uint8_t state[GM_MAX_OBJEKTE]; // 0 not seen, 1 on the walk, 2 done
  static uint16_t walk[GM_MAX_OBJEKTE];
  std::memset(state, 0, sizeof state);
  for (int k = 0; lpObjekteINST && k < GM_MAX_OBJEKTE; ++k) {
    if (lpObjekteINST[k].prototype == 0 || state[k]) continue;
    int n = 0, cur = k;
    bool cycle = false;
    while (cur >= 0 && state[cur] != 2) {
      if (state[cur] == 1) {
        cycle = true;
        break;
      }
      state[cur] = 1;
      walk[n++] = uint16_t(cur);
      int32_t parent = lpObjekteINST[cur].parent_id;
      const IdEntry* e = parent == -1 ? nullptr : find_id(parent);
      cur = e && e->kind == KIND_OBJEKT ? e->slot : -1;
    }
    if (cycle) return false;
    for (int i = 0; i < n; ++i) state[walk[i]] = 2;
  }
  return true;
}

// Appends in table order with a tail per list, so the trees come back as they were built.
void rebuild_trees() {
  static uint32_t tail_obj[GM_MAX_OBJEKTE], tail_geb[GM_MAX_GEBAEUDE], tail_chr[GM_MAX_CHARACTERS];
  std::memset(tail_obj, 0, sizeof tail_obj);
  std::memset(tail_geb, 0, sizeof tail_geb);
  std::memset(tail_chr, 0, sizeof tail_chr);
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) lpGebaeudeINST[i].objekte = 0;
  for (gm_Character& c : gm_Characters) c.objekte = 0;
  for (int k = 0; lpObjekteINST && k < GM_MAX_OBJEKTE; ++k) lpObjekteINST[k].children = lpObjekteINST[k].next = 0;
  for (int k = 0; lpObjekteINST && k < GM_MAX_OBJEKTE; ++k) {
    gm_ObjektInst& o = lpObjekteINST[k];
    if (o.prototype == 0) continue;
    if (gm_ObjKlasse(o.prototype) == GM_OBJ_CART_KLASSE) gm_SetInt32(o.class_data, 8, 0); // its action
    const IdEntry* e = o.parent_id == -1 ? nullptr : find_id(o.parent_id);
    if (!e) continue; // a parent not found: the object stays out of every list
    void* head;
    uint32_t* tail;
    switch (e->kind) {
      case KIND_OBJEKT:
        head = gm_ObjListe(&lpObjekteINST[e->slot]);
        tail = &tail_obj[e->slot];
        break;
      case KIND_GEBAEUDE:
        head = gm_GebListe(&lpGebaeudeINST[e->slot]);
        tail = &tail_geb[e->slot];
        break;
      default:
        head = gm_CharListe(&gm_Characters[e->slot]);
        tail = &tail_chr[e->slot];
        break;
    }
    uint32_t h = uint32_t(k + 1);
    if (*tail == 0)
      std::memcpy(head, &h, sizeof h);
    else
      lpObjekteINST[*tail - 1].next = h;
    *tail = h;
  }
}

// ---- request slots: results as ids around a save ----

// The id a result reference stands for (-1 none); kinds that keep their value: false.
bool result_to_id(uint8_t kind, uint32_t ref, int32_t* id) {
  switch (kind) {
    case CM_RESULT_CHARACTER: {
      const gm_Character* c = ref && ref <= uint32_t(GM_MAX_CHARACTERS) ? gm_CharacterAt(uint16_t(ref - 1)) : nullptr;
      *id = c ? c->id : -1;
      return true;
    }
    case CM_RESULT_GEBAEUDE: {
      const gm_GebaeudeInst* g = gm_GebaeudeFromHandle(ref);
      *id = g ? g->id : -1;
      return true;
    }
    case CM_RESULT_OBJEKT: {
      const gm_ObjektInst* o = gm_ObjektFromHandle(ref);
      *id = o ? o->id : -1;
      return true;
    }
    case CM_RESULT_HE: {
      const HE* he = he_FromRef(ref);
      *id = he ? he_GetSerial(he) : -1;
      return true;
    }
    case CM_RESULT_PFLANZE: *id = gm_PlantIdFromRef(ref); return true;
    case CM_RESULT_STRAFTAT:
      if (ref == 0) return false; // the reason code of a failed production
      *id = gs_GetStraftatId(ref);
      return true;
    case CM_RESULT_CUTSCENE: {
      const cut_Cutscene* c = cut_FromRef(ref);
      *id = c ? cut_GetId(c) : -1;
      return true;
    }
    default: return false;
  }
}

// The reference an id stands for again (0 when it is no longer found); false as above.
bool id_to_result(uint8_t kind, int32_t id, uint32_t* ref) {
  if (kind == CM_RESULT_STRAFTAT && id == 0) return false; // a reason code
  switch (kind) {
    case CM_RESULT_CHARACTER:
    case CM_RESULT_GEBAEUDE:
    case CM_RESULT_OBJEKT:
    case CM_RESULT_HE:
    case CM_RESULT_PFLANZE:
    case CM_RESULT_STRAFTAT:
    case CM_RESULT_CUTSCENE: break;
    default: return false;
  }
  *ref = 0;
  if (id == -1) return true;
  switch (kind) {
    case CM_RESULT_CHARACTER:
      if (const gm_Character* c = gm_FindCharacter(id)) *ref = uint32_t(c->slot) + 1;
      break;
    case CM_RESULT_GEBAEUDE: *ref = gm_GebaeudeHandle(gm_FindGebaeude(id)); break;
    case CM_RESULT_OBJEKT: *ref = gm_ObjektHandle(gm_FindObjekt(id)); break;
    case CM_RESULT_HE:
      if (const HE* he = he_FindFirst(1, HE_KEY_SERIAL, id)) *ref = he_GetRef(he);
      break;
    case CM_RESULT_PFLANZE: *ref = gm_FindPlantRef(id); break;
    case CM_RESULT_STRAFTAT: *ref = gs_FindStraftatRef(id); break;
    default: *ref = cut_GetRef(cut_FindCutscene(id)); break;
  }
  return true;
}

void results_to_ids() {
  for (cm_RequestSlot& s : cm_RequestSlots) {
    int32_t id;
    if (result_to_id(s.kind, s.result, &id)) s.result = uint32_t(id);
  }
}

void ids_to_results() {
  for (cm_RequestSlot& s : cm_RequestSlots) {
    uint32_t ref;
    if (id_to_result(s.kind, int32_t(s.result), &ref)) s.result = ref;
  }
}

// ---- the scene ----

// The temporary switches of the save game: quick, and back in the same call.
void set_universe(int32_t n) { d3_Hook.d3_SetUniverse(n, true); }

void scene_progress(int32_t stage, int32_t done, int32_t all) { gm_Hook.main_SceneLoadProgress(stage, done, all); }

// ---- user words of the building objects ----

void user_words(bool ids_in) {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0) continue;
    if (d3_Object* obj = gm_GetGeb3DObjekt(&g)) obj->user = ids_in ? uint32_t(g.id) : gm_GebaeudeHandle(&g);
  }
}

int32_t bind_building(d3_Object* obj, void*) {
  int32_t id = int32_t(d3_GetUserWord(obj));
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0 || g.id != id) continue;
    init_BindSceneObject(obj, &g, BIND_BUILDING);
    gm_SetGeb3DObjekt(&g, obj);
    obj->user = gm_GebaeudeHandle(&g);
    break;
  }
  return 1;
}

int32_t clear_bound_flag(d3_Object* obj, void*) {
  d3_ChangeFlagByte(obj, 0, FLAG_BOUND);
  return 1;
}

// ---- the header ----

void fill_header(uint8_t flags) {
  ls_Header& h = header_rec.h;
  std::memset(&header_rec, 0, sizeof header_rec);
  const gm_Stadt& s = gm_Staedte[sv_CurrentStadt < GM_MAX_STAEDTE ? sv_CurrentStadt : 0];
  h.version = uint32_t(ls_Version);
  h.flags = flags;
  std::memcpy(h.stadt, s.name, strnlen(s.name, sizeof h.stadt - 1));
  std::memcpy(h.stadt_info, s.werte1, sizeof h.stadt_info);
  h.stadt_byte = s.byte1;
  h.spieler_anzahl = sv_HumanPlayers;
  h.datum = gm_CurrentDate;
  if (const gm_Character* p = gm_CurrentPlayer) {
    std::memcpy(h.spieler, p->vorname, strnlen(p->vorname, sizeof h.spieler - 1));
    h.beruf = p->beruf;
    h.amt = p->amt;
    h.titel = p->titel;
    h.vermoegen = gm_Geld2Waehrung(eval_GetVermoegen(p), sv_CurrentStadt);
    h.geschlecht = p->sex;
  } else {
    std::memcpy(h.spieler, "SCENARIO", 8);
  }
  h.art = ls_SaveKind;
  // The building entered with its room (a public building's hall: the building's own id),
  // else the selected building without one.
  const gm_GebaeudeInst* entered = lc_CurGebaeude ? lc_CurGebaeude : lc_CurOeffentlich;
  const gm_GebaeudeInst* geb = entered ? entered : sv_SelectedGebaeude;
  h.gebaeude_id = -1, h.objekt_id = -1; // the records are packed: their ids copied, not bound
  if (geb) h.gebaeude_id = int32_t(geb->id);
  if (entered) h.objekt_id = lc_CurrentRaum ? int32_t(lc_CurrentRaum->id) : int32_t(entered->id);
  for (int i = 0; i < LS_CHECKS; ++i) h.checks[i] = cm_NetSaveChecks[i][1];
  h.spielmodus = main_GameMode;
  std::memcpy(h.beschreibung, ls_Description, strnlen(ls_Description, sizeof h.beschreibung - 1));
  for (int i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i) {
    int32_t r, g, b;
    dd_UnpackRGB(ls_Thumbnail[i], &r, &g, &b);
    header_rec.rgb[3 * i] = uint8_t(r);
    header_rec.rgb[3 * i + 1] = uint8_t(g);
    header_rec.rgb[3 * i + 2] = uint8_t(b);
  }
}

// ---- files ----

// The process id keeps two games that share a data folder off each other's half-written file.
bool temp_name(const char* name, char* out, size_t size) {
  int n = std::snprintf(out, size, "%s.%ld%s", name, long(getpid()), TEMP_SUFFIX);
  return n > 0 && size_t(n) < size && n <= VFS_MAX_WRITE_NAME;
}

// The process id of a temporary of `file` ("<file>.<pid>.tmp", case ignored), or -1.
long temp_pid(const char* entry, const char* file) {
  const size_t n = strlen(file), suffix = strlen(TEMP_SUFFIX), len = strlen(entry);
  if (len <= n + 1 + suffix || strncasecmp(entry, file, n) != 0 || entry[n] != '.') return -1;
  if (strcasecmp(entry + len - suffix, TEMP_SUFFIX) != 0) return -1;
  long pid = 0;
  for (const char* c = entry + n + 1; c < entry + len - suffix; ++c) {
    if (*c < '0' || *c > '9' || pid > 99999999L) return -1;
    pid = pid * 10 + (*c - '0');
  }
  return pid > 0 ? pid : -1;
}

// Temporaries of this name that a save of an ended process left behind are removed; one of a
// process that still runs (a second game on the same folder) is its own.
void remove_stale_temps(const char* name) {
  const char* cut = std::max(strrchr(name, '\\'), strrchr(name, '/'));
  const std::string folder = cut ? std::string(name, size_t(cut - name)) : std::string();
  const char* file = cut ? cut + 1 : name;
  char path[VFS_NAME_LEN];
  if (folder.size() >= sizeof path) return;
  std::memcpy(path, folder.c_str(), folder.size() + 1);
  vfs_ToSlash(path);
  tp_vfs_dir* d = folder.empty() ? vfs_Root : vfs_FindDir(path, vfs_Root);
  if (!d || !d->sorted) return;
  std::vector<std::string> stale;
  for (int32_t i = 0; i < d->file_count; ++i) {
    const tp_vfs_entry& e = d->files[i];
    const long pid = e.archive ? -1 : temp_pid(e.name, file);
    if (pid <= 0 || pid == long(getpid())) continue;
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    stale.push_back(folder.empty() ? std::string(e.name) : folder + (cut ? *cut : '\\') + e.name);
  }
  for (const std::string& t : stale) vfs_Remove(t.c_str(), vfs_Root);
}

// A written file checked at its ends without unpacking it: the gzip header, and the trailer
// whose length field must be the bytes written (a stream whose last block or trailer did not
// reach the disk fails). The load still reads every block and refuses damage inside.
bool written_whole(const char* name, int64_t length) {
  if (length <= 0) return false;
  tp_vfs_file* f = vfs_Tfopen(name, "rbn", vfs_Root);
  if (!f) return false;
  constexpr int64_t HEADER = 10, TRAILER = 8;
  uint8_t head[HEADER], tail[TRAILER];
  const int64_t size = vfs_BytesLeft(f);
  bool ok = size >= HEADER + 2 + TRAILER && size <= INT32_MAX && vfs_fread(head, 1, HEADER, f) == HEADER &&
            head[0] == 0x1F && head[1] == 0x8B && head[2] == 8 &&
            vfs_fseek(f, int32_t(size - TRAILER), SEEK_SET) == 0 && vfs_fread(tail, 1, TRAILER, f) == TRAILER;
  vfs_fclose(f);
  const uint32_t isize = uint32_t(tail[4]) | uint32_t(tail[5]) << 8 | uint32_t(tail[6]) << 16 | uint32_t(tail[7]) << 24;
  return ok && isize == uint32_t(uint64_t(length) & 0xffffffffu);
}

int write_file(tp_vfs_file* f, uint8_t flags) {
  if (!ls_WriteHeader(f, flags) || !write_globals(f)) return 0;
  for (const Step& s : kOrder) {
    if (s.kind == STEP_TEMPLATE_END && (flags & LS_FLAG_TEMPLATE)) break;
    if (s.kind != STEP_SECTION || !s.in(ls_Version)) continue;
    if (!s.save(f)) return 0;
  }
  return 1;
}

void clear_judges() { gm_RichterKatholisch = gm_RichterEvangelisch = nullptr; }

} // namespace

// ---- header ----

int ls_WriteHeader(tp_vfs_file* file, uint8_t flags) {
  fill_header(flags);
  ls_Writer w;
  ls_WriterOpen(&w, file);
  ls_WriteU32(&w, header_rec.h.version);
  ls_WriteRecord(&w, kHeader, &header_rec);
  return ls_Flush(&w) ? 1 : 0;
}

int ls_ReadHeader(tp_vfs_file* file, ls_Header* header) {
  ls_Reader r;
  ls_ReaderOpen(&r, file);
  uint32_t version = 0;
  if (!ls_ReadU32(&r, &version) || version < uint32_t(LS_VERSION_HEADER_MIN) || version > uint32_t(LS_VERSION))
    return 0;
  ls_Version = int32_t(version);
  std::memset(&header_rec, 0, sizeof header_rec);
  header_rec.h.version = version;
  if (!ls_ReadRecord(&r, kHeader, &header_rec)) return 0;
  if (header) *header = header_rec.h;
  if (ls_Version >= 65576)
    for (int i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i)
      ls_Thumbnail[i] = uint16_t(dd_PackRGB(header_rec.rgb[3 * i], header_rec.rgb[3 * i + 1], header_rec.rgb[3 * i + 2]));
  return 1;
}

uint32_t ls_HeaderCrc(const ls_Header* header) {
  static HeaderRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.h = *header;
  uint8_t bytes[LS_HEADER_CHECKED + 16];
  ls_Writer w;
  ls_WriterMemory(&w, bytes, sizeof bytes);
  int32_t saved = ls_Version;
  ls_Version = int32_t(header->version);
  ls_WriteU32(&w, header->version);
  ls_WriteFields(&w, kHeader, HEADER_CHECKED_FIELDS, &rec);
  ls_Version = saved;
  return crc32(bytes, w.fill);
}

int ls_ReportHeaderCheck(const char* name) {
  if (!vfs_Root) return 0;
  tp_vfs_file* f = vfs_Tfopen(name, "wb", vfs_Root);
  if (!f) return 0;
  ls_Version = LS_VERSION;
  int ok = ls_WriteHeader(f, LS_FLAG_SAVE | LS_FLAG_NETWORK);
  vfs_fclose(f);
  ls_Header h{};
  f = ok ? vfs_Tfopen(name, "rb", vfs_Root) : nullptr;
  ok = f && ls_ReadHeader(f, &h);
  if (f) vfs_fclose(f);
  if (!ok) return 0;
  int32_t pair[2] = {gm_CurrentPlayer ? gm_CurrentPlayer->id : -1, int32_t(ls_HeaderCrc(&h))};
  uint8_t data[CM_SYSMSG_DATA] = {};
  std::memcpy(data, pair, sizeof pair);
  return cm_RequestSysMessage(16, data) >= 0 ? 1 : 0;
}

int ls_Read(void* buffer, uint32_t size, uint32_t count, tp_vfs_file* file) {
  uint64_t n = uint64_t(size) * count;
  if (n > INT32_MAX) return 0;
  return vfs_fread(buffer, 1, uint32_t(n), file) == int32_t(n) ? 1 : 0;
}

// ---- saving ----

void ls_PrepareSave() {
  int32_t previous = d3_CurrentUniverse;
  set_universe(0);
  user_words(true);
  set_universe(previous);
  results_to_ids();
}

void ls_RestoreAfterSave() {
  int32_t previous = d3_CurrentUniverse;
  set_universe(0);
  user_words(false);
  set_universe(previous);
  ids_to_results();
}

int ls_SaveGameAt(int32_t version, const char* name, const char* description, uint8_t flags) {
  char temp[VFS_NAME_LEN];
  if (!vfs_Root || !name || !temp_name(name, temp, sizeof temp)) return 0;
  remove_stale_temps(name);
  tp_vfs_file* f = vfs_Tfopen(temp, "wb", vfs_Root);
  if (!f) return 0;
  std::memset(ls_Description, 0, sizeof ls_Description);
  if (description) std::memcpy(ls_Description, description, strnlen(description, sizeof ls_Description - 1));
  ls_PrepareSave();
  ls_Version = version;
  int ok = write_file(f, flags);
  ls_Version = LS_VERSION;
  const int64_t length = vfs_ftell(f);
  if (vfs_fclose(f) == VFS_CLOSE_FAILED) ok = 0;
  ls_RestoreAfterSave();
  // The old file goes only for a new one that is whole.
  if (ok && (!written_whole(temp, length) || !vfs_Replace(temp, name, vfs_Root))) ok = 0;
  if (!ok) vfs_Remove(temp, vfs_Root);
  return ok;
}

int ls_SaveGame(const char* name, const char* description, uint8_t flags) {
  return ls_SaveGameAt(LS_VERSION, name, description, flags);
}

// ---- the scene ----

int ls_SaveScene(tp_vfs_file* file) {
  int32_t previous = d3_CurrentUniverse;
  set_universe(0);
  user_words(true);
  int result = d3_SaveScene(nullptr, file);
  user_words(false);
  set_universe(previous);
  return result ? 1 : 0;
}

int ls_LoadScene(tp_vfs_file* file) {
  set_universe(1);
  d3_ClearUniverseN(0);
  set_universe(0);
  int result = d3_LoadScene(nullptr, file, scene_progress);
  set_universe(1);
  set_universe(0);
  if (!result) return 0;
  d3_fl_Floor* floor = d3_TownFloor;
  if (d3sm_TownGrid) d3sm_Free(d3sm_TownGrid);
  d3sm_TownGrid = d3sm_Create(floor, floor && d3_fl_GetKind(floor) == FLOOR_SMALL ? 128 : 256, 2);
  if (floor) {
    d3_fl_SetDetail(floor, uint8_t(sv_FloorDetail & 7));
    d3_fl_SetTextureSize(128);
  }
  int32_t previous = d3_CurrentUniverse;
  d3_WalkObjects(&d3_Universes[0], nullptr, MASK_BUILDINGS, bind_building, nullptr);
  d3_WalkObjects(&d3_Universes[0], nullptr, MASK_MESHES, clear_bound_flag, nullptr);
  set_universe(previous);
  return 1;
}

// ---- loading ----

int ls_FixPointers() {
  if (!index_ids() || !parents_acyclic()) return 0;
  // 1: the town's person; the current player.
  gm_Character* stadt = ls_Refs.stadt_id == -1 ? nullptr : gm_FindCharacter(ls_Refs.stadt_id);
  if (!stadt) return 0;
  gm_StadtCharacter = stadt;
  gm_CurrentPlayer = gm_CharacterAt(ls_Refs.current_player);
  // 2: the market building.
  gm_SetMarktGebaeude(gm_FindFirstGebaeude(1, GM_GQ_KLASSE, GM_MARKT_KLASSE));
  // 3: the fighters.
  for (int i = 0; i < CMB_KAEMPFER_REFS; ++i)
    cmb_KaempferRefs[i] = ls_Refs.kaempfer[i] == -1 ? nullptr : gm_FindCharacter(ls_Refs.kaempfer[i]);
  // 4: workplace, home and current action of every person; its figure comes later.
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    gm_Character& c = gm_Characters[i];
    if (c.slot == GM_SLOT_NONE) continue;
    gm_SetArbeitsplatz(&c, building_by_id(ls_Refs.arbeitsplatz[i]));
    gm_SetWohnsitz(&c, building_by_id(ls_Refs.wohnsitz[i]));
    const HE* he = ls_Refs.handlung[i] == -1 ? nullptr : he_FindFirst(1, HE_KEY_SERIAL, ls_Refs.handlung[i]);
    c.handlung = he ? he_GetRef(he) : 0;
    gm_SetCharFigur(&c, nullptr);
  }
  // 5: the trees, from the parent ids in table order.
  rebuild_trees();
  // 6: actions whose state lives in the scene or the screens run once from phase 0.
  int32_t previous = d3_CurrentUniverse;
  set_universe(0);
  for (HE* he = he_FindFirst(1, HE_KEY_TYPE, -1); he; he = he_fn_Handlung()) {
    uint8_t type = he_GetType(he);
    uint8_t* data = he_EditTypeData(he);
    bool rerun = type == 5 || type == 10 || type == 17 || type == 37 || type == 38 || type == 41 || type == 45 ||
                 type == 47 || (he_GetFlagsByte(he) & HE_EVENT_BAR);
    int32_t phase = he_GetPhase(he);
    if (rerun && phase != 0) {
      if (type == 17 && data) data[68] &= uint8_t(~16);
      he_SetPhase(he, 0);
      sv_ActionRunMode = HE_RUN_MODE;
      he_RunHandler(he);
      he_SetPhase(he, phase);
      sv_ActionRunMode = 0;
    }
    int32_t word4 = data ? gm_GetInt32(data, 12) : -1;
    switch (type) {
      case 12:
        if (gm_ObjektInst* o = gm_FindObjekt(word4))
          if (ch_Character* fig = gm_GetObjektFigur(o)) d3_ChangeFlagByte(ch_GetObject(fig), 1, 0);
        break;
      case 13:
        // This machine's stage script and builder walks did not survive the save.
        if (data) {
          gm_SetInt32(data, 16, -1);
          if (phase == 6) data[36] = 0;
        }
        if (gm_FindGebaeude(word4)) he_ShowBuildingProgress(he);
        break;
      case 15:
        if (gm_ObjektInst* o = gm_FindObjekt(he_GetOwner(he)))
          gm_SetInt32(o->class_data, GM_CART_HANDLUNG, int32_t(he_GetRef(he)));
        break;
      case 118:
        if (data) gm_SetInt32(data, 4, 0);
        break;
      case 120:
        if (data) {
          gm_SetInt32(data, 28, 0);
          gm_SetInt32(data, 32, 0);
        }
        break;
      default: break;
    }
  }
  set_universe(previous);
  // 7: the event rows find their actions in the running game's section.
  // 8: the request slots' results.
  ids_to_results();
  // 9: the farms' fields.
  gm_ResetFelder();
  // The plant id counter goes past every plant read.
  int32_t plant = -1;
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (const uint8_t* map = gm_GetPlantMap(&lpGebaeudeINST[i]))
      for (int e = 0; e < GM_PLANT_ENTRIES; ++e)
        if (map[e * GM_PLANT_ENTRY_SIZE + 13] != 0xff) plant = std::max(plant, gm_GetInt32(map + e * GM_PLANT_ENTRY_SIZE, 0));
  init_PflanzenId = plant < 0 ? 0 : plant == INT32_MAX ? INT32_MAX : plant + 1;
  return 1;
}

namespace {

// Reads a whole stream into the running game's tables and closes it.
int load_stream(tp_vfs_file* f, bool transfer) {
  // 2: what belongs to the game just left.
  gm_ClearCharacters();
  d3_Hook.ch_DeleteAll();
  clear_judges();
  for (gm_Character*& k : cmb_KaempferRefs) k = nullptr;
  init_FreeScenes();
  ls_ResetRefs();
  // The newest ids travel only with the command section; a template starts from none.
  cm_LastCharacterId = cm_LastGebaeudeId = cm_LastObjektId = -1;
  // 3 and 4: header and globals.
  ls_Header h{};
  if (!ls_ReadHeader(f, &h) || ls_Version < LS_VERSION_LOAD_MIN || !read_globals(f)) {
    vfs_fclose(f);
    return 0;
  }
  ls_CurrentHeader = h;
  bool is_template = h.flags & LS_FLAG_TEMPLATE;
  if (!is_template) main_GameMode = uint16_t(h.spielmodus);
  bool after_fixups = false;
  for (const Step& s : kOrder) {
    switch (s.kind) {
      case STEP_SECTION: {
        if (!s.in(ls_Version)) break;
        if ((s.flags & STEP_SCENE) && transfer && (h.flags & LS_FLAG_NETWORK)) break;
        if (s.load(f)) break;
        vfs_fclose(f);
        if (s.flags & STEP_COMMANDS) ls_FixPointers();
        if (after_fixups) cm_FreeTransferBuffer();
        return 0;
      }
      case STEP_TEMPLATE_END:
        if (!is_template) break;
        vfs_fclose(f);
        clear_judges();
        return ls_FixPointers();
      case STEP_FIXUPS:
        if (!ls_FixPointers()) {
          vfs_fclose(f);
          return 0;
        }
        set_universe(0);
        init_SetupCityScene();
        init_RebuildQuadtree();
        after_fixups = true;
        break;
      case STEP_JUDGES:
        gm_RichterKatholisch = ls_Refs.richter[0] == -1 ? nullptr : gm_FindCharacter(ls_Refs.richter[0]);
        gm_RichterEvangelisch = ls_Refs.richter[1] == -1 ? nullptr : gm_FindCharacter(ls_Refs.richter[1]);
        break;
      default: break;
    }
  }
  vfs_fclose(f);
  gm_Hook.sv_RefreshDynastyBuildings();
  init_SetupCityScene();
  init_SetupCityView();
  init_ApplyFloorDetail(d3_TownFloor, 1);
  std::memcpy(ls_Description, h.beschreibung, sizeof ls_Description);
  ls_Description[LS_DESC_SIZE - 1] = 0;
  return 1;
}

constexpr uint64_t MAX_FILE = 256u * 1024u * 1024u; // far above any game's save
constexpr uint32_t KEEP_FIRST = 16u * 1024u * 1024u;

// The buffers of the file read and of the running game kept, from one load to the next: a
// game's save is megabytes, which fresh memory would zero and fault in again at every load.
std::vector<uint8_t> file_buffer, kept_buffer;

// Makes the buffer hold at least n bytes; what it held before may stay.
uint8_t* room(std::vector<uint8_t>* buffer, size_t n) {
  if (buffer->size() < n) buffer->resize(std::max(n, buffer->size() * 2));
  return buffer->data();
}

// The file's bytes whole, unpacked, into file_buffer; false on a read error (a cut or
// damaged gzip stream) or beyond MAX_FILE. Closes the file.
bool read_whole(tp_vfs_file* f, size_t* length) {
  constexpr uint32_t BLOCK = 256 * 1024;
  size_t at = 0;
  int32_t n = -1;
  while (at + BLOCK <= MAX_FILE) {
    n = vfs_fread(room(&file_buffer, at + BLOCK) + at, 1, BLOCK, f);
    if (n <= 0) break;
    at += size_t(n);
  }
  vfs_fclose(f);
  *length = at;
  return n == 0 && at > 0;
}

// The running game as this build's full save in memory, with what a load overwrites beside
// the tables, so that a refused load can take it back.
struct KeptGame {
  size_t length; // bytes in kept_buffer
  ls_Header header;
  char description[LS_DESC_SIZE];
  uint16_t thumbnail[LS_THUMB_W * LS_THUMB_H];
  gm_Date load_time;
  uint16_t game_mode;
};

bool game_running() { return gm_StadtCharacter && lpObjekteINST && lpGebaeudeINST; }

bool keep_game(KeptGame* k) {
  k->header = ls_CurrentHeader;
  std::memcpy(k->description, ls_Description, sizeof k->description);
  std::memcpy(k->thumbnail, ls_Thumbnail, sizeof k->thumbnail);
  k->load_time = ls_LoadTime;
  k->game_mode = main_GameMode;
  k->length = 0;
  for (uint64_t size = KEEP_FIRST; size <= MAX_FILE; size *= 4) {
    tp_vfs_file* f = vfs_MemOpen(room(&kept_buffer, size_t(size)), uint32_t(size), "wn");
    if (!f) return false;
    ls_PrepareSave();
    ls_Version = LS_VERSION;
    const int ok = write_file(f, LS_FLAG_SAVE);
    const int32_t n = vfs_fclose(f);
    ls_RestoreAfterSave();
    if (ok && n > 0) {
      k->length = size_t(n);
      return true;
    }
  }
  return false;
}

bool take_back(KeptGame* k) {
  tp_vfs_file* f = vfs_MemOpen(kept_buffer.data(), uint32_t(k->length), "rn");
  if (!f || !load_stream(f, false)) {
    err_Message("ls_LoadFile: the running game could not be taken back");
    return false;
  }
  ls_CurrentHeader = k->header;
  std::memcpy(ls_Description, k->description, sizeof ls_Description);
  std::memcpy(ls_Thumbnail, k->thumbnail, sizeof ls_Thumbnail);
  ls_LoadTime = k->load_time;
  main_GameMode = k->game_mode;
  return true;
}

} // namespace

// The file is read whole before anything changes, so a cut or damaged stream is refused
// with the running game untouched; a file refused while its sections are read gives the
// running game back from its own save, taken before the load began.
int ls_LoadFile(tp_vfs_file* f, bool transfer) {
  if (!f) return 0;
  size_t length = 0;
  if (!read_whole(f, &length)) return 0;
  KeptGame kept;
  const bool have = game_running() && keep_game(&kept);
  tp_vfs_file* m = vfs_MemOpen(file_buffer.data(), uint32_t(length), "rn");
  const int ok = m ? load_stream(m, transfer) : 0;
  if (!ok && !(have && take_back(&kept))) gm_StadtCharacter = nullptr; // no game runs
  return ok;
}

int ls_LoadGame(const char* name, int32_t) {
  if (!vfs_Root || !name) return 0;
  return ls_LoadFile(vfs_Tfopen(name, "rb", vfs_Root), false);
}

void ls_Reset() {
  ls_Version = LS_VERSION;
  std::memset(&ls_CurrentHeader, 0, sizeof ls_CurrentHeader);
  std::memset(ls_Description, 0, sizeof ls_Description);
  std::memset(ls_Thumbnail, 0, sizeof ls_Thumbnail);
  ls_SaveKind = 0;
  ls_LoadTime = {};
  ls_Reserved = 0;
  ls_ResetRefs();
}

const char* ls_DataDir(const char* path) {
  if (!path) return "";
  if (vfs_Root && vfs_FindDir(path, vfs_Root)) return path;
  const char* slash = strchr(path, '/');
  return slash ? slash + 1 : path;
}
