// The town hall's dialogs: the buildings for sale, citizenship, the offices to apply for and
// one office with its applicants, and the strongbox. They read the model each frame and change
// it only by requests: a purchase through the sale group, citizenship as one group of fee and
// status bit followed by the title notices, an application through the office services.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct HE;

constexpr const char* LC_FORM_GEB_INFO = "locations\\Rathaus\\Rathaus_Geb_Info";
constexpr const char* LC_FORM_BUERGERRECHT = "Locations\\Rathaus\\Buergerrecht";
constexpr const char* LC_FORM_AMTSBEWERBUNG = "locations\\rathaus\\amtsbewerbung";
constexpr const char* LC_FORM_AMTSBEWERBUNG2 = "locations\\rathaus\\amtsbewerbung2";
constexpr const char* LC_FORM_KASSE = "locations\\zunfthaus\\vobrankasse";

constexpr int32_t LC_BUERGERRECHT_PREIS = 16000; // base money
constexpr uint16_t LC_GEB_ZU_VERKAUFEN = 0x02;   // the building's flag field: offered for sale
constexpr int LC_VERKAUF_MAX = 32;
constexpr int LC_BEWERBER_MAX = 4;
constexpr int LC_AEMTER_MAX = 6;
constexpr int16_t LC_PROT_STADTKASSE = 277;

enum : int32_t {
  LC_TXT_VERKAUF_KOPF = 5129,
  LC_TXT_VERKAUF_ZEILE = 5128,  // icon, operator, building, price
  LC_TXT_VERKAUF_FRAGE = 5102,  // owner, building, price
  LC_TXT_BUERGER_ANGEBOT = 5645, // player, fee, town
  LC_TXT_BUERGER_DANK = 5646,
  LC_TXT_BUERGER_ZU_ARM = 5647,
  LC_TXT_AEMTER_KOPF = 5648,
  LC_TXT_KEIN_AMT = 5649,
  LC_TXT_TITEL_ZU_NIEDRIG = 5650,
  LC_TXT_AMT_ZEILE = 5651,
  LC_TXT_AMT_VOLL = 5653,
  LC_TXT_AMT_KOPF = 5654,
  LC_TXT_BEWERBEN = 5655,
  LC_TXT_INHABER = 5656,
  LC_TXT_INFO = 5657,
  LC_TXT_BEWERBER_KOPF = 5658,
  LC_TXT_KEIN_BEWERBER = 5659,
  LC_TXT_BEWORBEN = 5660,
  LC_TXT_STADTKASSE = 5662,
  LC_TXT_AMT_TITEL = 525,       // + office; 560 + office for a woman
  LC_TXT_AMT_TITEL_FRAU = 560,
};
enum : int32_t { LC_FT_BUERGERRECHT = 46, LC_FT_BEWERBUNG = 47 };
constexpr int32_t LC_GFX_SCROLL = 1747;
constexpr int32_t LC_GFX_GEBAEUDE = 1010; // + building prototype

// One row of the sale list: the building, the serial of its sale action, the flag field it
// had when listed, the price.
struct lc_VerkaufZeile {
  gm_GebaeudeInst* geb;
  int32_t aktion;
  uint16_t status;
  int32_t preis;
};
// Every building offered for sale that has a sale action, in the table's order: the count.
int lc_ListVerkauf(lc_VerkaufZeile* rows, int max);
// Whether a listed building's flag field changed, or it or its action went.
bool lc_VerkaufGeaendert(const lc_VerkaufZeile* rows, int n);
// Rows of buildings the player operates take no click.
bool lc_VerkaufInert(const lc_VerkaufZeile& row, const gm_Character* player);

// The office title text of a person for an office type.
int32_t lc_AmtTitel(const gm_Character* person, int32_t type);
// The persons who applied for the office type, at most max, in slot order: the count.
int lc_ListBewerber(int32_t type, uint16_t* slots, int max);
// The apply button: fewer than 4 applied and the person has no application.
bool lc_BewerbenMoeglich(const gm_Character* person, int applicants);

// Citizenship's requests: the fee into the strongbox (null: to nobody) and the status bit as
// one group "buergerrecht", waited for; then, only when it was executed, the title notices to
// the buyer and every other dynasty head. 1 when the group was executed, 0 when refused.
int32_t lc_KaufeBuergerrecht(gm_Character* buyer, const gm_ObjektInst* kasse);

void lc_GebaeudeVerkauf(gm_GebaeudeInst* geb);
void lc_Buergerrecht(gm_GebaeudeInst* geb);
void lc_AmtsBewerbung(gm_GebaeudeInst* geb);
// One office: 1 when the application was accepted.
int32_t lc_AmtsBewerbung2(gm_Character* person, int32_t type);
void lc_Stadtkasse(gm_GebaeudeInst* geb);

void lc_InstallRathausHooks();
