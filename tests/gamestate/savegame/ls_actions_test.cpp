// The actions section of a full save: actions in scattered slots come back compacted with
// their serials, texts and type data, the event rows and the person's current action find
// them, and crafted counts, sizes, types and slots are refused.
#include <cstring>
#include <functional>

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "gamestate/gm.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/savegame/ls_savegame.h"
#include "tests/gamestate/savegame/ls_fixture.h"

namespace {

constexpr const char* kSave = "Gamedata\\Saves\\Act.SAV";
// In the file a 4-byte text length, the text itself and 160 bytes of type data follow these
// fields.
constexpr size_t kRecord = 142; // an action's fields before its text

// Writes the value low byte first, as the file holds it: 1025 becomes 01 04 00 00.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

TEST_F(SaveGame, ActionsComeBackCompactedWithSerialsTextsAndTheirEventRows) {
  fx_SaveFill(1);
  he_Table[FX_SAVE_HE_SLOTS[2]].data[36] = 9; // a site in phase 6: cleared on reading
  int32_t serials[3];
  for (int k = 0; k < 3; ++k) serials[k] = he_Table[FX_SAVE_HE_SLOTS[k]].serial;
  he_NextSerial = 5; // below the serials read
  gm_Characters[FX_SAVE_PLAYER_SLOT].handlung = he_ToRef(&he_Table[FX_SAVE_HE_SLOTS[1]]);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  // Fills the game anew before the load, so that the checks below do not simply find the saved
  // state still in memory.
  fx_SaveFill(2);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  EXPECT_EQ(he_LiveCount, 3);
  // This is the index of the last slot in use, not a count: three actions fill slots 0 to 2.
  EXPECT_EQ(Handlungen_LAST, 2);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(+he_Table[k].type, +FX_SAVE_HE_TYPES[k]);
    EXPECT_EQ(he_Table[k].serial, serials[k]);
    EXPECT_EQ(he_FindSerial(serials[k]), &he_Table[k]);
    EXPECT_EQ(he_Table[k].event_slot, -1);
  }
  // The counter must pass the highest serial read, or a new action could get the serial of a
  // loaded one.
  EXPECT_EQ(he_NextSerial, serials[2] + 1);
  ASSERT_NE(he_Table[0].text, nullptr);
  // The 17 bytes are the 10 before the second part, the six letters of that part and its closing
  // zero.
  EXPECT_EQ(he_Table[0].text_length, 17);
  EXPECT_STREQ(he_Table[0].text + 10, "Zweite");
  EXPECT_EQ(he_Table[1].text, nullptr);
  EXPECT_EQ(he_GetData32(&he_Table[2], 16), -1);
  EXPECT_EQ(+he_Table[2].data[36], 0);
  // The reference was taken to the action's old scattered slot, so the load has to turn it into
  // one to slot 1.
  EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].handlung, he_ToRef(&he_Table[1]));
  for (int row = 0; row < 3; ++row) EXPECT_NE(he_FindSerial(he_GebEvents[row].key), nullptr) << row;
  EXPECT_EQ(he_GebEvents[3].key, 0);
  EXPECT_FALSE(he_ApEventFree(&he_ApEvents[1]));
  EXPECT_TRUE(he_ApEventFree(&he_ApEvents[2]));
}

// One way to spoil a good file; apply gets the file's bytes and the offset at which the actions
// section starts.
struct Craft {
  const char* what;
  std::function<void(std::vector<uint8_t>&, size_t)> apply;
};

TEST_F(SaveGame, CraftedActionCountsSizesTypesAndSlotsAreRefused) {
  fx_SaveFill(7);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kSave, LS_FLAG_SAVE), 1);
  std::vector<uint8_t> good = Plain(kSave);
  ls_Layout l = Layout(LS_FLAG_SAVE);
  // The section opens with the number of actions and the size of their type data, 4 bytes each.
  size_t first = l.handlungen + 8;
  // Three records of 142 + 4 + 160 = 306 bytes make 918, and the first action's text adds 17: the
  // others have none.
  size_t after = first + 3 * (kRecord + 4 + 160) + 17; // the event rows' count
  const size_t second = first + kRecord + 4 + 17 + 160, third = second + kRecord + 4 + 160;
  // Finding the known types at the computed offsets proves the layout; with a wrong offset the
  // cases below would spoil some other field and still be refused.
  ASSERT_EQ(+good[second], +FX_SAVE_HE_TYPES[1]);
  ASSERT_EQ(+good[third], +FX_SAVE_HE_TYPES[2]);
  // In a record byte 0 is the type, bytes 1 to 4 the serial and bytes 5 and 6 a person slot, where
  // 00 03 makes 768. The serial 0x7FFFFFFF is the largest an int32_t holds, so the counter could
  // not go one past it.
  const Craft crafts[] = {
      {"1,025 actions", [](auto& b, size_t s) { put(b, s, 1025); }},
      {"type data of 161 bytes", [](auto& b, size_t s) { put(b, s + 4, 161); }},
      {"a text of 1,025 bytes", [&](auto& b, size_t) { put(b, first + kRecord, 1025); }},
      {"a free slot among the actions", [&](auto& b, size_t) { b[first] = 0; }},
      {"a type past the table", [&](auto& b, size_t) { b[first] = HE_TYPES; }},
      {"a person slot past the table", [&](auto& b, size_t) { b[first + 5] = 0x00, b[first + 6] = 0x03; }},
      {"257 event rows", [&](auto& b, size_t) { put(b, after, 257); }},
      {"257 round entries", [&](auto& b, size_t) { put(b, after + 4 + 3 * 159, 257); }},
      {"two actions of one serial", [&](auto& b, size_t) { std::memcpy(&b[second + 1], &b[first + 1], 4); }},
      {"two actions of one serial, far apart", [&](auto& b, size_t) { std::memcpy(&b[third + 1], &b[first + 1], 4); }},
      {"a serial below 0", [&](auto& b, size_t) { put(b, second + 1, 0xFFFFFFFFu); }},
      {"the lowest serial", [&](auto& b, size_t) { put(b, first + 1, 0x80000000u); }},
      {"a serial that leaves the counter no room", [&](auto& b, size_t) { put(b, third + 1, 0x7FFFFFFFu); }},
  };
  // The event rows are a count and three rows of 159 bytes, the round entries a count and two of
  // 77; the next section must start right there.
  ASSERT_EQ(l.cutscenes, after + 4 + 3 * 159 + 4 + 2 * 77);
  // The running game keeps its own three actions through every refusal.
  ASSERT_EQ(he_LiveCount, 3);
  for (const Craft& c : crafts) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.apply(bad, l.handlungen);
    EXPECT_EQ(fx_SaveLoadBytes(bad), 0);
    EXPECT_EQ(he_LiveCount, 3);
  }
  // The unchanged bytes load, so each refusal above came from its one change.
  ASSERT_EQ(fx_SaveLoadBytes(good), 1);
  EXPECT_EQ(he_LiveCount, 3);
}

TEST_F(SaveGame, ActionsOfAFileBeforeTheirEightValuesReadThemAsZero) {
  fx_SaveFill(3);
  // A file of this older layout has no participant values, and the load must give zeros rather
  // than whatever the table held.
  ASSERT_EQ(fx_SaveAt(65582, kSave, LS_FLAG_SAVE), 1);
  ASSERT_EQ(ls_LoadGame(kSave, 5), 1);
  ASSERT_EQ(he_LiveCount, 3);
  for (int32_t v : he_Table[1].participant) EXPECT_EQ(v, 0);
}

} // namespace
