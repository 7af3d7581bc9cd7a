// The object, camera and particle script commands: finding, creating, moving and animating the
// 3D objects of the current universe, camera flights, light and fog, rain, blood and
// configurable emitters. Scripts run on each machine alone, so every draw here comes from the
// local stream. Objects, systems and rain reach scripts as handles of the handle table; a
// stale one counts as none.
#include "scripts/ecmd_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_lightset.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/cut.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

namespace {

// The number after each mask is its value. Named lookups accept meshes and dummies, and kMaskBelow
// is used where a random pick starts at a given parent.
constexpr uint32_t kMaskNamed = D3_WALK_MESH | D3_WALK_DUMMY;                    // 320
constexpr uint32_t kMaskBelow = kMaskNamed | D3_WALK_NOSIBLINGS;                 // 832
constexpr uint32_t kMaskMeshes = D3_WALK_MESH;                                   // 64
// Detaching animations and selecting texture sets also reach hidden meshes, while attaching to all
// walks with kMaskMeshes and so passes no hidden flag.
constexpr uint32_t kMaskAllMeshes = D3_WALK_MESH | D3_WALK_HIDDEN;               // 192
constexpr uint32_t kMaskViews = D3_WALK_NODE | D3_WALK_MESH | D3_WALK_DUMMY;     // 352
// Capacity of Matches::found. The walk ends when it is full, so a match after the 32nd in walk
// order cannot be drawn.
constexpr int32_t kRandomPick = 32;
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;
// Divides a script's milliseconds into a number of steps: 1700 ms makes 100 steps, and anything
// under 17 ms makes 0, since the division is between integers.
constexpr int32_t kCameraStep = 17; // ms of a camera flight step
// With this divisor 1400 ms makes 100 steps, where kCameraStep would make 82.
constexpr int32_t kFlightStep = 14; // ms of the newer flights' steps
constexpr int32_t kFlightNames = 6;
constexpr int32_t kObjectFlightNames = 5;
constexpr int32_t kMaxParticles = 1 << 16; // the particle layer's most slots of one system
constexpr uint32_t kBloodFlags = 0x3007F;
constexpr float kBloodSize = 1.0f;
constexpr int32_t kBloodSystems = 16;

// A null script is accepted; the error then carries no position.
void error(evt_Script* sc, const char* text) { evt_Error(sc, sc ? sc->pos : nullptr, text); }

// The format must hold exactly one %s, which takes the name. Text longer than EVT_ERROR_TEXT is
// cut.
void errorf(evt_Script* sc, const char* format, const char* name) {
  char text[EVT_ERROR_TEXT];
  std::snprintf(text, sizeof text, format, name);
  error(sc, text);
}

// A name argument cut at the engine's name length.
struct Name {
  // A null argument becomes the empty text, and a longer one keeps its first D3_NAME_SIZE - 1
  // characters, so the result is terminated in either case.
  char text[D3_NAME_SIZE];
  explicit Name(const char* s) { std::snprintf(text, sizeof text, "%s", s ? s : ""); }
};

// The cast depends on the lookup having been made for object handles. Callers must test for null,
// because a script may still hold the handle of an object that was killed.
d3_Object* object_arg(const evt_Call& c, int i) {
  void* record = nullptr;
  return evt_LookupHandle(EVT_H_OBJECT, evt_ArgInt(c, i), &record) ? static_cast<d3_Object*>(record) : nullptr;
}

// No object becomes handle 0, which scripts can test for.
int32_t object_handle(d3_Object* obj) { return obj ? evt_MakeHandle(EVT_H_OBJECT, obj) : 0; }

d3_ParticleSystem* system_arg(const evt_Call& c, int i) {
  void* record = nullptr;
  return evt_LookupHandle(EVT_H_PARTICLES, evt_ArgInt(c, i), &record) ? static_cast<d3_ParticleSystem*>(record)
                                                                      : nullptr;
}

// ---- finding and creating ----

struct Matches {
  // Borrowed from the caller, so it must stay alive until the walk is over.
  const char* part;
  d3_Object* found[kRandomPick];
  int32_t count;
};

// Walk callback: 1 goes on, 0 ends the walk. The comparison is a case-sensitive substring test, so
// "box" matches "box01" and "bigbox", and an empty part matches every object.
int32_t collect(d3_Object* obj, void* user) {
  auto* m = static_cast<Matches*>(user);
  if (!std::strstr(obj->name, m->part)) return 1;
  m->found[m->count++] = obj;
  // Stopping as soon as the 32nd match is stored keeps a further call from writing past the end of
  // found.
  return m->count < kRandomPick ? 1 : 0;
}

// Gathers the matches first and then makes a single draw among them. With no match nothing is
// drawn, so the local stream does not advance and the draw is not asked for a range of 0.
d3_Object* random_match(d3_Object* start, uint32_t mask, const char* part) {
  const Name cut(part);
  Matches m{cut.text, {}, 0};
  d3_WalkObjects(d3_CurrentUniversePtr, start, mask, collect, &m);
  return m.count ? m.found[rnd_LocalGet(uint32_t(m.count))] : nullptr;
}

int32_t get_object(evt_Script* sc, const evt_Call& c) {
  const Name name(evt_ArgText(c, 0));
  d3_Object* obj = d3_FindObject(nullptr, kMaskNamed, name.text, nullptr);
  if (!obj) errorf(sc, "GetObjectHandle: Could not find object '%s'", name.text);
  return object_handle(obj);
}

int32_t get_sub_object(evt_Script* sc, const evt_Call& c) {
  const Name name(evt_ArgText(c, 1));
  d3_Object* parent = object_arg(c, 0);
  // A missing parent must not reach the search: a null start is what get_object passes to look
  // through the whole universe, and an object outside the parent could then be returned.
  d3_Object* obj = parent ? d3_FindObject(parent, kMaskNamed, name.text, nullptr) : nullptr;
  if (!obj) errorf(sc, "GetSubObjectHandle: Could not find object '%s'", name.text);
  return object_handle(obj);
}

// The random lookups return 0 without a message when nothing matches, unlike the two lookups by
// name above.
int32_t get_rnd_object(evt_Script*, const evt_Call& c) {
  return object_handle(random_match(nullptr, kMaskNamed, evt_ArgText(c, 0)));
}

int32_t get_rnd_sub_object(evt_Script*, const evt_Call& c) {
  d3_Object* parent = object_arg(c, 0);
  return parent ? object_handle(random_match(parent, kMaskBelow, evt_ArgText(c, 1))) : 0;
}

// Shared by the commands that create a single object. The new object is relit after it has its
// pose; a failed creation gives null, which object_handle turns into 0.
d3_Object* from_stock(const d3_Vec3& pos, const d3_Vec3& angles, const char* stock) {
  const Name name(stock);
  d3_Object* obj = d3_CreateObjectFromStock(nullptr, &pos, &angles, name.text);
  if (obj) d3_Hook.d3_RelightObject(obj);
  return obj;
}

int32_t create_object(evt_Script*, const evt_Call& c) {
  const d3_Vec3 pos = {evt_ArgFloat(c, 0), evt_ArgFloat(c, 1), evt_ArgFloat(c, 2)}, angles = {};
  return object_handle(from_stock(pos, angles, evt_ArgText(c, 3)));
}

int32_t create_object_at_dummy(evt_Script*, const evt_Call& c) {
  d3_Object* dummy = object_arg(c, 1);
  if (!dummy) return 0;
  d3_Vec3 pos;
  // The dummy's own pos is converted to world space, so a dummy that hangs below a parent still
  // gives the place where it stands.
  d3_GetWorldPos(dummy, &dummy->pos, &pos);
  return object_handle(from_stock(pos, dummy->angles, evt_ArgText(c, 0)));
}

// Loads the group, moves it by its root to the dummy's world pose and only then relights the whole
// subtree, so that the light is worked out for the place where the group ends up.
int32_t create_group_at_dummy(evt_Script*, const evt_Call& c) {
  d3_Object* dummy = object_arg(c, 1);
  if (!dummy) return 0;
  const Name name(evt_ArgText(c, 0));
  d3_Object* root = d3_LoadGroup(name.text, nullptr, nullptr);
  if (!root) return 0;
  d3_Vec3 pos, angles;
  d3_GetWorldPos(dummy, &dummy->pos, &pos);
  d3_GetWorldAngles(dummy, &angles);
  d3_SetObjectPos(root, &pos);
  d3_SetObjectAngles(root, &angles);
  d3_RelightSubtree(root);
  return object_handle(root);
}

int32_t kill_object(evt_Script* sc, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "ecmd_KillObject: Could not find object to kill...");
    return 0;
  }
  // The handle goes first, while the record still exists. Other holders of the handle then find no
  // object instead of a freed one.
  evt_ReleaseHandle(obj);
  d3_KillObject(obj);
  return 0;
}

int32_t rename_object(evt_Script*, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) return 0;
  const Name name(evt_ArgText(c, 1));
  // Reads as many bytes as the object's name field has, so that field must not become longer than
  // D3_NAME_SIZE. Handles refer to the record and not to the name, so they stay usable.
  std::memcpy(obj->name, name.text, sizeof obj->name);
  return 1;
}

int32_t replace_object(evt_Script* sc, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "ecmd_ReplaceObject: Could not find object to replace...");
    return 0;
  }
  const Name name(evt_ArgText(c, 1));
  d3_ReplaceObject(obj, name.text);
  // 1 says that the object to replace was found; how the replacement itself went is not reported.
  return 1;
}

int32_t load_scene(evt_Script* sc, const evt_Call& c) {
  // The command gives 0 either way, so a failed load shows only through the error.
  if (!d3_LoadScene(evt_ArgText(c, 0), nullptr, nullptr)) error(sc, "ecmd_LoadScene: Could not find scene on disk...");
  return 0;
}

constexpr uint8_t kBlocked = 0x10;
// Two neighbouring bits, 2 and 3, that hold one value from 0 to 3.
constexpr uint8_t kTransient = 0x0C;

int32_t set_blocked(evt_Script* sc, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "SetBlocked: Illegal object...");
    return 0;
  }
  // Only the lowest bit of the argument counts, so 1 and 3 set the bit while 0 and 2 clear it. The
  // other bits of flags_c are kept.
  obj->flags_c = uint8_t((obj->flags_c & ~kBlocked) | ((evt_ArgInt(c, 1) & 1) ? kBlocked : 0));
  return 1;
}

int32_t set_transient(evt_Script* sc, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "SetTransient: Illegal object...");
    return 0;
  }
  // The value is cut to two bits before it is shifted: 2 is stored as 0x08, and 5 becomes 1 and is
  // stored as 0x04.
  obj->flags_c = uint8_t((obj->flags_c & ~kTransient) | ((evt_ArgInt(c, 1) & 3) << 2));
  return 1;
}

// ---- moving ----

int32_t set_pos(evt_Script* sc, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "ecmd_SetPos: Could not find object to set pos...");
    return 0;
  }
  // Takes effect at once and with fractions, whereas the move commands below fly to a target given
  // in whole numbers.
  const d3_Vec3 pos = {evt_ArgFloat(c, 1), evt_ArgFloat(c, 2), evt_ArgFloat(c, 3)};
  d3_SetObjectPos(obj, &pos);
  return 0;
}

int32_t set_angle(evt_Script* sc, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "ecmd_SetAngle: Could not find object to set the angle...");
    return 0;
  }
  // Scripts give degrees and the engine takes radians: 90 becomes about 1.571.
  const d3_Vec3 angles = {evt_ArgFloat(c, 1) * kDegree, evt_ArgFloat(c, 2) * kDegree, evt_ArgFloat(c, 3) * kDegree};
  d3_SetObjectAngles(obj, &angles);
  return 0;
}

// A flight to (x, y, z) and angles (ax, ay, az): relative adds to the current pose, angles in
// degrees.
enum Fly { kMove, kRotate, kMoveBy, kRotateBy };

// Common body of the four move and rotate commands; the caller supplies the mode and the message
// for a missing object.
int32_t fly(evt_Script* sc, const evt_Call& c, Fly how, const char* message) {
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, message);
    return 0;
  }
  const float a = float(evt_ArgInt(c, 1)), b = float(evt_ArgInt(c, 2)), d = float(evt_ArgInt(c, 3));
  // Starting from the current pose leaves the half that the mode does not touch as it is: a move
  // keeps the angles and a rotation keeps the position.
  d3_Vec3 pos = obj->pos, angles = obj->angles;
  switch (how) {
  case kMove: pos = {a, b, d}; break;
  // The target is fixed when the command runs. An object at x = 10 moved by 5 flies to 15, and a
  // second call made at x = 12 aims at 17.
  case kMoveBy: pos = {pos.x + a, pos.y + b, pos.z + d}; break;
  case kRotate: angles = {a * kDegree, b * kDegree, d * kDegree}; break;
  case kRotateBy: angles = {angles.x + a * kDegree, angles.y + b * kDegree, angles.z + d * kDegree}; break;
  }
  // The last script argument is passed on as it stands; unlike the flights along names, it is not
  // divided by a step length.
  d3_Hook.d3t_FlyObject(obj, pos.x, pos.y, pos.z, angles.x, angles.y, angles.z, evt_ArgInt(c, 4), 0);
  return 0;
}

int32_t move_object(evt_Script* sc, const evt_Call& c) {
  return fly(sc, c, kMove, "ecmd_MoveObject: Could not find object to move...");
}
int32_t rotate_object(evt_Script* sc, const evt_Call& c) {
  return fly(sc, c, kRotate, "ecmd_RotateObject: Could not find object to rotate...");
}
int32_t move_object_relative(evt_Script* sc, const evt_Call& c) {
  return fly(sc, c, kMoveBy, "ecmd_MoveObjectRelative: Could not find object to move...");
}
int32_t rotate_object_relative(evt_Script* sc, const evt_Call& c) {
  return fly(sc, c, kRotateBy, "ecmd_RotateObjectRelative: Could not find object to rotate...");
}

// Resumed: waits on while a camera flight runs; first call: always asks to wait (kept only
// in single-step mode).
int32_t wait_flight(evt_Script* sc, evt_CommandFn self) {
  // self must be the command that called, since that is what runs again when the script resumes.
  if (!evt_IsResumed() || d3_Hook.d3t_CameraFlightRunning()) sc->wait = self;
  return 0;
}

int32_t object_flight(evt_Script* sc, const evt_Call& c) {
  // A resumed command comes in with the same arguments, so it may only look at the wait here;
  // going on would start the flight anew at each resume.
  if (evt_IsResumed()) return wait_flight(sc, object_flight);
  d3_Object* obj = object_arg(c, 0);
  if (!obj) {
    error(sc, "ObjectFlight(): Could not find object");
    return 0;
  }
  d3_Object* list[kObjectFlightNames];
  int32_t count = 0;
  // Empty and unknown names are skipped and the rest move up in their order, so list holds no gaps
  // and count can be lower than five.
  for (int i = 0; i < kObjectFlightNames; ++i) {
    const Name name(evt_ArgText(c, 2 + i));
    if (d3_Object* point = name.text[0] ? d3_FindObject(nullptr, kMaskNamed, name.text, nullptr) : nullptr)
      list[count++] = point;
  }
  // With no point found nothing is started. Otherwise the time is counted in steps: 2800 ms makes
  // 200.
  if (count) d3_Hook.d3t_FlyObjectAlong(obj, evt_ArgInt(c, 1) / kFlightStep, list, count);
  return wait_flight(sc, object_flight);
}

// ---- animations ----

// The stock name: the argument without its extension, the folder part kept.
struct AnimName {
  char stock[D3_NAME_SIZE];
  // Four characters longer than stock, which is just the room that ".baf" needs even after a name
  // of full length.
  char file[D3_NAME_SIZE + 4];
  explicit AnimName(const char* arg) {
    std::snprintf(stock, sizeof stock, "%s", arg ? arg : "");
    char* dot = std::strrchr(stock, '.');
    // "anims/run.baf" gives stock "anims/run". In "v1.2/run" the last dot is followed by a slash,
    // so nothing is cut and the file becomes "v1.2/run.baf".
    if (dot && !std::strpbrk(dot, "/\\")) *dot = 0; // a dot of a folder name stays
    std::snprintf(file, sizeof file, "%s.baf", stock);
  }
};

// Looks at all slots of the object, not just the one a command has filled. No object or no lod
// counts as not playing, which lets a script go on when its object is killed during the wait.
bool any_slot_playing(const d3_Object* obj) {
  if (!obj || !obj->lod) return false;
  for (const d3_MorphSlot& s : obj->lod->slots)
    if (s.stream && (s.flags[2] & D3_AF_PLAYING)) return true;
  return false;
}

// Packs the control word: repeat in the lowest byte, flags in the next, the playing bit in the
// third, where any_slot_playing tests flags[2]. control(0, 0x50) has 0x5000 in its lower half.
constexpr uint32_t control(uint8_t repeat, uint8_t flags) {
  return uint32_t(repeat) | uint32_t(flags) << 8 | uint32_t(D3_AF_PLAYING) << 16;
}

// Loads the stream only if none is known under its stock name, so repeated attaches do not read
// the file again. The outcome of the load is not looked at here; callers go by the returned slot.
d3_MorphSlot* attach(d3_Object* obj, const AnimName& anim, uint32_t word) {
  if (!obj || !obj->lod) return nullptr;
  if (!d3_FindAnimStream(anim.stock)) d3_LoadAnimStream(anim.file, anim.stock, false);
  return d3_AttachAnimStream(obj->lod, anim.stock, word);
}

// Mode 1 gives flags 0x50 and a lower half of 0x5001; mode 3 gives flags 0x40 and 0x4003. The test
// uses the full argument but the repeat only its low byte, so 257 repeats as 1 without the 0x10
// bit.
uint32_t looped_word(int32_t mode) { return control(uint8_t(mode), uint8_t(0x40 | (mode == 1 ? 0x10 : 0))); }

// Looks the handle up again at each resume, so the wait ends once the object is gone or none of
// its slots plays any more.
int32_t wait_anim(evt_Script* sc, const evt_Call& c, evt_CommandFn self) {
  if (any_slot_playing(object_arg(c, 0))) sc->wait = self;
  return 0;
}

int32_t attach_anim(evt_Script* sc, const evt_Call& c) {
  if (!evt_IsResumed()) {
    const AnimName anim(evt_ArgText(c, 1));
    // A third argument of 0 makes the flags 0x58, and any other value leaves them at 0x50.
    attach(object_arg(c, 0), anim, control(0, uint8_t(0x50 | (evt_ArgInt(c, 2) == 0 ? 0x08 : 0))));
  }
  return wait_anim(sc, c, attach_anim);
}

int32_t attach_anim_looped(evt_Script* sc, const evt_Call& c) {
  if (!evt_IsResumed()) {
    const AnimName anim(evt_ArgText(c, 1));
    d3_Object* obj = object_arg(c, 0);
    // The message is kept for an attach that failed on an object able to take one. A missing
    // object or one without a lod passes silently.
    if (obj && obj->lod && !attach(obj, anim, looped_word(evt_ArgInt(c, 2))))
      error(sc, "AttachAnimLooped(): Could not find animation-file...");
  }
  return wait_anim(sc, c, attach_anim_looped);
}

int32_t preload_anim(evt_Script*, const evt_Call& c) {
  const AnimName anim(evt_ArgText(c, 1));
  d3_Object* obj = object_arg(c, 0);
  // Goes through attach so that the stream gets loaded, then takes it off again at once so the
  // object does not begin to animate. A slot comes back only for an object with a lod, so obj->lod
  // can be used here.
  if (attach(obj, anim, control(0, 0x50))) d3_DetachAnimStream(obj->lod, anim.stock);
  return 0;
}

// Parameters for the three callbacks that walk over all meshes. Each caller fills what its
// callback reads and leaves the rest at zero or null. The pointers refer to locals of the command,
// so they hold only during the walk.
struct ForAll {
  const char* part;
  const AnimName* anim;
  int32_t mode, random, set;
};

int32_t attach_each(d3_Object* obj, void* user) {
  const auto* a = static_cast<const ForAll*>(user);
  if (!std::strstr(obj->name, a->part)) return 1;
  d3_MorphSlot* slot = attach(obj, *a->anim, looped_word(a->mode));
  // Scatters the start frames so that equal objects do not move in step. With 10 frames the draw
  // gives 0 to 8 and next is 1 to 9, so next stays inside the stream; a single frame is left out
  // because the modulus would be 0.
  if (slot && a->random && slot->stream && slot->stream->frame_count > 1) {
    const int32_t f = rnd_LocalRand() % (slot->stream->frame_count - 1);
    slot->current = f;
    slot->next = f + 1;
  }
  return 1;
}

int32_t attach_to_all(evt_Script*, const evt_Call& c) {
  const Name part(evt_ArgText(c, 0));
  const AnimName anim(evt_ArgText(c, 1));
  ForAll a{part.text, &anim, evt_ArgInt(c, 2), evt_ArgInt(c, 3), 0};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, kMaskMeshes, attach_each, &a);
  return 0;
}

// The name only selects the object; what is removed is all of its animations, not one stream.
int32_t detach_each(d3_Object* obj, void* user) {
  if (std::strstr(obj->name, static_cast<const ForAll*>(user)->part)) d3_Hook.d3t_RemoveObjectAnims(obj);
  return 1;
}

int32_t detach_from_all(evt_Script*, const evt_Call& c) {
  const Name part(evt_ArgText(c, 0));
  ForAll a{part.text, nullptr, 0, 0, 0};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, kMaskAllMeshes, detach_each, &a);
  return 0;
}

int32_t texture_set_each(d3_Object* obj, void* user) {
  const auto* a = static_cast<const ForAll*>(user);
  // The lod is tested first because it is handed on to the selection; an object without one is
  // passed over and the walk continues.
  if (obj->lod && std::strstr(obj->name, a->part)) SelectTextureSet(obj, obj->lod, a->set, true);
  return 1;
}

int32_t select_texture_sets(evt_Script*, const evt_Call& c) {
  const Name part(evt_ArgText(c, 0));
  ForAll a{part.text, nullptr, 0, 0, evt_ArgInt(c, 1)};
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, kMaskAllMeshes, texture_set_each, &a);
  return 0;
}

// ---- light and drawing ----

int32_t set_ambient(evt_Script*, const evt_Call& c) {
  d3_Ambient = {float(evt_ArgInt(c, 0)), float(evt_ArgInt(c, 1)), float(evt_ArgInt(c, 2))};
  // The weights add up to 1, so a grey of 100, 100, 100 has brightness 100, while 255, 0, 0 has
  // 76.5.
  d3_AmbientBrightness = 0.30f * d3_Ambient.x + 0.59f * d3_Ambient.y + 0.11f * d3_Ambient.z;
  // Comes last, so that the recalculation sees both the new colour and the new brightness.
  d3_Hook.d3_LightCalc(1);
  return 1;
}

int32_t light_calc(evt_Script*, const evt_Call& c) {
  d3_Hook.d3_LightCalc(evt_ArgInt(c, 0) & 0xFF);
  return 1;
}

int32_t set_light_set(evt_Script*, const evt_Call& c) {
  d3_SetLightSet(evt_ArgInt(c, 0), 1.0f, 1.0f, 1);
  return 1;
}

int32_t set_fog_set(evt_Script*, const evt_Call& c) {
  // The third argument is a percentage: 50 gives 0.5, 150 is held at 1 and a negative value at 0.
  const float f = std::clamp(float(evt_ArgInt(c, 2)) * 0.01f, 0.0f, 1.0f);
  d3_SetFogSet(evt_ArgInt(c, 0), evt_ArgInt(c, 1), f);
  return 1;
}

int32_t set_no_textures(evt_Script*, const evt_Call& c) {
  // Only the low byte counts, so 256 acts like 0 and leaves textures on.
  d3_NoTextures = (evt_ArgInt(c, 0) & 0xFF) != 0;
  return 1;
}

// ---- camera ----

// Flies the camera through the named objects; 1 started.
int32_t camera_along(const evt_Call& c, int32_t first, int32_t count, int32_t step) {
  // Copies that keep the pointers in list valid until the flight has been started. Name has no
  // default constructor, hence the six initialisers, and count must not exceed kFlightNames.
  Name names[kFlightNames] = {Name(""), Name(""), Name(""), Name(""), Name(""), Name("")};
  const char* list[kFlightNames];
  for (int32_t i = 0; i < count; ++i) {
    // Blank names are passed on as empty strings and keep their place, whereas object_flight drops
    // them.
    names[i] = Name(evt_ArgText(c, first + i));
    list[i] = names[i].text;
  }
  return d3_Hook.d3t_FlyCameraAlong(evt_ArgInt(c, 0) / step, list, count);
}

// Starts the flight between two names and returns; unlike the longer flights it does not make the
// script wait.
int32_t camera_flight(evt_Script* sc, const evt_Call& c) {
  if (!camera_along(c, 1, 2, kCameraStep)) error(sc, "CameraFlight(): Could not find one or few dummies");
  return 0;
}

int32_t camera_flight_enhanced(evt_Script* sc, const evt_Call& c) {
  if (evt_IsResumed()) return wait_flight(sc, camera_flight_enhanced);
  if (!camera_along(c, 1, kFlightNames, kCameraStep)) error(sc, "CameraFlight(): Could not find one or few dummies");
  return wait_flight(sc, camera_flight_enhanced);
}

// Uses the shorter step, so the same time makes more steps than in camera_flight_enhanced, and it
// reports no error if the flight does not start.
int32_t new_camera_flight(evt_Script* sc, const evt_Call& c) {
  if (!evt_IsResumed()) camera_along(c, 1, kFlightNames, kFlightStep);
  return wait_flight(sc, new_camera_flight);
}

int32_t zoom_on_object(evt_Script* sc, const evt_Call& c) {
  if (!evt_IsResumed()) {
    const Name name(evt_ArgText(c, 1));
    // An unknown name starts nothing and gives no message, but the wait below is still asked for.
    if (d3_Object* view = d3_FindObject(nullptr, kMaskViews, name.text, nullptr))
      d3_Hook.d3t_FlyCameraToView(view, evt_ArgInt(c, 0) / kCameraStep);
  }
  return wait_flight(sc, zoom_on_object);
}

int32_t set_camera_to_dummy(evt_Script* sc, const evt_Call& c) {
  const Name name(evt_ArgText(c, 0));
  d3_Object* dummy = d3_Hook.d3t_FindSceneObject(name.text, 0x02);
  d3_Object* camera = d3_CurrentCamera;
  if (!dummy) {
    errorf(sc, "SetCameraToDummy(): Could not find Cameradummy '%s'!", name.text);
    return 0;
  }
  if (!camera) return 0;
  d3_Vec3 pos, angles;
  // The world pose is copied once, so the camera does not follow the dummy if that moves later.
  d3_GetWorldPos(dummy, &dummy->pos, &pos);
  d3_GetWorldAngles(dummy, &angles);
  d3_SetObjectPos(camera, &pos);
  d3_SetObjectAngles(camera, &angles);
  return 0;
}

int32_t stop_camera_flight(evt_Script*, const evt_Call&) {
  d3_Hook.d3t_StopCameraFlight();
  return 0;
}

// ---- rain, blood and emitters ----

// A rain a script makes while a cutscene plays and has none is the cutscene's rain, drawn.
int32_t create_rain(evt_Script*, const evt_Call& c) {
  void* rain = d3_Hook.d3t_CreateRain(evt_ArgInt(c, 0));
  if (rain && cut_Current && !cut_Rain) cut_Rain = rain;
  return evt_MakeHandle(EVT_H_RAIN, rain);
}

int32_t delete_rain(evt_Script*, const evt_Call& c) {
  void* rain = nullptr;
  if (evt_LookupHandle(EVT_H_RAIN, evt_ArgInt(c, 0), &rain)) {
    // The cutscene's pointer and the handle are both dropped before the rain is freed, so neither
    // is left pointing at it.
    if (rain == cut_Rain) cut_Rain = nullptr;
    evt_ReleaseHandle(rain);
    d3_Hook.d3t_FreeRain(rain);
  }
  return 0;
}

// The blood systems' particles, kept here; the particle layer draws what the step gives it.
struct Blood {
  // Null marks a free entry. The behaviour callback gets only the system, so this pointer is what
  // leads it back to its particles.
  d3_ParticleSystem* system;
  ecmd_BloodParticle particles[ECMD_BLOOD_PARTICLES];
};
Blood g_blood[kBloodSystems];

Blood* blood_of(const d3_ParticleSystem* system) {
  for (Blood& b : g_blood)
    if (b.system && b.system == system) return &b;
  return nullptr;
}

// Moves all particles of the system and then hands position and alpha to the particle layer one by
// one. A system without an entry here gives false and is left alone.
bool blood_behaviour(d3_ParticleSystem* system, uint32_t tick) {
  Blood* b = blood_of(system);
  if (!b) return false;
  ecmd_BloodStep(b->particles, ECMD_BLOOD_PARTICLES, tick * EVT_TICK_MS, 0.0f);
  for (int32_t i = 0; i < ECMD_BLOOD_PARTICLES; ++i)
    d3_Hook.d3_par_SetParticle(system, i, &b->particles[i].pos, b->particles[i].alpha);
  return true;
}

int32_t create_particle(evt_Script*, const evt_Call& c) {
  d3_Object* obj = object_arg(c, 0);
  Blood* b = nullptr;
  // Searches all entries, so the last usable one is taken. With all 16 in use by valid systems b
  // stays null and nothing is created.
  for (Blood& e : g_blood)
    if (!e.system || !m_is_valid(e.system)) b = &e; // a system gone with its universe gives its entry back
  if (!obj || !b) return 0;
  // Cleared before the creation because a new system can get the address of the one that is gone.
  // If the creation fails, the entry simply stays free.
  b->system = nullptr;
  d3_ParticleSystem* system =
      d3_Hook.d3_par_Create(ECMD_BLOOD_PARTICLES, "blut", kBloodFlags, kBloodSize, obj, blood_behaviour);
  if (!system) return 0;
  b->system = system;
  // Must be the same clock that blood_behaviour passes to the step, since a particle's age is the
  // difference of the two.
  ecmd_BloodInit(b->particles, ECMD_BLOOD_PARTICLES, tb_Ticks.load() * EVT_TICK_MS);
  evt_MakeHandle(EVT_H_PARTICLES, system);
  return 0;
}

// Serves blood systems and emitters alike. The entry and the handle are given up before the system
// itself, so nothing here still refers to it afterwards.
void dispose(d3_ParticleSystem* system) {
  if (Blood* b = blood_of(system)) b->system = nullptr;
  evt_ReleaseHandle(system);
  d3_Hook.d3_par_Dispose(system);
}

int32_t kill_particle(evt_Script* sc, const evt_Call& c) {
  if (d3_ParticleSystem* system = system_arg(c, 0))
    dispose(system);
  else
    error(sc, "ecmd_KillParticle: invalid handle...");
  return 0;
}

int32_t create_emitter(evt_Script* sc, const evt_Call& c) {
  const int32_t count = evt_ArgInt(c, 2);
  void* parent_record = nullptr;
  const bool parent_ok = evt_LookupHandle(EVT_H_OBJECT, evt_ArgInt(c, 1), &parent_record);
  // Handle 0 is allowed and means no parent object, while any other handle must be live. The count
  // has to lie between 1 and 65536.
  if (count < 1 || count > kMaxParticles || (evt_ArgInt(c, 1) != 0 && !parent_ok)) {
    error(sc, "CreateEmitter: invalid handle...");
    return 0;
  }
  ecmd_EmitterParams p;
  ecmd_ResetEmitterParams(&p, uint8_t(evt_ArgInt(c, 0)));
  // Argument 5 supplies the low byte, and an odd argument 6 adds 0x10000: 5 and 1 give 0x30005.
  const uint32_t flags = 0x20000u | ((evt_ArgInt(c, 6) & 1) ? 0x10000u : 0u) | uint32_t(evt_ArgInt(c, 5) & 0xFF);
  const Name texture(evt_ArgText(c, 4));
  const d3_Vec3 offset = {};
  // The parameter block is cast, not converted, so ecmd_EmitterParams must keep the layout of
  // d3_par_EmitterParams. The same holds for the cast back in params_arg.
  d3_ParticleSystem* system = d3_Hook.d3_par_CreateAtObject(static_cast<d3_Object*>(parent_record), &offset, count,
                                                            texture.text, flags, float(evt_ArgInt(c, 3)),
                                                            reinterpret_cast<const d3_par_EmitterParams*>(&p));
  return evt_MakeHandle(EVT_H_PARTICLES, system);
}

// Blood systems and emitters share one kind of handle, so this command and kill_particle differ
// only in the message.
int32_t kill_emitter(evt_Script* sc, const evt_Call& c) {
  if (d3_ParticleSystem* system = system_arg(c, 0))
    dispose(system);
  else
    error(sc, "KillEmitter: invalid handle...");
  return 0;
}

// The live block of the emitter argument, or null with the command's message.
ecmd_EmitterParams* params_arg(evt_Script* sc, const evt_Call& c, const char* message) {
  // A stale handle and a system without a parameter block end in the same message. What is
  // returned belongs to the system, so a setter's write needs no further call to store it.
  d3_ParticleSystem* system = system_arg(c, 0);
  d3_par_EmitterParams* p = system ? d3_Hook.d3_par_GetParams(system) : nullptr;
  if (!p) error(sc, message);
  return reinterpret_cast<ecmd_EmitterParams*>(p);
}

int32_t arg(const evt_Call& c, int i) { return evt_ArgInt(c, i); }
// Lets integer arguments carry fractions: 150 with a factor of 0.01 is 1.5.
float scaled(const evt_Call& c, int i, float f) { return float(evt_ArgInt(c, i)) * f; }
void put_bit(uint8_t* byte, uint8_t bit, bool on) { *byte = uint8_t(on ? *byte | bit : *byte & ~bit); }

// Opens a command whose body runs only with a valid p; END_EMITTER closes the block and returns 0,
// so the two must be used as a pair. The name has to be a string literal because the message text
// is joined to it.
#define EMITTER(fn, name) \
  int32_t fn(evt_Script* sc, const evt_Call& c) { \
    ecmd_EmitterParams* p = params_arg(sc, c, name ": invalid handle..."); \
    if (p) {
#define END_EMITTER \
  } \
  return 0; \
  }

// Argument 0 is the handle, so the values of each setter start at 1. Amplitudes come in
// hundredths.
EMITTER(set_amplitude, "SetEmitterAmplitude")
  for (int i = 0; i < 3; ++i) p->amplitude[i] = scaled(c, 1 + i, 0.01f);
  p->size_amplitude = scaled(c, 4, 0.01f);
  p->intensity_amplitude = scaled(c, 5, 0.01f);
END_EMITTER

EMITTER(set_phase_speed, "SetEmitterPhasespeed")
  for (int i = 0; i < 4; ++i) p->phase_speed[i] = scaled(c, 1 + i, 0.01f);
  p->intensity_phase_speed = scaled(c, 5, 0.01f);
END_EMITTER

EMITTER(set_direction, "SetEmitterDirection")
  for (int i = 0; i < 3; ++i) p->direction[i] = scaled(c, 1 + i, 0.01f);
END_EMITTER

EMITTER(set_size, "SetEmitterSize")
  for (int i = 0; i < 3; ++i) p->size[i] = scaled(c, 1 + i, 1.0f);
END_EMITTER

EMITTER(set_velocity, "SetEmitterVelocity")
  for (int i = 0; i < 3; ++i) p->velocity[i] = scaled(c, 1 + i, 0.01f);
END_EMITTER

EMITTER(set_acceleration, "SetEmitterAcceleration")
  for (int i = 0; i < 3; ++i) p->acceleration[i] = scaled(c, 1 + i, 0.001f);
END_EMITTER

EMITTER(set_rnd_velocity, "SetEmitterRndVelocity")
  for (int i = 0; i < 3; ++i) p->rnd_velocity[i] = scaled(c, 1 + i, 0.01f);
END_EMITTER

EMITTER(set_plane, "SetEmitterPlane")
  for (int i = 0; i < 3; ++i) p->plane[i] = scaled(c, 1 + i, 0.01f);
  // The distance is in whole units, although the three plane values before it are in hundredths.
  p->plane_distance = scaled(c, 4, 1.0f);
END_EMITTER

EMITTER(set_time_and_alpha, "SetEmitterTimeAndAlpha")
  for (int i = 0; i < 3; ++i) p->times[i] = arg(c, 1 + i);
  p->alpha = scaled(c, 4, 1.0f);
END_EMITTER

EMITTER(set_colour, "SetEmitterColor")
  p->colour[0] = uint8_t(arg(c, 3));
  p->colour[1] = uint8_t(arg(c, 2));
  p->colour[2] = uint8_t(arg(c, 1));
  p->colour[3] = uint8_t(arg(c, 4));
END_EMITTER

EMITTER(set_flags, "SetEmitterFlags")
  p->max_trigger = scaled(c, 1, 0.01f);
  // Rewrites the whole byte: a mode in the low five bits, then three switches. Arguments 3, 1, 0,
  // 1 give 0x03 + 0x20 + 0x80 = 0xA3. The single setters below change just their own part of it.
  p->flags = uint8_t((arg(c, 2) & 0x1F) | ((arg(c, 3) & 1) << 5) | ((arg(c, 4) & 1) << 6) | ((arg(c, 5) & 1) << 7));
  // Touches only bit 0 of control, so a trigger already set in bit 1 stays.
  put_bit(&p->control, 0x01, arg(c, 6) & 1);
END_EMITTER

EMITTER(set_init_fill, "SetEmitterInitFill")
  put_bit(&p->flags, 0x20, arg(c, 1) & 1);
END_EMITTER

EMITTER(set_rebirth_fill, "SetEmitterRebirthFill")
  put_bit(&p->flags, 0x40, arg(c, 1) & 1);
END_EMITTER

EMITTER(set_texture_mode, "SetEmitterTextureMode")
  p->flags = uint8_t((p->flags & ~0x1F) | (arg(c, 1) & 0x1F));
END_EMITTER

EMITTER(set_is_trigger, "SetEmitterIsTrigger")
  put_bit(&p->flags, 0x80, arg(c, 1) != 0);
END_EMITTER

EMITTER(set_trigger_once, "SetEmitterTriggerOnce")
  put_bit(&p->control, 0x01, arg(c, 1) & 1);
END_EMITTER

EMITTER(set_max_trigger, "SetEmitterMaxTrigger")
  p->max_trigger = scaled(c, 1, 1.0f);
END_EMITTER

EMITTER(trigger_emitter, "TriggerEmitter")
  p->control |= 0x02;
END_EMITTER

#undef EMITTER
#undef END_EMITTER

int32_t set_particle_pos(evt_Script* sc, const evt_Call& c) {
  d3_ParticleSystem* system = system_arg(c, 0);
  if (!system) {
    error(sc, "SetParticlePos: invalid handle...");
    return 0;
  }
  // Whole units, and valid for any particle system handle, since blood and emitters share the
  // kind.
  const d3_Vec3 pos = {scaled(c, 1, 1.0f), scaled(c, 2, 1.0f), scaled(c, 3, 1.0f)};
  d3_Hook.d3_par_SetPosition(system, &pos);
  return 0;
}

// Gives 0 to 1 for draws from 0 to 32767.
float blood_r() { return float(rnd_LocalRand()) / 32767.0f; }

void blood_velocity(ecmd_BloodParticle& p) {
  const float x = 0.2f * blood_r() - 0.1f;
  const float y = -0.1f - 0.2f * blood_r();
  p.vel = {x, y, -0.5f - y};
}

// Fades with height: 100 gives 130, 60 gives 70, and from about 13 downwards the result is 0. The
// clamp comes before the narrowing, so great heights stay at 255 instead of wrapping.
uint8_t blood_alpha(float y) { return uint8_t(std::clamp(int32_t(y * 1.5f - 20.0f), 0, 255)); }

} // namespace

void ecmd_ResetEmitterParams(ecmd_EmitterParams* p, uint8_t type) {
  *p = ecmd_EmitterParams{};
  p->type = type;
  p->size[0] = 10.0f;
  p->size[1] = 50.0f;
  p->size[2] = 30.0f;
  p->direction[1] = 1.0f;
  p->max_trigger = 1.0f;
  p->alpha = 255.0f;
  p->times[0] = 20;
  p->times[1] = 160;
  p->times[2] = 180;
  p->colour[0] = p->colour[1] = p->colour[2] = 255;
  p->colour[3] = 0;
  // The same bit that set_init_fill switches, so it is on until a script turns it off.
  p->flags = 0x20;
}

void ecmd_BloodInit(ecmd_BloodParticle* p, int32_t n, uint32_t now) {
  for (int32_t i = 0; i < n; ++i) {
    p[i] = ecmd_BloodParticle{};
    // Stacks the particles in a column 0.16 apart: number 100 starts at 16 and has alpha 4. The
    // lowest one drops below 0 in its first step and is reborn at the top.
    p[i].pos = p[i].prev = {0.0f, 0.16f * float(i), 0.0f};
    blood_velocity(p[i]);
    p[i].start = now;
    p[i].alpha = blood_alpha(p[i].pos.y);
  }
}

void ecmd_BloodStep(ecmd_BloodParticle* p, int32_t n, uint32_t now, float initial_life) {
  for (int32_t i = 0; i < n; ++i) {
    ecmd_BloodParticle& q = p[i];
    // The unsigned difference stays right when the millisecond counter wraps between start and
    // now.
    const float age = float(now - q.start) * 0.001f;
    // Moves by the velocity of the step before; the change below counts from the next step on. The
    // velocity is a distance per step, not per second.
    q.pos = {q.prev.x + q.vel.x, q.prev.y + q.vel.y, q.prev.z + q.vel.z};
    q.life += 2.0f * age;
    // The whole age is subtracted each time, so the fall quickens more and more: with steps of 50
    // ms, y loses 0.05, then 0.10, then 0.15.
    q.vel.y -= age;
    if (q.pos.y < 0.0f) {
      // A particle that fell below 0 starts again at height 100 with alpha 130, a new velocity and
      // its age counted from now. Its sideways drift is dropped.
      q.pos = {0.0f, 100.0f, 0.0f};
      blood_velocity(q);
      q.start = now;
      q.life = initial_life;
    }
    // Has to follow the rebirth, so that the next step starts from the new place and not from
    // below 0.
    q.prev = q.pos;
    q.alpha = blood_alpha(q.pos.y);
  }
}

void ecmd_RegisterObjects() {
  // The codes used in parameter lists must not be 0, because the count below stops at the first 0.
  constexpr uint8_t I = EVT_T_INT, S = EVT_T_STRING, F = EVT_T_FLOAT, V = EVT_T_VOID;
  struct Entry {
    const char* name;
    evt_CommandFn fn;
    uint8_t ret;
    // Places not filled in the table are 0 and so end the list.
    uint8_t types[EVT_CMD_PARAMS];
  };
  // Parameter lists end at the first 0.
  static const Entry entries[] = {
      {"GetObjectHandle", get_object, I, {S}},
      {"GetSubObjectHandle", get_sub_object, I, {I, S}},
      {"GetRndObjectHandle", get_rnd_object, I, {S}},
      {"GetRndSubObjectHandle", get_rnd_sub_object, I, {I, S}},
      {"CreateObject", create_object, I, {F, F, F, S}},
      {"CreateObjectAtDummy", create_object_at_dummy, I, {S, I}},
      {"CreateObjectGroupAtDummy", create_group_at_dummy, I, {S, I}},
      {"KillObject", kill_object, V, {I}},
      {"RenameObject", rename_object, I, {I, S}},
      {"ReplaceObject", replace_object, I, {I, S}},
      {"LoadScene", load_scene, V, {S}},
      {"SetBlocked", set_blocked, I, {I, I}},
      {"SetTransient", set_transient, I, {I, I}},
      {"SetPos", set_pos, V, {I, F, F, F}},
      {"SetAngle", set_angle, V, {I, F, F, F}},
      {"MoveObject", move_object, V, {I, I, I, I, I}},
      {"RotateObject", rotate_object, V, {I, I, I, I, I}},
      {"MoveObjectRelative", move_object_relative, V, {I, I, I, I, I}},
      {"RotateObjectRelative", rotate_object_relative, V, {I, I, I, I, I}},
      {"ObjectFlight", object_flight, V, {I, I, S, S, S, S, S}},
      {"AttachAnim", attach_anim, I, {I, S, I}},
      {"AttachAnimLooped", attach_anim_looped, I, {I, S, I}},
      {"PreloadAnim", preload_anim, I, {I, S}},
      {"AttachAnimLoopedToAll", attach_to_all, I, {S, S, I, I}},
      {"DetachAnimFromAll", detach_from_all, V, {S}},
      {"SelectAllTextureSets", select_texture_sets, I, {S, I}},
      {"SetAmbiente", set_ambient, V, {I, I, I}},
      {"LightCalc", light_calc, V, {I}},
      {"SetLightSet", set_light_set, V, {I}},
      {"SetFogSet", set_fog_set, V, {I, I, I}},
      {"SetNoTextures", set_no_textures, V, {I}},
      {"CameraFlight", camera_flight, V, {I, S, S}},
      {"CameraFlightEnhanced", camera_flight_enhanced, V, {I, S, S, S, S, S, S}},
      {"NewCameraFlight", new_camera_flight, V, {I, S, S, S, S, S, S}},
      {"ZoomOnObject", zoom_on_object, V, {I, S}},
      {"SetCameraToDummy", set_camera_to_dummy, V, {S}},
      {"StopCameraFlight", stop_camera_flight, V, {}},
      {"CreateRain", create_rain, I, {I}},
      {"DeleteRain", delete_rain, I, {I}},
      {"CreateParticle", create_particle, V, {I}},
      {"KillParticle", kill_particle, V, {I}},
      {"CreateEmitter", create_emitter, I, {I, I, I, I, S, I, I}},
      {"KillEmitter", kill_emitter, I, {I}},
      {"SetEmitterAmplitude", set_amplitude, I, {I, I, I, I, I, I}},
      {"SetEmitterPhasespeed", set_phase_speed, I, {I, I, I, I, I, I}},
      {"SetEmitterDirection", set_direction, I, {I, I, I, I}},
      {"SetEmitterSize", set_size, I, {I, I, I, I}},
      {"SetEmitterVelocity", set_velocity, I, {I, I, I, I}},
      {"SetEmitterAcceleration", set_acceleration, I, {I, I, I, I}},
      {"SetEmitterRndVelocity", set_rnd_velocity, I, {I, I, I, I}},
      {"SetEmitterPlane", set_plane, I, {I, I, I, I, I}},
      {"SetEmitterTimeAndAlpha", set_time_and_alpha, I, {I, I, I, I, I}},
      {"SetEmitterColor", set_colour, I, {I, I, I, I, I}},
      {"SetEmitterFlags", set_flags, I, {I, I, I, I, I, I, I}},
      {"SetEmitterInitFill", set_init_fill, I, {I, I}},
      {"SetEmitterRebirthFill", set_rebirth_fill, I, {I, I}},
      {"SetEmitterTextureMode", set_texture_mode, I, {I, I}},
      {"SetEmitterIsTrigger", set_is_trigger, I, {I, I}},
      {"SetEmitterTriggerOnce", set_trigger_once, I, {I, I}},
      {"SetEmitterMaxTrigger", set_max_trigger, I, {I, I}},
      {"TriggerEmitter", trigger_emitter, I, {I}},
      {"SetParticlePos", set_particle_pos, I, {I, I, I, I}},
  };
  // Fails the build when an entry is added or dropped without adjusting the number.
  static_assert(std::size(entries) == 62);
  for (const Entry& e : entries) {
    int32_t n = 0;
    while (n < EVT_CMD_PARAMS && e.types[n]) ++n;
    // Hands over the counted parameters: GetSubObjectHandle has 2 and StopCameraFlight 0. The
    // bound on n comes before the read, so a completely filled list is not read past its end. The
    // table is static, so its names and type lists outlive this call.
    evt_ImportCommand(e.name, e.fn, e.ret, n, e.types);
  }
  // Marks all blood entries free; it only forgets the systems and does not dispose of them.
  for (Blood& b : g_blood) b.system = nullptr;
}
