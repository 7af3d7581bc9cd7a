/*
 * Runs one command at a time through the real command layer, so that a test can look at the game
 * state it leaves. SetUp clears the shared tables and counters before each test, and a test that
 * needs prototypes then calls OpenModel. Run takes the request path and the pump, while Arrive
 * puts a record straight among the received ones.
 */
#include "tests/gamestate/commands/cm_sys_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/vfs.h"
#include "gamestate/gm_hooks.h"
#include "tests/fixtures/proto_writer.h"
#include "town/town_commands.h"

namespace cms {

void Executors::SetUp() {
  cmt::Layer::SetUp();
  cm_RegisterCommands(); // the layer fixture records some types; these tests run the real ones
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_ClearMessageBoxes();
  gm_Reset();
  gm_ClearCharacters();
  gm_ResetDate();
  cm_ResetRequests();
  cm_ResetSys();
  // A fixed seed makes the seeds written into own commands repeat from test to test.
  cm_SeedLocalStream(1);
  memset(stadt_Kapazitaeten, 0, sizeof stadt_Kapazitaeten);
  sv_SelectedGebaeude = nullptr;
  gm_IdCounter = 1000;
}

void Executors::TearDown() {
  cm_ResetSys();
  gm_Reset();
  vfs_exit(0);
  err_Stop();
  // dir stays empty unless OpenModel made a folder, so other tests delete nothing.
  if (!dir.empty()) std::filesystem::remove_all(dir);
  cmt::Layer::TearDown();
}

void Executors::OpenModel() {
  char tmpl[] = "/tmp/cm_sys_XXXXXX";
  // mkdtemp writes the final name into tmpl, which must therefore be a writable array. A failed
  // ASSERT here leaves only OpenModel; the calling test goes on.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = std::string(tmpl) + "/";
  auto set = std::make_unique<fx_ProtoSet>();
  fx_ClearProtos(set.get());
  fx_SetObjekt(set.get(), 2, 2, "Stube");
  fx_AddSlot(fx_SetGebaeude(set.get(), kHaus, 1, "Haus"), 2, true);
  fx_AddSlot(fx_SetGebaeude(set.get(), kVilla, 2, "Villa"), 2, true);
  gm_GebaeudeProt* w1 = fx_SetGebaeude(set.get(), kWerk1, 4, "Werk1");
  w1->level = 1;
  w1->max_level = 2;
  gm_GebaeudeProt* w2 = fx_SetGebaeude(set.get(), kWerk2, 4, "Werk2");
  w2->level = 2;
  w2->max_level = 2;
  fx_SetGebaeude(set.get(), kAnders, 4, "anders");
  ASSERT_TRUE(fx_WriteProtos(set.get(), dir.c_str()));
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  gm_ClearCharacters();
  stadt_Kapazitaeten[kHaus][0] = 2;
  // A scene folder with one group file, of another prototype.
  std::filesystem::create_directories(dir + "scene/gebaeude/stadt");
  FILE* f = fopen((dir + "scene/gebaeude/stadt/gb_ANDERS.ogr").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("group", f);
  fclose(f);
  // Comes after the group file is written because the tree is read here; files added later need
  // another vfs_init.
  ASSERT_EQ(vfs_init((dir + "scene").c_str(), VFS_MODE_KEEPCASE), 1);
}

int32_t Executors::Run(const cm_Command& cmd) {
  int32_t slot = cm_AddRequest(&cmd);
  cmt::pump();
  return slot;
}

void Executors::Arrive(cm_Command cmd) {
  // cmd is a copy, so the caller's record keeps its own slot and sender.
  cmd.slot = -1;
  cmd.sender = 9;
  cm_AddToReceived(&cmd);
  cm_ExecCommand();
}

gm_Character* Executors::NewPerson(uint8_t kind) {
  uint16_t s = gm_CreateCharacter(kind, -1, -1, 30, nullptr, 0, 0, 0);
  return s == GM_SLOT_NONE ? nullptr : &gm_Characters[s];
}

cm_Command words(uint8_t type, int32_t a, int32_t b, int32_t c) {
  cm_Command cmd;
  cm_ClearCommand(&cmd, type);
  cm_Put32(&cmd, 16, a);
  cm_Put32(&cmd, 20, b);
  cm_Put32(&cmd, 24, c);
  return cmd;
}

cm_Command sys(uint8_t sub, int32_t w0, int32_t w1, int32_t w2, int32_t w3) {
  cm_Command c;
  cm_ClearCommand(&c, 32);
  cm_Put8(&c, CM_PAYLOAD, sub);
  const int32_t w[] = {w0, w1, w2, w3};
  // The sub-type takes one byte, so the words start at payload offsets 1, 5, 9 and 13.
  for (int i = 0; i < 4; ++i) cm_Put32(&c, CM_PAYLOAD + 1 + 4 * i, w[i]);
  return c;
}

} // namespace cms
