/*
 * Runs the panels through which the player picks a person by office group, looks up an office, or
 * reads a council's agenda. The choosers show a grid of group buttons and hide their form while
 * the panel behind a button runs its own frame loop; a pick travels back as the return value or
 * through the callback. The holders' panel collects its cards once, then draws them, storing
 * object handles in the cards so that its loop can match the mouse against them. A council's card
 * may be vacant, so its person needs a check.
 */
#include "panels/ob_amt.h"

#include "display/io_text.h"
#include "gamestate/gm_character.h"
#include "panels/ob_filter.h"
#include "panels/ob_frame.h"
#include "panels/ob_seiten.h"
#include "ai/ai_persons.h"
#include "platform/inp.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// The index is the button, not the group: button 1 opens group 6 and button 4 group 1, so a
// clicked index has to go through gruppe. Index 7 must stay the Zunft entry, because
// ob_ChoosePerson switches buttons[7] on and off.
const ob_GruppenKnopf ob_GruppenKnoepfe[OB_AMT_GRUPPEN] = {
    {1326, 69, 60, 0},   {1330, 239, 12, 6}, {1333, 143, 140, 4}, {1329, 345, 140, 5},
    {1327, 37, 268, 1},  {1332, 239, 268, 2}, {1328, 441, 268, 3}, {1331, 473, 60, 7},
};

namespace {

enum : int32_t {
  kTxtAuswahl = 157, // with the selected person's name
  kTxtWahl = 158,
  kTxtGruppenWahl = 159,
  kTxtPersonen = 4762,
  kTxtGruppe = 3830, // + group
  kTxtInfo = 3981,   // + 2 x type, and the one after it
  kTxtTagesordnung = 4052,
  kTxtNichts = 4053,
  kTxtAnklagen = 4054,
  kTxtAnklage = 4055,
  kTxtOffen = 4056,
  kTxtOffenesAmt = 4057, // also 4057 + group: the agenda's heading
};
constexpr int32_t kZunft = 7;
constexpr int kZunftSlots = 7;
constexpr int kGruppeSlots = 6;
constexpr int kBewerberZeilen = 4;

gm_Character* me() { return gm_CurrentPlayer; }
uint16_t my_slot() { return me() ? me()->slot : GM_SLOT_NONE; }

// A vacant card is never pickable. Without a filter each occupied card is; otherwise the filter
// judges the person from the current player's side, whatever reference person the panel shows at
// the moment.
bool pickable(const PortraitCard& k, const ob_TargetFilter* filter) {
  if (!ob_CardPerson(k)) return false;
  return !filter || ob_MatchCharacterFilter(my_slot(), k.person, filter, nullptr) != 0;
}

void text_in(int32_t window, const char* line, int32_t x, int32_t y, int32_t width, char font) {
  ob_AddTextMitte(line, x, y, width, font, window);
}

// One office card at a layout place (x, y: the place's corner).
void draw_office_card(int32_t window, int32_t x, int32_t y, int32_t group, const ob_TargetFilter* filter,
                      PortraitCard* k, const gm_Character* reference, bool pyramid) {
  int32_t fw = 0, fh = 0;
  ob_GfxSize(OB_GFX_KARTE, &fw, &fh);
  // A place is 202 wide, so x + 101 is its middle: a frame 100 wide starts at x + 51. The 35 above
  // the frame hold the two text lines at y and y + 15.
  const int32_t fx = x + 101 - fw / 2, fy = y + 35;
  k->x = x, k->y = y;
  k->frame = d2_AddObj(fx, fy, OB_GFX_KARTE, window);
  // The handle of the last pass has to go, because not each card gets a new slider and holders
  // compares this field with the object under the mouse.
  k->slider = -1;
  const gm_Character* p = ob_CardPerson(*k);
  char line[160] = {};
  // A vacant office keeps its frame but cannot be clicked. In the pyramid it also gets a
  // placeholder and the office name from k->amt, since the place stands for that office.
  if (!p) {
    if (pyramid) {
      int32_t ew = 0, eh = 0;
      ob_GfxSize(OB_GFX_LEER, &ew, &eh);
      d2_AddObj(fx + fw / 2 - ew / 2, fy + 1, OB_GFX_LEER, window);
      ob_TextOf(line, sizeof line, AMT_TXT_NAME + k->amt, {});
      text_in(window, line, x + 101, y, 202, 'E');
    }
    k->pickable = 0;
    ob_MakeButton(k->frame, false);
    return;
  }
  // A negative number means the person has no portrait of his own.
  const int32_t portrait = p->portrait >= 0 ? p->portrait : GM_PORTRAIT_BASIS;
  int32_t pw = 0, ph = 0;
  ob_GfxSize(portrait, &pw, &ph);
  d2_AddObj(fx + fw / 2 - pw / 2 - 3, fy + 1, portrait, window);
  // One icon for each corner of the frame; 0 leaves the corner empty.
  const int32_t icons[4][3] = {{k->icon_base, fx + 3, fy + 3},
                               {k->icon1, fx + 3, fy + fh - 19},
                               {k->icon2, fx + fw - 16, fy + 3},
                               {k->icon3, fx + fw - 16, fy + fh - 19}};
  for (const auto& i : icons)
    if (i[0]) d2_AddObj(i[1], i[2], i[0], window);
  // farbe is used directly as a graphic number. The kinds 5 to 7 are the same ones that group 0
  // collects.
  if (p->kind >= 5 && p->kind <= 7) d2_AddObj(fx - 32, fy, p->farbe, window);
  if (p->titel != 0) {
    char titel[64] = {};
    ob_TextOf(titel, sizeof titel, (p->sex == 1 ? OB_TXT_TITEL_FRAU : OB_TXT_TITEL) + p->titel, {});
    io_TextBuffer(line, sizeof line, "%s %1N7", {io_Str(titel), io_Int(p->slot)});
  } else {
    io_TextBuffer(line, sizeof line, "%1N7", {io_Int(p->slot)});
  }
  text_in(window, line, x + 101, y, 202, 'E');
  // In the Zunft group the office comes from the person, not from k->amt.
  if (group == kZunft) {
    const uint8_t z = ai_ZunftAmt(p);
    ob_TextOf(line, sizeof line, (p->sex == 1 ? AMT_TXT_NAME_FRAU : AMT_TXT_NAME) + z, {});
  } else {
    io_TextBuffer(line, sizeof line, "%1N5", {io_Int(p->slot)});
  }
  text_in(window, line, x + 101, y + 15, 202, 'E');
  // The bar shows ob_CardGunst between the reference and this person, out of 100. The reference's
  // own card and persons of kind 6 have none; their slider stays -1, so they cannot be chosen as
  // reference in holders.
  if (p != reference && p->kind != 6) {
    k->slider = d2_AddSlider(x + 66, y + fh + 40, 64, ob_CardGunst(reference, p), 100, OB_GFX_GUNST, 0, window);
  }
  // rivale is compared with an id, not with a slot, although most calls here use slots.
  if (reference && reference->kind == 6 && p->rivale == reference->id) d2_AddObj(fx + fw, fy, OB_GFX_RIVALE, window);
  k->pickable = pickable(*k, filter) ? 1 : 0;
  ob_MakeButton(k->frame, k->pickable != 0);
}

// The chooser's group buttons (only the councils with towns_only), their handles by button.
void group_buttons(const ob_Panel& p, bool towns_only, int32_t* handles) {
  const int32_t win = p.form >= 0 ? d2_GetFormWin(p.form, 1) : -1;
  for (int b = 0; b < OB_AMT_GRUPPEN; ++b) {
    // A handle of -1 marks a button that was not made, because there is no window or towns_only
    // leaves the group out. The array keeps the order of ob_GruppenKnoepfe, so clicked can return
    // an index into that table.
    handles[b] = -1;
    const ob_GruppenKnopf& k = ob_GruppenKnoepfe[b];
    if (win < 0 || (towns_only && (k.gruppe == 0 || k.gruppe == kZunft))) continue;
    handles[b] = d2_AddObj(k.x, k.y, k.gfx, win);
    ob_MakeButton(handles[b], true);
    char name[128] = {};
    ob_TextOf(name, sizeof name, kTxtGruppe + k.gruppe, {});
    // The two corner buttons carry their label 10 above the graphic and closer to its left edge:
    // button 0 at 69, 60 has its label centred at 101, 50, while button 2 at 143, 140 has it at
    // 207, 140.
    const bool corner = b == 0 || b == 7;
    text_in(win, name, k.x + (corner ? 32 : 64), corner ? k.y - 10 : k.y, 200, 'D');
  }
}

int clicked(const int32_t* handles, int n) {
  if (d2_ClickId < 0 || !d2_ClickObj) return -1;
  for (int i = 0; i < n; ++i)
    if (handles[i] >= 0 && handles[i] == d2_ClickObj->index) return i;
  return -1;
}

// The holders' panel, with a pick (info false) or the office information (info true).
gm_Character* holders(int32_t group, const ob_TargetFilter* filter, int32_t title, int32_t second, ob_PickFn callback,
                      bool info) {
  PortraitCard cards[OB_AMT_KARTEN];
  // n includes vacant council offices, so a council without any holder still opens. A group
  // without cards returns before a form exists.
  const int n = ob_CollectAmtKarten(group, cards, info ? nullptr : filter);
  if (n <= 0) return nullptr;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowAmtInhaber);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_AMT_INHABER);
  const int32_t main = p.form >= 0 ? d2_GetFormWin(p.form, 1) : -1;
  // The person whose view the favour bars take while the right button is held; null stands for the
  // player's own view.
  const gm_Character* selected = nullptr;
  // Each pass makes new card objects and the drawing stores their handles in cards. Clicks must
  // therefore be compared with cards after the latest redraw, never with copied handles.
  auto redraw = [&] {
    if (p.form < 0) return;
    d2_ClearWin(d2_GetFormWin(p.form, 2), 1);
    d2_ClearWin(d2_GetFormWin(p.form, 3), 1);
    d2_ClearWin(main, 1);
    if (selected) {
      ob_Text(&p, 2, kTxtAuswahl, {io_Int(selected->slot)});
    } else {
      char name[128] = {};
      ob_TextOf(name, sizeof name, kTxtGruppe + group, {});
      ob_Text(&p, 2, "$Z$[%s$]", {io_Str(name)});
    }
    // title wins over second; with both 0 the window stays empty.
    if (title) ob_Text(&p, 3, title);
    else if (second) ob_Text(&p, 3, second);
    const gm_Character* ref = selected ? selected : me();
    // A council's places stand for its offices, hence the pyramid. The dynasty persons and the
    // Zunft holders have no fixed places and go into rows by their number.
    if (group >= 1 && group <= 6) ob_DrawKartenPyramide(main, group, info ? nullptr : filter, n, cards, ref);
    else ob_DrawKartenReihen(main, group, info ? nullptr : filter, n, cards, ref);
    for (int i = 0; i < n; ++i)
      if (info && ob_CardPerson(cards[i])) {
        cards[i].pickable = 1;
        ob_MakeButton(cards[i].frame, true);
      }
  };
  redraw();
  gm_Character* result = nullptr;
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    const bool held = inp_Frame.right_held != 0;
    // Holding the right button on a favour bar makes that card's person the reference, so the bars
    // show that person's standing with the others. Once the button is no longer held the view goes
    // back to the player. Redrawing happens only at these two changes, not in each frame.
    if (!selected && held) {
      for (int i = 0; i < n; ++i)
        if (ob_CardPerson(cards[i]) && cards[i].slider >= 0 && d2_MouseObj == cards[i].slider) {
          selected = ob_CardPerson(cards[i]);
          redraw();
          break;
        }
    } else if (selected && !held) {
      selected = nullptr;
      redraw();
    }
    const int k = ob_ClickedCard(cards, n);
    if (k < 0) continue;
    gm_Character* person = ob_CardPerson(cards[k]);
    if (info) {
      d2_ShowForm(p.form, 0);
      ob_ShowAmtInfo(cards[k].amt, person);
      d2_ShowForm(p.form, 1);
      redraw();
    } else if (!callback) {
      result = person;
      ob_Close();
    } else {
      // With a callback the panel stays open after a pick, and result keeps the last person the
      // callback accepted. Without one the first pick closes the panel.
      d2_ShowForm(p.form, 0);
      if (callback(person, nullptr)) result = person;
      d2_ShowForm(p.form, 1);
      redraw();
    }
  }
  ob_CloseForm(&p, false);
  return result;
}

void show_info_group(int32_t group) { ob_ShowAmtInhaberInfo(group); }

} // namespace

// An entry in the list is not enough: inhaber can be -1, or an id for which gm_FindCharacter finds
// nobody.
bool ob_ZunftBesetzt() {
  amt_Slot slots[kZunftSlots] = {};
  const int n = amt_ListZunftAemter(0, kZunftSlots, slots);
  for (int i = 0; i < n && i < kZunftSlots; ++i)
    if (slots[i].inhaber != -1 && gm_FindCharacter(slots[i].inhaber)) return true;
  return false;
}

// Fills the cards from the front and returns how many are in use. The array must hold
// OB_AMT_KARTEN entries, because that many are reset first. Any group outside 0 to 7 gives 0.
int ob_CollectAmtKarten(int32_t group, PortraitCard* cards, const ob_TargetFilter* filter) {
  for (int i = 0; i < OB_AMT_KARTEN; ++i) cards[i] = PortraitCard{};
  int n = 0;
  // Cards past the eighth are dropped: of nine persons with kind 5 to 7 the ninth gets none.
  auto put = [&](const gm_Character* c, uint8_t amt) {
    if (n >= OB_AMT_KARTEN) return;
    PortraitCard& k = cards[n++];
    k.person = c ? c->slot : GM_SLOT_NONE;
    k.amt = amt;
    ob_CalcPortraitIcons(&k);
    k.pickable = pickable(k, filter) ? 1 : 0;
  };
  if (group == 0) {
    for (const gm_Character& c : gm_Characters)
      if (c.slot != GM_SLOT_NONE && c.kind >= 5 && c.kind <= 7) put(&c, 0);
  } else if (group >= 1 && group <= 6) {
    amt_Slot slots[kGruppeSlots] = {};
    const int k = amt_ListGruppe(group, kGruppeSlots, slots);
    // An office without a holder still takes its card, with the office type in it. Skipping it
    // would shift the later cards, since card i is drawn at place i of the pyramid.
    for (int i = 0; i < k && i < kGruppeSlots; ++i) put(gm_FindCharacter(slots[i].inhaber), slots[i].typ);
  } else if (group == kZunft) {
    amt_Slot slots[kZunftSlots] = {};
    const int k = amt_ListZunftAemter(0, kGruppeSlots, slots);
    for (int i = 0; i < k && i < kGruppeSlots; ++i)
      if (const gm_Character* c = gm_FindCharacter(slots[i].inhaber)) put(c, slots[i].typ);
  }
  return n;
}

// Centres each row within 606. Five cards give rows of 3 and 2: x 0, 202, 404 at y 64, then x 101,
// 303 at y 192. A count outside 1 to 8 returns 0 and leaves the arrays alone, which also keeps the
// index into kRows in range.
int ob_KartenReihen(int count, int32_t* xs, int32_t* ys) {
  if (count < 1 || count > OB_AMT_KARTEN) return 0;
  // Cards per row and the rows' y.
  static constexpr int kRows[9][3] = {{0}, {1}, {2}, {3}, {2, 2}, {3, 2}, {3, 3}, {3, 2, 2}, {3, 2, 3}};
  static constexpr int32_t kY1[1] = {128}, kY2[2] = {64, 192}, kY3[3] = {0, 128, 256};
  const int rows = count <= 3 ? 1 : count <= 6 ? 2 : 3;
  const int32_t* y = rows == 1 ? kY1 : rows == 2 ? kY2 : kY3;
  int placed = 0;
  for (int r = 0; r < rows; ++r) {
    const int in_row = kRows[count][r];
    static constexpr int32_t kX[4][3] = {{0}, {202}, {101, 303}, {0, 202, 404}};
    for (int c = 0; c < in_row; ++c, ++placed) xs[placed] = kX[in_row][c], ys[placed] = y[r];
  }
  return placed;
}

// Groups 1 to 3 have four places (one, one and two from the top), groups 4 to 6 have six (one, two
// and three). Any other group returns 0, and then ob_DrawKartenPyramide draws nothing.
int ob_KartenPyramide(int32_t group, int32_t* xs, int32_t* ys) {
  static constexpr int32_t kSmall[4][2] = {{202, 0}, {202, 128}, {101, 256}, {303, 256}};
  static constexpr int32_t kLarge[6][2] = {{202, 0}, {101, 128}, {303, 128}, {0, 256}, {202, 256}, {404, 256}};
  if (group >= 1 && group <= 3) {
    for (int i = 0; i < 4; ++i) xs[i] = kSmall[i][0], ys[i] = kSmall[i][1];
    return 4;
  }
  if (group >= 4 && group <= 6) {
    for (int i = 0; i < 6; ++i) xs[i] = kLarge[i][0], ys[i] = kLarge[i][1];
    return 6;
  }
  return 0;
}

int ob_DrawKartenReihen(int32_t window, int32_t group, const ob_TargetFilter* filter, int count, PortraitCard* cards,
                        const gm_Character* reference) {
  int32_t xs[OB_AMT_KARTEN] = {}, ys[OB_AMT_KARTEN] = {};
  const int n = ob_KartenReihen(count, xs, ys);
  for (int i = 0; i < n; ++i) draw_office_card(window, xs[i], ys[i], group, filter, &cards[i], reference, false);
  return 0;
}

int ob_DrawKartenPyramide(int32_t window, int32_t group, const ob_TargetFilter* filter, int count,
                          PortraitCard* cards, const gm_Character* reference) {
  int32_t xs[OB_AMT_KARTEN] = {}, ys[OB_AMT_KARTEN] = {};
  const int n = ob_KartenPyramide(group, xs, ys);
  for (int i = 0; i < n && i < count; ++i)
    draw_office_card(window, xs[i], ys[i], group, filter, &cards[i], reference, true);
  return 0;
}

// A picked person is returned only without a callback and without OB_FO_STAY_OPEN in the filter.
// In the other cases the chooser stays open after a pick and returns null when it is left.
gm_Character* ob_ChoosePerson(const ob_TargetFilter* filter, int32_t title, int32_t, ob_PickFn callback) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ChoosePersonHook);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_AMT_WAHL);
  ob_Text(&p, 2, title ? title : kTxtWahl);
  const int32_t pages = ob_Button(&p, 3, ob_Text(&p, 3, kTxtPersonen), 0);
  int32_t buttons[OB_AMT_GRUPPEN];
  group_buttons(p, false, buttons);
  const bool stays = filter && (filter->options & OB_FO_STAY_OPEN);
  gm_Character* result = nullptr;
  while (ob_Frame(&p)) {
    // Without a holder the Zunft group has no cards and its panel would return at once, so the
    // button is off. Asking in each frame lets it follow changes in the offices.
    d2_EnableObj(buttons[7], ob_ZunftBesetzt() ? 1 : 0);
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    gm_Character* picked = nullptr;
    bool opened = false;
    if (const int b = clicked(buttons, OB_AMT_GRUPPEN); b >= 0) {
      d2_ShowForm(p.form, 0);
      picked = ob_ShowAmtInhaber(ob_GruppenKnoepfe[b].gruppe, filter, title, 0, callback);
      d2_ShowForm(p.form, 1);
      opened = true;
    } else if (pages >= 0 && d2_ClickId == OB_CLICK_TEXT_BUTTON && d2_MouseObj == pages) {
      d2_ShowForm(p.form, 0);
      picked = ob_ShowPersonenSeiten(filter, title, -1, callback);
      d2_ShowForm(p.form, 1);
      opened = true;
    }
    if (opened && picked && !callback && !stays) {
      result = picked;
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  return result;
}

gm_Character* ob_ChoosePersonHook(const ob_TargetFilter* filter, int32_t title, ob_PickFn callback) {
  return ob_ChoosePerson(filter, title, 0, callback);
}

gm_Character* ob_ShowAmtInhaber(int32_t group, const ob_TargetFilter* filter, int32_t title, int32_t second,
                                ob_PickFn callback) {
  return holders(group, filter, title, second, callback, false);
}

void ob_ShowAmtInhaberInfo(int32_t group) { holders(group, nullptr, 0, 0, nullptr, true); }

// Two texts in a row describe an office: type 3 shows 3981 + 6 = 3987 and then 3988.
void ob_ShowAmtInfo(int32_t amt, gm_Character*) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowAmtInfo);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_AMT_INFO);
  char name[128] = {};
  ob_TextOf(name, sizeof name, AMT_TXT_NAME + amt, {});
  ob_Text(&p, 2, "$Z$[ %s $]$A$Z", {io_Str(name)});
  ob_Text(&p, 1, kTxtInfo + 2 * amt);
  ob_Text(&p, 1, kTxtInfo + 1 + 2 * amt);
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
}

// Hands the group to the callback instead of returning it, and stays open for further choices.
// Only the councils have buttons here, so the callback gets 1 to 6. Without a callback a click has
// no effect.
void ob_ChooseAmtGruppe(void (*callback)(int32_t group), io_TextRef title) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ChooseAmtGruppe);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_AMT_WAHL);
  ob_Text(&p, 2, (title.id >= 0 || title.s) ? title : io_TextRef(kTxtGruppenWahl));
  int32_t buttons[OB_AMT_GRUPPEN];
  group_buttons(p, true, buttons);
  while (ob_Frame(&p)) {
    if (inp_RightUp) {
      ob_Close();
      continue;
    }
    const int b = clicked(buttons, OB_AMT_GRUPPEN);
    if (b < 0 || !callback) continue;
    d2_ShowForm(p.form, 0);
    callback(ob_GruppenKnoepfe[b].gruppe);
    d2_ShowForm(p.form, 1);
  }
  ob_CloseForm(&p, false);
}

void ob_OpenAmtsinformationen() {
  ob_ChooseAmtGruppe(show_info_group, "$Z$[Amtsinformationen$]");
  // Runs after the player has left the chooser, because ob_ChooseAmtGruppe returns only when its
  // frame loop has ended.
  gm_Hook.sv_RestoreCamera();
}

void ob_OpenTagesordnung() {
  ob_ChooseAmtGruppe(ob_ShowTagesordnung, kTxtTagesordnung);
  gm_Hook.sv_RestoreCamera();
}

// The lists are written once before the frame loop and do not follow later changes. A group
// without listed offices opens no form.
void ob_ShowTagesordnung(int32_t group) {
  amt_Slot slots[kGruppeSlots] = {};
  const int n = amt_ListGruppe(group, kGruppeSlots, slots);
  if (n <= 0) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowTagesordnung);
  p.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&p, OB_FORM_TAGESORDNUNG);
  if (p.form >= 0) {
    d2_AddScrollArrows(-1, -1, d2_GetFormWin(p.form, 4), d2_GetFormWin(p.form, 2), 1747);
    d2_AddScrollArrows(-1, -1, d2_GetFormWin(p.form, 5), d2_GetFormWin(p.form, 3), 1747);
  }
  // The headings follow the line for an open office: council 1 has text 4058, while 4057 itself is
  // used for each vacancy below.
  ob_Text(&p, 1, kTxtOffenesAmt + group);
  ob_Text(&p, 2, kTxtAnklagen);
  int motions = 0;
  for (int i = 0; i < n && i < kGruppeSlots; ++i) {
    const gm_Character* holder = gm_FindCharacter(slots[i].inhaber);
    const gm_Character* accuser = gm_FindCharacter(slots[i].klaeger);
    // Both persons must exist, because the text needs the slot of each and the holder's sex
    // chooses the form of the office name.
    if (slots[i].status != AMT_ANKLAGE || !holder || !accuser) continue;
    char amt[128] = {};
    ob_TextOf(amt, sizeof amt, (holder->sex == 1 ? AMT_TXT_NAME_FRAU : AMT_TXT_NAME) + slots[i].typ, {});
    ob_Text(&p, 2, kTxtAnklage, {io_Int(accuser->slot), io_Int(holder->slot), io_Str(amt)});
    ++motions;
  }
  if (!motions) ob_Text(&p, 2, kTxtNichts);
  ob_Text(&p, 3, kTxtOffen);
  int open = 0;
  for (int i = 0; i < n && i < kGruppeSlots; ++i) {
    if (slots[i].status != AMT_OFFEN) continue;
    ++open;
    char amt[128] = {};
    ob_TextOf(amt, sizeof amt, AMT_TXT_NAME + slots[i].typ, {});
    ob_Text(&p, 3, kTxtOffenesAmt, {io_Str(amt)});
    // Persons are taken in their stored order and the search stops after four lines, so a fifth
    // applicant is not named. A vacancy without applicants gets its own line saying so.
    int applicants = 0;
    for (const gm_Character& c : gm_Characters) {
      if (applicants >= kBewerberZeilen) break;
      if (c.slot == GM_SLOT_NONE || ai_Bewerbung(&c) != slots[i].typ) continue;
      ob_Text(&p, 3, "$A$Z%1N2", {io_Int(c.slot)});
      ++applicants;
    }
    if (!applicants) ob_Text(&p, 3, kTxtNichts);
  }
  if (!open) ob_Text(&p, 3, kTxtNichts);
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
}
