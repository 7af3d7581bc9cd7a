// The operations the game runner and its round screens call of modules not built yet, in
// one table: each entry is named as its owner's operation and defaults to it where it exists
// (the event bar, the action-point events, the round supervisors and the town balance of
// the actions module), else to its least body (nothing, none, 0). The game screen's stand-in runs the in-game main view as a plain game
// loop on the frame driver until it closes. Owners point the entries at their operations;
// tests put recorders in; main_ResetRoundOps brings the defaults back.
#pragma once
#include <cstdint>

struct gm_Date;

struct main_RoundOps {
  // locations: the in-game main view, until it closes (at 23:00, the day's end or the game's)
  void (*lc_GameScreen)();
  // locations: the town scene's common set-up, the town view's set-up, the walk set-up and the
  // quadtree rebuild of a new game
  void (*init_SetupStadtScene)();
  void (*init_SetupTownView)();
  void (*init_WalkSetup)();
  void (*init_RebuildQuadtree)();
  // panels: the town map
  void (*ob_LoadStadtplan)();
  // shell: the game screen's fade-in, the selection and panels reset, the hotkeys' defaults,
  // the daylight table of a date, the standard thumbnail
  void (*sv_FadeInGameScreen)();
  void (*sv_ResetPanels)();
  void (*main_DefaultHotkeys)();
  void (*sv_SetDaylightTable)(const gm_Date* date);
  void (*ls_LoadStandardThumbnail)(const char* name);
  // shell/tutorial and shell/missions
  void (*FTStart)();
  void (*FTStop)();
  void (*main_ClearAuftraege)();
  void (*main_GiveAuftrag)(int32_t person_id, int32_t level);
  // scripts: the history texts (switch, open for the town, close, the due ones); the cutscenes'
  // answers reset and the queued cutscenes of human players (1 when one ran)
  void (*hst_SetEnabled)(int32_t on);
  void (*hst_Open)();
  void (*hst_Close)();
  void (*hst_RunDue)();
  void (*cut_ResetAnswers)();
  int32_t (*cut_RunQueuedHuman)();
  // scripts: the bankruptcy cutscene of the local player, on this machine alone
  void (*cut_RunBankruptcy)(uint16_t slot);
  // actions: the event bar, the action-point events, the round supervisors, the town balance
  void (*he_OpenEventBar)();
  void (*he_CloseEventBar)();
  void (*he_ShowEventBar)(uint16_t slot);
  void (*he_HideEventBar)();
  void (*he_AgeAPEvents)();
  // registers an action-point event of that many points with a text and a text argument
  void (*he_AddAPEvent)(uint16_t slot, int32_t points, int32_t text, int32_t arg);
  // the sum of the person's round entries (action points) and of their costs
  int32_t (*he_SumRoundEntries)(uint16_t slot);
  int32_t (*he_SumRoundCosts)(uint16_t slot);
  void (*he_RoundSupervisors)();
  void (*he_TownBalance)();
  // town: offices, crimes, the town's state and its round steps
  void (*amt_ResetAemter)();
  int32_t (*amt_ProcessSitzungen)(); // 1 when the council is due
  void (*amt_UpdateStates)();
  void (*amt_OfficeSalaries)();
  void (*zunft_Chairs)();
  void (*st_ResetCrimes)();
  void (*st_AgeCrimes)();
  void (*stadt_ResetState)();
  void (*stadt_DistrictRoundStep)();
  void (*stadt_DailyStep)();
  void (*stadt_WealthTrends)();
  void (*stadt_RoundTaxes)(int32_t mode);
  void (*stadt_PoorRelief)();
  void (*stadt_Titles)();
  void (*stadt_Census)();
  void (*stadt_CatastropheTrigger)(int32_t difficulty);
  void (*ew_CitizensRoundStep)();
  void (*ew_DrawDayEvents)(uint16_t slot);
  void (*ew_FindWealthiest)();
  void (*stadt_JailCheck)(uint16_t slot);
  // town: the tax of one of a person's two offices (index 0 or 1): the amount, and the office
  // type in *office; 0 when he holds none there
  int32_t (*amt_OfficeTax)(uint16_t slot, int32_t index, int32_t* office);
  // town: a person's debt of one kind (0 to 5): the amount, and its rate in percent in *rate;
  // 0 when he owes none of that kind
  int32_t (*stadt_Debt)(uint16_t slot, int32_t kind, int32_t* rate);
  // town: a person's reputation changes; a bankrupt person of the town loses health
  void (*stadt_ChangeReputation)(uint16_t slot, int32_t change);
  void (*stadt_BankruptHealth)(uint16_t slot);
  // locations: the round's upkeep of a public building the town owns; the stocked goods
  // (objects 232 and 240) of a building
  void (*lc_PublicUpkeep)(int32_t building_id);
  void (*lc_HandleStockedGoods)(int32_t building_id);
  // computer players: their round step
  void (*am_DrawRoundPermits)();
  // figures, at the local day's start: the worker figures of class 29 shown or hidden by
  // whether their employer is handled on this machine (the deciding machine only); every
  // figure standing where its action of the day does not start sent home, and on the deciding
  // machine every person of kind 13 with a figure and no current action given one
  void (*ch_ShowHandledWorkers)();
  void (*ch_SendFiguresHome)(int32_t deciding);
  // the season music to full volume over so many milliseconds
  void (*msx_FadeSeasonMusic)(int32_t ms);
};

extern main_RoundOps main_RoundOp;

void main_ResetRoundOps();
