// The privilege dialogs: one function a privilege (user, event) with two branches, the
// forms and choosers of a human dynasty head and the same commands sent at once with the
// targets preset in the event for everybody else. They run on the acting machine only; their
// draws come from this machine's own stream, their changes go out as requests.
#pragma once
#include <cstdint>

#include "town/prv.h"

struct gm_Character;

// Results beside those of town/prv.h.
enum : uint8_t {
  OB_PRV_BENUTZT = 0x81,      // a head used it
  OB_PRV_AMT_BENUTZT = 0x90,  // a head used an office power
  OB_PRV_GETAN = 0x10,        // a computer person's use was sent
  OB_PRV_GETAN_ALT = 0x11,
  OB_PRV_KNAPP = 0x20,        // short of points or money, or no target picked
  OB_PRV_KEIN_ZIEL = 0x60,    // a target missing or not valid
  OB_PRV_BERUF_GEWECHSELT = 16,
};

// The confirmation forms of the privileges' folder.
constexpr char OB_FORM_PRV_MEDICUS[] = "privillegien\\medicus";
constexpr char OB_FORM_PRV_SCHEIDUNG[] = "privillegien\\scheidung";
constexpr char OB_FORM_PRV_FURCHT[] = "privillegien\\furcht_einfloessen";
constexpr char OB_FORM_PRV_BECIRCEN[] = "privillegien\\becircen";
constexpr char OB_FORM_PRV_GESETZ[] = "privillegien\\gesetz";
constexpr char OB_FORM_PRV_UNTERSCHLAGUNG[] = "privillegien\\unterschlagung";
constexpr char OB_FORM_PRV_GEGENSPIONAGE[] = "privillegien\\gegenspionage";
constexpr char OB_FORM_PRV_SESSEL[] = "privillegien\\sessel_vertauschen";
constexpr char OB_FORM_PRV_HASS[] = "privillegien\\hass_erzeugen";
constexpr char OB_FORM_PRV_VERHOER[] = "privillegien\\verhoer";
constexpr char OB_FORM_PRV_AUSWEISEN[] = "privillegien\\arbeiter_ausweisen";
constexpr char OB_FORM_PRV_BEKEHREN[] = "privillegien\\bekehren";
constexpr char OB_FORM_PRV_FRIEDEN[] = "privillegien\\frieden_stiften";
constexpr char OB_FORM_PRV_ABBITTE[] = "privillegien\\abbitte";
constexpr char OB_FORM_PRV_WUNDER[] = "privillegien\\wunder";
constexpr char OB_FORM_PRV_BERUF[] = "privillegien\\berufwechseln";
constexpr char OB_FORM_PERGA_ROLLE[] = "misc\\perga_rolle";

// The filter every person privilege's chooser uses.
constexpr uint32_t OB_PRV_FILTER_BITS = 0x400, OB_PRV_FILTER_KLASSEN = 0x7FDFBB6;
constexpr uint8_t OB_PRV_FILTER_BESITZ = 6;

using ob_PrvDialog = uint8_t (*)(gm_Character* user, PrvEvent* event);

// Privilege number to dialog, the privileges with a dialog of this module.
struct ob_PrvDialogZeile {
  int privileg;
  ob_PrvDialog dialog;
};
extern const ob_PrvDialogZeile ob_PrvDialogTabelle[];
extern const int ob_PrvDialogAnzahl;

uint8_t ob_PrvMedicus(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvScheidung(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvBeleidigung(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvFurcht(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvBecircen(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvAbsetzen(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvGesetz(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvUnterschlagung(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvGegenspionage(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvSesselTausch(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvHassErzeugen(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvVerhoer(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvArbeiterAusweisen(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvBekehren(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvFriedenStiften(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvAbbitte(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvWunder(gm_Character* user, PrvEvent* event);
uint8_t ob_PrvBerufwechsel(gm_Character* user, PrvEvent* event);

// One miracle effect (0 to 5) and its news; 1 when it found a target.
int ob_PrvWunderEffekt(gm_Character* user, int effect);
// The two lower offices' holders swap seats: 1 when requested (a head: and not refused).
int ob_SesselTauschen(gm_Character* user, gm_Character* upper, gm_Character* lower);
// The offices below one that swaps them: 1 with both types, else 0 (offices 15, 21, 27).
int ob_PrvSesselAemter(int amt, int* upper, int* lower);

// The points a change into the group costs: 4 with a profession of it held, else 8.
int ob_PrvBerufKosten(const gm_Character* person, int group);

// The dialogs into gm_Hook.
void ob_InstallPrvDialogHooks();
