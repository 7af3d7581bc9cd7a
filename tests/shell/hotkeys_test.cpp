// The building hotkeys, the game keys, the chat and the advance-time clock: the save section
// and its damaged forms, the defaults of a new game on the demo town, the validation after a
// building changes hands, Shift+F4 in a room and F4 back, the F-keys while a jump is pending,
// the numpad speed, the clock step at the advance-time speed, the quick chat's time and the
// console's send without recipients.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actions/he.h"
#include "display/d2_archive.h"
#include "display/io_layout.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_location.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "shell/game_run.h"
#include "shell/hotkeys.h"
#include "shell/ingame/sv_status.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "shell/sv_chat.h"
#include "shell/sv_ops.h"
#include "tests/shell/drawn_game.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/gfx.h"

namespace {

using roundt::RoundGame;

// Building prototype that SetUp gives the local player. It must be one for which gm_GetWerkstatt
// finds a room, since SetUp asserts that room and the F4 tests store it.
constexpr int kWorkshop = 41;

// ---- the save section ----

std::vector<uint8_t> saved() {
  // The 4096 bytes are only room to write in: a count and 11 records take 4 + 11 * 9 = 103. The
  // result of vfs_fclose is taken as the length written, and zero or a negative value leaves an
  // empty vector, which the size check then refuses.
  std::vector<uint8_t> buf(4096);
  tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wn");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(main_SaveHotkeys(f), 1);
  const int32_t n = vfs_fclose(f);
  buf.resize(size_t(n > 0 ? n : 0));
  return buf;
}

// Takes the bytes by value, so the memory file works on a copy and one vector can be loaded again.
// A result of -1 means that the memory file did not open, apart from the loader's own 0 and 1.
int load(std::vector<uint8_t> bytes) {
  tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rn");
  if (!f) return -1;
  const int r = main_LoadHotkeys(f);
  vfs_fclose(f);
  return r;
}

// True when each slot is empty and still has its own key: slots 0 to 9 carry scan codes 0x3B to
// 0x44 (F1 to F10), slot 10 carries 0x57 (F11).
bool reset_table() {
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) {
    const main_Hotkey& k = main_Hotkeys[i];
    if (k.geb_id != -1 || k.room_id != -1 || k.scan != (i < 10 ? 0x3B + i : 0x57)) return false;
  }
  return true;
}

// Writes the value with its low byte first, as the save section holds it. The cast to unsigned
// makes -1 come out as four 0xFF bytes. The four bytes from the given position must already exist.
void put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// The step at SV_ADVANCE_SPEED is 518 seconds, well above the 150 at speed 160, so the numpad's
// upper limit must not be applied here. The ends are still bounded: -5 gives the step of 0, and
// INT32_MAX gives no more than the advance-time speed does.
TEST(Hotkeys, TheClockStepTakesTheAdvanceTimeSpeedUnclamped) {
  // No fixture puts this global setting back, so the test does it itself. The loop uses EXPECT
  // rather than ASSERT, so a wrong case cannot leave the test before the restore.
  const int32_t before = ls_Settings.speed;
  struct Case {
    int32_t speed, seconds;
  } cases[] = {{0, 50}, {160, 150}, {SV_ADVANCE_SPEED, 518}, {-5, 50}, {INT32_MAX, 518}};
  for (const Case& c : cases) {
    ls_Settings.speed = c.speed;
    EXPECT_EQ(ls_ClockStep(), c.seconds) << c.speed;
  }
  ls_Settings.speed = before;
}

// The line is a dollar sign, one arms digit, "FF ", the text and "$A". Colour 1344 gives the digit
// 2, and a colour outside the dynasties gives 0. The array has one byte beyond SV_CHAT_LINE for
// the terminator, so the 200 letters are cut until text and codes together fill exactly
// SV_CHAT_LINE characters.
TEST(Chat, TheLineCarriesTheArmsDigitAndFitsTheCommand) {
  char line[SV_CHAT_LINE + 1];
  sv_BuildChatLine(line, sizeof line, 1344, "hello");
  EXPECT_STREQ(line, "$2FF hello$A");
  sv_BuildChatLine(line, sizeof line, 99999, "x"); // no dynasty's arms
  EXPECT_STREQ(line, "$0FF x$A");
  const std::string long_text(200, 'a');
  sv_BuildChatLine(line, sizeof line, GM_FARBE_BASIS, long_text.c_str());
  EXPECT_EQ(std::strlen(line), size_t(SV_CHAT_LINE));
  EXPECT_EQ(std::string(line).substr(SV_CHAT_LINE - 2), "$A") << "the end code survives the cut";
}

// The buffer's colour and end codes stay codes; what was typed, or what a peer put between
// them, shows as it stands.
TEST(Chat, TheShownLinesKeepTheirCodesAndTheTextLiteral) {
  // In the expected lines these characters take the place of a dollar or percent sign that is mere
  // text. A plain $ remains only where it begins a code, and the %i of the third case must come
  // out as text, not as a format.
  const std::string dollar(1, IO_CHAR_DOLLAR), percent(1, IO_CHAR_PERCENT);
  struct Case {
    std::string buffer, shown;
  } cases[] = {
      {"", "$C"},
      {"$0FF hello$A$2FF you$A", "$C$0FF hello$A$2FF you$A"},
      {"$1FF pay %i $Aor$A", "$C$1FF pay " + percent + "i $Aor$A"},
      {"$1FF $C%s", "$C$1FF " + dollar + "C" + percent + "s"}, // a line cut before its end
      {"$CFF x$A", "$C" + dollar + "CFF x$A"},                   // no colour digit: text
  };
  char shown[SV_CHAT_SHOWN];
  for (const Case& c : cases) {
    sv_ChatDisplayText(c.buffer.c_str(), shown, int32_t(sizeof shown));
    EXPECT_EQ(std::string(shown), c.shown) << c.buffer;
  }
  // The worst case for the length: each dollar sign is text and turns into one character, so the
  // line does not grow in the exchange. Only the leading "$C" adds two, which SV_CHAT_SHOWN must
  // have room for.
  const std::string full(CM_CHAT_SIZE - 1, '$');
  sv_ChatDisplayText(full.c_str(), shown, int32_t(sizeof shown));
  EXPECT_EQ(std::strlen(shown), size_t(CM_CHAT_SIZE - 1 + 2)) << "a full buffer fits";
}

// ---- on the demo data set ----

class HotkeyGame : public RoundGame {
 protected:
  // Builds a small world on the loaded data: emptied tables, two characters, and one workshop
  // owned by the local player. The early return is needed because a fatal failure in the base
  // SetUp ends only that function, not this one.
  void SetUp() override {
    RoundGame::SetUp();
    if (HasFatalFailure()) return;
    main_InitGame();
    gm_ClearCharacters();
    gm_ClearGebaeude();
    gm_ClearObjekte();
    he_ResetTable();
    lc_ResetLocation();
    inp_Frame = {};
    main_InGame = 1;
    me = gm_CharacterAt(gm_CreateCharacter(6, -1, -1, 30, nullptr, 64, 0, 0));
    ASSERT_NE(me, nullptr);
    main_SetLocalPlayer(me->slot);
    // The second character is the rival who takes over the house in the F6 steps, and the one
    // other head for which the console shows a box.
    other = gm_CharacterAt(gm_CreateCharacter(7, -1, -1, 30, nullptr, 64, 0, 0));
    ASSERT_NE(other, nullptr);
    // Built before any building that a test adds. The default keys follow the table's order, so
    // this is what puts the workshop on F4 and a later building on F5.
    workshop = gm_CreateGebaeude(kWorkshop, me->slot);
    ASSERT_NE(workshop, nullptr);
    room = gm_GetWerkstatt(workshop);
    ASSERT_NE(room, nullptr);
    g_jumps.clear();
    // Jumps are recorded instead of carried out, so a test can count them and compare their
    // target. The list is static and outlives the fixture object, hence the clearing before each
    // test.
    saved_jump = gm_Hook.sv_QuickJump;
    gm_Hook.sv_QuickJump = [](gm_GebaeudeInst* geb, int32_t room_id, const char*) {
      g_jumps.push_back({geb ? geb->id : -1, room_id});
    };
    main_ResetHotkeys();
  }
  // Undoes the globals the tests write: the jump hook, the replaced operations, the current
  // building and room, the held keys and the game mode. The location pointers are cleared while
  // the game still stands, before main_ExitGame and the base class's own teardown.
  void TearDown() override {
    gm_Hook.sv_QuickJump = saved_jump;
    sv_ResetOps();
    lc_CurGebaeude = nullptr;
    lc_CurRaum = nullptr;
    inp_LastKey = 0;
    inp_KeyDown[MAIN_SCAN_SHIFT] = 0;
    main_GameMode = 0;
    main_InGame = 0;
    main_ExitGame();
    RoundGame::TearDown();
  }
  // Plays one key press straight into main_FunctionKeys, with no frame run. The Shift state must
  // be set before the call, and both are cleared after it so that the next call does not find the
  // key still held.
  static void press(uint8_t key, bool shift) {
    inp_KeyDown[MAIN_SCAN_SHIFT] = shift ? 1 : 0;
    inp_LastKey = key;
    main_FunctionKeys();
    inp_LastKey = 0;
    inp_KeyDown[MAIN_SCAN_SHIFT] = 0;
  }
  // One recorded call of the jump hook, with building -1 when the hook was given none. The
  // defaulted comparison lets a test check building and room in one step.
  struct Jump {
    int32_t geb, room;
    bool operator==(const Jump&) const = default;
  };
  // Static because the hook is a plain function pointer: the lambda behind it cannot capture the
  // fixture.
  static inline std::vector<Jump> g_jumps;
  void (*saved_jump)(gm_GebaeudeInst*, int32_t, const char*) = nullptr;
  gm_Character* me = nullptr;
  gm_Character* other = nullptr;
  gm_GebaeudeInst* workshop = nullptr;
  gm_ObjektInst* room = nullptr;
};

// A key's slot is its scan code less 0x3B, so F4 (0x3E) is slot 3 and F5 (0x3F) is slot 4.
constexpr uint8_t kF4 = 0x3E, kF5 = 0x3F;

TEST_F(HotkeyGame, TheSaveSectionKeepsItsLayoutAndRefusesDamage) {
  main_ResetHotkeys();
  main_Hotkeys[3] = {0x3E, 1234, 5678};
  main_Hotkeys[10] = {0x57, -7, -1};
  const std::vector<uint8_t> good = saved();
  // The layout is a four-byte count, then 9 bytes a slot: the scan code, the building id and the
  // room id. Slot 3 begins at 4 + 9 * 3 = 31, so its scan code is byte 31, its building starts at
  // 32 and its room at 36. Saved games depend on these positions.
  ASSERT_EQ(good.size(), size_t(MAIN_HOTKEY_SAVE_SIZE));
  EXPECT_EQ(good[0], 11);
  EXPECT_EQ(good[4 + 9 * 3], 0x3E);
  EXPECT_EQ(good[4 + 9 * 3 + 1], 1234 & 0xFF);
  EXPECT_EQ(good[4 + 9 * 3 + 5], 5678 & 0xFF);
  main_ResetHotkeys();
  ASSERT_EQ(load(good), 1);
  EXPECT_EQ(main_Hotkeys[3].geb_id, 1234);
  EXPECT_EQ(main_Hotkeys[3].room_id, 5678);
  EXPECT_EQ(main_Hotkeys[10].geb_id, -7);

  // Five bytes less take the last slot's room and the top byte of its building, so the damage
  // shows only at the very end of reading. The loader must then empty the slots it had already
  // filled as well.
  std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  std::vector<uint8_t> twelve = good, minus = good, fewer = good, head(good.begin(), good.begin() + 2);
  put32(twelve, 0, 12);
  // The vector grows to hold a twelfth record, so there are enough bytes and only the count itself
  // can be the ground for refusal.
  twelve.resize(4 + 12 * 9, 0);
  put32(minus, 0, -1);
  put32(fewer, 0, 4); // four slots, the rest stays empty
  struct Case {
    const char* what;
    const std::vector<uint8_t>& bytes;
    int result;
    bool reset;
  } cases[] = {
      {"a cut file", cut, 0, true},     {"a count of 12", twelve, 0, true}, {"a count of -1", minus, 0, true},
      {"a cut count", head, 0, true},   {"four slots", fewer, 1, false},
  };
  // "four slots" has to stay the last case, because the checks after the loop read the table it
  // leaves. It is not a reset table, as slot 3 holds building 1234. The seven records left behind
  // its count of 4 do not make the load fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_Hotkeys[5] = {0x40, 99, 98}; // whatever stood before goes
    EXPECT_EQ(load(c.bytes), c.result);
    EXPECT_EQ(reset_table(), c.reset);
  }
  EXPECT_EQ(main_Hotkeys[3].geb_id, 1234) << "the four slots read";
  EXPECT_EQ(main_Hotkeys[5].geb_id, -1);
  EXPECT_EQ(main_SaveHotkeys(nullptr), 0);
  EXPECT_EQ(main_LoadHotkeys(nullptr), 0);
}


TEST_F(HotkeyGame, ShiftF4InARoomStoresItAndF4JumpsBackUntilTheBuildingIsLost) {
  lc_CurGebaeude = workshop;
  lc_CurRaum = room;
  press(kF4, true);
  EXPECT_EQ(main_Hotkeys[3].geb_id, int32_t(workshop->id));
  EXPECT_EQ(main_Hotkeys[3].room_id, int32_t(room->id));
  EXPECT_NE(std::string(sv_StatusLine).find("F4 = "), std::string::npos) << sv_StatusLine;
  EXPECT_TRUE(g_jumps.empty()) << "Shift with the key stores, it does not jump";
  lc_CurGebaeude = nullptr; // outdoors
  lc_CurRaum = nullptr;
  press(kF4, false);
  ASSERT_EQ(g_jumps.size(), 1u);
  EXPECT_EQ(g_jumps[0], (Jump{int32_t(workshop->id), int32_t(room->id)}));
  // While a jump is under way the keys do nothing.
  sv_Op.sv_QuickJumpPending = [] { return true; };
  // F4 would record a second jump and Shift+F5 would fill slot 4, so the two checks below cover
  // both jumping and storing.
  press(kF4, false);
  press(kF5, true);
  EXPECT_EQ(g_jumps.size(), 1u);
  EXPECT_EQ(main_Hotkeys[4].geb_id, -1);
  // Removes the pending jump. With it in place the F6 presses below would be ignored, and the slot
  // would be neither stored nor emptied.
  sv_ResetOps();
  // A residence sold to a rival, who lets nobody in: its key does nothing and is emptied.
  gm_GebaeudeInst* house = gm_CreateGebaeude(4, me->slot);
  ASSERT_NE(house, nullptr);
  gm_ObjektInst* parlour = gm_GetDefaultRaum(house);
  ASSERT_NE(parlour, nullptr);
  lc_CurGebaeude = house;
  lc_CurRaum = parlour;
  constexpr uint8_t kF6 = 0x40;
  press(kF6, true);
  ASSERT_EQ(main_Hotkeys[5].geb_id, int32_t(house->id));
  lc_CurGebaeude = nullptr;
  lc_CurRaum = nullptr;
  // Owner and operator both change, as either could still give the player a right to the house.
  // The assertion on the lowest rights bit makes sure the player really is shut out before F6 is
  // pressed.
  house->besitzer = house->betreiber = other->slot;
  ASSERT_EQ(gm_GetGebRechte(me->slot, house, parlour, nullptr) & 1, 0);
  press(kF6, false);
  EXPECT_EQ(g_jumps.size(), 1u);
  EXPECT_EQ(main_Hotkeys[5].geb_id, -1);
  EXPECT_EQ(main_Hotkeys[5].room_id, -1);
  EXPECT_EQ(main_Hotkeys[3].geb_id, int32_t(workshop->id)) << "the workshop's key stays";
}

// SetUp leaves no current building, which counts as outdoors. The key then takes the building
// named by gm_SetMarktGebaeude, with room -1 for the building as a whole.
TEST_F(HotkeyGame, ShiftF5OutdoorsStoresTheMarketAndGoneRoomsEmptyTheirSlot) {
  gm_GebaeudeInst* market = gm_CreateGebaeude(70, GM_SLOT_NONE);
  ASSERT_NE(market, nullptr);
  gm_SetMarktGebaeude(market);
  press(kF5, true);
  EXPECT_EQ(main_Hotkeys[4].geb_id, int32_t(market->id));
  EXPECT_EQ(main_Hotkeys[4].room_id, -1);
  // A room that is gone, or that is another building's, empties the slot.
  main_Hotkeys[6] = {0x41, int32_t(workshop->id), 987654};
  main_Hotkeys[7] = {0x42, int32_t(market->id), int32_t(room->id)};
  // Here the building itself does not exist. Room -1 is no reason to empty a slot, as the market
  // stored above has it too.
  main_Hotkeys[8] = {0x43, 424242, -1};
  main_ValidateHotkeys();
  for (int slot : {6, 7, 8}) EXPECT_EQ(main_Hotkeys[slot].geb_id, -1) << slot;
}

TEST_F(HotkeyGame, TheNumpadStepsTheSpeedByFortyUpTo160) {
  // The bit MAIN_MODE_DECIDES marks the machine that may set the speed; the network mode further
  // down lacks it.
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  ls_Settings.speed = 0;
  // Five presses for four steps: the last one must stay at 160, and likewise the last press
  // downwards must stay at 0.
  const int32_t want[] = {40, 80, 120, 160, 160};
  for (int32_t w : want) {
    inp_LastKey = MAIN_SCAN_PLUS;
    main_GameKeys();
    EXPECT_EQ(ls_Settings.speed, w);
  }
  // At the top speed this is 160 * 0.00625 + 0.25 = 1.25, so the figures' speed has to follow the
  // setting when a key changes it.
  EXPECT_FLOAT_EQ(ls_FigureSpeed, 160 * 0.00625f + 0.25f);
  for (int32_t w : {120, 80, 40, 0, 0}) {
    inp_LastKey = MAIN_SCAN_MINUS;
    main_GameKeys();
    EXPECT_EQ(ls_Settings.speed, w);
  }
  // Another machine of a network game only says who sets it.
  main_GameMode = MAIN_MODE_NETWORK;
  // The line is emptied first, so any text found afterwards comes from this key press. The speed
  // stands at 0 from the loop above, and a plus that took effect would make it 40.
  sv_SetStatusLine("");
  inp_LastKey = MAIN_SCAN_PLUS;
  main_GameKeys();
  EXPECT_EQ(ls_Settings.speed, 0);
  EXPECT_STRNE(sv_StatusLine, "");
  inp_LastKey = 0;
}

TEST_F(HotkeyGame, TheQuickChatShowsForEightSecondsAndNeverOverTheConsole) {
  std::snprintf(cm_ChatBuffer, sizeof cm_ChatBuffer, "%s", "$1FF hello$A");
  const uint32_t now = tb_Ticks.load();
  cm_ChatTime = now;
  sv_QuickChat();
  const int32_t form = sv_QuickChatForm();
  ASSERT_GT(form, 0);
  // The limit is inclusive: at exactly SV_QUICK_CHAT_TICKS after the message the same form is
  // still open, and one tick later it is closed and the handle is -1.
  tb_Ticks.store(now + SV_QUICK_CHAT_TICKS);
  sv_QuickChat();
  EXPECT_EQ(sv_QuickChatForm(), form) << "still within its time";
  tb_Ticks.store(now + SV_QUICK_CHAT_TICKS + 1);
  sv_QuickChat();
  EXPECT_EQ(sv_QuickChatForm(), -1);
  // The console on top hides it whatever the time.
  cm_ChatTime = tb_Ticks.load();
  // Puts a bare entry with the console's identity on the screen stack without running the console.
  // The message time was just renewed, so only this entry can keep the quick chat away. The entry
  // is taken off by hand below, or later code would find a screen that was never opened.
  ++sv_MasterTop;
  sv_MasterStack[sv_MasterTop].identity = sv_ScreenIdOf(sv_ChatConsole);
  sv_QuickChat();
  EXPECT_EQ(sv_QuickChatForm(), -1);
  sv_MasterStack[sv_MasterTop].identity = 0;
  --sv_MasterTop;
  // With the console gone and the text still in the buffer, a time of 0 alone must mean that there
  // is nothing to show.
  cm_ChatTime = 0;
  sv_QuickChat();
  EXPECT_EQ(sv_QuickChatForm(), -1);
}

TEST_F(HotkeyGame, TheConsoleSendsWithNoBoxTickedAndCloses) {
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  std::memset(cm_ChatBuffer, 0, sizeof cm_ChatBuffer);
  // Static because the observer is a plain function without captures, and set to 0 separately
  // because a static keeps its value when the test is repeated in one run.
  static int32_t frames;
  frames = 0;
  roundt::g_observer = [] {
    if (++frames == 3) {
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
    }
    if (frames > 200) sv_CloseTopScreens(1); // a console that never sends fails below
  };
  sv_ChatConsole();
  EXPECT_LT(frames, 200) << "the console closed after the send";
  // The console only sends the line; it reaches cm_ChatBuffer through the main loop's later
  // rounds. The loop stops at the first character and gives up after 100 rounds, so a lost line
  // fails the comparison instead of hanging.
  for (int32_t i = 0; i < 100 && !cm_ChatBuffer[0]; ++i) MASTER(0, SV_WORD_PANEL);
  char want[SV_CHAT_LINE + 1];
  sv_BuildChatLine(want, sizeof want, gm_CurrentPlayer->farbe, "");
  EXPECT_STREQ(cm_ChatBuffer, want) << "the sender's own line, nothing typed";
  roundt::g_observer = nullptr;
}

namespace console_box {
// What the observer saw, kept outside it because it cannot capture. Each test resets it first; a
// count still at -1 means the observer never got as far as looking for the boxes.
struct Seen {
  int32_t frames = 0, box = -1, count = -1, entry = -1, hidden = -1;
  int16_t x = 0, y = 0, w = 0, h = 0;
  std::vector<uint16_t> shown, without;
};
Seen seen;

// The work surface's pixels where the box stands.
void grab(std::vector<uint16_t>* out) {
  // Without a surface or a lock nothing is added, and the same holds for a box wholly off the
  // surface. The tests therefore assert that the first picture is not empty before they compare
  // the two.
  gfx_Surface* s = d2_WorkSurface;
  if (!s || !gfx_LockSurface(s)) return;
  // Cuts the box to the surface, so no pixel outside it is read: a box at x = -3 with width 10
  // gives columns 0 to 6. Rows advance by the pitch on the uncast pointer, and only the column
  // counts in 16-bit pixels.
  for (int32_t y = std::max<int32_t>(seen.y, 0); y < std::min<int32_t>(seen.y + seen.h, s->height); ++y)
    for (int32_t x = std::max<int32_t>(seen.x, 0); x < std::min<int32_t>(seen.x + seen.w, s->width); ++x)
      out->push_back(reinterpret_cast<const uint16_t*>(s->pixels + intptr_t(y) * s->pitch)[x]);
  gfx_UnlockSurface(s);
}
} // namespace console_box

// The console's box for the other head shows his arms: the pixels where it stands change
// when it is hidden.
TEST_F(HotkeyGame, TheConsoleDrawsTheRecipientBoxes) {
  using namespace console_box;
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  seen = {};
  roundt::g_observer = [] {
    ++seen.frames;
    // Frame 4 records the box, copies its pixels and only then hides it. The second copy waits
    // until frame 8, which leaves the console frames in which to redraw the place without the box.
    if (seen.frames == 4) {
      const std::vector<const d2_Obj*> boxes = fprobe::objects_of(SV_FORM_CHAT, 3);
      seen.count = int32_t(boxes.size());
      if (boxes.empty()) {
        sv_CloseTopScreens(1);
        return;
      }
      const d2_Obj* o = boxes[0];
      seen.box = o->index, seen.entry = o->ref_entry, seen.hidden = o->hidden;
      seen.x = o->x, seen.y = o->y, seen.w = o->width, seen.h = o->height;
      grab(&seen.shown);
      d2_ShowObj(seen.box, 0);
    }
    if (seen.frames == 8) {
      grab(&seen.without);
      sv_CloseTopScreens(1);
    }
    if (seen.frames > 200) sv_CloseTopScreens(1);
  };
  sv_ChatConsole();
  roundt::g_observer = nullptr;
  ASSERT_EQ(seen.count, 1) << "one box: the other head's";
  EXPECT_EQ(seen.hidden, 0);
  EXPECT_GT(seen.w, 0);
  EXPECT_GT(seen.h, 0);
  ASSERT_FALSE(seen.shown.empty()) << "the box lies on the screen";
  EXPECT_NE(seen.shown, seen.without) << "the box's arms were drawn";
}

// In a network game Return opens the console over the game screen only, not over a screen
// opened above it (a chooser with the keys' bit in its word).
TEST_F(HotkeyGame, ReturnOpensTheConsoleOnlyOverTheGameScreen) {
  main_GameMode = MAIN_MODE_NETWORK;
  static int32_t opened;
  // Counts the openings in place of the real console, which would run its own loop here.
  // TearDown's sv_ResetOps puts the operation back.
  sv_Op.sv_ChatConsole = [] { ++opened; };
  // Made-up identities: the test calls MASTER itself and needs only two values that differ, one of
  // them named as the game screen.
  const sv_ScreenId game = 1, chooser = 2;
  sv_GameScreen = game;
  auto press = [](sv_ScreenId top) {
    opened = 0;
    host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, HOST_INPUT_DOWN);
    host_InputInject(HOST_INPUT_KEYBOARD, MAIN_KEY_RETURN, 0);
    for (int32_t i = 0; i < 3; ++i) MASTER(top, SV_WORD_GAME);
    return opened;
  };
  EXPECT_GE(press(game), 1) << "over the game screen";
  EXPECT_EQ(press(chooser), 0) << "over the chooser";
  sv_CloseTopScreens(1);
  // The chooser gets one more round after the request to close, so that it is off the stack before
  // the game screen is tried again.
  MASTER(chooser, SV_WORD_GAME);
  EXPECT_GE(press(game), 1) << "over the game screen again";
  sv_CloseTopScreens(sv_MasterTop);
  // Lets whichever screen is on top run its closing round until the stack is empty or a call
  // returns nonzero, so that the made-up screens do not reach the next test.
  while (sv_MasterTop > 0 && !MASTER(sv_MasterStack[sv_MasterTop].identity, SV_WORD_GAME)) {}
  sv_GameScreen = 0;
}

// Runs the console inside a whole game started by main_RunGame, where the heads come from the game
// itself and not from HotkeyGame's SetUp.
class ConsoleRound : public roundt::DrawnGame {};

// Over the running game's drawn screen the console's box for another head shows his arms.
TEST_F(ConsoleRound, TheRecipientBoxesAreDrawnOverTheGame) {
  using namespace console_box;
  seen = {};
  static bool opened;
  opened = false;
  roundt::g_observer = [] {
    // The observer has two parts to play: with the console on top it takes the pictures, otherwise
    // it waits for the game screen and opens the console once.
    const bool console = sv_MasterTop > 0 && sv_MasterStack[sv_MasterTop].identity == sv_ScreenIdOf(sv_ChatConsole);
    if (console) {
      ++seen.frames;
      if (seen.frames == 4) {
        const std::vector<const d2_Obj*> boxes = fprobe::objects_of(SV_FORM_CHAT, 3);
        seen.count = int32_t(boxes.size());
        if (boxes.empty()) {
          sv_CloseTopScreens(1);
          return;
        }
        const d2_Obj* o = boxes[0];
        seen.box = o->index, seen.hidden = o->hidden;
        seen.x = o->x, seen.y = o->y, seen.w = o->width, seen.h = o->height;
        grab(&seen.shown);
        d2_ShowObj(seen.box, 0);
      }
      if (seen.frames == 8) {
        grab(&seen.without);
        sv_CloseTopScreens(1);
      }
      return;
    }
    if (opened || !InGameScreen() || !gm_CurrentPlayer) return;
    // Must be set before sv_ChatConsole: the console runs its frames inside this call, and they
    // enter the same observer again.
    opened = true;
    // A computer head stands for another player of a network game.
    gm_Character* head = nullptr;
    for (int32_t i = 0; i < GM_MAX_CHARACTERS && !head; ++i)
      if (const gm_Character* p = gm_CharacterAt(uint16_t(i)); p && p->kind == 5) head = const_cast<gm_Character*>(p);
    // The kind is changed only while the console is open and put back right after, so the game
    // goes on with its computer head until it ends.
    if (head) head->kind = 7;
    sv_ChatConsole();
    if (head) head->kind = 5;
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  };
  main_RunGame(0);
  roundt::g_observer = nullptr;
  ASSERT_TRUE(opened);
  // The number of heads depends on the game that was started, so one box is the least asked for,
  // not the exact count.
  ASSERT_GE(seen.count, 1) << "a box for every other head";
  EXPECT_EQ(seen.hidden, 0);
  ASSERT_FALSE(seen.shown.empty()) << "the box lies on the screen";
  EXPECT_NE(seen.shown, seen.without) << "the box's arms were drawn";
}

// A new game on the demo town gets its keys: the market, the town hall (when the town has
// one), the home, then the player's workshop with its work room.
TEST_F(HotkeyGame, TheDefaultsTakeTheMarketTheTownHallTheHomeAndTheBuildingsHeRuns) {
  gm_GebaeudeInst* market = gm_CreateGebaeude(70, GM_SLOT_NONE);
  gm_GebaeudeInst* rathaus = gm_CreateGebaeude(38, GM_SLOT_NONE);
  gm_GebaeudeInst* home = gm_CreateGebaeude(4, me->slot);
  gm_GebaeudeInst* second = gm_CreateGebaeude(5, me->slot); // a residence: no key
  gm_GebaeudeInst* garden = gm_CreateGebaeude(30, me->slot);
  for (gm_GebaeudeInst* g : {market, rathaus, home, second, garden}) ASSERT_NE(g, nullptr);
  gm_SetMarktGebaeude(market);
  gm_SetWohnsitz(me, home);
  main_DefaultHotkeys();
  // The room a default key should carry: the work room if the building has one, otherwise its
  // default room, and -1 if it has neither.
  auto room_of = [](gm_GebaeudeInst* g) {
    const gm_ObjektInst* r = gm_GetWerkstatt(g);
    if (!r) r = gm_GetDefaultRaum(g);
    return r ? int32_t(r->id) : -1;
  };
  // The workshop was built first, the garden after it: the table's order.
  const gm_GebaeudeInst* want[MAIN_HOTKEYS] = {market, rathaus, home, workshop, garden};
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(main_Hotkeys[i].geb_id, want[i] ? int32_t(want[i]->id) : -1);
    EXPECT_EQ(main_Hotkeys[i].room_id, want[i] ? room_of(const_cast<gm_GebaeudeInst*>(want[i])) : -1);
  }
  EXPECT_EQ(main_Hotkeys[3].room_id, int32_t(room->id)) << "the workshop's work room";
  // Without a town hall the home moves up; F3 stays empty.
  gm_DeleteGebaeude(rathaus);
  // Runs over the table filled above, so F3, which held the home, must really be emptied. The
  // workshop stays on F4: the buildings he runs begin at slot 3 even when an earlier key is
  // unused.
  main_DefaultHotkeys();
  EXPECT_EQ(main_Hotkeys[1].geb_id, int32_t(home->id));
  EXPECT_EQ(main_Hotkeys[2].geb_id, -1);
  EXPECT_EQ(main_Hotkeys[3].geb_id, int32_t(workshop->id));
}

class HotkeyRound : public RoundGame {};

TEST_F(HotkeyRound, ANewGameOfTheDemoTownGetsItsDefaultKeys) {
  static bool seen;
  static main_Hotkey keys[MAIN_HOTKEYS];
  static int32_t market, rathaus, home, workshop, work_room;
  seen = false;
  roundt::g_observer = [] {
    if (seen || !InGameScreen() || !gm_CurrentPlayer) return;
    seen = true;
    // Copied while the game is running, together with the buildings to compare with, because the
    // checks come only after main_RunGame has returned and the game has ended.
    std::memcpy(keys, main_Hotkeys, sizeof keys);
    market = gm_GetMarktGebaeude() ? gm_GetMarktGebaeude()->id : -1;
    rathaus = -1;
    for (int i = 0; i < GM_MAX_GEBAEUDE && rathaus == -1; ++i)
      if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == 15) rathaus = lpGebaeudeINST[i].id;
    const gm_GebaeudeInst* h = gm_GetWohnsitz(gm_CurrentPlayer);
    home = h ? h->id : -1;
    // The first building he runs that is not a residence: his workshop.
    gm_GebaeudeInst* w = nullptr;
    // Takes the first match in table order, the order the default keys use. Prototype 0 marks an
    // unused entry, and class 2 is left out as residences get no key here. With no match both ids
    // stay -1, which is also what an empty F4 holds.
    for (int i = 0; i < GM_MAX_GEBAEUDE && !w; ++i)
      if (lpGebaeudeINST[i].prototype && lpGebaeudeINST[i].betreiber == gm_CurrentPlayer->slot &&
          gm_GebKlasse(&lpGebaeudeINST[i]) != 2)
        w = &lpGebaeudeINST[i];
    workshop = w ? int32_t(w->id) : -1;
    const gm_ObjektInst* r = w ? gm_GetWerkstatt(w) : nullptr;
    work_room = r ? int32_t(r->id) : -1;
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  };
  main_RunGame(0);
  ASSERT_TRUE(seen);
  ASSERT_NE(market, -1);
  EXPECT_EQ(keys[0].geb_id, market);
  if (rathaus != -1) {
    EXPECT_EQ(keys[1].geb_id, rathaus);
    EXPECT_EQ(keys[2].geb_id, home);
  } else { // the demo town has no town hall: the home takes its key
    EXPECT_EQ(keys[1].geb_id, home);
    EXPECT_EQ(keys[2].geb_id, -1);
  }
  // The first building he runs on F4 (none while his new workshop is still to be built).
  EXPECT_EQ(keys[3].geb_id, workshop);
  EXPECT_EQ(keys[3].room_id, work_room);
  for (int32_t i = 0; i < MAIN_HOTKEYS; ++i) EXPECT_EQ(keys[i].scan, i < 10 ? 0x3B + i : 0x57) << i;
}

TEST_F(HotkeyGame, TheDemoDataHoldsTheFormsTextsAndKeys) {
  for (const char* name : {MAIN_FORM_HOTKEYS, SV_FORM_CHAT, SV_FORM_QUICK_CHAT, SV_FORM_ADVANCE}) {
    const int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0) << name;
    d2_CloseForm(form);
  }
  for (int32_t id : {130, 134, 6351, 6352, 7221, 7222, 7223}) EXPECT_NE(txt_Texts[id], nullptr) << id;
  for (int32_t id = 7224; id <= 7234; ++id) EXPECT_NE(txt_Texts[id], nullptr) << id;
  // The key pictures are consecutive archive entries, one for each slot. The index is asserted
  // against the archive's size before the entry is fetched.
  for (int32_t entry = MAIN_GFX_KEY; entry < MAIN_GFX_KEY + MAIN_HOTKEYS; ++entry) {
    ASSERT_LT(entry, d2_FileObjCount) << entry;
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
