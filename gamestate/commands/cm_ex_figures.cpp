// Figure commands: each becomes the same short figure operation on every machine. A missing
// figure fails the command; most types leave the slot failed either way, as the requesters
// do not wait.
#include "gamestate/commands/cm_ex_figures.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3_figure.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_finite.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "scripts/evt_commands.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "locations/init_scene.h"
#include "locations/lc.h"
#include "platform/err.h"
#include "town/town_commands.h"

// The first '_' ends the model and the second, if there is one, ends the set. For "man_walk_02"
// they lie at 3 and 8, so set_len is 8 - 3 - 1 = 4 and the result is "man" and "walk". snprintf
// cuts each part to its buffer.
bool cm_SplitGruppenName(const char* group, char* model, size_t model_size, char* set, size_t set_size) {
  // Both outputs are emptied before the first return, so a caller can read them after false; a
  // buffer of size 0 is not written.
  if (model_size) model[0] = 0;
  if (set_size) set[0] = 0;
  const char* first = group ? std::strchr(group, '_') : nullptr;
  if (!first) return false;
  const char* second = std::strchr(first + 1, '_');
  size_t set_len = second ? size_t(second - first - 1) : std::strlen(first + 1);
  snprintf(model, model_size, "%.*s", int(first - group), group);
  snprintf(set, set_size, "%.*s", int(set_len), first + 1);
  return true;
}

ch_Character* cm_FindPersonFigur(int32_t person_id) {
  char name[24];
  // The longest id, -2147483648, takes 11 characters, so with "sp_" and the terminator 15 of the
  // 24 bytes are used.
  snprintf(name, sizeof name, "sp_%i", int(person_id));
  return d3_Hook.ch_FindByName(name);
}

namespace {

// Reads the command without a null test, so each executor tests cmd before calling this.
ch_Character* figure_of(const cm_Command* cmd) { return cm_FindPersonFigur(cm_Get32(cmd, CM_FIG_PERSON)); }

// A text field of the record, terminated.
template <size_t N>
void text(const cm_Command* cmd, int offset, char (&out)[N]) {
  // The size of the caller's array sets how much is read: an array of CM_FIG_DUMMY_LEN + 1 = 33
  // takes 32 bytes from the record. The sent field may fill all of them without a terminator.
  std::memcpy(out, reinterpret_cast<const uint8_t*>(cmd) + offset, N - 1);
  out[N - 1] = 0;
}

// The building's room (a direct child) with the id, null when none.
gm_ObjektInst* room_of(gm_GebaeudeInst* geb, int32_t id) {
  if (!geb || id == CM_ID_NONE) return nullptr;
  // The count ends the walk even if the list's links form a ring.
  int guard = 0;
  for (gm_ObjektInst* o = gm_FirstObjekt(geb); o && guard < GM_MAX_OBJEKTE; o = gm_Next(o), ++guard)
    if (o->id == id) return o;
  return nullptr;
}

// The entrance hall among the building's direct children; null without a building or a hall, so
// callers test it before reading its id.
gm_ObjektInst* public_room(gm_GebaeudeInst* geb) {
  return geb ? gm_FindInListe(gm_FirstObjekt(geb), GM_ENTRANCE_HALL) : nullptr;
}

// The gate that figures come out of when they pass into the public room; it replaces the name
// gate_name would build from the hall's prototype.
constexpr char kAussenGate[] = "dummy_gate_ob_AUSSEN_RAUM";

// "dummy_gate_ob_" and the room prototype's name in ASCII capitals.
void gate_name(const gm_ObjektInst* room, char* out, size_t size) {
  const gm_ObjektProt* p = room ? gm_ObjProt(room->prototype) : nullptr;
  // One byte longer than the prototype's name field and zeroed, so a name that fills the field
  // still ends. Without a room or prototype it stays empty and only the prefix is written.
  char name[GM_NAME_LEN + 1] = {};
  if (p) std::memcpy(name, p->name, GM_NAME_LEN);
  int n = snprintf(out, size, "dummy_gate_ob_%s", name);
  // Starts at 14, the length of "dummy_gate_ob_", so the prefix keeps its small letters: a room
  // named "Keller" gives "dummy_gate_ob_KELLER". Bytes outside a to z, such as umlauts, stay as
  // they are.
  for (size_t i = 14; n > 0 && i < size && out[i]; ++i)
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
}

// The named object in a scene (below start, or anywhere in it), null when none.
d3_Object* find_in_scene(int32_t scene, d3_Object* start, const char* name) {
  // Callers may pass the negative scene of a failed lookup straight in; it finds nothing, as does
  // an empty name.
  if (scene < 0 || scene >= D3_MAX_UNIVERSES || !name || !name[0]) return nullptr;
  // The search runs with the wanted scene current. The previous one is put back before returning,
  // so the caller's current scene is the same afterwards.
  const int32_t saved = d3_CurrentUniverse;
  if (scene != saved) d3_Hook.d3_SetUniverse(scene, true);
  d3_Object* obj = d3_FindObject(start, 0xffffffffu, name, nullptr);
  if (scene != saved) d3_Hook.d3_SetUniverse(saved, true);
  return obj;
}

bool world_pos(d3_Object* obj, d3_Vec3* out) {
  if (!obj) return false;
  // The object's own origin, turned into world coordinates, is its position.
  d3_Vec3 zero{};
  d3_ObjectPointToWorld(obj, &zero, out);
  return true;
}

// The building's door dummy in the town, else its 3D object, else null.
d3_Object* door_of(gm_GebaeudeInst* geb) {
  d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  if (!obj) return nullptr;
  d3_Object* door = find_in_scene(0, obj, "dummy_TUER");
  return door ? door : obj;
}

// Appends the figure's actions, each carrying the label.
struct Queue {
  ch_Character* fig;
  const char* label;
  // Returns the new action so that to_town can still give it an arrival position.
  ch_Action* add(int32_t code, int32_t a, int32_t b = 0, int32_t c = 0, const char* dummy = nullptr) {
    ch_Action* act = d3_Hook.ch_AddAction(fig, code, a, b, c);
    d3_Hook.ch_SetActionText(act, dummy, label);
    return act;
  }
  void fade(int32_t dir) { add(CM_FIG_FADE, dir); }
  // Without a target no walk is queued and the rest of the sequence goes on, so callers can pass
  // the result of a search unchecked.
  void walk(int32_t scene, d3_Object* target) {
    if (target) d3_Hook.ch_SetActionText(d3_Hook.ch_WalkToObject(fig, target, scene), nullptr, label);
  }
  void stand_up() { d3_Hook.ch_SetActionText(d3_Hook.ch_AddStandUp(fig), nullptr, label); }
  void gate(const char* from, const char* to, int32_t scene, int32_t building, int32_t room) {
    d3_Hook.ch_SetActionText(d3_Hook.ch_UseGate(fig, from, to, scene, building, room), nullptr, label);
  }
  // Into the town, arriving at the object's position.
  void to_town(d3_Object* at, const char* dummy = nullptr) {
    // Scene 0 is the town; -1 for building and room means the figure is in neither. Without an
    // object the action has no arrival position, only the dummy name if one was given.
    ch_Action* act = add(CM_FIG_MOVE, 0, -1, -1, dummy);
    d3_Vec3 pos;
    if (world_pos(at, &pos)) d3_Hook.ch_SetArrival(act, &pos);
  }
};

// Writes only the kind and leaves the result alone. The numbers tell the requester which check
// failed, and their meaning differs between commands.
void fail_kind(cm_RequestSlot* slot, uint8_t kind) {
  if (slot) slot->kind = kind;
}

} // namespace

int32_t cm_ExChrWalkTo(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr)
    d3_Hook.ch_AddAction(fig, CM_FIG_WALK, cm_Get32(cmd, CM_FIG_X), cm_Get32(cmd, CM_FIG_Y),
                         cm_Get32(cmd, CM_FIG_SCENE));
  return 0;
}

int32_t cm_ExChrStop(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr) d3_Hook.ch_AbortActions(fig);
  return 0;
}

int32_t cm_ExChrSetPosition(cm_Command* cmd, cm_RequestSlot*) {
  // All three floats are checked before the figure is touched, so a NaN or an infinity from a peer
  // never becomes a position.
  if (!cmd || !cm_FloatsFinite(cmd, CM_FIG_POS, 3)) return 0;
  if (ch_Character* fig = figure_of(cmd)) {
    d3_Vec3 pos;
    pos.x = cm_GetFloat(cmd, CM_FIG_POS);
    pos.y = cm_GetFloat(cmd, CM_FIG_POS + 4);
    pos.z = cm_GetFloat(cmd, CM_FIG_POS + 8);
    d3_Hook.ch_SetPosition(fig, &pos, 1);
  }
  return 0;
}

int32_t cm_ExChrFade(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr)
    d3_Hook.ch_AddAction(fig, CM_FIG_FADE, cm_Get32(cmd, CM_FIG_RICHTUNG), 0, 0);
  return 0;
}

int32_t cm_ExPlaceFigur(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  const int32_t person_id = cm_Get32(cmd, CM_FIG_PERSON);
  ch_Character* fig =
      ew_PlaceFigurAtGebaeude(person_id, cm_Get32(cmd, CM_FIG_GEBAEUDE), cm_Get32(cmd, CM_FIG_RAUM), 0, 0);
  if (!fig || !slot) return 0;
  const gm_Character* p = gm_FindCharacter(person_id);
  slot->kind = CM_RESULT_FIGUR;
  // The handle is reported only when the person's record refers to the figure just placed;
  // otherwise the kind is still CM_RESULT_FIGUR but the result is 0.
  slot->result = p && gm_GetCharFigur(p) == fig ? p->figur : 0;
  return 0;
}

int32_t cm_ExChrAnimation(cm_Command* cmd, cm_RequestSlot*) {
  ch_Character* fig = cmd ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  // One byte longer than the 47-byte field and zeroed, so a name that fills the field is still
  // terminated.
  char anim[CM_FIG_ANIM_LEN + 1] = {};
  std::memcpy(anim, reinterpret_cast<const uint8_t*>(cmd) + CM_FIG_ANIM, CM_FIG_ANIM_LEN);
  d3_Hook.ch_AddPlayAnim(fig, anim, cm_Get8(cmd, CM_FIG_ANZAHL));
  return 0;
}

int32_t cm_ExStopChrScript(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  if (gm_FindCharacter(cm_Get32(cmd, CM_FIG_PERSON))) {
    ch_Character* fig = figure_of(cmd);
    // -1 stands for no figure; a negative id is not looked up, so a person without a figure or
    // script passes through here unchanged.
    int32_t id = fig ? ch_GetScriptId(fig) : -1;
    if (evt_Script* script = id >= 0 ? evt_GetScriptById(id) : nullptr) evt_StopScript(script);
  }
  // Reported as done even when there was no person, figure or script to stop.
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExRemoveFigur(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  ch_Character* fig = figure_of(cmd);
  if (!fig) return 0;
  d3_Hook.ch_Delete(fig);
  // The person's reference is cleared right after the deletion, as it would otherwise point to a
  // figure that is gone. A figure whose person no longer exists is deleted all the same.
  gm_Character* p = gm_FindCharacter(cm_Get32(cmd, CM_FIG_PERSON));
  if (p) gm_SetCharFigur(p, nullptr);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExChrWalkToDummy(cm_Command* cmd, cm_RequestSlot* slot) {
  ch_Character* fig = cmd ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  const int32_t building = cm_Get32(cmd, CM_FIG_GEBAEUDE), object = cm_Get32(cmd, CM_FIG_OBJEKT);
  // An object id decides the scene alone and the building id is then ignored. Without an object
  // the building gives the scene, and without both it is the town, 0. An unknown id leaves -1,
  // which fails with kind 2.
  int32_t scene = -1;
  if (object == CM_ID_NONE) {
    if (building == CM_ID_NONE)
      scene = 0;
    else if (gm_GebaeudeInst* geb = gm_FindGebaeude(building))
      scene = init_GetGebaeudeUniverse(geb);
  } else if (gm_ObjektInst* obj = gm_FindObjekt(object)) {
    scene = init_GetObjektUniverse(obj);
  }
  if (scene < 0) return fail_kind(slot, 2), 0;
  if (init_IsDeflated(scene)) return fail_kind(slot, 3), 0;
  char dummy[CM_FIG_DUMMY_LEN + 1];
  text(cmd, CM_FIG_DUMMY, dummy);
  d3_Object* target = nullptr;
  // An empty dummy name is no error: target stays null and a plain scene change is queued below.
  // All checks come before the first queued action, so a failed command leaves the figure's queue
  // alone.
  if (dummy[0] && !(target = find_in_scene(scene, nullptr, dummy))) return fail_kind(slot, 4), 0;
  Queue q{fig, nullptr};
  q.stand_up();
  if (target)
    d3_Hook.ch_SetActionText(d3_Hook.ch_WalkToObject(fig, target, scene), nullptr, "cm_ExChrWalkToDummy");
  else
    q.add(CM_FIG_SCENE_CHANGE, scene);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExChrMoveToUniverse(cm_Command* cmd, cm_RequestSlot* slot) {
  ch_Character* fig = cmd ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  const int32_t building = cm_Get32(cmd, CM_FIG_GEBAEUDE), room_id = cm_Get32(cmd, CM_FIG_RAUM);
  gm_GebaeudeInst* geb = building == CM_ID_NONE ? nullptr : gm_FindGebaeude(building);
  if (building != CM_ID_NONE && !geb) return fail_kind(slot, 2), 0;
  gm_ObjektInst* room = room_of(geb, room_id);
  // room_of finds nothing without a building, so a room id sent with building id -1 also ends here
  // with kind 3.
  if (room_id != CM_ID_NONE && !room) return fail_kind(slot, 3), 0;
  char dummy[CM_FIG_DUMMY_LEN + 1];
  text(cmd, CM_FIG_DUMMY, dummy);
  int32_t scene = 0;
  bool interior = false;
  // The entrance hall is left to the next branch, since its scene is that of the building and not
  // one of its own. A building that is not public, with no room given, keeps scene 0: the figure
  // arrives in the town beside it.
  if (room && room->prototype != GM_ENTRANCE_HALL) {
    scene = init_GetObjektUniverse(room);
    interior = true;
  } else if (geb && gm_IsOeffentlich(geb)) {
    scene = init_GetGebaeudeUniverse(geb);
    room = public_room(geb);
    interior = true;
  }
  if (scene < 0) return 0;
  Queue q{fig, nullptr};
  // The figure fades out before the move and in after it; both fades and the move are queued
  // together, so they run in this order.
  q.fade(0);
  if (interior) {
    q.add(CM_FIG_MOVE, scene, geb ? +geb->id : -1, room ? +room->id : -1, dummy);
  } else {
    d3_Object* below = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
    d3_Object* at = below ? find_in_scene(0, below, dummy) : nullptr;
    // A dummy found below the building's 3D object gives an exact arrival position; otherwise the
    // move carries only the dummy's name.
    if (at)
      q.to_town(at);
    else
      q.add(CM_FIG_MOVE, 0, -1, -1, dummy);
  }
  q.fade(1);
  return 0;
}

int32_t cm_ExChrUseGate(cm_Command* cmd, cm_RequestSlot*) {
  ch_Character* fig = cmd ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  gm_GebaeudeInst* geb = gm_FindGebaeude(cm_Get32(cmd, CM_FIG_GEBAEUDE));
  gm_ObjektInst* target = room_of(geb, cm_Get32(cmd, CM_FIG_RAUM));
  if (!target) return 0;
  int32_t fscene = -1, fbuilding = -1, froom = -1;
  d3_Hook.ch_GetLocation(fig, &fscene, &fbuilding, &froom);
  gm_ObjektInst* pub = public_room(geb);
  // The figure's room is looked up in the target building. A figure that is outside or in another
  // building has no match there and starts from the entrance hall.
  gm_ObjektInst* current = room_of(geb, froom);
  if (!current) current = pub;
  if (!current) return 0;
  char from[64], to[64];
  gate_name(current, from, sizeof from);
  int32_t scene;
  // The hall is entered through the outer gate and lies in the building's scene; other rooms have
  // a gate named after them and a scene of their own.
  if (target == pub) {
    snprintf(to, sizeof to, "%s", kAussenGate);
    scene = init_GetGebaeudeUniverse(geb);
  } else {
    gate_name(target, to, sizeof to);
    scene = init_GetObjektUniverse(target);
  }
  if (scene >= 0) d3_Hook.ch_UseGate(fig, from, to, scene, geb->id, target->id);
  return 0;
}

// Queues the whole trip at once in up to three stages: out of the present building into the town,
// across the town to the target, then into the room. Each stage assumes the place where the one
// before ends, so their order matters. The location is read once, when the command runs.
int32_t cm_ExChrGotoBuilding(cm_Command* cmd, cm_RequestSlot* slot) {
  ch_Character* fig = cmd ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  const int32_t building = cm_Get32(cmd, CM_FIG_GEBAEUDE), room_id = cm_Get32(cmd, CM_FIG_RAUM);
  gm_GebaeudeInst* target = nullptr;
  if (building != CM_ID_NONE) {
    target = gm_FindGebaeude(building);
  } else {
    // Building id -1 means the first building in the table with the prototype CM_GEB_STADT.
    for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && !target; ++i)
      if (lpGebaeudeINST[i].prototype == CM_GEB_STADT) target = &lpGebaeudeINST[i];
  }
  if (!target) return 0;
  const bool no_room = cm_Get8(cmd, CM_GOTO_OHNE_RAUM) != 0;
  char dummy[CM_FIG_DUMMY_LEN + 1], label[CM_GOTO_LABEL_LEN + 1];
  text(cmd, CM_GOTO_DUMMY, dummy);
  text(cmd, CM_GOTO_LABEL, label);
  int32_t fscene = -1, fbuilding = -1, froom = -1;
  d3_Hook.ch_GetLocation(fig, &fscene, &fbuilding, &froom);
  gm_GebaeudeInst* start = fbuilding == CM_ID_NONE ? nullptr : gm_FindGebaeude(fbuilding);
  // A figure already in the target skips both the way out and the walk through the town. A figure
  // in the town has a null start and so counts as outside.
  const bool in_target = start == target;
  const bool cart = d3_Hook.ch_HasCart(fig) != 0;
  Queue q{fig, label};

  // Leaving the building the figure is in.
  if (start && !in_target) {
    if (gm_IsOeffentlich(start)) {
      const int32_t inside = init_GetGebaeudeUniverse(start);
      gm_ObjektInst* pub = public_room(start);
      gm_ObjektInst* room = room_of(start, froom);
      // From a side room the figure first passes the gate into the hall, because the walk to the
      // exit below takes place in the building's scene.
      if (room && room != pub) {
        char from[64];
        gate_name(room, from, sizeof from);
        q.gate(from, kAussenGate, inside, start->id, pub ? +pub->id : -1);
      }
      q.walk(inside, find_in_scene(inside, nullptr, "dummy_TRANSPORTER_ENTRY"));
      q.fade(0);
      d3_Object* at = find_in_scene(0, gm_GetGeb3DObjekt(start), "dummy_TUER");
      // The arrival point is the door of the building left, else the target's door, else the left
      // building's own 3D object.
      if (!at) at = find_in_scene(0, gm_GetGeb3DObjekt(target), "dummy_TUER");
      if (!at) at = gm_GetGeb3DObjekt(start);
      q.to_town(at);
      q.fade(1);
    } else {
      q.stand_up();
      q.walk(fscene, find_in_scene(fscene, nullptr, "dummy_EINGANG"));
      q.fade(0);
      d3_Object* obj = gm_GetGeb3DObjekt(start);
      // The error is only logged: the move into the town is still queued, then without an arrival
      // position.
      if (!obj) err_Message("cm_ExChrGotoBuilding(): start->D3Object is NULL!");
      d3_Object* door = obj ? find_in_scene(0, obj, "dummy_TUER") : nullptr;
      q.to_town(door ? door : obj, "dummy_TUER"); // without a door at the building itself
      q.fade(1);
    }
  }

  if (gm_IsOeffentlich(target)) {
    // The walk is in scene 0, where the first stage has brought the figure.
    if (!in_target) q.walk(0, door_of(target));
    if (!no_room) {
      const int32_t inside = init_GetGebaeudeUniverse(target);
      gm_ObjektInst* pub = public_room(target);
      gm_ObjektInst* room = room_of(target, room_id);
      // An unknown or absent room id means the entrance hall here, while a building that is not
      // public reports it as an error below.
      if (!room) room = pub;
      if (room && room == pub) {
        if (!in_target) {
          q.fade(0);
          q.add(CM_FIG_MOVE, inside, target->id, pub->id, "dummy_TRANSPORTER_ENTRY");
          q.fade(1);
          // Inside, a figure with a cart walks on to the transporter dummy and one without to the
          // entrance.
          q.walk(inside, find_in_scene(inside, nullptr, cart ? "dummy_TRANSPORTER" : "dummy_EINGANG"));
        }
      } else if (room) {
        char to[64];
        gate_name(room, to, sizeof to);
        q.gate("dummy_EINGANG", to, init_GetObjektUniverse(room), target->id, room->id);
      } else {
        // A public building without a hall is entered with room -1.
        q.fade(0);
        q.add(CM_FIG_MOVE, inside, target->id, -1, "dummy_TRANSPORTER");
        q.fade(1);
      }
    }
  } else {
    if (!in_target) {
      d3_Object* obj = gm_GetGeb3DObjekt(target);
      // The dummy sent with the command is used only if it lies below the target's 3D object;
      // otherwise the walk goes to the door.
      d3_Object* to = dummy[0] && obj ? find_in_scene(0, obj, dummy) : nullptr;
      q.walk(0, to ? to : door_of(target));
    }
    if (!no_room) {
      // Stays 0 when the room id is invalid, so the scene change at the end is then queued for
      // scene 0. A room whose scene is not found makes it negative, and no change is queued.
      int32_t scene = 0;
      gm_ObjektInst* room = nullptr;
      if (room_id == CM_ID_NONE) {
        err_Message("cm_ExChrGotoBuilding(): invalid room-id (cm_ID_NONE)");
      } else if (!(room = room_of(target, room_id))) {
        err_Message("cm_ExChrGotoBuilding(): invalid room-id (raum==NULL)");
      } else if ((scene = init_GetObjektUniverse(room)) < 0) {
        err_Message("cm_ExChrGotoBuilding(): Could not find universe...");
      } else {
        q.fade(0);
        q.add(CM_FIG_MOVE, scene, target->id, room->id);
        q.fade(1);
      }
      if (scene >= 0) q.add(CM_FIG_SCENE_CHANGE, scene);
    }
  }
  const gm_Character* p = gm_FindCharacter(cm_Get32(cmd, CM_FIG_PERSON));
  cm_SlotDone(slot, CM_RESULT_FIGUR, p && gm_GetCharFigur(p) == fig ? p->figur : 0);
  return 0;
}

int32_t cm_ExSetObjektGruppe(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  gm_Character* p = gm_FindCharacter(cm_Get32(cmd, CM_FIG_PERSON));
  ch_Character* fig = p ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  // Filled in before the checks that follow, so a command with an empty group name still reports
  // the person. The slot index is sent plus one, so that index 0 differs from an empty result:
  // slot 4 gives 5.
  if (slot) {
    slot->kind = CM_RESULT_CHARACTER;
    slot->result = uint32_t(p->slot) + 1;
  }
  char group[CM_FIG_GRUPPE_LEN + 1];
  text(cmd, CM_FIG_GRUPPE, group);
  int32_t scene = -1, building = -1, room = -1;
  d3_Hook.ch_GetLocation(fig, &scene, &building, &room);
  if (scene < 0 || scene >= D3_MAX_UNIVERSES || !group[0]) return 0;
  // The figure's scene is made current while its object is replaced, and the old one is restored
  // at the end.
  const int32_t saved = d3_CurrentUniverse;
  if (scene != saved) d3_Hook.d3_SetUniverse(scene, true);
  d3_Object* old = d3_Hook.ch_GetObject(fig);
  d3_Object* obj = nullptr;
  if (old) {
    d3_Vec3 pos, angles;
    d3_GetObjectPos(old, &pos);
    d3_GetObjectAngles(old, &angles);
    // The new object takes the parent, position and angles of the old one. If it cannot be created
    // the old object stays and the figure is unchanged.
    obj = d3_CreateObjectFromStock(old->parent, &pos, &angles, group);
    if (obj) {
      // Read while the old object still exists, as it is killed before the word is stored in the
      // new one.
      const uint32_t user = d3_GetUserWord(old);
      d3_SetObjectName(obj, old->name);
      // The figure gets its new object before the old one is killed, so it does not refer to a
      // dead object in between.
      d3_Hook.ch_SetObject(fig, obj);
      d3_KillObject(old);
      obj->user = user;
      d3_RelightSubtree(obj);
      char model[CM_FIG_GRUPPE_LEN + 1], set[CM_FIG_GRUPPE_LEN + 1];
      // For "man_walk" the figure gets the set "walk" and the model "man"; for "man", which has no
      // '_', it gets a null set and the whole name as model.
      bool named = cm_SplitGruppenName(group, model, sizeof model, set, sizeof set);
      d3_Hook.ch_SetModelNames(fig, group, named ? set : nullptr, named ? model : group);
    }
  }
  if (scene != saved) d3_Hook.d3_SetUniverse(saved, true);
  return 0;
}
