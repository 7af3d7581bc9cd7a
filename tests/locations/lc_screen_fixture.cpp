#include "tests/locations/lc_screen_fixture.h"

#include <algorithm>

#include "actions/he.h"
#include "actions/he_types.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "host/system.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "scripts/evt_room.h"
#include "tests/fixtures/file_tree.h"
#include "units/net/net.h"

namespace lcs {

FakeMaster* fm = nullptr;
std::vector<Box> boxes;
std::vector<Jump> jumps;
int cleared_jumps = 0;
std::vector<std::string> contacts;
int restores = 0;
gm_GebaeudeInst* pending_geb = nullptr;
gm_ObjektInst* pending_room = nullptr;
gm_GebaeudeInst* under_mouse = nullptr;
int32_t hover_state = 0;
d3_Object* clicked = nullptr;

namespace {

FakeMaster g_master;

bool master(sv_ScreenId id, int32_t word) { return fm->Call(id, word); }
int32_t top() { return int32_t(fm->stack.size()); }
int32_t base() { return fm->base; }
void set_base(int32_t b) { fm->base = b; }
void close_top(int32_t n) { fm->close = n > 0 ? n : 0; }
int32_t green(const io_TextRef& title, const io_TextRef&, int32_t flags, const io_Arg*, int32_t) {
  boxes.push_back({title.id, flags});
  return 0;
}
bool quick(gm_GebaeudeInst** geb, gm_ObjektInst** room) {
  if (!pending_geb) return false;
  *geb = pending_geb;
  *room = pending_room;
  return true;
}
void clear_quick() {
  ++cleared_jumps;
  pending_geb = nullptr;
  pending_room = nullptr;
}
void jump(gm_GebaeudeInst* geb, int32_t room, const char*) { jumps.push_back({geb, room}); }
gm_GebaeudeInst* mouse_geb() { return under_mouse; }
int32_t hover() { return hover_state; }
d3_Object* clicked_obj() { return clicked; }
d3_Object* contact(const char* name, int32_t, int32_t) {
  contacts.push_back(name);
  return nullptr;
}
void restore() { ++restores; }

} // namespace

bool FakeMaster::OnStack(sv_ScreenId id) const { return std::find(stack.begin(), stack.end(), id) != stack.end(); }

int FakeMaster::Count(int32_t word) const {
  return int(std::count_if(calls.begin(), calls.end(), [word](const FrameCall& c) { return c.word == word; }));
}

bool FakeMaster::Call(sv_ScreenId id, int32_t word) {
  calls.push_back({id, word});
  if (++frames > limit) close = int32_t(stack.size());
  if (id != 0) {
    if (Top() != id) {
      if (close > 0) return false;
      if (OnStack(id)) {
        ++refused;
        return false;
      }
      stack.push_back(id);
    }
    if (close > 0) {
      --close;
      stack.pop_back();
      return false;
    }
  }
  if (script) script(Top());
  return true;
}

void Screens::SetUp() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_ClearMessageBoxes();
  d3_StartCore();
  m_init(8192);
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_DECIDES;
  sv_CurrentStadt = 0;
  sv_SelectedGebaeude = nullptr;
  gm_Reset();
  gm_ResetDate();
  he_Init();
  rnd_Seed(1);
  inp_Frame = {};
  std::fill(std::begin(inp_KeyDown), std::end(inp_KeyDown), uint8_t(0));
  lc_ResetLocation();
  lc_ResetSceneOps();
  evt_CurrentRoom = 0;

  dir = ftree_MakeTemp("lc_screen");
  ASSERT_FALSE(dir.empty());
  dir += "/";
  set = std::make_unique<fx_ProtoSet>();
  fx_ProtoSet* s = set.get();
  fx_ClearProtos(s);
  for (int room : {kTischlerei, kWerkstatt, kZelle, kDiebesZelle, kHalle, 19}) fx_SetObjekt(s, room, 2, "RAUM");
  fx_SetObjekt(s, kRegal, 6, "REGAL");
  const struct {
    int prototype, klasse;
  } kinds[] = {{kTaverne, 22}, {kKerker, 6}, {kDiebe, 4}, {kHaus, 2},
               {kRathaus, 15}, {kMarkt, 10}, {kAmt, 11}, {kWerk, 21}, {kKontor, 16}};
  for (const auto& k : kinds) fx_SetGebaeude(s, k.prototype, uint8_t(k.klasse), "GEBAEUDE");
  ASSERT_TRUE(fx_WriteProtos(s, dir.c_str()));
  ASSERT_EQ(gm_Open(dir.c_str()), 0);
  gm_ClearCharacters();
  const uint16_t mine = gm_CreateCharacter(6, -1, -1, 25, nullptr, 0, 0, 0);
  stranger = gm_CreateCharacter(1, -1, -1, 30, nullptr, 0, 0, 0);
  me = gm_CharacterAt(mine);
  ASSERT_NE(me, nullptr);
  ASSERT_NE(gm_CharacterAt(stranger), nullptr);
  gm_CurrentPlayer = me;

  g_master = FakeMaster{};
  fm = &g_master;
  boxes.clear();
  jumps.clear();
  contacts.clear();
  cleared_jumps = restores = 0;
  pending_geb = nullptr;
  pending_room = nullptr;
  under_mouse = nullptr;
  hover_state = 0;
  clicked = nullptr;
  gm_ResetHooks();
  gm_Hook.MASTER = master;
  gm_Hook.sv_GetMasterTop = top;
  gm_Hook.sv_GetMasterBase = base;
  gm_Hook.sv_SetMasterBase = set_base;
  gm_Hook.sv_CloseTopScreens = close_top;
  gm_Hook.sv_MessageBoxGreen = green;
  gm_Hook.sv_GetQuickJump = quick;
  gm_Hook.sv_ClearQuickJump = clear_quick;
  gm_Hook.sv_QuickJump = jump;
  gm_Hook.sv_GebaeudeUnderMouse = mouse_geb;
  gm_Hook.sv_HoverState = hover;
  gm_Hook.sv_ClickedObject = clicked_obj;
  gm_Hook.RegisterStatusText = contact;
  gm_Hook.sv_RestoreCamera = restore;
}

void Screens::TearDown() {
  gm_ResetHooks();
  lc_ResetSceneOps();
  lc_ResetLocation();
  gm_CurrentPlayer = nullptr;
  sv_SelectedGebaeude = nullptr;
  he_FreeAll();
  cm_Close();
  nt_Reset();
  gm_Reset();
  d3_StartCore();
  main_GameMode = 0;
  inp_Frame = {};
  err_Stop();
  fm = nullptr;
  ftree_Remove(dir);
}

gm_GebaeudeInst* Screens::Building(int prototype, uint16_t slot) {
  gm_GebaeudeInst* geb = gm_CreateGebaeude(prototype, slot);
  EXPECT_NE(geb, nullptr);
  if (geb) geb->flags[0] = 0;
  return geb;
}

gm_ObjektInst* Screens::Room(gm_GebaeudeInst* geb, int prototype) {
  gm_ObjektInst* room = gm_AllocRaum(geb, prototype);
  EXPECT_NE(room, nullptr);
  return room;
}

} // namespace lcs
