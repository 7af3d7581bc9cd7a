// The town guard's jobs: a patrol to a building, the guard plan (a patrol of the surroundings
// to a spot of the town map), a business inspection and a raid, each through the town map
// and the guard house's one form.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

constexpr char LC_FORM_WACHE[] = "LOCATIONS\\STADTWACHE\\STANDARD";

enum : uint8_t {
  LC_HE_STREIFE = 67,
  LC_HE_RAZZIA = 68,
  LC_HE_BETRIEBS_PRUEFUNG = 100,
  LC_HE_UMLAND_PATROL = 101,
};
// Where the patrol's guards go in its type data, and the guard plan's spot name.
constexpr int LC_STREIFE_WACHEN = 24;
constexpr int LC_UMLAND_NAME = 32;
constexpr uint8_t LC_GEB_KEINE_PRUEFUNG = 0x08; // in the building's second flag byte

ob_TargetFilter lc_StreifeFilter();
ob_TargetFilter lc_PruefungFilter();
ob_TargetFilter lc_RazziaFilter();

int32_t lc_Streife(gm_GebaeudeInst* geb);
int32_t lc_Wachplan(gm_GebaeudeInst* geb);
int32_t lc_Betriebspruefung(gm_GebaeudeInst* geb);
int32_t lc_Razzia(gm_GebaeudeInst* geb);
// The maps' actions (the guard house is lc_JobGebaeude): 1 when a job was sent (the
// inspection: when its dialog was shown).
int32_t lc_StreifeZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_UmlandPatrolZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* building);
int32_t lc_BetriebspruefungZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_RazziaZiel(const ob_KartenWahl& pick, gm_GebaeudeInst* target);

void lc_InstallWacheHooks();
