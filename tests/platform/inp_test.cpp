// Input over the fake device: scripted data, time stepped through tb_Calls, frames checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/input.h"
#include "host/window.h"
#include "platform/inp.h"
#include "platform/tb.h"

namespace {

// Code of one script step, decoded by the switch in ScriptedDevice. BTN, MOVE, WHEEL, KEY and
// FLOOD only inject device data, so a script follows mouse data with READ to get it into
// inp_Current and with UPD to bring it into inp_Frame.
enum Op : char {
  T = 't',      // tb_Calls = a
  BTN = 'b',    // button a (0 left, 1 right, 2 middle) down b
  MOVE = 'm',   // mouse moves a, b
  WHEEL = 'w',  // wheel delta a
  KEY = 'k',    // key a down b
  READ = 'r',   // inp_ReadMouse
  UPD = 'u',    // inp_Update
  SWAP = 's',   // inp_Swapped = a
  FREE = 'f',   // inp_CursorFree = a
  SYS = 'c',    // the system cursor moves to a, b
  TAKEN = 'g',  // inp_ClickTaken = a
  DIS = 'd',    // inp_Disabled = a
  LIMIT = 'l',  // inp_LimitMouse(a)
  SPEED = 'v',  // inp_SetMouseSpeed(a)
  MASK = 'x',   // inp_ClearButtonsMask(a)
  FLOOD = 'q',  // a right-button changes, down first
  CHAR = 'h',   // inp_ScanToChar(b & 1, b & 2, b & 4, a) == c
  LAYOUT = 'y', // reopen with layout a
  EXPECT = 'e', // field a of the frame (or c == 1: of inp_Current) is b
};

// Fields up to WTOTAL are read from the inp_State that the step picks. Those from LASTKEY on come
// from globals or the host cursor, so the c of an EXPECT step makes no difference to them.
enum Field : int {
  LREL, LHELD, LDRAG, LPRESS, LDBL, RREL, RHELD, RDRAG, RPRESS, WDOWN, WUP, CX, CY, DX, DWHEEL,
  WTOTAL, LASTKEY, SYSX, SYSY, CLICKTAKEN, QUEUED, MINX, MAXX, MINY, MAXY,
};

// The numbers default to 0, which lets a script write {UPD} or {BTN, 0, 0} and leave the rest out.
struct Step {
  Op op;
  int32_t a = 0, b = 0, c = 0;
};

struct Case {
  const char* name;
  uint32_t flags;
  std::vector<Step> steps;
};

int32_t field(Field f, const inp_State& s, host_Window* w) {
  int32_t x, y;
  switch (f) {
  case LREL: return s.left_released;
  case LHELD: return s.left_held;
  case LDRAG: return s.left_drag;
  case LPRESS: return s.left_pressed;
  case LDBL: return s.left_dblclick;
  case RREL: return s.right_released;
  case RHELD: return s.right_held;
  case RDRAG: return s.right_drag;
  case RPRESS: return s.right_pressed;
  case WDOWN: return s.wheel_down;
  case WUP: return s.wheel_up;
  case CX: return s.x;
  case CY: return s.y;
  case DX: return s.dx;
  case DWHEEL: return s.dwheel;
  case WTOTAL: return s.wheel;
  case LASTKEY: return inp_LastKey;
  case SYSX: host_InputGetCursorPos(w, &x, &y); return x;
  case SYSY: host_InputGetCursorPos(w, &x, &y); return y;
  case CLICKTAKEN: return inp_ClickTaken;
  // Queued changes are counted by their flag over the whole of inp_Queue, so the count does not
  // depend on where the queue currently starts.
  case QUEUED: {
    int n = 0;
    for (const inp_State& q : inp_Queue) n += q.queued ? 1 : 0;
    return n;
  }
  case MINX: return inp_MinX;
  case MAXX: return inp_MaxX;
  case MINY: return inp_MinY;
  case MAXY: return inp_MaxY;
  }
  return 0;
}

// A current of 1 checks inp_Current, the state after the latest read, while inp_Frame still shows
// the last update.
Step E(Field f, int32_t v, int32_t current = 0) { return {EXPECT, f, v, current}; }
Step Tk(int32_t c) { return {T, c}; }
Step Key(int32_t scan, int32_t down) { return {KEY, scan, down}; }

// Key repeat: down at 100, a read at every event up to 130.
Case repeat_case() {
  Case c{"key repeat at 15 then every 6", 1, {Tk(100), Key(30, 1), {UPD}, E(LASTKEY, 30)}};
  for (int t = 101; t <= 130; t++) {
    c.steps.push_back(Tk(t));
    c.steps.push_back({UPD});
    // The first repeat comes 15 after the press, at 100 + 15 = 115, then every 6: 121 and 127. The
    // next would be 133, past the end of the loop. In the updates between them inp_LastKey must be
    // back at 0, so one hit is seen by one update.
    bool repeat = t == 115 || t == 121 || t == 127;
    c.steps.push_back(E(LASTKEY, repeat ? 30 : 0));
  }
  // 200 is far beyond the next repeat time, so a key still taken as held would be reported here;
  // the release has to stop it.
  c.steps.push_back(Key(30, 0));
  c.steps.push_back(Tk(200));
  c.steps.push_back({UPD});
  c.steps.push_back(E(LASTKEY, 0));
  return c;
}

// Builds the scripts. An update hands out one queued change, so a press and its release read
// together still show in two frames: after two clicks read at once QUEUED is 4, and four updates
// give LPRESS, LREL, LPRESS and LDBL. The second release comes out as a double click in place of
// LREL.
std::vector<Case> cases() {
  // Several scripts sit right on a limit. For a button pressed at 100, a read at 115 leaves LDRAG
  // at 0 and one at 116 sets it. A move of 3 does not start a drag, and one more step does, with x
  // at 204. A press 5 after the first release leads to a double click, one 40 after it to a new
  // single click. A release that ends a drag gives no LREL.
  std::vector<Case> all = {
      {"click then double click", 1,
       {Tk(100), {BTN, 0, 1}, {READ}, Tk(105), {BTN, 0, 0}, {READ},
        {UPD}, E(LPRESS, 1), E(LHELD, 1),
        {UPD}, E(LREL, 1), E(LHELD, 0), E(LDBL, 0),
        {UPD}, E(LREL, 0),
        Tk(110), {BTN, 0, 1}, {READ}, Tk(115), {BTN, 0, 0}, {READ},
        {UPD}, E(LPRESS, 1), {UPD}, E(LDBL, 1), E(LREL, 0), {UPD}, E(LDBL, 0)}},
      {"clicks 40 apart are two clicks", 1,
       {Tk(100), {BTN, 0, 1}, {READ}, Tk(105), {BTN, 0, 0}, {READ}, {UPD}, {UPD}, E(LREL, 1),
        Tk(145), {BTN, 0, 1}, {READ}, Tk(150), {BTN, 0, 0}, {READ}, {UPD}, {UPD}, E(LREL, 1), E(LDBL, 0)}},
      {"drag by time suppresses the click", 1,
       {Tk(100), {BTN, 0, 1}, {READ}, Tk(115), {READ}, E(LDRAG, 0, 1), Tk(116), {READ},
        {UPD}, E(LPRESS, 1), {UPD}, E(LDRAG, 1), E(LHELD, 1),
        Tk(120), {BTN, 0, 0}, {READ}, {UPD}, E(LREL, 0), E(LDRAG, 0), E(LHELD, 0),
        Tk(125), {BTN, 0, 1}, {BTN, 0, 0}, {READ}, {UPD}, {UPD}, E(LREL, 1), E(LDBL, 0)}},
      {"drag by distance suppresses the click", 1,
       {Tk(100), {BTN, 0, 1}, {READ}, {MOVE, 3, 0}, {READ}, E(LDRAG, 0, 1), {MOVE, 1, 0}, {READ},
        E(LDRAG, 1, 1), E(CX, 204, 1), {BTN, 0, 0}, {READ},
        {UPD}, {UPD}, E(LDRAG, 1), {UPD}, E(LREL, 0), E(LDRAG, 0)}},
      {"two clicks between frames reach two frames", 1,
       {Tk(100), {BTN, 0, 1}, {BTN, 0, 0}, {BTN, 0, 1}, {BTN, 0, 0}, {READ}, E(QUEUED, 4),
        {UPD}, E(LPRESS, 1), {UPD}, E(LREL, 1), {UPD}, E(LPRESS, 1), E(LREL, 0),
        {UPD}, E(LDBL, 1), {UPD}, E(LDBL, 0), E(LREL, 0)}},
      {"a click taken after its release was read leaves the next click whole", 1,
       {Tk(100), {BTN, 0, 1}, {BTN, 0, 0}, {READ}, {UPD}, E(LPRESS, 1), {TAKEN, 1},
        {UPD}, E(LREL, 0), E(CLICKTAKEN, 0),
        Tk(110), {BTN, 0, 1}, {BTN, 0, 0}, {READ}, {UPD}, E(LPRESS, 1), {UPD}, E(LREL, 1), E(LDBL, 0)}},
      {"right drag", 1,
       {Tk(100), {BTN, 1, 1}, {READ}, Tk(120), {READ}, {UPD}, {UPD}, E(RDRAG, 1),
        {BTN, 1, 0}, {READ}, {UPD}, E(RREL, 0), E(RDRAG, 0), E(RHELD, 0)}},
      {"the followed cursor and the held one", INP_FLAG_BACKGROUND | INP_FLAG_SYSCURSOR,
       {{SYS, 300, 250}, {READ}, {UPD}, E(CX, 300), E(CY, 250),
        {FREE, 0}, {MOVE, 5, 0}, {SYS, 305, 250}, {READ},
        E(SYSX, 300), E(SYSY, 250), E(DX, 5, 1), {UPD}, E(CX, 300),
        {MOVE, -2, 0}, {SYS, 298, 250}, {READ}, E(SYSX, 300), E(DX, -2, 1)}},
      {"wheel notches last one frame", 1,
       {{WHEEL, 1}, {READ}, {UPD}, E(WUP, 1), E(DWHEEL, 1), E(WTOTAL, 1), {UPD}, E(WUP, 0), E(DWHEEL, 0),
        {SPEED, 80}, {WHEEL, -1}, {READ}, {UPD}, E(WDOWN, 1), E(DWHEEL, -1), E(WTOTAL, 0),
        {WHEEL, 1}, {READ}, {UPD}, E(DWHEEL, 1)}},
      {"a notch at the default speed still moves one step", 1,
       {{SPEED, -64}, {WHEEL, 1}, {READ}, {UPD}, E(WUP, 1), E(DWHEEL, 1), E(WTOTAL, 1),
        {WHEEL, -1}, {READ}, {UPD}, E(WDOWN, 1), E(WUP, 0), E(DWHEEL, -1), E(WTOTAL, 0),
        {WHEEL, 3}, {READ}, {UPD}, E(DWHEEL, 2), E(WTOTAL, 2),
        {WHEEL, -3}, {READ}, {UPD}, E(WDOWN, 1), E(DWHEEL, -2), E(WTOTAL, 0)}},
      repeat_case(),
      {"characters", 1,
       {{CHAR, 74, 0, '-'}, {CHAR, 74, 1, '-'}, {CHAR, 71, 1, '7'}, {CHAR, 0x3B, 0, 0},
        {CHAR, 0x10, 4, '@'}, {CHAR, 0x10, 6, 0}, {CHAR, 0x0C, 0, 0xDF}, {CHAR, 0x28, 1, 0xC4},
        {CHAR, 0x15, 0, 'z'}, {CHAR, 0x1E, 1, 'A'}, {CHAR, 0x39, 0, ' '},
        {LAYOUT, HOST_LAYOUT_US}, {CHAR, 0x15, 0, 'y'}, {CHAR, 0x03, 1, '@'}, {CHAR, 0x10, 4, 0},
        {CHAR, 74, 2, '-'}}},
      {"limits open and come back", 1,
       {{MOVE, 1000, -250}, {READ}, E(CX, 790, 1), E(CY, 0, 1),
        {LIMIT, 0}, E(MINX, -32000), E(MAXX, 32000), E(MINY, -32000), E(MAXY, 32000),
        {MOVE, 1000, 0}, {READ}, E(CX, 1790, 1),
        {LIMIT, 1}, E(MINX, 0), E(MAXX, 790), E(MINY, 0), E(MAXY, 599)}},
      {"swapped buttons", 1,
       {{SWAP, 1}, Tk(100), {BTN, 0, 1}, {READ}, {UPD}, E(RPRESS, 1), E(LPRESS, 0), E(LHELD, 1),
        {MASK, 1}, E(RPRESS, 0), E(LHELD, 1),
        Tk(105), {BTN, 0, 0}, {READ}, {UPD}, E(RREL, 1), E(LREL, 0), E(LHELD, 0),
        Tk(110), {BTN, 0, 1}, {READ}, Tk(130), {READ}, E(LDRAG, 1, 1), {BTN, 0, 0}, {READ}, E(LDRAG, 0, 1),
        Tk(200), {BTN, 0, 1}, {READ}, Tk(202), {READ}, E(LDRAG, 0, 1), {BTN, 0, 0}, {READ},
        Tk(300), {BTN, 1, 1}, {READ}, Tk(320), {READ}, E(RDRAG, 1, 1), {BTN, 1, 0}, {READ}, E(RDRAG, 0, 1)}},
      {"a full change queue keeps the newest last", 1,
       {{FLOOD, 40}, {READ}, E(QUEUED, 31), {UPD}, E(RHELD, 1), E(QUEUED, 30),
        {BTN, 1, 1}, {READ}, E(QUEUED, 31)}},
      {"a taken click and disabled input", 1,
       {Tk(100), {BTN, 0, 1}, {READ}, {UPD}, E(LPRESS, 1), {TAKEN, 1},
        Tk(105), {BTN, 0, 0}, {READ}, {UPD}, E(LREL, 0), E(LHELD, 0), E(CLICKTAKEN, 0),
        {DIS, 1}, Tk(200), {BTN, 0, 1}, Key(30, 1), {READ}, {UPD}, E(LPRESS, 0), E(LHELD, 0),
        E(LASTKEY, 0), {DIS, 0}}},
  };
  // The queue case: the newest change (the press) comes out after the 30 older ones.
  Case& flood = all[all.size() - 2];
  // flood is found by position, as the last case but one, so the end of the list must keep its
  // order. Its script has already used one of the 31 changes kept from the flood; these 30 updates
  // use the rest.
  for (int i = 0; i < 30; i++) flood.steps.push_back({UPD});
  // The flood runs from a press at 0 to a release at 39. Had the queue just kept the first 31, the
  // last of them would be change 30, a press; the release seen here shows that the newest change
  // took the last place.
  flood.steps.push_back(E(RREL, 1));
  flood.steps.push_back({UPD});
  flood.steps.push_back(E(RPRESS, 1));
  flood.steps.push_back(E(RHELD, 1));
  flood.steps.push_back(E(QUEUED, 0));
  return all;
}

class InpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The clock, the fake device and the input module keep global state that outlives a test, so
    // they are reset before the window is opened.
    tb_Calls = 0;
    host_InputReset();
    inp_Reset();
    window_ = host_WindowOpen("input test", 800, 600, HOST_WINDOW_HEADLESS);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The tests close inp themselves at their end, so on a full run this is a second close; after
    // an ASSERT that returned early it is the first.
    inp_Close();
    host_WindowClose(window_);
  }
  host_Window* window_ = nullptr;
};

// Runs the scripts one after another in the same window. An EXPECT that fails lets the script go
// on, while a failed inp_Open ends the whole test, as later steps would have no open devices to
// act on.
TEST_F(InpTest, ScriptedDevice) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Scripts leave settings behind, such as inp_Swapped at 1 or the US layout, so each one begins
    // with the resets.
    tb_Calls = 0;
    host_InputReset();
    inp_Reset();
    ASSERT_EQ(inp_Open(window_, nullptr, c.flags), 1);
    int index = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(index++);
      switch (s.op) {
      case T: tb_Calls = static_cast<uint32_t>(s.a); break;
      case BTN: host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0 + s.a, s.b ? HOST_INPUT_DOWN : 0); break;
      case MOVE:
        if (s.a) host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_X, s.a);
        if (s.b) host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_Y, s.b);
        break;
      case WHEEL: host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_WHEEL, s.a * HOST_INPUT_WHEEL_NOTCH); break;
      case KEY: host_InputInject(HOST_INPUT_KEYBOARD, s.a, s.b ? HOST_INPUT_DOWN : 0); break;
      case READ: inp_ReadMouse(); break;
      case UPD: inp_Update(); break;
      case SWAP: inp_Swapped = s.a; break;
      case FREE: inp_CursorFree = s.a; break;
      case SYS: host_InputSetCursorPos(window_, s.a, s.b); break;
      case TAKEN: inp_ClickTaken = s.a; break;
      case DIS: inp_Disabled = s.a; break;
      case LIMIT: inp_LimitMouse(s.a); break;
      case SPEED: inp_SetMouseSpeed(s.a); break;
      case MASK: inp_ClearButtonsMask(s.a); break;
      case FLOOD:
        // Even numbers press and odd ones release, so a flood of 40 ends with the button up.
        for (int i = 0; i < s.a; i++) host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, (i & 1) ? 0 : HOST_INPUT_DOWN);
        break;
      // b packs three flags: 6 gives 0, 2 and 4 as the first three arguments. The masked bits are
      // handed on as they are, not turned into 1.
      case CHAR: EXPECT_EQ(inp_ScanToChar(s.b & 1, s.b & 2, s.b & 4, s.a), s.c); break;
      case LAYOUT:
        inp_Close();
        host_InputSetLayout(static_cast<host_KeyLayout>(s.a));
        ASSERT_EQ(inp_Open(window_, nullptr, c.flags), 1);
        break;
      case EXPECT:
        EXPECT_EQ(field(static_cast<Field>(s.a), s.c ? inp_Current : inp_Frame, window_), s.b)
            << "field " << s.a;
        break;
      }
    }
    inp_Close();
  }
}

// Follows the loss and return of the window's focus, then checks scan codes and the quit request.
// An injected activation is pumped before the state is asked for.
TEST_F(InpTest, DevicesFollowActivationAndScanCodes) {
  // Exclusive foreground: the focus loss takes the mouse away until it is acquired again.
  ASSERT_EQ(inp_Open(window_, nullptr, 1), 1);
  host_WindowInjectActivate(window_, 0);
  EXPECT_EQ(host_WindowPump(window_), 1);
  EXPECT_EQ(host_WindowIsActive(window_), 0);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  inp_ReadMouse();
  EXPECT_EQ(inp_Current.left_held, 0);
  EXPECT_EQ(inp_AcquireMouse(1), 0); // still inactive
  host_WindowInjectActivate(window_, 1);
  host_WindowPump(window_);
  EXPECT_EQ(inp_AcquireMouse(1), 1);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  inp_ReadMouse();
  EXPECT_EQ(inp_Current.left_held, 1);
  // The keyboard is background: it keeps its data.
  host_InputInject(HOST_INPUT_KEYBOARD, 0xC8, HOST_INPUT_DOWN);
  inp_Update();
  EXPECT_EQ(inp_LastKey, 0xC8);
  EXPECT_EQ(inp_KeyDown[0xC8], 1);
  inp_Close();
  // With the devices closed, acquiring must fail even though the window is active.
  EXPECT_EQ(inp_AcquireMouse(1), 0);
  EXPECT_EQ(inp_AcquireKeyboard(0), 0);
  // SDL scancodes are USB usage ids: 82 cursor up, 4 A, 100 the key beside left shift.
  EXPECT_EQ(host_InputScanCode(82), 0xC8);
  EXPECT_EQ(host_InputScanCode(4), 0x1E);
  EXPECT_EQ(host_InputScanCode(100), 0x56);
  EXPECT_EQ(host_InputScanCode(0), 0);
  host_WindowInjectQuit(window_);
  EXPECT_EQ(host_WindowPump(window_), 0);
  EXPECT_EQ(host_WindowQuitRequested(window_), 1);
}

TEST(InpWindow, SdlDummyWindow) {
  // SDL reads the variable when its video part starts, so it has to be set before host_WindowOpen.
  // The 1 replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  host_InputReset();
  inp_Reset();
  // The title holds a single byte above 127, and reading it back must return that same byte,
  // although SDL itself takes titles as UTF-8.
  host_Window* w = host_WindowOpen("Vobra \xe4", 640, 480, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(host_WindowOpen("second", 640, 480, 0), nullptr);
  EXPECT_EQ(host_WindowMain(), w);
  EXPECT_EQ(host_WindowIsHeadless(w), 0);
  // The dummy driver's keymap is the US one: the key of scan code 21 types 'y'.
  EXPECT_EQ(host_InputLayout(), HOST_LAYOUT_US);
  // Scan code 21 is 0x15, which the characters script expects as 'z' before it switches to the US
  // layout and as 'y' after.
  EXPECT_EQ(host_InputKeyForChar('y'), 21);
  EXPECT_EQ(host_InputKeyForChar('z'), 44);
  char title[64];
  host_GetWindowTitle(w, title, sizeof title);
  EXPECT_STREQ(title, "Vobra \xe4");
  host_WindowSetTitle(w, "Stadt \xfc");
  host_GetWindowTitle(w, title, sizeof title);
  EXPECT_STREQ(title, "Stadt \xfc");
  EXPECT_EQ(host_WindowSetSize(w, 800, 600), 1);
  int32_t width, height;
  host_WindowGetSize(w, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(host_WindowPump(w), 1);
  ASSERT_EQ(inp_Open(w, nullptr, INP_FLAG_BACKGROUND | INP_FLAG_SYSCURSOR), 1);
  inp_SetCursorPos(100, 120);
  host_WindowPump(w);
  inp_ReadMouse();
  inp_Update();
  EXPECT_EQ(inp_Frame.x, 100);
  EXPECT_EQ(inp_Frame.y, 120);
  inp_Close();
  host_WindowRequestQuit(w);
  EXPECT_EQ(host_WindowPump(w), 0);
  host_WindowClose(w);
  EXPECT_EQ(host_WindowMain(), nullptr);
  host_GetWindowTitle(nullptr, title, sizeof title);
  EXPECT_STREQ(title, "");
}

} // namespace
