// The family tree and what opens from it: a person with parents, spouse, siblings and
// children as portrait boxes; a picked box's information page; from there the gift of money
// to a child, a child's profession training, his university study and, for the succession,
// the takeover of the dynasty. The pages only read the model; the gift is one named command
// group and the training and study go out as action requests.
#pragma once
#include <cstdint>

struct gm_Character;

constexpr const char* OB_FORM_STAMMBAUM = "Special\\Stammbaum";
constexpr const char* OB_FORM_INFO_SPIELER = "panel\\info_spieler";
constexpr const char* OB_FORM_GESCHENK = "misc\\geschenck";
constexpr const char* OB_FORM_UNI = "special\\uni";
constexpr const char* OB_FORM_BERUFWAHL = "Menu\\CHOOSEPROFESSION";

// The tree's flags (the caller's second argument).
enum : int32_t {
  OB_SB_WAEHLBAR = 0x1,   // middle row and children pickable, unless 0x4 or 0x8
  OB_SB_KINDER_ALT = 0x2, // with 0x8: children older than 10 pickable
  OB_SB_GESPERRT = 0x4,   // cancels 0x1; parents not pickable
  OB_SB_ERBE = 0x8,       // succession: the right button does not close
  OB_SB_MITTE = 0x10,     // middle row pickable whatever else; every pick opens mode 0
};
// Bits of the person's flag word the pages read and set.
constexpr uint32_t OB_FLAG_GESCHENK = 0x20;    // gave a gift this round
constexpr uint32_t OB_FLAG_STUDIERT = 0x10000; // studies or studied
constexpr uint32_t OB_FLAG_ALLEIN = 0x40000;   // the tree shows him without spouse

enum : int32_t {
  OB_GFX_BAUM_RAHMEN = 1396,
  OB_GFX_BAUM_LEER = 1190,
  OB_GFX_INFO_TALENT = 1168,
  OB_GFX_UNI = 1153,
  OB_GFX_BERUFSGRUPPE = 1350, // + group - 1
};
constexpr int32_t OB_TXT_STAMMBAUM = 156;

// The rows and their places.
enum : int { OB_BAUM_ELTERN = 0, OB_BAUM_MITTE = 1, OB_BAUM_KINDER = 2, OB_BAUM_REIHEN = 3 };
constexpr int OB_BAUM_PLAETZE = 6; // the middle row: person, spouse, four siblings
constexpr int OB_BAUM_GESCHWISTER = 4;
constexpr int OB_BAUM_KINDER_MAX = 5;
constexpr int32_t OB_BAUM_Y[OB_BAUM_REIHEN] = {10, 150, 290};

// The left edges of the boxes for a window width w and a box width b.
void ob_BaumElternX(int32_t w, int32_t b, int32_t out[2]); // father, mother
int ob_BaumMitteX(int32_t w, int32_t b, bool with_spouse, int32_t out[2]); // person (, spouse): count
int32_t ob_BaumGeschwisterX(int32_t w, int32_t b, int i); // sibling 0 to 3
int32_t ob_BaumKindX(int32_t w, int32_t b, int count, int i); // child i of count (1 to 5)

// The tree's persons: slots (0xffff empty) by row and place.
struct ob_Baum {
  uint16_t slot[OB_BAUM_REIHEN][OB_BAUM_PLAETZE];
  int count[OB_BAUM_REIHEN]; // parents 2, middle 1 + spouse + siblings, children
  bool spouse;               // the middle row's second place is the spouse
};
// The relatives found by id (a stale id is skipped): both parents' places, the spouse unless
// either has bit 0x40000, at most four siblings (the father's other children in his order)
// and five living children.
void ob_BaumFuellen(const gm_Character* subject, ob_Baum* tree);
// Whether a box of the row takes picks under the flags (person: its person, for the age).
bool ob_BaumWaehlbar(int32_t flags, int row, const gm_Character* person);
// The information page's mode for a pick (0 or 1), or -1 when a pick opens nothing.
int ob_BaumSeitenModus(int32_t flags, bool subject);

// The gift's range: at least 1600 and 3200, 0.5 % of the wealth and the smaller of the cash
// and 5 % of it; never a maximum below the minimum.
void ob_GeschenkSpanne(int32_t wealth, int32_t cash, int32_t* min, int32_t* max);
// The training's cost: 1.5 % of the wealth, truncated.
int32_t ob_AusbildungKosten(int32_t wealth);
// Whether p is the player's child (by the player's sex: his father or her mother).
bool ob_IstKindVon(const gm_Character* p, const gm_Character* player);
// The child may start a training: no profession, no training running and old enough.
bool ob_AusbildungMoeglich(const gm_Character* child);

// The tree (title 0: text 156) under the flag word; returns when closed.
void ob_OpenStammbaum(int32_t person_id, int32_t flags, int32_t title, int32_t word);
void ob_ShowSpielerInfo(gm_Character* person, int mode);
int32_t ob_OpenGeschenk(gm_Character* giver, gm_Character* receiver);
int32_t ob_ChooseBeruf(gm_Character* player, gm_Character* child);
// The study for the local player (the first argument is not read).
int32_t ob_OpenUni(gm_Character* player, gm_Character* student);

void ob_InstallStammbaumHooks();
