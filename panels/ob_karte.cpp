/*
 * Runs the town map, on which the player picks a building, an ambush spot or a building site.
 * ob_ChooseGebaeudeOnMap collects the candidates, projects their grid cells to map pixels, creates
 * an object for each marker and then stays in its own frame loop until the map closes. Markers
 * keep map coordinates; the shared scroll offsets turn them into window positions, so a scroll
 * must be followed by draw_view and place_markers. ob_LoadStadtKarte sets the picture and its
 * size, on which projection and scroll limits depend; without a picture the view's own size stands
 * in.
 */
#include "panels/ob_karte.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_town_scene.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3sm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc_bauplatz.h"
#include "locations/lc_commands.h"
#include "locations/lc_location.h"
#include "panels/ob_filter.h"
#include "panels/ob_frame.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_tooltip.h"
#include "shell/master.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/d2.v1/gfx_bmp.h"

// Owned here: ob_FreeStadtKarte releases it and sets it back to null together with the size, so a
// null picture goes with a size of 0.
gfx_Surface* ob_KartenBild = nullptr;
int32_t ob_KarteW = 0, ob_KarteH = 0;
// The map pixel shown at the view's top-left corner, kept within range by ob_KarteClamp.
int32_t ob_KarteX = 0, ob_KarteY = 0;
// The group button selected when the map last closed; group_buttons selects it again on the next
// opening.
int32_t ob_KarteGruppe = 0;

namespace {

constexpr char kForm[] = "Misc\\Landkarte2";
constexpr int32_t kMapX = 74, kMapY = 76, kMapW = 518, kMapH = 356; // in window 0
constexpr float kCell = 5.33f;
constexpr int32_t kStallPrototype = 71, kStoreKlasse = 9;
constexpr int32_t kHidden68 = 68, kHidden69 = 69;
constexpr int32_t kScrollStep = 10, kArrowStep = 4, kHoverTicks = 75;
constexpr int32_t kArmsOffset = 8;
constexpr int32_t kKeyUp = 200, kKeyDown = 208, kKeyLeft = 203, kKeyRight = 205;
constexpr int8_t kRichtung[8][2] = {{0, -1}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// Indexed by button, giving the group number for ob_ListAmtsGruppe: button 1 lists group 6. Entry
// 0 is not looked up, because button 0 means no highlighting.
constexpr uint8_t kGruppeVonKnopf[OB_KARTE_GROUP_BUTTONS] = {0, 6, 4, 5, 1, 2, 3, 7};
constexpr int32_t kKnopfGfx[OB_KARTE_GROUP_BUTTONS] = {1334, 1338, 1340, 1337, 1335, 1339, 1336, 1341};
constexpr int32_t kKnopfX[OB_KARTE_GROUP_BUTTONS] = {88, 166, 218, 270, 354, 406, 458, 536};
constexpr int32_t kKnopfY = 432;
const char* const kSpots[8] = {"sp_AUFLAUERLEGEN_NORDEN",  "sp_AUFLAUERLEGEN_OSTEN",   "sp_AUFLAUERLEGEN_SUEDEN",
                               "sp_AUFLAUERLEGEN_WESTEN",  "sp_AUFLAUERLEGEN_STADT_1", "sp_AUFLAUERLEGEN_STADT_2",
                               "sp_AUFLAUERLEGEN_STADT_3", "sp_AUFLAUERLEGEN_STADT_4"};

// Falls back to the view size while no picture is loaded, so projection still has a size to work
// with and ob_KarteClamp finds no room to scroll.
int32_t map_w() { return ob_KarteW > 0 ? ob_KarteW : OB_KARTE_VIEW_W; }
int32_t map_h() { return ob_KarteH > 0 ? ob_KarteH : OB_KARTE_VIEW_H; }

// The double modulo keeps the index in range for negative values too: -1 gives GM_MAX_STAEDTE - 1,
// where a single % would leave -1.
const gm_Stadt& town() { return gm_Staedte[(sv_CurrentStadt % GM_MAX_STAEDTE + GM_MAX_STAEDTE) % GM_MAX_STAEDTE]; }

d3sm_SuperMap* town_grid() { return d3sm_TownGrid; } // the town scene's walk grid

// What kind of marker an entry is.
enum Art : uint8_t { GEBAEUDE, SPOT, SITE };

// State of one opened map. markers, art, arms and takes_clicks are parallel arrays: index i means
// the same marker in each, and only the first count entries are valid.
struct Map {
  int32_t flags = 0;
  const ob_TargetFilter* filter = nullptr;
  ob_KartenFn callback = nullptr;
  ob_Panel panel;
  int32_t view = -1; // the map's sub-window
  ob_KartenMarker markers[OB_KARTE_MARKER];
  Art art[OB_KARTE_MARKER] = {};
  int32_t arms[OB_KARTE_MARKER];
  bool takes_clicks[OB_KARTE_MARKER] = {};
  int32_t count = 0;
  int32_t buttons[OB_KARTE_GROUP_BUTTONS];
  int32_t group = -1;
  // The button whose highlighting is on the markers now. Starting at -1, it differs from a valid
  // selection, so the first pass of the loop applies the remembered group.
  int32_t shown_group = -1;
  uint32_t last_scroll = 0;
  // Handles count as valid from 0 upwards, so zeroed arrays would look like real objects; -1 marks
  // an empty entry.
  Map() {
    std::fill(std::begin(arms), std::end(arms), -1);
    std::fill(std::begin(buttons), std::end(buttons), -1);
  }
};

// The view's picture: the part of the map under the offsets, drawn into the window's own
// background.
void draw_view(const Map& m) {
  d2_Win* w = d2_GetWin(m.view);
  if (!w) return;
  if (w->background_surface) {
    // Cleared first, because a picture smaller than the view leaves a strip that the blit does not
    // cover and that would keep old pixels.
    gfx_ClearSurface(w->background_surface);
    // The size is cut at the picture's far edge: with a 600 pixel wide picture, an offset of 100
    // and a view 518 wide, only 500 columns are copied.
    if (ob_KartenBild)
      gfx_Blit(ob_KarteX, ob_KarteY, std::min<int32_t>(w->width, ob_KarteW - ob_KarteX),
               std::min<int32_t>(w->height, ob_KarteH - ob_KarteY), ob_KartenBild, 0, 0, w->background_surface);
  }
  d2_AddRedrawRect(w->x, w->y, w->width, w->height);
}

// Every marker at its place under the offsets.
void place_markers(const Map& m) {
  const d2_Win* w = d2_GetWin(m.view);
  if (!w) return;
  for (int32_t i = 0; i < m.count; ++i) {
    const ob_KartenMarker& k = m.markers[i];
    // From map to window coordinates: a marker at map x 400 with offset 250 in a view at x 100
    // lands at 250. Positions are computed afresh from the stored coordinates, so repeated
    // scrolling adds up no error.
    d2_MoveObj(w->x + k.x - ob_KarteX, w->y + k.y - ob_KarteY, k.obj);
    if (m.arms[i] >= 0) d2_MoveObj(w->x + k.x - ob_KarteX - kArmsOffset, w->y + k.y - ob_KarteY - kArmsOffset, m.arms[i]);
  }
}

// True if the player is the operator, not necessarily the owner, of at least one building of class
// kStoreKlasse. It scans the whole building table and gives false without a player or table.
bool operates_store(const gm_Character* player) {
  if (!player || !lpGebaeudeINST) return false;
  for (int32_t i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype && g.betreiber == player->slot && gm_GebKlasse(&g) == kStoreKlasse) return true;
  }
  return false;
}

// A marker at the centre point; its top-left is kept.
int32_t add_marker(Map& m, Art art, void* ptr, int32_t cx, int32_t cy, int32_t entry) {
  if (m.count >= OB_KARTE_MARKER) return -1;
  const int32_t h = d2_AddObj(0, 0, entry, m.view);
  if (h < 0) return -1;
  const d2_Obj* o = d2_GetObj(h);
  ob_KartenMarker& k = m.markers[m.count];
  k.obj = h;
  k.ptr = ptr;
  k.x = cx - (o ? o->width / 2 : 0);
  k.y = cy - (o ? o->height / 2 : 0);
  m.art[m.count] = art;
  return m.count++;
}

void label(int32_t handle, const char* text) {
  if (d2_Obj* o = d2_GetObj(handle)) std::snprintf(o->hover_text, sizeof o->hover_text, "%s", text);
}

// Sets our own flag and the object's flags together: clicked_marker tests takes_clicks, while the
// object needs button and clickable for its own input handling.
void clickable(Map& m, int32_t i, bool on) {
  m.takes_clicks[i] = on;
  if (d2_Obj* o = d2_GetObj(m.markers[i].obj)) {
    o->button = on ? 1 : 0;
    o->clickable = on ? 1 : 0;
  }
}

void add_building(Map& m, gm_GebaeudeInst* geb, const gm_Character* me) {
  ob_KartenMarker probe;
  probe.ptr = geb;
  const gm_Stadt& s = town();
  // The probe only carries the building in and its map position out; a building that cannot be
  // projected gets no marker.
  if (!ob_SuperMap2Karte(&probe, s.karten_position[0], s.karten_position[1])) return;
  const int32_t i = add_marker(m, GEBAEUDE, geb, probe.x, probe.y, OB_GFX_KARTE_GEB + geb->prototype);
  if (i < 0) return;
  char name[D2_HOVER_SIZE] = {};
  if (geb->prototype == kStallPrototype) {
    // A marker of this prototype is labelled with a town's name instead of its own; the town index
    // is the first int32 of its class data. An index out of range leaves the label empty.
    const int32_t t = gm_GetInt32(geb->klassen_daten, 0);
    std::snprintf(name, sizeof name, "%s", t >= 0 && t < GM_MAX_STAEDTE ? gm_Staedte[t].anzeige_name : "");
  } else {
    ob_GebaeudeName(geb, name, int32_t(sizeof name));
  }
  label(m.markers[i].obj, name);
  // Without a filter (the spot and site modes) the buildings only show the town.
  const bool takes = m.filter && (m.flags & OB_KARTE_GEBAEUDE) && ob_MatchKartenFilter(me, m.filter, geb);
  clickable(m, i, takes);
  // Owners of kind 5 to 7 get a second object from their farbe entry. place_markers puts it 8
  // pixels left of and above the marker.
  if (const gm_Character* owner = gm_CharacterAt(geb->besitzer); owner && owner->kind >= 5 && owner->kind <= 7)
    m.arms[i] = d2_AddObj(0, 0, owner->farbe, m.view);
}

// Fills the building markers in drawing order. Buildings are gathered before any object is made,
// since the order in which markers are added decides which lies on top.
void collect(Map& m, const gm_Character* me) {
  std::vector<gm_GebaeudeInst*> without, with;
  const bool store = operates_store(me);
  for (int32_t i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->prototype || !ob_KarteKandidat(g, me)) continue;
    if (g->prototype == kStallPrototype && !store) continue;
    // Both lists together stay within the marker table; further buildings are left out in table
    // order.
    if (without.size() + with.size() >= size_t(OB_KARTE_MARKER)) break;
    (gm_GetGeb3DObjekt(g) ? with : without).push_back(g);
  }
  // Markers without a 3D object first; the others by their place, the lower ones drawn last.
  for (gm_GebaeudeInst* g : without) {
    const int32_t before = m.count;
    add_building(m, g, me);
    // add_building may add nothing, so the count is compared before the last entry is touched. In
    // building mode these markers take clicks even where add_building's filter check said no.
    if (m.count > before && m.filter && (m.flags & OB_KARTE_GEBAEUDE)) clickable(m, m.count - 1, true);
  }
  const gm_Stadt& s = town();
  std::vector<std::pair<int32_t, gm_GebaeudeInst*>> sorted;
  for (gm_GebaeudeInst* g : with) {
    ob_KartenMarker probe;
    probe.ptr = g;
    if (ob_SuperMap2Karte(&probe, s.karten_position[0], s.karten_position[1])) sorted.push_back({probe.y, g});
  }
  // Ascending map y: markers at 80 are added before those at 120. The stable sort keeps table
  // order for equal y, so overlapping markers do not swap between openings.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [y, g] : sorted) add_building(m, g, me);
}

// The eight ambush spots of the town scene.
void collect_spots(Map& m) {
  // Not used by name, but it lives until the function returns, so its constructor and destructor
  // enclose the lookups below.
  d3_TownScene scene;
  const gm_Stadt& s = town();
  for (const char* name : kSpots) {
    d3_Object* spot = d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr);
    if (!spot) continue;
    ob_KartenMarker probe;
    probe.ptr = spot;
    d3_Vec3 world{};
    d3_GetWorldPos(spot, &spot->pos, &world);
    int32_t cx = 0, cz = 0;
    float height = 0.0f;
    d3sm_SuperMap* grid = town_grid();
    // A spot missing from the scene or lying outside what the grid can convert is skipped; the
    // others still get their markers.
    if (!grid || !d3sm_3D2SuperMap(grid, &world, &cx, &cz, &height)) continue;
    int32_t x = 0, y = 0;
    ob_KartenPunkt(cx, cz, grid->n, map_w(), map_h(), s.karten_position[0], s.karten_position[1], &x, &y);
    const int32_t i = add_marker(m, SPOT, spot, x, y, OB_GFX_KARTE_SPOT);
    if (i >= 0) clickable(m, i, true);
  }
}

// Only the pointer is kept, so the string must stay valid until the map has collected its sites.
// The chooser then resets it, and a later map needs a new call of ob_SetKartenSitePrefix.
const char* g_site_prefix = nullptr; // the next site map's site names

// The town's free building sites, those of the prefix set for this map.
void collect_sites(Map& m) {
  d3_Object* sites[LC_BAUPLATZ_LISTE] = {};
  d3_TownScene scene;
  const int32_t n = lc_FindFreeBauplaetze(g_site_prefix, sites, LC_BAUPLATZ_LISTE);
  const gm_Stadt& s = town();
  d3sm_SuperMap* grid = town_grid();
  for (int32_t k = 0; grid && k < n; ++k) {
    if (!sites[k]) continue;
    d3_Vec3 world{};
    d3_GetWorldPos(sites[k], &sites[k]->pos, &world);
    int32_t cx = 0, cz = 0;
    float height = 0.0f;
    if (!d3sm_3D2SuperMap(grid, &world, &cx, &cz, &height)) continue;
    int32_t x = 0, y = 0;
    ob_KartenPunkt(cx, cz, grid->n, map_w(), map_h(), s.karten_position[0], s.karten_position[1], &x, &y);
    const int32_t i = add_marker(m, SITE, sites[k], x, y, OB_GFX_KARTE_SITE);
    if (i >= 0) {
      clickable(m, i, true);
      label(m.markers[i].obj, sites[k]->name);
    }
  }
}

void group_buttons(Map& m) {
  const int32_t w0 = d2_GetFormWin(m.panel.form, 0);
  const d2_Win* w = d2_GetWin(w0);
  if (!w) return;
  // The label texts have consecutive ids, in the same order as the buttons. A button that could
  // not be made keeps a negative handle and is left out of the radio group.
  for (int32_t b = 0; b < OB_KARTE_GROUP_BUTTONS; ++b) {
    m.buttons[b] = d2_AddObj(kKnopfX[b], kKnopfY, kKnopfGfx[b], w0);
    if (d2_Obj* o = d2_GetObj(m.buttons[b])) {
      o->toggle = 1;
      io_TextBuffer(o->hover_text, D2_HOVER_SIZE, OB_TXT_KARTE_GROUP + b);
    }
  }
  m.group = d2_CreateRadioGroup(0);
  if (m.group < 0) return;
  for (int32_t h : m.buttons)
    if (h >= 0) d2_AddToRadioGroup(m.group, h);
  // ob_KarteGruppe can be set from outside, so it is clamped to an existing button.
  d2_SetRadioSelection(m.group, std::clamp(ob_KarteGruppe, 0, OB_KARTE_GROUP_BUTTONS - 1));
}

// Highlights the buildings owned by holders of the button's group and clears every other marker.
// Button 0 lists no holders, so it simply removes the highlighting.
void highlight_group(Map& m, int32_t button) {
  uint16_t holders[8];
  int32_t n = 0;
  if (button > 0 && button < OB_KARTE_GROUP_BUTTONS) n = ob_ListAmtsGruppe(8, kGruppeVonKnopf[button], holders);
  for (int32_t i = 0; i < m.count; ++i) {
    d2_Obj* o = d2_GetObj(m.markers[i].obj);
    if (!o) continue;
    bool on = false;
    // Only building markers may be cast here; for spots and sites ptr is a d3_Object.
    if (m.art[i] == GEBAEUDE)
      for (int32_t k = 0; k < n; ++k) on = on || static_cast<gm_GebaeudeInst*>(m.markers[i].ptr)->besitzer == holders[k];
    o->highlighted = on ? 1 : 0;
  }
  m.shown_group = button;
}

// The view centred on the building the player is in, else on the camera.
void start_view(const Map& m) {
  // A negative cx means no place found yet. The open building is tried first, then the camera,
  // then the middle of the map.
  int32_t cx = -1, cy = -1;
  if (gm_GebaeudeInst* in = lc_OpenBuilding()) {
    for (int32_t i = 0; i < m.count; ++i)
      if (m.markers[i].ptr == in) cx = m.markers[i].x, cy = m.markers[i].y;
  }
  if (cx < 0 && d3_MainCamera && town_grid()) {
    int32_t gx = 0, gz = 0;
    float height = 0.0f;
    if (d3sm_3D2SuperMap(town_grid(), &d3_MainCamera->pos, &gx, &gz, &height)) {
      const gm_Stadt& s = town();
      ob_KartenPunkt(gx, gz, town_grid()->n, map_w(), map_h(), s.karten_position[0], s.karten_position[1], &cx, &cy);
    }
  }
  if (cx < 0) cx = map_w() / 2, cy = map_h() / 2;
  ob_KarteX = ob_KarteClamp(cx - OB_KARTE_VIEW_W / 2, map_w(), OB_KARTE_VIEW_W);
  ob_KarteY = ob_KarteClamp(cy - OB_KARTE_VIEW_H / 2, map_h(), OB_KARTE_VIEW_H);
}

int32_t clicked_marker(const Map& m) {
  // Compares the clicked object with markers that take clicks, so a click on a marker shown only
  // for orientation gives -1.
  if (!inp_Frame.left_pressed || !d2_ClickObj) return -1;
  for (int32_t i = 0; i < m.count; ++i)
    if (m.takes_clicks[i] && m.markers[i].obj == d2_ClickObj->index) return i;
  return -1;
}

void hover_tooltip(const Map& m) {
  // The right button also drags the map, so the tooltip waits until 75 ticks have passed without
  // scrolling. The difference is taken before the comparison and stays correct when the tick
  // counter wraps.
  if (!inp_Frame.right_held || int32_t(tb_Ticks.load() - m.last_scroll) < kHoverTicks) return;
  for (int32_t i = 0; i < m.count; ++i) {
    if (m.art[i] != GEBAEUDE || m.markers[i].obj != d2_MouseObj) continue;
    const gm_Character* owner = gm_CharacterAt(static_cast<gm_GebaeudeInst*>(m.markers[i].ptr)->besitzer);
    if (owner && owner->kind < 10) sv_TooltipPerson(owner);
    return;
  }
}

// First match wins: the filter's own frame, then spot mode, then OB_KARTE_2, then the frame with
// room for text, and last the plain one.
int32_t frame_of(int32_t flags, const ob_TargetFilter* filter, bool has_text) {
  if (filter && filter->map_frame) return filter->map_frame;
  if (flags & OB_KARTE_SPOT) return OB_KARTE_FRAME_SPOT;
  if (flags & OB_KARTE_2) return OB_KARTE_FRAME_2;
  if ((flags & (OB_KARTE_GEBAEUDE | OB_KARTE_SITE)) && has_text) return OB_KARTE_FRAME_TEXT;
  return OB_KARTE_FRAME;
}

Map* g_open = nullptr; // the map on the screen

// Drag state of the right button: where the hold began.
struct Drag {
  bool on = false;
  int32_t x = 0, y = 0, ox = 0, oy = 0;
} g_drag;

} // namespace

// ---- the picture ----

int32_t ob_LoadStadtKarte() {
  // Returns 1 on success and 0 otherwise. The new surface is complete before the old one is freed,
  // so any failure leaves the current picture and offsets as they were.
  const gm_Stadt& s = town();
  if (!s.name[0]) return 0;
  char path[sizeof d2_GfxDir + GM_NAME_LEN + 16];
  // The precision limits the read to GM_NAME_LEN characters, even if the name has no terminator.
  const int n = std::snprintf(path, sizeof path, "%sbmp\\maps\\%.*s.bmp", d2_GfxDir, int(GM_NAME_LEN), s.name);
  if (n < 0 || size_t(n) >= sizeof path) return 0;
  const int32_t size = gfx_GetBMP24Size(path);
  if (size == GFX_BMP_CANNOT_OPEN || size == GFX_BMP_REFUSED) return 0;
  const int32_t w = gfx_BMP24Width(size), h = gfx_BMP24Height(size);
  if (w <= 0 || h <= 0) return 0; // a top-down picture is not read
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
  if (gfx_ReadBMP24(path, pixels.data(), uint32_t(pixels.size())) != 1) return 0;
  gfx_Surface t = {};
  t.width = w;
  t.height = h;
  gfx_Surface* surface = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
  if (!surface) return 0;
  if (!gfx_LockSurface(surface)) {
    gfx_FreeSurface(surface);
    return 0;
  }
  gfx_RGBToSurface(0, 0, w, h, pixels.data(), 0, 0, surface);
  gfx_UnlockSurface(surface);
  // Must come before the assignments: it resets picture, size and offsets, and would wipe the new
  // values if called after them.
  ob_FreeStadtKarte();
  ob_KartenBild = surface;
  ob_KarteW = w;
  ob_KarteH = h;
  return 1;
}

void ob_FreeStadtKarte() {
  if (ob_KartenBild) gfx_FreeSurface(ob_KartenBild);
  ob_KartenBild = nullptr;
  ob_KarteW = ob_KarteH = 0;
  ob_KarteX = ob_KarteY = 0;
}

// ---- projection ----

void ob_KartenPunkt(int32_t cx, int32_t cz, int32_t n, int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t* x,
                    int32_t* y) {
  // Distance from the grid's middle in pixels, stretched so that half a map size gains another 51.
  // With n 200, size 1000 and offset 0, cell 150 gives s 266.5, a stretch of 27.18 and the result
  // 793; cell 100 gives 500.
  auto axis = [n](int32_t c, int32_t size, int32_t offset) {
    const float s = (float(c) - float(n) * 0.5f) * kCell;
    const float sign = s > 0.0f ? 1.0f : s < 0.0f ? -1.0f : 0.0f;
    const float v = float(size) / 2.0f + s + sign * 51.0f * std::fabs(s) / (0.5f * float(size)) + float(offset);
    return int32_t(std::trunc(v));
  };
  if (w <= 0) w = OB_KARTE_VIEW_W;
  if (h <= 0) h = OB_KARTE_VIEW_H;
  *x = axis(cx, w, x0);
  *y = axis(cz, h, y0);
}

// Places a building without a 3D object by its direction from the grid's middle. With n 200 the
// middle is 533; direction 4 gives y 996, or 1044 for a stall, which sits further out. Directions
// above 7 fail and leave x and y untouched.
bool ob_KartenRichtung(uint8_t direction, int32_t n, bool stall, int32_t* x, int32_t* y) {
  if (direction > 7) return false;
  const float f = stall ? 0.48f : 0.435f, half = float(n) * 0.5f * kCell;
  *x = int32_t(std::trunc(float(kRichtung[direction][0]) * float(n) * kCell * f + half));
  *y = int32_t(std::trunc(float(kRichtung[direction][1]) * float(n) * kCell * f + half));
  return true;
}

// The marker's ptr must be a building, since the cast is unchecked. With a 3D object the world
// position is projected; without one wert8 serves as the direction, and the sort fields and the
// town's offsets are not used.
bool ob_SuperMap2Karte(ob_KartenMarker* marker, int32_t x0, int32_t y0) {
  const auto* geb = static_cast<const gm_GebaeudeInst*>(marker ? marker->ptr : nullptr);
  if (!geb) return false;
  d3sm_SuperMap* grid = town_grid();
  const int32_t n = grid && grid->n > 0 ? grid->n : 0;
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  if (!obj) return n > 0 && ob_KartenRichtung(geb->wert8, n, geb->prototype == kStallPrototype, &marker->x, &marker->y);
  if (!grid) return false;
  d3_Vec3 world{};
  d3_GetWorldPos(obj, &obj->pos, &world);
  int32_t cx = 0, cz = 0;
  float height = 0.0f;
  if (!d3sm_3D2SuperMap(grid, &world, &cx, &cz, &height)) return false;
  ob_KartenPunkt(cx, cz, n, map_w(), map_h(), x0, y0, &marker->x, &marker->y);
  marker->sort_a = float(marker->y);
  marker->sort_b = float(marker->x);
  return true;
}

bool ob_KarteKandidat(const gm_GebaeudeInst* geb, const gm_Character* player) {
  if (!geb || !geb->prototype || geb->prototype == kHidden68 || geb->prototype == kHidden69) return false;
  if (geb->status & 0x01) return false; // a building that does not stand (yet)
  return geb->prototype != kStallPrototype || operates_store(player);
}

// Limits an offset so the view stays on the map: size 600 and view 518 allow 0 to 82. A map no
// larger than the view stays at 0.
int32_t ob_KarteClamp(int32_t offset, int32_t size, int32_t view) {
  const int32_t top = size - view;
  if (top <= 0) return 0;
  return std::clamp(offset, 0, top);
}

// ---- scrolling ----

bool ob_ScrollKarte(int32_t) {
  if (inp_Frame.right_drag && !g_drag.on) {
    g_drag = {true, inp_Frame.x, inp_Frame.y, ob_KarteX, ob_KarteY};
  }
  if (!g_drag.on) return false;
  if (!inp_Frame.right_held) {
    g_drag.on = false;
    inp_Frame.right_released = 0; // the end of a drag is no right click
    return false;
  }
  // A drag begun at mouse x 300 with offset 50 gives offset 70 at mouse x 320. The result is true
  // only if the offset changed, which spares the caller a redraw.
  const int32_t x = ob_KarteClamp(g_drag.ox + (inp_Frame.x - g_drag.x), map_w(), OB_KARTE_VIEW_W);
  const int32_t y = ob_KarteClamp(g_drag.oy + (inp_Frame.y - g_drag.y), map_h(), OB_KARTE_VIEW_H);
  if (x == ob_KarteX && y == ob_KarteY) return false;
  ob_KarteX = x;
  ob_KarteY = y;
  return true;
}

bool ob_ScrollKarteRand(int32_t) {
  int32_t dx = 0, dy = 0;
  if (inp_Frame.x <= inp_MinX) dx = -kScrollStep;
  if (inp_Frame.x >= inp_MaxX - 1) dx = kScrollStep;
  if (inp_Frame.y <= inp_MinY) dy = -kScrollStep;
  if (inp_Frame.y >= inp_MaxY - 1) dy = kScrollStep;
  // Arrow keys replace the edge step on their own axis, and only the first one held in this order
  // counts. With the mouse at the left edge and the up key down, dx is -10 and dy is -4.
  if (inp_KeyDown[kKeyUp]) dy = -kArrowStep;
  else if (inp_KeyDown[kKeyDown]) dy = kArrowStep;
  else if (inp_KeyDown[kKeyLeft]) dx = -kArrowStep;
  else if (inp_KeyDown[kKeyRight]) dx = kArrowStep;
  const int32_t x = ob_KarteClamp(ob_KarteX + dx, map_w(), OB_KARTE_VIEW_W);
  const int32_t y = ob_KarteClamp(ob_KarteY + dy, map_h(), OB_KARTE_VIEW_H);
  if (x == ob_KarteX && y == ob_KarteY) return false;
  ob_KarteX = x;
  ob_KarteY = y;
  return true;
}

// ---- pieces ----

void ob_DrawKartenRahmen(int32_t window, int32_t first) {
  static const int16_t at[4][2] = {{0, 0}, {0, 418}, {0, 120}, {579, 120}};
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t h = d2_AddObj(at[k][0], at[k][1], first + k, window);
    if (h >= 0) d2_ObjToFront(h);
  }
}

// Writes the character slots of a group's office holders to out without gaps and returns how many.
// At most 6 offices are read; vacant ones and holders that cannot be found are skipped.
int32_t ob_ListAmtsGruppe(int32_t count, int32_t group, uint16_t* out) {
  amt_Slot slots[6];
  const int32_t n = amt_ListGruppe(group, 6, slots);
  int32_t k = 0;
  for (int32_t i = 0; i < n && k < count; ++i)
    if (const gm_Character* p = slots[i].inhaber >= 0 ? gm_FindCharacter(slots[i].inhaber) : nullptr) out[k++] = p->slot;
  return k;
}

// With a usable buffer the result is a terminated string, empty if there is no building.
void ob_GebaeudeName(const gm_GebaeudeInst* geb, char* out, int32_t size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (geb) io_TextBuffer(out, size, "%1G", {io_Geb(geb)});
}

// ---- the chooser ----

int32_t ob_KartenMarkerOf(const gm_GebaeudeInst* geb) {
  for (int32_t i = 0; g_open && geb && i < g_open->count; ++i)
    if (g_open->art[i] == GEBAEUDE && g_open->markers[i].ptr == geb) return g_open->markers[i].obj;
  return -1;
}

void ob_SetKartenSitePrefix(const char* prefix) { g_site_prefix = prefix; }

// Without a callback, a click on a marker closes the map and returns the choice. With one,
// buildings and spots go to the callback and the map stays open, so only a site is returned. A
// cancelled map returns an empty choice.
ob_KartenWahl ob_ChooseGebaeudeOnMap(int32_t flags, const ob_TargetFilter* filter, const io_TextRef& text,
                                     ob_KartenFn callback) {
  ob_KartenWahl pick;
  if (!gm_Hook.FTIsWindowAllowed(OB_KARTE_WINDOW_BIT)) return pick;
  gm_Hook.FTReportEvent(OB_FT_KARTE, nullptr, 0, 0);
  auto owned = std::make_unique<Map>(); // too large for the stack
  Map* m = owned.get();
  m->flags = flags;
  m->filter = filter;
  m->callback = callback;
  m->panel.self = sv_ScreenIdOf(ob_ChooseGebaeudeOnMap);
  m->panel.word = OB_WORD_PANEL;
  const gm_Character* me = gm_CurrentPlayer;
  if (ob_OpenForm(&m->panel, kForm, true) >= 0 && m->panel.form >= 0) {
    d2_ScaleFormPos(m->panel.form, 3);
    const int32_t w0 = d2_GetFormWin(m->panel.form, 0);
    m->view = d2_AddSubWin(kMapX, kMapY, kMapW, kMapH, D2_WF_BACKGROUND, w0);
    const bool has_text = text.id >= 0 || text.s;
    ob_DrawKartenRahmen(w0, frame_of(flags, filter, has_text));
    if (has_text) ob_Text(&m->panel, 1, text);
    if (flags & OB_KARTE_FRONT) d2_WinToFront(d2_GetFormWin(m->panel.form, 2));
    if (m->view >= 0) {
      collect(*m, me);
      if (flags & OB_KARTE_SPOT) collect_spots(*m);
      if (flags & OB_KARTE_SITE) collect_sites(*m);
      g_site_prefix = nullptr;
      group_buttons(*m);
      start_view(*m);
      draw_view(*m);
      place_markers(*m);
    }
  }
  g_drag = {};
  inp_LastKey = 0; // the key that opened the map does not close it
  m->last_scroll = tb_Ticks.load();
  // The previous map is remembered and restored at the end, so a map opened from within a callback
  // does not leave g_open pointing at freed memory.
  Map* outer = g_open;
  g_open = m;
  while (ob_Frame(&m->panel)) {
    // The single | is deliberate: || would skip edge and key scrolling, whenever the drag had
    // already moved the map.
    if (ob_ScrollKarte(m->view) | ob_ScrollKarteRand(m->view)) {
      m->last_scroll = tb_Ticks.load();
      draw_view(*m);
      place_markers(*m);
    }
    hover_tooltip(*m);
    if (inp_RightUp || inp_LastKey == OB_KEY_KARTE) {
      pick = {};
      ob_Close();
      continue;
    }
    if (m->group >= 0 && d2_RadioGroups[m->group].selected != m->shown_group)
      highlight_group(*m, d2_RadioGroups[m->group].selected);
    const int32_t i = clicked_marker(*m);
    if (i < 0) continue;
    ob_KartenWahl chosen;
    gm_GebaeudeInst* building = nullptr;
    if (m->art[i] == GEBAEUDE) chosen.building = building = static_cast<gm_GebaeudeInst*>(m->markers[i].ptr);
    else chosen.object = static_cast<d3_Object*>(m->markers[i].ptr);
    if (!callback || m->art[i] == SITE) {
      pick = chosen;
      ob_Close();
      continue;
    }
    // The form and the view's placeholder are hidden while the callback runs and shown again
    // afterwards, so the map does not cover what the callback puts up.
    d2_ShowForm(m->panel.form, 0);
    if (const d2_Win* w = d2_GetWin(m->view)) d2_ShowObj(w->placeholder, 0);
    callback(chosen, building);
    d2_ShowForm(m->panel.form, 1);
    if (const d2_Win* w = d2_GetWin(m->view)) d2_ShowObj(w->placeholder, 1);
  }
  if (m->group >= 0) {
    // The selection is read before the group is cleared; the lower limit turns a missing selection
    // into button 0.
    ob_KarteGruppe = std::max(0, d2_RadioGroups[m->group].selected);
    d2_ClearRadioGroup(m->group);
  }
  g_drag = {};
  g_open = outer;
  ob_CloseForm(&m->panel, false);
  if (sv_InfoPanel.form < 0) sv_ResetView(); // an open info panel keeps its view
  gm_Hook.FTReportEvent(OB_FT_KARTE, pick.building, 1, 0);
  return pick;
}
