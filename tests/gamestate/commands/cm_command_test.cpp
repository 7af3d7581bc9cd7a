// The record, its wire lengths, the type table, request slots, special ids and field helpers.
#include <string>

#include "gamestate/commands/cm_executors.h"
#include "gamestate/gm_pflanze.h"
#include "units/net/net.h"
#include "tests/gamestate/commands/cm_fixture.h"

namespace {

using cmt::Layer;

// Fixed wire lengths of every type with a zero payload (22 to 24 with no entries, 32 with
// sub-type 0).
struct LengthCase {
  uint8_t type;
  // Bytes on the wire counted from the start of the record, so the fixed part ahead of the payload
  // (16 bytes) is included. 145 is the whole record and the largest length there is.
  uint16_t length;
};
// 96 and 255 lie past the last type of the table and still expect a length: an unknown type counts
// as a full record of 145 bytes.
constexpr LengthCase kLengths[] = {
    {0, 145},  {1, 145},  {2, 145},  {3, 20},   {4, 17},   {5, 145},  {6, 145},  {7, 145},  {8, 20},   {9, 145},
    {10, 80},  {11, 42},  {12, 73},  {13, 24},  {14, 145}, {15, 33},  {16, 145}, {17, 39},  {18, 30},  {19, 28},
    {20, 22},  {21, 57},  {22, 21},  {23, 21},  {24, 21},  {25, 36},  {26, 28},  {27, 40},  {28, 20},  {29, 95},
    {30, 30},  {31, 145}, {32, 141}, {33, 24},  {34, 61},  {35, 24},  {36, 24},  {37, 28},  {38, 24},  {39, 24},
    {40, 20},  {41, 24},  {42, 24},  {43, 28},  {44, 33},  {45, 31},  {46, 32},  {47, 60},  {48, 60},  {49, 20},
    {50, 48},  {51, 24},  {52, 28},  {53, 93},  {54, 28},  {55, 69},  {56, 28},  {57, 24},  {58, 24},  {59, 20},
    {60, 32},  {61, 39},  {62, 52},  {63, 145}, {64, 47},  {65, 74},  {66, 20},  {67, 20},  {68, 23},  {69, 31},
    {70, 25},  {71, 28},  {72, 21},  {73, 55},  {74, 20},  {75, 144}, {76, 53},  {77, 20},  {78, 64},  {79, 52},
    {80, 68},  {81, 68},  {82, 28},  {83, 36},  {84, 28},  {85, 97},  {86, 56},  {87, 20},  {88, 20},  {89, 145},
    {90, 24},  {91, 28},  {92, 26},  {93, 28},  {94, 52},  {95, 145}, {96, 145}, {255, 145}};

TEST(CmCommand, WireLengthOfEveryType) {
  // 96 types plus the two unknown ones. A row dropped by mistake stops the build instead of
  // quietly leaving a type untested.
  static_assert(std::size(kLengths) == 98);
  for (const LengthCase& c : kLengths) {
    cm_Command cmd = cmt::make(c.type);
    EXPECT_EQ(cm_GetCommandSize(&cmd), c.length) << "type " << int(c.type);
  }
}

// Computed lengths: packets and the system message.
TEST(CmCommand, ComputedWireLengths) {
  struct Case {
    uint8_t type;
    // Goes to payload[0] as the sub-type for type 32, and to payload[4] as the number of entries
    // for types 22 to 24.
    uint8_t sub_or_count;
    // The pairs are flat, so {2, 3, 2, 3} is two entries of width 2 and count 3. Empty leaves the
    // entry bytes as cmt::make gave them.
    std::vector<uint8_t> entries; // width, count pairs of types 22/23
    uint16_t length;
  };
  // Type 23 with one entry of 4 x 5 gives 21 + 4 + 20 = 45. Type 24 has entries of a fixed 5
  // bytes: 3 give 21 + 15 = 36, and 255 are held to 145. With 200 entries counted, the first of 1
  // x 1 ends at 26 and the zero bytes behind it read as empty entries of 4 bytes each; 29 of them
  // reach 142, and one more would end at 146, past the record.
  const Case cases[] = {
      {32, 14, {}, 17},
      {32, 3, {}, 141},
      {22, 2, {2, 3, 2, 3}, 41},          // 21 + 2 x (4 + 6)
      {23, 1, {4, 5}, 45},
      {22, 3, {4, 30, 4, 30}, 145},       // the second entry would pass the payload's end
      {22, 200, {1, 1}, 142},             // more entries counted than fit: the walk stays inside
      {24, 3, {}, 36},
      {24, 255, {}, 145},
  };
  for (const Case& c : cases) {
    cm_Command cmd = cmt::make(c.type);
    if (c.type == 32) {
      cmd.payload[0] = c.sub_or_count;
    } else {
      // payload[4] is offset 20 of the record, which is why the entries begin at 21.
      cmd.payload[4] = c.sub_or_count;
      int pos = 21;
      for (size_t i = 0; i + 1 < c.entries.size(); i += 2) {
        // cm_Put8 takes record offsets and refuses those outside. In the 4 x 30 case the first
        // entry ends at 21 + 4 + 120 = 145, so the second one is never written; a plain array
        // write here would run over the fields behind the payload.
        cm_Put8(&cmd, pos, c.entries[i]);
        cm_Put8(&cmd, pos + 1, c.entries[i + 1]);
        // Each entry is a head of 4 bytes, with width and count as its first two, followed by
        // width x count bytes of values.
        pos += 4 + c.entries[i] * c.entries[i + 1];
      }
    }
    EXPECT_EQ(cm_GetCommandSize(&cmd), c.length) << "type " << int(c.type) << " " << int(c.sub_or_count);
  }
}

// The type table as transcribed: executor, validator and the slot column.
struct TypeCase {
  int type;
  const char* executor;
  const char* validator;
  // A small notation read by slot_end and slot_kind: the leading 1 or 2 is the end state, "1/2" or
  // "1 or 2" leaves it to the outcome, and "kind N" names the result kind.
  const char* slot;
};
// One row for each type from 0 to CM_TYPES - 1, compared with the registered row of the same
// number.
constexpr TypeCase kTypes[] = {
    {0, "cm_ExNone", "", "1"},
    {1, "cm_ExGroupOk", "", "1"},
    {2, "cm_ExReject", "", "2"},
    {3, "cm_ExNone", "", "2"},
    {4, "cm_ExSetNetGameFlags", "", "1"},
    {5, "cm_ExNone", "", "1"},
    {6, "cm_ExNone", "", "1"},
    {7, "cm_ExNone", "", "1"},
    {8, "cm_ExLoadBuf", "", "1"},
    {9, "cm_ExLoadBlock", "", "1"},
    {10, "cm_ExAllocGeb", "", "1, kind 2"},
    {11, "cm_ExCreateChr", "", "1, kind 1"},
    {12, "cm_ExCreatePlayer", "", "1, kind 1"},
    {13, "cm_ExDynastieLink", "", "1, kind 1 or 0"},
    {14, "cm_ExDelete", "", "1"},
    {15, "cm_ExTransferGeld", "cm_ValidateTransferGeld", "1"},
    {16, "cm_ExTransferGeldUnchecked", "", "1"},
    {17, "cm_ExSellObjekt", "cm_ValidateSellObjekt", "1, kind 3"},
    {18, "cm_ExProduktion", "", "1, kind 3"},
    {19, "cm_ExMoveObjekt", "", "1"},
    {20, "cm_ExRemoveLagerObjekt", "", "1"},
    {21, "cm_ExCreateObjekt", "", "1"},
    {22, "cm_ExDeltaPacket", "cm_ValidateDeltaPacket", "1"},
    {23, "cm_ExValuePacket", "", "1"},
    {24, "cm_ExDesirePacket", "", "1"},
    {25, "cm_ExSetBits", "cm_ValidateSetBits", "1"},
    {26, "cm_ExAddFloat", "", "1"},
    {27, "cm_ExChangeGunst", "", "1"},
    {28, "cm_ExAllocHE", "", "1, kind 4"},
    {29, "cm_ExSetHE", "", "1, kind 4"},
    {30, "cm_ExClockTick", "", "1"},
    {31, "cm_ExUnwind", "", "1"},
    {32, "cm_ExSysMessage", "", "1 or 2"},
    {33, "cm_ExRemoveChr", "", "1/2"},
    {34, "cm_ExAddStraftat", "", "1, kind 6"},
    {35, "cm_ExUpdateStraftat", "", "1"},
    {36, "cm_ExAddBeweis", "", "1"},
    {37, "cm_ExRemoveBeweis", "", "1"},
    {38, "cm_ExSendCutInfo", "", "1, kind 8"},
    {39, "cm_ExCutscene", "", "1, kind 9"},
    {40, "cm_ExAllocCutscene", "", "1, kind 9"},
    {41, "cm_ExCutsceneAddChr", "", "1"},
    {42, "cm_ExCutsceneRemoveChr", "", "1"},
    {43, "cm_ExDeleteObjekt", "", "1/2"},
    {44, "cm_ExSetPflanze", "", "1/2, kind 5"},
    {45, "cm_ExCreateSpecialObjekt", "", "1, kind 3"},
    {46, "cm_ExChrWalkTo", "", "2"},
    {47, "cm_ExChrWalkToDummy", "", "1"},
    {48, "cm_ExChrMoveToUniverse", "", "2"},
    {49, "cm_ExChrStop", "", "2"},
    {50, "cm_ExChrSetPosition", "", "2"},
    {51, "cm_ExChrFade", "", "2"},
    {52, "cm_ExPlaceFigur", "", "2, kind 7"},
    {53, "cm_ExChrGotoBuilding", "", "1, kind 7"},
    {54, "cm_ExChrUseGate", "", "2"},
    {55, "cm_ExChrAnimation", "", "2"},
    {56, "cm_ExChangeGebOwner", "cm_ValidateChangeGebOwner", "2"},
    {57, "cm_ExSetWohnsitz", "", "1"},
    {58, "cm_ExSetGebUpgrade", "", "2"},
    {59, "cm_ExDeleteGeb", "", "2"},
    {60, "cm_ExCheckBeweis", "", "1/2"},
    {61, "cm_ExHireArbeiter", "", "1/2, kind 1"},
    {62, "cm_ExSetObjektGruppe", "", "2, kind 1"},
    {63, "cm_ExSetMarktWare", "", "1"},
    {64, "cm_ExChangeMarktWare", "", "1"},
    {65, "cm_ExStadtStatistik", "", "1"},
    {66, "cm_ExGebRauch", "", "1"},
    {67, "cm_ExUpdateWohnhaus", "", "1"},
    {68, "cm_ExAmtsbewerbung", "cm_ValidateAmtsbewerbung", "1/2"},
    {69, "cm_ExAmtWechsel", "cm_ValidateAmtWechsel", "1/2"},
    {70, "cm_ExGesetzAenderung", "", "1/2"},
    {71, "cm_ExChangePlayerHe", "", "1"},
    {72, "cm_ExSetBeruf", "", "1"},
    {73, "cm_ExCreateNamedChr", "", "1, kind 1"},
    {74, "cm_ExRemoveObjekt", "cm_ValidateRemoveObjekt", "1"},
    {75, "cm_ExChatText", "", "1"},
    {76, "cm_ExCreateGeb", "", "1, kind 2"},
    {77, "cm_ExStopChrScript", "", "1"},
    {78, "cm_ExFigurWalk", "", "1"},
    {79, "cm_ExFigurPath", "", "1"},
    {80, "cm_ExSetKaempfer", "", "1, kind 8"},
    {81, "cm_ExUpdateKaempfer", "", "1, kind 8"},
    {82, "cm_ExKaempferSchaden", "", "1, kind 8"},
    {83, "cm_ExDunkleEcke", "cm_ValidateDunkleEcke", "1/2"},
    {84, "cm_ExStammtisch", "cm_ValidateStammtisch", "1/2"},
    {85, "cm_ExKampfAktion", "", "1, kind 8"},
    {86, "cm_ExSetTrigger", "", "1/2"},
    {87, "cm_ExRemoveFigur", "", "1/2"},
    {88, "cm_ExEndCutscene", "", "1"},
    {89, "cm_ExCutsceneReady", "cm_ValidateCutsceneReady", "1/2"},
    {90, "cm_ExChangeAP", "", "1/2"},
    {91, "cm_ExChangeKerker", "", "1/2"},
    {92, "cm_ExAmtAktion", "", "1/2"},
    {93, "cm_ExChangeTalent", "", "1/2"},
    {94, "cm_ExHandelsroute", "", "1/2"},
    {95, "cm_ExSetCutsceneValue", "", "1/2"},
};

uint8_t slot_end(const std::string& slot) {
  // The search is for "or 2" and not for "or" alone, because type 13 reads "1, kind 1 or 0": there
  // the "or" belongs to the kind, and the slot still ends done.
  if (slot.find('/') != std::string::npos || slot.find("or 2") != std::string::npos) return CM_END_BY_OUTCOME;
  return slot[0] == '1' ? CM_END_DONE : CM_END_FAILED;
}

uint8_t slot_kind(const std::string& slot) {
  // Only the one digit after "kind " is read (5 characters on), so "1, kind 1 or 0" yields 1 and a
  // kind of two digits would be cut. Without the word the kind is 0.
  size_t k = slot.find("kind ");
  return k == std::string::npos ? 0 : uint8_t(slot[k + 5] - '0');
}

TEST_F(Layer, TypeTableRegistersEveryExecutorAndValidator) {
  static_assert(std::size(kTypes) == CM_TYPES);
  cm_RegisterCommands(); // undo the fixture's recording executors
  for (const TypeCase& c : kTypes) {
    const cm_TypeInfo& row = cm_GetTypeInfo(c.type);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(row.executor, c.executor);
    EXPECT_EQ(row.validator, c.validator);
    EXPECT_EQ(row.slot_end, slot_end(c.slot));
    EXPECT_EQ(row.result_kind, slot_kind(c.slot));
    // ASSERT, since a missing executor makes the remaining checks of the row pointless.
    ASSERT_NE(cm_ExecTable[c.type], nullptr);
    EXPECT_EQ(cm_ExecTable[c.type], row.exec);
    // The validator table has no null entries for types without a check: they hold
    // cm_ValidateNone, so a named validator must differ from it.
    if (c.validator[0])
      EXPECT_NE(cm_ValidateTable[c.type], cm_ValidateNone);
    else
      EXPECT_EQ(cm_ValidateTable[c.type], cm_ValidateNone);
  }
  // The first number past the table gives a row without an executor, not a read outside.
  EXPECT_EQ(cm_GetTypeInfo(96).exec, nullptr);
}

// The layer's own executors end their slots as the table says.
TEST_F(Layer, OwnExecutorsEndAsTheTableSays) {
  cm_RegisterCommands();
  for (uint8_t type : {0, 1, 2, 3, 5, 6, 7}) {
    // The slot starts as failed, so types 0, 1, 5, 6 and 7 pass only if their executor really
    // writes the done state.
    cm_RequestSlot slot = {CM_STATE_FAILED, 0, 1, 0};
    cm_Command cmd = cmt::make(type);
    cm_ExecTable[type](&cmd, &slot);
    // Compares a CM_STATE value with a CM_END value, which works only while done and failed have
    // the same numbers in both sets.
    EXPECT_EQ(slot.state, cm_GetTypeInfo(type).slot_end) << int(type);
  }
}

TEST_F(Layer, SlotsStartDoneAndRejectNumbersOutside) {
  // Valid request numbers run from 0 to 32767. Just outside, on both sides, the state is -1 and
  // the result 0.
  EXPECT_EQ(cm_GetRequestState(-1), -1);
  EXPECT_EQ(cm_GetRequestState(32768), -1);
  EXPECT_EQ(cm_GetRequestResult(-1), 0u);
  EXPECT_EQ(cm_GetRequestResult(32768), 0u);
  EXPECT_EQ(cm_GetRequestState(0), CM_STATE_DONE);
  // A slot nobody has used carries the number -1.
  EXPECT_EQ(int32_t(cm_RequestSlots[32767].number), -1);
}

TEST_F(Layer, SpecialIdsResolveToTheNewestRecords) {
  EXPECT_EQ(cm_ResolveId(-2), -1); // nothing created yet
  cm_LastCharacterId = 100;
  cm_LastGebaeudeId = 200;
  cm_LastObjektId = 300;
  struct Case {
    int32_t id, want;
  };
  // -2, -3 and -4 stand for the newest character, building and object. -1, -5 and ordinary ids
  // come back unchanged.
  for (Case c : {Case{-2, 100}, Case{-3, 200}, Case{-4, 300}, Case{-1, -1}, Case{-5, -5}, Case{7, 7}})
    EXPECT_EQ(cm_ResolveId(c.id), c.want);
  cm_Command cmd = cmt::make(17);
  cm_Put32(&cmd, 20, -4);
  // Resolving a field also writes the result back, so the record itself then holds 300 in place of
  // -4.
  EXPECT_EQ(cm_ResolveIdField(&cmd, 20), 300);
  EXPECT_EQ(cm_Get32(&cmd, 20), 300);
  // Four bytes from 142 would end at 146, one past the record.
  EXPECT_EQ(cm_ResolveIdField(&cmd, 142), -1); // outside the record
}

// With a connection the plant command's net id sets the plant-slot counter; alone it stays.
TEST_F(Layer, PlantNetIdSetsThePlantCounter) {
  cm_RegisterCommands();
  // Both are globals shared with other tests, so they are put back by hand at the end.
  const int32_t saved_socket = nt_Socket, saved_counter = init_PflanzenId;
  init_PflanzenId = 5;
  cm_Command cmd = cmt::make(44);
  cm_Put32(&cmd, 16, 77);
  cmd.length = cm_GetCommandSize(&cmd);
  nt_Socket = -1;
  EXPECT_EQ(cm_TakeNetId(&cmd), 0);
  EXPECT_EQ(init_PflanzenId, 5);
  // Any connection will do here; no socket is opened for it.
  nt_Socket = 1000;
  EXPECT_EQ(cm_TakeNetId(&cmd), 1);
  // EXPECT does not leave the test on failure, so this line and the restored counter below are
  // reached either way.
  nt_Socket = saved_socket;
  EXPECT_EQ(init_PflanzenId, 77);
  init_PflanzenId = saved_counter;
}

TEST(CmCommand, FourLetterCodesAndFieldsStayInside) {
  // The first letter lands in the highest byte: j is 0x6A.
  EXPECT_EQ(cm_FourCC("join"), 0x6A6F696Eu);
  cm_Command cmd = cmt::make(75);
  // 141 to 144 are the last four bytes of the record, so this is the highest offset at which a 32
  // bit field fits.
  EXPECT_EQ(cm_Put32(&cmd, 141, 0x01020304), 1);
  EXPECT_EQ(cm_Put32(&cmd, 142, 1), 0);
  EXPECT_EQ(cm_Put8(&cmd, 145, 1), 0);
  EXPECT_EQ(cm_Put16(&cmd, -1, 1), 0);
  EXPECT_EQ(cm_Get32(&cmd, 141), 0x01020304);
  EXPECT_EQ(cm_Get32(&cmd, 142), 0);
  EXPECT_EQ(uint32_t(cmd.prev), 0u); // nothing reached the links
  // The limit of 4 cuts the text to "abcd"; the fifth byte compared below must still be zero.
  EXPECT_EQ(cm_PutText(&cmd, 16, "abcdef", 4), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(cmd.payload), 5), std::string("abcd\0", 5));
}

} // namespace
