// Key-frame animation.
#include "engine3d/d3_objanim.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_stock.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"

namespace {

int32_t dur(const d3_ObjAnim* a, int32_t k) { return a->keys[k].duration; }

bool animatable(const d3_Object* obj) { return obj->type == D3_TYPE_CAMERA || obj->type == D3_TYPE_MESH; }

// A duration below 1 would divide by zero and stall the walk over segment ends; one above
// kMaxDuration (about a day of ticks) would overflow the tick count.
constexpr int32_t kMaxDuration = 1 << 24;
// Needs at least two keys, which both callers check first. Durations are clamped before the
// multiplication by 3, so a stored 10 becomes 30 ticks and a 0 becomes 3.
void to_ticks(d3_AnimKey* keys, int32_t count) {
  // The last key's own duration is overwritten. Its segment, the way back to the first key in a
  // loop, therefore lasts as long as the one before it, and the reverse paths below rely on the
  // two being equal.
  keys[count - 1].duration = keys[count - 2].duration;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = keys[i].duration;
    keys[i].duration = (d < 1 ? 1 : d > kMaxDuration ? kMaxDuration : d) * 3;
  }
}

// Reads the durations and flags, so it must run after to_ticks and once the flags are set.
// Reversed play counts time down, hence the start one tick short of a full segment.
void start_position(d3_ObjAnim* a) {
  if (a->flags.has1(D3_AF_REVERSED)) {
    a->current = a->count - 1;
    a->time = dur(a, a->count - 1) - 1;
    a->next = d3_NextAnimFrame(a->flags, a->current, 0, a->count - 1, a->count);
  } else {
    a->current = 0;
    a->next = 1;
    a->time = 0;
  }
}

void zero3(float* v) { v[0] = v[1] = v[2] = 0; }

// Both keys are written back: their angles are first brought within one turn, then replaced by the
// pair d3_ShortestAngles returns.
void shortest(d3_AnimKey* a, d3_AnimKey* b) {
  d3_Vec3 f{std::fmod(a->angles[0], 2 * D3_PI), std::fmod(a->angles[1], 2 * D3_PI), std::fmod(a->angles[2], 2 * D3_PI)};
  d3_Vec3 s{std::fmod(b->angles[0], 2 * D3_PI), std::fmod(b->angles[1], 2 * D3_PI), std::fmod(b->angles[2], 2 * D3_PI)};
  d3_Vec3 of, os;
  d3_ShortestAngles(&f, &s, &of, &os);
  a->angles[0] = of.x, a->angles[1] = of.y, a->angles[2] = of.z;
  b->angles[0] = os.x, b->angles[1] = os.y, b->angles[2] = os.z;
}

// Called when a pass wraps or a ping-pong is back at the first key; 0 means endless. With 3, the
// first wrap leaves 2, the second sets hold and leaves 1, and the third pass then stops at its
// end.
void loop_count(d3_ObjAnim* a) {
  uint8_t& n = a->flags.loops();
  if (n == 0) return;
  if (n == 2) a->flags.set1(D3_AF_HOLD, true);
  --n;
}

void set_pose(d3_Object* obj, const d3_Vec3& pos, const d3_Vec3* angles) {
  d3_SetObjectPos(obj, &pos);
  if (angles && obj->type < D3_TYPE_LIGHT) d3_SetObjectAngles(obj, angles);
}

d3_Vec3 add(const d3_Vec3& b, const float* v) { return {b.x + v[0], b.y + v[1], b.z + v[2]}; }

// One key-frame step; false when the animation was freed.
bool step(d3_Object* obj, d3_ObjAnim* a, int32_t elapsed) {
  // The pose is set from the time reached by the previous step, and only then is the clock
  // advanced. When this returns false, the animation is gone and the caller must not touch it.
  d3_AnimFlags& fl = a->flags;
  fl.set1(D3_AF_FINISHED, false);
  const bool rev = fl.has1(D3_AF_REVERSED);
  const d3_AnimKey& c = a->keys[a->current];
  const d3_AnimKey& n = a->keys[a->next];
  float e, f;
  // A segment's duration belongs to its lower key. Forward, time counts up in the current key: 10
  // of 30 ticks gives the next key a weight of 1/3. Reversed, it counts down in the next key's
  // duration: 29 of 30 leaves almost all the weight on the current key.
  if (!rev) {
    e = float(a->time) / float(c.duration);
    f = 1 - e;
  } else {
    f = float(a->time) / float(n.duration);
    e = 1 - f;
  }
  const bool light = obj->type >= D3_TYPE_LIGHT;
  if (fl.has1(D3_AF_SPLINE)) {
    float p[3], r[3];
    for (int i = 0; i < 3; ++i) {
      if (!rev) {
        p[i] = d3_HermiteInterp(c.pos[i], n.pos[i], c.pos_out[i], c.pos_in[i], e);
        r[i] = d3_HermiteInterp(c.angles[i], n.angles[i], c.ang_out[i], c.ang_in[i], e);
      } else {
        // The lower key holds both tangents of a segment, out for its start and in for its end.
        // Running the curve backwards swaps the two and flips their signs.
        p[i] = d3_HermiteInterp(c.pos[i], n.pos[i], -n.pos_in[i], -n.pos_out[i], e);
        r[i] = d3_HermiteInterp(c.angles[i], n.angles[i], -n.ang_in[i], -n.ang_out[i], e);
      }
    }
    const d3_Vec3 pos = add(a->base_pos, p), ang = add(a->base_angles, r);
    set_pose(obj, pos, light ? nullptr : &ang);
  } else {
    const float off[3] = {f * c.pos[0] + e * n.pos[0], f * c.pos[1] + e * n.pos[1], f * c.pos[2] + e * n.pos[2]};
    // A zero offset leaves the position untouched, so a track that only rotates does not overwrite
    // a position set elsewhere.
    if (off[0] != 0 || off[1] != 0 || off[2] != 0) {
      const d3_Vec3 pos = add(a->base_pos, off);
      d3_SetObjectPos(obj, &pos);
    }
    if (!light) {
      const float r[3] = {f * c.angles[0] + e * n.angles[0], f * c.angles[1] + e * n.angles[1],
                          f * c.angles[2] + e * n.angles[2]};
      const d3_Vec3 ang = add(a->base_angles, r);
      d3_SetObjectAngles(obj, &ang);
    }
  }
  const int32_t last = a->count - 1;
  // Hold can be switched on in mid-play by loop_count, after the tangents were computed for a
  // loop. Clearing the end tangents lets the curve come to rest at the last key; the flag makes
  // this happen once.
  if (fl.has1(D3_AF_SPLINE) && fl.has1(D3_AF_HOLD) && !fl.has1(D3_AF_PINGPONG) && !fl.has2(D3_AF_ENDCLEARED) &&
      a->current < last) {
    fl.set2(D3_AF_ENDCLEARED, true);
    zero3(a->keys[last].pos_out);
    zero3(a->keys[last].ang_out);
    zero3(a->keys[last - 1].pos_in);
    zero3(a->keys[last - 1].ang_in);
  }
  const bool playing = fl.has2(D3_AF_PLAYING);
  // A speed or a carried fraction that is not a number stands still.
  const float speed = std::isfinite(a->speed) ? a->speed : 0.0f;
  if (!std::isfinite(a->fraction)) a->fraction = 0.0f;
  const float adv = (playing ? 1.0f : 0.0f) * speed * float(elapsed) + a->fraction;
  const float capped = !std::isfinite(adv) ? 0.0f : adv > 1e9f ? 1e9f : adv < -1e9f ? -1e9f : adv; // a far jump of the clock
  // The cap keeps this conversion within int32 range. The remainder is carried over, so slow
  // speeds still advance: at speed 0.5 and one tick a step, time moves by 1 every second step.
  const int32_t whole = int32_t(capped);
  a->time += fl.has1(D3_AF_REVERSED) ? -whole : whole;
  a->fraction = capped - float(whole);

  bool ended = false;
  // Each round crosses one key, as a long step can span several. With four keys of 30 ticks, time
  // 70 at key 0 becomes 40 at key 1, then 10 at key 2. Flags are read afresh because a turn or
  // loop_count may have changed them.
  for (;;) {
    const bool back = fl.has1(D3_AF_REVERSED);
    const bool hold = fl.has1(D3_AF_HOLD), pp = fl.has1(D3_AF_PINGPONG);
    if (back && a->time < 0) {
      if (a->next < 1) {
        if (hold) {
          a->time = 0;
          a->current = 0;
          ended = true;
        } else if (pp) {
          // The overshoot carries on forwards: -4 becomes 4 ticks into the first segment.
          a->time = -a->time;
          a->current = 0;
          fl.set1(D3_AF_REVERSED, false);
          fl.set2(D3_AF_FIRSTPASS, false);
          loop_count(a);
        } else {
          a->current = last;
          // Works because the last key shares its duration with the key before it, which is the
          // segment now played backwards.
          a->time += dur(a, last);
          fl.set2(D3_AF_FIRSTPASS, false);
          loop_count(a);
        }
      } else {
        a->time += dur(a, a->next);
        a->current -= 1;
        fl.set2(D3_AF_FIRSTPASS, false);
      }
      a->next = d3_NextAnimFrame(fl, a->current, 0, last, a->count);
    } else if (!back && a->time >= dur(a, a->current)) {
      if (a->current + 1 >= last && pp) {
        fl.set1(D3_AF_REVERSED, true);
        // Must be computed before current moves on, since the segment just played is the one to be
        // retraced. Overshoot is dropped here, and no loop is counted: a round trip counts once,
        // at the first key.
        a->time = dur(a, a->current) - (playing ? 1 : 0) - 1;
        a->current = a->next;
      } else if (a->current >= last || (a->current + 1 >= last && hold && !pp)) {
        if (hold) {
          a->current = last;
          a->time = dur(a, last) - 1;
          ended = true;
        } else {
          a->time -= dur(a, a->current);
          a->current = 0;
          loop_count(a);
        }
      } else {
        // A looping spline starts from rest at key 0, but later passes arrive there from the last
        // key. On leaving a segment for the first time, key 0 gets its tangent for the wrap, too
        // late to disturb the opening segment.
        if (fl.has2(D3_AF_FIRSTPASS) && fl.has1(D3_AF_SPLINE) && !pp && !hold) {
          d3_CalcKeyTangents(&a->keys[last], &a->keys[0], &a->keys[1]);
          fl.set2(D3_AF_FIRSTPASS, false);
        }
        a->time -= dur(a, a->current);
        a->current += 1;
      }
      a->next = d3_NextAnimFrame(fl, a->current, 0, last, a->count);
    } else {
      break;
    }
    if (ended) break;
    const int32_t d = fl.has1(D3_AF_REVERSED) ? dur(a, a->next) : dur(a, a->current);
    if (a->time >= 0 && a->time < d) break;
  }
  if (!ended) return true;
  // The pose set above belongs to the time before the advance, so the object is placed exactly on
  // the end key.
  const d3_AnimKey& k = a->keys[a->current];
  const d3_Vec3 pos = add(a->base_pos, k.pos), ang = add(a->base_angles, k.angles);
  set_pose(obj, pos, &ang);
  if (fl.has1(D3_AF_KEEP)) {
    fl.set1(D3_AF_FINISHED, true);
    fl.set2(D3_AF_PLAYING, false);
    return true;
  }
  d3_FreeObjAnim(obj);
  return false;
}

} // namespace

// With keys 0 to 3, current 3 is followed by 3 under hold, 2 under ping-pong and 0 in a loop; hold
// is tested before ping-pong. Reversed, the first key is followed by the one after it.
int32_t d3_NextAnimFrame(const d3_AnimFlags& fl, int32_t current, int32_t first, int32_t last, int32_t count) {
  if (fl.has1(D3_AF_REVERSED)) return current > first ? current - 1 : first + 1;
  if (current < last) return current + 1;
  if (fl.has1(D3_AF_HOLD)) return current + 1 < count - 1 ? current + 1 : count - 1;
  if (fl.has1(D3_AF_PINGPONG)) return current - 1;
  return first;
}

// Averages the speeds per tick on both sides of b, then scales by each segment's duration because
// the curve runs from 0 to 1. Positions 0, 30, 150 over 30 and 60 ticks give speed 1.5, so b's out
// is 90 and a's in is 45. Two keys are written, and neither duration may be 0.
void d3_CalcKeyTangents(d3_AnimKey* a, d3_AnimKey* b, const d3_AnimKey* c) {
  const float da = float(a->duration), db = float(b->duration);
  for (int i = 0; i < 3; ++i) {
    const float v = 0.5f * ((b->pos[i] - a->pos[i]) / da + (c->pos[i] - b->pos[i]) / db);
    b->pos_out[i] = v * db;
    a->pos_in[i] = v * da;
    const float w = 0.5f * ((b->angles[i] - a->angles[i]) / da + (c->angles[i] - b->angles[i]) / db);
    b->ang_out[i] = w * db;
    a->ang_in[i] = w * da;
  }
}

// Durations must already be in ticks. Two keys get flat tangents, and a loop of more keys takes
// the last key's tangents from its neighbours around the wrap.
void d3_SetupObjAnimTangents(d3_ObjAnim* a) {
  if (!a || !a->flags.has1(D3_AF_SPLINE)) return;
  const int32_t n = a->count;
  const bool ends = a->flags.has1(D3_AF_HOLD) || a->flags.has1(D3_AF_PINGPONG);
  for (int32_t i = 0; i < n; ++i) {
    d3_AnimKey& k = a->keys[i];
    // Must come before the tangents of key i, which read the angles of key i + 1.
    if (a->flags.has2(D3_AF_SHORTEST) && i < n - 1) shortest(&a->keys[i], &a->keys[i + 1]);
    if (n <= 2) {
      zero3(k.pos_out), zero3(k.pos_in), zero3(k.ang_out), zero3(k.ang_in);
    } else if (i == 0) {
      zero3(k.pos_out), zero3(k.ang_out);
    } else if (i < n - 1) {
      // This in tangent is the speed on arrival at the last key. The call below writes key i's out
      // and the previous key's in, so the zero stays.
      if (i == n - 2 && ends) zero3(k.pos_in), zero3(k.ang_in);
      d3_CalcKeyTangents(&a->keys[i - 1], &k, &a->keys[i + 1]);
    } else if (ends) {
      zero3(k.pos_out), zero3(k.pos_in), zero3(k.ang_out), zero3(k.ang_in);
    } else {
      d3_CalcKeyTangents(&a->keys[n - 2], &k, &a->keys[0]);
    }
  }
}

// The old animation is freed even if the new one is refused. Keys are copied, so the caller keeps
// its array, and they act as offsets from the pose the object has at this moment.
d3_ObjAnim* CreateObjAnim(d3_Object* obj, uint32_t flags, int32_t count, const d3_AnimKey* keys) {
  if (!obj) return nullptr;
  d3_FreeObjAnim(obj);
  if (!animatable(obj) || count < 2 || !keys) {
    obj->anim = nullptr;
    return nullptr;
  }
  auto* a = static_cast<d3_ObjAnim*>(m_alloc_debug(sizeof(d3_ObjAnim), "d3_int:CreateObjAnim"));
  if (!a) return nullptr;
  a->keys = static_cast<d3_AnimKey*>(m_alloc_debug(uint32_t(count) * uint32_t(sizeof(d3_AnimKey)), "d3_int:CrObjAnimFrameData"));
  if (!a->keys) {
    m_free_debug(a);
    return nullptr;
  }
  memcpy(a->keys, keys, size_t(count) * sizeof(d3_AnimKey));
  a->count = count;
  a->flags = d3_AnimFlags::of(flags);
  a->flags.set1(D3_AF_FINISHED, false);
  a->flags.set2(D3_AF_FIRSTPASS, true);
  a->flags.set2(D3_AF_ENDCLEARED, false);
  a->relight_interval = 100;
  a->speed = 1.0f;
  to_ticks(a->keys, count);
  a->base_pos = obj->pos;
  a->base_angles = obj->angles;
  start_position(a);
  d3_SetupObjAnimTangents(a);
  obj->anim = a;
  // Without this, the first step would count all the time since the object was last animated.
  obj->anim_tick = tb_Ticks;
  return a;
}

void d3_FreeObjAnim(d3_Object* obj) {
  if (!obj || !obj->anim) return;
  m_free_debug(obj->anim->keys);
  m_free_debug(obj->anim);
  obj->anim = nullptr;
}

// Any old animation is freed before the file is looked for. Unlike CreateObjAnim, this computes no
// tangents: they are used as stored, as are the flags apart from finished and playing.
d3_ObjAnim* d3_LoadObjectAnim(const char* name, d3_Object* obj, bool start) {
  if (!obj) return nullptr;
  d3_FreeObjAnim(obj);
  obj->anim_tick = tb_Ticks;
  const char* path = name ? d3_FindObjectFile(name, ".oam") : nullptr;
  if (!animatable(obj) || (obj->type == D3_TYPE_MESH && !path) || !path) return nullptr;
  tp_vfs_file* f = vfs_Tfopen(path, "rb", vfs_Root);
  if (!f) return nullptr;
  uint32_t magic = 0, flags = 0;
  int32_t count = 0;
  void* block = nullptr;
  int32_t have = 0;
  if (bio_rd_dword(f, &magic) == 4 && magic == D3_OAM_MAGIC && bio_rd_dword(f, &count) == 4 &&
      bio_rd_dword(f, &flags) == 4)
    have = bio_rd_array_quick(f, uint32_t(sizeof(d3_AnimKey)), &block);
  vfs_fclose(f);
  if (magic != D3_OAM_MAGIC) {
    m_free_debug(block);
    return nullptr;
  }
  if (have != count) {
    err_Log(__FILE__, __LINE__, "d3_LoadObjectAnim: Wrong number of KeyFrames in saved array!", ERR_CH_D3);
    if (have < count) count = have; // never play past the array
  }
  if (count < 2 || !block) {
    m_free_debug(block);
    return nullptr;
  }
  auto* a = static_cast<d3_ObjAnim*>(m_alloc_debug(sizeof(d3_ObjAnim), "d3_io:ObjAnim"));
  if (!a) {
    m_free_debug(block);
    return nullptr;
  }
  // The block read from the file is taken over rather than copied; d3_FreeObjAnim releases it.
  a->keys = static_cast<d3_AnimKey*>(block);
  a->count = count;
  a->flags = d3_AnimFlags::of(flags);
  a->flags.set1(D3_AF_FINISHED, false);
  a->flags.set2(D3_AF_PLAYING, start);
  a->speed = 1.0f;
  a->relight_interval = 100;
  to_ticks(a->keys, count);
  a->base_pos = obj->pos;
  a->base_angles = obj->angles;
  start_position(a);
  obj->anim = a;
  return a;
}

// The top bit of time is a flag, not part of the clock: when set, motion still advances but
// texture animation and relighting are skipped.
bool d3_AnimateObject(d3_Object* obj, uint32_t time) {
  if (!obj) return true;
  const uint32_t t = time & 0x7FFFFFFFu;
  const int32_t elapsed = int32_t(t - obj->anim_tick);
  obj->anim_tick = t;
  if (elapsed == 0) return true;
  const bool here = !(time & 0x80000000u);
  const bool shown = obj->type == D3_TYPE_MESH && obj->lod && obj->draw && !(obj->draw->clip & 0x40);
  if (here && shown) d3_Hook.d3_ts_AnimateObjectTextures(obj, t);
  // Slots are stepped before the children are placed, since the children follow the tags of the
  // streams.
  bool relight = d3_StepMorphSlots(obj, t, elapsed);
  d3_PlaceTaggedChildren(obj);
  if (obj->anim && obj->anim->flags.has2(D3_AF_PLAYING)) {
    // Read before the step, which may free the animation.
    const int32_t interval = obj->anim->relight_interval;
    // Key-frame motion asks for new light once more than the interval has passed, 100 ticks by
    // default; a request from the morph slots is not held back here.
    if (step(obj, obj->anim, elapsed) && int32_t(t - obj->relight_tick) > interval) relight = true;
  }
  if (relight && here && shown) {
    obj->relight_tick = t;
    d3_Hook.d3_RelightAnimated(obj, d3_DominantPackedNormals(obj->lod));
  }
  return true;
}
