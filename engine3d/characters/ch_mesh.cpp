// A figure's body: its mesh from the stock, its morph animations and the transitions between
// them, the cart it pulls and the items on its hand and head tags.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

// Used both to place a new cart behind the figure and to keep that distance while it is pulled, so
// the two agree.
constexpr float kCartDistance = 70.0f;
constexpr int32_t kRestBlendLength = 5; // 15 ticks
// Sits in the third byte, which a slot shows as flags[2].
constexpr uint32_t kPlaying = uint32_t(D3_AF_PLAYING) << 16;

// Packs three flag bytes: loops in the lowest, second in the next, playing in the third. loops 1
// and second 0x18 give 0x1801 below the playing byte. In the slot they are read as flags[0],
// flags[1] and flags[2], where 0 loops means endless.
uint32_t attach_flags(uint8_t loops, uint8_t second) { return loops | uint32_t(second) << 8 | kPlaying; }

bool in_town(const ch_Character* c) { return d3_UniverseIndex(c->universe) == 0; }

// The slot of an animation handle while it still plays a stream.
d3_MorphSlot* live(d3_MorphSlot* slot) { return slot && slot->stream ? slot : nullptr; }

void copy_bounded(char* to, size_t size, const char* from, size_t n) {
  // size must be at least 1, as size - 1 would wrap around at 0. Seven characters into a buffer of
  // four keep three and the end mark.
  const size_t k = std::min(n, size - 1);
  memcpy(to, from, k);
  to[k] = 0;
}

bool loops_by_default(const char* anim) {
  return strcasecmp(anim, "bewegung/gehen") == 0 || strcasecmp(anim, "bewegung/karren_ziehen") == 0;
}

// Root motion of the slot up to its current frame, for a stream that does not accumulate it.
void apply_root(d3_Object* obj, const d3_MorphSlot* slot) {
  const tp_veranimstream* s = slot->stream;
  // Nothing to add if the stream accumulates root motion itself or the slot asks for none.
  if (!obj || !s || s->root_accumulate || !(slot->flags[1] & (D3_AF_ROOTPOS | D3_AF_ROOTANGLES))) return;
  // Both frame numbers are forced into the stream, since a finished slot may stand past its last
  // frame.
  const int32_t a = std::clamp(slot->root_frame, 0, s->frame_count - 1);
  const int32_t b = std::clamp(slot->current, 0, s->frame_count - 1);
  if (slot->flags[1] & D3_AF_ROOTPOS) {
    const d3_Vec3 d{s->frames[b].root_pos.x - s->frames[a].root_pos.x, s->frames[b].root_pos.y - s->frames[a].root_pos.y,
                    s->frames[b].root_pos.z - s->frames[a].root_pos.z};
    // The difference is in the figure's own directions, so it is turned by the object's matrix;
    // this happens before the angles below change.
    const d3_Vec3 w = d3_TransformDir(d, obj->matrix);
    const d3_Vec3 p{obj->pos.x + w.x, obj->pos.y + w.y, obj->pos.z + w.z};
    d3_SetObjectPos(obj, &p);
  }
  if (slot->flags[1] & D3_AF_ROOTANGLES) {
    const d3_Vec3 ang{obj->angles.x + s->frames[b].root_angles.x - s->frames[a].root_angles.x,
                      obj->angles.y + s->frames[b].root_angles.y - s->frames[a].root_angles.y,
                      obj->angles.z + s->frames[b].root_angles.z - s->frames[a].root_angles.z};
    d3_SetObjectAngles(obj, &ang);
  }
}

void detach(ch_Character* c, d3_MorphSlot* slot) {
  if (!slot || !slot->stream) return;
  char name[D3_NAME_SIZE];
  // The name is copied so that the detach doesn't depend on memory owned by the stream.
  snprintf(name, sizeof name, "%s", slot->stream->name);
  d3_DetachAnimStream(ch_Lod(c), name);
}

// A transition stream leaves the stock once nothing plays it.
void drop_transition(ch_Character* c) {
  d3_MorphSlot* slot = live(c->morph_anim);
  c->morph_anim = nullptr;
  if (!slot) return;
  // Kept aside because the slot may no longer name its stream after the detach.
  tp_veranimstream* s = slot->stream;
  detach(c, slot);
  // Freed only if the stock still holds this very stream under its name and no reference is left.
  if (d3_FindAnimStream(s->name) == s && s->refs <= 0) d3_FreeAnimStream(s);
}

// The time of frame k: the durations of the frames before it.
int32_t time_of(const tp_veranimstream* s, int32_t k) {
  int32_t t = 0;
  // Durations 3, 3 and 4 give 6 for frame 2; a k past the end gives the length of the whole
  // stream.
  for (int32_t i = 0; i < k && i < s->frame_count; ++i) t += s->frames[i].duration;
  return t;
}

tp_veranimstream* find_or_load(const ch_Character* c, const char* anim) {
  char stock[D3_NAME_SIZE], file[D3_PATH_SIZE];
  if (!ch_AnimNames(c, anim, stock, sizeof stock, file, sizeof file)) return nullptr;
  // A stream already in the stock and one read from the file are not told apart here; both come
  // back from this one call.
  return d3_LoadAnimStream(file, stock, loops_by_default(anim));
}

d3_MorphSlot* attach_transition(ch_Character* c, tp_veranimstream* t) {
  d3_MorphSlot* slot = d3_AttachAnimStream(ch_Lod(c), t->name, attach_flags(0, D3_AF_HOLD | D3_AF_KEEP));
  if (!slot) {
    // Takes charge of t: after a failed attach the stream is gone and the caller must not use it.
    d3_FreeAnimStream(t);
    return nullptr;
  }
  slot->relight_interval = -1;
  return slot;
}

// Together with the slot it gives every transition a name of its own, such as morph_4_17. Streams
// are found by name, so two transitions must not share one.
int32_t g_morph_counter = 0;

} // namespace

d3_LOD* ch_Lod(const ch_Character* c) {
  if (!c || !c->object || !c->object->draw) return nullptr;
  // The level of detail in use, or the first when none is chosen. Animation slots belong to a
  // level, so attach and detach must reach the same one.
  return c->object->lod ? c->object->lod : &c->object->draw->lods[0];
}

// ---- names ----

bool ch_NameSafe(const char* name) {
  if (!name) return false;
  // Names end up in file paths: absolute paths are refused here and drive letters by the colon
  // test below.
  if (name[0] == '/' || name[0] == '\\') return false;
  if (strchr(name, ':')) return false;
  const char* p = name;
  while (*p) {
    const char* e = p;
    while (*e && *e != '/' && *e != '\\') ++e;
    // Only a whole part made of two dots is refused: a/../b fails while a..b passes.
    if (e - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *e ? e + 1 : e;
  }
  return true;
}

void ch_SplitName(const char* name, char* prefix, size_t prefix_size, char* model, size_t model_size) {
  // Both are emptied first, so a name without an underscore leaves two empty strings.
  prefix[0] = model[0] = 0;
  if (!name) return;
  const char* first = strchr(name, '_');
  if (!first) return;
  copy_bounded(prefix, prefix_size, name, size_t(first - name));
  const char* word = first + 1;
  const char* second = strchr(word, '_');
  // The model is the word between the first and second underscore: A_B_01 gives prefix A and model
  // B. Without a second underscore it runs to the end.
  copy_bounded(model, model_size, word, second ? size_t(second - word) : strlen(word));
}

// The parameters don't go to the fields of the same name: group is stored in name, model in prefix
// and anim_set in model. A null argument keeps the old text.
void ch_SetModelNames(ch_Character* c, const char* group, const char* anim_set, const char* model) {
  if (!c) return;
  if (group) copy_bounded(c->name, sizeof c->name, group, strlen(group));
  if (model) copy_bounded(c->prefix, sizeof c->prefix, model, strlen(model));
  if (anim_set) copy_bounded(c->model, sizeof c->model, anim_set, strlen(anim_set));
}

// For bewegung/gehen and model B the stock name is bewegung/gehen_B and the file is
// character/B/bewegung/gehen_B.baf.
bool ch_AnimNames(const ch_Character* c, const char* anim, char* stock, size_t stock_size, char* file,
                  size_t file_size) {
  if (!c || !anim || !anim[0] || !ch_NameSafe(anim) || !ch_NameSafe(c->model)) return false;
  const int s = snprintf(stock, stock_size, "%s_%s", anim, c->model);
  const int f = snprintf(file, file_size, "character/%s/%s_%s.baf", c->model, anim, c->model);
  // A name that doesn't fit is refused, since a shortened one could name another animation.
  if (s < 0 || size_t(s) >= stock_size || f < 0 || size_t(f) >= file_size) return false;
  // Both kinds of slash end up as one, so an animation has a single name in the stock however the
  // caller wrote it.
  for (char* p = stock; *p; ++p)
    if (*p == '\\') *p = '/';
  for (char* p = file; *p; ++p)
    if (*p == '\\') *p = '/';
  return true;
}

// ---- the mesh ----

namespace {

// A figure's body: shadows, never written with its scene, out of the grids and the object
// quadtree, its detail group, pick bits and brightness.
void mesh_settings(const ch_Character* c, d3_Object* obj) {
  obj->flags_b = uint8_t((obj->flags_b | D3_B_SHADOWS) & ~D3_B_PERSISTENT);
  // Reads the figure's universe, so that must be set before these settings are applied.
  if (in_town(c) && (ch_GfxSettings & 1))
    obj->flags_b |= D3_B_BLOBSHADOW;
  else
    obj->flags_b &= uint8_t(~D3_B_BLOBSHADOW);
  obj->flags_c |= 0x04 | 0x08;
  obj->flags_d &= uint8_t(~D3_D_QUADTREE);
  obj->detail_group = 2;
  obj->pick_bits = 1;
  if (obj->draw) obj->draw->brightness = 1.8f;
}

} // namespace

void ch_SetMeshObject(ch_Character* c, d3_Object* obj) {
  if (!c || !obj) return;
  // The transition hangs on the old object's level of detail, so it has to go before the object is
  // exchanged.
  ch_ReleaseMorph(c);
  c->object = obj;
  mesh_settings(c, obj);
}

int32_t ch_CreateMesh(ch_Character* c, const char* model, const d3_Vec3* pos) {
  if (!c || !model) return 0;
  const d3_Vec3 zero{0.0f, 0.0f, 0.0f};
  d3_Object* obj = ch_NameSafe(model) ? d3_CreateObjectFromStock(nullptr, pos ? pos : &zero, &zero, model) : nullptr;
  if (!obj) {
    // Up to this point the record is unchanged, so a failed load leaves the figure as it was.
    err_Messagef("ch_CreateMesh(): Could not load 3D-Character: %s", model);
    return 0;
  }
  c->object = obj;
  c->script_id = -1;
  ch_SplitName(model, c->prefix, sizeof c->prefix, c->model, sizeof c->model);
  // Set before mesh_settings and ch_SnapToGround, which both ask which universe the figure is in.
  c->universe = d3_CurrentUniversePtr;
  mesh_settings(c, obj);
  obj->user = 3u << 24;
  c->speed = 1.0f;
  c->location_id = c->room_id = CH_ID_NONE;
  copy_bounded(c->name, sizeof c->name, model, strlen(model));
  ch_SnapToGround(c, 0);
  d3_Hook.d3_RelightObject(obj);
  d3_InvalidateObject(obj, true);
  c->kind = CH_KIND_PERSON;
  // Searches for the words anywhere in the model name, in capitals only.
  for (const char* animal : {"RATTE", "HUND", "KATZE", "PFERD"})
    if (strstr(model, animal)) c->kind = CH_KIND_ANIMAL;
  // Takes back shadow bits that mesh_settings has just set, so it must stay after that call.
  if (strstr(model, "RATTE")) obj->flags_b &= uint8_t(~(D3_B_SHADOWS | D3_B_BLOBSHADOW));
  if (strstr(model, "PFERD")) {
    // Added to the animal bit, so a horse counts as both.
    c->kind |= CH_KIND_HORSE;
    obj->flags_b &= uint8_t(~D3_B_BLOBSHADOW);
  }
  const char* standard[2] = {"bewegung/gehen", "stehen/stehen_newnoise"};
  ch_PreloadAnims(c, 2, standard);
  c->flags2 |= CH_F2_IDLE_NOISES;
  return 1;
}

// ---- animations ----

void ch_PreloadAnims(ch_Character* c, int32_t count, const char* const* names) {
  if (!c || !names) return;
  for (int32_t i = 0; i < count; ++i) {
    if (!names[i] || !names[i][0]) continue;
    char stock[D3_NAME_SIZE], file[D3_PATH_SIZE];
    // A stream already in the stock is skipped, so preloading the same names again is cheap.
    if (!ch_AnimNames(c, names[i], stock, sizeof stock, file, sizeof file) || d3_FindAnimStream(stock)) continue;
    if (!d3_LoadAnimStream(file, stock, loops_by_default(names[i]))) continue;
    // Attached and detached at once: the stream stays in the stock and no slot remains taken.
    if (d3_AttachAnimStream(ch_Lod(c), stock, attach_flags(0, 0x58))) d3_DetachAnimStream(ch_Lod(c), stock);
  }
}

d3_MorphSlot* ch_AttachAni(ch_Character* c, const char* anim, int32_t keep) {
  if (!c) return nullptr;
  if (!anim || !anim[0]) {
    // An empty name only forgets the handle; the stream itself isn't detached here.
    c->CurrentAnimStream = nullptr;
    return nullptr;
  }
  tp_veranimstream* s = find_or_load(c, anim);
  // After a failed load the figure keeps the animation handle it had.
  if (!s) return nullptr;
  const uint8_t second = uint8_t(0xD0 | (keep == 1 ? D3_AF_KEEP : 0));
  d3_MorphSlot* slot = d3_AttachAnimStream(ch_Lod(c), s->name, attach_flags(0, second));
  if (!slot) return nullptr;
  // In universe 0 the slot gets -1, elsewhere 2; the same choice is made wherever this part
  // attaches a figure's main animation.
  slot->relight_interval = in_town(c) ? -1 : 2;
  c->hook_loop = 255;
  c->CurrentAnimStream = slot;
  return slot;
}

d3_MorphSlot* ch_AttachMotion(ch_Character* c, int32_t code) {
  // The animation's name comes from the action table, so a code outside it or one without an
  // animation gives null.
  if (!c || code < 0 || code >= CH_ACTION_CODES || !ch_Actions[code].anim[0]) return nullptr;
  tp_veranimstream* s = find_or_load(c, ch_Actions[code].anim);
  if (!s) return nullptr;
  d3_MorphSlot* slot = d3_AttachAnimStream(ch_Lod(c), s->name, attach_flags(0, 0x58));
  if (!slot) return nullptr;
  slot->relight_interval = in_town(c) ? -1 : 2;
  c->hook_loop = 255;
  c->CurrentAnimStream = slot;
  return slot;
}

tp_veranimstream* ch_QueueNextAnim(ch_Character* c, const char* anim, int32_t loops) {
  // Only one animation can wait. Further requests get null until ch_CheckAniMorph has taken the
  // waiting one.
  if (!c || c->NextAnim) return nullptr;
  tp_veranimstream* s = find_or_load(c, anim);
  if (!s) return nullptr;
  // Counts the waiting animation as a user of the stream; ch_CheckAniMorph gives this reference
  // back when it starts it.
  ++s->refs;
  c->NextAnim = s;
  // Held in a byte, so 300 becomes 255; a 0 is later played as one pass.
  c->next_loops = uint8_t(std::clamp(loops, 0, 255));
  return s;
}

bool ch_AnimDone(const ch_Character* c) {
  if (!c) return true;
  const d3_MorphSlot* cur = live(c->CurrentAnimStream);
  // With nothing playing, the figure is done only if no animation is waiting either.
  if (!cur) return !c->NextAnim;
  const tp_veranimstream* s = cur->stream;
  // The loop end counts on the last pass only (hold-last is set for it) or for an endless
  // play; a counted play is not done while passes remain.
  const int32_t end = s->loop_last > 0 ? s->loop_last : s->frame_count;
  // With a loop end of 20 in a stream of 30 frames, frame 20 ends a last or endless pass; on an
  // earlier pass of a counted play the result stays false.
  const bool last_pass = (cur->flags[1] & D3_AF_HOLD) || cur->flags[0] == 0;
  return (cur->current >= end && last_pass) || (cur->flags[1] & D3_AF_FINISHED);
}

// Moves the chain current, transition, next forward a little per call, so it has to be called
// again and again. One call may build the transition, later ones wait for it, and the one that
// finds it finished starts the waiting animation.
void ch_CheckAniMorph(ch_Character* c) {
  if (!c || !c->object) return;
  d3_LOD* lod = ch_Lod(c);
  if (!lod) return;
  d3_MorphSlot* cur = live(c->CurrentAnimStream);
  if (!cur) c->CurrentAnimStream = nullptr;
  // 1. a finished animation goes
  if (cur && (cur->flags[1] & D3_AF_FINISHED) && !(cur->flags[2] & D3_AF_STOPTARGET) && !(c->flags & CH_F_BUSY)) {
    // Must come before the detach, because the distance covered is read from the slot and its
    // stream.
    apply_root(c->object, cur);
    detach(c, cur);
    c->CurrentAnimStream = cur = nullptr;
  }
  // 2. a running transition holds everything else
  bool just_ended = false;
  if (d3_MorphSlot* m = live(c->morph_anim)) {
    // Neither a new blend nor the next animation starts while the transition is still running.
    if (!(m->flags[1] & D3_AF_FINISHED)) return;
    drop_transition(c);
    // Remembered because the transition has already led to the loop start of the next animation.
    just_ended = true;
  } else {
    c->morph_anim = nullptr;
  }
  if (!c->NextAnim) return;
  tp_veranimstream* next = c->NextAnim;
  // 4. blend from the current frame into the next animation's start
  if (cur) {
    const tp_veranimstream* s = cur->stream;
    // The blend aims at the loop start if it lies inside the stream, otherwise at frame 0.
    const int32_t start = next->loop_first > 0 && next->loop_first < next->frame_count ? next->loop_first : 0;
    // Half of what is left of the current animation plus the next one's lead-in: 30 and 12 ticks
    // give 21, which makes a blend length of 7. The length is at least 2.
    const int32_t ticks =
        ((time_of(s, s->frame_count - 1) - time_of(s, cur->current)) + time_of(next, start)) / 2;
    char name[D3_NAME_SIZE];
    snprintf(name, sizeof name, "morph_%i_%i", c->slot, g_morph_counter++);
    tp_veranimstream* t =
        CreateMorphAnim(lod->geometry, s, cur->current, next, start, nullptr, name, std::max(2, ticks / 3));
    if (t) c->morph_anim = attach_transition(c, t);
    // The old animation goes whether or not a transition could be made, with its root motion
    // settled first.
    apply_root(c->object, cur);
    detach(c, cur);
    if (lod->slots[0].stream && lod->slots[1].stream) err_Message("ch_CheckAniMorph(): huston we got a problem...");
    c->CurrentAnimStream = nullptr;
    // NextAnim stays set and is started by the call that finds the transition finished. Without a
    // transition the code goes on and starts it at once.
    if (c->morph_anim) return;
  }
  // 5. the next animation becomes the current one
  char stock[D3_NAME_SIZE];
  // The name is copied before the reference is given up, so the stream can be looked up or loaded
  // again should it have left the stock.
  snprintf(stock, sizeof stock, "%s", next->name);
  --next->refs;
  c->NextAnim = nullptr;
  if (!d3_FindAnimStream(stock)) {
    char file[D3_PATH_SIZE];
    if (!ch_NameSafe(stock) || snprintf(file, sizeof file, "character/%s/%s.baf", c->model, stock) >= int(sizeof file))
      return;
    if (!d3_LoadAnimStream(file, stock, false)) return;
  }
  const uint8_t loops = c->next_loops ? c->next_loops : 1;
  d3_MorphSlot* slot = d3_AttachAnimStream(lod, stock, attach_flags(loops, loops == 1 ? 0x18 : 0x08));
  if (!slot) return;
  slot->relight_interval = in_town(c) ? -1 : 2;
  c->hook_loop = 255;
  c->CurrentAnimStream = slot;
  const tp_veranimstream* s = slot->stream;
  // After a transition the lead-in is skipped, since the blend ended at the loop start; otherwise
  // the figure would jump back to frame 0.
  if (just_ended && s->loop_first > 0 && s->loop_first < s->frame_count) {
    slot->current = s->loop_first;
    // Kept at the last frame when the loop starts there.
    slot->next = std::min(s->loop_first + 1, s->frame_count - 1);
    slot->time = 0;
    // The frame was changed by hand, so objects on the figure's tags must be moved to match it.
    d3_PlaceTaggedChildren(c->object);
  }
}

void ch_StopAnimBlend(ch_Character* c) {
  d3_LOD* lod = ch_Lod(c);
  d3_MorphSlot* cur = live(c ? c->CurrentAnimStream : nullptr);
  if (!lod || !cur) return;
  // A transition already under way is left to finish, and no second one is made.
  if (!live(c->morph_anim)) {
    char name[D3_NAME_SIZE];
    snprintf(name, sizeof name, "morph_%i_%i", c->slot, g_morph_counter++);
    tp_veranimstream* t =
        CreateMorphAnim(lod->geometry, cur->stream, cur->current, nullptr, 0, lod->geometry, name, kRestBlendLength);
    if (t) c->morph_anim = attach_transition(c, t);
  }
  // Root motion first, then the detach, which loses the slot's frames.
  apply_root(c->object, cur);
  detach(c, cur);
  c->CurrentAnimStream = nullptr;
}

void ch_ReleaseMorph(ch_Character* c) {
  if (c) drop_transition(c);
}

// Returns the action's flags while the motion goes on and -1 when it is over or there is no
// figure.
int32_t ch_PlayNextMotion(ch_Action* a) {
  ch_Character* c = a ? a->figure : nullptr;
  if (!c) return -1;
  if (a->phase == 0) {
    // An animation that is already playing is kept, so the action then runs on that one.
    if (!live(c->CurrentAnimStream)) ch_AttachMotion(c, a->code);
    return a->flags;
  }
  d3_MorphSlot* cur = live(c->CurrentAnimStream);
  if (!cur) return a->phase >= 1 ? -1 : a->flags;
  // Goes on unless the stream has finished, the action is told to finish or the slot isn't
  // playing.
  if (!(cur->flags[1] & D3_AF_FINISHED) && !a->finish && (cur->flags[2] & D3_AF_PLAYING)) return a->flags;
  apply_root(c->object, cur);
  // A busy figure keeps the stream attached and only loses the handle to it.
  if (!(c->flags & CH_F_BUSY)) detach(c, cur);
  c->CurrentAnimStream = nullptr;
  return -1;
}

void ch_PauseAnim(ch_Character* c, int32_t pause) {
  // Without a queue nothing happens, for pausing as well as for resuming; ch_PauseAll therefore
  // resumes by itself.
  if (!c || !c->queue) return;
  d3_MorphSlot* cur = live(c->CurrentAnimStream);
  if (!cur) return;
  if (pause) {
    d3_PauseAnimStream(ch_Lod(c), cur->stream->name);
    // Set only when an animation was playing, which ch_PauseAll uses to see whether the pause took
    // effect.
    c->flags |= CH_F_PAUSED;
  } else {
    d3_ResumeAnimStream(ch_Lod(c), cur->stream->name, 1);
    c->flags &= uint8_t(~CH_F_PAUSED);
  }
}

namespace {
ch_Character* g_paused_all[CH_MAX_CHARACTERS]; // the figures ch_PauseAll paused
} // namespace

// Pause and resume must alternate: each pause starts its notes afresh and passes over figures that
// are already paused.
void ch_PauseAll(int32_t pause) {
  for (int32_t i = 0; i < CH_MAX_CHARACTERS; ++i) {
    ch_Character* c = ch_Characters[i];
    if (pause) {
      g_paused_all[i] = nullptr;
      // A figure paused by someone else isn't noted, so the general resume won't wake it.
      if (!c || (c->flags & CH_F_PAUSED)) continue;
      ch_PauseAnim(c, 1);
      if (c->flags & CH_F_PAUSED) g_paused_all[i] = c;
    } else {
      // Only a figure still in its slot, and still paused, plays on, also when its queue
      // ran empty meanwhile.
      if (c && c == g_paused_all[i] && (c->flags & CH_F_PAUSED)) {
        if (d3_MorphSlot* cur = live(c->CurrentAnimStream)) d3_ResumeAnimStream(ch_Lod(c), cur->stream->name, 1);
        c->flags &= uint8_t(~CH_F_PAUSED);
      }
      // Cleared in either case, so a later figure in this slot isn't taken for the paused one.
      g_paused_all[i] = nullptr;
    }
  }
}

// ---- the cart ----

ch_Transport* ch_AttachTransport(ch_Character* c, d3_Object* cart) {
  if (!c || !c->object || !cart) return nullptr;
  // A figure that already has a cart record keeps it and only gets another object in it.
  ch_Transport* t = c->cart;
  if (!t) t = static_cast<ch_Transport*>(m_alloc_debug(sizeof(ch_Transport), "ch:ch_AttachTransport"));
  if (!t) return nullptr;
  const d3_Vec3 behind{0.0f, 0.0f, -kCartDistance};
  d3_Vec3 at;
  // The point lies behind the figure in its own directions, so the cart starts in line with it
  // whichever way it faces.
  d3_ObjectPointToWorld(c->object, &behind, &at);
  d3_SetObjectPos(cart, &at);
  d3_SetObjectAngles(cart, &c->object->angles);
  cart->flags_b &= uint8_t(~D3_B_PERSISTENT);
  cart->flags_c = uint8_t((cart->flags_c | 0x04) & ~0x08);
  cart->flags_d &= uint8_t(~D3_D_QUADTREE);
  t->object = cart;
  c->cart = t;
  return t;
}

void ch_UpdateTransport(ch_Character* c) {
  if (!c || !c->object || !c->cart || !c->cart->object) return;
  ch_Transport* t = c->cart;
  d3_Object* cart = t->object;
  const d3_Vec3& f = c->object->pos;
  // Nothing to do until the figure has moved more than 0.01 on some axis since the last update.
  if (std::fabs(f.x - t->last.x) <= 0.01f && std::fabs(f.y - t->last.y) <= 0.01f && std::fabs(f.z - t->last.z) <= 0.01f)
    return;
  const d3_Vec3 p{f.x + c->object->offset.x, f.y + c->object->offset.y, f.z + c->object->offset.z};
  const float d = std::sqrt((p.x - t->last.x) * (p.x - t->last.x) + (p.y - t->last.y) * (p.y - t->last.y) +
                            (p.z - t->last.z) * (p.z - t->last.z));
  // The cart is first moved ahead, in thought, by the distance the figure went; the line from that
  // point to the figure gives the direction of the pull.
  const d3_Vec3 forward{0.0f, 0.0f, d};
  d3_Vec3 advanced;
  d3_ObjectPointToWorld(cart, &forward, &advanced);
  d3_Vec3 pos = cart->pos;
  d3_Vec3 dir{p.x - advanced.x, 0.0f, p.z - advanced.z};
  dir.y = p.y - advanced.y;
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (len > 1e-6f) { // a cart that lands on the figure keeps its place
    // Puts the cart on that line at the fixed distance: a figure at z 100 and an advanced point at
    // z 40 place it at z 30.
    pos = {p.x - kCartDistance * dir.x / len, p.y - kCartDistance * dir.y / len, p.z - kCartDistance * dir.z / len};
    d3_SetObjectPos(cart, &pos);
  }
  const float turn = d3_GetTurnAngleTo(cart, &p);
  // Subtracting a full turn doesn't change the direction the cart faces.
  const d3_Vec3 ang{cart->angles.x, cart->angles.y + turn - 2.0f * D3_PI, cart->angles.z};
  d3_SetObjectAngles(cart, &ang);
  if (d3sm_SuperMap* grid = ch_GetSuperMap(c)) {
    int32_t x = 0, z = 0;
    float gh = 0.0f;
    if (grid->cells && d3sm_3D2SuperMap(grid, &pos, &x, &z, &gh)) {
      const uint8_t type = grid->cells[z * grid->n + x].terrain;
      const bool walkable = type != D3SM_NO_GROUND && type != D3SM_BORDER;
      d3_fl_Floor* floor = c->universe == d3_CurrentUniversePtr ? d3_CurrentFloor : c->universe->floor;
      if (walkable || floor) {
        float h = gh, fh = 0.0f;
        // On walkable cells the floor's height counts unless it lies more than 5 below the grid's:
        // with 50 in the grid, 46 is taken and 44 is not. On other cells the floor's height is
        // used whenever there is one.
        if (floor && d3_fl_GetHeight(floor, &pos, false, nullptr, nullptr, &fh) && (!walkable || fh >= gh - 5.0f)) h = fh;
        if (in_town(c)) h += 3.0f;
        // Covers a quarter of the height difference per update, so a step of 40 starts with 10 and
        // the cart doesn't jump.
        pos.y += (h - pos.y) * 0.25f;
        d3_SetObjectPos(cart, &pos);
      }
    }
  }
  // Stored without the object's offset, as the movement test above compares it with the plain
  // position.
  t->last = f;
}

// ---- items ----

void ch_AttachItem(ch_Character* c, int32_t hand, const char* stock_name) {
  if (!c || !c->object || hand < 1 || hand > 3) return;
  d3_Object** slot = hand == 1 ? &c->left_hand : hand == 2 ? &c->right_hand : &c->head_item;
  const char* tag = hand == 1 ? "d3_LeftHand" : hand == 2 ? "d3_RightHand" : "d3_Head";
  const int32_t before = d3_CurrentUniverse;
  const int32_t own = d3_UniverseIndex(c->universe);
  // Removing and creating the item both have to happen in the figure's own universe.
  if (own >= 0 && own != before) d3_Hook.d3_SetUniverse(own, true);
  // The old item goes in any case, so an empty name or one that can't be loaded leaves the place
  // empty.
  if (*slot) d3_KillObject(*slot);
  *slot = nullptr;
  // Cleared together with the item and written again only once a new one exists, so the name and
  // the object in the right hand agree.
  if (hand == 2) c->right_hand_name[0] = 0;
  if (stock_name && stock_name[0] && ch_NameSafe(stock_name)) {
    const d3_Vec3 zero{0.0f, 0.0f, 0.0f};
    if (d3_Object* item = d3_CreateObjectFromStock(c->object, &zero, &zero, stock_name)) {
      item->flags_c |= 0x04 | 0x08;
      item->flags_b &= uint8_t(~D3_B_PERSISTENT);
      item->flags_d &= uint8_t(~D3_D_QUADTREE);
      item->detail_group = 5;
      d3_Hook.d3_RelightObject(item);
      // Ties the item, created as a child of the figure, to the tag, so that it follows the hand
      // or head.
      d3_BindToParentTag(item, tag);
      *slot = item;
      if (hand == 2) copy_bounded(c->right_hand_name, sizeof c->right_hand_name, stock_name, strlen(stock_name));
    }
  }
  // Goes back only if the universe was changed, and must be reached on each way out after the
  // switch.
  if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
}
