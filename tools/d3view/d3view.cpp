// d3view --backend=memory|sdl [--data DIR] [--scene NAME | --group NAME] [--3d-only] [--hold=SECONDS]
//        [--effect smoke,explosion,blood,clods,sunrays] [--frames N] [--sky TEXTURE] [--camera X,Y,Z]
//        [--rain N] [--snow N] (--shot frame.png | --listen [--frames N])
// Opens the engine with the rasteriser's device at 640 × 480 × 16, builds a small scene in code
// (the demo house and market stall, a brick crate with see-through gaps, a gradient block, a
// translucent glass box and a glowing one, fog on) or loads the scene file scenes/NAME.ed3,
// draws one frame, then, unless --3d-only, a translucent window and a fade over it as the 2D
// layer draws them ("BLACK" through the device), presents it and writes what the screen shows
// as PNG. Prints the CRC-32 of the screen's 565 pixels, row by row without padding. With
// --effect the camera looks at a spot of open ground from close by, the effects start there at
// fixed frames, and N frames of 3 ticks each are drawn on a clock that stands still between
// them; every frame's CRC-32 is printed, the last frame is written. The scene's meshes are lit
// before the first frame; --sky puts up a sky of the day weather's values with one layer of
// that texture. --rain and --snow make the weather's emitter at the start with N drops or flakes
// at once; each frame then moves and draws them after the 3D scene.
// --group loads gebaeude/NAME.ogr into the empty universe without floor, with a shadow light
// along the town's sun and the height grid its shadows lie on. With shadows cast, each frame
// also prints the silhouettes rendered and the shadow triangles laid.
// --camera places the camera (looking along +z). --listen runs the 3D sound on the fake sound
// device with the data set's system.sbf instead (no shot needed): the market ambience at the
// market place ("gb_Marktplatz") and the water ambience, and prints for N frames (10) the
// water requests (type, volume, pan), the water channels' entries and the market emitter's
// volume and pan.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_view.h"
#include "host/ddraw.h"
#include "host/window.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "render3d/d3_sky.h"
#include "render3d/d3s.h"
#include "host/sound.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "render3d/d3_ts.h"
#include "render3d/d3snd.h"
#include "tests/fixtures/png_writer.h"
#include "units/d3_tools/d3t.h"
#include "units/d3_tools/d3t_effects.h"
#include "units/d3_tools/d3t_weather.h"
#include "units/d3_tools/d3t_sunrays.h"
#include "units/d3_tools/d3sndw.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480;

void exit_proc() {}
void crash_proc(int) {}

int usage() {
  fprintf(stderr, "usage: d3view --backend=memory|sdl [--data DIR] [--scene NAME] [--3d-only] [--hold=SECONDS] "
                  "[--effect smoke,explosion,blood,clods,sunrays] [--frames N] [--sky TEXTURE] [--camera X,Y,Z] "
                  "[--rain N] [--snow N] "
                  "(--shot frame.png | --listen [--frames N])\n");
  return 2;
}

bool open_engine(host_Window* window, bool sdl) {
  d3_Settings s = {};
  s.screen_width = WIDTH, s.screen_height = HEIGHT, s.bits = 16;
  s.mode = uint8_t(sdl ? DD_MODE_DIRECTWINDOW : DD_MODE_FULLSCREEN);
  s.hardware = 1;
  s.polygon_capacity = 4096;
  s.texture_count = 64;
  s.mip_shift = 4;
  s.z_depth = 32;
  s.shadow_size = 32; // the game's start value
  memcpy(s.compressed_format, "DXT1", 4);
  s.view_width = float(WIDTH), s.view_height = float(HEIGHT);
  s.near_z = 1.0f, s.far_z = 12000.0f, s.focal = 512.0f * float(WIDTH) / 640.0f;
  return d3_Open(&s, window, nullptr);
}

bool place(const char* stock, float x, float y, float z, float turn) {
  const d3_Vec3 pos{x, y, z}, angles{0.0f, turn, 0.0f};
  if (d3_CreateObjectFromStock(nullptr, &pos, &angles, stock)) return true;
  fprintf(stderr, "d3view: no model %s in the data set\n", stock);
  return false;
}

bool build_scene() {
  d3_CreateEditorCameras();
  if (!d3_MainCamera) return false;
  // 100 units a metre, as in the models and the town scene.
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 600.0f, -1400.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.3f, 0.0f, 0.0f);
  bool ok = place("house", -500.0f, 0.0f, 600.0f, 0.4f);
  ok = place("stall", 450.0f, 0.0f, 400.0f, -0.3f) && ok;
  ok = place("d3view_crate", -150.0f, 0.0f, -100.0f, 0.5f) && ok;
  ok = place("d3view_block", 180.0f, 0.0f, 50.0f, -0.2f) && ok;
  ok = place("d3view_pane", -300.0f, 0.0f, -400.0f, 0.0f) && ok;
  ok = place("d3view_lamp", 350.0f, 0.0f, -350.0f, 0.8f) && ok;
  d3_Hook.d3_SetFog(800.0f, 4000.0f, 0x8098B0);
  return ok;
}

bool load_scene(const std::string& name) {
  const std::string file = "scenes/" + name + ".ed3";
  if (d3_LoadScene(file.c_str(), nullptr, nullptr, name.c_str())) return true;
  fprintf(stderr, "d3view: cannot load %s\n", file.c_str());
  return false;
}

// The group file in the empty universe: the camera on it from the south, a shadow light at the
// town sun's height from behind the group (its shadow towards the camera), nine ground slabs
// of the figure demo around it and the heights-only grid over them.
bool load_group(const std::string& name) {
  d3_CreateEditorCameras();
  if (!d3_MainCamera) return false;
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 700.0f, -1100.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.5f, 0.0f, 0.0f);
  const std::string file = "gebaeude/" + name + ".ogr";
  if (!d3_LoadGroup(file.c_str(), nullptr, nullptr)) {
    fprintf(stderr, "d3view: cannot load %s\n", file.c_str());
    return false;
  }
  // Ground slabs around it, so that the grid reaches past the group.
  for (int32_t i = -1; i <= 1; i++)
    for (int32_t j = -1; j <= 1; j++)
      if (!place("figdemo_ground", 600.0f * float(i), 0.0f, 600.0f * float(j), 0.0f)) return false;
  d3_Object* light = SpawnObject(D3_TYPE_SHADOWLIGHT, "sSchatten");
  if (!light) return false;
  light->flags_b |= D3_B_DIRECTED;
  light->colour = {20.0f, 20.0f, 40.0f};
  light->light = {100000.0f, 160.0f, 1.0f};
  d3_LinkObject(nullptr, light);
  d3_SetObjectPos3f(light, 0.0f, 4000.0f, 0.0f);
  d3_SetObjectAngles3f(light, -0.8f, 0.5f + D3_PI, 0.0f); // from behind, the shadow towards the camera
  d3_Hook.d3_SetFog(2000.0f, 6000.0f, 0x8098B0);
  if (!d3_HeightGrid) d3_HeightGrid = d3sm_Create(nullptr, -d3s_HeightGridSide, 1);
  if (d3_HeightGrid) d3sm_Build(d3_HeightGrid, nullptr);
  return d3_HeightGrid != nullptr;
}

// The 2D layer's translucent window (its rectangle darkened by "BLACK" at 0.65) and a fade of
// the whole screen at 0.3, both through the device.
void draw_2d() {
  d3_ts_Texture* black = d3_LoadTexture2D("BLACK", 1);
  if (!black) {
    fprintf(stderr, "d3view: no texture BLACK in the data set\n");
    return;
  }
  const int32_t x = 64, y = 300, w = 320, h = 140, size = black->size;
  d3_DrawTexture2D(black, x + w / 2, y + h / 2, 0.0f, float(w) / float(size), float(h) / float(size), 0.65f);
  d3_DrawTexture2D(black, WIDTH / 2, HEIGHT / 2, 0.0f, float(WIDTH) / float(size), float(HEIGHT) / float(size), 0.3f);
  d3_ReleaseTexture2D(black);
}

// The effects of the list, each started at its frame so that all of them show at the last one.
struct Effects {
  bool smoke = false, explosion = false, blood = false, clods = false, sunrays = false;
  d3_Object* spot = nullptr; // where they start; blood's parent
};

bool parse_effects(const std::string& list, Effects* e) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = list.find(',', at);
    const std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (name == "smoke")
      e->smoke = true;
    else if (name == "explosion")
      e->explosion = true;
    else if (name == "blood")
      e->blood = true;
    else if (name == "clods")
      e->clods = true;
    else if (name == "sunrays")
      e->sunrays = true;
    else
      return false;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return true;
}

// The effects' spot on open ground south of the town hall, the camera close to it.
void setup_effects(Effects* e) {
  d3_Object* cam = d3_CurrentCamera;
  if (!cam) return;
  const d3_Vec3 spot = {100.0f, 8.0f, -300.0f};
  const d3_Vec3 pos = {spot.x, spot.y + 260.0f, spot.z - 520.0f};
  d3_SetObjectPos(cam, &pos);
  d3_SetObjectAngles3f(cam, -0.42f, 0.0f, 0.0f);
  if (e->sunrays) { // started before the first frame, so they stand faded in
    tb_Ticks = 400;
    d3t_StartSunRays();
  }
  e->spot = SpawnObject(D3_TYPE_DUMMY, "d3view_spot");
  if (e->spot) {
    d3_LinkObject(nullptr, e->spot);
    d3_SetObjectPos(e->spot, &spot);
  }
}

// The effects due at frame f of n (the short runs start them at once).
void start_effects(const Effects& e, int32_t f, int32_t n) {
  if (!e.spot) return;
  const auto at_frame = [n](int32_t before_end) { return n > before_end ? n - before_end : 0; };
  const d3_Vec3 at = e.spot->pos, zero = {0.0f, 0.0f, 0.0f};
  const d3_Vec3 left = {at.x - 160.0f, at.y, at.z}, right = {at.x + 160.0f, at.y, at.z};
  if (e.smoke && f == 0)
    d3t_CreateSmoke(nullptr, &left, 30, 15.0f, 100.0f, 150.0f, 140.0f, 35.0f, &zero, 400, 6, 0x10505050u);
  if (e.clods && f == at_frame(20))
    d3t_CreateDirtClods(nullptr, &right, 30, 5.0f, 2.5f, 1.0f, 3.0f, -3.0f, 4.0f, 7.0f, 8.0f, 0x1F3C2814u);
  if (e.blood && f == at_frame(12)) d3t_CreateBlood(e.spot, 64, 0.25f, 0.1f, 0.14f, 55.0f);
  if (e.explosion && f == at_frame(8)) d3t_CreateExplosion(nullptr, &right, 30, 120.0f, 80.0f, 20.0f, 60.0f, 60);
}

// The screen's 565 pixels: their CRC-32 and 8-bit RGB rows.
bool read_screen(uint32_t* crc, std::vector<uint8_t>* rgb, int32_t* width, int32_t* height) {
  host_DDScreen s;
  host_DDGetScreen(&s);
  if (!s.pixels || s.bits != 16 || s.format_code != 565) return false;
  std::vector<uint8_t> packed;
  rgb->resize(size_t(s.width) * size_t(s.height) * 3);
  for (int32_t y = 0; y < s.height; y++) {
    const uint8_t* row = static_cast<const uint8_t*>(s.pixels) + size_t(y) * size_t(s.pitch);
    packed.insert(packed.end(), row, row + size_t(s.width) * 2);
    uint8_t* out = rgb->data() + size_t(y) * size_t(s.width) * 3;
    for (int32_t x = 0; x < s.width; x++, out += 3) {
      uint16_t v;
      memcpy(&v, row + 2 * x, 2);
      out[0] = uint8_t((v >> 11 & 31) << 3), out[1] = uint8_t((v >> 5 & 63) << 2), out[2] = uint8_t((v & 31) << 3);
    }
  }
  *crc = crc32(packed.data(), uint32_t(packed.size()));
  *width = s.width, *height = s.height;
  return true;
}

// The sound layer on the fake device with the data set's system bank, the emitter table, the
// water tables and the market ambience; false without the bank.
d3snd_Emitter* open_sound(const std::string& data, bool* ok) {
  host_SndSelectBackend(HOST_SND_FAKE);
  host_SndFakeReset();
  *ok = sfx_Startup() == 0 && sb_Init(0, 32, 2, 16, 44100) == 0;
  if (!*ok) return nullptr;
  sb_SetPath((data + "/sfx").c_str());
  if (!sb_LoadSampleBank("system.sbf", 0)) {
    fprintf(stderr, "d3view: no sfx/system.sbf in the data set\n");
    *ok = false;
    return nullptr;
  }
  d3snd_Init(64);
  d3sndw_Init(48);
  d3sndw_AmbienceOn = 1;
  d3_Object* market = d3_FindObject(nullptr, D3_WALK_ALL, "gb_Marktplatz", nullptr);
  tp_sb_voice* v = sb_GetSampleHandle(nullptr, "Athmo_Marktplatz_Mono_4Bit");
  d3snd_Emitter* e = market && v ? d3snd_Attach(v, market, 127, 2200.0f) : nullptr;
  if (e) {
    d3snd_SetHold(e, 1);
    d3snd_Play(e, 0, 0, 0);
  }
  return e;
}

void listen_frame(int32_t frame, const d3snd_Emitter* market) {
  d3snd_Update();
  d3sndw_Update();
  sb_Update();
  host_SndFakeAdvance(13);
  tb_Ticks = tb_Ticks + 1;
  printf("frame %d water", int(frame));
  for (int32_t i = 0; i < d3sndw_RequestCount; i++)
    printf(" (type %d volume %d pan %d)", int(d3sndw_Requests[i].type), int(d3sndw_Requests[i].volume),
           int(d3sndw_Requests[i].pan));
  if (d3sndw_RequestCount == 0) printf(" none");
  for (const d3snd_Emitter* c : {&d3sndw_ChannelA, &d3sndw_ChannelB}) {
    const bool on = c->voice && sb_IsPlaying(c->voice) != 0;
    printf(" | channel %s %s", c == &d3sndw_ChannelA ? "A" : "B", c->voice ? c->name : "-");
    if (c->voice) printf(" %s volume %d pan %d", on ? "playing" : "stopped", int(c->voice->volume), int(c->voice->pan));
  }
  if (market && market->voice)
    printf(" | market volume %d pan %d\n", int(market->voice->volume), int(market->voice->pan));
  else
    printf(" | market silent\n");
}

} // namespace

int main(int argc, char** argv) {
  std::string backend = "memory", shot, data = VOBRA_GAMEDATA_DEFAULT, scene, sky, group;
  bool overlay = true, listen = false, camera = false;
  int32_t hold = 0, frames = 0, rain_count = -1, snow_count = -1;
  bool frames_given = false;
  Effects effects;
  bool with_effects = false;
  d3_Vec3 camera_pos = {};
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a.rfind("--backend=", 0) == 0)
      backend = a.substr(10);
    else if (a == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (a == "--scene" && i + 1 < argc)
      scene = argv[++i];
    else if (a == "--group" && i + 1 < argc)
      group = argv[++i];
    else if (a == "--3d-only")
      overlay = false;
    else if (a.rfind("--hold=", 0) == 0)
      hold = atoi(a.c_str() + 7);
    else if (a == "--effect" && i + 1 < argc) {
      with_effects = true;
      if (!parse_effects(argv[++i], &effects)) return usage();
    }
    else if (a == "--sky" && i + 1 < argc)
      sky = argv[++i];
    else if (a == "--rain" && i + 1 < argc)
      rain_count = atoi(argv[++i]);
    else if (a == "--snow" && i + 1 < argc)
      snow_count = atoi(argv[++i]);
    else if (a == "--frames" && i + 1 < argc)
      frames = atoi(argv[++i]), frames_given = true;
    else if (a == "--shot" && i + 1 < argc)
      shot = argv[++i];
    else if (a.rfind("--shot=", 0) == 0)
      shot = a.substr(7);
    else if (a == "--listen")
      listen = true;
    else if (a == "--camera" && i + 1 < argc) {
      camera = sscanf(argv[++i], "%f,%f,%f", &camera_pos.x, &camera_pos.y, &camera_pos.z) == 3;
      if (!camera) return usage();
    } else
      return usage();
  }
  if (!frames_given) frames = listen ? 10 : 1;
  if (frames < 1 || frames > (listen ? 100000 : 1000)) return usage();
  if (rain_count > 100000 || snow_count > 100000) return usage();
  if ((backend != "memory" && backend != "sdl") || (shot.empty() && !listen) ||
      scene.find_first_of("/\\.") != std::string::npos || group.find_first_of("/\\.") != std::string::npos ||
      (!scene.empty() && !group.empty()))
    return usage();

  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(8192);
  const bool sdl = backend == "sdl";
  host_DDSetBackend(sdl ? HOST_DD_BACKEND_SDL : HOST_DD_BACKEND_MEMORY);
  host_Window* window = host_WindowOpen("d3view", WIDTH, HEIGHT, sdl ? 0u : uint32_t(HOST_WINDOW_HEADLESS));
  if (!window) {
    fprintf(stderr, "d3view: no window\n");
    return 1;
  }
  if (!vfs_init(data.c_str(), VFS_MODE_UPPER)) {
    fprintf(stderr, "d3view: no data set at %s\n", data.c_str());
    return 1;
  }
  r3_InstallHooks();
  d3t_InstallHooks();
  rnd_LocalSeed(1); // the floor layouts and the random table alike on every run
  if (!open_engine(window, sdl)) {
    fprintf(stderr, "d3view: cannot open the engine: %s\n", dd_ErrorText());
    return 1;
  }
  bool ok = !group.empty() ? load_group(group) : scene.empty() ? build_scene() : load_scene(scene);
  d3_Hook.d3_LightCalc(2); // every mesh lit by the scene's lights before the first frame
  if (!sky.empty()) {
    d3_sky_FreeCurrent();
    d3_CurrentSky = d3_sky_Create(-0.95f, -0.2f, 600.0f);
    if (!d3_CurrentSky || !CreateLayer(d3_CurrentSky, false, sky.c_str(), 255, 3.0f, 0.0f, 0.8f, -0.25f) ||
        !d3_CurrentSky->layers->texture) {
      fprintf(stderr, "d3view: no sky texture %s\n", sky.c_str());
      ok = false;
    }
  }
  if (camera && d3_CurrentCamera) {
    d3_SetObjectPos(d3_CurrentCamera, &camera_pos);
    d3_SetObjectAngles3f(d3_CurrentCamera, 0.0f, 0.0f, 0.0f);
  }
  if (with_effects) setup_effects(&effects);
  d3t_RainInfo* rain = nullptr;
  d3t_SnowInfo* snow = nullptr;
  if (rain_count >= 0 && (rain = d3t_CreateRain(0)) != nullptr) {
    const int32_t set[] = {D3T_WEATHER_COUNT, rain_count};
    ok = d3t_SetRain(rain, set) && ok;
  }
  if (snow_count >= 0 && (snow = d3t_CreateSnow(0)) != nullptr) {
    const int32_t set[] = {D3T_WEATHER_COUNT, snow_count};
    ok = d3t_SetSnow(snow, set) && ok;
  }
  if ((rain_count >= 0 && !rain) || (snow_count >= 0 && !snow)) ok = false;
  if (listen) {
    d3snd_Emitter* market = open_sound(data, &ok);
    for (int32_t f = 0; ok && f < frames; f++) {
      d3_DrawFrame();
      listen_frame(f, market);
    }
    d3snd_DetachAll();
    d3sndw_AmbienceOn = 0;
    d3sndw_Update(); // gives the channels' voices back
    sb_Exit();
    sfx_Shutdown();
    d3sndw_Exit();
    d3snd_Exit();
  }
  uint32_t crc = 0;
  std::vector<uint8_t> rgb;
  int32_t width = 0, height = 0;
  bool read = false;
  for (int32_t f = 0; f < (listen ? 1 : frames); f++) {
    tb_Ticks = uint32_t((with_effects ? 1000 : 0) + 3 * f);
    if (with_effects) {
      start_effects(effects, f, frames);
      d3t_Update();
    }
    d3_DrawFrame();
    d3t_DrawRain(rain);
    d3t_DrawSnow(snow);
    if (overlay) draw_2d();
    dd_Flip();
    read = read_screen(&crc, &rgb, &width, &height);
    if (!shot.empty() && (d3s_LastRendered > 0 || d3s_LastTriangles > 0))
      printf("shadows %d silhouettes rendered, %d triangles\n", int(d3s_LastRendered), int(d3s_LastTriangles));
    if (!shot.empty()) printf("crc32 %08X\n", unsigned(crc));
  }
  if (!shot.empty() && (!read || !png_WriteRGB(shot, width, height, rgb.data(), width * 3))) {
    fprintf(stderr, "d3view: cannot write %s\n", shot.c_str());
    ok = false;
  }
  for (int32_t t = 0; t < hold * 50 && host_WindowPump(window); t++) {
    d3_DrawFrame();
    if (overlay) draw_2d();
    dd_Flip();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  d3t_FreeRain(rain);
  d3t_FreeSnow(snow);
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
