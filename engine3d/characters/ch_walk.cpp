// Walking: the walk to a cell along a planned path ('-'), the walk along points another
// machine sends (':'), the walk to a random waiting place ('9'); thinning, ground following,
// footsteps, turning towards the waypoints and the speed rule. What the figure commands
// write into a walk (the synchronised mark with the followed figure's name, a follow walk's
// received points, an entry's texts) and the walk targets drawn around a point.
//
// A walk moves the figure on this machine only: it changes no game state and draws only from
// the local stream.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "engine3d/pf.h"
#include "gamestate/commands/cm_request.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "units/d3_tools/d3t_objects.h"

// Each update runs a walk action through the same stages: walk_prelude deals with endings, finish
// requests, pauses and replans, phase 0 sets up the target, and walk_run then moves the figure.
// walk_run takes the ground type from ch_FollowGround, lets walk_step or follow_step pick the next
// waypoint, and then turns the figure and sets the animation speed. Positions, flags, count and
// index live in the action's area, while the waypoint list, received points and followed figure
// hang on its side record. Arrival is signalled by D3_AF_REACHED on the animation slot, and the
// index is one-based, 0 meaning that no waypoint has been taken yet.
tp_sb_bank* ch_FootstepBank = nullptr;
// Used as it stands when the figure's universe has no floor; with a floor ch_Footsteps picks a
// name by terrain instead.
char ch_DefaultFootstep[32] = "normal_s";
// Shared by all figures: ch_Footsteps raises it for each sample it starts and stays silent once it
// has reached kFootstepsPerUpdate.
int32_t ch_FootstepCount = 0;
// Applies to figures without a location id that carry a nonzero user word; apply_speed uses a
// fixed 0.7 for the rest.
float ch_WalkSpeed = 1.0f;

namespace {

// Counted in cells; a cell takes two bytes, x then y, so the buffers are twice this size.
constexpr int32_t kPathCapacity = 512;
constexpr int32_t kGoalLimit = 8;
constexpr int32_t kFollowLimit = 4;
// Both are differences of ch_UpdateTick, not numbers of updates.
constexpr int32_t kWalkPause = 225, kFollowPause = 200;
constexpr int32_t kReceivedLookahead = 32;
constexpr int32_t kMaxRetries = 16; // a final approach that never gets close gives up
// Half the side of a box, compared on each axis separately, as is kFollowDrift.
constexpr float kExactNear = 90.0f;
constexpr float kFollowDrift = 70.0f;
// Serves both as the slot's tolerance on the final approach and as the test in list_end that the
// approach is over, so the two agree.
constexpr float kApproachDone = 5.0f;
constexpr int32_t kFootstepsPerUpdate = 3;

// The one path buffer of every walk's search.
uint8_t g_path_cells[2 * kPathCapacity];

// A slot whose stream is gone counts as no slot at all.
d3_MorphSlot* live(d3_MorphSlot* slot) { return slot && slot->stream ? slot : nullptr; }
bool horse(const ch_Character* c) { return (c->kind & CH_KIND_HORSE) != 0; }
// Also rejects the -1 that ch_FollowGround returns when the figure is off the grid.
bool walkable(int32_t type) { return type >= 0 && type != D3SM_NO_GROUND && type != D3SM_BORDER; }

d3_fl_Floor* floor_of(const ch_Character* c) {
  if (!c->universe) return nullptr;
  return c->universe == d3_CurrentUniversePtr ? d3_CurrentFloor : c->universe->floor;
}

// A cell size may be negative, hence the absolute value; the 1.0 for a zero size keeps the
// divisions in base_tolerance and ch_ThinPath defined.
float cell_size(const d3sm_SuperMap* g) { return std::fabs(g->cell_x) > 0.0f ? std::fabs(g->cell_x) : 1.0f; }

// The middle of a cell at its ground height.
d3_Vec3 cell_pos(const d3sm_SuperMap* g, int32_t x, int32_t y) {
  d3_Vec3 p{0.0f, 0.0f, 0.0f};
  d3sm_SuperMap2_3D(g, x, y, &p);
  // The signed cell size is added, so the half step goes the right way on a grid that runs towards
  // negative coordinates too.
  p.x += g->cell_x * 0.5f;
  p.z += g->cell_z * 0.5f;
  return p;
}

// A vector takes twelve bytes of the area from the given offset, in the order that put_vec writes.
d3_Vec3 get_vec(const ch_Action* a, int32_t off) {
  return {ch_GetAreaFloat(a, off), ch_GetAreaFloat(a, off + 4), ch_GetAreaFloat(a, off + 8)};
}
void put_vec(ch_Action* a, int32_t off, const d3_Vec3& v) {
  ch_PutAreaFloat(a, off, v.x);
  ch_PutAreaFloat(a, off + 4, v.y);
  ch_PutAreaFloat(a, off + 8, v.z);
}

// Height is left out, so a slope or the gradual ground following doesn't lengthen a leg.
float flat_distance(const d3_Vec3& a, const d3_Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
float box_distance(const d3_Vec3& a, const d3_Vec3& b) { return std::max(std::fabs(a.x - b.x), std::fabs(a.z - b.z)); }
// Height counts here, unlike in the two distances above: a difference on any one axis larger than
// d is enough to fail.
bool within_box(const d3_Vec3& a, const d3_Vec3& b, float d) {
  return std::fabs(a.x - b.x) <= d && std::fabs(a.y - b.y) <= d && std::fabs(a.z - b.z) <= d;
}

// The walk's list of waypoints lives in the side record; the area mirrors count and index.
void free_list(ch_Action* a) {
  if (ch_ActionSide* s = ch_SideOf(a)) {
    m_free_debug(s->path);
    s->path = nullptr;
    s->path_length = s->path_next = 0;
  }
  ch_PutArea32(a, CH_WALK_COUNT, 0);
  ch_PutArea32(a, CH_WALK_INDEX, 0);
}

// Thins the cells on the stack and copies them to a heap list of exact size. A path of fewer than
// two cells, as when the figure already stands on the goal, gives no list and a count of 0, which
// still counts as success; walk_step then goes straight to list_end.
bool install_list(ch_Action* a, const uint8_t* cells, int32_t length, const d3sm_SuperMap* g) {
  ch_ActionSide* s = ch_SideOf(a);
  if (!s) return false;
  uint8_t thin[2 * kPathCapacity];
  const int32_t n = ch_ThinPath(cells, length, cell_size(g), thin, kPathCapacity);
  uint8_t* list = n > 0 ? static_cast<uint8_t*>(m_alloc_debug(uint32_t(2 * n), "ch_t:waypoints")) : nullptr;
  if (n > 0 && !list) return false;
  if (n > 0) memcpy(list, thin, size_t(2 * n));
  // The old list goes only after the new one has been allocated, so a failed allocation leaves the
  // walk with its previous waypoints.
  m_free_debug(s->path);
  s->path = list;
  s->path_length = n;
  s->path_next = 0;
  ch_PutArea32(a, CH_WALK_COUNT, n);
  ch_PutArea32(a, CH_WALK_INDEX, 0);
  ch_PutArea32(a, CH_WALK_RESERVED, -1);
  return true;
}

// The followed figure while it still exists (a deleted one is forgotten).
ch_Character* followed_of(ch_Action* a) {
  ch_ActionSide* s = ch_SideOf(a);
  if (!s || !s->followed) return nullptr;
  // The stored pointer is only compared with the listed figures and is not followed until it has
  // matched one, because the figure may have been deleted since.
  for (ch_Character* c : ch_Characters)
    if (c == s->followed && c->object) return c;
  s->followed = nullptr;
  return nullptr;
}

// The walking animation's slot while it runs.
d3_MorphSlot* walk_slot(ch_Action* a) {
  // CurrentAnimStream belongs to the walk only while this mark is set; before that it may be an
  // earlier animation that still has to end.
  if (!ch_GetArea32(a, CH_WALK_STARTED)) return nullptr;
  return live(a->figure->CurrentAnimStream);
}

void drop_next(ch_Character* c) {
  // The queued animation is reference counted, so the count must drop before the pointer is lost.
  if (c->NextAnim) --c->NextAnim->refs;
  c->NextAnim = nullptr;
}

// Everything the figure plays goes: transition, morph streams, the queued animation.
void clear_anims(ch_Character* c) {
  ch_ReleaseMorph(c);
  d3t_RemoveObjectAnims(c->object);
  drop_next(c);
  // These pointed at animations that have just been removed; left in place, walk_slot and
  // walk_prelude would read slots that are gone.
  c->morph_anim = nullptr;
  c->CurrentAnimStream = nullptr;
  c->sit_anim = nullptr;
}

// The list is freed while the action is still linked. Callers return at once afterwards and don't
// touch the action again.
void end_walk(ch_Action* a) {
  free_list(a);
  ch_UnlinkAction(a);
}

// The rest transition; the action ends once it has played.
void rest_and_end(ch_Action* a) {
  // The action stays linked here: CH_WALK_ENDING makes walk_prelude wait on later runs until the
  // transition is gone or finished, and only then call end_walk.
  ch_StopAnimBlend(a->figure);
  ch_PutArea32(a, CH_WALK_STARTED, 0);
  a->area[CH_WALK_FLAGS] |= CH_WALK_ENDING;
}

float base_tolerance(const ch_Character* c, const d3sm_SuperMap* g) {
  // Finer grids get a wider tolerance, up to double: a person has 20 at a cell size of 50, 40 at
  // 25 or below, and 10 at 100.
  return (horse(c) ? 40.0f : 20.0f) * std::min(50.0f / cell_size(g), 2.0f);
}

// Replaces whatever the figure plays by the walking animation; false when it can't be attached,
// and the caller then ends the walk.
bool start_walk_anim(ch_Action* a, const d3sm_SuperMap* g) {
  ch_Character* c = a->figure;
  drop_next(c);
  ch_ReleaseMorph(c);
  d3t_RemoveObjectAnims(c->object);
  c->CurrentAnimStream = nullptr;
  ch_InflateMeshes(c);
  d3_MorphSlot* slot = ch_AttachAni(c, c->cart ? "bewegung/karren_ziehen" : "bewegung/gehen", 1);
  if (!slot) return false;
  // The slot gets the root position bit but not the root angles bit, since turning is the work of
  // ch_WalkOnPathRotation.
  slot->flags[1] = uint8_t((slot->flags[1] & ~(D3_AF_HOLD | D3_AF_FINISHED | D3_AF_ROOTANGLES)) | D3_AF_ROOTPOS);
  slot->flags[2] = uint8_t((slot->flags[2] | D3_AF_STOPTARGET | D3_AF_PLAYING) & ~D3_AF_REACHED);
  // The figure's own position serves as a neutral target until take_waypoint aims the slot at a
  // real point.
  slot->target = c->object->pos;
  slot->target_tolerance = base_tolerance(c, g);
  ch_PutArea32(a, CH_WALK_STARTED, 1);
  return true;
}

// Aims the walking slot at a point.
void aim(d3_MorphSlot* slot, const d3_Vec3& p, float tolerance) {
  slot->target = p;
  slot->target_tolerance = tolerance;
  // Clearing FINISHED and REACHED while setting PLAYING also restarts a slot that follow_step had
  // parked to wait for points.
  slot->flags[1] &= uint8_t(~D3_AF_FINISHED);
  slot->flags[2] = uint8_t((slot->flags[2] | D3_AF_PLAYING) & ~D3_AF_REACHED);
}

// Makes a point the current leg: stores its position, the turn still to make and the leg's length
// at the start, then aims the slot at it.
void take_waypoint(ch_Action* a, d3_MorphSlot* slot, const d3sm_SuperMap* g, const d3_Vec3& p, bool last) {
  ch_Character* c = a->figure;
  put_vec(a, CH_WALK_NEXT_POS, p);
  ch_PutAreaFloat(a, CH_WALK_TURN, d3_GetTurnAngleTo(c->object, &p));
  // ch_WalkOnPathRotation later compares the remaining distance with this length to notice a
  // figure pushed off its way.
  ch_PutAreaFloat(a, CH_WALK_LEG, flat_distance(c->object->pos, p));
  // Points on the way may be cut more loosely than the last one. With a floor, a person's 20 and 8
  // become 60 and 24, and a horse's 40 and 24 become 120 and 72.
  float tolerance = last ? (horse(c) ? 24.0f : 8.0f) : (horse(c) ? 40.0f : 20.0f);
  if (floor_of(c)) tolerance *= 3.0f;
  (void)g;
  aim(slot, p, tolerance);
}

// The figure's cell on the grid, clamped to 1..N-2; false outside.
bool figure_cell(const ch_Character* c, const d3sm_SuperMap* g, int32_t* x, int32_t* y) {
  // A grid of fewer than three cells a side has no inner cells, and the clamp below would get a
  // lower bound above its upper one.
  if (!g || !g->cells || g->n < 3 || !c->object) return false;
  if (!d3sm_3D2SuperMap(g, &c->object->pos, x, y, nullptr)) return false;
  *x = std::clamp(*x, 1, g->n - 2);
  *y = std::clamp(*y, 1, g->n - 2);
  return true;
}

// Shared start of both walks; false when the walk ends here.
bool common_start(ch_Action* a) {
  ch_Character* c = a->figure;
  // Nothing has been changed yet when these tests fail; the universe test at the end comes after
  // the figure's animations are already cleared.
  if (!c->object || !c->universe || c->universe->keep_deflated) return false;
  clear_anims(c);
  c->speed_factor = 1.0f;
  c->avoid_timer = 0;
  // The avoidance of an earlier walk must not carry over, so its partners go together with the
  // timer.
  for (ch_AvoidPartner& p : c->avoid_partners) p = ch_AvoidPartner{};
  // -1 stands for no pause; other values are the tick at which the pause began.
  ch_PutArea32(a, CH_WALK_PAUSE, -1);
  ch_PutArea32(a, CH_WALK_STARTED, 0);
  a->area[CH_WALK_FLAGS] &= uint8_t(~CH_WALK_ENDING);
  // Data[2] holds the universe the target cell belongs to; a cell number means nothing on another
  // universe's grid.
  return a->Data[2] == ch_GetUniverse(c);
}

// Turns the target cell into a waypoint list: resolves the followed figure, moves the goal to a
// free cell, searches the path and installs it. False means there is no walk, and ch_ActWalkToCell
// then ends the action.
bool plan(ch_Action* a) {
  ch_Character* c = a->figure;
  ch_ActionSide* s = ch_SideOf(a);
  const uint8_t flags = a->area[CH_WALK_FLAGS];
  if (flags & CH_WALK_FOLLOW) {
    char name[CH_WALK_FOLLOW_NAME_SIZE];
    memcpy(name, a->area + CH_WALK_FOLLOW_NAME, sizeof name);
    // The name is raw bytes of the area, so the copy is terminated before it is used as a string.
    name[sizeof name - 1] = 0;
    s->followed = ch_FindByName(name);
    // A figure can't follow itself, and one without an object has no position to follow.
    if (s->followed == c || (s->followed && !s->followed->object)) s->followed = nullptr;
  }
  d3sm_SuperMap* g = ch_GetSuperMap(c);
  int32_t sx = 0, sy = 0;
  if (!figure_cell(c, g, &sx, &sy)) return false;
  const int32_t x = a->Data[0], y = a->Data[1];
  if (x < 0 || y < 0 || x >= g->n || y >= g->n) return false;
  const bool exact = (flags & CH_WALK_EXACT_TARGET) != 0;
  const d3_Vec3 here = c->object->pos;
  d3_Vec3 target = get_vec(a, CH_WALK_EXACT);
  int32_t gx = x, gy = y;
  // When no free cell turns up near the target, the asked cell itself is kept and the path search
  // decides whether it can be reached.
  if (!ch_FindFreeCell(g, &here, exact ? &target : &here, x, y, &gx, &gy, kGoalLimit, flags)) {
    gx = x;
    gy = y;
  }
  // The search writes into the one shared buffer, so install_list has to copy the result before
  // another search runs.
  pf_Path path{0, kPathCapacity, g_path_cells};
  if (pf_FindPath(&path, g, sx, sy, gx, gy, c->cost_set) == PF_NONE) return false;
  if (!install_list(a, path.cells, path.length, g)) return false;
  if (s->path_length > 0) put_vec(a, CH_WALK_NEXT_POS, cell_pos(g, s->path[0], s->path[1]));
  d3_Vec3 final_pos = cell_pos(g, gx, gy);
  // With a followed figure this is where it stood when the path was planned; walk_step measures
  // its drift from here.
  if (s->followed) ch_GetPosition(s->followed, &final_pos);
  put_vec(a, CH_WALK_FINAL_POS, final_pos);
  // An exact point too far from where the path ends is replaced by that end. Off by 80 on each
  // axis it is kept; off by 100 on a single axis it is not.
  if (exact && !within_box(target, final_pos, kExactNear)) put_vec(a, CH_WALK_EXACT, final_pos);
  return true;
}

// The walking animation's speed by ground, setting and kind.
void apply_speed(ch_Action* a, d3_MorphSlot* slot, int32_t terrain, bool follower) {
  ch_Character* c = a->figure;
  // Without walkable ground the slot keeps the speed it had.
  if (!walkable(terrain)) return;
  float g = 0.7f;
  if (c->location_id == CH_ID_NONE && c->object->user != 0) g = follower && !c->cart ? ch_WalkSpeed + 0.2f : ch_WalkSpeed;
  const bool stone = terrain == 6 || terrain == 11;
  // With ch_WalkSpeed at 1 and a full speed_factor, a person of speed 1 gets 2.5 on types 6 and 11
  // and 2.2 elsewhere; under the 0.7 setting the latter becomes 1.54. A follower without a cart
  // reaches 1.2 times 2.5, or 3.0.
  const float f = horse(c) ? (stone ? 1.9f : 1.7f) : (stone ? 2.5f : 2.2f);
  slot->speed = c->speed * g * f * c->speed_factor;
}

// End of the list of a planned walk: the rest, a restart towards the exact target or the
// final approach.
void list_end(ch_Action* a, d3_MorphSlot* slot, const d3sm_SuperMap* g) {
  ch_Character* c = a->figure;
  uint8_t& flags = a->area[CH_WALK_FLAGS];
  uint8_t& retries = a->area[CH_WALK_RETRIES];
  // In universe 0 the exact point is given up after five retries, and the walk ends where its list
  // did.
  if ((flags & CH_WALK_EXACT_TARGET) && ch_GetUniverse(c) == 0 && retries > 4) flags &= uint8_t(~CH_WALK_EXACT_TARGET);
  // The retry count is the guard against circling a point that can't be reached.
  if (!(flags & CH_WALK_EXACT_TARGET) || retries >= kMaxRetries) {
    free_list(a);
    rest_and_end(a);
    return;
  }
  const d3_Vec3 exact = get_vec(a, CH_WALK_EXACT);
  // Beyond this distance a direct approach would cross unplanned ground, so a new path is planned.
  // Cells of 20 give 40, cells of 50 give 75, and a horse gets three times as much.
  float limit = std::max(1.5f * cell_size(g), 40.0f);
  if (horse(c)) limit *= 3.0f;
  const float d = flat_distance(c->object->pos, exact);
  if (d > limit) {
    int32_t x = a->Data[0], y = a->Data[1];
    // The new plan aims at the cell under the exact point; if that point is off the grid, the old
    // target cell stays.
    if (d3sm_3D2SuperMap(g, &exact, &x, &y, nullptr)) {
      a->Data[0] = x;
      a->Data[1] = y;
    }
    // walk_prelude acts on this mark after the pause: it sets the phase back to 0, so common_start
    // and plan run again.
    flags |= CH_WALK_REPLAN;
    ch_PutArea32(a, CH_WALK_PAUSE, int32_t(ch_UpdateTick));
    free_list(a);
    ch_StopAnimBlend(c);
    ch_PutArea32(a, CH_WALK_STARTED, 0);
    // common_start leaves this count alone, so it adds up over replans and final approaches of the
    // same action.
    ++retries;
    return;
  }
  // The last stretch goes straight at the point without a list.
  if (box_distance(c->object->pos, exact) > kApproachDone) {
    put_vec(a, CH_WALK_NEXT_POS, exact);
    // -1 marks the final approach: ch_WalkOnPathRotation doesn't replace it by a remaining angle
    // and goes on turning until the figure faces the point.
    ch_PutAreaFloat(a, CH_WALK_TURN, -1.0f);
    ch_PutAreaFloat(a, CH_WALK_LEG, d);
    aim(slot, exact, kApproachDone);
    ++retries;
    // The index stays past the list (never 0, which takes the next point at once): the
    // arrival comes here again.
    ch_PutArea32(a, CH_WALK_INDEX, std::max(ch_GetArea32(a, CH_WALK_COUNT), 1));
    return;
  }
  free_list(a);
  rest_and_end(a);
}

// Called once per step to a new waypoint or list end, so the timer counts waypoints, not ticks;
// the partners are forgotten when it runs out.
void count_avoid_timer(ch_Character* c) {
  if (c->avoid_timer > 0 && --c->avoid_timer == 0)
    for (ch_AvoidPartner& p : c->avoid_partners) p = ch_AvoidPartner{};
}

// The waypoint step of a planned walk; false when the run ends here.
bool walk_step(ch_Action* a, d3_MorphSlot* slot, d3sm_SuperMap* g) {
  ch_Character* c = a->figure;
  ch_ActionSide* s = ch_SideOf(a);
  // Avoidance is tried only for persons on a leg under way and while no earlier one is still
  // counting down.
  if ((c->kind & CH_KIND_PERSON) && c->avoid_timer == 0 && !(slot->flags[2] & D3_AF_REACHED) &&
      (c->universe == d3_CurrentUniversePtr || ch_GetUniverse(c) == 0)) {
    ch_Character* near[CH_AVOID_PARTNERS];
    const int32_t n = ch_CollectNearFigures(c, near);
    const int32_t r = n > 0 ? ch_GetNewPath(c, n, near) : 0;
    if (r == -1) { // refused: a pause at a crawl, then the old list again
      // walk_prelude puts the speed back to 1.0 once the pause is over. Returning false matters
      // here, since apply_speed would overwrite the crawl in the same run.
      slot->speed = 0.01f;
      ch_PutArea32(a, CH_WALK_PAUSE, int32_t(ch_UpdateTick));
      return false;
    }
    if (r == -2) {
      free_list(a);
      rest_and_end(a);
      return false;
    }
  }
  int32_t index = ch_GetArea32(a, CH_WALK_INDEX);
  // Without a list (planned on the goal cell, or the final approach) the end of the list
  // comes at once or on arrival.
  if (index != 0 && !(slot->flags[2] & D3_AF_REACHED)) return true;
  // The followed figure's drift is checked at every fourth waypoint. A new list starts at its
  // first point, hence the index 0; if no new path is found, the old list goes on.
  if (ch_Character* f = followed_of(a); f && index > 0 && index % 4 == 0) {
    d3_Vec3 fp;
    ch_GetPosition(f, &fp);
    if (!within_box(get_vec(a, CH_WALK_FINAL_POS), fp, kFollowDrift) && ch_RepathToFollowed(a)) index = 0;
  }
  ++index;
  ch_PutArea32(a, CH_WALK_INDEX, index);
  count_avoid_timer(c);
  // Read after the possible repath, because install_list changes the count.
  const int32_t count = ch_GetArea32(a, CH_WALK_COUNT);
  if (index > count || !s->path) {
    list_end(a, slot, g);
    // The final approach goes on to turning and speed in this run; an ending or a replan must not,
    // as its walking animation has been stopped.
    return !(a->area[CH_WALK_FLAGS] & (CH_WALK_ENDING | CH_WALK_REPLAN));
  }
  // The index is one-based but the list is not: index 3 reads bytes 4 and 5.
  s->path_next = index - 1;
  take_waypoint(a, slot, g, cell_pos(g, s->path[2 * (index - 1)], s->path[2 * (index - 1) + 1]), index == count);
  if (a->area[CH_WALK_FLAGS] & CH_WALK_SYNC) cm_RequestFigurPath(c);
  return true;
}

// A received pair inside the grid's inner cells; (0, 0) and anything outside count as not
// received.
bool received_ok(const d3sm_SuperMap* g, uint8_t x, uint8_t y) {
  return x >= 1 && y >= 1 && x <= g->n - 2 && y <= g->n - 2;
}

// The waypoint step of a follow walk; false when the run ends here.
bool follow_step(ch_Action* a, d3_MorphSlot* slot, d3sm_SuperMap* g) {
  ch_Path* p = ch_SideOf(a)->received;
  // Without received points there is nothing to step to, but the walk isn't ended.
  if (!p) return true;
  int32_t index = ch_GetArea32(a, CH_WALK_INDEX);
  if (index != 0 && !(slot->flags[2] & D3_AF_REACHED)) return true;
  // The length may come from another machine, so it is kept within the point array before it is
  // used as a bound.
  const int32_t count = std::clamp(p->length, 0, CH_PATH_POINTS);
  ch_PutArea32(a, CH_WALK_COUNT, count);
  if (index + 1 > count) {
    rest_and_end(a);
    return false;
  }
  int32_t found = -1;
  // Gaps are skipped: with five points done, points 5 to 36 are tried and the first usable one is
  // taken.
  for (int32_t i = index; i < count && i < index + kReceivedLookahead; ++i)
    if (received_ok(g, p->points[2 * i], p->points[2 * i + 1])) {
      found = i;
      break;
    }
  if (found < 0) { // nothing yet: stand and wait for points
    // REACHED is set although no point was reached, so that the next run searches again instead of
    // leaving at the test above.
    slot->flags[2] = uint8_t((slot->flags[2] & ~D3_AF_PLAYING) | D3_AF_REACHED);
    slot->flags[1] |= D3_AF_FINISHED;
    return true;
  }
  // The index jumps past skipped points, which are not visited even if they arrive later.
  index = found + 1;
  ch_PutArea32(a, CH_WALK_INDEX, index);
  p->next = found;
  count_avoid_timer(a->figure);
  take_waypoint(a, slot, g, cell_pos(g, p->points[2 * found], p->points[2 * found + 1]), index == count);
  return true;
}

// Both walks after their start: wait for the previous animation, then walk.
void walk_run(ch_Action* a, bool follower) {
  ch_Character* c = a->figure;
  d3sm_SuperMap* g = ch_GetSuperMap(c);
  if (!g || !g->cells) {
    end_walk(a);
    return;
  }
  d3_MorphSlot* slot = walk_slot(a);
  if (!slot) {
    ch_PutArea32(a, CH_WALK_STARTED, 0);
    d3_MorphSlot* cur = live(c->CurrentAnimStream);
    // The animation before the walk is left to play out; until then the figure neither moves nor
    // takes a waypoint.
    if (cur && !(cur->flags[1] & D3_AF_FINISHED)) return;
    if (!start_walk_anim(a, g)) {
      end_walk(a);
      return;
    }
    slot = c->CurrentAnimStream;
  }
  // This one terrain value feeds both the footstep sound and the speed rule.
  const int32_t terrain = ch_FollowGround(c);
  ch_Footsteps(a, terrain);
  // Slowed figures recover by 0.01 a run, so from 0.4 it takes about sixty runs to full speed.
  if (c->speed_factor < 1.0f) c->speed_factor = std::min(1.0f, c->speed_factor + 0.01f);
  if (!(follower ? follow_step(a, slot, g) : walk_step(a, slot, g))) return;
  // Turning comes before the speed because a sharp turn lowers speed_factor, which apply_speed
  // uses in the same run.
  ch_WalkOnPathRotation(a);
  apply_speed(a, slot, terrain, follower);
}

// Steps 1 to 4 of every run; false when the run ends here.
bool walk_prelude(ch_Action* a, int32_t pause_ticks) {
  ch_Character* c = a->figure;
  uint8_t& flags = a->area[CH_WALK_FLAGS];
  if (flags & CH_WALK_ENDING) {
    d3_MorphSlot* m = live(c->morph_anim);
    if (!m || (m->flags[1] & D3_AF_FINISHED)) end_walk(a);
    return false;
  }
  // A finish request skips the rest transition: the walking stream is detached, the height
  // adjusted once more and the action ended.
  if (a->finish) {
    if (d3_MorphSlot* slot = walk_slot(a)) {
      char name[D3_NAME_SIZE];
      // The name is copied first because it belongs to the very stream being detached.
      snprintf(name, sizeof name, "%s", slot->stream->name);
      d3_DetachAnimStream(ch_Lod(c), name);
      c->CurrentAnimStream = nullptr;
    }
    ch_FollowGround(c);
    end_walk(a);
    return false;
  }
  const int32_t pause = ch_GetArea32(a, CH_WALK_PAUSE);
  if (a->phase != 0 && pause != -1) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ticks.
    if (ch_UpdateTick - uint32_t(pause) < uint32_t(pause_ticks)) return false;
    if (d3_MorphSlot* slot = walk_slot(a)) slot->speed = 1.0f;
    ch_PutArea32(a, CH_WALK_PAUSE, -1);
  }
  // Reached only when the pause set by list_end has run out, so a replan is always preceded by
  // that wait.
  if (flags & CH_WALK_REPLAN) {
    a->phase = 0;
    flags &= uint8_t(~CH_WALK_REPLAN);
  }
  return true;
}

struct WaitPlaces {
  d3_Object* found[32];
  int32_t n;
};

int32_t collect_wait_place(d3_Object* o, void* user) {
  static const char* const kNames[] = {
      "dummy_WAIT",         "dummy_FEGEN1",       "dummy_FEGEN2",      "dummy_FEGEN3",   "dummy_FEGEN4",
      "dummy_PAUSE",        "dummy_PAUSE2",       "dummy_AUSGANG",     "dummy_LAUFEN1",  "dummy_LAUFEN2",
      "dummy_LAUFEN3",      "dummy_LAUFEN4",      "dummy_STEHPLATZ_01", "dummy_STEHPLATZ_02", "dummy_STEHPLATZ_03"};
  auto* w = static_cast<WaitPlaces*>(user);
  // Returning 0 stops the object walk, so places beyond the 32nd are ignored.
  if (w->n >= 32) return 0;
  for (const char* name : kNames)
    if (strstr(o->name, name)) {
      // One entry per object: dummy_PAUSE2 also contains dummy_PAUSE, and without the break it
      // would be listed twice and drawn more often.
      w->found[w->n++] = o;
      break;
    }
  return 1;
}

} // namespace

// ---- the parts of a walk ----

int32_t ch_ThinPath(const uint8_t* cells, int32_t length, float size, uint8_t* out, int32_t max) {
  if (!cells || !out || length < 2 || max <= 0) return 0;
  // Keeps points about 12 units apart: cells of size 4 give every third cell, and cells of 24 or
  // more give every cell.
  const int32_t step = std::max(1, int32_t(std::lround(12.0f / (size > 0.0f ? size : 1.0f))));
  int32_t n = 0, last = -1;
  // Cell 0 is where the figure stands and is left out. Nine cells at a step of 3 give cells 1, 4
  // and 7, and the goal 8 is added below.
  for (int32_t i = 1; i < length && n < max; i += step) {
    out[2 * n] = cells[2 * i];
    out[2 * n + 1] = cells[2 * i + 1];
    ++n;
    last = i;
  }
  if (last != length - 1 && n < max) {
    out[2 * n] = cells[2 * (length - 1)];
    out[2 * n + 1] = cells[2 * (length - 1) + 1];
    ++n;
  }
  return n;
}

// Draws the figure's height towards the ground under it and returns the terrain type, or -1
// without a position on a grid. Types that can't be walked on are returned as well, so callers
// have to test them.
int32_t ch_FollowGround(ch_Character* c) {
  if (!c || !c->object) return -1;
  d3sm_SuperMap* g = ch_GetSuperMap(c);
  int32_t x = 0, y = 0;
  float gh = 0.0f;
  if (!g || !g->cells || !d3sm_3D2SuperMap(g, &c->object->pos, &x, &y, &gh)) return -1;
  const int32_t type = g->cells[y * g->n + x].terrain;
  d3_fl_Floor* floor = floor_of(c);
  if (!walkable(type) && !floor) return type;
  float h = gh;
  float fh = 0.0f;
  // The floor decides where the grid has no walkable ground, or when it lies no more than 5 below
  // the grid: at a grid height of 100 a floor at 96 is used, one at 94 is not.
  if (floor && d3_fl_GetHeight(floor, &c->object->pos, false, nullptr, nullptr, &fh) && (!walkable(type) || fh >= gh - 5.0f))
    h = fh;
  if (ch_GetUniverse(c) == 0) h += 3.0f;
  d3_Vec3 p = c->object->pos;
  // A quarter of the difference is made up per call, which smooths steps: a rise of 8 goes 2, 3.5,
  // 4.6 and so on.
  p.y += (h - p.y) * 0.25f;
  d3_SetObjectPos(c->object, &p);
  return type;
}

void ch_Footsteps(ch_Action* a, int32_t terrain) {
  ch_Character* c = a->figure;
  d3_MorphSlot* slot = live(c->CurrentAnimStream);
  if (!slot || !ch_FootstepBank || c->universe != d3_CurrentUniversePtr) return;
  if (c->location_id != ch_ShownLocation || c->room_id != ch_ShownRoom) return;
  const int32_t frame = slot->current;
  // An animation frame can last several updates; the remembered frame keeps one step from sounding
  // twice.
  if (frame == a->area[CH_WALK_STEP_FRAME] || (frame != 4 && frame != 12 && frame != 18 && frame != 24)) return;
  // Stored before the remaining tests, so a step silenced by the limit isn't made up for later on
  // the same frame.
  a->area[CH_WALK_STEP_FRAME] = uint8_t(frame);
  if (!(c->kind & CH_KIND_PERSON) || ch_FootstepCount >= kFootstepsPerUpdate || ch_GetUniverse(c) == 0) return;
  const char* name = ch_DefaultFootstep;
  if (floor_of(c)) {
    switch (terrain) {
    case 3: name = "Erde_s"; break;
    case 4: name = "Wiese_s"; break;
    case 6:
    case 8:
    case 11: name = "Stein_s"; break;
    case 10: name = "Pfuetze_s"; break;
    default: name = "Normal_s"; break;
    }
  }
  if (tp_sb_voice* voice = sb_GetSampleHandle(ch_FootstepBank, name)) {
    d3_Hook.d3snd_PlayAt(voice, c->object, 40, 500.0f);
    ++ch_FootstepCount;
  }
}

// Turns the figure a little towards the current waypoint each run. CH_WALK_TURN holds the turn
// left, with 0 for done and -1 for the final approach.
void ch_WalkOnPathRotation(ch_Action* a) {
  ch_Character* c = a->figure;
  d3_Object* o = c->object;
  const d3_Vec3 next = get_vec(a, CH_WALK_NEXT_POS);
  d3_MorphSlot* slot = walk_slot(a);
  // Once the turn is done the yaw stays as it is until the next waypoint; only the distance is
  // still watched.
  if (ch_GetAreaFloat(a, CH_WALK_TURN) == 0.0f) {
    // Pushed off the leg: the waypoint counts as reached, the last one exactly. Only a leg
    // under way counts: a follower that waits for points has none.
    const bool walking = slot && (slot->flags[2] & D3_AF_PLAYING) && ch_GetArea32(a, CH_WALK_INDEX) > 0;
    if (walking && flat_distance(o->pos, next) > 1.4f * ch_GetAreaFloat(a, CH_WALK_LEG)) {
      slot->flags[2] |= D3_AF_REACHED;
      if (ch_GetArea32(a, CH_WALK_INDEX) >= ch_GetArea32(a, CH_WALK_COUNT)) {
        const d3_Vec3 p{next.x, o->pos.y, next.z};
        d3_SetObjectPos(o, &p);
      }
    }
    return;
  }
  // The angle is measured afresh from the present position; the stored turn only tells which stage
  // the turning is in.
  const float angle = d3_GetTurnAngleTo(o, &next);
  const float deg = std::fabs(angle) * 180.0f / D3_PI;
  float yaw = o->angles.y;
  float left = 0.0f;
  if (std::fabs(angle) <= 0.04f) {
    yaw += angle;
  } else {
    const float r = deg > 90.0f ? 0.2f : deg > 60.0f ? 0.14f : deg > 30.0f ? 0.06f : 0.04f;
    // Scaled by elapsed ticks, so the turn doesn't depend on the update rate. At 11 ticks and 45
    // degrees, 0.785 radians, the rate of 0.06 gives a step of 0.6 and leaves 0.185.
    float step = float(ch_UpdateTick - ch_LastUpdateTick) * 0.909091f * r;
    if (horse(c)) step *= 0.4f;
    if (step >= std::fabs(angle)) {
      yaw += angle;
    } else {
      yaw += angle > 0.0f ? step : -step;
      left = angle > 0.0f ? angle - step : angle + step;
    }
    if (deg > 120.0f && !horse(c)) c->speed_factor = 0.4f;
  }
  // Brings the yaw into 0 up to two pi; fmod keeps the sign, so -0.5 needs the full turn added and
  // becomes 5.78.
  yaw = std::fmod(yaw, 2.0f * D3_PI);
  if (yaw < 0.0f) yaw += 2.0f * D3_PI;
  const d3_Vec3 ang{o->angles.x, yaw, o->angles.z};
  d3_SetObjectAngles(o, &ang);
  // The final approach keeps aiming at its point.
  if (ch_GetAreaFloat(a, CH_WALK_TURN) != -1.0f || left == 0.0f) ch_PutAreaFloat(a, CH_WALK_TURN, left);
}

// Plans a fresh path from the figure to where the followed one now stands. On false the old list
// and index are untouched, and the walk can continue on them.
bool ch_RepathToFollowed(ch_Action* a) {
  ch_Character* c = a->figure;
  ch_ActionSide* s = ch_SideOf(a);
  if (!s || !followed_of(a)) return false;
  d3sm_SuperMap* g = ch_GetSuperMap(c);
  int32_t sx = 0, sy = 0, fx = 0, fy = 0;
  if (!g || !g->cells || !d3sm_3D2SuperMap(g, &c->object->pos, &sx, &sy, nullptr) ||
      !d3sm_3D2SuperMap(g, &s->followed->object->pos, &fx, &fy, nullptr))
    return false;
  sx = std::clamp(sx, 1, g->n - 2);
  sy = std::clamp(sy, 1, g->n - 2);
  d3sm_FindFreeCell(g, sx, sy, &sx, &sy);
  int32_t gx = fx, gy = fy;
  if (!ch_FindFreeCell(g, nullptr, nullptr, fx, fy, &gx, &gy, kFollowLimit, 0)) return false;
  pf_Path path{0, kPathCapacity, g_path_cells};
  if (pf_FindPath(&path, g, sx, sy, gx, gy, c->cost_set) == PF_NONE) return false;
  if (!install_list(a, path.cells, path.length, g)) return false;
  d3_Vec3 fp;
  ch_GetPosition(s->followed, &fp);
  // Moves the reference for the drift test, which would otherwise ask for a new path again at the
  // next check.
  put_vec(a, CH_WALK_FINAL_POS, fp);
  return true;
}

float ch_FacingYaw(d3_Object* o) {
  if (!o) return 0.0f;
  const d3_Vec3 ahead{0.0f, 0.0f, 1.0f}, reference{0.0f, 0.0f, 1.0f};
  d3_Vec3 world;
  d3_ObjectDirToWorld(o, &ahead, &world);
  float yaw = d3_CalcYAngle(&reference, &world);
  // Lifts values below minus pi by a full turn, so -4 becomes about 2.28.
  return yaw < -D3_PI ? yaw + 2.0f * D3_PI : yaw;
}

// ---- the walk codes ----

void ch_ActWalkToCell(ch_Action* a) {
  if (!walk_prelude(a, kWalkPause)) return;
  // common_start must succeed first, since plan relies on the figure having an object and a
  // universe.
  if (a->phase == 0 && (!common_start(a) || !plan(a))) {
    end_walk(a);
    return;
  }
  walk_run(a, false);
}

void ch_WalkOnPath(ch_Action* a) {
  if (!walk_prelude(a, kFollowPause)) return;
  if (a->phase == 0) {
    ch_Character* c = a->figure;
    // A failed start leaves the grid null, which figure_cell rejects before the later tests read
    // its size.
    d3sm_SuperMap* g = common_start(a) ? ch_GetSuperMap(c) : nullptr;
    int32_t x = 0, y = 0;
    ch_Path* p = ch_ReceivedPath(a);
    if (!p || !figure_cell(c, g, &x, &y) || a->Data[0] < 0 || a->Data[1] < 0 || a->Data[0] >= g->n ||
        a->Data[1] >= g->n) {
      end_walk(a);
      return;
    }
    p->next = 0;
    ch_PutArea32(a, CH_WALK_INDEX, 0);
    // The goal cell is only a first direction; the waypoints themselves come from the received
    // points.
    const d3_Vec3 goal = cell_pos(g, a->Data[0], a->Data[1]);
    put_vec(a, CH_WALK_NEXT_POS, goal);
    put_vec(a, CH_WALK_FINAL_POS, goal);
  }
  walk_run(a, true);
}

void ch_Walk2RndDummy(ch_Action* a) {
  ch_Character* c = a->figure;
  const int32_t u = a->Data[0];
  if (u >= 0 && u < D3_MAX_UNIVERSES && ch_GetUniverse(c) == u) {
    const int32_t before = d3_CurrentUniverse;
    // ch_GetRndWaitDummy searches the current universe, so the figure's universe is made current
    // for the choice and the former one restored below.
    if (u != before) d3_Hook.d3_SetUniverse(u, true);
    d3_Object* place = ch_GetRndWaitDummy();
    d3sm_SuperMap* g = place ? ch_GetSuperMap(c) : nullptr;
    d3_Vec3 p;
    int32_t x = 0, y = 0;
    if (g && g->cells && (d3_GetWorldPos(place, &place->pos, &p), d3sm_3D2SuperMap(g, &p, &x, &y, nullptr))) {
      const int32_t args[3] = {x, y, u};
      if (ch_Action* w = ch_InsertAction(c, a, '-', args)) {
        // The cell brings the figure near the dummy; the exact flag then makes list_end lead it to
        // the dummy's own position.
        w->area[CH_WALK_FLAGS] |= CH_WALK_EXACT_TARGET;
        put_vec(w, CH_WALK_EXACT, p);
      }
    }
    if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
  }
  // This action only chooses a place, so it goes in each case, with or without a walk to follow
  // it.
  ch_UnlinkAction(a);
}

// Queues a walk to the object's cell with its world position as exact target. A negative universe
// means the figure's own; null is returned when the position is off the grid or the action can't
// be added.
ch_Action* ch_WalkToObject(ch_Character* c, d3_Object* object, int32_t universe) {
  if (!c || !object) return nullptr;
  if (universe < 0) universe = ch_GetUniverse(c);
  if (universe < 0 || universe >= D3_MAX_UNIVERSES) return nullptr;
  d3sm_SuperMap* g = ch_GetUniverseSuperMap(&d3_Universes[universe]);
  d3_Vec3 p;
  d3_GetWorldPos(object, &object->pos, &p);
  int32_t x = 0, y = 0;
  if (!g || !g->cells || !d3sm_3D2SuperMap(g, &p, &x, &y, nullptr)) return nullptr;
  const int32_t args[3] = {x, y, universe};
  ch_Action* a = ch_AddAction(c, '-', args);
  if (!a) return nullptr;
  a->area[CH_WALK_FLAGS] |= CH_WALK_EXACT_TARGET;
  put_vec(a, CH_WALK_EXACT, p);
  return a;
}

ch_Action* ch_WalkToObjectAndTurn(ch_Character* c, d3_Object* object) {
  ch_Action* a = ch_WalkToObject(c, object, -1);
  if (!a) return nullptr;
  // The turn takes whole degrees with the sign reversed: a facing of half pi becomes -90. It is
  // queued behind the walk, so it follows the arrival.
  const int32_t turn[2] = {int32_t(-ch_FacingYaw(object) * 180.0f / D3_PI), 1};
  ch_AddAction(c, 7, turn);
  return a;
}

d3_Object* ch_GetRndWaitDummy() {
  WaitPlaces w{};
  // Null when there is no current universe or it has no waiting place; the remainder below would
  // divide by zero for an empty list.
  if (!d3_CurrentUniversePtr) return nullptr;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_DUMMY, collect_wait_place, &w);
  if (w.n == 0) return nullptr;
  return w.found[rnd_LocalRand() % w.n];
}

// ---- what the figure commands write ----

void ch_SetSynchron(ch_Action* a, const char* second) {
  // Must be called before the walk plans, because plan is what reads the name. Without a name the
  // walk is synchronised but follows nobody.
  if (!a || a->code != CH_ACTION_WALK) return;
  a->area[CH_WALK_FLAGS] |= CH_WALK_SYNC;
  if (!second || !second[0]) return;
  snprintf(reinterpret_cast<char*>(a->area + CH_WALK_FOLLOW_NAME), CH_WALK_FOLLOW_NAME_SIZE, "%s", second);
  a->area[CH_WALK_FLAGS] |= CH_WALK_FOLLOW;
}

ch_Path* ch_ReceivedPath(ch_Action* a) {
  if (!a || a->code != CH_ACTION_FOLLOW) return nullptr;
  ch_ActionSide* s = ch_SideOf(a);
  if (!s) return nullptr;
  if (!s->received) {
    s->received = static_cast<ch_Path*>(m_alloc_debug(sizeof(ch_Path), "ch_t:waypoints"));
    if (!s->received) return nullptr;
    // Starts at full length with the real one still unknown; a length of 0 would make follow_step
    // end the walk on its first run.
    s->received->length = CH_PATH_POINTS;
  }
  return s->received;
}

// Returns points only when the follow walk is at the head of the queue, and unlike ch_ReceivedPath
// it doesn't create them.
ch_Path* ch_EditPath(ch_Character* c) {
  if (!c || !c->queue || c->queue->code != CH_ACTION_FOLLOW) return nullptr;
  ch_ActionSide* s = ch_SideOf(c->queue);
  return s ? s->received : nullptr;
}

void ch_SetActionText(ch_Action* a, const char* dummy, const char* label) {
  if (!a) return;
  // Only a move into a scene keeps an arrival dummy; the walks use these bytes otherwise.
  if (dummy && a->code == '3')
    snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", dummy);
  if (label)
    if (ch_ActionSide* s = ch_SideOf(a)) snprintf(s->label, sizeof s->label, "%s", label);
}

// The text is owned by the side record; an action without one gives an empty string, not null.
const char* ch_GetActionLabel(const ch_Action* a) {
  const ch_ActionSide* s = ch_SideOf(a);
  return s ? s->label : "";
}
