// Scheduled actions: the event bar, the row of up to 16 message icons at the lower right of
// the game screen. Each entry stands for an action with the event-bar flag and its message
// form; a click on the icon opens or closes the form. The message handlers enter and leave
// the bar; MASTER runs its input step every frame. Also the calls the action core makes
// into the bar, the 3D state icons (he_gfxinfo.h) and the action-point tables
// (he_apevent.h). Per machine: nothing here is shared state.
#pragma once
#include <cstdint>

struct HE;

constexpr int32_t HE_BAR_SLOTS = 16;
constexpr int32_t HE_BAR_STEP = 32;      // pixels between two icons
constexpr int32_t HE_BAR_RIGHT = 125;    // the bar's window from the lower right corner
constexpr int32_t HE_BAR_BOTTOM = 33;
constexpr int32_t HE_BAR_HIDE = 0xffff;  // he_ShowEventBar: leave the bar hidden
constexpr int32_t HE_CLICK_CONFIRM = 1210;
constexpr int32_t HE_CLICK_CLOSE = 1155;
constexpr char HE_BAR_FORM[] = "Panel\\Event_Leiste";

// One visible entry; in use while it holds an action. Used entries are always the leading
// ones.
struct he_EventBarSlot {
  HE* action;   // null: free
  int32_t icon; // icon object on the bar form, -1 none
  int32_t form; // the action's message form, -1 none
};

extern he_EventBarSlot he_EventBar[HE_BAR_SLOTS];
extern int32_t he_EventBarForm;            // the loaded bar form, -1 none
extern int32_t he_EventBarShown;           // the bar form while shown, -1 hidden
extern int32_t he_EventBarLast;            // highest used slot, -1 none
extern he_EventBarSlot* he_EventBarSelected; // the entry whose form is open, null none
// The game's pause flag: set while a help message is open in a single-player game; MASTER
// reads it.
extern uint8_t he_GamePaused;
// Set by the game screen (a right click in the 3D view while a message is open): the open
// message closes as with its close button.
extern uint8_t he_CloseSelectedRequest;

// Loads and places the bar form, frees the 16 slots and hides it (game start).
void he_OpenEventBar();
// Removes every entry and closes the bar form (game end).
void he_CloseEventBar();
// Hides the open message forms and the bar; with HE_BAR_HIDE it stays hidden, else it is
// shown again (the local player's day begins and ends).
void he_ShowEventBar(int32_t value);
// Shows or hides the bar form while the bar is in the shown state (the game panels).
void he_SetEventBarVisible(int32_t visible);
// Enters the action: 0, 1 without the event-bar flag, 2 when no slot could be had (the
// action's event_slot is then -1).
int32_t he_AddToEventBar(HE* action, int16_t x, int16_t y, const char* form_name, int32_t icon);
void he_RemoveFromEventBar(HE* action);
// Makes room: the entry with the earliest start date before the clock leaves the bar and
// its action is ended through its own handler; 15, or -1 when no entry is old enough.
int32_t he_EventBarDropOldest();
// The bar's input step, every frame in which 3D clicks are handled.
void he_UpdateEventBar();
// The click on the entry's message form in this frame (its click id), HE_BAR_CLOSE_ASKED when
// the game screen asked the open message to close, else 0.
constexpr int32_t HE_BAR_CLOSE_ASKED = -2;
int32_t he_EventBarAnswer(const he_EventBarSlot* slot);
// Opens the entry's message (null: closes the open one).
void he_SelectEventBarEntry(he_EventBarSlot* slot);
// The entry of an action, null when it has none.
he_EventBarSlot* he_EventBarSlotOf(const HE* action);
// An event-bar message is open (MASTER keeps the labels away then).
bool he_EventBarMessageOpen();
// A network game: the pause flag is left alone there.
bool he_NetworkGame();

// Makes the action's state icon when its type shows one and it has none.
void he_UpdateGfxInfo(HE* action);
// Frees the state icons whose action is gone.
void he_CheckGfxInfos();
// Clears the action-point events, the building events and the 64 icon slots.
void he_ClearEventTables();
