// Cutscenes, fighters and figure walks. Instances, participants and the cutscene id counter
// are shared state and change alike everywhere; the information blocks, the running
// cutscene and the figures are each machine's own, changed only where the command says.
#include "gamestate/commands/cm_ex_cutscene.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine3d/d3_figure.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_finite.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"
#include "units/net/net.h"

static_assert(CM_CUT_REQUEST_SIZE == CUT_INSTANZ_SIZE);
static_assert(CM_KAEMPFER_SIZE == CMB_KAEMPFER_SIZE);
static_assert(CM_KAEMPFER_CUTSCENE == CM_KAEMPFER_RECORD + CMB_KAEMPFER_SIZE);
static_assert(CM_KAMPF_RECORD + CMB_KAEMPFER_SIZE <= CM_WIRE_MAX);

namespace {

gm_Character* find_person(int32_t id) { return id == CM_ID_NONE ? nullptr : gm_FindCharacter(id); }

bool is_head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// A text field of the record, read within its size and terminated.
template <int N>
void read_name(const cm_Command* cmd, int offset, char (&out)[N]) {
  static_assert(N > 1);
  for (int i = 0; i < N - 1; ++i) out[i] = char(cm_Get8(cmd, offset + i));
  out[N - 1] = 0;
}

cmb_Kaempfer read_kaempfer(const cm_Command* cmd, int offset) {
  cmb_Kaempfer k;
  memcpy(&k, reinterpret_cast<const uint8_t*>(cmd) + offset, sizeof k);
  return k;
}

d3_Vec3 read_vector(const cm_Command* cmd, int offset) {
  return {cm_GetFloat(cmd, offset), cm_GetFloat(cmd, offset + 4), cm_GetFloat(cmd, offset + 8)};
}

cut_Info* find_block(int32_t player_id) {
  if (player_id == -1) return nullptr;
  for (cut_Info& b : cut_Infos)
    if (b.player_id == player_id) return &b;
  return nullptr;
}

uint32_t block_ref(const cut_Info* b) { return b ? uint32_t(b - cut_Infos) + 1u : 0u; }

// The readiness test: no cutscene id, or a dynasty head among the participants bound to
// another cutscene, rejects.
bool ready_refused(const cm_Command* cmd) {
  int32_t id = cm_Get32(cmd, CM_CUT_ID);
  if (id == -1) return true;
  for (int i = 0; i < CUT_TEILNEHMER; ++i) {
    const gm_Character* p = find_person(cm_Get32(cmd, CM_CUT_TEILNEHMER + 4 * i));
    if (!is_head(p)) continue;
    int32_t bound = cut_GetCharacterCutscene(p);
    if (bound != -1 && bound != id) return true;
  }
  return false;
}

// Instances of network games are marked as such.
void mark_network(cut_Cutscene* c) {
  if (main_GameMode & MAIN_MODE_NETWORK) c->flags |= CUT_FLAG_NETZ;
}

// An answer counts only from the machine that decides for the participant: his own player's
// machine, or the cutscene master's for a computer participant. A machine not known yet
// (no mark) is not held against the sender.
bool answer_sender_ok(const cm_Command* cmd, const gm_Character* person, const cut_Cutscene* c) {
  if (nt_Socket < 0) return true;
  int32_t machine = -1;
  if (cut_IsHumanHead(person)) {
    machine = cut_MachineOf(person);
  } else if (c) {
    machine = cut_MachineOf(find_person(c->master));
  }
  return machine == -1 || machine == int32_t(cmd->sender);
}

bool answer_sender_ok(const cm_Command* cmd, const gm_Character* person) {
  return answer_sender_ok(cmd, person, cut_Current);
}

// The answers kept for decisions this machine has not opened yet.
struct KeptAnswer {
  int32_t cutscene = -1; // -1 a free entry
  int32_t decision = 0;
  cut_Info info{};
};
KeptAnswer g_kept[CM_KEPT_CUTINFOS];
int32_t g_open_cutscene = -1, g_open_decision = 0;

void take_answer(cut_Info* block, const cut_Info& answer, int32_t player_id) {
  memcpy(block, &answer, sizeof *block);
  block->text[CUT_INFO_TEXT - 1] = 0;
  block->player_id = player_id; // the record stays his whatever the payload says
  block->ready = 0;
  block->shown = 0;
}

// Entries whose instance is gone are free again.
void drop_gone() {
  for (KeptAnswer& k : g_kept)
    if (k.cutscene != -1 && !cut_FindCutscene(k.cutscene)) k.cutscene = -1;
}

// A later answer of the same person to the same decision replaces the earlier one; without a
// free entry the answer is lost (logged).
void keep_answer(int32_t cutscene, int32_t decision, const cut_Info& answer) {
  drop_gone();
  KeptAnswer* slot = nullptr;
  for (KeptAnswer& k : g_kept) {
    if (k.cutscene == cutscene && k.decision == decision && k.info.player_id == answer.player_id) {
      slot = &k;
      break;
    }
    if (!slot && k.cutscene == -1) slot = &k;
  }
  if (!slot) {
    err_Log("cm", uint32_t(__LINE__), "kept cutscene answers full: one lost", ERR_CH_CUTSCENE);
    return;
  }
  slot->cutscene = cutscene;
  slot->decision = decision;
  slot->info = answer;
}

} // namespace

void cm_OpenCutDecision(const cut_Cutscene* c, int32_t decision) {
  drop_gone();
  g_open_cutscene = c ? c->id : -1;
  g_open_decision = decision;
  if (!c) return;
  for (KeptAnswer& k : g_kept) {
    if (k.cutscene != c->id || k.decision != decision) continue;
    if (cut_Info* block = find_block(k.info.player_id)) take_answer(block, k.info, k.info.player_id);
    k.cutscene = -1;
  }
}

void cm_CloseCutDecision() { g_open_cutscene = -1; }

void cm_ForgetCutInfos() {
  for (KeptAnswer& k : g_kept) k.cutscene = -1;
  g_open_cutscene = -1;
}

int cm_KeptCutInfoCount() {
  drop_gone();
  int n = 0;
  for (const KeptAnswer& k : g_kept) n += k.cutscene != -1;
  return n;
}


// ---- types 38 to 42, 88, 89, 95: cutscenes ----

// An answer to the decision open here fills its block; one to a decision of a live instance
// that this machine has not opened yet is kept for it.
int32_t cm_ExSendCutInfo(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  const uint8_t* data = cm_LongPayloadData(CUT_INFO_SIZE);
  if (!data) return 0;
  const int32_t player_id = cm_Get32(cmd, CM_CUTINFO_PLAYER);
  const gm_Character* person = find_person(player_id);
  if (!person) return 0;
  cut_Info* block = find_block(player_id);
  const int32_t id = cm_Get32(cmd, CM_CUTINFO_CUTSCENE);
  const cut_Cutscene* c = cut_FindCutscene(id);
  cut_Info answer;
  memcpy(&answer, data, sizeof answer);
  answer.player_id = player_id;
  const int32_t decision = answer.ready;
  if (c && cut_IsTeilnehmer(person, c) && answer_sender_ok(cmd, person, c)) {
    if (id == g_open_cutscene && decision == g_open_decision) {
      if (block) take_answer(block, answer, player_id);
    } else if (id != g_open_cutscene || decision > g_open_decision) {
      keep_answer(id, decision, answer);
    }
  }
  if (!block) return 0;
  cm_SlotDone(slot, CM_RESULT_CUTINFO, block_ref(block));
  return 0;
}

int32_t cm_ExCutscene(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  // The central net-id step has set cut_NextId from the command with a connection.
  const uint8_t* data = cm_LongPayloadData(CUT_INSTANZ_SIZE);
  if (!data) return 0;
  // A type outside the table or more participants than slots is no cutscene.
  if (data[offsetof(cut_Cutscene, type)] >= CUT_TYPEN || data[offsetof(cut_Cutscene, count)] > CUT_TEILNEHMER)
    return 0;
  cut_Cutscene* c = cut_AllocCutscene(data);
  if (!c) return 0;
  mark_network(c);
  c->seed = cm_Get32(cmd, CM_CUT_SEED);
  // A machine's own state does not travel.
  c->run = c->ready = 0;
  c->form = -1;
  c->flags &= uint8_t(~CUT_FLAG_GESTARTET);
  if (c->type == 5 && !(main_GameMode & MAIN_MODE_NETWORK) &&
      !(gm_CurrentPlayer && c->teilnehmer[0] == gm_CurrentPlayer->id))
    c->flags &= uint8_t(~CUT_FLAG_NETZ);
  cm_SlotDone(slot, CM_RESULT_CUTSCENE, cut_GetRef(c));
  cut_NextId = int32_t(uint32_t(cut_NextId) + 1u);
  return 0;
}

int32_t cm_ExAllocCutscene(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  const uint8_t* data = cm_LongPayloadData(CUT_INSTANZ_SIZE);
  if (!data) return 0;
  cut_Cutscene* c = cut_AllocCutscene(data);
  if (!c) {
    err_Message("cm_ExAllocCutscene(): Cutscene-Queue is full!");
    return 0;
  }
  mark_network(c);
  cm_SlotDone(slot, CM_RESULT_CUTSCENE, cut_GetRef(c));
  return 0;
}

int32_t cm_ExCutsceneAddChr(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  int32_t id = cm_Get32(cmd, CM_CUT_ID);
  if (cut_FindCutscene(id) && cut_AddTeilnehmer(id, cm_Get32(cmd, CM_CUT_PERSON)))
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExCutsceneRemoveChr(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  int32_t id = cm_Get32(cmd, CM_CUT_ID);
  if (cut_FindCutscene(id) && cut_RemoveTeilnehmer(id, cm_Get32(cmd, CM_CUT_PERSON)))
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// Everyone bound to the id is free again, whether the instance is still here or not; the
// instance goes unless this machine is still playing it (it frees it at its own end).
int32_t cm_ExEndCutscene(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  int32_t id = cm_Get32(cmd, CM_CUT_ID);
  if (id == -1) return 0;
  for (const gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && cut_GetCharacterCutscene(&p) == id) cut_SetCharacterCutscene(&p, -1);
  const cut_Cutscene* c = cut_FindCutscene(id);
  if (!c) return 0;
  if (c != cut_Current) cut_FreeCutscene(id);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ValidateCutsceneReady(cm_Command* cmd) { return !cmd || ready_refused(cmd) ? 1 : 0; }

int32_t cm_ExCutsceneReady(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd || ready_refused(cmd)) return 0;
  int32_t id = cm_Get32(cmd, CM_CUT_ID);
  for (int i = 0; i < CUT_TEILNEHMER; ++i)
    if (const gm_Character* p = find_person(cm_Get32(cmd, CM_CUT_TEILNEHMER + 4 * i)))
      if (cut_GetCharacterCutscene(p) == -1) cut_SetCharacterCutscene(p, id);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExSetCutsceneValue(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  cut_Cutscene* c = cut_FindCutscene(cm_Get32(cmd, CM_CUT_ID));
  if (!c) return 0;
  c->master = cm_Get32(cmd, CM_CUT_PERSON);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- types 78, 79: synchronised figure walks ----

namespace {
bool from_master(const cm_Command* cmd);
}

int32_t cm_ExFigurWalk(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  char name[CM_FIGUR_NAME_SIZE + 1], second[CM_FIGUR_SECOND_SIZE + 1];
  read_name(cmd, CM_FIGUR_NAME, name);
  read_name(cmd, CM_FIGUR_SECOND, second);
  ch_Character* fig = d3_Hook.ch_FindByName(name);
  if (!fig) return 0;
  // A fighter's walk is the fight master's decision.
  if (strncmp(name, "cmb_", 4) == 0 && !from_master(cmd)) return 0;
  bool with_second = second[0] && d3_Hook.ch_FindByName(second);
  int32_t x = cm_Get32(cmd, CM_FIGUR_X), y = cm_Get32(cmd, CM_FIGUR_Y);
  int32_t scene = ch_GetUniverse(fig);
  // The requester plans the path and sends its points; the others follow them.
  if (!slot) {
    d3_Hook.ch_AddAction(fig, CH_ACTION_FOLLOW, x, y, scene);
    return 0;
  }
  ch_Action* a = d3_Hook.ch_AddAction(fig, CH_ACTION_WALK, x, y, scene);
  if (!a) return 0;
  d3_Hook.ch_SetSynchron(a, with_second ? second : nullptr);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExFigurPath(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  char name[CM_FIGUR_NAME_SIZE + 1];
  read_name(cmd, CM_FIGUR_NAME, name);
  ch_Character* fig = d3_Hook.ch_FindByName(name);
  if (!fig || d3_Hook.ch_GetRunningCode(fig) != CH_ACTION_FOLLOW) return 0;
  if (ch_Path* path = d3_Hook.ch_EditPath(fig)) {
    // Length and index come from a peer: the points land only inside the buffer.
    int32_t length = cm_Get32(cmd, CM_PFAD_LAENGE);
    if (length < 0) length = 0;
    if (length > CH_PATH_POINTS) length = CH_PATH_POINTS;
    path->length = length;
    int64_t index = cm_Get32(cmd, CM_PFAD_INDEX);
    for (int k = 0; k < 2; ++k) {
      int64_t i = index + k;
      if (i < 0 || i >= length) continue;
      path->points[2 * i] = cm_Get8(cmd, CM_PFAD_PUNKTE + 2 * k);
      path->points[2 * i + 1] = cm_Get8(cmd, CM_PFAD_PUNKTE + 2 * k + 1);
    }
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- types 80, 81, 82, 85: fighters and combat actions ----

namespace {

// Fighter records change only where the local player takes part in the carried cutscene.
bool local_player_takes_part(const cm_Command* cmd) {
  return cut_IsTeilnehmer(gm_CurrentPlayer, cut_FindCutscene(cm_Get32(cmd, CM_KAEMPFER_CUTSCENE)));
}

// The fight's moves and actions come from the cutscene master's machine only.
bool from_master(const cm_Command* cmd) {
  if (nt_Socket < 0 || !cut_Current) return true;
  const int32_t machine = cut_MachineOf(find_person(cut_Current->master));
  return machine == -1 || machine == int32_t(cmd->sender);
}

// A record from the wire: a known order, its name ended inside its field.
bool sane_record(cmb_Kaempfer* k) {
  if (k->order > CMB_ORDER_HOLD) return false;
  if (k->order == CMB_ORDER_CONQUER || k->order == CMB_ORDER_GOODS) cmb_Name(k)[CMB_NAME_SIZE - 1] = 0;
  return true;
}

} // namespace

int32_t cm_ExSetKaempfer(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd || !local_player_takes_part(cmd)) return 0;
  cmb_Kaempfer carried = read_kaempfer(cmd, CM_KAEMPFER_RECORD);
  const int32_t player = cm_Get32(cmd, CM_KAEMPFER_PLAYER);
  // A raid's loot: only its master counts it, and every machine books that count.
  if (carried.order == CMB_ORDER_LOOT) {
    const int32_t id = cm_Get32(cmd, CM_KAEMPFER_CUTSCENE);
    const cut_Cutscene* c = cut_FindCutscene(id);
    if (!c || player == -1 || c->master != player || !answer_sender_ok(cmd, find_person(player), c)) return 0;
    cmb_SetBeute(id, carried.target);
    cm_SlotDone(slot, CM_RESULT_CUTINFO, 0);
    return 0;
  }
  if (!sane_record(&carried) || !answer_sender_ok(cmd, find_person(player))) return 0;
  cut_Info* block = find_block(player);
  bool known = cmb_FindCombatChar(carried.fighter) || find_person(carried.fighter);
  if (block && known)
    if (cmb_Kaempfer* k = cmb_GetKaempfer(block, carried.fighter)) {
      *k = carried;
      if (carried.order == 0) k->fighter = -1;
    }
  cm_SlotDone(slot, CM_RESULT_CUTINFO, 0);
  return 0;
}

int32_t cm_ExUpdateKaempfer(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd || !local_player_takes_part(cmd)) return 0;
  cmb_Kaempfer carried = read_kaempfer(cmd, CM_KAEMPFER_RECORD);
  const int32_t player = cm_Get32(cmd, CM_KAEMPFER_PLAYER);
  if (!sane_record(&carried) || !answer_sender_ok(cmd, find_person(player))) return 0;
  cut_Info* block = find_block(player);
  if (block && cmb_FindCombatChar(carried.fighter))
    if (cmb_Kaempfer* k = cmb_GetKaempfer(block, carried.fighter))
      if (k->order == carried.order && (carried.order != 2 || k->target == carried.target)) *k = carried;
  cm_SlotDone(slot, CM_RESULT_CUTINFO, 0);
  return 0;
}

int32_t cm_ExKaempferSchaden(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd || !from_master(cmd)) return 0;
  if (cmb_CombatChar* c = cmb_FindCombatChar(cm_Get32(cmd, CM_SCHADEN_FIGHTER)))
    cmb_Schaden(c, cm_Get32(cmd, CM_SCHADEN_DAMAGE), cm_Get32(cmd, CM_SCHADEN_STATE));
  cm_SlotDone(slot, CM_RESULT_CUTINFO, 0);
  return 0;
}

int32_t cm_ExKampfAktion(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd || !cut_Current || cut_Current->id != cm_Get32(cmd, CM_KAMPF_CUTSCENE) || !from_master(cmd)) return 0;
  cmb_Kaempfer record = read_kaempfer(cmd, CM_KAMPF_RECORD);
  if (!sane_record(&record) || !cm_FloatsFinite(cmd, CM_KAMPF_POS, 3) || !cm_FloatsFinite(cmd, CM_KAMPF_WINKEL, 3))
    return 0;
  cmb_CombatChar* fighter = cmb_FindCombatChar(record.fighter);
  const bool active = fighter && fighter->active != 0;
  const d3_Vec3 pos = read_vector(cmd, CM_KAMPF_POS), angles = read_vector(cmd, CM_KAMPF_WINKEL);
  const int32_t modifier = cm_Get32(cmd, CM_KAMPF_WERT);
  const uint8_t action = cm_Get8(cmd, CM_KAMPF_AKTION);
  if (active && (action == 2 || action == 3 || action == 6)) cmb_SyncFigur(fighter, &pos, &angles, modifier);
  switch (action) {
    case 1:
      if (active) cmb_Jubeln(&record);
      break;
    case 2:
      if (active) cmb_Angriff(&record);
      break;
    case 3:
      if (active) cmb_SetFlagge(&record);
      break;
    case 4:
      if (active) cmb_NimmWare(&record);
      break;
    case 5:
      if (active) cmb_LegeWare(&record);
      break;
    case 6:
      if (active) cmb_Stopp(&record);
      break;
    case 7:
      cmb_Aufgabe(&record);
      break;
    default:
      break;
  }
  cm_SlotDone(slot, CM_RESULT_CUTINFO, 0);
  return 0;
}
