// formdemo --form NAME --script FILE [--shot out.png]
// Writes a version-2 form NAME (a window with a button, a toggle, a text from a label, a
// number field and a slider, and a sub-window with a button) with its archive and texts into
// a temporary folder, loads it on an 800 × 600 memory display, draws it, replays the scripted
// frames and prints each frame's click id and form.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "engine3d/d3_frame.h"
#include "host/ddraw.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/form_writer.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/png_writer.h"
#include "tests/fixtures/res_writer.h"
#include "tests/fixtures/shp_writer.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_driver.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

// Generated fixtures feed the real loader: the in-memory builders supply an archive, a text table
// and a form, which main writes to disk before opening the display, graphics, file and text layers
// on that folder. Each accepted script line then becomes one input frame: the inp_ globals are
// filled, d2_HandleInput runs, and the outcome is read back from the d2_ globals. The screen is
// redrawn after each frame, so a shot shows the state after the last one. Drawing and the shot
// both lock d2_WorkSurface while they use it.
void exit_proc() {}
void crash_proc(int) {}
void sound(const char* name) { printf("  sound %s\n", name); }

std::vector<uint8_t> bank(uint8_t type, const std::vector<shpw_Shape>& shapes) {
  shpw_Bank b;
  b.type = type;
  b.name = "demo";
  b.shapes = shapes;
  return shpw_Build(b);
}

// Colours are 5-6-5 values. BUTTON and TOGGLE each hold two shapes of equal size and different
// colour, so a change of shape shows in a shot. The bank names without an underscore must match
// those used in form().
std::vector<uint8_t> archive() {
  std::vector<gfxw_Entry> e(1);
  e[0].name = "DUMMY";
  gfxw_AddBank(e, "_FONT", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "_FONT_SMALL", D2_KIND_FONT, fontw_Build());
  gfxw_AddBank(e, "BUTTON", D2_KIND_STATES, bank(3, {shpw_Solid(60, 24, 0xF800), shpw_Solid(60, 24, 0xFC00)}));
  gfxw_AddBank(e, "TOGGLE", D2_KIND_STATES, bank(3, {shpw_Solid(24, 24, 0x001F), shpw_Solid(24, 24, 0x041F)}));
  gfxw_AddBank(e, "SLIDER", D2_KIND_MULTI,
               bank(0, {shpw_Solid(4, 10, 0x8410), shpw_Solid(10, 10, 0x4208), shpw_Solid(10, 10, 0x07E0),
                        shpw_Solid(6, 14, 0xFFE0), shpw_Solid(10, 10, 0x0410), shpw_Solid(4, 10, 0x8410)}));
  gfxw_AddBank(e, "_BUTTON_PULLDOWN", D2_KIND_MULTI,
               bank(0, {shpw_Solid(6, 16, 0x8410), shpw_Solid(6, 16, 0x8410), shpw_Solid(4, 16, 0x2104)}));
  return gfxw_Build(e);
}

// DEMO_TITLE and DEMO_LABEL are keys into the text table that main writes to demo.res, so a key
// renamed here must be renamed there too.
std::vector<formw_Win> form() {
  formw_Win top;
  top.x = 200, top.y = 150, top.width = 400, top.height = 300;
  top.flags = D2_WF_TEXT;
  top.title = "DEMO_TITLE";
  // The number field packs its settings into one word: 40 shifted by 8 gives 0x2800 and 20 shifted
  // by 16 gives 0x140000, together 0x142800, with D2_FF_NUMBER added by OR.
  top.objects = {{20, 10, 'C', "DEMO_LABEL", 0, 0},
                 {20, 40, 8, "BUTTON", D2_FORM_BUTTON, 0},
                 {20, 90, 8, "TOGGLE", D2_FORM_TOGGLE, 0},
                 {20, 150, 'A', "", D2_FF_NUMBER | 40u << 8 | 20u << 16, 0},
                 {20, 220, 'E', "SLIDER", D2_SF_HORIZONTAL, 150}};
  formw_Win sub;
  sub.x = 420, sub.y = 200, sub.width = 150, sub.height = 100;
  sub.parent = 1;
  sub.objects = {{10, 20, 8, "BUTTON", D2_FORM_BUTTON, 0}};
  return {top, sub};
}

bool write_shot(const std::string& path) {
  gfx_Surface* s = d2_WorkSurface;
  gfx_LockSurface(s);
  // The copy is tightly packed, three bytes a pixel, while surface rows are pitch bytes apart, so
  // the two need separate offsets.
  std::vector<uint8_t> rgb(size_t(s->width) * size_t(s->height) * 3);
  for (int32_t y = 0; y < s->height; y++)
    for (int32_t x = 0; x < s->width; x++) {
      uint16_t v;
      memcpy(&v, s->pixels + int64_t(y) * s->pitch + 2 * x, 2);
      uint8_t* o = &rgb[(size_t(y) * size_t(s->width) + size_t(x)) * 3];
      // Each channel is shifted up to 8 bits without filling the low bits: 0xFC00 has red 31,
      // green 32, blue 0 and becomes 248, 128, 0. White therefore comes out as 248, 252, 248.
      o[0] = uint8_t((v >> 11 & 31) << 3), o[1] = uint8_t((v >> 5 & 63) << 2), o[2] = uint8_t((v & 31) << 3);
    }
  gfx_UnlockSurface(s);
  return png_WriteRGB(path, s->width, s->height, rgb.data(), s->width * 3);
}

void draw() {
  gfx_LockSurface(d2_WorkSurface);
  d2_DrawAll();
  gfx_UnlockSurface(d2_WorkSurface);
}

} // namespace

int main(int argc, char** argv) {
  std::string name, script, shot;
  // Arguments are taken in pairs. An unknown option is passed over together with its value, and a
  // last argument without a partner is not looked at.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--form") name = argv[i + 1];
    else if (a == "--script") script = argv[i + 1];
    else if (a == "--shot") shot = argv[i + 1];
  }
  // The name becomes part of a file path below forms/, so separators and dots are refused to keep
  // it a plain file name.
  if (name.empty() || script.empty() || name.find_first_of("/\\.") != std::string::npos) {
    fprintf(stderr, "usage: formdemo --form NAME --script FILE [--shot out.png]\n");
    return 2;
  }
  // The script is opened before any subsystem starts, so this failure can return without a
  // teardown.
  FILE* in = fopen(script.c_str(), "r");
  if (!in) {
    fprintf(stderr, "formdemo: cannot read %s\n", script.c_str());
    return 1;
  }
  host_SetHeadless(true);
  err_Start(exit_proc, crash_proc, nullptr, ERR_FLAG_MSGBOX);
  m_init(8192);
  std::string dir = ftree_MakeTemp("formdemo");
  const resw_Text texts[] = {{"DEMO_TITLE", 255, "Form demo"}, {"DEMO_LABEL", 255, "Amount"}};
  // The chain stops at the first failure, and the later steps hang on the same flag, so nothing is
  // loaded from a half-written folder.
  bool ok = !dir.empty() && ftree_MakeDirs(dir + "/gfx") && ftree_MakeDirs(dir + "/forms") &&
            ftree_MakeDirs(dir + "/textbin_german") && gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), archive()) &&
            resw_WriteFile((dir + "/textbin_german/demo.res").c_str(), resw_Build(0, texts)) &&
            formw_WriteFile((dir + "/forms/" + name + ".form").c_str(), formw_Build(form(), 2));
  // The 16-bit depth is what write_shot relies on when it reads two bytes a pixel.
  ok = ok && dd_CreateDD(DD_MODE_FULLSCREEN, 16, nullptr, 0) && dd_SetMode(800, 600, 16, DD_MODE_FULLSCREEN, nullptr, 0, 0);
  ok = ok && d2_Open(dd_DD, 800, 600, (dir + "/").c_str()) && vfs_init(dir.c_str(), VFS_MODE_UPPER) &&
       txt_LoadTextFile("demo");
  // A failed setup is turned into -1, so one test below covers it and a form that does not load.
  int32_t f = ok ? d2_LoadForm(0, 0, name.c_str()) : -1;
  int rc = 0;
  if (f < 0) {
    fprintf(stderr, "formdemo: the form could not be loaded\n");
    rc = 1;
  } else {
    d2_SetSoundProc(sound);
    draw();
    printf("form %s in slot %d: %d windows\n", name.c_str(), f, d2_Forms[f].window_count);
    char line[256];
    // The pointer position outlives a line: a key or none frame reuses the last move or click. The
    // count n rises only for frames that are run.
    int32_t n = 0, mx = 0, my = 0;
    while (fgets(line, sizeof line, in)) {
      if (line[0] == '#' || line[0] == '\n') continue;
      char cmd[16] = "";
      int32_t a = 0, b = 0;
      int got = sscanf(line, "%15s %d %d", cmd, &a, &b);
      // Input is cleared for each line, so a click or a key lasts one frame and does not leak into
      // the next.
      inp_Frame = {};
      inp_LastKey = 0;
      if (!strcmp(cmd, "move") || !strcmp(cmd, "click")) {
        // A move or click lacking a coordinate is dropped before mx and my change.
        if (got < 3) continue;
        mx = a, my = b;
        inp_Frame.left_pressed = !strcmp(cmd, "click");
      } else if (!strcmp(cmd, "key") && got >= 2) {
        inp_LastKey = a;
      } else if (strcmp(cmd, "none") != 0) {
        // Unknown words end here, and so does a key line without a number; neither counts as a
        // frame.
        continue;
      }
      inp_Frame.x = int16_t(mx), inp_Frame.y = int16_t(my);
      d2_HandleInput();
      printf("frame %d: %s at (%d, %d): click %d form %d hover %d\n", n++, cmd, mx, my, d2_ClickId, d2_ClickForm,
             d2_HoverId);
      draw();
    }
    if (!shot.empty() && !write_shot(shot)) {
      fprintf(stderr, "formdemo: cannot write %s\n", shot.c_str());
      rc = 1;
    }
    d2_CloseForm(f);
  }
  // From here the teardown serves success and failure alike. Memory and error handling, started
  // first, are stopped last.
  fclose(in);
  d2_ResetWidgets();
  d2_ResetForms();
  d2_ResetFields();
  d2_Close();
  dd_Close();
  txt_Reset();
  vfs_exit(0);
  // The folder is removed after vfs_exit has closed the file layer over it; dir is empty if it
  // could not be made.
  if (!dir.empty()) ftree_Remove(dir);
  m_shutdown();
  err_Stop();
  return rc;
}
