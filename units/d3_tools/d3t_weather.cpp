// Rain and snow.
#include "units/d3_tools/d3t_weather.h"

#include <cstring>

#include "engine3d/d3_fl.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_view.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "render3d/d3_ts.h"

namespace {

// Simulates and draws rain and snow as particles in a cube that wraps around the camera. Commands
// set or fade the count and the wind in a record; a draw first steps those fades, then turns the
// camera's motion since the last draw into a shift, moves and projects the particles, and sends
// them out in batches. Rain and snow share this path through templates that rely on equal field
// names in both records. The last tick and camera pose kept in the record link one draw to the
// next.
constexpr int32_t kSpare = 100;
// Multiples of 2 and 3, so a batch fills exactly at the end of a line or a triangle and the
// equality test before flushing cannot be stepped over.
constexpr int32_t kLineBatch = 128, kTriangleBatch = 192;
constexpr uint32_t kFlakeColour = 0x50646464u;

d3_ts_Texture* g_snow_ground = nullptr;

float u() { return float(rnd_LocalRand()) / 32767.0f; }

// The base shares of wind and fall are ten times larger for rain than for snow, which makes drops
// fast and flakes slow.
void new_drop(d3t_Drop& d, bool snow) {
  d = d3t_Drop{};
  d.x = (u() - 0.5f) * 2.0f;
  d.y = (u() - 0.5f) * 2.0f;
  d.z = (u() - 0.5f) * 2.0f;
  if (snow) {
    d.length = 0.75f + 0.5f * u();
    d.wind = 0.025f + 0.01f * u();
    d.fall = 0.025f + 0.01f * u();
  } else {
    d.length = 0.25f + 0.25f * u();
    d.wind = 0.25f + 0.05f * u();
    d.fall = 0.25f + 0.05f * u();
  }
}

// What rain and snow share, by field name.
template <class R>
void init_record(R* r, int32_t n) {
  r->count = r->allocated = r->count_from = r->count_to = n;
  r->wind_from_x = r->wind_x = r->wind_to_x = 1.0f;
  r->wind_from_z = r->wind_z = r->wind_to_z = 0.0f;
  const uint32_t now = tb_Ticks.load();
  // Equal start and end ticks mean that no fade is running, so the count and the wind of 1 along x
  // hold until a command changes them.
  r->last_tick = r->count_start = r->count_end = r->wind_start = r->wind_end = now;
  // Storing the pose now keeps the first draw from taking the whole camera position for movement.
  if (d3_CurrentCamera) {
    r->camera_angles = d3_CurrentCamera->angles;
    r->camera_pos = d3_CurrentCamera->pos;
  }
}

d3t_Drop* alloc_list(int32_t n, bool snow) {
  // Zero particles still ask for one entry, so the callers can treat a null list as a failure.
  const size_t entries = size_t(n > 1 ? n : 1);
  if (entries > UINT32_MAX / sizeof(d3t_Drop)) return nullptr;
  return static_cast<d3t_Drop*>(
      m_alloc_debug(uint32_t(entries * sizeof(d3t_Drop)), snow ? "d3t:SnowFlakeList" : "d3t:RainDropList"));
}

// The list grown to count + 100 when the count reaches what is allocated; false when that fails.
bool grow(d3t_Drop*& list, int32_t& allocated, int32_t current, int32_t count, bool snow) {
  // A smaller count leaves the list as it is; it is never shrunk.
  if (count < allocated) return true;
  if (count > INT32_MAX - kSpare) return false;
  const int32_t n = count + kSpare;
  d3t_Drop* fresh = alloc_list(n, snow);
  if (!fresh) return false;
  // Only particles in use are copied, the rest start anew: going from 100 of 100 to a count of 150
  // allocates 250, copies 100 and creates 150.
  const int32_t keep = current < allocated ? current : allocated;
  if (list && keep > 0) std::memcpy(fresh, list, size_t(keep) * sizeof(d3t_Drop));
  for (int32_t i = keep < 0 ? 0 : keep; i < n; ++i) new_drop(fresh[i], snow);
  m_free_debug(list);
  list = fresh;
  allocated = n;
  return true;
}

// Reads a code and then its arguments from a flat list: {1, 200, 1000} fades the count to 200 over
// 1000 ticks. A code that matches no branch is passed over alone, so the integer after it is read
// as the next code. Negative counts and durations become 0.
template <class R>
int32_t run_commands(R* r, d3t_Drop*& list, std::span<const int32_t> c, bool snow) {
  size_t i = 0;
  const auto left = [&](size_t k) { return c.size() - i >= k; };
  while (i < c.size()) {
    const int32_t code = c[i++];
    if (code == D3T_WEATHER_COUNT || code == D3T_WEATHER_FADE_COUNT) {
      if (!left(code == D3T_WEATHER_COUNT ? 1 : 2)) break;
      const int32_t count = c[i] < 0 ? 0 : c[i];
      // The list grows to the target before a fade begins, so no count on the way can outrun it.
      if (!grow(list, r->allocated, r->count, count, snow)) return 0;
      if (code == D3T_WEATHER_COUNT) {
        r->count = r->count_from = r->count_to = count;
        // Equal ticks also cancel a count fade that is still running.
        r->count_start = r->count_end = r->last_tick;
        i += 1;
      } else {
        r->count_from = r->count;
        r->count_to = count;
        // The last tick is that of the latest draw (or of creation), so time passed since then
        // already counts towards the fade.
        r->count_start = r->last_tick;
        r->count_end = r->last_tick + uint32_t(c[i + 1] < 0 ? 0 : c[i + 1]);
        i += 2;
      }
    } else if (code == D3T_WEATHER_FADE_WIND) {
      if (!left(3)) break;
      r->wind_from_x = r->wind_x;
      r->wind_from_z = r->wind_z;
      r->wind_to_x = float(c[i]) * 0.001f;
      r->wind_to_z = float(c[i + 1]) * 0.001f;
      r->wind_start = r->last_tick;
      r->wind_end = r->last_tick + uint32_t(c[i + 2] < 0 ? 0 : c[i + 2]);
      i += 3;
    } else if (code == D3T_WEATHER_COVER && snow) {
      if (!left(1)) break;
      // Rain goes through the same template but has no such field, so the access must be discarded
      // at compile time.
      if constexpr (requires { r->cover; }) {
        const float v = float(c[i]) * 2500.0f;
        if (v > r->cover) r->cover = v;
      }
      i += 1;
    }
  }
  return 1;
}

// The fades of the frame and the ticks since the last one (tenths).
template <class R>
float step_fades(R* r) {
  const uint32_t now = tb_Ticks.load();
  if (r->count_start != r->count_end) {
    // Comparing the signed difference keeps the order right when the tick counter wraps.
    if (int32_t(now - r->count_end) < 0) {
      // A weighted mean in 64 bits, since ticks times count can exceed 32. From 100 to 300, with
      // 250 of 1000 ticks gone: 250 * 300 / 1000 + 750 * 100 / 1000 = 75 + 75 = 150.
      const int64_t span = int64_t(r->count_end - r->count_start), g = int64_t(now - r->count_start),
                    f = int64_t(r->count_end - now);
      r->count = int32_t(g * r->count_to / span + f * r->count_from / span);
    } else {
      r->count = r->count_to;
    }
  }
  if (r->wind_start != r->wind_end) {
    if (int32_t(now - r->wind_end) < 0) {
      const float g = float(now - r->wind_start), f = float(r->wind_end - now),
                  l = 1.0f / float(r->wind_end - r->wind_start);
      r->wind_x = g * l * r->wind_to_x + f * l * r->wind_from_x;
      r->wind_z = g * l * r->wind_to_z + f * l * r->wind_from_z;
    } else {
      r->wind_x = r->wind_to_x;
      r->wind_z = r->wind_to_z;
    }
  }
  const float dt = float(now - r->last_tick) * 0.1f;
  r->last_tick = now;
  return dt;
}

d3_Vec3 times(const d3_Vec3& v, const d3_Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

float wrap(float v) {
  while (v < -1.0f) v += 2.0f;
  while (v >= 1.0f) v -= 2.0f;
  return v;
}

struct Viewport {
  float left, top, right, bottom, cx, cy, j;
};

Viewport viewport() {
  Viewport v;
  v.left = float(d3_View.rect[0]), v.top = float(d3_View.rect[1]);
  v.right = float(d3_View.rect[2]), v.bottom = float(d3_View.rect[3]);
  const int32_t hw = (d3_View.rect[2] - d3_View.rect[0]) / 2, hh = (d3_View.rect[3] - d3_View.rect[1]) / 2;
  v.cx = v.left + float(hw), v.cy = v.top + float(hh);
  // Half the longer side, 320 for a view of 640 by 480. One scale serves both axes, so the picture
  // keeps its proportions.
  v.j = float(hw > hh ? hw : hh);
  return v;
}

bool inside(const Viewport& v, float x, float y) { return v.left <= x && x < v.right && v.top <= y && y < v.bottom; }

// The camera's turn and move since the last frame as shifts in camera axes; wind and gravity in
// those axes.
struct Shift {
  d3_Vec3 rs, ts, wind, gravity;
};

template <class R>
Shift camera_shift(R* r, float depth, float gravity) {
  Shift s = {};
  d3_Object* cam = d3_CurrentCamera;
  if (!cam) {
    s.wind = {r->wind_x, 0.0f, r->wind_z};
    s.gravity = {0.0f, -gravity, 0.0f};
    return s;
  }
  // Old minus new, so that the particles shift against the camera's motion.
  const d3_Vec3 da = {r->camera_angles.x - cam->angles.x, r->camera_angles.y - cam->angles.y,
                      r->camera_angles.z - cam->angles.z};
  d3_Matrix rot;
  d3_AnglesToMatrix(&da, &rot);
  // Turns a point straight ahead at this depth. Without a turn x and y stay 0; z then holds the
  // depth itself, which is why move() leaves rs.z out.
  s.rs = times({0.0f, 0.0f, depth}, rot);
  r->camera_angles = cam->angles;
  const d3_Vec3 dp = {r->camera_pos.x - cam->pos.x, r->camera_pos.y - cam->pos.y, r->camera_pos.z - cam->pos.z};
  s.ts = times(dp, cam->matrix);
  s.ts = {s.ts.x * 0.0025f, s.ts.y * 0.0025f, s.ts.z * 0.0025f};
  r->camera_pos = cam->pos;
  s.wind = times({r->wind_x, 0.0f, r->wind_z}, cam->matrix);
  s.gravity = times({0.0f, -gravity, 0.0f}, cam->matrix);
  return s;
}

void move(d3t_Drop& d, const Shift& s, float dt, bool rain, d3_Vec3* v) {
  *v = {d.fall * s.gravity.x + d.wind * s.wind.x, d.fall * s.gravity.y + d.wind * s.wind.y,
        d.fall * s.gravity.z + d.wind * s.wind.z};
  d.x += dt * v->x + s.ts.x + s.rs.x;
  d.y += dt * v->y + s.ts.y + s.rs.y;
  d.z += dt * v->z + 2.0f * s.ts.z;
  // wrap() goes in steps of 2, so a huge value would take very long and an infinite one would
  // never end. The negated test also catches NaN.
  if (rain) {
    // A drop thrown far off (a camera jump) starts again from the centre.
    for (float* c : {&d.x, &d.y, &d.z})
      if (!(*c >= -1000.0f && *c <= 1000.0f)) *c = 0.0f;
  }
  d.x = wrap(d.x), d.y = wrap(d.y), d.z = wrap(d.z);
}

// The particles moved and drawn: the count within the list.
int32_t live(int32_t count, int32_t allocated) { return count < 0 ? 0 : count < allocated ? count : allocated; }

// A particle's moved position and its screen point for the projection factor a.
d3_Vec3 move_and_project(d3t_Drop& d, const Shift& s, float dt, bool rain, const Viewport& vp, float a) {
  d3_Vec3 v;
  move(d, s, dt, rain, &v);
  // With z in [-1, 1) the divisor runs from 1 to just under 5, so it cannot reach zero, and the
  // nearest particles spread about five times as wide as the farthest.
  const float w = a / (2.0f * d.z + 3.0f);
  d.sx1 = vp.cx + w * d.x;
  d.sy1 = vp.cy - w * d.y;
  return v;
}

D3D_VERTEX_STRUCT vertex(float x, float y, float z, uint32_t colour, float tu, float tv) {
  return {x, y, z, 1.0f, colour, 0u, tu, tv};
}

} // namespace

d3t_RainInfo* d3t_CreateRain(int32_t n) {
  if (n < 0) n = 0;
  auto* r = static_cast<d3t_RainInfo*>(m_alloc_debug(sizeof(d3t_RainInfo), "d3t:RainInfo"));
  if (!r) return nullptr;
  init_record(r, n);
  r->drops = alloc_list(n, false);
  if (!r->drops) {
    m_free_debug(r);
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) new_drop(r->drops[i], false);
  return r;
}

int32_t d3t_FreeRain(d3t_RainInfo* r) {
  if (!r) return 0;
  m_free_debug(r->drops);
  m_free_debug(r);
  return 1;
}

int32_t d3t_SetRain(d3t_RainInfo* r, std::span<const int32_t> commands) {
  return r ? run_commands(r, r->drops, commands, false) : 0;
}

void d3t_DrawRain(d3t_RainInfo* r) {
  if (!r) return;
  // The fades advance before the early return, so that a count of 0 can rise again.
  const float dt = step_fades(r);
  if (r->count <= 0) return;
  const Viewport vp = viewport();
  const Shift s = camera_shift(r, 2.5f, 0.75f);
  // The factor grows with the count and spreads heavy rain wider: with j = 320, 400 drops give
  // (200 + 106.7) * 3 = 920.
  const float a = (float(r->count) * 0.5f + vp.j / 3.0f) * 3.0f;
  const int32_t n = live(r->count, r->allocated);
  for (int32_t i = 0; i < n; ++i) {
    d3t_Drop& d = r->drops[i];
    const d3_Vec3 v = move_and_project(d, s, dt, true, vp, a);
    const d3_Vec3 e = {v.x * d.length, v.y * d.length, v.z * d.length};
    // The streak's other end lies along the drop's velocity and is projected with its own depth,
    // so streaks show perspective.
    const float w2 = a / (2.0f * (d.z + e.z) + 3.0f);
    d.sx2 = vp.cx + w2 * (d.x + e.x);
    d.sy2 = vp.cy - w2 * (d.y + e.y);
  }
  d3_Hook.d3d_BeginScene(false, 0, true);
  d3_Hook.d3d_SetBlendMode(true, false, false);
  // Heavier rain is drawn darker: 400 drops give l = 0.8, hence red 76 and green and blue 102.
  const float l = 1.0f - float(r->count) * 0.0005f;
  const uint32_t red = uint32_t(int32_t(96.0f * l)) & 0xFF, gb = uint32_t(int32_t(128.0f * l)) & 0xFF;
  const uint32_t colour = 0x80000000u | red << 16 | gb << 8 | gb;
  D3D_VERTEX_STRUCT batch[kLineBatch];
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const d3t_Drop& d = r->drops[i];
    // A streak with either end outside the view is dropped whole, not clipped.
    if (!inside(vp, d.sx1, d.sy1) || !inside(vp, d.sx2, d.sy2)) continue;
    const float z = (1.0f - d.z) * 0.025f;
    batch[k++] = vertex(d.sx1, d.sy1, z, colour, 0.0f, 0.0f);
    batch[k++] = vertex(d.sx2, d.sy2, z, colour, 0.0f, 0.0f);
    if (k == kLineBatch) d3_Hook.d3d_DrawLines(batch, k), k = 0;
  }
  if (k) d3_Hook.d3d_DrawLines(batch, k);
  d3_Hook.d3d_EndScene();
}

d3t_SnowInfo* d3t_CreateSnow(int32_t n) {
  if (n < 0) n = 0;
  auto* s = static_cast<d3t_SnowInfo*>(m_alloc_debug(sizeof(d3t_SnowInfo), "d3t:SnowInfo"));
  if (!s) return nullptr;
  init_record(s, n);
  s->cover = 0.0f;
  s->flakes = alloc_list(n, true);
  if (!s->flakes) {
    m_free_debug(s);
    return nullptr;
  }
  for (int32_t i = 0; i < n; ++i) new_drop(s->flakes[i], true);
  s->texture = d3_ts_LoadTexture("Schneeflocke", D3_BLEND_COLOURKEY, 0, 0);
  if (s->texture) d3_ts_UploadTexture(s->texture, 0);
  return s;
}

int32_t d3t_FreeSnow(d3t_SnowInfo* s) {
  if (!s) return 0;
  if (s->texture) d3_ts_ReleaseTexture(s->texture);
  m_free_debug(s->flakes);
  // The textures and floors drawn under snow are made again.
  for (int32_t i = 0; d3_ts_Table && i < d3_ts_TableSize; ++i) {
    // Only entries in use that have the "DC_" prefix and no source are loaded again. This and the
    // cache flush come before the floors restore their textures.
    d3_ts_Texture& t = d3_ts_Table[i];
    if (t.refs > 0 && std::strncmp(t.name, "DC_", 3) == 0 && !t.source) d3_ts_ReloadTexture(&t);
  }
  d3_fl_FlushTextureCache();
  for (d3_Universe& u : d3_Universes)
    if (u.floor && u.floor != d3_CurrentFloor) d3_Hook.d3_fl_RestoreTextures(u.floor);
  // The loop leaves the current floor out, so it is restored once, after the others.
  if (d3_CurrentFloor) d3_Hook.d3_fl_RestoreTextures(d3_CurrentFloor);
  m_free_debug(s);
  return 1;
}

int32_t d3t_SetSnow(d3t_SnowInfo* s, std::span<const int32_t> commands) {
  return s ? run_commands(s, s->flakes, commands, true) : 0;
}

int32_t d3t_DrawSnow(d3t_SnowInfo* s) {
  if (!s) return 0;
  const float dt = step_fades(s);
  const Viewport vp = viewport();
  const Shift sh = camera_shift(s, 1.9f, 1.0f);
  const float a = vp.j * 3.0f;
  const int32_t n = live(s->count, s->allocated);
  for (int32_t i = 0; i < n; ++i) {
    d3t_Drop& d = s->flakes[i];
    move_and_project(d, sh, dt, false, vp, a);
    // Runs from 28 at z = -1 down to about 1 near z = 1, times the flake's own factor.
    const float size = ((1.0f - d.z) * 13.5f + 1.0f) * d.length;
    d.sx2 = d.sx1 + size;
    d.sy2 = d.sy1 + size;
  }
  d3_Hook.d3d_BeginScene(false, 0, true);
  d3_Hook.d3d_SetBlendMode(true, true, false);
  d3_Hook.d3d_SetTexture(s->texture ? s->texture->surftext : nullptr);
  D3D_VERTEX_STRUCT batch[kTriangleBatch];
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    const d3t_Drop& d = s->flakes[i];
    if (!(vp.left <= d.sx1 && d.sx2 < vp.right && vp.top <= d.sy1 && d.sy2 < vp.bottom)) continue;
    const float z = (1.0f - d.z) * 0.025f;
    // One triangle stands for the flake's square: the apex takes the middle of the texture's top
    // edge, the base its two lower corners.
    batch[k++] = vertex((d.sx1 + d.sx2) * 0.5f, d.sy1, z, kFlakeColour, 0.5f, 0.0f);
    batch[k++] = vertex(d.sx2, d.sy2, z, kFlakeColour, 1.0f, 1.0f);
    batch[k++] = vertex(d.sx1, d.sy2, z, kFlakeColour, 0.0f, 1.0f);
    if (k == kTriangleBatch) d3_Hook.d3d_DrawTriangles(batch, k), k = 0;
  }
  if (k) d3_Hook.d3d_DrawTriangles(batch, k);
  d3_Hook.d3d_EndScene();
  return 1;
}

void d3t_InitSnowTexture() {
  // Loaded once and then held; a further call sets the format and uploads the same texture again.
  if (!g_snow_ground) g_snow_ground = d3_ts_LoadTexture("snow_256_ns", 0, 0, 0);
  if (g_snow_ground) {
    d3_ts_SetAltFormat(g_snow_ground, 1);
    d3_ts_UploadTexture(g_snow_ground, 0);
  }
}

void d3t_FreeEffectTables() {
  if (g_snow_ground) d3_ts_ReleaseTexture(g_snow_ground);
  // Cleared so that a later initialisation loads the texture anew.
  g_snow_ground = nullptr;
}
