/*
 * Turns one room's stretch of a building prototype's slot list into a layered tree and shows it in
 * a window. eval_ShowTechTree closes any earlier window, loads the form, has eval_LayoutTechTree
 * fill and place the shared node array, then draws the nodes and their connecting lines. After
 * that, eval_DrawTechTree can be called again and again: it works out each node's state anew and
 * replaces window objects only where the state changed. The layout must come before drawing,
 * because drawing and the requirement check both rely on the nodes being sorted by level.
 */
#include "gamestate/eval_techtree.h"

#include <cstdio>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/io_text.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_objekt.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Node indices hold only until the next layout, which refills the array and sorts whole nodes by
// level and then by x.
eval_TechNode eval_TechNodes[EVAL_TECH_NODES];
int eval_TechNodeCount = 0;
int eval_TechLevelCount = 0;
// Level L covers the nodes from entry L up to, but not including, entry L + 1; the extra entry
// gives the last level its end.
int eval_TechLevelStart[EVAL_TECH_NODES + 1];
int32_t eval_TechForm = -1;

namespace {

constexpr int kHeRaumBauen = 12;   // a room put into a building
constexpr int kHeObjektBauen = 2;  // an object put into a room
constexpr uint8_t kKlasseRaum = 2, kKlasseAusbau = 6;
// Prototypes above this number get no name text and share the base icon.
constexpr int kLastNamed = 730;
constexpr int32_t kNode = 48, kRand = 24, kAbstand = 80, kZeile = 96;
constexpr int kTreeWin = 1, kTitleWin = 2;

// A room bought for the building (its own work type); rooms of class 2 only end a list.
bool is_room_class(int prototype) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  return p && p->klasse == kKlasseAusbau;
}

// A prototype listed twice resolves to its first node in the array's current order.
int first_node_of(int prototype) {
  for (int i = 0; i < eval_TechNodeCount; ++i)
    if (eval_TechNodes[i].prototype == prototype) return i;
  return -1;
}

// The handles must become -1 because the plain reset leaves them 0, which delete_objects would
// take for a real window object. Nothing is deleted here, so a window still showing the node has
// to be closed beforehand.
void clear_node(eval_TechNode& n) {
  n = {};
  n.level = EVAL_TECH_LEVEL_UNKNOWN;
  n.frame = n.icon = n.bar = n.name = -1;
  n.state = EVAL_TECH_NIE_GEZEICHNET;
}

void delete_objects(eval_TechNode& n) {
  for (int32_t* h : {&n.frame, &n.icon, &n.bar, &n.name}) {
    if (*h >= 0) d2_DeleteObj(*h);
    *h = -1;
  }
}

int32_t tree_window() { return eval_TechForm >= 0 ? d2_GetFormWin(eval_TechForm, kTreeWin) : -1; }

// Present: a room anywhere in the building; another object in the room, or in the building
// for its main area.
bool present(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int prototype) {
  // A class 6 prototype, or a tree for the main area, is looked for from the building's first
  // object; otherwise the search starts at the room's own children. The same kind of object in
  // another room therefore does not count.
  if (!geb) return false;
  if (is_room_class(prototype) || !room || room->prototype == EVAL_TECH_MAIN_AREA)
    return gm_FindInTree(gm_FirstObjekt(geb), prototype) != nullptr;
  return gm_FindInListe(gm_Children(room), prototype) != nullptr;
}

// The running work that puts the prototype into the building (a room) or the room.
HE* running_work(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int prototype) {
  if (!geb) return nullptr;
  const bool raum = is_room_class(prototype);
  const int type = raum ? kHeRaumBauen : kHeObjektBauen;
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, type, HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
    // Room work carries the building id at offset 0 and the prototype at offset 8. Object work is
    // matched by its prototype and room id, with -1 standing for no room.
    if (raum && he_GetData32(a, 0) == geb->id && he_GetData32(a, 8) == prototype) return a;
    // The object work keeps its prototype first and its room after it.
    if (!raum && he_GetData16(a, 0) == prototype && he_GetData32(a, 4) == (room ? room->id : -1)) return a;
  }
  return nullptr;
}

// Counts the lower nodes that are a requirement and present, and compares that with the number of
// requirements set. A requirement that has no node in the tree is never counted, so its dependent
// stays locked.
bool requirements_met(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int node) {
  const eval_TechNode& n = eval_TechNodes[node];
  const int needed = (n.req_a ? 1 : 0) + (n.req_b ? 1 : 0);
  if (needed == 0) return true;
  int count = 0;
  // Looking only at earlier nodes is enough, since sorting by level puts a requirement before its
  // dependent. It also means that during eval_DrawTechTree the states read here were already
  // refreshed in the same pass.
  for (int i = 0; i < node; ++i) {
    const eval_TechNode& r = eval_TechNodes[i];
    if (r.prototype != n.req_a && r.prototype != n.req_b) continue;
    // A room still being built stands in the building but is not usable yet.
    if (r.state == EVAL_TECH_IM_BAU) continue;
    if (present(geb, room, r.prototype)) ++count;
  }
  return count >= needed;
}

// Needs n.state already set to one of the four drawable states, since it indexes the frame table;
// the never-drawn value 255 would read far past its end. Without an open window nothing is created
// and the handles stay -1.
void place(eval_TechNode& n) {
  const int32_t win = tree_window();
  if (win < 0) return;
  static const int32_t kFrame[] = {EVAL_GFX_TECH_GESPERRT, EVAL_GFX_TECH_VORHANDEN, EVAL_GFX_TECH_MOEGLICH,
                                   EVAL_GFX_TECH_VORHANDEN};
  // Frame and icon share one click number, so a click on either reports the same prototype:
  // prototype 10 gives 206 + 10 = 216.
  const int32_t click = EVAL_TECH_CLICK_BASE + n.prototype;
  n.frame = d2_AddObj(n.x, n.y, kFrame[n.state], win);
  const int32_t icon = n.state == EVAL_TECH_NICHT_MOEGLICH
                           ? EVAL_GFX_TECH_ICON_GESPERRT
                           : EVAL_GFX_ICON_BASE + (n.prototype > kLastNamed ? 0 : n.prototype);
  n.icon = d2_AddObj(n.x + 8, n.y + 8, icon, win);
  for (int32_t h : {n.frame, n.icon})
    if (d2_Obj* o = d2_GetObj(h)) o->id = click, o->clickable = 1;
  if (n.state != EVAL_TECH_NICHT_MOEGLICH && n.prototype <= kLastNamed) {
    char name[128] = {};
    io_TextBuffer(name, int32_t(sizeof name), io_TextRef(EVAL_TXT_OBJ_NAME + 2 * n.prototype));
    n.name = d2_AddText(n.x - 16, n.y + kNode + 2, name, win);
  }
  // The bar starts empty; eval_DrawTechTree sets its value right after placing the node and again
  // on each later call.
  if (n.state == EVAL_TECH_IM_BAU)
    n.bar = d2_AddSlider(n.x, n.y + kNode - 8, kNode, 0, 100, EVAL_GFX_TECH_BALKEN, D2_SF_HORIZONTAL | D2_SF_GAUGE,
                         win);
}

// Each line runs from the middle of the requirement's lower edge to the centre of the dependent
// node, so positions must be final by now. Requirements without a node get no line.
void lines() {
  if (eval_TechForm < 0 || d2_SetForm(eval_TechForm, kTreeWin) <= 0) return;
  const d2_Win* w = d2_GetWin(tree_window());
  if (!w || !w->background_surface) return;
  for (int i = 0; i < eval_TechNodeCount; ++i) {
    const eval_TechNode& n = eval_TechNodes[i];
    for (int16_t req : {n.req_a, n.req_b}) {
      const int r = req ? first_node_of(req) : -1;
      if (r < 0) continue;
      const eval_TechNode& from = eval_TechNodes[r];
      d2_Line(from.x + kRand, from.y + kNode, n.x + kRand, n.y + kRand, 88, 31, 20);
    }
  }
}

} // namespace

// Forgets the form handle without closing the form, so an open window needs eval_CloseTechTree
// first.
void eval_ResetTechTree() {
  for (eval_TechNode& n : eval_TechNodes) clear_node(n);
  eval_TechNodeCount = 0;
  eval_TechLevelCount = 0;
  for (int& s : eval_TechLevelStart) s = 0;
  eval_TechForm = -1;
}

int eval_TechRaumProt(const gm_ObjektInst* room) { return room ? room->prototype : EVAL_TECH_MAIN_AREA; }

// A node's level is one more than its highest requirement, found by recursion and stored on first
// use. If B needs A, and C needs A and B, the levels are A 0, B 1 and C 2.
int eval_TechTreeLevel(int node) {
  if (node < 0 || node >= eval_TechNodeCount) return 0;
  eval_TechNode& n = eval_TechNodes[node];
  if (n.level != EVAL_TECH_LEVEL_UNKNOWN) return n.level;
  // Without this guard, two nodes that require each other would recurse without end. If X needs Y
  // and Y needs X, asking for X counts the inner X as 0, making Y 1 and X 2.
  if (n.in_work) return 0; // a requirement met again on its own way round
  if (!n.req_a) return n.level = 0;
  n.in_work = true;
  auto level_of = [](int16_t req) {
    const int r = first_node_of(req);
    if (r < 0) return 0;
    return eval_TechNodes[r].in_work ? 0 : eval_TechTreeLevel(r);
  };
  int level = 1 + level_of(n.req_a);
  // A second requirement outside the tree is ignored, while a first one outside it still lifts the
  // node to level 1.
  if (n.req_b && first_node_of(n.req_b) >= 0) {
    const int b = 1 + level_of(n.req_b);
    if (b > level) level = b;
  }
  n.in_work = false;
  n.level = uint16_t(level);
  return level;
}

// Collects the room's slots as nodes, sorts them by level, places each level under its
// requirements and finally fits the tree to the window. The old nodes are wiped first, so even a
// return of 1 leaves an empty tree and drops any window handles they held.
int eval_LayoutTechTree(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int32_t W, int32_t H) {
  for (int i = 0; i < eval_TechNodeCount; ++i) clear_node(eval_TechNodes[i]);
  eval_TechNodeCount = 0;
  eval_TechLevelCount = 0;
  const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
  if (!prot) return 1;
  const int raum = eval_TechRaumProt(room);
  const int used = prot->slot_count < GM_PROT_SLOTS ? prot->slot_count : GM_PROT_SLOTS;
  int s = 0;
  while (s < used && (prot->slots[s] & 0x7fff) != raum) ++s;
  if (s >= used) return 1;
  for (++s; s < used; ++s) {
    // The top bit of a slot is a flag and not part of the prototype number, so it is masked off
    // before every comparison.
    const int p = prot->slots[s] & 0x7fff;
    const gm_ObjektProt* op = gm_ObjProt(p);
    // The next slot of class 2 or 6 starts another room's stretch and ends this one.
    if (op && (op->klasse == kKlasseRaum || op->klasse == kKlasseAusbau)) break;
    if (eval_TechNodeCount >= EVAL_TECH_NODES) break;
    eval_TechNode& n = eval_TechNodes[eval_TechNodeCount++];
    clear_node(n);
    n.prototype = int16_t(p);
    n.req_a = prot->slot_werte[s][0];
    n.req_b = prot->slot_werte[s][1];
  }
  const int N = eval_TechNodeCount;
  if (N == 0) return 1;

  int highest = 0;
  for (int i = 0; i < N; ++i) {
    const int l = eval_TechTreeLevel(i);
    if (l > highest) highest = l;
  }
  const int M = highest + 1;
  eval_TechLevelCount = M;
  // A stable exchange sort of whole nodes by level.
  for (int i = 1; i < N; ++i)
    for (int j = i; j > 0 && eval_TechNodes[j - 1].level > eval_TechNodes[j].level; --j) {
      const eval_TechNode t = eval_TechNodes[j];
      eval_TechNodes[j] = eval_TechNodes[j - 1];
      eval_TechNodes[j - 1] = t;
    }
  // For nodes with levels 0, 0, 1, 2 the starts become 0, 2, 3 and the closing entry 4. A level
  // without nodes gets the same start as the one after it.
  for (int L = 0, i = 0; L <= M; ++L) {
    while (i < N && eval_TechNodes[i].level < L) ++i;
    eval_TechLevelStart[L] = L == M ? N : i;
  }

  // K can be 0, because a node whose requirement lies outside the tree still starts at level 1;
  // the spread further down then uses the whole width.
  const int K = eval_TechLevelStart[1] - eval_TechLevelStart[0];
  // Centres the top level in K equal columns. With W = 600 and K = 3 the centres are 100, 300 and
  // 500, less half a node: x = 76, 276, 476.
  for (int k = 0; k < K; ++k) eval_TechNodes[k].x = (2 * k + 1) * (W / (2 * K)) - kRand;
  // Levels go from top to bottom because each node takes the average x of its requirements, whose
  // places must already be settled.
  for (int L = 1; L < M; ++L) {
    const int c = L - 1;
    const int a = eval_TechLevelStart[L], b = eval_TechLevelStart[L + 1];
    for (int i = a; i < b; ++i) {
      eval_TechNode& n = eval_TechNodes[i];
      int32_t sum = 0, count = 0;
      for (int j = 0; j < a; ++j)
        if (eval_TechNodes[j].prototype == n.req_a || (n.req_b && eval_TechNodes[j].prototype == n.req_b))
          sum += eval_TechNodes[j].x, ++count;
      n.x = count ? sum / count : 0;
    }
    // Sorting by x brings nodes with the same requirements side by side, so the next step can
    // treat equal positions as one run.
    for (int i = a + 1; i < b; ++i)
      for (int j = i; j > a && eval_TechNodes[j - 1].x > eval_TechNodes[j].x; --j) {
        const eval_TechNode t = eval_TechNodes[j];
        eval_TechNodes[j] = eval_TechNodes[j - 1];
        eval_TechNodes[j - 1] = t;
      }
    for (int i = a; i < b;) {
      int r = 1;
      while (i + r < b && eval_TechNodes[i + r].x == eval_TechNodes[i].x) ++r;
      if (r > 1) {
        // The run is spread over its column's width, halved for each further level and reduced by
        // 24 per node plus 24. With W = 600, K = 3, two nodes on level 1 get A = 200 - 48 - 24 =
        // 128 and move by -64 and +64.
        const int32_t A = ((K ? W / K : W) >> c) - r * kRand - kRand;
        for (int k = 0; k < r; ++k) eval_TechNodes[i + k].x += k * A / (r - 1) - (A >> 1);
      }
      i += r;
    }
    for (int i = a; i < b; ++i)
      for (int j = i + 1; j < b; ++j) {
        eval_TechNode &p = eval_TechNodes[i], &q = eval_TechNodes[j];
        // Nodes closer than 80 are pushed apart evenly: 100 and 130 give D = 25 and end at 75 and
        // 155.
        if (q.x - p.x < kAbstand) {
          const int32_t D = (p.x - q.x + kAbstand) >> 1;
          p.x -= D;
          q.x += D;
        }
      }
  }
  int32_t lo = eval_TechNodes[0].x, hi = lo;
  for (int i = 1; i < N; ++i) {
    if (eval_TechNodes[i].x < lo) lo = eval_TechNodes[i].x;
    if (eval_TechNodes[i].x > hi) hi = eval_TechNodes[i].x;
  }
  if (lo - kRand < 0 || hi + 4 * kRand >= W) {
    // Scales positions, not node sizes, leaving a margin on both sides. With W = 400, lo = -20 and
    // hi = 660 the factor is 400 / 800 = 0.5; the ends move to 12 and 352, and the last node ends
    // at exactly 400.
    const float e = float(W) / float(hi - lo + 5 * kRand);
    for (int i = 0; i < N; ++i)
      eval_TechNodes[i].x = int32_t(float(lo - kRand) * -e) + int32_t(e * float(eval_TechNodes[i].x));
  }
  // Levels are 96 apart unless the window is too low. With three levels and H = 200, tall is 184
  // instead of 288, and y becomes 16, 77 and 138.
  const int32_t tall = M * kZeile < H - 16 ? M * kZeile : H - 16;
  for (int i = 0; i < N; ++i) eval_TechNodes[i].y = tall * eval_TechNodes[i].level / M + 16;
  return 0;
}

// Presence is tested before requirements, so an object that already stands there shows as present
// even if its requirements are gone. A room under construction is already in the building and is
// told apart by its running work; other objects are checked for work only once they are absent and
// their requirements are met.
uint8_t eval_TechNodeState(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int node) {
  if (node < 0 || node >= eval_TechNodeCount) return EVAL_TECH_NICHT_MOEGLICH;
  const int p = eval_TechNodes[node].prototype;
  if (present(geb, room, p)) {
    if (is_room_class(p) && running_work(geb, room, p)) return EVAL_TECH_IM_BAU;
    return EVAL_TECH_VORHANDEN;
  }
  if (!requirements_met(geb, room, node)) return EVAL_TECH_NICHT_MOEGLICH;
  if (!is_room_class(p) && running_work(geb, room, p)) return EVAL_TECH_IM_BAU;
  return EVAL_TECH_MOEGLICH;
}

void eval_DrawTechTree(const gm_GebaeudeInst* geb, const gm_ObjektInst* room) {
  // The upward order matters, since a node's requirement check reads the states stored for the
  // nodes before it.
  for (int i = 0; i < eval_TechNodeCount; ++i) {
    eval_TechNode& n = eval_TechNodes[i];
    const uint8_t state = eval_TechNodeState(geb, room, i);
    if (state != n.state) {
      delete_objects(n);
      n.state = state;
      place(n);
    }
    if (n.state == EVAL_TECH_IM_BAU && n.bar >= 0) {
      const HE* a = running_work(geb, room, n.prototype);
      // Work begun at 8:00 and due at 12:00 has 60 of 240 minutes behind it at 9:00, so the bar
      // shows 25. If no work is found, the bar stays at 0.
      const float part = a ? eval_MinutenAnteil(&a->start_date, &gm_CurrentDate, &a->next_run) : 0.0f;
      d2_SetObjValue(n.bar, 0, 100, int32_t(part * 100.0f), 0);
    }
  }
}

int32_t eval_ShowTechTree(const char* form, const gm_GebaeudeInst* geb, const gm_ObjektInst* room) {
  eval_CloseTechTree();
  const int32_t f = d2_LoadForm(0, 0, form);
  if (f < 0) return -1;
  eval_TechForm = f;
  d2_CenterForm(f);
  const d2_Win* w = d2_GetWin(tree_window());
  const int32_t W = w ? w->width : 0, H = w ? w->height : 0;
  // A null building also ends here, because the layout returns 1 for it; the title below may
  // therefore read geb->prototype.
  if (eval_LayoutTechTree(geb, room, W, H) == 1) {
    eval_CloseTechTree();
    return -1;
  }
  const int raum = eval_TechRaumProt(room);
  const int32_t title = raum == EVAL_TECH_MAIN_AREA ? EVAL_TXT_GEB_TITLE + 14 * geb->prototype
                                                    : EVAL_TXT_OBJ_NAME + 2 * raum;
  if (d2_SetForm(f, kTitleWin) > 0) io_Text(io_TextRef("$[%s$]"), {io_Id(title)});
  eval_DrawTechTree(geb, room);
  lines();
  return f;
}

// The nodes and their positions survive, but their handles are dropped and their states set to
// never drawn, so a later draw places each of them afresh. Calling it without an open form does no
// harm.
void eval_CloseTechTree() {
  if (eval_TechForm >= 0) d2_CloseForm(eval_TechForm);
  eval_TechForm = -1;
  for (int i = 0; i < eval_TechNodeCount; ++i) {
    eval_TechNodes[i].frame = eval_TechNodes[i].icon = eval_TechNodes[i].bar = eval_TechNodes[i].name = -1;
    eval_TechNodes[i].state = EVAL_TECH_NIE_GEZEICHNET;
  }
}

int eval_TechNodeOfObj(int32_t handle) {
  // Nodes without window objects hold -1, so a negative handle would otherwise match one of them.
  if (handle < 0) return -1;
  for (int i = 0; i < eval_TechNodeCount; ++i)
    if (eval_TechNodes[i].frame == handle || eval_TechNodes[i].icon == handle) return i;
  return -1;
}
