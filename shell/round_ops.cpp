// The round loop's operations: their owners where built, else least bodies.
#include "shell/round_ops.h"

#include "actions/he_apevent.h"
#include "actions/he_event.h"
#include "actions/he_start.h"
#include "ai/am_plan.h"
#include "display/io_text.h"
#include "gamestate/gm_auftrag.h"
#include "locations/lc.h"
#include "locations/lc_screen.h"
#include "panels/ob_karte.h"
#include "platform/tb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "scripts/cut.h"
#include "scripts/hst.h"
#include "shell/game_run.h"
#include "shell/hotkeys.h"
#include "shell/ingame/sv_hud.h"
#include "shell/master.h"
#include "shell/menus/ls_menus.h"
#include "shell/sound/snd_music.h"
#include "town/amt.h"
#include "town/ew.h"
#include "town/gs.h"
#include "town/stadt.h"
#include "town/stadt_abrechnung.h"
#include "town/zufall.h"
#include "actions/handlers/he_town.h"

namespace {

void none() {}
void none_i(int32_t) {}
void none_s(uint16_t) {}
void none_si(uint16_t, int32_t) {}
void none_date(const gm_Date*) {}
void give_auftrag(int32_t person_id, int32_t level) { main_GiveAuftrag(person_id, level); }
// The corporation chairs are left alone while their seats lie vacant (a type-128 action).
void zunft_chairs() {
  if (!he_ZunftSitzeBrach()) amt_UpdateZunftAemter();
}

// The event bar and the action-point events of the actions module.
void show_bar(uint16_t slot) { he_ShowEventBar(slot); }
void hide_bar() { he_ShowEventBar(HE_BAR_HIDE); }
void age_events() {
  he_AgeRoundEntries();
  he_AgeBuildingEvents();
}
// A round-start bonus: its text names the profession (a text id) or the points; it expires
// at the ageing of this round.
void add_event(uint16_t slot, int32_t points, int32_t text, int32_t arg) {
  char buffer[HE_AP_TEXT];
  io_TextBuffer(buffer, int32_t(sizeof buffer), text, {arg > 0 ? io_Id(arg) : io_Int(points)});
  if (he_ApEvent* e = he_RegisterApEvent(slot, buffer, points, 0)) --e->age;
}
// The census of the deciding machine; its request is not waited for.
void send_census() { stadt_SendZensus(); }
// The town's accounts: the richest person cached for the day; an office's salary unpaid; the
// tax of one kind on the person's receipt of this round.
void find_wealthiest() { stadt_GetReichster(nullptr, nullptr); }
int32_t office_tax(uint16_t slot, int32_t index, int32_t* office) {
  stadt_AmtsGehalt g;
  if (!stadt_CalcAmtsGehalt(slot, 0, &g)) return 0;
  if (office) *office = index == 0 ? g.amt : g.zunftAmt;
  return index == 0 ? g.gehaltAmt : index == 1 ? g.gehaltZunft : 0;
}
int32_t tax_debt(uint16_t slot, int32_t kind, int32_t* rate) {
  stadt_SteuerBeleg b;
  if (kind <= 0 || !stadt_CalcSteuern(slot, &b, 0)) return 0;
  for (int i = 0; i < STADT_BELEG_POSTEN; ++i)
    if (b.art[i] == kind) {
      if (rate) *rate = b.satz[i];
      return b.betrag[i];
    }
  return 0;
}
// The season music back to full volume.
void season_music_up(int32_t ms) { snd_FadeMusic(1.0f, ms); }
int32_t round_entries(uint16_t slot) { return he_SumRoundEntriesA(slot); }
int32_t round_costs(uint16_t slot) { return he_SumRoundEntriesB(slot); }
void town_balance() { he_RoundTownBalance(); }
// What needs no live session is resolved here; 1 when the council session cutscene is due.
int32_t council_business() { return amt_ProcessSitzungen(); }

// The game screen's panels at a new game's start: the display shown, the money display on
// the player's own money.
void reset_panels() {
  sv_Hud.money_source = 0;
  sv_ShowGamePanels(1);
}

// The in-game main view: the game screen of the locations, under its identity; the clock
// procedure, which the game screen resumes, pauses again when it closes.
void game_screen() {
  sv_GameScreen = sv_ScreenIdOf(lc_GameScreen);
  lc_GameScreen();
  tb_PauseFunction(main_ClockProc, 1);
  sv_DeleteHudObjects(); // the next day's fade-in builds the display again
  sv_GameScreen = 0;
}

constexpr main_RoundOps defaults = {
    .lc_GameScreen = game_screen,
    .init_SetupStadtScene = none,
    .init_SetupTownView = none,
    .init_WalkSetup = none,
    .init_RebuildQuadtree = init_RebuildQuadtree,
    .ob_LoadStadtplan = [] { ob_LoadStadtKarte(); }, // a missing picture leaves the fallback size
    .sv_FadeInGameScreen = sv_FadeInGameScreen,
    .sv_ResetPanels = reset_panels,
    .main_DefaultHotkeys = main_DefaultHotkeys,
    .sv_SetDaylightTable = none_date,
    .ls_LoadStandardThumbnail = ls_LoadStandardThumbnail,
    .FTStart = none,
    .FTStop = none,
    .main_ClearAuftraege = main_ClearAuftraege,
    .main_GiveAuftrag = give_auftrag,
    .hst_SetEnabled = hst_SetHistorieEnabled,
    .hst_Open = hst_OpenHistorie,
    .hst_Close = hst_CloseHistorie,
    .hst_RunDue = hst_RunDueTexts,
    .cut_ResetAnswers = [] { cut_ResetAnswers(nullptr); },
    .cut_RunQueuedHuman = [] { return cut_RunQueued(gm_CurrentPlayer ? gm_CurrentPlayer->slot : GM_SLOT_NONE); },
    .cut_RunBankruptcy = cut_RunBankruptcy,
    .he_OpenEventBar = he_OpenEventBar,
    .he_CloseEventBar = he_CloseEventBar,
    .he_ShowEventBar = show_bar,
    .he_HideEventBar = hide_bar,
    .he_AgeAPEvents = age_events,
    .he_AddAPEvent = add_event,
    .he_SumRoundEntries = round_entries,
    .he_SumRoundCosts = round_costs,
    .he_RoundSupervisors = he_RoundSupervisors,
    .he_TownBalance = town_balance,
    .amt_ResetAemter = amt_InitAemter,
    .amt_ProcessSitzungen = council_business,
    .amt_UpdateStates = amt_UpdateAemterStatus,
    .amt_OfficeSalaries = stadt_ZahleGehaelter,
    .zunft_Chairs = zunft_chairs,
    .st_ResetCrimes = gs_ResetStraftaten,
    .st_AgeCrimes = gs_SendStraftatenAlterung,
    .stadt_ResetState = stadt_InitStadt,
    .stadt_DistrictRoundStep = stadt_CalcBezirkWerte,
    .stadt_DailyStep = stadt_ShiftStatistik,
    .stadt_WealthTrends = stadt_UpdateVermoegensTrend,
    .stadt_RoundTaxes = stadt_RundenAbrechnung,
    .stadt_PoorRelief = stadt_Wohnabgabe,
    .stadt_Titles = gs_UpdateAlleTitel,
    .stadt_Census = send_census,
    .stadt_CatastropheTrigger = stadt_KatastrophenStep,
    .ew_CitizensRoundStep = ew_RundeBuerger,
    .ew_DrawDayEvents = zufall_DrawDayEvents,
    .ew_FindWealthiest = find_wealthiest,
    .stadt_JailCheck = none_s,
    .amt_OfficeTax = office_tax,
    .stadt_Debt = tax_debt,
    .stadt_ChangeReputation = none_si,
    .stadt_BankruptHealth = none_s,
    .lc_PublicUpkeep = none_i,
    .lc_HandleStockedGoods = none_i,
    .am_DrawRoundPermits = am_DrawRoundPermits,
    .ch_ShowHandledWorkers = none,
    .ch_SendFiguresHome = none_i,
    .msx_FadeSeasonMusic = season_music_up,
};

} // namespace

main_RoundOps main_RoundOp = defaults;

void main_ResetRoundOps() { main_RoundOp = defaults; }
