// Executors of goods, money and production. Each one resolves its special ids, looks up
// every holder, object and free slot it will need and checks money and room, and changes
// the model only once everything holds: the result is the same on every machine and a
// failed command leaves the model as it was.
#include "gamestate/commands/cm_ex_goods.h"

#include <cmath>
#include <cstring>

#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_character.h"
#include "platform/sb.h"

namespace {

constexpr int kRouteObjekt = 202;
constexpr int kCartAction = 8; // a cart's action reference: the third value of its class data
constexpr int kSpecialObjekt = 437;
constexpr uint8_t kSpecialZustand = 64;
constexpr int32_t kReserveVoll = 4;
constexpr int kRoomKlasse2 = 2, kRoomKlasse6 = 6;
constexpr int kAllocRaumRoom = 64; // object slots gm_AllocRaum wants free
// A person's trade counters T1 to T4: action-point words 3 to 6.
constexpr int kHandelT1 = 2;
constexpr uint8_t kTypeGroupEnd = 6; // the end of a named group
constexpr uint8_t kTypeTransferGeld = 15, kTypeTransferGeldUnchecked = 16;

enum HolderKind { kNone = 0, kGeb = 1, kObj = 2, kChr = 3 };

struct Holder {
  int kind = kNone;
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* obj = nullptr;
  gm_Character* chr = nullptr;
  gm_ListHead head = nullptr;
};

Holder find_holder(int32_t id) {
  Holder h;
  if (id == CM_ID_NONE) return h;
  h.kind = gm_FindById(&h.geb, &h.obj, &h.chr, id);
  if (h.kind == kGeb) h.head = gm_GebListe(h.geb);
  if (h.kind == kObj) h.head = gm_ObjListe(h.obj);
  if (h.kind == kChr) h.head = gm_CharListe(h.chr);
  if (!h.head) h.kind = kNone;
  return h;
}

bool is_storage(int prot) {
  return prot == EVAL_LAGER_WAREN || prot == EVAL_LAGER_STAND || prot == EVAL_LAGER_FREMD_A ||
         prot == EVAL_LAGER_FREMD_B || prot == EVAL_LAGER_KARREN;
}

// Stores that keep one piece more than they show.
bool keeps_extra(int prot) {
  return prot == EVAL_LAGER_WAREN || prot == EVAL_LAGER_STAND || prot == EVAL_LAGER_FREMD_A ||
         prot == EVAL_LAGER_FREMD_B;
}

bool is_room_klasse(int prot) {
  uint8_t k = gm_ObjKlasse(prot);
  return k == kRoomKlasse2 || k == kRoomKlasse6;
}

bool has_reserve_klasse(int prot) {
  uint8_t k = gm_ObjKlasse(prot);
  return k == 23 || k == 37;
}

int32_t reserve_of(const gm_ObjektInst* o) {
  return has_reserve_klasse(o->prototype) ? gm_GetInt32(o->class_data, 0) : 0;
}

gm_Character* character_of_slot(uint16_t slot) { return gm_CharacterAt(slot); }

gm_MarktWare* current_ware(int prototype) { return gm_GetMarktWare(sv_CurrentStadt, prototype); }

void add_handel(gm_Character* c, int counter, int32_t value) {
  if (c) c->aktion[kHandelT1 + counter] += value;
}

// N x p as a 32-bit amount; false when it would not fit.
bool total_price(int32_t n, int32_t p, int32_t* out) {
  int64_t t = int64_t(n) * int64_t(p);
  if (t > INT32_MAX || t < INT32_MIN) return false;
  *out = int32_t(t);
  return true;
}

int32_t money_in(gm_ListHead head, int town) { return head ? gm_GetGeld(head, town) : 0; }

// Whether adding money of a currency to a list needs a new object.
bool needs_new(gm_ListHead head, int prototype) {
  return !head || !gm_FindInListe(gm_ListFirst(head), prototype);
}

gm_ObjektInst* find_in(gm_ListHead head, int prototype) {
  return head ? gm_FindInListe(gm_ListFirst(head), prototype) : nullptr;
}

// True when obj lies at or above the holder with that id (moving it there would make a cycle).
bool is_ancestor_or_self(const gm_ObjektInst* obj, int32_t id) {
  for (int steps = 0; steps < GM_MAX_PARENT_STEPS; ++steps) {
    if (id == obj->id) return true;
    gm_ObjektInst* o = gm_FindObjekt(id);
    if (!o) return false;
    id = o->parent_id;
  }
  return true;
}

// Type 17 in one form for its validator and executor.
struct Sale {
  int32_t buyer, seller;
  int prot;
  int town;
  int32_t n, price, total;
  Holder src, dst;
  gm_ObjektInst* o = nullptr; // the seller's goods
  gm_ObjektInst* s = nullptr; // source storage
  gm_ObjektInst* d = nullptr; // destination storage
  gm_Character* src_op = nullptr;
  gm_Character* payer = nullptr;
  bool new_q = false;
};

void read_sale(const cm_Command* cmd, Sale& s) {
  s.buyer = cm_ResolveId(cm_Get32(cmd, 16));
  s.seller = cm_ResolveId(cm_Get32(cmd, 20));
  s.prot = int16_t(cm_Get16(cmd, 24));
  s.town = cm_Get8(cmd, 30);
  s.n = cm_Get32(cmd, 31);
  s.price = cm_Get32(cmd, 35);
}

// Everything type 17 needs, checked before anything changes. The person buyer's amount is
// cut to what he may carry, as the executor does.
bool check_sale(Sale& s, bool executor) {
  if (!cm_CheckObjProt(s.prot) || s.n <= 0 || s.price < 0) return false;
  if (s.price != 0 && !cm_GetStadtWaehrung(s.town)) return false;
  if (!total_price(s.n, s.price, &s.total)) return false;
  int waehrung = s.price != 0 ? cm_GetStadtWaehrung(s.town) : 0;
  int free_needed = 0;
  if (s.seller != CM_ID_NONE) {
    s.src = find_holder(s.seller);
    if (s.src.kind == kNone) return false;
    if (s.src.kind == kGeb) {
      s.src_op = character_of_slot(s.src.geb->betreiber);
    } else if (s.src.kind == kObj) {
      s.src_op = character_of_slot(eval_GetObjektBetreiber(s.src.obj));
      if (executor && !s.src_op) return false;
      if (is_storage(s.src.obj->prototype)) s.s = s.src.obj;
    } else {
      s.src_op = s.src.chr;
    }
    s.o = find_in(s.src.head, s.prot);
    if (!s.o || s.o->amount < s.n) return false;
    if (executor && s.s && eval_GetLagerBestand(s.s, s.o) < s.n) return false;
    // Selling the last pieces of a room removes it from its building.
    if (executor && s.o->amount - s.n <= 0 && is_room_klasse(s.prot) && s.src.kind != kGeb) return false;
  }
  if (s.buyer == CM_ID_NONE) return true;
  s.dst = find_holder(s.buyer);
  if (s.dst.kind == kNone) return false;
  if (s.dst.kind == kGeb) {
    s.payer = character_of_slot(s.dst.geb->betreiber);
  } else if (s.dst.kind == kObj) {
    int dp = s.dst.obj->prototype;
    bool room_checked = executor ? (keeps_extra(dp) || dp == EVAL_LAGER_KARREN)
                                 : (dp == EVAL_LAGER_WAREN || dp == EVAL_LAGER_STAND || dp == EVAL_LAGER_KARREN);
    if (executor && keeps_extra(dp)) s.d = s.dst.obj;
    if (room_checked && eval_GetLagerFrei(s.dst.obj, s.prot, s.n) < s.n) return false;
    s.payer = character_of_slot(eval_GetObjektBetreiber(s.dst.obj));
  } else {
    s.payer = s.dst.chr;
    if (!executor && eval_GetTragbar(s.dst.chr, s.prot, s.n) < s.n) return false;
  }
  if (s.price != 0 && s.payer && money_in(gm_CharListe(s.payer), s.town) < s.total) return false;
  if (!executor) return true;

  // Reserve: a dynasty head's store keeps part of its room for that good.
  if (s.s && s.payer && s.payer != s.src_op) {
    int32_t r = reserve_of(s.o);
    if (r != 0) {
      int64_t kept = int64_t(eval_GetLagerBestand(s.s, s.o)) -
                     (int64_t(r) * int64_t(eval_GetLagerKapazitaet(s.s))) / 4;
      if (kept < s.n) return false;
    }
  }
  if (s.dst.kind == kChr) {
    s.n = eval_GetTragbar(s.dst.chr, s.prot, s.n);
    if (s.n <= 0) return false;
    total_price(s.n, s.price, &s.total);
  }
  s.new_q = gm_ObjKlasse(s.prot) == GM_OBJ_CART_KLASSE || !find_in(s.dst.head, s.prot);
  if (s.new_q && is_room_klasse(s.prot)) {
    if (s.dst.kind != kGeb || gm_ObjektCount + kAllocRaumRoom >= GM_MAX_OBJEKTE) return false;
  } else if (s.new_q) {
    ++free_needed;
  }
  if (s.price != 0 && s.src_op && needs_new(gm_CharListe(s.src_op), waehrung)) ++free_needed;
  return cm_HasFreeObjekte(free_needed) != 0;
}

} // namespace

// ---- shared checks ----

const gm_Stadt* cm_CheckStadt(int32_t town) {
  if (town < 0 || town >= GM_MAX_STAEDTE || gm_Staedte[town].name[0] == 0) return nullptr;
  return &gm_Staedte[town];
}

int cm_GetStadtWaehrung(int32_t town) {
  const gm_Stadt* s = cm_CheckStadt(town);
  if (!s || !cm_CheckObjProt(s->waehrung)) return 0;
  return s->waehrung;
}

int cm_CheckObjProt(int32_t prototype) {
  return lpObjektePROT && prototype >= 1 && prototype < GM_MAX_OBJ_PROT ? 1 : 0;
}

int cm_HasFreeObjekte(int n) {
  if (n <= 0) return 1;
  if (!lpObjekteINST) return 0;
  int found = 0;
  for (int i = 0; i < GM_MAX_OBJEKTE; ++i)
    if (lpObjekteINST[i].prototype == 0 && ++found >= n) return 1;
  return 0;
}

void cm_ReleaseCartAction(gm_ObjektInst* obj, const cm_RequestSlot* slot) {
  if (obj && !slot && gm_ObjKlasse(obj->prototype) == GM_OBJ_CART_KLASSE) gm_SetInt32(obj->class_data, kCartAction, 0);
}

int cm_RemoveObjekt(gm_ObjektInst* obj, const cm_RequestSlot* slot) {
  cm_ReleaseCartAction(obj, slot);
  return gm_RemoveObjekt(obj);
}

// ---- types 15 and 16: money ----

// The validators of types 15 and 17 write the ids they resolve into the command, so that a
// group's member runs against the record it was checked against, whatever the members
// before it create.
int32_t cm_ValidateTransferGeld(cm_Command* cmd) {
  cm_ResolveIdField(cmd, 16);
  int32_t payer = cm_ResolveIdField(cmd, 20);
  if (payer == CM_ID_NONE) return 0;
  int town = cm_Get8(cmd, 28);
  int32_t amount = cm_Get32(cmd, 29);
  Holder h = find_holder(payer);
  if (h.kind == kNone || !cm_GetStadtWaehrung(town) || amount < 0) return 1;
  return int64_t(money_in(h.head, town)) - amount >= 0 ? 0 : 1;
}

int32_t cm_ExTransferGeld(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t payee = cm_ResolveIdField(cmd, 16);
  int32_t payer = cm_ResolveIdField(cmd, 20);
  int town = cm_Get8(cmd, 28);
  int32_t amount = cm_Get32(cmd, 29);
  int waehrung = cm_GetStadtWaehrung(town);
  // A negative amount would take money from the payee without his consent.
  if (!waehrung || amount < 0) return 0;
  Holder from = find_holder(payer), to = find_holder(payee);
  if (payer != CM_ID_NONE) {
    gm_ObjektInst* money = find_in(from.head, waehrung);
    if (from.kind == kNone || !money || money->amount < amount) return 0;
  }
  if (payee != CM_ID_NONE) {
    if (to.kind == kNone) return 0;
    // The payer's object stays unless he pays it all; a new payee object then has its slot.
    if (needs_new(to.head, waehrung) && !cm_HasFreeObjekte(1)) return 0;
  }
  if (payer != CM_ID_NONE && !gm_SubObjekt(payer, waehrung, amount)) return 0;
  if (payee != CM_ID_NONE) gm_AddObjekt(payee, waehrung, amount);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExTransferGeldUnchecked(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t payee = cm_ResolveIdField(cmd, 16);
  int32_t payer = cm_ResolveIdField(cmd, 20);
  int waehrung = cm_GetStadtWaehrung(cm_Get8(cmd, 28));
  int32_t amount = cm_Get32(cmd, 29);
  if (!waehrung) return 0;
  if (payer != CM_ID_NONE) gm_TakeObjekt(payer, waehrung, amount);
  if (payee != CM_ID_NONE) gm_AddObjekt(payee, waehrung, amount);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- type 17: sale and hand-over ----

int32_t cm_ValidateSellObjekt(cm_Command* cmd) {
  Sale s{};
  cm_ResolveIdField(cmd, 16);
  cm_ResolveIdField(cmd, 20);
  read_sale(cmd, s);
  return check_sale(s, false) ? 0 : 1;
}

namespace {

// A sale out of the local player's own goods or stall store: his status line names the
// store's building with the price and a sample plays. Only this machine's screen and sound
// change, nothing shared.
void note_own_sale(const Sale& s) {
  if (!s.s || (s.s->prototype != EVAL_LAGER_WAREN && s.s->prototype != EVAL_LAGER_STAND) || s.price == 0) return;
  if (!s.src_op || s.src_op != gm_CurrentPlayer) return;
  const gm_GebaeudeInst* geb = eval_GetObjektGebaeude(s.s);
  if (!geb) return;
  char line[CM_STATUS_LINE_SIZE] = {};
  io_TextBuffer(line, sizeof line, IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * int32_t(geb->prototype), {io_Int(s.price)});
  if (line[0]) gm_Hook.sv_SetStatusLine(line);
  if (sb_IsActive()) sb_PlaySample(nullptr, CM_SALE_SAMPLE, 1, 63, 127, 0, 0);
}

} // namespace

int32_t cm_ExSellObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  Sale s{};
  cm_ResolveIdField(cmd, 16);
  cm_ResolveIdField(cmd, 20);
  read_sale(cmd, s);
  if (!check_sale(s, true)) return 0;
  int waehrung = s.price != 0 ? cm_GetStadtWaehrung(s.town) : 0;

  if (s.price != 0) {
    if (s.dst.kind == kObj && !s.d && s.dst.obj->prototype == EVAL_LAGER_KARREN)
      if (gm_MarktWare* w = current_ware(s.prot)) w->gekauft += s.n;
    if (s.s && s.s->prototype == EVAL_LAGER_KARREN)
      if (gm_MarktWare* w = current_ware(s.prot)) w->verkauft += s.n;
  }
  if (s.seller != CM_ID_NONE) {
    s.o->amount -= s.n;
    if (s.o->amount <= 0) {
      if (is_room_klasse(s.prot))
        gm_RemoveGebObjekt(s.src.geb, s.prot);
      else
        gm_RemoveObjektByProt(s.src.head, s.prot);
    }
    if (s.price != 0 && s.src_op) {
      gm_AddObjekt(s.src_op->id, waehrung, s.total);
      int prot = s.s ? s.s->prototype : 0;
      add_handel(s.src_op, prot == EVAL_LAGER_FREMD_A ? 3 : prot == EVAL_LAGER_FREMD_B ? 2 : 1, s.total);
    }
  }
  gm_ObjektInst* q = nullptr;
  if (s.buyer != CM_ID_NONE) {
    // Looked up again: when seller and buyer share the list, the take may have removed it.
    q = gm_ObjKlasse(s.prot) == GM_OBJ_CART_KLASSE ? nullptr : find_in(s.dst.head, s.prot);
    if (q) {
      q->amount += s.n;
    } else {
      q = is_room_klasse(s.prot) ? gm_AllocRaum(s.dst.geb, s.prot) : gm_CreateObjekt(s.buyer, s.prot, s.n);
      if (!q) return 0; // checked above; only a damaged table gets here
      if (s.d) {
        q->amount += 1;
        if (has_reserve_klasse(s.prot) && (s.d->prototype == EVAL_LAGER_WAREN || s.d->prototype == EVAL_LAGER_STAND) &&
            s.payer && (s.payer->kind == 6 || s.payer->kind == 7))
          gm_SetInt32(q->class_data, 0, kReserveVoll);
      }
    }
    cm_LastObjektId = q->id;
    if (s.price != 0 && s.payer) {
      gm_SubObjekt(s.payer->id, waehrung, s.total);
      int prot = s.d ? s.d->prototype : 0;
      add_handel(s.payer, prot == EVAL_LAGER_FREMD_A ? 2 : prot == EVAL_LAGER_FREMD_B ? 3 : 0, s.total);
    }
  }
  note_own_sale(s);
  if (s.buyer != CM_ID_NONE)
    cm_SlotDone(slot, CM_RESULT_OBJEKT, gm_ObjektHandle(q));
  else
    cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- type 18: production ----

int32_t cm_ExProduktion(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t id = cm_ResolveIdField(cmd, 16);
  int r = int16_t(cm_Get16(cmd, 20));
  int32_t want = cm_Get32(cmd, 22);
  gm_ObjektInst* g = gm_FindObjekt(id);
  if (!g || (g->prototype != EVAL_LAGER_WAREN && g->prototype != EVAL_LAGER_STAND) || !cm_CheckObjProt(r)) return 0;
  uint16_t op_slot = eval_GetObjektBetreiber(g);
  gm_Character* op = character_of_slot(op_slot);
  if (!op) return 0;
  const gm_ObjektProt* rp = gm_ObjProt(r);

  // Inputs that name one prototype twice are drawn from one object: count them together.
  gm_ObjektInst* input[4] = {};
  int64_t per_unit[4] = {};
  int64_t u = want > 0 ? want : 0;
  for (int i = 0; i < 4; ++i) {
    if (rp->inputs[i] == 0) continue;
    input[i] = gm_FindInListe(gm_Children(g), rp->inputs[i]);
    if (!input[i]) {
      u = 0;
      continue;
    }
    for (int j = 0; j < 4; ++j)
      if (rp->inputs[j] == rp->inputs[i]) per_unit[i] += rp->mengen[j];
    if (per_unit[i] > 0) u = std::min<int64_t>(u, eval_GetLagerBestand(g, input[i]) / per_unit[i]);
  }
  int64_t out = rp->ausstoss;
  if (out <= 0) u = 0;
  if (u > 0) {
    int64_t wanted = std::min<int64_t>(u * out, INT32_MAX);
    u = std::min<int64_t>(u, eval_GetLagerFrei(g, r, int32_t(wanted)) / out);
  }
  if (u <= 0) {
    if (slot) slot->kind = CM_RESULT_CUTINFO; // nothing produced
    return 0;
  }
  gm_ObjektInst* product = gm_FindInListe(gm_Children(g), r);
  if (!product && !cm_HasFreeObjekte(1)) {
    if (slot) slot->kind = CM_RESULT_STRAFTAT; // the product could not be made
    return 0;
  }
  int32_t made = int32_t(std::min<int64_t>(u * out, INT32_MAX));
  for (int i = 0; i < 4; ++i) {
    if (rp->inputs[i] == 0 || !input[i]) continue;
    gm_ObjektInst* in = gm_FindInListe(gm_Children(g), rp->inputs[i]);
    if (!in) continue;
    in->amount -= int32_t(u * rp->mengen[i]);
    if (gm_MarktWare* w = current_ware(rp->inputs[i])) w->verbraucht += made;
    if (in->amount <= 0) gm_RemoveObjektById(gm_ObjListe(g), in->id);
  }
  product = gm_FindInListe(gm_Children(g), r);
  if (product) {
    product->amount += made;
  } else {
    product = gm_CreateObjekt(g->id, r, made);
    if (!product) {
      if (slot) slot->kind = CM_RESULT_STRAFTAT;
      return 0;
    }
    if (keeps_extra(g->prototype)) product->amount += 1;
    if (has_reserve_klasse(r) && (op->kind == 6 || op->kind == 7)) gm_SetInt32(product->class_data, 0, kReserveVoll);
  }
  int32_t value = int32_t(std::lround(double(eval_ObjektPreis2Credits(r, 100)) * double(u)));
  if (gm_GebaeudeInst* geb = eval_GetObjektGebaeude(g)) geb->wert11 += value;
  if (gm_Dynastie* d = gm_GetDynastie(op)) d->worte[0] += value;
  if (gm_MarktWare* w = current_ware(r)) w->produziert += made;
  cm_SlotDone(slot, CM_RESULT_OBJEKT, gm_ObjektHandle(product));
  return 0;
}

// ---- types 19, 20, 21, 43, 45, 74: single objects ----

int32_t cm_ExMoveObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t dest = cm_ResolveIdField(cmd, 16);
  int32_t source = cm_ResolveIdField(cmd, 20);
  int32_t id = cm_ResolveIdField(cmd, 24);
  Holder from = find_holder(source), to = find_holder(dest);
  if (from.kind == kNone || to.kind == kNone) return 0;
  gm_ObjektInst* prev = nullptr;
  gm_ObjektInst* o = gm_ListFirst(from.head);
  for (int steps = 0; o && o->id != id && steps < GM_MAX_OBJEKTE; ++steps) {
    prev = o;
    o = gm_Next(o);
  }
  if (!o || o->id != id) return 0;
  // An object moved below itself would cut its tree off from the model.
  if (is_ancestor_or_self(o, dest)) return 0;
  uint32_t next = o->next;
  if (prev)
    prev->next = next;
  else
    gm_ListSetFirst(from.head, gm_ObjektFromHandle(next));
  o->parent_id = dest;
  o->next = gm_ObjektHandle(gm_ListFirst(to.head));
  gm_ListSetFirst(to.head, o);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExRemoveLagerObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_ObjektInst* s = gm_FindObjekt(cm_ResolveIdField(cmd, 16));
  int prot = int16_t(cm_Get16(cmd, 20));
  if (!s || (s->prototype != EVAL_LAGER_WAREN && s->prototype != EVAL_LAGER_STAND) || !cm_CheckObjProt(prot)) return 0;
  gm_ObjektInst* o = gm_FindInListe(gm_Children(s), prot);
  if (!o || o->amount != 1) return 0;
  gm_RemoveObjektByProt(gm_ObjListe(s), prot);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExCreateObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t holder = cm_ResolveIdField(cmd, 16);
  int prot = int16_t(cm_Get16(cmd, 20));
  if (!cm_CheckObjProt(prot)) return 0;
  gm_ObjektInst* o = gm_CreateObjekt(holder, prot, 1);
  if (!o) return 0;
  cm_LastObjektId = o->id;
  for (int i = 0; i < 28; ++i) o->class_data[i] = cm_Get8(cmd, 22 + i);
  o->class_data[28] = cm_Get8(cmd, 50);
  o->class_data[29] = cm_Get8(cmd, 51);
  o->class_data[30] = cm_Get8(cmd, 52);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExDeleteObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t holder = cm_ResolveIdField(cmd, 16);
  int32_t room = cm_ResolveIdField(cmd, 20);
  int32_t id = cm_ResolveIdField(cmd, 24);
  Holder h = find_holder(holder);
  if (h.kind == kNone) return 0;
  gm_ListHead head = h.head;
  if (h.kind == kGeb && room != CM_ID_NONE) {
    gm_ObjektInst* r = gm_ListFirst(h.head);
    for (int steps = 0; r && r->id != room && steps < GM_MAX_OBJEKTE; ++steps) r = gm_Next(r);
    if (!r || r->id != room) return 0;
    head = gm_ObjListe(r);
  }
  if (gm_RemoveObjektById(head, id) != 0) return 0;
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExCreateSpecialObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t holder = cm_ResolveIdField(cmd, 20);
  gm_ObjektInst* o = gm_CreateObjekt(holder, kSpecialObjekt, 1);
  if (!o) return 0;
  o->condition = kSpecialZustand;
  gm_SetInt32(o->class_data, 0, cm_Get32(cmd, 24));
  uint16_t v16 = cm_Get16(cmd, 28);
  memcpy(o->class_data + 4, &v16, 2);
  o->class_data[6] = 0;
  cm_LastObjektId = o->id;
  cm_SlotDone(slot, CM_RESULT_OBJEKT, gm_ObjektHandle(o));
  return 0;
}

// A removal in a group is a cart sale: an object that is gone or is not a cart fails the
// group, and so does a cart whose building is not the payee's, when the group pays someone.
int32_t cm_ValidateRemoveObjekt(cm_Command* cmd) {
  const gm_ObjektInst* o = gm_FindObjekt(cm_ResolveIdField(cmd, 16));
  if (!o || gm_ObjKlasse(o->prototype) != GM_OBJ_CART_KLASSE) return 1;
  for (const cm_Command* c = cm_NextReceived(cmd); c && c->type != kTypeGroupEnd; c = cm_NextReceived(c)) {
    if (c->type != kTypeTransferGeld && c->type != kTypeTransferGeldUnchecked) continue;
    const gm_Character* payee = gm_FindCharacter(cm_ResolveId(cm_Get32(c, 16)));
    const gm_GebaeudeInst* home = gm_FindGebaeude(gm_GetInt32(o->class_data, 0));
    if (!payee || !home || (home->betreiber != payee->slot && home->besitzer != payee->slot)) return 1;
  }
  return 0;
}

int32_t cm_ExRemoveObjekt(cm_Command* cmd, cm_RequestSlot* slot) {
  gm_ObjektInst* o = gm_FindObjekt(cm_ResolveIdField(cmd, 16));
  if (!o) return 0;
  cm_RemoveObjekt(o, slot);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

// ---- type 94: trade routes ----

int32_t cm_ExHandelsroute(cm_Command* cmd, cm_RequestSlot* slot) {
  int32_t start_id = cm_ResolveIdField(cmd, 20);
  int32_t target_id = cm_ResolveIdField(cmd, 38);
  gm_GebaeudeInst* start = gm_FindGebaeude(start_id);
  gm_GebaeudeInst* target = gm_FindGebaeude(target_id);
  if (!start || !target) return 0;
  gm_ObjektInst* route = nullptr;
  for (gm_ObjektInst* o = gm_FirstObjekt(start); o && !route; o = gm_Next(o))
    if (o->prototype == kRouteObjekt && gm_GetInt32(o->class_data, 14) == target_id) route = o;
  if (!route) {
    route = gm_CreateObjekt(start_id, kRouteObjekt, 1);
    if (!route) return 0;
    cm_LastObjektId = route->id;
  }
  for (int i = 0; i < 14; ++i) route->class_data[i] = cm_Get8(cmd, 24 + i);
  gm_SetInt32(route->class_data, 14, target_id);
  gm_SetInt32(route->class_data, 18, cm_Get32(cmd, 42));
  gm_SetInt32(route->class_data, 22, cm_Get32(cmd, 46));
  route->class_data[26] = cm_Get8(cmd, 50);
  int sum = route->class_data[27] + cm_Get8(cmd, 51);
  route->class_data[27] = uint8_t(sum > 100 ? 100 : sum);
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}
