// The figure script commands: scripts make, walk, animate and query the figures of the
// current scene. Queueing commands return at once; in single-step mode the script waits
// until the figure's queue is empty. Figures and objects reach scripts as handles; a missing
// one is recorded with the command's own message and the script goes on.
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/sb.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"
#include "scripts/evt_room.h"

// Turns script calls into work for the figure engine: arguments are resolved from handles to
// records, the engine is driven through its hook table, and new records go back as handles.
// Queueing commands share first_call and wait_in_single_step, which let a command be called again
// until its figure is idle. Commands tied to an animation frame also leave a record keyed by the
// queued action, which the frame hook later consumes. ecmd_RegisterCharacters must run first, as
// it clears those records, restores this step sample and publishes the command table.
char ecmd_StepSample[EVT_TEXT] = "normal_s";

namespace {

// The cast relies on the handle kind asked for here: a handle that does not resolve as a figure
// gives null, and each caller decides whether that is an error.
ch_Character* figure_arg(evt_Script* sc, const evt_Call& c, int i) {
  void* record = nullptr;
  if (!evt_ResolveHandle(sc, EVT_H_FIGURE, evt_ArgInt(c, i), &record)) return nullptr;
  return static_cast<ch_Character*>(record);
}

d3_Object* object_arg(evt_Script* sc, const evt_Call& c, int i) {
  void* record = nullptr;
  if (!evt_ResolveHandle(sc, EVT_H_OBJECT, evt_ArgInt(c, i), &record)) return nullptr;
  return static_cast<d3_Object*>(record);
}

void fail(evt_Script* sc, const char* text) { evt_Error(sc, nullptr, text); }

// The common rule of the queueing commands: a resumed call waits on while the figure is busy;
// a first call waits in single-step mode. True when the caller is to queue.
bool first_call(evt_Script* sc, const evt_Call& c, evt_CommandFn self) {
  // Only a fresh call may queue. If a resumed one did, every check for an idle figure would add
  // the action again.
  if (!evt_IsResumed()) return true;
  ch_Character* f = figure_arg(sc, c, 0);
  // A figure that has vanished meanwhile ends the wait, so the script is not stuck on a queue that
  // no longer exists.
  if (f && f->queue) sc->wait = self;
  return false;
}
void wait_in_single_step(evt_Script* sc, evt_CommandFn self) {
  // Naming the command itself as the wait function brings the script back into it as a resumed
  // call, which first_call then answers.
  if (sc->step_mode == 1) sc->wait = self;
}

int32_t scene() { return d3_CurrentUniverse; }

// The low-poly bit (0x200 of the figure's flag word: bit 1 of its second byte).
constexpr uint8_t kLowPoly = 0x02;

int32_t create_character(evt_Script* sc, const evt_Call& c) {
  const d3_Vec3 pos = {evt_ArgFloat(c, 1), evt_ArgFloat(c, 2), evt_ArgFloat(c, 3)};
  ch_Character* f = d3_Hook.ch_CreateWithMesh(evt_ArgText(c, 0), &pos);
  if (!f) {
    fail(sc, "CreateCharacter(): Could not load character");
    return 0;
  }
  return evt_MakeHandle(EVT_H_FIGURE, f);
}

int32_t kill_character(evt_Script* sc, const evt_Call& c) {
  if (ch_Character* f = figure_arg(sc, c, 0)) {
    // The handle is withdrawn while the record still exists; afterwards no script can reach the
    // deleted figure through it.
    evt_ReleaseHandle(f);
    d3_Hook.ch_Delete(f);
  }
  return 0;
}

// Each template instance passes itself on as the wait function, so a resumed call returns to the
// same variant with or without the turn.
template <bool Turn>
int32_t walk_to_dummy(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, walk_to_dummy<Turn>)) return 0;
  // A handle of 0 is what the creating and finding commands return on failure, so it is reported
  // here. A handle that was once good but whose record is gone passes this test and is dropped
  // quietly below.
  if (evt_ArgInt(c, 0) == 0 || evt_ArgInt(c, 1) == 0) {
    fail(sc, Turn ? "WalkToDummyRotate(): invalid character or dummy" : "WalkToDummy(): invalid character or dummy");
    return 0;
  }
  ch_Character* f = figure_arg(sc, c, 0);
  d3_Object* dummy = object_arg(sc, c, 1);
  if (!f || !dummy || !m_is_valid(f) || !m_is_valid(dummy)) return 0; // gone: nothing happens
  if (Turn) d3_Hook.ch_WalkToObjectAndTurn(f, dummy, scene());
  else d3_Hook.ch_WalkToObject(f, dummy, scene());
  wait_in_single_step(sc, walk_to_dummy<Turn>);
  return 0;
}

int32_t play_animation(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, play_animation)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "PlayCharacterAni(): invalid character or dummy");
    return 1;
  }
  d3_Hook.ch_AddPlayAnim(f, evt_ArgText(c, 1), evt_ArgInt(c, 2));
  wait_in_single_step(sc, play_animation);
  return 0;
}

int32_t get_character_handle(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = d3_Hook.ch_FindByName(evt_ArgText(c, 0));
  if (!f) {
    // The fixed part of the message needs 45 bytes with its terminator, so 48 extra bytes leave
    // room for a name that fills EVT_TEXT.
    char text[EVT_TEXT + 48];
    snprintf(text, sizeof text, "GetCharacterHandle(): character '%s' not found", evt_ArgText(c, 0));
    fail(sc, text);
    return 0;
  }
  return evt_MakeHandle(EVT_H_FIGURE, f);
}

int32_t give_object(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) return 0;
  // Slot 2 is the right hand, the same number attach_object uses for d3_RightHand.
  d3_Hook.ch_AttachItem(f, 2, evt_ArgText(c, 1));
  return 1;
}

// The camera presets by name, -1 for any other text.
int32_t preset(const char* name) {
  // The position in this list is the preset number handed to the engine, so the order must not
  // change. The comparison is case-sensitive.
  static const char* const kNames[] = {"CLOSEUP", "LEFT_SHOULDER", "RIGHT_SHOULDER", "EGO"};
  for (int32_t i = 0; i < 4; ++i)
    if (std::strcmp(name, kNames[i]) == 0) return i;
  return -1;
}

int32_t set_character_camera(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "SetCharacterCamera(): Invalid character");
    return 0;
  }
  const int32_t n = preset(evt_ArgText(c, 1));
  // An unknown preset name leaves the camera as it is and is not reported.
  if (n >= 0) d3_Hook.ch_SetCameraPreset(f, n);
  return 0;
}

int32_t move_character_camera(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "MoveCharacterCamera(): Invalid character");
    return 0;
  }
  const int32_t n = preset(evt_ArgText(c, 1));
  if (n >= 0) d3_Hook.ch_FlyCameraToPreset(f, n, evt_ArgInt(c, 2));
  return 0;
}

int32_t preload_animation(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "PreloadAnimation(): Invalid character");
    return 0;
  }
  const char* names[4] = {evt_ArgText(c, 1), evt_ArgText(c, 2), evt_ArgText(c, 3), evt_ArgText(c, 4)};
  d3_Hook.ch_PreloadAnims(f, 4, names);
  return 0;
}

// Accepted without effect, so scripts that call the command still find it.
int32_t preload_sit_mesh(evt_Script*, const evt_Call&) { return 0; }

int32_t character_idle(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "CharacterIdle(): Invalid character");
    return 0;
  }
  // Idle means an empty queue: an action that is still finishing keeps the figure busy.
  return f->queue ? 0 : 1;
}

int32_t stop_character(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) fail(sc, "StopCharacter(): Invalid character");
  else d3_Hook.ch_AbortActions(f);
  return 0;
}

int32_t get_up(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, get_up)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "GetUp(): Invalid character");
    return 1;
  }
  // A figure that is not seated gets no action. In single-step mode the wait is still set, and it
  // ends on the first resumed call if nothing else is queued.
  if (f->flags & CH_F_SEATED) d3_Hook.ch_AddStandUp(f);
  wait_in_single_step(sc, get_up);
  return 0;
}

int32_t character_count(evt_Script*, const evt_Call&) { return d3_Hook.ch_CountCharacters(d3_CurrentUniverse, 1); }

int32_t character_sitting(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "CharacterSitting(): invalid character");
    return 0;
  }
  return (f->flags & CH_F_SEATED) ? 1 : 0;
}

int32_t set_step_sample(evt_Script*, const evt_Call& c) {
  // The name is copied because the script's argument text belongs to the call; a name too long for
  // the buffer is cut.
  snprintf(ecmd_StepSample, sizeof ecmd_StepSample, "%s", evt_ArgText(c, 0));
  return 1;
}

int32_t attach_object(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) return 0;
  const char* bone = evt_ArgText(c, 1);
  // Any other bone name ends up as slot 0 and still goes to the engine.
  const int32_t slot = std::strcmp(bone, "d3_LeftHand") == 0    ? 1
                       : std::strcmp(bone, "d3_RightHand") == 0 ? 2
                       : std::strcmp(bone, "d3_Head") == 0      ? 3
                                                                : 0;
  const char* stock = evt_ArgText(c, 2);
  // An empty third argument reaches the engine as null instead of as an empty item name.
  d3_Hook.ch_AttachItem(f, slot, stock[0] ? stock : nullptr);
  return 1;
}

// The first figure of this universe and room standing within the distance of the dummy on
// each axis.
ch_Character* blocking(d3_Object* dummy, float distance) {
  d3_Vec3 at{};
  d3_GetWorldPos(dummy, &dummy->pos, &at);
  for (ch_Character* f : ch_Characters) {
    if (!f || f->slot < 0 || !f->object) continue;
    // Figures of other scenes or rooms can have coordinates close to the dummy without standing
    // anywhere near it, so they are left out.
    if (f->universe != d3_CurrentUniversePtr || f->room_id != evt_CurrentRoom) continue;
    d3_Vec3 p{};
    d3_GetWorldPos(f->object, &f->object->pos, &p);
    if (d3_IsNear(&p, &at, distance)) return f;
    const ch_Action* head = f->queue;
    // A figure already walking towards the dummy blocks it as well, or two figures could be sent
    // to the same spot. Only the action at the head of the queue counts, and only once its phase
    // is above 0.
    if (head && head->code == CH_ACTION_WALK && head->phase > 0) {
      // The walk target lies in the action's raw area as three consecutive 4-byte floats: x, y and
      // z.
      const d3_Vec3 goal{ch_GetAreaFloat(head, CH_AREA_WALK_TARGET), ch_GetAreaFloat(head, CH_AREA_WALK_TARGET + 4),
                         ch_GetAreaFloat(head, CH_AREA_WALK_TARGET + 8)};
      if (d3_IsNear(&goal, &at, distance)) return f;
    }
  }
  return nullptr;
}

int32_t dummy_blocked(evt_Script* sc, const evt_Call& c) {
  d3_Object* dummy = object_arg(sc, c, 0);
  if (!dummy) {
    fail(sc, "DummyBlocked(): invalid dummy");
    return 0;
  }
  return evt_MakeHandle(EVT_H_FIGURE, blocking(dummy, float(evt_ArgInt(c, 1))));
}

template <bool Turn>
int32_t walk_verified(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, walk_verified<Turn>)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  d3_Object* dummy = object_arg(sc, c, 1);
  if (!f || !dummy) {
    fail(sc, Turn ? "WalkToDummyRotateVerified(): invalid character or dummy"
                  : "WalkToDummyVerified(): invalid character or dummy");
    return 0;
  }
  // The place is tested once, when the walk is queued. A figure that steps there later does not
  // stop this walk.
  if (blocking(dummy, float(evt_ArgInt(c, 2)))) {
    fail(sc, Turn ? "WalkToDummyRotateVerified(): dummy blocked" : "WalkToDummyVerified(): dummy blocked");
    return 0;
  }
  if (Turn) d3_Hook.ch_WalkToObjectAndTurn(f, dummy, scene());
  else d3_Hook.ch_WalkToObject(f, dummy, scene());
  wait_in_single_step(sc, walk_verified<Turn>);
  return 0;
}

int32_t set_low_poly(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "SetLowPoly(): invalid character or dummy");
    return 1;
  }
  // Only this one bit changes: flag byte 0x05 becomes 0x07 when set and goes back to 0x05 when
  // cleared.
  if (evt_ArgInt(c, 1)) f->flags2 |= kLowPoly;
  else f->flags2 &= uint8_t(~kLowPoly);
  return 1;
}

// The scripts and samples that actions start at a frame, kept by action until the frame comes.
constexpr int kScriptName = 95;
constexpr int32_t kAnimCode = '.'; // the animation action
constexpr int32_t kTakeCode = '1'; // taking an item
constexpr int32_t kTurnCode = 7;   // a turn by whole degrees
constexpr int32_t kSampleVolume = 127;
constexpr float kSampleRange = 1000.0f;
// One pending frame event. The action pointer serves only as the key and is not followed from
// here; null marks a record that is unused or has already fired.
struct FrameScript {
  const ch_Action* action = nullptr;
  char script[kScriptName + 1] = {}; // or the sample's name
  int32_t room = -1;
  int32_t value = 0;
  bool with_value = false;
};
// Used as a ring of 64. A record that has not fired by the time 64 newer ones have been made is
// overwritten, and its script or sample then does not start.
FrameScript g_frame_scripts[64];
int g_next_frame_script = 0;

// The record of the action (a new one when it has none yet).
FrameScript& frame_entry(const ch_Action* a) {
  // A record found again is returned uncleared, so the caller must set every field its hook reads:
  // remember_script writes them all, while the sound command writes the name, the only one
  // run_frame_sound uses.
  for (FrameScript& x : g_frame_scripts)
    if (x.action == a) return x;
  FrameScript& e = g_frame_scripts[g_next_frame_script];
  g_next_frame_script = (g_next_frame_script + 1) % 64;
  // The slot may still hold an older event, so its room and value are wiped before the new key
  // goes in.
  e = FrameScript{};
  e.action = a;
  return e;
}

void remember_script(const ch_Action* a, const char* script, bool with_value, int32_t value) {
  FrameScript& e = frame_entry(a);
  snprintf(e.script, sizeof e.script, "%s", script);
  // The room is noted when the action is queued, because another room may be current by the time
  // the frame arrives.
  e.room = evt_CurrentRoom;
  e.value = with_value ? value : 0;
  e.with_value = with_value;
}

// The sample, searched in every bank, sounds once at the figure.
void run_frame_sound(ch_Action* a) {
  for (FrameScript& e : g_frame_scripts) {
    if (e.action != a) continue;
    // Unlinked before anything else, so the event fires once even if the action repeats and the
    // hook is called again. The name stays readable in the record.
    e.action = nullptr;
    tp_sb_voice* voice = sb_GetSampleHandle(nullptr, e.script);
    // The sound needs a position, so it is dropped when the figure has lost its object, and
    // likewise when no bank holds the sample.
    if (voice && a->figure && a->figure->object)
      d3_Hook.d3snd_PlayAt(voice, a->figure->object, kSampleVolume, kSampleRange);
    return;
  }
}

void run_frame_script(ch_Action* a) {
  for (FrameScript& e : g_frame_scripts) {
    if (e.action != a) continue;
    // Cleared before the script is loaded, so a missing file also uses up the event and is not
    // tried again.
    e.action = nullptr;
    if (evt_Script* s = evt_LoadScriptFile(e.script)) {
      // Set between loading and starting, so the script runs in the room where its animation was
      // queued from its first command on.
      s->room = e.room;
      if (e.with_value) {
        // Arguments are passed as an array of pointer-sized values, so the 32-bit number is
        // widened into a local first.
        const intptr_t arg = e.value;
        evt_RunScriptArgs(s, 1, &arg);
      } else {
        evt_RunScript(s);
      }
    }
    return;
  }
}

// An animation action ('.', played times times) that starts the script at the frame.
template <bool WithValue>
int32_t play_animation_script(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, play_animation_script<WithValue>)) return 0;
  const char* script = evt_ArgText(c, 4);
  // The longest name accepted has 94 characters. It is checked before anything is queued, so a
  // refused call leaves the figure's queue untouched.
  if (std::strlen(script) > size_t(kScriptName - 1)) {
    if (WithValue) err_Message("PlayCharacterAniScriptInt(): script name too long");
    else fail(sc, "PlayCharacterAniScript(): script name too long");
    return 1;
  }
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, WithValue ? "PlayCharacterAniScriptInt(): invalid character"
                       : "PlayCharacterAniScript(): invalid character");
    return 1;
  }
  // Scripts give the repeat count before the frame, but the engine call takes the frame first, so
  // arguments 2 and 3 change places.
  ch_Action* a = d3_Hook.ch_AddActionAnim(f, run_frame_script, evt_ArgInt(c, 3), kAnimCode, evt_ArgInt(c, 2));
  // The record can only be made now, because the new action's address is its key. When no action
  // could be added, nothing is remembered.
  if (a) {
    // The animation name is written straight into the action's raw area and must fit the fixed
    // field there, so a longer one is cut.
    snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", evt_ArgText(c, 1));
    ch_PutAreaFloat(a, CH_AREA_ROOM, 1.0f);
    remember_script(a, script, WithValue, WithValue ? evt_ArgInt(c, 5) : 0);
  }
  wait_in_single_step(sc, play_animation_script<WithValue>);
  return 0;
}

// An animation action that plays the sample at the frame.
int32_t play_animation_sound(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, play_animation_sound)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "PlayCharacterAniSound(): invalid character");
    return 1;
  }
  ch_Action* a = d3_Hook.ch_AddActionAnim(f, run_frame_sound, evt_ArgInt(c, 3), kAnimCode, evt_ArgInt(c, 2));
  if (a) {
    snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", evt_ArgText(c, 1));
    ch_PutAreaFloat(a, CH_AREA_ROOM, 1.0f);
    // The script field of the record holds the sample name here. This action's hook is
    // run_frame_sound, which reads it that way.
    FrameScript& e = frame_entry(a);
    snprintf(e.script, sizeof e.script, "%s", evt_ArgText(c, 4));
  }
  wait_in_single_step(sc, play_animation_sound);
  return 0;
}

// The dummy's world position, and the y angle that turns (0, 0, 1) to its facing.
d3_Vec3 world_of(d3_Object* o) {
  // An object's own position is relative to its parent, so it is converted before it is used to
  // place or turn a figure.
  d3_Vec3 at{};
  d3_GetWorldPos(o, &o->pos, &at);
  return at;
}
void face_like(d3_Object* body, d3_Object* dummy) {
  if (!body) return;
  const d3_Vec3 ahead{0.0f, 0.0f, 1.0f};
  d3_Vec3 dir{};
  d3_ObjectDirToWorld(dummy, &ahead, &dir);
  // Only the y angle is taken over and the other two become 0, so a tilted dummy still leaves the
  // figure upright.
  const d3_Vec3 angles{0.0f, d3_CalcYAngle(&ahead, &dir), 0.0f};
  d3_SetObjectAngles(body, &angles);
}

int32_t create_character_at_dummy(evt_Script* sc, const evt_Call& c) {
  d3_Object* dummy = object_arg(sc, c, 1);
  if (!dummy) {
    fail(sc, "CreateCharacterAtDummy(): invalid dummy");
    return 0;
  }
  // Read from the dummy before the figure is made, so the figure is created in its final place and
  // needs no later move.
  const d3_Vec3 pos = world_of(dummy);
  ch_Character* f = d3_Hook.ch_CreateWithMesh(evt_ArgText(c, 0), &pos);
  if (!f) {
    fail(sc, "CreateCharacterAtDummy(): Could not load character");
    return 0;
  }
  // Both the figure and its object take the name the script chose, which is the figure name
  // GetCharacterHandle can then search for.
  snprintf(f->name, sizeof f->name, "%s", evt_ArgText(c, 2));
  if (f->object) snprintf(f->object->name, sizeof f->object->name, "%s", evt_ArgText(c, 2));
  face_like(f->object, dummy);
  return evt_MakeHandle(EVT_H_FIGURE, f);
}

int32_t set_character_to_dummy(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  d3_Object* dummy = object_arg(sc, c, 1);
  if (!f || !dummy) {
    fail(sc, "SetCharacterToDummy(): invalid character or dummy");
    return 1;
  }
  const d3_Vec3 pos = world_of(dummy);
  // Placing and turning act at once and bypass the queue, so the command does not wait, even in
  // single-step mode.
  d3_Hook.ch_SetPosition(f, &pos, 1);
  face_like(f->object, dummy);
  return 0;
}

// Taking into the right (Left false) or left hand at the frame.
template <bool Left>
int32_t take_object(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, take_object<Left>)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, Left ? "TakeObjectLeft(): Invalid character" : "TakeObject(): Invalid character");
    return 1;
  }
  // Unlike the figure, the object is not needed again on a resumed call: first_call has returned
  // by then, so an object taken away meanwhile raises no error.
  d3_Object* o = object_arg(sc, c, 3);
  if (!o) {
    fail(sc, Left ? "TakeObjectLeft(): Invalid dummy" : "TakeObject(): Invalid dummy");
    return 1;
  }
  if (Left) d3_Hook.ch_AddTakeLeft(f, evt_ArgText(c, 1), o, evt_ArgInt(c, 2));
  else d3_Hook.ch_AddTakeRight(f, evt_ArgText(c, 1), o, evt_ArgInt(c, 2));
  wait_in_single_step(sc, take_object<Left>);
  return 0;
}

// A right-hand take whose frame hook starts the script at the script frame.
int32_t take_object_script(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, take_object_script)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "TakeObjectScript(): Invalid character");
    return 1;
  }
  d3_Object* o = object_arg(sc, c, 3);
  // What the hand will hold is named by the geometry of the object's first detail level, not by
  // the object's own name. An object without draw data or with unnamed geometry therefore cannot
  // be taken this way.
  const d3_StockObject* g = o && o->draw ? o->draw->lods[0].geometry : nullptr;
  if (!o || !g || !g->name[0]) {
    fail(sc, "TakeObjectScript(): Invalid dummy");
    return 1;
  }
  // Two frames are in play: argument 2 is the frame of the take itself, argument 4 the frame at
  // which the hook starts the script.
  const int32_t take_frame = evt_ArgInt(c, 2);
  ch_Action* a = d3_Hook.ch_AddActionAnim(f, run_frame_script, evt_ArgInt(c, 4), kTakeCode, take_frame);
  if (a) {
    // The action is filled in by hand here, where the plain take commands leave it to the engine:
    // the take frame, the hand, the animation and the item name all have to be set.
    a->Data[0] = take_frame;
    a->Data[2] = 2; // the right hand
    snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", evt_ArgText(c, 1));
    snprintf(reinterpret_cast<char*>(a->area + CH_AREA_NAME2), CH_AREA_NAME_SIZE, "%s", g->name);
    remember_script(a, evt_ArgText(c, 5), false, 0);
  }
  wait_in_single_step(sc, take_object_script);
  return 0;
}

template <bool Left>
int32_t drop_object(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, drop_object<Left>)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, Left ? "DropObjectLeft(): Invalid character" : "DropObject(): Invalid character");
    return 1;
  }
  void* record = nullptr;
  const int32_t target = evt_ArgInt(c, 3);
  // A target of 0 means no particular target and passes an empty name on. A non-zero handle that
  // no longer leads to an object cancels the drop, and this command adds no message of its own.
  if (target != 0 && !evt_LookupHandle(EVT_H_OBJECT, target, &record)) return 1;
  const char* name = record ? static_cast<d3_Object*>(record)->name : "";
  if (Left) d3_Hook.ch_AddDropLeft(f, evt_ArgText(c, 1), name, evt_ArgInt(c, 2));
  else d3_Hook.ch_AddDropRight(f, evt_ArgText(c, 1), name, evt_ArgInt(c, 2));
  wait_in_single_step(sc, drop_object<Left>);
  return 0;
}

// Sitting down with the animation; AtOnce takes the final pose at once.
template <bool AtOnce>
int32_t sit_down(evt_Script* sc, const evt_Call& c) {
  if (!first_call(sc, c, sit_down<AtOnce>)) return 0;
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "SitDown(): Invalid character");
    return 1;
  }
  ch_Action* a = d3_Hook.ch_AddSitDown(f, evt_ArgText(c, 1));
  // The option is bit 0 and the other bits are kept: options 4 become 5. It is set right after
  // queueing, on the action just returned.
  if (a && AtOnce) ch_PutArea32(a, CH_AREA_OPTIONS, ch_GetArea32(a, CH_AREA_OPTIONS) | 1);
  wait_in_single_step(sc, sit_down<AtOnce>);
  return 0;
}

// The running action told to finish, every one behind it taken off; the figure stays seated.
int32_t kill_character_animations(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "DeleteCharacterAnimations(): Invalid character");
    return 0;
  }
  // The head is not unlinked, since it may be in the middle of its work; it is asked to finish and
  // leaves the queue by itself.
  ch_Action* head = f->queue;
  if (!head) return 0;
  head->finish = 1;
  // Each unlink moves the next action up behind the head, so a queue of four loses three in turn.
  // The loop stops when an unlink fails, and the pool size bounds it in any case.
  for (int i = 0; head->next && i < CH_POOL_SIZE; ++i)
    if (!d3_Hook.ch_UnlinkAction(head->next)) break;
  return 0;
}

// A turn by the whole degrees from the figure's facing to the point.
void turn_towards(ch_Character* f, const d3_Vec3& point) {
  // The figure must have an object, which both callers check. Radians become degrees and the
  // fraction is cut towards zero: 0.5 gives 28.6 and so 28, and -0.5 gives -28.
  const int32_t degrees = int32_t(d3_GetTurnAngleTo(f->object, &point) * 180.0f / D3_PI);
  d3_Hook.ch_AddAction(f, kTurnCode, degrees, 0, scene());
}

int32_t look_at_character(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  ch_Character* t = figure_arg(sc, c, 1);
  // Both figures need an object: one is turned, the other supplies the point to look at.
  if (!f || !t || !f->object || !t->object) {
    fail(sc, "LookAtCharacter(): invalid dest- or targetcharacter");
    return 1;
  }
  // The point is fixed when the turn is queued, so a target that walks on is not followed.
  turn_towards(f, world_of(t->object));
  return 0;
}

int32_t look_at_object(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  d3_Object* o = object_arg(sc, c, 1);
  if (!f || !o || !f->object) {
    fail(sc, "LookAtObject(): invalid dest- or targetobject");
    return 1;
  }
  turn_towards(f, world_of(o));
  return 0;
}

int32_t get_character_sub_object(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) {
    fail(sc, "GetCharacterSubObjectHandle(): invalid character");
    return 0;
  }
  // Leaving out siblings keeps the search inside this figure's own tree; otherwise a part of the
  // same name on a neighbouring figure could be returned.
  constexpr uint32_t kBelow = D3_WALK_NODE | D3_WALK_MESH | D3_WALK_DUMMY | D3_WALK_NOSIBLINGS;
  d3_Object* o = f->object ? d3_FindObject(f->object, kBelow, evt_ArgText(c, 1), nullptr) : nullptr;
  // A part that is not found gives 0 without a message, so the script can test for it.
  return o ? evt_MakeHandle(EVT_H_OBJECT, o) : 0;
}

int32_t set_character_transparency(evt_Script* sc, const evt_Call& c) {
  ch_Character* f = figure_arg(sc, c, 0);
  if (!f) return 1;
  // Only the low byte counts: 300 becomes 44 and -1 becomes 255.
  const uint32_t alpha = uint32_t(evt_ArgInt(c, 1)) & 0xFFu;
  if (f->object) d3_SetTreeTransparency(f->object, alpha);
  // A transport is a tree of its own, so it has to be faded separately or it would stay fully
  // visible beside its figure.
  if (d3_Object* cart = ch_GetTransport(f)) d3_SetTreeTransparency(cart, alpha);
  return 0;
}

constexpr uint8_t I = EVT_T_INT, S = EVT_T_STRING, F = EVT_T_FLOAT;

// One row of the command table. The count says how many entries of params are in use and may not
// exceed EVT_CMD_PARAMS.
struct Entry {
  const char* name;
  evt_CommandFn fn;
  uint8_t result;
  int32_t count;
  uint8_t params[EVT_CMD_PARAMS];
};

// The name is what scripts call, so its spelling must stay as it is. The parameter types must
// follow the indices the function reads: PlayAnimationScript lists I, S, I, I, S, and its function
// reads the script name at index 4. Templates appear once for each variant.
const Entry kCommands[] = {
    {"CreateCharacter", create_character, I, 4, {S, F, F, F}},
    {"KillCharacter", kill_character, EVT_T_VOID, 1, {I}},
    {"WalkToDummy", walk_to_dummy<false>, EVT_T_VOID, 2, {I, I}},
    {"WalkToDummyRotate", walk_to_dummy<true>, EVT_T_VOID, 2, {I, I}},
    {"PlayAnimation", play_animation, EVT_T_VOID, 3, {I, S, I}},
    {"PlayAnimationScript", play_animation_script<false>, EVT_T_VOID, 5, {I, S, I, I, S}},
    {"PlayAnimationScriptInt", play_animation_script<true>, EVT_T_VOID, 6, {I, S, I, I, S, I}},
    {"GetCharacterHandle", get_character_handle, I, 1, {S}},
    {"GiveObject", give_object, I, 2, {I, S}},
    {"GetUp", get_up, I, 2, {I, S}},
    {"SetCharacterCamera", set_character_camera, EVT_T_VOID, 2, {I, S}},
    {"MoveCharacterCamera", move_character_camera, EVT_T_VOID, 3, {I, S, I}},
    {"PreloadAnimation", preload_animation, EVT_T_VOID, 5, {I, S, S, S, S}},
    {"PreloadSitMesh", preload_sit_mesh, EVT_T_VOID, 1, {I}},
    {"CharacterIdle", character_idle, I, 1, {I}},
    {"StopCharacter", stop_character, EVT_T_VOID, 1, {I}},
    {"CharacterCount", character_count, I, 0, {}},
    {"CharacterSitting", character_sitting, I, 1, {I}},
    {"SetCharacterStepSample", set_step_sample, EVT_T_VOID, 1, {S}},
    {"AttachObject", attach_object, EVT_T_VOID, 3, {I, S, S}},
    {"DummyBlocked", dummy_blocked, I, 2, {I, I}},
    {"WalkToDummyVerified", walk_verified<false>, EVT_T_VOID, 3, {I, I, I}},
    {"WalkToDummyRotateVerified", walk_verified<true>, EVT_T_VOID, 3, {I, I, I}},
    {"SetLowPoly", set_low_poly, EVT_T_VOID, 2, {I, I}},
    {"CreateCharacterAtDummy", create_character_at_dummy, I, 3, {S, I, S}},
    {"SetCharacterToDummy", set_character_to_dummy, EVT_T_VOID, 2, {I, I}},
    {"PlayAnimationSound", play_animation_sound, EVT_T_VOID, 5, {I, S, I, I, S}},
    {"TakeObject", take_object<false>, I, 4, {I, S, I, I}},
    {"TakeObjectLeft", take_object<true>, I, 4, {I, S, I, I}},
    {"TakeObjectScript", take_object_script, I, 6, {I, S, I, I, I, S}},
    {"DropObject", drop_object<false>, I, 4, {I, S, I, I}},
    {"DropObjectLeft", drop_object<true>, I, 4, {I, S, I, I}},
    {"SitDown", sit_down<false>, I, 2, {I, S}},
    {"SitDownAtOnce", sit_down<true>, I, 2, {I, S}},
    {"KillCharacterAnimations", kill_character_animations, EVT_T_VOID, 1, {I}},
    {"LookAtCharacter", look_at_character, EVT_T_VOID, 2, {I, I}},
    {"LookAtObject", look_at_object, EVT_T_VOID, 2, {I, I}},
    {"GetCharacterSubObjectHandle", get_character_sub_object, I, 2, {I, S}},
    {"SetCharacterTransperancy", set_character_transparency, EVT_T_VOID, 2, {I, I}},
};

} // namespace

void ecmd_RegisterCharacters() {
  snprintf(ecmd_StepSample, sizeof ecmd_StepSample, "%s", "normal_s");
  // Old records are dropped because their keys are addresses: a new action placed at an old
  // address would otherwise start a script from the earlier run.
  for (FrameScript& e : g_frame_scripts) e = FrameScript{};
  for (const Entry& e : kCommands) evt_ImportCommand(e.name, e.fn, e.result, e.count, e.params);
}
