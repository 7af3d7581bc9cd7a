// Combat orders: the six order builders that write a fighter's record and send it (command
// 80), and the master's execution pass, which checks distances and ranges, rolls the hits and
// sends the moves (78), actions (85) and order updates (80, 81), each step waiting for the
// command of the one before. The end test names the losing side. The hit roll is made on the
// master's machine only, so it draws from the local stream; only its result travels.
#include <cstdio>
#include <cstring>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "display/io_text.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"

namespace {

// A missing fighter counts as out, so callers may pass a lookup's result unchecked.
bool out(const cmb_CombatChar* f) { return !f || f->active == 0; }

// An empty queue means idle, and so does a fighter without a figure: a true result does not prove
// there is anyone to move.
bool idle(const cmb_CombatChar* f) {
  const ch_Character* fig = cmb_Figur(f);
  return !fig || !fig->queue;
}

// A fighter without an object counts as hidden, which ends an attack on him and leaves him out of
// the head count in cmb_PruefeEnde.
bool hidden(const cmb_CombatChar* f) {
  const d3_Object* o = ch_GetObject(cmb_Figur(f));
  return !o || o->type == D3_TYPE_HIDDEN;
}

// Gate before each step of a record. Only a request still pending holds it back; one that ended in
// any other state lets the record go on, so the next step must test the result itself, such as the
// position reached.
bool may_step(const cmb_Kaempfer& r) {
  return r.pending == 1 || cm_GetRequestState(r.pending) != CM_STATE_PENDING;
}

// The request takes a figure by name, so the name is rebuilt from the id: id 7 gives cmb_7. The
// longest 32-bit id needs 15 characters, well within the 24.
void fig_name(const cmb_CombatChar* f, char (&name)[24]) { std::snprintf(name, sizeof name, "cmb_%i", int(f->id)); }

// A walk by the figure's name to the free cell nearest (x, y); the request or -1.
int32_t walk(const cmb_CombatChar* f, int32_t x, int32_t y) {
  int32_t fx, fy;
  if (!cmb_FindFreieZelle(x, y, &fx, &fy)) return -1;
  char name[24];
  fig_name(f, name);
  return cm_RequestFigurWalk(name, fx, fy, nullptr);
}

// Takes the cell as given, without walk's search. Callers pass cells that cmb_FindFreieZelle or
// cmb_FindSichererPlatz has just returned.
int32_t walk_exact(const cmb_CombatChar* f, int32_t x, int32_t y) {
  char name[24];
  fig_name(f, name);
  return cm_RequestFigurWalk(name, x, y, nullptr);
}

// Within d of a point (the box test) from the fighter's figure.
bool near(const cmb_CombatChar* f, const d3_Vec3& at, float d) {
  const d3_Object* o = ch_GetObject(cmb_Figur(f));
  return o && d3_IsNear(&o->pos, &at, d);
}

// A cell that cannot be turned into a world position counts as not near, so an arrival test on it
// fails.
bool near_cell(const cmb_CombatChar* f, int32_t x, int32_t y, float d) {
  d3_Vec3 w;
  return cmb_ZelleWelt(x, y, &w) && near(f, w, d);
}

bool near_object(const cmb_CombatChar* f, d3_Object* o, float d) {
  if (!o) return false;
  d3_Vec3 w;
  d3_GetWorldPos(o, &o->pos, &w);
  return near(f, w, d);
}

// Goes out as a request by the fighter's id; nothing is written to f here.
void has_fought(const cmb_CombatChar* f) {
  cm_RequestSetBits(f->id, int32_t(GM_CHR_FLAGS), 4, int32_t(CMB_FLAG_GEKAEMPFT), int32_t(CMB_FLAG_GEKAEMPFT));
}

int32_t send80(const cut_Info* info, const cmb_Kaempfer& r) { return cm_RequestSetKaempfer(info->player_id, &r); }

// B shown as cleared and sent: the record ends on every machine.
void clear(const cut_Info* info, cmb_Kaempfer& R, cmb_Kaempfer B, int32_t id) {
  // B comes by value, so the caller's snapshot stays whole. R keeps its order here and only takes
  // the new request as pending; may_step then keeps the pass from running the finished order again
  // while the clearing command is on its way. Any request stored in R.pending before is replaced.
  B.fighter = id;
  B.order = CMB_ORDER_NONE;
  R.pending = send80(info, B);
}

bool thrown(const cmb_Waffe* w) { return w->kind == 2; }

// The first occupied participant slot that is not info's own; -1 marks a free slot. Null without a
// running cutscene or a second participant.
cut_Info* other_info(const cut_Info* info) {
  for (int i = 0; cut_Current && i < cut_Current->count && i < CUT_INFOS; ++i)
    if (cut_Current->teilnehmer[i] != -1 && &cut_Infos[i] != info) return &cut_Infos[i];
  return nullptr;
}

// The hit roll of weapons of kind 0 and 1; damage and hit written into the record.
void roll(cmb_Kaempfer& r, const cmb_CombatChar* F, const cmb_CombatChar* T, const cmb_Waffe* W, float factor) {
  // Kind 2 skips the roll and hits every time. For the others f is the talent scaled by accuracy
  // in percent and by factor: accuracy 50, talent 200 and factor 1 give 100, so a roll of 156 hits
  // and 155 misses.
  bool hit = true;
  if (W->kind != 2) {
    const int32_t f = int32_t(float(W->accuracy) * 0.01f * float(F->talente[3]) * factor);
    hit = cmb_Trefferwurf(rnd_LocalGet(255), f);
  }
  if (!hit) {
    r.damage = 0;
    r.hit = 0;
    return;
  }
  // maxDamage must not be below minDamage, or the unsigned cast turns the difference into a huge
  // bound. Damage then scales with the target's vitality in percent. A throw at a cell has no
  // target and takes 900 instead: a draw of 10 gives 90.
  const int32_t drawn = W->minDamage + rnd_LocalGet(uint32_t(W->maxDamage - W->minDamage));
  r.damage = int32_t(float(drawn) * (T ? cmb_GrownVitalitaet(T) : 900.0f) * 0.01f);
  r.hit = 1;
}

// An idle armed target of a close-combat hit attacks back.
void fight_back(const cut_Info* info, cmb_CombatChar* F, cmb_CombatChar* T) {
  // The target's record lives in the other participant's info, so the order is built and sent
  // there. His order still reads NONE until the command arrives; the request kept in k->pending is
  // what stops a second counter-attack in the meantime. A target already under orders keeps them.
  cut_Info* other = other_info(info);
  if (!other || !T) return;
  cmb_Kaempfer* k = cmb_GetKaempfer(other, T->id);
  if (!k || !may_step(*k) || k->order != CMB_ORDER_NONE || !cmb_GetWaffenObjekt(T)) return;
  has_fought(F);
  k->pending = cmb_BefehlAngriff(other, T, F);
}

// An empty text leaves the status line as it was.
void status(int32_t text) {
  char line[256] = {};
  io_TextBuffer(line, sizeof line, text, {});
  if (line[0]) gm_Hook.sv_SetStatusLine(line);
}

// The record of a builder: F's own, zeroed but for the fighter and the order.
cmb_Kaempfer* begin(cut_Info* info, cmb_CombatChar* F, cmb_Kaempfer* out, uint8_t order) {
  // The live record is only looked up, not changed; the order is built in out and takes effect
  // through the command. Null means F has no record with this participant, and out is then
  // untouched. The full clearing matters because the record is sent whole.
  cmb_Kaempfer* live = cmb_GetKaempfer(info, F->id);
  if (!live) return nullptr;
  std::memset(out, 0, sizeof *out);
  out->fighter = F->id;
  out->order = order;
  out->pending = -1;
  return live;
}

// A point's or goods' name into the record: at most 15 characters and the terminator.
void put_name(cmb_Kaempfer* r, const char* name) {
  char* out = cmb_Name(r);
  int i = 0;
  // The rest of the field is zeroed too, so nothing of an older, longer name remains. name must
  // not be null.
  for (; i < CMB_NAME_SIZE - 1 && name[i]; ++i) out[i] = name[i];
  for (; i < CMB_NAME_SIZE; ++i) out[i] = 0;
}

// Fighters of order classes 1 to 3 hold their place: the stay mark set from this keeps the pass
// from walking them towards a target. Without a side the answer is no.
bool stay_class(const cmb_CombatChar* F) {
  const cmb_Seite* s = cmb_SeiteOf(F);
  return s && s->orderClass >= 1 && s->orderClass <= 3;
}

} // namespace

// f is the number of winning rolls counted down from 255: f of 0 needs more than 255, f of 1 needs
// 255 itself, f of 255 needs at least 1.
bool cmb_Trefferwurf(int32_t r, int32_t f) { return r > 255 - f; }

// ---- builders ----

int32_t cmb_BefehlAngriff(cut_Info* info, cmb_CombatChar* F, cmb_CombatChar* T) {
  if (!info || !F || !T) return -1;
  int32_t tx, ty;
  // The target's cell is needed even when the order names the fighter, because weapons of other
  // kinds than 0 store it below.
  if (!cmb_Figur(T) || !cmb_KaempferZelle(T, &tx, &ty)) return -1;
  cmb_Kaempfer r;
  cmb_Kaempfer* live = begin(info, F, &r, CMB_ORDER_ATTACK);
  if (!live) return -1;
  const cmb_Waffe* W = cmb_GetErsteWaffe(F);
  // Kinds 1 and 2 need the weapon object at hand; without it the player gets a status text and no
  // order is sent.
  if (W->kind == 1 || W->kind == 2) {
    if (!cmb_GetWaffenObjekt(F)) {
      status(W->kind == 1 ? 3612 : W->prototype == CMB_BOMBE ? 3613 : 3614);
      return -1;
    }
  }
  // Bomb and pot are aimed at a cell, not at a fighter. With -1 as target the pass measures the
  // distance to cellX and cellY instead.
  if (W->prototype == CMB_BOMBE || W->prototype == CMB_TOPF) {
    r.target = -1;
  } else {
    r.target = T->id;
  }
  if (W->kind != 0) {
    r.cellX = tx;
    r.cellY = ty;
  }
  // Reset in the live record at once, ahead of the command, so the progress of the previous order
  // does not linger there.
  live->stay = 0;
  live->underway = 0;
  r.stay = stay_class(F) ? 1 : 0;
  return send80(info, r);
}

int32_t cmb_BefehlFlucht(cut_Info* info, cmb_CombatChar* F, d3_Object* escape) {
  if (!info || !F || !escape || !cmb_Raster) return -1;
  d3_Vec3 w;
  int32_t x, y;
  d3_GetWorldPos(escape, &escape->pos, &w);
  if (!d3sm_3D2SuperMap(cmb_Raster, &w, &x, &y, nullptr)) return -1;
  cmb_Kaempfer r;
  if (!begin(info, F, &r, CMB_ORDER_FLEE)) return -1;
  // The flight cell travels as target for x and cellX for y; cellY stays 0. The pass reads the
  // pair back the same way, as it does for falling back.
  r.target = x;
  r.cellX = y;
  return send80(info, r);
}

int32_t cmb_BefehlErobern(cut_Info* info, cmb_CombatChar* F, d3_Object* point) {
  if (!info || !F || !point || !cmb_Raster) return -1;
  d3_Vec3 w;
  int32_t x, y;
  d3_GetWorldPos(point, &point->pos, &w);
  if (!d3sm_3D2SuperMap(cmb_Raster, &w, &x, &y, nullptr)) return 0;
  cmb_Kaempfer r;
  if (!begin(info, F, &r, CMB_ORDER_CONQUER)) return -1;
  put_name(&r, point->name);
  // This order has no roll, so hit and damage carry the point's cell. The pass reads them as
  // coordinates.
  r.hit = x;
  r.damage = y;
  return send80(info, r);
}

int32_t cmb_BefehlWare(cut_Info* info, cmb_CombatChar* F, d3_Object* goods) {
  if (!info || !F || !goods || !cmb_Raster) return -1;
  const cmb_Seite* s = cmb_SeiteOf(F);
  // A fighter carries one piece of goods at a time.
  if (s && s->carriedGoods) return -1;
  d3_Vec3 w;
  int32_t x, y;
  d3_GetWorldPos(goods, &goods->pos, &w);
  if (!d3sm_3D2SuperMap(cmb_Raster, &w, &x, &y, nullptr)) return -1;
  cmb_Kaempfer r;
  if (!begin(info, F, &r, CMB_ORDER_GOODS)) return -1;
  put_name(&r, goods->name);
  // The cell travels as two bytes, so only coordinates from 0 to 255 survive. The third byte is
  // the stage: 0 on the way to the goods, 1 picked up, 2 on the way to the drop point.
  cmb_Bytes(&r)[0] = uint8_t(x);
  cmb_Bytes(&r)[1] = uint8_t(y);
  cmb_Bytes(&r)[2] = 0;
  return send80(info, r);
}

int32_t cmb_BefehlRueckzug(cut_Info* info, cmb_CombatChar* F) {
  int32_t x, y, fx, fy;
  // The search starts from the fighter's own cell, which the call before it fills in; the order of
  // the conditions matters.
  if (!info || !F || !cmb_KaempferZelle(F, &x, &y) || !cmb_FindSichererPlatz(F, x, y, 8, &fx, &fy)) return -1;
  cmb_Kaempfer r;
  if (!begin(info, F, &r, CMB_ORDER_FALL_BACK)) return -1;
  r.target = fx;
  r.cellX = fy;
  return send80(info, r);
}

// Holding needs nothing but fighter and order. Being sent like the rest, it replaces whatever
// order the record had.
int32_t cmb_BefehlHalten(cut_Info* info, cmb_CombatChar* F) {
  if (!info || !F) return -1;
  cmb_Kaempfer r;
  if (!begin(info, F, &r, CMB_ORDER_HOLD)) return -1;
  return send80(info, r);
}

// ---- execution ----

int32_t cmb_AngriffVorbereiten(cut_Info* info, cmb_CombatChar* F, cmb_CombatChar* T) {
  // One attack step against T outside an attack order, used when a conqueror finds the point held
  // by an enemy. It works on a record of its own, so F's standing order survives. The result is
  // the request of the walk or of the blow, for the caller to wait on, or -1 if nothing was sent.
  if (!F || !T) return -1;
  cmb_Kaempfer r;
  std::memset(&r, 0, sizeof r);
  r.fighter = F->id;
  r.order = CMB_ORDER_ATTACK;
  r.target = T->id;
  r.pending = -1;
  r.stay = stay_class(F) ? 1 : 0;
  const cmb_Waffe* W = cmb_GetErsteWaffe(F);
  if ((W->kind == 1 || W->kind == 2) && !cmb_GetWaffenObjekt(F)) return -1;
  W = cmb_GetCharacterWaffe(F);
  // Only kind 0 and the pot are tested for range here. Out of range F walks towards the target and
  // strikes on a later call, unless he is busy or must stay.
  const bool close = W->kind == 0 || W->prototype == CMB_TOPF;
  if (close && cmb_DistanzKaempfer(F, T) > W->range) {
    if (!idle(F) || r.stay) return -1;
    int32_t tx, ty;
    if (!cmb_KaempferZelle(T, &tx, &ty)) return -1;
    return walk(F, tx, ty);
  }
  if (!idle(F)) return -1;
  const int32_t f = int32_t(float(W->accuracy) * 0.01f * float(F->talente[3]));
  // On a miss damage and hit keep the zeros from the clearing, and the action is sent all the
  // same.
  if (cmb_Trefferwurf(rnd_LocalGet(255), f)) {
    const int32_t drawn = W->minDamage + rnd_LocalGet(uint32_t(W->maxDamage - W->minDamage));
    r.damage = int32_t(float(drawn) * cmb_GrownVitalitaet(T) * 0.01f);
    r.hit = 1;
  }
  r.inRange = 1;
  if (W->kind == 0 && cmb_IsMaster()) fight_back(info, F, T);
  has_fought(F);
  return cm_RequestKampfAktion(F, 2, &r);
}

// Called again and again: each call moves a record on by a step at most, and only when its last
// request is no longer pending. The loop stops as soon as a loser is set.
void cmb_FuehreBefehleAus(cut_Info* info) {
  if (!info) return;
  auto* records = reinterpret_cast<cmb_Kaempfer*>(info->antwort);
  for (int i = 0; i < CMB_KAEMPFER && !cmb_Verlierer; ++i) {
    cmb_Kaempfer& R = records[i];
    if (R.order == CMB_ORDER_NONE || R.fighter == -1) continue;
    // An order from the wire names no more than the known orders.
    if (R.order > CMB_ORDER_HOLD) {
      R.fighter = -1;
      R.order = CMB_ORDER_NONE;
      continue;
    }
    // Snapshot from before this pass changes R. clear sends it, so a fresh roll or a moved cell
    // does not leak into the cleared record; b is the copy handed to the actions.
    const cmb_Kaempfer B = R;
    if (R.order == CMB_ORDER_GIVE_UP) {
      // The giving-up side is named by its leader, who is looked up among all characters; this
      // case therefore comes before the search for a combat fighter.
      gm_Character* leader = gm_FindCharacter(R.fighter);
      if (!leader) {
        R.fighter = -1, R.order = CMB_ORDER_NONE;
        return;
      }
      if (!may_step(R)) continue;
      R.pending = -1;
      cmb_Kaempfer b = B;
      cm_RequestKampfAktion(nullptr, 7, &b);
      clear(info, R, B, leader->id);
      continue;
    }
    cmb_CombatChar* F = cmb_FindCombatChar(R.fighter);
    if (!F || out(F)) {
      R.fighter = -1;
      R.order = CMB_ORDER_NONE;
      return;
    }
    if (!may_step(R)) continue;
    // The old request is done with. A branch that sends something to wait for stores it here;
    // otherwise the record is free again on the next pass.
    R.pending = -1;
    const cmb_Waffe* W = cmb_GetCharacterWaffe(F);
    cmb_Kaempfer b = B;
    switch (R.order) {
      case CMB_ORDER_WALK:
      case CMB_ORDER_FALL_BACK: {
        const int32_t x = R.target, y = R.cellX;
        if (!R.underway) {
          int32_t fx, fy;
          // underway is set only once a free cell is found, so a blocked search is simply tried
          // again on the next pass.
          if (cmb_FindFreieZelle(x, y, &fx, &fy)) {
            R.underway = 1;
            cm_RequestKampfAktion(F, 6, &b);
            // The record waits for the walk, not for the action sent just before it.
            R.pending = walk_exact(F, fx, fy);
          }
        } else if (near_cell(F, x, y, 30.0f)) {
          // The action on arrival carries an empty order, unlike the one sent at the start.
          b.order = CMB_ORDER_NONE;
          cm_RequestKampfAktion(F, 6, &b);
          clear(info, R, B, F->id);
        }
        break;
      }
      case CMB_ORDER_HOLD:
        // Sent once; underway prevents repeats, and the record stays until another order replaces
        // it.
        if (!R.underway) {
          R.underway = 1;
          R.pending = cm_RequestKampfAktion(F, 6, &b);
        }
        break;
      case CMB_ORDER_FLEE: {
        const int32_t x = R.target, y = R.cellX;
        int32_t fx, fy;
        if (!R.underway && !near_cell(F, x, y, 50.0f) && cmb_FindFreieZelle(x, y, &fx, &fy)) {
          R.underway = 1;
          cm_RequestKampfAktion(F, 6, &b);
          R.pending = walk_exact(F, fx, fy);
        }
        // Tested apart from the walk, so a fighter already standing at the exit flees without a
        // walk first.
        if (near_cell(F, x, y, 50.0f)) {
          cm_RequestKampfAktion(F, 1, &b);
          clear(info, R, B, F->id);
        }
        break;
      }
      case CMB_ORDER_CONQUER: {
        char name[CMB_NAME_SIZE];
        std::memcpy(name, cmb_Name(&R), CMB_NAME_SIZE);
        // The name came over the wire, so the terminator is forced before it is used as a string.
        name[CMB_NAME_SIZE - 1] = 0;
        cmb_Flagge* P = cmb_FindFlagge(name);
        if (!P) break;
        cmb_CombatChar* H = P->holder;
        const bool enemy = H && cmb_Leader(H) != cmb_Leader(F);
        const bool at = near_object(F, P->point, 49.5f);
        // The point can be taken when nobody holds it, its holder is out, or an enemy holder has
        // left it. An enemy still standing there is attacked below. If a fighter of the same
        // leader holds it, neither branch applies and the order waits.
        if (!H || out(H) || (enemy && !near_object(H, P->point, 49.5f))) {
          int32_t fx, fy;
          if (!R.underway && !at && cmb_FindFreieZelle(R.hit, R.damage, &fx, &fy)) {
            R.underway = 1;
            R.hit = fx;
            R.damage = fy;
            cm_RequestKampfAktion(F, 6, &b);
            R.pending = walk_exact(F, fx, fy);
          } else if (R.underway && idle(F) && !at) {
            R.underway = 0;
          } else if (at) {
            cm_RequestKampfAktion(F, 3, &b);
            clear(info, R, B, F->id);
          }
        } else if (enemy) {
          R.pending = cmb_AngriffVorbereiten(info, F, H);
        }
        break;
      }
      case CMB_ORDER_GOODS: {
        char name[CMB_NAME_SIZE];
        std::memcpy(name, cmb_Name(&R), CMB_NAME_SIZE);
        name[CMB_NAME_SIZE - 1] = 0;
        d3_Object* G = d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr);
        cmb_Seite* s = cmb_SeiteOf(F);
        bool gone = !G;
        // Goods another fighter carries are gone for this order.
        for (int k = 0; G && k < CMB_COMBAT_CHARS; ++k)
          if (cmb_Seiten[k].carriedGoods == G && &cmb_Seiten[k] != s) gone = true;
        if (gone) {
          cm_RequestKampfAktion(F, 6, &b);
          clear(info, R, B, F->id);
          break;
        }
        uint8_t* bytes = cmb_Bytes(&R);
        const int32_t x = bytes[0], y = bytes[1];
        // Goods are picked up as soon as the fighter is near, even while still walking. The stage
        // changes in a copy that is sent, not in R; waiting for that update keeps the pick-up from
        // being sent twice.
        if (bytes[2] == 0) {
          if (!idle(F) && near_cell(F, x, y, 50.0f)) {
            cm_RequestKampfAktion(F, 4, &b);
            cmb_Kaempfer u = R;
            cmb_Bytes(&u)[2] = 1;
            R.pending = cm_RequestUpdateKaempfer(info->player_id, &u);
          } else if (idle(F)) {
            if (near_cell(F, x, y, 50.0f)) {
              cm_RequestKampfAktion(F, 4, &b);
              cmb_Kaempfer u = R;
              cmb_Bytes(&u)[2] = 1;
              R.pending = cm_RequestUpdateKaempfer(info->player_id, &u);
            } else {
              R.underway = 1;
              cm_RequestKampfAktion(F, 6, &b);
              R.pending = walk(F, x, y);
            }
          }
        } else if (bytes[2] == 1) {
          // The pick-up must finish before he walks on. The drop point depends on the side, and
          // its free cell replaces the goods' cell in the same update that sets stage 2, so the
          // arrival test below reads the new place.
          if (idle(F)) {
            d3_Object* drop = d3_FindObject(nullptr, D3_WALK_ALL,
                                            cmb_Leader(F) == cmb_Angreifer ? "dummy_sp_OFF_WARENSAVE" : "dummy_sp_DEF_WARENSAVE",
                                            nullptr);
            d3_Vec3 w;
            int32_t dx, dy, fx, fy;
            if (drop && cmb_Raster) {
              d3_GetWorldPos(drop, &drop->pos, &w);
              if (d3sm_3D2SuperMap(cmb_Raster, &w, &dx, &dy, nullptr) && cmb_FindFreieZelle(dx, dy, &fx, &fy)) {
                cmb_Kaempfer u = R;
                cmb_Bytes(&u)[0] = uint8_t(fx);
                cmb_Bytes(&u)[1] = uint8_t(fy);
                cmb_Bytes(&u)[2] = 2;
                cm_RequestUpdateKaempfer(info->player_id, &u);
                R.pending = walk_exact(F, fx, fy);
              }
            }
          }
        } else if (near_cell(F, x, y, 50.0f)) {
          cm_RequestKampfAktion(F, 5, &b);
          clear(info, R, B, F->id);
        }
        break;
      }
      case CMB_ORDER_ATTACK: {
        cmb_CombatChar* T = cmb_FindCombatChar(R.target);
        // A target gone or hidden ends the order; without a target, as with bomb and pot, the
        // attack goes on against the cell.
        if ((T && (out(T) || hidden(T))) || out(F)) {
          cm_RequestKampfAktion(F, 6, &b);
          clear(info, R, B, F->id);
          break;
        }
        bool in = true;
        const float range = W->range;
        const float dist = T ? cmb_DistanzKaempfer(F, T) : cmb_DistanzZelle(F, R.cellX, R.cellY);
        // The pot has a least distance as well: with a range of 200, a target 10 away is too near
        // and one 250 away too far.
        if (W->prototype == CMB_TOPF) {
          if (dist > range || (!R.underway && dist < range * 0.1f)) in = false;
        } else if (W->prototype == CMB_BOMBE) {
          in = false;
          // The bomb is carried to its cell first: this pass starts the walk, and a later one,
          // once the figure is idle, tests whether he stands within 120 of it.
          if (!R.inRange && !R.underway) {
            int32_t fx, fy;
            if (cmb_FindFreieZelle(R.cellX, R.cellY, &fx, &fy)) {
              R.cellX = fx;
              R.cellY = fy;
              R.pending = walk_exact(F, fx, fy);
            }
            R.underway = 1;
          } else if (R.underway && idle(F)) {
            in = near_cell(F, R.cellX, R.cellY, 120.0f);
          }
        } else if (dist > range) {
          in = false;
        }
        // Rolled when the range state changes or the figure is idle, so a blow still being played
        // is not rolled anew.
        if (in != bool(R.inRange) || idle(F)) {
          R.inRange = in ? 1 : 0;
          if (in) {
            roll(R, F, T, W, cmb_Verteidiger ? cmb_Verteidigung : 1.0f);
            if (W->kind == 0 && T) fight_back(info, F, T);
          }
        }
        int32_t fx, fy, tx, ty;
        // Close fighters go after the target's present cell, so each new walk follows a target
        // that moves. A fighter marked to stay waits for it to come.
        if (W->kind == 0 && !R.inRange && idle(F) && !R.stay && T) {
          if (cmb_KaempferZelle(T, &tx, &ty)) {
            R.cellX = tx;
            R.cellY = ty;
            R.pending = walk(F, tx, ty);
          }
        } else if ((W->kind == 1 || W->prototype == CMB_TOPF) && !R.inRange && idle(F) && !R.stay) {
          if (T && cmb_KaempferZelle(T, &tx, &ty) && cmb_KaempferZelle(F, &fx, &fy)) {
            R.cellX = tx;
            R.cellY = ty;
            // Nine tenths of the range, in whole cells rounded down, so the place found leaves
            // some margin: range 200 with cells of 50 gives 3.6, thus 3.
            const int32_t radius = int32_t(range / cmb_ZellGroesse * 0.9f);
            if (cmb_FindSichererPlatz(F, tx, ty, radius, &fx, &fy)) R.pending = walk_exact(F, fx, fy);
          }
        }
        if (R.inRange && idle(F)) {
          has_fought(F);
          // The copy carries damage and hit from the roll; this is how the result reaches the
          // other machines.
          cmb_Kaempfer a = R;
          // A throw that hits ends the order: the action goes out, the thrower withdraws to a safe
          // place, and the record waits for its clearing rather than for the walk.
          if (thrown(W) && R.hit) {
            cm_RequestKampfAktion(F, 2, &a);
            if (cmb_KaempferZelle(F, &fx, &fy) && cmb_FindSichererPlatz(F, fx, fy, 12, &tx, &ty)) walk_exact(F, tx, ty);
            clear(info, R, B, F->id);
            break;
          }
          // Otherwise the order stands, and he strikes again once this action is through, until
          // the target is out or hidden.
          R.pending = cm_RequestKampfAktion(F, 2, &a);
          // With these two weapons a hit also ends the order and he withdraws; after a miss he
          // tries again.
          if ((W->prototype == CMB_GIFTDOLCH || W->prototype == CMB_STILETT) && R.hit) {
            if (cmb_KaempferZelle(F, &fx, &fy) && cmb_FindSichererPlatz(F, fx, fy, 12, &tx, &ty)) walk_exact(F, tx, ty);
            clear(info, R, B, F->id);
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

// Names the loser without setting cmb_Verlierer, and returns null once that is set. Until then
// repeated calls give the same loser but send the giving up only once.
gm_Character* cmb_PruefeEnde(cut_Cutscene* c) {
  if (cmb_Verlierer || !c) return nullptr;
  int off = 0, def = 0;
  for (const cmb_CombatChar& x : cmb_CombatChars) {
    if (x.slot == GM_SLOT_NONE || !cmb_Figur(&x)) continue;
    // Fighters with active 0 or 4 and hidden ones no longer count for their side.
    if (x.active == 0 || x.active == 4 || hidden(&x)) continue;
    if (cmb_Leader(&x) == cmb_Angreifer) ++off;
    else ++def;
  }
  gm_Character* loser = nullptr;
  // The attackers are tested first, so if neither side has anyone left, the attackers lose.
  if (off == 0) loser = cmb_Angreifer;
  else if (def == 0) loser = cmb_Verteidiger;
  int points = 0, held = 0;
  for (int i = 0; i < cmb_FlaggenCount; ++i) {
    if (!cmb_Flaggen[i].point || !std::strstr(cmb_Flaggen[i].point->name, "sp_CONQUER")) continue;
    ++points;
    if (cmb_Flaggen[i].holder && cmb_Leader(cmb_Flaggen[i].holder) == cmb_Angreifer) ++held;
  }
  // Holding every conquest point beats the head count above. The test for points is needed:
  // without any, 0 of 0 held would make the defenders lose at once.
  if (points > 0 && held == points) loser = cmb_Verteidiger;
  if (!loser) return nullptr;
  cut_Info* info = nullptr;
  for (int i = 0; i < c->count && i < CUT_INFOS; ++i)
    if (c->teilnehmer[i] != -1) {
      info = &cut_Infos[i];
      break;
    }
  if (cmb_Kaempfer* k = cmb_GetKaempfer(info, loser->id)) {
    // Sent once: the record waits for its own command.
    if (k->order == CMB_ORDER_GIVE_UP) return loser;
    cmb_Kaempfer r;
    std::memset(&r, 0, sizeof r);
    r.fighter = loser->id;
    r.order = CMB_ORDER_GIVE_UP;
    r.pending = -1;
    // The local record is marked before the command arrives, which is what the test above relies
    // on. Once the request is through, the pass finds the order here, sends action 7 and clears
    // the record.
    k->fighter = loser->id;
    k->order = CMB_ORDER_GIVE_UP;
    k->pending = cm_RequestSetKaempfer(info->player_id, &r);
  }
  return loser;
}
