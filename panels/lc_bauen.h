// Building a new building: the placement mode, in which the player moves the see-through
// preview of the building over the town until it rests on a free building site and confirms,
// and the build menu, in which he picks a kind and a prototype, his money (or the treasury's)
// is checked, the placement runs and the construction action is requested.
#pragma once
#include <cstdint>
#include <span>

#include "actions/he.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"

constexpr int LC_BAU_PFAD = 256;        // a group path as the placement mode gives it
constexpr int LC_BAU_PFAD_FELD = 64;    // the request's path field: 63 characters and a NUL
constexpr int LC_BAU_VARIANTEN = 27;    // the plain name and the letters A to Z
constexpr int LC_BAU_PROTOTYPEN = 72;
constexpr int LC_BAU_ARTEN = 6;

// Texts, graphics and codes.
enum : int32_t {
  LC_TXT_BAU_TITEL = 5118,
  LC_TXT_BAU_KARTE = 5119,
  LC_TXT_BAU_FRAGE = 5122,     // cost, name, value
  LC_TXT_BAU_KEIN_PLATZ = 5123,
  LC_TXT_BAU_ZU_WEIT = 5124,
  LC_TXT_BAU_NOCHMAL = 5125,   // name
  LC_TXT_BAU_NOCH_NICHT = 5126, // name: no construction yet
  LC_TXT_BAU_GESPERRT = 5127,   // name: why a shown building is locked
  LC_TXT_BAU_ART = 2086,       // + kind
  LC_TXT_GEB_INFO = 1014,      // + 14 x prototype
  LC_GFX_BAU_ART = 1601,       // + kind
  LC_GFX_GEB_ICON = 1010,      // + prototype
  LC_GFX_GESPERRT = 1190,
  LC_WINDOW_BIT_BAUEN = 64,
  LC_FT_BAUEN = 14,
  LC_HE_GEBAEUDE_BAUEN = 13,
};
constexpr char LC_FORM_BAUEN[] = "BAUEN\\GEB_BAUEN";
constexpr char LC_WIMPEL_GRUPPE[] = "*sp_BAU_WIMPEL.ogr";
constexpr char LC_WIMPEL_ANIM[] = "sonstiges\\sp_WIMPEL.baf";
constexpr int32_t LC_KEY_KARTE = 50; // M

// The remembered kind of the menu (6 at start) and the flag set while kind 3 (the town's) is
// shown.
extern uint8_t lc_BauKategorie;
extern uint8_t lc_StadtGeldBau;

// What the menu shows in window 3: the kind and its entries (state 1 buildable, 2 locked).
struct lc_BauEintrag {
  int prototype;
  int state;
};
extern int lc_BauShownKind; // -1 before the first fill
extern int lc_BauShownCount;
extern lc_BauEintrag lc_BauShown[LC_BAU_PROTOTYPEN];

// The operations the two loops reach the frame driver, the boxes, the status line, the mouse,
// the money checks and the request through; tests put recorders in.
struct lc_BauOps {
  bool (*master)(sv_ScreenId self, int32_t word);
  int32_t (*box)(io_TextRef text, int32_t flags, std::span<const io_Arg> args); // 1 the first answer
  void (*status_line)(io_TextRef text);
  bool (*mouse_ground)(d3_Vec3* out); // the walk-grid cell under the mouse as a world position
  void (*tint)(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b);
  bool (*check_geld)(gm_Character* person, int32_t amount, int32_t town);
  bool (*check_geld_lager)(const gm_ObjektInst* container, gm_ListHead list, int32_t amount, int32_t town);
  int32_t (*request)(const HE_request* request);
  d3_Object* (*ausrichten)(int prototype, char* path); // the placement mode
  // The town map's site chooser (title text; the site picked, null when backed out) and the
  // camera's flight to an object. A null chooser: the map is not there yet, its first opening
  // is skipped and key M opens nothing.
  d3_Object* (*choose_site)(int32_t title);
  void (*fly_to)(d3_Object* obj);
  // Whether a requested building would go up (null: it would).
  bool (*can_build)();
};
extern lc_BauOps lc_BauOp;
void lc_ResetBauOps();

// The group files of a prototype below the file system's root: "gebaeude/*gb_NAME.ogr", then
// "_A", "_B", ... up to the first letter missing; their paths (relative) into out. The number.
int lc_GebaeudeGruppen(int prototype, char (*out)[LC_BAU_PFAD], int max);
// The placement mode: the chosen free site, or null; path gets the group to build (relative to
// the graphics root, LC_BAU_PFAD bytes), else it is emptied.
d3_Object* lc_GebaeudeAusrichten(int prototype, char* path);

// Whether the player may pick the kind's button: kind 3 with town office 10 or 15, kind 7 with
// a profession 52 to 57, the others always.
bool lc_BauArtErlaubt(int kind, const gm_Character* player);
// The prototypes of a kind the menu lists for the player, in slot order; their number.
int lc_BauListe(int kind, const gm_Character* player, lc_BauEintrag* out);
// The construction request of a site: zeroed, then the fields of type 13. False (the record
// left zeroed) when the path does not fit its field.
bool lc_BauRequest(HE_request* r, const gm_Character* player, int32_t payer, int prototype, int32_t cost,
                   const d3_Vec3& pos, const d3_Vec3& angles, const char* path);
// The build menu of the game screen.
void lc_GebBauen();
