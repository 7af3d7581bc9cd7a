// The person chooser and the office panels: a dialog picks a target person by office group
// (the holders' cards) or through the person pages; the holders' cards also lead to the office
// information, and a group chooser opens the council agenda. All of it only reads the model.
#pragma once
#include <cstdint>

#include "display/io_text.h"
#include "gamestate/gm_hooks.h"
#include "panels/ob_portrait.h"

constexpr const char* OB_FORM_AMT_WAHL = "special\\amt1";
constexpr const char* OB_FORM_AMT_INHABER = "special\\amt2";
constexpr const char* OB_FORM_AMT_INFO = "special\\amtinfo";
constexpr const char* OB_FORM_TAGESORDNUNG = "special\\tagesordnung";
constexpr int OB_AMT_KARTEN = 8;
constexpr int OB_AMT_GRUPPEN = 8; // 0 the dynasty persons, 1 to 6 the councils, 7 the Zunft offices

// The chooser's group buttons: graphic, position and the office group each stands for.
struct ob_GruppenKnopf {
  int32_t gfx, x, y;
  int32_t gruppe;
};
extern const ob_GruppenKnopf ob_GruppenKnoepfe[OB_AMT_GRUPPEN];

// The person chooser (title 0: the default text): the person picked, or none.
gm_Character* ob_ChoosePerson(const ob_TargetFilter* filter, int32_t title, int32_t ignored, ob_PickFn callback);
// The holders of an office group (title or, without, the second text): the pick, or none.
gm_Character* ob_ShowAmtInhaber(int32_t group, const ob_TargetFilter* filter, int32_t title, int32_t second,
                                ob_PickFn callback);
// The same cards; a click opens the office information.
void ob_ShowAmtInhaberInfo(int32_t group);
void ob_ShowAmtInfo(int32_t amt, gm_Character* person);
// The six council buttons; a click calls the callback with the group.
void ob_ChooseAmtGruppe(void (*callback)(int32_t group), io_TextRef title);
void ob_OpenAmtsinformationen();
void ob_OpenTagesordnung();
void ob_ShowTagesordnung(int32_t group);

// The cards of an office group (at most 8, office type in each): the count.
int ob_CollectAmtKarten(int32_t group, PortraitCard* cards, const ob_TargetFilter* filter);
// Card places of the two layouts: the count placed (rows for 1 to 8 cards; the pyramid of a
// council group, none for the Zunft group).
int ob_KartenReihen(int count, int32_t* xs, int32_t* ys);
int ob_KartenPyramide(int32_t group, int32_t* xs, int32_t* ys);
// Lay out and draw the cards into the window; the favour and the rival sign refer to the
// reference person; 0.
int ob_DrawKartenReihen(int32_t window, int32_t group, const ob_TargetFilter* filter, int count, PortraitCard* cards,
                        const gm_Character* reference);
int ob_DrawKartenPyramide(int32_t window, int32_t group, const ob_TargetFilter* filter, int count,
                          PortraitCard* cards, const gm_Character* reference);
// Whether some Zunft office is held by a person who exists.
bool ob_ZunftBesetzt();

// The chooser for gm_Hook (filter, title, callback).
gm_Character* ob_ChoosePersonHook(const ob_TargetFilter* filter, int32_t title, ob_PickFn callback);
