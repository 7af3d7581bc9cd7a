/*
 * Sets up and tears down the game state that the screen tests run on, without a visible window.
 * SetUp starts the engine core, commands, actions and location state, then writes a small
 * prototype set to a temporary folder and opens the game data from there, because buildings, rooms
 * and characters are created from it. The player and the stranger come next and the screen fakes
 * last. TearDown undoes this and removes the folder. Tests then add their own instances through
 * Building and Room.
 */
#include "tests/locations/lc_screen_fixture.h"

#include <algorithm>

#include "actions/he.h"
#include "actions/he_types.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "host/system.h"
#include "locations/init_scene.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "scripts/evt_room.h"
#include "tests/fixtures/file_tree.h"
#include "units/net/net.h"

namespace lcs {

void Screens::SetUp() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  // Tests count message boxes from zero, so any left by an earlier test are dropped.
  host_ClearMessageBoxes();
  d3_StartCore();
  m_init(8192);
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  sv_CurrentStadt = 0;
  sv_SelectedGebaeude = nullptr;
  gm_Reset();
  gm_ResetDate();
  he_Init();
  rnd_Seed(1);
  inp_Frame = {};
  std::fill(std::begin(inp_KeyDown), std::end(inp_KeyDown), uint8_t(0));
  lc_ResetLocation();
  lc_ResetSceneOps();
  init_ResetSceneSlots(); // a new game's scene slots
  evt_CurrentRoom = 0;

  dir = ftree_MakeTemp("lc_screen");
  ASSERT_FALSE(dir.empty());
  // The slash is added after the emptiness check, which would otherwise always pass.
  dir += "/";
  set = std::make_unique<fx_ProtoSet>();
  fx_ProtoSet* s = set.get();
  fx_ClearProtos(s);
  for (int room : {kTischlerei, kWerkstatt, kZelle, kDiebesZelle, kHalle, 19}) fx_SetObjekt(s, room, 2, "RAUM");
  fx_SetObjekt(s, kRegal, 6, "REGAL");
  const struct {
    int prototype, klasse;
  } kinds[] = {{kTaverne, 22}, {kKerker, 6}, {kDiebe, 4}, {kHaus, 2},
               {kRathaus, 15}, {kMarkt, 10}, {kAmt, 11}, {kWerk, 21}, {kKontor, 16}};
  for (const auto& k : kinds) fx_SetGebaeude(s, k.prototype, uint8_t(k.klasse), "GEBAEUDE");
  ASSERT_TRUE(fx_WriteProtos(s, dir.c_str()));
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  gm_ClearCharacters();
  const uint16_t mine = gm_CreateCharacter(6, -1, -1, 25, nullptr, 0, 0, 0);
  stranger = gm_CreateCharacter(1, -1, -1, 30, nullptr, 0, 0, 0);
  me = gm_CharacterAt(mine);
  ASSERT_NE(me, nullptr);
  ASSERT_NE(gm_CharacterAt(stranger), nullptr);
  gm_CurrentPlayer = me;

  // The reset comes first, since in the other order it would wipe out the fakes.
  gm_ResetHooks();
  fx_InstallScreenFakes();
}

void Screens::TearDown() {
  gm_ResetHooks();
  lc_ResetSceneOps();
  lc_ResetLocation();
  // Cleared ahead of gm_Reset, so that neither global still points at this test's objects.
  gm_CurrentPlayer = nullptr;
  sv_SelectedGebaeude = nullptr;
  he_FreeAll();
  cm_Close();
  nt_Reset();
  gm_Reset();
  d3_StartCore();
  main_GameMode = 0;
  inp_Frame = {};
  err_Stop();
  ftree_Remove(dir);
}

gm_GebaeudeInst* Screens::Building(int prototype, uint16_t slot) {
  gm_GebaeudeInst* geb = gm_CreateGebaeude(prototype, slot);
  // EXPECT rather than ASSERT, because a gtest ASSERT needs a function returning void; a null is
  // reported and still returned.
  EXPECT_NE(geb, nullptr);
  return geb;
}

gm_ObjektInst* Screens::Room(gm_GebaeudeInst* geb, int prototype) {
  gm_ObjektInst* room = gm_AllocRaum(geb, prototype);
  EXPECT_NE(room, nullptr);
  return room;
}

} // namespace lcs
