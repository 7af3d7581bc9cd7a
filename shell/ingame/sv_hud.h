// The game screen's frame and display: the frame graphic around the 3D view with the strip
// of it that lies over the view, the display window over the top of the view (portrait,
// name, action points, date, six window buttons), the analog clock, the compass or the
// indoor plate, the money, the coat of arms and the town's name outdoors, the ground plan
// of the open building with its room icons, the event bar's placement, and the bar that
// shows an interior scene's load during play. Everything here is this machine's own
// presentation: it reads the game state and changes none of it.
// sv_UpdateHud, sv_GamePanelOpen and sv_WindowButtonClicked are declared in sv_view.h.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gfx_Surface;
struct shp_Shape;

enum : int32_t {
  SV_GFX_FRAME_A = 1241, // the frame graphics, by panel mode
  SV_GFX_FRAME_B = 1245,
  SV_GFX_FRAME_C = 1249,
  SV_GFX_FRAME_D = 1253,
  SV_GFX_AP_ICON = 1223,
  SV_GFX_BAR_TOGGLE = 1257, // the event bar's expand button
  SV_GFX_COMPASS = 1270,    // 48 frames
  SV_GFX_MINUTE_HAND = 1318, // 60 shapes
  SV_GFX_HOUR_HAND = 1319,   // 48 shapes
  SV_GFX_MAP_A = 1320,       // the two map buttons
  SV_GFX_MAP_B = 1321,
  SV_GFX_PLATE = 1322, // shown instead of the compass indoors
  SV_GFX_WAPPEN = 1362, // the coat of arms of a town without its own
  // The six window buttons: privileges, comparison, inventory, statistics, town statistics,
  // family tree.
  SV_GFX_WINDOW_BUTTON = 1990,
};
enum : int32_t {
  SV_TXT_SEASON = 76, // + season 0 to 3
  SV_TXT_NO_MONEY = 6875,
  SV_TXT_TIP_MAP_B = 6941,
  SV_TXT_TIP_MAP_A = 6942,
  SV_TXT_TIP_NAME = 6943,
  SV_TXT_TIP_PORTRAIT = 6944,
  SV_TXT_TIP_COMPASS = 6945,
  SV_TXT_TIP_WAPPEN = 6946,
  SV_TXT_TIP_AP = 6947,
  SV_TXT_TIP_WINDOW_BUTTON = 9990, // + button
};
constexpr int32_t SV_WINDOW_BUTTONS = 6;
constexpr int32_t SV_ROOM_ICONS = 15;
constexpr int32_t SV_PLAN_WIDTH = 104, SV_PLAN_HEIGHT = 110;
constexpr char SV_WAPPEN_PREFIX[] = "_STADTWAPPEN_";

// The display objects, -1 when absent.
enum : int32_t {
  SV_HUD_PORTRAIT,
  SV_HUD_AP_ICON,
  SV_HUD_NAME,
  SV_HUD_MAP_A,
  SV_HUD_MAP_B,
  SV_HUD_PLATE,
  SV_HUD_COMPASS,
  SV_HUD_MONEY,
  SV_HUD_WAPPEN,
  SV_HUD_OBJECTS,
};

struct sv_HudState {
  int32_t frame_gfx;          // the current frame graphic, -1 before the first set-up
  int32_t window;             // the display window, -1 none
  int32_t clock_rect;         // the clock's hot rectangle, 0 none
  shp_Shape* strip;           // the frame's part over the 3D view, null none
  int32_t strip_x, strip_y;   // where it lies
  int32_t objects[SV_HUD_OBJECTS];
  int32_t buttons[SV_WINDOW_BUTTONS];
  int32_t room_icons[SV_ROOM_ICONS];
  int32_t room_of_icon[SV_ROOM_ICONS]; // the room (k) each icon stands for
  gfx_Surface* plan;          // the 104 x 110 ground-plan surface, null none
  uint8_t* colour_map;        // the plan's colour map, 3 bytes a pixel, null none
  int32_t map_width, map_height;
  const gm_GebaeudeInst* plan_building; // what the icons were built for
  const void* plan_room;
  int32_t plan_round;
  bool plan_rebuild;
  int32_t toggle;             // the event bar's expand button, -1 none
  bool bar_expanded;
  int32_t bar_count;          // the entry count the bar was placed for, -1 never
  uint8_t money_source;       // a special-building index, 0 the player's own money
  bool shown;                 // the display window is shown
  int32_t load_bar;           // the scene-loading bar, -1 none
  int32_t load_calls;
  bool loading;               // tooltips and pointer modes wait while a scene loads
  int32_t clicked_button;     // the window button clicked this frame, -1 none
};
extern sv_HudState sv_Hud;

// Back to the start state (no frame, no objects); frees nothing (the 2D layer's end does).
void sv_ResetHud();
// The loading flag: tooltips and pointer modes wait while it is set.
void sv_SetLoading(int32_t on);

// The frame graphic for a panel mode (0 follows the profession group of the local head,
// -1 when there is none).
int32_t sv_FrameGraphicFor(int32_t panel_mode, int32_t group);
int32_t sv_FrameGraphic();
void sv_SetupGameScreen(int32_t graphic);
void sv_SceneLoadProgress(int32_t phase, int32_t done, int32_t total);
// The loading bar's value of a call (0 to 400); a total of 0 gives the phase's start value.
int32_t sv_LoadBarValue(int32_t phase, int32_t done, int32_t total);

// The clock's hand shapes of a time of day; the compass frame of a camera heading.
void sv_ClockShapes(int32_t hour, int32_t minute, int32_t* hour_shape, int32_t* minute_shape);
int32_t sv_CompassFrame(float heading);
// Where the event bar goes for an entry count: the bar window's x and the toggle button's
// place (screen width and height given), and whether the toggle shows.
struct sv_BarPlace {
  int32_t bar_x;
  int32_t toggle_x, toggle_y;
  bool toggle_shown;
};
sv_BarPlace sv_EventBarPlace(int32_t count, bool expanded, int32_t width, int32_t height);

// The amount the money display shows (in base money, preview included) and its text.
int32_t sv_HudMoney(int32_t* town);
void sv_HudMoneyText(char* out, int32_t size);
void sv_SetTechTreePage(const gm_GebaeudeInst* geb);

void sv_ShowGamePanels(int32_t show);
void sv_DeleteHudObjects();
void sv_CloseGameScreen();
void sv_FadeInGameScreen();

// The ground plan of a building into the plan surface with its room icons; false (and no
// icons) when there is no plan for it or its colour map does not fit.
bool sv_BuildGroundPlan(gm_GebaeudeInst* geb);
// The folder the plans lie below (ending with a separator); null: the graphics archive's.
extern const char* sv_GroundPlanRoot;
// The plan's file of a building (the prototype's own, else the class fallback), null none.
const char* sv_GroundPlanFile(const gm_GebaeudeInst* geb, bool own);
// The room colour (0 to 14) at a point of the colour map, -1 none or outside.
int32_t sv_RoomColourAt(int32_t column, int32_t row);
// The k-th room of a building (from 0), null none.
struct gm_ObjektInst;
gm_ObjektInst* sv_NthGroundPlanRoom(gm_GebaeudeInst* geb, int32_t k);
