// The tutorial's chapter choice and its fixed character.
#include <cstring>

#include "display/io_text.h"
#include "gamestate/gm_beruf.h"
#include "platform/inp.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/new_player.h"
#include "shell/menus/tutorial.h"
#include "shell/tutorial/ft.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"

namespace {
constexpr uint8_t kProfession = 51;
constexpr int32_t kArms = 1342;
constexpr int32_t kFirstName = 7354;
constexpr int32_t kFamilyName = 7355;
constexpr char kForm[] = "special\\CHOOSE_MISSION";
constexpr int32_t kWord = 134;
constexpr int32_t kTitle = 7346, kFirstChapter = 7347, kStart = 7352, kCancel = 7353;
constexpr int kButtons = FT_CHAPTERS + 2; // the toggles, start, cancel

// The handle test matters because missing buttons are stored as -1, which must never count as
// clicked.
bool clicked(int32_t handle) { return handle >= 0 && d2_ClickObj && d2_ClickObj->index == handle; }

bool any_on(const int32_t* toggles) {
  for (int i = 0; i < FT_CHAPTERS; ++i)
    if (d2_GetObjValue(toggles[i]) == 1) return true;
  return false;
}
} // namespace

// Returns 1 only when the start button is taken with at least one chapter on. Cancelling or a form
// that fails to load returns 0 and leaves ft_ChapterFlags as they were.
int32_t main_ChooseTutorialChapters() {
  const sv_ScreenId self = sv_ScreenIdOf(main_ChooseTutorialChapters);
  const int32_t form = menu_LoadForm(kForm, "main_ChooseTutorialChapters");
  if (!form) return 0;
  d2_CenterForm(form);
  if (menu_SetWin(form, 1)) io_Text("$Z%s", {io_Id(kTitle)});
  int32_t objects[kButtons];
  for (int32_t& o : objects) o = -1;
  if (menu_SetWin(form, 2)) {
    const int32_t first =
        io_Text("%ia[%s]$N%ia[%s]$N%ia[%s]$N%ia[%s]$N%ia[%s]$N%ia[%s]$N%ia[%s]",
                {io_Id(kFirstChapter), io_Id(kFirstChapter + 1), io_Id(kFirstChapter + 2), io_Id(kFirstChapter + 3),
                 io_Id(kFirstChapter + 4), io_Id(kStart), io_Id(kCancel)});
    // All or nothing: with any other count the positions in the array can't be trusted, so every
    // handle goes back to -1.
    if (menu_WinObjects(form, 2, first, objects, kButtons) != kButtons)
      for (int32_t& o : objects) o = -1;
  }
  int32_t* toggles = objects;
  const int32_t start = objects[FT_CHAPTERS], cancel = objects[FT_CHAPTERS + 1];
  for (int i = 0; i < FT_CHAPTERS; ++i)
    if (d2_Obj* o = d2_GetObj(toggles[i])) {
      o->toggle = 1;
      o->button = 0;
      // The toggles start from the flags of the last confirmed choice.
      d2_SetObjValue(toggles[i], ft_ChapterFlags[i] == 1 ? 1 : 0);
    }
  int32_t result = 0;
  while (MASTER(self, kWord)) {
    // Worked out on every pass, so switching off the last chapter disables the start button again.
    d2_EnableObj(start, any_on(toggles) ? 1 : 0);
    // Tested before the start button, so a cancel arriving in the same pass wins.
    if (menu_RightClick() || inp_LastKey == MENU_KEY_ESCAPE || d2_ClickId == MENU_ID_CANCEL || clicked(cancel)) {
      sv_CloseTopScreens(1);
    } else if (clicked(start) && any_on(toggles)) {
      // The flags are written here, before the form that holds the toggles is closed below.
      for (int i = 0; i < FT_CHAPTERS; ++i) ft_ChapterFlags[i] = d2_GetObjValue(toggles[i]) == 1 ? 1 : 0;
      result = 1;
      sv_CloseTopScreens(1);
    }
  }
  d2_CloseForm(form);
  return result;
}

void main_SetTutorialPlayer(int32_t) {
  main_NewPlayerRecord& p = main_NewPlayer;
  // Has to come first: fields not set below stay zero.
  std::memset(&p, 0, sizeof p);
  p.vater_aussehen = 75;
  p.mutter_aussehen = 24;
  p.alter = 16;
  p.beruf = kProfession;
  p.wappen = kArms;
  p.geschlecht = 0;
  p.glauben = 0;
  io_TextBuffer(p.vorname, sizeof p.vorname, kFirstName);
  io_TextBuffer(p.familienname, sizeof p.familienname, kFamilyName);
  p.auftrag = MAIN_NO_MISSION;
  // Zeroed in case the lookup fills nothing. The copy below takes sizeof p.talente bytes, so that
  // field may not grow beyond these six.
  uint8_t row[6] = {};
  gm_GetColorEntry(kProfession, row);
  std::memcpy(p.talente, row, sizeof p.talente);
  p.figur_modell[0] = 0;
  p.figur_id = MAIN_QUICK_FIGURE_ID;
}
