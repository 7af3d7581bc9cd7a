// Target filters: the person and building predicates of ob_TargetFilter (gamestate/gm_hooks.h),
// which the choosers of the panels and, through gm_Hook, the computer players and the world's
// dialogs ask, the character bits of the computer players' office distance, and the list of
// the people of one building. The predicates read the shared game model only, so they give the
// same answer on every machine.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

struct gm_Character;
struct gm_GebaeudeInst;

constexpr int OB_GEB_PERSONEN = 16;
constexpr const char* OB_FORM_GEB_PERSONEN = "Gesetze\\Auswahl2";

// 1 when the target slot may be chosen by the chooser slot; the building is not read.
int ob_MatchCharacterFilter(uint16_t chooser, uint16_t target, const ob_TargetFilter* filter,
                            const gm_GebaeudeInst* geb);
// 1 when the building passes the filter's building part for the character.
int ob_MatchGebaeudeFilter(const gm_Character* character, const ob_TargetFilter* filter, const gm_GebaeudeInst* geb);
// The same for the town map: bit 30 leaves out the map's excluded classes, bit 31 only tests
// that the building is active.
int ob_MatchKartenFilter(const gm_Character* character, const ob_TargetFilter* filter, const gm_GebaeudeInst* geb);
// Character bits of an office distance test: 0 with the switch 1, else the distance and bit 27.
uint32_t ob_MakeCharacterFilter(const gm_Character* character, int32_t off, int32_t distance);

// The candidates of a building's people list, at most n, in the list's order (second person,
// owner, residents, workers; nobody twice); the count.
int ob_ListGebaeudeKandidaten(const gm_GebaeudeInst* geb, uint16_t* slots, int n);
// The people list of a building (title a text id, or 0): the person picked last, or null.
gm_Character* ob_ListGebaeudePersonen(gm_GebaeudeInst* geb, const ob_TargetFilter* filter, int32_t title,
                                      ob_PickFn callback);
// Null at once for a special building (town hall, church, Zunft houses ...), else the list.
gm_Character* ob_ChooseGebaeudePerson(gm_GebaeudeInst* geb, const ob_TargetFilter* filter, int32_t title,
                                      ob_PickFn callback);
