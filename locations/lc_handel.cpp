/*
 * Keeps and draws the goods cells of the trade, market and transport windows. A lc_Fill function
 * copies stock, capacity and keep-back of a store's goods into the shared cells and picks the
 * shelf row for the store's stage; the matching lc_Draw function then lays out the shelves, puts
 * the cells on them and creates, updates or deletes their d2 objects. Cells and shelves are global
 * and live on between frames, so a good keeps its cell and the amount entered there until it is
 * dropped or lc_ResetHandelSlots runs. Keep-back clicks go out as value packets, and the requested
 * setting is shown until the packet is settled.
 */
#include "locations/lc_handel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/d2_field.h"

lc_HandelRegal lc_MainRegale[LC_MAIN_REGALE];
lc_HandelRegal lc_SideRegale[LC_SIDE_REGALE];
lc_WarenSlot lc_MainSlots[LC_MAIN_SLOTS];
lc_WarenSlot lc_SideSlots[LC_SIDE_SLOTS];

// One row per stage, one column per shelf, each value the number of places on that shelf. The
// values are 0 or 2 to 4 because show_regale hides a shelf with fewer than 2. The last row gives 4
// + 4 = 8 main places.
const uint8_t lc_RegalStufen[LC_REGAL_STUFEN][LC_MAIN_REGALE] = {
    {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0},
    {3, 2, 0, 0}, {4, 2, 0, 0}, {4, 3, 0, 0}, {4, 4, 0, 0},
};
// Read with its own stage byte, so the side shelves grow independently of the main ones. The lower
// shelf fills first: the upper one stays hidden until row 5.
const uint8_t lc_RegalStufenSide[LC_REGAL_STUFEN][LC_SIDE_REGALE] = {
    {0, 2}, {0, 2}, {0, 2}, {0, 3}, {0, 4}, {2, 3}, {2, 4}, {3, 4}, {4, 4},
};
// The transport and market windows use main shelves only, so this table goes on to 4 x 4 = 16
// places.
const uint8_t lc_RegalStufenTransport[LC_REGAL_STUFEN_TRANSPORT][LC_MAIN_REGALE] = {
    {2, 0, 0, 0}, {2, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {3, 2, 0, 0},
    {4, 2, 0, 0}, {4, 3, 0, 0}, {4, 4, 0, 0}, {4, 3, 2, 0}, {4, 3, 3, 0}, {4, 4, 3, 0},
    {4, 4, 4, 0}, {4, 4, 3, 2}, {4, 4, 3, 3}, {4, 4, 4, 3}, {4, 4, 4, 4},
};

namespace {

constexpr int kKlasseProdukt = 23, kKlasseProdukt2 = 37;
constexpr int kGebArtOhne37 = 2;
constexpr int kGebKontor = 71;   // a trading post: prices of the town it holds
constexpr int kGebKlasseMarkt = 10;
constexpr uint16_t kRechtProduktion = 0x200;
// The keep-back setting is the first 32-bit value of a goods object's class data.
// lc_KeepBackSetting reads it there and the packet writes to this offset, so both have to change
// together.
constexpr int32_t kKeepBackOffset = offsetof(gm_ObjektInst, class_data);
constexpr float kMarktAufschlag = 1.1f, kNiedrig = 0.9f;
constexpr int32_t kPriceWidth = 45;
constexpr int32_t kGaugeLength = 48;
constexpr uint32_t kGaugeFlags = D2_SF_HORIZONTAL | D2_SF_GAUGE | D2_SF_REFERENCE;
// The literal is split because a hex escape takes in every hex digit that follows; the c after
// \xfc would otherwise become part of the number.
const char kEinheit[] = "St\xfc" "ck"; // the unit word of the cells' tooltips
// Amount fields in pieces; the maximum set every frame keeps the keep-back without the right.
constexpr uint32_t kInputFlags = D2_FF_NUMBER | D2_FF_PIECES;
constexpr int kPending = 32;

// A setting that was sent but not yet executed. An id of -1 marks a free entry, and a goods object
// has at most one entry, since a new click reuses it.
struct PendingKeepBack {
  int32_t id = -1;      // goods object
  int32_t setting = 0;  // requested
  int32_t request = -1; // slot of the value packet
};
PendingKeepBack g_pending[kPending];

// The stage byte is clamped to the table's rows, so a value past the end picks the last row;
// without a store it is row 0.
int level_of(const gm_ObjektInst* lager, int byte, int rows) {
  const int v = lager ? lager->class_data[byte] : 0;
  return std::clamp(v, 0, rows - 1);
}

bool has_rights(const gm_GebaeudeInst* geb) {
  const gm_Character* me = gm_CurrentPlayer;
  if (!me || !geb) return false;
  return (gm_GetGebRechte(me->slot, geb, nullptr, me) & kRechtProduktion) != 0;
}

bool is_main_good(const gm_GebaeudeInst* geb, int prototype) {
  const int k = gm_ObjKlasse(prototype);
  if (k == kKlasseProdukt) return true;
  // Goods of class 37 go to the main cells except in buildings of kind 2. Without a building they
  // count as side goods.
  return k == kKlasseProdukt2 && geb && gm_GetGebaeudeArt(geb->prototype) != kGebArtOhne37;
}

void empty_slot(lc_WarenSlot& s, int32_t x, int32_t y) {
  // Handles are set to -1 because 0 is a valid one to the tests here. The objects themselves are
  // only forgotten, not deleted.
  s = lc_WarenSlot{};
  s.x = x, s.y = y;
  s.icon = s.marker = s.price_geb = s.price_low = s.gauge = s.window = -1;
}

lc_WarenSlot* find_slot(lc_WarenSlot* slots, int n, int ware) {
  for (int i = 0; i < n; ++i)
    if (slots[i].ware == ware) return &slots[i];
  return nullptr;
}

// The cell of the good, else the first empty one; null when the group is full.
lc_WarenSlot* take_slot(lc_WarenSlot* slots, int n, int ware, bool* fresh) {
  if (lc_WarenSlot* s = find_slot(slots, n, ware)) {
    *fresh = false;
    return s;
  }
  *fresh = true;
  // An empty cell has ware 0, so searching for 0 finds the first free one.
  return find_slot(slots, n, 0);
}

int32_t reserve_amount(int32_t kapazitaet, int32_t setting) {
  // Multiplied in 64 bits before the division, so a large capacity cannot overflow. Rounds down:
  // with four steps, capacity 30 at setting 1 keeps back 7, at setting 4 all 30.
  return int32_t(int64_t(kapazitaet) * std::clamp(setting, 0, LC_KEEPBACK_STEPS) / LC_KEEPBACK_STEPS);
}

// Looks only at cells whose icon is an input field; a plain icon never counts as an entered
// amount.
bool amount_set(const lc_WarenSlot* slots, int n) {
  for (int i = 0; i < n; ++i) {
    const d2_Obj* o = d2_GetObj(slots[i].icon);
    if (o && o->kind == D2_OBJ_INPUT && d2_GetObjValue(slots[i].icon) != 0) return true;
  }
  return false;
}

int result_of_cells() {
  return amount_set(lc_MainSlots, LC_MAIN_SLOTS) || amount_set(lc_SideSlots, LC_SIDE_SLOTS) ? 1 : 0;
}

void wanted_from(lc_HandelRegal* regale, int n, const uint8_t* row) {
  for (int i = 0; i < n; ++i) regale[i].wanted = row[i];
}

void wanted_transport(const gm_ObjektInst* lager) {
  wanted_from(lc_MainRegale, LC_MAIN_REGALE, lc_RegalStufenTransport[level_of(lager, 0, LC_REGAL_STUFEN_TRANSPORT)]);
}

// Expires requested settings whose packet has been executed (or refused).
void settle_pending() {
  // Once its entry is cleared, a good shows the setting stored in the object again, which is also
  // how a refused request falls back to the old value.
  for (PendingKeepBack& p : g_pending)
    if (p.id != -1 && cm_GetRequestState(p.request) != CM_STATE_PENDING) p = PendingKeepBack{};
}

bool is_trade_storage(const gm_ObjektInst* lager) {
  return lager && (lager->prototype == EVAL_LAGER_FREMD_A || lager->prototype == EVAL_LAGER_FREMD_B);
}

// In the trading post's two stores a good without a town market record, or with its trade
// flag at 0, is not traded there.
bool traded_here(int ware) {
  const gm_MarktWare* w = gm_GetMarktWare(sv_CurrentStadt, ware);
  return w && w->vorraetig != 0;
}

float market_price(int ware, int town) { return eval_GetMarktPreis(ware, town); }

int kontor_town(const gm_GebaeudeInst* geb) { return lc_KontorStadt(geb); }

// Takes the first shelf whose graphic has a size, so prepare_regale must have made the objects
// before. The result is 0 when there is none.
int32_t shelf_height(const lc_HandelRegal* regale, int n) {
  for (int i = 0; i < n; ++i) {
    int32_t w = 0, h = 0;
    if (regale[i].object >= 0 && d2_GetGfxSize(regale[i].object, &w, &h)) return h;
  }
  return 0;
}

int32_t window_of(int32_t form, int32_t n) { return d2_GetFormWin(form, n); }

// Shelf objects made and given the graphic of their wanted places.
void prepare_regale(lc_HandelRegal* regale, int n, int32_t window, int32_t* widths) {
  for (int i = 0; i < n; ++i) {
    lc_HandelRegal& r = regale[i];
    if (r.object < 0) r.object = d2_AddObj(0, 0, LC_GFX_REGAL + 2, window);
    // The graphic is changed only when the number of places changed. shown follows wanted only if
    // the object exists, so layout and placing work with what is really on the screen.
    if (r.object >= 0 && r.shown != r.wanted) {
      d2_SetObjGfx(r.object, LC_GFX_REGAL + std::max(r.wanted, 0));
      r.shown = r.wanted;
    }
    // Measured after the graphic was set, since the width that centres the shelf depends on its
    // number of places.
    int32_t w = 0, h = 0;
    widths[i] = r.object >= 0 && d2_GetGfxSize(r.object, &w, &h) ? w : 0;
  }
}

void show_regale(const lc_HandelRegal* regale, int n, const d2_Win* w) {
  for (int i = 0; i < n; ++i) {
    const lc_HandelRegal& r = regale[i];
    if (r.object < 0) continue;
    if (r.shown < 2) {
      d2_ShowObj(r.object, 0);
    } else {
      d2_ShowObj(r.object, 1);
      // Shelf positions are relative to the window while d2_MoveObj gets the window's origin
      // added, so the shelves follow a window that has moved.
      d2_MoveObj(w->x + r.x, w->y + r.y, r.object);
    }
  }
}

// Lays out the main shelves from y0 with the gap, places and draws the main cells.
void draw_main(int32_t form, int32_t n, int32_t input_mode, int32_t price_mode, gm_GebaeudeInst* geb, int32_t gap) {
  const int32_t window = window_of(form, n);
  const d2_Win* w = d2_GetWin(window);
  if (!w) return;
  int32_t widths[LC_MAIN_REGALE] = {};
  // The order matters: preparing gives the widths and heights for the layout, and the cells can
  // only be placed on shelves that have their positions.
  prepare_regale(lc_MainRegale, LC_MAIN_REGALE, window, widths);
  lc_LayoutRegale(lc_MainRegale, LC_MAIN_REGALE, w->width, widths, 0,
                  shelf_height(lc_MainRegale, LC_MAIN_REGALE) + gap);
  show_regale(lc_MainRegale, LC_MAIN_REGALE, w);
  lc_PlaceSlots(lc_MainSlots, LC_MAIN_SLOTS, lc_MainRegale, LC_MAIN_REGALE);
  for (lc_WarenSlot& s : lc_MainSlots) lc_DrawWarenSlot(form, n, &s, input_mode, price_mode, geb);
}

void publish_mouse_items() {
  // The list is rebuilt from nothing, so an amount set back to 0 leaves no old entry. It has to
  // run after the cells are drawn, because drawing limits the amounts to the present stock.
  d2_ClearMouseItems();
  auto add = [](const lc_WarenSlot* slots, int n) {
    for (int i = 0; i < n; ++i)
      if (slots[i].icon >= 0) d2_SetMouseItem(LC_GFX_WARE + slots[i].ware, int32_t(d2_GetObjValue(slots[i].icon)));
  };
  add(lc_MainSlots, LC_MAIN_SLOTS);
  add(lc_SideSlots, LC_SIDE_SLOTS);
}

constexpr int32_t kPriceFont = 5; // the price tags' font, five after "_FONT"

void set_price_text(int32_t* handle, float price, int32_t window, int32_t x, int32_t y) {
  char text[EVAL_GELD_TEXT_MAX] = {};
  // The fraction is cut off, not rounded: 12.9 is written as 12.
  eval_Geld2Text(int32_t(price), sv_CurrentStadt, text, sizeof text);
  if (*handle < 0) {
    *handle = d2_AddText(x, y, text, window);
    if (*handle >= 0) d2_SetObjWidth(*handle, kPriceWidth);
    // The two prices stand one line of the tags' font apart: they are written in it.
    if (*handle >= 0 && d2_GfxFont >= 0) d2_SetObjFont(*handle, d2_GfxFont + kPriceFont);
  } else {
    d2_SetObjText(*handle, text);
  }
}

float read_float(const HE* a, int32_t at) {
  float f = 0;
  // Copied bytewise because data is a byte area and the offset need not be aligned for the type.
  std::memcpy(&f, a->data + at, sizeof f);
  return f;
}

int32_t read_int(const HE* a, int32_t at) {
  int32_t v = 0;
  std::memcpy(&v, a->data + at, sizeof v);
  return v;
}

int16_t read_good(const HE* a) {
  int16_t v = 0;
  std::memcpy(&v, a->data, sizeof v);
  return v;
}

// The progress of the building's first production (else extraction) of the good.
float progress_of(const gm_GebaeudeInst* geb, int ware) {
  if (!geb) return 0.0f;
  // Productions are searched before extractions, so a running production wins when the building
  // has both for the good. The two keep their remaining need in different types, a float and an
  // integer.
  for (uint8_t type : {HE_PRODUKTION, HE_ABBAU}) {
    for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb->id); a; a = he_fn_Handlung()) {
      if (read_good(a) != ware) continue;
      if (type == HE_PRODUKTION) return lc_Fortschritt(read_float(a, he_prod::NEED), read_float(a, he_prod::NEED_F));
      return lc_Fortschritt(float(read_int(a, he_abbau::NEED)), read_float(a, he_abbau::NEED_F));
    }
  }
  return 0.0f;
}

} // namespace

int lc_KontorStadt(const gm_GebaeudeInst* geb) {
  // The town is the first 32-bit value of the building's class data; a number outside the town
  // table falls back to the current town.
  const int32_t town = geb ? gm_GetInt32(geb->klassen_daten, 0) : -1;
  return town >= 0 && town < GM_MAX_STAEDTE ? town : sv_CurrentStadt;
}

void lc_ResetHandelSlots() {
  // Starting positions are a grid of four cells per row, 64 apart: cell 5 stands at 80, 80, and
  // side cell 5 at 80, 272. lc_PlaceSlots replaces them for the cells that get a shelf place.
  for (int k = 0; k < LC_MAIN_SLOTS; ++k) empty_slot(lc_MainSlots[k], (k % 4) * 64 + 16, (k / 4) * 64 + 16);
  for (int k = 0; k < LC_SIDE_SLOTS; ++k) empty_slot(lc_SideSlots[k], (k % 4) * 64 + 16, (k / 4) * 64 + 208);
  for (lc_HandelRegal& r : lc_MainRegale) r = lc_HandelRegal{0, 0, -1, 0, -1};
  for (lc_HandelRegal& r : lc_SideRegale) r = lc_HandelRegal{0, 0, 0, 0, -1};
  lc_ResetProduktionRows();
}

void lc_ResetKeepBack() {
  // Kept apart from lc_ResetHandelSlots, so resetting the cells alone does not lose requested
  // settings.
  for (PendingKeepBack& p : g_pending) p = PendingKeepBack{};
}

int32_t lc_KeepBackSetting(const gm_ObjektInst* ware) {
  if (!ware) return 0;
  // Settling comes first, otherwise an executed request would go on hiding the object's own value.
  settle_pending();
  for (const PendingKeepBack& p : g_pending)
    if (p.id == ware->id) return p.setting;
  return gm_GetInt32(ware->class_data, 0);
}

bool lc_KeepBackClick(gm_GebaeudeInst* geb, gm_ObjektInst* lager, int32_t gauge) {
  // A negative gauge must be turned away here: cells without a slider hold -1 too and would match
  // it.
  if (gauge < 0 || !lager || !has_rights(geb)) return false;
  for (const auto& group : {std::pair{lc_MainSlots, LC_MAIN_SLOTS}, std::pair{lc_SideSlots, LC_SIDE_SLOTS}}) {
    for (int i = 0; i < group.second; ++i) {
      lc_WarenSlot& s = group.first[i];
      if (s.gauge != gauge) continue;
      gm_ObjektInst* ware = gm_FindInListe(gm_Children(lager), s.ware);
      if (!ware) break; // the scan of this group stops
      const int32_t now = lc_KeepBackSetting(ware);
      // A setting out of 0 to 4 (a damaged record) starts the cycle again.
      const int32_t next = now < 0 || now >= LC_KEEPBACK_STEPS ? 0 : now + 1;
      if (!cm_BeginDeltaPacket(ware, ware->id)) return false;
      const int32_t value = next;
      cm_AddValueArray(4, 1, kKeepBackOffset, &value);
      const int32_t request = cm_SendValuePacket();
      if (request < 0) return false;
      PendingKeepBack* slot = nullptr;
      for (PendingKeepBack& p : g_pending)
        if (p.id == ware->id) slot = &p;
      // A free entry is taken only if the good has none yet. With the table full the request is
      // still sent, but the new setting is not remembered while it waits.
      for (PendingKeepBack& p : g_pending)
        if (!slot && p.id == -1) slot = &p;
      if (slot) *slot = PendingKeepBack{ware->id, next, request};
      // Changes the cell at once, so the gauge drawn next already shows the new mark although the
      // object is not yet written.
      s.reserve = reserve_amount(s.kapazitaet, next);
      return true;
    }
  }
  return false;
}

int lc_FillHandelSlots(gm_GebaeudeInst* geb, gm_ObjektInst* lager) {
  // Byte 0 of the store's class data is the stage of the main shelves, byte 1 that of the side
  // shelves.
  wanted_from(lc_MainRegale, LC_MAIN_REGALE, lc_RegalStufen[level_of(lager, 0, LC_REGAL_STUFEN)]);
  wanted_from(lc_SideRegale, LC_SIDE_REGALE, lc_RegalStufenSide[level_of(lager, 1, LC_REGAL_STUFEN)]);
  for (gm_ObjektInst* o = lager ? gm_Children(lager) : nullptr; o; o = gm_Next(o)) {
    const bool main = is_main_good(geb, o->prototype);
    bool fresh = false;
    // A good that already has a cell gets the same one again, so cells do not jump and an entered
    // amount stays with its good.
    lc_WarenSlot* s = main ? take_slot(lc_MainSlots, LC_MAIN_SLOTS, o->prototype, &fresh)
                           : take_slot(lc_SideSlots, LC_SIDE_SLOTS, o->prototype, &fresh);
    if (!s) continue; // the group is full: not shown
    s->ware = o->prototype;
    s->kapazitaet = eval_GetLagerKapazitaet(lager);
    s->reserve = reserve_amount(s->kapazitaet, lc_KeepBackSetting(o));
    s->bestand = eval_GetLagerBestand(lager, o);
  }
  // Only ware is cleared here; the next draw sees the 0 and deletes the cell's objects. Without a
  // store all cells are freed.
  auto drop_gone = [&](lc_WarenSlot* slots, int n) {
    for (int i = 0; i < n; ++i)
      if (slots[i].ware != 0 && (!lager || !gm_FindInListe(gm_Children(lager), slots[i].ware))) slots[i].ware = 0;
  };
  drop_gone(lc_MainSlots, LC_MAIN_SLOTS);
  drop_gone(lc_SideSlots, LC_SIDE_SLOTS);
  const int result = result_of_cells();
  // A release while goods hang on the mouse is a drop and must not turn the keep-back as well.
  if (inp_Frame.left_released && d2_CountMouseItems() == 0) lc_KeepBackClick(geb, lager, d2_MouseObj);
  return result;
}

// The goods listed come from other, but the figures come from lager: a good that lager does not
// hold stays visible with stock 0.
int lc_FillMarktSlots(gm_ObjektInst* lager, gm_ObjektInst* other) {
  wanted_transport(lager);
  for (gm_ObjektInst* o = other ? gm_Children(other) : nullptr; o; o = gm_Next(o)) {
    bool fresh = false;
    lc_WarenSlot* s = take_slot(lc_MainSlots, LC_MAIN_SLOTS, o->prototype, &fresh);
    if (!s) continue;
    s->ware = o->prototype;
    s->bestand = 0;
    // Only a newly taken cell is cleared; one already in use keeps its last capacity and keep-back
    // when lager has no such good.
    if (fresh) s->reserve = s->kapazitaet = 0;
  }
  for (lc_WarenSlot& s : lc_MainSlots) {
    if (s.ware == 0 || !lager) continue;
    if (gm_ObjektInst* o = gm_FindInListe(gm_Children(lager), s.ware)) {
      s.kapazitaet = eval_GetLagerKapazitaet(lager);
      s.reserve = reserve_amount(s.kapazitaet, lc_KeepBackSetting(o));
      s.bestand = eval_GetLagerBestand(lager, o);
    }
  }
  return result_of_cells();
}

// Unlike the other two fills this one computes no keep-back: a new cell starts with 0.
int lc_FillTransportSlots(gm_GebaeudeInst*, gm_ObjektInst* lager) {
  wanted_transport(lager);
  const bool trade = is_trade_storage(lager);
  for (gm_ObjektInst* o = lager ? gm_Children(lager) : nullptr; o; o = gm_Next(o)) {
    if (lc_WarenSlot* s = find_slot(lc_MainSlots, LC_MAIN_SLOTS, o->prototype)) {
      // A good the town does not trade keeps stock 0 here as well, frame after frame.
      if (!trade || traded_here(o->prototype)) s->bestand = eval_GetLagerBestand(lager, o);
      continue;
    }
    if (trade) {
      const gm_MarktWare* w = gm_GetMarktWare(sv_CurrentStadt, o->prototype);
      // A good with its trade flag at 0 gets no new cell. One without a market record does get a
      // cell, but the last loop skips it, so its stock and capacity stay 0.
      if (w && w->vorraetig == 0) continue;
    }
    if (lc_WarenSlot* s = find_slot(lc_MainSlots, LC_MAIN_SLOTS, 0)) {
      s->ware = o->prototype;
      s->reserve = s->bestand = s->kapazitaet = 0;
    }
  }
  for (lc_WarenSlot& s : lc_MainSlots) {
    if (s.ware == 0) continue;
    gm_ObjektInst* o = lager ? gm_FindInListe(gm_Children(lager), s.ware) : nullptr;
    // A good that left the store frees its cell, which another good can take from the next call
    // on.
    if (!o) {
      s.ware = 0;
      continue;
    }
    if (trade && !traded_here(s.ware)) continue;
    s.bestand = eval_GetLagerBestand(lager, o);
    s.kapazitaet = eval_GetLagerKapazitaet(lager);
  }
  return result_of_cells();
}

void lc_LayoutRegale(lc_HandelRegal* regale, int n, int32_t win_width, const int32_t* widths, int32_t y0,
                     int32_t step) {
  for (int i = 0; i < n; ++i) {
    if (regale[i].shown < 2) continue;
    // Hidden shelves are skipped but still use up their step, since y goes by the index. With
    // window width 300, shelf width 260, y0 0 and step 90, shelf 1 stands at 20, 90.
    regale[i].x = (win_width - widths[i]) / 2;
    regale[i].y = y0 + i * step;
  }
}

// Fills the shelves in turn. With places 3, 2, 0, 0 cells 0 to 2 stand on shelf 0, cells 3 and 4
// on shelf 1, and cell 5 gets no place.
void lc_PlaceSlots(lc_WarenSlot* slots, int n, const lc_HandelRegal* regale, int nr) {
  int shelf = 0, place = 0;
  for (int i = 0; i < n; ++i) {
    while (shelf < nr && place >= std::max(regale[shelf].shown, 0)) {
      ++shelf;
      place = 0;
    }
    if (shelf >= nr) return; // the cells without a place keep their positions
    slots[i].x = regale[shelf].x + place * LC_PLACE_STEP;
    slots[i].y = regale[shelf].y;
    ++place;
  }
}

// The trading post is tested before the building class because its price is that of its own town,
// without a factor. With a market price of 100 a market asks about 110 and any other building 100
// times its faktor.
float lc_GebPreis(const gm_GebaeudeInst* geb, int ware) {
  if (!geb) return market_price(ware, sv_CurrentStadt);
  if (geb->prototype == kGebKontor) return market_price(ware, kontor_town(geb));
  if (gm_GebKlasse(geb) == kGebKlasseMarkt) return market_price(ware, sv_CurrentStadt) * kMarktAufschlag;
  return market_price(ware, sv_CurrentStadt) * geb->faktor;
}

// At a trading post both prices are the same plain market price; elsewhere this one is about 90
// for a market price of 100.
float lc_NiedrigPreis(const gm_GebaeudeInst* geb, int ware) {
  if (geb && geb->prototype == kGebKontor) return market_price(ware, kontor_town(geb));
  return market_price(ware, sv_CurrentStadt) * kNiedrig;
}

int32_t lc_SlotMaximum(const lc_WarenSlot& slot, bool rights) {
  // Without the right the keep-back is out of reach: stock 20 with 7 kept back leaves 13, and
  // stock 5 leaves 0 instead of a negative maximum.
  return std::max(0, rights ? slot.bestand : slot.bestand - slot.reserve);
}

float lc_Fortschritt(float done, float total) {
  if (!(total > 0.0f)) return 0.0f;
  const float p = 1.0f - done / total;
  if (!(p > 0.0f)) return 0.0f;
  return std::min(p, 1.0f);
}

// Objects are created when their handle is negative and only updated after that, so calling this
// every frame adds nothing twice.
void lc_DrawWarenSlot(int32_t form, int32_t n, lc_WarenSlot* s, int32_t input_mode, int32_t price_mode,
                      gm_GebaeudeInst* geb) {
  const int32_t window = window_of(form, n);
  // A freed cell has to give up its objects before another good takes it, or the old good's icon
  // would stay in place.
  if (s->ware == 0) {
    for (int32_t* h : {&s->icon, &s->marker, &s->price_geb, &s->price_low, &s->gauge}) {
      if (*h >= 0) d2_DeleteObj(*h);
      *h = -1;
    }
    if (s->window >= 0) d2_CloseWin(s->window);
    s->window = -1;
    return;
  }
  const bool rights = has_rights(geb);
  if (s->gauge < 0)
    s->gauge = d2_AddSlider(s->x + 6, s->y, kGaugeLength, 0, 100, d2_GfxSliderInput, kGaugeFlags, window);
  if (s->icon < 0) {
    // The mode counts only when the icon is created; an existing icon keeps its kind until the
    // cell is emptied or reset.
    if (input_mode == LC_INPUT_AMOUNTS) {
      s->icon = d2_AddInputIconGfx(s->x + 15, s->y + 6, LC_GFX_WARE + s->ware, kInputFlags, window);
      if (s->icon >= 0 && d2_GfxFont >= 0) d2_SetObjFont(s->icon, d2_GfxFont + ('C' - 'A'));
    } else {
      s->icon = d2_AddObj(s->x + 15, s->y + 6, LC_GFX_WARE + s->ware, window);
    }
  }
  if (s->marker < 0 && (price_mode & (LC_PREIS_NIEDRIG | LC_PREIS_GEB)))
    s->marker = d2_AddObj(s->x + 15, s->y + 58, (price_mode & LC_PREIS_NIEDRIG) ? LC_GFX_PREIS_BEIDE : LC_GFX_PREIS_GEB,
                          window);
  if (price_mode & LC_PREIS_GEB) set_price_text(&s->price_geb, lc_GebPreis(geb, s->ware), window, s->x + 18, s->y + 63);
  if (price_mode & LC_PREIS_NIEDRIG)
    set_price_text(&s->price_low, lc_NiedrigPreis(geb, s->ware), window, s->x + 18, s->y + 73);
  if (d2_Obj* icon = d2_GetObj(s->icon)) icon->fill = progress_of(geb, s->ware);

  int32_t level = s->bestand;
  if (input_mode == LC_INPUT_AMOUNTS && s->icon >= 0) {
    const int32_t maximum = lc_SlotMaximum(*s, rights);
    const int32_t entered = int32_t(d2_GetObjValue(s->icon));
    // The limits are set anew each frame because stock and rights can change under an entered
    // amount. The value is then read back, so the gauge sinks by what the field really holds:
    // stock 20 with 5 entered shows 15.
    d2_SetObjValue(s->icon, 0, maximum, std::min(s->bestand, entered));
    level = s->bestand - std::max(0, int32_t(d2_GetObjValue(s->icon)));
  }
  d2_EnableObj(s->icon, s->bestand != 0 ? 1 : 0);
  if (s->gauge >= 0) d2_SetObjValue(s->gauge, 0, s->kapazitaet, level, s->reserve);

  if (d2_Obj* icon = d2_GetObj(s->icon)) {
    char name[128] = {};
    io_TextBuffer(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * s->ware, {});
    std::snprintf(icon->hover_text, sizeof icon->hover_text, "%s~ %li %s", name, long(s->bestand), kEinheit);
  }
  // Objects are moved each frame, since both the window and the cell's shelf place may have
  // changed since they were created.
  const d2_Win* w = d2_GetWin(window);
  const int32_t ox = w ? w->x : 0, oy = w ? w->y : 0;
  if (s->icon >= 0) d2_MoveObj(ox + s->x + 15, oy + s->y + 6, s->icon);
  if (s->marker >= 0) d2_MoveObj(ox + s->x + 15, oy + s->y + 58, s->marker);
  if (s->price_geb >= 0) d2_MoveObj(ox + s->x + 18, oy + s->y + 63, s->price_geb);
  if (s->price_low >= 0) d2_MoveObj(ox + s->x + 18, oy + s->y + 73, s->price_low);
  if (s->gauge >= 0) d2_MoveObj(ox + s->x + 6, oy + s->y, s->gauge);
  // A window attached to the cell is moved through its placeholder and sits at the icon's
  // position.
  if (const d2_Win* attached = d2_GetWin(s->window)) d2_MoveObj(ox + s->x + 15, oy + s->y + 6, attached->placeholder);
}

void lc_DrawHandelSlots(int32_t form, int32_t n, int32_t input_mode, gm_GebaeudeInst* geb) {
  // The main shelves must be drawn first: their graphic's height also sets the step between the
  // side shelves.
  draw_main(form, n, input_mode, LC_PREIS_GEB, geb, LC_GAP_HANDEL);
  const int32_t window = window_of(form, n);
  const d2_Win* w = d2_GetWin(window);
  if (!w) return;
  int32_t widths[LC_SIDE_REGALE] = {};
  prepare_regale(lc_SideRegale, LC_SIDE_REGALE, window, widths);
  lc_LayoutRegale(lc_SideRegale, LC_SIDE_REGALE, w->width, widths, LC_SIDE_Y,
                  shelf_height(lc_MainRegale, LC_MAIN_REGALE) + LC_GAP_HANDEL);
  show_regale(lc_SideRegale, LC_SIDE_REGALE, w);
  lc_PlaceSlots(lc_SideSlots, LC_SIDE_SLOTS, lc_SideRegale, LC_SIDE_REGALE);
  for (lc_WarenSlot& s : lc_SideSlots) lc_DrawWarenSlot(form, n, &s, input_mode, LC_PREIS_GEB, geb);
  // Published once both groups are drawn, so the list holds the limited amounts of all cells.
  if (input_mode == LC_INPUT_AMOUNTS) publish_mouse_items();
}

void lc_DrawMarktSlots(int32_t form, int32_t n, int32_t input_mode, gm_GebaeudeInst* geb) {
  draw_main(form, n, input_mode, LC_PREIS_NIEDRIG | LC_PREIS_GEB, geb, LC_GAP_MARKT);
  if (input_mode == LC_INPUT_AMOUNTS) publish_mouse_items();
}

void lc_DrawTransportSlots(int32_t form, int32_t n, int32_t input_mode, gm_GebaeudeInst* geb, gm_ObjektInst* lager) {
  // The two trade stores show one price each, the low one in A and the building's in B; other
  // stores, or none, show both.
  const int price_mode = lager && lager->prototype == EVAL_LAGER_FREMD_A   ? LC_PREIS_NIEDRIG
                         : lager && lager->prototype == EVAL_LAGER_FREMD_B ? LC_PREIS_GEB
                                                                           : LC_PREIS_NIEDRIG | LC_PREIS_GEB;
  draw_main(form, n, input_mode, price_mode, geb, LC_GAP_TRANSPORT);
  if (input_mode == LC_INPUT_AMOUNTS) publish_mouse_items();
}
