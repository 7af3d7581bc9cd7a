/*
 * Shows a person's family tree and, from a click on a portrait, an information page whose buttons
 * lead to a money gift, the choice of a profession or the university. Each panel runs its own
 * ob_Frame loop inside the one that opened it, and the opener's form is disabled meanwhile. The
 * tree is computed as slots by ob_BaumFuellen, placed by the ob_Baum...X functions and rebuilt
 * after clicks. Changes to the game are not written into the characters here but sent as cm_
 * requests. The gift, profession and university panels return 1 once confirmed, and the
 * information page then disables the button used.
 */
#include "panels/ob_stammbaum.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai_antworten.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "panels/ob_frame.h"
#include "panels/ob_portrait.h"
#include "platform/inp.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_fade.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_hooks.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

namespace {

// Indexes into verwandte; the children follow from GM_VERWANDTE_KINDER up to index 7.
enum : int { kPartner = 0, kVater = 1, kMutter = 2 };
constexpr int32_t kNameWidth = 80, kLine = 16, kElternAbstand = 90, kTalentStep = 24;
constexpr int32_t kWerbender = 0, kUmworben = 4; // the courting's suitor and courted ids
constexpr uint8_t kHeWerbung = 65, kHeAusbildung = 94, kHeUni = 95, kHeFlags = 0x12;
constexpr int32_t kFtFenster = 1, kFtStammbaum = 6;
constexpr int32_t kRundeGlaubeNeu = 117;
constexpr int32_t kAlterKinder = 10;
constexpr int kLebend = 10, kTot = 15;

enum : int32_t {
  kTxtAuftraege = 6948,
  kTxtGeschenk = 6950,
  kTxtGeschenkKopf = 6951,
  kTxtGeschenkBetrag = 6952,
  kTxtGeschenkOk = 6953,
  kTxtGeschenkSchon = 6954,
  kTxtUebernahme = 6955,
  kTxtUebernahmeFrage = 6956,
  kTxtName = 6958,
  kTxtAlter = 6959,
  kTxtBeruf = 6960,
  kTxtArbeit = 6961,
  kTxtAemter = 6962,
  kTxtVermoegen = 6963,
  kTxtPartner = 6964,
  kTxtKinder = 6965,
  kTxtGeboren = 6966,
  kTxtGestorben = 6967,
  kTxtKeinPartner = 6968,
  kTxtWerbung = 6969,
  kTxtEhe = 6970,
  kTxtWitwe = 6971,
  kTxtTalente = 6972,
  kTxtZustand = 6974,
  kTxtGlaube = 1072,
  kTxtGlaubeNeu = 1067, // + faith from the switch on
  kTxtGlaubeAlt = 1070,
  kTxtAusbildung = 5795,
  kTxtUni = 5796,
  kTxtBerufWahl = 5799,
  kTxtUniKopf = 5802,
  kTxtSohn = 5805, // 5806 the daughter
  kTxtUniZurueck = 6069,
  kTxtBerufMann = 294,
  kTxtBerufFrau = 370,
  kTxtJobMann = 471,
  kTxtJobFrau = 498,
  kTxtAmtMann = 525,
  kTxtAmtFrau = 560,
  kTxtTalent = 4810,
  kTxtGruppe = 446, // + profession group
  kTxtZustandGruppe = 4657,
};
constexpr const char* kZeileText = "$5<$R%s$0<$3>$L%s$A$0>";
constexpr const char* kZeileZahl = "$5<$R%s$0<$3>$L%i$A$0>";
// One mask for each condition text, in the order of the text ids. The masks don't overlap, and
// several bits set within one still give a single line.
constexpr uint32_t kZustandGruppen[9] = {0xF,     0xF0,     0xF00,     0x3000,    0x1C000,
                                         0xE0000, 0x700000, 0x1800000, 0x1E000000};

// Null for a slot out of range as well as for a free one, so an empty box can be passed in as it
// is.
gm_Character* slot_person(uint16_t slot) {
  return slot < GM_MAX_CHARACTERS && gm_Characters[slot].slot != GM_SLOT_NONE ? &gm_Characters[slot] : nullptr;
}

uint16_t slot_of(const gm_Character* p) { return p ? p->slot : GM_SLOT_NONE; }

// Handle -1 stands for a button that was never made and never counts as clicked, so the loops need
// not ask which buttons exist.
bool clicked(int32_t handle) {
  return handle >= 0 && d2_ClickId != OB_CLICK_NONE && d2_ClickObj && d2_ClickObj->index == handle;
}

int32_t window_of(const ob_Panel& p, int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; }

int32_t win_width(int32_t win) {
  const d2_Win* w = d2_GetWin(win);
  return w ? w->width : 0;
}

// The field is read by its byte offset, and copying avoids any question of alignment or type.
float peak_age(const gm_Character* c) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(c) + GM_CHR_PEAK_AGE, 4);
  return v;
}

int32_t age_of(const gm_Character* p) { return int32_t(gm_GetAlter(p->slot)); }

void text_of(char* out, int32_t size, int32_t id, std::initializer_list<io_Arg> args = {}) {
  ob_TextOf(out, size, id, args);
}

// A label and value line of the information page.
void zeile(const ob_Panel& p, int32_t label, const char* value) {
  char l[96];
  text_of(l, sizeof l, label);
  ob_Text(&p, 2, kZeileText, {io_Str(l), io_Str(value)});
}

void datum(char* out, int32_t size, const gm_DisplayDate& d) {
  std::snprintf(out, size_t(size), "%i.%i.%i", int(d.day), int(d.month), int(d.year));
}

// The person he is courting, or null.
gm_Character* courted(const gm_Character* p) {
  // Walks the courting actions, he_fn_Handlung fetching the next one of the search. Those with a
  // negative phase are passed over, and only the suitor's side matches: the courted person gets
  // null unless courting too.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeWerbung)); a; a = he_fn_Handlung())
    if (a->phase >= 0 && he_GetData32(a, kWerbender) == p->id) return gm_FindCharacter(he_GetData32(a, kUmworben));
  return nullptr;
}

// The tree's drawing: the boxes, the names, the arms and the lines.
struct Box {
  uint16_t slot = GM_SLOT_NONE;
  int32_t frame = -1, portrait = -1; // a click on either picks the box
  int32_t x = 0, y = 0;
  int row = 0;
};

// Lives on the stack of ob_OpenStammbaum. The first n boxes belong to the last drawing, and their
// handles are what the click test compares.
struct Tree {
  ob_Panel panel;
  int32_t person_id = -1, flags = 0;
  Box boxes[OB_BAUM_REIHEN * OB_BAUM_PLAETZE];
  int n = 0;
};

void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) { d2_Line(x0, y0, x1, y1, 16, 16, 16); }

// The lines' window is a paintbox: parchment first, so that the lines stand on the page.
void fill_paintbox(const d2_Win* w) {
  // The lock is given back only if it was taken here, so a caller who already holds it keeps it.
  gfx_Surface* s = w->background_surface;
  const int32_t was_locked = s->locked;
  gfx_LockSurface(s);
  for (int32_t y = 0; y < w->height; ++y)
    for (int32_t x = 0; x < w->width; ++x) gfx_PutPixelRGB(x, y, 226, 208, 164, s);
  if (!was_locked) gfx_UnlockSurface(s);
}

// Builds the page from nothing on each call. A null subject leaves just the two empty parent
// boxes.
void draw_tree(Tree& t, const gm_Character* subject) {
  const int32_t win = window_of(t.panel, 1);
  // Reset before the window test, so that old handles can't be hit when nothing is drawn.
  t.n = 0;
  if (win < 0) return;
  d2_ClearWin(win, 0);
  ob_Baum tree{};
  ob_BaumFuellen(subject, &tree);
  int32_t bw = 0, bh = 0;
  ob_GfxSize(OB_GFX_BAUM_RAHMEN, &bw, &bh);
  const int32_t w = win_width(win);
  int32_t xs[OB_BAUM_REIHEN][OB_BAUM_PLAETZE] = {};
  ob_BaumElternX(w, bw, xs[OB_BAUM_ELTERN]);
  ob_BaumMitteX(w, bw, tree.spouse, xs[OB_BAUM_MITTE]);
  // Siblings follow the person and the spouse in the row, but their places are counted from 0.
  const int first_sibling = tree.spouse ? 2 : 1;
  for (int i = first_sibling; i < tree.count[OB_BAUM_MITTE]; ++i)
    xs[OB_BAUM_MITTE][i] = ob_BaumGeschwisterX(w, bw, i - first_sibling);
  for (int i = 0; i < tree.count[OB_BAUM_KINDER]; ++i)
    xs[OB_BAUM_KINDER][i] = ob_BaumKindX(w, bw, tree.count[OB_BAUM_KINDER], i);
  // The lines first, under the boxes: the parents to each other and down, the middle row to
  // its line above, the children to their line, which hangs from the person's.
  const d2_Win* dw = d2_GetWin(win);
  if (dw && dw->background_surface && d2_SetForm(t.panel.form, 1) >= 0) {
    fill_paintbox(dw);
    const int32_t top = OB_BAUM_Y[OB_BAUM_ELTERN] + bh / 2, mid = OB_BAUM_Y[OB_BAUM_MITTE];
    const int32_t above_mid = mid - 20, above_kids = OB_BAUM_Y[OB_BAUM_KINDER] - 20;
    line(xs[0][0] + bw, top, xs[0][1], top);
    // Falls from the middle between the parents to the line above the middle row.
    line(w / 2, top, w / 2, above_mid);
    int32_t lo = xs[1][0], hi = xs[1][0] + bw;
    for (int i = 0; i < tree.count[1]; ++i) {
      const int32_t cx = xs[1][i] + bw / 2;
      lo = std::min(lo, cx), hi = std::max(hi, cx);
      line(cx, above_mid, cx, mid);
    }
    // Stretched to the window's middle as well, so that it meets the line coming down from the
    // parents.
    line(std::min(lo, w / 2), above_mid, std::max(hi, w / 2), above_mid);
    if (tree.count[2] > 0) {
      // With a spouse the children hang from the middle between the two boxes, otherwise from
      // under the person's own.
      const int32_t from = tree.spouse ? w / 2 : xs[1][0] + bw / 2;
      line(from, mid + bh, from, above_kids);
      // Both ends start at the vertical line, so the horizontal one touches it wherever the
      // children stand.
      int32_t a = from, b = from;
      for (int i = 0; i < tree.count[2]; ++i) {
        const int32_t cx = xs[2][i] + bw / 2;
        a = std::min(a, cx), b = std::max(b, cx);
        line(cx, above_kids, cx, OB_BAUM_Y[2]);
      }
      line(a, above_kids, b, above_kids);
    }
  }
  for (int r = 0; r < OB_BAUM_REIHEN; ++r)
    for (int i = 0; i < tree.count[r]; ++i) {
      Box& b = t.boxes[t.n++];
      b.slot = tree.slot[r][i];
      b.row = r;
      b.x = xs[r][i];
      b.y = OB_BAUM_Y[r];
      const gm_Character* p = slot_person(b.slot);
      b.frame = d2_AddObj(b.x, b.y, OB_GFX_BAUM_RAHMEN, win);
      // A person without a portrait of their own gets the basic one; a box without a person gets
      // the empty picture.
      const int32_t portrait = p ? (p->portrait >= 0 ? p->portrait : GM_PORTRAIT_BASIS) : OB_GFX_BAUM_LEER;
      b.portrait = d2_AddObj(b.x + 2, b.y + 2, portrait, win);
      const bool pickable = p && ob_BaumWaehlbar(t.flags, r, p);
      // Frame and portrait lie on each other and are switched together, since the click may report
      // either.
      for (int32_t h : {b.frame, b.portrait}) {
        if (h < 0) continue;
        if (pickable) ob_MakeButton(h, true);
        else d2_EnableObj(h, 0);
      }
      if (!p) continue;
      char name[96];
      io_TextBuffer(name, sizeof name, "%1N7", {io_Int(p->slot)});
      ob_AddTextMitte(name, b.x + bw / 2, b.y + bh + 3, kNameWidth, 'E', win);
      if (p == subject && p->farbe > 0) d2_AddObj(b.x - 10, b.y - 10, p->farbe, win);
    }
}

// Makes one or two buttons. With n 0 nothing happens and out keeps the caller's -1.
void add_row(int32_t win, int32_t* out, const int32_t* ids, const gm_Character* p, int n) {
  char t[3][96] = {};
  for (int i = 0; i < n; ++i) text_of(t[i], sizeof t[i], ids[i], {io_Int(p->slot)});
  if (n == 1) sv_AddButtonRow(win, 8, out, 1, t[0]);
  else if (n == 2) sv_AddButtonRow(win, 8, out, 2, t[0], t[1]);
}

} // namespace

// The parents stand symmetrically with a gap of 180 between them: width 800 and box 64 give x 246
// and 490.
void ob_BaumElternX(int32_t w, int32_t b, int32_t out[2]) {
  out[0] = w / 2 - b - kElternAbstand;
  out[1] = w / 2 + kElternAbstand;
}

// Returns how many places it filled. With width 800 and box 64 a person alone stands at 368, a
// couple at 320 and 416.
int ob_BaumMitteX(int32_t w, int32_t b, bool with_spouse, int32_t out[2]) {
  if (!with_spouse) {
    out[0] = w / 2 - b / 2;
    return 1;
  }
  out[0] = w / 2 - b - 16;
  out[1] = w / 2 + 16;
  return 2;
}

// Alternates left and right, the inner places first: width 800 and box 64 give 176, 560, 80 and
// 656. Any further index would share the last place.
int32_t ob_BaumGeschwisterX(int32_t w, int32_t b, int i) {
  switch (i) {
  case 0: return w / 5 + 16;
  case 1: return 4 * w / 5 - b - 16;
  case 2: return w / 5 - 16 - b;
  default: return 4 * w / 5 + 16;
  }
}

// An odd number puts the first child in the middle and the rest in turn left and right of it:
// three children at width 800 and box 64 stand at 368, 264 and 472. An even number leaves the
// middle free, and four stand at 316, 420, 212 and 524.
int32_t ob_BaumKindX(int32_t w, int32_t b, int count, int i) {
  if (count % 2 == 1) {
    const int32_t c = w / 2 - b / 2;
    if (i == 0) return c;
    const int32_t step = (i + 1) / 2 * (b + 40);
    return i % 2 == 1 ? c - step : c + step;
  }
  switch (i) {
  case 0: return w / 2 - b - 20;
  case 1: return w / 2 + 20;
  case 2: return w / 2 - 2 * b - 60;
  default: return w / 2 + b + 60;
  }
}

// Fills the three rows with slots and needs no window. The parents' row always counts two, an
// unknown parent being GM_SLOT_NONE, while the other rows count only the people found.
void ob_BaumFuellen(const gm_Character* s, ob_Baum* t) {
  if (!t) return;
  for (auto& row : t->slot)
    for (uint16_t& v : row) v = GM_SLOT_NONE;
  t->count[0] = 2;
  t->count[1] = t->count[2] = 0;
  t->spouse = false;
  if (!s) return;
  const gm_Character* father = gm_FindCharacter(s->verwandte[kVater]);
  t->slot[0][0] = slot_of(father);
  t->slot[0][1] = slot_of(gm_FindCharacter(s->verwandte[kMutter]));
  t->slot[1][t->count[1]++] = s->slot;
  const gm_Character* spouse = gm_FindCharacter(s->verwandte[kPartner]);
  // The flag on either of the two is enough to leave the spouse out.
  if (spouse && !(s->flags & OB_FLAG_ALLEIN) && !(spouse->flags & OB_FLAG_ALLEIN)) {
    t->slot[1][t->count[1]++] = spouse->slot;
    t->spouse = true;
  }
  int siblings = 0;
  // Siblings are the father's other children, so without a known father there are none, and
  // children of the mother alone don't appear. Their kind is not tested, unlike that of the
  // person's own children below.
  for (int i = GM_VERWANDTE_KINDER; father && i < 8 && siblings < OB_BAUM_GESCHWISTER; ++i) {
    const gm_Character* c = gm_FindCharacter(father->verwandte[i]);
    if (!c || c->id == s->id) continue;
    t->slot[1][t->count[1]++] = c->slot;
    ++siblings;
  }
  for (int i = GM_VERWANDTE_KINDER; i < 8 && t->count[2] < OB_BAUM_KINDER_MAX; ++i) {
    const gm_Character* c = gm_FindCharacter(s->verwandte[i]);
    if (c && c->kind < kLebend) t->slot[2][t->count[2]++] = c->slot;
  }
}

// Decides by row whether a box becomes a button. Being pickable doesn't yet open a page:
// ob_BaumSeitenModus decides that after the click.
bool ob_BaumWaehlbar(int32_t flags, int row, const gm_Character* p) {
  const bool blocked = flags & (OB_SB_GESPERRT | OB_SB_ERBE);
  switch (row) {
  case OB_BAUM_ELTERN: return !blocked;
  // OB_SB_MITTE opens this row even when one of the blocking flags is set.
  case OB_BAUM_MITTE: return (flags & OB_SB_MITTE) || ((flags & OB_SB_WAEHLBAR) && !blocked);
  case OB_BAUM_KINDER:
    if ((flags & OB_SB_WAEHLBAR) && !blocked) return true;
    // In the heir's choice a child must be older than 10: exactly 10.0 is refused, 10.5 passes.
    return (flags & OB_SB_ERBE) && (flags & OB_SB_KINDER_ALT) && p && gm_GetAlter(p->slot) > float(kAlterKinder);
  default: return false;
  }
}

// The page mode after a click, -1 for no page. Mode 1 offers the takeover, which the heir's choice
// gives for anybody but the subject; OB_SB_MITTE is asked first and always gives the plain page.
int ob_BaumSeitenModus(int32_t flags, bool subject) {
  if (flags & OB_SB_MITTE) return 0;
  if (flags & OB_SB_ERBE) return subject ? 0 : 1;
  return -1;
}

// The least gift is 0.5% of the wealth but at least 1600; the largest is 5% or the cash, whichever
// is less, but at least 3200. Wealth 1000000 with cash 20000 gives 5000 to 20000. The top may
// exceed the cash of a poor giver, so the money is checked again when the gift is sent.
void ob_GeschenkSpanne(int32_t wealth, int32_t cash, int32_t* min, int32_t* max) {
  const float v = float(std::max(wealth, 0));
  const int32_t lo = std::max(int32_t(v * 0.005f), int32_t(1600));
  int32_t hi = std::max(int32_t(std::min(float(std::max(cash, 0)), v * 0.05f)), int32_t(3200));
  // A rich giver with little cash would get a slider that ends before it starts.
  hi = std::max(hi, lo);
  if (min) *min = lo;
  if (max) *max = hi;
}

// 1.5% of the wealth, so 200000 costs 3000; negative wealth counts as 0.
int32_t ob_AusbildungKosten(int32_t wealth) { return int32_t(float(std::max(wealth, 0)) * 0.015f); }

// The player's sex decides which parent entry has to name them.
bool ob_IstKindVon(const gm_Character* p, const gm_Character* player) {
  if (!p || !player) return false;
  return p->verwandte[player->sex == 1 ? kMutter : kVater] == player->id;
}

// Needs a child without a profession, with no training under way, and at most four years short of
// the peak age: with a peak age of 20 it starts at 16.
bool ob_AusbildungMoeglich(const gm_Character* c) {
  if (!c || c->beruf != 0) return false;
  if (he_FindFirst(2, HE_KEY_TYPE, int32_t(kHeAusbildung), HE_KEY_PERSON, int32_t(c->slot))) return false;
  return gm_GetAlter(c->slot) + 4.0f >= peak_age(c);
}

void ob_OpenStammbaum(int32_t person_id, int32_t flags, int32_t title, int32_t word) {
  // Both early returns stand before the opening event, so that each one reported is followed by
  // its closing event.
  if (!ob_CheckWindow(kFtFenster)) return;
  const gm_Character* subject = gm_FindCharacter(person_id);
  if (!subject) return;
  gm_Hook.FTReportEvent(kFtStammbaum, nullptr, 0, 0);
  Tree t;
  t.person_id = person_id;
  t.flags = flags;
  t.panel.self = sv_ScreenIdOf(ob_OpenStammbaum);
  t.panel.word = word;
  ob_OpenForm(&t.panel, OB_FORM_STAMMBAUM);
  ob_Text(&t.panel, 2, title ? title : OB_TXT_STAMMBAUM);
  draw_tree(t, subject);
  while (ob_Frame(&t.panel)) {
    // Looked up by id in every frame, because the person may vanish while the tree is open; the
    // tree then closes itself.
    subject = gm_FindCharacter(person_id);
    if (!subject) {
      ob_Close();
      continue;
    }
    if (d2_ClickId != OB_CLICK_NONE && d2_ClickObj) {
      const Box* hit = nullptr;
      for (int i = 0; i < t.n && !hit; ++i)
        if (clicked(t.boxes[i].frame) || clicked(t.boxes[i].portrait)) hit = &t.boxes[i];
      gm_Character* p = hit ? slot_person(hit->slot) : nullptr;
      if (p) {
        const int mode = ob_BaumSeitenModus(flags, p == subject);
        if (mode >= 0) {
          // The page runs its own loop inside this one, and the tree must not take its clicks
          // meanwhile.
          if (t.panel.form >= 0) d2_EnableForm(t.panel.form, 0);
          ob_ShowSpielerInfo(p, mode);
          if (t.panel.form >= 0) d2_EnableForm(t.panel.form, 1);
        }
      }
      // Redrawn after any click on an object, with a fresh lookup, since relations may have
      // changed while the page was open.
      draw_tree(t, gm_FindCharacter(person_id));
    }
    // The heir's choice can't be dismissed with the right button; it ends with the takeover or
    // when the subject is gone.
    if (inp_RightUp && !(flags & OB_SB_ERBE)) ob_Close();
  }
  ob_CloseForm(&t.panel, false);
  gm_Hook.FTReportEvent(kFtStammbaum, nullptr, 1, 0);
}

// Writes the person's data line by line, then the talents and conditions, then at most two buttons
// depending on the mode and on who the person is to the local player. All this is done once; the
// loop below just handles clicks.
void ob_ShowSpielerInfo(gm_Character* p, int mode) {
  gm_Character* me = gm_CurrentPlayer;
  if (!p) return;
  ob_Panel pan;
  pan.self = sv_ScreenIdOf(ob_ShowSpielerInfo);
  pan.word = sv_MasterFlags;
  ob_OpenForm(&pan, OB_FORM_INFO_SPIELER);
  const bool frau = p->sex == 1;
  char v[200];
  ob_Text(&pan, 1, kTxtName, {io_Int(p->slot)});
  gm_DisplayDate d{};
  gm_GetGeburtsdatum(p, &d);
  datum(v, sizeof v, d);
  zeile(pan, kTxtGeboren, v);
  // A date of death takes the place of the age line.
  if (gm_GetTodesdatum(p, &d)) {
    datum(v, sizeof v, d);
    zeile(pan, kTxtGestorben, v);
  } else {
    char l[96];
    text_of(l, sizeof l, kTxtAlter);
    ob_Text(&pan, 2, kZeileZahl, {io_Str(l), io_Int(age_of(p))});
  }
  // With profession 0 the job is shown instead, from its own range of texts.
  if (p->beruf != 0) {
    text_of(v, sizeof v, (frau ? kTxtBerufFrau : kTxtBerufMann) + p->beruf);
    zeile(pan, kTxtBeruf, v);
  } else {
    text_of(v, sizeof v, (frau ? kTxtJobFrau : kTxtJobMann) + p->job);
    zeile(pan, kTxtArbeit, v);
  }
  {
    const int32_t amt_text = frau ? kTxtAmtFrau : kTxtAmtMann;
    char a[80] = {}, b[80] = {};
    if (p->amt) text_of(a, sizeof a, amt_text + p->amt);
    if (p->amt_extra[2]) text_of(b, sizeof b, amt_text + p->amt_extra[2]);
    // Two offices stand on separate lines through $N, a single one alone, and none as a dash.
    if (!a[0] && !b[0]) std::snprintf(v, sizeof v, "-");
    else if (a[0] && b[0]) std::snprintf(v, sizeof v, "%s$N%s", a, b);
    else std::snprintf(v, sizeof v, "%s", a[0] ? a : b);
    zeile(pan, kTxtAemter, v);
  }
  io_TextBuffer(v, sizeof v, "%T", {io_Int(eval_GetVermoegen(p))});
  zeile(pan, kTxtVermoegen, v);
  {
    const gm_Character* s = gm_FindCharacter(p->verwandte[kPartner]);
    const gm_Character* c = courted(p);
    // The order matters: a living spouse comes first, then a courting, and only then a dead
    // spouse. A widower who courts again is therefore shown as courting.
    if (s && s->kind != kTot) text_of(v, sizeof v, kTxtEhe, {io_Int(s->slot)});
    else if (c) text_of(v, sizeof v, kTxtWerbung, {io_Int(c->slot)});
    else if (s) text_of(v, sizeof v, kTxtWitwe, {io_Int(s->slot)});
    else text_of(v, sizeof v, kTxtKeinPartner);
    zeile(pan, kTxtPartner, v);
  }
  // The texts change from round 117 on; klasse is added to the base of the period.
  text_of(v, sizeof v, (gm_CurrentDate.round >= kRundeGlaubeNeu ? kTxtGlaubeNeu : kTxtGlaubeAlt) + p->klasse);
  zeile(pan, kTxtGlaube, v);
  zeile(pan, kTxtKinder, "");
  int kinder = 0;
  // Lists every child still found, without the test of their kind that the tree makes.
  for (int i = GM_VERWANDTE_KINDER; i < 8; ++i)
    if (const gm_Character* c = gm_FindCharacter(p->verwandte[i])) {
      ob_Text(&pan, 2, "$3>$L%1N1$A$0>", {io_Int(c->slot)});
      ++kinder;
    }
  if (!kinder) ob_Text(&pan, 2, "$3>$L-$A$0>");
  // The talents and the conditions.
  const int32_t w3 = window_of(pan, 3);
  if (w3 >= 0) {
    const int32_t width = win_width(w3);
    text_of(v, sizeof v, kTxtTalente);
    ob_AddTextMitte(v, width / 2, 0, width, 'E', w3);
    int32_t y = kTalentStep;
    for (int i = 0; i < GM_TALENTE; ++i, y += kTalentStep) {
      text_of(v, sizeof v, kTxtTalent + i);
      ob_AddListRow(v, 10, y, 160, 'D', w3);
      sv_DrawTalentBar(175, y, p, i, OB_GFX_INFO_TALENT, w3);
    }
    text_of(v, sizeof v, kTxtZustand);
    ob_AddTextMitte(v, width / 2, y, width, 'E', w3);
    y += kLine + 4;
    // A person without any condition ends the loop at once.
    for (int g = 0; g < 9 && p->zustand; ++g)
      if (p->zustand & kZustandGruppen[g]) {
        text_of(v, sizeof v, kTxtZustandGruppe + g);
        ob_AddListRow(v, 10, y, width - 20, 'D', w3);
        y += kLine;
      }
  }
  // The buttons by mode.
  const int32_t w4 = window_of(pan, 4);
  // All handles start at -1, so that buttons not offered below are ignored by clicked().
  int32_t row[2] = {-1, -1};
  int32_t uebernahme = -1, geschenk = -1, zweiter = -1, auftraege = -1;
  bool uni = false;
  if (w4 >= 0 && me) {
    if (mode == 1) {
      const int32_t id = kTxtUebernahme;
      add_row(w4, row, &id, p, 1);
      uebernahme = row[0];
    } else if (ob_IstKindVon(p, me)) {
      int32_t ids[2];
      int n = 0;
      // The flag sits on the giver, so one gift blocks further ones to all the children as long as
      // it is set.
      const bool gift = !(me->flags & OB_FLAG_GESCHENK);
      if (gift) ids[n++] = kTxtGeschenk;
      // With a profession the university is offered, without one the training, never both.
      // Together with the gift that is at most two, which ids and row are sized for.
      if (p->beruf != 0 && !(p->flags & OB_FLAG_STUDIERT)) {
        ids[n++] = kTxtUni;
        uni = true;
      } else if (ob_AusbildungMoeglich(p)) {
        ids[n++] = kTxtAusbildung;
      }
      add_row(w4, row, ids, p, n);
      geschenk = gift ? row[0] : -1;
      // The second button is the last one made, unless that is the gift. Without a gift it stands
      // in row[0], after one in row[1].
      zweiter = n > (gift ? 1 : 0) ? row[n - 1] : -1;
      // Without money the gift button still shows but can't be pressed.
      if (geschenk >= 0) d2_EnableObj(geschenk, eval_GetCharGeld(me) > 0 ? 1 : 0);
    } else if (p == me && main_HasAuftrag(me->id)) {
      const int32_t id = kTxtAuftraege;
      add_row(w4, row, &id, p, 1);
      auftraege = row[0];
    }
  }
  // Runs a panel with this page disabled and hands on its result, 1 meaning that the button has
  // done its work.
  auto sub = [&](auto&& panel) {
    if (pan.form >= 0) d2_EnableForm(pan.form, 0);
    const int32_t r = panel();
    if (pan.form >= 0) d2_EnableForm(pan.form, 1);
    return r;
  };
  while (ob_Frame(&pan)) {
    if (clicked(uebernahme)) {
      if (sv_MessageBox(kTxtUebernahmeFrage, 0, {io_Int(p->slot), io_Int(p->slot)}) == 1) {
        cm_RequestDynastieLink(me->id, p->id);
        // Closes two screens, this page and the tree below it, from which mode 1 is reached.
        sv_CloseTopScreens(2);
      }
    } else if (clicked(geschenk)) {
      if (sub([&] { return ob_OpenGeschenk(me, p); }) == 1) d2_EnableObj(geschenk, 0);
    } else if (clicked(zweiter)) {
      if (sub([&] { return uni ? ob_OpenUni(me, p) : ob_ChooseBeruf(me, p); }) == 1) d2_EnableObj(zweiter, 0);
    } else if (clicked(auftraege)) {
      sub([&] {
        gm_Hook.main_ShowAuftraege(me->id);
        return int32_t(0);
      });
    } else if (inp_RightUp) {
      ob_Close();
    }
  }
  ob_CloseForm(&pan, false);
}

// Offers the slider only while the giver's gift flag is clear. Returns 1 once the button is
// pressed, 0 when the panel is left or a person is missing.
int32_t ob_OpenGeschenk(gm_Character* giver, gm_Character* receiver) {
  if (!giver || !receiver) return 0;
  int32_t lo = 0, hi = 0;
  const int32_t wealth = eval_GetVermoegen(giver);
  // The cash is that of the current town alone, the wealth the giver's whole fortune.
  ob_GeschenkSpanne(wealth, gm_GetGeld(gm_CharListe(giver), sv_CurrentStadt), &lo, &hi);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenGeschenk);
  ob_OpenForm(&p, OB_FORM_GESCHENK);
  ob_Text(&p, 1, kTxtGeschenkKopf);
  int32_t buttons[2] = {-1, -1};
  int32_t slider = -1;
  if (giver->flags & OB_FLAG_GESCHENK) {
    ob_Text(&p, 1, kTxtGeschenkSchon);
  } else {
    ob_Text(&p, 1, kTxtGeschenkBetrag, {io_Int(receiver->slot), io_Str(gm_Staedte[sv_CurrentStadt].name)});
    const int32_t win = window_of(p, 2);
    if (win >= 0) {
      // The slider works in displayed money, so the limits are converted here and the chosen value
      // is converted back by ob_ReadGeld.
      const int32_t a = ob_ShowGeld(lo), b = ob_ShowGeld(hi);
      slider = d2_AddSlider(16, 8, std::max(win_width(win) - 32, 32), a, b, OB_GFX_GUNST, D2_SF_HORIZONTAL, win);
      if (d2_Obj* o = d2_GetObj(slider)) d2_SliderSet(o, a, b, a, 0);
    }
    const int32_t base = ob_Text(&p, 3, kTxtGeschenkOk);
    buttons[0] = ob_Button(&p, 3, base, 0);
    buttons[1] = ob_Button(&p, 3, base, 1);
  }
  int32_t result = 0;
  while (ob_Frame(&p)) {
    int which = -1;
    const ob_Answer a = ob_Step(&p, buttons, 2, -1, &which);
    if (a == OB_BUTTON && which == 0) {
      const d2_Obj* o = d2_GetObj(slider);
      const int32_t amount = o ? ob_ReadGeld(d2_SliderValue(o)) : lo;
      // Checked at the press of the button, because the cash may have changed since the slider's
      // limits were set.
      if (ob_CheckGeld(giver, amount, sv_CurrentStadt)) {
        ob_SendGroup("gift", [&] {
          cm_RequestTransferGeld(receiver->id, giver->id, uint8_t(sv_CurrentStadt), amount);
          // Mask and value are the same bit, so the giver's other flags stay as they are.
          cm_RequestSetBits(giver->id, int32_t(GM_CHR_FLAGS), 4, int32_t(OB_FLAG_GESCHENK), int32_t(OB_FLAG_GESCHENK));
        });
      }
      result = 1;
      ob_Close();
    } else if (a != OB_NOTHING) {
      ob_Close();
    }
  }
  ob_CloseForm(&p, false);
  return result;
}

// The price is fixed when the panel opens, so the sum in the text is the one sent. No money is
// moved here; the request carries the cost.
int32_t ob_ChooseBeruf(gm_Character* player, gm_Character* child) {
  if (!player || !child) return 0;
  const int32_t cost = ob_AusbildungKosten(eval_GetVermoegen(player));
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ChooseBeruf);
  ob_OpenForm(&p, OB_FORM_BERUFWAHL);
  ob_Text(&p, 0, kTxtBerufWahl, {io_Id(kTxtSohn + (child->sex == 1 ? 1 : 0)), io_Int(child->slot), io_Int(cost)});
  constexpr int kGruppen = 12;
  int32_t buttons[kGruppen];
  const int32_t win = window_of(p, 0);
  for (int i = 0; i < kGruppen; ++i) {
    // Three columns and four rows: group icon 4 stands at x 196, y 180.
    buttons[i] = win >= 0 ? d2_AddObj(100 + 96 * (i % 3), 100 + 80 * (i / 3), OB_GFX_BERUFSGRUPPE + i, win) : -1;
    if (buttons[i] >= 0) ob_MakeButton(buttons[i], true);
    // Groups count from 1, icons from 0, hence the + 1 here and in the request.
    if (d2_Obj* o = d2_GetObj(buttons[i])) io_TextBuffer(o->hover_text, int32_t(sizeof o->hover_text), kTxtGruppe + i + 1);
  }
  int32_t result = 0;
  while (ob_Frame(&p)) {
    // Ends with the first hit, so that one frame can't send two requests.
    for (int i = 0; i < kGruppen && result == 0; ++i) {
      if (!clicked(buttons[i])) continue;
      HE_request r = he_NewRequest(kHeAusbildung, child->id, kHeFlags);
      r.owner = -1;
      // The order of these words is the layout of the action's data: payer, profession, price.
      const int32_t words[3] = {player->id, int32_t(gm_GetBerufId(uint8_t(i + 1), 1)), cost};
      std::memcpy(r.data, words, sizeof words);
      cm_RequestAllocHE(&r);
      result = 1;
      ob_Close();
    }
    if (result == 0 && inp_RightUp) ob_Close();
  }
  ob_CloseForm(&p, false);
  return result;
}

int32_t ob_OpenUni(gm_Character*, gm_Character* student) {
  gm_Character* player = gm_CurrentPlayer; // the offers and the order are the local player's
  if (!student || !player) return 0;
  ai_StudienAngebot offers[AI_STUDIEN_ANGEBOTE] = {};
  // Computed once, so that what is ordered is exactly what was shown.
  ai_CalcStudium(player, offers);
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenUni);
  ob_OpenForm(&p, OB_FORM_UNI);
  ob_Text(&p, 1, kTxtUniKopf, {io_Id(kTxtSohn + (student->sex == 1 ? 1 : 0)), io_Int(student->slot), io_Int(5)});
  int32_t icons[AI_STUDIEN_ANGEBOTE] = {-1, -1, -1};
  const int32_t win = window_of(p, 2);
  for (int i = 0; i < AI_STUDIEN_ANGEBOTE && win >= 0; ++i) {
    const int32_t y = 10 + 90 * i;
    icons[i] = d2_AddObj(20, y, OB_GFX_UNI, win);
    if (icons[i] >= 0) ob_MakeButton(icons[i], true);
    char t[96];
    // Offer i belongs to town i + 1; town 0 has none.
    ob_AddListRow(gm_Staedte[i + 1].name, 190, y, 200, 'E', win);
    text_of(t, sizeof t, kTxtTalent + offers[i].fach);
    ob_AddListRow(t, 190, y + 20, 200, 'D', win);
    text_of(t, sizeof t, kTxtTalent + offers[i].variante);
    ob_AddListRow(t, 190, y + 40, 200, 'D', win);
    io_TextBuffer(t, sizeof t, "%T", {io_Int(offers[i].kosten)});
    ob_AddListRow(t, 190, y + 60, 200, 'D', win);
  }
  const int32_t back = ob_Button(&p, 3, ob_Text(&p, 3, kTxtUniZurueck), 0);
  int32_t result = 0;
  while (ob_Frame(&p)) {
    for (int i = 0; i < AI_STUDIEN_ANGEBOTE && result == 0; ++i) {
      if (!clicked(icons[i])) continue;
      HE_request r = he_NewRequest(kHeUni, student->id, kHeFlags);
      r.owner = -1;
      // Payer's id at byte 0, price at 8, then the two talent numbers as single bytes at 12 and
      // 13. Bytes 4 to 7 stay as he_NewRequest left them.
      std::memcpy(r.data, &player->id, 4);
      std::memcpy(r.data + 8, &offers[i].kosten, 4);
      r.data[12] = offers[i].fach;
      r.data[13] = offers[i].variante;
      cm_RequestAllocHE(&r);
      // Marks the student along with the order, so that the information page doesn't offer the
      // university again.
      cm_RequestSetBits(student->id, int32_t(GM_CHR_FLAGS), 4, int32_t(OB_FLAG_STUDIERT), int32_t(OB_FLAG_STUDIERT));
      result = 1;
      ob_Close();
    }
    if (result == 0 && (clicked(back) || inp_RightUp)) ob_Close();
  }
  ob_CloseForm(&p, false);
  return result;
}

// Code that opens the tree through gm_Hook depends on this having run before.
void ob_InstallStammbaumHooks() { gm_Hook.ob_OpenStammbaum = ob_OpenStammbaum; }
