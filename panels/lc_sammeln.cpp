/*
 * Drives two kinds of frame-loop panel. The collecting panels share one loop, run, and differ by
 * the lc_SammelArt record passed to it: the loop recounts the workers from the running actions,
 * relabels the goods buttons and hands a click to lc_SammelnSenden, which packs the highlighted
 * persons into a request. lc_SammelZaehlen later reads the count and the good back from that data,
 * so both must keep the same layout. The town information builds its cells once before its loop,
 * so goods and prices stay as they were on opening.
 */
#include "panels/lc_sammeln.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "engine3d/d3.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_walk.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_handel.h"
#include "panels/lc_diebe.h"
#include "panels/ob_frame.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_camera.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr uint8_t kFlagsSammeln = 1;
constexpr int32_t kWinKopf = 0, kWinWaren = 2, kWinTitel = 3, kWinZellen = 1;
constexpr int32_t kWordStadtinfo = 0x677C7;
constexpr uint8_t kKlasseKlein = 8;
constexpr char kDummyStadtinfo[] = "dummy_Kartentisch_RECHTS_UNTEN";
constexpr char kKartentisch[] = "ob_KARTENTISCH";

int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }
int32_t name_of(int16_t ware) { return IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * ware; }

void fly_to(const char* name) {
  if (d3_Object* o = d3_FindObject(nullptr, D3_WALK_ALL, name, nullptr)) sv_FlyToObject(o);
}

// Returns 0 on every path, so the result tells nothing about what was sent. Once the panel is
// open, leave through the end of the loop: the player bar, form and camera are put back after it.
int32_t run(const lc_SammelArt& art, gm_GebaeudeInst* geb, gm_ObjektInst* room, sv_ScreenId self) {
  if (!geb || gm_Hook.sv_CheckMeisterAbwesend(geb)) return 0;
  // May be null: the panel then runs without storage cells, since the loop tests it before filling
  // the slots.
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), LC_PROT_SAMMEL_LAGER);
  const int n = lc_SammelWaren(art, geb);
  ob_Panel p;
  p.self = self;
  ob_OpenForm(&p, LC_FORM_SUCHEN);
  if (p.form >= 0) sv_AddPanelHeader(window_of(p, kWinKopf), LC_GFX_SUCHEN_KOPF, LC_GFX_SUCHEN_TITEL);
  ob_Text(&p, kWinTitel, art.titel);
  gm_Hook.sv_OpenPlayerBar(geb, 0);
  lc_ResetHandelSlots();
  // Button i stands for art.waren[i], and -1 marks one that was not created. Keeping the two in
  // step lets the click index pick the good directly.
  int32_t buttons[LC_SAMMELN_WAREN] = {-1, -1, -1};
  const int32_t win = window_of(p, kWinWaren);
  if (const d2_Win* w = win >= 0 ? d2_GetWin(win) : nullptr)
    for (int i = 0; i < n; ++i) {
      buttons[i] = d2_AddObj(w->width / 2 - 128, 25 + 80 * i, LC_GFX_WARE + art.waren[i], win);
      if (d2_Obj* o = d2_GetObj(buttons[i])) o->label_dx = 100, o->label_dy = 16;
      if (buttons[i] >= 0) d2_EnableObj(buttons[i], 1);
    }
  while (ob_Frame(&p)) {
    if (p.form >= 0 && lager) {
      lc_FillHandelSlots(geb, lager);
      lc_DrawHandelSlots(p.form, kWinZellen, 0, geb);
    }
    int32_t counts[LC_SAMMELN_WAREN] = {};
    lc_SammelZaehlen(art, geb, n, counts);
    for (int i = 0; i < n; ++i)
      if (d2_Obj* o = d2_GetObj(buttons[i])) lc_SammelLabel(art, art.waren[i], counts[i], o->label, sizeof o->label);
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, n, -1, &which);
    // Sending does not end the loop, so further persons can be sent from the same panel.
    if (a == OB_BUTTON && which >= 0 && which < n)
      lc_SammelnSenden(art, geb, room, art.waren[which]);
    else if (a == OB_CLOSE)
      ob_Close();
  }
  lc_ClearSelected();
  gm_Hook.sv_ClosePlayerBar();
  ob_CloseForm(&p, false);
  gm_Hook.sv_RestoreCamera();
  return 0;
}

} // namespace

// The last value places the room id in the type data: bytes 4 to 7 for herbs, 8 to 11 for animals.
// Byte 0 holds the count and bytes 2 and 3 the good, so an offset below 4 would overwrite them.
const lc_SammelArt lc_Kraeuter = {{452, 453, 454}, 5133, 5134, 5135, LC_HE_KRAEUTER_SAMMELN, 4};
const lc_SammelArt lc_Getier = {{449, 450, 451}, 5141, 5142, 5143, LC_HE_GETIER_FANGEN, 8};

int lc_SammelWaren(const lc_SammelArt& art, const gm_GebaeudeInst* geb) {
  // Herbs are recognised by the record's address, so a copy of lc_Kraeuter would get all three
  // goods. The result is a prefix length: at level 1 it is 2, which offers 452 and 453 and drops
  // 454, so the order in the record matters.
  if (&art != &lc_Kraeuter || !geb || !lpGebaeudePROT) return LC_SAMMELN_WAREN;
  const gm_GebaeudeProt& prot = lpGebaeudePROT[geb->prototype];
  return prot.klasse == kKlasseKlein || prot.level < 2 ? 2 : LC_SAMMELN_WAREN;
}

void lc_SammelZaehlen(const lc_SammelArt& art, const gm_GebaeudeInst* geb, int n, int32_t* counts) {
  // Zeroed before the building test, so a null building still leaves valid counts.
  for (int i = 0; i < n; ++i) counts[i] = 0;
  if (!geb) return;
  // he_fn_Handlung takes no arguments and continues the search begun here, so do not begin another
  // one inside the loop. Two actions for good 452 with 2 and 3 persons add up to 5.
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(art.typ), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
    const int16_t ware = he_GetData16(a, 2);
    for (int i = 0; i < n; ++i)
      if (art.waren[i] == ware) counts[i] += a->data[0];
  }
}

void lc_SammelLabel(const lc_SammelArt& art, int16_t ware, int32_t count, char* out, int32_t size) {
  // Zero gives the bare name, 1 the singular text and 2 or more the plural one, for herbs 5134 and
  // 5135.
  if (count <= 0)
    io_TextBuffer(out, size, name_of(ware));
  else
    io_TextBuffer(out, size, count == 1 ? art.label_einer : art.label_mehrere, {io_Int(count), io_Id(name_of(ware))});
}

int32_t lc_SammelnSenden(const lc_SammelArt& art, gm_GebaeudeInst* geb, gm_ObjektInst* room, int16_t ware) {
  if (!geb) return -1;
  int32_t ids[LC_SAMMELN_PERSONEN];
  // Asks whether anybody is highlighted before a request is built; the request itself gets its
  // persons from lc_TakeSelected below.
  if (lc_CollectSelected(ids, LC_SAMMELN_PERSONEN, false) == 0) {
    gm_Hook.sv_MessageBox(io_TextRef(LC_TXT_SAMMELN_NIEMAND), SV_MB_AUTOCLOSE, nullptr, 0);
    return -1;
  }
  gm_Hook.snd_PlayWorkerComment();
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  HE_request r = he_NewRequest(art.typ, op ? int32_t(op->id) : -1, kFlagsSammeln);
  r.owner = geb->id;
  const int n = lc_TakeSelected(&r, LC_SAMMELN_PERSONEN, false);
  r.data[0] = uint8_t(n);
  std::memcpy(r.data + 2, &ware, 2);
  const int32_t room_id = room ? room->id : -1;
  std::memcpy(r.data + art.raum_offset, &room_id, 4);
  const int32_t slot = cm_RequestAllocHE(&r);
  if (slot >= 0) ob_WaitRequest(slot);
  return slot;
}

int32_t lc_SammelnPanel(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(lc_Kraeuter, geb, room, sv_ScreenIdOf(lc_SammelnPanel));
}

int32_t lc_FangenPanel(gm_GebaeudeInst* geb, gm_ObjektInst* room) {
  return run(lc_Getier, geb, room, sv_ScreenIdOf(lc_FangenPanel));
}

// ---- the town information ----

int lc_StadtinfoWaren(gm_GebaeudeInst* geb, int prototype, int16_t* out, int max) {
  if (!geb) return -1;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  gm_ObjektInst* a = gm_FindInTree(first, LC_PROT_KONTOR_LAGER1);
  gm_ObjektInst* b = gm_FindInTree(first, LC_PROT_KONTOR_LAGER2);
  // Both storages are required even though one is read. The -1 differs from 0, which means a
  // storage with no traded goods and still gets its heading in lc_Stadtinfo.
  if (!a || !b) return -1;
  gm_ObjektInst* lager = prototype == LC_PROT_KONTOR_LAGER1 ? a : prototype == LC_PROT_KONTOR_LAGER2 ? b : nullptr;
  if (!lager) return -1;
  const int town = lc_KontorStadt(geb);
  int n = 0;
  // Children are tested one by one, so two of the same prototype give two entries. Reaching max
  // ends the list without telling the caller.
  for (gm_ObjektInst* o = gm_Children(lager); o && n < max; o = gm_Next(o)) {
    const gm_MarktWare* w = gm_GetMarktWare(town, o->prototype);
    if (w && w->vorraetig != 0) out[n++] = o->prototype;
  }
  return n;
}

void lc_StadtinfoZelle(int32_t x, int32_t y, int32_t window, int16_t ware, int town) {
  if (window < 0) return;
  d2_AddObj(x, y, LC_GFX_ZELLE, window);
  d2_AddObj(x + 2, y + 2, LC_GFX_WARE + ware, window);
  d2_AddObj(x + 3, y + 53, LC_GFX_PREIS_MARKE, window);
  char preis[64];
  eval_Geld2Text(int32_t(eval_GetMarktPreis(ware, town)), town, preis, sizeof preis);
  const int32_t t = d2_AddText(x + 7, y + 58, preis, window);
  if (t >= 0) {
    d2_SetObjWidth(t, 36);
    d2_SetAutoCentre(t, 1);
  }
}

int32_t lc_Stadtinfo(gm_GebaeudeInst* geb, int32_t) {
  if (!geb || geb->prototype != LC_PROT_KONTOR) return 0;
  fly_to(kDummyStadtinfo);
  const int town = lc_KontorStadt(geb);
  ob_Panel p;
  p.self = sv_ScreenIdOf(lc_Stadtinfo);
  p.word = kWordStadtinfo;
  ob_OpenForm(&p, LC_FORM_STADTINFO);
  if (d2_Win* w = d2_GetWin(window_of(p, 0))) {
    w->margins[0] = 24, w->margins[1] = 28, w->margins[2] = 24, w->margins[3] = 11;
  }
  ob_Text(&p, 1, LC_TXT_STADTINFO_KOPF);
  ob_Text(&p, 5, LC_TXT_STADTINFO_STADT, {io_Str(gm_Staedte[town].name), io_Int(gm_Maerkte[town].einwohner)});
  const int windows[2] = {3, 4};
  const int prototypes[2] = {LC_PROT_KONTOR_LAGER1, LC_PROT_KONTOR_LAGER2};
  const int32_t texts[2] = {LC_TXT_STADTINFO_LAGER1, LC_TXT_STADTINFO_LAGER2};
  for (int s = 0; s < 2; ++s) {
    int16_t waren[LC_STADTINFO_MAX];
    const int n = lc_StadtinfoWaren(geb, prototypes[s], waren, LC_STADTINFO_MAX);
    if (n < 0) break; // a post without both storages shows nothing
    ob_Text(&p, windows[s], texts[s]);
    // Four cells to a row, 60 apart across and 80 down: k = 5 is column 1 of row 1, at x 74 and y
    // 110.
    for (int k = 0; k < n; ++k)
      lc_StadtinfoZelle(14 + 60 * (k % 4), 30 + 80 * (k / 4), window_of(p, windows[s]), waren[k], town);
  }
  while (ob_Frame(&p))
    if (ob_Step(&p, nullptr, 0, -1, nullptr) == OB_CLOSE) ob_Close();
  ob_CloseForm(&p, false);
  fly_to(kKartentisch);
  return 0;
}

void lc_InstallSammelnHooks() {
  gm_Hook.lc_SammelnPanel = lc_SammelnPanel;
  gm_Hook.lc_FangenPanel = lc_FangenPanel;
  gm_Hook.lc_Stadtinfo = lc_Stadtinfo;
}
