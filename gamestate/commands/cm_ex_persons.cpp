// Executors of the person, dynasty and building commands. Each finds every record it needs
// before it changes anything it cannot take back; a missing record ends it with the slot
// as the layer left it (state 2).
#include "gamestate/commands/cm_ex_persons.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine3d/d3_figure.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_finite.h"
#include "gamestate/commands/cm_ex_goods.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "host/timer.h"
#include "ai/ai_persons.h"
#include "locations/lc.h"
#include "locations/lc_commands.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
#include "town/ew_persons.h"
#include "town/rd.h"
#include "town/town_commands.h"
#include "units/net/net.h"

namespace {

// Tested against the first flags byte by cm_ValidateChangeGebOwner alone; cm_ExChangeGebOwner does
// not look at it again.
constexpr int kFlagNoOwnerChange = 0x04;
constexpr int kWeapon = 340;       // the weapon object a guard gets
constexpr int kNamedKind = 13;
constexpr uint8_t kSceneTown = 0;
constexpr int32_t kHireAge = 18;
constexpr int32_t kHireFirst = 6;
constexpr int kCartHome = 0; // a cart's home building id: the first value of its class data

// While this is null, cm_SeedLocalStreamFromClock takes the host timer instead.
uint32_t (*g_seed_clock)() = nullptr;

// The slot is shifted by one so that 0 stays free for "no person": slot 0 is reported as 1, slot
// 41 as 42.
uint32_t person_result(const gm_Character* p) { return p ? uint32_t(p->slot) + 1 : 0; }

gm_Character* find_person(int32_t id) { return id == CM_ID_NONE ? nullptr : gm_FindCharacter(id); }

// gm_CreateCharacter reports failure as GM_SLOT_NONE, which must not be used as an index; callers
// here only have to test for null.
gm_Character* created(uint16_t slot) { return slot == GM_SLOT_NONE ? nullptr : gm_CharacterAt(slot); }

// The name fields of a person or a dynasty: at most 15 characters and a terminator.
void copy_name(char* to, const cm_Command* cmd, int offset) {
  // Zero-filled, and the loop stops at index 14, so byte 15 is always a terminator. All 16 bytes
  // are copied, so the target must hold 16, and a shorter name also clears whatever the field held
  // behind it.
  char name[16] = {};
  for (int i = 0; i < 15; ++i) {
    name[i] = char(cm_Get8(cmd, offset + i));
    if (!name[i]) break;
  }
  memcpy(to, name, sizeof name);
}

// Three floats lie back to back: offset 25 reads bytes 25, 29 and 33. Nothing is checked here;
// cm_ExCreateGeb tests both vectors for finite numbers before create_3d reads them.
d3_Vec3 get_vector(const cm_Command* cmd, int offset) {
  return {cm_GetFloat(cmd, offset), cm_GetFloat(cmd, offset + 4), cm_GetFloat(cmd, offset + 8)};
}

void stop_script(int32_t id) {
  if (evt_Script* s = evt_GetScriptById(id)) evt_StopScript(s);
}

// Runs in scene 0 and goes back to the universe that was current.
struct TownScene {
  // The member initialiser runs before the constructor body, so this holds the universe from
  // before the switch. The destructor restores it on every way out of the enclosing block, early
  // returns included.
  int32_t before = d3_CurrentUniverse;
  TownScene() { d3_Hook.d3_SetUniverse(kSceneTown, false); }
  ~TownScene() { d3_Hook.d3_SetUniverse(before, false); }
};

// Step 3 of the upgrade: the new group stands where the old object stood.
void upgrade_3d(gm_GebaeudeInst* geb) {
  char name[CM_GROUP_NAME_SIZE], path[CM_GROUP_PATH_SIZE];
  d3_Object* old = gm_GetGeb3DObjekt(geb);
  // With no old object or no group file, the building keeps the 3D object it has, and its script
  // goes on running.
  if (!old || !cm_FindGebGroup(geb->prototype, name, path)) return;
  TownScene scene;
  d3_Object* obj = d3_LoadGroup(path, nullptr, nullptr);
  if (!obj) {
    err_Messagef("cm_ExGebUpgrade(): Could not load 3D-Object-Group '%s'...", name);
    return;
  }
  d3_Vec3 pos, angles;
  d3_GetObjectPos(old, &pos);
  d3_GetObjectAngles(old, &angles);
  // Only the turn about the vertical axis is carried over: old angles of (3, 90, 2) become (0, 90,
  // 0), so the new group stands upright.
  d3_Vec3 yaw = {0.0f, angles.y, 0.0f};
  d3_SetObjectPos(obj, &pos);
  d3_SetObjectAngles(obj, &yaw);
  lc_PlaceOnGround(obj, &pos);
  // The old object has to stay alive until its position and angles have been read, and it must
  // leave the quadtree before it is killed, or the tree would keep a pointer to a dead object.
  gm_Hook.sv_RemoveFromQuadtree(old);
  d3_KillObject(old);
  d3_Hook.d3t_InflateSubtree(obj);
  d3_Vec3 centre{};
  float radius = 0.0f;
  if (d3_Hook.d3t_GetObjectCenter(obj, nullptr, &centre, &radius))
    evt_StartEffectScript("Effekte/geb_upgrade.esc", &pos, centre.y, radius);
  init_BindSceneObject(obj, geb, 2);
  // Replaces the building's pointer to the object killed above; the owner colours and smoke hooks
  // below get only the building, so this has to come first.
  gm_SetGeb3DObjekt(geb, obj);
  d3_SetSeasonTextures(obj, gm_GetSeason(&gm_CurrentDate));
  gm_Hook.sv_ApplyOwnerColours(geb);
  gm_Hook.sv_ApplyLights(obj);
  d3_RelightSubtree(obj);
  stop_script(geb->script_id);
  // The id is cleared once its script is stopped, so a later cm_ExDeleteGeb does not stop a script
  // by a stale id.
  geb->script_id = -1;
  gm_Hook.sv_UpdateChimneySmoke(geb);
}

// The 3D part of a new building; without a group file the building stays without one.
void create_3d(gm_GebaeudeInst* geb, const cm_Command* cmd) {
  char name[CM_GROUP_NAME_SIZE], path[CM_GROUP_PATH_SIZE];
  if (!cm_FindGebGroup(geb->prototype, name, path)) return;
  TownScene scene;
  d3_Object* obj = d3_LoadGroup(path, nullptr, nullptr);
  if (!obj) return;
  d3_Vec3 pos = get_vector(cmd, 25), angles = get_vector(cmd, 41);
  d3_SetObjectPos(obj, &pos);
  d3_SetObjectAngles(obj, &angles);
  lc_PlaceOnGround(obj, &pos);
  init_BindSceneObject(obj, geb, 2);
  gm_SetGeb3DObjekt(geb, obj);
  // The path goes first: the site's dummy is among the objects the removal kills, and once
  // the building is bound the site no longer counts as free.
  rd_LayWeg(obj, geb->prototype);
  lc_BauplatzSuche site = {};
  lc_GetBauplatzName(geb->prototype, site.name);
  // Forces a terminator, whatever length the name lookup wrote.
  site.name[LC_BAUPLATZ_NAME - 1] = 0;
  site.pos = pos;
  if (lc_GetGebaeudeBauplatz(&site, geb)) {
    // Parents come before their children in the list: the last goes first, so that no
    // object is freed with its parent before its own turn.
    int n = site.count < 0 ? 0 : site.count > LC_BAUPLATZ_OBJEKTE ? LC_BAUPLATZ_OBJEKTE : site.count;
    // The count is clamped to the array first, then walked backwards: a count of 3 removes entries
    // 2, 1, 0, and a count of 0 or below removes nothing.
    for (int i = n - 1; i >= 0; --i) {
      if (!site.objekte[i]) continue;
      gm_Hook.sv_RemoveFromQuadtree(site.objekte[i]);
      d3_KillObject(site.objekte[i]);
    }
  } else {
    err_Message("cm_ExCreateGeb(): could not lc_GetGebaeudeBauplatz()...");
  }
  gm_Hook.sv_ApplyOwnerColours(geb);
}

// The jobs for which cm_ExHireArbeiter hands out a kWeapon object when the person has no weapon
// yet.
bool weapon_job(uint8_t job) { return job == 1 || job == 2 || job == 15 || job == 16 || job == 19 || job == 20; }

} // namespace

// Returns 1 with the name set, or 0 with an empty name when the prototype is unknown. A prototype
// named "Turm" gives "gb_TURM". The buffer must hold CM_GROUP_NAME_SIZE bytes.
int cm_GebGroupName(int prototype, char* name) {
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  if (!name) return 0;
  name[0] = 0;
  if (!prot) return 0;
  char upper[GM_NAME_LEN + 1] = {};
  // The length limit covers a name that fills its field without a terminator. The cast to uint8_t
  // is needed because toupper is undefined for negative char values, which umlauts can be.
  for (int i = 0; i < GM_NAME_LEN && prot->name[i]; ++i) upper[i] = char(toupper(uint8_t(prot->name[i])));
  snprintf(name, CM_GROUP_NAME_SIZE, "gb_%s", upper);
  return 1;
}

// Tries the plain name first, then _A, _B and _C, and stops at the first pattern found, so a plain
// file wins over its variants. On failure after the search, path is emptied but name stays filled,
// which lets a caller still print it.
int cm_FindGebGroup(int prototype, char* name, char* path) {
  if (!name || !path || !vfs_Root || !cm_GebGroupName(prototype, name)) return 0;
  static const char* const kSuffix[] = {"", "_A", "_B", "_C"};
  for (const char* suffix : kSuffix) {
    snprintf(path, CM_GROUP_PATH_SIZE, "gebaeude/*%s%s.ogr", name, suffix);
    if (vfs_FindPath(path, vfs_Root, nullptr)) return 1;
  }
  path[0] = 0;
  return 0;
}

int32_t cm_LocalSeed() {
  int32_t high = rnd_LocalRand(); // two statements: the order of the draws is fixed
  int32_t low = rnd_LocalRand();
  // The shift binds before the OR: draws of 2 and 5 give 2 * 32768 + 5 = 65541.
  return high << 15 | low;
}

// Without a network socket, the machine holding the slot draws the seed itself and writes it into
// the command; otherwise the seed already in the command is used. Executors call this before
// creating anything, so that the random draws which follow start from the same state on every
// machine.
uint32_t cm_TakeSeed(cm_Command* cmd, int offset, const cm_RequestSlot* slot) {
  if (nt_Socket < 0 && slot) cm_Put32(cmd, offset, cm_LocalSeed());
  uint32_t seed = uint32_t(cm_Get32(cmd, offset));
  rnd_Seed(seed);
  return seed;
}

void cm_SeedLocalStream(uint32_t seed) { rnd_LocalSeed(seed); }

void cm_SeedLocalStreamFromClock() { cm_SeedLocalStream(g_seed_clock ? g_seed_clock() : host_TimeGetTime()); }

// Passing null goes back to the host timer.
void cm_SetSeedClock(uint32_t (*clock)()) { g_seed_clock = clock; }

// ---- persons and dynasties ----

int32_t cm_ExCreateChr(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_TakeSeed(cmd, 38, slot);
  gm_GebaeudeInst* geb = nullptr;
  // CM_ID_NONE means no building and is fine; an id that is given but not found ends the command
  // before a person is created.
  if (cm_Get32(cmd, 31) != CM_ID_NONE && !(geb = gm_FindGebaeude(cm_ResolveIdField(cmd, 31)))) return 0;
  gm_Character* p = created(gm_CreateCharacter(cm_Get8(cmd, 20), cm_Get32(cmd, 21), cm_Get32(cmd, 25), cm_Get16(cmd, 29),
                                               geb, cm_Get8(cmd, 35), cm_Get8(cmd, 36), cm_Get8(cmd, 37)));
  if (!p) return 0;
  cm_LastCharacterId = p->id;
  cm_SlotDone(slot, CM_RESULT_CHARACTER, person_result(p));
  return 0;
}

int32_t cm_ExCreatePlayer(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_TakeSeed(cmd, 69, slot);
  // Every machine makes the head of its own player kind 6 and every other head kind 7.
  uint8_t kind = slot ? 6 : 7;
  int32_t father_id = cm_Get32(cmd, 20);
  gm_Character* p = created(gm_CreateCharacter(kind, father_id, cm_Get32(cmd, 24), cm_Get16(cmd, 28), nullptr,
                                               cm_Get8(cmd, 30), 0, cm_Get8(cmd, 35)));
  if (!p) return 0;
  cm_LastCharacterId = p->id;
  copy_name(p->vorname, cmd, 37);
  if (gm_Dynastie* d = gm_GetDynastie(p)) {
    // From here the dynasty record, the new head and, if he exists, the father all get the same
    // surname from offset 53; the first name came from offset 37.
    d->in_use = p->dynastie;
    copy_name(d->name, cmd, 53);
    copy_name(p->nachname, cmd, 53);
    if (gm_Character* father = find_person(father_id)) copy_name(father->nachname, cmd, 53);
    float minus_one = -1.0f;
    // Copies the four bytes of -1.0 as they stand, with no conversion to the field's declared
    // type.
    memcpy(&d->letztes, &minus_one, 4);
  }
  p->farbe = cm_Get32(cmd, 31);  // the coat of arms
  p->klasse = cm_Get8(cmd, 36);  // the religion byte
  // A human player's head on every machine, with the machine the server named as its sender.
  cut_SetHumanHead(p, true, nt_Socket >= 0 ? int32_t(cmd->sender) : -1);
  cm_SlotDone(slot, CM_RESULT_CHARACTER, person_result(p));
  return 0;
}

int32_t cm_ExDynastieLink(cm_Command* cmd, cm_RequestSlot* slot) {
  // A negative return means the join failed; otherwise it is the slot of a person. The slot is
  // marked done in both cases, unlike in most executors here.
  int32_t r = gm_JoinDynastie(cm_Get32(cmd, 16), cm_Get32(cmd, 20));
  if (r >= 0)
    cm_SlotDone(slot, CM_RESULT_CHARACTER, person_result(gm_CharacterAt(uint16_t(r))));
  else
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExDelete(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* obj = nullptr;
  gm_Character* chr = nullptr;
  if (!gm_FindById(&geb, &obj, &chr, cm_ResolveIdField(cmd, 16))) return 0;
  if (geb) {
    // A non-zero return is taken as a refusal, and the slot is then not marked done.
    if (gm_DeleteGebaeude(geb) != 0) return 0;
  } else if (chr) {
    gm_RemoveCharacter(chr->slot, 1);
  } else {
    return 0;
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExRemoveChr(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = find_person(cm_Get32(cmd, 16));
  if (!p) return 0;
  // The hook and the script stop both need the person's record and figure, so they run before
  // gm_RemoveCharacter.
  gm_Hook.sv_ChangePlayerHE(nullptr, nullptr, p->slot, nullptr);
  if (ch_Character* fig = gm_GetCharFigur(p)) stop_script(ch_GetScriptId(fig));
  gm_RemoveCharacter(p->slot, cm_Get32(cmd, 20));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExSetWohnsitz(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  gm_Character* p = find_person(cm_Get32(cmd, 20));
  if (!geb || !p) return 0;
  gm_GebaeudeInst* old = gm_GetWohnsitz(p);
  // Moving to the current home changes no counts; otherwise the person would be counted twice.
  if (old != geb) {
    if (gm_GebKlasse(geb) == GM_DWELLING_KLASSE) {
      uint16_t cap[STADT_KAPAZITAET_WERTE] = {};
      stadt_GetGebKapazitaet(geb->prototype, cap);
      uint8_t n = gm_GetBewohner(geb);
      // Tested before either count changes, so a full house leaves the old home as it was. With a
      // capacity of 4, three residents become four and a fourth blocks the move. The 0xff test
      // keeps the 8-bit count from wrapping to 0.
      if (n >= cap[0] || n == 0xff) return 0;
      gm_SetBewohner(geb, uint8_t(n + 1));
    }
    // The test for more than zero keeps the 8-bit count from wrapping to 255.
    if (old && gm_GebKlasse(old) == GM_DWELLING_KLASSE && gm_GetBewohner(old) > 0)
      gm_SetBewohner(old, uint8_t(gm_GetBewohner(old) - 1));
  }
  gm_SetWohnsitz(p, geb);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExHireArbeiter(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_TakeSeed(cmd, 35, slot);
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  if (!geb) return 0;
  gm_Character* p = find_person(cm_Get32(cmd, 25));
  gm_GebaeudeInst* home = nullptr;
  if (cm_Get32(cmd, 20) != CM_ID_NONE) {
    if (!(home = gm_FindGebaeude(cm_Get32(cmd, 20)))) return 0;
  } else if (p) {
    home = gm_GetWohnsitz(p);
  }
  uint8_t kind = cm_Get8(cmd, 24), job = cm_Get8(cmd, 29), beruf = cm_Get8(cmd, 30);
  // A person who is unknown or already has a workplace is not taken; a new one is hired with the
  // kind, job and home from the command.
  if (!p || gm_GetArbeitsplatz(p)) {
    p = ew_HireArbeiter(kHireFirst, kind, kHireAge, beruf, job, home);
    if (!p) {
      // Only the kind is set, so the requester can tell what the failed request was for; the slot
      // is not marked done.
      if (slot) slot->kind = CM_RESULT_CHARACTER;
      return 0;
    }
  }
  // Job 0 in the command keeps the job the person already has.
  if (job) p->job = job;
  p->beruf = beruf;
  p->kind = kind;
  if (!gm_GetCharFigur(p)) {
    gm_ObjektInst* room = home ? ew_GetArbeitsraum(home) : gm_GetWerkstatt(geb);
    // The figure goes to the home if there is one, else to the workplace, and into its room where
    // one is found. The unary plus turns the id fields into plain values of one type for the
    // conditional.
    ew_PlaceFigurAtGebaeude(p->id, home ? +home->id : +geb->id, room ? +room->id : CM_ID_NONE, 0, 0);
  }
  // Prototype 0 stands for no weapon, so hiring an armed person again does not create a second
  // one.
  if (weapon_job(p->job) && cmb_GetErsteWaffe(p)->prototype == 0) {
    gm_CreateObjekt(p->id, kWeapon, 1);
    cmb_AttachWaffe(p);
  }
  gm_SetArbeitsplatz(p, geb);
  if (home) ew_AssignWohnung(p, home);
  p->arbeit_flags &= uint8_t(~1u);
  ai_ResetWorkSchedule(p);
  // Copied after the reset so that the building's own hours win; without any, the reset schedule
  // stays.
  if (const uint8_t* hours = ew_GetArbeitszeiten(geb)) memcpy(p->arbeit_block2, hours, sizeof p->arbeit_block2);
  // A master's budget: the 32-bit field at +2 of his work block.
  if (p->beruf) gm_SetInt32(p->arbeit_block1, 2, geb->budget_wert);
  cm_SlotDone(slot, CM_RESULT_CHARACTER, person_result(p));
  return 0;
}

int32_t cm_ExUpdateWohnhaus(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = find_person(cm_Get32(cmd, 16));
  if (p)
    if (gm_GebaeudeInst* home = gm_GetWohnsitz(p)) gm_UpdateWohnhaus(home);
  // Reached even when the person or home is missing, so the request always completes.
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExSetBeruf(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* p = find_person(cm_Get32(cmd, 16));
  if (!p) return 0;
  gm_SetBeruf(p->slot, cm_Get8(cmd, 20));
  ew_SelectKopf(p);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExCreateNamedChr(cm_Command* cmd, cm_RequestSlot* slot) {
  // Set ahead of every check, so a request that fails below still carries its kind.
  if (slot) slot->kind = CM_RESULT_CHARACTER;
  cm_TakeSeed(cmd, 35, slot);
  int32_t building_id = cm_Get32(cmd, 23);
  if (building_id != CM_ID_NONE) {
    gm_GebaeudeInst* geb = gm_FindGebaeude(cm_ResolveIdField(cmd, 23));
    if (!geb) return 0;
    // The field may hold a reference that cm_ResolveIdField has to translate, so the id is taken
    // from the building found.
    building_id = geb->id;
  }
  gm_Character* p = created(gm_CreateCharacter(cm_Get8(cmd, 20), -1, -1, 20, nullptr, cm_Get8(cmd, 31), cm_Get8(cmd, 32), 0));
  if (!p) return 0;
  int32_t object_id = cm_Get32(cmd, 27);
  // Unlike the building, a missing object is no error: the figure is placed without one.
  gm_ObjektInst* obj = object_id != CM_ID_NONE ? gm_FindObjekt(object_id) : nullptr;
  ew_PlaceFigurAtGebaeude(p->id, building_id, obj ? obj->id : CM_ID_NONE, 0, 0);
  gm_SetArbeitsplatz(p, nullptr);
  p->kind = kNamedKind;
  // Zero means no item; anything else is created for the person and then attached as a weapon.
  int16_t item = int16_t(cm_Get16(cmd, 33));
  if (item != 0) {
    gm_CreateObjekt(p->id, item, 1);
    cmb_AttachWaffe(p);
  }
  cm_LastCharacterId = p->id;
  cm_SlotDone(slot, CM_RESULT_CHARACTER, person_result(p));
  return 0;
}

// ---- buildings ----

int32_t cm_ExAllocGeb(cm_Command* cmd, cm_RequestSlot* slot) {
  uint16_t owner = GM_SLOT_NONE;
  if (cm_Get32(cmd, 22) != CM_ID_NONE) {
    gm_Character* p = find_person(cm_ResolveIdField(cmd, 22));
    if (!p) return 0;
    owner = p->slot;
  }
  gm_GebaeudeInst* geb = gm_CreateGebaeude(cm_Get8(cmd, 20), owner);
  if (!geb) return 0;
  cm_LastGebaeudeId = geb->id;
  geb->status = cm_Get16(cmd, 26);
  // The word at 28 is only a switch: if non-zero, the class data is copied raw from byte 32, else
  // it stays as gm_CreateGebaeude left it.
  if (cm_Get32(cmd, 28) != 0) memcpy(geb->klassen_daten, reinterpret_cast<const uint8_t*>(cmd) + 32, sizeof geb->klassen_daten);
  cm_SlotDone(slot, CM_RESULT_GEBAEUDE, gm_GebaeudeHandle(geb));
  return 0;
}

// Returns 1 when the building is missing or its flag forbids the change, else 0. A flags byte of
// 0x05 contains 0x04 and gives 1; 0x03 gives 0.
int32_t cm_ValidateChangeGebOwner(cm_Command* cmd) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  return !geb || (geb->flags[0] & kFlagNoOwnerChange) ? 1 : 0;
}

int32_t cm_ExChangeGebOwner(cm_Command* cmd, cm_RequestSlot*) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  if (!geb) return 0;
  // Both ids, at 20 and 24, are resolved before the owner changes, so one unknown person leaves
  // the building untouched. CM_ID_NONE passes on as GM_SLOT_NONE.
  uint16_t slots[2] = {GM_SLOT_NONE, GM_SLOT_NONE};
  for (int i = 0; i < 2; ++i) {
    int32_t id = cm_Get32(cmd, 20 + 4 * i);
    if (id == CM_ID_NONE) continue;
    gm_Character* p = gm_FindCharacter(id);
    if (!p) return 0;
    slots[i] = p->slot;
  }
  gm_ChangeGebOwner(geb, slots[0], slots[1]);
  return 0;
}

int32_t cm_ExSetGebUpgrade(cm_Command* cmd, cm_RequestSlot*) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  if (!geb) return 0;
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  // A line that claims a higher level than the table holds ends at the table.
  if (!prot || prot->level >= prot->max_level || !gm_GebProt(geb->prototype + 1)) {
    err_Message("cm_ExSetGebUpgrade(): already highest level");
    return 0;
  }
  // The levels of a building line are neighbouring prototypes, so an upgrade is one step up. It
  // comes before the calls below because upgrade_3d picks the group file by the new prototype.
  geb->prototype = uint8_t(geb->prototype + 1);
  // Closes half the gap to 100, rounded down: 60 becomes 80, while 99 stays 99.
  geb->zustand = uint8_t(geb->zustand + (100 - geb->zustand) / 2);
  gm_SetLagerGroessen(geb);
  gm_InitWerkstattObjekte(geb);
  upgrade_3d(geb);
  gm_FillMarktDirekt(sv_CurrentStadt);
  return 0;
}

int32_t cm_ExDeleteGeb(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  if (!geb) return 0;
  // The selection is dropped while the building still exists, so no pointer to it outlives the
  // deletion.
  if (sv_SelectedGebaeude == geb) gm_Hook.sv_ResetSelection();
  // Carts bound to the building: its carts (their home is the building) wherever they stand,
  // and any held by it or lying in its tree.
  for (int i = 0; lpObjekteINST && i < GM_MAX_OBJEKTE; ++i) {
    gm_ObjektInst* obj = &lpObjekteINST[i];
    // Prototype 0 marks a free object slot, which has to be skipped before its class is looked up.
    if (obj->prototype == 0 || gm_ObjKlasse(obj->prototype) != GM_OBJ_CART_KLASSE) continue;
    if (gm_GetInt32(obj->class_data, kCartHome) == geb->id || obj->holder_id == geb->id ||
        gm_FindObjektGebaeude(obj) == geb)
      cm_RemoveObjekt(obj, slot);
  }
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && gm_GetArbeitsplatz(&c) == geb) gm_SetArbeitsplatz(&c, nullptr);
  if (d3_Object* obj = gm_GetGeb3DObjekt(geb)) {
    TownScene scene;
    gm_Hook.sv_RemoveFromQuadtree(obj);
    d3_KillObject(obj);
    gm_SetGeb3DObjekt(geb, nullptr);
  }
  stop_script(geb->script_id);
  geb->script_id = -1;
  // Comes last because the carts, workers, 3D object and script above are all found through this
  // record.
  gm_DeleteGebaeude(geb);
  return 0;
}

int32_t cm_ExGebRauch(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, 16));
  // Missing buildings, public ones and those without a 3D object are passed over, yet the slot is
  // still marked done.
  if (geb && gm_GetGeb3DObjekt(geb) && !gm_IsOeffentlich(geb)) gm_Hook.sv_UpdateChimneySmoke(geb);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExCreateGeb(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Character* owner = find_person(cm_Get32(cmd, 16));
  // A position or angle that is not a finite number places nothing.
  if (!owner || !cm_FloatsFinite(cmd, 25, 3) || !cm_FloatsFinite(cmd, 41, 3)) return 0;
  gm_GebaeudeInst* geb = gm_CreateGebaeude(cm_Get8(cmd, 24), owner->slot);
  if (!geb) return 0;
  cm_LastGebaeudeId = geb->id;
  // Has no result to check: if the group cannot be loaded, the building still exists in the model
  // and the command still succeeds.
  create_3d(geb, cmd);
  cm_SlotDone(slot, CM_RESULT_GEBAEUDE, gm_GebaeudeHandle(geb));
  return 0;
}
