// The robbers' camp's crimes: the ambush, the attack, protection money, spying on a building
// and the raid, each chosen on the town map, which stays open for several orders, and
// confirmed in a small dialog that requests one scheduled action.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

constexpr char LC_FORM_SCHUTZGELD[] = "LOCATIONS\\RAEUBERLAGER\\STANDARD";
constexpr char LC_FORM_BESTECHUNG[] = "misc\\Bestechung";
constexpr char LC_FORM_RAUBZUG[] = "locations\\raeuberlager\\raubzug";

enum : uint8_t {
  LC_HE_UEBERFALL = 72,
  LC_HE_SCHUTZGELD = 98,
  LC_HE_RAUBZUG = 117,
};
// The ambush spot's name in the type data: at most 31 bytes and a terminator.
constexpr int LC_UEBERFALL_NAME = 32;

ob_TargetFilter lc_RaeuberAngriffFilter();
ob_TargetFilter lc_SchutzgeldFilter();
ob_TargetFilter lc_GebSpionageFilter();
ob_TargetFilter lc_RaubzugFilter();

// The openers (the camp).
int32_t lc_OpenUeberfall(gm_GebaeudeInst* geb);
int32_t lc_OpenAngriff(gm_GebaeudeInst* geb);
int32_t lc_OpenSchutzgeld(gm_GebaeudeInst* geb);
int32_t lc_OpenGebSpionage(gm_GebaeudeInst* geb);
int32_t lc_OpenRaubzug(gm_GebaeudeInst* geb);
// The maps' actions (the camp is lc_JobGebaeude); 1 when a job was sent or joined.
int32_t lc_UeberfallDialog(const ob_KartenWahl& pick, gm_GebaeudeInst* building);
int32_t lc_AngriffDialog(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_SchutzgeldDialog(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_SpionageDialog(const ob_KartenWahl& pick, gm_GebaeudeInst* target);
int32_t lc_RaubzugDialog(const ob_KartenWahl& pick, gm_GebaeudeInst* target);

void lc_InstallRaeuberHooks();
