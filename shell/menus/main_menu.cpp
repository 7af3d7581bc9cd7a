// The stand-in main menu: its own screen on the frame driver with the menu word.
#include "shell/menus/main_menu.h"

#include "display/d2_archive.h"
#include "platform/inp.h"
#include "shell/master.h"
#include "shell/start.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

uint8_t main_DisplayOptionsChanged = 0;

namespace {

constexpr uint8_t SCAN_ESCAPE = 1;
constexpr int32_t VERSION_MARGIN = 32; // the version's line above the bottom of the screen

bool has_picture(int32_t entry) {
  return d2_FileObjs && entry > 0 && entry < d2_FileObjCount && d2_FileObjs[entry].kind == D2_KIND_PICTURE;
}

} // namespace

void main_Menue() {
  const sv_ScreenId self = sv_ScreenIdOf(main_Menue);
  if (has_picture(MAIN_MENU_PICTURE)) d2_ShowPicture(MAIN_MENU_PICTURE);
  char version[64];
  main_GetVersionString(version, sizeof version);
  d2_EnsureFont();
  int32_t x = d2_ScreenWidth / 2 - d2_GetTextWidth(version, d2_FontEntry) / 2;
  int32_t text = d2_OpenText(x > 0 ? x : 0, d2_ScreenHeight - VERSION_MARGIN, version);
  while (MASTER(self, SV_WORD_MENU)) {
    if (inp_LastKey == SCAN_ESCAPE) {
      main_QuitProgram = 1;
      sv_CloseTopScreens(1);
    }
  }
  if (text >= 0) d2_DeleteObj(text);
}
