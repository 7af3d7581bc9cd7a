// Person pages: eight tabbed pages of the local player's relations (family, friends, enemies,
// lovers, trial, spying, application, elections) drawn as portrait cards, from which a dialog
// picks a target person. The page table holds each page's collect and draw operation; the
// current page is the one state that outlives the pages (0 at start and after the reset).
// Everything only reads the game model.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"
#include "panels/ob_portrait.h"

constexpr int OB_SEITEN = 8;
constexpr int OB_SEITE_KARTEN = 16;
constexpr const char* OB_FORM_SEITEN = "special\\amt3";

// A page's collect: with n 0 only the count, else at most n cards filled (icons and the
// pickable flag by the filter, a missing filter passes everybody); the number.
using ob_CollectFn = int (*)(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
// A page's draw into the list window (the arrow window or -1); 0 for an empty page, else 1.
using ob_DrawSeiteFn = int (*)(int32_t form, int32_t list, int32_t arrows, int count, PortraitCard* cards);

struct ob_Seite {
  uint8_t page;
  int32_t count;
  int32_t tab; // -1 until the tab exists
  ob_CollectFn collect;
  ob_DrawSeiteFn draw;
};
extern ob_Seite ob_SeitenTabelle[OB_SEITEN];
extern int32_t ob_SeiteAktuell;

int ob_CollectFamilie(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectFreunde(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectFeinde(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectGeliebte(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectProzess(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectSpionage(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectBewerbung(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);
int ob_CollectWahlen(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter);

// Clears the list window with its sub-windows. With an arrow window: the scroll position back
// to 0, the arrows put into it, 0; with -1: the list's scroll position before.
int32_t ob_ClearSeite(int32_t form, int32_t list, int32_t arrows);

// The pages (start page -1 keeps the current page): the person picked, or none.
gm_Character* ob_ShowPersonenSeiten(const ob_TargetFilter* filter, int32_t title, int32_t start, ob_PickFn callback);
// The pages on page 0 with the fixed filter of the item handlers (family and young; the
// building part of the persons' buildings), without callback.
gm_Character* ob_ChoosePersonSeiten(int32_t ignored, int32_t title);
// The filter ob_ChoosePersonSeiten uses.
ob_TargetFilter ob_SeitenFilter();

// The current page back to 0, the counts and tabs forgotten.
void ob_ResetSeiten();
