// Combat scenarios: the combat characters, the fighters' order records and the combat
// actions' handlers. The scenario itself is a stand-in until combat comes: none ever runs.
#include "scripts/cmb.h"

#include <cstring>

#include "display/io_text.h"
#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "scripts/cut.h"

bool cmb_ScenarioRunning() { return false; }

const cmb_Waffe* cmb_GetWaffe(int16_t) { return nullptr; }

cmb_CombatChar cmb_CombatChars[CMB_COMBAT_CHARS];
int32_t cmb_LetzterGemeldeter = -1;

void cmb_Reset() {
  for (cmb_CombatChar& c : cmb_CombatChars) c = {};
  cmb_LetzterGemeldeter = -1;
}

cmb_CombatChar* cmb_FindCombatChar(int32_t person_id) {
  for (cmb_CombatChar& c : cmb_CombatChars)
    if (c.used && c.person_id == person_id) return &c;
  return nullptr;
}

void cmb_GetPosition(const cmb_CombatChar*, d3_Vec3* out) {
  if (out) *out = {0.0f, 0.0f, 0.0f};
}
void cmb_GetTargetPosition(const cmb_CombatChar*, d3_Vec3* out) {
  if (out) *out = {0.0f, 0.0f, 0.0f};
}
int32_t cmb_GetValue(const cmb_CombatChar* fighter) { return fighter ? fighter->target : 0; }

cmb_Bombe cmb_Bomben[CMB_BOMBEN] = {};

cmb_Kaempfer* cmb_GetKaempfer(cut_Info* block, int32_t fighter_id) {
  if (!block) return nullptr;
  auto* records = reinterpret_cast<cmb_Kaempfer*>(block->antwort);
  static_assert(CMB_KAEMPFER * sizeof(cmb_Kaempfer) <= sizeof block->antwort);
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (records[i].fighter == fighter_id && fighter_id != -1) return &records[i];
  for (int i = 0; i < CMB_KAEMPFER; ++i)
    if (records[i].fighter == -1) {
      memset(&records[i], 0, sizeof records[i]);
      records[i].fighter = fighter_id;
      return &records[i];
    }
  return nullptr;
}

void cmb_AddDamageText(cmb_CombatChar*, int32_t, int32_t) {}
void cmb_AktionJubeln(const cmb_Kaempfer*) {}
void cmb_Angriff(const cmb_Kaempfer*) {}
void cmb_SetFlagge(const cmb_Kaempfer*) {}
void cmb_AktionAufheben(const cmb_Kaempfer*) {}
void cmb_AktionAblegen(const cmb_Kaempfer*) {}
void cmb_AktionStop(const cmb_Kaempfer*) {}

void cmb_AktionMelden(const cmb_Kaempfer* record) {
  if (!record) return;
  int32_t id = record->fighter;
  const gm_Character* p = id == -1 ? nullptr : gm_FindCharacter(id);
  if (!p) return;
  cmb_LetzterGemeldeter = id;
  char line[256] = {};
  io_TextBuffer(line, sizeof line, 3610, {io_Str(p->vorname), io_Str(p->nachname)});
  if (line[0]) gm_Hook.sv_SetStatusLine(line);
}

int32_t cmb_CalcBeute(gm_GebaeudeInst*, gm_GebaeudeInst*, int32_t, int32_t) { return 0; }
