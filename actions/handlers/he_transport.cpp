// The transport of a cart (type 15) from its start to its goal, by one of four route kinds.
// Requested with the deciding flag: only the requester's copy steps and sends commands; the
// alloc and the end run on every copy alike. The cart's busy bit and action link are set
// and cleared locally on every copy; the busy bit goes by command as well, so every machine
// agrees. A cart without a figure arrives at its seventh step whatever its route; only the
// deciding copy tests arrival.
#include <algorithm>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_zustand.h"
#include "platform/err.h"

namespace {

using namespace he_trans;

constexpr int kCartHome = 0;         // class data: value 1, the home building id
constexpr int kCartEscort = 12;      // class data byte: the escort
constexpr int kCartAi = 13;          // class data byte: set on a computer master's cart
constexpr int kFlagByte = int(offsetof(gm_ObjektInst, flag));
// Tested and written as one bit of the byte at kFlagByte, so the cart's other flag bits survive
// each change.
constexpr uint8_t kBusy = 0x40;
constexpr int kSpeedSlots = 17;      // slot kind of a home's cart speed
constexpr int kGuardSlots = 2;       // slot kind of a home's guards
// Compared with STEPS before the current step is counted: once seven steps are counted STEPS is 7
// and 7 > 6 holds.
constexpr int32_t kArrivalSteps = 6; // a cart arrives by the step after this at the latest
constexpr int32_t kResendSteps = 16;
constexpr int kDummies = 32;
constexpr int kWindows = 64;

// Ties a window to the transport it belongs to, so that the end of the action can close it; serial
// -1 marks a free entry.
struct Window {
  int32_t serial = -1;
  int32_t window = -1;
  he_WindowClose close = nullptr;
};
// Kept on this machine and outside the action's data; filled by he_SetTransportWindow and emptied
// by end().
Window g_windows[kWindows];

// A number from 0 to n - 1, and 0 when n is not positive. The seed is made unsigned first, since a
// negative remainder would make a bad index. Its callers run on the deciding copy alone.
int32_t draw(int32_t n) { return n <= 0 ? 0 : int32_t(uint32_t(cm_LocalSeed()) % uint32_t(n)); }
bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }


// Gives null while the building table is not loaded, which he_RunTransport treats like a missing
// street.
gm_GebaeudeInst* first_of_prot(int prototype) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype == prototype) return &lpGebaeudeINST[i];
  return nullptr;
}

gm_ObjektInst* cart_of(const HE* a) {
  // The class is checked as well as the id: an object of another class counts as no cart, because
  // its class data would be read with the wrong layout.
  gm_ObjektInst* c = gm_FindObjekt(he_GetData32(a, CART));
  return c && gm_ObjKlasse(c->prototype) == GM_OBJ_CART_KLASSE ? c : nullptr;
}

// The cart in a building's own list, null when it is not there.
gm_ObjektInst* in_list(const gm_GebaeudeInst* geb, int32_t id) {
  for (gm_ObjektInst* o = geb ? gm_FirstObjekt(geb) : nullptr; o; o = gm_Next(o))
    if (o->id == id) return o;
  return nullptr;
}

// Sends value 0x40 or 0 under the mask 0x40, one byte wide, so a simultaneous change to another
// flag bit is not overwritten.
void busy_by_command(const gm_ObjektInst* cart, bool on) {
  cm_RequestSetBits(cart->id, kFlagByte, 1, on ? kBusy : 0, kBusy);
}

// The busy bit is every machine's: the copies end at different ticks, so only the deciding
// (or only) one clears it, by command, and only while no later transport has the cart.
void clear_local(HE* a, gm_ObjektInst* cart) {
  // A later transport has put its own reference into the link by then; neither the link nor the
  // busy bit belongs to this action any more.
  if (uint32_t(gm_GetInt32(cart->class_data, GM_CART_HANDLUNG)) != he_ToRef(a)) return;
  if (!(a->flags & HE_FLAG_FOLLOWER) && (cart->flag & kBusy)) busy_by_command(cart, false);
  gm_SetInt32(cart->class_data, GM_CART_HANDLUNG, 0);
}

// Keeps the request's slot in MOVE. run_step takes no further step until that request is settled
// and resets MOVE first, so a route step may call this once at most.
void move(HE* a, int32_t to, int32_t from, const gm_ObjektInst* cart) {
  he_SetData32(a, MOVE, cm_RequestMoveObjekt(to, from, cart->id));
}

// Asks for the phase by command instead of writing it here. The slot in pending_change holds back
// he_RunTransport while the request is pending and tells run_step that the trip ended in this
// step.
void end_phase(HE* a) {
  a->pending_change = cm_RequestSetHE(255, a);
}

int32_t work_room(gm_GebaeudeInst* geb) {
  gm_ObjektInst* r = geb ? gm_GetWerkstatt(geb) : nullptr;
  return r ? r->id : -1;
}

bool ai_cart(const gm_ObjektInst* cart) { return cart->class_data[kCartAi] != 0; }
gm_Character* head_of(const HE* a) { return gm_CharacterAt(a->character_slot); }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// Tests each axis by itself, so the region is a cube and not a sphere: with box 100 an offset of
// (100, 0, 100) still counts as arrived. Without a figure or its 3D object the answer is false,
// and callers must fall back on the step count.
bool walk_box(ch_Character* fig, const float* target, float box) {
  d3_Object* obj = fig ? ch_GetObject(fig) : nullptr;
  if (!obj) return false;
  d3_Vec3 at{};
  d3_GetWorldPos(obj, &obj->pos, &at);
  float d[3] = {at.x - target[0], at.y - target[1], at.z - target[2]};
  for (float v : d)
    if (v > box || -v > box) return false;
  return true;
}

void target_of(const HE* a, float* t) {
  for (int i = 0; i < 3; ++i) t[i] = he_GetDataFloat(a, TARGET + 4 * i);
}

// Notice of an arrival at an ordinary building or the market.
void notice_private(HE* a, const gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal, int32_t text) {
  gm_Character* head = head_of(a);
  // Carts of computer masters stay silent even when the head of the house is a human player.
  if (!human(head) || ai_cart(cart)) return;
  gm_Character* op = gm_CharacterAt(goal->betreiber);
  if (text == HE_TXT_ANKUNFT_GEBAEUDE)
    he_MessageBoxQuickjump(head->id, cart->id, text, 0, HE_ICON_TRANSPORT, goal->id, work_room(goal), nullptr, nullptr,
                           {io_Geb(start), io_Str(op ? op->vorname : ""), io_Geb(goal)});
  else
    he_MessageBoxQuickjump(head->id, cart->id, text, 0, HE_ICON_TRANSPORT, goal->id, work_room(goal), nullptr, nullptr,
                           {io_Geb(goal)});
}

const char* town_name(const gm_GebaeudeInst* link) {
  // The first value of a town link's class data is a town index; one outside the table gives an
  // empty name instead of a read past its end.
  int32_t t = he_CheckedIndex(gm_GetInt32(link->klassen_daten, 0), GM_MAX_STAEDTE);
  return t < 0 ? "" : gm_Staedte[t].anzeige_name;
}

// Notice of an arrival at a public building.
void notice_public(HE* a, const gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal) {
  gm_Character* head = head_of(a);
  if (!human(head) || ai_cart(cart)) return;
  gm_Character* op = gm_CharacterAt(goal->betreiber);
  const char* op_name = op ? op->vorname : "";
  auto send = [&](int32_t text, const char* speech, std::initializer_list<io_Arg> args) {
    he_MessageBoxQuickjump(head->id, cart->id, text, 0, HE_ICON_TRANSPORT, goal->id, -1, nullptr, speech, args);
  };
  // The goal is tested before the start, so a trip between two town links is reported as an
  // arrival at the second town.
  if (goal->prototype == HE_PROT_STADTLINK)
    send(HE_TXT_ANKUNFT_STADT, "_NACHRICHTEN_HS_59", {io_Id(HE_TXT_TRANSPORT), io_Str(town_name(goal))});
  else if (start->prototype == HE_PROT_STADTLINK)
    send(HE_TXT_ABFAHRT_STADT, "_NACHRICHTEN_HS_60",
         {io_Id(HE_TXT_TRANSPORT), io_Str(town_name(start)), io_Str(op_name), io_Geb(goal)});
  else {
    // Goals of other prototypes get the text without speech.
    const char* speech = goal->prototype == 30 ? "_NACHRICHTEN_HS_58"
                         : goal->prototype == 31 ? "_NACHRICHTEN_HS_57"
                         : goal->prototype == 32 ? "_NACHRICHTEN_HS_56"
                                                 : nullptr;
    send(HE_TXT_ANKUNFT_OEFFENTLICH, speech, {io_Id(HE_TXT_TRANSPORT), io_Str(op_name), io_Geb(goal)});
  }
}

// Walks the tree depth first and searches below a match too. It stops at 32 finds, the size of the
// caller's array, and at depth 64, which bounds the recursion.
void collect_dummies(d3_Object* obj, d3_Object** out, int* n, int depth) {
  for (d3_Object* c = obj ? obj->child : nullptr; c && *n < kDummies && depth < 64; c = c->next) {
    if (strstr(c->name, "dummy_TRANSPORTER")) out[(*n)++] = c;
    collect_dummies(c, out, n, depth + 1);
  }
}

// Null when the object is null or has no matching dummy; the caller then aims at the building
// itself.
d3_Object* pick_random_child(d3_Object* obj) {
  d3_Object* found[kDummies];
  int n = 0;
  collect_dummies(obj, found, &n, 0);
  return n ? found[draw(n)] : nullptr;
}

// Kind 2: public start, ordinary goal.
void step_1(HE* a, gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal, gm_GebaeudeInst* road) {
  ch_Character* fig = gm_GetObjektFigur(cart);
  // The first step only sends the cart off and moves it from the start's list to the street's; LEG
  // then sends later steps to the arrival test.
  if (!he_GetDataByte(a, LEG)) {
    if (fig) {
      cm_RequestChrStop(cart->id);
      cm_RequestChrGotoBuilding(cart->id, goal->id, -1, nullptr, 1, "Trans");
    }
    move(a, road->id, start->id, cart);
    he_SetDataByte(a, LEG, 1);
    return;
  }
  float t[3];
  target_of(a, t);
  // A cart without a figure counts as idle, and since walk_box is false for it the step count
  // alone decides its arrival.
  bool idle = !fig || ch_QueueEmpty(fig);
  if (!idle || !(walk_box(fig, t, 100.0f) || he_GetData32(a, STEPS) > kArrivalSteps)) return;
  bool market = gm_IsMarkt(goal);
  // A cart bound for the market stays in the street's list and stays visible; for that reason a
  // trip that starts at a market needs neither a move out nor a fade-in.
  if (!market) {
    move(a, goal->id, road->id, cart);
    if (fig) cm_RequestChrFade(cart->id, 0);
  }
  busy_by_command(cart, false);
  notice_private(a, cart, start, goal, market ? HE_TXT_ANKUNFT_MARKT : HE_TXT_ANKUNFT_GEBAEUDE);
  end_phase(a);
}

// Kind 1: ordinary start, public goal.
void step_2(HE* a, gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal, gm_GebaeudeInst* road) {
  ch_Character* fig = gm_GetObjektFigur(cart);
  bool from_market = gm_IsMarkt(start);
  if (!he_GetDataByte(a, LEG)) {
    if (fig) {
      cm_RequestChrStop(cart->id);
      if (!from_market) cm_RequestChrFade(cart->id, 1);
      cm_RequestChrGotoBuilding(cart->id, goal->id, -1, nullptr, 0, "Trans");
    }
    // From a market the cart already stands in the street's list, so there is nothing to move.
    if (!from_market) move(a, road->id, start->id, cart);
    he_SetDataByte(a, LEG, 1);
    return;
  }
  // With a figure only the door test decides and no step limit applies; the count is for carts
  // without one.
  bool there = fig ? gm_Hook.sv_TransporterAtDoor(cart, goal) : he_GetData32(a, STEPS) > kArrivalSteps;
  if (!there) return;
  // The busy bit is not cleared here as in the other kinds: clear_local does it when the action
  // ends.
  move(a, goal->id, road->id, cart);
  notice_public(a, cart, start, goal);
  end_phase(a);
}

// Kind 3: two ordinary buildings, through the town scene.
void step_stadt(HE* a, gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal, gm_GebaeudeInst* road) {
  // AT carries this route from start to street to goal, and it also tells the phase HE_PHASE_GONE
  // whether the trip is still under way.
  int32_t at = he_GetData32(a, AT);
  bool from_market = gm_IsMarkt(start);
  if (at == start->id && !he_GetDataByte(a, LEG)) {
    // The goal's object and its world position are read with universe 0 set; the universe found
    // here must be restored before leaving this branch.
    int32_t previous = d3_CurrentUniverse;
    d3_Hook.d3_SetUniverse(0, false);
    d3_Object* goal3d = gm_GetGeb3DObjekt(goal);
    d3_Object* dummy = pick_random_child(goal3d);
    // Without a dummy the building's own position is the target, and without a 3D object the
    // target stays at the origin.
    d3_Object* to = dummy ? dummy : goal3d;
    d3_Vec3 t{};
    if (to) d3_GetWorldPos(to, &to->pos, &t);
    // Looks in the list where the cart should be, the street's for a market start; if it is not
    // there the cart found by id is used.
    gm_ObjektInst* c = from_market ? in_list(road, cart->id) : in_list(start, cart->id);
    if (!c) c = cart;
    he_SetDataByte(a, LEG, 1);
    he_SetDataFloat(a, TARGET, t.x);
    he_SetDataFloat(a, TARGET + 4, t.y);
    he_SetDataFloat(a, TARGET + 8, t.z);
    if (gm_GetObjektFigur(c)) {
      if (!from_market) cm_RequestChrFade(c->id, 1);
      // The walk gets whole coordinates while TARGET keeps the fractions; the difference is below
      // one unit and does not matter to the box of 300 used on arrival.
      cm_RequestChrWalkTo(c->id, int32_t(t.x), int32_t(t.z), 0);
    }
    if (!from_market) move(a, road->id, start->id, c);
    // Set together with LEG, so the next step skips this branch and tests the arrival.
    he_SetData32(a, AT, road->id);
    d3_Hook.d3_SetUniverse(previous, false);
    return;
  }
  if (at != road->id) return;
  ch_Character* fig = gm_GetObjektFigur(cart);
  if (fig && !ch_QueueEmpty(fig)) return;
  float t[3];
  target_of(a, t);
  // walk_box is false for a missing figure, so such a cart waits here until the step limit has
  // passed.
  if (!walk_box(fig, t, 300.0f) && he_GetData32(a, STEPS) <= kArrivalSteps) return;
  busy_by_command(cart, false);
  bool market = gm_IsMarkt(goal);
  if (!market) {
    if (fig) cm_RequestChrFade(cart->id, 0);
    move(a, goal->id, road->id, cart);
  }
  notice_private(a, cart, start, goal, market ? HE_TXT_ANKUNFT_MARKT : HE_TXT_ANKUNFT);
  // From here HE_PHASE_GONE ends the trip instead of resuming it.
  he_SetData32(a, AT, goal->id);
  end_phase(a);
}

// Kind 4: two public buildings.
void step_arrive(HE* a, gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal, gm_GebaeudeInst* road) {
  ch_Character* fig = gm_GetObjektFigur(cart);
  if (!he_GetDataByte(a, LEG)) {
    if (fig) {
      cm_RequestChrStop(cart->id);
      cm_RequestChrGotoBuilding(cart->id, goal->id, -1, nullptr, 1, "Trans");
    }
    move(a, road->id, start->id, cart);
    he_SetDataByte(a, LEG, 1);
    return;
  }
  bool there = fig ? gm_Hook.sv_TransporterAtDoor(cart, goal) : he_GetData32(a, STEPS) > kArrivalSteps;
  if (there) {
    move(a, goal->id, road->id, cart);
    // The list move does not place the figure, so it is sent into the goal's own scene at the
    // entry dummy.
    if (fig) cm_RequestChrMoveToUniverse(cart->id, goal->id, -1, "dummy_TRANSPORTER_ENTRY");
    busy_by_command(cart, false);
    notice_public(a, cart, start, goal);
    end_phase(a);
    return;
  }
  // A figure that stands idle short of the door after more than 16 steps gets its order again.
  // STEPS restarts, so the breakage draw at step 5 comes round once more, while ROBBERY keeps the
  // robbery from being drawn twice.
  if (he_GetData32(a, STEPS) > kResendSteps && fig && ch_QueueEmpty(fig)) {
    cm_RequestChrGotoBuilding(cart->id, goal->id, -1, nullptr, 1, "Trans");
    he_SetData32(a, STEPS, 0);
  }
}

void run_step(HE* a, gm_ObjektInst* cart, gm_GebaeudeInst* start, gm_GebaeudeInst* goal, gm_GebaeudeInst* road) {
  int32_t move_slot = he_GetData32(a, MOVE);
  // Route steps depend on the cart's place, so the last move must be settled first. Waiting
  // returns before STEPS is counted and costs no step; a failed move ends the trip.
  if (move_slot != -1) {
    int32_t state = cm_GetRequestState(move_slot);
    if (state == CM_STATE_PENDING) return;
    if (state == CM_STATE_FAILED) {
      end_phase(a);
      return;
    }
    he_SetData32(a, MOVE, -1);
  }
  // The numbers cross here: kind 1 runs step_2 and kind 2 runs step_1.
  switch (he_GetData32(a, KIND)) {
    case 1: step_2(a, cart, start, goal, road); break;
    case 2: step_1(a, cart, start, goal, road); break;
    case 3: step_stadt(a, cart, start, goal, road); break;
    case 4: step_arrive(a, cart, start, goal, road); break;
    default: err_Message("he_RunTransport: invalid type!"); break;
  }
  int32_t steps = he_GetData32(a, STEPS) + 1;
  he_SetData32(a, STEPS, steps);
  a->work_date = gm_CurrentDate;
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, 5, 0);
  // A cart that has just arrived can no longer break or be robbed.
  if (a->pending_change != -1) return; // ended this step
  gm_Character* head = head_of(a);
  // Drawn when the count is exactly 5. The draw gives 0 to 29, so a cart at condition 29 or better
  // cannot break, while one at 20 breaks on 21 to 29, in 9 of 30 cases.
  if (steps == 5 && draw(30) > cart->condition) {
    if (head)
      he_MessageBox(head->id, -1, HE_TXT_ZERBROCHEN, 0, HE_ICON_TRANSPORT, nullptr,
                    {io_Id(HE_TXT_WARENNAME + 2 * cart->prototype)});
    cm_RequestRemoveObjekt(cart->id);
    end_phase(a);
    return;
  }
  if (he_GetDataByte(a, ROBBERY) == 0 && steps >= 5) {
    gm_GebaeudeInst* home = gm_FindGebaeude(gm_GetInt32(cart->class_data, kCartHome));
    // The home's guard value is a percentage on top of 100; a cart without a home gets the plain
    // 100.
    int32_t p = (home ? eval_CalcKapazitaet(home, kGuardSlots, 1) : 0) + 100;
    // Condition 80 without guards gives 80, so draws of 81 to 104 mean a robbery, 24 of 105. With
    // a guard value of 50 the threshold is 120 and no draw can exceed it.
    float threshold = float(cart->condition) * float(p) * 0.01f;
    if (float(draw(105)) <= threshold) {
      // 1 stands for passed and 2 for robbed; either value stops further draws on this trip.
      he_SetDataByte(a, ROBBERY, 1);
    } else {
      if (human(head) && !ai_cart(cart))
        he_MessageBox(head->id, -1, HE_TXT_UEBERFALLEN, 0, HE_ICON_TRANSPORT, nullptr, {});
      // The robbery costs 15 points of condition and the cart travels on.
      gm_ChangeObjektZustand(cart->id, -15);
      he_SetDataByte(a, ROBBERY, 2);
    }
  }
}

void end(HE* a) {
  gm_ObjektInst* cart = cart_of(a);
  // Wear of a finished trip: the draw exceeds 50 for 51 to 99, so 49 trips in 100 cost two points.
  if (deciding(a) && cart && draw(100) > 50) gm_ChangeObjektZustand(cart->id, -2);
  for (Window& w : g_windows)
    if (w.serial == a->serial) {
      // Only the deciding copy closes the window, but the entry is freed on each copy so that it
      // can be used again.
      if (deciding(a) && w.close) w.close(w.window);
      w = Window{};
    }
  // Must come before he_Free, because the link is compared with this action's own reference.
  if (cart) clear_local(a, cart);
  he_Free(a);
}

} // namespace

// Expects START, GOAL and CART in the type data. The checks come before the cart is marked, so an
// action refused here leaves no busy bit and no link behind.
void he_AllocTransport(HE* a) {
  a->next_run = a->work_date = a->start_date;
  he_SetData32(a, MOVE, -1);
  he_SetDataByte(a, LEG, 0);
  he_SetData32(a, STEPS, 0);
  he_SetData32(a, WINDOW, -1);
  gm_GebaeudeInst* start = gm_FindGebaeude(he_GetData32(a, START));
  gm_GebaeudeInst* goal = gm_FindGebaeude(he_GetData32(a, GOAL));
  if (!start || !goal) {
    he_Free(a);
    return;
  }
  bool ps = gm_IsOeffentlich(start), pg = gm_IsOeffentlich(goal);
  // Public to public is 4, public to ordinary 2, ordinary to public 1 and ordinary to ordinary 3;
  // run_step dispatches on this.
  he_SetData32(a, KIND, ps ? (pg ? 4 : 2) : (pg ? 1 : 3));
  if (ps && pg && start == goal) {
    err_Message("he_AllocTransport(): Start and goal are the same!");
    he_Free(a);
    return;
  }
  he_SetData32(a, AT, start->id);
  gm_AddTime(&a->next_run, 0, 0, 1);
  gm_ObjektInst* cart = cart_of(a);
  if (!cart) {
    he_Free(a);
    return;
  }
  // Condition 100 gives 1.4 and condition 50 gives 1.15. Prototype 309 adds 0.3 and 310 takes off
  // 0.4; a home value of 20 then multiplies by 1.2, so a 309 at condition 100 runs at 2.04.
  float speed = float(cart->condition) * 0.01f * 0.5f + 0.9f;
  if (cart->prototype == 310) speed += -0.4f;
  else if (cart->prototype == 309) speed += 0.3f;
  if (gm_GebaeudeInst* home = gm_FindGebaeude(gm_GetInt32(cart->class_data, kCartHome)))
    speed *= float(eval_CalcKapazitaet(home, kSpeedSlots, 1)) * 0.01f + 1.0f;
  he_SetDataFloat(a, SPEED, speed);
  cart->flag |= kBusy;
  if (deciding(a)) busy_by_command(cart, true);
  // Marks this action as the cart's current transport; clear_local touches the cart only while
  // this reference is still there.
  gm_SetInt32(cart->class_data, GM_CART_HANDLUNG, int32_t(he_ToRef(a)));
  a->owner = cart->id;
  if (ai_cart(cart)) {
    eval_LagerInfo info{};
    int32_t v = 0;
    if (gm_ObjektInst* load = gm_FindInListe(gm_Children(cart), EVAL_LAGER_KARREN))
      if (eval_GetLager477(load, &info)) v = info.gesamt_wert;
    // One step for each full 16000 of cargo value, at most two: 15999 gives 0, 16000 gives 1, and
    // 32000 or more gives 2.
    int32_t escort = v <= 0 ? 0 : v / 16000 > 2 ? 2 : v / 16000;
    cart->class_data[kCartEscort] = uint8_t(escort);
    he_SetData32(a, ESCORT, escort);
    gm_Character* head = head_of(a);
    // Only the deciding copy requests the transfer; otherwise it would be booked once for each
    // copy.
    if (escort && deciding(a) && head)
      cm_RequestTransferGeldUnchecked(-1, head->id, sv_CurrentStadt, eval_ClampKaufpreis(v, escort));
  }
  // -1 means no request is open; run_step reads any other value as a trip that has ended.
  a->pending_change = -1;
}

void he_RunTransport(HE* a) {
  // While the phase request is pending nothing else may run. Any other state, failure included,
  // drops the slot and goes on in the phase the action has now.
  if (deciding(a) && a->pending_change != -1) {
    if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return;
    a->pending_change = -1;
  }
  gm_GebaeudeInst* road = first_of_prot(HE_PROT_STRASSE);
  gm_GebaeudeInst* start = gm_FindGebaeude(he_GetData32(a, START));
  gm_GebaeudeInst* goal = gm_FindGebaeude(he_GetData32(a, GOAL));
  gm_ObjektInst* cart = cart_of(a);
  // A running copy asks for the end, so that every copy ends at one tick; the copies' own
  // runs come at different ticks.
  if (!road || !first_of_prot(HE_PROT_SCHEUNE) || !start || !goal || !cart) {
    // The phase test keeps an action that is already ending from asking again. If the request
    // cannot be made, this copy ends by itself.
    if (a->phase >= 0 && he_AskEnd(a)) return;
    a->phase = HE_PHASE_ENDED;
  }
  // Past this point street, start, goal and cart exist in every phase but HE_PHASE_ENDED, and
  // end() looks up the cart again for itself.
  switch (a->phase) {
    case 0:
      if (!deciding(a)) return;
      gm_AddTime(&a->next_run, 0, 0, 1);
      a->phase = 1;
      return;
    case 1:
      if (deciding(a)) run_step(a, cart, start, goal, road);
      return;
    case HE_PHASE_GONE: {
      // The action passes to the town's own character, so later notices look to that one as head.
      if (gm_StadtCharacter) he_SetCharacter(a, gm_StadtCharacter->slot);
      if (!deciding(a)) return;
      int32_t at = he_GetData32(a, AT);
      // Only kind 3 moves AT on; the other kinds keep it at the start and therefore resume in
      // phase 1.
      if (at == road->id || at == start->id) a->pending_change = cm_RequestSetHE(1, a);
      else if (at == goal->id) end_phase(a);
      return;
    }
    case HE_PHASE_ENDED:
      end(a);
      return;
    default:
      return;
  }
}

// Takes the first entry that is free or already has this serial. With the whole table held by
// other actions the call changes nothing, and the window is then not closed by end().
void he_SetTransportWindow(int32_t serial, int32_t window, he_WindowClose close) {
  for (Window& w : g_windows)
    if (w.serial == -1 || w.serial == serial) {
      w = Window{serial, window, close};
      return;
    }
}

// Forgets the entries without calling their close functions.
void he_ResetTransportWindows() {
  for (Window& w : g_windows) w = Window{};
}
