/*
 * Draws persons as portrait cards and supplies the text, size and button helpers that cards and
 * lists share. The caller names a person by slot, ob_CalcPortraitIcons picks the icon entries, and
 * one of the two drawing forms passes the card to draw_card, which creates the window objects and
 * stores the frame and slider handles in the card. Slider updates and click tests work from those
 * handles, so they need a card that has been drawn. ob_PortraitCardAt runs the whole sequence for
 * a person id and records the created objects in g_placed, so that a later card at the same place
 * can replace them.
 */
#include "panels/ob_portrait.h"

#include <cstdio>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "display/d2_archive.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_ex_crime.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_character.h"
#include "panels/ob_frame.h"
#include "town/ew_persons.h"
#include "town/gs.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr uint32_t kGeliebt = 0x800000u; // the liaison flag in the privilege flag word
constexpr int32_t kNameWidth = 202;
constexpr int32_t kSliderLength = 64;
// The favour slider's flags, style letter 'd': its limits beside the track, no ends, no knob.
constexpr uint32_t kSliderStyle = 'd';

bool running(const HE* a) { return a && a->phase >= 0; }

// A running action of the type whose first two person ids are a's and b's.
bool pair_action(uint8_t type, const gm_Character* a, const gm_Character* b) {
  // The first argument counts the key and value pairs that follow. he_fn_Handlung takes no
  // argument and carries on the search begun here, so no other search should start inside the
  // loop. The order of the persons matters: an action from b to a does not match.
  for (HE* h = he_FindFirst(1, HE_KEY_TYPE, int32_t(type)); h; h = he_fn_Handlung())
    if (running(h) && he_GetData32(h, 0) == a->id && he_GetData32(h, 4) == b->id) return true;
  return false;
}

// The search key is the spy's slot, but the target is compared by id; the two numbers are not
// interchangeable.
bool spies_on(const gm_Character* spy, const gm_Character* target) {
  for (HE* h = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_SPIONAGE), HE_KEY_PERSON, int32_t(spy->slot)); h;
       h = he_fn_Handlung())
    if (running(h) && he_GetData32(h, CM_SPIONAGE_ZIEL) == target->id) return true;
  return false;
}

// An entry is tested by setting it as the font, which changes the current one, so the earlier font
// is put back before returning.
bool is_font(int32_t entry) {
  const int32_t current = d2_FontEntry;
  const bool font = d2_SetFont(entry) != nullptr;
  if (current >= 0) d2_SetFont(current);
  return font;
}

// The archive entry of a font letter; a letter the archive has no font for takes the small
// font after "_FONT" (the cards' lines are narrow), else 0 (the window's font).
int32_t font_entry(char letter) {
  if (d2_GfxFont < 0 || letter < 'A' || letter > 'Z') return 0;
  // Letters count up from d2_GfxFont: 'C' is tried at d2_GfxFont + 2.
  const int32_t entry = d2_GfxFont + (letter - 'A');
  if (is_font(entry)) return entry;
  return is_font(d2_GfxFont + 1) ? d2_GfxFont + 1 : 0;
}

// A text object in a box of the width from left, centred in it or left-aligned.
int32_t add_text(const char* text, int32_t left, int32_t y, int32_t width, char font, int32_t window, bool centred) {
  d2_Win* w = d2_GetWin(window);
  if (!w || !text) return -1;
  const int32_t h = d2_AddText(left, y, text, window);
  if (d2_Obj* o = d2_GetObj(h)) {
    const int32_t entry = font_entry(font);
    // The font is taken from the letter, then from the window, then from d2_GfxFont; if none is
    // above 0 the object keeps the one it was created with.
    const int32_t drawn = entry ? entry : w->font ? w->font : d2_GfxFont;
    if (drawn > 0) o->font = int16_t(drawn);
    o->width = int16_t(width);
    o->text_bit8 = centred ? 1 : 0;
  }
  return h;
}

// Entry 0 stands for no icon, so callers can pass all four card fields unchecked.
void icon(int32_t x, int32_t y, int32_t entry, int32_t window) {
  if (entry) d2_AddObj(x, y, entry, window);
}

// The frame, the portrait (or the empty one), the icons, the slider, the coat of arms; the
// frame's and the portrait's y and the icons' rows by form.
void draw_card(int32_t x, int32_t y, PortraitCard* card, int32_t window, int32_t frame_y, int32_t lower_icon_dy,
               int32_t slider_dy) {
  int32_t fw = 0, fh = 0;
  ob_GfxSize(OB_GFX_KARTE, &fw, &fh);
  card->x = x, card->y = y;
  card->frame = d2_AddObj(x, frame_y, OB_GFX_KARTE, window);
  // Reset before the early exits, so a card redrawn for a vacant office or a person of kind 6 does
  // not keep an old handle that ob_UpdateGunstSlider would write to.
  card->slider = -1;
  const gm_Character* p = ob_CardPerson(*card);
  if (!p) {
    int32_t ew = 0, eh = 0;
    ob_GfxSize(OB_GFX_LEER, &ew, &eh);
    d2_AddObj(x + fw / 2 - ew / 2, frame_y + 1, OB_GFX_LEER, window);
    // A vacant card's frame is disabled even if the card is marked pickable.
    ob_MakeButton(card->frame, false);
    return;
  }
  card->portrait = p->portrait >= 0 ? p->portrait : GM_PORTRAIT_BASIS;
  int32_t pw = 0, ph = 0;
  ob_GfxSize(card->portrait, &pw, &ph);
  // Centred in the frame, then 3 to the left: a portrait 60 wide in a frame 100 wide starts at x +
  // 17.
  d2_AddObj(x + fw / 2 - pw / 2 - 3, frame_y + 1, card->portrait, window);
  icon(x + 3, frame_y + 3, card->icon_base, window);
  icon(x + 3, frame_y + fh + lower_icon_dy, card->icon1, window);
  icon(x + fw - 16, frame_y + 3, card->icon2, window);
  icon(x + fw - 16, frame_y + fh + lower_icon_dy, card->icon3, window);
  if (p->kind != 6) {
    card->slider = d2_AddSlider(x + fw / 2 - 35, frame_y + fh + slider_dy, kSliderLength,
                                ob_CardGunst(gm_CurrentPlayer, p), 100, OB_GFX_GUNST, kSliderStyle, window);
    // The slider only displays the favour; disabled, it cannot be dragged.
    d2_EnableObj(card->slider, 0);
  }
  ob_MakeButton(card->frame, card->pickable != 0);
  if (p->kind >= 5 && p->kind <= 7) d2_AddObj(x - 32, frame_y, p->farbe, window);
}

} // namespace

gm_Character* ob_CardPerson(const PortraitCard& card) { return gm_CharacterAt(card.person); }

int ob_CalcPortraitIcons(PortraitCard* card) {
  if (!card) return 0;
  // Cleared first, so that a reused card keeps no icon of its former person, even when the place
  // is now vacant.
  card->icon_base = card->icon1 = card->icon2 = card->icon3 = 0;
  const gm_Character* p = ob_CardPerson(*card);
  if (!p) return 0;
  const gm_Character* me = gm_CurrentPlayer;
  card->icon_base = p->klasse == 1 ? OB_GFX_EVANGELISCH : OB_GFX_KATHOLISCH;
  // Without a local player just the religion icon is known, as the others describe that player's
  // dealings with the person.
  if (!me) return 1;
  // All three must hold: different sex, the flag on the person, and a running liaison action that
  // names the local player first.
  if (p->sex != me->sex && (p->flags & kGeliebt) && pair_action(OB_HE_GELIEBTE, me, p)) card->icon1 = OB_GFX_GELIEBTE;
  // Evidence and spying share one icon place, and evidence wins.
  if (gs_CountBeweise(p->id, me) > 0) card->icon2 = OB_GFX_BEWEISE;
  else if (spies_on(me, p)) card->icon2 = OB_GFX_BESPITZELT;
  // Blackmail takes the place of the health icon, so the function returns before the vitality is
  // read.
  if (pair_action(OB_HE_ERPRESSUNG, me, p)) {
    card->icon3 = OB_GFX_ERPRESST;
    return 1;
  }
  const float v = ew_GetVitalitaet(p);
  // The bounds belong to the better level: 99 gives entry 1599, 100 gives 1598, 350 gives 1597 and
  // 650 gives 1596.
  card->icon3 = v < 100.0f ? OB_GFX_GESUND + 3 : v < 350.0f ? OB_GFX_GESUND + 2 : v < 650.0f ? OB_GFX_GESUND + 1
                                                                                          : OB_GFX_GESUND;
  return 1;
}

int32_t ob_CardGunst(const gm_Character* reference, const gm_Character* person) {
  if (!reference || !person || person->kind == 7) return 0;
  return int32_t(eval_CalcGunst(reference, person, 1));
}

int ob_DrawPortraitText(int32_t x, int32_t y, char font, PortraitCard* card, int with_title, int32_t window) {
  if (!card) return 0;
  int32_t fw = 0, fh = 0;
  ob_GfxSize(OB_GFX_KARTE, &fw, &fh);
  // Relative to the frame the offsets equal those of ob_DrawPortrait, -19 and 2; only the frame
  // moves down by 28 to make room for the two name lines. With y 100 and a frame 80 high, the
  // frame is at 128, the lower icons at 189 and the slider at 210.
  draw_card(x, y, card, window, y + 28, 9 - 28, 30 - 28);
  const gm_Character* p = ob_CardPerson(*card);
  if (!p) return 0;
  char line[160] = {};
  if (with_title && p->titel != 0) {
    char titel[64] = {};
    // Title 3 reads text 282 for a woman and 275 for a man; title 0 means none and takes the
    // branch without a title.
    ob_TextOf(titel, sizeof titel, (p->sex == 1 ? OB_TXT_TITEL_FRAU : OB_TXT_TITEL) + p->titel, {});
    io_TextBuffer(line, sizeof line, "%s %1N7", {io_Str(titel), io_Int(p->slot)});
  } else {
    io_TextBuffer(line, sizeof line, "%1N7", {io_Int(p->slot)});
  }
  ob_AddTextMitte(line, x + fw / 2, y, kNameWidth, font, window);
  io_TextBuffer(line, sizeof line, "%1N5", {io_Int(p->slot)});
  ob_AddTextMitte(line, x + fw / 2, y + 14, kNameWidth, font, window);
  return 0;
}

int ob_DrawPortrait(int32_t x, int32_t y, PortraitCard* card, int32_t window) {
  if (!card) return 0;
  int32_t fw = 0, fh = 0;
  ob_GfxSize(OB_GFX_KARTE, &fw, &fh);
  draw_card(x, y, card, window, y, -19, 2);
  const gm_Character* p = ob_CardPerson(*card);
  // The sign depends on whom the person names as rival, not on whom the local player does.
  if (p && gm_CurrentPlayer && p->rivale == gm_CurrentPlayer->id) d2_AddObj(x + fw, y, OB_GFX_RIVALE, window);
  return 0;
}

void ob_UpdateGunstSlider(const gm_Character* reference, int count, PortraitCard* cards) {
  for (int i = 0; cards && i < count; ++i) {
    const gm_Character* p = ob_CardPerson(cards[i]);
    if (p && cards[i].slider >= 0) d2_SetObjValue(cards[i].slider, 0, 100, ob_CardGunst(reference, p), 0);
  }
}

int32_t ob_AddTextMitte(const char* text, int32_t x, int32_t y, int32_t width, char font, int32_t window) {
  return add_text(text, x - width / 2, y, width, font, window, true);
}
int32_t ob_AddTextRechts(const char* text, int32_t x, int32_t y, int32_t width, char font, int32_t window) {
  // The box ends at x, but the text is centred inside it and so need not touch the right edge.
  return add_text(text, x - width, y, width, font, window, true);
}
int32_t ob_AddListRow(const char* text, int32_t x, int32_t y, int32_t width, char font, int32_t window) {
  return add_text(text, x, y, width, font, window, false);
}

void ob_TextOf(char* out, int32_t size, int32_t id, std::initializer_list<io_Arg> args) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id), args);
}

void ob_GfxSize(int32_t entry, int32_t* width, int32_t* height) {
  *width = *height = 0;
  // The size is learned by opening a temporary object and deleting it again, so measuring leaves
  // nothing behind in a window.
  const int32_t h = entry > 0 ? d2_OpenObj(0, 0, entry) : -1;
  if (h < 0) return;
  if (const d2_Obj* o = d2_GetObj(h)) *width = o->width, *height = o->height;
  d2_DeleteObj(h);
}

void ob_MakeButton(int32_t handle, bool enabled) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  if (!enabled) {
    o->button = 0;
    d2_EnableObj(handle, 0);
    return;
  }
  o->button = 1;
  // Enabled buttons made here share one click id, so they have to be told apart by their object
  // handle, as ob_ClickedCard does.
  o->id = OB_CLICK_TEXT_BUTTON;
  o->display_flags = uint8_t(o->display_flags | D2_DF_HIGHLIGHT | D2_DF_MOUSE);
}

int ob_ClickedCard(const PortraitCard* cards, int count) {
  if (d2_ClickId < 0 || !d2_ClickObj) return -1;
  for (int i = 0; i < count; ++i)
    if (cards[i].pickable && cards[i].frame >= 0 && cards[i].frame == d2_ClickObj->index && ob_CardPerson(cards[i]))
      return i;
  return -1;
}

namespace {

// The cards drawn for other layers by window and place, with the objects each drew, so that
// a card drawn again at its place takes the old one's.
struct PlacedCard {
  int32_t window, x, y;
  std::vector<int32_t> objs;
};
std::vector<PlacedCard> g_placed;

void remove_placed(int32_t window, int32_t x, int32_t y) {
  const d2_Win* w = d2_GetWin(window);
  for (size_t i = 0; i < g_placed.size();) {
    PlacedCard& c = g_placed[i];
    const d2_Win* cw = d2_GetWin(c.window);
    if (!cw) { // its window is gone, and its objects with it
      g_placed.erase(g_placed.begin() + long(i));
      continue;
    }
    if (c.window == window && c.x == x && c.y == y) {
      // A handle may have been reused since the card was drawn, so an object is deleted only if
      // this window still owns it.
      for (int32_t h : c.objs)
        if (const d2_Obj* o = d2_GetObj(h); o && o->owner == w) d2_DeleteObj(h);
      g_placed.erase(g_placed.begin() + long(i));
      continue;
    }
    ++i;
  }
}

} // namespace

int32_t ob_PortraitCardAt(int32_t window, int32_t person_id, int32_t x, int32_t y, int32_t lit) {
  const gm_Character* p = person_id == -1 ? nullptr : gm_FindCharacter(person_id);
  if (!p || !d2_Objs || !d2_GetWin(window)) return 0;
  // The old card must go before the snapshot below. Otherwise its object slots would count as
  // used, and new objects landing in them would be missing from the record.
  remove_placed(window, x, y);
  std::vector<uint8_t> before(D2_MAX_OBJS);
  for (int32_t i = 0; i < D2_MAX_OBJS; ++i) before[size_t(i)] = d2_Objs[i].in_use ? 1 : 0;
  PortraitCard card;
  card.person = p->slot;
  ob_CalcPortraitIcons(&card);
  ob_DrawPortrait(x, y, &card, window);
  PlacedCard placed{window, x, y, {}};
  // The drawing functions do not report what they created; objects in use now but not before are
  // taken as this card's.
  for (int32_t i = 0; i < D2_MAX_OBJS; ++i)
    if (d2_Objs[i].in_use && !before[size_t(i)]) placed.objs.push_back(i);
  d2_Obj* frame = d2_GetObj(card.frame);
  if (frame) frame->highlighted = lit ? 1 : 0;
  // Recorded even if the frame is missing, so that the other objects can still be removed later.
  g_placed.push_back(std::move(placed));
  return frame ? 1 : 0;
}

void ob_InstallPortraitHooks() { gm_Hook.ob_PortraitCard = ob_PortraitCardAt; }
