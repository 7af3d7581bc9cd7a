/*
 * Keeps the in-game display in one shared state, sv_Hud, and paints it over the 3D view.
 * sv_SetupGameScreen prepares the window, the clock's hot rectangle, the frame strip, the plan
 * surface and the bar toggle. After that, sv_UpdateHud with bit 0 set creates the display objects,
 * and without that bit it redraws the whole display for one frame. A scene load runs through
 * sv_SceneLoadProgress, which paints a bar over the picture in the back store and rebuilds the
 * objects at its last step. sv_CloseGameScreen releases what the others made and puts the handles
 * back to their empty values.
 */
#include "shell/ingame/sv_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "actions/he_event.h"
#include "display/d2_archive.h"
#include "display/io_names.h"
#include "display/io_text.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "engine3d/d3_universe.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/inp.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_infopanel.h"
#include "shell/ingame/sv_tooltip.h"
#include "shell/ingame/sv_playerbar.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"
#include "units/d2.v1/gfx_bmp.h"
#include "units/dd_vesa/dd_vesa.h"
#include "platform/mem.h"
#include "shell/start.h"

sv_HudState sv_Hud;
const char* sv_GroundPlanRoot = nullptr;

namespace {

// A top-level graphic of the display over the whole screen, whatever clip window the screen
// before left (a menu's list, a loading screen).
int32_t open_obj(int32_t x, int32_t y, int32_t entry) {
  const shp_Window clip = shp_ClipWindow;
  shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
  const int32_t h = d2_OpenObj(x, y, entry);
  shp_SetClipWindow(clip.x0, clip.y0, clip.x1, clip.y1);
  return h;
}

constexpr float kTwoPi = 6.28318530718f;
constexpr int32_t kCompassFrames = 48;
constexpr int32_t kWinX = 4, kWinY = 10, kWinW = 648, kWinH = 48;
constexpr int32_t kClockRight = 80, kClockY = 17, kClockSide = 48;
constexpr int32_t kToggleX = 646, kToggleY = 572;
constexpr int32_t kButtonX = 200, kButtonStep = 32, kButtonY = 8;
constexpr int32_t kDateX = 405, kDateY = 23, kApX = 570, kApY = 23, kApIconY = 24;
constexpr int32_t kPlanRight = 110, kPlanY = 91;
constexpr int32_t kLoadBarLength = 400, kLoadBarBottom = 64, kLoadBarLeft = 205;
constexpr uint32_t kLoadBarStyle = 114;
constexpr int32_t kLoadRedrawEvery = 10;
constexpr int32_t kFadeWord = 0x1C6;
constexpr int32_t kChangeRoomAction = 25;
constexpr int32_t kNoRoom = 253;
constexpr int32_t kRoomKlasse = 2;
constexpr int32_t kMarktKontor = 71;
// The colour map under the pointer: from (W - 112, 89), two columns right of the pointer.
constexpr int32_t kMapRight = 112, kMapTop = 89, kMapScan = 2;

// The room colours: colour k stands for the k-th room of the building.
constexpr uint8_t kRoomColours[SV_ROOM_ICONS][3] = {
    {255, 254, 5}, {5, 37, 255},  {255, 47, 17},  {5, 255, 24},   {252, 54, 227},
    {255, 153, 5}, {5, 255, 246}, {122, 5, 5},    {182, 87, 255}, {60, 5, 80},
    {25, 72, 5},   {11, 196, 94}, {197, 5, 103},  {239, 156, 153}, {5, 8, 114},
};

// The fonts lie in consecutive entries from letter 'A', so 'D' is d2_GfxFont + 3. A result of -1
// means no fonts are loaded.
int32_t font_of(char letter) { return d2_GfxFont >= 0 ? d2_GfxFont + (letter - 'A') : -1; }

// Draws in a font, the current one back afterwards; a missing font leaves the current one.
struct FontScope {
  explicit FontScope(char letter) : before(d2_FontEntry) {
    const int32_t f = font_of(letter);
    if (f >= 0) d2_SetFont(f);
    d2_EnsureFont();
  }
  // With no font set before (a negative entry) there is nothing to put back, and the new font
  // stays.
  ~FontScope() {
    if (before >= 0) d2_SetFont(before);
  }
  int32_t before;
};

// Gives the local player's character only while its kind is 6. For null, sv_UpdateHud draws and
// rebuilds nothing.
gm_Character* local_head() {
  gm_Character* p = gm_CharacterAt(main_LocalPlayer);
  return p && p->kind == 6 ? p : nullptr;
}

// Takes the handle by reference and leaves -1 in it, so a second call does nothing. 0 counts as a
// usable handle, which is why the test is >= 0.
void delete_obj(int32_t& h) {
  if (h >= 0) d2_DeleteObj(h);
  h = -1;
}

// Writes an empty text when the id is 0 or panel_help is off. As attach_tooltips runs in each
// ordinary update, a change of that setting shows from the next frame on.
void set_hover(int32_t handle, int32_t text) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  if (text > 0 && ls_Settings.panel_help)
    io_TextBuffer(o->hover_text, int32_t(sizeof o->hover_text), text);
  else
    o->hover_text[0] = 0;
}

// The display objects (not the coat of arms), with their tooltip texts.
struct ObjectSpec {
  // Index into sv_Hud.objects, not a handle, so the table stays right when the objects are created
  // anew.
  int32_t slot;
  int32_t tooltip;
};
constexpr ObjectSpec kTooltips[] = {
    {SV_HUD_PORTRAIT, SV_TXT_TIP_PORTRAIT}, {SV_HUD_AP_ICON, SV_TXT_TIP_AP},   {SV_HUD_NAME, SV_TXT_TIP_NAME},
    {SV_HUD_MAP_A, SV_TXT_TIP_MAP_A},       {SV_HUD_MAP_B, SV_TXT_TIP_MAP_B}, {SV_HUD_PLATE, 0},
    {SV_HUD_COMPASS, SV_TXT_TIP_COMPASS},   {SV_HUD_MONEY, 0},                {SV_HUD_WAPPEN, SV_TXT_TIP_WAPPEN},
};

void attach_tooltips() {
  for (const ObjectSpec& s : kTooltips) set_hover(sv_Hud.objects[s.slot], s.tooltip);
  for (int32_t k = 0; k < SV_WINDOW_BUTTONS; ++k) set_hover(sv_Hud.buttons[k], SV_TXT_TIP_WINDOW_BUTTON + k);
}

void mark(int32_t handle) {
  if (d2_Obj* o = d2_GetObj(handle)) o->display_flags = uint8_t(o->display_flags | D2_DF_HIGHLIGHT | D2_DF_MOUSE);
}

// A negative portrait means none is set, and the base portrait stands in. update_portrait compares
// against this result too, so both must use the same rule.
int32_t portrait_of(const gm_Character* p) { return p->portrait >= 0 ? p->portrait : GM_PORTRAIT_BASIS; }

// Deletes the old objects before making new ones, so repeated calls leave no doubles. The coat of
// arms is spared because update_wappen creates and deletes it. Portrait, points icon, name and
// window buttons are added to the display window; the rest are top-level objects placed from the
// right or lower screen edge. Hover texts follow with the next ordinary update.
void rebuild_objects(const gm_Character* p) {
  for (int32_t s = 0; s < SV_HUD_OBJECTS; ++s)
    if (s != SV_HUD_WAPPEN) delete_obj(sv_Hud.objects[s]);
  for (int32_t& b : sv_Hud.buttons) delete_obj(b);
  const int32_t W = d2_ScreenWidth, H = d2_ScreenHeight, win = sv_Hud.window;
  int32_t* o = sv_Hud.objects;
  o[SV_HUD_PORTRAIT] = d2_AddObj(16, 8, portrait_of(p), win);
  o[SV_HUD_AP_ICON] = d2_AddObj(kApX, 13, SV_GFX_AP_ICON, win);
  o[SV_HUD_NAME] = d2_AddText(57, 13, "", win);
  d2_SetObjFont(o[SV_HUD_NAME], font_of('D'));
  o[SV_HUD_MAP_A] = open_obj(W - 141, H - 115, SV_GFX_MAP_A);
  o[SV_HUD_MAP_B] = open_obj(W - 42, H - 102, SV_GFX_MAP_B);
  o[SV_HUD_PLATE] = open_obj(W - 74, 214, SV_GFX_PLATE);
  o[SV_HUD_COMPASS] = open_obj(W - 72, 215, SV_GFX_COMPASS);
  o[SV_HUD_MONEY] = d2_OpenText(W - 106, H - 126, "");
  if (d2_Obj* m = d2_GetObj(o[SV_HUD_MONEY])) m->height = 32;
  d2_SetObjWidth(o[SV_HUD_MONEY], 107);
  d2_SetObjFont(o[SV_HUD_MONEY], font_of('C'));
  for (int32_t k = 0; k < SV_WINDOW_BUTTONS; ++k) {
    sv_Hud.buttons[k] = d2_AddObj(kButtonX + kButtonStep * k, kButtonY, SV_GFX_WINDOW_BUTTON + k, win);
    if (d2_Obj* b = d2_GetObj(sv_Hud.buttons[k])) b->button = 1;
  }
  for (int32_t s = 0; s < SV_HUD_OBJECTS; ++s) mark(o[s]);
  for (int32_t b : sv_Hud.buttons) mark(b);
  // Without a display window the panel counts as not shown, whatever objects were created.
  sv_Hud.shown = sv_Hud.window >= 0;
}

// ---- the ground plan ----

void free_plan_map() {
  // The map comes from new[] in sv_BuildGroundPlan, hence delete[]. The plan surface is kept for
  // the next building, so a null colour_map is what tells that its picture is out of date.
  delete[] sv_Hud.colour_map;
  sv_Hud.colour_map = nullptr;
  sv_Hud.map_width = sv_Hud.map_height = 0;
}

// Clears both arrays together, so that an icon handle and its room number stay a pair.
void delete_room_icons() {
  for (int32_t k = 0; k < SV_ROOM_ICONS; ++k) {
    delete_obj(sv_Hud.room_icons[k]);
    sv_Hud.room_of_icon[k] = -1;
  }
}

// A 24-bit BMP read whole through the checked reader; empty when it is missing or refused.
bool read_bmp(const char* path, std::vector<uint8_t>* pixels, int32_t* w, int32_t* h) {
  // Width and height come packed in one number. Only the two error codes are turned away here;
  // another negative number is unpacked and then has to pass the size test below.
  const int32_t size = gfx_GetBMP24Size(path);
  if (size < 0 && (size == GFX_BMP_CANNOT_OPEN || size == GFX_BMP_REFUSED)) return false;
  *w = gfx_BMP24Width(size);
  *h = gfx_BMP24Height(size);
  if (*w <= 0 || *h <= 0) return false; // a top-down picture is not read
  // Three bytes a pixel with no padding between rows: 104 x 110 pixels take 34320 bytes.
  pixels->assign(size_t(*w) * size_t(*h) * 3, 0);
  return gfx_ReadBMP24(path, pixels->data(), uint32_t(pixels->size())) == 1;
}

// Takes every negative size as missing, so an own plan that read_bmp would turn away for its
// height also gives way to the class fallback.
bool plan_exists(const char* path) { return gfx_GetBMP24Size(path) >= 0; }

// All three bytes must match exactly; a shade that is off by one belongs to no room. The result is
// the row in the table, which sv_NthGroundPlanRoom takes as the room's number from 0.
int32_t colour_index(const uint8_t* px) {
  for (int32_t k = 0; k < SV_ROOM_ICONS; ++k)
    if (px[0] == kRoomColours[k][0] && px[1] == kRoomColours[k][1] && px[2] == kRoomColours[k][2]) return k;
  return -1;
}

// The class numbers are read within their kind, so the kind tests must come first: class 5 gives
// "riss_handwerksbetrieb" in kind 1, "riss_zunfthaus" in kind 5, and "riss_geldleihe" only in a
// kind other than 1, 3 and 5.
const char* class_fallback(int32_t kind, int32_t klasse) {
  if (kind == 1) {
    if (klasse == 22) return "riss_wirtshaus";
    if (klasse == 14) return "riss_parfuemerie";
    if (klasse == 8) return "riss_tinkturei";
    return "riss_handwerksbetrieb";
  }
  if (kind == 3) {
    if (klasse == 15) return "riss_rathaus";
    if (klasse == 1) return "Riss_Arbeiterunterkunft";
    return nullptr; // the name-based file only
  }
  if (kind == 5) return "riss_zunfthaus";
  if (klasse == 5) return "riss_geldleihe";
  if (klasse == 9) return "riss_lagerhaus";
  if (klasse == 7) return "riss_kirche";
  if (klasse == 19) return "riss_stadtwache";
  return "riss_handwerksbetrieb";
}

// Turns the pointer's place into a colour, the colour into a room number and that into a room
// object. On a screen 800 wide, a pointer at (700, 100) reads column 700 - 688 + 2 = 14 and row
// 100 - 89 = 11. Resting on a room only sets the tooltip; the room changes when the left button is
// released.
void plan_click(gm_GebaeudeInst* geb, int32_t word) {
  if (!(word & SV_MF_KEYS) || !sv_Hud.colour_map) return;
  const int32_t column = inp_Frame.x - (d2_ScreenWidth - kMapRight) + kMapScan;
  const int32_t row = inp_Frame.y - kMapTop;
  const int32_t k = sv_RoomColourAt(column, row);
  if (k < 0) return;
  gm_ObjektInst* room = sv_NthGroundPlanRoom(geb, k);
  if (!room) return;
  if (const gm_ObjektProt* prot = gm_ObjProt(room->prototype)) d2_SetToolTip(prot->name);
  if (!inp_Frame.left_released || room == lc_CurrentRaum) return;
  // The hook can forbid the move, so it has to be asked before lc_ChangeRoom.
  if (!gm_Hook.FTIsActionAllowed(kChangeRoomAction, geb, 0, room->prototype)) return;
  lc_ChangeRoom(-1, room->prototype);
}

// The shape after the coat of arms in its bank, at the plan's place outdoors.
int32_t wappen_entry() {
  char name[D2_NAME_SIZE];
  // The remainder keeps the index below the table's size.
  const gm_Stadt& s = gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE];
  std::snprintf(name, sizeof name, "%s%s", SV_WAPPEN_PREFIX, s.name);
  // The prefix is in capitals, so the town's name is raised to match. Only a to z change; other
  // bytes, such as umlauts, go into the lookup as they are.
  for (char* c = name; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  return d2_FindGfx(name);
}

// Reads files only when the building, the room, the round or the rebuild flag has changed, and
// otherwise just copies the finished plan. With no building open, it draws the town's shape at the
// same place.
void update_ground_plan(int32_t word) {
  gm_GebaeudeInst* geb = lc_OpenBuilding();
  const void* room = lc_CurrentRaum;
  if (sv_Hud.plan_rebuild || geb != sv_Hud.plan_building || room != sv_Hud.plan_room ||
      main_Runde != sv_Hud.plan_round) {
    delete_room_icons();
    free_plan_map();
    // The new keys are stored before the build, so a building without a plan is tried once and not
    // again in each frame.
    sv_Hud.plan_building = geb;
    sv_Hud.plan_room = room;
    sv_Hud.plan_round = main_Runde;
    sv_Hud.plan_rebuild = false;
    if (geb) sv_BuildGroundPlan(geb);
  }
  const int32_t x = d2_ScreenWidth - kPlanRight;
  if (!geb) {
    const int32_t e = wappen_entry();
    if (e >= 0)
      if (const shp_Bank* bank = static_cast<const shp_Bank*>(d2_GetGfx(e))) {
        const int32_t sub = d2_SubIndex;
        if (d2_WorkSurface) shp_ShowShapeFromBank(x, kPlanY, d2_WorkSurface, bank, uint8_t(sub + 1));
        d2_AddRedrawRect(x, kPlanY, SV_PLAN_WIDTH, SV_PLAN_HEIGHT);
      }
    return;
  }
  // The plan surface outlives its building. Without the test for colour_map, a building that has
  // no plan would show the picture of the one before.
  if (sv_Hud.plan && sv_Hud.colour_map && d2_WorkSurface) {
    gfx_Blit(0, 0, SV_PLAN_WIDTH, SV_PLAN_HEIGHT, sv_Hud.plan, x, kPlanY, d2_WorkSurface);
    d2_AddRedrawRect(x, kPlanY, SV_PLAN_WIDTH, SV_PLAN_HEIGHT);
  }
  plan_click(geb, word);
}

// ---- the display's parts ----

void draw_date(const gm_Date& date) {
  const d2_Win* w = d2_GetWin(sv_Hud.window);
  const int32_t wx = w ? w->x : kWinX, wy = w ? w->y : kWinY;
  gm_DisplayDate d{};
  gm_Date2Display(&date, &d);
  char season[64], line[96];
  io_TextBuffer(season, int32_t(sizeof season), SV_TXT_SEASON + gm_GetDisplaySeason(&d));
  std::snprintf(line, sizeof line, "%s A.D.%i", season, int(d.year));
  FontScope font('D');
  (void)wy;
  if (d2_WorkSurface) d2_DrawTextLine(wx + kDateX, kDateY, d2_WorkSurface, line, 0);
}

// Stamps both hands from their banks at the same spot, the minute hand first so that the hour hand
// lies over it. While the pointer rests on the clock, the time is also written above it, 9:05 as
// "09:05".
void draw_clock(const gm_Date& date) {
  const int32_t x = d2_ScreenWidth - kClockRight;
  int32_t hour = 0, minute = 0;
  sv_ClockShapes(date.hour, date.minute, &hour, &minute);
  if (!d2_WorkSurface) return;
  if (const shp_Bank* b = static_cast<const shp_Bank*>(d2_GetGfx(SV_GFX_MINUTE_HAND)))
    shp_ShowShapeFromBank(x, kClockY, d2_WorkSurface, b, uint8_t(minute));
  if (const shp_Bank* b = static_cast<const shp_Bank*>(d2_GetGfx(SV_GFX_HOUR_HAND)))
    shp_ShowShapeFromBank(x, kClockY, d2_WorkSurface, b, uint8_t(hour));
  d2_AddRedrawRect(x, kClockY, kClockSide, kClockSide);
  // 0 stands for no hot rectangle, so the test > 0 keeps a missing one from matching a hover value
  // of 0.
  if (sv_Hud.clock_rect > 0 && d2_HotRectHover == sv_Hud.clock_rect) {
    char line[16];
    std::snprintf(line, sizeof line, "%02i:%02i", int(date.hour), int(date.minute));
    FontScope font('C');
    d2_DrawText(x, 2, 46, 20, d2_WorkSurface, line, 0x28);
    d2_AddRedrawRect(x, 2, 46, 20);
  }
}

// Shows either the compass or the plate, as both stand at nearly the same place. If one of the two
// objects is missing outdoors, the plate branch is taken as well. Without a camera the heading
// counts as 0.
void update_compass(bool indoors) {
  const int32_t compass = sv_Hud.objects[SV_HUD_COMPASS], plate = sv_Hud.objects[SV_HUD_PLATE];
  if (!indoors && compass >= 0 && plate >= 0) {
    d2_ShowObj(plate, 0);
    d2_ShowObj(compass, sv_Hud.shown ? 1 : 0);
    const float heading = d3_MainCamera ? d3_MainCamera->angles.y : 0.0f;
    if (d2_Obj* o = d2_GetObj(compass)) o->kind_value = sv_CompassFrame(heading);
  } else {
    d2_ShowObj(plate, sv_Hud.shown ? 1 : 0);
    d2_ShowObj(compass, 0);
  }
}

// The number is drawn straight onto the work surface, and the icon is then moved to stand 3 pixels
// behind it. A number 16 pixels wide puts the icon at wx + 570 + 19, so the width must be measured
// in the same font that draws it.
void update_name_and_points(gm_Character* p) {
  char name[64] = "";
  io_GetCharName(p->slot, 2, 1, name, int32_t(sizeof name));
  d2_SetObjText(sv_Hud.objects[SV_HUD_NAME], name);
  const d2_Win* w = d2_GetWin(sv_Hud.window);
  const int32_t wx = w ? w->x : kWinX;
  char points[16];
  std::snprintf(points, sizeof points, "%i", int(p->aktion[GM_AKTION_PUNKTE]));
  FontScope font('D');
  const int32_t width = d2_GetTextWidth(points, d2_FontEntry);
  if (d2_WorkSurface) d2_DrawTextLine(wx + kApX, kApY, d2_WorkSurface, points, 0);
  d2_AddRedrawRect(wx + kApX, kApY, width + 4, 20);
  d2_MoveObj(wx + kApX + width + 3, kApIconY, sv_Hud.objects[SV_HUD_AP_ICON]);
}

// Going indoors deletes the object and clears the handle. The first update outdoors creates it,
// later ones keep it, and the town's name is drawn again each time. If creating fails, the handle
// stays negative and the next update tries again.
void update_wappen(bool indoors) {
  int32_t& h = sv_Hud.objects[SV_HUD_WAPPEN];
  if (indoors) {
    delete_obj(h);
    return;
  }
  if (h < 0) {
    const int32_t e = wappen_entry();
    h = open_obj(d2_ScreenWidth - kPlanRight, kPlanY, e >= 0 ? e : SV_GFX_WAPPEN);
    // attach_tooltips and rebuild_objects have already run by now, so an object created here needs
    // its flags, hover text and visibility set on the spot.
    mark(h);
    set_hover(h, SV_TXT_TIP_WAPPEN);
    d2_ShowObj(h, sv_Hud.shown ? 1 : 0);
  }
  const gm_Stadt& s = gm_Staedte[sv_CurrentStadt % GM_MAX_STAEDTE];
  FontScope font('E');
  if (d2_WorkSurface) d2_DrawText(d2_ScreenWidth - 112, 93, 104, 20, d2_WorkSurface, s.name, D2_TF_CENTRE);
  d2_AddRedrawRect(d2_ScreenWidth - 112, 93, 104, 20);
}

// Replaces the object only when its graphic differs from the character's portrait or the object is
// gone, so a normal frame costs one comparison.
void update_portrait(const gm_Character* p) {
  int32_t& h = sv_Hud.objects[SV_HUD_PORTRAIT];
  const d2_Obj* o = d2_GetObj(h);
  if (o && o->ref_entry == portrait_of(p)) return;
  delete_obj(h);
  h = d2_AddObj(16, 8, portrait_of(p), sv_Hud.window);
  mark(h);
  set_hover(h, SV_TXT_TIP_PORTRAIT);
}

// he_EventBarLast is the index of the last entry, so 4 means five entries and -1 an empty bar. The
// result -1 is kept for a bar that has no form.
int32_t bar_count() {
  if (he_EventBarForm < 0) return -1;
  return he_EventBarLast + 1;
}

// Windows are moved only when the entry count has changed or the toggle was clicked. A bar that
// folds up because its count fell to 3 or less needs no flag of its own, as the count has then
// changed too.
void update_event_bar() {
  const int32_t count = bar_count();
  if (count < 0) return;
  const int32_t W = d2_ScreenWidth, H = d2_ScreenHeight;
  bool clicked = false;
  if (count <= 3) {
    sv_Hud.bar_expanded = false;
  } else if (sv_Hud.toggle >= 0 && d2_ClickObj && d2_ClickObj->index == sv_Hud.toggle) {
    sv_Hud.bar_expanded = !sv_Hud.bar_expanded;
    clicked = true;
  }
  const sv_BarPlace place = sv_EventBarPlace(count, sv_Hud.bar_expanded, W, H);
  d2_ShowObj(sv_Hud.toggle, place.toggle_shown ? 1 : 0);
  if (count != sv_Hud.bar_count || clicked) {
    sv_Hud.bar_count = count;
    // Only x comes from sv_EventBarPlace; the bar keeps the y it already has.
    if (d2_Win* w = d2_GetWin(d2_GetFormWin(he_EventBarForm, 0))) d2_MoveObj(place.bar_x, w->y, w->placeholder);
    d2_MoveObj(place.toggle_x, place.toggle_y, sv_Hud.toggle);
  }
  if (sv_Hud.bar_expanded && sv_Hud.frame_gfx >= 0 && d2_WorkSurface) {
    const shp_Window before = shp_ClipWindow;
    // Widens the clip window up to 140 pixels from the right edge for the expanded bar's
    // background. Its left end moves out by one step for each entry beyond the third, in line with
    // the bar itself. The old clip window has to come back for the drawing that follows.
    shp_SetClipWindow(0, 0, W - 140, H);
    if (const shp_Bank* b = static_cast<const shp_Bank*>(d2_GetGfx(sv_Hud.frame_gfx + 3)))
      shp_ShowShapeFromBank(W - 151 - (count - 3) * HE_BAR_STEP, H - 55, d2_WorkSurface, b, 0);
    shp_SetClipWindow(before.x0, before.y0, before.x1, before.y1);
  }
}

void update_money() {
  char text[96];
  sv_HudMoneyText(text, int32_t(sizeof text));
  d2_SetObjText(sv_Hud.objects[SV_HUD_MONEY], text);
}

// Works both ways despite its name: 0 hides the objects and buttons, another value shows them.
void hide_display_objects(int32_t shown) {
  for (int32_t h : sv_Hud.objects) d2_ShowObj(h, shown);
  for (int32_t h : sv_Hud.buttons) d2_ShowObj(h, shown);
}

// Draws the bar and the cursor onto the screen and presents it, as the frame driver does.
void present_bar() {
  if (!d2_WorkSurface || !gfx_LockSurface(d2_WorkSurface)) return;
  d2_DrawSlider(sv_Hud.load_bar, d2_WorkSurface);
  const int32_t kind = d2_CursorShape;
  // Some pointer shapes are drawn away from the pointer's position: 3 and 6 are shifted 40 to the
  // left, 1 and 7 are shifted 48 up, and 8 is shifted both ways.
  const int32_t dx = (kind == 3 || kind == 6 || kind == 8) ? -40 : 0;
  const int32_t dy = (kind == 1 || kind == 7 || kind == 8) ? -48 : 0;
  d2_DrawMouseCursor(dx, dy);
  gfx_UnlockSurface(d2_WorkSurface);
  dd_Flip();
}

// Puts the kept picture over the work surface, which wipes the bar and the cursor drawn there
// before. keep_in_back_store copies the other way.
void copy_back_to_screen() {
  if (d2_WorkSurface && d2_BackStore)
    gfx_Blit(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_BackStore, 0, 0, d2_WorkSurface);
}

// The frame graphic on the cleared work surface, kept in the back store.
void draw_frame_background() {
  if (!d2_WorkSurface) return;
  gfx_ClearSurface(d2_WorkSurface);
  if (sv_Hud.frame_gfx >= 0) d2_DrawGfx(0, 0, sv_Hud.frame_gfx, d2_WorkSurface);
}

void keep_in_back_store() {
  if (d2_WorkSurface && d2_BackStore)
    gfx_Blit(0, 0, d2_ScreenWidth, d2_ScreenHeight, d2_WorkSurface, 0, 0, d2_BackStore);
}

} // namespace

// Zeroes the state and then sets -1 where 0 would pass as a usable handle. clock_rect may stay 0,
// since its tests ask for > 0. Pointers are dropped without being released, so a live screen has
// to go through sv_CloseGameScreen first.
void sv_ResetHud() {
  sv_Hud = sv_HudState{};
  sv_Hud.frame_gfx = -1;
  sv_Hud.window = -1;
  for (int32_t& h : sv_Hud.objects) h = -1;
  for (int32_t& h : sv_Hud.buttons) h = -1;
  for (int32_t& h : sv_Hud.room_icons) h = -1;
  for (int32_t& h : sv_Hud.room_of_icon) h = -1;
  sv_Hud.toggle = -1;
  sv_Hud.bar_count = -1;
  sv_Hud.load_bar = -1;
  sv_Hud.plan_round = -1;
  sv_Hud.clicked_button = -1;
}

namespace {
// Static memory starts as zeros, and a 0 handle would look like an object. The constructor sets
// the empty values during static initialisation, before main runs.
struct ResetAtStart {
  ResetAtStart() { sv_ResetHud(); }
} g_reset_at_start;
} // namespace

// Panel modes 1 to 4 fix the frame; any other mode leaves it to the group. Mode 0 with group 7
// gives SV_GFX_FRAME_D, and a group not listed, -1 included, gives SV_GFX_FRAME_A.
int32_t sv_FrameGraphicFor(int32_t panel_mode, int32_t group) {
  switch (panel_mode) {
  case 1: return SV_GFX_FRAME_A;
  case 2: return SV_GFX_FRAME_B;
  case 3: return SV_GFX_FRAME_C;
  case 4: return SV_GFX_FRAME_D;
  default: break;
  }
  switch (group) {
  case 3: case 4: return SV_GFX_FRAME_B;
  case 5: case 7: case 8: case 9: return SV_GFX_FRAME_D;
  case 6: case 11: case 12: return SV_GFX_FRAME_C;
  default: return SV_GFX_FRAME_A;
  }
}

// Takes the group from the first used slot whose kind is 6 or 7. It does not look at
// main_LocalPlayer. With no such slot the group stays -1.
int32_t sv_FrameGraphic() {
  int32_t group = -1;
  for (const gm_Character& p : gm_Characters)
    if (p.slot != GM_SLOT_NONE && (p.kind == 6 || p.kind == 7)) {
      group = gm_GetBerufGruppe(p.beruf);
      break;
    }
  return sv_FrameGraphicFor(ls_Settings.panel_mode, group);
}

// Can run again for another frame graphic: the clock rectangle, the strip and the room icons are
// replaced, while the window, the plan surface and the toggle are kept. The clip window is first
// opened to the full screen, as a narrower one would cut the frame graphic before it is grabbed.
void sv_SetupGameScreen(int32_t graphic) {
  const int32_t W = d2_ScreenWidth, H = d2_ScreenHeight;
  shp_SetClipWindow(0, 0, W, H);
  if (sv_Hud.clock_rect > 0) d2_RemoveHotRect(sv_Hud.clock_rect);
  sv_Hud.clock_rect = d2_AddHotRect(W - kClockRight, kClockY, kClockSide, kClockSide, 0);
  if (sv_Hud.window < 0) {
    sv_Hud.window = d2_OpenWin(kWinX, kWinY, kWinW, kWinH, 0);
    if (sv_Hud.window >= 0) d2_ScaleWinPos(sv_Hud.window, 1);
  }
  if (sv_Hud.strip) m_free_debug(sv_Hud.strip);
  sv_Hud.strip = nullptr;
  const main_Rect& v = main_GameView;
  if (d2_WorkSurface) {
    gfx_ClearSurface(d2_WorkSurface);
    if (graphic >= 0) d2_DrawGfx(0, 0, graphic, d2_WorkSurface);
    // The 3D frame is drawn over the whole screen until the engine's view is narrowed to the
    // game view, so the strip holds all of the frame (what lies outside it is transparent).
    gfx_LockSurface(d2_WorkSurface);
    sv_Hud.strip = shp_GrabShapeBits(0, 0, W, H, d2_WorkSurface, 0, 1);
    gfx_UnlockSurface(d2_WorkSurface);
    sv_Hud.strip_x = sv_Hud.strip_y = 0;
    // The graphic was drawn only to be grabbed, so the surface is cleared again.
    gfx_ClearSurface(d2_WorkSurface);
  }
  delete_room_icons();
  // The clip window stays narrowed to the game view when this returns. Code that draws outside the
  // view has to widen it for itself, as open_obj does for the toggle below.
  if (v.right > v.left) shp_SetClipWindow(v.left, v.top, v.right, v.bottom);
  sv_Hud.frame_gfx = graphic;
  if (!sv_Hud.plan && d2_WorkSurface) {
    gfx_Surface t = {};
    t.width = SV_PLAN_WIDTH;
    t.height = SV_PLAN_HEIGHT;
    sv_Hud.plan = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
  }
  if (sv_Hud.plan) gfx_ClearSurface(sv_Hud.plan);
  if (sv_Hud.toggle < 0) sv_Hud.toggle = open_obj(kToggleX, kToggleY, SV_GFX_BAR_TOGGLE);
  d2_ShowObj(sv_Hud.toggle, 0);
  // -1 matches no count, so the next update_event_bar places the bar and the toggle anew.
  sv_Hud.bar_count = -1;
}

// Phase 0 fills the first half of the bar and any other phase the second. Phase 1 with 30 of 120
// done gives 200 + 30 * 200 / 120 = 250. The product is taken in 64 bits so that large counts
// cannot overflow, and the share is held between 0 and 200.
int32_t sv_LoadBarValue(int32_t phase, int32_t done, int32_t total) {
  const int32_t base = phase == 0 ? 0 : 200;
  if (total <= 0) return base;
  int64_t v = int64_t(done) * 200 / total;
  if (v < 0) v = 0;
  if (v > 200) v = 200;
  return base + int32_t(v);
}

void sv_SetLoading(int32_t on) { sv_Hud.loading = on != 0; }

// Needs no separate start or end call: the first call opens the bar, and the last step of phase 1
// frees it, clears the loading flag and draws the frame again.
void sv_SceneLoadProgress(int32_t phase, int32_t done, int32_t total) {
  const int32_t W = d2_ScreenWidth, H = d2_ScreenHeight;
  if (sv_Hud.load_bar < 0) {
    sv_Hud.loading = true;
    sv_Hud.load_calls = 0;
    sv_Hud.load_bar =
        d2_OpenSlider(W / 2 - kLoadBarLeft, H - kLoadBarBottom, kLoadBarLength, 0, kLoadBarLength, d2_GfxSliderInput,
                      kLoadBarStyle);
    // The handle indexes d2_Sliders directly, so it is checked against the table's 512 places and
    // for being in use before each write.
    if (sv_Hud.load_bar >= 0 && sv_Hud.load_bar < 512 && d2_Sliders[sv_Hud.load_bar].in_use)
      d2_Sliders[sv_Hud.load_bar].minimum = 0;
    copy_back_to_screen();
  }
  // Phase 0 restores the picture on every call, later phases only on calls 0, 10, 20 and so on,
  // the same calls on which the bar is presented.
  if (phase == 0 || sv_Hud.load_calls % kLoadRedrawEvery == 0) copy_back_to_screen();
  const int32_t value = sv_LoadBarValue(phase, done, total);
  if (sv_Hud.load_bar >= 0 && sv_Hud.load_bar < 512 && d2_Sliders[sv_Hud.load_bar].in_use)
    d2_Sliders[sv_Hud.load_bar].value = value;
  // done counts from 0, so total - 1 is the last step. A total of 0 ends the load at once.
  if (phase == 1 && done >= total - 1) {
    d2_FreeSlider(sv_Hud.load_bar);
    sv_Hud.load_bar = -1;
    sv_Hud.loading = false;
    if (sv_Hud.frame_gfx >= 0) {
      // The order matters: the background first, then the objects, then the copy into the back
      // store that later restores read from.
      draw_frame_background();
      sv_UpdateHud(1, 0);
      keep_in_back_store();
    }
  }
  // After the last step the handle is -1, so no freed slider is drawn.
  if (sv_Hud.load_bar >= 0 && sv_Hud.load_calls % kLoadRedrawEvery == 0) present_bar();
  ++sv_Hud.load_calls;
}

// Spreads 60 minutes over shapes 0 to 47, hence the factor 0.8, and gives the hour hand four
// shapes an hour, 48 for half a day. For 15:30 the minute shape is 24 and the hour shape is 930 *
// 4 / 60 = 62, less 48, so 14.
void sv_ClockShapes(int32_t hour, int32_t minute, int32_t* hour_shape, int32_t* minute_shape) {
  // In C++ the remainder of a negative number is negative; adding 60 and taking it again turns -5
  // into 55.
  const int32_t m = ((minute % 60) + 60) % 60;
  *minute_shape = int32_t(std::floor(float(m) * 0.8f));
  *hour_shape = ((hour * 60 + minute) * 4 / 60) % 48;
  if (*hour_shape < 0) *hour_shape += 48;
}

// Wraps a heading in radians into one turn and rounds it to the nearest of 48 frames, 7.5 degrees
// each. A quarter turn gives frame 12. Just below a full turn the rounding reaches 48, which the
// remainder brings back to 0.
int32_t sv_CompassFrame(float heading) {
  float h = std::fmod(heading, kTwoPi);
  if (h < 0) h += kTwoPi;
  int32_t f = int32_t(std::floor(h / kTwoPi * float(kCompassFrames) + 0.5f)) % kCompassFrames;
  return f < 0 ? f + kCompassFrames : f;
}

// Each entry beyond the third moves the expanded bar and its toggle one HE_BAR_STEP to the left,
// so five entries shift both by two steps. Folded up, or with three entries or fewer, both keep
// their base place.
sv_BarPlace sv_EventBarPlace(int32_t count, bool expanded, int32_t width, int32_t height) {
  sv_BarPlace p{};
  p.toggle_shown = count > 3;
  if (count > 3 && expanded) {
    p.bar_x = width - HE_BAR_RIGHT - (count - 3) * HE_BAR_STEP;
    p.toggle_x = width - 173 - (count - 3) * HE_BAR_STEP;
  } else {
    p.bar_x = width - HE_BAR_RIGHT;
    p.toggle_x = width - 173;
  }
  p.toggle_y = height - HE_BAR_BOTTOM;
  return p;
}

// With a money_source set, it counts the money in that special building's object, or none if the
// object is not found; otherwise it takes the player's own money in the town. sv_GeldVorschau is
// added in each case. The town is also an output, because the caller needs it for the currency.
int32_t sv_HudMoney(int32_t* town) {
  *town = sv_CurrentStadt;
  if (sv_Hud.money_source) {
    const gm_ObjektInst* kasse = gm_FindSonderGebObjekt(sv_Hud.money_source);
    const int32_t sum = kasse ? eval_GetAllGeld(gm_Children(kasse)) : 0;
    return sum + sv_GeldVorschau;
  }
  gm_Character* p = gm_CharacterAt(main_LocalPlayer);
  if (!p) return sv_GeldVorschau;
  // Inside a public building of prototype 71, the town comes from the building's own data and not
  // from sv_CurrentStadt.
  if (const gm_GebaeudeInst* pub = lc_CurOeffentlich; pub && pub->prototype == kMarktKontor)
    *town = pub->klassen_daten[0];
  return gm_GetGeld(gm_CharListe(p), *town) + sv_GeldVorschau;
}

void sv_HudMoneyText(char* out, int32_t size) {
  int32_t town = 0;
  const int32_t amount = sv_HudMoney(&town);
  // The preview is already in the sum, so money and a preview that cancel out also get this text.
  if (amount == 0) {
    io_TextBuffer(out, size, SV_TXT_NO_MONEY);
    return;
  }
  io_TextBuffer(out, size, "%I~ %w", {io_Int(gm_Geld2Waehrung(amount, town)), io_Int(town)});
}

// Sets only money_source, which sv_HudMoney reads. Kind 3 selects source 1, and kind 5 looks its
// source up by building class. For null, another kind or a failed lookup, the old source stays
// until sv_CloseGameScreen or sv_ResetHud clears it.
void sv_SetTechTreePage(const gm_GebaeudeInst* geb) {
  if (!geb) return;
  const int kind = gm_GetGebaeudeArt(geb->prototype);
  if (kind == 3) {
    sv_Hud.money_source = 1;
  } else if (kind == 5) {
    int32_t index = 0;
    if (eval_GetSonderGebIndex(gm_GebKlasse(geb), &index)) sv_Hud.money_source = uint8_t(index);
  }
}

bool sv_GamePanelOpen() { return sv_Hud.window >= 0 && sv_Hud.shown; }

// Compares the clicked object's index with the button handles and returns the button's number, 0
// to 5. Without a click, or with a click on something else, it returns -1.
int32_t sv_WindowButtonClicked() {
  if (d2_ClickId == -1 || !d2_ClickObj) return -1;
  for (int32_t k = 0; k < SV_WINDOW_BUTTONS; ++k)
    if (sv_Hud.buttons[k] >= 0 && d2_ClickObj->index == sv_Hud.buttons[k]) return k;
  return -1;
}

// word is used only for the click on the ground plan. Date, clock hands, points and town name are
// painted straight onto the work surface, so the strip has to be drawn before them or it would
// cover them.
void sv_UpdateHud(int32_t mode, int32_t word) {
  gm_Character* p = local_head();
  if (!p) return;
  // Bit 0 only creates the objects; nothing is painted in such a call.
  if (mode & 1) {
    rebuild_objects(p);
    return;
  }
  // 1. The frame's strip over the 3D view; where none could be grabbed (a screen drawn through
  // the device, which cannot be locked), the frame graphic itself.
  if (d2_WorkSurface && (sv_Hud.strip || sv_Hud.frame_gfx >= 0)) {
    const shp_Window clip = shp_ClipWindow;
    shp_SetClipWindow(0, 0, d2_ScreenWidth, d2_ScreenHeight);
    if (sv_Hud.strip)
      shp_DrawShape(sv_Hud.strip_x, sv_Hud.strip_y, d2_WorkSurface, sv_Hud.strip);
    else if (const shp_Bank* b = static_cast<const shp_Bank*>(d2_GetGfx(sv_Hud.frame_gfx)))
      shp_ShowShapeFromBank(0, 0, d2_WorkSurface, b, 0);
    shp_SetClipWindow(clip.x0, clip.y0, clip.x1, clip.y1);
  }
  attach_tooltips();
  update_ground_plan(word);
  // One copy serves both the date and the clock, so the two show the same moment.
  const gm_Date date = gm_CurrentDate;
  draw_date(date);
  draw_clock(date);
  // Asked after update_ground_plan, whose click may have changed the room.
  const bool indoors = lc_OpenBuilding() != nullptr;
  update_compass(indoors);
  update_name_and_points(p);
  update_wappen(indoors);
  update_money();
  update_portrait(p);
  update_event_bar();
}

// Showing turns on compass and plate alike; the next update_compass hides one of them again.
void sv_ShowGamePanels(int32_t show) {
  if (sv_BarForm >= 0) d2_ShowForm(sv_BarForm, show);
  he_SetEventBarVisible(show);
  hide_display_objects(show);
  if (sv_Hud.window >= 0)
    if (d2_Win* w = d2_GetWin(sv_Hud.window)) d2_ShowObj(w->placeholder, show);
  for (int32_t h : sv_Hud.room_icons) d2_ShowObj(h, show);
  // Only hiding touches the toggle. Whether it may show depends on the entry count, which
  // update_event_bar checks.
  if (!show) d2_ShowObj(sv_Hud.toggle, 0);
  sv_Hud.shown = show != 0 && sv_Hud.window >= 0;
}

// The window and the toggle stay. The objects, apart from the coat of arms, come back only through
// sv_UpdateHud with bit 0 set.
void sv_DeleteHudObjects() {
  if (sv_BarForm >= 0) d2_ShowForm(sv_BarForm, 0);
  for (int32_t& h : sv_Hud.objects) delete_obj(h);
  for (int32_t& h : sv_Hud.buttons) delete_obj(h);
  sv_Hud.shown = false;
}

// Each handle and pointer is emptied as it is released, so sv_SetupGameScreen can start afresh.
void sv_CloseGameScreen() {
  // A load whose last phase never completed leaves its bar; the game's end takes it.
  if (sv_Hud.load_bar >= 0) d2_FreeSlider(sv_Hud.load_bar);
  sv_Hud.load_bar = -1;
  sv_Hud.loading = false;
  delete_room_icons();
  sv_CloseInfoPanel();
  sv_HideInfoPanel(0);
  sv_CloseTooltip();
  free_plan_map();
  if (sv_Hud.plan) gfx_FreeSurface(sv_Hud.plan);
  sv_Hud.plan = nullptr;
  if (sv_Hud.strip) m_free_debug(sv_Hud.strip);
  sv_Hud.strip = nullptr;
  delete_obj(sv_Hud.toggle);
  if (sv_Hud.clock_rect > 0) d2_RemoveHotRect(sv_Hud.clock_rect);
  sv_Hud.clock_rect = 0;
  // The objects go before the window is closed, since several of them were added to it.
  sv_DeleteHudObjects();
  sv_Hud.frame_gfx = -1;
  if (sv_Hud.window >= 0) d2_CloseWin(sv_Hud.window);
  sv_Hud.window = -1;
  // With the plan's keys emptied, the next building opened has its plan built anew, even if it is
  // the same one.
  sv_Hud.plan_building = nullptr;
  sv_Hud.plan_room = nullptr;
  sv_Hud.plan_round = -1;
  sv_Hud.money_source = 0;
  sv_Hud.bar_count = -1;
  sv_Hud.bar_expanded = false;
}

// The finished frame goes into the back store before the fade begins, so that the last call has a
// picture to copy back to the work surface.
void sv_FadeInGameScreen() {
  draw_frame_background();
  sv_UpdateHud(1, 0);
  keep_in_back_store();
  d2_FadeInfo* fade = d2_AddFade(0, 0, d2_ScreenWidth, d2_ScreenHeight, "BLACK", 0, D2_FADE_IN);
  MASTER(0, kFadeWord);
  if (fade) d2_RemoveFade(fade);
  if (sv_Hud.window >= 0) d2_CenterWin(sv_Hud.window, 1);
  copy_back_to_screen();
}

// Only builds the name and does not look whether the file exists. The result lies in a static
// buffer that the next call overwrites, so a caller that keeps it has to copy it.
const char* sv_GroundPlanFile(const gm_GebaeudeInst* geb, bool own) {
  static char path[PATH_MAX_LEN + 96];
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) return nullptr;
  const char* root = sv_GroundPlanRoot ? sv_GroundPlanRoot : d2_GfxDir;
  if (own) {
    std::snprintf(path, sizeof path, "%sbmp\\groundplans\\riss_%s.bmp", root, prot->name);
    return path;
  }
  const char* name = class_fallback(gm_GetGebaeudeArt(geb->prototype), prot->klasse);
  if (!name) return nullptr;
  std::snprintf(path, sizeof path, "%sbmp\\groundplans\\%s.bmp", root, name);
  return path;
}

// The order of rooms here decides which map colour belongs to which room. A building whose own
// class is 2 is counted through lc_NthRoom, any other through the slots of its prototype; number
// 253 is left out in both.
gm_ObjektInst* sv_NthGroundPlanRoom(gm_GebaeudeInst* geb, int32_t k) {
  if (!geb || k < 0) return nullptr;
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  if (!prot) return nullptr;
  int32_t seen = 0;
  if (prot->klasse == kRoomKlasse) {
    for (int32_t n = 1; gm_ObjektInst* r = lc_NthRoom(geb, n); ++n) {
      if (r->prototype == kNoRoom) continue;
      if (seen++ == k) return r;
    }
    return nullptr;
  }
  for (int32_t i = 0; i < GM_PROT_SLOTS; ++i) {
    // The top bit of a slot is not part of the object number and is masked off.
    const int32_t obj = prot->slots[i] & 0x7fff;
    if (obj == 0 || obj == kNoRoom || gm_ObjKlasse(obj) != kRoomKlasse) continue;
    // Slots are counted whether or not the building holds that object, so a room that is absent
    // does not shift the numbers of those after it.
    if (seen++ == k) return lc_FindInTree(geb, obj);
  }
  return nullptr;
}

// The bounds test must come first, as plan_click passes any pointer position. In a map 104 wide,
// column 5 of row 2 starts at byte (2 * 104 + 5) * 3 = 639.
int32_t sv_RoomColourAt(int32_t column, int32_t row) {
  if (!sv_Hud.colour_map || column < 0 || row < 0 || column >= sv_Hud.map_width || row >= sv_Hud.map_height)
    return -1;
  return colour_index(sv_Hud.colour_map + (size_t(row) * size_t(sv_Hud.map_width) + size_t(column)) * 3);
}

// Tries the building's own plan, then the one for its class. The old icons and map go first, so a
// failure leaves none of the last building's behind.
bool sv_BuildGroundPlan(gm_GebaeudeInst* geb) {
  delete_room_icons();
  free_plan_map();
  const char* file = sv_GroundPlanFile(geb, true);
  if (!file || !plan_exists(file)) file = sv_GroundPlanFile(geb, false);
  if (!file) return false;
  char path[PATH_MAX_LEN + 96];
  // Copied out of the static buffer of sv_GroundPlanFile, so a later call cannot change it.
  std::snprintf(path, sizeof path, "%s", file);
  std::vector<uint8_t> plan, map;
  int32_t pw = 0, ph = 0, mw = 0, mh = 0;
  if (!read_bmp(path, &plan, &pw, &ph)) return false;
  char map_path[sizeof path + 4];
  const size_t n = std::strlen(path);
  if (n < 4) return false;
  // Drops the four characters of ".bmp" and adds the map's ending: "riss_kirche.bmp" becomes
  // "riss_kirche_C.bmp".
  std::snprintf(map_path, sizeof map_path, "%.*s_C.bmp", int(n - 4), path);
  // The map must match the plan pixel for pixel in size, or a pointer position would name the
  // wrong room.
  if (!read_bmp(map_path, &map, &mw, &mh) || mw != pw || mh != ph) return false;
  if (sv_Hud.plan) {
    gfx_ClearSurface(sv_Hud.plan);
    if (gfx_LockSurface(sv_Hud.plan)) {
      const int32_t w = std::min(pw, SV_PLAN_WIDTH), h = std::min(ph, SV_PLAN_HEIGHT);
      // The picture may be wider than the surface. Its rows are therefore copied one by one into a
      // buffer exactly w pixels wide, cut off at the right and at the end.
      std::vector<uint8_t> part(size_t(w) * size_t(h) * 3);
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(&part[size_t(y) * size_t(w) * 3], &plan[size_t(y) * size_t(pw) * 3], size_t(w) * 3);
      gfx_RGBToSurface(0, 0, w, h, part.data(), 0, 0, sv_Hud.plan);
      gfx_UnlockSurface(sv_Hud.plan);
    }
  }
  // sv_Hud owns this copy until free_plan_map; the local vector ends with the function.
  sv_Hud.colour_map = new uint8_t[map.size()];
  std::memcpy(sv_Hud.colour_map, map.data(), map.size());
  sv_Hud.map_width = mw;
  sv_Hud.map_height = mh;
  int32_t icons = 0;
  bool placed[SV_ROOM_ICONS] = {};
  // A white pixel with a room colour directly to its right marks where that room's icon goes. The
  // scan stops one column early so that the neighbour is still in the same row.
  for (int32_t row = 0; row < mh && icons < SV_ROOM_ICONS; ++row)
    for (int32_t column = 0; column + 1 < mw && icons < SV_ROOM_ICONS; ++column) {
      const uint8_t* px = &map[(size_t(row) * size_t(mw) + size_t(column)) * 3];
      if (px[0] != 255 || px[1] != 255 || px[2] != 255) continue;
      const int32_t k = colour_index(px + 3);
      if (k < 0 || placed[k]) continue;
      // Set before the room is looked up, so only the first marker of a colour counts, even when
      // it yields no icon.
      placed[k] = true;
      gm_ObjektInst* room = sv_NthGroundPlanRoom(geb, k);
      const int32_t icon = room ? gm_GetRaumBild(room) : -1;
      if (icon < 0) continue;
      // The plan's corner is at (W - 110, 91), so the icon's corner lies 16 pixels left of its
      // marker and 15 above it.
      const int32_t h = open_obj(d2_ScreenWidth - 126 + column, 76 + row, icon);
      if (h < 0) continue;
      mark(h);
      // Icons are stored without gaps in the order found, so the position in the array is not the
      // room number; room_of_icon keeps that.
      sv_Hud.room_icons[icons] = h;
      sv_Hud.room_of_icon[icons] = k;
      ++icons;
    }
  // True means the plan and its map are loaded, even if no icon could be placed.
  return true;
}
