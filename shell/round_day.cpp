// The round's action points and the start of the local player's day with its report.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "actions/handlers/he_hilfe.h"
#include "actions/handlers/he_mission.h"
#include "actions/he.h"
#include "actions/he_apevent.h"
#include "ai/ai_persons.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_scroll.h"
#include "shell/ingame/sv_sync.h"
#include "shell/master.h"
#include "shell/round.h"
#include "shell/round_ops.h"
#include "shell/settings.h"
#include "town/amt.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_obj.h"
#include "units/net/net.h"

namespace {

// Gives the persons this machine decides for their action points, then leads the local player
// through the opening of his day. The first job books each bonus as an entry with its reason and
// requests one total, and the report later lists such entries for the player. The second job runs
// in fixed steps: black screen, figures and system message, round actions, report, costs, town
// view. The screens it waits on keep the game's main loop turning, so the player is looked up
// again by id after them instead of trusting the old pointer.
constexpr int32_t TOP_GRADE = 6;
constexpr int32_t PROFESSION_GROUPS = 14;
constexpr int32_t ITEM_AP = 347;
constexpr int32_t SLOT_KIND_AP = 3;
constexpr uint8_t KLASSE_BANK = 5;
constexpr int32_t BASE_AP = 4;
constexpr int32_t REPORT_ROWS = 9;
constexpr int32_t FADE_IN_TICKS = 50;
constexpr int32_t FADE_OUT_TICKS = 30;
constexpr uint8_t FADE_FLAGS = 10;
// The player's round actions of the day.
constexpr uint8_t DAY_ACTIONS[] = {102, 112, 104, 124};
constexpr uint8_t HE_MISSION = 76;
constexpr int32_t SEASON_MUSIC_FADE_MS = 2000;

bool network() { return (main_GameMode & MAIN_MODE_NETWORK) != 0; }
// Entry 0 and numbers at or past the count are refused, as is a table that is not loaded. The same
// test guards showing and hiding the report picture, so the two stay paired.
bool has_entry(int32_t entry) { return d2_FileObjs && entry > 0 && entry < d2_FileObjCount; }

bool has_action(uint8_t type, int32_t person_id) {
  // Type and person must both match. The callers ask this before requesting an action, so one
  // already in the list is not requested twice for the same person.
  for (int32_t i = 0; i < he_OrderCount(); ++i) {
    const HE* a = he_OrderAt(i);
    if (a && a->type == type && a->character_id == person_id) return true;
  }
  return false;
}

void run_fade(d2_FadeInfo* fade) {
  while (fade && !(fade->flags & D2_FADE_DONE) && !main_QuitGame) MASTER(0, SV_WORD_MENU);
}

// The day report on the scroll, with the texts the scroll's window 1 takes.
void day_report(gm_Character* p, const eval_Betriebe& list) {
  // When the scroll cannot be opened, only the texts are skipped: the wait, the fade and the
  // closing below still run.
  if (sv_OpenScroll() >= 0 && sv_ScrollWindow(1)) {
    io_Text(MAIN_TXT_REPORT_HEAD, {io_Dat(&gm_CurrentDate)});
    io_Text(MAIN_TXT_DAY_DATE, {io_Dat(&gm_CurrentDate)});
    io_Text(MAIN_TXT_DAY_HEAD);
    io_Text(MAIN_TXT_DAY_MONEY, {io_Int(eval_GetCharGeld(p))});
    // The changes of his action points, each with its reason.
    for (const he_ApEvent& e : he_ApEvents) {
      if (he_ApEventFree(&e) || e.person != int32_t(p->slot)) continue;
      // A day change takes precedence over a round change. With day_change 0 and round_change -2
      // the row reads as a loss of 2.
      const int32_t change = e.day_change ? e.day_change : e.round_change;
      if (change == 0) continue;
      char reason[HE_AP_TEXT + 1];
      std::memcpy(reason, e.text, HE_AP_TEXT); // a saved game's row may lack its zero
      reason[HE_AP_TEXT] = 0;
      // The sign picks the text, so the number is shown without it. The absolute value is taken in
      // 64 bits because INT32_MIN has no positive counterpart in 32, and is then capped at
      // INT32_MAX.
      io_Text(change < 0 ? MAIN_TXT_DAY_AP_LOSS : MAIN_TXT_DAY_AP_GAIN,
              {io_Str(reason), io_Int(int32_t(std::min<int64_t>(std::abs(int64_t(change)), INT32_MAX)))});
    }
    // The rows of his round account, with their texts and values.
    int32_t events = 0;
    const he_GebEvent* table = he_GetGebEvents(&events);
    const int32_t rows = std::min(int32_t(list.n), REPORT_ROWS); // a packed field: by value
    for (int32_t i = 0; i < rows; ++i) {
      const eval_BetriebZeile& z = list.zeilen[i];
      // Text numbers count from 1, so 3 reads table[2] and 0 means no text. A skipped row still
      // uses up one of the nine places.
      if (z.text == 0 || int64_t(z.text) > events) continue;
      char text[HE_GEB_EVENT_TEXT + 1];
      std::memcpy(text, table[z.text - 1].text, HE_GEB_EVENT_TEXT); // a saved game's row may lack its zero
      text[HE_GEB_EVENT_TEXT] = 0;
      io_Text(MAIN_TXT_DAY_ROW, {io_Str(text), io_Int(z.wert)});
    }
    io_Text(MAIN_TXT_DAY_AP, {io_Int(p->aktion[1])});
  }
  main_WaitReport(sv_ScreenIdOf(main_SpielerTag));
  // The fade runs to its end before the scroll is closed. It has to be removed here, after
  // run_fade has finished reading its flags.
  d2_FadeInfo* out = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", FADE_OUT_TICKS, 0);
  run_fade(out);
  if (out) d2_RemoveFade(out);
  sv_CloseScroll();
}

} // namespace

void main_RundenBeginn() {
  const bool conn = nt_Socket >= 0;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind < 1 || c.kind > 8) continue;
    // With a connection open, each machine requests points only for the persons it decides for;
    // otherwise one person would be given them by several machines.
    if (conn && !ai_DecidesFor(&c)) continue; // another machine's head, or a person it handles
    const uint16_t slot = c.slot;
    // Each profession group at the top grade is a separate entry of one point, so three groups at
    // grade 6 bring three points.
    if (c.kind == 5 || c.kind == 6)
      if (const gm_Dynastie* d = gm_GetDynastie(&c))
        for (int32_t g = 0; g < PROFESSION_GROUPS; ++g)
          if (d->beste_berufe[g] == TOP_GRADE) main_RoundOp.he_AddAPEvent(slot, 1, MAIN_TXT_AP_BERUF, MAIN_TXT_BERUF_BASE + g);
    eval_Betriebe list;
    eval_ListBetriebe(slot, &list);
    if (gm_Hook.ob_HasActiveItem(&c, ITEM_AP)) main_RoundOp.he_AddAPEvent(slot, 1, MAIN_TXT_AP_ITEM, 0);
    if (gm_GebaeudeInst* home = gm_GetWohnsitz(&c)) {
      const int32_t points = eval_CalcKapazitaet(home, SLOT_KIND_AP, 1);
      if (points > 0) main_RoundOp.he_AddAPEvent(slot, points, MAIN_TXT_AP_HOME, 0);
    }
    // The buildings are collected before any is evaluated, so the search is finished when the
    // capacity calculation is called.
    gm_GebaeudeInst* run[GM_MAX_GEBAEUDE];
    int32_t n = 0;
    for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OPERATOR, int32_t(slot)); g && n < GM_MAX_GEBAEUDE;
         g = gm_FindNextGebaeude())
      run[n++] = g;
    for (int32_t i = 0; i < n; ++i) {
      const gm_GebaeudeProt* prot = gm_GebProt(run[i]->prototype);
      if (!prot || prot->klasse != KLASSE_BANK) continue;
      const int32_t points = eval_CalcKapazitaet(run[i], SLOT_KIND_AP, 0);
      if (points > 0) main_RoundOp.he_AddAPEvent(slot, points, MAIN_TXT_AP_BANK, 0);
    }
    // The bonuses reach the total only through the sum of the round entries, so they must be
    // registered before this line. With 2 from the list and entries adding up to 3, the request is
    // for 4 + 2 + 3 = 9.
    cm_RequestChangeAP(c.id, BASE_AP + list.wohnt + main_RoundOp.he_SumRoundEntries(slot));
  }
}

void main_SpielerTag() {
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  // The id outlives the pointer: after each wait the person is found again through it, and a null
  // result skips what needs him.
  const int32_t id = p->id;
  // 2. The report starts from black.
  if (!main_ScreenBlack) {
    d2_FadeInfo* black = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 0, D2_FADE_IN);
    run_fade(black);
    if (black) d2_RemoveFade(black);
  }
  main_ScreenBlack = 0;
  if (has_entry(MAIN_REPORT_PICTURE)) d2_ShowPicture(MAIN_REPORT_PICTURE);
  d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", FADE_IN_TICKS, FADE_FLAGS); // removes itself
  if (network()) sv_NetworkSync(SV_WORD_MENU);
  // 4. and 5.
  eval_Betriebe list;
  // Taken before the messages and the round actions go out; the report shows these rows even
  // though it is drawn later.
  eval_ListBetriebe(p->slot, &list);
  main_RoundOp.sv_SetDaylightTable(&gm_CurrentDate);
  main_RoundOp.ew_FindWealthiest();
  uint8_t data[CM_SYSMSG_DATA] = {};
  // A network game sends the number of the following round: in round 5 a single game sends 5 and a
  // network game 6.
  const int32_t round = gm_CurrentDate.round + (network() ? 1 : 0);
  const int32_t seed = rnd_LocalRand(); // every machine takes it from the message
  // The message carries the round in bytes 0 to 3 and the seed in bytes 4 to 7; the rest stays
  // zero.
  std::memcpy(data, &round, 4);
  std::memcpy(data + 4, &seed, 4);
  main_WaitRequest(cm_RequestSysMessage(0, data));
  tb_PauseFunction(main_ClockProc, 1);
  // 6.
  if (!(main_GameMode & MAIN_MODE_TUTORIAL)) {
    for (uint8_t type : DAY_ACTIONS)
      if (!has_action(type, id)) main_RequestRoundAction(type, id);
    if (ls_Settings.hints && !has_action(HE_HINTS, id)) main_RequestRoundAction(HE_HINTS, id);
  }
  amt_NotifyBewerbbar(p); // the offices open to him today
  main_RoundOp.he_HideEventBar();
  // 8. The report, if the player still lives in his slot.
  if ((p = gm_FindCharacter(id))) day_report(p, list);
  // The report waits for the player, so he may be gone by now; then neither costs nor town view
  // follow.
  if (!(p = gm_FindCharacter(id))) return;
  // 9. The round's costs.
  const int32_t costs = main_RoundOp.he_SumRoundCosts(p->slot);
  if (costs > 0) cm_RequestTransferGeldUnchecked(-1, id, sv_CurrentStadt, costs);
  main_RoundOp.ew_DrawDayEvents(p->slot);
  cm_RequestSysMessage(1, nullptr);
  if (network()) sv_NetworkSync(SV_WORD_MENU);
  // 10. and 11.
  main_RoundOp.init_SetupTownView();
  main_RoundOp.sv_FadeInGameScreen();
  if (has_entry(MAIN_REPORT_PICTURE)) d2_HidePicture(MAIN_REPORT_PICTURE);
  // Clears whatever fades are left, so that the new one starts alone over the town view.
  d2_RemoveFades();
  d2_FadeInfo* in = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", FADE_IN_TICKS, D2_FADE_IN);
  run_fade(in);
  if (in) d2_RemoveFade(in);
  // The supervisor of a single mission; the shared mode's comes with the town set-up.
  const bool missions = network() ? ls_Settings.net_mission : ls_Settings.mission;
  if (missions && main_AuftragModus >= 0 && main_AuftragModus < MAIN_AUFTRAG_GEMEINSAM && !has_action(HE_MISSION, id))
    he_RequestMission(id);
  // 12. and 15. The figures of the day.
  const bool deciding = (main_GameMode & MAIN_MODE_DECIDES) != 0;
  if (deciding) main_RoundOp.ch_ShowHandledWorkers();
  main_RoundOp.ch_SendFiguresHome(deciding ? 1 : 0);
  // 16.
  if ((p = gm_FindCharacter(id))) main_RoundOp.stadt_JailCheck(p->slot);
  main_RoundOp.msx_FadeSeasonMusic(SEASON_MUSIC_FADE_MS);
}
