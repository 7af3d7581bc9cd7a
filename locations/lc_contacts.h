// The frame every location screen runs on, its hot spots, and the constant tables that pick
// a room's, a public building's and a room object's screen. A screen is a loop of MASTER
// frames with its own function as identity; each frame it registers the hot spots whose
// conditions hold and compares the clicked scene object with them, in its own order.
#pragma once
#include <cstdint>

#include "gamestate/gm_hooks.h"

struct d3_Object;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Flag words: location screens, location dialogs and panels, panels without the global keys,
// the first frame of a private visit, the two loading frames.
enum : int32_t {
  LC_WORD_SCREEN = 0x67FFF,
  LC_WORD_DIALOG = 0x677C7,
  LC_WORD_DIALOG_NO_KEYS = 0x657C7,
  LC_WORD_VISIT_START = 0x20007,
  LC_WORD_LOADING = 0x603C7,
};

// Hover states of the hot spots.
enum : int32_t {
  LC_HOVER_ENTER = 11,
  LC_HOVER_TALK = 12,
  LC_HOVER_STORAGE = 14,
  LC_HOVER_PRODUCTION = 19,
  LC_HOVER_TRANSPORT = 21,
  LC_HOVER_FEAST = 22,
  LC_HOVER_SPY = 23,
};

// Tutorial events of the screens: a room of a visit shown (the building entered at that room)
// and left, both with the room; a public location opened and closed, with the location.
enum : int32_t {
  LC_EVT_ROOM_OPEN = 25,
  LC_EVT_ROOM_CLOSE = 26,
  LC_EVT_PUBLIC_OPEN = 27,
  LC_EVT_PUBLIC_CLOSE = 28,
};

constexpr int32_t LC_MAIN_AREA = 253; // the main area of a public building

// Screens of a room of a private building, of a public building and of a room object inside
// a public building; each returns the last result of MASTER.
using lc_RaumScreen = int32_t (*)(gm_GebaeudeInst* geb, gm_ObjektInst* room);
using lc_GebScreen = int32_t (*)(gm_GebaeudeInst* geb);

struct lc_RaumScreenRow {
  int16_t prototype;
  const char* name; // the screen's own name; rows whose screen is not built run the default
  lc_RaumScreen screen;
};
struct lc_GebScreenRow {
  int16_t prototype;
  const char* name;
  lc_GebScreen screen;
};

constexpr int LC_RAUM_SCREENS = 39;
constexpr int LC_OEFFENTLICH_SCREENS = 5;
constexpr int LC_OBJEKT_SCREENS = 6;
extern const lc_RaumScreenRow lc_RaumScreens[LC_RAUM_SCREENS];
extern const lc_GebScreenRow lc_OeffentlichScreens[LC_OEFFENTLICH_SCREENS];
extern const lc_GebScreenRow lc_ObjektScreens[LC_OBJEKT_SCREENS];

// The screen of a room prototype, of a public building's prototype, of a room object's
// prototype; the defaults for the others.
lc_RaumScreen lc_GetRaumScreen(int prototype);
lc_GebScreen lc_GetOeffentlichScreen(int prototype);
lc_GebScreen lc_GetObjektScreen(int prototype);

// MASTER frames with itself as identity and the screen word, the contacts kept.
int32_t lc_ScreenDefault(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// The same for a public building, with its room handling every frame and the tutorial
// events; and for a room object inside one. Apart from lc_ScreenDefault, so that a public
// building's default screen and its room's can be on the stack at once.
int32_t lc_ScreenDefaultOeffentlich(gm_GebaeudeInst* geb);
int32_t lc_ScreenDefaultRaum(gm_GebaeudeInst* geb);
// The contacts emptied, then MASTER frames with itself as identity.
int32_t lc_ScreenLeer(gm_GebaeudeInst* geb, gm_ObjektInst* room);
// The study of a residence: the talent spots while the tutorial allows contact group 8, the
// evidence book, spying and the master examination with the tutorial off.
int32_t lc_ScreenArbeitszimmer(gm_GebaeudeInst* geb, gm_ObjektInst* room);

// A hot spot of a screen: scene object name, status text, hover state.
struct lc_HotSpot {
  const char* name;
  int32_t text;
  int32_t hover;
};
// Registers the spot; its scene object, or null (not in the scene, or the table is full).
d3_Object* lc_Contact(const lc_HotSpot& spot);
// Registers each of the n spots whose allowed flag is set, in table order; the index of the
// one clicked this frame, -1 none.
int lc_RegisterSpots(const lc_HotSpot* spots, const bool* allowed, int n);
// The index of the first of the n objects that was clicked this frame, -1 none (a null
// object never matches).
int lc_ClickedContact(d3_Object* const* objects, int n);

// The end of a location dialog: its form closed by the caller, the camera back to the
// room's base view.
void lc_DialogClosed();

// The study's spots, in registration order, and their contact group; the spying chooser
// (the person chooser with the spying dialog as its action); the master examination opens
// through gm_Hook.
enum : int {
  LC_STUDY_VERHANDELN,
  LC_STUDY_HANDWERK,
  LC_STUDY_BEWEISBUCH,
  LC_STUDY_SPIONAGE,
  LC_STUDY_MEISTER,
  LC_STUDY_SPOTS,
};
extern const lc_HotSpot lc_StudySpots[LC_STUDY_SPOTS];
constexpr int32_t LC_STUDY_CONTACT_GROUP = 8;
void lc_OpenSpionagePerson(gm_GebaeudeInst* geb);
// The target filter of the residence's person choosers: the character bits, owner mode 6 and
// the classes whose people a dialog may choose from.
ob_TargetFilter lc_PersonFilter(uint32_t character_bits, int32_t map_frame);
