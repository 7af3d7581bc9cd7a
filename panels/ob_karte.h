// The town map: a picture of the town on which every building is a marker, shown as a modal
// chooser that picks a building (or, in its two special modes, an ambush spot or a building
// site) and returns it, or runs an action on it while the map stays open. The picture is
// loaded once per game; markers, scrolling and highlights are this machine's display only:
// the map sends no command and draws no random number.
#pragma once
#include <cstdint>

#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"

struct gfx_Surface;
struct io_TextRef;

constexpr int32_t OB_KARTE_MARKER = 256;  // markers at most
constexpr int32_t OB_KARTE_VIEW_W = 512;  // the visible part of the picture
constexpr int32_t OB_KARTE_VIEW_H = 360;
constexpr int32_t OB_KARTE_FRAME = 1675;  // the default frame's first piece
constexpr int32_t OB_KARTE_FRAME_SPOT = 1683, OB_KARTE_FRAME_2 = 1687, OB_KARTE_FRAME_TEXT = 1679;
constexpr int32_t OB_GFX_KARTE_GEB = 1082; // + building prototype
constexpr int32_t OB_GFX_KARTE_SITE = 1268, OB_GFX_KARTE_SPOT = 1269;
constexpr int32_t OB_KARTE_GROUP_BUTTONS = 8;
constexpr int32_t OB_TXT_KARTE_GROUP = 8950; // the eight office-group labels, one after the other
constexpr int32_t OB_KEY_KARTE = 50;
constexpr int32_t OB_KARTE_WINDOW_BIT = 32;
constexpr int32_t OB_FT_KARTE = 13;

// Flags of the chooser.
enum : int32_t {
  OB_KARTE_GEBAEUDE = 0x01,
  OB_KARTE_2 = 0x02,
  OB_KARTE_SPOT = 0x04,
  OB_KARTE_SITE = 0x08,
  OB_KARTE_FRONT = 0x10,
};

// A marker: its window object (-1 none), the building or scene object it stands for, its
// place on the picture (top-left) and its sort keys.
struct ob_KartenMarker {
  int32_t obj = -1;
  void* ptr = nullptr;
  int32_t x = 0, y = 0;
  float sort_a = 0.0f, sort_b = 0.0f;
};
static_assert(sizeof(void*) != 4 || sizeof(ob_KartenMarker) == 24);

// The picture (screen format) and its size; 0 × 0 without one.
extern gfx_Surface* ob_KartenBild;
extern int32_t ob_KarteW, ob_KarteH;
// The view's offsets into the picture.
extern int32_t ob_KarteX, ob_KarteY;
// The office-group button selected last.
extern int32_t ob_KarteGruppe;

// The picture of the current town, "<graphics root>bmp/maps/<town>.bmp"; 0 when it is missing
// or refused (the surface is left as it was).
int32_t ob_LoadStadtKarte();
void ob_FreeStadtKarte();

// The sites the next map in site mode offers: the free ones whose names begin with the prefix
// (null: every free site). The prefix is kept by the caller and holds for that one map.
void ob_SetKartenSitePrefix(const char* prefix);

// The chooser (gm_Hook.ob_ChooseGebaeudeOnMap).
ob_KartenWahl ob_ChooseGebaeudeOnMap(int32_t flags, const ob_TargetFilter* filter, const io_TextRef& text,
                                     ob_KartenFn callback);

// The marker of the building on the open map (its window object), -1 when none is open or the
// building has none.
int32_t ob_KartenMarkerOf(const gm_GebaeudeInst* geb);

// The picture's point of a walk-grid cell: N cells a side, the picture W × H (the view's size
// while there is none), the town's offsets; truncated toward zero.
void ob_KartenPunkt(int32_t cx, int32_t cz, int32_t n, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t* x,
                    int32_t* y);
// The point of a building without a 3D object by its direction byte; false for a byte above 7.
bool ob_KartenRichtung(uint8_t direction, int32_t n, bool stall, int32_t* x, int32_t* y);
// The marker's building (or scene object) projected: its centre into x, y; false when it has
// no place on the map.
bool ob_SuperMap2Karte(ob_KartenMarker* marker, int32_t x0, int32_t y0);
// Whether the building is one of the map's candidates for the player.
bool ob_KarteKandidat(const gm_GebaeudeInst* geb, const gm_Character* player);
// An offset kept within 0 … size - view (0 when the picture is not larger than the view).
int32_t ob_KarteClamp(int32_t offset, int32_t size, int32_t view);
// Scrolling: the right-button drag and the screen edges and arrow keys; true when the
// offsets changed.
bool ob_ScrollKarte(int32_t window);
bool ob_ScrollKarteRand(int32_t window);
// The four frame pieces first … first + 3 into the window, each brought to the front.
void ob_DrawKartenRahmen(int32_t window, int32_t first);
// Up to count holders (person slots) of the town offices of the office group; their number.
int32_t ob_ListAmtsGruppe(int32_t count, int32_t group, uint16_t* out);
// The building's name through the text engine.
void ob_GebaeudeName(const gm_GebaeudeInst* geb, char* out, int32_t size);
