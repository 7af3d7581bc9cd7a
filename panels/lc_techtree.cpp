/*
 * Shows the tech tree in a frame loop and turns a click on a node into a jump or a purchase.
 * lc_OpenTechTree gets a prototype from lc_TechOp.clicked and passes it to lc_TechKlick, which
 * jumps to an object already owned, or confirms the cost and sends payment and building order
 * together through send_and_wait. Boxes, money checks, drawing, clicks and waiting go through the
 * replaceable table lc_TechOp, so a substitute there changes this whole path until lc_ResetTechOps
 * puts the defaults back.
 */
#include "panels/lc_techtree.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/eval_techtree.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_dynastie.h"
#include "locations/lc_location.h"
#include "panels/ob_bauwerk.h"
#include "panels/ob_frame.h"
#include "panels/ob_handel.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_hud.h"
#include "shell/ingame/sv_quickjump.h"
#include "shell/master.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"

namespace {

constexpr int kSonderRathaus = 1;

constexpr uint8_t kKlasseAusbau = 6;
constexpr uint8_t kHeFlags = 1;

// A node reports its code through the object pressed this frame (nodes are no buttons).
int clicked_node() {
  const d2_Obj* o = d2_ClickObj;
  // The id, from the base to base + 731 inclusive, decides whether the object is a node; its index
  // decides which one.
  if (!o || o->id < EVAL_TECH_CLICK_BASE || o->id > EVAL_TECH_CLICK_BASE + 731) return -1;
  const int node = eval_TechNodeOfObj(o->index);
  return node >= 0 ? eval_TechNodes[node].prototype : -1;
}

int32_t wait_frames(int32_t slot) {
  int32_t state = 0;
  // Runs frames while the request is pending. If master ends first, the state returned is still 0,
  // so a caller has to test for the state it needs.
  while ((state = cm_GetRequestState(slot)) == 0 && lc_TechOp.master(sv_ScreenIdOf(lc_OpenTechTree), LC_TECH_FLAG_WORD)) {
  }
  return state;
}

constexpr lc_TechOps kDefaults = {MASTER, sv_MessageBox, sv_CheckGeld, sv_CheckGeldLager, eval_ShowTechTree,
                                  eval_DrawTechTree, eval_CloseTechTree, clicked_node, wait_frames};

int32_t ask(io_TextRef text, std::initializer_list<io_Arg> args) {
  return lc_TechOp.box(text, OB_BOX_FRAGE, std::span<const io_Arg>(args.begin(), args.size()));
}

gm_ObjektInst* find_owned(gm_GebaeudeInst* geb, gm_ObjektInst* room, int p) {
  // With a room, its own list of children is searched; without one, the whole building.
  if (room) return gm_FindInListe(gm_Children(room), p);
  return gm_FindInTree(gm_FirstObjekt(geb), p);
}

void put32(HE_request* r, int offset, int32_t v) { std::memcpy(r->data + offset, &v, 4); }

bool town_runs(const gm_GebaeudeInst* geb) {
  return gm_StadtCharacter && geb->betreiber == gm_StadtCharacter->slot;
}

// Sends the group and awaits its last member; its end state, -1 when nothing was sent.
template <typename Requests>
int32_t send_and_wait(Requests requests) {
  int32_t last = -1;
  // The callback must return the slot of its last request, since that one is awaited. A refused
  // group or a negative slot gives -1.
  if (ob_SendGroup(LC_GRUPPE_UPGRADE, [&] { last = requests(); }) < 0 || last < 0) return -1;
  return lc_TechOp.wait(last);
}

} // namespace

lc_TechOps lc_TechOp = kDefaults;

void lc_ResetTechOps() { lc_TechOp = kDefaults; }

int32_t lc_TechPreis(int prototype) {
  // Difficulty 0 halves the price, 2 leaves it and 4 makes it one and a half times. The fraction
  // is cut off, so 333 at difficulty 1 costs 249.
  const double factor = 0.25 * double(main_Difficulty) + 0.5;
  return int32_t(double(eval_ObjektPreis2Credits(prototype, 100)) * factor);
}

void lc_TechRequest(HE_request* r, const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int p) {
  std::memset(r, 0, sizeof *r);
  const gm_Character* owner = gm_CharacterAt(geb->besitzer);
  const int32_t owner_id = owner ? owner->id : -1;
  for (int32_t& id : r->participant) id = -1;
  r->person_id = owner_id;
  r->owner = geb->id;
  r->start_date = gm_CurrentDate;
  r->flags = kHeFlags;
  // Class 6 becomes a room order with building id, owner id and prototype at bytes 0, 4 and 8; the
  // room argument plays no part in it.
  if (gm_ObjKlasse(p) == kKlasseAusbau) {
    r->type = LC_HE_RAUM_BAUEN;
    put32(r, 0, geb->id);
    put32(r, 4, owner_id);
    put32(r, 8, p);
  } else {
    // The object work reads its prototype first and its room after it.
    r->type = LC_HE_OBJEKT_BAUEN;
    put32(r, 0, p);
    put32(r, 4, room ? room->id : -1);
  }
}

// True tells lc_OpenTechTree to leave its loop and is returned just for a jump. After a purchase,
// refused or done, the tree stays open.
bool lc_TechKlick(gm_GebaeudeInst* geb, gm_ObjektInst* room, int p) {
  const gm_ObjektProt* prot = gm_ObjProt(p);
  gm_Character* me = gm_CurrentPlayer;
  if (!geb || !prot || !me) return false;
  if (!gm_Hook.FTIsActionAllowed(LC_EVT_TECH_KAUF, geb, 0, p)) return false;
  if (gm_ObjektInst* owned = find_owned(geb, room, p)) {
    (void)owned;
    if (!room || room->prototype == EVAL_TECH_MAIN_AREA) return false;
    // Three prefix characters, GM_NAME_LEN and the terminator fill the buffer exactly, and the
    // initializer has zeroed the rest. A name Tisch gives ob_TISCH.
    char contact[GM_NAME_LEN + 4] = "ob_";
    for (int i = 0; i < GM_NAME_LEN && prot->name[i]; ++i)
      contact[3 + i] = char(std::toupper(static_cast<unsigned char>(prot->name[i])));
    gm_Hook.sv_QuickJump(geb, room->id, contact);
    return true;
  }
  HE_request r;
  lc_TechRequest(&r, geb, room, p);
  const io_Arg name = io_Id(EVAL_TXT_OBJ_NAME + 2 * p);
  // A positive extra is a cost in action points, not scaled by difficulty, and the money part
  // below is then not reached.
  if (prot->extra > 0) {
    const int32_t cost = prot->extra;
    if (ask(LC_TXT_TECH_AP, {io_Int(cost), io_Geb(geb), name}) != 1) return false;
    if (me->aktion[1] < cost) {
      const io_Arg args[] = {io_Int(cost)};
      lc_TechOp.box(LC_TXT_TECH_ZU_WENIG_AP, 0, std::span<const io_Arg>(args));
      return false;
    }
    send_and_wait([&] {
      cm_RequestChangeAP(me->id, -cost);
      return cm_RequestAllocHE(&r);
    });
    return false;
  }
  const int32_t price = lc_TechPreis(p);
  const int32_t town = sv_CurrentStadt;
  // From here on kasse tells who pays: a building run by the town is turned away below if no
  // strongbox is found, so a null kasse at the transfer means the player.
  gm_ObjektInst* kasse = town_runs(geb) ? gm_FindSonderGebObjekt(kSonderRathaus) : nullptr;
  if (town_runs(geb)) {
    if (!kasse || !lc_TechOp.check_geld_lager(kasse, gm_ObjListe(kasse), price, town)) return false;
    if (ask(LC_TXT_TECH_STADTGELD, {io_Int(price), io_Geb(geb), name}) != 1) return false;
  } else {
    if (!lc_TechOp.check_geld(me, price, town)) return false;
    if (ask(LC_TXT_TECH_GELD, {io_Int(price), io_Geb(geb), name}) != 1) return false;
  }
  gm_Hook.FTReportEvent(LC_EVT_TECH_KAUF, geb, 0, p);
  // The building order goes last so that its end state, not the transfer's, decides whether the
  // investment is booked.
  const int32_t state = send_and_wait([&] {
    if (kasse)
      cm_RequestTransferGeldUnchecked(-1, kasse->id, uint8_t(town), price);
    else
      cm_RequestTransferGeld(-1, me->id, uint8_t(town), price);
    return cm_RequestAllocHE(&r);
  });
  // The spending statistics are this machine's own.
  if (!kasse && state == CM_STATE_DONE)
    if (gm_Dynastie* d = gm_GetDynastie(me)) d->worte[GM_DYN_INVESTITIONEN] += price;
  return false;
}

int32_t lc_OpenTechTree(gm_GebaeudeInst* geb, int32_t room_prototype) {
  if (!geb) return 0;
  // The window permission and the open and close events apply to a building being visited; for
  // another one the tree opens without them.
  const bool visited = geb == lc_CurGebaeude || geb == lc_CurOeffentlich;
  if (visited) {
    if (!gm_Hook.FTIsWindowAllowed(LC_TECH_WINDOW_BIT)) return 0;
    gm_Hook.FTReportEvent(LC_EVT_TECH_FENSTER, geb, 0, room_prototype);
  }
  // May stay null: find_owned then searches the whole building, and a click on an owned object has
  // no effect.
  gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(geb), room_prototype);
  const int32_t form = lc_TechOp.show(LC_FORM_TECHTREE, geb, room);
  if (form < 0) {
    lc_TechOp.box(io_TextRef("The tech tree could not be opened."), 0, {});
    return 0;
  }
  char line[96];
  std::snprintf(line, sizeof line, "tech tree opened: building %d room prototype %d", int(geb->id), int(room_prototype));
  err_Log("lc_OpenTechTree", 0, line, ERR_CH_DBG);
  ob_Panel panel;
  panel.self = sv_ScreenIdOf(lc_OpenTechTree);
  panel.word = LC_TECH_FLAG_WORD;
  panel.form = form;
  const int32_t base = ob_Text(&panel, LC_TECH_TEXT_WIN, LC_TXT_TECH_WIRKUNG);
  const int32_t button = ob_Button(&panel, LC_TECH_TEXT_WIN, base, 0);
  sv_SetTechTreePage(geb);
  while (lc_TechOp.master(panel.self, panel.word)) {
    if (inp_RightUp) { // a right click closes it, as every panel
      ob_Close();
      continue;
    }
    if (button >= 0 && d2_ClickObj && d2_ClickObj->index == button) ob_ShowAuswirkungen(geb);
    const int p = lc_TechOp.clicked();
    if (p > 0 && lc_TechKlick(geb, room, p)) break;
    lc_TechOp.draw(geb, room);
  }
  // The form came from lc_TechOp.show, so the table's matching close ends it rather than
  // ob_CloseForm.
  lc_TechOp.close();
  eval_ResetTechTree();
  if (visited) gm_Hook.FTReportEvent(LC_EVT_TECH_FENSTER, geb, 1, room_prototype);
  return 0;
}

void lc_InstallTechTreeHooks() { gm_Hook.lc_OpenTechTree = lc_OpenTechTree; }
