// figdemo [--data DIR] [--frames N] --shot walk.png
// figdemo --scene NAME --from X,Y --to X,Y [--data DIR] [--frames N] --shot walk.png
// Opens the engine with the rasteriser's device (memory back end), puts the demo worker on a
// ground quad, lets it walk and draws it at N moments of one walk loop, the camera beside it;
// the frames go side by side into one PNG strip. Prints the figure's flags, the morph slots'
// states and frames at each moment.
// With a scene: the worker stands on the walk-grid cell --from of the scene and walks to the
// cell --to as a game walk does, N frames of 3 ticks; every waypoint is printed as it is
// taken, the strip shows eight moments of the run, the camera high above the start. The last
// lines give the strip's CRC-32 and the cell where the walk ended; the exit status is 1 when
// that is more than one cell from the goal.
// figdemo --scene NAME --crossing [--frames N] --shot crossing.png
// Two workers walk towards each other along one row of the scene's grid; every detour and
// pause of the stepping aside is printed, then the cells where both ended and the grid's
// terrain CRC-32 before and after (equal: no obstacle stays behind).
// figdemo --scene NAME --animals TICKS --shot animals.png
// The town's animals at detail 2 in summer for that many ticks (3 a frame): every animal
// spawned with its kind and home spot, then one shot at the first one and its CRC-32.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_scene.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm_date.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "host/ddraw.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "tests/fixtures/png_writer.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480; // the screen; each moment is kept at half size
constexpr int32_t CELL_W = WIDTH / 2, CELL_H = HEIGHT / 2;
constexpr int32_t LOOP_TICKS = 168; // 28 frames of 6 ticks

void exit_proc() {}
void crash_proc(int) {}

constexpr int32_t SCENE_MOMENTS = 8, SCENE_TICKS = 3;

int usage() {
  fprintf(stderr, "usage: figdemo [--data DIR] [--frames N] --shot walk.png\n"
                  "       figdemo --scene NAME --from X,Y --to X,Y [--data DIR] [--frames N] --shot walk.png\n"
                  "       figdemo --scene NAME --crossing [--data DIR] [--frames N] --shot crossing.png\n"
                  "       figdemo --scene NAME --animals TICKS [--data DIR] --shot animals.png\n");
  return 2;
}

bool open_engine(host_Window* window) {
  d3_Settings s = {};
  s.screen_width = WIDTH, s.screen_height = HEIGHT, s.bits = 16;
  s.mode = uint8_t(DD_MODE_FULLSCREEN);
  s.hardware = 1;
  s.polygon_capacity = 4096;
  s.texture_count = 32;
  s.mip_shift = 4;
  s.z_depth = 32;
  s.shadow_size = 32; // the game's start value: figures and houses cast their shadows
  memcpy(s.compressed_format, "DXT1", 4);
  s.view_width = float(WIDTH), s.view_height = float(HEIGHT);
  s.near_z = 1.0f, s.far_z = 4000.0f, s.focal = 512.0f * float(WIDTH) / 640.0f;
  return d3_Open(&s, window, nullptr);
}

// The screen's 565 pixels as 8-bit RGB rows.
bool read_screen(std::vector<uint8_t>* rgb) {
  host_DDScreen s;
  host_DDGetScreen(&s);
  if (!s.pixels || s.bits != 16 || s.width != WIDTH || s.height != HEIGHT) return false;
  rgb->resize(size_t(WIDTH) * HEIGHT * 3);
  for (int32_t y = 0; y < HEIGHT; y++) {
    const uint8_t* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
    uint8_t* out = rgb->data() + size_t(y) * WIDTH * 3;
    for (int32_t x = 0; x < WIDTH; x++, out += 3) {
      uint16_t v;
      memcpy(&v, row + 2 * x, 2);
      out[0] = uint8_t((v >> 11 & 31) << 3), out[1] = uint8_t((v >> 5 & 63) << 2), out[2] = uint8_t((v & 31) << 3);
    }
  }
  return true;
}

void print_state(int32_t moment, const ch_Character* c) {
  printf("moment %d flags %02X flags2 %02X queue %s pos %.1f %.1f %.1f\n", int(moment), unsigned(c->flags),
         unsigned(c->flags2), c->queue ? "busy" : "empty", double(c->object->pos.x), double(c->object->pos.y),
         double(c->object->pos.z));
  const d3_LOD* lod = ch_Lod(c);
  for (int32_t i = 0; lod && i < 3; ++i) {
    const d3_MorphSlot& s = lod->slots[i];
    if (!s.stream)
      printf("  slot %d free\n", int(i));
    else
      printf("  slot %d %s frame %d of %d flags %02X %02X %02X\n", int(i), s.stream->name, int(s.current),
             int(s.stream->frame_count), unsigned(s.flags[0]), unsigned(s.flags[1]), unsigned(s.flags[2]));
  }
}

bool parse_cell(const std::string& s, int32_t out[2]) {
  char* end = nullptr;
  const long x = strtol(s.c_str(), &end, 10);
  if (!end || *end != ',') return false;
  const char* rest = end + 1;
  const long y = strtol(rest, &end, 10);
  if (end == rest || *end || x < 0 || y < 0 || x > 255 || y > 255) return false;
  out[0] = int32_t(x), out[1] = int32_t(y);
  return true;
}

// The half-size copy of the screen into moment k of the strip.
bool grab(std::vector<uint8_t>* strip, int32_t k, int32_t moments) {
  std::vector<uint8_t> rgb;
  if (!read_screen(&rgb)) return false;
  for (int32_t y = 0; y < CELL_H; ++y)
    for (int32_t x = 0; x < CELL_W; ++x)
      memcpy(strip->data() + (size_t(y) * CELL_W * moments + size_t(k) * CELL_W + size_t(x)) * 3,
             rgb.data() + (size_t(2 * y) * WIDTH + size_t(2 * x)) * 3, 3);
  return true;
}

// A walk of the worker across the scene's grid: true when it ends within a cell of the goal.
bool scene_walk(const std::string& scene, const int32_t from[2], const int32_t to[2], int32_t frames,
                std::vector<uint8_t>* strip) {
  const std::string file = "scenes/" + scene + ".ed3";
  if (!d3_LoadScene(file.c_str(), nullptr, nullptr, scene.c_str())) {
    fprintf(stderr, "figdemo: cannot load %s\n", file.c_str());
    return false;
  }
  d3sm_SuperMap* g = ch_GetUniverseSuperMap(d3_CurrentUniversePtr);
  if (!g || !g->cells || from[0] >= g->n || from[1] >= g->n || to[0] >= g->n || to[1] >= g->n) {
    fprintf(stderr, "figdemo: no walk grid, or a cell outside it\n");
    return false;
  }
  d3_Vec3 start;
  d3sm_SuperMap2_3D(g, from[0], from[1], &start);
  start.x += g->cell_x * 0.5f, start.z += g->cell_z * 0.5f;
  ch_Character* c = ch_CreateWithMesh("arbeiter_MANN", &start);
  const int32_t walk[3] = {to[0], to[1], d3_CurrentUniverse};
  if (!c || !ch_AddAction(c, '-', walk)) {
    fprintf(stderr, "figdemo: the demo figure or its walk does not load\n");
    return false;
  }
  printf("grid %d cells of %.2f, from %d,%d to %d,%d\n", int(g->n), double(g->cell_x), int(from[0]), int(from[1]),
         int(to[0]), int(to[1]));
  c->object->anim_tick = tb_Ticks;
  int32_t shown = -1, moment = 0;
  for (int32_t f = 0; f < frames; ++f) {
    tb_Ticks += SCENE_TICKS;
    ch_Update();
    d3_AnimateObject(c->object, tb_Ticks);
    int32_t next = 0, length = 0;
    if (const uint8_t* path = ch_GetPath(c, &next, &length); path && next != shown && next < length) {
      shown = next;
      printf("frame %d waypoint %d of %d: cell %d,%d\n", int(f), int(next + 1), int(length), int(path[2 * next]),
             int(path[2 * next + 1]));
    }
    if (moment < SCENE_MOMENTS && f == (frames - 1) * moment / (SCENE_MOMENTS - 1)) {
      // The camera high above the figure's start, looking north down at the way.
      const d3_Vec3& p = c->object->pos;
      d3_SetObjectPos3f(d3_MainCamera, start.x + 300.0f, start.y + 900.0f, start.z - 400.0f);
      d3_SetObjectAngles3f(d3_MainCamera, -0.9f, 0.0f, 0.0f);
      d3_DrawFrame();
      dd_Flip();
      if (!grab(strip, moment, SCENE_MOMENTS)) return false;
      printf("moment %d frame %d pos %.1f %.1f %.1f %s\n", int(moment), int(f), double(p.x), double(p.y), double(p.z),
             c->queue ? "walking" : "standing");
      ++moment;
    }
  }
  int32_t x = -1, y = -1;
  d3sm_3D2SuperMap(g, &c->object->pos, &x, &y, nullptr);
  const bool near = x >= 0 && std::abs(x - to[0]) <= 1 && std::abs(y - to[1]) <= 1;
  printf("end cell %d,%d %s\n", int(x), int(y), near ? "at the goal" : "away from the goal");
  return near;
}

bool load_scene(const std::string& scene) {
  const std::string file = "scenes/" + scene + ".ed3";
  if (d3_LoadScene(file.c_str(), nullptr, nullptr, scene.c_str())) return true;
  fprintf(stderr, "figdemo: cannot load %s\n", file.c_str());
  return false;
}

d3_Vec3 cell_middle(const d3sm_SuperMap* g, int32_t x, int32_t y) {
  d3_Vec3 p;
  d3sm_SuperMap2_3D(g, x, y, &p);
  p.x += g->cell_x * 0.5f, p.z += g->cell_z * 0.5f;
  return p;
}

uint32_t terrain_crc(const d3sm_SuperMap* g) {
  std::vector<uint8_t> t(size_t(g->n) * size_t(g->n));
  for (size_t i = 0; i < t.size(); ++i) t[i] = g->cells[i].terrain;
  return uint32_t(crc32(0L, t.data(), uInt(t.size())));
}

// One frame drawn into the whole picture.
bool shoot(std::vector<uint8_t>* rgb) {
  d3_DrawFrame();
  dd_Flip();
  return read_screen(rgb);
}

// Two workers along one row towards each other: true when both end within a cell of their
// goals and the grid's terrain is what it was.
bool crossing(const std::string& scene, int32_t frames, std::vector<uint8_t>* rgb) {
  constexpr int32_t kRow = 70, kWest = 44, kEast = 54;
  if (!load_scene(scene)) return false;
  d3sm_SuperMap* g = ch_GetUniverseSuperMap(d3_CurrentUniversePtr);
  if (!g || !g->cells || g->n <= kEast) {
    fprintf(stderr, "figdemo: no walk grid, or one too small\n");
    return false;
  }
  const uint32_t before = terrain_crc(g);
  const int32_t goals[2][2] = {{kEast, kRow}, {kWest, kRow}};
  ch_Character* c[2] = {};
  for (int32_t k = 0; k < 2; ++k) {
    const d3_Vec3 at = cell_middle(g, goals[1 - k][0], goals[1 - k][1]);
    c[k] = ch_CreateWithMesh(k ? "handwerker_MANN" : "arbeiter_MANN", &at);
    const int32_t walk[3] = {goals[k][0], goals[k][1], d3_CurrentUniverse};
    if (!c[k] || !ch_AddAction(c[k], '-', walk)) {
      fprintf(stderr, "figdemo: the demo figures or their walks do not load\n");
      return false;
    }
    c[k]->object->anim_tick = tb_Ticks;
    printf("figure %d from %d,%d to %d,%d\n", int(k), int(goals[1 - k][0]), int(kRow), int(goals[k][0]), int(kRow));
  }
  int32_t paused[2] = {-1, -1};
  uint8_t timer[2] = {0, 0};
  for (int32_t f = 0; f < frames && (c[0]->queue || c[1]->queue); ++f) {
    tb_Ticks += SCENE_TICKS;
    ch_Update();
    for (int32_t k = 0; k < 2; ++k) {
      d3_AnimateObject(c[k]->object, tb_Ticks);
      const ch_Action* head = c[k]->queue;
      const int32_t pause = head && head->code == CH_ACTION_WALK ? ch_GetArea32(head, CH_WALK_PAUSE) : -1;
      if (pause != -1 && pause != paused[k]) printf("frame %d figure %d pauses\n", int(f), int(k));
      if (c[k]->avoid_timer > timer[k]) {
        int32_t next = 0, length = 0;
        ch_GetPath(c[k], &next, &length);
        printf("frame %d figure %d steps aside: %d waypoints\n", int(f), int(k), int(length));
      }
      paused[k] = pause;
      timer[k] = c[k]->avoid_timer;
    }
  }
  bool ok = true;
  for (int32_t k = 0; k < 2; ++k) {
    int32_t x = -1, y = -1;
    d3sm_3D2SuperMap(g, &c[k]->object->pos, &x, &y, nullptr);
    const bool near = x >= 0 && std::abs(x - goals[k][0]) <= 1 && std::abs(y - goals[k][1]) <= 1;
    printf("figure %d ends at %d,%d %s\n", int(k), int(x), int(y), near ? "at the goal" : "away from the goal");
    ok = ok && near;
  }
  const uint32_t after = terrain_crc(g);
  printf("grid crc32 %08X before, %08X after\n", unsigned(before), unsigned(after));
  const d3_Vec3 mid = cell_middle(g, (kWest + kEast) / 2, kRow);
  d3_SetObjectPos3f(d3_MainCamera, mid.x, mid.y + 900.0f, mid.z - 600.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -1.0f, 0.0f, 0.0f);
  return shoot(rgb) && ok && before == after;
}

// The animals over the ticks; true when at least one came.
bool animals(const std::string& scene, int32_t ticks, std::vector<uint8_t>* rgb) {
  if (!load_scene(scene)) return false;
  gm_CurrentDate = gm_Date{1, 12, 0, 0}; // a summer's noon
  anm_MaxAnimals = anm_MaxForDetail(2);
  if (!anm_Init()) return false;
  const ch_Character* seen[ANM_MAX_ANIMALS] = {};
  int32_t spawned = 0;
  for (int32_t t = 0; t < ticks; t += SCENE_TICKS) {
    tb_Ticks += SCENE_TICKS;
    anm_Update();
    ch_Update();
    for (int32_t i = 0; i < ANM_MAX_ANIMALS; ++i) {
      const anm_Animal& a = anm_Animals[i];
      if (!a.figure || seen[i] == a.figure) continue;
      seen[i] = a.figure;
      ++spawned;
      printf("tick %d animal %d %s at %.0f,%.0f,%.0f\n", int(t), int(i), anm_KindName(a.kind), double(a.home.x),
             double(a.home.y), double(a.home.z));
    }
    for (ch_Character* c : ch_Characters)
      if (c && c->object) d3_AnimateObject(c->object, tb_Ticks);
  }
  printf("%d animals spawned, %d in the town\n", int(spawned), int(anm_Count));
  // From behind the first animal, looking north down at it.
  d3_Vec3 at{-1850.0f, 8.0f, -1700.0f};
  for (int32_t i = 0; i < ANM_MAX_ANIMALS; ++i)
    if (anm_Animals[i].figure) {
      at = anm_Animals[i].figure->object->pos;
      break;
    }
  d3_SetObjectPos3f(d3_MainCamera, at.x, at.y + 250.0f, at.z - 250.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.75f, 0.0f, 0.0f);
  const bool ok = shoot(rgb);
  anm_Free();
  return ok && spawned > 0;
}

// The engine, the file system and the window closed again; the exit code of the run.
int finish(host_Window* window, bool ok) {
  ch_Close();
  d3_DisposeAllUniverses();
  d3_ResetHooks();
  vfs_exit(0);
  dd_Reset();
  host_DDReset();
  host_WindowClose(window);
  m_shutdown();
  err_Stop();
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  std::string shot, data = VOBRA_GAMEDATA_DEFAULT, scene;
  int32_t frames = 8, from[2] = {-1, -1}, to[2] = {-1, -1}, animal_ticks = 0;
  bool cross = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a == "--scene" && i + 1 < argc)
      scene = argv[++i];
    else if (a == "--from" && i + 1 < argc) {
      if (!parse_cell(argv[++i], from)) return usage();
    } else if (a == "--to" && i + 1 < argc) {
      if (!parse_cell(argv[++i], to)) return usage();
    }
    else if (a == "--crossing")
      cross = true;
    else if (a == "--animals" && i + 1 < argc)
      animal_ticks = atoi(argv[++i]);
    else if (a == "--frames" && i + 1 < argc)
      frames = atoi(argv[++i]);
    else if (a == "--shot" && i + 1 < argc)
      shot = argv[++i];
    else
      return usage();
  }
  const bool other = cross || animal_ticks > 0;
  const bool walk = !scene.empty() && !other;
  if (shot.empty() || frames < 1 || frames > (!scene.empty() ? 100000 : 64)) return usage();
  if (walk && (from[0] < 0 || to[0] < 0 || frames < SCENE_MOMENTS)) return usage();
  if (other && (scene.empty() || (cross && animal_ticks > 0) || animal_ticks < 0 || animal_ticks > 1000000))
    return usage();

  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(8192);
  host_DDSetBackend(HOST_DD_BACKEND_MEMORY);
  host_Window* window = host_WindowOpen("figdemo", WIDTH, HEIGHT, uint32_t(HOST_WINDOW_HEADLESS));
  if (!window || !vfs_init(data.c_str(), VFS_MODE_UPPER)) {
    fprintf(stderr, "figdemo: no window or no data set at %s\n", data.c_str());
    return 1;
  }
  d3_SetObjectPath("objects/");
  d3_SetAnimationPath("animations/");
  r3_InstallHooks();
  ch_InstallHooks();
  if (!open_engine(window) || !ch_Open()) {
    fprintf(stderr, "figdemo: cannot open the engine: %s\n", dd_ErrorText());
    return 1;
  }
  d3_CreateEditorCameras();
  if (other) {
    rnd_LocalSeed(1);
    std::vector<uint8_t> rgb;
    bool ok = cross ? crossing(scene, frames, &rgb) : animals(scene, animal_ticks, &rgb);
    if (rgb.size() == size_t(WIDTH) * HEIGHT * 3) {
      printf("crc32 %08X\n", unsigned(crc32(0L, rgb.data(), uInt(rgb.size()))));
      if (!png_WriteRGB(shot, WIDTH, HEIGHT, rgb.data(), WIDTH * 3)) {
        fprintf(stderr, "figdemo: cannot write %s\n", shot.c_str());
        ok = false;
      }
    }
    return finish(window, ok);
  }
  if (walk) {
    rnd_LocalSeed(1); // floor layouts and idle draws alike on every run
    std::vector<uint8_t> strip(size_t(CELL_W) * SCENE_MOMENTS * CELL_H * 3);
    bool ok = scene_walk(scene, from, to, frames, &strip);
    const uint32_t crc = uint32_t(crc32(0L, strip.data(), uInt(strip.size())));
    printf("crc32 %08X\n", unsigned(crc));
    if (!png_WriteRGB(shot, CELL_W * SCENE_MOMENTS, CELL_H, strip.data(), CELL_W * SCENE_MOMENTS * 3)) {
      fprintf(stderr, "figdemo: cannot write %s\n", shot.c_str());
      ok = false;
    }
    return finish(window, ok);
  }
  const d3_Vec3 origin{0.0f, 0.0f, -120.0f}, flat{0.0f, 0.0f, 0.0f};
  bool ok = d3_CreateObjectFromStock(nullptr, &flat, &flat, "figdemo_ground") != nullptr;
  ch_Character* c = ch_CreateWithMesh("arbeiter_MANN", &origin);
  if (!c || !ch_AttachAni(c, "bewegung/gehen", 0)) {
    fprintf(stderr, "figdemo: the demo figure or its walk does not load\n");
    ok = false;
  }
  std::vector<uint8_t> strip(size_t(CELL_W) * frames * CELL_H * 3);
  for (int32_t k = 0; ok && k < frames; ++k) {
    if (k > 0) d3_StepMorphSlots(c->object, 0, LOOP_TICKS / frames);
    ch_Update();
    // The camera beside the figure, looking at it from its left.
    const d3_Vec3& p = c->object->pos;
    d3_SetObjectPos3f(d3_MainCamera, p.x - 200.0f, 80.0f, p.z + 30.0f);
    d3_SetObjectAngles3f(d3_MainCamera, -0.12f, -1.5708f, 0.0f);
    d3_DrawFrame();
    dd_Flip();
    std::vector<uint8_t> rgb;
    if (!read_screen(&rgb)) {
      ok = false;
      break;
    }
    for (int32_t y = 0; y < CELL_H; ++y)
      for (int32_t x = 0; x < CELL_W; ++x)
        memcpy(strip.data() + (size_t(y) * CELL_W * frames + size_t(k) * CELL_W + size_t(x)) * 3,
               rgb.data() + (size_t(2 * y) * WIDTH + size_t(2 * x)) * 3, 3);
    print_state(k, c);
  }
  if (ok && !png_WriteRGB(shot, CELL_W * frames, CELL_H, strip.data(), CELL_W * frames * 3)) {
    fprintf(stderr, "figdemo: cannot write %s\n", shot.c_str());
    ok = false;
  }
  return finish(window, ok);
}
