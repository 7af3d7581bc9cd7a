// Scene binding. A scene object's name says what it shows: "ob_" + an object prototype, "gb_"
// + a building prototype, "no_" placeholders, plants, sound emitters, gates and torches. The
// names come from scene files, so every rule reads a name within its 64-byte field and a
// name too short for its rule matches nothing. Prefixes and prototype names compare with
// ASCII case folding, variant suffixes and markers with case. A scene object's game record is
// its user word: the handle of the object or building it shows (the link's kind says which).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "actions/he_gfxinfo.h"
#include "engine3d/d3.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3qt.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_bind.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "locations/lc_init.h"
#include "locations/lc_location.h"
#include "platform/sb.h"
#include "scripts/evt_cmd.h"
#include "scripts/evt_commands.h"

namespace {

// Ties scene objects to game records by reading their names. init_LinkSceneObject packs a kind and
// a prototype number into the object's link; binding then finds or creates the instance, writes
// its handle into the user word and keeps the way back in objekt_3d or through gm_SetGeb3DObjekt.
// init_BindRoomObject relies on links set by an earlier walk, while init_BindCityObject and
// init_BindSceneObject link for themselves. Further walks use the same name rules to pick
// textures, run sound emitters and mark gates, and return 1 so that the walk goes on.
constexpr int kMaxTorches = 32;
constexpr int kPlaceholderAt = 6; // "no_" + three characters
// Bits of an object instance's flag: either one starts the upgrade effect, and
// start_upgrade_effect then clears both.
constexpr uint8_t kFlagNeu = 0x80;
constexpr uint8_t kFlagUpgrade = 0x20;
constexpr uint16_t kInactive = 0x0001; // a building's flag word

// The name of an object within its field; false when the field holds no terminator.
bool field_name(const d3_Object* obj, char out[D3_NAME_SIZE]) {
  // A field filled to its last byte has no terminator, and the string calls of the callers would
  // run past the copy. On false the output is left unwritten.
  if (!obj || !std::memchr(obj->name, 0, D3_NAME_SIZE)) return false;
  std::memcpy(out, obj->name, D3_NAME_SIZE);
  return true;
}

// Folds a to z and leaves other bytes alone, so the result does not depend on the locale.
char fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool starts_nocase(const char* s, const char* prefix) {
  // The test of *s ends the match on a name shorter than the prefix: "pf" against "pfl_" fails at
  // the third character.
  for (; *prefix; ++s, ++prefix)
    if (!*s || fold(*s) != fold(*prefix)) return false;
  return true;
}

// The kind sits in the top byte and the prototype in the low 24 bits: kind 1 with prototype 5
// gives 0x01000005. Kinds start at 1, so 0 is free to mean "no link".
uint32_t make_link(uint32_t kind, int prototype) { return (kind << 24) | uint32_t(prototype); }
uint32_t link_kind(uint32_t link) { return link >> 24; }
int link_prot(uint32_t link) { return int(link & 0xffffff); }

void set_record(d3_Object* obj, uint32_t handle) { obj->user = handle; }

// Visibility is read back from the object's type, so show() calls the engine on a change alone.
bool is_shown(const d3_Object* obj) { return obj->type != D3_TYPE_HIDDEN; }
void show(d3_Object* obj, bool on) {
  if (is_shown(obj) != on) d3_ShowObject(obj, on);
}

// ---- the 3D objects of object instances (the model keeps only the buildings') ----

// Each with the universe it was bound in, so that forgetting a universe reads no object of
// it (they may be gone already).
struct Shown {
  d3_Object* obj;
  const d3_Universe* universe;
};
// Indexed by the instance's table slot. The pointers are borrowed from the engine, so a universe's
// entries must be dropped before its objects are freed.
Shown objekt_3d[GM_MAX_OBJEKTE];

} // namespace

// A null object clears the entry. The universe is copied now because the object may be gone when
// init_ForgetObjekt3D compares it.
void init_SetObjekt3D(gm_ObjektInst* inst, d3_Object* obj) {
  int slot = inst ? gm_ObjektSlot(inst) : -1;
  if (slot >= 0 && slot < GM_MAX_OBJEKTE) objekt_3d[slot] = {obj, obj ? obj->universe : nullptr};
}

d3_Object* init_GetObjekt3D(const gm_ObjektInst* inst) {
  int slot = inst ? gm_ObjektSlot(inst) : -1;
  return slot >= 0 && slot < GM_MAX_OBJEKTE ? objekt_3d[slot].obj : nullptr;
}

void init_ResetObjekt3D() { std::memset(objekt_3d, 0, sizeof objekt_3d); }

void init_ForgetObjekt3D(const d3_Universe* universe) {
  for (Shown& o : objekt_3d)
    if (o.obj && o.universe == universe) o = {};
}

// ---- name rules ----

uint32_t init_SceneLink(const d3_Object* obj) {
  // Works on a copy, as prefix and suffix are cut in place. "ob_TISCH_B" splits at the first
  // underscore into "ob" and "TISCH_B", loses the "_B", and "TISCH" is looked up.
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name)) return 0;
  char* us = std::strchr(name, '_');
  if (!us) return 0;
  *us = 0;
  const char* prefix = name;
  char* rest = us + 1;
  char* last = std::strrchr(rest, '_');
  // A variant is one capital from A to H at the very end, so "_I" or "_AB" stay part of the name.
  if (last && last[1] >= 'A' && last[1] <= 'H' && last[2] == 0) *last = 0;
  if (!rest[0]) return 0;
  // One extra character before "ob" is accepted. The test of prefix[0] keeps an empty prefix from
  // being read past its terminator.
  bool ob = gm_CompareName(prefix, "ob") == 0 || (prefix[0] && gm_CompareName(prefix + 1, "ob") == 0);
  if (ob) {
    int p = gm_FindObjektProt(rest);
    return p > 0 ? make_link(INIT_BIND_OBJEKT, p) : 0;
  }
  if (gm_CompareName(prefix, "gb") == 0) {
    int p = gm_FindGebaeudeProt(rest);
    if (p > 0) return make_link(INIT_BIND_GEBAEUDE, p);
    // A building name with this marker but no prototype of its own falls back to the shared one;
    // init_BindCityObject later takes the town from the name's last part.
    if (std::strstr(rest, "KONTOR")) return make_link(INIT_BIND_GEBAEUDE, INIT_KONTOR_PROT);
  }
  return 0;
}

int32_t init_LinkSceneObject(d3_Object* obj) {
  if (!obj) return 0;
  // Written even when nothing matches, so an object that was renamed loses its old link.
  obj->link = init_SceneLink(obj);
  return obj->link != 0 ? 1 : 0;
}

int32_t init_PlaceholderProt(const d3_Object* obj) {
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name) || !starts_nocase(name, "no_")) return 0;
  // "no_abc" has nothing behind its three characters and gives 0; "no_abcTISCH" looks up "TISCH".
  if (std::strlen(name) <= size_t(kPlaceholderAt)) return 0;
  int p = gm_FindObjektProt(name + kPlaceholderAt);
  return p > 0 ? p : 0;
}

bool init_IsPlantName(const char* n) {
  return starts_nocase(n, "pfl_") || starts_nocase(n, "vg_") || starts_nocase(n, "!vg_");
}
// After the match index 4 is still inside the string, at worst its terminator; a bare "sfx_" names
// no sample.
bool init_IsSfxName(const char* n) { return starts_nocase(n, "sfx_") && n[4]; }
bool init_IsGateName(const char* n) { return std::strstr(n, "gate") != nullptr; }
bool init_IsTownGateName(const char* n) { return std::strstr(n, "_TOR_") != nullptr; }
bool init_IsTorchName(const char* n) { return std::strstr(n, "ub_FACKEL_") != nullptr; }
bool init_IsTorchLightName(const char* n) { return std::strstr(n, "rLicht") != nullptr; }

// The markers count wherever they stand in the name, and "_r" is tested first, so a name holding
// both gives 2.
int32_t init_SfxMode(const char* n) {
  if (std::strstr(n, "_r")) return 2;
  if (std::strstr(n, "_l")) return 1;
  return 0;
}

// ---- objects made for game records ----

int32_t init_BindSceneObject(d3_Object* obj, void* record, int32_t kind) {
  // Here the record comes first: the object is named after its prototype and then linked by the
  // same name rules as a scene's own objects. The result tells whether that name led to a
  // prototype; the handle is stored either way.
  if (!obj || !record) return 0;
  char name[D3_NAME_SIZE];
  uint32_t handle = 0;
  if (kind == INIT_BIND_OBJEKT) {
    auto* inst = static_cast<gm_ObjektInst*>(record);
    const gm_ObjektProt* p = gm_ObjProt(inst->prototype);
    // The precision keeps the read within the name field even if that holds no terminator. Without
    // a prototype the name is just "ob_", which links to nothing.
    std::snprintf(name, sizeof name, "ob_%.*s", int(GM_NAME_LEN), p ? p->name : "");
    obj->game_kind = INIT_KIND_OBJEKT;
    handle = gm_ObjektHandle(inst);
  } else if (kind == INIT_BIND_GEBAEUDE) {
    auto* geb = static_cast<gm_GebaeudeInst*>(record);
    const gm_GebaeudeProt* p = gm_GebProt(geb->prototype);
    std::snprintf(name, sizeof name, "gb_%.*s", int(GM_NAME_LEN), p ? p->name : "");
    gm_SetGeb3DObjekt(geb, obj);
    // Class 10 gets neither a kind nor the hot mark, as in init_BindCityObject.
    if (gm_GebKlasse(geb) == 10) {
      obj->game_kind = INIT_KIND_NONE;
      obj->hot = 0;
    } else {
      obj->game_kind = INIT_KIND_GEBAEUDE;
      obj->hot = 1;
      if (obj->type == D3_TYPE_HIDDEN && !(geb->status & kInactive)) d3_ShowObjectTree(obj, true);
    }
    handle = gm_GebaeudeHandle(geb);
  } else {
    return 0;
  }
  // The name has to be set before linking, because the link is derived from it.
  d3_SetObjectName(obj, name);
  int32_t linked = init_LinkSceneObject(obj);
  set_record(obj, handle);
  if (obj->draw) obj->draw->dispose = init_UnbindSceneObject;
  return linked;
}

void init_BindPersonObject(d3_Object* obj, const gm_Character* person) {
  if (!obj || !person || person->slot >= GM_MAX_CHARACTERS) return;
  // Slot + 1 keeps the low bits nonzero: slot 0 is stored as 0x03000001, and init_PersonOfObject
  // rejects a 0 there.
  obj->user = (INIT_BIND_PERSON << 24) | (uint32_t(person->slot) + 1);
}

gm_Character* init_PersonOfObject(const d3_Object* obj) {
  // The climb from a part of a figure to its parents ends after 16 objects, even if the chain
  // loops.
  constexpr int kMaxSteps = 16;
  for (int i = 0; obj && i < kMaxSteps; ++i, obj = obj->parent) {
    // Tested before the user word, so a building or object that hangs below a figure does not
    // count as that person.
    if (obj->game_kind == INIT_KIND_GEBAEUDE || obj->game_kind == INIT_KIND_OBJEKT) return nullptr;
    if (obj->user >> 24 != INIT_BIND_PERSON) continue;
    const uint32_t n = obj->user & 0xffffff;
    if (n == 0 || n > uint32_t(GM_MAX_CHARACTERS)) return nullptr;
    gm_Character* p = &gm_Characters[n - 1];
    // The entry must still carry its own slot number; a scene object that outlives its person
    // gives null.
    return p->slot == n - 1 ? p : nullptr;
  }
  return nullptr;
}

void init_UnbindSceneObject(d3_Object* obj) {
  if (!obj) return;
  he_FreeGfxInfosOf(obj);
  // The tree may have been freed by the engine before its objects, so it is asked for first.
  if (d3qt_IsLive(init_TownQuadtree)) d3qt_RemoveObject(obj, init_TownQuadtree);
}

// ---- the town scene ----

int32_t init_BindCityObject(d3_Object* obj, void*) {
  init_LinkSceneObject(obj);
  if (link_kind(obj->link) == INIT_BIND_GEBAEUDE && obj->type != D3_TYPE_NODE) {
    int prototype = link_prot(obj->link);
    // Each match creates a record, so a second walk over the same scene would create the buildings
    // again.
    gm_GebaeudeInst* geb = gm_CreateGebaeude(prototype, GM_SLOT_NONE);
    if (geb) {
      if (prototype == INIT_KONTOR_PROT) {
        char name[D3_NAME_SIZE];
        field_name(obj, name);
        const char* us = std::strrchr(name, '_');
        const char* town = us ? us + 1 : "";
        for (int t = 1; t < GM_MAX_STAEDTE; ++t) {
          if (!gm_Staedte[t].name[0] || gm_CompareName(gm_Staedte[t].name, town) != 0) continue;
          gm_SetInt32(geb->klassen_daten, 0, t);
          std::memset(geb->name, 0, sizeof geb->name);
          // The field was zeroed and the copy stops one byte short, so the name keeps its
          // terminator.
          std::memcpy(geb->name, gm_Staedte[t].name, strnlen(gm_Staedte[t].name, sizeof geb->name - 1));
          break;
        }
      }
      gm_SetGeb3DObjekt(geb, obj);
      obj->game_kind = gm_GebKlasse(geb) == 10 ? INIT_KIND_NONE : INIT_KIND_GEBAEUDE;
      obj->hot = obj->game_kind != INIT_KIND_NONE;
      set_record(obj, gm_GebaeudeHandle(geb));
    }
  } else if (obj->type == D3_TYPE_NODE && obj->parent) {
    // Takes the parent's word as it is now, so the parent must be bound earlier in the walk.
    // init_InheritGameRecord looks further up.
    obj->user = obj->parent->user;
  }
  return 1;
}

int32_t init_InheritGameRecord(d3_Object* obj, void*) {
  if (obj->user) return 1;
  int steps = 0;
  // The nearest ancestor with a record wins; the step limit ends a chain that loops.
  for (d3_Object* p = obj->parent; p && steps < GM_MAX_PARENT_STEPS; p = p->parent, ++steps)
    if (p->user) {
      obj->user = p->user;
      break;
    }
  return 1;
}

int32_t init_MarkGebaeudeObject(d3_Object* obj, void*) {
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name) || !starts_nocase(name, "gb_") || init_IsTownGateName(name)) return 1;
  // Bits 2 and 3 form one field, cleared before it is set to 1: 0x0F becomes 0x07.
  obj->flags_c = uint8_t((obj->flags_c & ~0x0C) | (1 << 2));
  return 1;
}

void init_BindLights(d3_Object* building) {
  if (!building) return;
  struct Collect {
    d3_Object* torch[kMaxTorches];
    int n;
  } c{};
  // The torches are collected first, since moving and killing objects during the walk would change
  // the tree under it. Beyond kMaxTorches the rest stay as they are.
  d3_WalkObjects(d3_CurrentUniversePtr, building, D3_WALK_ALL | D3_WALK_NOSIBLINGS,
                 [](d3_Object* o, void* u) -> int32_t {
                   auto* c = static_cast<Collect*>(u);
                   char name[D3_NAME_SIZE];
                   if (c->n < kMaxTorches && field_name(o, name) && init_IsTorchName(name)) c->torch[c->n++] = o;
                   return 1;
                 },
                 &c);
  for (int i = 0; i < c.n; ++i) {
    d3_Object* torch = c.torch[i];
    for (d3_Object* ch = torch->child; ch;) {
      // Read before the move, which links the light into the building's children. The lights leave
      // before the torch is killed, so they do not go with it.
      d3_Object* next = ch->next;
      char name[D3_NAME_SIZE];
      if (ch->type > D3_TYPE_MESH && field_name(ch, name) && init_IsTorchLightName(name))
        d3_ReparentObject(ch, building);
      ch = next;
    }
    d3_KillObject(torch);
  }
}

// ---- interior scenes ----

namespace {

bool operates_open_public(const gm_GebaeudeInst* geb) {
  return geb && gm_IsOeffentlich(geb) && lc_CurOeffentlich == geb && gm_CurrentPlayer &&
         geb->betreiber == gm_CurrentPlayer->slot;
}

// Another instance of P's class with a higher prototype in the list, or one the building
// prototype's slot list puts after P.
bool higher_level_in(gm_ObjektInst* first, const gm_ObjektInst* inst, bool by_slots, const gm_GebaeudeInst* geb) {
  // Tells whether a better object of the same class stands in for this one. With prototypes 40 and
  // 42 of one class in the list, 40 gives true through the higher number. With by_slots the
  // building's slot list can also decide: first found at slot 2 against slot 5 gives true.
  const uint8_t klasse = gm_ObjKlasse(inst->prototype);
  // Ends the walk if the list loops.
  int limit = GM_MAX_OBJEKTE;
  for (gm_ObjektInst* o = first; o && limit-- > 0; o = gm_Next(o)) {
    if (o == inst || gm_ObjKlasse(o->prototype) != klasse) continue;
    if (o->prototype > inst->prototype) return true;
    if (!by_slots) continue;
    const gm_GebaeudeProt* gp = gm_GebProt(geb->prototype);
    if (!gp) continue;
    int at_p = -1, at_o = -1;
    for (int s = 0; s < gp->slot_count && s < GM_PROT_SLOTS; ++s) {
      // The top bit is no part of the prototype number and is masked off.
      int slot_prot = gp->slots[s] & 0x7fff;
      if (slot_prot == inst->prototype && at_p < 0) at_p = s;
      if (slot_prot == o->prototype && at_o < 0) at_o = s;
    }
    if (at_p >= 0 && at_o > at_p) return true;
  }
  return false;
}

void start_upgrade_effect(d3_Object* obj, gm_ObjektInst* inst) {
  if (!(inst->flag & (kFlagNeu | kFlagUpgrade))) return;
  if (!obj->draw) AddObjectDrawData(obj);
  d3_Vec3 c{};
  float radius = 0.0f;
  if (d3_GetObjectSphere(obj, d3_CurrentCamera, &c, &radius)) {
    if (evt_Script* s = evt_LoadScriptFile("Effekte/upgrade2.esc")) {
      // The script takes whole numbers, so the values are truncated: a radius of 10.5 is passed as
      // 10, and its one and a half as 15.
      const intptr_t args[6] = {intptr_t(int32_t(c.x)),      intptr_t(int32_t(c.y)),
                                intptr_t(int32_t(c.z)),      intptr_t(int32_t(radius)),
                                intptr_t(int32_t(radius * 1.5f)), evt_MakeHandle(EVT_H_OBJECT, obj)};
      evt_RunScriptArgs(s, 6, args);
    }
  }
  // Cleared even if the sphere or the script was not to be had, so the effect is not tried again
  // on the next visit.
  inst->flag = uint8_t(inst->flag & ~(kFlagNeu | kFlagUpgrade));
}

} // namespace

// Binds one object of the interior to the instance the building owns, or hides it. Buildings of
// one prototype share the scene, so what the last visit left in visibility, user word and hot mark
// has to be replaced here.
int32_t init_BindRoomObject(d3_Object* obj, void* user) {
  auto* geb = static_cast<gm_GebaeudeInst*>(user);
  if (!obj || !geb) return 1;
  gm_ObjektInst* tree = gm_FirstObjekt(geb);
  // The narrower search: the children of the open room, or the building's objects in its main
  // area. init_RoomObjekt must be set before the walk.
  gm_ObjektInst* list = init_RoomObjekt ? gm_Children(init_RoomObjekt) : tree;
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name)) return 1;

  if (link_kind(obj->link) == INIT_BIND_OBJEKT) {
    const int p = link_prot(obj->link);
    const uint8_t klasse = gm_ObjKlasse(p);
    gm_ObjektInst* inst = nullptr;
    // These classes skip the room's list. Other classes search it first and turn to the building's
    // whole tree when it holds none.
    bool whole_tree = klasse == 2 || klasse == 6 || klasse == 29 || klasse == 33;
    if (!whole_tree) {
      inst = gm_FindInListe(list, p);
      if (inst) {
        // The old scene object is dropped first, because the branch below may leave the instance
        // without one.
        init_SetObjekt3D(inst, nullptr);
        d3_Object* parent = obj->parent;
        if (parent && link_kind(parent->link) == INIT_BIND_OBJEKT) {
          // An object standing on another linked object appears only if the list also holds the
          // one below it.
          if (gm_FindInListe(list, link_prot(parent->link))) {
            show(obj, true);
            obj->hot = 0;
            set_record(obj, gm_ObjektHandle(inst));
            init_SetObjekt3D(inst, obj);
          } else {
            show(obj, false);
            set_record(obj, 0);
          }
        } else {
          show(obj, true);
          set_record(obj, gm_ObjektHandle(inst));
          init_SetObjekt3D(inst, obj);
          if (klasse != 29) obj->hot = 0;
        }
        // Hides the lesser of two objects of a class; the record and the scene object stay bound.
        if (gm_CheckObjektKlasse(p) && higher_level_in(list, inst, parent && parent->link, geb)) show(obj, false);
      } else {
        whole_tree = true;
      }
    }
    if (whole_tree && !inst) {
      if (klasse != 29) inst = gm_FindInTree(tree, p);
      if (inst) {
        show(obj, true);
        set_record(obj, gm_ObjektHandle(inst));
        if (klasse == 2 || klasse == 6) obj->hot = operates_open_public(geb) ? 1 : 0;
        init_SetObjekt3D(inst, obj);
      } else if (klasse != 29 && klasse != 33) {
        set_record(obj, 0);
        show(obj, false);
      }
    }
    if (inst) start_upgrade_effect(obj, inst);
  }

  if ((starts_nocase(name, "pfl_") || starts_nocase(name, "vg_")) && obj->draw)
    for (int32_t l = 0; l < obj->draw->lod_count; ++l)
      SelectTextureSet(obj, &obj->draw->lods[l], gm_GetSeason(&gm_CurrentDate), true);
  if (int32_t q = init_PlaceholderProt(obj)) {
    // A placeholder works the other way round: it is shown until the object it stands for is
    // there.
    gm_ObjektInst* held = gm_ObjKlasse(q) == 2 ? gm_FindInTree(tree, q) : gm_FindInListe(list, q);
    show(obj, held == nullptr);
  }
  return 1;
}

int32_t init_BindGateObject(d3_Object* obj, void*) {
  char name[D3_NAME_SIZE];
  if (field_name(obj, name) && init_IsGateName(name)) {
    obj->hot = 1;
    obj->flags_a = uint8_t(obj->flags_a & ~0x01); // a node: never a root
  } else {
    obj->hot = 0;
  }
  return 1;
}

// ---- sound emitters ----

int32_t init_StartSfxObject(d3_Object* obj, void*) {
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name) || !init_IsSfxName(name)) return 1;
  obj->hot = 0;
  if (!gm_Hook.snd_SoundOn()) return 1;
  // The marker stays in the sample's name: "sfx_feuer_l" plays the sample "feuer_l", looped.
  tp_sb_voice* voice = sb_GetSampleHandle(nullptr, name + 4);
  if (!voice) return 1;
  d3snd_Emitter* e = d3_Hook.d3snd_Attach(voice, obj, 127, obj->radius + 50.0f);
  if (!e) return 1;
  // Overwrites an earlier emitter, so init_StopSfxObject has to run between two starts.
  obj->sound = e;
  const int32_t mode = init_SfxMode(name);
  d3_Hook.d3snd_Play(e, 0, mode == 0 ? 1 : 0, mode == 2 ? 2000 : 0);
  return 1;
}

int32_t init_StopSfxObject(d3_Object* obj, void*) {
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name) || !init_IsSfxName(name) || !obj->sound) return 1;
  d3_Hook.d3snd_Release(obj->sound);
  obj->sound = nullptr;
  return 1;
}

// ---- textures ----

namespace {

void select_set(d3_Object* obj, int32_t set) {
  if (!obj->draw) return;
  for (int32_t l = 0; l < obj->draw->lod_count; ++l) SelectTextureSet(obj, &obj->draw->lods[l], set, true);
}

// Indexed by season; the null entry means that season 1 uses the plain names.
constexpr const char* kSeasonSuffix[4] = {"_FRUEHLING", nullptr, "_HERBST", "_SNOW"};

// The name without any season suffix (the first one found is cut).
void base_name(const char* name, char* out) {
  std::snprintf(out, D3_NAME_SIZE, "%s", name);
  for (const char* suffix : kSeasonSuffix)
    if (suffix)
      if (char* at = std::strstr(out, suffix)) *at = 0;
}

bool picture_exists(const char* name) {
  char path[256];
  return d3_Hook.d3_ts_OpenTextureFile(name, path, sizeof path) != nullptr;
}

} // namespace

int32_t init_SeasonPlantTextures(d3_Object* obj, void*) {
  char name[D3_NAME_SIZE];
  if (field_name(obj, name) && init_IsPlantName(name)) select_set(obj, gm_GetSeason(&gm_CurrentDate));
  return 1;
}

int32_t init_SelectSeasonTextures(d3_Object* obj, void*) {
  if (obj->game_kind != 2 && obj->game_kind != INIT_KIND_OBJEKT) select_set(obj, gm_GetSeason(&gm_CurrentDate));
  return 1;
}

// Sets count from 0, so level 3 gives 2 as the last set. Class 2 has one set more, and level 3
// gives 3. Level 0 of another class gives -1, so its loop selects nothing.
int32_t init_LevelTextureTop(const gm_GebaeudeInst* geb) {
  const gm_GebaeudeProt* p = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!p) return -1;
  return gm_GebKlasse(geb) == 2 ? int32_t(p->level) : int32_t(p->level) - 1;
}

int32_t init_SelectLevelTextures(d3_Object* obj, void* user) {
  auto* geb = static_cast<gm_GebaeudeInst*>(user);
  if (!geb || gm_IsOeffentlich(geb)) return 1;
  char name[D3_NAME_SIZE];
  if (!field_name(obj, name) || init_IsPlantName(name)) return 1;
  if (obj->game_kind == 2 || obj->game_kind == INIT_KIND_GEBAEUDE || obj->game_kind == INIT_KIND_OBJEKT) return 1;
  const int32_t top = init_LevelTextureTop(geb);
  // Upwards from 0, so the set for the building's level is applied last.
  for (int32_t s = 0; s <= top; ++s) select_set(obj, s);
  return 1;
}

void init_SelectSeason() {
  d3_fl_Floor* floor = d3_CurrentFloor;
  if (!floor) return;
  const uint8_t season = gm_GetSeason(&gm_CurrentDate);
  if (season > 3) return;
  const char* suffix = kSeasonSuffix[season];
  char names[D3_FL_SLOTS][D3_NAME_SIZE];
  for (int32_t i = 0; i < D3_FL_SLOTS; ++i) {
    // Copies with a forced terminator, so that the names compared below stay the same while slots
    // are loaded.
    std::memcpy(names[i], floor->textureNames[i], D3_NAME_SIZE);
    names[i][D3_NAME_SIZE - 1] = 0;
  }
  if (suffix) {
    // One name with this suffix counts as the whole floor being done, so a repeated call loads
    // nothing.
    for (auto& n : names)
      if (std::strstr(n, suffix)) return;
    for (int32_t i = 0; i < D3_FL_SLOTS; ++i) {
      if (!names[i][0]) continue;
      char base[D3_NAME_SIZE], variant[D3_NAME_SIZE + 16];
      base_name(names[i], base);
      std::snprintf(variant, sizeof variant, "%s%s", base, suffix);
      // The buffer is longer than a name field, so the length is judged after joining: a base of
      // 60 characters with "_SNOW" makes 65, does not fit, and the base is loaded instead.
      const bool fits = std::strlen(variant) < size_t(D3_NAME_SIZE) && picture_exists(variant);
      d3_fl_LoadSlotTexture(floor, i, fits ? variant : base);
    }
    return;
  }
  for (int32_t i = 0; i < D3_FL_SLOTS; ++i) {
    char base[D3_NAME_SIZE];
    base_name(names[i], base);
    // Going back to plain names touches just the slots that carried a suffix and whose plain
    // picture exists.
    if (names[i][0] && std::strcmp(base, names[i]) != 0 && picture_exists(base)) d3_fl_LoadSlotTexture(floor, i, base);
  }
}
