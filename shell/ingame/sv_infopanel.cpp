/*
 * Picks, builds and refreshes the info panel from what the player has selected. Each frame
 * sv_UpdateInfoPanel takes a snapshot of the selection, runs clicks against the panel still open,
 * and then either refreshes that panel or closes it and builds another. The shared record
 * sv_InfoPanel carries the form, the object handles and the ids of the selection from frame to
 * frame, with -1 for none. A builder opens its form and adds the objects, and the update functions
 * then fill in what can change, so they rely on the handles being set first.
 */
#include "shell/ingame/sv_infopanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_bauen.h"
#include "actions/he.h"
#include "display/io_names.h"
#include "display/io_text.h"
#include "gamestate/eval_geb.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc_location.h"
#include "panels/ob_amt.h"
#include "panels/ob_filter.h"
#include "panels/ob_gebaeude.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_playerbar.h"
#include "shell/ingame/sv_tooltip.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

sv_InfoPanelRec sv_InfoPanel;

namespace {

constexpr int32_t kMainArea = 253;
// The tech tree of the room shown when it is one of the building's, else of its main area.
void open_tech_tree(gm_GebaeudeInst* geb) {
  const gm_ObjektInst* room = lc_CurRaum;
  const int32_t page = room && eval_GetObjektGebaeude(room) == geb ? room->prototype : kMainArea;
  gm_Hook.lc_OpenTechTree(geb, page);
}
void open_options(gm_GebaeudeInst* geb) { ob_OpenGebaeudeOptionen(geb); }
int32_t answer_none(gm_Character*) { return 0; }
int32_t pick_none(gm_Character*, gm_GebaeudeInst*) { return 0; }
// The person chooser over everybody; its callback keeps it open until the right click.
void choose(int32_t, int32_t (*)(gm_Character*)) {
  ob_TargetFilter everybody{};
  // The braces leave zeros, which would read as slot 0, so each entry is set to GM_SLOT_NONE to
  // exclude nobody.
  for (uint16_t& slot : everybody.excluded) slot = GM_SLOT_NONE;
  ob_ChoosePerson(&everybody, 0, 0, pick_none);
}

// Bit of the gm_GetGebRechte result that counts as managing a building, next to being its
// betreiber or besitzer.
constexpr uint16_t kRechtVerwalten = 0x10;
constexpr uint8_t kKlasseKarren = 29;
constexpr uint8_t kKlasseExtra = 30;
constexpr int kProtStadt = 71, kProtKarren = 29;
constexpr uint16_t kGebKeineOptionen = 0x01;
// Object prototypes 146 to 151, both ends included, get no object panel; build() then falls
// through to the building or standard panel.
constexpr int32_t kFirstIgnored = 146, kLastIgnored = 151;
// Prototype of the child object of a cart whose own children are counted as cargo.
constexpr int32_t kLagerKarren = 477;
constexpr int32_t kTutorialTransport = 1024, kTutorialChooser = 128;
constexpr int32_t kEventTransport = 18, kEventChooser = 15;
constexpr int32_t kButtonWidth = 180, kButtonObjWidth = 96;
constexpr int32_t kGoodsScale = -2;

enum : int32_t { kWinMain = 0, kWinTitle = 1, kWinCargo = 2 };

// Window n of the open form, or -1 while no form is open, so callers can pass the result on or
// test it.
int32_t win(int32_t n) { return sv_InfoPanel.form >= 0 ? d2_GetFormWin(sv_InfoPanel.form, n) : -1; }
int32_t win_width(int32_t n) {
  const d2_Win* w = d2_GetWin(win(n));
  // A missing window counts as 100 wide, so the centring sums still get a usable number.
  return w ? w->width : 100;
}

uint16_t local_slot() { return gm_CurrentPlayer ? gm_CurrentPlayer->slot : GM_SLOT_NONE; }

// A person's name in the naming module's case and form; empty for nobody.
void full_name(char* out, size_t size, const gm_Character* p, int32_t case_digit = 4, int32_t form = 1) {
  // Emptied first, so a null person yields an empty string. When io_GetCharName returns 0 the name
  // is put together from vorname and nachname, at most 16 characters each.
  out[0] = 0;
  if (p && !io_GetCharName(p->slot, case_digit, form, out, int32_t(size)))
    std::snprintf(out, size, "%.16s %.16s", p->vorname, p->nachname);
}

void text_of(char* out, int32_t size, int32_t id) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id));
}

// Takes the handle by reference and sets it to -1, so deleting the same handle twice does nothing
// the second time.
void del(int32_t& h) {
  if (h >= 0) d2_DeleteObj(h);
  h = -1;
}

// Only resets the record and deletes no object. Blanking the title matters too: the next call of
// title() then sees a difference and prints into the new form.
void forget_handles() {
  sv_InfoPanelRec& p = sv_InfoPanel;
  p.picture = p.slider = p.options = p.transport = p.second = p.extra = -1;
  for (int32_t& h : p.icons) h = -1;
  for (int32_t& h : p.amounts) h = -1;
  for (auto& row : p.talents)
    for (int32_t& h : row) h = -1;
  p.talent_count[0] = p.talent_count[1] = 0;
  p.progress = 0.0f;
  p.title[0] = 0;
}

bool open_form(const char* name) {
  // One panel at a time: a builder called while a form is open gets false and returns 0, so the
  // old panel has to be closed first.
  if (sv_InfoPanel.form >= 0) return false;
  const int32_t f = d2_LoadForm(d2_ScreenWidth - SV_INFO_RIGHT, SV_INFO_Y, name);
  // A result of 0 counts as a failed load as well, and the record then keeps form at -1.
  if (f <= 0) return false;
  sv_InfoPanel.form = f;
  forget_handles();
  // A panel built while the player bar hides the area starts hidden; sv_HideInfoPanel shows it
  // later.
  if (sv_InfoPanel.hidden) d2_ShowForm(f, 0);
  return true;
}

// The title window's text, printed again only when it changed.
void title(const char* signature, io_TextRef text, std::initializer_list<io_Arg> args) {
  // The signature may hold more than the printed text, as the cart's does with its cargo, so a
  // change there also prints the title again.
  if (std::strncmp(signature, sv_InfoPanel.title, sizeof sv_InfoPanel.title) == 0) return;
  std::snprintf(sv_InfoPanel.title, sizeof sv_InfoPanel.title, "%s", signature);
  const int32_t w = win(kWinTitle);
  if (w < 0) return;
  d2_ClearWin(w, 0);
  // io_Text prints into the current window, so the title window is made current for the call and
  // the previous one is put back.
  const int32_t current = d2_CurrentWin;
  d2_CurrentWin = w;
  io_Text(text, args);
  d2_CurrentWin = current;
}

int32_t slider(int32_t x, int32_t y, int32_t length, int32_t minimum, int32_t maximum, int32_t value) {
  const int32_t h = d2_AddSlider(x, y, length, value, maximum, SV_GFX_INFO_SLIDER, SV_INFO_SLIDER_FLAGS, win(kWinMain));
  // d2_AddSlider takes no minimum, so the full range is set here; the favour slider needs it for
  // -127 to 127.
  if (h >= 0) d2_SetObjValue(h, minimum, maximum, value, 0);
  return h;
}

int32_t button(int32_t y, int32_t text) {
  // sv_AddCenteredButton adds to the current window, so the main window is made current around the
  // call.
  const int32_t current = d2_CurrentWin;
  d2_CurrentWin = win(kWinMain);
  const int32_t h = sv_AddCenteredButton(0, y, text);
  d2_CurrentWin = current;
  return h;
}

bool manages(const gm_GebaeudeInst* geb) {
  const uint16_t me = local_slot();
  // Without a local player the slot is GM_SLOT_NONE; leaving here keeps that value from being
  // compared with the building's own slots.
  if (!geb || me == GM_SLOT_NONE) return false;
  return geb->betreiber == me || geb->besitzer == me || (gm_GetGebRechte(me, geb, nullptr, nullptr) & kRechtVerwalten);
}

// The one action of the type that works on the building: its id in the type data's first
// word, the construction's at its own offset (the payer stands first there).
const HE* building_action(const gm_GebaeudeInst* geb, uint8_t type) {
  const int32_t at = type == HE_GEBAEUDE_BAUEN ? he_bau::BUILDING : 0;
  // The first match in table order wins, and entries with a negative phase are skipped. The result
  // points into he_Table itself.
  for (int32_t i = 0; i <= Handlungen_LAST && i < HE_MAX; ++i) {
    const HE& a = he_Table[i];
    if (a.type == type && a.phase >= 0 && he_GetData32(&a, at) == geb->id) return &a;
  }
  return nullptr;
}

// (now - from) / (to - from) in game minutes, 0 when the span is empty.
float fraction(const gm_Date& from, const gm_Date& to) {
  const int32_t span = gm_DiffMinutes(&from, &to);
  // An empty or reversed span gives 0 and avoids the division by zero. The result is not limited
  // here: 30 minutes into a span of 120 gives 0.25, 150 minutes gives 1.25, and the callers clamp
  // it.
  if (span <= 0) return 0.0f;
  return float(gm_DiffMinutes(&from, &gm_CurrentDate)) / float(span);
}

// The date comes in by value, so adding hours leaves the caller's date, often one inside an
// action, unchanged.
gm_Date plus_hours(gm_Date d, int32_t hours) {
  gm_AddTime(&d, hours, 0, 0);
  return d;
}

gm_Character* person_by_id(int32_t id) { return id >= 0 ? gm_FindCharacter(id) : nullptr; }

void clear_icons() {
  for (int32_t& h : sv_InfoPanel.icons) del(h);
  for (int32_t& h : sv_InfoPanel.amounts) del(h);
  for (int k = 0; k < 2; ++k) {
    // The limit of 12 is the length of a talent row, so a larger stored count could not run past
    // the array.
    for (int32_t i = 0; i < sv_InfoPanel.talent_count[k] && i < 12; ++i) del(sv_InfoPanel.talents[k][i]);
    sv_InfoPanel.talent_count[k] = 0;
  }
}

void update_gebaeude(gm_GebaeudeInst* geb) {
  if (!geb) return;
  char holder[96], kind[128], sig[512];
  const gm_Character* h = gm_CharacterAt(geb->betreiber);
  full_name(holder, sizeof holder, h, 1, 2);
  text_of(kind, sizeof kind, IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * int32_t(geb->prototype));
  char own[GM_NAME_LEN + 1] = {};
  // The buffer is one byte longer than the name and starts zeroed, so the copy is terminated even
  // when the name fills its whole field.
  std::memcpy(own, geb->name, GM_NAME_LEN);
  // For this prototype the name of the first town takes the place of the building's own name.
  if (geb->prototype == kProtStadt) {
    const gm_Stadt* town = &gm_Staedte[0];
    std::snprintf(own, sizeof own, "%.*s", int(sizeof own - 1), town->name);
  }
  // A building named as its kind (the council hall) shows that name once.
  if (std::strcmp(own, kind) == 0) own[0] = 0;
  // The leading letter differs per panel (G, P, K, O, N), so signatures of two kinds of panel
  // cannot be equal.
  std::snprintf(sig, sizeof sig, "G%s|%s|%s", holder, kind, own);
  if (own[0])
    title(sig, "$Z%s$A%s$A>%s<", {io_Str(holder), io_Str(kind), io_Str(own)});
  else
    title(sig, "$Z%s$A%s", {io_Str(holder), io_Str(kind)});
  // Not every building gets a slider; the builder leaves the handle at -1 for two prototypes.
  if (sv_InfoPanel.slider >= 0) d2_SetObjValue(sv_InfoPanel.slider, 0, 100, int32_t(geb->zustand), 0);
  const float f = sv_GebaeudeProgress(geb);
  sv_InfoPanel.progress = f;
  // The picture's fill shows the progress; it goes back to 0 once no matching action is found.
  if (d2_Obj* o = d2_GetObj(sv_InfoPanel.picture)) o->fill = f;
}

void update_person(gm_Character* p) {
  if (!p) return;
  char name[96], sig[512];
  full_name(name, sizeof name, p);
  // Rounded down, so a health of 0.996 shows as 99%.
  const int32_t health = int32_t(std::floor(sv_Health(p) * 100.0f));
  std::snprintf(sig, sizeof sig, "P%s|%i", name, int(health));
  const gm_GebaeudeInst* work = gm_GetArbeitsplatz(p);
  // Managing the person's workplace decides three things: the title's format, whether action icons
  // appear and whether progress is shown. For others the progress stays 0.
  const bool ours = manages(work);
  title(sig, ours ? "$C%s %i%%" : "%s %i%%", {io_Str(name), io_Int(health)});
  if (sv_InfoPanel.slider >= 0 && gm_CurrentPlayer)
    d2_SetObjValue(sv_InfoPanel.slider, -127, 127, int32_t(gm_GunstMatrix[p->slot][gm_CurrentPlayer->slot]), 0);
  // The icons are not covered by the title's signature, so they are deleted and added again on
  // each refresh. Without the delete they would pile up.
  for (int32_t& h : sv_InfoPanel.icons) del(h);
  float f = 0.0f;
  if (ours) {
    int32_t icons[3] = {};
    const int n = sv_GetActionIcons(p, icons);
    const int32_t x = win_width(kWinMain) / 2 + 26;
    for (int i = 0; i < n && i < SV_INFO_ICONS; ++i) {
      // Pictures in the goods range are added scaled, others at their own size. The icons stand 26
      // apart, at y 56, 82 and 108.
      const bool goods = icons[i] >= SV_GFX_WARE && icons[i] <= SV_GFX_WARE_LAST;
      sv_InfoPanel.icons[i] = goods ? d2_AddObjScaled(x, 56 + 26 * i, icons[i], win(kWinMain), kGoodsScale)
                                    : d2_AddObj(x, 56 + 26 * i, icons[i], win(kWinMain));
    }
    f = sv_ActionProgress(he_FromRef(p->handlung));
  }
  sv_InfoPanel.progress = f;
  if (d2_Obj* o = d2_GetObj(sv_InfoPanel.picture)) o->fill = f;
}

void update_cart(gm_ObjektInst* cart) {
  if (!cart) return;
  char op[96], name[128], sig[512];
  full_name(op, sizeof op, person_by_id(cart->holder_id), 1, 2);
  text_of(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * int32_t(cart->prototype));
  // The destination's kind below the cargo.
  char dest[128] = {};
  // The destination's id is the first 32-bit value of the cart's class data; when no building is
  // found for it, dest stays empty and no line is printed.
  if (const gm_GebaeudeInst* to = gm_FindGebaeude(gm_GetInt32(cart->class_data, 0)))
    text_of(dest, sizeof dest, IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * int32_t(to->prototype));
  // The cargo: the goods of the cart's store, at most four.
  int32_t goods[SV_INFO_CARGO] = {}, amounts[SV_INFO_CARGO] = {};
  int32_t n = 0;
  // One budget is shared by the outer and the inner loop, so the walk ends even if a child list
  // were linked in a circle.
  int budget = GM_MAX_OBJEKTE;
  for (const gm_ObjektInst* s = gm_Children(cart); s && budget-- > 0; s = gm_Next(s)) {
    if (s->prototype != kLagerKarren) continue;
    for (const gm_ObjektInst* g = gm_Children(s); g && n < SV_INFO_CARGO && budget-- > 0; g = gm_Next(g))
      if (g->prototype > 0 && g->amount > 0) goods[n] = g->prototype, amounts[n++] = g->amount;
  }
  std::snprintf(sig, sizeof sig, "K%s|%s|%s", op, name, dest);
  // Goods and amounts join the signature, so a changed load counts as a change: 5 of prototype 12
  // adds "|12:5".
  for (int32_t i = 0; i < n; ++i) {
    const size_t len = std::strlen(sig);
    std::snprintf(sig + len, sizeof sig - len, "|%i:%i", int(goods[i]), int(amounts[i]));
  }
  // Must be worked out before title(), which stores the new signature; afterwards the comparison
  // would find no difference and the cargo window would not be redrawn.
  const bool changed = std::strncmp(sig, sv_InfoPanel.title, sizeof sv_InfoPanel.title) != 0;
  title(sig, "$Z%s$A%s", {io_Str(op), io_Str(name)});
  if (sv_InfoPanel.slider >= 0) d2_SetObjValue(sv_InfoPanel.slider, 0, 100, int32_t(cart->condition), 0);
  const int32_t w = win(kWinCargo);
  if (!changed || w < 0) return;
  d2_ClearWin(w, 0);
  // The window has just been cleared, so the old handles are dropped here rather than deleted one
  // by one.
  for (int32_t& h : sv_InfoPanel.icons) h = -1;
  for (int32_t& h : sv_InfoPanel.amounts) h = -1;
  char num[16];
  for (int32_t i = 0; i < n; ++i) {
    // One column per kind of goods, 32 apart: x is 3, 35, 67 and 99, with the amount at y 26 above
    // the picture at y 40.
    sv_InfoPanel.icons[i] = d2_AddObjScaled(3 + 32 * i, 40, SV_GFX_INFO_WARE + goods[i], w, kGoodsScale);
    std::snprintf(num, sizeof num, "%i", int(amounts[i]));
    sv_InfoPanel.amounts[i] = d2_AddText(3 + 32 * i, 26, num, w);
  }
  if (dest[0]) {
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = w;
    io_Text("$Y$Z%s", {io_Str(dest)});
    d2_CurrentWin = current;
  }
}

// The selection of one frame as pointers. It is not kept beyond the frame; remember() stores only
// the ids.
struct Selection {
  gm_GebaeudeInst* geb;
  gm_GebaeudeInst* priv;
  gm_GebaeudeInst* pub;
  gm_ObjektInst* room;
  gm_ObjektInst* objekt;
  gm_ObjektInst* cart;
  gm_Character* person;
  int32_t count;
};

Selection current() {
  Selection s{};
  s.geb = sv_SelectedGebaeude;
  s.priv = lc_CurGebaeude;
  s.pub = lc_CurOeffentlich;
  s.room = lc_CurRaum;
  s.objekt = sv_PickState.selected_objekt;
  // A cart is set in both objekt and cart, which is why build() tests for an object that is not a
  // cart.
  if (s.objekt && gm_ObjKlasse(s.objekt->prototype) == kKlasseKarren) s.cart = s.objekt;
  s.person = sv_PickState.selected_person;
  s.count = sv_PickState.selected_count;
  return s;
}

// Null becomes -1, the same value the record uses for none, so same() needs no special case for an
// empty selection.
int32_t id_of(const gm_GebaeudeInst* g) { return g ? g->id : -1; }
int32_t id_of(const gm_ObjektInst* o) { return o ? o->id : -1; }
int32_t id_of(const gm_Character* p) { return p ? p->id : -1; }

// Place and room are compared even when the same panel would be chosen, because its title and
// buttons can depend on where the player is.
bool same(const Selection& s) {
  const sv_InfoPanelRec& p = sv_InfoPanel;
  return p.geb == id_of(s.geb) && p.priv == id_of(s.priv) && p.pub == id_of(s.pub) && p.room == id_of(s.room) &&
         p.cart == id_of(s.cart) && p.objekt == id_of(s.objekt) && p.person == id_of(s.person) && p.count == s.count;
}

void remember(const Selection& s) {
  sv_InfoPanelRec& p = sv_InfoPanel;
  p.geb = id_of(s.geb), p.priv = id_of(s.priv), p.pub = id_of(s.pub), p.room = id_of(s.room);
  p.cart = id_of(s.cart), p.objekt = id_of(s.objekt), p.person = id_of(s.person), p.count = s.count;
  // The pending request is used up here, before the build, so one request causes one rebuild.
  p.rebuild = 0;
}

// A building selected in the town view comes before the private one the player is in, and that
// before the public one.
gm_GebaeudeInst* shown_building(const Selection& s) { return s.geb ? s.geb : s.priv ? s.priv : s.pub; }

// The order is the priority: a cart with no persons selected, one person, several persons, another
// object, a building, and last the standard panel. A builder that returns 0 passes the choice on
// to the next.
void build(const Selection& s) {
  if (s.cart && s.count == 0 && sv_InfoPanelTransporter(s.cart)) return;
  if (s.person && s.count < 2 && sv_InfoPanelPersonen(s.person, 1)) return;
  if (s.count >= 2 && sv_InfoPanelPersonen(nullptr, s.count)) return;
  if (s.objekt && !s.cart && sv_InfoPanelObjekt(s.objekt)) return;
  if (gm_GebaeudeInst* g = shown_building(s); g && sv_InfoPanelGebaeude(g)) return;
  sv_InfoPanelStandard();
}

// The handle test comes first, since a button the open panel lacks has the handle -1.
bool clicked(int32_t h) { return h >= 0 && d2_ClickObj && d2_ClickObj->index == h && d2_ClickId != -1; }

void clicks(const Selection& s) {
  const sv_InfoPanelRec& p = sv_InfoPanel;
  if (clicked(p.options)) {
    if (s.priv && (gm_GetGebRechte(local_slot(), s.priv, nullptr, nullptr) & kRechtVerwalten))
      sv_InfoPanelCall.open_tech_tree(s.priv);
    // The click on the panel may have cleared the town view's selection this very frame: the
    // building the panel shows is the one meant; inside another's private building with
    // nothing selected, that building's own panel.
    else if (gm_GebaeudeInst* g = s.pub ? s.pub : s.geb ? s.geb : p.geb >= 0 ? gm_FindGebaeude(p.geb) : s.priv)
      sv_InfoPanelCall.open_options(g);
  } else if (clicked(p.transport) && s.geb) {
    // The tutorial hook can refuse the window. When it is allowed, the event is reported with 0
    // before the panel opens and with 1 afterwards.
    if (gm_Hook.FTIsWindowAllowed(kTutorialTransport)) {
      gm_Hook.FTReportEvent(kEventTransport, s.geb, 0, 0);
      gm_Hook.ob_OpenTransportLager(s.geb);
      gm_Hook.FTReportEvent(kEventTransport, s.geb, 1, 0);
      sv_ResetView();
    }
  } else if (clicked(p.second)) {
    if (gm_Hook.FTIsWindowAllowed(kTutorialChooser)) {
      gm_Hook.FTReportEvent(kEventChooser, nullptr, 0, 0);
      sv_InfoPanelCall.choose_person(kTutorialChooser, answer_none);
      gm_Hook.FTReportEvent(kEventChooser, nullptr, 1, 0);
    }
  }
}

} // namespace

// clicks() opens its panels through this table, so an entry can be replaced; sv_ResetInfoPanel
// puts these three back.
sv_InfoPanelCalls sv_InfoPanelCall = {open_tech_tree, open_options, choose};

float sv_Health(const gm_Character* p) {
  // A full vitality of zero or less gives 0 and keeps the division below from running on it.
  if (!p || p->vitalitaet[2] <= 0.0f) return 0.0f;
  return std::clamp(p->vitalitaet[3] / p->vitalitaet[2], 0.0f, 1.0f);
}

float sv_GebaeudeProgress(const gm_GebaeudeInst* geb) {
  if (!geb) return 0.0f;
  const HE* a = nullptr;
  gm_Date from{};
  // The first status bit that matches decides alone. With 0x04 and 0x01 both set only an action of
  // type 28 is looked for, and if there is none the result is 0.
  if (geb->status & 0x04) {
    if ((a = building_action(geb, 28))) from = he_GetDataDate(a, 12);
  } else if (geb->status & 0x01) {
    if ((a = building_action(geb, HE_GEBAEUDE_BAUEN))) {
      // Up to phase 3 a construction shows a fixed 0.05; after that it shows stages done over all
      // stages, so 3 of 12 gives 0.25.
      float f = 0.05f;
      if (a->phase > 3) {
        const int32_t total = he_GetData32(a, he_bau::STAGES);
        f = total > 0 ? float(he_GetData32(a, he_bau::STAGE)) / float(total) : 0.0f;
      }
      // The lower limit of 0.01 keeps a construction that has only begun apart from 0, which means
      // no work in progress.
      return std::clamp(f, 0.01f, 1.0f);
    }
  } else if (geb->status & 0x40) {
    if ((a = building_action(geb, 30))) from = a->start_date;
  } else if (geb->status & 0x80) {
    if ((a = building_action(geb, 31))) from = a->start_date;
  }
  if (!a) return 0.0f;
  // The other works run from the date picked above to the action's next_run; once that time has
  // passed the clamp holds the value at 1.
  return std::clamp(fraction(from, a->next_run), 0.0f, 1.0f);
}

float sv_ActionProgress(const HE* a) {
  if (!a) return 0.0f;
  const gm_Date& start = a->start_date;
  float f = 0.0f;
  // Each type has its own span: a date stored in the action's data, its next_run, or a fixed
  // number of hours. Type 98 takes 96 hours from the start, so after 24 hours it gives 0.25. For
  // several types the early phases give 0.01, so the action already shows as begun.
  switch (a->type) {
  case 22: f = fraction(start, he_GetDataDate(a, 12)); break;
  case 64: f = a->phase < 2 ? 0.01f : fraction(start, a->next_run); break;
  case 97: {
    const gm_Date from = he_GetDataDate(a, 24);
    f = fraction(from, plus_hours(from, 8));
    break;
  }
  case 67: f = fraction(start, plus_hours(start, 24)); break;
  case 72: f = a->phase <= 0 ? 0.01f : fraction(start, he_GetDataDate(a, 32)); break;
  case 98: f = a->phase < 4 ? 0.01f : fraction(start, plus_hours(start, 96)); break;
  case 101: f = a->phase < 2 ? 0.01f : fraction(start, plus_hours(start, 24)); break;
  case 108: f = fraction(start, he_GetDataDate(a, 8)); break;
  // Types not listed show no progress.
  default: return 0.0f;
  }
  return std::clamp(f, 0.0f, 1.0f);
}

// The button goes into d2_CurrentWin, so the caller must have made the wanted window current.
int32_t sv_AddCenteredButton(int32_t x, int32_t y, int32_t text) {
  char label[D2_BUTTON_LABEL];
  text_of(label, sizeof label, text);
  const int32_t h = d2_AddTextButton(x + 3, y, SV_GFX_ROW_BUTTON, label, d2_CurrentWin);
  if (h < 0) return -1;
  // The width is set twice on purpose: 180 is in force while centring and font are set, and 96 is
  // the object's final width. In the other order it would stay 180 wide.
  d2_SetObjWidth(h, kButtonWidth);
  d2_SetAutoCentre(h, 1);
  // Font C is the third of the set, d2_GfxFont + 2; without a loaded font set the button keeps its
  // default.
  if (d2_GfxFont >= 0) d2_SetObjFont(h, d2_GfxFont + ('C' - 'A'));
  d2_SetObjWidth(h, kButtonObjWidth);
  return h;
}

int32_t sv_InfoPanelGebaeude(gm_GebaeudeInst* geb) {
  // The null test stands before open_form, so a missing building leaves no empty form behind.
  if (!geb || !open_form(SV_FORM_INFO_GEBAEUDE)) return 0;
  sv_InfoPanel.kind = SV_INFO_GEBAEUDE;
  const int32_t w = win(kWinMain);
  const int prot = geb->prototype;
  // The picture number is the base plus the prototype: 1010 + 71 gives 1081.
  sv_InfoPanel.picture = d2_AddObj(win_width(kWinMain) / 2 - 24, 72, SV_GFX_INFO_GEB + prot, w);
  const gm_Character* holder = gm_CharacterAt(geb->betreiber);
  // The picture links to the person running the building; with nobody there, or the town's own
  // character, it links to the building type instead.
  if (holder && holder != gm_StadtCharacter) sv_SetObjLink(sv_InfoPanel.picture, SV_LINK_PERSON, holder->slot);
  else sv_SetObjLink(sv_InfoPanel.picture, SV_LINK_GEB_PROT, prot);
  if (prot != kProtStadt && prot != kProtKarren) sv_InfoPanel.slider = slider(21, 123, 56, 0, 100, geb->zustand);
  if (!(geb->status & kGebKeineOptionen) && prot != kProtStadt && prot != kProtKarren)
    sv_InfoPanel.options = button(140, manages(geb) ? SV_TXT_INFO_OPTIONS : SV_TXT_INFO_OPTIONS_OTHER);
  const int art = gm_GetGebaeudeArt(prot);
  const uint8_t klasse = gm_GebKlasse(geb);
  const bool transport = art == 1 || art == 2 || art == 4 || art == 7 || art == 8 || klasse == 16;
  // Both buttons stand at y 166, so at most one of them is added.
  if (lc_CurOeffentlich == geb && manages(geb) && klasse == kKlasseExtra) {
    sv_InfoPanel.extra = button(166, SV_TXT_INFO_EXTRA);
  } else if (transport && klasse != 5 && !gm_IsOeffentlich(geb) && manages(geb)) {
    char label[32];
    std::snprintf(label, sizeof label, "Transport");
    const int32_t current = d2_CurrentWin;
    d2_CurrentWin = w;
    sv_InfoPanel.transport = d2_AddTextButton(3, 166, SV_GFX_ROW_BUTTON, label, w);
    d2_SetObjWidth(sv_InfoPanel.transport, kButtonObjWidth);
    d2_CurrentWin = current;
  }
  // Comes last because it writes to the picture and slider added above and prints into the form's
  // title window.
  update_gebaeude(geb);
  return 1;
}

int32_t sv_InfoPanelObjekt(gm_ObjektInst* obj) {
  // Checked before the form is opened, so a refused object leaves the way free for the next
  // builder.
  if (!obj || (obj->prototype >= kFirstIgnored && obj->prototype <= kLastIgnored)) return 0;
  if (!open_form(SV_FORM_INFO_GEBAEUDE)) return 0;
  sv_InfoPanel.kind = SV_INFO_OBJEKT;
  char name[128], where[128] = {}, own[GM_NAME_LEN + 1] = {}, sig[512];
  text_of(name, sizeof name, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * int32_t(obj->prototype));
  // Outside an open building both strings stay empty and the title carries only the object's name.
  if (const gm_GebaeudeInst* g = lc_OpenBuilding()) {
    text_of(where, sizeof where, IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * int32_t(g->prototype));
    std::memcpy(own, g->name, GM_NAME_LEN);
  }
  std::snprintf(sig, sizeof sig, "O%s|%s|%s", where, own, name);
  title(sig, "$Z%s$A%s$A%s", {io_Str(where), io_Str(own), io_Str(name)});
  sv_InfoPanel.picture = d2_AddObj(win_width(kWinMain) / 2 - 25, 72, SV_GFX_INFO_WARE + obj->prototype, win(kWinMain));
  sv_SetObjLink(sv_InfoPanel.picture, SV_LINK_OBJEKT, gm_ObjektSlot(obj));
  const uint8_t klasse = gm_ObjKlasse(obj->prototype);
  gm_GebaeudeInst* g = lc_OpenBuilding();
  // The options button needs an object of class 2 or 6 that fits one of the building type's slots,
  // and a player who holds it or has the managing right.
  if ((klasse == 2 || klasse == 6) && g) {
    const uint16_t r = gm_GetGebRechte(local_slot(), g, obj, nullptr);
    const gm_GebaeudeProt* gp = gm_GebProt(g->prototype);
    bool slot = false;
    // The top bit of a slot entry is masked off before comparing, so 0x8005 matches prototype 5.
    // Without a building type the loop does not run.
    for (int i = 0; gp && i < gp->slot_count && i < GM_PROT_SLOTS; ++i) slot = slot || (gp->slots[i] & 0x7fff) == obj->prototype;
    if (slot && (obj->holder_id == id_of(gm_CurrentPlayer) || (r & kRechtVerwalten)))
      sv_InfoPanel.options = button(140, SV_TXT_INFO_OBJECT);
  }
  sv_InfoPanel.second = button(166, SV_TXT_INFO_SECOND);
  return 1;
}

int32_t sv_InfoPanelTransporter(gm_ObjektInst* cart) {
  if (!cart || !open_form(SV_FORM_INFO_TRANSPORTER)) return 0;
  sv_InfoPanel.kind = SV_INFO_TRANSPORTER;
  sv_InfoPanel.picture = d2_AddObj(win_width(kWinMain) / 2 - 25, 48, SV_GFX_INFO_WARE + cart->prototype, win(kWinMain));
  sv_SetObjLink(sv_InfoPanel.picture, SV_LINK_OBJ_PROT, cart->prototype);
  sv_InfoPanel.slider = slider(24, 102, 56, 0, 100, cart->condition);
  // open_form has just blanked the stored title, so this first call counts as changed and draws
  // the cargo window.
  update_cart(cart);
  return 1;
}

int32_t sv_InfoPanelPersonen(gm_Character* p, int32_t count) {
  if (!open_form(SV_FORM_INFO_PERSONEN)) return 0;
  sv_InfoPanel.kind = SV_INFO_PERSONEN;
  const int32_t w = win(kWinMain), half = win_width(kWinMain) / 2;
  // For a group, or when no single person is given, the panel shows only the number and a general
  // picture; there is no slider to refresh.
  if (!p || count >= 2) {
    char sig[64];
    std::snprintf(sig, sizeof sig, "N%i", int(count));
    title(sig, "%i %s", {io_Int(count), io_Str(SV_INFO_ARBEITER)});
    sv_InfoPanel.picture = d2_AddObj(half - 24, 56, SV_GFX_INFO_NOBODY, w);
    return 1;
  }
  const int32_t favour = gm_CurrentPlayer ? gm_GunstMatrix[p->slot][gm_CurrentPlayer->slot] : 0;
  sv_InfoPanel.slider = slider(24, 108, 48, -127, 127, favour);
  if (p->kind >= 5 && p->kind <= 7 && p->farbe > 0) d2_AddObj(half - 32, 48, p->farbe, w);
  // A negative portrait means the person has none of his own, and the base portrait is used.
  sv_InfoPanel.picture = d2_AddObj(half - 24, 56, p->portrait >= 0 ? p->portrait : GM_PORTRAIT_BASIS, w);
  sv_SetObjLink(sv_InfoPanel.picture, SV_LINK_PERSON, p->slot);
  const uint8_t g = gm_GetBerufGruppe(p->beruf);
  // Only profession groups 10 to 12 get the two talent rows. They are drawn here and not in
  // update_person, so they stay as they are until the next rebuild.
  if (g >= 10 && g <= 12) {
    d2_AddObj(25, 126, SV_GFX_TALENT_A, w);
    sv_InfoPanel.talent_count[0] =
        std::min(12, sv_DrawTalentValues(41, 126, p->talente[2], gm_GetTalentInt(p, 2), SV_GFX_TALENT_BASE, w,
                                         sv_InfoPanel.talents[0], 12));
    d2_AddObj(25, 140, SV_GFX_TALENT_B, w);
    sv_InfoPanel.talent_count[1] =
        std::min(12, sv_DrawTalentValues(41, 140, p->talente[3], gm_GetTalentInt(p, 3), SV_GFX_TALENT_BASE, w,
                                         sv_InfoPanel.talents[1], 12));
  }
  update_person(p);
  return 1;
}

int32_t sv_InfoPanelStandard() {
  if (!open_form(SV_FORM_INFO_STANDARD)) return 0;
  sv_InfoPanel.kind = SV_INFO_STANDARD;
  sv_InfoPanel.options = button(140, SV_TXT_INFO_STANDARD);
  sv_InfoPanel.second = button(166, SV_TXT_INFO_SECOND);
  return 1;
}

// The object and standard panels fall to the default: their contents are set once when they are
// built.
void sv_UpdateInfoPanelContent() {
  const Selection s = current();
  switch (sv_InfoPanel.kind) {
  case SV_INFO_GEBAEUDE: update_gebaeude(shown_building(s)); break;
  case SV_INFO_PERSONEN:
    // A group's title shows only its count, and a new count rebuilds the panel, so there is
    // nothing to refresh for it.
    if (s.person && s.count < 2) update_person(s.person);
    break;
  case SV_INFO_TRANSPORTER: update_cart(s.cart); break;
  default: break;
  }
}

void sv_UpdateInfoPanel() {
  if (sv_BarForm >= 0 || !main_InGame) return;
  const Selection s = current();
  // Clicks have to be handled before the panel can be closed, because closing sets the handles to
  // -1 and the click would then match no button.
  clicks(s);
  if (sv_InfoPanel.form >= 0 && !sv_InfoPanel.rebuild && same(s)) {
    sv_UpdateInfoPanelContent();
    return;
  }
  // The order matters: open_form refuses while a form is open, so the old one is closed before
  // build() runs. If no form can be opened, form stays -1 and the next frame tries again.
  sv_CloseInfoPanel();
  remember(s);
  build(s);
}

void sv_CloseInfoPanel() {
  // The icons sit in the form's windows, so they are deleted while the form is still open. The
  // stored selection and the hidden flag survive the closing.
  clear_icons();
  if (sv_InfoPanel.form >= 0) d2_CloseForm(sv_InfoPanel.form);
  sv_InfoPanel.form = -1;
  sv_InfoPanel.kind = SV_INFO_NONE;
  forget_handles();
}

void sv_HideInfoPanel(int32_t hide) {
  // Kept even when no panel is open, since open_form reads it for a panel built later.
  sv_InfoPanel.hidden = hide ? 1 : 0;
  if (sv_InfoPanel.form >= 0) d2_ShowForm(sv_InfoPanel.form, hide ? 0 : 1);
  if (!hide) sv_RequestInfoPanel();
}

void sv_RequestInfoPanel() { sv_InfoPanel.rebuild = 1; }

void sv_ResetInfoPanel() {
  // Clears the record without closing a form, so an open panel should go through sv_CloseInfoPanel
  // first. Zero would pass for a valid form or id, which is why these fields are set to -1
  // afterwards.
  sv_InfoPanel = sv_InfoPanelRec{};
  sv_InfoPanel.form = -1;
  sv_InfoPanel.geb = sv_InfoPanel.priv = sv_InfoPanel.pub = sv_InfoPanel.room = -1;
  sv_InfoPanel.cart = sv_InfoPanel.objekt = sv_InfoPanel.person = -1;
  forget_handles();
  sv_InfoPanelCall = {open_tech_tree, open_options, choose};
}

namespace {
// Runs the reset at program start; the zeroed record would otherwise look like an open panel with
// form 0.
struct Init {
  Init() { sv_ResetInfoPanel(); }
} g_init;
} // namespace
