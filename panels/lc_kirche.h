// The church's dialogs: the donation, the indulgence and the list of its five greatest buyers,
// the conversion (the priest with his children, or a visitor to the priest's confession), the
// confession and the priest's sermon for the church service. Every change goes by commands;
// the sermon's two topics are drawn from this machine's stream and travel in a field packet.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct HE;

constexpr const char* LC_FORM_SPENDEN = "Locations\\Kirche\\Spenden";
constexpr const char* LC_FORM_ABLASS = "Locations\\Kirche\\Ablass2";
constexpr const char* LC_FORM_TOP5 = "Locations\\Kirche\\Top5";
constexpr const char* LC_FORM_TAUFE = "Locations\\Kirche\\Taufe";
constexpr const char* LC_FORM_BEICHTE = "Locations\\Kirche\\Beichte";
constexpr const char* LC_FORM_PREDIGT = "Locations\\Kirche\\Predigt";

enum : int32_t {
  LC_TXT_ABLASS_KOPF = 5487,
  LC_TXT_ABLASS_NICHTS = 5488,
  LC_TXT_ABLASS_PREIS = 5489, // crimes, price
  LC_TXT_ABLASS_KAUFEN = 5490,
  LC_TXT_ABLASS_RANG = 5491, // total, rank
  LC_TXT_TOP5_KOPF = 5498,
  LC_TXT_TOP5_NAME = 5500,
  LC_TXT_TOP5_SUMME = 5501,
  LC_TXT_TAUFE_GLEICH = 5503,
  LC_TXT_TAUFE_GAST = 5504, // slot, cost, confession
  LC_TXT_TAUFE_GAST_FRAGE = 5505,
  LC_TXT_TAUFE_GAST_FERTIG = 5506,
  LC_TXT_TAUFE_GAST_NACHRICHT = 5507,
  LC_TXT_TAUFE_PRIESTER = 5509,
  LC_TXT_TAUFE_PRIESTER_FRAGE = 5510,
  LC_TXT_TAUFE_NACHRICHT = 5511,
  LC_TXT_TAUFE_FERTIG = 5512,
  LC_TXT_KONFESSION = 5513, // + confession before the round of the new names
  LC_TXT_KONFESSION_NEU = 5515,
  LC_TXT_BEICHTE_KOPF = 5518,
  LC_TXT_BEICHTE_NICHTS = 5519,
  LC_TXT_BEICHTE_FRAGE = 5520,
  LC_TXT_BEICHTE_BEICHTEN = 5521,
  LC_TXT_BEICHTE_SCHLIESSEN = 5522,
  LC_TXT_BEICHTE_FERTIG = 5523,
  LC_TXT_SPENDEN_KOPF = 5525,
  LC_TXT_SPENDEN_ARM = 5526,
  LC_TXT_SPENDEN_FRAGE = 5527,
  LC_TXT_SPENDEN_KNOEPFE = 5528,
  LC_TXT_SPENDEN_DANK = 5529,
  LC_TXT_PREDIGT_BEREIT = 5533, // date, topics, target
  LC_TXT_PREDIGT_BEREIT_KNOEPFE = 5534,
  LC_TXT_PREDIGT_THEMA1 = 5535, // + first topic
  LC_TXT_PREDIGT_THEMA2 = 5543, // + second topic
  LC_TXT_PREDIGT_ZIEL = 5551,
  LC_TXT_PREDIGT_ZIEL_KNOEPFE = 5552,
  LC_TXT_PREDIGT_WAHL = 5553,
  LC_TXT_PREDIGT_OFFEN = 5556,
  LC_TXT_PREDIGT_OFFEN_KNOEPFE = 5557,
};

constexpr int16_t LC_PROT_SPENDENKASTEN = 232, LC_PROT_PREDIGT = 437;
constexpr int32_t LC_RUNDE_NEUE_NAMEN = 117;
constexpr int32_t LC_ABLASS_MIN = 3200;
constexpr int32_t LC_SPENDEN_SPANNE = 320000;
constexpr int LC_GUNST_STAPEL = 64; // favour requests sent and awaited at a time
constexpr uint8_t LC_HE_GOTTESDIENST = 43;
// The sermon object's fields: the two topics (255 none), the target's id, the prepared flag.
constexpr int LC_PREDIGT_THEMA1 = 0, LC_PREDIGT_THEMA2 = 1, LC_PREDIGT_ZIEL = 2, LC_PREDIGT_BEREIT = 6;
constexpr uint32_t LC_PREDIGT_ZIEL_BITS = 0x400, LC_PREDIGT_ZIEL_KLASSEN = 0x7FDFBB6;

// The confession's name: 5513 + confession before round 117, 5515 + confession from then on.
int32_t lc_KonfessionText(int confession, int32_t round);
int lc_Konfession(const gm_Character* person);

// The donation: the two wealths (each at least 1) summed; the least gift, 1 % of it; the
// favour a gift gives the priest and a fifth of it to his confession's others.
int64_t lc_SpendenBasis(int32_t player_wealth, int32_t priest_wealth);
int32_t lc_SpendenMinimum(int64_t basis);
int32_t lc_SpendenGunst(int32_t gift, int64_t basis);
int32_t lc_SpendenGunstAndere(int32_t favour);
// Sends the gift and the favour changes in slot order, in awaited batches: the favour.
int32_t lc_SpendenSenden(gm_Character* player, gm_Character* priest, gm_ObjektInst* box, int32_t gift);

// The indulgence: the factor (1.5 for the priest, else (200 - the favour towards him) / 100),
// the price for the penalty points (0 without), and the priest's share of a price.
float lc_AblassFaktor(const gm_Character* player, const gm_Character* priest);
int32_t lc_AblassPreis(int32_t wealth, int32_t points, float factor);
int32_t lc_AblassAnteil(int32_t price);
// The purchase by commands, awaited until the money went: 1, or 0 when nothing was bought.
int32_t lc_AblassKaufen(gm_Character* player, gm_GebaeudeInst* church);

// The conversion's cost (1 % of the wealth; 15 times that for the priest) and its commands.
int32_t lc_TaufeKosten(int32_t wealth, bool priest);
void lc_TaufePriester(gm_Character* priest, gm_GebaeudeInst* church, int32_t cost);
void lc_TaufeGast(gm_Character* player, gm_Character* priest, int32_t cost);

// The confession with k points (2 to 6) closes k / 2 open crimes.
int lc_BeichteSchliesst(int k);
void lc_Beichten(gm_Character* player, gm_Character* priest, gm_GebaeudeInst* church, int k);

// The sermon: its object under the church, its state for the player (0 not prepared, 1
// prepared without a target, 2 ready with both topics and a target, 3 gone), the church's
// service action; the three changes.
gm_ObjektInst* lc_PredigtObjekt(gm_GebaeudeInst* church);
int lc_PredigtZustand(gm_GebaeudeInst* church, const gm_Character* player);
HE* lc_Gottesdienst(const gm_GebaeudeInst* church);
void lc_PredigtVorbereiten(gm_Character* player, gm_ObjektInst* sermon);
void lc_PredigtZiel(gm_ObjektInst* sermon, int32_t target_id, int topic1, int topic2);
void lc_PredigtZurueck(gm_ObjektInst* sermon);

void lc_Spenden(gm_GebaeudeInst* geb);
void lc_Ablass(gm_GebaeudeInst* geb);
void lc_Top5(gm_GebaeudeInst* geb);
void lc_Taufe(gm_GebaeudeInst* geb);
void lc_Beichte(gm_GebaeudeInst* geb);
void lc_Predigt(gm_GebaeudeInst* geb);

void lc_InstallKircheHooks();
