/*
 * Brings up a small engine around the script module for each test and takes it down again,
 * checking that no tracked memory block is left over. A test writes a script into the temporary
 * game folder, loads and starts it, then drives it by steps and ticks. What the script reports
 * goes through the recording commands into static lists, because a command gets no pointer to the
 * test; SetUp empties them.
 */
#include "tests/scripts/evt_fixture.h"

#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "scripts/evt_room.h"
#include "tests/fixtures/file_tree.h"

namespace {

// Does nothing, so the error handler's exit callback returns to the test.
void no_exit() {}

int32_t out(evt_Script*, const evt_Call& c) {
  ScriptTest::outs().push_back(evt_ArgInt(c, 0));
  return 0;
}
int32_t out_s(evt_Script*, const evt_Call& c) {
  ScriptTest::texts().push_back(evt_ArgText(c, 0));
  return 0;
}
int32_t out_f(evt_Script*, const evt_Call& c) {
  ScriptTest::floats().push_back(evt_ArgFloat(c, 0));
  return 0;
}

} // namespace

std::vector<int32_t>& ScriptTest::outs() {
  static std::vector<int32_t> v;
  return v;
}
std::vector<std::string>& ScriptTest::texts() {
  static std::vector<std::string> v;
  return v;
}
std::vector<float>& ScriptTest::floats() {
  static std::vector<float> v;
  return v;
}

void ScriptTest::SetUp() {
  host_SetHeadless(true);
  host_ClearMessageBoxes();
  err_Start(no_exit, nullptr, nullptr, ERR_FLAG_MSGBOX);
  d3_ResetHooks();
  d3_StartCore();
  m_init(65536);
  tb_Reset();
  d3_StartCore();
  // Taken once the core is up, so that the core's own blocks are not counted as a leak.
  base_blocks = m_GetStats().cur_blocks;
  dir = ftree_MakeTemp("vobra_scripts");
  ASSERT_FALSE(dir.empty());
  ftree_MakeDirs(dir + "/scripts");
  vfs_init(dir.c_str(), VFS_MODE_UPPER);
  evt_CurrentRoom = -1;
  evt_Init();
  ecmd_RegisterAll();
  const uint8_t i1[] = {EVT_T_INT}, s1[] = {EVT_T_STRING}, f1[] = {EVT_T_FLOAT};
  evt_ImportCommand("Out", out, EVT_T_VOID, 1, i1);
  evt_ImportCommand("OutS", out_s, EVT_T_VOID, 1, s1);
  evt_ImportCommand("OutF", out_f, EVT_T_VOID, 1, f1);
  outs().clear();
  texts().clear();
  floats().clear();
}

void ScriptTest::TearDown() {
  evt_Close();
  d3_ResetHooks();
  d3_StartCore();
  vfs_exit(0);
  // Compared after the scripts and the file system are closed but before m_shutdown, while the
  // statistics still describe this test.
  EXPECT_EQ(m_GetStats().cur_blocks, base_blocks);
  m_shutdown();
  err_Stop();
  tb_Reset();
  ftree_Remove(dir);
  evt_CurrentRoom = -1;
}

void ScriptTest::write(const std::string& name, const std::string& text) {
  ASSERT_TRUE(ftree_WriteFile(dir + "/scripts/" + name, text));
  // The tree was built before this file existed, so it is built again to let the loader find it.
  vfs_init(dir.c_str(), VFS_MODE_UPPER);
}

evt_Script* ScriptTest::load(const std::string& text, const std::string& name) {
  write(name, text);
  return evt_LoadScriptFile(name.c_str());
}

evt_Script* ScriptTest::start(const std::string& text, const std::string& name) {
  evt_Script* sc = load(text, name);
  return sc && evt_RunScript(sc) ? sc : nullptr;
}

void ScriptTest::steps(int n) {
  for (int i = 0; i < n; ++i) evt_RunScripts();
}

int ScriptTest::run_out(int limit) {
  // The check comes before the step, so the result is 0 when nothing runs. A result equal to limit
  // does not tell whether the last step ended the scripts.
  for (int i = 0; i < limit; ++i) {
    bool any = false;
    for (int s = 0; s < EVT_SLOTS; ++s)
      if (evt_Scripts[s].flags & EVT_F_RUNNING) any = true;
    if (!any) return i;
    evt_RunScripts();
  }
  return limit;
}

void ScriptTest::ticks(int n) {
  for (int i = 0; i < n; ++i) tb_TimerProc();
}

bool ScriptTest::ring_has(const std::string& text) {
  for (const evt_ErrorLine& e : evt_ErrorRing)
    if (std::strstr(e.text, text.c_str())) return true;
  return false;
}

int32_t ScriptTest::global(const evt_Script* sc, const char* name) {
  for (int32_t i = 0; sc && i < sc->var_count; ++i)
    if (std::strcmp(sc->vars[i].name, name) == 0) {
      int32_t v;
      // Copies four bytes, so the name must be that of an int; a byte variable would not do.
      std::memcpy(&v, sc->vars[i].data, 4);
      return v;
    }
  return -999;
}
