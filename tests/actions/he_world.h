// The world the event-bar, message and round-step tests run in: the evaluation tests' model
// with the town's person and the local player (kind 6), the command layer in single-player
// mode with the real executors, the action subsystem, and texts of our own loaded into the
// text engine.
#pragma once
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "actions/he.h"
#include "actions/he_event.h"
#include "actions/he_message.h"
#include "actions/he_persons.h"
#include "actions/he_tick.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/res_writer.h"
#include "tests/gamestate/eval_fixture.h"

namespace hew {

// Keeps the action it is given: the least handlers of the starters' types free at once.
inline void keep(HE*) {}

class World : public evt::Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    if (HasFatalFailure()) return;
    stadt = Mensch(0, 10);
    gm_StadtCharacter = stadt;
    player = Mensch(1, 6);
    gm_CurrentPlayer = player;
    StartLayer();
    cm_SeedLocalStream(7);
    ASSERT_EQ(he_Init(), 0);
    he_NextSerial = 0;
    he_OpenEventBar();
    sv_ActionRunMode = 1;
    main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
    main_Difficulty = 1;
    gm_ResetHooks();
  }
  void TearDown() override {
    he_CloseEventBar();
    he_Exit();
    he_GamePaused = 0;
    he_CloseSelectedRequest = 0;
    he_SetMessageSoundProc(nullptr);
    sv_ActionRunMode = 0;
    sv_CurrentGebaeude = nullptr;
    sv_CurrentObjekt = nullptr;
    main_GameMode = 0;
    main_Difficulty = 1;
    gm_CurrentPlayer = nullptr;
    gm_StadtCharacter = nullptr;
    gm_ResetHooks();
    if (texts) {
      txt_Reset();
      vfs_exit(0);
    }
    Model::TearDown();
  }
  // Runs what was requested, as the frame driver's pumps would.
  static void Pump() {
    for (int i = 0; i < 6; ++i) {
      cm_SendQueue();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
  }
  // Loads consecutive texts from first_id on as one text file.
  void Texts(int32_t first_id, const std::vector<std::string>& lines) {
    std::string folder = dir + "textbin_german";
    ASSERT_TRUE(ftree_MakeDirs(folder));
    std::vector<resw_Text> t;
    for (const std::string& s : lines) t.push_back({"", 255, s});
    ASSERT_TRUE(resw_WriteFile((folder + "/news.res").c_str(), resw_Build(first_id, t)));
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    txt_Reset();
    ASSERT_EQ(txt_LoadTextFile("news"), 1);
    txt_EngineOpen = true;
    texts = true;
  }
  // The live actions of a type in serial order.
  static std::vector<HE*> Of(uint8_t type) {
    std::vector<HE*> out;
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); a; a = he_fn_Handlung()) out.push_back(a);
    return out;
  }
  static std::string Text(const HE* a) { return a && a->text ? std::string(a->text) : std::string(); }

  gm_Character* stadt = nullptr;
  gm_Character* player = nullptr;
  bool texts = false;
};

} // namespace hew
