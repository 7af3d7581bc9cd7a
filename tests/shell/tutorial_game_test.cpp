// The tutorial's second chapter played in a tutorial game of the tutorial's town: Return on
// the guide window for every text, and for the steps what their texts ask: a market stall
// clicked and its panel closed by a right click; the council hall, the farmstead, the residence
// and the smithy entered as a double click in the town enters them (the tutorial's gate, then
// the visit); the office room taken as the ground plan's click takes it; rooms and the
// farmstead left by right clicks. Every step of the chapter passes its end of success, the
// gates refuse what a step forbids, the main outro follows and the game ends by itself.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_markt.h"
#include "locations/lc_screen.h"
#include "shell/ingame/sv_pick.h"
#include "shell/menus/tutorial.h"
#include "shell/tutorial/ft.h"
#include "tests/fixtures/file_tree.h"
#include "tests/shell/drawn_game.h"

namespace {

using roundt::DrawnGame;

constexpr int kWait = 8; // frames between two tries of a click

struct Play {
  std::vector<std::string> log;
  int gates_refused = 0; // the entries each step's filter refuses, found refused
  std::string done_tag; // the step whose action was taken
  int wait = 0;
  int phase = 0;
} g_p;

void (*g_log_before)(const char*) = nullptr;
void record(const char* line) {
  g_p.log.emplace_back(line);
  if (g_log_before) g_log_before(line);
}

void right_click() {
  host_InputSetCursorPos(host_WindowMain(), 150, 400);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}
// A click on a 3D object of the view, as the pointer's pick finds it.
void click(d3_Object* obj) {
  if (!obj) return;
  sv_SetTestClick(obj);
  roundt::Click(150, 400); // in the view, beside the guide window's place in the middle
}

gm_GebaeudeInst* first_of(int klasse, bool own) {
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->prototype && gm_GebKlasse(g) == klasse && (!own || (gm_CurrentPlayer && g->betreiber == gm_CurrentPlayer->slot))) return g;
  }
  return nullptr;
}

// A double click on a building of the town view, as the game screen takes it: the tutorial's
// gate for its entry (27 a public building, 25 a private one at its room word), then the visit,
// whose frames run in here.
void enter(gm_GebaeudeInst* geb) {
  if (!geb) return;
  if (gm_IsOeffentlich(geb)) {
    if (gm_Hook.FTIsActionAllowed(LC_FT_ENTER_PUBLIC, geb, 0, 0) == 1) lc_EnterOeffentlich(geb);
  } else if (gm_Hook.FTIsActionAllowed(LC_FT_ENTER_PRIVATE, geb, 0, geb->eingang) == 1) {
    lc_EnterGebaeude(geb, geb->eingang);
  }
}

// Out of every building, back in the town view.
bool outside() {
  if (!lc_OpenBuilding()) return true;
  right_click();
  return false;
}

// What the step's text asks, once the guide window is closed.
void act(const char* tag) {
  gm_GebaeudeInst* hall = first_of(15, false);
  if (!std::strcmp(tag, "c2sA")) {
    // The stall of the carpenters and smiths on the square; its panel closed by a right click.
    if (!lc_CurrentRaum) click(lc_Contact({lc_Marktstaende[0].name, lc_Marktstaende[0].text, LC_HOVER_MARKT}));
    else right_click();
  } else if (!std::strcmp(tag, "c2sB")) {
    // Only the council hall at its hall: neither its office room nor the residence.
    gm_GebaeudeInst* home = gm_GetWohnsitz(gm_CurrentPlayer);
    if (!lc_OpenBuilding() && gm_Hook.FTIsActionAllowed(25, hall, 0, 272) == 0 &&
        gm_Hook.FTIsActionAllowed(25, home, 0, home ? home->eingang : 0) == 0)
      g_p.gates_refused |= 1;
    if (lc_CurGebaeude != hall && outside()) enter(hall); // the council hall, entered at its hall
  } else if (!std::strcmp(tag, "c2sC")) {
    if (gm_Hook.FTIsActionAllowed(25, hall, 0, 270) == 0) g_p.gates_refused |= 2; // the hall again: no
    // In the hall: the ground plan's click on the office room asks the entry's gate first.
    if (lc_CurGebaeude == hall && lc_CurrentRaum && lc_CurrentRaum->prototype == 270 &&
        gm_Hook.FTIsActionAllowed(25, hall, 0, 272) == 1)
      lc_ChangeRoom(-1, 272);
  } else if (!std::strcmp(tag, "c2sD")) {
    if (lc_CurrentRaum && lc_CurrentRaum->prototype == 272) right_click(); // out of the office room
  } else if (!std::strcmp(tag, "c2sE")) {
    if (lc_CurOeffentlich) right_click(); // the farmstead left again
    else if (outside()) enter(first_of(13, false));
  } else if (!std::strcmp(tag, "c2sF")) {
    gm_GebaeudeInst* home = gm_GetWohnsitz(gm_CurrentPlayer);
    if (lc_CurGebaeude == home) right_click(); // the study left
    else if (outside()) enter(home);
  } else if (!std::strcmp(tag, "c2sG")) {
    gm_GebaeudeInst* smithy = first_of(18, true);
    if (lc_CurGebaeude != smithy && outside()) enter(smithy); // his own smithy
  }
}

void watch() {
  if (ft_View.log != record) g_log_before = ft_View.log, ft_View.log = record;
  if (!ft_State.running || !ft_State.step) return;
  if (g_p.wait > 0) {
    --g_p.wait;
    return;
  }
  g_p.wait = kWait;
  const uint8_t s = ft_State.exec;

  if (s == FT_VIEWING || s == FT_REVIEWING) {
    host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
    return;
  }
  if (s == FT_IDLE || s == FT_BEGIN_SUCCESS || s == FT_PARTIAL_SUCCESS) act(ft_State.step->tag);
}

// Drawn: the guide window lives in the drawn event bar.
class TutorialGame : public DrawnGame {
 protected:
  void SetUp() override {
    DrawnGame::SetUp();
    if (HasFatalFailure()) return;
    g_p = {};
    ft_InstallHooks(); // the round loop's tutorial calls, which the fixture set back
    ticks_per_frame = 10; // as the program runs headless: the guide window's event stays
    snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Tutorial");
    main_GameMode = MAIN_MODE_TUTORIAL | MAIN_MODE_DECIDES | MAIN_MODE_NEW;
    sv_HumanPlayers = 1;
    std::fill(std::begin(ft_ChapterFlags), std::end(ft_ChapterFlags), 0);
    main_SetTutorialPlayer(0);
  }
  void TearDown() override {
    if (ft_View.log == record) ft_View.log = g_log_before;
    std::fill(std::begin(ft_ChapterFlags), std::end(ft_ChapterFlags), 0);
    FTStop();
    DrawnGame::TearDown();
  }
  static bool Logged(const std::string& line) {
    return std::find(g_p.log.begin(), g_p.log.end(), line) != g_p.log.end();
  }
};

TEST_F(TutorialGame, TheSecondChapterPlaysThroughToTheMainOutro) {
  ft_ChapterFlags[1] = 1;
  roundt::g_observer = watch;
  main_RunGame(0);
  std::string all;
  for (const std::string& l : g_p.log) all += l + "\n";
  for (const char* tag : {"INTR", "ntr2", "c2sA", "c2sB", "c2sC", "c2sD", "c2sE", "c2sF", "c2sG", "utr2", "OUTR"})
    EXPECT_TRUE(Logged(std::string("FT '") + tag + "' FTEndSuccsess")) << tag << "\n" << all;
  EXPECT_TRUE(Logged("FT '----' FTDisabled")) << all; // the game's end stopped the tutorial
  EXPECT_EQ(g_p.gates_refused, 3);
  EXPECT_FALSE(ft_State.running);
  if (HasFailure()) {
    const std::string err = ftree_ReadFile(dir + "/_error.log");
    fprintf(stderr, "%s\n", err.substr(err.size() > 6000 ? err.size() - 6000 : 0).c_str());
  }
}

} // namespace
