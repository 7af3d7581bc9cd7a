// The save-game transfer through the command stream, looped back on one machine: the blocks
// and the pauses of the sender, the receiver's checks of the header, a lost connection, a
// file too long to announce, and a receiver that played another game first.
#include <cstring>
#include <vector>

#include "actions/he_types.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_executors.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "scripts/cut.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/savegame/ls_savegame.h"
#include "gamestate/savegame/ls_transfer.h"
#include "tests/gamestate/savegame/ls_fixture.h"
#include "units/net/net.h"

namespace {

constexpr const char* kFile = "Gamedata\\Network\\Town.NET";

std::vector<std::vector<uint8_t>> g_blocks; // every block executed, in order
std::vector<uint32_t> g_pauses;             // blocks executed when the sender paused
bool g_lose_at_pause = false;

int32_t count_block(cm_Command* cmd, cm_RequestSlot* slot) {
  g_blocks.emplace_back(cmd->payload, cmd->payload + CM_TRANSFER_BLOCK);
  return cm_ExLoadBlock(cmd, slot);
}

void record_pause(uint32_t ms) {
  EXPECT_EQ(ms, LS_TRANSFER_PAUSE_MS);
  // The pump runs after each accepted block, so the blocks sent have all executed here.
  g_pauses.push_back(uint32_t(g_blocks.size()));
  if (g_lose_at_pause) nt_ConnLost = 1;
}

class Transfer : public SaveGame {
protected:
  void SetUp() override {
    SaveGame::SetUp();
    cm_RegisterCommands();
    cm_RegisterExecutor(9, count_block);
    ls_TransferSleep = record_pause;
    g_blocks.clear();
    g_pauses.clear();
    g_lose_at_pause = false;
  }
  void TearDown() override {
    nt_ConnLost = 0;
    cm_FreeTransferBuffer();
    cm_RegisterCommands();
    cm_Reset();
    SaveGame::TearDown();
  }
  std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(1 + i % 251);
    return b;
  }
  // A template of the fixture's state under kFile; flags 2 or 6.
  void WriteTemplate(uint8_t flags) {
    fx_SaveFill(1);
    gm_RichterKatholisch = nullptr;
    ASSERT_EQ(fx_SaveAt(LS_VERSION, kFile, flags), 1);
  }
};

struct Blocks {
  size_t length;
  uint32_t announced;
};

TEST_F(Transfer, AFileGoesAsWholeBlocksWithZerosBehindItsEnd) {
  for (Blocks c : {Blocks{256, 384}, Blocks{100, 128}, Blocks{0, 128}, Blocks{127, 128}, Blocks{128, 256}}) {
    SCOPED_TRACE(c.length);
    g_blocks.clear();
    std::vector<uint8_t> bytes = Bytes(c.length);
    ASSERT_TRUE(fx_SaveWritePlain(kFile, bytes));
    ASSERT_EQ(ls_SendGame(kFile), 1);
    ASSERT_NE(cm_TransferBuffer, nullptr);
    EXPECT_EQ(cm_TransferSize, c.announced);
    EXPECT_EQ(cm_TransferFill, c.announced);
    ASSERT_EQ(g_blocks.size(), c.announced / CM_TRANSFER_BLOCK);
    if (c.length) { EXPECT_EQ(std::memcmp(cm_TransferBuffer, bytes.data(), c.length), 0); }
    for (uint32_t i = uint32_t(c.length); i < c.announced; ++i) EXPECT_EQ(+cm_TransferBuffer[i], 0) << i;
    EXPECT_EQ(cm_SendListCount(), 0);
    cm_FreeTransferBuffer();
  }
  EXPECT_TRUE(g_pauses.empty());
}

TEST_F(Transfer, TheSenderPausesAfterEveryThirtyTwoBlocksAndNotAfterTheFirst) {
  ASSERT_TRUE(fx_SaveWritePlain(kFile, Bytes(100 * CM_TRANSFER_BLOCK - 1)));
  ASSERT_EQ(ls_SendGame(kFile), 1);
  EXPECT_EQ(g_blocks.size(), 100u);
  EXPECT_EQ(g_pauses, (std::vector<uint32_t>{32, 64, 96}));
}

TEST_F(Transfer, AFileThatCannotBeAnnouncedOrOpenedRequestsNothing) {
  int32_t before = cm_RequestCount;
  EXPECT_EQ(ls_SendGame("Gamedata\\Network\\None.NET"), 0);
  ASSERT_TRUE(fx_SaveWritePlain(kFile, std::vector<uint8_t>(CM_TRANSFER_MAX)));
  EXPECT_EQ(ls_SendGame(kFile), 0);
  EXPECT_EQ(cm_RequestCount, before);
  EXPECT_EQ(cm_TransferBuffer, nullptr);
}

TEST_F(Transfer, ALostConnectionEndsTheSenderAndTheReceiverWithZero) {
  ASSERT_TRUE(fx_SaveWritePlain(kFile, Bytes(40 * CM_TRANSFER_BLOCK)));
  g_lose_at_pause = true;
  EXPECT_EQ(ls_SendGame(kFile), 0);
  EXPECT_EQ(g_blocks.size(), 32u); // nothing after the loss
  ASSERT_NE(cm_TransferBuffer, nullptr);
  EXPECT_LT(cm_TransferFill, cm_TransferSize);
  EXPECT_EQ(ls_ReceiveGame(), 0);
  EXPECT_EQ(cm_TransferBuffer, nullptr);
  EXPECT_EQ(ls_ReceiveGame(), 0); // no buffer at all
}

TEST_F(Transfer, WithoutAConnectionTheReceiverEndsOnceNothingIsLeftToRun) {
  ASSERT_LT(nt_Socket, 0);
  uint8_t block[CM_TRANSFER_BLOCK] = {};
  ASSERT_GE(cm_RequestLoadBuf(3 * CM_TRANSFER_BLOCK), 0);
  ASSERT_GE(cm_RequestLoadBlock(block), 0); // one block of three queued, the rest never comes
  EXPECT_EQ(ls_ReceiveGame(), 0);
  EXPECT_EQ(g_blocks.size(), 1u); // what was queued ran first
  EXPECT_EQ(cm_TransferBuffer, nullptr);
}

TEST_F(Transfer, TheLoopBackReceiveReadsATemplateAlikeAfterAnotherGame) {
  WriteTemplate(LS_FLAG_TEMPLATE);
  fx_SaveClear();
  ASSERT_EQ(ls_SendGame(kFile), 1);
  ASSERT_EQ(ls_ReceiveGame(), 1);
  EXPECT_EQ(cm_TransferBuffer, nullptr);
  ASSERT_NE(gm_StadtCharacter, nullptr);
  EXPECT_EQ(+gm_Characters[FX_SAVE_PLAYER_SLOT].kind, 5); // the saver's own head is a member now
  for (const gm_Character& c : gm_Characters) EXPECT_FALSE(c.slot != GM_SLOT_NONE && c.kind == 6);
  uint32_t fresh[GM_CRC_TEILE];
  gm_StateCrcParts(fresh);

  fx_SaveFill(5); // another game first, with persons the template does not name
  he_FreeAll();   // its exit frees its actions and cutscenes
  cut_Init();
  gm_Character& extra = gm_Characters[FX_SAVE_FAR_SLOT + 1];
  extra.slot = uint16_t(FX_SAVE_FAR_SLOT + 1);
  extra.kind = 3;
  extra.id = 987654;
  ASSERT_EQ(ls_SendGame(kFile), 1);
  ASSERT_EQ(ls_ReceiveGame(), 1);
  EXPECT_EQ(CrcDiff(fresh), "");
  EXPECT_EQ(gm_Characters[FX_SAVE_FAR_SLOT + 1].slot, GM_SLOT_NONE);
}

TEST_F(Transfer, TheReceiverRefusesAFullSaveAndReadsANetworkTemplateWithoutItsScene) {
  fx_SaveFill(1);
  ASSERT_EQ(fx_SaveAt(LS_VERSION, kFile, LS_FLAG_SAVE | LS_FLAG_NETWORK), 1);
  ASSERT_EQ(ls_SendGame(kFile), 1);
  EXPECT_EQ(ls_ReceiveGame(), 0);
  EXPECT_EQ(cm_TransferBuffer, nullptr);

  // Cut at the scene: a network template still reads, a city template does not.
  for (uint8_t flags : {uint8_t(LS_FLAG_TEMPLATE | LS_FLAG_NETWORK), uint8_t(LS_FLAG_TEMPLATE)}) {
    SCOPED_TRACE(+flags);
    WriteTemplate(flags);
    std::vector<uint8_t> plain = Plain(kFile);
    plain.resize(Layout(LS_FLAG_TEMPLATE).scene);
    ASSERT_TRUE(fx_SaveWritePlain(kFile, plain));
    ASSERT_EQ(ls_SendGame(kFile), 1);
    EXPECT_EQ(ls_ReceiveGame(), flags & LS_FLAG_NETWORK ? 1 : 0);
    EXPECT_EQ(cm_TransferBuffer, nullptr);
  }
}

TEST_F(Transfer, HostileTransfersAreRefusedWithoutHarm) {
  WriteTemplate(LS_FLAG_TEMPLATE);
  std::vector<uint8_t> plain = Plain(kFile);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> old_version = plain;
  old_version[0] = uint8_t(LS_VERSION_HEADER_MIN & 0xff); // a header the load list reads, no more
  old_version[1] = uint8_t(LS_VERSION_HEADER_MIN >> 8);
  std::vector<uint8_t> huge_count = plain;
  size_t objects = Layout(LS_FLAG_TEMPLATE).objekte;
  for (int i = 0; i < 4; ++i) huge_count[objects + size_t(i)] = 0xff;
  const Case cases[] = {
      {"cut in the objects", std::vector<uint8_t>(plain.begin(), plain.begin() + long(objects + 9))},
      {"bytes that are no save", Bytes(5000)},
      {"a version below the loadable", old_version},
      {"an object count of 2^32 - 1", huge_count},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fx_SaveWritePlain(kFile, c.bytes));
    ASSERT_EQ(ls_SendGame(kFile), 1);
    EXPECT_EQ(ls_ReceiveGame(), 0);
    EXPECT_EQ(cm_TransferBuffer, nullptr);
  }
  // Blocks without a buffer, and more blocks than the buffer holds, change nothing.
  uint8_t block[CM_TRANSFER_BLOCK] = {7};
  cm_RequestLoadBlock(block);
  cm_SendQueue();
  cm_ExecCommand();
  EXPECT_EQ(cm_TransferBuffer, nullptr);
  cm_RequestLoadBuf(CM_TRANSFER_BLOCK);
  for (int i = 0; i < 3; ++i) cm_RequestLoadBlock(block);
  cm_SendQueue();
  cm_ExecCommand();
  EXPECT_EQ(cm_TransferFill, uint32_t(CM_TRANSFER_BLOCK));
}

} // namespace
