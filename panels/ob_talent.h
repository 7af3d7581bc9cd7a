// Three small panels that places open: the talent window of a residence room (one of the
// player's five talents and the training offer), the market's pamphlet board (the running
// pamphlets, torn down for two points) and the bard on the market's stand (the reading of his
// poem book for money). Every change goes out as a request; nothing here draws a random number.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct buch_Entry;
struct HE;

constexpr const char* OB_FORM_TALENTE = "Special\\Talente";
constexpr const char* OB_FORM_PAMPHLET_BRETT = "misc\\pamphlet_brett";
constexpr const char* OB_FORM_BARDE = "special\\barde";
constexpr const char* OB_FORM_BARDE2 = "special\\barde2";

constexpr uint8_t OB_HE_TALENT_SPIELER = 96, OB_HE_PAMPHLET = 53, OB_HE_BARDE = 107, OB_HE_MESSAGEBOX = 17;
constexpr int OB_TALENTE = 5;
constexpr int32_t OB_TALENT_MAX = 252;
constexpr int OB_PAMPHLET_ZEILEN = 4;
constexpr int32_t OB_PAMPHLET_PUNKTE = 2;
constexpr int32_t OB_PAMPHLET_TAKT = 500; // ticks between the board's rebuilds
constexpr int32_t OB_FT_TALENT = 44;      // the tutorial's event of a training started
constexpr int32_t OB_BARDE_FADE_MS = 1000;

enum : int32_t {
  OB_GFX_TALENT = 589, // + 6 x talent + level: the talent's picture
  OB_GFX_TALENT_BAR = 1162,
  OB_GFX_SCROLL = 1747,
  OB_TXT_TALENT_KOPF = 4802,     // talent name, description
  OB_TXT_TALENT_PRIVILEG = 4803, // title, cost, name (language 0) or title, name, cost
  OB_TXT_TALENT_ANGEBOT = 4804,  // cost, name
  OB_TXT_TALENT_MAX = 4805,
  OB_TXT_TALENT_LAEUFT = 4806,   // the talent in training, this talent
  OB_TXT_TALENT_PUNKTE = 4807,   // cost, name
  OB_TXT_TALENT_NAME = 4810,     // + talent
  OB_TXT_TALENT_TEXT = 4822,     // + talent
  OB_TXT_AMT_FRAU = 560,         // + office: its holder's name, 35 lower for a man
  OB_TXT_BRETT_KOPF = 5409,
  OB_TXT_BRETT_ZEILE = 5410,     // the pamphlet's text, the target
  OB_TXT_BRETT_KNOPF = 5411,     // the points
  OB_TXT_PAMPHLET = 5413,        // + the pamphlet's text number
  OB_TXT_BARDE_WEG = 6657,
  OB_TXT_BARDE_GELESEN = 6658,
  OB_TXT_BARDE_ARM = 6659,
  OB_TXT_BARDE_ANGEBOT = 6661,   // the book's title text + 1, price
  OB_TXT_BARDE_ENDE = 6711,
  OB_TXT_BARDE_BERUF = 6712,     // the skill text
  OB_TXT_BARDE_TALENT = 6713,    // the raised talent's name
  OB_TXT_BARDE_SONST = 6714,
  OB_TXT_FERTIGKEIT = 446,       // + the book's skill
};

// ---- the talent window ----

// The level picture of a value: value / 42, at most 5.
int ob_TalentStufe(int32_t value);
// Action points of one training by the value; one less with the talent's privilege.
int32_t ob_TalentKosten(int32_t value, bool privileg);
// The privilege that lowers a talent's training (26, 23, 24, 25 for talents 1 to 4), -1 none.
int32_t ob_TalentPrivileg(int talent);

// What window 3 of the talent window shows for the player.
struct ob_TalentAngebot {
  int32_t text = OB_TXT_TALENT_ANGEBOT; // 4803 to 4807
  int32_t kosten = 0;
  bool privileg = false;
  bool trainierbar = false; // only the offer (4803 or 4804)
  HE* training = nullptr;   // the player's running training
};
ob_TalentAngebot ob_TalentStand(gm_Character* player, int talent);
// The training bought: the cost taken by request, the training action of the talent requested
// and the tutorial told; the action's request slot.
int32_t ob_TalentTrainieren(gm_Character* player, int talent, int32_t kosten);
// The share of a running training done, 0 to 1.
float ob_TalentFortschritt(const HE* training);

void ob_ShowTalent(gm_GebaeudeInst* geb, gm_ObjektInst* room, int32_t talent);

// ---- the pamphlet board ----

// The running pamphlets (state 0 or more, target alive) in action order, their serials into
// out, at most max: the count.
int ob_ListPamphlete(int32_t* serials, int max);
// The pamphlet of the serial torn down: with two points its next run goes to now by request,
// the board waits for it and, when it is done, the points are spent. 1 done, 0 nothing sent.
int32_t ob_PamphletAbreissen(gm_Character* player, int32_t serial);

void ob_OpenPamphletBrett(gm_GebaeudeInst* geb);

// ---- the bard ----

// The bard's action while he performs (state 2), null else.
HE* ob_FindBarde();
// What the bard's window offers the player: the text, the price (0 none), the book.
struct ob_BardeAngebot {
  int32_t text = OB_TXT_BARDE_WEG;
  int32_t preis = 0;
  int book = -1;
  const buch_Entry* entry = nullptr;
};
ob_BardeAngebot ob_BardeStand(const gm_Character* player, const HE* barde);
// The player's waiting action bound to the bard set to end, by request (-1 on the wire as
// 255); the request slot, -1 when there is none.
int32_t ob_BardeWartenBeenden(const gm_Character* player, const HE* barde);
// The text after the poem and its argument (a text id, -1 none) for the book.
int32_t ob_BardeErgebnis(const buch_Entry* book, int32_t* arg);

void ob_OpenBarde(gm_GebaeudeInst* geb);

void ob_InstallTalentHooks();
