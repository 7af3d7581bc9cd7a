// The player statistics: a window of three pages (the money in each currency with the
// credits, the buildings the player runs with a sheet of each one's figures, the masters
// working in his buildings with their wages), and the list rows the money lender's screen
// shares. Also the law and talent line of the intrigue dialogs and the bribe clamp. Only the
// wage change sends anything: two field packets every machine executes.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct HE;

constexpr int OB_STATS_ZEILEN = 128; // building and master rows
constexpr int OB_STATS_KREDITE = 9;  // credits listed

// Pages of the window, in the order of its buttons.
enum : int32_t { OB_SEITE_GELD = 0, OB_SEITE_GEBAEUDE = 1, OB_SEITE_MEISTER = 2 };
// The page the window opens on: the one it was closed on.
extern int32_t ob_StatsSeite;

// A building row: its icon and the building it stands for.
struct ob_GebZeile {
  int32_t icon = -1;
  gm_GebaeudeInst* geb = nullptr;
};
extern ob_GebZeile ob_GebZeilen[OB_STATS_ZEILEN];
extern int32_t ob_GebZeilenCount;

// A master row: the building's icon, the wage input, the pay text, the input's value last
// read (currency units) and the building.
struct ob_MeisterZeile {
  int32_t icon = -1;
  int32_t input = -1;
  int32_t text = -1;
  int32_t wert = 0;
  gm_GebaeudeInst* geb = nullptr;
};
extern ob_MeisterZeile ob_MeisterZeilen[OB_STATS_ZEILEN];
extern int32_t ob_MeisterZeilenCount;

// A credit row: its text window, its graphic and the credit action.
struct ob_KreditZeile {
  int32_t text = -1;
  int32_t gfx = -1;
  HE* kredit = nullptr;
};

// The law icons and the talent of an intrigue dialog: its form (-1: nothing drawn), the
// windows of the law icons, the talent's name and its bar, the talent (above 4: none) and the
// law.
struct ob_GesetzTalent {
  int32_t form = -1;
  int32_t gesetz_win = -1;
  int32_t name_win = -1;
  int32_t bar_win = -1;
  int8_t talent = -1;
  uint8_t gesetz = 0;
};

enum : int32_t {
  OB_GFX_KREDIT = 1734,
  OB_GFX_GESETZ = 1227,
  OB_GFX_TALENT = 1162,
  OB_STATS_PROT_MAX = 68, // building prototypes from here on are no one's business
  OB_LOHN_MIN = 1000,     // a master's wage, in the town's currency
  OB_LOHN_MAX = 9000,
};

// The window; 0 (what the tutorial's closing report gives back).
int32_t ob_ShowPlayerStats();
// The pages: their form (-1 from the masters page when it has no row; it is closed then).
int32_t ob_ShowGeldInfo();
int32_t ob_ShowGebListe();
int32_t ob_ShowMeisterListe();
// The figures sheet of one building.
void ob_ShowGebaeudeDetail(gm_GebaeudeInst* geb);
// The person's building rows (operator, prototype below 68, standing) into the current window;
// the first max are clickable and enter rows when given. Their number.
int32_t ob_DrawGebaeudeListe(const gm_Character* person, int32_t max, ob_GebZeile* rows);
// The person's running credits (at most 9) into the form's window; their number.
int32_t ob_DrawKreditListe(const gm_Character* person, int32_t max, ob_KreditZeile* rows, int32_t form,
                           int32_t window);
void ob_DrawGesetzTalent(const ob_GesetzTalent* dialog);
// 0 when the minimum or the steps are 0 or less; else the offer cut to minimum + steps x 10000
// and raised to the minimum goes to out, and 1.
int32_t ob_ClampGebot(int32_t minimum, int32_t offer, int32_t steps, int32_t* out);
// A master's new wage in base money: the building's wage field written and the master's pay
// raised by the difference, two packets; the second packet's request slot, -1 when none went.
int32_t ob_SetMeisterLohn(gm_GebaeudeInst* geb, gm_Character* master, int32_t wage);
// The building's master wage and the master's pay (base money).
int32_t ob_GetMeisterLohn(const gm_GebaeudeInst* geb);
int32_t ob_GetMeisterPay(const gm_Character* master);
