// The frame entry and the frame's order, the tick step, picking, the screen rectangle of an
// object, the screen-to-texture mapping of the texture forms, and the 2D textures that the 2D
// layer draws through the device.
#include "engine3d/d3_frame.h"

#include <chrono>
#include <cmath>

#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_view.h"
#include "platform/tb.h"
#include "units/dd_vesa/dd_vesa.h"

// Draws one frame of the current universe, then moves animation time on, and answers screen
// questions from the same camera and view. d3_DrawFrame leads to d3_RenderFrame, which runs
// d3_RenderScene and then d3_FrameTicks. The scene prepares floor, objects and effects before the
// polygon list is drawn. d3_InFrame is the shared lock: drawing, ticks and the 2D quad all return
// at once while it is above 0. Picking, screen rectangles and texture mapping work in camera space
// through d3_View, so they need the view the picture was drawn with. Most device and floor work
// goes through d3_Hook.
d3d_RenderSettings d3d_RenderSettingsRecord = {{0x5E, 0x01}, 3, 2};
// Starts all zero, so mirrors() is false and shadows() is 0 here until something writes the
// record, whatever the requested settings above say.
d3d_RenderSettings d3d_AppliedSettings = {};
bool d3_FloorFog = true;
float d3_FramesPerSecond = 0.0f;
d3_PassTimes d3_LastPassTimes = {};
d3_Object* d3_FrameMirror = nullptr;

namespace {

// Tick at which the current frame-rate measurement began; g_rate_frames counts the frames since
// then.
uint32_t g_rate_tick = 0;

// The steady clock never runs backwards, so the difference of two readings is not negative even
// when the system time is changed.
int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
int32_t g_rate_frames = 0;

// With always false the clear is skipped when the target is already marked as cleared. The fog
// colour is split as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
void clear_view_soft(bool always) {
  if (!always && dd_TargetCleared) return;
  const host_DDRect r = {d3_View.rect[0], d3_View.rect[1], d3_View.rect[2], d3_View.rect[3]};
  const uint32_t c = d3_FogColour;
  dd_TargetCleared = 0; // the software frame clears what it draws over
  dd_ClearRect(&r, int32_t((c >> 16) & 0xFF), int32_t((c >> 8) & 0xFF), int32_t(c & 0xFF));
}

// The hardware branch ignores always and clears on both calls of a frame.
void clear_view(bool always) {
  if (d3_Hardware)
    d3_Hook.d3d_ClearViewport();
  else
    clear_view_soft(always);
}

// Walk callback; user data is a pointer to the tick value, which must outlive the walk.
int32_t animate(d3_Object* obj, void* time) {
  d3_AnimateObject(obj, *static_cast<uint32_t*>(time));
  return 1;
}

bool project(const d3_Vec3& c, float* sx, float* sy) {
  // Written as a negated comparison so that a NaN depth fails as well; sx and sy are then left
  // unset. With fx 400, cx 320, x 1 and z 4 the result is 400 * 1 / 4 + 320 = 420.
  if (!(c.z > 0.0f)) return false;
  *sx = d3_View.fx * c.x / c.z + d3_View.cx;
  *sy = d3_View.fy * c.y / c.z + d3_View.cy;
  return true;
}

// Used before float-to-int casts, because converting a NaN or a value outside the integer's range
// is undefined in C++.
float clampf(float v, float lo, float hi) {
  if (!(v > lo)) return lo; // NaN too
  return v < hi ? v : hi;
}

// The best candidate so far for each object type 0 to 8. d2 holds squared pixel distances from the
// picked point, and bits 0 means no filter on pick_bits.
struct PickState {
  int32_t x, y;
  uint32_t bits;
  d3_Object* obj[9];
  float d2[9];
};

int32_t pick_one(d3_Object* obj, void* user) {
  auto& s = *static_cast<PickState*>(user);
  // The type indexes the nine-entry arrays, so larger values must leave before the comparison
  // below.
  if (obj->type > 8) return 1;
  if (s.bits && !(obj->pick_bits & s.bits)) return 1;
  // A mesh without draw data is skipped, while other types may be picked without it.
  if (obj->type == D3_TYPE_MESH && !obj->draw) return 1;
  if (obj->draw && (obj->draw->clip & 0x40)) return 1;
  d3_Vec3 c;
  float radius = 0.0f;
  if (!d3_GetObjectSphere(obj, d3_CurrentCamera, &c, &radius)) return 1;
  // At or behind the camera nothing is picked (the sizes below would be infinite).
  float sx, sy;
  if (!project(c, &sx, &sy)) return 1;
  // Projected radius in pixels: fx 400, radius 2 and z 10 give 80.
  const float r = d3_View.fx * radius / c.z;
  const float dx = sx - float(s.x), dy = sy - float(s.y), d2 = dx * dx + dy * dy;
  // The cheap squared comparison comes first and spares the root for farther objects. It is
  // strict, so of two equally near objects of one type the first one walked stays.
  if (d2 < s.d2[obj->type] && std::sqrt(d2) < r) {
    s.d2[obj->type] = d2;
    s.obj[obj->type] = obj;
  }
  return 1;
}

// One extreme screen corner: its winning key, its camera-space position and its texture
// coordinates. The key has no meaning until set is true.
struct Corner {
  bool set;
  float key;
  d3_Vec3 pos;
  float u, v;
};

struct UvState {
  d3_ts_Texture* texture;
  Corner c[4]; // smallest x + y, largest x - y, largest y - x, largest x + y
};

// Gathers the four screen extremes over all objects walked, since the state is shared between
// calls. Objects whose texture columns lack the texture are left before their polygons are
// scanned.
int32_t uv_one(d3_Object* obj, void* user) {
  auto& s = *static_cast<UvState*>(user);
  d3_LOD* lod = obj->lod;
  if (!lod || !lod->polys || !lod->geometry || !lod->textures) return 1;
  bool has = false;
  for (int32_t i = 0; i < lod->geometry->tex_columns && !has; i++) has = lod->textures[i] == s.texture;
  if (!has) return 1;
  for (int32_t j = 0; j < lod->poly_count; j++) {
    const d3_DrawPoly& p = lod->polys[j];
    // Only polygons that are visible now count, so the screen coordinates read below belong to the
    // drawn picture.
    if (!(p.visible & D3_VIS_VISIBLE) || (p.flags & D3_POLY_NEVERDRAW) || p.texture != s.texture || !p.src) continue;
    for (int32_t k = 0; k < 3; k++) {
      const d3_DrawPoint* q = p.p[k];
      if (!q) continue;
      // The first key is negated so that the largest value wins in all four. For a form with
      // corners (10,10), (50,10), (10,40) and (50,40), the point (50,10) gives -60, 40, -40, 60
      // and wins the second key.
      const float keys[4] = {-(q->sx + q->sy), q->sx - q->sy, q->sy - q->sx, q->sx + q->sy};
      for (int32_t m = 0; m < 4; m++) {
        Corner& c = s.c[m];
        // The first point fills all four corners, so afterwards either all are set or none. The
        // source polygon holds three u, v pairs, one for each point k.
        if (!c.set || keys[m] > c.key) c = {true, keys[m], {q->x, q->y, q->z}, p.src->uv[k * 2], p.src->uv[k * 2 + 1]};
      }
    }
  }
  return 1;
}

d3_Vec3 sub(const d3_Vec3& a, const d3_Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const d3_Vec3& a, const d3_Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
d3_Vec3 cross(const d3_Vec3& a, const d3_Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float axis(const d3_Vec3& v, int32_t i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// The hit of the view ray on the plane of (A, e1, e2) as E = A - H = q·e1 + s·e2, solved in
// the coordinate plane where the normal is largest, so that no edge parallel to an axis divides
// by zero. False when the ray runs along the plane.
bool solve(const d3_Vec3& A, const d3_Vec3& e1, const d3_Vec3& e2, const d3_Vec3& r, float* q, float* s) {
  // The length of n is twice the area of the triangle on e1 and e2, so a degenerate form gives a
  // zero normal and fails the next test too.
  const d3_Vec3 n = cross(e1, e2);
  const float nr = dot(n, r);
  if (!(std::fabs(nr) > 1e-7f)) return false;
  // The hit is H = r * t, because the ray starts at the camera, the origin of camera space.
  const float t = dot(n, A) / nr;
  const d3_Vec3 E = sub(A, {r.x * t, r.y * t, r.z * t});
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const int32_t drop = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
  const int32_t i = drop == 0 ? 1 : 0, j = drop == 2 ? 1 : 2;
  // Equals n.x, -n.y or n.z for drop 0, 1 or 2, so dropping the largest component gives the
  // largest divisor. With e1 = (2,0,0), e2 = (0,4,0) and E = (1,1,0), drop is 2, det is 8, q is 4
  // / 8 = 0.5 and s is 2 / 8 = 0.25.
  const float det = axis(e1, i) * axis(e2, j) - axis(e1, j) * axis(e2, i);
  if (det == 0.0f) return false;
  *q = (axis(E, i) * axis(e2, j) - axis(E, j) * axis(e2, i)) / det;
  *s = (axis(e1, i) * axis(E, j) - axis(e1, j) * axis(E, i)) / det;
  return true;
}

bool in01(float v) { return v >= 0.0f && v <= 1.0f; }

} // namespace

// This first clear also happens when no camera is set, a case in which d3_RenderScene returns
// before its own clear.
void d3_DrawFrame() {
  if (!d3_EngineOpen || d3_InFrame > 0) return;
  clear_view(false);
  d3_RenderFrame(D3_WALK_MESH, true, true);
}

// The scene has lowered d3_InFrame again before the ticks run, otherwise their guard would turn
// them away. with_lights also decides whether time advances.
void d3_RenderFrame(uint32_t mask, bool with_lights, bool advance_frame) {
  d3_RenderScene(mask, with_lights);
  d3_FrameTicks(mask, with_lights, advance_frame, true);
}

void d3_RenderScene(uint32_t mask, bool with_lights) {
  // A negative counter is brought back to 0, so that the increment and decrement of this frame
  // balance.
  if (d3_InFrame < 0) d3_InFrame = 0;
  if (!d3_EngineOpen || d3_InFrame > 0 || !d3_CurrentCamera) return;
  d3_InFrame = 1;
  clear_view(true);
  d3_Hook.d3_RelightBudget(0, 0, -1); // the frame's relight counters back to 0
  d3_FrameFarZ = 0.0f;
  // Start value above real depths; if it is still there after the passes, it becomes 0 further
  // down.
  d3_FrameNearZ = 1e10f;
  d3_Stats = {};
  d3_PassTimes times = {};
  int64_t mark = now_ns();
  // Stores the time since the last mark and moves the mark, so the four passes follow each other
  // without gaps.
  const auto lap = [&mark](int64_t* pass) {
    const int64_t t = now_ns();
    *pass = t - mark;
    mark = t;
  };
  if (d3_CurrentFloor) {
    // The fog range shrinks in proportion to the floor distance: start 50, end 200 and distance
    // 100 give 25 to 100. Testing d3_FogEnd above 0 also keeps the division below defined.
    if (d3_FogOn && d3_FloorFog && d3_FogEnd > 0.0f) {
      // A camera on the floor gives distance 0: at least 1 keeps the range from start to end.
      float d = d3_Hook.d3_fl_GetCameraDistance(d3_CurrentFloor);
      if (!(d >= 1.0f)) d = 1.0f;
      if (d >= d3_FogEnd)
        d3_SetFogRange(d3_FogStart, d3_FogEnd);
      else
        d3_SetFogRange(d3_FogStart * d / d3_FogEnd, d);
    }
    d3_Hook.d3_fl_DrawFloor(d3_CurrentFloor, with_lights ? 1 : 0);
  }
  lap(&times.floor);
  // The walk counters; the floor's points and polygons stay counted.
  d3_Stats.objects = d3_Stats.visible_objects = d3_Stats.visible_points = 0;
  // Must be cleared before the walk, since the mirror pass below takes whatever is set here
  // afterwards.
  d3_FrameMirror = nullptr;
  d3_Hook.d3s_CollectShadowLights();
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, d3_PrepareObjectWalk, nullptr);
  // The collector is prepared by hand after the walk, and only when it holds polygons and the
  // applied shadow level is not 0.
  if (d3_ShadowCollector && d3_ShadowCollector->lod && d3_ShadowCollector->lod->poly_count > 0 &&
      d3d_AppliedSettings.shadows())
    d3_PrepareObject(d3_ShadowCollector, nullptr);
  lap(&times.objects);
  d3_Hook.d3_par_UpdateAll();
  if (d3_CurrentSky) d3_Hook.d3_sky_Draw(d3_CurrentSky);
  if (with_lights) d3_Hook.d3_UpdateLightObjects();
  // A second walk, because the mirror is known only once the first one is over.
  if (d3_FrameMirror && d3d_AppliedSettings.mirrors())
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, d3_Hook.d3_mir_CreateMirrored, nullptr);
  if (d3_FrameNearZ >= 1e10f) d3_FrameNearZ = 0.0f;
  // Copied before the polygon list is drawn, so counts added to d3_Stats while drawing do not show
  // in d3_LastStats.
  d3_LastStats = d3_Stats;
  lap(&times.effects);
  d3_DrawPolyList();
  lap(&times.draw);
  d3_LastPassTimes = times;
  d3_InFrame--;
}

// Steps textures, object animations and the frame rate when do_ticks is set. The frame number, the
// relight flag and the shadow counters are handled even without it, but not when the guard
// returns.
void d3_FrameTicks(uint32_t mask, bool do_ticks, bool advance_frame, bool all_universes) {
  if (!d3_EngineOpen || d3_InFrame > 0 || !d3_CurrentCamera) return;
  if (do_ticks) {
    // Read once, so that textures, objects and the rate all use the same time even if the counter
    // moves on meanwhile.
    uint32_t t = tb_Ticks.load();
    d3_Hook.d3_ts_UpdateAnimTextures(t);
    // An attach made from inside other engine work is never interleaved with a step.
    if (d3_AnimBusy == 0) d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask | 0x181, animate, &t);
    if (all_universes && d3_AnimBusy == 0) {
      // Remembered because the loop switches the current universe; it is restored after the loop.
      const int32_t here = d3_CurrentUniverse;
      // The top bit sets this time apart from the one given to the current universe's objects.
      uint32_t other = t | 0x80000000u;
      for (int32_t i = 0; i < D3_MAX_UNIVERSES; i++) {
        // Universes without a first object are passed over without switching to them.
        if (i == here || !d3_Universes[i].first) continue;
        d3_Hook.d3_SetUniverse(i, true);
        d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask | 0x181, animate, &other);
      }
      d3_Hook.d3_SetUniverse(here, true);
    }
    g_rate_frames++;
    // Unsigned subtraction stays right when the tick counter wraps. The rate counts 14 ms a tick:
    // 10 frames in 12 ticks give 10000 / 168, about 59.5.
    const uint32_t elapsed = t - g_rate_tick;
    if (elapsed >= 10) {
      d3_FramesPerSecond = float(g_rate_frames) * 1000.0f / (float(elapsed) * 14.0f);
      g_rate_frames = 0;
      g_rate_tick = t;
    }
  }
  if (advance_frame) d3_FrameNumber++;
  // Cleared after the scene, so a forced relight holds for one completed frame.
  d3_ForceRelight = false;
  d3_Hook.ShadowResetCounters();
}

// Chooses by distance on the screen from the object's projected centre, not by depth. Objects
// count only if the point lies inside their projected sphere; null means none did.
d3_Object* d3_PickObject(int32_t x, int32_t y, uint32_t mask, uint32_t pick_bits) {
  if (!d3_EngineOpen || !d3_CurrentCamera) return nullptr;
  PickState s = {x, y, pick_bits, {}, {}};
  for (float& d : s.d2) d = 1e10f;
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, mask, pick_one, &s);
  d3_Object* best = nullptr;
  float best_d2 = 1e10f;
  // Strictly smaller wins, so at equal distance the lower type number is kept.
  for (int32_t i = 0; i < 9; i++)
    if (s.obj[i] && s.d2[i] < best_d2) best = s.obj[i], best_d2 = s.d2[i];
  return best;
}

// Nodes get a square around their sphere's centre, which may lie outside the view; other objects
// get their projected box clamped to the view. On false the rectangle is not written.
bool d3_GetObjectScreenRect(d3_Object* obj, int32_t rect[4]) {
  if (!obj || !rect) return false;
  const d3_ViewParams& v = d3_View;
  if (obj->type == D3_TYPE_NODE) {
    d3_Vec3 c;
    float radius = 0.0f;
    if (!d3_GetObjectSphere(obj, d3_CurrentCamera, &c, &radius)) return false;
    float sx, sy;
    if (!project(c, &sx, &sy)) return false;
    // Half of the projected radius, so the square is as wide as the radius: 80 pixels of radius
    // give half 40. The limit of 2^30 keeps the casts within int32_t.
    const float half = v.fx * radius / c.z * 0.5f, lim = 1073741824.0f;
    rect[0] = int32_t(clampf(sx - half, -lim, lim));
    rect[1] = int32_t(clampf(sy - half, -lim, lim));
    rect[2] = int32_t(clampf(sx + half, -lim, lim));
    rect[3] = int32_t(clampf(sy + half, -lim, lim));
    return true;
  }
  d3_DrawData* d = obj->draw;
  d3_LOD* lod = obj->lod;
  if (!d || (d->clip & 0x40) || !lod || !lod->geometry || !lod->geometry->box || !lod->points) return false;
  // Screen-fixed objects are boxed without the camera as reference.
  d3_Object* ref = (obj->flags_a & D3_A_SCREENFIXED) ? nullptr : d3_CurrentCamera;
  d3_CalcObjectBox(obj, ref, false);
  if (!lod->geometry->box(obj, lod, &d->camera)) return false;
  float l = 1e30f, t = 1e30f, r = -1e30f, b = -1e30f;
  for (int32_t i = 0; i < 8; i++) {
    // The eight box corners lie behind the object's own points, so the array needs eight entries
    // beyond point_count.
    const d3_DrawPoint& p = lod->points[lod->point_count + i];
    // Corners at or behind the camera get a tiny depth, which throws them far out; the clamp below
    // brings them back to the view's edge.
    const float z = p.z > 1e-6f ? p.z : 1e-6f;
    const float sx = v.fx * p.x / z + v.cx, sy = v.fy * p.y / z + v.cy;
    l = std::fmin(l, sx), r = std::fmax(r, sx), t = std::fmin(t, sy), b = std::fmax(b, sy);
  }
  // Clamped to the view before any value becomes an integer.
  rect[0] = int32_t(clampf(l, float(v.rect[0]), float(v.rect[2] - 1)));
  // The right and bottom edges of the view are exclusive, hence the - 1. A box wholly outside
  // collapses onto the nearest edge and still returns true.
  rect[1] = int32_t(clampf(t, float(v.rect[1]), float(v.rect[3] - 1)));
  rect[2] = int32_t(clampf(r, float(v.rect[0]), float(v.rect[2] - 1)));
  rect[3] = int32_t(clampf(b, float(v.rect[1]), float(v.rect[3] - 1)));
  return true;
}

// Finds the four corners of the textured form, sends a ray through the pixel and turns the hit
// into u and v, measured from the smallest u and v among the corners. False when the form is not
// visible or the hit lies outside it.
bool d3_ScreenToTextureUV(int32_t x, int32_t y, d3_Object* start, d3_ts_Texture* texture, float* u, float* v) {
  if (!texture || !u || !v) return false;
  UvState s = {texture, {}};
  d3_WalkObjects(d3_CurrentUniversePtr, start, D3_WALK_MESH, uv_one, &s);
  for (const Corner& c : s.c)
    if (!c.set) return false;
  float umin = s.c[0].u, vmin = s.c[0].v;
  for (const Corner& c : s.c) umin = std::fmin(umin, c.u), vmin = std::fmin(vmin, c.v);
  float cu[4], cw[4];
  for (int32_t i = 0; i < 4; i++) cu[i] = s.c[i].u - umin, cw[i] = 1.0f - (s.c[i].v - vmin);
  int32_t a = -1, b = -1, c = -1;
  // Sorts the corners by texture position, not by screen position. For a full square, a is (u 0, v
  // 0) with cw 1, b is (1, 0) with the largest sum and c is (0, 1) with the smallest.
  for (int32_t i = 0; i < 4; i++) {
    const float au = std::fabs(cu[i]), aw = std::fabs(cw[i]);
    if (a < 0 || aw - au > std::fabs(cw[a]) - std::fabs(cu[a])) a = i;
    if (b < 0 || au + aw > std::fabs(cu[b]) + std::fabs(cw[b])) b = i;
    if (c < 0 || au + aw < std::fabs(cu[c]) + std::fabs(cw[c])) c = i;
  }
  // Two roles on one corner would leave no usable pair of edges.
  if (a == b || a == c || b == c) return false;
  // The indices 0 to 3 add up to 6, so the rest is the fourth corner: a 0, b 1 and c 2 leave 3.
  const int32_t d = 6 - a - b - c;
  // Undoes the projection for a ray of depth fx; the direction agrees with project when fy is -fx.
  const d3_Vec3 r = {float(x) - d3_View.cx, -(float(y) - d3_View.cy), d3_View.fx};
  const d3_Vec3 A = s.c[a].pos, B = s.c[b].pos, C = s.c[c].pos, D = s.c[d].pos;
  const float ua = std::fabs(cu[a]), ub = std::fabs(cu[b]), wa = std::fabs(cw[a]), wc = std::fabs(cw[c]);
  float q, sv;
  if (!solve(A, sub(A, B), sub(A, C), r, &q, &sv)) return false;
  // The hit lies in triangle A, B, C, where q runs from A to B along u and sv from A to C along v.
  // With cu from 0 to 1, wa 1, wc 0, q 0.25 and sv 0.5 the result is u 0.25, v 0.5.
  if (q + sv <= 1.0f) {
    if (!in01(q) || !in01(sv)) return false;
    *u = ua + q * (ub - ua);
    *v = 1.0f - (wa + sv * (wc - wa));
    return true;
  }
  float q2, s2;
  // The other half is solved from D, as the four corners need not form a parallelogram. Its edges
  // run the opposite way, hence 1 - q2 and 1 - s2 below.
  if (!solve(D, sub(D, C), sub(D, B), r, &q2, &s2) || !in01(q2) || !in01(s2)) return false;
  *u = ua + (1.0f - q2) * (ub - ua);
  *v = 1.0f - (wa + (1.0f - s2) * (wc - wa));
  return true;
}

// Reads the texture without a check, so callers must pass one that is not null.
bool (*d3_HasTexture2D)(const d3_ts_Texture* texture) = [](const d3_ts_Texture* t) {
  return t->surftext != nullptr;
};

d3_ts_Texture* d3_LoadTexture2D(const char* name, int32_t with_alpha) {
  if (!name || !d3_DevicePresent) return nullptr;
  d3_ts_Texture* t = d3_Hook.d3_ts_LoadTexture(name, with_alpha ? 0x2007Fu : 0x7Fu, 0, 0);
  if (!t) return nullptr;
  // Uploading comes before the test, because the default test looks for the device surface.
  d3_Hook.d3_ts_UploadTexture(t, 0);
  if (!d3_HasTexture2D(t)) { // no picture of that name: nothing the device could draw
    // Gives back the reference just taken, so a failed load leaves nothing for the caller to
    // release.
    d3_Hook.d3_ts_ReleaseTexture(t);
    return nullptr;
  }
  return t;
}

void d3_ReleaseTexture2D(d3_ts_Texture* texture) {
  // After the engine's shut-down its texture table is gone, and the texture with it.
  if (texture && d3_EngineOpen) d3_Hook.d3_ts_ReleaseTexture(texture);
}

// Goes through the hook, whose default is d3_DrawTexture2DEngine; that body must not call this
// function, or the two would recurse.
bool d3_DrawTexture2D(d3_ts_Texture* t, int32_t x, int32_t y, float angle, float scale_x, float scale_y, float alpha) {
  return d3_Hook.d3_DrawTexture2D(t, x, y, angle, scale_x, scale_y, alpha);
}

// Draws one rotated, scaled quad centred on x, y in whole-screen coordinates. It opens a scene of
// its own, so it refuses to run inside a frame.
bool d3_DrawTexture2DEngine(d3_ts_Texture* t, int32_t x, int32_t y, float angle, float scale_x, float scale_y,
                            float alpha) {
  if (!t || t->refs <= 0 || !d3_DevicePresent || !d3_Hardware || d3_InFrame > 0) return false;
  d3_InFrame++;
  // A copy, not a reference, because the old view must survive the d3d_SetView call that follows.
  const d3_ViewParams v = d3_View;
  d3_Hook.d3d_SetView(float(dd_ScreenWidth), float(dd_ScreenHeight), 0.0f, 0.0f, v.near_z, v.far_z);
  d3_Hook.d3d_BeginScene(false, 0, false);
  d3_Hook.d3d_SetTexture(t->surftext);
  // A low blend byte below 255 turns alpha blending on; glow and colour key are separate flags.
  d3_Hook.d3d_SetBlendMode((t->blend & 0xFF) < 255, (t->blend & D3_BLEND_GLOW) != 0, (t->blend & D3_BLEND_COLOURKEY) != 0);
  const float hx = 0.5f * scale_x * float(t->size), hy = 0.5f * scale_y * float(t->size);
  const float co = std::cos(angle), si = std::sin(angle);
  const float a = alpha * 255.0f;
  // White with the alpha in the top byte, limited to 0 to 255: alpha 0.5 gives 127, or 0x7FFFFFFF.
  // A NaN ends as 0.
  const uint32_t colour = uint32_t(a > 0.0f ? (a < 255.0f ? a : 255.0f) : 0.0f) << 24 | 0xFFFFFFu;
  // Offsets from the centre with their u, v, in order around the quad, as a fan needs them.
  const float corner[4][4] = {{hx, hy, 1, 1}, {-hx, hy, 0, 1}, {-hx, -hy, 0, 0}, {hx, -hy, 1, 0}};
  D3D_VERTEX_STRUCT fan[4];
  for (int32_t i = 0; i < 4; i++) {
    const float px = corner[i][0], py = corner[i][1];
    // The angle is in radians, and as screen y grows downwards a positive one turns the picture
    // clockwise. Depth 0 and rhw 1 suit a flat picture.
    fan[i] = {float(x) + co * px - si * py, float(y) + co * py + si * px, 0.0f, 1.0f, colour, 0u, corner[i][2], corner[i][3]};
  }
  d3_Hook.d3d_DrawFan(fan, 4);
  d3_Hook.d3d_EndScene();
  d3_Hook.d3d_SetView(v.width, v.height, v.left, v.top, v.near_z, v.far_z);
  d3_InFrame--;
  return true;
}
