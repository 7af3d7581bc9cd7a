// The options panel of a building clicked in the town: what the player may do with his own or
// a building he runs (sell, withdraw a sale, renovate, rooms, upgrade, tear down, move in, give
// a residence back, fight a fire, rename it) and with another's (buy it, make an offer); the
// reduced panel of public buildings and Zunft houses run by office; the small action panels;
// and the debt collection the credit action and the round's taxes reach through gm_Hook.
// The panels only send requests; the works themselves are scheduled actions.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct HE;

// Forms.
constexpr char OB_FORM_GEB_OPTIONEN[] = "Panel\\gebaeude_optionen_pergament";
constexpr char OB_FORM_GEB_VERKAUFEN[] = "Panel\\Gebaeude_Verkaufen_pergament";
constexpr char OB_FORM_GEB_BRAND[] = "Panel\\Gebaeude_Brand_loeschen";

// Texts.
enum : int32_t {
  OB_TXT_GEB_EIGEN = 5041,       // building, condition words, value
  OB_TXT_GEB_FREMD = 5043,       // owner, building, condition words, value
  OB_TXT_GEB_KLASSE1 = 5045,     // the first class-data byte
  OB_TXT_GEB_VERKAUFEN = 5047,
  OB_TXT_GEB_RENOVIEREN = 5048,
  OB_TXT_GEB_ABREISSEN = 5049,
  OB_TXT_GEB_ZURUECKZIEHEN = 5050,
  OB_TXT_GEB_RAEUME = 5051,
  OB_TXT_GEB_EINZIEHEN = 5052,
  OB_TXT_GEB_KAUFEN = 5053,
  OB_TXT_GEB_UPGRADE = 5054,
  OB_TXT_GEB_TECHTREE = 5055,
  OB_TXT_GEB_ANGEBOT = 5056,
  OB_TXT_GEB_RUECKGABE = 5058,
  OB_TXT_GEB_BRAND = 5059,
  OB_TXT_ZUSTAND_A = 5060,       // + condition word index
  OB_TXT_ZUSTAND_B = 5070,       // + condition word index
  OB_TXT_VERKAUF_PREIS = 5080,   // building, the currency's name
  OB_TXT_VERKAUF_GESENDET = 5081,
  OB_TXT_ABRISS_FRAGE = 5082,    // building
  OB_TXT_VERKAUF_ABBRECHEN = 5087, // building, the asked price
  OB_TXT_KAUF_FRAGE = 5102,      // owner, building, price
  OB_TXT_KAUF_BERUF = 5104,
  OB_TXT_ANGEBOT_PREIS = 5105,   // owner, building, town
  OB_TXT_ANGEBOT_BERUF = 5106,
  OB_TXT_RUECKGABE_FRAGE = 5110, // building, building, price
  OB_TXT_BRAND_KOPF = 5111,      // building
  OB_TXT_BRAND_WAHL = 5112,      // the three costs
  OB_TXT_BRAND_GELOESCHT = 5130,
  OB_TXT_BRAND_WEITER = 5131,
  OB_TXT_GEPFAENDET = 5370,      // the value seized
};

// Flag-word bits of a building that the panels read.
enum : uint16_t {
  OB_GEB_ZU_VERKAUFEN = 0x02,
  OB_GEB_BESCHAEFTIGT = 0x04,
  OB_GEB_KEIN_ABRISS_A = 0x08,
  OB_GEB_KEIN_ABRISS_B = 0x10,
  OB_GEB_KEIN_UPGRADE = 0x40,
  OB_GEB_ANGEBOT = 0x200,
  OB_GEB_VERSCHWINDET = 0x400,
};

// The buttons of the options panel, in the order they are laid out.
enum ob_GebKnopf : int32_t {
  OB_KNOPF_KAUFEN = 0,
  OB_KNOPF_ANGEBOT,
  OB_KNOPF_RUECKGABE,
  OB_KNOPF_ZURUECKZIEHEN,
  OB_KNOPF_VERKAUFEN,
  OB_KNOPF_RENOVIEREN,
  OB_KNOPF_ABREISSEN,
  OB_KNOPF_TECHTREE,
  OB_KNOPF_RAEUME,
  OB_KNOPF_UPGRADE,
  OB_KNOPF_BRAND,
  OB_KNOPF_EINZIEHEN,
  OB_KNOEPFE,
};

// What the panel shows for a viewer: its heading and, per button, whether it is there and
// whether it takes clicks.
struct ob_GebInhalt {
  bool fremd = false;    // neither owner nor second person: text 5043
  bool besitzer = false; // the owner: the name field
  bool klasse1 = false;  // text 5045
  bool da[OB_KNOEPFE] = {};
  bool aktiv[OB_KNOEPFE] = {};
};

// The content rules: reduced is the panel of public buildings and Zunft houses; sale tells
// whether a sale action of the building exists, fire whether a fire action runs.
ob_GebInhalt ob_GebaeudeInhalt(const gm_GebaeudeInst* geb, const gm_Character* viewer, bool sale, bool fire,
                               bool reduced);

// The condition word index 0 to 9 of the two panels.
int32_t ob_ZustandIndex(int32_t zustand, bool reduced);
// The building's value at its condition in the current town's currency.
int32_t ob_GebaeudeWert(const gm_GebaeudeInst* geb);
// Half the sum of the first two class-data values: what the town pays for a residence given back.
int32_t ob_RueckgabePreis(const gm_GebaeudeInst* geb);
// A typed amount in the current currency kept within lo to hi times the value, in base money.
int32_t ob_PreisInBasis(int32_t typed, int32_t value, float lo, float hi);

// The running sale action of the building (first type-data value its id), null when none;
// the same for its fire.
HE* ob_FindVerkauf(const gm_GebaeudeInst* geb);
HE* ob_FindBrand(const gm_GebaeudeInst* geb);

// The requests the panels send. Prices in base money. Each returns the request slot (-1 none).
int32_t ob_SendVerkauf(const gm_GebaeudeInst* geb, const gm_Character* player, int32_t price);
int32_t ob_SendVerkaufAbbrechen(const gm_GebaeudeInst* geb, HE* sale);
int32_t ob_SendKaufangebot(const gm_GebaeudeInst* geb, const gm_Character* bidder, int32_t offer);
int32_t ob_SendAbriss(const gm_GebaeudeInst* geb, const gm_Character* player);
// The give-back: the game pays the price to the second person, the town takes the building
// and its first class-data value becomes the price.
int32_t ob_SendRueckgabe(gm_GebaeudeInst* geb);
// One try at the fire for choice 0 to 2 (1, 2 or 4 points at 0.2, 0.5, 0.8): the points go
// and, when the draw (0 to 1, this machine's own) lies below the chance, the fire ends. -1
// without the points (nothing sent), 1 put out, 0 not.
int32_t ob_BrandVersuch(HE* fire, gm_Character* player, int32_t choice, float draw);
constexpr int32_t OB_BRAND_WAHLEN = 3;
constexpr int32_t OB_BRAND_KOSTEN[OB_BRAND_WAHLEN] = {1, 2, 4};
constexpr float OB_BRAND_CHANCE[OB_BRAND_WAHLEN] = {0.2f, 0.5f, 0.8f};

// The panels.
void ob_GebaeudeOptionen(gm_GebaeudeInst* geb);
void ob_GebaeudeOptionenFremd(gm_GebaeudeInst* geb);
void ob_GebaeudeVerkaufen(gm_GebaeudeInst* geb);
void ob_GebaeudeVerkaufAbbrechen(gm_GebaeudeInst* geb);
void ob_GebaeudeKaufangebot(gm_GebaeudeInst* geb);
void ob_BrandLoeschen(gm_GebaeudeInst* geb);
// The one the game screen opens: the reduced panel for kinds 3 and 5 the player manages by
// office (rights bit 16), the options panel for any other building.
void ob_OpenGebaeudeOptionen(gm_GebaeudeInst* geb);

// Collects up to the amount for the creditor (a person's or a building's id): the debtor's
// cash first, then goods of his stores at half the market price, the rest unchecked when
// nothing was seized. Sentence 5370 goes onto the report (size bytes, null none) when goods
// were seized. The cash and the value seized.
int32_t ob_Pfaenden(gm_Character* debtor, int32_t creditor_id, int32_t amount, int32_t town, char* report,
                    int32_t report_size);

void ob_InstallGebaeudeHooks();
