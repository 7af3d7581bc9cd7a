// The tutorial's builders: one table of step rows, in list order, read by one builder for
// the main intro, each chapter and the main outro; the filters, callbacks and selectors the
// rows name.
#include "shell/tutorial/ft_chapters.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "actions/he_event.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/sb.h"
#include "scripts/cut.h"
#include "shell/ingame/sv_books.h"
#include "shell/sound/snd_queue.h"
#include "town/amt.h"
#include "units/d2.v1/d2_obj.h"

namespace {

// ---- game data the steps name ----
constexpr int kKlasseWohnsitz = 2, kKlasseMarkt = 10, kKlasseBetrieb = 13, kKlasseRathaus = 15, kKlasseSchmiede = 18;
constexpr int kRaumArbeitszimmer = 19, kRaumSchmiede = 116, kRaumHalle = 270, kRaumAmtsstube = 272;
// Prototypes 146 to 151 are treated as one unbroken run of stalls by in_stall, so a stall numbered
// outside it would not count as one.
constexpr int kStandErster = 146, kStandLetzter = 151, kStandKraeuter = 149;
constexpr int kWareStock = 341, kWareErz = 464;
constexpr int kLagerStand = 278;
constexpr int32_t kGeld = 11200, kGeldBuerger = 16000;
constexpr uint32_t kBitBuerger = 0x4000;
constexpr int kOfficeType = 1;
constexpr uint8_t kCutCouncil = 1;
constexpr int32_t kScriptTicks = 710;
constexpr int32_t kIgnored = 3, kChanged = 1;

// Event ids.
enum : int32_t {
  // Only the ids that filters and callbacks test by name are listed. The step table also uses
  // plain numbers for others, such as 22 in c1sA or 29 in c3s1.
  E_PERSON = 7, E_COMPARE = 10, E_MAP = 13, E_OPTIONS = 16, E_TECH = 17, E_STAND_OPEN = 23, E_STAND_CLOSE = 24,
  E_ENTER = 25, E_ROOM = 26, E_CONTACT_IN = 27, E_CONTACT_OUT = 28, E_PRODUCE = 32, E_ORDER = 36, E_MOVE_37 = 37,
  E_MOVE_38 = 38, E_MOVE_39 = 39, E_MOVE_40 = 40, E_MOVE_41 = 41, E_UPGRADE = 43,
};

// S.scratch is the shared progress counter of a step: filters and event callbacks advance it and
// the pointer selectors read it. The code below counts on finding it at 0 when a step begins, and
// filter_N and filter_O treat a negative value as their restrictions being lifted.
FTState& S = ft_State;

// ---- what the callbacks look at ----

const gm_GebaeudeInst* building_of(const FTEvent* e) { return e ? static_cast<const gm_GebaeudeInst*>(e->data) : nullptr; }
// A missing building gives -1, which equals none of the class constants, so callers can compare
// without a null check of their own.
int klasse(const gm_GebaeudeInst* geb) { return geb ? gm_GebKlasse(geb) : -1; }
bool own(const gm_GebaeudeInst* geb) { return geb && gm_CurrentPlayer && geb->betreiber == gm_CurrentPlayer->slot; }
int current_room() { return lc_CurrentRaum ? lc_CurrentRaum->prototype : -1; }
bool in_stall() { return current_room() >= kStandErster && current_room() <= kStandLetzter; }

// gm_FindNextGebaeude takes no argument, so the search position is kept outside this function.
// Starting another building search inside the loop would disturb it. The first match wins, and
// null means there is none.
gm_GebaeudeInst* first_of_class(int k, bool own_only) {
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, k); g; g = gm_FindNextGebaeude())
    if (!own_only || own(g)) return g;
  return nullptr;
}
gm_ObjektInst* room_of(gm_GebaeudeInst* geb, int prototype) {
  return geb ? gm_FindInTree(gm_FirstObjekt(geb), prototype) : nullptr;
}

// ---- filters ----

int32_t deny_all(const FTEvent*) { return 0; }

// Refuses one thing only: E_ROOM for a smithy while the current room is its room 116. Everything
// else passes, which is why several stricter filters fall back on this one.
int32_t filter_A(const FTEvent* e) {
  return !(e->id == E_ROOM && klasse(building_of(e)) == kKlasseSchmiede && current_room() == kRaumSchmiede);
}
// Entering is limited to room 270 of the town hall, and once there E_ROOM for that building is
// refused, so the player stays where the step put him. E_CONTACT_IN is refused everywhere; other
// events pass.
int32_t filter_B(const FTEvent* e) {
  const int k = klasse(building_of(e));
  if (e->id == E_ENTER) return k == kKlasseRathaus && e->value == kRaumHalle;
  if (e->id == E_ROOM) return !(k == kKlasseRathaus && current_room() == kRaumHalle);
  return e->id != E_CONTACT_IN;
}
// Unlike filter_B this is a whitelist with one entry: anything but entering room 272 of the town
// hall is refused.
int32_t filter_C(const FTEvent* e) {
  return e->id == E_ENTER && klasse(building_of(e)) == kKlasseRathaus && e->value == kRaumAmtsstube;
}
int32_t filter_D(const FTEvent* e) { return e->id == E_ROOM; }
// Restricts E_ENTER to up to three building classes and lets other events through. Unused places
// are filled with -2 and not -1, because klasse answers -1 for a missing building and that would
// then count as a match.
int32_t enter_only_into(const FTEvent* e, int a, int b, int c) {
  if (e->id != E_ENTER) return 1;
  const int k = klasse(building_of(e));
  return k == a || k == b || k == c;
}
int32_t filter_E(const FTEvent* e) { return enter_only_into(e, kKlasseRathaus, -2, -2); }
int32_t filter_F(const FTEvent* e) { return enter_only_into(e, kKlasseRathaus, kKlasseWohnsitz, -2); }
int32_t filter_G(const FTEvent* e) { return enter_only_into(e, kKlasseWohnsitz, kKlasseRathaus, kKlasseSchmiede); }

// True only for an upgrade in the player's own building of class k whose number is in the list.
// Filters and upgrade_cb share this test, so each step should pass the same numbers to both: 12
// and 479 in filter_J and cb_j.
bool upgrade_of(const FTEvent* e, int k, std::initializer_list<int32_t> ids) {
  if (e->id != E_UPGRADE || klasse(building_of(e)) != k || !own(building_of(e))) return false;
  for (int32_t id : ids)
    if (e->value == id) return true;
  return false;
}
bool walking(const FTEvent* e) { return e->id == E_ENTER || e->id == E_ROOM || e->id == E_CONTACT_OUT; }
int32_t filter_J(const FTEvent* e) { return upgrade_of(e, kKlasseSchmiede, {12, 479}) || walking(e); }
int32_t filter_K(const FTEvent* e) { return upgrade_of(e, kKlasseSchmiede, {120, 121, 122}) || filter_A(e); }
int32_t filter_L(const FTEvent* e) { return upgrade_of(e, kKlasseWohnsitz, {2, 5, 8, 13}) || walking(e); }
// Good 341 may be produced only once the step's script has ended (phase 3), so the player cannot
// finish c3s2 before its explanations have been shown.
int32_t filter_M(const FTEvent* e) {
  if (e->id == E_PRODUCE && e->value == kWareStock) return S.script_phase == 3;
  return filter_A(e);
}
// This filter changes state: letting an action through also records it. Moving good 341 by event
// 37 sets scratch to 1, then an order is accepted only for a market and sets 2. Asking it merely
// to test an action would therefore advance the step and the pointer chosen by sel_Y.
int32_t filter_N(const FTEvent* e) {
  if (S.scratch >= 0 && e->id == E_MOVE_37 && e->value == kWareStock) {
    S.scratch = 1;
    return 1;
  }
  if (S.scratch > 0 && e->id == E_ORDER) {
    // After the good has been moved, an order to any other class is refused outright instead of
    // reaching filter_A, which would allow it.
    if (klasse(building_of(e)) != kKlasseMarkt) return 0;
    S.scratch = 2;
    return 1;
  }
  return filter_A(e);
}
// While scratch is 0 or more, the single permitted action is event 41 with good 341. Allowing it
// sets scratch to 1, which makes sel_X stop pointing.
int32_t filter_O(const FTEvent* e) {
  if (S.scratch < 0) return 1;
  if (e->id != E_MOVE_41 || e->value != kWareStock) return 0;
  S.scratch = 1;
  return 1;
}
// Enforces an order of actions through scratch: event 40 with good 341 gives 1, event 39 with good
// 464 gives 2, an order to the player's own smithy gives 3. Event 39 before event 40 is refused.
// Repeating event 40 is allowed and sets the count back to 1, so the later actions are needed
// again.
int32_t filter_P(const FTEvent* e) {
  if (e->id == E_MOVE_40 && e->value == kWareStock) {
    S.scratch = 1;
    return 1;
  }
  if (S.scratch == 1 && e->id == E_MOVE_39 && e->value == kWareErz) {
    S.scratch = 2;
    return 1;
  }
  if (S.scratch == 2 && e->id == E_ORDER && klasse(building_of(e)) == kKlasseSchmiede && own(building_of(e))) {
    S.scratch = 3;
    return 1;
  }
  // Leaving this pair open at every stage lets the player move between stalls and rooms while the
  // goods themselves stay restricted.
  return e->id == E_ROOM || e->id == E_CONTACT_OUT;
}
// Good 464 by event 38 is the one goods action allowed; scratch notes that it was let through.
int32_t filter_Q(const FTEvent* e) {
  if (e->id == E_MOVE_38 && e->value == kWareErz) {
    S.scratch = 1;
    return 1;
  }
  return e->id == E_ROOM || e->id == E_CONTACT_OUT;
}

// ---- event callbacks: 1 changed the state, 3 ignored ----

int32_t to(uint8_t state) {
  // ft_SetGoal sets execution and goal state together and restarts the state clock, so callbacks
  // should change state through here and not write S.goal directly.
  ft_SetGoal(state);
  return kChanged;
}

// Normal course: E_COMPARE phase 0 takes idle to partial success, a person of kind 5 takes that to
// begin success, and phase 1 completes it. If phase 1 comes before such a person was reported, the
// step drops back to idle and can be tried again.
int32_t cb_a(const FTEvent* e) {
  if (e->id == E_COMPARE && e->phase == 0 && S.goal == FT_IDLE) return to(FT_PARTIAL_SUCCESS);
  if (e->id == E_COMPARE && e->phase == 1) {
    if (S.goal == FT_PARTIAL_SUCCESS) return to(FT_IDLE);
    if (S.goal == FT_BEGIN_SUCCESS) return to(FT_SUCCESS);
  }
  // The goal test comes first, so a person reported outside the comparison does not count. The
  // data is checked for null before it is read as a character.
  if (e->id == E_PERSON && S.goal == FT_PARTIAL_SUCCESS && e->data &&
      static_cast<const gm_Character*>(e->data)->kind == 5)
    return to(FT_BEGIN_SUCCESS);
  return kIgnored;
}
int32_t cb_b(const FTEvent* e) {
  if (e->id == E_MAP && e->phase == 1 && klasse(building_of(e)) == kKlasseMarkt) return to(FT_SUCCESS);
  return kIgnored;
}
// The close event completes the step by itself; a preceding open event is not required.
int32_t cb_c(const FTEvent* e) {
  if (e->id == E_STAND_OPEN) return to(FT_BEGIN_SUCCESS);
  if (e->id == E_STAND_CLOSE) return to(FT_SUCCESS);
  return kIgnored;
}
// ft_EnteredRoom answers -1 for other events and for reports without data, so those never equal a
// real room and are ignored.
int32_t enter_into(const FTEvent* e, int32_t event, int room) {
  return e->id == event && ft_EnteredRoom(e) == room ? to(FT_SUCCESS) : kIgnored;
}
int32_t cb_d(const FTEvent* e) { return enter_into(e, E_ENTER, kRaumHalle); }
int32_t cb_e(const FTEvent* e) { return enter_into(e, E_ENTER, kRaumAmtsstube); }
int32_t cb_f(const FTEvent* e) { return enter_into(e, E_ROOM, kRaumAmtsstube); }
// Events about other building classes are dropped first. E_CONTACT_IN counts only from idle, so a
// repeat does not restart the state clock, while E_CONTACT_OUT completes the step from any goal
// state.
int32_t cb_g(const FTEvent* e) {
  if (klasse(building_of(e)) != kKlasseBetrieb) return kIgnored;
  if (e->id == E_CONTACT_IN && S.goal == FT_IDLE) return to(FT_BEGIN_SUCCESS);
  if (e->id == E_CONTACT_OUT) return to(FT_SUCCESS);
  return kIgnored;
}
// Both events must name room 19. E_ENTER counts only from idle, and E_ROOM completes the step.
int32_t cb_h(const FTEvent* e) {
  if (ft_EnteredRoom(e) != kRaumArbeitszimmer) return kIgnored;
  if (e->id == E_ENTER && S.goal == FT_IDLE) return to(FT_BEGIN_SUCCESS);
  if (e->id == E_ROOM) return to(FT_SUCCESS);
  return kIgnored;
}
int32_t cb_i(const FTEvent* e) { return enter_into(e, E_ENTER, kRaumSchmiede); }

// j, k, l: the upgrade chosen, then the window it was chosen in closed.
int32_t upgrade_cb(const FTEvent* e, int k, int32_t window, std::initializer_list<int32_t> ids) {
  // Taken once per step. A second matching upgrade finds scratch at 1, falls through to the window
  // test and is ignored, so the success already under way is not restarted.
  if (S.scratch == 0 && upgrade_of(e, k, ids)) {
    S.scratch = 1;
    return to(FT_BEGIN_SUCCESS);
  }
  if (e->id != window || klasse(building_of(e)) != k || !own(building_of(e))) return kIgnored;
  if (e->phase == 0) return S.scratch == 0 ? to(FT_PARTIAL_SUCCESS) : kIgnored;
  // Closing without a choice returns to idle with scratch still 0, so the player can open the
  // window and try again.
  return to(S.scratch == 1 ? FT_SUCCESS : FT_IDLE);
}
int32_t cb_j(const FTEvent* e) { return upgrade_cb(e, kKlasseSchmiede, E_OPTIONS, {12, 479}); }
int32_t cb_k(const FTEvent* e) { return upgrade_cb(e, kKlasseSchmiede, E_TECH, {120, 121, 122}); }
int32_t cb_l(const FTEvent* e) { return upgrade_cb(e, kKlasseWohnsitz, E_OPTIONS, {2, 5, 8, 13}); }

// ---- step callbacks (phase 0 start, 1 end) ----

int32_t me_id() { return gm_CurrentPlayer ? gm_CurrentPlayer->id : -1; }

// Points the first town hall's entrance field at room 270, the room that filter_B admits and cb_d
// waits for in the same step. The 0xffff covers all 16 bits of the two-byte field, whereas s8
// passes 0 there because it names a single bit.
void s1(int32_t phase) {
  if (phase != 0) return;
  if (gm_GebaeudeInst* geb = first_of_class(kKlasseRathaus, false))
    ft_ChapterOps.set_bits(geb->id, int32_t(offsetof(gm_GebaeudeInst, eingang)), 2, kRaumHalle, 0xffff);
}
// Works at the end of the step, not the start: the jump goes to the first market found, and -1
// names no particular room.
void s2(int32_t phase) {
  if (phase != 1) return;
  if (gm_GebaeudeInst* geb = first_of_class(kKlasseMarkt, false)) ft_ChapterOps.quick_jump(geb, -1);
}
void s3(int32_t phase) {
  if (phase == 0) ft_ChapterOps.give_money(me_id(), kGeld);
}
// Picks the first character, other than the player, whose workplace the player runs, and sends
// only that one to its workshop. With no such worker nothing happens; with no workshop room, -1 is
// passed for the room.
void s4(int32_t phase) {
  if (phase != 0) return;
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    const gm_Character* c = gm_CharacterAt(uint16_t(i));
    if (!c || c == gm_CurrentPlayer) continue;
    gm_GebaeudeInst* geb = gm_GetArbeitsplatz(c);
    if (!geb || !own(geb)) continue;
    gm_ObjektInst* room = gm_GetWerkstatt(geb);
    ft_ChapterOps.move_worker(c->id, geb->id, room ? room->id : -1);
    return;
  }
}
// The money is given first and does not depend on the rest. After that each lookup may fail (no
// market entry, stall 0, no market, no store in the stall), and then the goods are simply not
// requested.
void s5(int32_t phase) {
  if (phase != 0) return;
  ft_ChapterOps.give_money(me_id(), kGeld);
  // The stall that trades the good, by the current town's market table.
  const gm_MarktWare* w = gm_GetMarktWare(sv_CurrentStadt, kWareStock);
  const int stand = w ? w->stand : 0;
  gm_ObjektInst* room = stand ? room_of(first_of_class(kKlasseMarkt, false), stand) : nullptr;
  // The store is searched for below the stall's room and not in the whole market, since other
  // stalls may have one of the same prototype.
  gm_ObjektInst* lager = room ? gm_FindInTree(gm_Children(room), kLagerStand) : nullptr;
  if (lager) ft_ChapterOps.produce(lager->id, kWareStock, 3);
}
void jump_unless_in(int k, bool own_only, int room_prototype) {
  // Only the class of the open building is compared: standing in any smithy, or in somebody else's
  // residence, already prevents the jump, whatever own_only says.
  if (klasse(lc_OpenBuilding()) == k) return;
  gm_GebaeudeInst* geb = first_of_class(k, own_only);
  if (!geb) return;
  gm_ObjektInst* room = room_of(geb, room_prototype);
  ft_ChapterOps.quick_jump(geb, room ? room->id : -1);
}
void s6(int32_t phase) {
  if (phase == 0) jump_unless_in(kKlasseSchmiede, false, kRaumSchmiede);
}
void s7(int32_t phase) {
  if (phase == 0) jump_unless_in(kKlasseWohnsitz, true, kRaumArbeitszimmer);
}
// Sets bit 0x4000 in the player's flags and gives 16000. With no current player me_id answers -1
// for both requests.
void s8(int32_t phase) {
  if (phase != 0) return;
  ft_ChapterOps.set_bits(me_id(), int32_t(GM_CHR_FLAGS), 4, int32_t(kBitBuerger), 0);
  ft_ChapterOps.give_money(me_id(), kGeldBuerger);
}
void s9(int32_t phase) {
  if (phase == 0) {
    ft_ChapterOps.open_office(kOfficeType);
    return;
  }
  // At the end of the step the first character of kind 5 applies for the first office listed for
  // it. The list has room for one entry since no more is used, and the search stops at that
  // character even if it can apply for nothing.
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    gm_Character* c = gm_CharacterAt(uint16_t(i));
    if (!c || c->kind != 5) continue;
    amt_BewerbEintrag list[1];
    if (amt_ListBewerbbar(c, 1, list) > 0 && list[0].typ) ft_ChapterOps.apply(c, list[0].typ);
    return;
  }
}
void s10(int32_t phase) {
  if (phase == 0) ft_ChapterOps.council();
}

// ---- pointer selectors ----

int32_t sel_X(int32_t) {
  if (!in_stall() || S.scratch != 0) return -1;
  return current_room() == kStandErster ? 0 : 1;
}
// Scratch serves directly as the path index: path 0 points at the good until filter_N sees it
// moved, then path 1 points at the transport.
int32_t sel_Y(int32_t) { return S.scratch; }
// Follows the stages of filter_P. Stage 0 shows path 0 in stall 146 and otherwise path 3 in the
// stall list; stage 1 shows path 1 in stall 149 and otherwise path 4; stage 2 shows path 2. At
// stage 3 the order has been given and the pointer goes.
int32_t sel_Z(int32_t) {
  if (!in_stall()) return -1;
  switch (S.scratch) {
  case 0: return current_room() == kStandErster ? 0 : 3;
  case 1: return current_room() == kStandKraeuter ? 1 : 4;
  case 2: return 2;
  default: return -1;
  }
}

// ---- the default operations: requests and the quick jump ----

int32_t op_money(int32_t person, int32_t amount) {
  return cm_RequestTransferGeldUnchecked(person, -1, sv_CurrentStadt, amount);
}
void op_jump(gm_GebaeudeInst* geb, int32_t room) { gm_Hook.sv_QuickJump(geb, room, nullptr); }
// The order matters: the worker is first moved into the building's world and then told to walk to
// the entrance there. Only the result of the walk request is answered.
int32_t op_worker(int32_t person, int32_t building, int32_t room) {
  cm_RequestChrMoveToUniverse(person, building, room, nullptr);
  return cm_RequestChrWalkToDummy(person, building, room, "dummy_EINGANG");
}
int32_t op_office(int32_t type) { return amt_OpenAmt(type); }
int32_t op_apply(gm_Character* person, int32_t type) { return amt_RequestBewerbung(person, type); }
// Asks for the council scene only if at least one of the groups 1 to 6 needs a session; otherwise
// it answers -1 and requests nothing.
int32_t op_council() {
  bool due = false;
  for (int group = 1; group <= 6; ++group) due = due || amt_GroupNeedsSitzung(group);
  if (!due) return -1;
  int32_t heads[CUT_TEILNEHMER];
  const int n = cut_CollectHeads(heads);
  const cut_Cutscene request = cut_NewRequest(kCutCouncil, heads, n, gm_CurrentDate, 0);
  return cm_RequestCutscene(&request);
}

// The hook carries the book as an untyped const pointer, but turning a page changes it, hence the
// cast. Without a book nothing happens.
void turn_book(const void* book, int32_t forward) {
  sv_Buch* b = const_cast<sv_Buch*>(static_cast<const sv_Buch*>(book));
  if (!b) return;
  if (forward) sv_BookNextPage(b);
  else sv_BookPrevPage(b);
}

// ---- the step table ----

// Script entries and pointer paths of the rows that have them.
struct Script {
  int32_t count;
  // Texts must be numbered without gaps. For c3s1 the entries are 7438 on the right, 7439 on the
  // left and 7440 at the top.
  int32_t text;         // of the first entry; the others follow
  int32_t positions[3]; // 0 left, 1 right, 2 top, 3 bottom
};
constexpr Script kScripts[] = {
    {0, 0, {}},
    {3, 7438, {1, 0, 2}}, // c3s1
    {2, 7445, {1, 0}},    // c3s2
    {3, 7452, {1, 0, 0}}, // c3s4
    {3, 7460, {1, 0, 0}}, // c3s6
};

// Paths run from the tutorial window's centre to the control the step names, on the demo
// forms laid out for 800 x 600: start delay, move time, end delay follow the four points.
constexpr float kCx = 400, kCy = 300;
// The control points lie at one and two thirds of the horizontal distance, 80 above the start and
// the end, which bends the path upwards. For path(700, 150) the points are (400, 300), (500, 220),
// (600, 70) and (700, 150).
constexpr FTAnim path(float x, float y) {
  return FTAnim{kCx, kCy, kCx + (x - kCx) / 3, kCy - 80, kCx + 2 * (x - kCx) / 3, y - 80, x, y, 71, 142, 142};
}
// 'c3s2': the production panel's first product row, at 800 and 1024 wide.
constexpr FTAnim kProduce800 = path(590, 212), kProduce1024 = path(814, 296);
struct Paths {
  int32_t count;
  FTAnim anims[5];
};
const Paths kPaths[] = {
    {0, {}},
    {1, {kProduce800}},                                                    // c3s2, by the screen width
    {2, {path(236, 196), path(400, 540)}},                                 // c3s6: the good, the transport
    {5, {path(236, 196), path(236, 236), path(400, 540), path(700, 150), path(700, 210)}}, // c3s8
    {1, {path(120, 470)}},                                                 // c3sA: the info panel's goods
    {2, {path(236, 196), path(700, 150)}},                                 // c5s2: the good, the stall list
};
// These values index kPaths, so both must keep the same order.
enum : uint8_t { P_NONE, P_PRODUCE, P_C3S6, P_C3S8, P_C3SA, P_C5S2 };

// Rows are filled by position, so a field added or moved here shifts every row. Table order
// becomes step order and the tag plays no part in it: c5s3 comes before c5s2, and two rows share
// the tag c5s2.
struct Row {
  const char* tag;
  int32_t chapter;
  uint8_t kind;
  // Not the last letter of the tag: c2sD uses "C1" and c2sE uses "D". Rows of the action and
  // partial kinds need one, as their sample names are built from it.
  const char* letter; // of the sample names; null for intros and outros
  int32_t main, reminder, aux, done;
  uint8_t expected;   // FT_EVENT_TIMER for a timer; 0 with an event callback
  uint8_t next;
  int32_t partial;
  // One bit per window. Chapter 1 opens them step by step: 0x1, then 0x3, 0x7 and 0x17 each add
  // one bit to those before. Later rows may also take bits away, as c3sA to utr3 does with 0x400.
  uint32_t windows;
  // One bit per contact: c2sC has 0xE00, bits 9 to 11, and c2sD adds bit 12 with 0x1E00.
  uint16_t contacts;
  int step_cb;        // 1 to 10, 0 none
  char event_cb;      // 'a' to 'l', 0 none
  char filter;        // 'A' to 'Q', '-' deny all, 0 allow all
  uint8_t script;     // index into kScripts
  uint8_t paths;      // index into kPaths
  char selector;      // 'X', 'Y', 'Z', 0 none
  int32_t interval, success, duration;
};

constexpr uint8_t K_MI = FT_KIND_MAIN_INTRO, K_IN = FT_KIND_INTRO, K_AC = FT_KIND_ACTION, K_PA = FT_KIND_PARTIAL,
                  K_OU = FT_KIND_OUTRO, K_MO = FT_KIND_MAIN_OUTRO, T = FT_EVENT_TIMER;
// The numbers match the state values 9, 10 and 11. They are unrelated to the step callbacks s9 and
// s10.
constexpr uint8_t S9 = FT_PARTIAL_SUCCESS, S10 = FT_BEGIN_SUCCESS, S11 = FT_SUCCESS;

// clang-format off
const Row kRows[] = {
 // tag     ch kind  letter texts: main reminder aux done  event next partial windows  contacts S   cb  filter scr paths sel   delays
  {"INTR", 0, K_MI, nullptr, 7356, 0,    0,    0,    0,  S11, 0,  0x0,    0x0,    0,  0,  0,  0, P_NONE, 0,  -1,   142, 0},
  {"ntr1", 1, K_IN, nullptr, 7362, 0,    0,    0,    0,  S11, 0,  0x0,    0x0,    0,  0, '-', 0, P_NONE, 0,  -1,   142, 0},
  {"c1sA", 1, K_AC, "A",     7364, 7366, 0,    7367, 22, S11, 0,  0x0,    0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 355, 0},
  {"c1sC", 1, K_PA, "C",     7368, 7371, 7370, 7372, 6,  S9,  7,  0x1,    0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c1sD", 1, K_PA, "D",     7373, 7376, 7375, 7377, 8,  S9,  9,  0x3,    0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c1sE", 1, K_PA, "E",     7378, 7381, 7380, 7382, 0,  S9,  0,  0x7,    0x0,    0, 'a','-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c1sF", 1, K_AC, "F",     7383, 0,    0,    0,    T,  S11, 0,  0x7,    0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 71,  71},
  {"c1sG", 1, K_AC, "G",     7385, 7387, 0,    7388, 12, S10, 0,  0x17,   0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c1sH", 1, K_AC, "H",     7389, 7391, 0,    7392, 19, S10, 0,  0x817,  0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c1sI", 1, K_AC, "I",     7393, 7395, 0,    7396, 20, S10, 0,  0x1817, 0x0,    0,  0, '-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c1sJ", 1, K_AC, "J",     7397, 7399, 0,    7400, 0,  S10, 0,  0x1837, 0x0,    0, 'b','-', 0, P_NONE, 0,  1065, 355, 8520},
  {"utr1", 1, K_OU, nullptr, 7401, 0,    0,    0,    0,  S11, 0,  0x1837, 0x0,    0,  0, '-', 0, P_NONE, 0,  -1,   355, 0},
  {"ntr2", 2, K_IN, nullptr, 7403, 0,    0,    0,    0,  S11, 0,  0x1837, 0x0,    0,  0, '-', 0, P_NONE, 0,  -1,   142, 0},
  {"c2sA", 2, K_AC, "A",     7405, 7407, 0,    7408, 0,  S10, 0,  0x1837, 0x0,    0, 'c','-', 0, P_NONE, 0,  1065, 142, 8520},
  {"c2sB", 2, K_AC, "B",     7409, 7411, 0,    7412, 0,  S11, 0,  0x5837, 0x0,    1, 'd','B', 0, P_NONE, 0,  1065, 213, 8520},
  {"c2sC", 2, K_AC, "C",     7413, 7415, 0,    7416, 0,  S10, 0,  0x5837, 0xE00,  0, 'e','C', 0, P_NONE, 0,  1065, 142, 8520},
  {"c2sD", 2, K_AC, "C1",    7417, 7419, 0,    7420, 0,  S10, 0,  0x5837, 0x1E00, 0, 'f','D', 0, P_NONE, 0,  1065, 142, 8520},
  {"c2sE", 2, K_AC, "D",     7421, 7423, 0,    7424, 0,  S10, 0,  0x5837, 0x1E00, 2, 'g','E', 0, P_NONE, 0,  1065, 142, 8520},
  {"c2sF", 2, K_AC, "E",     7425, 7427, 0,    7428, 0,  S10, 0,  0x5837, 0x1E00, 2, 'h','F', 0, P_NONE, 0,  1065, 142, 8520},
  {"c2sG", 2, K_AC, "F",     7429, 7431, 0,    0,    0,  S10, 0,  0x5837, 0x1E00, 0, 'i','G', 0, P_NONE, 0,  1065, 142, 1065},
  {"utr2", 2, K_OU, nullptr, 7432, 0,    0,    0,    0,  S11, 0,  0x5837, 0x1E00, 0,  0,  0,  0, P_NONE, 0,  -1,   355, 0},
  {"ntr3", 3, K_IN, nullptr, 7434, 0,    0,    0,    0,  S11, 0,  0x5837, 0x1E00, 6,  0,  0,  0, P_NONE, 0,  -1,   142, 0},
  {"c3s1", 3, K_PA, "A",     7436, 7442, 0,    7441, 29, S11, 0,  0x5837, 0x1E10, 0,  0, 'A', 1, P_NONE, 0,  1065, 213, 1420},
  {"c3s2", 3, K_PA, "B",     7443, 7448, 7447, 7449, 31, S9,  32, 0x5837, 0x1E30, 4,  0, 'M', 2, P_PRODUCE, 0, 1065, 213, 1420},
  {"c3s4", 3, K_PA, "D",     7450, 7456, 7455, 7457, 33, S10, 34, 0x5837, 0x1E70, 0,  0, 'A', 3, P_NONE, 0,  1065, 142, 1420},
  {"c3s6", 3, K_PA, "E",     7458, 7464, 7463, 7465, 35, S9,  36, 0x5837, 0x1F70, 0,  0, 'N', 4, P_C3S6, 'Y', 1420, 213, 1420},
  {"c3s7", 3, K_AC, "F",     7466, 0,    0,    0,    T,  S11, 0,  0x5837, 0x1F70, 0,  0, 'A', 0, P_NONE, 0,  1420, 71,  426},
  {"c3s8", 3, K_PA, "G",     7468, 7471, 7470, 7472, 23, S9,  36, 0x5837, 0x1F70, 0,  0, 'P', 0, P_C3S8, 'Z', 1065, 213, 1420},
  {"c3s9", 3, K_AC, "H",     7473, 0,    0,    0,    T,  S11, 0,  0x5837, 0x1F70, 0,  0, '-', 0, P_NONE, 0,  1065, 71,  355},
  {"c3sA", 3, K_PA, "I",     7475, 0,    7477, 7479, 18, S9,  38, 0x5C37, 0x1E70, 0,  0, 'Q', 0, P_C3SA, 0,  1065, 213, 1420},
  {"utr3", 3, K_OU, nullptr, 7480, 0,    0,    0,    0,  S11, 0,  0x5837, 0x1F70, 0,  0,  0,  0, P_NONE, 0,  -1,   355, 0},
  {"ntr4", 4, K_IN, nullptr, 7482, 0,    0,    0,    0,  S11, 0,  0x5837, 0x1F70, 6,  0,  0,  0, P_NONE, 0,  -1,   142, 0},
  {"c4s4", 4, K_PA, "D",     7484, 7487, 7486, 7488, 0,  S10, 0,  0x5A37, 0x1F70, 3, 'k','K', 0, P_NONE, 0,  1065, 142, 8520},
  {"c4s2", 4, K_PA, "B",     7489, 7492, 7491, 7493, 0,  S10, 0,  0x5B77, 0x1F70, 3, 'j','J', 0, P_NONE, 0,  1065, 142, 8520},
  {"c4s5", 4, K_PA, "E",     7494, 7497, 7496, 7498, 0,  S10, 0,  0x5F77, 0x1F70, 3, 'l','L', 0, P_NONE, 0,  1065, 142, 8520},
  {"utr4", 4, K_OU, nullptr, 7499, 0,    0,    0,    0,  S11, 0,  0x1837, 0x1F70, 0,  0,  0,  0, P_NONE, 0,  -1,   355, 0},
  {"ntr5", 5, K_IN, nullptr, 7501, 0,    0,    0,    0,  S11, 0,  0x5F77, 0x1F70, 7,  0,  0,  0, P_NONE, 0,  -1,   142, 0},
  {"c5s1", 5, K_AC, "B",     7503, 7505, 0,    7506, 44, S11, 0,  0x1877, 0x1F78, 0,  0,  0,  0, P_NONE, 0,  1065, 355, 426},
  {"c5s3", 5, K_AC, "D",     7517, 7519, 0,    7520, 15, S10, 0,  0x18F7, 0x1F78, 0,  0,  0,  0, P_NONE, 0,  1065, 142, 8520},
  {"c5s2", 5, K_PA, "C",     7507, 7510, 7509, 7511, 23, S9,  41, 0x1877, 0x0,    5,  0, 'O', 0, P_C5S2, 'X', 1065, 213, 1420},
  {"c5s2", 5, K_PA, "C1",    7512, 7515, 7514, 7516, 20, S9,  45, 0x1877, 0x0,    0,  0,  0,  0, P_NONE, 0,  1065, 213, 8520},
  {"c5s4", 5, K_AC, "E",     7521, 7523, 0,    7524, 46, S10, 0,  0x18F7, 0x3F78, 8,  0,  0,  0, P_NONE, 0,  1065, 355, 8520},
  {"c5s5", 5, K_AC, "F",     7525, 7527, 0,    7528, 47, S10, 0,  0x18F7, 0xBF78, 9,  0,  0,  0, P_NONE, 0,  1065, 213, 8520},
  {"c5s6", 5, K_AC, "G",     7529, 0,    0,    0,    48, S11, 0,  0x18F7, 0xBF78, 10, 0,  0,  0, P_NONE, 0,  1065, 142, 0},
  {"OUTR", 7, K_MO, nullptr, 7359, 0,    0,    0,    0,  S11, 0,  ~uint32_t(0x8), 0x0, 0, 0, 0, 0, P_NONE, 0,  -1,   0,   0},
};
// clang-format on

constexpr int kBanks = 6;
// The slot number is the chapter number, with 0 shared by the main intro and outro. A null slot
// means not loaded.
tp_sb_bank* g_banks[kBanks];
const char* const kBankNames[kBanks] = {
    "TUTORIAL_INTRO_OUTRO.sbf", "TUTORIAL_CHAPTER_1.sbf", "TUTORIAL_CHAPTER_2.sbf",
    "TUTORIAL_CHAPTER_3.sbf",   "TUTORIAL_CHAPTER_4.sbf", "TUTORIAL_CHAPTER_5.sbf",
};

// From the language's speech folder; a missing bank plays nothing.
void load_bank(int index) {
  // The check keeps a rebuilt chapter from loading its bank twice and losing the first pointer. A
  // slot still null is tried again at the next build.
  if (!g_banks[index]) g_banks[index] = snd_LoadVoiceBank(kBankNames[index], 0);
}

// Formats with only %d ignore the extra letter argument, so intros and outros pass an empty
// string. Names are cut at 63 characters.
std::string sample(const char* format, int32_t chapter, const char* letter) {
  char name[64];
  std::snprintf(name, sizeof name, format, int(chapter), letter);
  return name;
}

const char* const kPositionNames[4] = {"LEFT", "RIGHT", "TOP", "BOTTOM"};

void fill_script(FTStep* s, const Row& r) {
  const Script& sc = kScripts[r.script];
  // Counts how often each side was used, so that a repeat gets its own sample. For c3s4 with sides
  // 1, 0, 0 the names are CHAPTER_3_D_STEP_RIGHT, CHAPTER_3_D_STEP_LEFT and
  // CHAPTER_3_D_STEP_NEXT_LEFT.
  int seen[4] = {};
  for (int32_t i = 0; i < sc.count; ++i) {
    const int32_t pos = sc.positions[i];
    char name[64];
    std::snprintf(name, sizeof name, "CHAPTER_%d_%s_STEP_%s%s", int(r.chapter), r.letter, seen[pos] ? "NEXT_" : "",
                  kPositionNames[pos]);
    ++seen[pos];
    s->script.push_back(FTScriptEntry{kScriptTicks, pos, sc.text + i, name});
  }
}

// Only the coordinates are scaled; the delays and the move time stay as they are.
FTAnim scaled(const FTAnim& a, float fx, float fy) {
  FTAnim b = a;
  b.x0 *= fx, b.x1 *= fx, b.x2 *= fx, b.x3 *= fx;
  b.y0 *= fy, b.y1 *= fy, b.y2 *= fy, b.y3 *= fy;
  return b;
}

void fill_paths(FTStep* s, const Row& r) {
  const Paths& p = kPaths[r.paths];
  for (int32_t i = 0; i < p.count; ++i) s->anims.push_back(p.anims[i]);
  // The product row's place depends on the screen. Width 1024 has a path of its own, 800 or an
  // unset width keeps the default, and others scale it: at 1280 x 960 the factor is 1.6 both ways
  // and the end (590, 212) becomes (944, 339.2).
  if (r.paths == P_PRODUCE) {
    if (d2_ScreenWidth == 1024) s->anims[0] = kProduce1024;
    else if (d2_ScreenWidth > 0 && d2_ScreenWidth != 800)
      s->anims[0] = scaled(kProduce800, float(d2_ScreenWidth) / 800, float(d2_ScreenHeight > 0 ? d2_ScreenHeight : 600) / 600);
  }
  s->anim_selector = ft_Selector(r.selector);
}

void fill(FTStep* s, const Row& r) {
  s->main_text = r.main, s->reminder_text = r.reminder, s->aux_text = r.aux, s->done_text = r.done;
  // The chapter is tested before the kind, since the main intro and outro have fixed names without
  // a number. Only the last case reads the letter, which is null in the rows caught before it.
  if (r.chapter == 0) s->main_sample = "TUTORIAL_MAIN_INTRO";
  else if (r.chapter == 7) s->main_sample = "TUTORIAL_MAIN_OUTRO";
  else if (r.kind == FT_KIND_INTRO) s->main_sample = sample("CHAPTER_%d_INTRO", r.chapter, "");
  else if (r.kind == FT_KIND_OUTRO) s->main_sample = sample("CHAPTER_%d_OUTRO", r.chapter, "");
  else s->main_sample = sample("CHAPTER_%d_%s_MAIN", r.chapter, r.letter);
  if (r.letter) {
    // A sample is named only where its text exists; otherwise the string stays empty. c1sF, for
    // example, gets a main sample and nothing more.
    if (r.reminder) s->reminder_sample = sample("CHAPTER_%d_%s_REMIND", r.chapter, r.letter);
    if (r.done) s->done_sample = sample("CHAPTER_%d_%s_DONE", r.chapter, r.letter);
    if (r.aux)
      s->aux_sample = sample(r.chapter == 3 || r.chapter == 5 ? "Chapter_%d_%s_Step_Aux" : "Chapter_%d_%s_Aux",
                             r.chapter, r.letter);
  }
  s->expected_event = r.expected;
  s->next_state = r.next;
  s->partial_event = r.partial;
  s->window_mask = r.windows;
  s->contact_mask = r.contacts;
  s->step_cb = ft_StepCallback(r.step_cb);
  s->event_cb = ft_EventCallback(r.event_cb);
  s->action_filter = r.filter ? ft_Filter(r.filter) : nullptr;
  s->reminder_interval = r.interval;
  s->success_delay = r.success;
  s->duration = r.duration;
  if (r.script) fill_script(s, r);
  // This callback hangs on the tag and not on a table column, so renaming the row would silently
  // stop the book's pages from turning.
  if (std::strcmp(r.tag, "c3s4") == 0) s->script_cb = ft_BookScript;
  if (r.paths) fill_paths(s, r);
}

// The rows of one chapter (0 the main intro, 7 the main outro) appended; on a failed
// allocation what this builder added goes again.
int32_t build(FTStepList* list, int32_t chapter) {
  // Remembers where this builder starts, because the list may already hold the steps of earlier
  // chapters, which must survive a failure.
  const size_t before = list->steps.size();
  try {
    for (const Row& r : kRows)
      if (r.chapter == chapter) fill(list->add(r.chapter, r.tag, r.kind), r);
  } catch (const std::bad_alloc&) {
    // Removes every step added here, including one that was linked in but only partly filled when
    // memory ran out.
    list->steps.resize(before);
    // The last remaining step was linked to the first removed one, so its next pointer must be
    // cleared or it would point at freed memory.
    if (!list->steps.empty()) list->steps.back()->next = nullptr;
    return -1;
  }
  return 0;
}

int32_t main_intro(FTStepList* list) {
  // The bank is loaded before the rows are built and stays loaded if building fails, until
  // ft_UnloadBanks.
  load_bank(0);
  return build(list, 0);
}
// Gives each chapter a plain function that fits FTBuilder. C is both bank slot and chapter number,
// so it must stay within 1 to 5.
template <int C>
int32_t chapter(FTStepList* list) {
  load_bank(C);
  return build(list, C);
}
// Loads no bank of its own: the outro's sample belongs to bank 0, which main_intro loads.
int32_t main_outro(FTStepList* list) { return build(list, 7); }

} // namespace

FTBuilder ft_Builders[FT_BUILDERS] = {main_intro, chapter<1>, chapter<2>, chapter<3>, chapter<4>, chapter<5>, main_outro};

namespace {
// Filled by position, so the order must follow the members of FTChapterOps.
constexpr FTChapterOps kDefaultOps{op_money, cm_RequestSetBits, cm_RequestProduktion, op_jump,
                                   op_worker, op_office,        op_apply,             op_council};
} // namespace

// The step callbacks act on the game through this table, so replacing an entry redirects them
// without touching the steps.
FTChapterOps ft_ChapterOps = kDefaultOps;
void (*ft_TurnBook)(const void* book, int32_t forward) = turn_book;

void ft_DefaultChapterOps() {
  ft_ChapterOps = kDefaultOps;
  ft_TurnBook = turn_book;
}

// Reports of these two ids are read as carrying the room's number in the first 16 bits of the
// data, while the filters read the data of the same ids as a building. Other ids answer -1 because
// their data means something else.
int32_t ft_EnteredRoom(const FTEvent* event) {
  if (!event || (event->id != E_ENTER && event->id != E_ROOM)) return -1;
  return FTEventWord(event);
}

// An unknown letter answers null, which a step takes as everything allowed, so a mistyped letter
// in the table opens the step instead of blocking it.
FTFilterFn ft_Filter(char letter) {
  switch (letter) {
  case '-': return deny_all;
  case 'A': return filter_A;
  case 'B': return filter_B;
  case 'C': return filter_C;
  case 'D': return filter_D;
  case 'E': return filter_E;
  case 'F': return filter_F;
  case 'G': return filter_G;
  case 'J': return filter_J;
  case 'K': return filter_K;
  case 'L': return filter_L;
  case 'M': return filter_M;
  case 'N': return filter_N;
  case 'O': return filter_O;
  case 'P': return filter_P;
  case 'Q': return filter_Q;
  default: return nullptr;
  }
}

FTFilterFn ft_EventCallback(char letter) {
  // Indexed by letter, so the order must run from a to l without gaps. Null for other letters
  // leaves the step with the standard event matching.
  static const FTFilterFn fns[] = {cb_a, cb_b, cb_c, cb_d, cb_e, cb_f, cb_g, cb_h, cb_i, cb_j, cb_k, cb_l};
  return letter >= 'a' && letter <= 'l' ? fns[letter - 'a'] : nullptr;
}

FTStepFn ft_StepCallback(int n) {
  static const FTStepFn fns[] = {s1, s2, s3, s4, s5, s6, s7, s8, s9, s10};
  // The table counts from 1 because 0 means no callback.
  return n >= 1 && n <= 10 ? fns[n - 1] : nullptr;
}

FTSelectorFn ft_Selector(char letter) {
  switch (letter) {
  case 'X': return sel_X;
  case 'Y': return sel_Y;
  case 'Z': return sel_Z;
  default: return nullptr;
  }
}

// For the three entries of c3s4 the page turns forward at 1 and back at 2, so the book ends on the
// page it began with. Other values, including the final count of 3, do nothing.
void ft_BookScript(int32_t entry) {
  if (entry == 1) ft_TurnBook(S.script_data, 1);
  else if (entry == 2) ft_TurnBook(S.script_data, 0);
}

void ft_UnloadBanks() {
  // The loop takes each slot by reference so that clearing it reaches g_banks. That lets load_bank
  // load the bank again later and keeps a second call from freeing it twice.
  for (tp_sb_bank*& bank : g_banks) {
    if (bank) sb_KillSampleBank(bank);
    bank = nullptr;
  }
}
