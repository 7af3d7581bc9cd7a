/*
 * Builds a pages panel that sorts the people tied to the current player into tabs such as
 * relatives, friends, trials and elections, and lets one of them be picked. Each page is a row of
 * ob_SeitenTabelle pairing a collector with a drawer. A collector called with n 0 just counts,
 * which decides whether its tab is enabled; called with cards it fills them, and the drawer then
 * lays them out. What wert and extra mean on a card is agreed between the two functions of a row,
 * so they must change together. ob_ShowPersonenSeiten counts first, then opens the form, draws,
 * and recounts at intervals until the panel closes.
 */
#include "panels/ob_seiten.h"

#include <cstring>
#include <utility>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_ex_crime.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "panels/ob_filter.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "platform/tb.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

// Outlives the panel: a call with a start outside the table reopens this page, and ob_ResetSeiten
// puts it back to 0.
int32_t ob_SeiteAktuell = 0;

namespace {

// Both limits are inclusive: a favour of exactly 75 still makes a friend, exactly 33 still an
// enemy.
constexpr float kFreund = 75.0f, kFeind = 33.0f;
constexpr int kGeliebteMax = 4;
constexpr int32_t kProzessRunden = 200;
constexpr int kProzessPersonen = 6;
constexpr int kProzessDatum = 25; // the trial date in the type data (its round first)
constexpr uint32_t kBeleidigt = 0x400; // the pending-insult flag in the privilege flag word
constexpr int kWaehlerMax = 6, kBewerberMax = 3, kAemterMax = 4;
constexpr int32_t kRefreshTicks = 216;
constexpr int32_t kKartenAbstand = 112, kKartenStart = 40, kKartenX = 75;
constexpr int32_t kGfxPfeile = 1747, kGfxTab = 174;
constexpr int32_t kTabBreite = 185;
constexpr int32_t kWinTitel = 1, kWinListe = 2, kWinPfeile = 3, kWinTabs = 4;
// Entries marked with a plus are bases. The drawer adds the card's wert, so a relation value of 6
// on the family page prints text 4772 + 6 = 4778; a new value needs its text at the matching
// place.
enum : int32_t {
  kTxtFamilie = 4771,
  kTxtVerwandt = 4772, // + relation kind
  kTxtFreunde = 4782,
  kTxtFeinde = 4783,
  kTxtGeliebte = 4784,
  kTxtProzessGegen = 4785,
  kTxtRolle = 4786, // + role
  kTxtSpionage = 4791,
  kTxtSpion = 4792, // + relation
  kTxtBewerbung = 4794,
  kTxtBewerber = 4795, // + relation
  kTxtWahlen = 4797,
  kTxtTab = 4763, // + page
};

bool running(const HE* a) { return a && a->phase >= 0; }

// Fills card k for the person unless n is 0 or the cards are full; counts him either way.
struct Fill {
  const gm_Character* viewer;
  // The capacity of cards; 0 turns on counting, in which cards is not touched and may be null.
  int n;
  PortraitCard* cards;
  const ob_TargetFilter* filter;
  int count = 0;
  bool full() const { return n > 0 && count >= n; }
  void add(const gm_Character* c, int32_t wert, int32_t extra = 0) {
    // A person who was not found is skipped and not counted, so callers pass lookups straight in.
    if (!c) return;
    if (n > 0) {
      // Leaves before the increment, so in filling mode count never passes n and can serve as the
      // number of valid cards.
      if (count >= n) return;
      PortraitCard& k = cards[count];
      k = PortraitCard{};
      k.person = c->slot;
      k.wert = wert;
      k.extra = extra;
      ob_CalcPortraitIcons(&k);
      // Without a filter everybody can be picked. A person who fails it still gets a card, just
      // not a pickable one.
      k.pickable = !filter || ob_MatchCharacterFilter(viewer->slot, c->slot, filter, nullptr) ? 1 : 0;
    }
    ++count;
  }
};

void clear(int n, PortraitCard* cards) {
  for (int i = 0; i < n; ++i) cards[i] = PortraitCard{};
}

// Compares addresses, so the viewer must point into gm_Characters itself; a copy of him would be
// listed as somebody else.
bool other(const gm_Character& c, const gm_Character* viewer) { return c.slot != GM_SLOT_NONE && &c != viewer; }

// Favour ranked lists: a better value replaces the last card and moves up past worse ones.
int ranked(const gm_Character* viewer, int n, PortraitCard* cards, const ob_TargetFilter* filter, bool friends) {
  if (!viewer) return 0;
  clear(n, cards);
  // An enemy list looks for low values, so the blank cards start at 100, above the limit of 33,
  // and any enemy displaces them.
  if (!friends)
    for (int i = 0; i < n; ++i) cards[i].wert = 100;
  int inserted = 0;
  for (const gm_Character& c : gm_Characters) {
    if (!other(c, viewer) || c.kind < 2 || c.kind > 7) continue;
    // A rival is never a friend, and as an enemy he counts with favour 0 whatever the calculation
    // would give.
    const bool rival = c.rivale == viewer->id;
    if (friends && rival) continue;
    const float f = rival ? 0.0f : eval_CalcGunst(viewer, &c, 1);
    if (friends ? f < kFreund : f > kFeind) continue;
    // Counted before the comparison with the last card, so counting mode gets everybody who
    // qualifies.
    ++inserted;
    if (n <= 0) continue;
    PortraitCard& last = cards[n - 1];
    if (friends ? !(f > float(last.wert)) : !(f < float(last.wert))) continue;
    // A Fill over just the last card: its index 0 is cards[n - 1], so add overwrites the worst
    // entry.
    Fill one{viewer, 1, &last, filter};
    one.add(&c, int32_t(f));
    // Keeps the cards sorted with the best first. With friends at 90, 85, 80, a favour of 87.6
    // replaces the 80 as 87, passes 85 and stops below 90, giving 90, 87, 85.
    for (int i = n - 1; i > 0; --i) {
      const bool move = friends ? cards[i - 1].wert < cards[i].wert : cards[i - 1].wert > cards[i].wert;
      if (!move) break;
      std::swap(cards[i - 1], cards[i]);
    }
  }
  return n <= 0 ? inserted : (inserted < n ? inserted : n);
}

int32_t trial_round(const HE* a) {
  gm_Date d{};
  // Copied bytewise because offset 25 is not aligned for a gm_Date; the six person ids take bytes
  // 0 to 23 before it.
  std::memcpy(&d, a->data + kProzessDatum, sizeof d);
  return d.round;
}

// The title, centred at y 8 over the window's width, in font D.
void title(int32_t list, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  const d2_Win* w = d2_GetWin(list);
  if (!w) return;
  char line[256] = {};
  io_TextBuffer(line, sizeof line, text, args);
  ob_AddTextMitte(line, w->width / 2, 8, w->width, 'D', list);
}

// Call it after the card was drawn: it places the text by k.y, which no collector sets.
void card_text(int32_t list, const PortraitCard& k, int32_t id) {
  char line[256] = {};
  ob_TextOf(line, sizeof line, id, {io_Int(k.person)});
  ob_AddTextMitte(line, 130 + 100, k.y + 30, 200, 'D', list);
}

// What every page draws after its cards: the sliders react, one card a scroll step.
void finish(int32_t list, int32_t scroll, int count, PortraitCard* cards) {
  for (int i = 0; i < count; ++i)
    if (cards[i].slider >= 0) d2_EnableObj(cards[i].slider, 1);
  // Both scroll values must stay equal to the card distance. scroll_step is a byte, so a distance
  // above 255 would be cut off there.
  if (d2_Win* w = d2_GetWin(list)) {
    w->scroll_step = uint8_t(kKartenAbstand);
    w->scroll_amount = kKartenAbstand;
  }
  // ob_ClearSeite has set the window back to the top; a redraw that kept its arrows returns here
  // to where the reader was.
  if (scroll > 0) d2_ScrollWin(0, scroll, list);
}

// For pages without text beside the cards; without a window the ordinary card column is used.
int32_t centred_column(int32_t list) {
  int32_t fw = 0, fh = 0;
  ob_GfxSize(OB_GFX_KARTE, &fw, &fh);
  const d2_Win* w = d2_GetWin(list);
  return w ? (w->width - fw) / 2 : kKartenX;
}

// Cards in one column from y0, the per-card text (text id base + card value, 0 none).
int column(int32_t form, int32_t list, int32_t arrows, int count, PortraitCard* cards, int32_t x, int32_t y0,
           int32_t text_base, io_TextRef head, std::initializer_list<io_Arg> args = {}) {
  // Returns before anything is cleared, so an empty list leaves the window as it was.
  if (count <= 0) return 0;
  (void)form;
  const int32_t scroll = ob_ClearSeite(form, list, arrows);
  if (head.id >= 0 || head.s) title(list, head, args);
  for (int i = 0; i < count; ++i) {
    ob_DrawPortraitText(x, y0 + kKartenAbstand * i, 'E', &cards[i], 1, list);
    if (text_base) card_text(list, cards[i], text_base + cards[i].wert);
  }
  finish(list, scroll, count, cards);
  return 1;
}

int draw_familie(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  return column(f, l, a, n, c, kKartenX, kKartenStart, kTxtVerwandt, kTxtFamilie);
}
int draw_freunde(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  return column(f, l, a, n, c, centred_column(l), kKartenStart, 0, kTxtFreunde);
}
int draw_feinde(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  return column(f, l, a, n, c, centred_column(l), kKartenStart, 0, kTxtFeinde);
}
int draw_geliebte(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  return column(f, l, a, n, c, centred_column(l), kKartenStart, 0, kTxtGeliebte);
}
// Relies on the collector's order: card 0 and card 1 are the first two trial persons, whose names
// stand above and below the fixed line. The three lines at y 8, 32 and 56 are why the cards start
// at 82 and not at kKartenStart.
int draw_prozess(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  if (n <= 0) return 0;
  const int32_t scroll = ob_ClearSeite(f, l, a);
  const d2_Win* w = d2_GetWin(l);
  const int32_t width = w ? w->width : 400;
  char line[256] = {};
  io_TextBuffer(line, sizeof line, "%1N3", {io_Int(c[0].person)});
  ob_AddTextMitte(line, width / 2, 8, width, 'D', l);
  ob_TextOf(line, sizeof line, kTxtProzessGegen, {});
  ob_AddTextMitte(line, width / 2, 32, width, 'D', l);
  if (n > 1) {
    io_TextBuffer(line, sizeof line, "%1N3", {io_Int(c[1].person)});
    ob_AddTextMitte(line, width / 2, 56, width, 'D', l);
  }
  for (int i = 0; i < n; ++i) {
    ob_DrawPortraitText(kKartenX, 82 + kKartenAbstand * i, 'E', &c[i], 1, l);
    card_text(l, c[i], kTxtRolle + c[i].wert);
  }
  finish(l, scroll, n, c);
  return 1;
}
int draw_spionage(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  return column(f, l, a, n, c, kKartenX, kKartenStart, kTxtSpion, kTxtSpionage);
}
int draw_bewerbung(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  // Must come before c[0] is read for the office in the title.
  if (n <= 0) return 0;
  char amt[128] = {};
  ob_TextOf(amt, sizeof amt, AMT_TXT_NAME + c[0].extra, {});
  return column(f, l, a, n, c, kKartenX, kKartenStart, kTxtBewerber, kTxtBewerbung, {io_Str(amt)});
}
// Puts an office heading wherever extra changes, so the cards must arrive grouped by office. With
// two cards for the first office: heading at 40, cards at 65 and 177, next heading at 289.
int draw_wahlen(int32_t f, int32_t l, int32_t a, int n, PortraitCard* c) {
  if (n <= 0) return 0;
  const int32_t scroll = ob_ClearSeite(f, l, a);
  title(l, kTxtWahlen);
  int32_t y = kKartenStart;
  // No office type is negative, so the first card gets a heading too.
  int32_t typ = -1;
  for (int i = 0; i < n; ++i) {
    if (c[i].extra != typ) {
      typ = c[i].extra;
      char line[128] = {};
      ob_TextOf(line, sizeof line, AMT_TXT_NAME + typ, {});
      ob_AddListRow(line, kKartenX, y, 300, 'D', l);
      y += 25;
    }
    ob_DrawPortraitText(kKartenX, y, 'E', &c[i], 1, l);
    y += kKartenAbstand;
  }
  finish(l, scroll, n, c);
  return 1;
}

} // namespace

// The position in the table is the page number used by ob_SeiteAktuell and by the tab texts. The
// count and the tab handle are changed while the panel runs, so the table is shared state and not
// a constant.
ob_Seite ob_SeitenTabelle[OB_SEITEN] = {
    {0, 0, -1, ob_CollectFamilie, draw_familie},     {1, 0, -1, ob_CollectFreunde, draw_freunde},
    {2, 0, -1, ob_CollectFeinde, draw_feinde},       {3, 0, -1, ob_CollectGeliebte, draw_geliebte},
    {4, 0, -1, ob_CollectProzess, draw_prozess},     {5, 0, -1, ob_CollectSpionage, draw_spionage},
    {6, 0, -1, ob_CollectBewerbung, draw_bewerbung}, {7, 0, -1, ob_CollectWahlen, draw_wahlen},
};

int ob_CollectFamilie(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  if (!v) return 0;
  clear(n, cards);
  Fill fill{v, n, cards, filter};
  for (const gm_Character& c : gm_Characters) {
    if (!other(c, v) || c.kind >= 10 || fill.full()) continue;
    int32_t rel = -1;
    // The direct relations are tested first and the dynasty last, so a person who fits several
    // gets the closest one. In the paired values the even one is for sex 0, the odd one for the
    // other.
    if (c.id == v->verwandte[0]) rel = c.sex == 0 ? 4 : 5;
    else if (c.id == v->verwandte[1]) rel = 0;
    else if (c.id == v->verwandte[2]) rel = 1;
    for (int k = GM_VERWANDTE_KINDER; rel < 0 && k < 8; ++k)
      if (c.id == v->verwandte[k]) rel = c.sex == 0 ? 6 : 7;
    // Same dynasty and same generation, for those without an entry in verwandte.
    if (rel < 0 && c.dynastie == v->dynastie && c.generation == v->generation) rel = c.sex == 0 ? 2 : 3;
    if (rel >= 0) fill.add(&c, rel);
  }
  // Looks for the person v is courting; the search ends at the first running courtship of his.
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_WERBUNG)); a; a = he_fn_Handlung()) {
    if (!running(a) || he_GetData32(a, 0) != v->id) continue;
    if (n <= 0) {
      ++fill.count;
    } else if (!fill.full()) {
      const gm_Character* courted = gm_FindCharacter(he_GetData32(a, 4));
      // Somebody already in verwandte[0] has relation 4 or 5 and is not listed a second time as
      // courted.
      if (courted && courted->id != v->verwandte[0]) fill.add(courted, courted->sex == 0 ? 8 : 9);
    }
    break;
  }
  return fill.count;
}

int ob_CollectFreunde(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  return ranked(v, n, cards, filter, true);
}

int ob_CollectFeinde(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  return ranked(v, n, cards, filter, false);
}

int ob_CollectGeliebte(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  if (!v) return 0;
  clear(n, cards);
  // At most four cards, fewer when the caller has less room: n 2 gives 2, n 10 gives 4. For n 0
  // the next line restores counting mode, where the loop's own limit still stops at four.
  Fill fill{v, n > 0 && n < kGeliebteMax ? n : kGeliebteMax, cards, filter};
  if (n <= 0) fill.n = 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_GELIEBTE)); a && fill.count < kGeliebteMax;
       a = he_fn_Handlung())
    if (running(a) && he_GetData32(a, 0) == v->id) fill.add(gm_FindCharacter(he_GetData32(a, 4)), 0);
  return fill.count;
}

// Filling shows a single trial, the nearest one still ahead in which v takes part, while counting
// adds up the persons of all his running trials.
int ob_CollectProzess(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  if (!v) return 0;
  clear(n, cards);
  int counted = 0;
  const HE* best = nullptr;
  int32_t best_d = 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_PROZESS)); a; a = he_fn_Handlung()) {
    if (!running(a)) continue;
    const gm_Character* p[kProzessPersonen] = {};
    bool five = true, involved = false;
    for (int i = 0; i < kProzessPersonen; ++i) {
      p[i] = gm_FindCharacter(he_GetData32(a, 4 * i));
      // The first five persons must exist or the trial is passed over; the sixth may be missing.
      if (i < 5 && !p[i]) five = false;
      if (p[i] == v) involved = true;
    }
    if (!five || !involved) continue;
    counted += p[5] ? 6 : 5;
    const int32_t d = trial_round(a) - gm_CurrentDate.round;
    if (d < 0 || d > kProzessRunden) continue;
    // Takes the smallest distance from today. In round 50, trials in rounds 40, 60 and 55 give
    // -10, 10 and 5: the first is past, the second is taken, the third replaces it. On a tie the
    // later one found wins.
    if (!best || d <= best_d) best = a, best_d = d;
  }
  if (n <= 0) return counted;
  if (!best) return 0;
  // Role by position in the trial's data; positions 3 and 4 share role 3. The value picks the text
  // under kTxtRolle.
  static constexpr int32_t kRollen[kProzessPersonen] = {0, 1, 2, 3, 3, 4};
  Fill fill{v, n, cards, filter};
  for (int i = 0; i < kProzessPersonen; ++i)
    fill.add(gm_FindCharacter(he_GetData32(best, 4 * i)), kRollen[i], best->serial);
  return fill.count;
}

int ob_CollectSpionage(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  if (!v) return 0;
  clear(n, cards);
  Fill fill{v, n, cards, filter};
  // The flag spares the search for people without a pending insult.
  if (v->flags & kBeleidigt)
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(OB_HE_BELEIDIGUNG)); a; a = he_fn_Handlung()) {
      if (!running(a)) continue;
      const int32_t first = he_GetData32(a, 0), second = he_GetData32(a, 4);
      if (first != v->id && second != v->id) continue;
      // The insult lists its two persons in either order, so the card shows whichever is not v.
      // One insult at most is shown, with value 0; the spying targets below carry 1.
      fill.add(gm_FindCharacter(first == v->id ? second : first), 0);
      break;
    }
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(OB_HE_SPIONAGE), HE_KEY_PERSON, int32_t(v->slot)); a;
       a = he_fn_Handlung())
    if (running(a)) fill.add(gm_FindCharacter(he_GetData32(a, CM_SPIONAGE_ZIEL)), 1);
  return fill.count;
}

int ob_CollectBewerbung(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  if (!v) return 0;
  clear(n, cards);
  const uint8_t typ = ai_Bewerbung(v);
  // Type 0 means v is not applying for an office, and the page stays empty.
  if (!typ) return 0;
  Fill fill{v, n, cards, filter};
  gm_Character* voters[kWaehlerMax] = {};
  const int k = amt_ListWaehler(typ, kWaehlerMax, voters);
  // The first card carries the office type in extra, because draw_bewerbung takes its title from
  // there.
  for (int i = 0; i < k && i < kWaehlerMax; ++i) fill.add(voters[i], 0, i == 0 ? typ : 0);
  int others = 0;
  for (const gm_Character& c : gm_Characters) {
    if (others >= kBewerberMax) break;
    if (!other(c, v) || ai_Bewerbung(&c) != typ) continue;
    // With no voter listed, the first rival applicant is the first card and has to carry the type.
    fill.add(&c, 1, fill.count == 0 ? typ : 0);
    ++others;
  }
  return fill.count;
}

int ob_CollectWahlen(const gm_Character* v, int n, PortraitCard* cards, const ob_TargetFilter* filter) {
  if (!v) return 0;
  clear(n, cards);
  if (v->amt == 0) return 0;
  uint8_t types[kAemterMax] = {};
  const int k = amt_ListOffeneAemterDerGruppe(v, kAemterMax, types);
  Fill fill{v, n, cards, filter};
  // The office is the outer loop so that its applicants stand together, as draw_wahlen needs. The
  // test on types[t] matters: ai_Bewerbung gives 0 for somebody who is not applying, so a type of
  // 0 would match all of those.
  for (int t = 0; t < k && t < kAemterMax; ++t)
    for (const gm_Character& c : gm_Characters)
      if (other(c, v) && types[t] && ai_Bewerbung(&c) == types[t]) fill.add(&c, 0, types[t]);
  return fill.count;
}

// Empties the list and returns the scroll offset to restore after drawing. With an arrows window
// the arrows are rebuilt and the page starts at the top, so 0 comes back; with -1 the arrows stay
// and the old offset is returned.
int32_t ob_ClearSeite(int32_t, int32_t list, int32_t arrows) {
  d2_Win* w = d2_GetWin(list);
  if (!w) return 0;
  // Read before the fields are reset, and with the requested scrolling included, so a movement not
  // yet carried out is not lost.
  const int32_t before = w->scroll_y + w->scroll_req_y;
  d2_ClearWin(list, 1);
  w->scroll_y = 0;
  w->scroll_req_y = 0;
  if (arrows < 0) return before;
  d2_ClearWin(arrows, 1);
  d2_AddScrollArrows(-1, -1, arrows, list, kGfxPfeile);
  return 0;
}

namespace {

// The state of one opening of the panel; counts and tab handles live in ob_SeitenTabelle instead.
struct Pages {
  ob_Panel panel;
  const gm_Character* me = nullptr;
  const ob_TargetFilter* filter = nullptr;
  int32_t list = -1, arrows = -1;
  int current = -1;
  PortraitCard cards[OB_SEITE_KARTEN];
  // How many cards at the front are valid; clicks and sliders are checked against these alone.
  int filled = 0;

  void count_all() {
    for (ob_Seite& s : ob_SeitenTabelle) s.count = s.collect(me, 0, nullptr, filter);
  }
  // The current page kept when it lists somebody, else the first that does, else none.
  void fall_back() {
    if (current >= 0 && current < OB_SEITEN && ob_SeitenTabelle[current].count > 0) return;
    current = -1;
    for (int i = 0; i < OB_SEITEN && current < 0; ++i)
      if (ob_SeitenTabelle[i].count > 0) current = i;
    // When no page lists anybody, current stays -1 but the remembered page is kept for the next
    // opening.
    if (current >= 0) ob_SeiteAktuell = current;
  }
  void highlight() {
    for (int i = 0; i < OB_SEITEN; ++i)
      if (d2_Obj* o = d2_GetObj(ob_SeitenTabelle[i].tab)) o->highlighted = i == current ? 1 : 0;
  }
  // Fills and draws the current page; the arrows anew with arrows set, or when the number
  // filled differs from before (-1: never).
  void show(bool with_arrows, int32_t before = -1) {
    if (current < 0) {
      d2_ClearWin(list, 1);
      filled = 0;
      return;
    }
    const ob_Seite& s = ob_SeitenTabelle[current];
    filled = s.collect(me, OB_SEITE_KARTEN, cards, filter);
    const bool renew = with_arrows || (before >= 0 && filled != before);
    // Passing -1 for the arrows makes ob_ClearSeite hand back the scroll offset, so a periodic
    // redraw does not throw the reader to the top.
    s.draw(panel.form, list, renew ? arrows : -1, filled, cards);
  }
  void tabs(int32_t window) {
    const d2_Win* w = d2_GetWin(window);
    // Spreads spare height over the seven gaps between eight tabs, the remainder going one pixel
    // each to the first gaps. A height of 300 leaves 37, so 5 a gap and 2 over: the first two
    // steps are 39, the others 38.
    const int32_t spare = w ? w->height - 263 : 0;
    int32_t y = 0;
    for (int i = 0; i < OB_SEITEN; ++i) {
      char label[128] = {};
      ob_TextOf(label, sizeof label, kTxtTab + i, {});
      const int32_t h = d2_AddTextButton(0, y, kGfxTab, label, window);
      d2_SetAutoCentre(h, 1);
      d2_SetObjWidth(h, kTabBreite);
      ob_SeitenTabelle[i].tab = h;
      d2_EnableObj(h, ob_SeitenTabelle[i].count > 0 ? 1 : 0);
      y += (spare > 0 ? spare / 7 : 0) + 33 + (i < (spare > 0 ? spare % 7 : 0) ? 1 : 0);
    }
  }
  int clicked_tab() const {
    if (d2_ClickId != OB_CLICK_TEXT_BUTTON || d2_MouseObj < 0) return -1;
    for (int i = 0; i < OB_SEITEN; ++i)
      if (ob_SeitenTabelle[i].tab >= 0 && ob_SeitenTabelle[i].tab == d2_MouseObj) return i;
    return -1;
  }
};

} // namespace

// Without a callback a click on a card closes the panel and returns that person. With one, the
// form is hidden while the callback runs and shown again afterwards, and the choosing goes on; an
// accepted person is remembered as the result. A right click gives null.
gm_Character* ob_ShowPersonenSeiten(const ob_TargetFilter* filter, int32_t title_text, int32_t start,
                                    ob_PickFn callback) {
  Pages pg;
  pg.me = gm_CurrentPlayer;
  pg.filter = filter;
  // A start outside the table, such as -1, means the page used last.
  if (start >= 0 && start < OB_SEITEN) ob_SeiteAktuell = start;
  if (ob_SeiteAktuell < 0 || ob_SeiteAktuell >= OB_SEITEN) ob_SeiteAktuell = 0;
  pg.current = ob_SeiteAktuell;
  for (ob_Seite& s : ob_SeitenTabelle) s.tab = -1;
  // The counts must be fresh before fall_back chooses a page and before tabs enables the buttons.
  pg.count_all();
  pg.fall_back();
  pg.panel.self = sv_ScreenIdOf(ob_ShowPersonenSeiten);
  pg.panel.word = OB_WORD_PANEL_NO_KEYS;
  ob_OpenForm(&pg.panel, OB_FORM_SEITEN);
  if (title_text) ob_Text(&pg.panel, kWinTitel, title_text);
  if (pg.panel.form >= 0) {
    pg.list = d2_GetFormWin(pg.panel.form, kWinListe);
    pg.arrows = d2_GetFormWin(pg.panel.form, kWinPfeile);
    pg.tabs(d2_GetFormWin(pg.panel.form, kWinTabs));
    pg.highlight();
    pg.show(true);
  }
  // The person whose favour the sliders show, normally the player.
  const gm_Character* reference = pg.me;
  uint32_t next_refresh = tb_Ticks.load() + kRefreshTicks;
  gm_Character* result = nullptr;
  while (ob_Frame(&pg.panel)) {
    if (inp_RightUp) {
      result = nullptr;
      ob_Close();
      continue;
    }
    const bool held = inp_Frame.right_held != 0;
    // Holding the right button on a card's slider shows the favours from that person's side. It
    // switches once, since the test needs the reference to be the player still; the branch below
    // switches back when the button is no longer held.
    if (held && reference == pg.me) {
      for (int i = 0; i < pg.filled; ++i) {
        const gm_Character* p = ob_CardPerson(pg.cards[i]);
        if (p && p != reference && pg.cards[i].slider >= 0 && d2_MouseObj == pg.cards[i].slider) {
          reference = p;
          ob_UpdateGunstSlider(reference, pg.filled, pg.cards);
          break;
        }
      }
    } else if (!held && reference != pg.me) {
      reference = pg.me;
      ob_UpdateGunstSlider(reference, pg.filled, pg.cards);
    }
    if (const int tab = pg.clicked_tab(); tab >= 0) {
      ob_Seite& s = ob_SeitenTabelle[tab];
      // The stored count can be a refresh interval old, so it is taken anew; a page that has
      // emptied meanwhile just loses its tab.
      s.count = s.collect(pg.me, 0, nullptr, filter);
      if (s.count <= 0) {
        d2_EnableObj(s.tab, 0);
      } else {
        pg.current = tab;
        ob_SeiteAktuell = tab;
        pg.highlight();
        pg.show(true);
      }
      continue;
    }
    if (const int k = ob_ClickedCard(pg.cards, pg.filled); k >= 0) {
      gm_Character* picked = ob_CardPerson(pg.cards[k]);
      if (!callback) {
        result = picked;
        ob_Close();
      } else {
        d2_ShowForm(pg.panel.form, 0);
        if (callback(picked, nullptr)) result = picked;
        d2_ShowForm(pg.panel.form, 1);
      }
      continue;
    }
    const d2_Win* lw = d2_GetWin(pg.list);
    // Waits while a click is pending or the list is still scrolling, so cards are not replaced
    // under the user. The signed difference survives the tick counter's wrap: now 0xFFFFFFFE with
    // next 5 gives -7, not yet due.
    if (d2_ClickId < 0 && int32_t(tb_Ticks.load() - next_refresh) >= 0 && (!lw || lw->scroll_req_y == 0)) {
      next_refresh = tb_Ticks.load() + kRefreshTicks;
      // Must be taken before count_all overwrites it; show compares it with the number filled to
      // decide on new arrows.
      const int32_t before = pg.current >= 0 ? ob_SeitenTabelle[pg.current].count : -1;
      pg.count_all();
      pg.fall_back();
      for (const ob_Seite& s : ob_SeitenTabelle) d2_EnableObj(s.tab, s.count > 0 ? 1 : 0);
      pg.highlight();
      pg.show(false, before);
    }
  }
  ob_CloseForm(&pg.panel, false);
  // The handles belong to the closed form, and -1 keeps them from matching an object later.
  for (ob_Seite& s : ob_SeitenTabelle) s.tab = -1;
  return result;
}

ob_TargetFilter ob_SeitenFilter() {
  ob_TargetFilter f{};
  // Zero would stand for slot 0, so the unused entries have to be set to no slot explicitly.
  for (uint16_t& s : f.excluded) s = GM_SLOT_NONE;
  f.character_bits = OB_CF_FAMILIE | OB_CF_JUNG;
  f.class_mask = OB_KM_PERSONEN;
  f.owner_mode = 6;
  return f;
}

// Starts at page 0 and not at the remembered page; if nobody is listed there, the first page with
// people opens. The first parameter is ignored.
gm_Character* ob_ChoosePersonSeiten(int32_t, int32_t title_text) {
  const ob_TargetFilter f = ob_SeitenFilter();
  return ob_ShowPersonenSeiten(&f, title_text, 0, nullptr);
}

// Sets the shared page state back to its starting values; the collectors and drawers in the table
// stay.
void ob_ResetSeiten() {
  ob_SeiteAktuell = 0;
  for (ob_Seite& s : ob_SeitenTabelle) s.count = 0, s.tab = -1;
}
