// Evidence: the offenders the player holds evidence against and their crimes, read only from
// the study's evidence book or, through privileges 3 and 44, with the accusation that asks
// for a trial; and the blackmail of privilege 4. The lists are one list with a mode, the
// details one page with a mode. The dialogs run on the acting player's machine (or the
// deciding machine of a computer person); only their requests reach the others.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct PrvEvent;

enum ob_BeweisModus : uint8_t {
  OB_BEWEIS_SICHTEN = 0,   // read only
  OB_BEWEIS_ANKLAGE = 1,   // privileges 3 and 44: the accuse button
  OB_BEWEIS_ERPRESSUNG = 2 // privilege 4: the list only
};
constexpr const char* OB_FORM_BEWEISE = "privillegien\\Beweise_Sichten";
constexpr const char* OB_FORM_BEWEIS_DETAILS = "privillegien\\Beweise_Details";
constexpr const char* OB_FORM_ERPRESSUNG = "privillegien\\erpressung";
constexpr const char* OB_FORM_ERPRESSUNG2 = "privillegien\\erpressung2";
constexpr int32_t OB_GFX_STRAFPUNKT = 1227;
constexpr int32_t OB_KLASSE_GERICHT = 15;
constexpr int OB_AMT_RICHTER = 13, OB_AMT_SECHSTER = 17;

// The study's evidence book: the overview of the current player's offenders.
void ob_ShowBeweise(gm_GebaeudeInst* building);
// The crimes of an offender, read only.
void ob_ShowBeweisDetails(gm_Character* player, gm_Character* offender);

// The offender list of a mode for the user: the dialog's result (0x20 when nothing was done).
uint8_t ob_BeweisListe(gm_Character* user, ob_BeweisModus mode);
// The details with the accuse button: 0 (0 too for no offender), 0x60 when no crime is listed.
uint8_t ob_PrvBeweisDetails(gm_Character* accuser, gm_Character* offender);
// Asks for a trial of the offender's crimes: 0x10 sent (or no court in the town), 0x40 when
// the jurors or the judge are missing (nothing sent). by_faith: the accuser's faith's judge.
uint8_t ob_RequestProzess(gm_Character* accuser, gm_Character* offender, int32_t crimes, int by_faith);

uint8_t ob_PrvBeweise(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvBeweise2(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvErpressung(gm_Character* user, PrvEvent* event);
// The attempt on the offender (a head only): 1 when the blackmail was set up, else 0.
int ob_PrvErpressung2(gm_Character* user, gm_Character* offender);

void ob_InstallBeweisHooks();
