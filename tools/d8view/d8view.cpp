// d8view [--shot frame.png] [--gamma G] [--window] [--frames N]
//        [--form NAME | --scene NAME [--sky TEXTURE] | --group NAME]
//        [--data DIR]
// Opens the Direct3D 8 device of game-d3d8 (EGL without a surface, or with --window a real
// SDL window with an OpenGL context), starts the engine, draws a frame of the current scene
// (a camera and nothing else, so the frame is the fog colour), the device layer's lines over
// it, and presents it through the gamma ramp of exponent G (2.0 unless given). Prints the
// adapter, the mode and the ramp's entry 128; --shot writes the presented frame as PNG.
// --form opens game-d3d8's 2D layer on the data set (DIR, the built one unless given) and
// draws that form of the archive over the frame as the program draws it (its quads in one
// flush), printing the atlases of the loaded banks and the frame's draw calls. --scene loads
// scenes/NAME.ed3 of the data set and draws its objects through the device's meshes and
// lights, printing per frame the objects drawn, the parts drawn and deferred, the lights of
// the last object, the mirror object with the objects it reflects and the particles drawn;
// with the scene's floor, its blocks once (unique and blend faces per material, the layer
// modes, the water ranges) and per frame the visible blocks, the floor and water faces drawn
// and the sky layers, and the shadow slots rendered and drawn; --sky gives the scene a sky of
// one layer of that texture. --group loads gebaeude/NAME.ogr into the universe without a
// floor, on nine ground slabs, with a shadow light from behind it: its shadows fall on the
// shadow height map.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d8/d8_d2.h"
#include "d3d8/d8_d3d.h"
#include "d3d8/d8_fl.h"
#include "d3d8/d8_light.h"
#include "d3d8/d8_obj.h"
#include "d3d8/d8_par.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_shadow.h"
#include "d3d8/d8_sm.h"
#include "d3d8/d8_vesa.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "render3d/d3_ts.h"
#include "engine3d/d3_view.h"
#include "host/d3d8/d8.h"
#include "host/system.h"
#include "host/window.h"
#include "display/io_names.h"
#include "display/io_text.h"
#include "platform/mem.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "shell/menus/main_menu.h"
#include "shell/start.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "tests/fixtures/png_writer.h"

namespace {

constexpr int32_t WIDTH = 800, HEIGHT = 600;
constexpr uint32_t FOG = 0xFF5A7896u;

int usage() {
  fprintf(stderr,
          "usage: d8view [--shot frame.png] [--gamma G] [--window] [--frames N] [--form NAME | --scene NAME "
          "[--sky TEXTURE]] [--data DIR]\n");
  return 2;
}

void draw_lines() {
  d8::dd_BeginLines();
  // A fan of 16 lines from the centre and a frame of 4 around the view, 20 of the 32.
  for (int32_t i = 0; i < 16; i++) {
    const uint32_t c = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(255 - i * 16) << 8 | 0x40u;
    d8::dd_Line(WIDTH / 2, HEIGHT / 2, i * (WIDTH - 1) / 15, 20, c);
  }
  d8::dd_Line(10, 10, WIDTH - 11, 10, 0xFFFFFFFFu);
  d8::dd_Line(WIDTH - 11, 10, WIDTH - 11, HEIGHT - 11, 0xFFFFFFFFu);
  d8::dd_Line(WIDTH - 11, HEIGHT - 11, 10, HEIGHT - 11, 0xFFFFFFFFu);
  d8::dd_Line(10, HEIGHT - 11, 10, 10, 0xFFFFFFFFu);
  d8::dd_EndLines();
}

// Per block with any faces: unique/blend faces and the mode of each material that has some, and
// the water ranges (region: primitives).
void print_floor(d3_fl_Floor* f) {
  printf("floor %s: %d points a side, %d water regions\n", f->name, f->size, f->waterRegionCount);
  for (int32_t i = 0; i < D3_FL_BLOCKS * D3_FL_BLOCKS; i++) {
    const d8::d8_FlBlock& b = f->d8->blocks[i];
    std::string line;
    char part[96];
    for (int32_t g = 0; g < D3_FL_SLOTS; g++) {
      const d8::d8_FlMaterial& m = b.materials[g];
      if (!m.unique_faces && !m.blend_faces) continue;
      snprintf(part, sizeof part, " m%d %d/%d %s%s", g, m.unique_faces, m.blend_faces,
               m.mode == d8::D8_FL_REPLACE ? "replace" : "additive", m.has_attribute1 ? "+1" : "");
      line += part;
    }
    if (!b.ranges.empty()) {
      line += " water";
      for (const d8::d8_FlRange& r : b.ranges) {
        snprintf(part, sizeof part, " r%d:%u", r.region, r.primitives);
        line += part;
      }
    }
    printf("block %d,%d:%s\n", i % D3_FL_BLOCKS, i / D3_FL_BLOCKS, line.c_str());
  }
}

// The group in the universe without a floor: the camera on it from the south, nine ground
// slabs around it, a shadow light from behind, and the shadow height map of a full switch.
bool load_group(const char* name) {
  if (!d3_MainCamera) return false;
  d3_SetObjectPos3f(d3_MainCamera, 0.0f, 700.0f, -1100.0f);
  d3_SetObjectAngles3f(d3_MainCamera, -0.5f, 0.0f, 0.0f);
  const std::string file = std::string("gebaeude/") + name + ".ogr";
  if (!d3_LoadGroup(file.c_str(), nullptr, nullptr)) {
    fprintf(stderr, "d8view: cannot load %s\n", file.c_str());
    return false;
  }
  for (int32_t i = -1; i <= 1; i++)
    for (int32_t j = -1; j <= 1; j++) {
      const d3_Vec3 pos{600.0f * float(i), 0.0f, 600.0f * float(j)}, angles{0.0f, 0.0f, 0.0f};
      if (!d3_CreateObjectFromStock(nullptr, &pos, &angles, "figdemo_ground")) {
        fprintf(stderr, "d8view: no model figdemo_ground in the data set\n");
        return false;
      }
    }
  d3_Object* light = SpawnObject(D3_TYPE_SHADOWLIGHT, "sSchatten");
  if (!light) return false;
  light->flags_b |= D3_B_DIRECTED | D3_B_SHADOWS;
  light->colour = {20.0f, 20.0f, 40.0f};
  light->light = {100000.0f, 160.0f, 1.0f};
  d3_LinkObject(nullptr, light);
  d3_SetObjectPos3f(light, 0.0f, 4000.0f, 0.0f);
  d3_SetObjectAngles3f(light, 0.8f, 0.5f + D3_PI, 0.0f); // down from behind: the shadow towards the camera
  d3_Hook.d3_SetFog(2000.0f, 6000.0f, 0x8098B0);
  // A full switch away and back makes the height map of the floorless universe.
  d3_Hook.d3_SetUniverse(1, false);
  d3_Hook.d3_SetUniverse(0, false);
  printf("group %s: shadow height map %s\n", name, d3_HeightGrid ? "made" : "missing");
  return d3_HeightGrid != nullptr;
}

} // namespace

int main(int argc, char** argv) {
  const char* shot = nullptr;
  float gamma = 2.0f;
  bool window_mode = false;
  long frames = 1;
  const char* form_name = nullptr;
  const char* scene_name = nullptr;
  const char* group_name = nullptr;
  const char* sky_texture = nullptr;
  std::string data = VOBRA_GAMEDATA_DEFAULT;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--shot") && i + 1 < argc) {
      shot = argv[++i];
    } else if (!strcmp(argv[i], "--gamma") && i + 1 < argc) {
      char* end = nullptr;
      gamma = strtof(argv[++i], &end);
      if (*end || !(gamma > 0.0f && gamma < 100.0f)) return usage();
    } else if (!strcmp(argv[i], "--form") && i + 1 < argc) {
      form_name = argv[++i];
    } else if (!strcmp(argv[i], "--scene") && i + 1 < argc) {
      scene_name = argv[++i];
    } else if (!strcmp(argv[i], "--group") && i + 1 < argc) {
      group_name = argv[++i];
    } else if (!strcmp(argv[i], "--sky") && i + 1 < argc) {
      sky_texture = argv[++i];
    } else if (!strcmp(argv[i], "--data") && i + 1 < argc) {
      data = argv[++i];
    } else if (!strcmp(argv[i], "--window")) {
      window_mode = true;
    } else if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
      char* end = nullptr;
      frames = strtol(argv[++i], &end, 10);
      if (*end || frames < 1 || frames > 100000) return usage();
    } else {
      return usage();
    }
  }
  host_SetHeadless(!window_mode);
  m_init(4096);
  host_Window* window = host_WindowOpen("d8view", WIDTH, HEIGHT, window_mode ? HOST_WINDOW_OPENGL : HOST_WINDOW_HEADLESS);
  if (!window) {
    fprintf(stderr, "d8view: cannot open the window\n");
    return 1;
  }
  d8::dd_ConfiguredWidth = WIDTH;
  d8::dd_ConfiguredHeight = HEIGHT;
  if (d8::dd_EnumAdapters(WIDTH, HEIGHT, 1) < 1 || !d8::dd_CreateDevice(window, d8::dd_ChooseMode, 1, 1)) {
    fprintf(stderr, "d8view: D3D8.1 failed!\n");
    d8::dd_FreeAdapters();
    host_WindowClose(window);
    return 1;
  }
  printf("adapter: %s (%s)\n", d8::dd_Adapters[0].identifier.description, d8::dd_Adapters[0].identifier.driver);
  d8::dd_FreeAdapters();
  printf("mode: %ux%u %s, depth %u, %s\n", d8::dd_CurrentMode.width, d8::dd_CurrentMode.height,
         d8::dd_FormatName(d8::dd_CurrentMode.back_format), d8::dd_CurrentMode.depth_format,
         host_D8IsHeadless(d8::dd_Device) ? "headless" : "window");
  const float offset[3] = {0, 0, 0}, scale[3] = {1, 1, 1}, exponent[3] = {gamma, gamma, gamma};
  d8::dd_SetGamma(offset, scale, exponent);
  printf("ramp[128]: %u %u %u\n", d8::dd_GammaRamp.red[128], d8::dd_GammaRamp.green[128], d8::dd_GammaRamp.blue[128]);

  d3_Settings s = {};
  s.screen_width = WIDTH, s.screen_height = HEIGHT, s.bits = 16, s.windowed = 1;
  s.polygon_capacity = 64000, s.texture_count = 4096, s.hicolour_capacity = 8, s.z_depth = 32;
  memcpy(s.compressed_format, "DXT1", 4);
  s.floor_flag = 1, s.shadow_size = 32;
  s.view_width = float(WIDTH), s.view_height = float(HEIGHT), s.near_z = 4.0f, s.far_z = 12000.0f;
  s.focal = 512.0f / (640.0f / float(WIDTH));
  int status = 0;
  if ((form_name ? 1 : 0) + (scene_name ? 1 : 0) + (group_name ? 1 : 0) > 1) return usage();
  const bool world = scene_name || group_name;
  if (world) {
    if (!data.empty() && data.back() != '/') data += '/';
    if (!vfs_init(data.c_str(), VFS_MODE_UPPER)) {
      fprintf(stderr, "d8view: no data set at %s\n", data.c_str());
      return 1;
    }
    r3_InstallHooks();
    d8::d8_InstallObjectHooks();
    d8::d8_InstallFloorHooks();
    d8::d8_InstallWalkGridHooks();
    d8::d8_InstallShadowHooks();
    d3_Hook.d3_SetUniverse = d8::d3_SetUniverse;
    d3d_RenderSettingsRecord.set_shadows(1); // as the program start sets it
  }
  if (!d8::d3_Open(&s)) {
    fprintf(stderr, "d8view: the engine does not open\n");
    status = 1;
  } else {
    d3_CreateEditorCameras();
    int32_t form = -1;
    if (group_name && !load_group(group_name)) status = 1;
    if (scene_name) {
      const std::string file = std::string("scenes/") + scene_name + ".ed3";
      if (!d3_LoadScene(file.c_str(), nullptr, nullptr, scene_name)) {
        fprintf(stderr, "d8view: cannot load %s\n", file.c_str());
        status = 1;
      } else {
        if (d3_CurrentFloor && d3_CurrentFloor->d8) print_floor(d3_CurrentFloor);
        if (sky_texture && !d3_CurrentSky && d3_CurrentUniversePtr) {
          d3_CurrentSky = d3_Hook.d3_sky_Create(-0.3f, -0.3f, 600.0f);
          d3_CurrentUniversePtr->sky = d3_CurrentSky;
          if (d3_CurrentSky) d3_Hook.d3_sky_CreateLayer(d3_CurrentSky, false, sky_texture, 255, 2.0f, 0.0f, 1.0f, 0.0f);
        }
      }
    }
    if (form_name) {
      if (!data.empty() && data.back() != '/') data += '/';
      d8::d8_Install2DHooks();
      io_SetLanguage("english");
      if (!d2_Open(nullptr, WIDTH, HEIGHT, data.c_str()) || !vfs_init(data.c_str(), VFS_MODE_UPPER)) {
        fprintf(stderr, "d8view: the 2D layer does not open on %s\n", data.c_str());
        status = 1;
      } else {
        txt_LoadTextFiles((data + "vobra_loc_text.def").c_str());
        form = d2_LoadForm(0, 0, form_name);
        if (form <= 0) {
          fprintf(stderr, "d8view: the form %s could not be loaded\n", form_name);
          status = 1;
        } else if (!strcmp(form_name, MAIN_MENU_FORM)) {
          // The main menu as its screen builds it: the picture, the nine entries, the version.
          d2_ShowPicture(MAIN_MENU_PICTURE);
          d2_ScaleFormPos(form, 3);
          const int32_t win = d2_GetFormWin(form, 0);
          for (const main_MenuEntry& e : MAIN_MENU_ENTRY) {
            char label[D2_BUTTON_LABEL] = "";
            io_TextBuffer(label, sizeof label, e.label);
            const int32_t h = d2_AddTextButton(MAIN_MENU_BUTTON_X, e.y, MAIN_MENU_BUTTON_GFX, label, win);
            if (h >= 0) d2_SetObjWidth(h, MAIN_MENU_BUTTON_WIDTH);
          }
          char version[64];
          main_GetVersionString(version, sizeof version);
          d2_OpenText(8, HEIGHT - 24, version);
        } else {
          d2_CenterForm(form);
        }
      }
    }
    for (long f = 0; status == 0 && f < frames && host_WindowPump(window); f++) {
      d3_fog_color = FOG;
      d8::d3_RenderScene(0, true);
      if (form > 0) {
        d2_DrawAll();
        printf("frame %ld: atlases %d, draw calls %d\n", f, d8::d2_AtlasCount(), d8::d2_FrameDraws);
      } else if (world) {
        int32_t lit = 0;
        for (uint32_t i = 0; i < 8; i++) {
          int32_t on = 0;
          host_D8GetLightEnable(d8::dd_Device, i, &on);
          lit += on;
        }
        printf("frame %ld: objects drawn %d of %zu, parts drawn %d, deferred %d, lights %zu directional %zu point, "
               "lights on the last object %d, mirror %s (%d objects reflected), particles %d\n",
               f, d8::d3_ObjectsDrawn, d8::d3_Lists.draw.size() + d8::d3_Lists.culled.size(), d8::d3_PartsDrawn,
               d8::d3_PartsDeferred, d8::d3_Lists.directional.size(), d8::d3_Lists.point.size(), lit,
               d8::d3_MirrorObject ? d8::d3_MirrorObject->name : "none", d8::d3_MirrorObjectsDrawn,
               d8::d3_par_Drawn);
        printf("frame %ld: floor blocks visible %d, floor faces %d of %d, water faces %d, sky layers %d\n", f,
               d8::d8_FloorVisibleBlocks, d8::d8_FloorFacesDrawn, d8::d8_FloorFaces, d8::d8_WaterFacesDrawn,
               d8::d8_SkyLayersDrawn);
        printf("frame %ld: shadow slots rendered %d, drawn %d\n", f, d8::d3s_SlotsRendered, d8::d3s_SlotsDrawn);
      } else {
        draw_lines();
      }
      d8::d2_Present();
    }
    if (shot) {
      std::vector<uint32_t> px(size_t(WIDTH) * HEIGHT);
      std::vector<uint8_t> rgb(px.size() * 3);
      if (!host_D8ReadPresented(d8::dd_Device, px.data(), px.size())) {
        fprintf(stderr, "d8view: cannot read the frame back\n");
        status = 1;
      } else {
        for (size_t i = 0; i < px.size(); i++) {
          rgb[i * 3] = uint8_t(px[i] >> 16), rgb[i * 3 + 1] = uint8_t(px[i] >> 8), rgb[i * 3 + 2] = uint8_t(px[i]);
        }
        if (!png_WriteRGB(shot, WIDTH, HEIGHT, rgb.data(), WIDTH * 3)) {
          fprintf(stderr, "d8view: cannot write %s\n", shot);
          status = 1;
        } else {
          printf("shot: %s\n", shot);
        }
      }
    }
    if (form > 0) d2_CloseForm(form);
    if (form_name || world) vfs_exit(0);
    d8::d3_DisposeAllUniverses();
  }
  d8::main_CloseGraphics();
  host_WindowClose(window);
  m_shutdown();
  return status;
}
