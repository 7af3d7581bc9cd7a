// Morph animation: the stream stock with its budget, the slots' attach, step and blending,
// tags, transition streams and per-frame normals.
#include "engine3d/d3_morph.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "platform/bio.h"
#include "platform/mem.h"
#include "platform/tb.h"

// Plays morph streams on the levels of an object: each slot holds a stream, a pair of frames and a
// time between them. d3_AttachAnimStream finds a stream by name in the stock, takes a reference
// and prepares its normals; d3_StepMorphSlots then advances the time, moves the object by the
// stream's root motion and detaches slots that have run out. d3_BlendMorphPoints and
// d3_PlaceTaggedChildren read the state the step leaves behind, so the step must come first in a
// frame. Detaching drops the reference, and unused streams stay in the stock as a cache until the
// budget forces the least recently used out.
int32_t d3_AnimBusy = 0;

namespace {

#if !defined(__SSE2__)
// A normal's component (-1 to 1) as a byte; points from a file may give NaN or more.
uint8_t pack_unit(float c) {
  // Maps -1 to 0, 0 to 127 (127.5 cut down) and 1 to 255.
  const float t = (c + 1.0f) * 0.5f * 255.0f;
  // Only NaN differs from itself; it has to be caught before the cast, since converting NaN to an
  // integer is undefined.
  if (t != t) return 127;
  return t <= 0.0f ? 0 : t >= 255.0f ? 255 : uint8_t(int32_t(t));
}
#endif

// Head of a circular list, itself not a stream: the walks stop on coming back to it, so linking
// and unlinking need no case for the ends.
tp_veranimstream g_stock{};
// Bytes that streams without references may keep. A new value evicts nothing by itself; it is
// looked at when a stream is next released.
uint32_t g_budget = D3_ANIM_BUDGET;

// Links the head to itself on first use. Functions that walk or extend the list call this first,
// or they would follow a null link.
void ensure_stock() {
  if (!g_stock.next) g_stock.next = g_stock.prev = &g_stock;
}

// A stream outside the stock has null links and is left alone. Nulling both links afterwards keeps
// that rule, which d3_ReleaseAnimStream uses to tell whether a stream is in the stock.
void unlink(tp_veranimstream* s) {
  if (!s->next || !s->prev) return;
  s->prev->next = s->next;
  s->next->prev = s->prev;
  s->next = s->prev = nullptr;
}

// Leaves the list before any memory goes, so no later walk can reach it. The reference count is
// not looked at: the caller must know that no slot still points here.
void free_stream(tp_veranimstream* s) {
  unlink(s);
  for (int32_t i = 0; s->frames && i < s->frame_count; ++i) {
    m_free_debug(s->frames[i].points);
    m_free_debug(s->frames[i].packed);
    m_free_debug(s->frames[i].normals);
  }
  m_free_debug(s->frames);
  m_free_debug(s);
}

// ---- slot helpers ----

d3_AnimFlags flags_of(const d3_MorphSlot* slot) {
  // This is a copy, and changes reach the slot only through store. That is why step_slot stores
  // before it calls next_frame: d3_SlotLoopEnd reads the slot's own bytes, and a hold flag just
  // set moves the loop end.
  d3_AnimFlags f;
  memcpy(f.b, slot->flags, 4);
  return f;
}
void store(d3_MorphSlot* slot, const d3_AnimFlags& f) { memcpy(slot->flags, f.b, 4); }

// A frame's duration, at least 1: a stream made in code may leave it 0, which would divide by
// zero and stall the walk over frame ends.
int32_t dur(const tp_veranimstream* s, int32_t k) {
  // An index outside the stream is taken as its nearest frame, so -1 gives the duration of frame
  // 0.
  k = k < 0 ? 0 : k >= s->frame_count ? s->frame_count - 1 : k;
  return s->frames[k].duration < 1 ? 1 : s->frames[k].duration;
}

// The next frame of the rule, kept inside the stream (a one-frame stream has no frame 1).
int32_t next_frame(const d3_MorphSlot* slot, const d3_AnimFlags& f) {
  const tp_veranimstream* s = slot->stream;
  const int32_t n = d3_NextAnimFrame(f, slot->current, s->loop_first, d3_SlotLoopEnd(slot), s->frame_count);
  return n < 0 ? 0 : n >= s->frame_count ? s->frame_count - 1 : n;
}

// Counts the passes left; 0 means endless and is left as it is. With 3 passes the first wrap
// leaves 2, and the second leaves 1 and sets the hold flag, so the third pass stops at the end
// instead of wrapping. A play of one pass gets the hold flag when it is attached.
void loop_count(d3_AnimFlags& f) {
  uint8_t& n = f.loops();
  if (n == 0) return;
  if (n == 2) f.set1(D3_AF_HOLD, true);
  --n;
}

d3_Vec3 lerp(const d3_Vec3& a, const d3_Vec3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
d3_Vec3 sub(const d3_Vec3& a, const d3_Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
d3_Vec3 add(const d3_Vec3& a, const d3_Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Root position at (frame, time) along the frame's segment towards the next frame.
d3_Vec3 root_at(const tp_veranimstream* s, int32_t k, int32_t time) {
  // The last frame has no successor here and pairs with itself, so the root stands still along it.
  const int32_t k1 = k + 1 < s->frame_count ? k + 1 : k;
  return lerp(s->frames[k].root_pos, s->frames[k1].root_pos, float(time) / float(dur(s, k)));
}

void move_object(d3_Object* obj, const d3_Vec3& d) {
  // The step is given in the figure's own axes, and the matrix turns it before it is added, so a
  // turned figure moves the way it faces.
  const d3_Vec3 w = d3_TransformDir(d, obj->matrix);
  const d3_Vec3 p = add(obj->pos, w);
  d3_SetObjectPos(obj, &p);
}

// Root motion from frame a to frame b, at a wrap or an end.
void apply_root(d3_Object* obj, const d3_MorphSlot* slot, int32_t a, int32_t b) {
  const tp_veranimstream* s = slot->stream;
  const d3_AnimFlags f = flags_of(slot);
  // Position and angles follow separate flags. The position step is turned by the object's matrix,
  // while the angles are added component by component.
  if (f.has1(D3_AF_ROOTPOS)) move_object(obj, sub(s->frames[b].root_pos, s->frames[a].root_pos));
  if (f.has1(D3_AF_ROOTANGLES)) {
    const d3_Vec3 ang = add(obj->angles, sub(s->frames[b].root_angles, s->frames[a].root_angles));
    d3_SetObjectAngles(obj, &ang);
  }
}

// The root displacement from the slot's root frame and time up to (current, time).
d3_Vec3 root_displacement(const d3_MorphSlot* slot, int32_t current, int32_t time) {
  const tp_veranimstream* s = slot->stream;
  const d3_Vec3 from = root_at(s, slot->root_frame, slot->root_time), to = root_at(s, current, time);
  const d3_AnimFlags f = flags_of(slot);
  // Without a wrap in between, the plain difference is enough. Otherwise the path has two pieces:
  // with a loop from frame 2 to 10, a mark at frame 9 and the slot now at frame 3, it is the way
  // from 9 to 10 plus the way from 2 to 3.
  if (slot->root_frame <= current || f.has1(D3_AF_REVERSED)) return sub(to, from);
  // Forward past a wrap: to the loop end, then from the loop's first frame.
  const d3_Vec3 end = s->frames[d3_SlotLoopEnd(slot)].root_pos;
  return add(sub(end, from), sub(to, s->frames[s->loop_first].root_pos));
}

// Moves the object by what the root has covered since the last call, then sets the mark to the
// present frame and time. The mark moves on even when the position flag is off, so switching it on
// later does not add the old distance at once.
void root_continuous(d3_Object* obj, d3_MorphSlot* slot) {
  if (slot->root_frame == slot->current && slot->root_time == slot->time) return;
  if (flags_of(slot).has1(D3_AF_ROOTPOS)) move_object(obj, root_displacement(slot, slot->current, slot->time));
  slot->root_frame = slot->current;
  slot->root_time = slot->time;
}

void follow_step(d3_Object* obj, d3_MorphSlot* slot, d3_AnimFlags& f) {
  const tp_veranimstream* s = slot->stream;
  const int32_t c = slot->follow_tag;
  // Nothing to follow, or a tag or first frame out of range: the arrays below are indexed with
  // these values, so they are checked here.
  if (!slot->follow || c < 0 || c >= D3_ANIM_TAGS || slot->follow_first < 0 || slot->follow_first >= s->frame_count) return;
  if (slot->current >= slot->follow_first && slot->current < slot->follow_last) {
    // The followed object's place is kept once, when the range is entered. Later steps offset from
    // that base instead of adding to the last position, so errors do not pile up.
    if (!f.has2(D3_AF_FOLLOWACTIVE)) {
      slot->follow_base = slot->follow->pos;
      f.set2(D3_AF_FOLLOWACTIVE, true);
    }
    const float t = float(slot->time) / float(dur(s, slot->current));
    const d3_Vec3 p = lerp(s->frames[slot->current].tag_pos[c], s->frames[slot->next].tag_pos[c], t);
    // Start minus present place, so the offset is opposite to the tag's own movement: a tag that
    // has gone from 0 to 3 along an axis gives -3 there.
    const d3_Vec3 d = sub(s->frames[slot->follow_first].tag_pos[c], p);
    d3_Vec3 w;
    d3_ObjectDirToWorld(obj, &d, &w);
    const d3_Vec3 pos = add(slot->follow_base, d3_TransformDir(w, slot->follow->matrix));
    d3_SetObjectPos(slot->follow, &pos);
  } else if (slot->current >= slot->follow_last && f.has2(D3_AF_FOLLOWACTIVE)) {
    // Past the range the slot lets go of the object and returns to the idle state, where -1 stands
    // for none. The flag is changed in the caller's copy, which step_slot stores afterwards.
    slot->follow_first = slot->follow_last = slot->follow_tag = -1;
    slot->follow = nullptr;
    f.set2(D3_AF_FOLLOWACTIVE, false);
  }
}

// Stop at target: true when the test position reached the target (time then set).
bool at_target(d3_Object* obj, d3_MorphSlot* slot) {
  const tp_veranimstream* s = slot->stream;
  const int32_t d = dur(s, slot->current);
  // In a long step the time can still lie beyond this frame while the walk passes through it; the
  // middle of the frame is then tested instead.
  const int32_t n = slot->time >= 0 && slot->time < d ? slot->time : d / 2;
  d3_Vec3 r;
  if (s->root_accumulate)
    r = root_displacement(slot, slot->current, n);
  else
    r = lerp(s->frames[slot->current].root_pos, s->frames[slot->next].root_pos, float(n) / float(d));
  const d3_Vec3 p = add(add(obj->pos, obj->offset), d3_TransformDir(r, obj->matrix));
  // Height is ignored, and both differences must be strictly below the tolerance, so a tolerance
  // of 0 is never met.
  if (std::fabs(p.x - slot->target.x) < slot->target_tolerance && std::fabs(p.z - slot->target.z) < slot->target_tolerance) {
    slot->time = n;
    return true;
  }
  return false;
}

// A long step walks a whole loop once, then skips the same loop as often as it fits in what
// is left, with the root motion of the skipped loops; a slot with a loop count walks them all.
struct Lap {
  // False until a wrap has been recorded; lap clears it again after a skip.
  bool marked = false;
  // The slot's state just after the recorded wrap. The time difference up to the next equal state
  // is the length of one loop.
  int32_t current = 0, next = 0, time = 0;
  bool reversed = false;
  // The object's place at that wrap, from which the movement of one loop is measured.
  d3_Vec3 pos{}, angles{};
};

// Called right after a wrap. The first call records the state, and the next one in the same state
// knows what a loop costs and skips the rest by arithmetic. Forward with 1050 recorded and 950
// now, the period is 100 and 9 loops fit, so the time drops to 50 and the object moves by 9 times
// the loop's displacement.
void lap(d3_Object* obj, d3_MorphSlot* slot, const d3_AnimFlags& f, Lap& m) {
  // Counted loops must each pass through loop_count, or the play would not stop after the right
  // pass.
  if (f.loops() != 0) return;
  const bool rev = f.has1(D3_AF_REVERSED);
  if (!m.marked) {
    m = {true, slot->current, slot->next, slot->time, rev, obj->pos, obj->angles};
    return;
  }
  // Another frame pair or direction is not the end of the same loop, so the times cannot be
  // compared.
  if (m.current != slot->current || m.next != slot->next || m.reversed != rev) return;
  // Forward the time counts down to 0 through a loop, reversed it counts up from below 0.
  const int64_t period = rev ? int64_t(slot->time) - int64_t(m.time) : int64_t(m.time) - int64_t(slot->time);
  const int64_t left = rev ? -int64_t(slot->time) : int64_t(slot->time);
  // Stops on a loop that used up no time, which would divide by zero below, and when less than one
  // loop is left to skip.
  if (period <= 0 || left < period) return;
  const d3_Vec3 dp = sub(obj->pos, m.pos), da = sub(obj->angles, m.angles);
  // A figure that moves on each loop may reach its target in any of them: it walks them all.
  const bool moves = dp.x != 0 || dp.y != 0 || dp.z != 0 || da.x != 0 || da.y != 0 || da.z != 0;
  if (moves && f.has2(D3_AF_STOPTARGET)) return;
  const int64_t k = left / period;
  slot->time = int32_t(rev ? int64_t(slot->time) + k * period : int64_t(slot->time) - k * period);
  const float n = float(k);
  if (dp.x != 0 || dp.y != 0 || dp.z != 0) {
    const d3_Vec3 p = {obj->pos.x + dp.x * n, obj->pos.y + dp.y * n, obj->pos.z + dp.z * n};
    d3_SetObjectPos(obj, &p);
  }
  if (da.x != 0 || da.y != 0 || da.z != 0) {
    const d3_Vec3 a = {obj->angles.x + da.x * n, obj->angles.y + da.y * n, obj->angles.z + da.z * n};
    d3_SetObjectAngles(obj, &a);
  }
  // The object and the time have jumped, so the old record no longer fits; a later wrap takes a
  // new one.
  m.marked = false;
}

// One step of a playing slot; true when relighting is due.
bool step_slot(d3_Object* obj, d3_LOD* lod, d3_MorphSlot* slot, uint32_t t, int32_t elapsed) {
  tp_veranimstream* s = slot->stream;
  d3_AnimFlags f = flags_of(slot);
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 are 32
  // ticks.
  const bool relight = uint32_t(t - obj->relight_tick) > uint32_t(slot->relight_interval);
  const int32_t d = d3_SlotLoopEnd(slot);
  // A held play without accumulated root motion measures it from frame 0, not from the loop's
  // first frame.
  if (f.has1(D3_AF_HOLD) && !s->root_accumulate) slot->root_frame = 0;
  f.set1(D3_AF_FINISHED, false);
  // d3_ReleaseAnimStream picks the streams to evict by this frame number.
  s->last_use = int32_t(d3_FrameNumber);
  d3_InvalidateObject(obj, false);

  const bool playing = f.has2(D3_AF_PLAYING);
  // A speed or a carried fraction that is not a number stands still.
  const float speed = std::isfinite(slot->speed) ? slot->speed : 0.0f;
  if (!std::isfinite(slot->fraction)) slot->fraction = 0.0f;
  const float a = (playing ? 1.0f : 0.0f) * speed * float(elapsed) + slot->fraction;
  // Keeps the value inside the range of int32_t; converting a larger float would be undefined.
  const float capped = !std::isfinite(a) ? 0.0f : a > 1e9f ? 1e9f : a < -1e9f ? -1e9f : a;
  const int32_t whole = int32_t(capped);
  slot->time += f.has1(D3_AF_REVERSED) ? -whole : whole;
  // Carries the part below one unit to the next step, so slow speeds still advance. At speed 0.5
  // and 3 units elapsed, the first step adds 1 and keeps 0.5, and the next adds 2 and keeps 0.
  slot->fraction = capped - float(whole);

  bool ended = false;
  int32_t end_frame = d;
  Lap mark;
  // Each turn crosses at most one frame end, and the loop runs until the time lies inside a frame.
  // With durations of 30 and a time of 70 in frame 0, it leaves 40 in frame 1 and then 10 in frame
  // 2.
  for (;;) {
    bool moved = true;
    if (f.has1(D3_AF_REVERSED) && slot->time < 0) {
      if (s->loop_first < slot->next && slot->current > s->loop_first) {
        slot->current -= 1;
        store(slot, f);
        slot->next = next_frame(slot, f);
        // In reverse the segment is measured by the frame being approached, so the new next frame
        // must be known before its duration is added.
        slot->time += dur(s, slot->next);
      } else if (f.has1(D3_AF_PINGPONG)) {
        slot->current = s->loop_first;
        f.set1(D3_AF_REVERSED, false);
        // The overshoot below the start becomes time already played forward: -7 turns into 7.
        slot->time = -slot->time;
        f.set2(D3_AF_FIRSTPASS, false);
        store(slot, f);
        slot->next = next_frame(slot, f);
        loop_count(f);
      } else {
        f.set2(D3_AF_FIRSTPASS, false);
        loop_count(f);
        // A reversed wrap goes on from the loop's end, with the overshoot taken off that frame's
        // duration.
        slot->current = d;
        slot->time += dur(s, d);
        store(slot, f);
        slot->next = next_frame(slot, f);
        lap(obj, slot, f, mark);
      }
    } else if (!f.has1(D3_AF_REVERSED) && slot->time >= dur(s, slot->current)) {
      // The loop's end frame is a pose to arrive at: the segment that starts one frame before it
      // is the last one played forward.
      if (slot->current + 1 < d) {
        slot->time -= dur(s, slot->current);
        slot->current += 1;
      } else if (f.has1(D3_AF_HOLD)) {
        ended = true;
        // Stays one unit before the end, so the time remains inside the frame and the blend shows
        // almost the whole end pose.
        slot->time = dur(s, slot->current) - 1;
        end_frame = d;
      } else if (f.has1(D3_AF_PINGPONG)) {
        f.set1(D3_AF_REVERSED, true);
        slot->time = dur(s, slot->current) - (playing ? 1 : 0) - 1;
        slot->current = slot->next;
        loop_count(f);
      } else {
        f.set2(D3_AF_FIRSTPASS, false);
        loop_count(f);
        // Subtract before current changes: the time used belongs to the frame being left.
        slot->time -= dur(s, slot->current);
        slot->current = s->loop_first;
        // Streams without accumulation hand over the root motion of the whole loop here, at the
        // wrap. The accumulating ones get theirs from root_continuous after the walk, and doing
        // both would move the object twice.
        if (!s->root_accumulate) apply_root(obj, slot, slot->root_frame, d);
        store(slot, f);
        slot->next = next_frame(slot, f);
        // Runs after the root motion, so that the recorded places include it and the difference is
        // one full loop's movement.
        lap(obj, slot, f, mark);
      }
      store(slot, f);
      slot->next = next_frame(slot, f);
    } else {
      moved = false;
    }
    // Tested at every frame the walk passes, so that a long step does not run through the target
    // without looking.
    if (!ended && f.has2(D3_AF_STOPTARGET) && at_target(obj, slot)) {
      f.set2(D3_AF_REACHED, true);
      ended = true;
      end_frame = 0;
    }
    if (ended || !moved) break;
    // The duration that limits the time is that of the next frame in reverse and of the current
    // one forward, as in the branches above.
    const int32_t span = f.has1(D3_AF_REVERSED) ? dur(s, slot->next) : dur(s, slot->current);
    if (slot->time >= 0 && slot->time < span) break;
  }
  store(slot, f);
  // A frame set below the loop's first one never walks out of the stream.
  slot->current = slot->current < 0 ? 0 : slot->current >= s->frame_count ? s->frame_count - 1 : slot->current;
  if (s->root_accumulate) root_continuous(obj, slot);
  // Uses the final frame and time of this step, so it has to follow the walk and the clamping of
  // current.
  follow_step(obj, slot, f);
  if (ended) {
    f.set2(D3_AF_PLAYING, false);
    // With the keep flag the slot stays attached, marked finished, and goes on showing its last
    // pose; otherwise it is given up.
    if (f.has1(D3_AF_KEEP)) {
      f.set1(D3_AF_FINISHED, true);
      store(slot, f);
    } else {
      store(slot, f);
      // The remaining root motion comes before the detach, which resets the slot and its root
      // frame.
      if (!s->root_accumulate) apply_root(obj, slot, slot->root_frame, end_frame);
      d3_DetachAnimStream(lod, s->name);
    }
  } else {
    store(slot, f);
  }
  return relight;
}

// ---- tags ----

const d3_Tag* geometry_tag(const d3_StockObject* g, const char* name) {
  // At most four tags of a geometry are looked at; a null geometry or an unknown name gives null.
  for (int32_t i = 0; g && i < g->tag_count && i < 4; ++i)
    if (strcmp(g->tags[i].name, name) == 0) return &g->tags[i];
  return nullptr;
}

void bind_tags(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  // Notes in each slot of the first level which of its stream's tags have a child to carry, up to
  // four. The stored values are tag indices of that stream, and 255 means unused. Must run again
  // whenever the slots change, as the indices mean nothing for another stream.
  for (d3_MorphSlot& slot : obj->draw->lods[0].slots) {
    for (uint8_t& t : slot.tags) t = 255;
    const tp_veranimstream* s = slot.stream;
    if (!s) continue;
    int32_t k = 0;
    // Two children with the same tag name enter the index twice; d3_PlaceTaggedChildren filters
    // such repeats.
    for (int32_t c = 0; c < s->tag_count && c < D3_ANIM_TAGS; ++c)
      for (d3_Object* ch = obj->child; ch && k < 4; ch = ch->next)
        if (ch->draw && ch->draw->tag[0] && strcmp(ch->draw->tag, s->tag_names[c]) == 0) slot.tags[k++] = uint8_t(c);
  }
}

// Nine plain numbers instead of angles, so that rotations can be blended and summed element by
// element.
void matrix_rows(const d3_Vec3& angles, float rows[9]) {
  d3_Matrix m;
  d3_AnglesToMatrix(&angles, &m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows[3 * r + c] = m.m[r][c];
}

void place_children(d3_Object* obj, const char* name, const d3_Vec3& pos, const d3_Vec3& angles) {
  for (d3_Object* ch = obj->child; ch; ch = ch->next)
    if (ch->draw && strcmp(ch->draw->tag, name) == 0) {
      d3_SetObjectPos(ch, &pos);
      d3_SetObjectAngles(ch, &angles);
    }
}

} // namespace

// ---- the stock ----

void d3_SetAnimBudget(uint32_t bytes) { g_budget = bytes; }
uint32_t d3_GetAnimBudget() { return g_budget; }

// Returns the first match in the order of adding, so an older stream hides a newer one of the same
// name. Null when there is none.
tp_veranimstream* d3_FindAnimStream(const char* name) {
  ensure_stock();
  if (!name) return nullptr;
  for (tp_veranimstream* s = g_stock.next; s != &g_stock; s = s->next)
    if (bio_NameCompare(s->name, name) == 0) return s;
  return nullptr;
}

// Appends at the tail, and the stock then owns the stream. It must not be in the list already,
// since relinking would cut the list apart.
void d3_AddAnimStream(tp_veranimstream* s) {
  if (!s) return;
  ensure_stock();
  s->prev = g_stock.prev;
  s->next = &g_stock;
  g_stock.prev->next = s;
  g_stock.prev = s;
}

tp_veranimstream* d3_FirstAnimStream() {
  ensure_stock();
  return g_stock.next != &g_stock ? g_stock.next : nullptr;
}

// Read the next stream before freeing the current one, because freeing takes it out of the list.
tp_veranimstream* d3_NextAnimStream(const tp_veranimstream* s) {
  return s && s->next && s->next != &g_stock ? s->next : nullptr;
}

// Frame 0 speaks for the whole stream: the buffers it has are assumed in each frame. With 100
// points, packed displacements and normals, a frame takes its record plus 300 + 300 bytes. A
// stream without frames gives -1.
int32_t d3_AnimStreamSize(const tp_veranimstream* s) {
  if (!s || s->frame_count <= 0 || !s->frames) return -1;
  const tp_animframe& f = s->frames[0];
  const int64_t p = s->point_count;
  const int64_t per = D3_MEMSIZE_FRAME + (f.points ? 12 * p : 0) + (f.packed ? 3 * p : 0) + (f.normals ? 3 * p : 0);
  const int64_t size = D3_MEMSIZE_STREAM + int64_t(s->frame_count) * per;
  return size > INT32_MAX ? INT32_MAX : int32_t(size);
}

// Frees whatever the reference count says, so the slots must have let go of the stream before.
void d3_FreeAnimStream(tp_veranimstream* s) {
  if (s) free_stream(s);
}

// free_stream unlinks the first entry each time, which moves the head on and ends the loop.
void d3_FreeAnimStock() {
  ensure_stock();
  while (g_stock.next != &g_stock) free_stream(g_stock.next);
}

// The new stream is not in the stock; the caller owns it until d3_AddAnimStream. The loop is set
// to end at the last frame, and a failure of either allocation leaves nothing behind.
tp_veranimstream* d3_NewAnimStream(int32_t frame_count, const char* tag, const char* frames_tag) {
  if (frame_count < 1) return nullptr;
  auto* s = static_cast<tp_veranimstream*>(m_alloc_debug(sizeof(tp_veranimstream), tag));
  if (!s) return nullptr;
  s->frames = static_cast<tp_animframe*>(m_alloc_debug(uint32_t(frame_count) * uint32_t(sizeof(tp_animframe)), frames_tag));
  if (!s->frames) {
    m_free_debug(s);
    return nullptr;
  }
  s->frame_count = frame_count;
  s->loop_last = frame_count - 1;
  return s;
}

void d3_ReleaseAnimStream(tp_veranimstream* s, bool force) {
  if (!s) return;
  // Other holders remain, so nothing more happens. A count already at 0 passes on to the budget
  // check.
  if (s->refs > 0 && --s->refs > 0) return;
  if (force) {
    free_stream(s);
    return;
  }
  ensure_stock();
  // Collects what all unreferenced streams take, this one included. The test below then asks for
  // this stream's size once more as free room: with a budget of 1000, a size of 200 and 900
  // unused, 1100 is too much, and streams go until at most 800 are left.
  int64_t unused = 0;
  for (tp_veranimstream* u = g_stock.next; u != &g_stock; u = u->next)
    if (u->refs <= 0) unused += d3_AnimStreamSize(u);
  if (!s->next) unused += d3_AnimStreamSize(s); // not in the stock
  const int64_t size = d3_AnimStreamSize(s);
  if (unused + size <= int64_t(g_budget)) return;
  while (unused > int64_t(g_budget) - size) {
    tp_veranimstream* victim = nullptr;
    // Chooses the stream with the oldest use, and on a tie the one added later. Streams with
    // references and the one being released are passed over.
    for (tp_veranimstream* u = g_stock.next; u != &g_stock; u = u->next)
      if (u != s && u->refs <= 0 && (!victim || u->last_use <= victim->last_use)) victim = u;
    // Nothing else can go, so the released stream itself is freed; the caller must not use its
    // pointer after this call.
    if (!victim) {
      free_stream(s);
      return;
    }
    unused -= d3_AnimStreamSize(victim);
    free_stream(victim);
  }
}

// ---- slots ----

void d3_ResetMorphSlot(d3_MorphSlot* slot) {
  // Forgets the stream without dropping its reference; d3_DetachAnimStream keeps the pointer and
  // releases it itself.
  if (!slot) return;
  *slot = d3_MorphSlot{};
  slot->follow_first = slot->follow_last = slot->follow_tag = -1;
  for (uint8_t& t : slot->tags) t = 255;
}

// A held play runs to the very last frame, a looping one to loop_last. With 20 frames and
// loop_last 15, a loop turns at 15 and the final pass goes on to 19.
int32_t d3_SlotLoopEnd(const d3_MorphSlot* slot) {
  const tp_veranimstream* s = slot->stream;
  return (slot->flags[1] & D3_AF_HOLD) ? s->frame_count - 1 : s->loop_last;
}

d3_MorphSlot* d3_AttachAnimStream(d3_LOD* lod, const char* name, uint32_t flags) {
  if (!lod) return nullptr;
  tp_veranimstream* s = d3_FindAnimStream(name);
  // The point counts must agree, because blending pairs the points of level and stream by index.
  if (!s || s->frame_count < 1 || lod->point_count != s->point_count) return nullptr;
  d3_MorphSlot* slot = nullptr;
  for (d3_MorphSlot& k : lod->slots)
    if (!k.stream) {
      slot = &k;
      break;
    }
  if (!slot) return nullptr;
  ++d3_AnimBusy;
  if (lod->owner) lod->owner->anim_tick = tb_Ticks;
  lod->morphing = 1;
  slot->speed = 1.0f;
  slot->fraction = 0;
  slot->relight_interval = 100;
  slot->stream = s;
  ++s->refs;
  s->last_use = int32_t(d3_FrameNumber);
  // Done once per stream, on the first attach to a level with a geometry. It also fills the
  // frames' boxes, which d3_MorphBox uses only when this mark is set.
  if (!s->normals_done && lod->geometry) {
    CalculateAnimNormals(s, lod->geometry);
    s->normals_done = 1;
  }
  d3_AnimFlags f = d3_AnimFlags::of(flags);
  f.b[1] &= uint8_t(~D3_AF_FINISHED);
  // loop_count sets the hold flag on the step from 2 to 1, which a single pass does not go
  // through, so it is set here.
  if (f.loops() == 1) f.b[1] |= D3_AF_HOLD;
  // The mask clears bits 0x08, 0x10 and 0x40, whatever the caller passed, before the first-pass
  // flag is set.
  f.b[2] = uint8_t((f.b[2] & 0xa7) | D3_AF_FIRSTPASS);
  // Stored before next_frame below, which reads the loop end from the slot's own flags.
  store(slot, f);
  slot->follow_first = slot->follow_last = slot->follow_tag = -1;
  slot->follow = nullptr;
  slot->weight = 1.0f;
  slot->root_time = 0;
  // Accumulated motion is measured from the start of the stream, the other kind from the loop's
  // first frame.
  slot->root_frame = s->root_accumulate ? 0 : s->loop_first;
  if (f.has1(D3_AF_REVERSED)) {
    slot->current = s->frame_count - 1;
    // Reversed play counts the time down, so it starts at the last unit of the last frame.
    slot->time = dur(s, slot->current) - 1;
    slot->next = next_frame(slot, f);
  } else {
    slot->current = 0;
    slot->next = s->frame_count > 1 ? 1 : 0;
    slot->time = 0;
  }
  if (lod->geometry) d3_Hook.d3_CreateAnimMesh(lod->geometry);
  if (lod->owner) {
    // Binding first: the placement reads the tag indices written here.
    bind_tags(lod->owner);
    d3_PlaceTaggedChildren(lod->owner);
  }
  --d3_AnimBusy;
  return slot;
}

void d3_DetachAnimStream(d3_LOD* lod, const char* name) {
  if (!lod || !name) return;
  bool any = false;
  for (d3_MorphSlot& slot : lod->slots) {
    // Every slot with this name is released, so a stream attached twice goes from both.
    if (slot.stream && strcmp(slot.stream->name, name) == 0) {
      slot.flags[2] &= uint8_t(~D3_AF_PLAYING);
      // Keep the pointer before the reset clears it; the release has to come after, when the slot
      // no longer refers to the stream.
      tp_veranimstream* s = slot.stream;
      d3_ResetMorphSlot(&slot);
      d3_ReleaseAnimStream(s, false);
    }
    any = any || slot.stream;
  }
  // The level counts as morphing while any slot still has a stream.
  if (!any) lod->morphing = 0;
  if (lod->owner) {
    // Other slots may still move the children. With none left, the placement puts them back on the
    // geometry's own tags.
    bind_tags(lod->owner);
    d3_PlaceTaggedChildren(lod->owner);
  }
}

// Clears just the playing flag; frame and time stay, so a resume goes on from the same pose.
void d3_PauseAnimStream(d3_LOD* lod, const char* name) {
  if (!lod || !name) return;
  for (d3_MorphSlot& slot : lod->slots)
    if (slot.stream && strcmp(slot.stream->name, name) == 0) slot.flags[2] &= uint8_t(~D3_AF_PLAYING);
}

// Only the lowest bit of play counts: an odd value starts the slots, an even one stops them.
void d3_ResumeAnimStream(d3_LOD* lod, const char* name, int32_t play) {
  if (!lod || !name) return;
  for (d3_MorphSlot& slot : lod->slots)
    if (slot.stream && strcmp(slot.stream->name, name) == 0)
      slot.flags[2] = uint8_t((slot.flags[2] & ~D3_AF_PLAYING) | ((play & 1) ? D3_AF_PLAYING : 0));
  if (lod->owner) lod->owner->anim_tick = tb_Ticks;
}

void d3_SetAnimFrame(d3_Object* obj, int32_t index, int32_t frame) {
  if (!obj || !obj->draw || index < 0 || index > 2) return;
  d3_LOD* lod = obj->lod ? obj->lod : &obj->draw->lods[0];
  d3_MorphSlot* slot = &lod->slots[index];
  const tp_veranimstream* s = slot->stream;
  if (!s) return;
  // Frames outside the range go to the one before the loop end: with loop_last 9, both 12 and -1
  // become 8. The next line catches a loop_last of 0, which would give -1.
  if (frame >= s->loop_last || frame < 0) frame = s->loop_last - 1;
  if (frame < 0) frame = 0;
  slot->current = frame;
  // The frame just before the loop end is set to its last unit, so the end pose shows; earlier
  // frames start at their beginning.
  slot->time = frame + 1 < s->loop_last ? 0 : dur(s, frame) - 1;
  slot->next = next_frame(slot, flags_of(slot));
  d3_InvalidateObject(obj, false);
}

d3_MorphSlot* d3_SlotDominant(d3_LOD* lod) {
  if (!lod || !lod->morphing) return nullptr;
  d3_MorphSlot* best = nullptr;
  float w = 0;
  // Runs downwards with a strict comparison, so the higher slot wins a tie, and a slot of weight 0
  // is not chosen.
  for (int32_t i = 2; i >= 0; --i)
    if (lod->slots[i].stream && lod->slots[i].weight > w) {
      w = lod->slots[i].weight;
      best = &lod->slots[i];
    }
  return best;
}

// ---- what d3_AnimateObject and d3_TransformLOD call ----

bool d3_StepMorphSlots(d3_Object* obj, uint32_t time, int32_t elapsed) {
  if (!obj || !obj->draw) return false;
  bool relight = false;
  // All morphing levels advance, not just the one shown, so a change of level finds its slots up
  // to date.
  for (d3_LOD& lod : obj->draw->lods) {
    if (!lod.morphing) continue;
    for (d3_MorphSlot& slot : lod.slots)
      if (slot.stream && (slot.flags[2] & D3_AF_PLAYING) && step_slot(obj, &lod, &slot, time, elapsed)) relight = true;
  }
  return relight;
}

// Places the children that carry a tag of the first level. Each bound tag is interpolated between
// the slot's two frames, entries of the same name from several slots are merged, and the matching
// children get the result. Without any such entry, the children go to the geometry's tags.
void d3_PlaceTaggedChildren(d3_Object* obj) {
  if (!obj || !obj->draw) return;
  d3_LOD& lod = obj->draw->lods[0];
  const d3_StockObject* g = lod.geometry;
  if (!g) return;
  // One tag name under way: the position is already blended, while the rotation rows are a sum
  // that is divided by count at the end.
  struct Entry {
    const char* name;
    d3_Vec3 pos;
    float rows[9];
    int32_t count;
  } names[4];
  int32_t n = 0;
  if (lod.morphing)
    for (const d3_MorphSlot& slot : lod.slots) {
      const tp_veranimstream* s = slot.stream;
      if (!s) continue;
      uint8_t seen[4];
      int32_t seen_n = 0;
      for (uint8_t c : slot.tags) {
        // Skips unused entries, indices beyond the stream's tags and repeats; a repeat would weigh
        // the same slot twice.
        if (c == 255 || c >= s->tag_count || memchr(seen, c, size_t(seen_n))) continue;
        seen[seen_n++] = c;
        const tp_animframe& a = s->frames[slot.current];
        const tp_animframe& b = s->frames[slot.next];
        const float t = float(slot.time) / float(dur(s, slot.current));
        const d3_Vec3 p = lerp(a.tag_pos[c], b.tag_pos[c], t);
        float ra[9], rb[9], rows[9];
        matrix_rows(a.tag_angles[c], ra);
        matrix_rows(b.tag_angles[c], rb);
        // Matrices are blended instead of angles, as angles jump at a full turn: halfway from 350
        // to 10 degrees would give 180, where the matrices give 0.
        for (int i = 0; i < 9; ++i) rows[i] = ra[i] + (rb[i] - ra[i]) * t;
        const char* name = s->tag_names[c];
        Entry* e = nullptr;
        for (int32_t i = 0; i < n; ++i)
          if (strcmp(names[i].name, name) == 0) e = &names[i];
        if (!e) {
          // There is room for four names; further ones are left out.
          if (n == 4) continue;
          e = &names[n++];
          const d3_Tag* gt = geometry_tag(g, name);
          // The blend starts from the geometry's tag, or from the origin if it has none. A weight
          // of 0.25 moves the child a quarter of the way to the stream's position, a weight of 1
          // all the way.
          const d3_Vec3 base = gt ? gt->pos : d3_Vec3{0, 0, 0};
          e->name = name;
          e->pos = lerp(base, p, slot.weight);
          memcpy(e->rows, rows, sizeof rows);
          e->count = 1;
        } else {
          // Later slots pull the position towards their own by their weight, so the order of the
          // slots matters; the rotation is a plain average instead.
          e->pos = lerp(e->pos, p, slot.weight);
          for (int i = 0; i < 9; ++i) e->rows[i] += rows[i];
          ++e->count;
        }
      }
    }
  if (n > 0) {
    for (int32_t i = 0; i < n; ++i) {
      d3_Matrix m;
      d3_MatrixIdentity(&m);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = names[i].rows[3 * r + c] / float(names[i].count);
      d3_Vec3 angles;
      d3_MatrixToAngles(&m, &angles);
      place_children(obj, names[i].name, names[i].pos, angles);
    }
    // Once a stream has placed a tag, children with other tags keep their present place.
    return;
  }
  for (d3_Object* ch = obj->child; ch; ch = ch->next)
    if (ch->draw && ch->draw->tag[0])
      if (const d3_Tag* gt = geometry_tag(g, ch->draw->tag)) {
        d3_SetObjectPos(ch, &gt->pos);
        d3_SetObjectAngles(ch, &gt->angles);
      }
}

namespace {

// The eased weight of the next frame of a slot (forward) or of its current frame (reversed).
float frame_weight(const d3_MorphSlot& slot) {
  const tp_veranimstream* s = slot.stream;
  const d3_AnimFlags f = flags_of(&slot);
  const bool rev = f.has1(D3_AF_REVERSED);
  // Matches the step: in reverse, the time runs within the duration of the next frame.
  const float d = float(rev ? dur(s, slot.next) : dur(s, slot.current));
  float t = float(slot.time) / d;
  // Eases the two ends of the stream and leaves the segments between linear. At t = 0.5 the first
  // segment gives 0.293, the last 0.707, and a stream of two frames, eased at both ends, 0.5. The
  // reversed cases use the same curve for the same segment, so a ping-pong play retraces its path.
  if (f.has1(D3_AF_SPLINE)) {
    const int32_t n = s->frame_count;
    const float pi = D3_PI;
    if (!rev) {
      if (n <= 2 && slot.current + 1 >= n - 1)
        t = 0.5f * (1.0f - std::cos(pi * t));
      else if (slot.next >= n - 1)
        t = std::sin(pi * t / 2.0f);
      else if (slot.current <= 0)
        t = 1.0f - std::cos(pi * t / 2.0f);
    } else {
      if (n <= 2 && slot.next <= 0)
        t = 0.5f * (1.0f - std::cos(pi * t));
      else if (slot.next <= 0)
        t = 1.0f - std::cos(pi * t / 2.0f);
      else if (slot.current >= n - 1)
        t = std::sin(pi * t / 2.0f);
    }
  }
  // The carried fraction refines the whole units of time, so slow plays move smoothly. In reverse
  // the time falls, hence the minus.
  t += rev ? -slot.fraction / d : slot.fraction / d;
  return t;
}

// Displacement of point i in a frame.
d3_Vec3 displacement(const tp_animframe& f, int32_t i) {
  // The packed form wins when both exist. A byte of 40 with scale 0.5 and offset -10 gives 10; a
  // frame with neither form leaves the point where the base mesh has it.
  if (f.packed) {
    const uint8_t* b = f.packed + 3 * i;
    return {float(b[0]) * f.scale[0] + f.offset[0], float(b[1]) * f.scale[1] + f.offset[1],
            float(b[2]) * f.scale[2] + f.offset[2]};
  }
  if (f.points) return {f.points[3 * i], f.points[3 * i + 1], f.points[3 * i + 2]};
  return {0, 0, 0};
}

} // namespace

// First gathers the weighted displacements of the slots in the level's points, then adds the
// source positions and transforms the sums. Returns false when no slot contributed, and the points
// are then untouched.
bool d3_BlendMorphPoints(d3_LOD* lod, const d3_Matrix* m) {
  if (!lod || !m || !lod->points) return false;
  bool first = true;
  for (const d3_MorphSlot& slot : lod->slots) {
    const tp_veranimstream* s = slot.stream;
    if (!s || slot.weight == 0 || s->point_count != lod->point_count) continue;
    const bool rev = slot.flags[1] & D3_AF_REVERSED;
    const float t = frame_weight(slot), w = slot.weight;
    // The two frames share the slot's weight: at weight 1 and t = 0.25, going forward, the current
    // frame gets 0.75 and the next 0.25. Weights of different slots are not scaled to a sum of 1.
    const float wc = w * (rev ? t : 1.0f - t), wn = w * (rev ? 1.0f - t : t);
    const tp_animframe& fc = s->frames[slot.current];
    const tp_animframe& fn = s->frames[slot.next];
    for (int32_t i = 0; i < lod->point_count; ++i) {
      const d3_Vec3 c = displacement(fc, i), n = displacement(fn, i);
      d3_DrawPoint& p = lod->points[i];
      const d3_Vec3 v = {wc * c.x + wn * n.x, wc * c.y + wn * n.y, wc * c.z + wn * n.z};
      // The first slot overwrites the results of the previous frame, the others add to it.
      if (first) {
        p.x = v.x, p.y = v.y, p.z = v.z;
      } else {
        p.x += v.x, p.y += v.y, p.z += v.z;
      }
    }
    first = false;
  }
  if (first) return false;
  for (int32_t i = 0; i < lod->point_count; ++i) {
    d3_DrawPoint& p = lod->points[i];
    if (!p.src) continue;
    const d3_Vec3 q = d3_TransformPoint({p.src->pos.x + p.x, p.src->pos.y + p.y, p.src->pos.z + p.z}, *m);
    p.x = q.x, p.y = q.y, p.z = q.z;
  }
  return true;
}

bool d3_MorphBox(const d3_LOD* lod, d3_Vec3* lo, d3_Vec3* hi) {
  if (!lod || !lo || !hi) return false;
  bool any = false;
  for (const d3_MorphSlot& slot : lod->slots) {
    const tp_veranimstream* s = slot.stream;
    // The boxes are made together with the normals; without them the stream has nothing to offer
    // here.
    if (!s || !s->normals_done) continue;
    // The box of the current frame is enough while blending to an adjacent frame, because
    // CalculateAnimNormals has widened it by its neighbours.
    const tp_animframe& f = s->frames[slot.current];
    if (!any) {
      *lo = f.box_min;
      *hi = f.box_max;
      any = true;
      continue;
    }
    lo->x = std::fmin(lo->x, f.box_min.x), lo->y = std::fmin(lo->y, f.box_min.y), lo->z = std::fmin(lo->z, f.box_min.z);
    hi->x = std::fmax(hi->x, f.box_max.x), hi->y = std::fmax(hi->y, f.box_max.y), hi->z = std::fmax(hi->z, f.box_max.z);
  }
  return any;
}

// The cast only serves the shared signature, as d3_SlotDominant does not change the level. The
// bytes belong to the stream, and null means no playing weight or no normals.
const uint8_t* d3_DominantPackedNormals(const d3_LOD* lod) {
  d3_MorphSlot* slot = d3_SlotDominant(const_cast<d3_LOD*>(lod));
  return slot ? slot->stream->frames[slot->current].normals : nullptr;
}

// ---- packing, transitions, normals ----

void d3_PackAnimFrame(tp_animframe* f, const float* pts, int32_t n) {
  if (!f || !pts || n <= 0) return;
  float lo[3] = {1e10f, 1e10f, 1e10f}, hi[3] = {-1e10f, -1e10f, -1e10f};
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], pts[3 * i + k]);
      hi[k] = std::fmax(hi[k], pts[3 * i + k]);
    }
  // An earlier packing is replaced; pts must therefore not point into it.
  m_free_debug(f->packed);
  f->packed = static_cast<uint8_t*>(m_alloc_debug(uint32_t(n) * 3u, "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream->framedata->wpoints)"));
  for (int k = 0; k < 3; ++k) {
    f->offset[k] = lo[k];
    // An axis without extent gets scale 0, so that unpacking returns the offset exactly and
    // nothing divides by zero.
    f->scale[k] = hi[k] > lo[k] ? (hi[k] - lo[k]) / 255.0f : 0.0f;
  }
  if (!f->packed) return;
  for (int32_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      const float range = hi[k] - lo[k];
      // For values from -2 to 3.1 the scale is 0.02, and 0 becomes 2 * 255 / 5.1 = 100, which
      // unpacks to 100 * 0.02 - 2 = 0. Values between two steps are cut down to the lower one.
      const float v = range > 0 ? (pts[3 * i + k] - lo[k]) * 255.0f / range : 0.0f;
      f->packed[3 * i + k] = uint8_t(!(v > 0) ? 0 : v > 255 ? 255 : int32_t(v)); // NaN packs as 0
    }
}

namespace {

// Null or empty input gives null, so a buffer the source frame does not have stays absent in the
// copy.
uint8_t* copy_bytes(const uint8_t* from, int32_t n, const char* tag) {
  if (!from || n <= 0) return nullptr;
  auto* b = static_cast<uint8_t*>(m_alloc_debug(uint32_t(n), tag));
  if (b) memcpy(b, from, size_t(n));
  return b;
}

// Displacements and their packing of a frame copied from another stream's frame.
void copy_displacements(tp_animframe& to, const tp_animframe& from, int32_t points) {
  // Offset and scale belong to the packed bytes and must travel with them. The buffers are
  // duplicated because free_stream frees those of each frame.
  memcpy(to.offset, from.offset, sizeof to.offset);
  memcpy(to.scale, from.scale, sizeof to.scale);
  to.packed = copy_bytes(from.packed, 3 * points, "d3_anim:CreateMorphAnimFrame");
  to.points = reinterpret_cast<float*>(
      copy_bytes(reinterpret_cast<const uint8_t*>(from.points), 12 * points, "d3_anim:CreateMorphAnimFrame"));
}

} // namespace

tp_veranimstream* CreateMorphAnim(const d3_StockObject* base, const tp_veranimstream* source, int32_t source_frame,
                                  const tp_veranimstream* target_stream, int32_t target_frame,
                                  const d3_StockObject* target_geometry, const char* name, int32_t length) {
  // Both frames are read below, so their indices are checked before anything is allocated; all
  // refusals return null.
  if (!base || !source || source_frame < 0 || source_frame >= source->frame_count || length < 2) return nullptr;
  if (!target_stream && !target_geometry) return nullptr;
  if (target_stream && (target_frame < 0 || target_frame >= target_stream->frame_count)) return nullptr;
  // Displacements are stored by point index, so base, source and target need the same number of
  // points.
  const int32_t p = base->point_count;
  if (source->point_count != p || (target_stream && target_stream->point_count != p) ||
      (!target_stream && target_geometry->point_count != p))
    return nullptr;
  // Keeps the durations, three times the length, inside 32 bits: 16777216 * 3 = 50331648.
  if (length > (1 << 24)) length = 1 << 24;
  tp_veranimstream* s = d3_NewAnimStream(2, "d3_anim:CreateMorphAnim", "d3_anim:CreateMorphAnimFrame");
  if (!s) return nullptr;
  snprintf(s->name, sizeof s->name, "%s", name ? name : "");
  s->point_count = p;
  s->tag_count = source->tag_count;
  memcpy(s->tag_names, source->tag_names, sizeof s->tag_names);
  const tp_animframe& src = source->frames[source_frame];
  tp_animframe& f0 = s->frames[0];
  f0.root_pos = src.root_pos;
  f0.root_angles = src.root_angles;
  memcpy(f0.tag_pos, src.tag_pos, sizeof f0.tag_pos);
  memcpy(f0.tag_angles, src.tag_angles, sizeof f0.tag_angles);
  copy_displacements(f0, src, p);
  f0.duration = length * 3;
  tp_animframe& f1 = s->frames[1];
  f1.duration = length * 3;
  f1.length = length;
  if (target_stream) {
    const tp_animframe& tf = target_stream->frames[target_frame];
    f1.root_pos = tf.root_pos;
    f1.root_angles = tf.root_angles;
    copy_displacements(f1, tf, p);
    // Tags are matched by name, since the two streams may list them in a different order. The
    // result keeps the order of the source.
    for (int32_t c = 0; c < s->tag_count && c < D3_ANIM_TAGS; ++c)
      for (int32_t k = 0; k < target_stream->tag_count && k < D3_ANIM_TAGS; ++k)
        if (strcmp(target_stream->tag_names[k], s->tag_names[c]) == 0) {
          f1.tag_pos[c] = tf.tag_pos[k];
          f1.tag_angles[c] = tf.tag_angles[k];
          break;
        }
  } else {
    const d3_StockObject* tg = target_geometry;
    f1.root_pos = sub(tg->centre, base->centre);
    // The offset between the two centres counts only horizontally.
    f1.root_pos.y = 0;
    f1.root_angles = sub(tg->orientation, base->orientation);
    // Target minus base for each point, so that adding it to the base mesh gives the target mesh.
    float* d = p > 0 ? static_cast<float*>(m_alloc_debug(uint32_t(p) * 12u, "d3_anim:CreateMorphAnimFrame")) : nullptr;
    for (int32_t i = 0; d && i < p; ++i) {
      d[3 * i] = tg->points[i].pos.x - base->points[i].pos.x;
      d[3 * i + 1] = tg->points[i].pos.y - base->points[i].pos.y;
      d[3 * i + 2] = tg->points[i].pos.z - base->points[i].pos.z;
    }
    d3_PackAnimFrame(&f1, d, p);
    // The frame keeps the floats only if the first frame has them too, so both hold the same kinds
    // of buffers, as d3_AnimStreamSize assumes. Otherwise they served just for the packing.
    if (src.points)
      f1.points = d;
    else
      m_free_debug(d);
    for (int32_t c = 0; c < s->tag_count && c < D3_ANIM_TAGS; ++c)
      if (const d3_Tag* t = geometry_tag(tg, s->tag_names[c])) {
        f1.tag_pos[c] = t->pos;
        f1.tag_angles[c] = t->angles;
      }
  }
  // The stock owns the stream from here. Until a slot attaches it, it has no holder, and a release
  // of some other stream may evict it.
  d3_AddAnimStream(s);
  return s;
}

namespace {

#if !defined(__SSE2__)
// std::fmin and std::fmax without the library call where the order is plain; equal zeros and
// NaN still go to the library, so the bits are the library's.
float low(float a, float b) { return a < b ? a : b < a ? b : (a == b && a != 0.0f) ? a : std::fmin(a, b); }
float high(float a, float b) { return a > b ? a : b > a ? b : (a == b && a != 0.0f) ? a : std::fmax(a, b); }
#else
// Four vectors made unit as d3_NormalizeVec does (a zero length gives zero): the same operations
// in the same order, four lanes at a time, so each lane's bits are the scalar call's.
void normalize4(__m128& x, __m128& y, __m128& z) {
  const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
  // Dividing by a zero length gives NaN in that lane; the mask then turns it into 0.
  const __m128 zero = _mm_cmpeq_ps(len, _mm_setzero_ps());
  x = _mm_andnot_ps(zero, _mm_div_ps(x, len));
  y = _mm_andnot_ps(zero, _mm_div_ps(y, len));
  z = _mm_andnot_ps(zero, _mm_div_ps(z, len));
}

// A normal's component (-1 to 1) as a byte, four lanes; points from a file may give NaN or more.
__m128i pack_unit4(__m128 c) {
  const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(c, _mm_set1_ps(1.0f)), _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f));
  // The NaN lanes hold some number after the clamping; the mask below puts 127 there, the same
  // value pack_unit gives.
  const __m128i v = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(255.0f)));
  const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(t, t));
  return _mm_or_si128(_mm_andnot_si128(nan, v), _mm_and_si128(nan, _mm_set1_epi32(127)));
}
#endif

} // namespace

// Points and sums are kept four floats a point (the fourth unused) so that four polygons or
// points go through the vector unit at once; the sums are added in polygon order as before.
void CalculateAnimNormals(tp_veranimstream* s, const d3_StockObject* g) {
  // For each frame, builds the moved points, measures their box and reach, and adds the unit
  // normal of each polygon to its three corners. The sums are made unit and packed into bytes. As
  // the polygon normals have length 1 before they are added, large and small polygons count alike.
  if (!s || !g || s->point_count != g->point_count || !g->points) return;
  const int32_t p = s->point_count, n = s->frame_count;
  if (p > (1 << 26) || g->poly_count > (1 << 26)) return; // past any mesh; its blocks could not be had
  // Rounds up to a multiple of four, 5 to 8, so the vector loops can read whole groups.
  const int32_t p4 = (p + 3) & ~3;
  // Both blocks must come zeroed: the vector path reads the padding as points and adds to the sums
  // without clearing them before the first frame.
  float* pos = p > 0 ? static_cast<float*>(m_alloc_debug(uint32_t(p4) * 16u, "!d3_anim:CalculateAnimNormals")) : nullptr;
  float* sum = p > 0 ? static_cast<float*>(m_alloc_debug(uint32_t(p4) * 16u, "!d3_anim:CalculateAnimNormals")) : nullptr;
  // One block for two arrays of n vectors; hi is its second half and is freed with lo.
  d3_Vec3* lo = static_cast<d3_Vec3*>(m_alloc_debug(uint32_t(n) * 24u, "!d3_anim:CalculateAnimNormals"));
  d3_Vec3* hi = lo ? lo + n : nullptr;
  if ((p > 0 && (!pos || !sum)) || !lo) {
    m_free_debug(pos);
    m_free_debug(sum);
    m_free_debug(lo);
    return;
  }
#if defined(__SSE2__)
  // The polygons inside the mesh in their order, corners as float offsets into pos and sum;
  // the others add nothing. Padded to a multiple of four with point 0.
  int32_t tc = 0;
  int32_t* tri = nullptr;
  if (p > 0 && g->poly_count > 0 && g->polys) {
    tri = static_cast<int32_t*>(m_alloc_debug(uint32_t((g->poly_count + 3) & ~3) * 12u, "!d3_anim:CalculateAnimNormals"));
    if (!tri) {
      m_free_debug(pos);
      m_free_debug(sum);
      m_free_debug(lo);
      return;
    }
    for (int32_t q = 0; q < g->poly_count; ++q) {
      const int32_t* ix = g->polys[q].idx;
      // Dropped once here rather than in each frame; a corner outside the mesh would read and
      // write past the blocks.
      if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || ix[0] >= p || ix[1] >= p || ix[2] >= p) continue;
      // Four floats a point: corner 7 becomes offset 28.
      for (int32_t c = 0; c < 3; ++c) tri[3 * tc + c] = 4 * ix[c];
      ++tc;
    }
  }
#endif
  for (int32_t k = 0; k < n; ++k) {
    tp_animframe& f = s->frames[k];
    // Read into locals: the float stores below could otherwise alias the frame's fields.
    const d3_Point* gp = g->points;
    if (const uint8_t* c = f.packed) {
      const float s0 = f.scale[0], s1 = f.scale[1], s2 = f.scale[2];
      const float o0 = f.offset[0], o1 = f.offset[1], o2 = f.offset[2];
      int32_t i = 0;
#if defined(__SSE2__)
      // Four bytes read a point (the fourth is the next point's) while one point is left.
      const __m128 s4 = _mm_setr_ps(s0, s1, s2, 0), o4 = _mm_setr_ps(o0, o1, o2, 0);
      for (; i + 1 < p; ++i, c += 3) {
        uint32_t u;
        memcpy(&u, c, 4);
        const __m128i z = _mm_setzero_si128();
        const __m128 d = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int32_t(u)), z), z));
        const d3_Vec3& b = gp[i].pos;
        // The fourth lane has scale, offset and base 0, so the foreign byte read there leaves no
        // trace.
        _mm_storeu_ps(pos + 4 * i, _mm_add_ps(_mm_setr_ps(b.x, b.y, b.z, 0), _mm_add_ps(_mm_mul_ps(d, s4), o4)));
      }
#endif
      // Does the last point after the vector loop, or all of them without it. The brackets keep
      // the vector loop's order of operations, so both give the same bits.
      for (; i < p; ++i, c += 3) {
        const d3_Vec3& b = gp[i].pos;
        float* o = pos + 4 * i;
        o[0] = b.x + (float(c[0]) * s0 + o0), o[1] = b.y + (float(c[1]) * s1 + o1), o[2] = b.z + (float(c[2]) * s2 + o2);
        o[3] = 0;
      }
    } else if (const float* d = f.points) {
      for (int32_t i = 0; i < p; ++i) {
        const d3_Vec3& b = gp[i].pos;
        float* o = pos + 4 * i;
        o[0] = b.x + d[3 * i], o[1] = b.y + d[3 * i + 1], o[2] = b.z + d[3 * i + 2];
      }
    } else {
      for (int32_t i = 0; i < p; ++i) {
        const d3_Vec3& b = gp[i].pos;
        float* o = pos + 4 * i;
        // Adding 0 is not idle: it turns a -0 into +0, as a zero displacement would.
        o[0] = b.x + 0.0f, o[1] = b.y + 0.0f, o[2] = b.z + 0.0f;
      }
    }
    float far = 0;
    d3_Vec3 l = {1e10f, 1e10f, 1e10f}, h = {-1e10f, -1e10f, -1e10f};
#if defined(__SSE2__)
    // minps and maxps keep the running value against a NaN lane; the distances are never -0,
    // so only a box side at zero (either sign) is left to the library's order.
    __m128 l4 = _mm_set1_ps(1e10f), h4 = _mm_set1_ps(-1e10f), far4 = _mm_setzero_ps();
    for (int32_t i = 0; i < p; ++i) {
      const __m128 v = _mm_loadu_ps(pos + 4 * i);
      l4 = _mm_min_ps(v, l4);
      h4 = _mm_max_ps(v, h4);
    }
    for (int32_t i0 = 0; i0 < p; i0 += 4) { // the points past p are zero
      __m128 x = _mm_loadu_ps(pos + 4 * i0), y = _mm_loadu_ps(pos + 4 * i0 + 4), z = _mm_loadu_ps(pos + 4 * i0 + 8),
             w = _mm_loadu_ps(pos + 4 * i0 + 12);
      // Turns four points of x y z into one register per axis, so four distances come out at once.
      _MM_TRANSPOSE4_PS(x, y, z, w);
      far4 = _mm_max_ps(_mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z))), far4);
    }
    float lf[4], hf[4], ff[4];
    _mm_storeu_ps(lf, l4);
    _mm_storeu_ps(hf, h4);
    _mm_storeu_ps(ff, far4);
    for (float v : ff) far = v > far ? v : far;
    float* ls[3] = {&l.x, &l.y, &l.z};
    float* hs[3] = {&h.x, &h.y, &h.z};
    for (int32_t a = 0; a < 3; ++a) {
      *ls[a] = lf[a], *hs[a] = hf[a];
      // A zero side is computed again with the library, starting from the same far value, so that
      // its sign comes out the same in both builds.
      if (lf[a] == 0.0f) {
        *ls[a] = 1e10f;
        for (int32_t i = 0; i < p; ++i) *ls[a] = std::fmin(*ls[a], pos[4 * i + a]);
      }
      if (hf[a] == 0.0f) {
        *hs[a] = -1e10f;
        for (int32_t i = 0; i < p; ++i) *hs[a] = std::fmax(*hs[a], pos[4 * i + a]);
      }
    }
#else
    for (int32_t i = 0; i < p; ++i) {
      const d3_Vec3 q = {pos[4 * i], pos[4 * i + 1], pos[4 * i + 2]};
      far = high(far, std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z));
      l = {low(l.x, q.x), low(l.y, q.y), low(l.z, q.z)};
      h = {high(h.x, q.x), high(h.y, q.y), high(h.z, q.z)};
    }
    if (p > 0) memset(sum, 0, size_t(p4) * 16u);
#endif
    lo[k] = l, hi[k] = h;
    // Negative when the frame reaches beyond the geometry's radius: radius 10 and a farthest point
    // at 12 give -2.
    f.radius_diff = g->radius - far;
#if defined(__SSE2__)
    for (int32_t q0 = 0; q0 < tc; q0 += 4) {
      const int32_t* t = tri + 3 * q0;
      __m128 v[3][4];
      for (int32_t j = 0; j < 4; ++j)
        for (int32_t c = 0; c < 3; ++c) v[c][j] = _mm_loadu_ps(pos + t[3 * j + c]);
      for (auto& c : v) {
        _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
      }
      const __m128 ux = _mm_sub_ps(v[1][0], v[0][0]), uy = _mm_sub_ps(v[1][1], v[0][1]), uz = _mm_sub_ps(v[1][2], v[0][2]);
      const __m128 wx = _mm_sub_ps(v[2][0], v[0][0]), wy = _mm_sub_ps(v[2][1], v[0][1]), wz = _mm_sub_ps(v[2][2], v[0][2]);
      __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, wz), _mm_mul_ps(uz, wy));
      __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, wx), _mm_mul_ps(ux, wz));
      __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, wy), _mm_mul_ps(uy, wx));
      normalize4(nx, ny, nz);
      __m128 nw = _mm_setzero_ps();
      // Back to one normal per register, so each can be added to its corners in a single store.
      _MM_TRANSPOSE4_PS(nx, ny, nz, nw);
      const __m128 r[4] = {nx, ny, nz, nw};
      const int32_t m = tc - q0 < 4 ? tc - q0 : 4; // the padding is never added
      // One polygon after the other, each load after the last store: polygons in a group may share
      // a corner, and a combined update would lose one of them.
      for (int32_t j = 0; j < m; ++j)
        for (int32_t c = 0; c < 3; ++c) {
          float* d = sum + t[3 * j + c];
          _mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), r[j]));
        }
    }
#else
    const int32_t pc = p > 0 ? g->poly_count : 0;
    const d3_Poly* const polys = g->polys;
    for (int32_t q = 0; q < pc; ++q) {
      const int32_t* ix = polys[q].idx;
      if (ix[0] < 0 || ix[1] < 0 || ix[2] < 0 || ix[0] >= p || ix[1] >= p || ix[2] >= p) continue;
      const d3_Vec3 a = {pos[4 * ix[0]], pos[4 * ix[0] + 1], pos[4 * ix[0] + 2]};
      const d3_Vec3 b = {pos[4 * ix[1]], pos[4 * ix[1] + 1], pos[4 * ix[1] + 2]};
      const d3_Vec3 c = {pos[4 * ix[2]], pos[4 * ix[2] + 1], pos[4 * ix[2] + 2]};
      d3_Vec3 nrm;
      d3_CalcTriangleNormal(&a, &b, &c, &nrm);
      for (int j = 0; j < 3; ++j) {
        float* d = sum + 4 * ix[j];
        d[0] += nrm.x, d[1] += nrm.y, d[2] += nrm.z;
      }
    }
#endif
    if (!f.normals && p > 0) f.normals = static_cast<uint8_t*>(m_alloc_debug(uint32_t(p) * 3u, "d3_anim:CalculateAnimNormals"));
    if (!f.normals) {
      // The sums must be 0 when the next frame starts. This frame goes without normals, while its
      // box is still set below.
      if (p > 0) memset(sum, 0, size_t(p4) * 16u);
      continue;
    }
    uint8_t* const out = f.normals;
#if defined(__SSE2__)
    for (int32_t i0 = 0; i0 < p; i0 += 4) {
      __m128 x = _mm_loadu_ps(sum + 4 * i0), y = _mm_loadu_ps(sum + 4 * i0 + 4), z = _mm_loadu_ps(sum + 4 * i0 + 8),
             w = _mm_loadu_ps(sum + 4 * i0 + 12);
      // Cleared right after reading, which saves a separate pass over the block.
      for (int32_t j = 0; j < 4; ++j) _mm_storeu_ps(sum + 4 * i0 + 4 * j, _mm_setzero_ps()); // the next frame's
      _MM_TRANSPOSE4_PS(x, y, z, w);
      normalize4(x, y, z);
      __m128 bx = _mm_castsi128_ps(pack_unit4(x)), by = _mm_castsi128_ps(pack_unit4(y)), bz = _mm_castsi128_ps(pack_unit4(z)),
             bw = _mm_setzero_ps();
      _MM_TRANSPOSE4_PS(bx, by, bz, bw);
      // Bytes x y z 0 a point; each point's four bytes go out in order, its zero overwritten by
      // the next point's x, so the last group of the frame goes out a byte at a time.
      __m128i b = _mm_packus_epi16(_mm_packs_epi32(_mm_castps_si128(bx), _mm_castps_si128(by)),
                                   _mm_packs_epi32(_mm_castps_si128(bz), _mm_castps_si128(bw)));
      if (i0 + 4 < p) {
        for (int32_t j = 0; j < 4; ++j, b = _mm_srli_si128(b, 4)) {
          const uint32_t u = uint32_t(_mm_cvtsi128_si32(b));
          memcpy(out + 3 * (i0 + j), &u, 4);
        }
      } else {
        uint8_t c[16];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), b);
        for (int32_t j = 0; j < 4 && i0 + j < p; ++j)
          for (int32_t a = 0; a < 3; ++a) out[3 * (i0 + j) + a] = c[4 * j + a];
      }
    }
#else
    for (int32_t i = 0; i < p; ++i) {
      d3_Vec3 v = {sum[4 * i], sum[4 * i + 1], sum[4 * i + 2]};
      d3_NormalizeVec(&v);
      const float c[3] = {v.x, v.y, v.z};
      for (int j = 0; j < 3; ++j) out[3 * i + j] = pack_unit(c[j]);
    }
#endif
  }
  // Widens each frame's box by those of its neighbours, since a blend shows poses between them. It
  // reads the separate arrays, so a widened box does not spread further: with 0 to 1, 2 to 3 and 5
  // to 6 on an axis, the first becomes 0 to 3 and the second 0 to 6.
  for (int32_t k = 0; k < n; ++k) {
    d3_Vec3 a = lo[k], b = hi[k];
    for (int32_t j : {k - 1, k + 1}) {
      // The first and last frame have one neighbour; the ends are not joined.
      if (j < 0 || j >= n) continue;
      a = {std::fmin(a.x, lo[j].x), std::fmin(a.y, lo[j].y), std::fmin(a.z, lo[j].z)};
      b = {std::fmax(b.x, hi[j].x), std::fmax(b.y, hi[j].y), std::fmax(b.z, hi[j].z)};
    }
    s->frames[k].box_min = a;
    s->frames[k].box_max = b;
  }
#if defined(__SSE2__)
  m_free_debug(tri);
#endif
  m_free_debug(pos);
  m_free_debug(sum);
  m_free_debug(lo);
}
