// Message boxes and precondition checks of the in-game screen, the frame-rate meter and the
// view reset. A box is a form filled with one text and run as a screen of its own on MASTER
// until it closes; the answer buttons the text's codes create become one radio group, so the
// cursor keys and Return choose as well. A check passes silently, or shows its reason in a
// box and fails, so that the caller only leaves its action. Location dialogs, panels,
// cutscenes and the frame driver call these.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "display/io_text.h"
#include "gamestate/gm.h"

// The box flag word. Form choice, the first that is set wins (0x100 only for sv_MessageBox):
enum : int32_t {
  SV_MB_AUTOSIZE = 0x02,   // "misc\Messagebox_Autosize"
  SV_MB_BIG = 0x10,        // "misc\Messagebox_BIG"
  SV_MB_VERY_BIG = 0x20,   // "misc\Messagebox_VERY_BIG"
  SV_MB_NONE_PERGA = 0x100, // "misc\Messagebox_NONE_PERGA", the text into window 1
  // Behaviour:
  SV_MB_AUTOCLOSE = 0x04, // closes once more than 500 ticks have passed
  SV_MB_BOX_WORD = 0x08,  // the frame driver runs with the boxes' word instead of the current one
  SV_MB_TO_FRONT = 0x40,  // the form to the front every frame
  SV_MB_SLIDER = 0x80,    // a countdown slider of the elapsed ticks
};

constexpr uint32_t SV_MB_CLOSE_TICKS = 500;
constexpr int32_t SV_MB_SLIDER_GFX = 114;
constexpr uint32_t SV_MB_SLIDER_FLAGS = 0x42;
constexpr uint32_t SV_FRAME_RATE_DIVISOR = 71;

// Texts.
enum : int32_t {
  SV_TXT_NO_AP = 116,          // action points short: the points needed
  SV_TXT_NO_GELD = 117,        // money short: the town
  SV_TXT_NO_GELD_ZUNFT = 118,  // the craft hall's treasury
  SV_TXT_NO_GELD_RAT = 119,    // the town hall's treasury
  SV_TXT_MEISTER_WEG = 120,    // the master is away: his person slot
  SV_TXT_SYNC_WAIT = 122,      // the wait box of a sync point
};

// Prototypes whose treasuries have their own text.
enum : int16_t {
  SV_PROT_ZUNFTKASSE = 322,
  SV_PROT_RATSKASSE = 277,
};

// Frames drawn since the last sample (raised by MASTER on the main thread, taken by the
// frame-rate procedure on the timer thread) and the frames of the last sample.
extern std::atomic<int32_t> sv_FrameCount;
extern std::atomic<float> sv_FrameRate;
extern std::atomic<uint32_t> sv_FrameRateRuns; // samples taken since the start

// The 1-based number of the chosen answer, or 0 (refused while one is open, cancelled,
// closed without an answer, timed out, or the form could not be loaded).
int32_t sv_MessageBox(io_TextRef text, int32_t flags, std::span<const io_Arg> args);
inline int32_t sv_MessageBox(io_TextRef text, int32_t flags = 0, std::initializer_list<io_Arg> args = {}) {
  return sv_MessageBox(text, flags, std::span<const io_Arg>(args.begin(), args.size()));
}
// Form "misc\MessageBoxGreen": the title (when given) in window 1, the body in window 2,
// whose answers count; clicks count on any window.
// The cutscenes' own copy of sv_MessageBox: it opens while another box is open.
int32_t cut_MessageBox(io_TextRef text, int32_t flags, std::span<const io_Arg> args);
int32_t sv_MessageBoxGreen(io_TextRef title, io_TextRef body, int32_t flags, std::span<const io_Arg> args);
inline int32_t sv_MessageBoxGreen(io_TextRef title, io_TextRef body, int32_t flags = 0,
                                  std::initializer_list<io_Arg> args = {}) {
  return sv_MessageBoxGreen(title, body, flags, std::span<const io_Arg>(args.begin(), args.size()));
}
// 1 when an answer was clicked on any window, else 0; Escape does nothing.
int32_t sv_MessageBoxConfirm(io_TextRef text, int32_t flags, std::span<const io_Arg> args);
inline int32_t sv_MessageBoxConfirm(io_TextRef text, int32_t flags = 0, std::initializer_list<io_Arg> args = {}) {
  return sv_MessageBoxConfirm(text, flags, std::span<const io_Arg>(args.begin(), args.size()));
}
// Loads and shows a box with the text, draws it with one frame and returns its form, which
// the caller closes (d2_CloseForm); -1 when the form could not be loaded.
int32_t sv_OpenWaitBox(io_TextRef text, int32_t flags, std::span<const io_Arg> args);
inline int32_t sv_OpenWaitBox(io_TextRef text, int32_t flags = 0, std::initializer_list<io_Arg> args = {}) {
  return sv_OpenWaitBox(text, flags, std::span<const io_Arg>(args.begin(), args.size()));
}

// True when n is 0 or the person has at least n action points; else text 116 and false.
bool sv_CheckAP(const gm_Character* person, int32_t n);
// True when amount is 0 or the person holds that much money of the town's currency; else
// text 117 and false.
bool sv_CheckGeld(gm_Character* person, int32_t amount, int32_t town);
// The same on an object list; the text by the container's prototype (322: 118, 277: 119,
// else, also without a container, 117), in an auto-closing box.
bool sv_CheckGeldLager(const gm_ObjektInst* container, gm_ListHead list, int32_t amount, int32_t town);
// True (the caller must not go on) when the building's master is away by his work schedule;
// the box says so.
bool sv_CheckMeisterAbwesend(const gm_GebaeudeInst* building);

// The standard cursor, no pointer items, no button states, an empty status line and
// tooltip, the pointer following the mouse, the mouse limits the screen's.
void sv_ResetView();

// The frame-rate procedure on the time base (engine start) and off again (shut-down); the
// start also clears the figure picking's shown-selection bytes and the combat's bomb table.
void sv_Init();
void sv_Exit();
void sv_FrameRateProc();

// The box-open flags and the meter back to their start (tests).
void sv_ResetBoxes();
