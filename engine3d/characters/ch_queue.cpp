// The action queue: the table of 64 codes, the pool of entries, the queue operations, the
// head step and the frame update of every figure with the idle rule and idle noises; the
// pool's restore from a save game's images.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "engine3d/pf.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"

// Keeps per-figure lists of actions in one shared pool and runs the head of each list once per
// frame. An entry pairs a handler from the code table with copied arguments and a side record at
// the same pool index, which owns the heap buffers and a serial number. Adding or inserting takes
// a free entry and links it to the figure; unlinking relinks the neighbours and clears both
// records. The frame update runs each unpaused figure's head handler, then gives figures with no
// action a short walk or an idle noise. Handlers may end their own entry or delete figures, so the
// callers check again after each step.
ch_ActionDecl ch_Actions[CH_ACTION_CODES] = {};
ch_ActionSide ch_ActionSides[CH_POOL_SIZE] = {};
uint32_t ch_UpdateTick = 0;
uint32_t ch_LastUpdateTick = 0;

namespace {

constexpr float kIdleDistance = 20.0f;
constexpr int32_t kIdleNeighbours = 16;
constexpr int32_t kFreeCellLimit = 600;
constexpr uint8_t kWalkCode = '-';
constexpr uint8_t kMoveCode = '3';
constexpr uint8_t kFaceCode = '5';
// The walk area's address slots, written 0: the waypoint list and the followed figure.
constexpr int32_t kWalkListOffset = 4, kWalkFollowOffset = 32;

// Pool-wide counter: each entry taken or restored gets the next value, so a reused pool slot can
// be told from its earlier occupant.
uint32_t g_serial = 0;

// Releases both heap buffers and resets the record, but keeps the serial and raises it by one.
// Code that noted serial 5 before a handler call finds 6 afterwards and knows the entry has ended.
void free_side(int32_t i) {
  ch_ActionSide& s = ch_ActionSides[i];
  m_free_debug(s.path);
  m_free_debug(s.received);
  const uint32_t serial = s.serial;
  s = ch_ActionSide{};
  s.serial = serial + 1;
}

// Does not touch the neighbours' links or the figure's queue pointer; the caller must have dealt
// with those. The side record goes first, because its buffers would be lost otherwise.
void free_entry(ch_Action* a) {
  const int32_t i = ch_PoolIndex(a);
  if (i >= 0) free_side(i);
  *a = ch_Action{};
}

// Data copied from the arguments: the code's declared count, at most the words given.
void copy_args(ch_Action* a, int32_t code, std::span<const int32_t> args) {
  // With three declared and two given, two words are copied and the third keeps its default. Words
  // beyond the declared count are dropped.
  const int32_t n = std::min<int32_t>(ch_Actions[code].args, int32_t(args.size()));
  for (int32_t i = 0; i < n; ++i) a->Data[i] = args[size_t(i)];
}

// Data[0] of zero demands CH_ID_NONE in Data[1], and a nonzero Data[0] demands a real id. So (0,
// CH_ID_NONE) passes, while (3, CH_ID_NONE) is refused.
bool move_pair_valid(const ch_Action* a) { return (a->Data[0] == 0) == (a->Data[1] == CH_ID_NONE); }

// Pool index of a queued entry, -1 for any other pointer.
int32_t index_of(const ch_Action* a) {
  if (!ch_ActionPool || !a) return -1;
  // Compared as integers because the pointer may lie outside the pool array, where ordering raw
  // pointers gives no defined result. The remainder test refuses addresses inside an entry.
  const uintptr_t base = reinterpret_cast<uintptr_t>(ch_ActionPool), at = reinterpret_cast<uintptr_t>(a);
  if (at < base || (at - base) % sizeof(ch_Action) != 0) return -1;
  const uintptr_t i = (at - base) / sizeof(ch_Action);
  return i < uintptr_t(CH_POOL_SIZE) ? int32_t(i) : -1;
}

// An out-of-range or undeclared code falls back to 0, so the caller always indexes the table
// within bounds.
int32_t resolve(int32_t code) { return code >= 0 && code < CH_ACTION_CODES && ch_Actions[code].handler ? code : 0; }

} // namespace

int32_t ch_PoolIndex(const ch_Action* a) { return index_of(a); }

ch_ActionSide* ch_SideOf(const ch_Action* a) {
  const int32_t i = index_of(a);
  return i >= 0 ? &ch_ActionSides[i] : nullptr;
}

// ---- the table ----

int32_t ch_DeclareAction(int32_t code, ch_ActionProc handler, const char* anim, int32_t args) {
  if (code < 0 || code >= CH_ACTION_CODES) return 0;
  if (args < 0 || args > CH_DATA_WORDS) return 0; // more than the entry's Data holds
  // The first declaration wins. A code declared with a null handler still counts as undeclared,
  // both here and in resolve.
  if (ch_Actions[code].handler) {
    err_Message("ch_DeclareAction:Function already declared!");
    return 0;
  }
  ch_Actions[code].handler = handler;
  // Overlong names are cut to the field and stay terminated; a null name becomes an empty one.
  snprintf(ch_Actions[code].anim, sizeof ch_Actions[code].anim, "%s", anim ? anim : "");
  ch_Actions[code].args = args;
  return 1;
}

// ---- entries ----

ch_Action* ch_GetFreeQueueEntry() {
  if (!ch_ActionPool) return nullptr;
  // An entry is free only when both handler and figure are null, so setting the figure alone
  // already reserves it. The lowest free index is used first.
  for (int32_t i = 0; i < CH_POOL_USABLE; ++i)
    if (!ch_ActionPool[i].handler && !ch_ActionPool[i].figure) return &ch_ActionPool[i];
  return nullptr;
}

namespace {
// Reserves an entry for the figure without linking it. A caller that gives up before linking hands
// it back with free_entry.
ch_Action* take_entry(ch_Character* c) {
  ch_Action* a = ch_GetFreeQueueEntry();
  if (!a) {
    err_Message("ch_InsertAction(): Could not ch_GetFreeQueueEntry()");
    return nullptr;
  }
  *a = ch_Action{};
  a->figure = c;
  ch_ActionSides[index_of(a)].serial = ++g_serial;
  return a;
}
} // namespace

// The entry comes back linked at the tail but without a handler; the caller fills that in.
// ch_RunHeadAction leaves an entry without one alone.
ch_Action* ch_AppendEntry(ch_Character* c) {
  if (!c) return nullptr;
  ch_Action* a = take_entry(c);
  if (!a) return nullptr;
  if (!c->queue) {
    c->queue = a;
  } else {
    ch_Action* tail = c->queue;
    // The step limit ends the walk even if the links form a ring.
    for (int32_t steps = 0; tail->next && steps < CH_POOL_SIZE; ++steps) tail = tail->next;
    tail->next = a;
    a->prev = tail;
  }
  return a;
}

namespace {
// Links first and validates afterwards, so a refused move is taken out with ch_UnlinkAction and
// not merely freed.
ch_Action* add(ch_Character* c, int32_t code, std::span<const int32_t> args, bool check_move) {
  if (!c) return nullptr;
  const int32_t k = resolve(code);
  ch_Action* a = ch_AppendEntry(c);
  if (!a) return nullptr;
  a->handler = ch_Actions[k].handler;
  a->code = uint8_t(k);
  copy_args(a, k, args);
  if (check_move && k == kMoveCode && !move_pair_valid(a)) {
    ch_UnlinkAction(a);
    return nullptr;
  }
  // For the fallback code the argument word is cleared, whereas ch_InsertAction stores the
  // requested code there.
  if (k == 0) a->Data[0] = 0;
  return a;
}
} // namespace

ch_Action* ch_AddAction(ch_Character* c, int32_t code, std::span<const int32_t> args) {
  return add(c, code, args, true);
}

// Passes false for the move check, so a '3' entry added here is not tested for its Data pair.
ch_Action* ch_AddActionAnim(ch_Character* c, ch_ActionProc hook, int32_t hook_start, int32_t code,
                            std::span<const int32_t> args) {
  ch_Action* a = add(c, code, args, false);
  if (a) {
    a->frame_hook = hook;
    // Clamped before narrowing: 300 becomes 255 instead of wrapping to 44.
    a->hook_start = uint8_t(std::clamp(hook_start, 0, 255));
  }
  return a;
}

ch_Action* ch_InsertAction(ch_Character* c, ch_Action* before, int32_t code, std::span<const int32_t> args) {
  if (!before) return nullptr;
  // The new entry joins the queue that holds `before`, so its figure takes precedence over the one
  // passed in.
  ch_Character* owner = before->figure ? before->figure : c;
  if (!owner) return nullptr;
  const int32_t k = resolve(code);
  ch_Action* a = take_entry(owner);
  if (!a) return nullptr;
  a->handler = ch_Actions[k].handler;
  a->code = uint8_t(k);
  copy_args(a, k, args);
  // Keeps the code that was asked for: an undeclared 40 is queued as code 0 with 40 in Data[0].
  if (k == 0) a->Data[0] = code;
  bool ok = true;
  if (k == kMoveCode && !move_pair_valid(a)) {
    err_Message("ch_InsertAction(): move2universe: invalid combination of ids and universeindex");
    ok = false;
  } else if (k == kWalkCode) {
    const int32_t x = a->Data[0], y = a->Data[1], u = a->Data[2];
    // The range test on u comes before d3_Universes[u] is read, so a bad index never reaches the
    // array.
    ok = x >= 0 && x <= 256 && y >= 0 && y <= 256 && u >= 0 && u < D3_MAX_UNIVERSES && !d3_Universes[u].keep_deflated;
    // The tighter bound applies only when the owner's own universe has a grid. With a target grid
    // of n = 128, cell 127 passes and 128 is refused; a target without a grid keeps the 0 to 256
    // range.
    if (ok && owner->universe && owner->universe->walk_grid) {
      const d3sm_SuperMap* g = d3_Universes[u].walk_grid;
      ok = !g || (x < g->n && y < g->n);
    }
  }
  if (!ok) {
    // Nothing is linked yet, so freeing is enough and the queue stays as it was.
    free_entry(a);
    return nullptr;
  }
  a->next = before;
  a->prev = before->prev;
  if (before->prev)
    before->prev->next = a;
  else
    owner->queue = a;
  before->prev = a;
  return a;
}

// The entry is cleared on return, so read its next pointer beforehand if it is still needed.
int32_t ch_UnlinkAction(ch_Action* a) {
  if (!a) return 0;
  ch_Character* c = a->figure;
  if (a->prev) a->prev->next = a->next;
  if (a->next) a->next->prev = a->prev;
  if (c && c->queue == a) c->queue = a->next;
  free_entry(a);
  return 1;
}

void ch_ClearQueue(ch_Character* c) {
  if (!c) return;
  ch_Action* a = c->queue;
  for (int32_t steps = 0; a && steps < CH_POOL_SIZE; ++steps) {
    // Read before the free, which clears the links.
    ch_Action* next = a->next;
    free_entry(a); // the walk's cells go with its side record
    a = next;
  }
  c->queue = nullptr;
}

// The head stays queued with its finish mark set, and everything behind it is removed. A seated
// figure then gets a '0' entry as its second action, carrying the stand-up animation's name in its
// area.
int32_t ch_AbortActions(ch_Character* c) {
  if (!c || !c->queue) return 0;
  ch_Action* head = c->queue;
  head->finish = 1;
  while (head->next) ch_UnlinkAction(head->next);
  if (c->flags & CH_F_SEATED) {
    if (ch_Action* up = ch_AddAction(c, '0'))
      snprintf(reinterpret_cast<char*>(up->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", "sitzend/aufstehen");
  }
  return 1;
}

// Drops only the frame hooks; the actions stay queued and run on without them.
void ch_ClearAnimPointers(d3_Universe* u) {
  if (!ch_ActionPool) return;
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i) {
    ch_Action& a = ch_ActionPool[i];
    if (a.handler && a.figure && a.figure->universe == u) a.frame_hook = nullptr;
  }
}

// Both outputs are zeroed first, so a null result comes with 0 and 0. The returned cells belong to
// the head's side record and go when that entry is freed.
const uint8_t* ch_GetPath(const ch_Character* c, int32_t* next, int32_t* length) {
  if (next) *next = 0;
  if (length) *length = 0;
  if (!c || !c->queue || c->queue->code != kWalkCode) return nullptr;
  const ch_ActionSide* s = ch_SideOf(c->queue);
  if (!s || !s->path) return nullptr;
  if (next) *next = s->path_next;
  if (length) *length = s->path_length;
  return s->path;
}

// ---- the head step and the frame update ----

int32_t ch_RunHeadAction(ch_Character* c) {
  if (!c || !c->queue) return 0;
  ch_Action* a = c->queue;
  if (!a->figure || !a->handler) return 1;
  const int32_t i = index_of(a);
  // Noted before the call because the handler may unlink this entry or delete the figure; after a
  // changed serial neither `a` nor `c` may be touched.
  const uint32_t serial = ch_ActionSides[i].serial;
  a->handler(a);
  if (ch_ActionSides[i].serial != serial) return 1; // the handler ended it
  ++a->phase;
  d3_MorphSlot* slot = c->CurrentAnimStream && c->CurrentAnimStream->stream ? c->CurrentAnimStream : nullptr;
  // Fires once per value of flags[0]. With hook_start 12, hook_loop 3 and flags[0] 4, frame 11
  // does nothing, frame 12 runs the hook and stores 4, and frame 13 is skipped. A pending NextAnim
  // holds the hook back.
  if (a->frame_hook && slot && !c->NextAnim && slot->flags[0] != c->hook_loop && slot->current >= a->hook_start) {
    c->hook_loop = slot->flags[0];
    a->frame_hook(a);
  }
  return 1;
}

namespace {

bool hidden(const ch_Character* c) { return c->object && c->object->type == D3_TYPE_HIDDEN; }

} // namespace

// Counts figures in the same universe and location that are neither hidden nor walking; other
// actions do not exclude them. Counting stops at 16.
int32_t ch_CountIdleNear(const ch_Character* c, float distance) {
  int32_t near = 0;
  if (!c || !c->object) return 0;
  for (ch_Character* o : ch_Characters) {
    if (near >= kIdleNeighbours) break;
    if (!o || o == c || !o->object || o->universe != c->universe || o->location_id != c->location_id) continue;
    if ((o->queue && o->queue->code == kWalkCode) || hidden(o)) continue;
    if (d3_IsNear(&o->object->pos, &c->object->pos, distance)) ++near;
  }
  return near;
}

namespace {

void idle_rule(ch_Character* c) {
  if (!ch_CountIdleNear(c, kIdleDistance)) return;
  d3sm_SuperMap* grid = ch_GetUniverseSuperMap(d3_CurrentUniversePtr);
  int32_t x = 0, y = 0;
  float h = 0.0f;
  if (!grid || !d3sm_3D2SuperMap(grid, &c->object->pos, &x, &y, &h)) return;
  int32_t tx = x, ty = y;
  {
    const int32_t dx = rnd_LocalGet(10) - 4; // two statements: the order of the draws is fixed
    const int32_t dy = rnd_LocalGet(10) - 4;
    // Keeps the target off the grid's edge: with n = 128, a wish for cell -1 becomes 2 and 130
    // becomes 126.
    tx = std::clamp(x + dx, 2, grid->n - 2);
    ty = std::clamp(y + dy, 2, grid->n - 2);
  }
  int32_t fx = x, fy = y;
  // When the search fails, the target is the figure's own cell, and the walk is queued all the
  // same.
  if (!ch_FindFreeCell(grid, nullptr, nullptr, tx, ty, &fx, &fy, kFreeCellLimit, 0)) {
    fx = x;
    fy = y;
  }
  const int32_t args[3] = {fx, fy, d3_CurrentUniverse};
  ch_AddAction(c, kWalkCode, args);
}

void idle_noise(ch_Character* c) {
  const char* anim = (c->flags & CH_F_SEATED) ? "sitzend/sitz_newnoise" : "stehen/stehen_newnoise";
  d3_MorphSlot* slot = ch_AttachAni(c, anim, 0);
  if (!slot) {
    // A failed attach switches idle noises off for this figure, so the attempt is not repeated
    // every frame.
    c->flags2 &= uint8_t(~CH_F2_IDLE_NOISES);
    return;
  }
  slot->speed = 1.0f + rnd_LocalGetFloat() * 0.01f;
  slot->flags[1] &= uint8_t(~D3_AF_HOLD);
  // Tells ch_Update to detach this animation before the next action's handler runs.
  c->flags2 |= CH_F2_NOISE_PLAYING;
}

} // namespace

int32_t ch_Update() {
  ch_UpdateTick = tb_Ticks;
  ch_FootstepCount = 0;
  ch_RefreshTerrainCopies();
  for (int32_t i = 0; i < CH_MAX_CHARACTERS; ++i) {
    ch_Character* c = ch_Characters[i];
    if (!c || (c->flags & CH_F_PAUSED)) continue;
    ch_CheckAniMorph(c);
    // Taken before the head step, so a figure whose last action ends in this frame gets no noise
    // until the next one.
    const bool was_empty = !c->queue;
    const bool here = c->universe == d3_CurrentUniversePtr;
    if (c->queue) {
      if (c->flags2 & CH_F2_NOISE_PLAYING) {
        if (c->CurrentAnimStream && c->CurrentAnimStream->stream) {
          char name[D3_NAME_SIZE];
          // Copied out because the name lives in the very stream that is being detached.
          snprintf(name, sizeof name, "%s", c->CurrentAnimStream->stream->name);
          d3_DetachAnimStream(ch_Lod(c), name);
        }
        c->CurrentAnimStream = nullptr;
        c->flags2 &= uint8_t(~CH_F2_NOISE_PLAYING);
      }
      ch_RunHeadAction(c);
    }
    // The head step may have deleted figures, this one too.
    if (ch_Characters[i] != c || !c->object) continue;
    if (!c->queue && here && !(c->flags & (CH_F_BUSY | CH_F_HIDDEN)) && !(c->flags2 & CH_F2_NO_AVOID) && !c->cart)
      idle_rule(c);
    if (c->cart) ch_UpdateTransport(c);
    const bool culled = c->object->draw && (c->object->draw->clip & 0x40);
    // Uses the earlier was_empty, so a noise can start in the same frame in which idle_rule queued
    // a walk; the next update then detaches it.
    if (was_empty && here && d3_CurrentUniverse != 0 && !(c->CurrentAnimStream && c->CurrentAnimStream->stream) &&
        (c->flags2 & CH_F2_IDLE_NOISES) && !(c->flags & CH_F_BUSY) && !culled)
      idle_noise(c);
    if (c->universe != c->object->universe) err_Message("ch_Update(): invalid c->universe!");
  }
  ch_LastUpdateTick = ch_UpdateTick;
  return 1;
}

void ch_CommitOffsets() {}
void ch_ApplyOffsets() {}

// ---- restore from a save game ----

int32_t ch_RestoreQueuePool(const ch_SavedAction* images, int32_t count) {
  if (!ch_ActionPool || !images) return 0;
  count = std::clamp(count, 0, CH_POOL_SIZE);
  // The whole pool is emptied first, as saved entries return to their old indices. The figures
  // must exist already, since images refer to them by slot.
  for (int32_t i = 0; i < CH_POOL_SIZE; ++i) free_entry(&ch_ActionPool[i]);
  for (ch_Character* c : ch_Characters)
    if (c) c->queue = nullptr;
  // Every used image checked on its own: a declared code, a figure that exists.
  bool keep[CH_POOL_SIZE] = {};
  auto figure_of = [](const ch_SavedAction& s) {
    return s.slot >= 0 && s.slot < CH_MAX_CHARACTERS ? ch_Characters[s.slot] : nullptr;
  };
  for (int32_t i = 0; i < count; ++i) {
    const ch_SavedAction& s = images[i];
    keep[i] = s.used && s.code < CH_ACTION_CODES && ch_Actions[s.code].handler && figure_of(s);
  }
  // Links: none, or a kept entry of the same figure that links back.
  auto link_ok = [&](int32_t i, int32_t j, bool forward) {
    if (j == -1) return true;
    if (j < 0 || j >= count || !keep[j] || images[j].slot != images[i].slot) return false;
    // The link must hold from both sides: if image 3 names 7 as next, image 7 must name 3 as prev.
    return (forward ? images[j].prev : images[j].next) == i;
  };
  int32_t restored = 0;
  bool has_head[CH_MAX_CHARACTERS] = {};
  for (int32_t i = 0; i < count; ++i) {
    const ch_SavedAction& s = images[i];
    // Only the first head found for a figure is used; a further one with the same slot is left
    // out.
    if (!keep[i] || s.prev != -1 || has_head[s.slot]) continue;
    // A head: its queue followed while every step holds, cut at the first that fails.
    ch_Character* c = ch_Characters[s.slot];
    has_head[s.slot] = true;
    ch_Action* prev = nullptr;
    int32_t j = i;
    for (int32_t steps = 0; j != -1 && steps < CH_POOL_USABLE; ++steps) {
      const ch_SavedAction& t = images[j];
      const int32_t n = t.next;
      // An end mark of -1 satisfies link_ok, so it is excluded here: next_ok means there is an
      // entry to go on to.
      const bool next_ok = n != -1 && link_ok(j, n, true);
      keep[j] = false; // taken: no second queue reaches it
      // Code '5' finds its object again by the name it keeps; without one the entry goes.
      d3_Object* faced = nullptr;
      if (t.code == kFaceCode) {
        char name[CH_AREA_NAME_SIZE];
        memcpy(name, t.area + CH_AREA_ANIM, sizeof name);
        name[sizeof name - 1] = 0;
        const int32_t before = d3_CurrentUniverse, own = d3_UniverseIndex(c->universe);
        // The search needs the figure's own universe to be current; the previous one is set again
        // right after it.
        if (own >= 0 && own != before) d3_Hook.d3_SetUniverse(own, true);
        faced = name[0] ? d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr) : nullptr;
        if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
        if (!faced) {
          // A dropped entry is bridged: prev stays put, so a queue of A, '5', B is restored as A,
          // B.
          if (!next_ok || !keep[n]) break;
          j = n;
          continue;
        }
      }
      ch_Action* a = &ch_ActionPool[j];
      *a = ch_Action{};
      a->handler = ch_Actions[t.code].handler;
      a->code = t.code;
      a->phase = 0;
      a->figure = c;
      std::copy(std::begin(t.Data), std::end(t.Data), a->Data);
      std::copy(std::begin(t.area), std::end(t.area), a->area);
      a->finish = t.finish ? 1 : 0;
      // A fresh serial, as for a newly taken entry. The object found goes into the side record,
      // and Data[0] is cleared for code '5'.
      ch_ActionSides[j].serial = ++g_serial;
      ch_ActionSides[j].object = faced;
      if (t.code == kFaceCode) a->Data[0] = 0;
      // No address survives a save game: the walk plans again, a pause tick restarts.
      if (t.code == kWalkCode) {
        ch_PutArea32(a, kWalkListOffset, 0);
        ch_PutArea32(a, kWalkFollowOffset, 0);
      }
      a->prev = prev;
      if (prev)
        prev->next = a;
      else
        c->queue = a;
      prev = a;
      ++restored;
      if (!next_ok || !keep[n]) break;
      j = n;
    }
  }
  // Counts entries actually rebuilt, without the dropped '5' entries or the parts behind a broken
  // link.
  return restored;
}
