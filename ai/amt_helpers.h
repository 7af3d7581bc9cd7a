// Method helpers: the per-turn target list of the acting person with its shuffled walk, the
// person pickers, desire names, the default evaluations and the repair cost (the building,
// item and price helpers are in amt_bauen.h). All run inside the turn of a person on the
// machine that decides for it, read the game model directly and change shared state only
// through commands; draws take the local stream.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

struct gm_GebaeudeInst;

constexpr int AMT_TARGETS = 32;
constexpr int AMT_PICK_MAX = 3;

// Relation bits of a target entry.
enum : uint8_t {
  AMT_REL_NEIGHBOUR = 0x01, // a neighbouring council of the same tier (kind 5: a dynasty person)
  AMT_REL_VOTER = 0x02,
  AMT_REL_APPLICANT = 0x04,
  AMT_REL_OWN = 0x10,
  AMT_REL_HIGHER = 0x40,
  AMT_REL_LOWER = 0x80,
};

struct amt_TargetEntry {
  gm_Character* person;
  float favour;
  uint8_t bits;
};
struct amt_Cursor {
  int32_t current;
  int32_t stride;
};
extern amt_TargetEntry amt_TargetList[AMT_TARGETS];
extern int32_t amt_TargetCount;
extern amt_Cursor amt_TargetCursor;

// The constant stride tables.
extern const int16_t amt_Strides768[16];
extern const int16_t amt_Strides256[16];
extern const int16_t amt_ListSteps[11];

void amt_BuildTargetList(gm_Character* actor);
// The entry at the cursor; the cursor moves on by the stride. An empty list hands out its
// cleared first entry (person null).
amt_TargetEntry amt_NextTarget();

// True when [low, high] restricts anything: low < high and either low > 0 or high < 100.
bool amt_FavourRangeActive(float low, float high);

// Pickers: 1 and the person slots (or slot) written, 0 when a place stays empty.
int amt_PickTargetsFromList(gm_Character* actor, int n, const int32_t* filters, float low, float high,
                            uint16_t* slots);
int amt_PickTargetFromList(gm_Character* actor, int32_t filter, const uint8_t* filter_bytes, float low, float high,
                           uint16_t* slot);
int amt_FindTargetCharacters(gm_Character* actor, int n, const int32_t* filters, float low, float high,
                             uint16_t* slots);
int amt_FindTargetCharacter(gm_Character* actor, int32_t filter, const uint8_t* filter_bytes, float low, float high,
                            uint16_t* slot);
// Up to n persons of a random walk over the 768 slots; the number found.
int amt_ListTargetCharacters(gm_Character* actor, int n, int32_t filter, float low, float high, uint16_t* slots);

// The desire index of a name (ASCII case folded), 0xff for any other text.
uint8_t amt_GetDesireByName(const char* text);

// The evaluations of a method's desire effects for a person (the form of am_EvaluateFn).
bool amt_EvalDefault(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
                     am_PlanNeed* need, am_PlanTarget* target);
bool amt_EvalDefault2(float* short_score, float* long_score, uint8_t method, gm_Character* person, int32_t nested,
                      am_PlanNeed* need, am_PlanTarget* target);
// One choice of a person's method: his penalty points are read once for all its scores (no
// command runs while a choice is made, so the offences stay as they are). End with null.
void amt_BeginChoice(const gm_Character* person);
// With a law's penalty points (-1: no law, counted as 1).
bool amt_EvalDefault3(float* short_score, float* long_score, uint8_t method, gm_Character* person,
                      int32_t law_points);

// The cost of repairing 10, 30 or 50 condition points; 0 for other amounts.
int32_t amt_CalcReparaturKosten(const gm_GebaeudeInst* building, int32_t points);

// A building of a random walk over the 256 slots that passes the building filter (owner
// mode, class mask; only active buildings) and, with an active favour range, whose owner's
// favour towards the actor lies in it: 1 and its id, else 0 and -1.
int amt_FindTargetGebaeude(gm_Character* actor, int32_t owner_mode, uint32_t class_mask, float low, float high,
                           int32_t* id);
