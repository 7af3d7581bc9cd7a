// The built-in action codes: their declarations, the next-motion and play handlers with the
// play operations, and for the codes whose handlers come later a body that ends the entry on
// its first run, so that queues move on. The module's start and stop.
#include <cstdio>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

void ends_at_once(ch_Action* a) { ch_UnlinkAction(a); }

void put_anim(ch_Action* a, const char* anim) {
  snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", anim ? anim : "");
}

} // namespace

void ch_ActNextMotion(ch_Action* a) {
  if (ch_PlayNextMotion(a) == -1) ch_UnlinkAction(a);
}

void ch_ActPlayAnim(ch_Action* a) {
  ch_Character* c = a->figure;
  const int32_t loops = a->Data[0];
  if (a->phase == 0) {
    if (loops == -1) c->flags |= CH_F_BUSY;
    ch_QueueNextAnim(c, ch_AreaName(a, CH_AREA_ANIM), loops > 1 ? loops : 1);
  }
  const float speed = ch_GetAreaFloat(a, CH_AREA_ROOM);
  if (c->CurrentAnimStream && c->CurrentAnimStream->stream && speed != 0.0f) c->CurrentAnimStream->speed = speed;
  if (a->phase == 0) return;
  if (a->finish && loops == -1) c->flags &= uint8_t(~CH_F_BUSY);
  if ((a->finish || loops != -1) && ch_AnimDone(c)) {
    ch_CheckAniMorph(c);
    ch_UnlinkAction(a);
  }
}

ch_Action* ch_AddPlayAnimSpeed(ch_Character* c, const char* anim, int32_t loops, float speed) {
  const int32_t args[1] = {loops};
  ch_Action* a = ch_AddAction(c, '.', args);
  if (!a) return nullptr;
  put_anim(a, anim);
  ch_PutAreaFloat(a, CH_AREA_ROOM, speed);
  return a;
}

int32_t ch_AddPlayAnim(ch_Character* c, const char* anim, int32_t loops) {
  return ch_AddPlayAnimSpeed(c, anim, loops, 1.0f) ? 1 : 0;
}

d3_Object* ch_GetRndWaitDummy() { return nullptr; } // the wait dummies come with path walking

void ch_DeclareBuiltins() {
  struct Builtin {
    int32_t code;
    ch_ActionProc handler;
    const char* anim;
    int32_t args;
  };
  const Builtin table[18] = {
      {7, ends_at_once, "bewegung/dreh_90_rechts", 2},
      {0, ch_ActNextMotion, "", 0},
      {23, ch_ActPlayAnim, "", 0},
      {'-', ends_at_once, "bewegung/gehen", 3},
      {':', ends_at_once, "bewegung/gehen", 3},
      {'9', ends_at_once, "", 1},
      {'.', ch_ActPlayAnim, "", 1},
      {'/', ends_at_once, "", 0},
      {'0', ends_at_once, "", 0},
      {'1', ends_at_once, "", 0},
      {'2', ends_at_once, "", 0},
      {'3', ends_at_once, "", 3},
      {'5', ends_at_once, "", 1},
      {'6', ends_at_once, "", 0},
      {'7', ends_at_once, "", 1},
      {'8', ends_at_once, "", 1},
      {';', ends_at_once, "", 1},
      {'4', ends_at_once, "", 5},
  };
  for (const Builtin& b : table) ch_DeclareAction(b.code, b.handler, b.anim, b.args);
}

// ---- module ----

int32_t ch_Open() {
  if (!ch_ActionPool)
    ch_ActionPool = static_cast<ch_Action*>(m_alloc_debug(sizeof(ch_Action) * CH_POOL_SIZE, "ch:Open:ActionQueue"));
  if (!ch_ActionPool) return 0;
  for (ch_ActionDecl& d : ch_Actions) d = ch_ActionDecl{};
  for (ch_Character*& c : ch_Characters) c = nullptr;
  for (ch_ActionSide& s : ch_ActionSides) s = ch_ActionSide{};
  ch_DeclareBuiltins();
  ch_ResetState();
  return 1;
}

void ch_Close() {
  if (ch_ActionPool)
    for (ch_ActionSide& s : ch_ActionSides) {
      m_free_debug(s.path);
      m_free_debug(s.received);
      s.path = nullptr;
      s.received = nullptr;
    }
  ch_DeleteAll();
  m_free_debug(ch_ActionPool);
  ch_ActionPool = nullptr;
}
