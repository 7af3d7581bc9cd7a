// The council session cutscene: the six councils in their rooms, their dismissal motions and
// elections voted live, the votes shown one by one and the outcome sent as office commands.
#pragma once
#include <cstdint>

#include "scripts/cut.h"

struct gm_Character;

constexpr int CUT_SITZUNG_ORTE = 6;
// The order the councils sit in, with each council's room and camera flight.
struct cut_SitzungOrtEintrag {
  uint8_t gruppe;
  char szene[48];
  char flug[32];
};
extern const cut_SitzungOrtEintrag cut_SitzungOrt[CUT_SITZUNG_ORTE];

// What a decision of the session is about.
enum : uint8_t { CUT_SITZUNG_ABSETZUNG = 1, CUT_SITZUNG_WAHL = 2 };
#pragma pack(push, 1)
struct cut_SitzungKontext {
  uint8_t art;  // 1 dismissal motion, 2 election
  uint8_t slot; // office slot index
  uint8_t typ;  // office type
  uint8_t reserved;
  int32_t person[4]; // motion: holder, accuser, -1, -1; election: the candidates (-1 none)
};
#pragma pack(pop)
static_assert(sizeof(cut_SitzungKontext) == 20);

// A participant's answer: the vote (motion 0 dismiss, 1 keep, 2 abstain; election the
// candidate's id; -1 none), its weight (1 or 2, -1 none) and whether he only watches.
constexpr int CUT_SITZUNG_STIMME = 0, CUT_SITZUNG_GEWICHT = 4, CUT_SITZUNG_ZUSCHAUER = 8;
int32_t cut_SitzungStimme(const cut_Info* info);
int32_t cut_SitzungGewicht(const cut_Info* info);
void cut_SetSitzungAntwort(cut_Info* info, int32_t vote, int32_t weight);
// The vote as the session counts it: a motion's 0, 1 or 2, an election's candidate of the
// context, else -1 (an answer from another machine may hold anything).
int32_t cut_SitzungGueltig(const cut_Info* info, const cut_SitzungKontext* context);

void cut_MainSitzung(cut_Cutscene* cutscene);
void cut_HumanSitzung(cut_Info* info, const void* context);
void cut_AiSitzung(cut_Info* info, const void* context);
// The player's vote on a motion (0 dismiss, 1 keep, 2 abstain; the computer's vote when he
// lets the bar run out) and in an election (a candidate's id, -1 none to choose).
int32_t cut_AskAbsetzung(const gm_Character* voter, const gm_Character* holder, const gm_Character* accuser,
                         int32_t* weight);
int32_t cut_AskWahl(int32_t slot, const gm_Character* voter, const int32_t candidates[4], int32_t* weight);
// The tally window: reset clears it and sets the three row labels; else a stroke in the
// row of the vote (0 dismiss, 1 keep, 2 abstain).
void cut_TallyStrokes(int32_t window, int32_t reset, int32_t vote);
