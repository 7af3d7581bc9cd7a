// The benchmarks' start of a new game in the demo town: a clean model, the command layer, the
// actions, and the town set up from its scene made in memory (init_SetupStadt).
#pragma once

#include "actions/he_types.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_init.h"
#include "tools/towncheck/town_scene.h"
#include "town/town_services.h"
#include "units/net/net.h"

inline bool bench_SetUpDemoTown() {
  he_FreeAll();
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  cm_SeedLocalStream(1);
  gm_ClearCharacters();
  gm_ResetMarkt();
  gm_ClearGebaeude();
  gm_ClearObjekte();
  d3_StartCore();
  he_Init();
  stadt_BauplatzCount = 0;
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  init_SetStadtSceneLoader(tc_LoadTownScene);
  return init_SetupStadt("Augsburg") == 0;
}
