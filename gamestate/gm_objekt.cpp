// Object trees. Lists are linked by slot handles; a freed slot reads as the end of a list,
// so a damaged list from a loaded file ends instead of looping.
#include "gamestate/gm_objekt.h"

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "locations/lc.h"
#include "platform/err.h"
#include "platform/rnd.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by the same slot as lpObjekteINST. The record stores only slot + 1, so gm_GetObjektFigur
// needs both to agree before it hands out a pointer.
ch_Character* figures[GM_MAX_OBJEKTE];

// gm_IsWarenKlasse returns the matching class itself as its yes, so 0 can't be listed here.
constexpr uint8_t GOODS_KLASSEN[] = {1, 3, 4, 11, 13, 14, 18, 19, 21, 22, 26, 27, 28, 31, 33};
// The three numbers must stay consecutive: setup_cart subtracts 307 for the number of animals and
// make_cart_figure subtracts CART_SMALL for the model index.
constexpr int CART_SMALL = 308, CART_MIDDLE = 309, CART_LARGE = 310;
// Class data values counted as 32-bit places from the start (value 1 at byte 0).
constexpr int value_at(int n) { return (n - 1) * 4; }

// State of the one running object query, kept between gm_FindFirstObjekt and gm_FindNextObjekt.
// The stack holds handles of child lists still to be walked, and the counter counts occupied slots
// in table mode only.
struct Query {
  int16_t prot;
  int32_t id;
  uint16_t owner;
  uint8_t klasse;
  bool any, recurse, table, active, first;
  int32_t pos; // slot index, -1 none
  int32_t counter;
  uint32_t stack[GM_MAX_OBJEKTE];
  int32_t depth;
};
// Shared by every caller, so starting a second query inside a query loop replaces the first one.
// gm_FindInTree is the way to search while a query runs.
Query query;

// The head is an untyped pointer to a 32-bit handle; copying bytes avoids any demand on its type
// or alignment.
uint32_t head_get(const void* head) {
  uint32_t h;
  std::memcpy(&h, head, sizeof(h));
  return h;
}

void head_set(void* head, uint32_t h) { std::memcpy(head, &h, sizeof(h)); }

gm_ObjektInst* at(int32_t slot) { return slot < 0 ? nullptr : &lpObjekteINST[slot]; }

// Zeroing sets the prototype to 0, which is what marks a slot as free, and also wipes next and
// children, so callers must read those links first. The slot has to be occupied, or the object
// count drifts. The figure pointer is only forgotten here, not deleted.
void free_slot(gm_ObjektInst* obj) {
  int slot = gm_ObjektSlot(obj);
  if (slot >= 0) figures[slot] = nullptr;
  std::memset(obj, 0, sizeof(*obj));
  --gm_ObjektCount;
}

// Frees every object of a list with its subtree. A slot is freed before its children are
// visited, so a cycle meets a free slot and ends.
void free_list(uint32_t first, int depth) {
  gm_ObjektInst* o = gm_ObjektFromHandle(first);
  int steps = 0;
  while (o && steps++ < GM_MAX_OBJEKTE) {
    // Both links are read before free_slot wipes them.
    uint32_t children = o->children;
    gm_ObjektInst* next = gm_Next(o);
    free_slot(o);
    if (depth < GM_MAX_PARENT_STEPS) free_list(children, depth + 1);
    o = next;
  }
}

// Unlinks the first object that satisfies pred and frees it with its subtree. Returns 0 on
// success, -1 for a null head or an empty list, and -2 when nothing matched. Later matches stay in
// the list.
template <typename Pred>
int remove_from(gm_ListHead head, Pred pred) {
  if (!head) return -1;
  gm_ObjektInst* o = gm_ListFirst(head);
  if (!o) return -1;
  gm_ObjektInst* prev = nullptr;
  for (int steps = 0; o && steps < GM_MAX_OBJEKTE; ++steps) {
    if (pred(o)) {
      // The list is closed around the object before it is freed: removing B from A, B, C makes A
      // point to C. Freed first, B's next would read 0 and C would be lost.
      uint32_t next = o->next;
      if (prev)
        prev->next = next;
      else
        head_set(head, next);
      gm_FreeObjektTree(o);
      return 0;
    }
    prev = o;
    o = gm_Next(o);
  }
  return -2;
}

// Walks to the tail, so the cost grows with the list. The new object's next must be 0 already,
// which the clearing in gm_CreateObjekt ensures.
void append(gm_ListHead head, gm_ObjektInst* obj) {
  gm_ObjektInst* last = gm_ListFirst(head);
  if (!last) {
    gm_ListSetFirst(head, obj);
    return;
  }
  for (int steps = 0; steps < GM_MAX_OBJEKTE; ++steps) {
    gm_ObjektInst* n = gm_Next(last);
    if (!n) break;
    last = n;
  }
  last->next = gm_ObjektHandle(obj);
}

// The person slot that operates an object: its holder person, or its holder building's operator.
uint16_t operator_of(const gm_ObjektInst* obj) {
  gm_GebaeudeInst* g;
  gm_Character* c;
  // gm_FindById answers 1 for a building, 2 for an object, 3 for a person and 0 for none. An
  // object as holder, or a holder that is gone, yields no operator.
  switch (gm_FindById(&g, nullptr, &c, obj->holder_id)) {
  case 3: return c->slot;
  case 1: return g->betreiber;
  default: return GM_SLOT_NONE;
  }
}

// The filters that are set must all hold; one left at its sentinel is skipped. With no filter and
// no GM_OQ_ANY nothing matches, so an empty query finds nothing rather than everything.
bool match(const gm_ObjektInst* o) {
  bool matched = query.any;
  if (query.prot != 0x7fff) {
    if (o->prototype != query.prot) return false;
    matched = true;
  }
  if (query.id != -1) {
    if (o->id != query.id) return false;
    matched = true;
  }
  if (query.owner != GM_SLOT_NONE) {
    if (operator_of(o) != query.owner) return false;
    matched = true;
  }
  if (query.klasse != 0xff) {
    if (gm_ObjKlasse(o->prototype) != query.klasse) return false;
    matched = true;
  }
  return matched;
}

// Handle 0 means no list. When the stack is full the list is left out of the search.
void push(uint32_t list) {
  if (list != 0 && query.depth < GM_MAX_OBJEKTE) query.stack[query.depth++] = list;
}

void push_children_of(int32_t slot) {
  if (query.recurse && slot >= 0 && gm_Children(at(slot))) push(at(slot)->children);
}

// The cart's figure and model in the town scene, or in a public building's interior.
void make_cart_figure(gm_ObjektInst* cart, gm_GebaeudeInst* parent_geb, gm_GebaeudeInst* home,
                      const gm_Character* operating) {
  // Universe 0 is used unless the cart is created directly in a public building.
  int32_t universe = 0;
  bool public_parent = parent_geb && gm_IsOeffentlich(parent_geb);
  if (public_parent) {
    universe = init_GetGebaeudeUniverse(parent_geb);
    if (universe < 0) {
      err_Message("Could not get universe...");
      return;
    }
  }
  // The current universe is global state, so it is put back at the end. The early return above
  // comes before the switch and needs no restoring.
  int32_t saved = d3_CurrentUniverse;
  d3_Hook.d3_SetUniverse(universe, false);
  d3_Vec3 pos{}, zero{};
  d3_Object* geb3d = home ? gm_GetGeb3DObjekt(home) : nullptr;
  bool home_public = home && gm_IsOeffentlich(home);
  d3_Object* dummy = (geb3d || home_public)
                         ? d3_FindObject(home_public ? nullptr : geb3d, 0xffffffffu, "dummy_TRANSPORTER", nullptr)
                         : nullptr;
  // The dummy's world position is preferred, then the building's own position; with neither, the
  // figure starts at the zero position.
  if (dummy)
    d3_GetWorldPos(dummy, &dummy->pos, &pos);
  else if (geb3d)
    d3_GetObjectPos(geb3d, &pos);

  const char* model = "pferd_PFERD";
  if (cart->prototype != CART_LARGE) {
    // Drawn from the shared generator seeded by the cart's id, so every machine picks alike.
    uint32_t state = rnd_GetState();
    rnd_Seed(uint32_t(cart->id));
    model = rnd_Get(2) == 0 ? "arbeiter_KARREN" : "holzfaeller_KARREN";
    // Restoring the saved state keeps this draw from shifting the shared random sequence for
    // whatever is drawn next.
    rnd_Seed(state);
  }
  ch_Character* fig = d3_Hook.ch_CreateWithMesh(model, &pos);
  // When no figure can be created, the cart still exists as an object, just without a figure.
  if (fig) {
    d3_Hook.ch_AddPlayAnim(fig, "bewegung/karren_ziehen", -1); // until the transport stops it
    d3_Object* body = ch_GetObject(fig);
    init_BindSceneObject(body, cart, 1);
    char name[32];
    std::snprintf(name, sizeof(name), "sp_%d", cart->id);
    d3_SetObjectName(body, name);
    gm_SetObjektFigur(cart, fig);

    static const char* const kStock[] = {"ob_KARREN_klein", "ob_KARREN_mittel", "ob_KARREN_GROSS"};
    // Prototype 309 gives index 1, the middle cart. Any prototype outside 308 to 310 would read
    // past the table.
    d3_Object* cart_model = d3_CreateObjectFromStock(nullptr, &pos, &zero, kStock[cart->prototype - CART_SMALL]);
    if (cart_model) {
      d3_Hook.ch_AttachTransport(fig, cart_model);
      // For kinds 5 to 7 the colour number picks the texture set: farbe 1343 gives set 2, applied
      // to every level of detail. Farbe 1341 gives set 0, which leaves the model as created.
      if (operating && operating->kind >= 5 && operating->kind <= 7 && operating->farbe != 0) {
        int32_t set = operating->farbe - 1341;
        if (set != 0 && cart_model->draw)
          for (int32_t l = 0; l < cart_model->draw->lod_count; ++l)
            SelectTextureSet(cart_model, &cart_model->draw->lods[l], set, false);
      }
      init_BindSceneObject(cart_model, cart, 1);
    }
    if (home && !home_public) d3_Hook.ch_SetVisible(fig, 0);
    if (home_public)
      ch_SetLocation(fig, home->id, -1);
    else
      ch_SetLocation(fig, -1, -1);
  }
  gm_SetInt32(cart->class_data, GM_CART_HANDLUNG, 0);
  d3_Hook.d3_SetUniverse(saved, false);
}

// Finishes a new cart: operator, home building, draught animals and figure. It runs after the cart
// is linked into its parent's list, because the animal is created as a child found through the
// cart's id.
void setup_cart(gm_ObjektInst* cart, gm_GebaeudeInst* pg, gm_ObjektInst* po, gm_Character* pc) {
  const gm_Character* operating = nullptr;
  if (pg)
    operating = gm_CharacterAt(pg->betreiber);
  else if (po)
    operating = gm_CharacterAt(eval_GetObjektBetreiber(po));
  else
    operating = pc;
  // The operator replaces the holder that gm_CreateObjekt set. This must come before the animal is
  // created, since a child copies its parent's holder.
  if (operating) cart->holder_id = operating->id;

  // A cart created below another object climbs the parents until a building turns up. If the chain
  // ends at a person or at nothing, home stays null.
  gm_GebaeudeInst* home = pg;
  int32_t id = cart->parent_id;
  for (int steps = 0; !home && steps < GM_MAX_PARENT_STEPS; ++steps) {
    gm_GebaeudeInst* g;
    gm_ObjektInst* o;
    int kind = gm_FindById(&g, &o, nullptr, id);
    if (kind == 1) home = g;
    if (kind != 2) break;
    id = o->parent_id;
  }
  cart->class_data[12] = 0;
  // This is the workplace building id that sv_UpdateArbeitsplatzFlags compares; -1 stands for no
  // home.
  gm_SetInt32(cart->class_data, value_at(1), home ? home->id : -1);

  // 308, 309 and 310 give 1, 2 and 3 animals. They are one object with that amount, not separate
  // objects.
  int32_t n = cart->prototype - 307;
  if (gm_ObjektInst* animal = gm_CreateObjekt(cart->id, GM_OBJ_DRAUGHT_ANIMAL, 1)) {
    animal->amount = n;
    animal->class_data[0] = uint8_t(n);
  }
  make_cart_figure(cart, pg, home, operating);
}

// Compares addresses, not ids; the step limit ends the walk on a circular list.
bool in_list(gm_ObjektInst* first, const gm_ObjektInst* obj) {
  for (int steps = 0; first && steps < GM_MAX_OBJEKTE; ++steps, first = gm_Next(first))
    if (first == obj) return true;
  return false;
}

// The list that actually holds an object, searched over every list of the model.
gm_ListHead containing_list(const gm_ObjektInst* obj) {
  // Each list is tested on its own level only, so an object nested deeper is found in the last
  // loop, through its direct parent's slot. This walks the whole model and serves as a fallback
  // for gm_RemoveObjekt.
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0 && in_list(gm_FirstObjekt(&lpGebaeudeINST[i]), obj))
      return gm_GebListe(&lpGebaeudeINST[i]);
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && in_list(gm_CharObjekte(&c), obj)) return gm_CharListe(&c);
  for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
    if (lpObjekteINST[i].prototype != 0 && in_list(gm_Children(&lpObjekteINST[i]), obj))
      return gm_ObjListe(&lpObjekteINST[i]);
  return nullptr;
}

} // namespace

// Takes the first free slot, fills the common fields, links the object at the end of the parent's
// list and then sets the class data some prototypes need. Returns null, with nothing changed, for
// an unknown parent, a prototype out of range or a full table.
gm_ObjektInst* gm_CreateObjekt(int32_t parent_id, int prototype, int32_t amount) {
  if (!lpObjektePROT || !lpObjekteINST || parent_id == -1) return nullptr;
  if (prototype <= 0 || prototype >= GM_MAX_OBJ_PROT) return nullptr;
  gm_GebaeudeInst* pg;
  gm_ObjektInst* po;
  gm_Character* pc;
  int kind = gm_FindById(&pg, &po, &pc, parent_id);
  if (kind == 0) return nullptr;
  gm_ObjektInst* obj = nullptr;
  for (int i = 0; i < GM_MAX_OBJEKTE && !obj; ++i)
    if (lpObjekteINST[i].prototype == 0) obj = &lpObjekteINST[i];
  if (!obj) return nullptr;

  std::memset(obj, 0, sizeof(*obj));
  obj->prototype = int16_t(prototype);
  obj->id = gm_IdCounter++;
  // An object below another inherits that object's holder, while one directly in a building or on
  // a person is held by it.
  obj->holder_id = kind == 1 ? pg->id : kind == 2 ? po->holder_id : pc->id;
  obj->condition = 100;
  obj->parent_id = parent_id;
  obj->amount = amount;
  ++gm_ObjektCount;
  append(kind == 1 ? gm_GebListe(pg) : kind == 2 ? gm_ObjListe(po) : gm_CharListe(pc), obj);

  uint8_t* cd = obj->class_data;
  switch (prototype) {
  case 184: cd[0] = 6; break;
  case 300:
    for (int v = 1; v <= 3; ++v) gm_SetInt32(cd, value_at(v), -1);
    // Value 4 is the round of the last clearing; storing the previous round, such as 4 when
    // created in round 5, makes the corner count as cleared one round ago. The three person places
    // start free at -1.
    gm_SetInt32(cd, value_at(4), gm_CurrentDate.round - 1);
    break;
  case 301:
    for (int v = 1; v <= 4; ++v) gm_SetInt32(cd, value_at(v), -1);
    break;
  case 350: case 352: gm_SetInt32(cd, value_at(2), 15); break;
  case 372: case 374: gm_SetInt32(cd, value_at(2), 6); break;
  case CART_SMALL: case CART_MIDDLE: case CART_LARGE: setup_cart(obj, pg, po, pc); break;
  default: break;
  }
  uint8_t k = gm_ObjKlasse(prototype);
  if (k == 23 || k == 32 || k == 37) gm_SetInt32(cd, value_at(1), 0);
  return obj;
}

// Adds to the first object of that prototype directly in the parent's list, and creates one only
// if there is none. Objects nested deeper are not considered.
gm_ObjektInst* gm_AddObjekt(int32_t parent_id, int prototype, int32_t amount) {
  if (prototype == 0) return nullptr;
  gm_ListHead head = gm_FindParentListe(parent_id);
  if (!head) return nullptr;
  if (gm_ObjektInst* o = gm_FindInListe(gm_ListFirst(head), prototype)) {
    o->amount += amount;
    return o;
  }
  return gm_CreateObjekt(parent_id, prototype, amount);
}

// All or nothing: taking 8 from 5 returns 0 and changes nothing, while taking 5 from 5 returns 1
// and removes the emptied object.
int gm_SubObjekt(int32_t parent_id, int prototype, int32_t amount) {
  gm_ListHead head = gm_FindParentListe(parent_id);
  gm_ObjektInst* o = head ? gm_FindInListe(gm_ListFirst(head), prototype) : nullptr;
  if (!o || o->amount < amount) return 0;
  o->amount -= amount;
  if (o->amount <= 0) gm_RemoveObjektById(head, o->id);
  return 1;
}

// Unlike gm_SubObjekt this doesn't require enough stock: taking 8 from 5 leaves -3, and a missing
// object is created at 0 first and then goes negative. It fails only without a parent list or a
// free slot.
int gm_TakeObjekt(int32_t parent_id, int prototype, int32_t amount) {
  gm_ListHead head = gm_FindParentListe(parent_id);
  if (!head) return 0;
  gm_ObjektInst* o = gm_FindInListe(gm_ListFirst(head), prototype);
  if (!o) {
    o = gm_CreateObjekt(parent_id, prototype, 1);
    if (!o) return 0;
    o->amount = 0;
  }
  // An unchecked take may run the amount below zero; a peer's amount must not overflow it.
  const int64_t left = int64_t(o->amount) - int64_t(amount);
  o->amount = int32_t(left < INT32_MIN ? INT32_MIN : left > INT32_MAX ? INT32_MAX : left);
  // Only an exact 0 removes the object; a negative amount stays in the list as a debt that a later
  // gm_AddObjekt reduces.
  if (o->amount == 0) gm_RemoveObjektById(head, o->id);
  return 1;
}

// Count is the number of keys, not of arguments: the keys GM_OQ_PROT with value 308 and
// GM_OQ_RECURSE make a count of 2. Each value must directly follow its key, and narrow values are
// read as int because variadic arguments are promoted.
gm_ObjektInst* gm_FindFirstObjekt(gm_ObjektInst* head, int count, ...) {
  gm_ResetObjektQuery();
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) {
    switch (va_arg(ap, int)) {
    case GM_OQ_PROT: query.prot = int16_t(va_arg(ap, int)); break;
    case GM_OQ_ID: query.id = va_arg(ap, int32_t); break;
    case GM_OQ_OWNER: query.owner = uint16_t(va_arg(ap, int)); break;
    case GM_OQ_KLASSE: query.klasse = uint8_t(va_arg(ap, int)); break;
    case GM_OQ_ANY: query.any = true; break;
    case GM_OQ_RECURSE: query.recurse = true; break;
    case GM_OQ_TABLE: query.table = true; break;
    default: break;
    }
  }
  va_end(ap);
  // A table scan already reaches nested objects, so it can't be combined with recursion. Returning
  // before active is set makes gm_FindNextObjekt return null too.
  if (!lpObjekteINST || (query.table && query.recurse)) return nullptr;
  query.active = true;
  query.first = true;
  query.pos = query.table ? 0 : gm_ObjektSlot(head);
  return gm_FindNextObjekt();
}

// The position always names the next object to test and moves on before a match is returned. In a
// recursive query siblings come first, then the child lists, last pushed first: A and B with
// children A1 and B1 are visited as A, B, B1, A1.
gm_ObjektInst* gm_FindNextObjekt() {
  if (!query.active || !lpObjekteINST) return nullptr;
  if (query.first) {
    query.first = false;
    push_children_of(query.pos);
  }
  gm_ObjektInst* found = nullptr;
  int steps = 0;
  // In table mode the counter ends the scan once as many occupied slots were seen as objects
  // exist. In list mode the step limit is what stops a circular list.
  while (!found && query.pos >= 0 && query.counter < gm_ObjektCount && steps++ < 2 * GM_MAX_OBJEKTE) {
    gm_ObjektInst* o = at(query.pos);
    if (query.table) {
      if (o->prototype != 0) {
        if (match(o)) found = o;
        ++query.counter;
      }
      query.pos = query.pos + 1 < GM_MAX_OBJEKTE ? query.pos + 1 : -1;
      continue;
    }
    if (o->prototype == 0) { // a freed slot ends its list
      query.pos = -1;
    } else {
      if (match(o)) found = o;
      query.pos = gm_ObjektSlot(gm_Next(o));
      push_children_of(query.pos);
    }
    // Loops because a stacked handle may no longer lead to an object; the next one is then tried.
    while (query.pos < 0 && query.recurse && query.depth > 0) {
      query.pos = gm_ObjektSlot(gm_ObjektFromHandle(query.stack[--query.depth]));
      push_children_of(query.pos);
    }
  }
  return found;
}

int gm_RemoveObjektByProt(gm_ListHead head, int prototype) {
  return remove_from(head, [&](const gm_ObjektInst* o) { return o->prototype == prototype; });
}

int gm_RemoveObjektById(gm_ListHead head, int32_t id) {
  return remove_from(head, [&](const gm_ObjektInst* o) { return o->id == id; });
}

// Returns -1 when there was nothing to delete. The head is cleared last, since its handle is
// needed to start the freeing.
int gm_DeleteObjektListe(gm_ListHead head) {
  if (!head || !gm_ListFirst(head)) return -1;
  free_list(head_get(head), 0);
  head_set(head, 0);
  return 0;
}

// Looks only at the building's own list, not inside its rooms, and returns -3 when the prototype
// isn't there.
int gm_RemoveGebObjekt(gm_GebaeudeInst* geb, int prototype) {
  if (!geb || !gm_FindInListe(gm_FirstObjekt(geb), prototype)) return -3;
  gm_RemoveObjektByProt(gm_GebListe(geb), prototype);
  return 0;
}

// The complete removal: it notifies a cart's action, deletes the figure, then unlinks and frees
// the object with its subtree. The first two steps need the record intact, so they must precede
// the freeing.
int gm_RemoveObjekt(gm_ObjektInst* obj) {
  if (!obj || obj->prototype == 0 || gm_ObjektSlot(obj) < 0) return 0;
  // Only carts keep an action reference in value 3; other objects use that place otherwise.
  if (gm_ObjKlasse(obj->prototype) == GM_OBJ_CART_KLASSE) {
    HE* action = he_FromRef(uint32_t(gm_GetInt32(obj->class_data, GM_CART_HANDLUNG)));
    if (action && (he_GetFlagsByte(action) & 0x02)) he_SetRequest(action, cm_RequestSetHE(0, action));
  }
  if (ch_Character* fig = gm_GetObjektFigur(obj)) {
    int32_t saved = d3_CurrentUniverse;
    // The figure is deleted with its own universe current, and the caller's universe is restored
    // afterwards.
    d3_Hook.d3_SetUniverse(ch_GetUniverse(fig), false);
    d3_Hook.ch_Delete(fig);
    d3_Hook.d3_SetUniverse(saved, false);
    gm_SetObjektFigur(obj, nullptr);
  }
  // Unlinked from the list of its actual parent, wherever in the tree that is.
  gm_ListHead head = gm_FindParentListe(obj->parent_id);
  int result = head ? gm_RemoveObjektById(head, obj->id) : 0;
  if (head && result == 0) return 0;
  // A store whose parent id names the building while it sits in a room: find its list.
  if (gm_ListHead holder = containing_list(obj)) return gm_RemoveObjektById(holder, obj->id);
  // The object hangs in no list, so only its slots are freed. The result is 0 if the parent was
  // gone too, otherwise the negative code of the failed unlinking.
  gm_FreeObjektTree(obj);
  return head ? result : 0;
}

int gm_IsWarenKlasse(const gm_ObjektInst* obj) {
  if (!obj) return 0;
  uint8_t k = gm_ObjKlasse(obj->prototype);
  for (uint8_t g : GOODS_KLASSEN)
    if (g == k) return k;
  return 0;
}

gm_ListHead gm_FindParentListe(int32_t id) {
  gm_GebaeudeInst* g;
  gm_ObjektInst* o;
  gm_Character* c;
  switch (gm_FindById(&g, &o, &c, id)) {
  case 1: return gm_GebListe(g);
  case 2: return gm_ObjListe(o);
  case 3: return gm_CharListe(c);
  default: return nullptr;
  }
}

// The caller must unlink the object first or drop the whole list, as the parent's link is not
// touched.
void gm_FreeObjektTree(gm_ObjektInst* obj) {
  if (!obj || obj->prototype == 0) return;
  uint32_t children = obj->children;
  free_slot(obj);
  free_list(children, 1);
}

gm_ObjektInst* gm_FindInListe(gm_ObjektInst* first, int prototype) {
  for (int steps = 0; first && steps < GM_MAX_OBJEKTE; ++steps, first = gm_Next(first))
    if (first->prototype == prototype) return first;
  return nullptr;
}

// Tests first and its siblings before any of their children, so a match on the top level wins over
// a nested one.
gm_ObjektInst* gm_FindInTree(gm_ObjektInst* first, int prototype) {
  // The visiting order of a recursive query, with a stack of its own so that a running
  // query is not disturbed.
  static uint32_t stack[GM_MAX_OBJEKTE];
  int depth = 0;
  auto push_kids = [&](const gm_ObjektInst* o) {
    if (o && o->children != 0 && gm_Children(o) && depth < GM_MAX_OBJEKTE) stack[depth++] = o->children;
  };
  gm_ObjektInst* o = first;
  push_kids(o);
  for (int steps = 0; o && steps < 2 * GM_MAX_OBJEKTE; ++steps) {
    if (o->prototype == prototype) return o;
    o = gm_Next(o);
    push_kids(o);
    while (!o && depth > 0) {
      o = gm_ObjektFromHandle(stack[--depth]);
      push_kids(o);
    }
  }
  return nullptr;
}

// Null also comes back when the chain ends at a person, at an id that no longer exists, or after
// the step limit.
gm_GebaeudeInst* gm_FindObjektGebaeude(const gm_ObjektInst* obj) {
  if (!obj) return nullptr;
  int32_t id = obj->parent_id;
  for (int steps = 0; steps < GM_MAX_PARENT_STEPS; ++steps) {
    gm_GebaeudeInst* g;
    gm_ObjektInst* o;
    int kind = gm_FindById(&g, &o, nullptr, id);
    if (kind == 1) return g;
    if (kind != 2) return nullptr;
    id = o->parent_id;
  }
  return nullptr;
}

ch_Character* gm_GetObjektFigur(const gm_ObjektInst* obj) {
  int slot = gm_ObjektSlot(obj);
  return slot >= 0 && obj->figure == uint32_t(slot + 1) ? figures[slot] : nullptr;
}

void gm_SetObjektFigur(gm_ObjektInst* obj, ch_Character* figure) {
  int slot = gm_ObjektSlot(obj);
  if (slot < 0) return;
  figures[slot] = figure;
  obj->figure = figure ? uint32_t(slot + 1) : 0;
}

// Forgets all figure pointers without deleting the figures.
void gm_ResetObjektSideTables() { std::memset(figures, 0, sizeof(figures)); }

// Zero would be a real filter value for prototype, id, owner and class, so these get sentinels
// instead. Until a new query starts, gm_FindNextObjekt returns null.
void gm_ResetObjektQuery() {
  std::memset(&query, 0, sizeof(query));
  query.prot = 0x7fff;
  query.id = -1;
  query.owner = GM_SLOT_NONE;
  query.klasse = 0xff;
  query.pos = -1;
}

// ---- the workplaces' flags ----

namespace {
constexpr uint8_t kWorkerKind = 1;
constexpr uint32_t kStatusAtWork = 0x01; // the person's status word (the third of werte4)
} // namespace

void sv_UpdateArbeitsplatzFlags() {
  if (!lpObjekteINST) return;
  // The buildings with a worker at work, each once, in slot order.
  int32_t at_work[GM_MAX_CHARACTERS];
  int32_t n = 0;
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || c.kind != kWorkerKind || !(uint32_t(c.werte4[2]) & kStatusAtWork)) continue;
    const gm_GebaeudeInst* w = gm_GetArbeitsplatz(&c);
    if (!w) continue;
    bool known = false;
    for (int32_t i = 0; i < n && !known; ++i) known = at_work[i] == w->id;
    if (!known && n < GM_MAX_CHARACTERS) at_work[n++] = w->id;
  }
  // Stops once every occupied slot has been seen, which saves walking the empty rest of the table.
  for (int i = 0, seen = 0; i < GM_MAX_OBJEKTE && seen < gm_ObjektCount; ++i) {
    gm_ObjektInst& o = lpObjekteINST[i];
    if (o.prototype == 0) continue;
    ++seen;
    if (gm_ObjKlasse(o.prototype) != GM_OBJ_CART_KLASSE) continue;
    const int32_t geb = gm_GetInt32(o.class_data, GM_WORKPLACE_GEBAEUDE);
    // The word is rebuilt from 0, so the selected bit is cleared as well and must be set again
    // after a run if it is still wanted.
    uint32_t flags = 0;
    for (int32_t k = 0; k < n && !flags; ++k)
      if (at_work[k] == geb) flags = GM_WORKPLACE_PRESENT;
    gm_SetInt32(o.class_data, GM_WORKPLACE_FLAGS, int32_t(flags));
  }
}
