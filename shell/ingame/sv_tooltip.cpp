/*
 * Opens a detail box for the 2D object under the pointer, or for a scene contact while the right
 * button is held. Each call of sv_UpdateTooltip settles on one target, from the object's link word
 * or graphic number or from the contact's row, and open_target passes it to the function that
 * builds that kind of box. Those functions load their form through open_tip, which closes the
 * previous box, and then fill its windows. They share the record sv_Tooltip, whose hovered object
 * must be set before a box is opened because it decides the position. sv_TooltipPerson stands
 * apart: it runs frames itself until its sheet is dismissed.
 */
#include "shell/ingame/sv_tooltip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_familie.h"
#include "actions/he.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_location.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "platform/txt.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_pick.h"
#include "shell/master.h"
#include "shell/menus/menu_aids.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

// form is the open box, obj the 2D object it belongs to (-1 for a contact) and shown its target.
// hovered and contact remember what was last handled, so that a resting pointer does not open the
// same box again.
sv_TooltipRec sv_Tooltip = {-1, -1, {}, -1, -1};

// Transcribed from the demo's building table: each producing class with its first building
// and the goods its buildings list; the other classes make nothing.
const sv_KlassenProdukte sv_GebProdukte[SV_GEB_KLASSEN] = {
    {0, 0, {}},
    {1, 1, {}},
    {2, 4, {}},
    {3, 8, {}},
    {4, 26, {}},
    {5, 0, {}},
    {6, 0, {}},
    {7, 20, {474, 359, 360}},
    {8, 23, {472, 371, 372}},
    {9, 0, {}},
    {10, 70, {}},
    {11, 30, {455}},
    {12, 12, {612}},
    {13, 0, {}},
    {14, 33, {471, 365, 366}},
    {15, 36, {}},
    {16, 0, {}},
    {17, 0, {}},
    {18, 50, {469, 347, 348}},
    {19, 0, {}},
    {20, 47, {470, 353, 354}},
    {21, 41, {468, 341, 342, 344, 343, 345, 346}},
    {22, 53, {473, 377, 378}},
};

namespace {

constexpr const char* kRoman[7] = {"", "I", "II", "III", "IV", "V", "VI"};
constexpr int32_t kEdge = 16;
constexpr int32_t kGap = 8;
// Highest building prototype with a tooltip; both the link decoder and sv_TooltipGebaeude refuse
// anything above it.
constexpr int32_t kMaxGebProt = 71;
constexpr int32_t kPersonSlots = 768;
// Object classes that open_target sends to the goods tooltip; objects of other classes get the
// upgrade tooltip.
constexpr uint8_t kWeaponKlassen[] = {23, 32, 37};
constexpr uint8_t kWerbung = 65;
constexpr int32_t kWeaponFirst = 344, kWeaponLast = 348; // the demo's weapons: mace, dagger
constexpr int32_t kInputIconX = 96, kInputIconStep = 22; // the inputs' icons beside their heading
constexpr int32_t kHalfSize = -2;                         // an object's scale: drawn at half size
constexpr int32_t kStatusIconStep = 18;                   // the sheet's status icons, from the right
constexpr int32_t kEventPersonTip = 7;                    // the tutorial's event: a person's tooltip

void text_of(char* out, int32_t size, int32_t id) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id));
}

// io_Text writes into the current window, so that is switched for the call and put back
// afterwards. A negative window is passed over, which lets callers print into a window their form
// lacks.
void print(int32_t window, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  if (window < 0) return;
  const int32_t current = d2_CurrentWin;
  d2_CurrentWin = window;
  io_Text(text, args);
  d2_CurrentWin = current;
}

int32_t tip_win(int32_t n) { return sv_Tooltip.form >= 0 ? d2_GetFormWin(sv_Tooltip.form, n) : -1; }

// The form opened beside the hovered object (right of it, else left), kept 16 pixels off the
// screen's right edge; centred when there is no object.
int32_t open_tip(const char* name) {
  // This also clears obj and shown, so sv_UpdateTooltip may set them only after the box has
  // opened. hovered survives and is read next.
  sv_CloseTooltip();
  const d2_Obj* o = d2_GetObj(sv_Tooltip.hovered);
  int32_t x = 0, y = 0;
  if (o) x = o->x + o->width + kGap, y = o->y;
  int32_t f = d2_LoadForm(x, y, name);
  if (f <= 0) return -1;
  const d2_Win* w = d2_GetWin(d2_GetFormWin(f, 0));
  if (!o) {
    d2_CenterForm(f);
  } else if (w && x + w->width > d2_ScreenWidth - kEdge) {
    // The width is known only once the form is loaded, so a form that does not fit is closed and
    // loaded again on the left. On an 800 pixel screen, an object at x 700, 40 wide, puts a 200
    // wide form at 748; that passes 784, so it moves to 700 - 8 - 200 = 492.
    d2_CloseForm(f);
    x = std::max(0, std::min(o->x - kGap - int32_t(w->width), d2_ScreenWidth - kEdge - int32_t(w->width)));
    f = d2_LoadForm(x, std::min<int32_t>(y, d2_ScreenHeight - 40), name);
    if (f <= 0) return -1;
  }
  // Stored only after a successful load; on failure form keeps the -1 from sv_CloseTooltip.
  sv_Tooltip.form = f;
  return f;
}

void name_of_geb(char* out, int32_t size, int32_t prototype) {
  text_of(out, size, IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * prototype);
}
void name_of_obj(char* out, int32_t size, int32_t prototype) {
  text_of(out, size, IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * prototype);
}

// Things nobody makes keep the price of their table; the rest follow the market.
bool fixed_price(const gm_ObjektProt* p) { return p->preis > 0 && p->zeit == 0; }

bool weapon(int32_t prototype) { return prototype >= kWeaponFirst && prototype <= kWeaponLast; }

bool goods_class(uint8_t k) {
  for (uint8_t c : kWeaponKlassen)
    if (c == k) return true;
  return false;
}

// The common head of the goods and upgrade tooltips: icon, description and name.
void goods_head(int32_t prototype) {
  const int32_t w2 = tip_win(2);
  if (w2 >= 0) d2_AddObj(0, 0, SV_GFX_TIP_WARE + prototype, w2);
  // The description is the text right behind the name, hence the + 1.
  print(w2, io_TextRef(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * prototype + 1));
  char name[128];
  name_of_obj(name, sizeof name, prototype);
  print(tip_win(1), "$Z%s", {io_Str(name)});
}

// The minutes one piece takes the building's workers: the run's work over the batch, shared
// by the workers at their productivity; 0 when nobody works there.
int32_t minutes_per_piece(const gm_GebaeudeInst* geb, const gm_ObjektProt* prot) {
  if (!geb || prot->zeit == 0) return 0;
  int32_t ids[GM_MAX_CHARACTERS];
  int32_t n = 0;
  // Every character slot is looked at, and those whose workplace is this very building are
  // collected by id for the productivity calculation.
  for (int32_t s = 0; s < GM_MAX_CHARACTERS; ++s) {
    const gm_Character* c = gm_CharacterAt(uint16_t(s));
    if (c && gm_GetArbeitsplatz(c) == geb) ids[n++] = c->id;
  }
  const float rate = float(n) * eval_CalcLeistung(geb, n, ids);
  // Catches an empty staff and zero productivity before the division below.
  if (!(rate > 0.0f)) return 0;
  const float batch = prot->ausstoss > 1 ? float(prot->ausstoss) : 1.0f;
  // With zeit 120, a batch of 4 and three workers at productivity 0.5, the rate is 1.5 and a piece
  // takes 120 / 4 / 1.5 = 20 minutes.
  const float minutes = float(prot->zeit) / batch / rate;
  // Rounded and held between 1 and 1000000, so a result of 0 keeps its meaning of no time to show.
  return minutes < 1.0f ? 1 : minutes > 1e6f ? 1000000 : int32_t(minutes + 0.5f);
}

int32_t contact_row(const d3_Object* obj) {
  if (!obj) return -1;
  // The rows are filled from the front: the first one without an object ends the list.
  for (int32_t i = 0; i < SV_CONTACTS && sv_StatusText[i].object; ++i)
    if (sv_StatusText[i].object == obj) return i;
  return -1;
}

int32_t open_target(const sv_TipTarget& t) {
  switch (t.kind) {
  case SV_TIP_GEB_PROT: return sv_TooltipGebaeude(t.index);
  case SV_TIP_OBJ_PROT:
    return goods_class(gm_ObjKlasse(t.index)) ? sv_TooltipObjekt(t.index) : sv_TooltipUpgrade(t.index);
  case SV_TIP_PERSON: return sv_TooltipPersonSheet(gm_CharacterAt(uint16_t(t.index)));
  case SV_TIP_CONTACT: return sv_TooltipContact(&sv_StatusText[t.index]);
  default: return -1;
  }
}

} // namespace

// The link word holds the kind in its top 8 bits and the index in the low 24, so kind 2 with index
// 5 becomes 0x02000005. An index that does not fit clears the whole word.
void sv_SetObjLink(int32_t handle, sv_LinkKind kind, int32_t index) {
  if (d2_Obj* o = d2_GetObj(handle))
    o->link = index < 0 || index > 0xFFFFFF ? 0 : (uint32_t(kind) << 24) | uint32_t(index);
}

// Links to instances are resolved to their prototype here, so the boxes deal with prototypes,
// persons and contact rows only. A link whose index is out of range or whose entry is empty gives
// no target; it does not fall back on the graphic number.
sv_TipTarget sv_DecodeTipObj(const d2_Obj* o) {
  if (!o) return {};
  const uint32_t kind = o->link >> 24;
  const int32_t i = int32_t(o->link & 0xFFFFFF);
  switch (kind) {
  case SV_LINK_PERSON:
    if (i < kPersonSlots && gm_CharacterAt(uint16_t(i))) return {SV_TIP_PERSON, i};
    return {};
  case SV_LINK_GEBAEUDE:
    if (i < GM_MAX_GEBAEUDE && lpGebaeudeINST && lpGebaeudeINST[i].prototype && lpGebaeudeINST[i].prototype <= kMaxGebProt)
      return {SV_TIP_GEB_PROT, lpGebaeudeINST[i].prototype};
    return {};
  case SV_LINK_GEB_PROT: return i <= kMaxGebProt ? sv_TipTarget{SV_TIP_GEB_PROT, i} : sv_TipTarget{};
  case SV_LINK_OBJEKT:
    if (i < GM_MAX_OBJEKTE && lpObjekteINST && lpObjekteINST[i].prototype > 0 && lpObjekteINST[i].prototype < GM_MAX_OBJ_PROT)
      return {SV_TIP_OBJ_PROT, lpObjekteINST[i].prototype};
    return {};
  case SV_LINK_OBJ_PROT: return i < GM_MAX_OBJ_PROT ? sv_TipTarget{SV_TIP_OBJ_PROT, i} : sv_TipTarget{};
  case SV_LINK_NONE: break;
  default: return {};
  }
  // Objects without a link are recognised by their picture: the distance from the first graphic of
  // the range is the prototype. The prototype limit is checked as well, since the graphic range
  // alone does not guarantee a valid table index.
  if (o->id >= SV_GFX_TIP_WARE && o->id <= SV_GFX_TIP_WARE_END && o->id - SV_GFX_TIP_WARE < GM_MAX_OBJ_PROT)
    return {SV_TIP_OBJ_PROT, o->id - SV_GFX_TIP_WARE};
  if (o->id >= SV_GFX_TIP_GEB && o->id <= SV_GFX_TIP_GEB_END && o->id - SV_GFX_TIP_GEB <= kMaxGebProt)
    return {SV_TIP_GEB_PROT, o->id - SV_GFX_TIP_GEB};
  return {};
}

const char* sv_RomanNumeral(int32_t level) { return level >= 0 && level <= 6 ? kRoman[level] : ""; }

// Writes the first building of each class that lists the goods, at most max of them, and returns
// how many. Goods 471 are found in class 14 and give building 33. Zeros fill the unused places of
// a product list and never match.
int32_t sv_ProducersOf(int32_t goods, int32_t* out, int32_t max) {
  int32_t n = 0;
  for (const sv_KlassenProdukte& k : sv_GebProdukte)
    for (int16_t p : k.produkte)
      if (p && p == goods && k.prototype && n < max) {
        out[n++] = k.prototype;
        // One hit is enough, so a class enters the result once.
        break;
      }
  return n;
}

// contact and hovered stay as they are: open_tip still needs hovered after this call, and the kept
// contact row stops a held button from reopening its box.
void sv_CloseTooltip() {
  if (sv_Tooltip.form >= 0) d2_CloseForm(sv_Tooltip.form);
  sv_Tooltip.form = -1;
  sv_Tooltip.obj = -1;
  sv_Tooltip.shown = {};
}

int32_t sv_TooltipGebaeude(int32_t prototype) {
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  // open_tip comes last in the condition, so a prototype that is refused leaves the present
  // tooltip open.
  if (!prot || !prot->name[0] || prototype > kMaxGebProt || open_tip(SV_FORM_TIP_GEBAEUDE) < 0) return -1;
  char kind[128];
  name_of_geb(kind, sizeof kind, prototype);
  const char* numeral = sv_RomanNumeral(prot->level);
  print(tip_win(1), SV_TXT_TIP_GEB, {io_Str(kind), io_Str(numeral)});
  const int32_t w2 = tip_win(2);
  if (w2 >= 0) d2_AddObj(0, 0, SV_GFX_TIP_GEB + prototype, w2);
  print(w2, io_TextRef(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * prototype + 1));
  const int32_t w3 = tip_win(3);
  print(w3, SV_TXT_TIP_LEVEL, {io_Str(numeral)});
  // The building cost is worked out for the current player; without one the prototype's plain
  // price stands in.
  print(w3, SV_TXT_TIP_COST, {io_Int(gm_CurrentPlayer ? eval_GetBaukosten(gm_CurrentPlayer, prototype) : prot->preis)});
  print(w3, SV_TXT_TIP_VALUE, {io_Int(prot->basis_wert)});
  return sv_Tooltip.form;
}

int32_t sv_TooltipObjekt(int32_t prototype) {
  const gm_ObjektProt* prot = gm_ObjProt(prototype);
  if (!prot || !prot->name[0] || open_tip(weapon(prototype) ? SV_FORM_TIP_WAFFEN : SV_FORM_TIP_HANDELSGUT) < 0)
    return -1;
  goods_head(prototype);
  const int32_t w3 = tip_win(3), w4 = tip_win(4);
  // Table prices are shown times 32, so a preis of 10 reads 320. Goods with a market price show
  // that first, converted to the town's currency, and the table price as the second value.
  if (fixed_price(prot))
    print(w3, SV_TXT_TIP_FIXED, {io_Int(prot->preis * 32)});
  else
    print(w3, SV_TXT_TIP_PRICE,
          {io_Int(gm_Geld2Waehrung(int32_t(eval_GetMarktPreis(prototype, sv_CurrentStadt)), sv_CurrentStadt)),
           io_Int(prot->preis * 32)});
  // With workers in the open building the real minutes per piece are shown, otherwise the bare
  // work value of the prototype.
  if (const int32_t here = minutes_per_piece(lc_OpenBuilding(), prot); here > 0)
    print(w4, SV_TXT_TIP_TIME, {io_Int(here)});
  else
    print(w4, SV_TXT_TIP_WORK, {io_Int(int32_t(prot->zeit))});
  bool listed = false;
  if (prot->inputs[0] > 0) {
    // The heading's line takes the inputs' icons, at half size, in a row at 22-pixel steps.
    const d2_Win* w = d2_GetWin(w4);
    // Taken before the heading is printed, while content_bottom still marks the line the heading
    // will use; in an empty window the top margin is the lower bound.
    const int32_t heading_y = w ? std::max<int32_t>(w->content_bottom, w->margins[2]) : 0;
    print(w4, SV_TXT_TIP_INPUTS);
    for (int i = 0; i < 4 && w && prot->inputs[i] > 0 && prot->inputs[i] < GM_MAX_OBJ_PROT; ++i)
      if (d2_Obj* icon = d2_GetObj(d2_AddObj(kInputIconX + kInputIconStep * i, heading_y, SV_GFX_TIP_WARE + prot->inputs[i], w4)))
        icon->scale = kHalfSize;
    // The first input that is not a valid prototype ends the list, here and in the icon row above,
    // so icons and lines match.
    for (int i = 0; i < 4 && prot->inputs[i] > 0 && prot->inputs[i] < GM_MAX_OBJ_PROT; ++i) {
      char name[128];
      name_of_obj(name, sizeof name, prot->inputs[i]);
      print(w4, "%i %s$N", {io_Int(prot->mengen[i]), io_Str(name)});
    }
    listed = true;
  }
  int32_t makers[SV_GEB_KLASSEN];
  const int32_t n = sv_ProducersOf(prototype, makers, SV_GEB_KLASSEN);
  if (n > 0) {
    print(w4, SV_TXT_TIP_MADE_BY);
    for (int32_t i = 0; i < n; ++i) {
      char name[128];
      name_of_geb(name, sizeof name, makers[i]);
      print(w4, "%s$N", {io_Str(name)});
    }
    listed = true;
  } else if (prot->klasse == 23 || prot->klasse == 37) {
    // Reached only when no class in sv_GebProdukte makes the goods.
    print(w4, SV_TXT_TIP_OTHER_GOODS);
    if (w4 >= 0) d2_AddObj(0, 0, SV_GFX_TIP_OTHER, w4);
    listed = true;
  }
  // Neither inputs, makers nor the note above were printed, so the window says so instead of
  // staying blank.
  if (!listed) print(w4, SV_TXT_TIP_NONE);
  return sv_Tooltip.form;
}

int32_t sv_TooltipUpgrade(int32_t prototype) {
  const gm_ObjektProt* prot = gm_ObjProt(prototype);
  if (!prot || !prot->name[0] || open_tip(SV_FORM_TIP_UPGRADES) < 0) return -1;
  goods_head(prototype);
  const int32_t w3 = tip_win(3);
  if (fixed_price(prot))
    print(w3, SV_TXT_TIP_FIXED, {io_Int(prot->preis * 32)});
  else
    print(w3, SV_TXT_TIP_UPGRADE_PRICE, {io_Int(int32_t(eval_GetMarktPreis(prototype, 0)))});
  print(w3, SV_TXT_TIP_WORK, {io_Int(int32_t(prot->zeit))});
  // The two values of the object's slot in the open building's prototype.
  const gm_GebaeudeInst* geb = lc_OpenBuilding();
  const uint8_t klasse = prot->klasse;
  // Classes 2 and 6 get no slot line. A slot entry carries the prototype in its low 15 bits, so
  // 0x8155 matches 341. The value -1 is excluded by itself because masking would turn it into
  // 32767. The first matching slot supplies both values.
  if (const gm_GebaeudeProt* gp = geb && klasse != 2 && klasse != 6 ? gm_GebProt(geb->prototype) : nullptr)
    for (int i = 0; i < gp->slot_count && i < GM_PROT_SLOTS; ++i)
      if ((gp->slots[i] & 0x7fff) == prototype && gp->slots[i] != -1) {
        print(w3, SV_TXT_TIP_SLOT, {io_Int(gp->slot_werte[i][0]), io_Int(gp->slot_werte[i][1])});
        break;
      }
  return sv_Tooltip.form;
}

int32_t sv_TooltipContact(const sv_Contact* c) {
  if (!c || !c->object) return -1;
  char label[SV_CONTACT_NAME + 16];
  // The help text is found by a label made from the contact's name: "door" becomes
  // "_HILFE_DOOR+0". The precision bounds the read of the name, and the buffer has room for
  // prefix, suffix and terminator.
  std::snprintf(label, sizeof label, "_HILFE_%.*s+0", SV_CONTACT_NAME - 1, c->name);
  // The cast matters: toupper is undefined for negative char values such as umlauts.
  for (char* p = label; *p; ++p) *p = char(std::toupper(uint8_t(*p)));
  const int32_t id = menu_FindLabel(label);
  // A contact without a help text opens nothing and leaves the present tooltip alone.
  if (id < 0 || open_tip(SV_FORM_TIP_CONTACT) < 0) return -1;
  print(tip_win(1), io_TextRef(id));
  return sv_Tooltip.form;
}

namespace {

// The other side of a running courtship the person is in, as suitor or as the one courted.
const gm_Character* courtship_partner(const gm_Character* p) {
  for (int32_t i = 0; i <= Handlungen_LAST && i < HE_MAX; ++i) {
    const HE& a = he_Table[i];
    // Only courtship entries with a phase of 0 or more count as running.
    if (a.type != kWerbung || a.phase < 0) continue;
    const int32_t suitor = he_GetData32(&a, HE_WERBUNG_SUITOR), courted = he_GetData32(&a, HE_WERBUNG_COURTED);
    // The search works from both sides: with suitor 12 and courted 30, the sheet of 12 names 30
    // and that of 30 names 12. An id that no longer finds a person lets the search go on.
    const int32_t other = suitor == p->id ? courted : courted == p->id ? suitor : -1;
    if (const gm_Character* c = other >= 0 ? gm_FindCharacter(other) : nullptr; c && c != p) return c;
  }
  return nullptr;
}

// The portrait card's status icons at the top right of the sheet, in the card's order.
void status_icons(const gm_Character* p, int32_t w1) {
  const d2_Win* w = d2_GetWin(w1);
  PortraitCard card;
  card.person = p->slot;
  if (!w || !ob_CalcPortraitIcons(&card)) return;
  int32_t x = w->width - w->margins[1];
  // Placed from right to left, so icon_base ends up leftmost. Each icon moves x by its width but
  // at least 18: starting at 290, widths 24 and 12 give x 266 and 248. Missing icons leave no gap.
  for (int32_t icon : {card.icon3, card.icon2, card.icon1, card.icon_base}) {
    if (icon <= 0) continue;
    int32_t width = 0, height = 0;
    ob_GfxSize(icon, &width, &height);
    x -= std::max(width, kStatusIconStep);
    d2_AddObj(x, w->margins[2], icon, w1);
  }
}

void sheet(const gm_Character* p, int32_t w1) {
  char name[40];
  std::snprintf(name, sizeof name, "%.16s %.16s", p->vorname, p->nachname);
  status_icons(p, w1);
  print(w1, "$Z%s$A", {io_Str(name)});
  print(w1, SV_TXT_TIP_AGE, {io_Int(int32_t(gm_GetAlter(p->slot)))});
  // Texts for sex 0 lie a fixed distance before the others: 76 for beruf, 35 for amt and 7 for
  // titel. A beruf of 5 thus reads text 299 for sex 0 and 375 otherwise.
  const int32_t men = p->sex == 0 ? 76 : 0;
  print(w1, SV_TXT_TIP_BERUF, {io_Id(370 + p->beruf - men)});
  if (p->amt) {
    print(w1, SV_TXT_TIP_AEMTER);
    print(w1, "$3>%s$A", {io_Id(560 + p->amt - (p->sex == 0 ? 35 : 0))});
    print(w1, SV_TXT_TIP_OFFICES_END);
  }
  print(w1, SV_TXT_TIP_CLASS, {io_Id(279 + p->titel - (p->sex == 0 ? 7 : 0))});
  print(w1, SV_TXT_TIP_WEALTH, {io_Int(eval_GetVermoegen(p))});
  // The first relative is the spouse. A marriage takes precedence over a running courtship, and
  // only without either is the person called single.
  if (const gm_Character* s = gm_FindCharacter(p->verwandte[0])) {
    char spouse[40];
    std::snprintf(spouse, sizeof spouse, "%.16s %.16s", s->vorname, s->nachname);
    print(w1, SV_TXT_TIP_SPOUSE);
    print(w1, SV_TXT_TIP_MARRIED, {io_Str(spouse)});
  } else if (const gm_Character* other = courtship_partner(p)) {
    char name[40];
    std::snprintf(name, sizeof name, "%.16s %.16s", other->vorname, other->nachname);
    print(w1, SV_TXT_TIP_SUITOR, {io_Str(name)});
  } else {
    print(w1, SV_TXT_TIP_SINGLE);
  }
  print(w1, SV_TXT_TIP_FAITH, {io_Id(1070 + p->klasse)});
  bool any = false;
  for (int i = GM_VERWANDTE_KINDER; i < 8; ++i)
    if (const gm_Character* c = gm_FindCharacter(p->verwandte[i])) {
      // The heading waits for the first child that is really found, so entries that lead to no
      // person do not leave a heading over an empty list.
      if (!any) print(w1, SV_TXT_TIP_CHILDREN);
      any = true;
      char child[40];
      std::snprintf(child, sizeof child, "%.16s %.16s", c->vorname, c->nachname);
      print(w1, "$3>%s$A", {io_Str(child)});
    }
  if (!any) print(w1, SV_TXT_TIP_NO_CHILDREN);
}

} // namespace

int32_t sv_TooltipPersonSheet(const gm_Character* p) {
  if (!p || open_tip(SV_FORM_TIP_PERSONEN) < 0) return -1;
  sheet(p, tip_win(1));
  gm_Hook.FTReportEvent(kEventPersonTip, p, 0, 0); // the tutorial hears of the person pointed at
  return sv_Tooltip.form;
}

void sv_TooltipPerson(const gm_Character* p) {
  // With no hovered object open_tip centres the sheet.
  sv_Tooltip.hovered = -1;
  if (!p || open_tip(SV_FORM_TIP_PERSONEN) < 0) return;
  sheet(p, tip_win(1));
  const int32_t w2 = tip_win(2);
  // The five talents stand in rows 15 pixels apart, at y 2, 17, 32, 47 and 62, each with its name
  // and a bar.
  for (int32_t i = 0; i < 5 && w2 >= 0; ++i) {
    char label[64];
    text_of(label, sizeof label, SV_TXT_TIP_TALENT + i);
    d2_AddText(0, 2 + 15 * i, label, w2);
    sv_DrawTalentBar(100, 2 + 15 * i, p, i, SV_GFX_TIP_TALENT, w2);
  }
  // Remembered because a frame run by MASTER may itself close or replace the tooltip; the loop
  // then ends, as it does when MASTER returns 0 or the right button is released.
  const int32_t form = sv_Tooltip.form;
  while (MASTER(0, int32_t(SV_TIP_MODAL_WORD)) && !inp_Frame.right_released && sv_Tooltip.form == form) {
  }
  sv_ResetView();
  sv_CloseTooltip();
}

void sv_UpdateTooltip() {
  const int32_t hovered = d2_HoverObj;
  const bool right = inp_Frame.right_held != 0;
  // The pointer left the tooltip's object, or the contact's button was let go.
  if (sv_Tooltip.form >= 0 && ((hovered < 0 && hovered != sv_Tooltip.obj) ||
                               (sv_Tooltip.shown.kind == SV_TIP_CONTACT && !right))) {
    // A contact's box has obj -1, so a pointer over no 2D object does not close it. Moving
    // straight from one object to another does not close the box here either; a new target
    // replaces it further down.
    sv_CloseTooltip();
    // Forgetting the row lets the same contact open its box again at the next press.
    sv_Tooltip.contact = -1;
  }
  sv_TipTarget t{};
  int32_t owner = -1;
  if (right) {
    const int32_t row = contact_row(sv_PickState.hover.object);
    // A row is answered once; holding the button on it does not rebuild the box each frame.
    if (row >= 0 && row != sv_Tooltip.contact) {
      t = {SV_TIP_CONTACT, row};
      // A selected object takes precedence over the contact's help text.
      if (sv_PickState.selected_objekt) t = {SV_TIP_OBJ_PROT, sv_PickState.selected_objekt->prototype};
      sv_Tooltip.contact = row;
    }
  }
  // Contacts come first; a 2D object is decoded only in the frame the pointer reaches it, judged
  // against the handle kept from the previous call.
  if (t.kind == SV_TIP_NONE && hovered != sv_Tooltip.hovered && hovered >= 0) {
    t = sv_DecodeTipObj(d2_GetObj(hovered));
    owner = hovered;
  }
  // Must be stored before open_target, because open_tip reads it to place the form.
  sv_Tooltip.hovered = hovered;
  if (t.kind != SV_TIP_NONE && !(sv_Tooltip.form >= 0 && t == sv_Tooltip.shown && owner == sv_Tooltip.obj)) {
    // obj and shown are written after the box has opened, since opening clears them; a failed
    // attempt records nothing.
    if (open_target(t) >= 0) {
      sv_Tooltip.obj = owner;
      sv_Tooltip.shown = t;
    }
  }
  // Raised on each call, so that forms opened later do not cover the box.
  if (sv_Tooltip.form >= 0) {
    if (d2_Form* f = d2_GetForm(sv_Tooltip.form)) d2_FormToFront(f);
  }
}

// Only forgets the handles; unlike sv_CloseTooltip it closes no form.
void sv_ResetTooltip() { sv_Tooltip = {-1, -1, {}, -1, -1}; }
