// A speech bubble in a running game on the demo town: a townsman's figure put on a free cell
// of the street the start view shows (no person walks the streets yet), a left click on him
// and his saying drawn over his head. With VOBRA_HUD_SHOT_DIR set, the view before and after
// the click is written there (street.png, bubble.png).
#include <cstdlib>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_math.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_character.h"
#include "shell/ingame/sv_bubbles.h"
#include "shell/ingame/sv_pick.h"
#include "tests/shell/drawn_game.h"
#include "town/ew_figur.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/gfx.h"

namespace {

constexpr int32_t kDrawnFrames = 12;
constexpr int kCarpentry = 41;

struct Walk {
  gm_Character* person = nullptr;
  ch_Character* figure = nullptr;
  int32_t phase = 0, wait = 0, spot = 0, x = -1, y = -1;
  int32_t box[4] = {};
  std::vector<uint16_t> before;
  int32_t misses[3] = {};
  bool hovered = false, bubble = false, changed = false, done = false;
};
Walk* g_walk = nullptr;

// The pixels of the bubble's box on the work surface.
std::vector<uint16_t> box_pixels(const int32_t b[4]) {
  std::vector<uint16_t> out;
  gfx_Surface* s = d2_WorkSurface;
  if (!s || !gfx_LockSurface(s)) return out;
  for (int32_t y = b[1]; y < b[3]; ++y)
    for (int32_t x = b[0]; x < b[2]; ++x)
      if (x >= 0 && y >= 0 && x < s->width && y < s->height)
        out.push_back(reinterpret_cast<const uint16_t*>(s->pixels + intptr_t(y) * s->pitch)[x]);
  gfx_UnlockSurface(s);
  return out;
}

// A townsman without a figure.
gm_Character* townsman() {
  for (gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && p.active && p.kind < 5 && !gm_GetCharFigur(&p)) return &p;
  return nullptr;
}

// Puts the figure on the ground between the camera and the player's workshop, the share k of
// the way from the workshop to the camera (projected onto the ground); false without them.
bool place(ch_Character* f, float k) {
  gm_GebaeudeInst* shop = gm_CurrentPlayer ? roundt::WorkshopOf(gm_CurrentPlayer) : nullptr;
  d3_Object* house = shop ? gm_GetGeb3DObjekt(shop) : nullptr;
  if (!house || !d3_MainCamera) return false;
  d3_Vec3 w, c;
  d3_GetWorldPos(house, &house->pos, &w);
  d3_GetWorldPos(d3_MainCamera, &d3_MainCamera->pos, &c);
  d3_Vec3 at = {w.x + (c.x - w.x) * k, w.y, w.z + (c.z - w.z) * k};
  ch_SetPosition(f, &at, 1);
  ch_SnapToGround(f, 1);
  return true;
}

class BubbleGame : public roundt::DrawnGame {};

TEST_F(BubbleGame, AClickOnATownsmanInTheStreetShowsHisSayingOverHisHead) {
  Walk w;
  g_walk = &w;
  roundt::g_drawn_until = &w.done;
  roundt::g_observer = [] {
    Walk& s = *g_walk;
    ticks_per_frame = roundt::kTicksPerFrame;
    // Where between the workshop and the camera the figure is tried.
    static const float spots[] = {0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.1f, 0.05f};
    constexpr int32_t kSpots = int32_t(sizeof spots / sizeof spots[0]);
    if (s.phase == 0 && !roundt::CameraSettled()) return;
    if (s.phase == 0 && InGameScreen() && gm_CurrentPlayer) {
      if (++s.wait < kDrawnFrames) return;
      s.person = townsman();
      ASSERT_NE(s.person, nullptr);
      s.figure = ew_CreateFigur(s.person, 0, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(s.figure, nullptr);
      s.figure->flags |= SV_FIGURE_SPEAKS;
      s.phase = 1;
      s.wait = 0;
    } else if (s.phase == 1) {
      // Onto the next spot, then the pointer over him once he is drawn there.
      if (s.spot >= kSpots) {
        s.done = true;
      } else if (s.wait == 0) {
        if (!place(s.figure, spots[s.spot])) {
          ++s.misses[0];
          ++s.spot;
          return;
        }
        s.wait = 1;
      } else if (s.wait == 3) {
        int32_t r[4];
        if (!d3_GetObjectScreenRect(ch_GetObject(s.figure), r)) {
          ++s.misses[1];
          ++s.spot, s.wait = 0;
          return;
        }
        s.x = (r[0] + r[2]) / 2, s.y = (r[1] + 2 * r[3]) / 3;
        host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
        s.box[0] = (r[0] + r[2]) / 2 - SV_BUBBLE_W / 2, s.box[1] = r[1] - SV_BUBBLE_RISE;
        s.box[2] = s.box[0] + SV_BUBBLE_W, s.box[3] = s.box[1] + SV_BUBBLE_H;
        ++s.wait;
      } else if (s.wait >= 6) {
        ticks_per_frame = 1; // the bubble lasts 300 ticks: a few frames at the game's pace
        if (sv_PickState.hover.person == s.person) {
          s.hovered = true;
          s.before = box_pixels(s.box);
          roundt::Shot("street.png");
          roundt::Click(s.x, s.y);
          s.phase = 2;
          s.wait = 0;
        } else {
          ++s.misses[2];
          ++s.spot, s.wait = 0; // something stands before him here
        }
      } else {
        ++s.wait;
      }
    } else if (s.phase == 2) {
      ticks_per_frame = 1;
      for (const sv_SpeechBubble& b : sv_Bubbles)
        if (b.figure == s.figure) s.bubble = true;
      if (++s.wait < 4) return;
      s.changed = box_pixels(s.box) != s.before;
      roundt::Shot("bubble.png");
      s.done = true;
    }
    if (s.done) {
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
    }
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg"); // the town with its scene
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]); // his carpentry stands in the start view
  sv_ResetPick();
  main_RunGame(0);
  g_walk = nullptr;
  sv_ResetPick();
  ASSERT_TRUE(w.hovered) << "the townsman was under the pointer at none of the spots (phase " << w.phase
                         << ", spot " << w.spot << ", misses " << w.misses[0] << " " << w.misses[1] << " "
                         << w.misses[2] << ")";
  EXPECT_TRUE(w.bubble) << "the click gave him no bubble";
  EXPECT_TRUE(w.changed) << "nothing was drawn over his head";
}

} // namespace
