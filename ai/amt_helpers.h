// Method helpers: the per-turn target list of the acting person with its shuffled walk, the
// person pickers, desire names, the default evaluations, and the building helpers (sites,
// permission, the construction request, extensions, repair cost), the item check and the
// price situation of a workshop's goods. All run inside
// the turn of a person on the machine that decides for it, read the game model directly and
// change shared state only through commands; draws take the local stream.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

struct gm_GebaeudeInst;
struct d3_Object;

constexpr int AMT_TARGETS = 32;
constexpr int AMT_FILTER_SIZE = 40;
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
// With a law's penalty points (-1: no law, counted as 1).
bool amt_EvalDefault3(float* short_score, float* long_score, uint8_t method, gm_Character* person,
                      int32_t law_points);

// The cost of repairing 10, 30 or 50 condition points; 0 for other amounts.
int32_t amt_CalcReparaturKosten(const gm_GebaeudeInst* building, int32_t points);

// ---- building ----

constexpr int AMT_BAUPLAETZE = 256;
constexpr int AMT_GROUP_PATH = 64; // the construction's group path, terminator included

// A free building site for the prototype (switching to the town scene for the search), or
// null: the prototype's site name and its free sites, then amt_ChooseBauplatz.
d3_Object* amt_FindBauplatz(gm_Character* person, int prototype);
// The choice among listed sites (null entries are holes): with two chances in three the site
// nearest the person's home, else the one nearest the market building, each distance scaled
// by a draw from 0.75 to 1.25; else a random site. Works in the current scene.
d3_Object* amt_ChooseBauplatz(gm_Character* person, d3_Object* const* sites, int count);
// May the person build the prototype of the need block (kind 5, w1)? With with_site a free
// site is found too and the target block becomes {kind 12, w1 the site's serial, w2 1}.
int amt_CanBauen(gm_Character* person, const am_PlanNeed* need, am_PlanTarget* target, bool with_site);
// Requests the construction (action type 13) at the site of the target block (kind 12), which
// must still be free; 1 when requested.
int amt_ExecGebaeudeBauen(gm_Character* person, const am_PlanNeed* need, const am_PlanTarget* target);
// The request itself for a known site: payer and owner the person, the cost, the site's world
// position and facing, the prototype's group file (none: 0, nothing requested).
int amt_RequestGebaeudeBau(gm_Character* person, int prototype, d3_Object* site);
// The next extension the building lacks: its object prototype and the id of the room that
// receives it (-1: the building itself). 1 when found.
int amt_FindNextAusbau(int* prototype, int32_t* room_id, gm_GebaeudeInst* building);

// ---- items ----

// One wanted item: the prototype asked for; state 0 not held, -1 blocked, else the amount
// held and usable; the id of the held object, -1 none.
struct amt_ItemWunsch {
  int16_t prototype;
  int32_t state;
  int32_t id;
};
struct amt_ItemZahlen {
  int32_t held; // objects carried, money not counted
  int32_t unusable;
  int32_t usable;
};
// The person's once-only item bits (the word the round permits share).
uint32_t amt_ItemMask(const gm_Character* person);
// The strength and the once-only bit of an item-use entry as ob_FindItemUse hands it out.
float amt_ItemUseStrength(const void* entry);
uint32_t amt_ItemUseMask(const void* entry);
// Fills states, ids and counts for the n wanted items; 1, or 0 without person or list.
int amt_CheckItems(gm_Character* person, int n, amt_ItemWunsch* list, amt_ItemZahlen* counts);

// ---- prices ----

constexpr int AMT_WAREN = 10;
// The price situation of the goods a workshop prototype makes: the caller sets prototype;
// per good the market price of the current town, the base price at condition 100 and their
// ratio (1 for a good without base price), the indices of the highest and lowest ratio (the
// first of equals) and the mean ratio.
struct amt_PreisLage {
  uint8_t prototype;
  int32_t count;
  int16_t waren[AMT_WAREN];
  int32_t markt[AMT_WAREN];
  int32_t basis[AMT_WAREN];
  float verhaeltnis[AMT_WAREN];
  int32_t hoechste;
  int32_t niedrigste;
  float mittel;
};
// 1, or 0 for a prototype outside the production table or without goods.
int amt_GetWarenPreisLage(amt_PreisLage* record);
