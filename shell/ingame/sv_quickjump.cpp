// The quick jump's request and its end; the game screen (locations/lc_screen.cpp) and a
// public building's hall carry it into the building and room, the object handling clicks its
// contact once the room is shown.
#include "shell/ingame/sv_quickjump.h"

#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "locations/lc_screen.h"
#include "shell/master.h"

sv_QuickJumpRec QuickJump = {};

namespace {

constexpr uint8_t kKlassePrison = 6;
constexpr uint8_t kKlasseThieves = 4;

// In jail only a prison, or the thieves' den whose resident is the player, is a target.
bool allowed_while_jailed(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  if (!me || me->handlung_byte == 0) return true;
  const uint8_t k = gm_GebKlasse(geb);
  return k == kKlassePrison || (k == kKlasseThieves && gm_GetInt32(geb->klassen_daten, 0) == me->id);
}

gm_ObjektInst* child_with_id(const gm_GebaeudeInst* geb, int32_t id) {
  if (id < 0) return nullptr;
  int budget = GM_MAX_OBJEKTE;
  for (gm_ObjektInst* o = gm_FirstObjekt(geb); o && budget-- > 0; o = gm_Next(o))
    if (o->id == id) return o;
  return nullptr;
}

bool screens_above_view() { return sv_MasterBase > 0 && sv_MasterTop > sv_MasterBase; }

// A private room's scene read now, while the jump leaves the screens, as the visit would
// read it on entry: the room stands as the one shown meanwhile, and the jump rests, so that
// the loading frames draw.
void prepare_scene(gm_ObjektInst* room) {
  gm_ObjektInst* shown = lc_CurRaum;
  lc_CurRaum = room;
  QuickJump.Pending = 0;
  const int32_t slot = lc_SceneOp.init_GetObjektUniverse(room->prototype);
  if (slot < 0 || lc_SceneOp.init_IsUniverseDeflated(slot)) {
    gm_Hook.sv_SetLoading(1);
    lc_SceneOp.init_LoadObjektScene(room->prototype);
    gm_Hook.sv_SetLoading(0);
  }
  lc_CurRaum = shown;
  QuickJump.Pending = 1;
}

void to_game_screen() { sv_CloseScreensTo(sv_ScreenIdOf(lc_GameScreen)); }

} // namespace

void sv_QuickJump(gm_GebaeudeInst* geb, int32_t room_id, const char* contact) {
  if (QuickJump.Pending || !geb || !allowed_while_jailed(geb)) return;
  gm_GebaeudeInst* current = lc_CurGebaeude ? lc_CurGebaeude : lc_CurOeffentlich;
  const bool pub = gm_IsOeffentlich(geb) != 0;
  gm_ObjektInst* room = child_with_id(geb, room_id);
  if (!room && pub) room = gm_FindInListe(gm_FirstObjekt(geb), SV_JUMP_HALL);
  QuickJump.TargetBuilding = geb;
  QuickJump.TargetRoom = room;
  // The name may come from an action any machine made: cut, always ended.
  const size_t n = contact ? strnlen(contact, SV_JUMP_CONTACT - 1) : 0;
  std::memcpy(QuickJump.ContactName, contact ? contact : "", n);
  QuickJump.ContactName[n] = 0;
  QuickJump.Pending = 1;
  if (room && room->prototype != 0) {
    if (room == lc_CurRaum) {
      // There already: the screens above go and the contact is clicked after them.
      if (screens_above_view())
        sv_CloseTopScreens(sv_MasterTop - sv_MasterBase);
      else
        QuickJump.Pending = 0;
      return;
    }
    if (geb == current && pub) {
      QuickJump.Pending = 0;
      return;
    }
    geb->eingang = room->prototype;
    if (!pub) prepare_scene(room);
    to_game_screen();
    return;
  }
  if (geb != current)
    to_game_screen();
  else
    QuickJump.Pending = 0;
}

bool sv_QuickJumpPending() { return QuickJump.Pending != 0; }

bool sv_GetQuickJump(gm_GebaeudeInst** geb, gm_ObjektInst** room) {
  if (!QuickJump.Pending) return false;
  if (geb) *geb = QuickJump.TargetBuilding;
  if (room) *room = QuickJump.TargetRoom;
  return true;
}

void sv_ClearQuickJump() { QuickJump = {}; }

d3_Object* sv_QuickJumpArrival() {
  if (!QuickJump.Pending || !QuickJump.TargetBuilding || lc_OpenBuilding() != QuickJump.TargetBuilding) return nullptr;
  const gm_ObjektInst* room = QuickJump.TargetRoom;
  if (!(lc_CurRaum == room || !room || room->prototype == SV_JUMP_HALL)) return nullptr;
  QuickJump.Pending = 0;
  if (!QuickJump.ContactName[0]) return nullptr;
  return d3_FindObject(nullptr, D3_WALK_ALL, QuickJump.ContactName, nullptr);
}

void sv_InstallQuickJumpHooks() {
  gm_Hook.sv_QuickJump = sv_QuickJump;
  gm_Hook.sv_GetQuickJump = sv_GetQuickJump;
  gm_Hook.sv_ClearQuickJump = sv_ClearQuickJump;
}

void sv_ResetQuickJump() { QuickJump = {}; }
