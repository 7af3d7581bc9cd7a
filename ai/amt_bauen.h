// Method helpers for building and goods: choosing a free building site, permission to build,
// the construction request, the next extension of a building, the item check and the price
// situation of a workshop's goods. Called by the methods inside a person's turn on the machine
// that decides for it; shared state changes only through commands, draws take the local stream.
#pragma once
#include <cstdint>

#include "ai/ai_persons.h"

struct gm_GebaeudeInst;
struct ob_ItemUse;
struct d3_Object;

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
// The strength and the once-only bit of an item-use entry (0 without entry).
float amt_ItemUseStrength(const ob_ItemUse* entry);
uint32_t amt_ItemUseMask(const ob_ItemUse* entry);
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
// The goods of the workshop prototype's row of the production table into out (AMT_WAREN
// entries, 0 none); their count, 0 without a row.
int amt_GetProduktionsWaren(int prototype, int16_t* out);
// True when a row of the production table names the prototype among its goods.
bool amt_IsProduktionsWare(int prototype);
