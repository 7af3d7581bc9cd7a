// The personnel book of workshops and public buildings and the mercenary book of the weapon
// stand: a four-page book lying in the building whose slots list the workplaces, with the
// hire, fire, promote and bonus requests, the wage and five-step settings, the master's slot
// and the carts. Both books run one code path; ob_BuchArt holds what differs.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "display/io_text.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_GebaeudeProt;
struct HE;

constexpr int32_t OB_BUCH_SLOTS = 12;
constexpr int32_t OB_BUCH_PAGES = 4;
constexpr int32_t OB_BUCH_SLOTS_PER_PAGE = 4;
constexpr int32_t OB_BUCH_CARTS = 3;
constexpr const char* OB_BUCH_OBJECT = "Buch"; // the book's sub-object with the page textures

// Texts.
enum : int32_t {
  OB_TXT_BUCH_TITEL = 5676,
  OB_TXT_BUCH_NIEMAND = 5677,
  OB_TXT_BUCH_MEISTER = 5678,
  OB_TXT_BUCH_BONUS = 5679,
  OB_TXT_BUCH_ENTLASSEN = 5680,
  OB_TXT_BUCH_EINSTELLEN = 5681,
  OB_TXT_BUCH_ENTLASSEN_FRAGE = 5682,
  OB_TXT_BUCH_SUCHE = 5683,
  OB_TXT_BUCH_BEFOERDERN = 5684,
  OB_TXT_BUCH_FREI = 5685,
  OB_TXT_BUCH_GRAD_FEHLT = 5686,
  OB_TXT_BUCH_BEFOERDERN_MANN = 5687,
  OB_TXT_BUCH_BEFOERDERN_FRAU = 5688,
  OB_TXT_BUCH_LOHN = 5689,
  OB_TXT_BUCH_STUFEN = 5690,
  OB_TXT_BUCH_LOHNSUMME = 5691,
  OB_TXT_BUCH_STUFE = 5692, // + step 0 to 4: the five steps' labels
  OB_TXT_BUCH_KARREN = 5697,
  OB_TXT_BUCH_BONUS_BOX = 5699,
  OB_TXT_BUCH_BONUS_GEZAHLT = 5700,
  OB_TXT_BUCH_SEITE = 5702,
  OB_TXT_BUCH_GRAD1 = 5704,
  OB_TXT_BUCH_GRAD2 = 5705,
  OB_TXT_BUCH_KARRE_FAEHRT = 5707,
  OB_TXT_BUCH_KARRE_STEHT = 5708,
  OB_TXT_BUCH_MEISTER_SUCHE = 5448,
  OB_TXT_HANDWERK_MANN = 471,  // + worker kind
  OB_TXT_HANDWERK_FRAU = 498,  // + worker kind
  OB_TXT_SOELDNER = 490,
  OB_TXT_MEISTERBERUF = 294,   // + profession
};

// Graphics.
enum : int32_t {
  OB_GFX_BUCH_SLOT = 1396,
  OB_GFX_BUCH_SPRUNG = 1213,
  OB_GFX_BUCH_PORTRAIT = 1462, // + portrait, and + the carts' states
  OB_GFX_BUCH_KARRE = 1098,    // + cart prototype
  OB_GFX_BUCH_GUNST = 1090,
  OB_GFX_BUCH_SLIDER = 1090,
};

constexpr int32_t OB_HE_BEFOERDERN_GRAD = 4; // the least grade a promotion takes
constexpr int32_t OB_SOELDNER_BERUF = 19;    // the mercenary book's slot profession
constexpr int32_t OB_BONUS_MIN_GELD = 320;
constexpr int32_t OB_BONUS_MAX_GELD = 4800;
constexpr int32_t OB_BONUS_STEP = 10;
constexpr int32_t OB_EVENT_BUCH = 33, OB_EVENT_EINSTELLEN = 34; // the tutorial's events

// What the two books do differently.
struct ob_BuchArt {
  const char* forms[OB_BUCH_PAGES];
  const char* first_form_thieves; // page 1 for building classes 4, 16 and 19, null: forms[0]
  int32_t slot_dx;                // the slot's offset on its column
  int32_t frame_dx, portrait_dx, gauge_dx; // from the slot's place
  bool personnel;                 // wage, five steps, master, carts, the tutorial's events
};
extern const ob_BuchArt OB_PERSONALBUCH, OB_SOELDNERBUCH;

// Display states of a slot.
enum : int32_t { OB_SLOT_FREI = 0, OB_SLOT_BESETZT = 1, OB_SLOT_SUCHE = 2 };

// A workplace of the book: the person by id (0 none), looked up each frame, and its state.
struct ob_BuchSlot {
  int32_t person_id = 0;
  int32_t state = OB_SLOT_FREI;
  bool shown = false; // the person's portrait, lines and gauge are drawn
};

// The prototype's two workplace counts together, at most 12.
int32_t ob_BuchSlotCount(const gm_GebaeudeProt* prot);
// Whether the person counts as a master here (a profession of his own).
bool ob_IstMeister(const gm_Character* p);
// The running hiring action of that type (6 or 7) owned by the building, or null.
HE* ob_FindHire(const gm_GebaeudeInst* geb, int32_t type);
// Whether the running worker hire searches for slot i.
bool ob_HireSucht(const HE* hire, int32_t slot);
// One frame's binding: the persons bound to the building take free slots, a slot whose person
// is gone or no longer bound is cleared (its bit in cleared), free slots get their hiring
// state. Returns how many slots changed their person.
int32_t ob_BuchBind(ob_BuchSlot* slots, int32_t count, const gm_GebaeudeInst* geb, bool skip_masters,
                    uint32_t* cleared);
// The favour gauge's value: (favour + 128) x 100 / 255, truncated.
int32_t ob_BuchGunst(const gm_Character* player, const gm_Character* person);
// The worker's second line: the grade text (5704, 5705) or the profession's name by sex; -1
// for a master.
int32_t ob_BuchZeile2(const gm_Character* p, const gm_GebaeudeProt* prot, int32_t* grade);

// The requests. Each returns the request slot, -1 when nothing was sent.
// Hiring into slot i: a running worker hire gets the slot's bit by an action change (command 29)
// taken from the record as it stands now; otherwise a new hire action for that slot.
int32_t ob_RequestHire(gm_Character* player, gm_GebaeudeInst* geb, int32_t slot, const ob_BuchArt& art,
                       int32_t room_id);
int32_t ob_RequestHireMaster(gm_Character* player, gm_GebaeudeInst* geb, int32_t room_id);
int32_t ob_RequestFire(gm_Character* player, gm_GebaeudeInst* geb, const gm_Character* person);
int32_t ob_RequestPromote(gm_Character* player, gm_GebaeudeInst* geb, const gm_Character* person);
// The bonus of amount (the town's currency) to each person: one "pay_worker" group a person
// with the transfer from the player and the favour; nothing without the money for all. The
// groups sent.
int32_t ob_PayBonus(gm_Character* player, const int32_t* person_ids, int32_t count, int32_t amount);
// The wage level and the five steps as one field-delta packet of the building.
int32_t ob_SendLohn(gm_GebaeudeInst* geb, int32_t wage, int32_t steps);

// A message box through the hook table: the answer (1-based for questions, 0 none).
int32_t ob_Box(io_TextRef text, int32_t flags, std::initializer_list<io_Arg> args = {});

// The bonus amount box: the amount per person (the town's currency), 0 for nothing.
int32_t ob_MessageBoxBuch();

void ob_OpenPersonalbuch(gm_GebaeudeInst* geb, const char* object);
void ob_OpenSoeldnerbuch(gm_GebaeudeInst* geb, const char* object);
