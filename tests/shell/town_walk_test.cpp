// A worker of the player's workshop walks where the player sends him: a new carpenter's game
// on the demo town, headless, the workshop entered with one click, a worker there picked and
// a point of the room's ground ordered (the work room's panel keeps the pointer's clicks off
// the 3D view, so the pick and the walk order are handed on as the click commands give
// them); his figure leaves its cell and stands on the ordered one a few hundred frames later.
// Sent to the town hall instead, he walks to the room's entry, fades out, is moved into the
// town at the workshop (it has no door dummy), fades in and walks through the town to the
// hall's door. With sound on, his footsteps sound at his figure in the room.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_location.h"
#include "platform/sb.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_view.h"
#include "shell/ingame/sv_workers.h"
#include "shell/sound/snd_scene.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

constexpr int kCarpentry = 41;
constexpr int kTownHall = 38; // the council hall, the town hall beside the square
constexpr int kWalkFrames = 400;

struct Walk {
  gm_GebaeudeInst* workshop = nullptr;
  int32_t x = -1, y = -1, wait = 0, phase = 0; // 0 town, 1 clicked, 2 inside, 3 worker clicked, 4 walking, 5 done
  gm_Character* worker = nullptr;
  ch_Character* fig = nullptr;
  int32_t start[2] = {-1, -1}, target[2] = {-1, -1}, at[2] = {-1, -1};
  int32_t walk_frames = 0, left_at = -1, arrived_at = -1;
  std::string codes; // the figure's queue heads while he walks
  bool selected = false, last_clicked = false, active = false;
  const gm_Character* hovered = nullptr; // under the pointer when the worker was clicked
  std::string hovered_object = "nothing";
};
Walk* g_walk = nullptr;

bool cell_of(const ch_Character* c, int32_t out[2]) {
  const d3sm_SuperMap* g = d3_CurrentUniversePtr ? d3_CurrentUniversePtr->walk_grid : nullptr;
  return g && c && c->object && d3sm_3D2SuperMap(g, &c->object->pos, &out[0], &out[1], nullptr);
}

// A screen point on walkable ground of the room at least four cells from the figure, and the
// cell the click sends him to.
bool ground_point(const Walk& s, int32_t* px, int32_t* py, int32_t target[2]) {
  const d3sm_SuperMap* g = d3_CurrentUniversePtr ? d3_CurrentUniversePtr->walk_grid : nullptr;
  if (!g || !g->cells) return false;
  for (int32_t y = 440; y >= 120; y -= 16)
    for (int32_t x = 120; x <= 520; x += 16) {
      int32_t cx = 0, cz = 0;
      if (!d3_Hook.d3sm_Screen2SuperMap(g, float(x), float(y), &cx, &cz)) continue;
      const uint8_t t = g->cells[cz * g->n + cx].terrain;
      if (t == D3SM_NO_GROUND || t == D3SM_BORDER || t == D3SM_BLOCKED || t == D3SM_INNER) continue;
      if (std::abs(cx - s.start[0]) + std::abs(cz - s.start[1]) < 4) continue;
      sv_WalkTarget(g, cx, cz, &target[0], &target[1]);
      *px = x, *py = y;
      return true;
    }
  return false;
}

void end_game(Walk& s) {
  s.phase = 5;
  main_Runde = MAIN_MAX_ROUNDS - 1; // the day ends the game
}

// Phases 0 to 2: the workshop entered with a click, the worker of the room highest on the
// screen taken (phase 3 then), the pointer on his head; off the screen, any worker of the
// room unless he is to be clicked.
void enter_and_pick(Walk& s, bool in_game, bool click = true) {
  auto end = [&] { end_game(s); };
  // The workshop's place on the screen is taken once the camera rests at the start view.
  if (s.phase == 0 && !s.workshop && !roundt::CameraSettled()) return;
  if (s.phase == 0 && in_game && gm_CurrentPlayer) {
    if (!s.workshop) {
      s.workshop = roundt::WorkshopOf(gm_CurrentPlayer);
      int32_t r[4];
      if (!s.workshop || !d3_GetObjectScreenRect(gm_GetGeb3DObjekt(s.workshop), r)) return end();
      s.x = (r[0] + r[2]) / 2, s.y = (r[1] + r[3]) / 2;
      host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
      return;
    }
    if (++s.wait < 3) return;
    roundt::Click(s.x, s.y);
    s.phase = 1;
    s.wait = 0;
  } else if (s.phase == 1) {
    if (lc_CurrentRaum && !in_game) s.phase = 2, s.wait = 0;
    if (++s.wait > 60) end();
  } else if (s.phase == 2) {
    if (++s.wait < 5) return; // the room's screen runs a few frames
    // The worker of the room highest on the screen, clicked at his head, clear of the
    // panels at the bottom.
    int32_t best = INT32_MAX;
    for (gm_Character* p : sv_RoomCharacters) {
      ch_Character* fig = p ? gm_GetCharFigur(p) : nullptr;
      int32_t r[4], cell[2];
      if (!fig || fig->universe != d3_CurrentUniversePtr || !cell_of(fig, cell)) continue;
      if (!click && !s.worker) s.worker = p, s.fig = fig;
      if (!d3_GetObjectScreenRect(fig->object, r) || r[1] < 0 || r[1] >= best) continue;
      best = r[1];
      s.worker = p, s.fig = fig;
      s.x = (r[0] + r[2]) / 2, s.y = r[1] + (r[3] - r[1]) / 4;
    }
    if (!s.worker) return end();
    host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
    s.phase = 3;
    s.wait = 0;
  }
}

// The picked worker clicked, a point of the room's ground ordered, his walk watched (in
// small steps of the frame's ticks).
void order_walk(Walk& s, bool in_game, int32_t& ticks_per_frame) {
  ticks_per_frame = roundt::kTicksPerFrame;
  auto end = [&] { end_game(s); };
  if (s.phase < 3) {
    enter_and_pick(s, in_game);
  } else if (s.phase == 3) {
    ++s.wait;
    if (s.wait == 3) {
      s.hovered = sv_PickState.hover.person;
      if (sv_PickState.hover.object) s.hovered_object = sv_PickState.hover.object->name;
      sv_SetTestClick(s.fig->object); // the click on him, as the pick hands it on
    }
    if (s.wait == 5) {
      s.selected = sv_PickState.selected_count == 1 && sv_PickState.selected_person == s.worker;
      s.last_clicked = sv_LastClickedFigure == s.fig;
      s.active = s.worker->active;
      cell_of(s.fig, s.start);
      if (!s.selected || !ground_point(s, &s.x, &s.y, s.target)) return end();
      host_InputSetCursorPos(host_WindowMain(), s.x, s.y);
    }
    if (s.wait == 7) {
      // The work room's panel keeps clicks off the 3D view: the ground click goes to the
      // walk order the click commands give.
      ASSERT_TRUE(sv_WalkSelected(s.x, s.y));
      s.phase = 4;
    }
  } else if (s.phase == 4) {
    ticks_per_frame = 6; // the walk in small steps
    ++s.walk_frames;
    cell_of(s.fig, s.at);
    const char head = s.fig->queue ? char(s.fig->queue->code) : '_';
    if (s.codes.empty() || s.codes.back() != head) s.codes += head;
    if (s.left_at < 0 && (s.at[0] != s.start[0] || s.at[1] != s.start[1])) s.left_at = s.walk_frames;
    const bool on_target = std::abs(s.at[0] - s.target[0]) <= 1 && std::abs(s.at[1] - s.target[1]) <= 1;
    if (s.left_at > 0 && on_target && ch_QueueEmpty(s.fig)) {
      s.arrived_at = s.walk_frames;
      end();
    } else if (s.walk_frames > kWalkFrames) {
      end();
    }
  }
}

void run_carpenter_game() {
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  const gm_GebaeudeProt* carpentry = gm_GebProt(kCarpentry);
  ASSERT_NE(carpentry, nullptr);
  main_NewPlayer.beruf = uint8_t(carpentry->berufe[0]);
  main_RunGame(0);
}

TEST_F(RoundGame, APickedWorkerWalksToTheOrderedGroundOfTheRoom) {
  Walk v;
  g_walk = &v;
  roundt::g_observer = [] { order_walk(*g_walk, InGameScreen(), ticks_per_frame); };
  run_carpenter_game();
  g_walk = nullptr;
  ASSERT_NE(v.workshop, nullptr);
  ASSERT_NE(v.worker, nullptr) << "no worker of the room to click";
  ASSERT_TRUE(v.selected) << "under the pointer: " << v.hovered_object
                          << (v.hovered == v.worker ? " (the worker)" : "") << " at " << v.x << "," << v.y << (v.last_clicked ? ", clicked" : "") << (v.active ? ", active" : "");
  ASSERT_GE(v.target[0], 0) << "no ground to click";
  EXPECT_GT(v.left_at, 0) << "the figure never left its cell " << v.start[0] << "," << v.start[1] << ", his actions "
                          << v.codes;
  EXPECT_GT(v.arrived_at, 0) << "the figure stands at " << v.at[0] << "," << v.at[1] << ", the target is "
                             << v.target[0] << "," << v.target[1];
}

// Sent to the town hall with the go-to-building order, the worker leaves the room by its entry
// and crosses the town: walk, fade out, the move into the town, fade in, walk to the hall.
TEST_F(RoundGame, AWorkerSentToTheTownHallWalksOutOfTheRoomAndAcrossTheTown) {
  struct Out {
    gm_GebaeudeInst* hall = nullptr;
    int32_t room_universe = -1, frames = 0, faded_at = -1, moved_at = -1, arrived_at = -1;
    bool half_seen = false; // the figure drawn half see-through while fading out
    d3_Vec3 door{}, end{}, out_at{}, workshop{};
    bool door_known = false;
    int32_t end_building = -2;
    float town_cell = 0.0f;
  };
  static Out out;
  out = Out{};
  Walk v;
  g_walk = &v;
  roundt::g_observer = [] {
    Walk& s = *g_walk;
    ticks_per_frame = roundt::kTicksPerFrame;
    if (s.phase < 3) return enter_and_pick(s, InGameScreen(), false);
    if (s.phase == 3) {
      for (int32_t i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE && !out.hall; ++i)
        if (lpGebaeudeINST[i].prototype == kTownHall) out.hall = &lpGebaeudeINST[i];
      if (!out.hall) return end_game(s);
      out.room_universe = ch_GetUniverse(s.fig);
      sv_ChangePlayerHE(nullptr, nullptr, s.worker->slot, nullptr); // off his workplace action
      ch_StopScript(s.fig);
      cm_RequestChrGotoBuilding(s.worker->id, out.hall->id, -1, nullptr, 1, "walk test");
      s.phase = 4;
      return;
    }
    if (s.phase != 4) return;
    ticks_per_frame = 6;
    ++out.frames;
    const ch_Action* head = s.fig->queue;
    const char code = head ? char(head->code) : '_';
    if (s.codes.empty() || s.codes.back() != code) s.codes += code;
    if (code == '8' && (s.fig->flags & CH_F_FADING) && out.faded_at < 0) out.faded_at = out.frames;
    if (const d3_LOD* lod = code == '8' ? ch_Lod(s.fig) : nullptr)
      if (lod->transparency > 0 && lod->transparency < 255) out.half_seen = true;
    if (out.moved_at < 0 && ch_GetUniverse(s.fig) == 0) {
      out.moved_at = out.frames;
      out.out_at = s.fig->object->pos;
      d3_Object* building = gm_GetGeb3DObjekt(s.workshop);
      if (building) d3_GetWorldPos(building, &building->pos, &out.workshop);
    }
    if (head && code == CH_ACTION_WALK && head->Data[2] == 0 && !out.door_known) {
      out.door = {ch_GetAreaFloat(head, CH_WALK_EXACT), ch_GetAreaFloat(head, CH_WALK_EXACT + 4),
                  ch_GetAreaFloat(head, CH_WALK_EXACT + 8)};
      out.door_known = true;
    }
    const bool arrived = out.moved_at > 0 && ch_QueueEmpty(s.fig);
    if (arrived || out.frames > 4 * kWalkFrames) {
      if (arrived) out.arrived_at = out.frames;
      out.end = s.fig->object->pos;
      out.end_building = ch_GetBuildingId(s.fig);
      if (const d3sm_SuperMap* town = d3_Universes[0].walk_grid) out.town_cell = std::fabs(town->cell_x);
      end_game(s);
    }
  };
  run_carpenter_game();
  g_walk = nullptr;
  ASSERT_NE(v.worker, nullptr) << "no worker of the room";
  ASSERT_NE(out.hall, nullptr) << "no town hall";
  EXPECT_GT(out.room_universe, 0);
  // Walk to the entry, fade out, move, fade in, walk to the hall's door.
  EXPECT_NE(v.codes.find("-83"), std::string::npos) << v.codes;
  EXPECT_NE(v.codes.find("38-"), std::string::npos) << v.codes;
  EXPECT_GT(out.faded_at, 0) << v.codes;
  EXPECT_TRUE(out.half_seen) << "the fade out showed no step between seen and gone";
  EXPECT_GT(out.moved_at, out.faded_at);
  // Out in the town at his workshop (the demo carpentries have no door of their own).
  EXPECT_LT(std::hypot(out.out_at.x - out.workshop.x, out.out_at.z - out.workshop.z), 1.0f)
      << out.out_at.x << "," << out.out_at.z;
  ASSERT_GT(out.arrived_at, 0) << "his actions " << v.codes;
  EXPECT_EQ(out.end_building, CH_ID_NONE);
  ASSERT_TRUE(out.door_known);
  EXPECT_LT(std::hypot(out.end.x - out.door.x, out.end.z - out.door.z), 3.0f * std::max(out.town_cell, 40.0f))
      << "he stands at " << out.end.x << "," << out.end.z << ", the door is at " << out.door.x << "," << out.door.z;
}

struct WalkSoundGame : RoundGame {
  WalkSoundGame() { sound = true; }
  void TearDown() override {
    snd_ResetScene();
    RoundGame::TearDown();
  }
};

// With sound on, the ordered worker's steps sound at his figure as he crosses the room.
TEST_F(WalkSoundGame, TheOrderedWorkersFootstepsSoundInTheRoom) {
  using PlayAt = decltype(d3_Hook.d3snd_PlayAt);
  static PlayAt play = nullptr;
  static int32_t steps = 0, others = 0;
  static bool bank = false;
  play = nullptr, steps = others = 0, bank = false;
  Walk v;
  g_walk = &v;
  roundt::g_observer = [] {
    Walk& s = *g_walk;
    order_walk(s, InGameScreen(), ticks_per_frame);
    if (s.phase != 4 || play) return;
    bank = ch_FootstepBank != nullptr;
    play = d3_Hook.d3snd_PlayAt; // the scene's own, counted on the way
    d3_Hook.d3snd_PlayAt = [](void* voice, d3_Object* obj, int32_t volume, float range) {
      ++(g_walk && g_walk->fig && obj == g_walk->fig->object ? steps : others);
      play(voice, obj, volume, range);
    };
  };
  sb_SetPath(VOBRA_GAMEDATA_BASE "sfx/");
  run_carpenter_game();
  if (play) d3_Hook.d3snd_PlayAt = play;
  g_walk = nullptr;
  ASSERT_NE(play, nullptr) << "the walk was never ordered";
  EXPECT_TRUE(bank) << "no footstep bank";
  EXPECT_GT(v.left_at, 0) << v.codes;
  // A step at four frames of every 26-frame loop of the walk.
  EXPECT_GE(steps, 2) << "footsteps at him: " << steps << ", elsewhere: " << others;
}

} // namespace
