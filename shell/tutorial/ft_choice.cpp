// The tutorial's chapter choice and its fixed character.
#include <cstring>

#include "display/io_text.h"
#include "gamestate/gm_beruf.h"
#include "shell/menus/new_player.h"
#include "shell/menus/tutorial.h"

namespace {
constexpr uint8_t kProfession = 51;
constexpr int32_t kArms = 1342;
constexpr int32_t kFirstName = 7354;
constexpr int32_t kFamilyName = 7355;
} // namespace

// The choice screen is not built yet: it answers as cancelled and the chapter flags stay.
int32_t main_ChooseTutorialChapters() { return 0; }

void main_SetTutorialPlayer(int32_t) {
  main_NewPlayerRecord& p = main_NewPlayer;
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
  uint8_t row[6] = {};
  gm_GetColorEntry(kProfession, row);
  std::memcpy(p.talente, row, sizeof p.talente);
  p.figur_modell[0] = 0;
  p.figur_id = MAIN_QUICK_FIGURE_ID;
}
