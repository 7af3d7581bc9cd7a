// The tutorial: a chain of steps that shows a text, waits for the player to do something in
// the game, reminds now and then, shows success and passes on. The game reports what the
// player does (FTReportEvent) and asks the gates before it opens a window, acts or offers a
// contact. Driven once per frame by the tutorial's event-bar action (type 135). Everything
// here is local to this machine: the tutorial is a single-player game.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HE;

// Execution states.
enum : uint8_t {
  FT_DISABLED = 0,
  FT_START = 1,
  FT_VIEWING = 2,
  FT_REVIEWING = 3,
  FT_IDLE = 4,
  FT_BEGIN_SCRIPT = 5,
  FT_IDLE_SCRIPT = 6,
  FT_END_SCRIPT = 7,
  FT_REMIND = 8, // never entered
  FT_PARTIAL_SUCCESS = 9,
  FT_BEGIN_SUCCESS = 10,
  FT_SUCCESS = 11,
  FT_END_SUCCESS = 12,
};
// Pointer animation states.
enum : uint8_t {
  FT_NO_BEZIER_ANIM = 0,
  FT_BEZIER_ANIM_OFF = 1,
  FT_BEZIER_START_DELAY = 2,
  FT_BEZIER_ANIMATING = 3,
  FT_BEZIER_END_DELAY = 4,
};
// Step kinds.
enum : uint8_t {
  FT_KIND_INTRO = 0,
  FT_KIND_ACTION = 1,
  FT_KIND_PARTIAL = 2,
  FT_KIND_OUTRO = 3,
  FT_KIND_MAIN_INTRO = 4,
  FT_KIND_MAIN_OUTRO = 5,
};
constexpr uint8_t FT_EVENT_TIMER = 3;   // expected event of a timer step
constexpr uint8_t FT_EVENT_FRAME = 0;   // reported by the framework every idle frame
constexpr uint8_t FT_EVENT_STARTED = 2; // reported at the start of a step with an event callback
constexpr int32_t FT_REMINDER_SHOWN = 568;  // ticks a reminder stays
constexpr int32_t FT_PROGRESS_LENGTH = 400;
constexpr int32_t FT_POINTER_GRAPHIC = 20;
constexpr int32_t FT_TXT_OK = 125;
constexpr int32_t FT_TXT_DONE_1 = 7531;
constexpr int32_t FT_TXT_DONE_2 = 7532;
constexpr int32_t FT_MAIN_ICON = 1412;
constexpr int FT_CHAPTERS = 5;
constexpr int FT_BUILDERS = 7; // main intro, chapters 1 to 5, main outro

// What a reporter passes; data may be null.
struct FTEvent {
  int32_t id;
  const void* data;
  int32_t phase;
  int32_t value;
};
// The first 16-bit value behind an event's data, or -1 when there is no data: a report
// without data never matches.
int32_t FTEventWord(const FTEvent* event);

struct FTScriptEntry {
  int32_t ticks;    // reading time
  int32_t position; // 0 left, 1 right, 2 top, 3 bottom
  int32_t text;
  std::string sample;
};
// A pointer path: start, two control points, end; then start delay, move time, end delay.
struct FTAnim {
  float x0, y0, x1, y1, x2, y2, x3, y3;
  float start_delay, move_time, end_delay;
};

struct FTStep {
  int32_t chapter = 0; // 0 main intro, 1..5 chapters, 7 main outro
  char tag[5] = {};
  uint8_t kind = FT_KIND_ACTION;
  int32_t main_text = 0;
  std::string main_sample;
  int32_t reminder_text = 0;
  std::string reminder_sample;
  int32_t aux_text = 0;
  std::string aux_sample;
  int32_t done_text = 0;
  std::string done_sample;
  int32_t reminder_interval = -1; // -1 never
  int32_t success_delay = 0;
  void (*step_cb)(int32_t phase) = nullptr;               // 0 start, 1 end
  int32_t (*event_cb)(const FTEvent* event) = nullptr;    // replaces the standard matching
  int32_t (*action_filter)(const FTEvent* event) = nullptr; // null: everything allowed
  uint8_t expected_event = 0;
  int32_t duration = 0;
  uint8_t next_state = FT_SUCCESS;
  int32_t partial_event = 0;
  std::vector<FTScriptEntry> script;
  void (*script_cb)(int32_t entry) = nullptr; // after each entry, and with the count at the end
  std::vector<FTAnim> anims;
  int32_t (*anim_selector)(int32_t phase) = nullptr;
  uint32_t window_mask = 0;
  uint16_t contact_mask = 0;
  FTStep* next = nullptr;
};

// The steps of a tutorial in list order; they own each other through the list.
struct FTStepList {
  std::vector<std::unique_ptr<FTStep>> steps;
  // Appends a step (linked behind the last one) and answers it.
  FTStep* add(int32_t chapter, const char* tag, uint8_t kind);
};

// A chapter builder appends its steps; 0, or -1 when it fails.
using FTBuilder = int32_t (*)(FTStepList* list);
// The builders in order; tests may replace them.
extern FTBuilder ft_Builders[FT_BUILDERS];
// The chapters chosen in the chapter choice (1 = chosen).
extern int32_t ft_ChapterFlags[FT_CHAPTERS];

struct FTState {
  uint8_t exec = FT_DISABLED;
  uint8_t goal = FT_DISABLED;
  uint32_t reminder_ref = 0;
  uint32_t state_clock = 0;
  int32_t event_count = 0;
  FTStep* step = nullptr;
  HE* action = nullptr;
  bool reminder_shown = false;
  bool done_shown = false;
  bool aux_shown = false;
  int32_t scratch = 0;      // for the step callbacks
  uint8_t script_phase = 0; // 0 none, 1 armed, 2 running, 3 ended
  int32_t script_index = 0;
  int32_t script_position = -1; // of the open script form, -1 none
  const void* script_data = nullptr;
  int32_t anim_index = 0;
  uint8_t anim_state = FT_NO_BEZIER_ANIM;
  uint32_t anim_clock = 0;
  bool pointer = false;
  int32_t pointer_depth = 0;
  bool running = false;
  bool update_on = false;
  FTStepList list;
};
extern FTState ft_State;

// What the framework shows and hears: the game's forms, speech and camera. The defaults
// drive the shell; tests put a recorder in.
struct FTView {
  int32_t (*open_main)(HE* action);     // 0, or -1 when the form did not open
  void (*close_main)(HE* action);
  bool (*has_window)(HE* action);       // the action has its event-bar message
  bool (*window_open)(HE* action);      // and it is the open one
  void (*select)(HE* action, bool open);
  bool (*ok_pressed)();                 // the main window's OK, or Return with nothing clicked
  void (*show_text)(int32_t line1, int32_t line2);
  void (*speak)(const char* sample);
  void (*stop_speech)();
  void (*forms)(bool open);             // the reminder and aux forms at start and stop
  void (*reminder)(int32_t text);       // 0 hides
  void (*aux)(int32_t text);            // 0 hides
  void (*script_form)(int32_t position, int32_t text); // position -1 closes
  void (*next_enabled)(bool enabled);
  bool (*next_clicked)();
  void (*progress)(int32_t value);      // -1 closes
  int32_t (*screen_depth)();
  void (*pointer)(bool shown, float x, float y, bool visible); // shown false deletes
  bool (*camera_busy)();                // a camera flight or a quick jump is pending
  void (*restore_camera)();
  void (*close_top_screens)();
  void (*status_line)(int32_t text);    // 0 empties
  void (*unload_banks)();
  void (*log)(const char* line);
};
extern FTView ft_View;
void ft_DefaultView();

void FTReportEvent(int32_t event, const void* data, int32_t phase, int32_t value);
int32_t FTIsActionAllowed(int32_t event, const void* data, int32_t phase, int32_t value);
int32_t FTIsWindowAllowed(int32_t bit);
int32_t FTIsContactAllowed(int32_t bit);
int32_t FTIsInputFree();
int32_t FTInScriptPhase();
int32_t FTIsOff();
int32_t FTUpdate();
int32_t FTSetEventHE(HE* action);
void FTClearEventHE();
int32_t FTOpenMainWindow();
void FTCloseMainWindow();
void FTUpdateOn();
void FTUpdateOff();
int32_t FTStart();
void FTStop();

// The names the state dump writes.
const char* ft_StateName(uint8_t state);
const char* ft_AnimStateName(uint8_t state);
// The point of a pointer path at t (0 to 1).
void ft_Bezier(const FTAnim& a, float t, float* x, float* y);
// Unloads the tutorial's sample banks that are loaded.
void ft_UnloadBanks();
// What a step's event callback does on a change: execution and goal state set, the state
// clock restarted.
void ft_SetGoal(uint8_t state);
// Points the game's hooks and the round loop's tutorial calls at the framework.
void ft_InstallHooks();
