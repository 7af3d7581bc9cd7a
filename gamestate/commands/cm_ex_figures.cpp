// Figure commands: each becomes the same short figure operation on every machine. A missing
// figure fails the command; most types leave the slot failed either way, as the requesters
// do not wait.
#include "gamestate/commands/cm_ex_figures.h"

#include <cstdio>
#include <cstring>

#include "engine3d/ch.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "scripts/evt_commands.h"
#include "town/town_commands.h"

ch_Character* cm_FindPersonFigur(int32_t person_id) {
  char name[24];
  snprintf(name, sizeof name, "sp_%i", int(person_id));
  return d3_Hook.ch_FindByName(name);
}

namespace {

ch_Character* figure_of(const cm_Command* cmd) { return cm_FindPersonFigur(cm_Get32(cmd, CM_FIG_PERSON)); }

} // namespace

int32_t cm_ExChrWalkTo(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr)
    d3_Hook.ch_AddAction(fig, CH_ACTION_WALK, cm_Get32(cmd, CM_FIG_X), cm_Get32(cmd, CM_FIG_Y),
                         cm_Get32(cmd, CM_FIG_SCENE));
  return 0;
}

int32_t cm_ExChrStop(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr) d3_Hook.ch_AbortActions(fig);
  return 0;
}

int32_t cm_ExChrSetPosition(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr) {
    d3_Vec3 pos;
    pos.x = cm_GetFloat(cmd, CM_FIG_POS);
    pos.y = cm_GetFloat(cmd, CM_FIG_POS + 4);
    pos.z = cm_GetFloat(cmd, CM_FIG_POS + 8);
    d3_Hook.ch_SetPosition(fig, &pos, 1);
  }
  return 0;
}

int32_t cm_ExChrFade(cm_Command* cmd, cm_RequestSlot*) {
  if (ch_Character* fig = cmd ? figure_of(cmd) : nullptr)
    d3_Hook.ch_AddAction(fig, CH_ACTION_FADE, cm_Get32(cmd, CM_FIG_RICHTUNG), 0, 0);
  return 0;
}

int32_t cm_ExPlaceFigur(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  const int32_t person_id = cm_Get32(cmd, CM_FIG_PERSON);
  ch_Character* fig =
      ew_PlaceFigurAtGebaeude(person_id, cm_Get32(cmd, CM_FIG_GEBAEUDE), cm_Get32(cmd, CM_FIG_RAUM), 0, 0);
  if (!fig || !slot) return 0;
  const gm_Character* p = gm_FindCharacter(person_id);
  slot->kind = CM_RESULT_FIGUR;
  slot->result = p && gm_GetCharFigur(p) == fig ? p->figur : 0;
  return 0;
}

int32_t cm_ExChrAnimation(cm_Command* cmd, cm_RequestSlot*) {
  ch_Character* fig = cmd ? figure_of(cmd) : nullptr;
  if (!fig) return 0;
  char anim[CM_FIG_ANIM_LEN + 1] = {};
  std::memcpy(anim, reinterpret_cast<const uint8_t*>(cmd) + CM_FIG_ANIM, CM_FIG_ANIM_LEN);
  d3_Hook.ch_AddPlayAnim(fig, anim, cm_Get8(cmd, CM_FIG_ANZAHL));
  return 0;
}

int32_t cm_ExStopChrScript(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  if (gm_FindCharacter(cm_Get32(cmd, CM_FIG_PERSON))) {
    ch_Character* fig = figure_of(cmd);
    int32_t id = fig ? ch_GetScriptId(fig) : -1;
    if (evt_Script* script = id >= 0 ? evt_GetScriptById(id) : nullptr) evt_StopScript(script);
  }
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExRemoveFigur(cm_Command* cmd, cm_RequestSlot* slot) {
  if (!cmd) return 0;
  ch_Character* fig = figure_of(cmd);
  if (!fig) return 0;
  d3_Hook.ch_Delete(fig);
  gm_Character* p = gm_FindCharacter(cm_Get32(cmd, CM_FIG_PERSON));
  if (p) gm_SetCharFigur(p, nullptr);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
