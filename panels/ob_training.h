// The training dialog of dens, guard houses and mercenary buildings (the selected persons sent
// to one of two trainings or to healing), the thieves' equipment dialog with its list of the
// persons present, and the weapon rules of workplaces. Every change is a request.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"

struct HE;

constexpr char OB_FORM_TRAINING[] = "special\\training";
constexpr char OB_FORM_AUSRUESTUNG[] = "locations\\diebesvobra\\diebesvobra_equipment";

enum : uint8_t { OB_HE_TRAINING = 22, OB_HE_HEILEN = 108 };
// Type data of a training: the level byte, the person, the room object (-1 none); of a
// healing: the person, the room object.
constexpr int OB_TRAINING_STUFE = 0, OB_TRAINING_PERSON = 4, OB_TRAINING_RAUM = 8;
constexpr int OB_HEILEN_PERSON = 0, OB_HEILEN_RAUM = 4;
constexpr int32_t OB_TRAINING_MAX = 3; // trainings of both levels at a time

enum : int32_t {
  OB_TXT_TRAINING_KOPF = 1691,
  OB_TXT_TRAINING = 5715,
  OB_TXT_TRAINING_ZEILE = 5716,
  OB_TXT_HEILEN_ZEILE = 5717,
  OB_TXT_TRAINING_NIEMAND = 5718,
  OB_TXT_TRAINING_LIMIT = 5719,
  OB_TXT_TRAINING_ART = 4812, // + row (0, 1)
  OB_TXT_AUSRUEST = 5610,
  OB_TXT_KEINE_WAFFE = 5612,
  OB_TXT_KEIN_LAGER = 5613,
  OB_TXT_HAT_WAFFE = 5614,
  OB_TXT_WAFFE_VERBOTEN = 5615,
  OB_TXT_AUSRUEST_NAME = 4798,
  OB_TXT_AUSRUEST_TALENT4 = 4799,
  OB_TXT_AUSRUEST_TALENT3 = 4800,
};

// ---- weapon rules ----

// 1 when a person of a workplace of that building class may carry the weapon: 370 and 372
// class 4 only, 344 and 352 class 19 only, 366 and 374 class 16 only, other objects anybody;
// class -1 (no workplace) nothing.
int32_t ob_WaffeErlaubt(int32_t workplace_class, int32_t prototype);
int32_t ob_MayUseWaffe(const gm_Character* person, int32_t prototype);

// ---- training ----

// Running trainings of a level (2 or 3; 0 both) and running healings owned by the building.
int32_t ob_CountTraining(const gm_GebaeudeInst* geb, int32_t level);
int32_t ob_CountHeilung(const gm_GebaeudeInst* geb);
// Whether a row (0, 1 trainings, 2 healing) is open in the building.
bool ob_TrainingRowEnabled(gm_GebaeudeInst* geb, int32_t row);
// The selected persons (slot order) sent to the row: trainings while fewer than three run in
// all, healings while fewer than three are sent; each figure switched to its action. The boxes
// (limit, nobody) shown; the count A of the rule (0 nobody, 4 the limit was hit).
int32_t ob_SendTraining(gm_GebaeudeInst* geb, int32_t row, int32_t room_object_id);
int32_t ob_OpenTraining(gm_GebaeudeInst* geb);

// ---- equipment ----

constexpr int OB_AUSRUEST_ZEILEN = 32;
constexpr int OB_AUSRUEST_SLOTS = 6;
struct ob_AusruestSlot {
  int32_t icon = -1;      // amount icon, -1 none
  int16_t prototype = 0;  // 0 none
};
struct ob_AusruestZeile {
  int32_t person = -1;    // id, -1 a free row
  int32_t frame = -1;            // the row's frame object
  int32_t portrait = -1, text = -1; // its portrait's and its text's windows
  ob_AusruestSlot slots[OB_AUSRUEST_SLOTS];
};
extern ob_AusruestZeile ob_AusruestListe[OB_AUSRUEST_ZEILEN];

void ob_ResetAusruestListe();
// The list follows the persons present (sv_CollectRoomCharacters of the open building): rows
// of persons gone freed, new ones of profession groups 10 to 12 added, item slots of what each
// carries; objects made on the window (none when -1). 1 when some slot has a picked amount.
int32_t ob_DrawAusruestListe(int32_t form, int32_t window);
// The storage of a den: object 42, else 278 anywhere in its tree; null none.
gm_ObjektInst* ob_AusruestLager(gm_GebaeudeInst* geb);
// One piece of the storage's object handed to the person: 0 sent, else the text of the refusal
// (not a weapon, a second weapon in the main cells, not allowed). A side cell skips the
// carried-weapon test.
int32_t ob_GebeWaffe(gm_Character* person, gm_ObjektInst* storage, int16_t prototype, bool main_cell);
int32_t ob_DiebesvobraEquipment(gm_GebaeudeInst* geb);

void ob_InstallTrainingHooks();
