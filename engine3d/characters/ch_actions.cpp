// The built-in action codes: their declarations and handlers (turning, playing, sitting and
// standing up, taking and dropping items, moving between universes, passing gates, facing,
// showing, fading and waiting) with the add operations; the module's start and stop.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "engine3d/d3sm.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/tb.h"

namespace {

constexpr int32_t kDone = 99999999; // an item frame once the item was placed or removed
constexpr uint8_t kStarted = 0x01;  // the entry's flags: a turn or stand-up under way
// In radians, about 11.5 degrees. A turn smaller than this runs on key frames alone, without a
// turning animation.
constexpr float kSmallTurn = 0.2f;
// The share of a whole fade done per update tick, so a fade takes 50 ticks.
constexpr float kFadeStep = 0.02f;
constexpr float kFadeNeighbours = 30.0f;
constexpr int32_t kFadeWait = 75;
constexpr uint32_t kTurnKeyFlags = uint32_t(0x1C) << 8 | uint32_t(D3_AF_PLAYING) << 16;

void put_anim(ch_Action* a, const char* anim) {
  snprintf(reinterpret_cast<char*>(a->area + CH_AREA_ANIM), CH_AREA_NAME_SIZE, "%s", anim ? anim : "");
}
void put_name2(ch_Action* a, const char* name) {
  snprintf(reinterpret_cast<char*>(a->area + CH_AREA_NAME2), CH_AREA_NAME_SIZE, "%s", name ? name : "");
}

// A slot can exist without a stream. Both that case and a null slot come back as null, so callers
// may read slot->stream after a single test.
d3_MorphSlot* live(d3_MorphSlot* slot) { return slot && slot->stream ? slot : nullptr; }

bool animating(const ch_Character* c) { return live(c->CurrentAnimStream) || live(c->morph_anim); }

// One pass held at its end, the root motion left to the handler.
void one_pass(d3_MorphSlot* slot) {
  slot->flags[0] = 1;
  slot->flags[1] = uint8_t((slot->flags[1] & ~(D3_AF_ROOTPOS | D3_AF_ROOTANGLES)) | D3_AF_HOLD);
}

// Makes universe n current for a while and the previous one again after.
struct Visit {
  // Set before the constructor body runs, so it holds the universe from before the switch. An n
  // out of range leaves the current universe alone. The destructor runs on early returns too and
  // also undoes a switch made by other code inside the scope.
  int32_t before = d3_CurrentUniverse;
  explicit Visit(int32_t n) {
    if (n >= 0 && n < D3_MAX_UNIVERSES && n != before) d3_Hook.d3_SetUniverse(n, true);
  }
  ~Visit() {
    if (d3_CurrentUniverse != before) d3_Hook.d3_SetUniverse(before, true);
  }
};

// Returns the address of the figure's field, so the caller can tell an unknown hand number (null)
// from an empty hand (a pointer to null).
d3_Object** hand_slot(ch_Character* c, int32_t hand) {
  return hand == 1 ? &c->left_hand : hand == 2 ? &c->right_hand : hand == 3 ? &c->head_item : nullptr;
}

void set_opacity(ch_Character* c, uint32_t alpha) {
  if (c->object) d3_SetTreeTransparency(c->object, alpha);
  if (d3_Object* cart = ch_GetTransport(c)) d3_SetTreeTransparency(cart, alpha);
}

void world_pos(d3_Object* o, d3_Vec3* out) { d3_GetWorldPos(o, &o->pos, out); }

// Takes ('1') or drops ('2') the item when the animation reaches its frame.
void item_step(ch_Action* a, bool take) {
  ch_Character* c = a->figure;
  const int32_t hand = a->Data[2];
  // Overwriting Data[0] with kDone records that the item was handled, so neither of the later
  // tests places it a second time. A drop passes null instead of an item name.
  auto place = [&] {
    ch_AttachItem(c, hand, take ? ch_AreaName(a, CH_AREA_NAME2) : nullptr);
    a->Data[0] = kDone;
  };
  if (a->phase == 0) {
    d3_Object** held = hand_slot(c, hand);
    // Dropping from an empty or unknown hand ends here, before an animation is queued.
    if (!take && (!held || !*held)) {
      ch_UnlinkAction(a);
      return;
    }
    const char* anim = ch_AreaName(a, CH_AREA_ANIM);
    // Without a playable animation there is no frame to wait for, so the item changes hands at
    // once.
    if (!anim[0] || !ch_QueueNextAnim(c, anim, 1)) {
      place();
      ch_UnlinkAction(a);
      return;
    }
  }
  d3_MorphSlot* cur = live(c->CurrentAnimStream);
  // While NextAnim is set, the current stream still belongs to an earlier animation and its frame
  // number says nothing about this one.
  if (a->Data[0] != kDone && !c->NextAnim && cur && cur->current >= a->Data[0]) place();
  if (c->NextAnim) return;
  if (ch_AnimDone(c)) {
    // Catches a frame number beyond the animation's end, or one never seen between two runs: the
    // item is still placed before the action goes.
    if (a->Data[0] != kDone) place();
    ch_CheckAniMorph(c);
    ch_UnlinkAction(a);
  }
}

// Key durations count three ticks each; at least one.
int32_t key_units(int32_t ticks) { return ticks > 3 ? (ticks + 2) / 3 : 1; }

// The turn's key-frame animation: the part of amount the turn animation leaves.
d3_ObjAnim* start_turn_keys(ch_Character* c, const d3_MorphSlot* slot, float amount) {
  // Both keys start zeroed, so the first key is no rotation at all and the second holds the whole
  // remainder to be reached.
  d3_AnimKey keys[2] = {};
  if (slot) {
    const tp_veranimstream* s = slot->stream;
    int32_t t = 0;
    // The last frame's duration is left out, since the movement is complete once that frame is
    // reached.
    for (int32_t i = 0; i + 1 < s->frame_count; ++i) t += s->frames[i].duration;
    // The root angles of the last frame are what the animation itself turns. If it turns 1.5 and
    // the amount is 2.0, the keys add the missing 0.5; x and z are cancelled out completely.
    const d3_Vec3 r = s->frames[s->frame_count - 1].root_angles;
    // May be zero or negative for a short animation; key_units then makes it 1.
    keys[0].duration = key_units(t - 30);
    keys[1].angles[0] = -r.x;
    keys[1].angles[1] = amount - r.y;
    keys[1].angles[2] = -r.z;
  } else {
    keys[0].duration = key_units(8);
    keys[1].angles[1] = amount;
  }
  keys[1].duration = keys[0].duration;
  return CreateObjAnim(c->object, kTurnKeyFlags, 2, keys);
}

// Brings an angle into -pi to pi, so a turn takes the shorter way: 4.0 becomes about -2.28.
float wrap_pi(float r) {
  while (r > D3_PI) r -= 2.0f * D3_PI;
  while (r < -D3_PI) r += 2.0f * D3_PI;
  return r;
}


ch_Action* add_stand_up(ch_Character* c, const char* anim) {
  // The seated flag is set only when ch_ActSit finishes, so a stand-up added while the sit is
  // still queued or playing is refused.
  if (!c || !(c->flags & CH_F_SEATED)) return nullptr;
  ch_Action* a = ch_AddAction(c, '0');
  if (a) put_anim(a, anim);
  return a;
}

int32_t add_take(ch_Character* c, const char* anim, d3_Object* source, int32_t frame, int32_t hand) {
  // The item is remembered by the name of its first level's geometry, not by pointer, so the
  // action does not need the source object later. A source without a named geometry queues nothing
  // and returns 0.
  const d3_StockObject* g =
      source && source->draw ? source->draw->lods[0].geometry : nullptr;
  if (!c || !g || !g->name[0]) return 0;
  const int32_t args[3] = {frame, 0, hand};
  ch_Action* a = ch_AddAction(c, '1', args);
  if (!a) return 0;
  a->Data[0] = frame;
  a->Data[2] = hand;
  put_anim(a, anim);
  put_name2(a, g->name);
  return 1;
}

int32_t add_drop(ch_Character* c, const char* anim, const char* name, int32_t frame, int32_t hand) {
  if (!c) return 0;
  ch_Action* a = ch_AddAction(c, '2');
  if (!a) return 0;
  a->Data[0] = frame;
  a->Data[2] = hand;
  put_anim(a, anim);
  put_name2(a, name);
  return 1;
}

} // namespace

// ---- sitting and standing up ----

void ch_EndSit(ch_Character* c) {
  if (!c) return;
  if (d3_MorphSlot* sit = live(c->sit_anim)) {
    ch_InflateMeshes(c);
    // The name is copied out first, because the call below detaches the very stream that owns it.
    char name[D3_NAME_SIZE];
    snprintf(name, sizeof name, "%s", sit->stream->name);
    d3_DetachAnimStream(ch_Lod(c), name);
  }
  // Has to come before sit_anim is cleared, since it compares the two. Otherwise the figure would
  // keep a current stream pointing at the detached slot.
  if (c->CurrentAnimStream == c->sit_anim) c->CurrentAnimStream = nullptr;
  c->sit_anim = nullptr;
  c->flags &= uint8_t(~CH_F_SEATED);
}

// Phase 0 starts the animation, or takes over the one already playing if no name was given. Later
// runs poll ch_PlayNextMotion until it returns -1, and only then does the figure count as seated.
// The slot stays in sit_anim until ch_EndSit detaches it.
void ch_ActSit(ch_Action* a) {
  ch_Character* c = a->figure;
  if (a->phase == 0) {
    const char* anim = ch_AreaName(a, CH_AREA_ANIM);
    d3_MorphSlot* slot = nullptr;
    if (anim[0]) {
      c->flags |= CH_F_BUSY;
      slot = ch_AttachAni(c, anim, 1);
      if (!slot) return; // the next run finds nothing playing and sits at once
      c->sit_anim = slot;
      // Option bit 0 skips the movement: with 20 frames both indices become 19, so the figure is
      // in its final pose from the start.
      if (ch_GetArea32(a, CH_AREA_OPTIONS) & 1) {
        slot->current = slot->next = slot->stream->frame_count - 1;
        slot->time = 0;
      }
    } else if (!(slot = live(c->CurrentAnimStream))) {
      return;
    }
    one_pass(slot);
    return;
  }
  if (ch_PlayNextMotion(a) != -1) return;
  {
    Visit v(ch_GetUniverse(c));
    c->flags = uint8_t((c->flags | CH_F_SEATED) & ~CH_F_BUSY);
  }
  ch_UnlinkAction(a);
}

// The start is marked by kStarted and not by the phase, because the action may have to wait
// several runs for another animation to end first.
void ch_ActStandUp(ch_Action* a) {
  ch_Character* c = a->figure;
  if (!(a->flags & kStarted)) {
    if (animating(c)) {
      a->phase = -1; // the next run starts again
      return;
    }
    // Checked again here, although add_stand_up did so: the figure may have stopped sitting while
    // the action was queued.
    if (!(c->flags & CH_F_SEATED)) {
      ch_UnlinkAction(a);
      return;
    }
    d3_MorphSlot* slot = ch_AttachAni(c, ch_AreaName(a, CH_AREA_ANIM), 1);
    if (!slot) {
      ch_EndSit(c); // without its animation the figure still stands up
      ch_UnlinkAction(a);
      return;
    }
    one_pass(slot);
    a->flags |= kStarted;
    return;
  }
  if (ch_PlayNextMotion(a) != -1) return;
  // The sitting slot is released only after the stand-up has played, together with the seated
  // flag.
  ch_EndSit(c);
  ch_UnlinkAction(a);
}

// Returns the action itself, so a caller can still set bit 0 of CH_AREA_OPTIONS to start in the
// seated pose.
ch_Action* ch_AddSitDown(ch_Character* c, const char* anim) {
  ch_Action* a = c ? ch_AddAction(c, '/') : nullptr;
  if (a) put_anim(a, anim);
  return a;
}

int32_t ch_AddStandUp(ch_Character* c, const char* anim) { return add_stand_up(c, anim) ? 1 : 0; }

// ---- items ----

void ch_TakingObject(ch_Action* a) { item_step(a, true); }
void ch_DroppingObject(ch_Action* a) { item_step(a, false); }

int32_t ch_AddTakeRight(ch_Character* c, const char* anim, d3_Object* source, int32_t frame) {
  return add_take(c, anim, source, frame, 2);
}
int32_t ch_AddTakeLeft(ch_Character* c, const char* anim, d3_Object* source, int32_t frame) {
  return add_take(c, anim, source, frame, 1);
}
int32_t ch_AddDropRight(ch_Character* c, const char* anim, const char* name, int32_t frame) {
  return add_drop(c, anim, name, frame, 2);
}
int32_t ch_AddDropLeft(ch_Character* c, const char* anim, const char* name, int32_t frame) {
  return add_drop(c, anim, name, frame, 1);
}

// ---- universes and gates ----

void ch_Move2Universe(ch_Action* a) {
  ch_Character* c = a->figure;
  // Universe 0 goes only with CH_ID_NONE as location, and other universes need a real one: 3 with
  // location 12 passes, 0 with location 12 is refused.
  const int32_t u = a->Data[0], loc = a->Data[1], room = a->Data[2];
  // The checks run in order and the move itself is the last condition, so it is tried only with an
  // index inside the table. After a fault the location and room ids are unchanged.
  const char* fault = nullptr;
  if (u < 0)
    fault = "ch_Move2Universe(): Invalid universe (<0)!";
  else if (u == 0 && loc != CH_ID_NONE)
    fault = "ch_Move2Universe(): invalid combination of ids and universeindex (Action->Data[0]==0 && "
            "Action->Data[1]!=CH_ID_NONE)";
  else if (u != 0 && loc == CH_ID_NONE)
    fault = "ch_Move2Universe(): invalid combination of ids and universeindex (Action->Data[0]!=0 && "
            "Action->Data[1]==CH_ID_NONE)";
  else if (u >= D3_MAX_UNIVERSES || !ch_MoveCharacter2Universe(c, &d3_Universes[u]))
    fault = "ch_Move2Universe(): Could not change universe...";
  if (fault) {
    err_Message(fault);
    ch_UnlinkAction(a);
    return;
  }
  // Must be read before Visit below switches d3_CurrentUniverse; the visibility test compares
  // against it.
  const int32_t before = d3_CurrentUniverse;
  {
    Visit v(u);
    // location_id is still the old one here, so this applies to a figure leaving the shown
    // location. Storing the new ids earlier would change the test.
    if (c->location_id == ch_ShownLocation && c->object && c->object->draw) {
      if (u == 0)
        SelectTextureSet(c->object, ch_Lod(c), 0, false);
      else
        SelectTextureSet(c->object, ch_Lod(c), c->texture_variant, true);
    }
    ch_EndSit(c);
    // A given position wins over a dummy object. It is stored as three consecutive floats of four
    // bytes.
    if (a->area[CH_AREA_POS_GIVEN]) {
      const d3_Vec3 p{ch_GetAreaFloat(a, CH_AREA_POS), ch_GetAreaFloat(a, CH_AREA_POS + 4),
                      ch_GetAreaFloat(a, CH_AREA_POS + 8)};
      ch_SetPosition(c, &p, 0);
    } else {
      // For this action the animation area holds the name of the arrival dummy. If neither it nor
      // the default dummy is found, the figure keeps its coordinates.
      const char* name = ch_AreaName(a, CH_AREA_ANIM);
      d3_Object* at = d3_FindObject(nullptr, D3_WALK_DUMMY, name[0] ? name : "dummy_EINGANG", nullptr);
      if (!at) at = d3_FindObject(nullptr, D3_WALK_DUMMY, "dummy_EINGANG", nullptr);
      if (at) {
        d3_Vec3 p;
        world_pos(at, &p);
        ch_SetPosition(c, &p, 1);
      }
    }
    c->location_id = loc;
    c->room_id = room;
    ch_SetVisible(c, 1);
    const bool elsewhere = (u == before && c->location_id != CH_ID_NONE && c->location_id != ch_ShownLocation) ||
                           (ch_ShownRoom != CH_ID_NONE && ch_ShownRoom != c->room_id);
    // When a fade comes next, the figure stays hidden until ch_ActFade shows it; otherwise it
    // would pop up for a moment at full opacity.
    if (elsewhere || (a->next && a->next->code == '8')) ch_SetVisible(c, 0);
  }
  ch_UnlinkAction(a);
}

// Plays nothing itself but replaces itself with a chain: walk to the gate, fade out, change
// universe, fade in. Each step is inserted ahead of this action, so the order of the calls is the
// order in which they run.
void ch_UsingGate(ch_Action* a) {
  if (a->phase != 0) return;
  ch_Character* c = a->figure;
  const int32_t target = ch_GetArea32(a, CH_AREA_UNIVERSE);
  const int32_t own = ch_GetUniverse(c);
  if (own == target) {
    ch_UnlinkAction(a);
    return;
  }
  {
    // The gate is searched in the figure's own universe, which need not be the current one.
    Visit v(own);
    const char* gate = ch_AreaName(a, CH_AREA_NAME2);
    d3_Object* g = gate[0] ? d3_FindObject(nullptr, D3_WALK_MESH | D3_WALK_NODE | D3_WALK_DUMMY, gate, nullptr) : nullptr;
    d3sm_SuperMap* grid = g ? ch_GetSuperMap(c) : nullptr;
    d3_Vec3 p;
    int32_t x = 0, y = 0;
    // The comma operator fills p before it is converted to a cell. If there is no gate, no grid or
    // no matching cell, the walk is left out and the rest of the chain still runs.
    if (grid && grid->cells && (world_pos(g, &p), d3sm_3D2SuperMap(grid, &p, &x, &y, nullptr))) {
      const int32_t walk[3] = {x, y, own};
      ch_InsertAction(c, a, '-', walk);
    }
  }
  // A figure that is already hidden gets no fade-out, as ch_ActFade would first make it visible.
  if (c->object && c->object->type != D3_TYPE_HIDDEN) ch_InsertAction(c, a, '8', std::vector<int32_t>{0});
  const int32_t move[3] = {target, ch_GetArea32(a, CH_AREA_LOCATION), ch_GetArea32(a, CH_AREA_ROOM)};
  // Passes the arrival name on in the area where ch_Move2Universe looks for its dummy.
  if (ch_Action* m = ch_InsertAction(c, a, '3', move)) put_anim(m, ch_AreaName(a, CH_AREA_ANIM));
  ch_InsertAction(c, a, '8', std::vector<int32_t>{1});
  ch_UnlinkAction(a);
}

ch_Action* ch_UseGate(ch_Character* c, const char* arrival, const char* gate, int32_t universe, int32_t location_id,
                      int32_t room_id) {
  if (!c) return nullptr;
  // Only reported; the action is queued all the same.
  if (room_id == CH_ID_NONE) err_Message("ch_UseGate: room_id == ID_NONE");
  const int32_t args[5] = {universe, location_id, room_id, 0, 0};
  ch_Action* a = ch_AddAction(c, '4', args);
  if (!a) return nullptr;
  put_anim(a, arrival);
  put_name2(a, gate);
  // ch_UsingGate reads its target from these areas, not from Data.
  ch_PutArea32(a, CH_AREA_UNIVERSE, universe);
  ch_PutArea32(a, CH_AREA_LOCATION, location_id);
  ch_PutArea32(a, CH_AREA_ROOM, room_id);
  return a;
}

// ---- turning and facing ----

void ch_ActTurn(ch_Action* a) {
  ch_Character* c = a->figure;
  d3_Object* o = c->object;
  if (!o) {
    ch_UnlinkAction(a);
    return;
  }
  if (!(a->flags & kStarted)) {
    if (animating(c)) {
      a->phase = -1;
      return;
    }
    // Despite its name this holds radians: 90 in Data[0] becomes about 1.571.
    const float deg = float(a->Data[0]) * D3_PI / 180.0f;
    // With Data[1] set, Data[0] is a heading and not an amount. At a facing yaw of 3.0 and a
    // heading of 90 the sum is -4.571, which wraps to 1.712, the shorter way round.
    const float amount = a->Data[1] ? wrap_pi(-ch_FacingYaw(o) - deg) : deg;
    // The final angles are fixed at the start, so finish can set them exactly whatever the
    // animation and the keys add up to.
    a->turn[0] = o->angles.x;
    a->turn[1] = o->angles.y + amount;
    a->turn[2] = o->angles.z;
    d3_MorphSlot* slot = nullptr;
    if (amount >= kSmallTurn)
      slot = ch_AttachAni(c, "bewegung/dreh_90_links", 1);
    else if (amount <= -kSmallTurn)
      slot = ch_AttachAni(c, "bewegung/dreh_90_rechts", 1);
    // Runs beside the turning animation and supplies the rest of the angle, or the whole of it
    // when slot is null.
    c->turn_anim = start_turn_keys(c, slot, amount);
    a->flags |= kStarted;
    return;
  }
  // Both animations are removed before the final angles are written, so neither can move the
  // object afterwards. The object's animation is freed only if it is still the one this turn
  // created.
  auto finish = [&] {
    const d3_Vec3 end{a->turn[0], a->turn[1], a->turn[2]};
    if (d3_MorphSlot* cur = live(c->CurrentAnimStream)) {
      char name[D3_NAME_SIZE];
      snprintf(name, sizeof name, "%s", cur->stream->name);
      d3_DetachAnimStream(ch_Lod(c), name);
      c->CurrentAnimStream = nullptr;
    }
    if (c->turn_anim && o->anim == c->turn_anim) d3_FreeObjAnim(o);
    c->turn_anim = nullptr;
    d3_SetObjectAngles(o, &end);
    ch_UnlinkAction(a);
  };
  const bool keys = c->turn_anim && o->anim == c->turn_anim;
  // The keys may end before the body animation. They are freed then, and the turn goes on until
  // that animation has finished too.
  if (keys && c->turn_anim->flags.has1(D3_AF_FINISHED)) {
    d3_FreeObjAnim(o);
    c->turn_anim = nullptr;
    if (!live(c->CurrentAnimStream)) return finish();
  }
  d3_MorphSlot* cur = live(c->CurrentAnimStream);
  if (cur && (cur->flags[1] & D3_AF_FINISHED)) return finish();
  // Covers the case that both are gone without a finished flag having been seen, so the action
  // cannot hang.
  if (!cur && !(c->turn_anim && o->anim == c->turn_anim)) finish();
}

void ch_ActFaceObject(ch_Action* a) {
  ch_Character* c = a->figure;
  ch_ActionSide* s = ch_SideOf(a);
  d3_Object* target = s ? s->object : nullptr;
  if (target && c->object) {
    d3_Vec3 p;
    world_pos(target, &p);
    // Degrees are cut to a whole number for the turn action, so 45.8 turns by 45. The zero beside
    // it marks a relative turn.
    const float deg = d3_GetTurnAngleTo(c->object, &p) * 180.0f / D3_PI;
    const int32_t turn[2] = {int32_t(deg), 0};
    ch_InsertAction(c, a, 7, turn);
  }
  ch_UnlinkAction(a);
}

ch_Action* ch_AddFaceObject(ch_Character* c, d3_Object* object) {
  if (!c || !object) return nullptr;
  ch_Action* a = ch_AddAction(c, '5');
  if (!a) return nullptr;
  a->Data[0] = 0;
  put_anim(a, object->name); // a save game finds it again by name
  // The pointer lives in the action's side record; without it ch_ActFaceObject ends without
  // turning.
  if (ch_ActionSide* s = ch_SideOf(a)) s->object = object;
  return a;
}

// ---- playing to the end, showing, fading, waiting ----

void ch_ActAnimToEnd(ch_Action* a) {
  ch_Character* c = a->figure;
  if (a->phase == 0) {
    d3_MorphSlot* slot = ch_AttachAni(c, ch_AreaName(a, CH_AREA_ANIM), 1);
    if (!slot) {
      ch_UnlinkAction(a);
      return;
    }
    c->flags |= CH_F_BUSY; // the final pose is held afterwards
    one_pass(slot);
    return;
  }
  d3_MorphSlot* cur = live(c->CurrentAnimStream);
  // Only the action goes. The slot stays attached, which keeps the last pose on screen.
  if (!cur || (cur->flags[1] & D3_AF_FINISHED)) ch_UnlinkAction(a);
}

void ch_ActSetVisible(ch_Action* a) {
  ch_SetVisible(a->figure, a->Data[0]);
  ch_UnlinkAction(a);
}

// Opacity is computed from the ticks since the start, not stepped per run, so skipped runs do not
// stretch the fade. Data[8] holds the start tick and Data[9] marks a pending restart after a wait.
void ch_ActFade(ch_Action* a) {
  ch_Character* c = a->figure;
  const bool fade_in = a->Data[0] == 1;
  if (a->phase == 0) {
    if (!c->object || !c->object->draw) {
      ch_UnlinkAction(a);
      return;
    }
    // Nobody would see this fade, so the figure is switched directly. With a location it is
    // hidden, even for a fade-in; without one it follows Data[0].
    if (c->location_id != ch_ShownLocation || c->room_id != ch_ShownRoom) {
      ch_SetVisible(c, c->location_id == CH_ID_NONE ? a->Data[0] : 0);
      ch_UnlinkAction(a);
      return;
    }
    ch_SetVisible(c, 1);
    set_opacity(c, 255);
    // Starting one tick back makes the first opacity 5 for a fade-in and 249 for a fade-out. With
    // zero elapsed ticks they would be 0 and 255, which the end test below takes for a finished
    // fade.
    a->Data[8] = int32_t(ch_UpdateTick - 1); // the start tick, whole
    c->flags |= CH_F_FADING;
    c->flags2 &= uint8_t(~CH_F2_FADE_DONE);
  }
  if (a->Data[9]) { // back from the wait: the fade starts over, shown again
    a->Data[9] = 0;
    a->Data[8] = int32_t(ch_UpdateTick - 1);
    ch_SetVisible(c, 1);
  }
  const uint32_t elapsed = ch_UpdateTick - uint32_t(a->Data[8]);
  float t = float(elapsed) * kFadeStep;
  if (!fade_in) t = 1.0f - t;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  // Tested only in the first ticks of a fade-in. CH_F2_FADE_DONE, set below, lets the fade wait
  // just once, so a neighbour who stays cannot block it for good.
  if (fade_in && c->universe == d3_CurrentUniversePtr && !(c->flags2 & CH_F2_FADE_DONE) && t < 0.1f &&
      ch_CountIdleNear(c, kFadeNeighbours) > 0) {
    // Someone stands in the way: wait out of sight, then fade in from nothing.
    if (ch_InsertAction(c, a, ';', std::vector<int32_t>{kFadeWait})) {
      a->Data[8] = int32_t(ch_UpdateTick);
      a->Data[9] = 1;
      c->flags2 |= CH_F2_FADE_DONE;
      ch_SetVisible(c, 0);
      return;
    }
  }
  const uint8_t alpha = uint8_t(t * 255.0f);
  // The two end values close the fade: a fade-in reaches 255 and a fade-out 0 after 50 ticks.
  if (alpha > 0 && alpha < 255) {
    set_opacity(c, alpha);
    return;
  }
  c->flags &= uint8_t(~CH_F_FADING);
  // Full opacity is restored after a fade-out too; the figure is then hidden by its visibility,
  // and a later show does not find it transparent.
  set_opacity(c, 255);
  ch_SetVisible(c, alpha == 255 ? 1 : 0);
  ch_UnlinkAction(a);
}

void ch_ActWait(ch_Action* a) {
  if (a->phase == 0) a->Data[1] = int32_t(tb_Ticks.load());
  // The elapsed ticks as a difference: a long wait never overflows a sum.
  const uint32_t elapsed = tb_Ticks.load() - uint32_t(a->Data[1]);
  // A negative time counts as zero instead of turning into a huge unsigned wait.
  const uint32_t wait = a->Data[0] > 0 ? uint32_t(a->Data[0]) : 0u;
  // The comparison is strict, so a wait of 75 ends once 76 ticks have passed. Setting finish ends
  // it early.
  if (elapsed > wait || a->finish) ch_UnlinkAction(a);
}

void ch_ActNextMotion(ch_Action* a) {
  if (ch_PlayNextMotion(a) == -1) ch_UnlinkAction(a);
}

// A loop count of -1 plays until finish is set, with the figure marked busy meanwhile. Other
// counts end with the animation, and those below 1 are queued as one pass.
void ch_ActPlayAnim(ch_Action* a) {
  ch_Character* c = a->figure;
  const int32_t loops = a->Data[0];
  if (a->phase == 0) {
    if (loops == -1) c->flags |= CH_F_BUSY;
    ch_QueueNextAnim(c, ch_AreaName(a, CH_AREA_ANIM), loops > 1 ? loops : 1);
  }
  const float speed = ch_GetAreaFloat(a, CH_AREA_ROOM);
  // Repeated on later runs, because a queued animation becomes the current stream only when its
  // turn comes. A speed of 0 leaves the slot's own speed.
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
  // This action has no room, so the room area carries the speed, where ch_ActPlayAnim reads it.
  ch_PutAreaFloat(a, CH_AREA_ROOM, speed);
  return a;
}

int32_t ch_AddPlayAnim(ch_Character* c, const char* anim, int32_t loops) {
  return ch_AddPlayAnimSpeed(c, anim, loops, 1.0f) ? 1 : 0;
}

void ch_DeclareBuiltins() {
  struct Builtin {
    int32_t code;
    ch_ActionProc handler;
    const char* anim;
    int32_t args;
  };
  // Small numbers and characters are different codes: 7 turns a figure while '7', which is 55,
  // sets its visibility. The size must match the rows, since a spare row would be zeroed and
  // declare code 0 again with a null handler.
  const Builtin table[18] = {
      {7, ch_ActTurn, "bewegung/dreh_90_rechts", 2},
      {0, ch_ActNextMotion, "", 0},
      {23, ch_ActPlayAnim, "", 0},
      {'-', ch_ActWalkToCell, "bewegung/gehen", 3},
      {':', ch_WalkOnPath, "bewegung/gehen", 3},
      {'9', ch_Walk2RndDummy, "", 1},
      {'.', ch_ActPlayAnim, "", 1},
      {'/', ch_ActSit, "", 0},
      {'0', ch_ActStandUp, "", 0},
      {'1', ch_TakingObject, "", 0},
      {'2', ch_DroppingObject, "", 0},
      {'3', ch_Move2Universe, "", 3},
      {'5', ch_ActFaceObject, "", 1},
      {'6', ch_ActAnimToEnd, "", 0},
      {'7', ch_ActSetVisible, "", 1},
      {'8', ch_ActFade, "", 1},
      {';', ch_ActWait, "", 1},
      {'4', ch_UsingGate, "", 5},
  };
  for (const Builtin& b : table) ch_DeclareAction(b.code, b.handler, b.anim, b.args);
}

// ---- module ----

int32_t ch_Open() {
  // A pool that already exists is kept, so a second call only resets the tables.
  if (!ch_ActionPool)
    ch_ActionPool = static_cast<ch_Action*>(m_alloc_debug(sizeof(ch_Action) * CH_POOL_SIZE, "ch:Open:ActionQueue"));
  if (!ch_ActionPool) return 0;
  for (ch_ActionDecl& d : ch_Actions) d = ch_ActionDecl{};
  for (ch_Character*& c : ch_Characters) c = nullptr;
  for (ch_ActionSide& s : ch_ActionSides) s = ch_ActionSide{};
  // Must follow the clearing of ch_Actions above, which would wipe the declarations.
  ch_DeclareBuiltins();
  ch_ResetState();
  return ch_OpenAvoid();
}

void ch_Close() {
  if (ch_ActionPool)
    for (ch_ActionSide& s : ch_ActionSides) {
      // Buffers are freed and their pointers cleared before ch_DeleteAll runs, so nothing later
      // finds a stale pointer.
      m_free_debug(s.path);
      m_free_debug(s.received);
      s.path = nullptr;
      s.received = nullptr;
    }
  // The actions live in the pool, so they are removed before its memory is released.
  ch_DeleteAll();
  m_free_debug(ch_ActionPool);
  // Cleared so that ch_Open allocates a new pool next time.
  ch_ActionPool = nullptr;
  ch_CloseAvoid();
}
