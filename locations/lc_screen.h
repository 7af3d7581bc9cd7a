// The game screen, the in-game view of the town that the round loop opens for the local
// player's day, and the entering of buildings: the entry rules, the visits of private
// buildings room by room, of public buildings and of the room objects inside them, the room
// switch, the jail redirect and the game screen's small per-frame parts. Every visit is a
// loop of MASTER frames (reached through gm_Hook) over the room's location screen.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Opening hours by building class (open when opens <= hour < closes); a class not in the
// table is always open.
struct lc_Oeffnungszeit {
  uint8_t klasse;
  uint8_t opens;
  uint8_t closes;
};
constexpr int LC_OEFFNUNGSZEITEN = 15;
extern const lc_Oeffnungszeit lc_OeffnungsZeiten[LC_OEFFNUNGSZEITEN];

// Texts of the refusal box: its title, before the opening hour (operator and building, or the
// building alone for kinds 3 and 5), after closing likewise, and the hours line.
enum : int32_t {
  LC_TXT_CLOSED_TITLE = 7215,
  LC_TXT_NOT_YET_OPEN = 7216,
  LC_TXT_CLOSED_NOW = 7217,
  LC_TXT_HOURS = 7218,
  LC_TXT_NOT_YET_OPEN_PUBLIC = 7219,
  LC_TXT_CLOSED_NOW_PUBLIC = 7220,
};
constexpr int32_t LC_REFUSAL_BOX_FLAGS = 4;

// Building classes, flag bits and rights the entry rules test.
enum : int32_t {
  LC_KLASSE_THIEVES = 4,
  LC_KLASSE_PRISON = 6,
  LC_KLASSE_MARKET = 10,
  LC_RECHT_ENTER = 0x01,
  LC_RECHT_PRODUCTION = 0x200,
};
// Bits of a building's 16-bit flag word (gm_GebaeudeInst::status): inactive, a click flies to
// the building (byte 0 bit 0); closed, entry refused silently (byte 1 bit 2, the going-away bit).
constexpr uint16_t LC_STATUS_NO_ENTRY = 0x0001;
constexpr uint16_t LC_STATUS_CLOSED = 0x0400;

// The garden, the public building whose plants stand in its scene while it is visited.
constexpr int32_t LC_GARDEN = 30;

// Rooms of the jail redirect and the action that holds a person at the thieves'.
enum : int32_t {
  LC_ROOM_THIEVES_CELL = 101,
  LC_ROOM_PRISON_CELL = 186,
  LC_HE_HELD_BY_THIEVES = 61,
};

// Tutorial actions of entering and the event of facing north.
enum : int32_t {
  LC_FT_ENTER_PRIVATE = 25,
  LC_FT_ENTER_PUBLIC = 27,
  LC_FT_FACE_NORTH = 22,
};

// Scan codes of the map and the north keys.
constexpr uint8_t LC_KEY_MAP = 0x32;
constexpr uint8_t LC_KEY_NORTH = 0x31;

// The calls of a visit into the interior scenes and scene slots; each entry is named as its
// operation and defaults to its least body (no slot, nothing loaded, no view), which the
// scene module points at its operations; tests put fakes in.
struct lc_SceneOps {
  // the slot holding a room prototype's scene, -1 none; whether a slot is marked deflated
  int32_t (*init_GetObjektUniverse)(int prototype);
  bool (*init_IsUniverseDeflated)(int32_t slot);
  // the scene of a room prototype or of a public building loaded into a slot; the slot, -1
  int32_t (*init_LoadObjektScene)(int prototype);
  int32_t (*init_LoadGebaeudeScene)(gm_GebaeudeInst* geb);
  // the current slot's draw data (objects and floor) dropped and marked, and rebuilt
  void (*init_DeflateScene)();
  void (*init_InflateScene)();
  // a public building's slot borrows the town's sky and gives it back
  void (*init_BorrowSky)(int32_t slot);
  void (*init_ReleaseSky)(int32_t slot);
  // the room's animations; the room scene set up for the building and room; torn down
  void (*lc_PreloadRoomAnims)(gm_GebaeudeInst* geb);
  void (*init_SetupRoomScene)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
  void (*init_LeaveRoomScene)();
  // the scene camera's home (0) or visitor (1) view; false when the scene has none
  bool (*init_GetSceneView)(int32_t which, d3_Vec3* pos, d3_Vec3* angles);
  // the scene's event (4 entered, 5 left); the script it started, -1 none
  void (*init_FireSceneEvent)(int32_t event);
  int32_t (*init_GetSceneScript)();
};
extern lc_SceneOps lc_SceneOp;
void lc_ResetSceneOps();

enum : int32_t { LC_VIEW_HOME = 0, LC_VIEW_VISITOR = 1, LC_EVT_ENTERED = 4, LC_EVT_LEFT = 5 };

// Samples of entering, leaving and switching rooms.
extern const char* const LC_SND_OWN;
extern const char* const LC_SND_FOREIGN;
extern const char* const LC_SND_LEAVE;
extern const char* const LC_SND_ROOM;

int32_t lc_GameScreen();
// True when another person of kinds 5 to 7 bears the person's coat of arms.
bool lc_SharesWappen(const gm_Character* person);
// 1 when the local player may enter now; may show the refusal box.
int32_t lc_MayEnter(gm_GebaeudeInst* geb);
// The first text of the refusal box for the hour (the opening hour given): before opening or
// after closing, by the building's kind.
int32_t lc_RefusalText(const gm_GebaeudeInst* geb, int32_t hour, int32_t opens);
// 1 open (or a class without hours), 0 closed; the hours written only for a class in the
// table; either may be null.
int32_t lc_IsGeoeffnet(const gm_GebaeudeInst* geb, int32_t* opens, int32_t* closes);
int32_t lc_EnterGebaeude(gm_GebaeudeInst* geb, int32_t room_prototype);
int32_t lc_EnterOeffentlich(gm_GebaeudeInst* geb);
void lc_EnterRaum(gm_ObjektInst* room);
// n = -1: the room of that prototype; n >= 1: the n-th room object of the current building.
void lc_ChangeRoom(int32_t n, int32_t room_prototype);
void lc_PlayerInJail();
void lc_OpenStadtkarte();
void lc_FaceNorth();
void lc_HandleOeffentlichRaeume();

// 1 when the hour counts as day in the season (0 to 3).
int32_t lc_IsDaytime(int32_t season, int32_t hour);
// The dawn and dusk machine of the game screen: back to state 0, one step, its state.
void lc_ResetDawnDusk();
void lc_DawnDuskStep(int32_t daytime);
int32_t lc_DawnDuskState();

// The first object of that prototype in the building's whole tree, and the n-th room object
// (class 2, n from 1, depth first); null none.
gm_ObjektInst* lc_FindInTree(gm_GebaeudeInst* geb, int prototype);
gm_ObjektInst* lc_NthRoom(gm_GebaeudeInst* geb, int32_t n);

// The market place's hot spots.
void lc_HandleMarktplatz(gm_GebaeudeInst* markt);
// The game screen's build button: its graphic, which is its click id; the menu opens through
// gm_Hook.lc_GebBauen.
constexpr int32_t LC_GFX_BAUEN = 1610;
// The game screen's two map buttons: a click opens the town map as the M key does.
constexpr int32_t LC_GFX_KARTE_A = 1320, LC_GFX_KARTE_B = 1321;
