// The trial cutscene: the accusation of the crimes attached to the trial, the plea, on a
// denial possibly a torture, the three judges' vote and on a guilty verdict the punishment,
// with the trial's fees; the master's machine sends every command.
#pragma once
#include <cstdint>

#include "scripts/cut.h"

// Participant slots by role.
enum : int { CUT_KLAEGER = 0, CUT_ANGEKLAGTER = 1, CUT_RICHTER = 2, CUT_BEISITZER1 = 3, CUT_BEISITZER2 = 4,
             CUT_FOLTERKNECHT = 5 };
// The decisions of a trial.
enum : uint8_t { CUT_PLEA = 0, CUT_FOLTER_FORDERN = 1, CUT_WERKZEUG = 2, CUT_FOLTERKNECHT_SEITE = 3,
                 CUT_URTEIL = 4, CUT_STRAFE = 5 };

constexpr int CUT_WERKZEUGE = 7;
struct cut_FolterwerkzeugEintrag {
  char skript[16];
  char name[32];
  int32_t text; // five texts from here
  int32_t kosten; // cost factor
};
extern const cut_FolterwerkzeugEintrag cut_Folterwerkzeug[CUT_WERKZEUGE];
// The severity factor of the court by the value of law 0 (0 to 4).
extern const float cut_Haertefaktor[5];

#pragma pack(push, 1)
struct cut_ProzessKontext {
  uint8_t art; // decision kind
  uint8_t reserved1[3];
  float schwere;     // severity
  int32_t gestanden; // confessed at the plea
  float widerstand;  // resistance
  uint8_t zehn;      // 10
  uint8_t straftaten; // attached crimes, at most 32
  uint8_t reserved2[2];
  int32_t teilnehmer[6];
  int32_t kosten, kosten_halb;
  uint8_t reserved3[4];
  uint8_t werkzeug;
  uint8_t reserved4[3];
  int32_t runden;
  int32_t halber_schmerz; // the torturer sided with the accused
  int32_t gefordert;      // torture demanded
  int32_t gestanden_folter;
  float schmerz; // minus the pain
};
#pragma pack(pop)
static_assert(sizeof(cut_ProzessKontext) == 80);

// The answer of a record as the trial takes it: a yes/no answer (0 or 1, else 0), a judge's
// vote (1 acquit, else none), the instrument (low four bits, within 0 to 6) and the
// punishment (one of the three offered from class c, else c + 1). Answers from other
// machines may hold anything.
int32_t cut_ProzessAntwort(const cut_Info* info);
void cut_SetProzessAntwort(cut_Info* info, int32_t answer);
int32_t cut_ProzessJaNein(const cut_Info* info);
int32_t cut_ProzessWerkzeug(const cut_Info* info);
int32_t cut_ProzessStrafe(const cut_Info* info, int32_t klasse);
float cut_ProzessStaerke(const cut_Info* info);

// The first role that cannot take part, in the order accuser, accused, judge, assessors and
// torturer: the reason (1 to 5 missing by role, 6 kidnapped, 7 held; 0 none), his id and the
// text the others are told.
int32_t cut_PreProzessGrund(const cut_Cutscene* cutscene, int32_t* failing_id, int32_t* text);
int32_t cut_PreProzess(cut_Cutscene* cutscene);
void cut_MainProzess(cut_Cutscene* cutscene);
void cut_HumanProzess(cut_Info* info, const void* context);
void cut_AiProzess(cut_Info* info, const void* context);
