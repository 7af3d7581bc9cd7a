// A new game on the demo town: the human head holds the first title right, and using it shows
// its message form with his title until a click closes it; every privilege a head can come
// to hold has its description, and every right its message, in the demo texts.
#include <cstring>
#include <string>
#include <vector>

#include "display/io_text.h"
#include "gamestate/gm_hooks.h"
#include "platform/txt.h"
#include "tests/shell/round_fixture.h"
#include "town/prv.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;

constexpr int kWaitFrames = 40;
constexpr int kRights[] = {1, 5, 9, 10, 11, 12, 13, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 30, 31, 32, 34, 35, 38};

struct Visit {
  int phase = 0;
  int wait = 0;
  uint8_t held = 0, used = 0;
  std::string description, shown, title;
  bool closed = false;
  std::vector<int> without_description; // held, but no text
  std::vector<int> never_held;
  std::vector<std::string> bad_messages;
} g_visit;

std::vector<std::string> g_messages;

bool usable_text(const char* s) { return s && s[0] && !std::strstr(s, IO_PLACEHOLDER); }

// Every row asked of copies of the head in many states: titles, town and corporation offices,
// an illness and a living spouse; the rights used with the message form recorded.
void check_texts(const gm_Character* player) {
  bool ever[PRV_COUNT] = {};
  int32_t partner = -1;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.active && c.kind < 10 && &c != player) partner = c.id;
  std::vector<gm_Character> states;
  for (uint8_t t = 0; t <= 6; ++t) {
    gm_Character c = *player;
    c.titel = t;
    c.zustand = 0x10;
    if (t == 6) c.verwandte[0] = partner;
    states.push_back(c);
  }
  for (uint8_t a = 10; a <= 27; ++a) {
    gm_Character c = *player;
    c.amt = a;
    states.push_back(c);
  }
  for (uint8_t z = 28; z <= 34; ++z) {
    gm_Character c = *player;
    c.amt_extra[2] = z;
    states.push_back(c);
  }
  void (*form)(const char*, const char*, int32_t) = gm_Hook.prv_RunMessageForm;
  gm_Hook.prv_RunMessageForm = [](const char*, const char* text, int32_t) { g_messages.push_back(text); };
  for (gm_Character& c : states) {
    for (int n = 0; n < PRV_COUNT; ++n) {
      PrvEvent e{};
      e.event = PRV_BESCHREIBEN;
      if (!(prv_Dispatch(n, &c, &e) & PRV_GEHALTEN)) continue;
      ever[n] = true;
      if (!usable_text(e.description)) g_visit.without_description.push_back(n);
    }
    for (int n : kRights) {
      PrvEvent e{};
      e.event = PRV_NUTZEN;
      g_messages.clear();
      prv_Dispatch(n, &c, &e);
      for (const std::string& m : g_messages)
        if (!usable_text(m.c_str())) g_visit.bad_messages.push_back(std::to_string(n) + ": " + m);
    }
  }
  gm_Hook.prv_RunMessageForm = form;
  for (int n = 0; n < PRV_COUNT; ++n)
    if (!ever[n]) g_visit.never_held.push_back(n);
}

const d2_Form* message_form() {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::strcmp(f.name, prv_MessageForm(0)) == 0) return &f;
  return nullptr;
}

TEST_F(RoundGame, TheHeadUsesHisTitleRightAndAClickClosesItsMessage) {
  g_visit = {};
  roundt::g_observer = [] {
    Visit& v = g_visit;
    switch (v.phase) {
    case 0: {
      if (!InGameScreen() || !gm_CurrentPlayer || !roundt::CameraSettled()) return;
      check_texts(gm_CurrentPlayer);
      if (const char* t = txt_Texts[272 + gm_CurrentPlayer->titel + (gm_CurrentPlayer->sex ? 7 : 0)]) v.title = t;
      PrvEvent e{};
      e.event = PRV_BESCHREIBEN;
      v.held = prv_Dispatch(1, gm_CurrentPlayer, &e);
      v.description = e.description;
      v.phase = 1;
      PrvEvent use{};
      use.event = PRV_NUTZEN;
      v.used = prv_Dispatch(1, gm_CurrentPlayer, &use); // its frames run in here
      v.closed = InGameScreen();
      v.phase = 3;
      main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
      return;
    }
    case 1: // inside the message's loop
      if (const d2_Form* f = message_form(); f && ++v.wait > 3) {
        const d2_Win* w = d2_GetWin(f->windows[0]);
        if (w && w->text) v.shown = w->text;
        roundt::Click(200, 200);
        v.phase = 2, v.wait = 0;
      } else if (++v.wait > kWaitFrames) {
        ADD_FAILURE() << "the message form did not open";
        sv_CloseTopScreens(1);
        v.phase = 2;
      }
      return;
    case 2: // the click closes it
      if (++v.wait > kWaitFrames) {
        ADD_FAILURE() << "a click did not close the message";
        sv_CloseTopScreens(1);
      }
      return;
    default:
      return;
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  ASSERT_EQ(g_visit.phase, 3);
  EXPECT_EQ(g_visit.held, PRV_GEHALTEN);
  EXPECT_NE(g_visit.description.find("simple town house"), std::string::npos) << g_visit.description;
  EXPECT_EQ(g_visit.used, PRV_GEHALTEN);
  ASSERT_FALSE(g_visit.title.empty());
  EXPECT_NE(g_visit.shown.find(g_visit.title), std::string::npos) << g_visit.shown;
  EXPECT_TRUE(g_visit.closed) << "back in the town view";
  EXPECT_EQ(message_form(), nullptr);
  EXPECT_TRUE(g_visit.without_description.empty()) << ::testing::PrintToString(g_visit.without_description);
  EXPECT_TRUE(g_visit.never_held.empty()) << ::testing::PrintToString(g_visit.never_held);
  EXPECT_TRUE(g_visit.bad_messages.empty()) << ::testing::PrintToString(g_visit.bad_messages);
}

} // namespace
