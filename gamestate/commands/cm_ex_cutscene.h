// Executors of cutscenes (38 to 42, 88, 89 with its validator, 95), of the fighters' records
// and combat actions (80, 81, 82, 85) and of synchronised figure walks (78, 79). The names
// are declared in cm_executors.h.
#pragma once
#include <cstdint>

#include "gamestate/commands/cm_executors.h"

struct cmb_CombatChar;
struct cut_Cutscene;
struct d3_Vec3;

// Each machine reaches a cutscene's decisions at its own time, so an answer may come before
// this machine opens its decision: it is kept by cutscene id and decision (the answer's ready
// word) until then, or until its instance is gone. Opening a decision moves its kept answers
// into the blocks; answers to the open one go straight there. Forgetting drops every kept one;
// the count is of those kept for live instances.
constexpr int CM_KEPT_CUTINFOS = 64;
void cm_OpenCutDecision(const cut_Cutscene* cutscene, int32_t decision);
void cm_CloseCutDecision();
void cm_ForgetCutInfos();
int cm_KeptCutInfoCount();

// Record offsets of the payloads.
constexpr int CM_CUT_ID = 16;           // 41, 42, 88, 89, 95: the cutscene id
constexpr int CM_CUT_PERSON = 20;       // 41, 42: person id; 95: the new master
constexpr int CM_CUT_SEED = 20;         // 39: the word the new instance keeps
constexpr int CM_CUT_TEILNEHMER = 20;   // 89: 16 person ids
constexpr int CM_CUTINFO_PLAYER = 16;   // 38
constexpr int CM_CUTINFO_CUTSCENE = 20;
constexpr int CM_FIGUR_NAME = 16;       // 78, 79: 24 bytes
constexpr int CM_FIGUR_NAME_SIZE = 24;
constexpr int CM_FIGUR_X = 40;          // 78
constexpr int CM_FIGUR_Y = 44;
constexpr int CM_FIGUR_SECOND = 48;     // 78: 16 bytes
constexpr int CM_FIGUR_SECOND_SIZE = 16;
constexpr int CM_PFAD_INDEX = 40;       // 79
constexpr int CM_PFAD_LAENGE = 44;
constexpr int CM_PFAD_PUNKTE = 48;      // two points of two bytes
constexpr int CM_KAEMPFER_PLAYER = 16;  // 80, 81
constexpr int CM_KAEMPFER_RECORD = 20;
constexpr int CM_KAEMPFER_CUTSCENE = 64;
constexpr int CM_SCHADEN_FIGHTER = 16;  // 82
constexpr int CM_SCHADEN_DAMAGE = 20;
constexpr int CM_SCHADEN_STATE = 24;
constexpr int CM_KAMPF_CUTSCENE = 16;   // 85
constexpr int CM_KAMPF_AKTION = 20;
constexpr int CM_KAMPF_POS = 21;
constexpr int CM_KAMPF_WINKEL = 37;  // the figure's angles
constexpr int CM_KAMPF_WERT = 49;
constexpr int CM_KAMPF_RECORD = 53;

