// Executors of the system commands and the state they keep. Values read from a command are
// checked against the tables and buffers they index or fill; a refused command leaves its
// slot at 2 and changes nothing.
#include "gamestate/commands/cm_ex_system.h"

#include <cstdio>
#include <cstring>

#include "actions/he_tick.h"
#include "ai/ai_tick.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_commands.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "scripts/evt_commands.h"
#include "town/town_commands.h"

uint8_t cm_NetGameFlags = 0;
uint8_t cm_MasterAssigned = 0;
uint8_t cm_NetGameOptions = 0;
int32_t cm_NetGameValue = 0;
int32_t cm_NetSaveChecks[CM_NETSAVE_PAIRS][2];
int32_t cm_PendingCutSyncs = 0;
uint8_t cm_SaveRequestPending = 0;
int32_t cm_SaveRequestKind = 0;
char cm_SaveRequestFile[CM_SAVE_FILE_SIZE];
char cm_SaveRequestName[CM_SAVE_DESC_SIZE];
gm_Date cm_ClockTarget;
std::mutex cm_ClockTargetLock;
uint8_t cm_UpdateActions = 1;
uint8_t cm_UpdateTown = 1;
uint8_t cm_UpdateAI = 1;
// Divisor 0 stops the game clock; higher speeds advance it on fewer timer events.
const uint32_t cm_SpeedDivisors[CM_GAME_SPEEDS] = {0, 4, 3, 2, 1};
const char* const cm_SpeedTexts[CM_GAME_SPEEDS] = {"Pause", "Speed 1", "Speed 2", "Speed 3", "Speed 4"};
uint32_t cm_TickDivisor = 3;
uint8_t* cm_TransferBuffer = nullptr;
uint32_t cm_TransferSize = 0;
uint32_t cm_TransferFill = 0;
char cm_ChatBuffer[CM_CHAT_SIZE];
uint32_t cm_ChatTime = 0;

namespace {

constexpr int D = CM_PAYLOAD + 1; // record offset of the system message's data

int32_t data_word(const cm_Command* cmd, int word) { return cm_Get32(cmd, D + 4 * word); }

gm_Date get_date(const cm_Command* cmd, int offset) {
  gm_Date d;
  d.round = cm_Get32(cmd, offset);
  d.hour = cm_Get16(cmd, offset + 4);
  d.minute = cm_Get32(cmd, offset + 6);
  d.second = cm_Get32(cmd, offset + 10);
  return d;
}

// The clock procedure of the time base reads the clock on the timer thread: it is paused
// while the clock is written, so it never sees half a date.
void set_clock(const gm_Date& date) {
  bool paused_here = !tb_IsFunctionPaused(gm_Hook.main_ClockProc) && tb_PauseFunction(gm_Hook.main_ClockProc, 1);
  gm_CurrentDate = date;
  if (paused_here) tb_PauseFunction(gm_Hook.main_ClockProc, 0);
}

void free_net_saves() {
  for (auto& pair : cm_NetSaveChecks) pair[0] = pair[1] = -1;
}

int count_codes(const char* text) {
  int n = 0;
  for (const char* p = text; p[0] && p[1]; ++p)
    if (p[0] == '$' && p[1] == 'A') ++n;
  return n;
}

// Sub-types that end at state 2 return false.
bool sys_message(cm_Command* cmd) {
  switch (cm_Get8(cmd, CM_PAYLOAD)) {
    case 0: {
      gm_Date day = {};
      day.round = data_word(cmd, 0);
      rnd_Seed(uint32_t(data_word(cmd, 1)));
      gm_Hook.sv_PlanDayWeather(&day, 1);
      return true;
    }
    case 2:
      cm_MasterAssigned = 1;
      if (data_word(cmd, 0) != 0)
        cm_NetGameFlags = uint8_t((cm_NetGameFlags & ~CM_NET_NOT_MASTER) | CM_NET_MASTER);
      else
        cm_NetGameFlags = uint8_t((cm_NetGameFlags & ~CM_NET_MASTER) | CM_NET_NOT_MASTER);
      return true;
    case 3: {
      gm_Date date = get_date(cmd, D);
      if (!gm_IsGameDate(&date)) return false;
      cm_SetClockTarget(date);
      set_clock(date);
      return true;
    }
    case 4:
      if (gm_GebaeudeInst* geb = gm_FindGebaeude(data_word(cmd, 0))) {
        gm_ObjektInst* obj = gm_FindObjekt(data_word(cmd, 1));
        bool inside = obj && gm_FindObjektGebaeude(obj) == geb;
        init_SetupInterior(geb, inside ? obj->prototype : GM_ENTRANCE_HALL);
      }
      return true;
    case 5:
      rnd_Seed(uint32_t(data_word(cmd, 0)));
      hst_RoundCounter = 0;
      return true;
    case 6:
      cm_NetGameOptions = cm_Get8(cmd, D);
      return true;
    case 7:
      cm_NetGameValue = data_word(cmd, 0);
      return true;
    case 8:
      if (main_AuftragPending != -1 || !gm_FindCharacter(data_word(cmd, 0))) return false;
      main_AuftragPending = data_word(cmd, 0);
      return true;
    case 9: {
      // Negative modes all mean none; 6 to 127 name no level.
      const int8_t mode = int8_t(cm_Get8(cmd, D));
      if (mode > MAIN_AUFTRAG_GEMEINSAM) return false;
      main_AuftragModus = mode;
      main_AuftragSeed = uint32_t(data_word(cmd, 1));
      return true;
    }
    case 10:
      if (main_AuftragPending == -1 || data_word(cmd, 0) != main_AuftragPending) return false;
      main_AuftragPending = -1;
      if (data_word(cmd, 4) == 1) main_QuitGame = 1;
      if (main_AuftragModus == MAIN_AUFTRAG_GEMEINSAM && gm_CurrentPlayer)
        main_SetSharedAuftrag(gm_CurrentPlayer->id, cm_Get8(cmd, D + 32));
      return true;
    case 12: {
      int32_t before = d3_CurrentUniverse;
      d3_Hook.d3_SetUniverse(0, false);
      d3sm_Build(d3sm_TownGrid, d3_TownFloor);
      d3_Hook.d3_SetUniverse(before, false);
      ch_SceneChanged = 0;
      return true;
    }
    case 13:
      gm_Hook.sv_ApplyOwnerColoursAll(data_word(cmd, 0));
      return true;
    case 15: {
      // The description is bounded here; the file name comes from the kind alone, never
      // from the sender's text.
      cm_SaveRequestKind = data_word(cmd, 0);
      memset(cm_SaveRequestName, 0, sizeof cm_SaveRequestName);
      for (int i = 0; i < CM_SAVE_DESC_SIZE - 1; ++i) {
        char c = char(cm_Get8(cmd, D + 4 + i));
        if (!c) break;
        cm_SaveRequestName[i] = c;
      }
      if (cm_SaveRequestKind == CM_SAVE_QUICK)
        snprintf(cm_SaveRequestFile, sizeof cm_SaveRequestFile, "QUICKSAVE");
      else if (cm_SaveRequestKind == CM_SAVE_AUTO)
        snprintf(cm_SaveRequestFile, sizeof cm_SaveRequestFile, "AUTOSAVE");
      else
        snprintf(cm_SaveRequestFile, sizeof cm_SaveRequestFile, "VOBRA_SAVEGAME_%i", int(cm_SaveRequestKind));
      cm_SaveRequestPending = 1;
      // The answers are emptied here, not when the save runs: a faster machine's answer can
      // come in before this machine's frame driver reaches the pending save.
      free_net_saves();
      return true;
    }
    case 16:
      for (auto& pair : cm_NetSaveChecks)
        if (pair[0] == -1) {
          pair[0] = data_word(cmd, 0);
          pair[1] = data_word(cmd, 1);
          break;
        }
      return true;
    case 17:
      if (gm_CurrentPlayer) {
        int32_t cut = data_word(cmd, 0);
        if (cut == -1 || cut_GetCharacterCutscene(gm_CurrentPlayer) != cut) ++cm_PendingCutSyncs;
      }
      return true;
    case 18: {
      // A peer's word below 0 would index before the tables.
      int32_t speed = data_word(cmd, 0);
      speed = speed < 0 ? 0 : speed > CM_GAME_SPEED_MAX ? CM_GAME_SPEED_MAX : speed;
      cm_GameSpeed = uint8_t(speed);
      cm_TickDivisor = cm_SpeedDivisors[speed];
      gm_Hook.sv_SetStatusLine(cm_SpeedTexts[speed]);
      gm_Hook.ls_ApplyGameSpeed();
      return true;
    }
    case 19:
      cm_PlayerId = data_word(cmd, 0);
      return true;
    default: // 1, 11, 14 and everything above 19: nothing
      return true;
  }
}

} // namespace

void cm_ClearSaveRequest() {
  cm_SaveRequestPending = 0;
  cm_SaveRequestKind = 0;
  memset(cm_SaveRequestFile, 0, sizeof cm_SaveRequestFile);
  memset(cm_SaveRequestName, 0, sizeof cm_SaveRequestName);
}

void cm_FreeTransferBuffer() {
  if (cm_TransferBuffer) m_free_debug(cm_TransferBuffer);
  cm_TransferBuffer = nullptr;
  cm_TransferSize = cm_TransferFill = 0;
}

void cm_ResetSys() {
  cm_NetGameFlags = 0;
  cm_MasterAssigned = 0;
  cm_NetGameOptions = 0;
  cm_NetGameValue = 0;
  free_net_saves();
  main_AuftragPending = -1;
  cm_PendingCutSyncs = 0;
  cm_ClearSaveRequest();
  cm_SetClockTarget({});
  cm_UpdateActions = cm_UpdateTown = cm_UpdateAI = 1;
  cm_TickDivisor = cm_SpeedDivisors[2];
  cm_FreeTransferBuffer();
  memset(cm_ChatBuffer, 0, sizeof cm_ChatBuffer);
  cm_ChatTime = 0;
}

int32_t cm_ExSetNetGameFlags(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_NetGameFlags = uint8_t(cm_NetGameFlags | cm_Get8(cmd, CM_PAYLOAD));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExLoadBuf(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t size = cm_Get32(cmd, CM_PAYLOAD);
  if (size <= 0 || size % CM_TRANSFER_BLOCK != 0 || uint32_t(size) > CM_TRANSFER_MAX) return 0;
  cm_FreeTransferBuffer();
  cm_TransferBuffer = static_cast<uint8_t*>(m_alloc_debug(uint32_t(size), "cm_LoadBuf"));
  if (!cm_TransferBuffer) return 0;
  cm_TransferSize = uint32_t(size);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExLoadBlock(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cm_TransferBuffer || cm_TransferFill + CM_TRANSFER_BLOCK > cm_TransferSize) return 0;
  memcpy(cm_TransferBuffer + cm_TransferFill, cmd->payload, CM_TRANSFER_BLOCK);
  cm_TransferFill += CM_TRANSFER_BLOCK;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExClockTick(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_Date date = get_date(cmd, CM_PAYLOAD);
  // A date no game reaches is refused: the town's timers count the minutes in between.
  if (!gm_IsGameDate(&date)) return 0;
  // The clock never runs backwards.
  if (gm_CompareDate(&date, &gm_CurrentDate) <= 0) {
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
    return 0;
  }
  set_clock(date);
  if (cm_UpdateActions) he_RunScheduled();
  if (cm_UpdateTown) {
    stadt_UpdateEinwohner();
    stadt_SumKlassenWerte();
    if (gm_CurrentDate.minute % 6 == 0) ew_UpdateVitalitaet();
  }
  if (cm_UpdateAI) ai_UpdateDesires();
  memset(ai_TickArea, 0, sizeof ai_TickArea);
  ai_AiTransportRequests = 0; // the trips the masters request in this tick
  if (cm_UpdateAI) {
    ai_TickCounter = 0;
    for (gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE) ai_EvaluateMeister(&c);
    ai_RunNpcSlice();
  }
  gm_Hook.ob_ItemsAblauf();
  sv_UpdateArbeitsplatzFlags();
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExUnwind(cm_Command*, cm_RequestSlot* slot) {
  // The round loop ends too, on every machine alike: the close only stops at its screen.
  main_QuitGame = 1;
  gm_Hook.sv_CloseScreensTo(sv_ScreenIdOf(gm_Hook.main_RunGame));
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExSysMessage(cm_Command* cmd, cm_RequestSlot* slot) {
  if (sys_message(cmd)) cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExChatText(cm_Command* cmd, cm_RequestSlot* slot) {
  cm_ChatBuffer[CM_CHAT_SIZE - 1] = 0;
  if (count_codes(cm_ChatBuffer) > CM_CHAT_MAX_CODES) memset(cm_ChatBuffer, 0, sizeof cm_ChatBuffer);
  bool mine = slot != nullptr;
  if (!mine && gm_CurrentPlayer)
    for (int i = 0; i < 8 && !mine; ++i) mine = cm_Get32(cmd, CM_PAYLOAD + 4 * i) == gm_CurrentPlayer->id;
  if (mine) {
    // The text is read within its field, whatever terminator the sender sent, and cut to
    // what the buffer still holds.
    size_t used = strlen(cm_ChatBuffer);
    for (int i = 0; i < CM_CHAT_TEXT && used + 1 < sizeof cm_ChatBuffer; ++i) {
      char c = char(cm_Get8(cmd, 48 + i));
      if (!c) break;
      cm_ChatBuffer[used++] = c;
    }
    cm_ChatBuffer[used] = 0;
    cm_ChatTime = tb_Ticks.load();
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

gm_Date cm_GetClockTarget() {
  std::lock_guard<std::mutex> lock(cm_ClockTargetLock);
  return cm_ClockTarget;
}

void cm_SetClockTarget(const gm_Date& date) {
  std::lock_guard<std::mutex> lock(cm_ClockTargetLock);
  cm_ClockTarget = date;
}
